// Protected PDFs checked with the qpdf tool: what opens them, with which
// encryption and which permissions, and that the page text survives.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QProcess>
#include <QStringList>

// qpdf 11 keeps its old smart pointer for compatibility; this test uses none of it.
#define POINTERHOLDER_TRANSITION 3
#include <qpdf/QPDF.hh>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "platform/pdf/pdf_protection.h"
#include "platform/report/report.h"
#include "test_db.h"
#include "ui_test_app.h"

namespace {

namespace fs = std::filesystem;

// Fixed test passwords. Each test that opens a protected file passes one of them to qpdf or
// pdftotext, and the error-message checks look for them in the text.
const char* kUser = "Emp-pw 4711";
const char* kOwner = "tulip..24680";

// Outcome of one external tool run. exitCode stays -1 when the process did not end normally, so a
// crash never looks like success or like a particular qpdf error code.
struct Tool {
    int exitCode = -1;
    std::string out;  // standard output and error together
};

// Runs the program to completion; waitForFinished(-1) has no timeout. With merged channels,
// readAll returns what the tool printed on both output and error, in the order it came.
Tool RunTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    p.waitForFinished(-1);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAll().toStdString()};
}

// The file is appended after all options, so callers pass only flags such as --check or
// --password=.
Tool Qpdf(const std::string& file, const QStringList& args)
{
    return RunTool("qpdf", QStringList(args) << QString::fromStdString(file));
}

