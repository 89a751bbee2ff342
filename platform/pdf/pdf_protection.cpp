// qpdf 11 keeps its old smart pointer for compatibility; this code uses none of it.
#define POINTERHOLDER_TRANSITION 3
#include "platform/pdf/pdf_protection.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <qpdf/Pl_String.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFWriter.hh>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace pdf {

namespace {

// Standard security handler, revision 4: AES with 128-bit keys.
constexpr int kV = 4;
constexpr int kR = 4;
constexpr int kKeyBytes = 16;
// The handler pads or cuts a password to 32 bytes.
constexpr size_t kMaxPasswordBytes = 32;

[[noreturn]] void Fail(const std::string& text) { throw PdfProtectionError(text); }

// A password as the handler uses it: its first 32 bytes, filled up to 32 from
// the handler's fixed padding.
std::string Padded(const std::string& password)
{
    static const unsigned char kPadding[kMaxPasswordBytes] = {
        0x28, 0xbf, 0x4e, 0x5e, 0x4e, 0x75, 0x8a, 0x41, 0x64, 0x00, 0x4e, 0x56, 0xff, 0xfa, 0x01, 0x08,
        0x2e, 0x2e, 0x00, 0xb6, 0xd0, 0x68, 0x3e, 0x80, 0x2f, 0x0c, 0xa9, 0xfe, 0x64, 0x53, 0x69, 0x7a};
    std::string out = password.substr(0, kMaxPasswordBytes);
    out.append(reinterpret_cast<const char*>(kPadding), kMaxPasswordBytes - out.size());
    return out;
}

std::string Errno() { return std::strerror(errno); }

void CheckPassword(const std::string& password, const char* which)
{
    if (password.empty()) Fail(std::string("The ") + which + " password of a protected PDF must not be empty.");
    if (password.size() > kMaxPasswordBytes)
        Fail(std::string("The ") + which + " password of a protected PDF is longer than 32 characters.");
    for (unsigned char c : password)
        if (c < 0x20 || c > 0x7e)
            Fail(std::string("The ") + which +
                 " password of a protected PDF may hold only letters, digits, blanks and printable ASCII signs.");
}

std::string RandomBytes(size_t n)
{
    std::string out(n, '\0');
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::getrandom(out.data() + got, n - got, 0);
        if (r < 0) {
            if (errno == EINTR) continue;
            Fail("The system's random generator failed: " + Errno());
        }
        got += static_cast<size_t>(r);
    }
    return out;
}

std::string Hex(const std::string& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// A one-object PDF that carries nothing but the security dictionary wanted.
// The writer copies its parameters from it: this is how the permission value
// is set bit for bit (the writer's own permission setters always allow the
// accessibility bit from revision 4 on).
std::string SecurityTemplate(int P, const PdfSeal& seal)
{
    std::string s = "%PDF-1.6\n";
    std::vector<size_t> offsets;
    offsets.push_back(s.size());
    s += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    offsets.push_back(s.size());
    s += "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n";
    offsets.push_back(s.size());
    s += "3 0 obj\n<< /Filter /Standard /V 4 /R 4 /Length 128 /P " + std::to_string(P) + " /O <" + Hex(seal.O) +
         "> /U <" + Hex(seal.U) +
         "> /CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV2 /Length 16 >> >> /StmF /StdCF /StrF /StdCF >>\nendobj\n";
    const size_t xref = s.size();
    s += "xref\n0 4\n0000000000 65535 f \n";
    for (size_t off : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        s += line;
    }
    s += "trailer\n<< /Size 4 /Root 1 0 R /Encrypt 3 0 R /ID [<" + Hex(seal.id) + "> <" + Hex(seal.id) +
         ">] >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return s;
}

// Whether the document `check` opened is encrypted as ProtectPdf encrypts:
// revision 4, AES for streams and strings, the permissions asked for.
bool EncryptedAsAsked(QPDF& check, const PdfProtection& protection)
{
    int R = 0, P = 0, V = 0;
    QPDF::encryption_method_e stream = QPDF::e_none, string = QPDF::e_none, file = QPDF::e_none;
    return !check.anyWarnings() && check.isEncrypted(R, P, V, stream, string, file) && R == kR && V == kV &&
           P == protection.permissions.Value() && stream == QPDF::e_aes && string == QPDF::e_aes;
}

std::string FirstWarning(QPDF& q)
{
    const std::vector<QPDFExc> w = q.getWarnings();
    return w.empty() ? std::string() : std::string(w.front().what());
}

// Descriptor that is closed on every way out.
struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0) ::close(fd);
    }
};

std::string ReadFile(const std::string& path)
{
    Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (f.fd < 0) Fail("The PDF " + path + " cannot be opened: " + Errno());
    std::string data;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(f.fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail("The PDF " + path + " cannot be read: " + Errno());
        }
        if (n == 0) break;
        data.append(buf, static_cast<size_t>(n));
    }
    return data;
}

