// Password protection of a PDF: the standard security handler with AES and
// 128-bit keys (revision 4, crypt filter AESV2), a user password that opens the
// file and an owner password that lifts its restrictions, and the permissions
// the reader is given. The plain document is only ever held in memory: the
// file functions read it, encrypt it in memory and write the protected bytes
// through a private temporary file that replaces the target in one rename.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace pdf {

// What a reader opening the file with the user password may do.
struct PdfPermissions {
    bool print = true;              // printing at low resolution
    bool printHighQuality = true;   // printing at full quality
    bool modify = false;            // changing the document
    bool copy = false;              // copying or extracting text and graphics
    bool annotate = false;          // adding or changing annotations
    bool fillForms = false;         // filling in form fields
    bool accessibility = false;     // extraction for accessibility
    bool assemble = false;          // inserting, rotating or deleting pages

    // The document's permission value P (a signed 32-bit number).
    int Value() const;
};

struct PdfProtection {
    std::string userPassword;   // opens the document; never empty
    std::string ownerPassword;  // lifts the restrictions; never empty, never the user password
    PdfPermissions permissions;
};

// Every failure: a text for the user, never holding a password.
class PdfProtectionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a protected document was sealed with: its security dictionary's O and
// U strings, its first ID and the file key they give.
struct PdfSeal {
    std::string O, U, id, key;
};

// Seals documents with one owner password and permissions, each with a user
// password of its own (a mail run's forms): what the owner password alone
// gives, the part of the O string that does not depend on the user password,
// is worked out once, here, not for every document.
class PdfSealer {
public:
    explicit PdfSealer(std::string ownerPassword, const PdfPermissions& permissions = {});
    ~PdfSealer();
    PdfSealer(const PdfSealer&) = delete;
    PdfSealer& operator=(const PdfSealer&) = delete;

    // As ProtectPdf with this owner password and these permissions.
    std::string Protect(std::string_view plainPdf, const std::string& userPassword, PdfSeal* seal = nullptr) const;

    // The security dictionary's O and U strings and the file key for the
    // user password and the document's first ID, as the standard security
    // handler computes them (revision 4, 128-bit key, metadata encrypted).
    // The passwords are not checked here.
    PdfSeal Seal(const std::string& userPassword, const std::string& id) const;

private:
    std::string owner_;
    PdfPermissions permissions_;
    // The O string is the padded user password encrypted 20 times with RC4
    // under keys from the owner password alone: the XOR of those 20 key
    // streams' first 32 bytes, so that O is the padded password XOR this.
    unsigned char ownerStream_[32] = {};
};

// The protected document for the plain one in `plainPdf`. Throws
// PdfProtectionError when a password is unusable (empty, longer than the 32
// bytes the handler keeps, or not printable ASCII, which readers would encode
// differently), when the input is not a readable unencrypted PDF, or when the
// result does not open with the user password with the permissions asked for
// (CheckSealed). Given `seal`, what it was sealed with is put there.
std::string ProtectPdf(std::string_view plainPdf, const PdfProtection& protection, PdfSeal* seal = nullptr);

// What ProtectPdf checks of the document it wrote before handing it out,
// reading no more than its trailer: throws PdfProtectionError unless
// `protectedPdf` opens with the seal's key, is encrypted as ProtectPdf
// encrypts with the permissions asked for, and carries the seal's O, U and
// first ID and its key length unchanged. A reader derives the key and checks
// both passwords from just these, so a document that passes opens with both
// passwords as the seal's security template did when ProtectPdf opened it
// (where both were checked), without deriving the passwords' keys again.
void CheckSealed(std::string_view protectedPdf, const PdfProtection& protection, const PdfSeal& seal);

// Reads the plain PDF at `inputPath` and writes the protected one to
// `outputPath` (which may be the same path: the plain file is then replaced).
// The output is created mode 0600 beside its target and renamed over it only
// when complete, so a failure leaves the target as it was.
void ProtectPdfFile(const std::string& inputPath, const std::string& outputPath, const PdfProtection& protection);

}  // namespace pdf