// A one-page PDF as the program paints its forms.
std::string PlainPdf(const QString& text = "Form for employee S1234567A")
{
    // Sets up the test application before any painting. report::PdfBytes is then given one page
    // with one 12-point text item.
    testing_ui::App();
    report::Document doc;
    doc.name = "form";
    report::Page page;
    report::PageItem item;
    item.rect = QRectF(20, 20, 150, 10);
    item.text = text;
    item.font.size = 12;
    page.items.push_back(item);
    doc.pages.push_back(page);
    const QByteArray bytes = report::PdfBytes(doc);
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// The ofstream is a temporary, so it is closed and flushed at the end of the statement, before
// qpdf or another read opens the file.
void WriteFile(const std::string& path, const std::string& data) { std::ofstream(path, std::ios::binary) << data; }

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Has(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

pdf::PdfProtection Protection(const std::string& user = kUser, const std::string& owner = kOwner)
{
    pdf::PdfProtection p;
    p.userPassword = user;
    p.ownerPassword = owner;
    return p;
}

// Returns only the message of a pdf::PdfProtectionError; any other exception escapes and fails the
// test. "(no error)" marks a call that did not throw.
std::string ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const pdf::PdfProtectionError& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace

TEST(PdfProtection, OpensOnlyWithItsPasswordsAsAes128WithPrintingAllowedAndNothingElse)
{
    testing_db::TempDir dir;
    const std::string file = dir.path() + "/form.pdf";
    WriteFile(file, pdf::ProtectPdf(PlainPdf(), Protection()));

    // rfind with position 0 only matches at the start, so this checks that the file begins with
    // that header.
    EXPECT_EQ(ReadFile(file).rfind("%PDF-1.6", 0), 0u);
    const Tool without = Qpdf(file, {"--check"});
    EXPECT_NE(without.exitCode, 0);
    EXPECT_TRUE(Has(without.out, "invalid password")) << without.out;
    // A wrong password makes qpdf fail with exit code 2, not merely print a warning.
    EXPECT_EQ(Qpdf(file, {"--check", "--password=wrong"}).exitCode, 2);
    const Tool user = Qpdf(file, {"--check", QString("--password=") + kUser});
    EXPECT_EQ(user.exitCode, 0) << user.out;
    EXPECT_TRUE(Has(user.out, "No syntax or stream encoding errors found")) << user.out;

    const Tool enc = Qpdf(file, {"--show-encryption", QString("--password=") + kUser});
    ASSERT_EQ(enc.exitCode, 0) << enc.out;
    // R = 4 with AESv2 for streams, strings and the file is 128-bit AES. P = -1852 is the default
    // permission word, in which only the two print bits are set.
    for (const char* line : {"R = 4", "P = -1852", "Supplied password is user password",
                             "extract for accessibility: not allowed", "extract for any purpose: not allowed",
                             "print low resolution: allowed", "print high resolution: allowed",
                             "modify document assembly: not allowed", "modify forms: not allowed",
                             "modify annotations: not allowed", "modify other: not allowed",
                             "stream encryption method: AESv2", "string encryption method: AESv2",
                             "file encryption method: AESv2"})
        EXPECT_TRUE(Has(enc.out, line)) << line << "\n" << enc.out;
    // The same file opened with the owner password must be recognised as owner access, not as user
    // access.
    const Tool owner = Qpdf(file, {"--show-encryption", QString("--password=") + kOwner});
    EXPECT_TRUE(Has(owner.out, "Supplied password is owner password")) << owner.out;

    // The page still says what it said.
    const Tool text = RunTool("pdftotext", {"-upw", kUser, QString::fromStdString(file), "-"});
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_TRUE(Has(text.out, "Form for employee S1234567A")) << text.out;
}

TEST(PdfProtection, EachPermissionSetsItsOwnBit)
{
    // P by hand: bits 7-8 and 13-32 set, bit 3 print, 4 modify, 5 copy, 6 annotate,
    // 9 fill in forms, 10 accessibility, 11 assemble, 12 full-quality print.
    pdf::PdfPermissions none;
    none.print = none.printHighQuality = false;
    // Traced: ~(-3904) = 3903 = 0xF3F, so bits 1-6 and 9-12 are clear and only the always-set bits
    // 7-8 and 13-32 remain. Likewise -4 clears only bits 1 and 2.
    EXPECT_EQ(none.Value(), -3904);
    // ~(-1852) = 1851 = 0x73B leaves bits 3 and 12 set beyond the fixed ones, so default
    // permissions allow low- and full-quality printing and nothing else.
    EXPECT_EQ(pdf::PdfPermissions{}.Value(), -1852);
    pdf::PdfPermissions all{true, true, true, true, true, true, true, true};
    EXPECT_EQ(all.Value(), -4);

    // Copying allowed, printing not: the reader is told so.
    pdf::PdfProtection p = Protection();
    p.permissions = none;
    p.permissions.copy = true;
    p.permissions.assemble = true;
    testing_db::TempDir dir;
    const std::string file = dir.path() + "/copy.pdf";
    WriteFile(file, pdf::ProtectPdf(PlainPdf(), p));
    const Tool enc = Qpdf(file, {"--show-encryption", QString("--password=") + kUser});
    // ~(-2864) = 2863 = 0xB2F leaves bits 5 (copy) and 11 (assemble) set, which matches the two
    // flags turned on above.
    for (const char* line : {"P = -2864", "extract for any purpose: allowed", "modify document assembly: allowed",
                             "print low resolution: not allowed", "print high resolution: not allowed",
                             "extract for accessibility: not allowed", "modify other: not allowed"})
        EXPECT_TRUE(Has(enc.out, line)) << line << "\n" << enc.out;
}

// What ProtectPdf checks of the document it wrote, against what it sealed
// it with: any other seal, document or permission fails it.
TEST(PdfProtection, TheWrittenDocumentIsCheckedAgainstWhatItWasSealedWith)
{
    const std::string plain = PlainPdf();
    pdf::PdfSeal seal;
    const std::string protectedPdf = pdf::ProtectPdf(plain, Protection(), &seal);
    // The seal filled in by ProtectPdf carries a 16-byte document ID and a 16-byte file key, the
    // size of a 128-bit key.
    EXPECT_EQ(seal.id.size(), 16u);
    EXPECT_EQ(seal.key.size(), 16u);
    EXPECT_NO_THROW(pdf::CheckSealed(protectedPdf, Protection(), seal));

    testing_db::TempDir dir;
    WriteFile(dir.path() + "/plain.pdf", plain);
    // Builds an RC4-encrypted copy of the same page with the same passwords, for the "RC4" case
    // below. --allow-weak-crypto is needed because qpdf otherwise refuses to write RC4.
    ASSERT_EQ(RunTool("qpdf", {"--allow-weak-crypto", "--encrypt", kUser, kOwner, "128", "--use-aes=n", "--print=full",
                               "--modify=none", "--extract=n", "--", QString::fromStdString(dir.path() + "/plain.pdf"),
                               QString::fromStdString(dir.path() + "/rc4.pdf")})
                  .exitCode,
              0);
    pdf::PdfProtection copying = Protection();
    copying.permissions.copy = true;
    // Copies the seal and flips the lowest bit of byte 5 of one member, chosen through a pointer
    // to member. That member must be at least 6 bytes long.
    const auto changed = [&seal](std::string pdf::PdfSeal::*part) {
        pdf::PdfSeal s = seal;
        (s.*part)[5] ^= 1;
        return s;
    };
    const struct Case {
        const char* what;
        std::string pdf;
        pdf::PdfProtection protection;
        pdf::PdfSeal seal;
    } cases[] = {
        {"the same passwords, sealed afresh", pdf::ProtectPdf(plain, Protection()), Protection(), seal},
        {"another user password", pdf::ProtectPdf(plain, Protection("Emp-pw 4712")), Protection(), seal},
        {"another owner password", pdf::ProtectPdf(plain, Protection(kUser, "tulip..13579")), Protection(), seal},
        {"other permissions asked", protectedPdf, copying, seal},
        {"another O", protectedPdf, Protection(), changed(&pdf::PdfSeal::O)},
        {"another U", protectedPdf, Protection(), changed(&pdf::PdfSeal::U)},
        {"another ID", protectedPdf, Protection(), changed(&pdf::PdfSeal::id)},
        {"not encrypted", plain, Protection(), seal},
        {"RC4", ReadFile(dir.path() + "/rc4.pdf"), Protection(), seal},
        {"not a PDF", "Dear employee", Protection(), seal},
    };
    // Every case must give the one identical message, so the error never tells which part of the
    // seal or document failed to match.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ErrorOf([&] { pdf::CheckSealed(c.pdf, c.protection, c.seal); }), "The encrypted PDF does not check out.");
    }
}

// The O and U strings and the file key, worked out with the owner's part
// once for many documents, are the ones qpdf computes for each: byte for
// byte, U's free bytes included, for passwords short and long, of every
// printable sign, and for other permissions.
TEST(PdfProtection, ASealerSealsAsTheLibraryDoes)
{
    std::string printable;
    // The 95 printable ASCII characters, space through tilde.
    for (char c = 0x20; c <= 0x7e; ++c) printable += c;
    // Owners of 1, 12, 32 and 36 characters: substr(63) gives the last 32 characters, and "~~~~"
    // adds 4 more.
    const std::vector<std::string> owners = {kOwner, "x", printable.substr(0, 32), printable.substr(32, 32),
                                             printable.substr(63) + "~~~~"};
    std::vector<std::string> users = {kUser, "a", "Pw-E00001", std::string(32, 'x'), printable.substr(10, 32),
                                      " leading and trailing ", "Z9"};
    // Twelve-character windows at offsets 0, 7, ..., 77 (77 + 12 = 89 fits in 95, 84 + 12 does
    // not) add 12 users, 19 in all.
    for (size_t i = 0; i + 12 <= printable.size(); i += 7) users.push_back(printable.substr(i, 12));
    pdf::PdfPermissions everything;
    everything.modify = everything.copy = everything.annotate = everything.fillForms = everything.accessibility =
        everything.assemble = true;
    pdf::PdfPermissions nothing;
    nothing.print = nothing.printHighQuality = false;
    int n = 0;
    // 3 permission sets × 5 owners × 19 users = 285 seals, each compared with qpdf's own
    // computation.
    for (const pdf::PdfPermissions& permissions : {pdf::PdfPermissions{}, everything, nothing})
        for (const std::string& owner : owners) {
            // One sealer per owner and permission set, reused for all 19 users. This checks that
            // the owner part, worked out once, stays right across users.
            const pdf::PdfSealer sealer(owner, permissions);
            for (const std::string& user : users) {
                SCOPED_TRACE("owner " + owner + ", user " + user);
                std::string id(16, '\0');
                // A different ID for each seal, because n grows with every user, so the ID's
                // effect on U and on the key is exercised too.
                for (size_t k = 0; k < id.size(); ++k) id[k] = static_cast<char>((n * 37 + static_cast<int>(k) * 101) & 0xff);
                ++n;
                const pdf::PdfSeal mine = sealer.Seal(user, id);
                std::string O, U;
                // qpdf computes O and U for revision 4, V 4, a 16-byte key and encrypted metadata,
                // the settings expected of ProtectPdf's output.
                QPDF::compute_encryption_O_U(user.c_str(), owner.c_str(), 4, 4, 16, permissions.Value(), true, id, O, U);
                EXPECT_EQ(mine.O, O);
                EXPECT_EQ(mine.U, U);
                EXPECT_EQ(mine.id, id);
                // The key is derived from the user password and qpdf's own O and U, so a matching
                // key also confirms that mine.O and mine.U feed the key as the library's do.
                const QPDF::EncryptionData data(4, 4, 16, permissions.Value(), O, U, "", "", "", id, true);
                EXPECT_EQ(mine.key, QPDF::compute_encryption_key(user, data));
            }
        }
}

TEST(PdfProtection, AFileIsReplacedInPlaceOwnerOnlyWithNoOtherFileLeft)
{
    testing_db::TempDir dir;
    const std::string file = dir.path() + "/S1234567AIR8A.pdf";
    WriteFile(file, PlainPdf());
    ::chmod(file.c_str(), 0644);
    // Input and output are the same path: the file is replaced in place.
    pdf::ProtectPdfFile(file, file, Protection());

    EXPECT_EQ(Qpdf(file, {"--check"}).exitCode, 2);
    EXPECT_EQ(Qpdf(file, {"--check", QString("--password=") + kUser}).exitCode, 0);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Exactly one directory entry proves that no temporary or backup file was left beside the
    // result.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

    // From one file to another: the input stays as it was.
    const std::string plain = dir.path() + "/plain.pdf";
    const std::string out = dir.path() + "/out.pdf";
    WriteFile(plain, PlainPdf());
    const std::string before = ReadFile(plain);
    pdf::ProtectPdfFile(plain, out, Protection());
    EXPECT_EQ(ReadFile(plain), before);
    EXPECT_EQ(Qpdf(out, {"--check", QString("--password=") + kUser}).exitCode, 0);
}

TEST(PdfProtection, UnusablePasswordsAndInputsAreRefusedWithoutTouchingTheTarget)
{
    const std::string plain = PlainPdf();
    const std::string protectedPdf = pdf::ProtectPdf(plain, Protection());
    const struct Case {
        const char* what;
        std::string input;
        pdf::PdfProtection protection;
        const char* message;
    } cases[] = {
        {"empty user password", plain, Protection(""), "user password of a protected PDF must not be empty"},
        {"empty owner password", plain, Protection(kUser, ""), "owner password of a protected PDF must not be empty"},
        {"same passwords", plain, Protection("same-pw1", "same-pw1"), "must differ"},
        {"33 characters", plain, Protection(std::string(33, 'x')), "longer than 32"},
        {"non-ASCII", plain, Protection("pa\xc3\x9f" "wort"), "printable ASCII"},
        {"line break", plain, Protection("pass\nword"), "printable ASCII"},
        {"not a PDF", "Dear employee, your form follows.", Protection(), "cannot be encrypted"},
        {"cut short", plain.substr(0, plain.size() / 2), Protection(), "The PDF"},
        {"already encrypted", protectedPdf, Protection(), "The PDF"},
    };
    testing_db::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string msg = ErrorOf([&] { pdf::ProtectPdf(c.input, c.protection); });
        EXPECT_TRUE(Has(msg, c.message)) << msg;
        // An empty user password is skipped because an empty string is found in every message.
        if (!c.protection.userPassword.empty()) {
            EXPECT_FALSE(Has(msg, c.protection.userPassword)) << msg;
        }
        // No refusal may echo the owner password.
        EXPECT_FALSE(Has(msg, kOwner)) << msg;

        // The file form leaves the target as it was and nothing beside it.
        const std::string in = dir.path() + "/in.pdf";
        const std::string target = dir.path() + "/target.pdf";
        WriteFile(in, c.input);
        WriteFile(target, "old");
        // Any error is accepted here; what matters is that the target still reads "old" afterwards
        // and that the directory holds only in.pdf and target.pdf.
        EXPECT_NE(ErrorOf([&] { pdf::ProtectPdfFile(in, target, c.protection); }), "(no error)");
        EXPECT_EQ(ReadFile(target), "old");
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
    }
    // 32 characters are kept whole.
    EXPECT_NO_THROW(pdf::ProtectPdf(plain, Protection(std::string(32, 'x'))));
    // A missing input file is refused with its own message rather than being treated as an empty
    // PDF.
    EXPECT_TRUE(Has(ErrorOf([&] { pdf::ProtectPdfFile(dir.path() + "/missing.pdf", dir.path() + "/x.pdf", Protection()); }),
                    "cannot be opened"));
}
