// qpdf 11 keeps its old smart pointer for compatibility; this code uses none of it.
#define POINTERHOLDER_TRANSITION 3
#include "platform/pdf/pdf_protection.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFWriter.hh>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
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
std::string SecurityTemplate(const PdfProtection& p, int P, const std::string& id)
{
    std::string O, U;
    QPDF::compute_encryption_O_U(p.userPassword.c_str(), p.ownerPassword.c_str(), kV, kR, kKeyBytes, P, true, id, O, U);
    std::string s = "%PDF-1.6\n";
    std::vector<size_t> offsets;
    offsets.push_back(s.size());
    s += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    offsets.push_back(s.size());
    s += "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n";
    offsets.push_back(s.size());
    s += "3 0 obj\n<< /Filter /Standard /V 4 /R 4 /Length 128 /P " + std::to_string(P) + " /O <" + Hex(O) + "> /U <" +
         Hex(U) +
         "> /CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV2 /Length 16 >> >> /StmF /StdCF /StrF /StdCF >>\nendobj\n";
    const size_t xref = s.size();
    s += "xref\n0 4\n0000000000 65535 f \n";
    for (size_t off : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        s += line;
    }
    s += "trailer\n<< /Size 4 /Root 1 0 R /Encrypt 3 0 R /ID [<" + Hex(id) + "> <" + Hex(id) + ">] >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
    return s;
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

std::string ProtectPdf(std::string_view plainPdf, const PdfProtection& protection)
{
    CheckPassword(protection.userPassword, "user");
    CheckPassword(protection.ownerPassword, "owner");
    // With both the same, whoever opens the file could lift its restrictions.
    if (protection.userPassword == protection.ownerPassword)
        Fail("The user and owner passwords of a protected PDF must differ.");
    const int P = protection.permissions.Value();

    try {
        QPDF plain;
        plain.setSuppressWarnings(true);
        plain.processMemoryFile("document", plainPdf.data(), plainPdf.size());
        if (plain.anyWarnings()) Fail("The PDF is damaged: " + FirstWarning(plain));
        if (plain.isEncrypted()) Fail("The PDF is already encrypted.");

        const std::string templ = SecurityTemplate(protection, P, RandomBytes(16));
        QPDF security;
        security.setSuppressWarnings(true);
        security.processMemoryFile("security", templ.data(), templ.size(), protection.userPassword.c_str());
        if (security.anyWarnings()) Fail("The PDF encryption cannot be set up: " + FirstWarning(security));

        QPDFWriter writer(plain);
        writer.setOutputMemory();
        writer.copyEncryptionParameters(security);
        writer.write();
        if (plain.anyWarnings()) Fail("The PDF cannot be encrypted: " + FirstWarning(plain));
        const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
        std::string out(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());

        // The result must open with the user password and say what was asked.
        QPDF check;
        check.setSuppressWarnings(true);
        check.processMemoryFile("protected document", out.data(), out.size(), protection.userPassword.c_str());
        int R = 0, gotP = 0, V = 0;
        QPDF::encryption_method_e stream = QPDF::e_none, string = QPDF::e_none, file = QPDF::e_none;
        if (check.anyWarnings() || !check.isEncrypted(R, gotP, V, stream, string, file) || R != kR || V != kV ||
            gotP != P || stream != QPDF::e_aes || string != QPDF::e_aes || check.ownerPasswordMatched() ||
            !check.userPasswordMatched())
            Fail("The encrypted PDF does not check out.");
        return out;
    } catch (const PdfProtectionError&) {
        throw;
    } catch (const std::exception& e) {
        // The library's texts name the document by the description given, never a password.
        Fail(std::string("The PDF cannot be encrypted: ") + e.what());
    }
}

void ProtectPdfFile(const std::string& inputPath, const std::string& outputPath, const PdfProtection& protection)
{
    const std::string plain = ReadFile(inputPath);
    WriteFileReplacing(outputPath, ProtectPdf(plain, protection));
}

}  // namespace pdf
