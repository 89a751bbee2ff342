// The share-option import: the file read and checked line by line, the pages
// planned as the entry form lays them out, the user's rows of the year
// replaced in one transaction, nothing changed when it stops or fails; with
// another user at work, and through the real window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "platform/core/date.h"
#include "shell/form_import_share.h"
#include "shell/share_import.h"
#include "shell/share_import_file.h"
#include "shell/share_options.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/real_user.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/share_fixture.h"
#include "tests/support/held_write.h"

namespace {

using shell::ShareImportSlots;

std::string Slots(const ShareImportSlots& s)
{
    std::string out;
    for (const std::string& f : s) out += "[" + f + "]";
    return out;
}

TEST(ShareImportLine, SplitsIntoFifteenSlotsTheLastFieldAlwaysInTheFifteenth)
{
    struct Case {
        const char* line;
        const char* expected;  // nullptr: refused
    } cases[] = {
        {"A_ESOP,E1,x,ESOP,y,01/03/2010,14/06/2013,1.50,1.50,2.125,1001,0,0,R1,R2",
         "[A_ESOP][E1][x][ESOP][y][01/03/2010][14/06/2013][1.50][1.50][2.125][1001][0][0][R1][R2]"},
        // Fewer fields: the ones between stay empty, the last lands in slot 15.
        {"A_ESOP,E1,tail", "[A_ESOP][E1][][][][][][][][][][][][][tail]"},
        {"no commas", "[][][][][][][][][][][][][][][no commas]"},
        {"", "[][][][][][][][][][][][][][][]"},
        // Not trimmed.
        {" A_ESOP , E1", "[ A_ESOP ][][][][][][][][][][][][][][ E1]"},
        // Fifteen fields and a trailing comma: a sixteenth field has no slot.
        {"a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,", nullptr},
        {"a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ShareImportSlots s;
        const bool ok = shell::SplitShareImportLine(c.line, s);
        EXPECT_EQ(ok, c.expected != nullptr);
        if (ok) {
            EXPECT_EQ(Slots(s), c.expected);
        }
    }
}

TEST(ShareImportLine, TheWholeFileIsCheckedAndTheFirstProblemNamesItsLine)
{
    const std::string head = "SECTION,EMPNO,NAME,PLAN,X,GRANT,EXERCISE,PRICE,SOG,ESO,SHARES,NQ,SOG,R1,R2\r\n";
    const std::string good = "A_ESOP,E1,,ESOP,,1/3/2010,14/06/2013,1.5,1.5,2.125,1001,,,,\r\n";
    struct Case {
        std::string body, error;
    } cases[] = {
        {good, ""},
        {good + "\r\n\n" + good, ""},  // empty lines are no lines
        {good + "B_EESOP,E1,,ESOP,,31/02/2013,,,,,,,,,\r\n", "Line 3, field 6 (date of grant): \"31/02/2013\" is not a valid date (DD/MM/YYYY)"},
        {"A_ESOP,E1,,ESOP,,01/03/13,,,,,,,,,\n", "Line 2, field 6 (date of grant): \"01/03/13\" is not a valid date (DD/MM/YYYY)"},
        {"A_ESOP,E1,,ESOP,,,,1.5.0,,,,,,,\n", "Line 2, field 8 (exercise price): \"1.5.0\" is not a valid number"},
        {"A_ESOP,E1,,ESOP,,,,,,,1e3,,,,\n", "Line 2, field 11 (number of shares): \"1e3\" is not a valid number"},
        {"A_ESOP,E1,,ESOP,,,,,,,100000000,,,,\n", "Line 2, field 11 (number of shares): \"100000000\" is out of range"},
        {"A_ESOP,E1,,ESOP,,,,,,,,abc,,,\n", "Line 2, field 12 (gross amount not qualifying): \"abc\" is not a valid number"},
        {"A_ESOP,E1,,ESOPS,,,,,,,,,,,\n", "Line 2, field 4 (plan type): \"ESOPS\" is longer than 4 characters"},
        {"A_ESOP,E1,,ESOP,,,,,,,,,," + std::string(101, 'r') + ",\n", "Line 2, field 14 (remark 1): longer than 100 characters"},
        {good + "a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p\n", "Line 3 has more than 15 fields"},
        {std::string("A_ESOP,E1\0,,,,,,,,,,,,,\n", 25), "Line 2 is not text"},
        // A line of no section is not read further: it is told and skipped when imported.
        {"X_ESOP,E1,,ESOP,,99/99/9999,,x,,,,,,,\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const shell::ShareImportFile f = shell::ParseShareImportText(head + c.body);
        EXPECT_EQ(f.error, c.error);
    }
    const shell::ShareImportFile f = shell::ParseShareImportText(head + good);
    ASSERT_EQ(f.lines.size(), 1u);
    const shell::ShareImportLine& l = f.lines[0];
    EXPECT_EQ(l.lineNo, 2);
    EXPECT_EQ(l.granted->toIso(), "2010-03-01");
    EXPECT_EQ(l.exercised->toIso(), "2013-06-14");
    EXPECT_EQ(l.atExercise.toPlainString(), "2.125");
    EXPECT_EQ(l.shares, 1001);
    // A remark written on a Windows code page reads as the letters it meant.
    const shell::ShareImportFile latin = shell::ParseShareImportText(head + "REM,E1,,,,,,,,,,,,Caf\xe9,\n");
    ASSERT_EQ(latin.lines.size(), 1u);
    EXPECT_EQ(latin.lines[0].Remark1(), "Caf\xc3\xa9");
}

class ShareImport : public ShareTest {
protected:
    std::string Write(const std::string& body, const char* name = "TAX.CSV")
    {
        const std::string path = dir.folder() + "/" + name;
        std::ofstream(path, std::ios::binary) << "SECTION,EMP NO,NAME,PLAN TYPE,CURRENCY,DATE OF GRANT,DATE OF EXERCISE,"
                                                 "PRICE,MKT GRANT,MKT EXERCISE,SHARES,NOT QUALIFYING,GAIN,REMARK1,REMARK2\r\n"
                                              << body;
        return path;
    }
    shell::ShareImportOutcome Import(const std::string& path, testing_run::RecordingReporter& r)
    {
        return shell::ImportShareOptions(conn, state, {path}, r);
    }
    // Rows the import must leave alone: another user's employee and another year.
    void OthersRows()
    {
        conn.Execute("INSERT INTO APPD8B (EMP_NO, YEAR, GRPID, TYPE, GROSS_SOG) VALUES ('X1', '2013', 1, 'A_ESOP', 77)");
        conn.Execute("INSERT INTO APPD8B (EMP_NO, YEAR, GRPID, TYPE, GROSS_SOG) VALUES ('E1', '2012', 1, 'A_ESOP', 55)");
    }
};

// Four A_ESOP lines of Alice fill page 1 and spill to page 2; Bob's EESOP line
// is computed again from its figures; a line of no section and a line of
// another user's employee are told and left out. Her earlier page of the year
// goes; other users' rows and other years stay.
TEST_F(ShareImport, FourLinesOfOneSectionSpillToASecondPageAndTheYearOfTheUsersEmployeesIsReplaced)
{
    OthersRows();
    shell::NewSharePage(conn, state, "E1", 1, {"OLD", "OLD PAGE"});
    shell::NewSharePage(conn, state, "E1", 3, {"OLD", "OLD PAGE"});
    const std::string path = Write(
        "A_ESOP,E1,ALICE,ESOP,SGD,01/03/2010,14/06/2013,1.50,1.50,2.125,1001,0,0,Granted 2010,Exercised June\r\n"
        "A_ESOP,E1,ALICE,ESOP,SGD,01/03/2011,15/06/2013,1.00,1.00,2.00,100,,,,\r\n"
        "A_ESOP,E1,ALICE,ESOW,SGD,01/03/2012,16/06/2013,1.00,1.00,1.50,200,,,Later remark,\r\n"
        "A_ESOP,E1,ALICE,ESOP,SGD,01/03/2012,17/06/2013,2.00,2.00,3.00,10,,,Fourth,\r\n"
        "B_EESOP,E2,BOB,ESOP,SGD,01/02/2010,28/03/2013,1.00,1.333,2.00,3,999,999,,\r\n"
        "X_ESOP,E2,BOB,ESOP,SGD,01/02/2010,28/03/2013,1.00,1.333,2.00,3,,,,\r\n"
        "A_ESOP,X1,XAVIER,ESOP,SGD,01/02/2010,28/03/2013,1.00,1.333,2.00,3,,,,\r\n");
    testing_run::RecordingReporter r;
    r.Reply(true);
    const auto out = Import(path, r);

    EXPECT_EQ(out.result, run::Result::Completed) << out.message;
    // The question says what Yes replaces: Alice's two pages of 13 rows; other users' and years' rows not.
    EXPECT_EQ(r.asked.front(), "Import Tax Data?\r\n\r\nThe lines of " + path +
                                   " replace the 26 Appendix 8B rows of 2013 of your 2 employees.");
    EXPECT_EQ(out.lines, 7u);
    EXPECT_EQ(out.stored, 5u);
    EXPECT_EQ(out.notAppended, 1u);
    EXPECT_EQ(out.outsideScope, 1u);
    EXPECT_EQ(out.employees, 2u);
    EXPECT_EQ(out.pages, 3u);
    EXPECT_EQ(out.rowsWritten, 39u);
    EXPECT_EQ(out.rowsReplaced, 26);
    EXPECT_EQ(r.progressTexts.front(), "Importing data in progress...!");
    EXPECT_NE(std::find(r.progressTexts.begin(), r.progressTexts.end(), "Importing Share Records :E2"),
              r.progressTexts.end());
    EXPECT_EQ(r.told.back().text,
              " Import data completed\r\nSHARE TEST PTE LTD (SHR), all employees of user U1, file " + path +
                  ":\r\n5 lines stored for 2 employees on 3 pages (39 rows); 26 rows of 2013 replaced.\r\n"
                  "1 line not appended (no such section).\r\n1 line of employees outside your selection left out."
                  // What the user was warned of on the way, repeated.
                  "\n\n2 warnings were shown during the run:\n- Employee# E2 Record not appended.\n"
                  "- Line 8: employee \"X1\" is not one of your employees; the line is left out.");
    const std::vector<std::string> texts = r.Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Employee# E2 Record not appended."), texts.end());

    // Alice: page 1 full, page 2 made for the fourth line, page 3 gone with the year.
    EXPECT_EQ(Rows("E1", 1), 13);
    EXPECT_EQ(Rows("E1", 2), 13);
    EXPECT_EQ(Rows("E1", 3), 0);
    EXPECT_EQ(Cell("E1", 1, "A_ESOP", 1, "GROSS_NQTE"), "625.62");
    EXPECT_EQ(Cell("E1", 1, "A_ESOP", 1, "GROSS_SOG"), "625.62");
    EXPECT_EQ(Cell("E1", 1, "A_ESOP", 1, "DATE_SOG", false), "01/03/2010");
    EXPECT_EQ(Cell("E1", 1, "A_ESOP", 2, "GROSS_SOG"), "100.00");
    EXPECT_EQ(Cell("E1", 1, "A_ESOP", 3, "GROSS_SOG"), "100.00");
    EXPECT_EQ(Cell("E1", 2, "A_ESOP", 1, "GROSS_SOG"), "10.00");
    EXPECT_EQ(Cell("E1", 2, "A_ESOP", 2, "GROSS_SOG"), "0.00");
    // Each page's rows carry the plan type of the line it was made for; a line stored later keeps its own.
    EXPECT_EQ(Cell("E1", 1, "C_CSOP", 2, "SHARE_TYPE", false), "ESOP");
    EXPECT_EQ(Cell("E1", 1, "A_ESOP", 3, "SHARE_TYPE", false), "ESOW");
    EXPECT_EQ(Cell("E1", 1, "REM", 1, "RCB_NO", false), "199912345K");
    EXPECT_EQ(Cell("E1", 2, "D_ERIS", 3, "COMPY_NAME", false), "SHARE TEST PTE LTD");
    // The remarks go to the page's remarks row: the first line of the page that carries them.
    EXPECT_EQ(Cell("E1", 1, "REM", 1, "REMARK1", false), "Granted 2010");
    EXPECT_EQ(Cell("E1", 1, "REM", 1, "REMARK2", false), "Exercised June");
    EXPECT_EQ(Cell("E1", 2, "REM", 1, "REMARK1", false), "Fourth");
    // Bob's imported 999s are replaced by the computed gains: 2.001 and 0.999 cut.
    EXPECT_EQ(Rows("E2"), 13);
    EXPECT_EQ(Cell("E2", 1, "B_EESOP", 1, "EESOP"), "2.00");
    EXPECT_EQ(Cell("E2", 1, "B_EESOP", 1, "GROSS_NQTE"), "0.99");
    EXPECT_EQ(Cell("E2", 1, "B_EESOP", 1, "GROSS_SOG"), "2.99");
    EXPECT_EQ(Cell("E2", 1, "B_EESOP", 2, "EESOP"), "0.00");
    EXPECT_EQ(Cell("E2", 1, "A_ESOP", 1, "EESOP"), "-");
    // Not the user's, not the year: as they were.
    EXPECT_EQ(Money("SELECT GROSS_SOG FROM APPD8B WHERE EMP_NO = 'X1'"), "77.00");
    EXPECT_EQ(Money("SELECT GROSS_SOG FROM APPD8B WHERE EMP_NO = 'E1' AND YEAR = '2012'"), "55.00");
    EXPECT_EQ(Rows("X1"), 1);
}

// A line without a grant date fills a row but leaves it free: the next line
// of the section goes into the same row. A heading alone empties the year.
TEST_F(ShareImport, ALineWithoutAGrantDateLeavesItsRowFreeAndAHeadingAloneEmptiesTheYear)
{
    testing_run::RecordingReporter r;
    r.Reply(true).Reply(true);
    auto out = Import(Write("C_CSOP,E2,,ESOP,,,,1,1,2,5,,,,\n"
                            "C_CSOP,E2,,ESOP,,15/07/2009,05/11/2013,2.40,2.55,3.10,12000,,,,\n"
                            "C_CSOP,E2,,ESOP,,15/07/2009,05/11/2013,1,1,1,1,,,,\n"),
                      r);
    ASSERT_EQ(out.result, run::Result::Completed) << out.message;
    EXPECT_EQ(out.stored, 3u);
    EXPECT_EQ(Rows("E2"), 13);
    EXPECT_EQ(Cell("E2", 1, "C_CSOP", 1, "CSOP"), "6600.00");
    EXPECT_EQ(Cell("E2", 1, "C_CSOP", 1, "GROSS_NQTE"), "1800.00");
    EXPECT_EQ(Cell("E2", 1, "C_CSOP", 1, "GROSS_SOG"), "8400.00");
    EXPECT_EQ(Cell("E2", 1, "C_CSOP", 2, "NUM_SHARE_ACQ"), "1.00");

    OthersRows();
    out = Import(Write(""), r);
    EXPECT_EQ(out.result, run::Result::Completed);
    EXPECT_EQ(out.rowsReplaced, 13);
    EXPECT_EQ(Rows("E2"), 0);
    EXPECT_EQ(Rows("X1"), 1);
}

// Whatever goes wrong, and wherever the user stops, the year is as it was.
TEST_F(ShareImport, AStoppedOrFailedImportChangesNothingAndSaysSo)
{
    OthersRows();
    shell::NewSharePage(conn, state, "E1", 1, {"OLD", "OLD PAGE"});
    const std::string before = Snapshot();
    std::string manyLines;
    for (int i = 0; i < 76; ++i) manyLines += "A_ESOP,E1,,ESOP,,01/01/2012,01/06/2013,1,1,2,10,,,,\n";
    const std::string good = "A_ESOP,E1,,ESOP,,01/01/2012,01/06/2013,1,1,2,10,,,,\n";
    struct Case {
        std::string name, path;
        int stopAt;
        run::Result result;
        std::string message;
    } cases[] = {
        {"a date that is no date", Write(good + "A_ESOP,E2,,ESOP,,32/01/2012,,,,,,,,,\n", "BAD.CSV"), 0,
         run::Result::Failed, "Share option import failed: Line 3, field 6 (date of grant): \"32/01/2012\" is not a valid date"},
        {"seventy-six lines of one section need page 26", Write(manyLines, "MANY.CSV"), 0, run::Result::Failed,
         "Share option import failed: line 77: employee E1 would need page 26; the Appendix 8B files carry pages 1 to 25 only."},
        {"no such file", dir.folder() + "/NONE.CSV", 0, run::Result::Failed,
         "Share option import failed: Cannot open file \"" + dir.folder() + "/NONE.CSV\". No such file or directory"},
        {"a folder for a file", dir.folder(), 0, run::Result::Failed,
         "Share option import failed: Cannot open file \"" + dir.folder() + "\": not a file"},
        {"stopped at the second line", Write(good + good + good, "STOP.CSV"), 2, run::Result::Stopped,
         "Share option import cancelled: nothing was changed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_run::RecordingReporter r;
        r.Reply(true);
        if (c.stopAt) {
            r.StopAtStep(c.stopAt);
            r.Reply(true);
        }
        const auto out = Import(c.path, r);
        EXPECT_EQ(out.result, c.result);
        EXPECT_EQ(out.message.rfind(c.message, 0), 0u) << out.message;
        EXPECT_NE(out.message.find("SHARE TEST PTE LTD (SHR)"), std::string::npos) << out.message;
        EXPECT_EQ(out.message.find("Import data completed"), std::string::npos);
        EXPECT_EQ(r.told.back().text, out.message);
        EXPECT_EQ(r.shown, r.closed);
        EXPECT_EQ(Snapshot(), before);
    }

    // No to the question: nothing read, nothing told.
    testing_run::RecordingReporter no;
    no.Reply(false);
    const auto out = Import(Write(good), no);
    EXPECT_EQ(out.result, run::Result::Refused);
    EXPECT_TRUE(no.told.empty());
    EXPECT_EQ(Snapshot(), before);
}

// Another user writes a share row of his own employee and holds his
// transaction while the import starts; a third reads the table meanwhile. The
// import waits for the writer, keeps his row and replaces only U1's.
TEST_F(ShareImport, AnotherUsersRowWrittenMeanwhileIsKept)
{
    shell::NewSharePage(conn, state, "E1", 1, {"OLD", "OLD PAGE"});
    db::Connection reader;
    testing_db::Connect(reader, dir.path(), false);
    db::Query reading(reader);
    reading.SetSql("SELECT EMP_NO, GRPID FROM APPD8B ORDER BY EMP_NO, GRPID");
    reading.SetUniDirectional(true);
    reading.Open();

    testing_db::HeldWrite other(dir.path(), "INSERT INTO APPD8B (EMP_NO, YEAR, GRPID, TYPE, GROSS_SOG) VALUES ('X1', '2013', 1, 'A_ESOP', 123.45)");
    testing_run::RecordingReporter r;
    r.Reply(true);
    const auto out = Import(Write("A_ESOP,E1,,ESOP,,01/01/2012,01/06/2013,1,1,2,10,,,,\n"), r);
    other.Join();
    EXPECT_EQ(out.result, run::Result::Completed) << out.message;
    EXPECT_EQ(out.rowsReplaced, 13);
    EXPECT_EQ(Rows("E1"), 13);
    EXPECT_EQ(Cell("E1", 1, "A_ESOP", 1, "GROSS_SOG"), "10.00");
    EXPECT_EQ(Money("SELECT GROSS_SOG FROM APPD8B WHERE EMP_NO = 'X1'"), "123.45");
    int64_t rows = 0;
    for (; !reading.Eof(); reading.Next()) ++rows;
    EXPECT_EQ(rows, 13);
}

// A user at the keyboard: the file name typed into the box, "&Import", Yes on
// the real question; the final box is read off the screen.
TEST_F(ShareImport, AtTheKeyboardTheImportRunsFromItsWindow)
{
    testing_ui::App();
    const std::string path = Write("D_ERIS,E2,,ESOP,,01/02/2012,02/12/2013,0.20,0.20,0.55,30000,,,Start-up,\n");
    TFormImportShare form(conn, state);
    EXPECT_EQ(form.windowTitle(), "Import Share option ");
    EXPECT_NE(form.Edit1->text().toStdString().find("ZEMRAWARE/QV5/TAX.CSV"), std::string::npos);
    testing_ui::RealUser user;
    user.When([&] { return form.isVisible(); })
        .When([&] {
            form.Edit1->setFocus();
            form.Edit1->selectAll();
            return true;
        })
        .Type("Import Share option ", QString::fromStdString(path))
        .Click("Import Share option ", "&Import")
        .Answer("Import Tax Data?", QMessageBox::Yes)
        .Answer(" Import data completed", QMessageBox::Ok)
        .Click("Import Share option ", "Close");
    form.exec();
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    ASSERT_FALSE(user.Boxes().empty());
    EXPECT_TRUE(user.Boxes().back().startsWith(" Import data completed")) << user.Boxes().back().toStdString();
    EXPECT_EQ(Cell("E2", 1, "D_ERIS", 1, "ERIS"), "10500.00");
    EXPECT_EQ(Cell("E2", 1, "D_ERIS", 1, "GROSS_SOG"), "10500.00");
    EXPECT_EQ(Cell("E2", 1, "REM", 1, "REMARK1", false), "Start-up");
}

}  // namespace
