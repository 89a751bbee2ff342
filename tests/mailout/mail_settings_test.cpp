// The mail-out settings file: the defaults of a missing file, a file brought
// over from the old program (its password key removed at once), what the
// form writes back, and that the file is the user's alone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "mailout/mail_settings.h"

namespace {

namespace fs = std::filesystem;

// Makes a fresh directory under the system temp folder for each test; mkdtemp fills in the six X's
// in place, so it needs the writable buffer from data(), and the destructor deletes the whole
// tree, links included, so nothing leaks between tests.
struct TempDir {
    std::string path;
    TempDir()
    {
        std::string t = (fs::temp_directory_path() / "mailini-XXXXXX").string();
        path = ::mkdtemp(t.data());
    }
    ~TempDir() { fs::remove_all(path); }
};

std::string ReadFile(const std::string& path)
{
    // Binary mode keeps the CRLF line endings byte for byte, so searches on the text see exactly
    // what is on disk.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// lstat reports the path itself rather than what a link points to, so a link left in place would
// show its own bits (0777 on Linux) and fail the 0600 checks; masking with 0777 drops the file
// type and the setuid, setgid and sticky bits.
unsigned Mode(const std::string& path)
{
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 0777;
}

}  // namespace

TEST(MailSettings, AMissingFileGivesTheFormsDefaultsAndIsWrittenForItsUserAlone)
{
    TempDir dir;
    // The config/velmarin folders do not exist yet; Load must not create them, and Save must
    // create them for the user alone.
    const std::string path = dir.path + "/config/velmarin/mpayslip.ini";
    mailout::MailIni ini = mailout::MailIni::Load(path);
    EXPECT_FALSE(fs::exists(path));
    // A key that is absent reads back as "N".
    EXPECT_EQ(ini.ReadMailIni("SMTP", "IP"), "N");

    // The second argument is the user name taken when the file gives none, as smtpUserName shows.
    mailout::MailSettings s = mailout::ReadMailSettings(ini, "ADMIN");
    EXPECT_EQ(s.smtpServer, "N");
    EXPECT_EQ(s.smtpUserName, "ADMIN");
    EXPECT_EQ(s.senderAddress, "NONE");
    EXPECT_EQ(s.workDir, "");
    EXPECT_EQ(s.iniDataPath, "");
    EXPECT_EQ(s.protocolNo, 0);
    EXPECT_EQ(s.encryptedPdf, "YES");
    EXPECT_EQ(s.pdfReader, "N");
    EXPECT_TRUE(s.fields.empty());
    EXPECT_TRUE(s.verifyCertificate);
    EXPECT_FALSE(s.formsInClear);  // forms go unencrypted only where the user said so
    EXPECT_EQ(s.zipPartMb, 20);

    s.smtpServer = "mail.example.com";
    s.formsInClear = true;
    s.zipPartMb = 7;
    mailout::WriteMailSettings(ini, s);
    ini.Save();
    EXPECT_EQ(Mode(path), 0600u);
    EXPECT_EQ(Mode(dir.path + "/config/velmarin"), 0700u);
    // Loaded again with a different fallback name, so "ADMIN" can only come from the file.
    const mailout::MailSettings again = mailout::ReadMailSettings(mailout::MailIni::Load(path), "OTHER");
    EXPECT_EQ(again.smtpServer, "mail.example.com");
    EXPECT_EQ(again.smtpUserName, "ADMIN");  // written back, so no longer the default
    EXPECT_EQ(again.senderAddress, "NONE");
    EXPECT_EQ(again.workDir, "");
    EXPECT_TRUE(again.formsInClear);
    EXPECT_EQ(again.zipPartMb, 7);
    // 1000 is kept, while zero, 1001, a unit suffix, an empty string and a negative number all
    // fall back to 20.
    for (const char* bad : {"0", "1001", "20MB", "", "-5"}) EXPECT_EQ(mailout::ZipPartMb(bad), 20) << bad;
    EXPECT_EQ(mailout::ZipPartMb("1000"), 1000);
    EXPECT_EQ(mailout::ReadMailSettings(mailout::MailIni::Load(path), "X").encryptedPdf, "YES");
    // Exactly one entry in the folder means Save leaves no temporary or backup file beside the
    // settings.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path + "/config/velmarin"), fs::directory_iterator()), 1);
}

TEST(MailSettings, AnOldFileIsReadWithoutItsPasswordWhichLeavesTheDiskAtOnce)
{
    TempDir dir;
    const std::string path = dir.path + "/mpayslip.ini";
    // CRLF endings and the spaces around the Email value must be tolerated; the expected sender
    // address has them trimmed.
    std::ofstream(path) << "[SMTP]\r\nIP=smtp.example.com\r\n"
                           "[Profile]\r\nName=payroll\r\nTEMPDIR=/srv/mail\r\nEmail = hr@example.com \r\n"
                           "PWD=Secret-123\r\nDATAPATH=/srv/data\r\nPROTOCOL=2\r\nENCRYPTEDPDF=NO\r\nPDFReader=/usr/bin/evince\r\n"
                           "[FIELD]\r\nEMP_NO=Y\r\nDEPARTMENT_CODE=NL\r\nEMAIL_AC_NO=YL\r\n"
                           "[FIELDDIS]\r\nEMP_NO=Employee No\r\nEMAIL_AC_NO=E-mail\r\n";
    ::chmod(path.c_str(), 0644);

    mailout::MailIni ini = mailout::MailIni::Load(path);
    // Load alone tightens 0644 to 0600 and rewrites the file without the password before any
    // settings are read.
    EXPECT_EQ(Mode(path), 0600u);
    EXPECT_EQ(ReadFile(path).find("Secret-123"), std::string::npos) << ReadFile(path);
    EXPECT_EQ(ini.ReadMailIni("PROFILE", "PWD"), "N");

    const mailout::MailSettings s = mailout::ReadMailSettings(ini, "ADMIN");
    EXPECT_EQ(s.smtpServer, "smtp.example.com");
    EXPECT_EQ(s.smtpUserName, "payroll");
    EXPECT_EQ(s.workDir, "/srv/mail");
    EXPECT_EQ(s.senderAddress, "hr@example.com");
    EXPECT_EQ(s.iniDataPath, "/srv/data");
    EXPECT_EQ(s.protocolNo, 2);
    EXPECT_EQ(s.encryptedPdf, "NO");
    EXPECT_EQ(s.pdfReader, "/usr/bin/evince");
    // Each FIELD value's letters set the flags: "Y" is chosen only, "NL" is lookup only and "YL"
    // is both; the caption comes from FIELDDIS, or "N" when that section has no entry, as for
    // DEPARTMENT_CODE.
    ASSERT_EQ(s.fields.size(), 3u);
    EXPECT_EQ(s.fields[0].field, "EMP_NO");
    EXPECT_TRUE(s.fields[0].chosen);
    EXPECT_FALSE(s.fields[0].lookup);
    EXPECT_EQ(s.fields[0].caption, "Employee No");
    EXPECT_FALSE(s.fields[1].chosen);
    EXPECT_TRUE(s.fields[1].lookup);
    EXPECT_EQ(s.fields[1].caption, "N");
    EXPECT_TRUE(s.fields[2].chosen && s.fields[2].lookup);

    // Written back: the form's values, FILETYPE "PDF", the grid sections kept, no password.
    mailout::MailSettings changed = s;
    changed.smtpServer = "relay.example.com";
    changed.protocolNo = 0;
    mailout::WriteMailSettings(ini, changed);
    // A password set straight on the ini after the form's write must still not reach the disk.
    ini.Write("PROFILE", "PWD", "typed-in-the-form");
    ini.Save();
    const std::string text = ReadFile(path);
    EXPECT_EQ(text.find("PWD"), std::string::npos) << text;
    const mailout::MailIni back = mailout::MailIni::Load(path);
    EXPECT_EQ(back.ReadMailIni("SMTP", "IP"), "relay.example.com");
    EXPECT_EQ(back.ReadMailIni("PROFILE", "PROTOCOL"), "0");
    EXPECT_EQ(back.ReadMailIni("PROFILE", "FILETYPE"), "PDF");
    EXPECT_EQ(back.ReadMailIni("FIELDDIS", "EMAIL_AC_NO"), "E-mail");
    EXPECT_EQ(mailout::ReadMailSettings(back, "ADMIN").fields.size(), 3u);
}

TEST(MailSettings, TheFileIsTheUsersOwnAndNeverReachedThroughALink)
{
    // The user's file sits in his configuration folder (the tests' folder here).
    const std::string p = mailout::MailSettingsPath();
    // The test harness must set XDG_CONFIG_HOME, or the path check has nothing to compare against.
    const std::string config = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    ASSERT_FALSE(config.empty());
    EXPECT_EQ(p, config + "/velmarin/mpayslip.ini");

    TempDir dir;
    const std::string target = dir.path + "/elsewhere.ini";
    std::ofstream(target) << "[SMTP]\nIP=evil.example.com\n";
    const std::string link = dir.path + "/mpayslip.ini";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    // Loading through a symbolic link is refused with runtime_error instead of reading the target.
    EXPECT_THROW(mailout::MailIni::Load(link), std::runtime_error);

    // A link planted after reading is replaced by the user's own file when
    // saving; its target is not written through it.
    const std::string later = dir.path + "/later.ini";
    // The file does not exist yet, so Load succeeds and the link is planted between reading and
    // saving.
    mailout::MailIni ini = mailout::MailIni::Load(later);
    ASSERT_EQ(::symlink(target.c_str(), later.c_str()), 0);
    // The line break in the value is saved as a space, so the text after it stays part of IP.
    ini.Write("SMTP", "IP", "mail.example.com\nPWD=injected");  // a line break cannot add a key
    ini.Save();
    // The link's target keeps its bytes unchanged, and the 0600 check on the path shows a regular
    // file now stands there.
    EXPECT_EQ(ReadFile(target), "[SMTP]\nIP=evil.example.com\n");
    EXPECT_EQ(Mode(later), 0600u);
    EXPECT_EQ(mailout::MailIni::Load(later).ReadMailIni("SMTP", "IP"), "mail.example.com PWD=injected");
    EXPECT_EQ(ReadFile(later).find("\nPWD"), std::string::npos);
}