// Writes through a private file beside the target that replaces it when complete.
void WriteFileReplacing(const std::string& path, const std::string& data)
{
    std::string temp = path + ".XXXXXX";
    Fd f{::mkostemp(temp.data(), O_CLOEXEC)};  // mode 0600
    if (f.fd < 0) Fail("The protected PDF " + path + " cannot be written: " + Errno());
    struct Remove {
        std::string path;
        bool keep = false;
        ~Remove()
        {
            if (!keep) ::unlink(path.c_str());
        }
    } guard{temp};
    for (size_t done = 0; done < data.size();) {
        const ssize_t n = ::write(f.fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail("The protected PDF " + path + " cannot be written: " + Errno());
        }
        done += static_cast<size_t>(n);
    }
    if (::fsync(f.fd) != 0) Fail("The protected PDF " + path + " cannot be written: " + Errno());
    const int fd = f.fd;
    f.fd = -1;
    if (::close(fd) != 0) Fail("The protected PDF " + path + " cannot be written: " + Errno());
    if (::rename(temp.c_str(), path.c_str()) != 0) Fail("The protected PDF " + path + " cannot be written: " + Errno());
    guard.keep = true;
}

}  // namespace

int PdfPermissions::Value() const
{
    // Bits 1-2 are zero, bits 7-8 and 13-32 are one; the rest grant a right each.
    unsigned bits = 0xFFFFF0C0u;
    if (print) bits |= 1u << 2;
    if (modify) bits |= 1u << 3;
    if (copy) bits |= 1u << 4;
    if (annotate) bits |= 1u << 5;
    if (fillForms) bits |= 1u << 8;
    if (accessibility) bits |= 1u << 9;
    if (assemble) bits |= 1u << 10;
    if (printHighQuality) bits |= 1u << 11;
    return static_cast<int>(bits);
}

std::string ProtectPdf(std::string_view plainPdf, const PdfProtection& protection, PdfSeal* seal)
{
    CheckPassword(protection.userPassword, "user");
    CheckPassword(protection.ownerPassword, "owner");
    // With both the same, whoever opens the file could lift its restrictions.
    if (protection.userPassword == protection.ownerPassword)
        Fail("The user and owner passwords of a protected PDF must differ.");
    const int P = protection.permissions.Value();

    std::string out;
    PdfSeal sealed;
    try {
        QPDF plain;
        plain.setSuppressWarnings(true);
        plain.processMemoryFile("document", plainPdf.data(), plainPdf.size());
        if (plain.anyWarnings()) Fail("The PDF is damaged: " + FirstWarning(plain));
        if (plain.isEncrypted()) Fail("The PDF is already encrypted.");

        sealed.id = RandomBytes(16);
        QPDF::compute_encryption_O_U(protection.userPassword.c_str(), protection.ownerPassword.c_str(), kV, kR,
                                     kKeyBytes, P, true, sealed.id, sealed.O, sealed.U);
        // Opened with the owner password, which the library tries first, its
        // reader takes the user password out of O and checks it against U as
        // a reader checks one typed in: the template opens with both
        // passwords asked for only when that is the user password asked for.
        const std::string templ = SecurityTemplate(P, sealed);
        QPDF security;
        security.setSuppressWarnings(true);
        security.processMemoryFile("security", templ.data(), templ.size(), protection.ownerPassword.c_str());
        if (security.anyWarnings()) Fail("The PDF encryption cannot be set up: " + FirstWarning(security));
        if (!security.ownerPasswordMatched() || security.getPaddedUserPassword() != Padded(protection.userPassword))
            Fail("The PDF encryption cannot be set up.");
        sealed.key = security.getEncryptionKey();

        QPDFWriter writer(plain);
        Pl_String output("protected document", nullptr, out);
        writer.setOutputPipeline(&output);
        writer.copyEncryptionParameters(security);
        writer.write();
        if (plain.anyWarnings()) Fail("The PDF cannot be encrypted: " + FirstWarning(plain));
    } catch (const PdfProtectionError&) {
        throw;
    } catch (const std::exception& e) {
        // The library's texts name the document by the description given, never a password.
        Fail(std::string("The PDF cannot be encrypted: ") + e.what());
    }
    CheckSealed(out, protection, sealed);
    if (seal) *seal = std::move(sealed);
    return out;
}

void CheckSealed(std::string_view protectedPdf, const PdfProtection& protection, const PdfSeal& seal)
{
    try {
        QPDF check;
        check.setSuppressWarnings(true);
        check.setPasswordIsHexKey(true);
        check.processMemoryFile("protected document", protectedPdf.data(), protectedPdf.size(), Hex(seal.key).c_str());
        QPDFObjectHandle trailer = check.getTrailer();
        QPDFObjectHandle encrypt = trailer.getKey("/Encrypt");
        QPDFObjectHandle ids = trailer.getKey("/ID");
        const auto text = [](QPDFObjectHandle o) { return o.isString() ? o.getStringValue() : std::string(); };
        QPDFObjectHandle length = encrypt.getKey("/Length"), metadata = encrypt.getKey("/EncryptMetadata");
        const bool sealed = encrypt.isDictionary() && ids.isArray() && text(encrypt.getKey("/O")) == seal.O &&
                            text(encrypt.getKey("/U")) == seal.U && text(ids.getArrayItem(0)) == seal.id &&
                            length.isInteger() && length.getIntValue() == kKeyBytes * 8 &&
                            (metadata.isNull() || (metadata.isBool() && metadata.getBoolValue()));
        if (!sealed || !EncryptedAsAsked(check, protection)) Fail("The encrypted PDF does not check out.");
    } catch (const PdfProtectionError&) {
        throw;
    } catch (const std::exception&) {
        Fail("The encrypted PDF does not check out.");
    }
}

void ProtectPdfFile(const std::string& inputPath, const std::string& outputPath, const PdfProtection& protection)
{
    const std::string plain = ReadFile(inputPath);
    WriteFileReplacing(outputPath, ProtectPdf(plain, protection));
}

}  // namespace pdf
