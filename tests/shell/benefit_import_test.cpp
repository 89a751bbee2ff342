// The benefit imports on small fixture files: the short and the detailed
// comma file and the spreadsheet of benefit lines (.xls and .xlsx); good
// lines, an unknown employee, malformed lines; a refusal and a stop that
// keep nothing; another user at work; and the form's Import menu at the
// keyboard.
#include <gtest/gtest.h>

#include <QMenu>
#include <QPushButton>

#include <cctype>
#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "platform/sheet/sheet_reader.h"
#include "platform/ui/dialogs.h"
#include "shell/benefit_import.h"
#include "shell/benefit_import_file.h"
#include "shell/emp_record.h"
#include "shell/form_emp_rec.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/emp_record_fixture.h"
#include "tests/support/real_user.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/held_write.h"

namespace {

std::string Fixture(const char* name) { return std::string(YEAREND_TEST_SOURCE_DIR) + "/fixtures/benefits/" + name; }

TEST(BenefitImportFile, LinesSplitAsEachFileSplitsThem)
{
    // Short file: quotes stay, columns past the 25th are not read.
    const auto s = shell::SplitShortLine("E1,\"1,000\",x");
    EXPECT_EQ(s, (std::vector<std::string>{"E1", "\"1", "000\"", "x"}));
    EXPECT_EQ(shell::SplitShortLine(std::string(30, ',')).size(), 25u);
    // Detailed file: quotes dropped; a longer line is marked once and cut.
    bool extra = true;
    EXPECT_EQ(shell::SplitDetailLine("E1,\"BLK 5\",,", extra), (std::vector<std::string>{"E1", "BLK 5", "", ""}));
    EXPECT_FALSE(extra);
    const auto d = shell::SplitDetailLine(std::string(70, ',') + "tail", extra);
    EXPECT_EQ(d.size(), 58u);
    EXPECT_TRUE(extra);

    EXPECT_EQ(shell::CellAmountText(" $1,234.50 "), "1234.50");
    EXPECT_EQ(shell::CellAmountText("$ ,"), "0");

    const auto file = shell::ParseShortBenefitText("E1,12X\r\n\r\nE2,,,,31/02/2013\n");
    ASSERT_EQ(file.lines.size(), 2u);
    EXPECT_EQ(file.lines[1].lineNo, 3);
    EXPECT_EQ(file.lines[0].problems, std::vector<std::string>{"line 1, column 2 (RESIDENCE_VALUE): '12X' is not an amount"});
    EXPECT_EQ(file.lines[1].problems.size(), 1u) << "a date in an amount column";
    const auto detail = shell::ParseDetailBenefitText("E1,,,,,,31/02/2013,01/03/2013,,,,,,,,,,,,,,,,,,,,,,2.5\n");
    ASSERT_EQ(detail.lines.size(), 1u);
    EXPECT_EQ(detail.lines[0].problems,
              (std::vector<std::string>{"line 1, column 30 (PERSONSELF): '2.5' is not a whole number",
                                        "line 1, column 7 (OCCP_FROM): '31/02/2013' is not a date (DD/MM/YYYY)"}));
}

TEST(BenefitImportFile, BothWorkbookKindsReadTheirFirstSheet)
{
    for (const char* name : {"benefit_lines.xls", "benefit_lines.xlsx"}) {
        const sheet::SheetCells cells = sheet::ReadFirstSheet(Fixture(name));
        EXPECT_EQ(cells.Text(1, 1), "EMP NO") << name;
        EXPECT_EQ(cells.Text(2, 3), "365") << name;
        EXPECT_EQ(cells.Text(3, 1), "'E2") << name;
        EXPECT_EQ(cells.Text(6, 4), "$2") << name;
        const auto rows = shell::ParseBenefitSheet(cells);
        ASSERT_EQ(rows.size(), 5u) << name << ": up to the first empty column A";
        EXPECT_EQ(rows[1].empNo, "E2");
        EXPECT_EQ(rows[1].code, "C-1");
        EXPECT_EQ(rows[4].unit, core::Currency::FromWhole(2));
        EXPECT_EQ(rows[4].day, core::Currency::FromWhole(100));
    }
    // Neither kind of workbook: refused with the file's name.
    try {
        sheet::ReadFirstSheet(Fixture("short.csv"));
        ADD_FAILURE();
    } catch (const sheet::SheetError& e) {
        EXPECT_NE(std::string(e.what()).find("short.csv"), std::string::npos) << e.what();
    }
    EXPECT_THROW(sheet::ReadXlsx("PK\x03\x04 not really a zip"), sheet::SheetError);
}

class BenefitImport : public EmpRecordTest {
protected:
    shell::BenefitImportOutcome Import(shell::BenefitImportKind kind, const std::string& file,
                                       testing_run::RecordingReporter& r)
    {
        return shell::ImportBenefits(conn, state, {kind, file}, r);
    }
    // Every row of the record and line tables as text, to compare before and after.
    std::string Snapshot()
    {
        return testing_db::RowsText(conn, "SELECT * FROM IRDX8A ORDER BY EMPCODE") +
               testing_db::RowsText(conn, "SELECT * FROM IR8AREC ORDER BY EMPCODE, CODE");
    }
};

TEST_F(BenefitImport, TheShortFileWritesItsColumnsAndLeavesTheLinesDaysWhenThereIsNoResidence)
{
    // E2 has a record whose lines run his 245 days, with a unit of furniture.
    shell::AppendAppendix8ARow(conn, state, "E2");
    conn.Execute("UPDATE IRDX8A SET ADDR1 = 'OLD', NO_OF_DAY = 245, OCCP_FROM = '2013-03-01' WHERE EMPCODE = 'E2'");
    conn.Execute("UPDATE IR8AREC SET \"DAY\" = 245 WHERE EMPCODE = 'E2'");
    conn.Execute("UPDATE IR8AREC SET UNIT = 1 WHERE EMPCODE = 'E2' AND CODE = 'A-1'");
    shell::PostBenefitLines(conn, state, "E2", 1);

    testing_run::RecordingReporter r;
    const auto out = Import(shell::BenefitImportKind::Short, Fixture("short.csv"), r);
    ASSERT_EQ(out.result, run::Result::Completed) << out.message;
    EXPECT_EQ(out.lines, 4u);
    EXPECT_EQ(out.employees, 2u);
    EXPECT_EQ(out.recordsMade, 1u);
    EXPECT_EQ(out.notListed, 2u) << "another user's employee and an unknown one";
    EXPECT_EQ(Count("SELECT COUNT(*) FROM IRDX8A WHERE EMPCODE IN ('X1', 'E9')"), 0);

    // E1: a residence, so his own address and the whole year.
    EXPECT_EQ(RecordMoney("E1", "RESIDENCE_VALUE"), "24000.00");
    EXPECT_EQ(RecordMoney("E1", "AVRENT_EMPLOYEE1"), "1200.00");
    EXPECT_EQ(RecordMoney("E1", "AV/RENT_EMPLOYER"), "24000.00");
    EXPECT_EQ(RecordMoney("E1", "PUBLICUTILITIES"), "1800.00");
    EXPECT_EQ(RecordMoney("E1", "TEL"), "600.00");
    EXPECT_EQ(RecordMoney("E1", "CLUD_FEE1"), "2000.00");
    EXPECT_EQ(Record("E1", "BENEFIT_REMARK"), "QUARTERS");
    EXPECT_EQ(Record("E1", "ADDR1"), "BLK 12 #03-45 ALICE TAN");
    EXPECT_EQ(Record("E1", "POSTAL"), "310012");
    EXPECT_EQ(RecordMoney("E1", "NO_OF_DAY"), "365.00");
    EXPECT_EQ(Lines("E1"), 6);
    EXPECT_EQ(Line("E1", "A-1"), "0.00/365.00/0.00");

    // E2: no residence, so its address and period are cleared; his furniture
    // lines keep their 245 days and value.
    EXPECT_EQ(Record("E2", "ADDR1"), "");
    EXPECT_EQ(Record("E2", "OCCP_FROM"), "");
    EXPECT_EQ(RecordMoney("E2", "NO_OF_DAY"), "-");
    EXPECT_EQ(RecordMoney("E2", "CAR_BENEFIT1"), "8500.00");
    EXPECT_EQ(Record("E2", "BENEFIT_REMARK"), "COMPANY CAR");
    EXPECT_EQ(Line("E2", "A-1"), "1.00/245.00/80.00");  // Int(10 x 12 x 245 / 365 = 80.55)

    ASSERT_FALSE(r.Texts().empty());
    EXPECT_EQ(r.Texts().back(), out.message);
    EXPECT_NE(out.message.find("4 line(s) read, 2 written (1 record(s) made), 2 lines of employees not in your list."),
              std::string::npos)
        << out.message;
    // The selection is named once, in words that read.
    EXPECT_NE(out.message.find("short.csv for all employees of user " + state.LoginUserId + " of "), std::string::npos)
        << out.message;
}

TEST_F(BenefitImport, TheDetailedFileWritesTheResidenceHotelAndHomeLeaveAndTellsALongLineOnce)
{
    testing_run::RecordingReporter r;
    const auto out = Import(shell::BenefitImportKind::Detailed, Fixture("detailed.csv"), r);
    ASSERT_EQ(out.result, run::Result::Completed) << out.message;
    EXPECT_EQ(out.employees, 2u);
    EXPECT_EQ(out.notListed, 1u);
    EXPECT_EQ(out.extraColumns, 1u);

    // E1: no address in the file but a residence value: his own address.
    EXPECT_EQ(Record("E1", "ADDR1"), "BLK 12 #03-45 ALICE TAN");
    EXPECT_EQ(Record("E1", "OCCP_FROM"), "01/02/2013");
    EXPECT_EQ(Record("E1", "OCCP_TO"), "31/12/2013");
    EXPECT_EQ(RecordMoney("E1", "NO_OF_DAY"), "334.00");
    EXPECT_EQ(Line("E1", "A-1"), "0.00/334.00/0.00");
    EXPECT_EQ(RecordMoney("E1", "AV/RENT_EMPLOYER"), "36000.00");
    EXPECT_EQ(Record("E1", "PERSONSELF"), "2");
    EXPECT_EQ(Record("E1", "DAYSELF"), "30");
    EXPECT_EQ(RecordMoney("E1", "VALUESELF"), "493.15");
    EXPECT_EQ(RecordMoney("E1", "COST_OF_HOME"), "3200.00");
    EXPECT_EQ(RecordMoney("E1", "HOME_PASSAGE_CHILD"), "2.00");
    EXPECT_EQ(Record("E1", "QHQ_STATUS"), "N");
    EXPECT_EQ(Record("E1", "BENEFIT_REMARK"), "HOME LEAVE");
    // Column 58, not column 28; the other benefits total is cleared.
    EXPECT_EQ(RecordMoney("E1", "OTHER_BENEFIT1"), "750.00");
    EXPECT_EQ(RecordMoney("E1", "TOTAL_BENEFIT"), "-");

    // E4: the file's address, without quotes.
    EXPECT_EQ(Record("E4", "ADDR1"), "BLK 5 #01-01");
    EXPECT_EQ(Record("E4", "POSTAL"), "640005");
    const auto texts = r.Texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Employee#E4 Exceeds Max Columns!"), 1);
    // The record's checks speak per employee: E4's address has no period nor rent.
    EXPECT_NE(std::find(texts.begin(), texts.end(),
                        "Employee# E4 Occp From & Occp To & Day & Employer AV rent cannot be zero !"),
              texts.end());
    EXPECT_NE(out.message.find("1 with more than 58 columns"), std::string::npos) << out.message;
}

TEST_F(BenefitImport, MalformedLinesOrARefusedRecordWriteNothingAndNameTheirLines)
{
    const std::string before = Snapshot();
    testing_run::RecordingReporter shortR;
    const auto s = Import(shell::BenefitImportKind::Short, Fixture("short_bad.csv"), shortR);
    EXPECT_EQ(s.result, run::Result::Refused);
    EXPECT_EQ(s.problems, (std::vector<std::string>{"line 1, column 2 (RESIDENCE_VALUE): '12X' is not an amount",
                                                    "line 3, column 23 (CAR_BENEFIT1): 'abc' is not an amount"}));
    EXPECT_NE(s.message.find("wrote nothing: 2 line(s) are not right.\nline 1,"), std::string::npos) << s.message;

    testing_run::RecordingReporter detailR;
    const auto d = Import(shell::BenefitImportKind::Detailed, Fixture("detailed_bad.csv"), detailR);
    EXPECT_EQ(d.result, run::Result::Refused);
    EXPECT_EQ(d.problems, std::vector<std::string>{"line 2, column 7 (OCCP_FROM): '31/02/2013' is not a date (DD/MM/YYYY)"});
    EXPECT_EQ(Snapshot(), before);

    // A line the record refuses when it is saved: the lines before it go too.
    shell::AppendAppendix8ARow(conn, state, "E4");
    conn.Execute("UPDATE IRDX8A SET INCOME_TAX = 'P' WHERE EMPCODE = 'E4'");
    const std::string withE4 = Snapshot();
    testing_run::RecordingReporter refused;
    const auto f = Import(shell::BenefitImportKind::Detailed, Fixture("detailed.csv"), refused);
    EXPECT_EQ(f.result, run::Result::Refused);
    EXPECT_EQ(f.problems, std::vector<std::string>{
                              "line 2: zero amount of employment income for which tax is borne by employer not allowed!"});
    EXPECT_EQ(Snapshot(), withE4);

    // A file that is not there.
    testing_run::RecordingReporter missing;
    const auto m = Import(shell::BenefitImportKind::Short, Fixture("nothing.csv"), missing);
    EXPECT_EQ(m.result, run::Result::Failed);
    EXPECT_NE(m.message.find("failed and wrote nothing"), std::string::npos) << m.message;
}

TEST_F(BenefitImport, TheSpreadsheetSetsUnitsAndDaysOfTheListedEmployeesLines)
{
    for (const char* name : {"benefit_lines.xls", "benefit_lines.xlsx"}) {
        conn.Execute("DELETE FROM IRDX8A");
        conn.Execute("DELETE FROM IR8AREC");
        testing_run::RecordingReporter r;
        const auto out = Import(shell::BenefitImportKind::Sheet, Fixture(name), r);
        ASSERT_EQ(out.result, run::Result::Completed) << name << ": " << out.message;
        EXPECT_EQ(out.linesUpdated, 3u) << name;
        EXPECT_EQ(out.noSuchLine, 1u) << "E1 has no line for Z-9";
        EXPECT_EQ(out.notListed, 1u) << "X1 is U2's";
        EXPECT_EQ(Line("E1", "A-1"), "2.00/365.00/240.00") << name;   // 10 x 2 x 12
        EXPECT_EQ(Line("E2", "C-1"), "1.00/245.00/161.00") << name;   // Int(20 x 12 x 245 / 365 = 161.09)
        EXPECT_EQ(Line("E4", "B-1"), "2.00/100.00/98.00") << name;    // Int(15 x 2 x 12 x 100 / 365 = 98.63)
        EXPECT_EQ(Line("E1", "B-1"), "0.00/365.00/0.00") << "past the first empty row";
        EXPECT_EQ(Line("E1", "D-1"), "0.00/365.00/0.00") << "the second sheet is not read";
        EXPECT_EQ(Lines("X1"), 0);
        EXPECT_EQ(r.Texts().back().rfind("Total records processed : 3", 0), 0u) << r.Texts().back();
    }
}

// freexl dies on this workbook; its reader is a child process, so the import
// fails with the reader's message, writes nothing, and the program goes on.
TEST_F(BenefitImport, AWorkbookThatCrashesItsReaderFailsAndWritesNothing)
{
    const std::string before = Snapshot();
    const std::string damaged = Fixture("damaged.xls");
    testing_run::RecordingReporter r;
    const auto out = Import(shell::BenefitImportKind::Sheet, damaged, r);
    EXPECT_EQ(out.result, run::Result::Failed);
    // Which signal ends freexl depends on where the damage lands in its heap,
    // which moves with the size of the process's environment: any crash will do.
    const std::string crashed = "The Fitting & Furniture import of " + damaged + " failed and wrote nothing: " +
                                damaged + ": the workbook could not be read: its reader crashed (signal ";
    EXPECT_EQ(out.message.rfind(crashed, 0), 0u) << out.message;
    EXPECT_TRUE(out.message.size() > crashed.size() && std::isdigit(static_cast<unsigned char>(out.message[crashed.size()])))
        << out.message;
    EXPECT_EQ(r.Texts().back(), out.message);
    EXPECT_EQ(Snapshot(), before);

    const auto good = Import(shell::BenefitImportKind::Sheet, Fixture("benefit_lines.xls"), r);
    EXPECT_EQ(good.result, run::Result::Completed) << good.message;
}

TEST_F(BenefitImport, AStoppedImportKeepsNothing)
{
    const std::string before = Snapshot();
    testing_run::RecordingReporter r;
    r.Reply(true);
    r.StopAtStep(2);
    const auto out = Import(shell::BenefitImportKind::Short, Fixture("short.csv"), r);
    EXPECT_EQ(out.result, run::Result::Stopped);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(r.Texts().back(), "The Benefit In Kind -1 import of " + Fixture("short.csv") + " was stopped: nothing was written.");
}

// Another user writes the record of his own employee and holds his
// transaction while the import starts: the import waits for him and leaves
// his row as he wrote it.
TEST_F(BenefitImport, AnotherUsersRecordWrittenMeanwhileIsKept)
{
    testing_db::HeldWrite other(dir.path(), "INSERT INTO IRDX8A (EMPCODE, \"YEAR\", REC_ID, RESIDENCE_VALUE) VALUES ('X1', '2013', 'O', 555)");
    testing_run::RecordingReporter r;
    const auto out = Import(shell::BenefitImportKind::Short, Fixture("short.csv"), r);
    other.Join();
    EXPECT_EQ(out.result, run::Result::Completed) << out.message;
    EXPECT_EQ(RecordMoney("X1", "RESIDENCE_VALUE"), "555.00");
    EXPECT_EQ(RecordMoney("E1", "RESIDENCE_VALUE"), "24000.00");
}

TEST_F(BenefitImport, AtTheKeyboardTheImportMenuRunsTheShortFile)
{
    testing_ui::App();
    TFormEmpRec form(conn, state);
    form.ChooseFile = [](const QString& filter) {
        EXPECT_EQ(filter, "CSV (*.CSV *.csv)");
        return QString::fromStdString("\"" + Fixture("short.csv") + "\"");
    };
    testing_ui::RealUser user;
    user.When([&] { return form.isVisible(); })
        .Click("Additional Employee record", "&Import")
        .When([&] { return form.PopupImport->isVisible(); })
        .ChooseMenuItem("Benefit In Kind -1")
        .Answer("Benefit In Kind -1 import of", QMessageBox::Ok)
        .Click("Additional Employee record", "Close");
    form.exec();
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    EXPECT_FALSE(user.GaveUp());
    EXPECT_EQ(RecordMoney("E1", "RESIDENCE_VALUE"), "24000.00");
    EXPECT_EQ(RecordMoney("E1", "CLUD_FEE1"), "2000.00");
}

// The warnings the user acknowledged on the way come back in the run's final
// box, after what the run did: the real boxes, answered as they come.
TEST_F(BenefitImport, AtTheKeyboardTheFinalBoxRepeatsTheWarningsShownOnTheWay)
{
    testing_ui::App();
    TFormEmpRec form(conn, state);
    form.ChooseFile = [](const QString&) { return QString::fromStdString(Fixture("detailed.csv")); };
    testing_ui::RealUser user;
    user.When([&] { return form.isVisible(); })
        .Click("Additional Employee record", "&Import")
        .When([&] { return form.PopupImport->isVisible(); })
        .ChooseMenuItem("Benefit In Kind -2  [Detailed]")
        .Answer("Employee#E4 Exceeds Max Columns!", QMessageBox::Ok)
        .Answer("Employee# E4 Occp From", QMessageBox::Ok)
        .Answer("Benefit In Kind -2 [Detailed] import of", QMessageBox::Ok)
        .Click("Additional Employee record", "Close");
    form.exec();
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    EXPECT_FALSE(user.GaveUp());
    // E1 and E4 are the user's (two records made), X1 another user's; E4's
    // line runs to 60 columns and gives his address without its period.
    const std::vector<QString> told = {
        "Employee#E4 Exceeds Max Columns!",
        "Employee# E4 Occp From & Occp To & Day & Employer AV rent cannot be zero !",
        QString::fromStdString("Benefit In Kind -2 [Detailed] import of " + Fixture("detailed.csv") +
                               " for all employees of user U1 of RECORD TEST PTE LTD (EMP): 3 line(s) read, "
                               "2 written (2 record(s) made), 1 line of an employee not in your list, 1 with more "
                               "than 58 columns (the rest ignored).\n\n"
                               "2 warnings were shown during the run:\n"
                               "- Employee#E4 Exceeds Max Columns!\n"
                               "- Employee# E4 Occp From & Occp To & Day & Employer AV rent cannot be zero !"),
    };
    EXPECT_EQ(user.Boxes(), told);
}

TEST_F(BenefitImport, AtTheKeyboardADamagedWorkbookIsReportedAndNothingWritten)
{
    testing_ui::App();
    const std::string before = Snapshot();
    TFormEmpRec form(conn, state);
    form.ChooseFile = [](const QString& filter) {
        return filter.startsWith("XLS") ? QString::fromStdString(Fixture("damaged.xls")) : QString();
    };
    testing_ui::RealUser user;
    user.When([&] { return form.isVisible(); })
        .Click("Additional Employee record", "&Import")
        .When([&] { return form.PopupImport->isVisible(); })
        .ChooseMenuItem("Fitting && Furniture")
        .Answer("The Fitting & Furniture import of", QMessageBox::Ok)
        .Click("Additional Employee record", "Close");
    form.exec();
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    EXPECT_FALSE(user.GaveUp());
    ASSERT_FALSE(user.Boxes().empty());
    EXPECT_TRUE(user.Boxes().front().contains("failed and wrote nothing") &&
                user.Boxes().front().contains("the workbook could not be read: its reader crashed"))
        << user.Boxes().front().toStdString();
    EXPECT_EQ(Snapshot(), before);
}

}  // namespace
