// qpdf 11 keeps its old smart pointer for compatibility; this code uses none of it.
#define POINTERHOLDER_TRANSITION 3
#include "platform/pdf/pdf_protection.h"

#include <fcntl.h>
#include <nettle/arcfour.h>
#include <nettle/md5.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <qpdf/Pl_String.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFWriter.hh>

#include <cerrno>
#include <cstdint>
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

// The handler's fixed padding of passwords.
constexpr unsigned char kPadding[kMaxPasswordBytes] = {
    0x28, 0xbf, 0x4e, 0x5e, 0x4e, 0x75, 0x8a, 0x41, 0x64, 0x00, 0x4e, 0x56, 0xff, 0xfa, 0x01, 0x08,
    0x2e, 0x2e, 0x00, 0xb6, 0xd0, 0x68, 0x3e, 0x80, 0x2f, 0x0c, 0xa9, 0xfe, 0x64, 0x53, 0x69, 0x7a};

// A password as the handler uses it: its first 32 bytes, filled up to 32 from
// the handler's fixed padding.
std::string Padded(const std::string& password)
{
    std::string out = password.substr(0, kMaxPasswordBytes);
    out.append(reinterpret_cast<const char*>(kPadding), kMaxPasswordBytes - out.size());
    return out;
}

const std::uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

// The digest of what `md5` was given, then 50 times the digest of the digest
// before: the handler's stretching of a key (revision 3 on). `md5` is reset.
void Md5Stretched(md5_ctx& md5, std::uint8_t key[kKeyBytes])
{
    md5_digest(&md5, kKeyBytes, key);
    for (int i = 0; i < 50; ++i) {
        md5_update(&md5, kKeyBytes, key);
        md5_digest(&md5, kKeyBytes, key);
    }
}

// `data` encrypted with RC4 20 times, under the key XOR 0, 1, ..., 19 in turn
// (revision 3 on).
void Rc4Twenty(const std::uint8_t key[kKeyBytes], std::uint8_t* data, size_t n)
{
    arcfour_ctx rc4;
    std::uint8_t k[kKeyBytes];
    for (int i = 0; i < 20; ++i) {
        for (int j = 0; j < kKeyBytes; ++j) k[j] = static_cast<std::uint8_t>(key[j] ^ i);
        arcfour_set_key(&rc4, kKeyBytes, k);
        arcfour_crypt(&rc4, n, data, data);
    }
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

PdfSealer::PdfSealer(std::string ownerPassword, const PdfPermissions& permissions)
    : owner_(std::move(ownerPassword)), permissions_(permissions)
{
    // The owner's key: the padded owner password's digest, stretched.
    const std::string padded = Padded(owner_);
    md5_ctx md5;
    md5_init(&md5);
    md5_update(&md5, padded.size(), Bytes(padded));
    std::uint8_t key[kKeyBytes];
    Md5Stretched(md5, key);
    // RC4 adds its key stream to the data: 32 zero bytes, encrypted as O
    // is, come out as the 20 key streams added together.
    Rc4Twenty(key, ownerStream_, sizeof ownerStream_);
    ::explicit_bzero(key, sizeof key);
}

PdfSealer::~PdfSealer() { ::explicit_bzero(ownerStream_, sizeof ownerStream_); }

PdfSeal PdfSealer::Seal(const std::string& userPassword, const std::string& id) const
{
    PdfSeal s;
    s.id = id;
    const std::string padded = Padded(userPassword);
    s.O.resize(kMaxPasswordBytes);
    for (size_t i = 0; i < kMaxPasswordBytes; ++i)
        s.O[i] = static_cast<char>(static_cast<std::uint8_t>(padded[i]) ^ ownerStream_[i]);
    // The file key: the digest of the padded user password, O, P (its low
    // byte first) and the first ID, stretched.
    const auto P = static_cast<std::uint32_t>(permissions_.Value());
    const std::uint8_t p[4] = {static_cast<std::uint8_t>(P), static_cast<std::uint8_t>(P >> 8),
                               static_cast<std::uint8_t>(P >> 16), static_cast<std::uint8_t>(P >> 24)};
    md5_ctx md5;
    md5_init(&md5);
    md5_update(&md5, padded.size(), Bytes(padded));
    md5_update(&md5, s.O.size(), Bytes(s.O));
    md5_update(&md5, sizeof p, p);
    md5_update(&md5, id.size(), Bytes(id));
    std::uint8_t key[kKeyBytes];
    Md5Stretched(md5, key);
    s.key.assign(reinterpret_cast<const char*>(key), kKeyBytes);
    // U: the digest of the padding and the first ID encrypted as O is, under
    // the file key; then 16 bytes the handler leaves free, as qpdf fills them.
    std::uint8_t u[kKeyBytes];
    md5_update(&md5, sizeof kPadding, kPadding);
    md5_update(&md5, id.size(), Bytes(id));
    md5_digest(&md5, kKeyBytes, u);
    Rc4Twenty(key, u, sizeof u);
    ::explicit_bzero(key, sizeof key);
    s.U.assign(reinterpret_cast<const char*>(u), sizeof u);
    for (unsigned i = kKeyBytes; i < kMaxPasswordBytes; ++i) s.U += static_cast<char>((i * i) % 0xff);
    return s;
}

std::string ProtectPdf(std::string_view plainPdf, const PdfProtection& protection, PdfSeal* seal)
{
    return PdfSealer(protection.ownerPassword, protection.permissions).Protect(plainPdf, protection.userPassword, seal);
}

std::string PdfSealer::Protect(std::string_view plainPdf, const std::string& userPassword, PdfSeal* seal) const
{
    PdfProtection protection;
    protection.userPassword = userPassword;
    protection.ownerPassword = owner_;
    protection.permissions = permissions_;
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

        sealed = Seal(protection.userPassword, RandomBytes(16));
        // Opened with the owner password, which the library tries first, its
        // reader takes the user password out of O and checks it against U as
        // a reader checks one typed in: the template opens with both
        // passwords asked for only when that is the user password asked for.
        const std::string templ = SecurityTemplate(P, sealed);
        QPDF security;
        security.setSuppressWarnings(true);
        security.processMemoryFile("security", templ.data(), templ.size(), protection.ownerPassword.c_str());
        if (security.anyWarnings()) Fail("The PDF encryption cannot be set up: " + FirstWarning(security));
        // The library derives the file key from the user password and U as
        // a reader does: it must be the key worked out with O and U.
        if (!security.ownerPasswordMatched() || security.getPaddedUserPassword() != Padded(protection.userPassword) ||
            security.getEncryptionKey() != sealed.key)
            Fail("The PDF encryption cannot be set up.");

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
