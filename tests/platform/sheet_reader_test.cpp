// The .xls reader's child process: a good workbook gives the cells freexl
// gives in this process; a workbook that crashes freexl, a child that runs
// past its time and an answer that is not whole are errors, and the test
// process goes on; no child is left behind.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <zip.h>

#include <sys/stat.h>

#include <sys/wait.h>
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
// parent is this one still runs the reader's program (or this one).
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
            const std::string child = comm(entry.path().string());
            EXPECT_NE(child, self) << "process " << name << " (" << state << ") is left";
            // The kernel keeps the first 15 bytes of a command's name.
            EXPECT_NE(child, std::string(sheet::kReaderProgramName).substr(0, 15)) << "reader " << name << " is left";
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
    // freexl itself dies on it. How depends on what the heap holds where it
    // reads its garbage: a fault, or the C library's abort on a bad free (and
    // under the address checker always the abort).
    const std::string damaged = Fixture("damaged.xls");
    const auto crashed = [](int status) {
        return WIFSIGNALED(status) && (WTERMSIG(status) == SIGABRT ||
                                       (!sheet::detail::kAddressChecked && WTERMSIG(status) == SIGSEGV));
    };
    EXPECT_EXIT(sheet::detail::ReadXlsInThisProcess(damaged, 4), crashed, "");

    const std::string message = ErrorOf([&] { sheet::ReadFirstSheet(damaged, 4); });
    const std::string told = damaged + ": the workbook could not be read: its reader crashed (signal ";
    EXPECT_TRUE(message.rfind(told + std::to_string(SIGABRT), 0) == 0 ||
                (!sheet::detail::kAddressChecked && message.rfind(told + std::to_string(SIGSEGV), 0) == 0))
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

namespace {

// A workbook of one sheet whose XML the test writes itself (the rows part of
// <sheetData>), with shared texts, zipped as a spreadsheet program would.
std::string WriteWorkbook(const std::string& folder, const std::string& rows, const std::vector<std::string>& shared = {})
{
    const std::string path = folder + "/book.xlsx";
    std::string sst = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"http://schemas.openxmlformats.org/"
                      "spreadsheetml/2006/main\">";
    for (const std::string& t : shared) sst += "<si><t>" + t + "</t></si>";
    sst += "</sst>";
    const std::string sheetXml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"http://schemas."
                                 "openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
                                 rows + "</sheetData></worksheet>";
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z) throw std::runtime_error("cannot write " + path);
    // libzip reads the buffers at zip_close: they live until then.
    const std::vector<std::pair<const char*, const std::string*>> parts{{"xl/worksheets/sheet1.xml", &sheetXml},
                                                                        {"xl/sharedStrings.xml", &sst}};
    for (const auto& [name, text] : parts) {
        zip_source_t* src = zip_source_buffer(z, text->data(), text->size(), 0);
        if (!src || zip_file_add(z, name, src, ZIP_FL_OVERWRITE) < 0) throw std::runtime_error("cannot add " + std::string(name));
    }
    if (zip_close(z) != 0) throw std::runtime_error("cannot close " + path);
    return path;
}

std::string Cell(const std::string& ref, const std::string& inlineText)
{
    return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + inlineText + "</t></is></c>";
}

}  // namespace

// A sheet far larger than the reader's pieces reads cell for cell as written:
// shared and inline texts and numbers, texts cut between two pieces included.
TEST(XlsxReader, ASheetOfManyPiecesReadsAsItWasWritten)
{
    QTemporaryDir dir;
    std::string rows;
    for (int r = 1; r <= 6000; ++r) {
        const std::string n = std::to_string(r);
        rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"s\"><v>" + std::to_string(r % 3) + "</v></c>" +
                Cell("B" + n, "CODE-" + n + std::string(r % 17, 'x')) + "<c r=\"C" + n + "\"><v>" + n +
                ".5</v></c><c r=\"E" + n + "\"><v>9</v></c></row>";
    }
    const std::string path = WriteWorkbook(dir.path().toStdString(), rows, {"E0", "E1", "E2"});
    const sheet::SheetCells cells = sheet::ReadFirstSheet(path, 4);
    EXPECT_EQ(cells.LastRow(), 6000);
    int checked = 0;
    for (int r = 1; r <= 6000; ++r) {
        const std::string n = std::to_string(r);
        if (cells.Text(r, 1) != "E" + std::to_string(r % 3) || cells.Text(r, 2) != "CODE-" + n + std::string(r % 17, 'x') ||
            cells.Text(r, 3) != n + ".5" || !cells.Text(r, 5).empty()) {
            ADD_FAILURE() << "row " << r << ": " << cells.Text(r, 1) << " " << cells.Text(r, 2) << " " << cells.Text(r, 3);
            break;
        }
        ++checked;
    }
    EXPECT_EQ(checked, 6000);
    ExpectNoChildLeft();
}

// The hostile sheets: a million rows. Read with the benefit sheet's bound,
// nothing below the first empty column A is read, whatever follows; read
// whole by a child with too little memory, the child is stopped and says so.
TEST(XlsxReader, AHugeSheetIsReadDownToTheFirstEmptyColumnAOrRefusedPastTheChildsMemory)
{
    QTemporaryDir dir;
    std::string rows = "<row r=\"1\">" + Cell("A1", "EMP NO") + Cell("B1", "CODE") + "</row>";
    rows += "<row r=\"2\">" + Cell("A2", "E1") + Cell("B2", "B01") + "<c r=\"C2\"><v>365</v></c></row>";
    rows += "<row r=\"3\">" + Cell("B3", "no employee") + Cell("C3", "1") + "</row>";
    for (int r = 4; r <= sheet::kMaxRows; ++r) {
        const std::string n = std::to_string(r);
        rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c><c r=\"B" + n + "\"><v>1</v></c></row>";
    }
    const std::string path = WriteWorkbook(dir.path().toStdString(), rows);
    rows.clear();

    const sheet::SheetCells bounded = sheet::ReadFirstSheet(path, sheet::Bounds{4, 2});
    EXPECT_EQ(bounded.LastRow(), 2);
    EXPECT_EQ(bounded.Text(2, 3), "365");
    EXPECT_TRUE(bounded.Text(4, 1).empty());

    // The address checker's build gives the child no memory bound to reach.
    if (sheet::detail::kAddressChecked) GTEST_SKIP() << "the reader has no memory bound under the address checker";
    // The memory bound is what is tried here: the child gets time enough to
    // reach it on a busy machine.
    const std::string message = ErrorOf(
        [&] { sheet::ReadFirstSheet(path, sheet::Bounds{4, 0}, sheet::ReaderLimits{10 * sheet::kXlsTimeLimit, 256u << 20}); });
    EXPECT_EQ(message, path + ": the workbook could not be read: its reader needed more than 256 MB of memory and was stopped");
    ExpectNoChildLeft();
}
