// The .xls reader's child process: a good workbook gives the cells freexl
// gives in this process; a workbook that crashes freexl, a child that runs
// past its time and an answer that is not whole are errors, and the test
// process goes on; no child is left behind.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sys/stat.h>

#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/sheet/sheet_reader.h"

namespace {

std::string Fixture(const char* name) { return std::string(YEAREND_TEST_SOURCE_DIR) + "/fixtures/benefits/" + name; }

// The message of the SheetError f throws; empty when it throws none.
template <class F>
std::string ErrorOf(F f)
{
    try {
        f();
    } catch (const sheet::SheetError& e) {
        return e.what();
    }
    return {};
}

// Every child the reader started has been waited for: no process whose
// parent is this one still runs this program (the reader's child is a fork
// of it; children that other code started run other programs).
void ExpectNoChildLeft()
{
    const auto comm = [](const std::string& dir) {
        std::ifstream in(dir + "/comm");
        std::string name;
        std::getline(in, name);
        return name;
    };
    const std::string self = comm("/proc/self");
    const pid_t me = getpid();
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // pid (comm) state ppid ...: the command may hold spaces, so read after its ')'.
        const size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 1));
        char state = 0;
        long ppid = 0;
        rest >> state >> ppid;
        if (ppid == me) {
            EXPECT_NE(comm(entry.path().string()), self) << "process " << name << " (" << state << ") is left";
        }
    }
}

TEST(XlsReader, AGoodWorkbookReadByTheChildGivesTheCellsFreexlGivesHere)
{
    const std::string path = Fixture("benefit_lines.xls");
    for (const int columns : {4, sheet::kMaxColumns}) {
        const sheet::SheetCells child = sheet::ReadXls(path, columns);
        EXPECT_EQ(child, sheet::detail::ReadXlsInThisProcess(path, columns)) << columns << " columns";
        EXPECT_EQ(child.Text(1, 1), "EMP NO");
        EXPECT_EQ(child.Text(2, 3), "365");
        EXPECT_EQ(child.Text(3, 1), "'E2");
        EXPECT_EQ(child.Text(6, 4), "$2");
    }
    EXPECT_EQ(sheet::ReadFirstSheet(path, 4), sheet::ReadXls(path, 4));
    ExpectNoChildLeft();
}

TEST(XlsReader, AWorkbookThatCrashesFreexlIsAnErrorAndThisProcessGoesOn)
{
    // The fixture is the good workbook with one record header overwritten;
    // freexl itself dies on it.
    const std::string damaged = Fixture("damaged.xls");
    EXPECT_EXIT(sheet::detail::ReadXlsInThisProcess(damaged, 4), testing::KilledBySignal(SIGSEGV), "");

    const std::string message = ErrorOf([&] { sheet::ReadFirstSheet(damaged, 4); });
    EXPECT_EQ(message.rfind(damaged + ": the workbook could not be read: its reader crashed (signal 11", 0), 0u)
        << message;
    // This process goes on reading.
    EXPECT_EQ(sheet::ReadFirstSheet(Fixture("benefit_lines.xls"), 4).Text(1, 1), "EMP NO");
    ExpectNoChildLeft();
}

TEST(XlsReader, AChildPastItsTimeIsStopped)
{
    const std::string message = ErrorOf([] { sheet::ReadXls(Fixture("benefit_lines.xls"), 4, std::chrono::milliseconds(0)); });
    EXPECT_EQ(message, "the workbook could not be read: its reader took longer than 0 s and was stopped");
    ExpectNoChildLeft();
}

TEST(XlsReader, OnlyPlainFilesAreOpened)
{
    // A named pipe would hold the reader (and the program) until someone wrote to it.
    QTemporaryDir dir;
    const std::string fifo = dir.filePath("pipe.xls").toStdString();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(ErrorOf([&] { sheet::ReadFirstSheet(fifo); }), fifo + " is not a file");
    EXPECT_EQ(ErrorOf([&] { sheet::ReadXls(fifo); }), fifo + " is not a file");
    const std::string folder = dir.path().toStdString();
    EXPECT_EQ(ErrorOf([&] { sheet::ReadFirstSheet(folder); }), folder + " is not a file");
    EXPECT_EQ(ErrorOf([&] { sheet::ReadFirstSheet(folder + "/none.xls"); }), "cannot open " + folder + "/none.xls");
    ExpectNoChildLeft();
}

TEST(XlsReader, TheChildsAnswerIsTakenOnlyWhole)
{
    sheet::SheetCells cells;
    cells.Set(1, 1, "EMP NO");
    cells.Set(2, 4, std::string("a\0b", 3));
    cells.Set(1048576, 2, "last row");
    const std::string good = sheet::detail::EncodeXlsAnswer(cells);
    EXPECT_EQ(sheet::detail::DecodeXlsAnswer(good, 4), cells);
    EXPECT_EQ(sheet::detail::DecodeXlsAnswer(sheet::detail::EncodeXlsAnswer({}), 4), sheet::SheetCells());

    // The child's own error is the reader's error.
    EXPECT_EQ(ErrorOf([] { sheet::detail::DecodeXlsAnswer(sheet::detail::EncodeXlsError("not an Excel workbook (-3)"), 4); }),
              "not an Excel workbook (-3)");

    // Cut anywhere, it is refused.
    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_FALSE(ErrorOf([&] { sheet::detail::DecodeXlsAnswer(good.substr(0, n), 4); }).empty()) << n << " bytes";

    const auto cell = [](uint32_t row, uint32_t column, const std::string& text) {
        std::string out = "C";
        for (const uint32_t n : {row, column, uint32_t(text.size())})
            for (int i = 0; i < 4; ++i) out.push_back(char((n >> (8 * i)) & 0xff));
        return out + text;
    };
    const std::string end1 = std::string("Z\x01\0\0\0", 5);
    const struct {
        const char* what;
        std::string answer;
        const char* error;
    } bad[] = {
        {"another magic", "XLS2" + cell(1, 1, "x") + end1, "the reader's answer is not one"},
        {"a column past those asked for", "XLS1" + cell(1, 5, "x") + end1, "the reader's answer holds a cell out of bounds"},
        {"row 0", "XLS1" + cell(0, 1, "x") + end1, "the reader's answer holds a cell out of bounds"},
        {"a row past the last", "XLS1" + cell(1048577, 1, "x") + end1, "the reader's answer holds a cell out of bounds"},
        {"an empty cell", "XLS1" + cell(1, 1, "") + end1, "the reader's answer holds a cell out of bounds"},
        {"a count that differs", "XLS1" + cell(1, 1, "x") + cell(1, 2, "y") + end1, "the reader's answer is not one"},
        {"bytes past the end", "XLS1" + cell(1, 1, "x") + end1 + "C", "the reader's answer is not one"},
        {"an unknown record", "XLS1Q" + end1, "the reader's answer is not one"},
        {"a length past the answer", "XLS1" + cell(1, 1, "x").substr(0, 9) + std::string("\xff\xff\xff\x7f", 4) + "x" + end1,
         "the reader's answer holds a cell out of bounds"},
    };
    for (const auto& b : bad) EXPECT_EQ(ErrorOf([&] { sheet::detail::DecodeXlsAnswer(b.answer, 4); }), b.error) << b.what;
}

}  // namespace
