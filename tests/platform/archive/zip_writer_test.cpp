// The zip archive: entries read back as written, an archive always new, and
// one never closed leaving no file behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/archive/zip_writer.h"
#include "tests/platform/test_db.h"

TEST(ZipWriter, EntriesComeBackAsWrittenAndAnArchiveIsAlwaysNew)
{
    testing_db::TempDir dir;
    const std::string a = dir.path() + "/a.pdf", b = dir.path() + "/b.pdf";
    std::string binary(70000, '\0');
    for (size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 7 % 251);
    std::ofstream(a, std::ios::binary) << binary;
    std::ofstream(b, std::ios::binary) << "second";

    const std::string zip = dir.path() + "/forms.zip";
    {
        archive::ZipWriter w(zip);
        w.AddFile("ACME_IR8A_E1_2013_2013.PDF", a);
        w.AddFile("IR8S_E2_2013_2013.PDF", b);
        EXPECT_EQ(w.Entries(), 2);
        w.Close();
    }
    EXPECT_EQ(archive::ZipEntryNames(zip),
              std::vector<std::string>({"ACME_IR8A_E1_2013_2013.PDF", "IR8S_E2_2013_2013.PDF"}));
    EXPECT_EQ(archive::ZipEntryData(zip, "ACME_IR8A_E1_2013_2013.PDF"), binary);
    EXPECT_EQ(archive::ZipEntryData(zip, "IR8S_E2_2013_2013.PDF"), "second");
    // An existing archive is never added to: its old entries would go out again.
    EXPECT_THROW(archive::ZipWriter{zip}, std::runtime_error);

    // Without entries it is still an archive; never closed, it is discarded.
    const std::string empty = dir.path() + "/empty.zip";
    archive::ZipWriter(empty).Close();
    EXPECT_EQ(archive::ZipEntryNames(empty), std::vector<std::string>{});
    const std::string dropped = dir.path() + "/dropped.zip";
    {
        archive::ZipWriter w(dropped);
        w.AddFile("X.PDF", a);
    }
    EXPECT_FALSE(std::filesystem::exists(dropped));
}

TEST(ZipWriter, AnEntryNameThatWouldNameAFolderIsRefused)
{
    testing_db::TempDir dir;
    const std::string a = dir.path() + "/a.pdf";
    std::ofstream(a) << "x";
    archive::ZipWriter w(dir.path() + "/n.zip");
    for (const char* name : {"../X.PDF", "sub/X.PDF", "a\\b.PDF", ".."})
        EXPECT_THROW(w.AddFile(name, a), std::runtime_error) << name;
}
