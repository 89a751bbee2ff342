// IR8A data export: the workbook read back (sheet, header names in order,
// the rows of the batch in their order, cell types, fonts, widths), the file
// private to its owner, a writer or opener that fails told as such and never
// as success, the row limit per sheet, when the print step exports, and the
// export ticked and run from the print dialog through the real event loop.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <filesystem>
#include <fstream>

#include "platform/ui/modal.h"
#include "printing/form_ir8a.h"
#include "printing/ir8a_export.h"
#include "printing/print_run.h"
#include "printing/qr_form_menu.h"
#include "printing/report_forms.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/ir8a_fixture.h"
#include "tests/support/real_user.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/xlsx_reader.h"
#include "tests/support/report_pages.h"

namespace {

using ir8a_test::AddRow;
using ir8a_test::Day;
using ir8a_test::Money;
using ir8a_test::Txt;

// Opens nothing; remembers what it was asked to open.
class RecordingOpener : public run::FileOpener {
public:
    // Each call appends its path before anything else, so a failing open still records it; the
    // tests compare this list with the file name to show one open per export, or none after a
    // failed write.
    std::vector<std::string> opened;
    bool succeed = true;
    // Runs inside Open, after the path is recorded, so a test can look at the windows at the
    // moment the export opens its file; the by-hand test uses it to check the preview has already
    // closed.
    std::function<void()> during;
    bool Open(const std::string& path, std::string& error) override
    {
        opened.push_back(path);
        if (during) during();
        // The error text is set only on failure; the warning test looks for it after "The file
        // could not be opened: ".
        if (!succeed) error = "no spreadsheet program";
        return succeed;
    }
};

// The expected header row in column order; Col indexes into this list, so its order is the order
// checked against each sheet's first row.
const std::vector<std::string> kHeader = {
    "BATCH_IND",     "TYPE",          "EMP_NO",       "EMP_NAME",     "COMPANY_CODE",  "NEW_IC",
    "INCOME_TAX_AC_NO", "PR_APPROVE_DATE", "EMP_PASS_AC_NO", "FUND_AC_NO", "PASSPORT_NO", "DOB",
    "HIRED_DATE",    "TERMINATION_DATE", "LAST_PAYMENT_DATE", "MARITAL_STATUS", "OCCUPATION_CODE",
    "DEPARTMENT_CODE", "COST_CENTRE_CODE", "SEX",     "LEN_OF_SVS_YRS", "LEN_OF_SVS_MTH", "ADDR1",
    "ADDR2",         "ADDR3",         "POSTAL_CODE",  "GROSSWAGE",    "BONUS",         "ENTERAMT",
    "TRANSAMT",      "OTHERAMT",      "SHARE_OPTION", "PROFIT_BEFORE_2003", "NSPAMT",  "GRATUITYAMT",
    "GRATUITY1",     "GRATUITY2",     "GRATUITY3",    "GRATUITY4",    "GRATUITY5",     "RETIREAMT",
    "PENSIONAMT",    "COMMISSIONAMT", "TOTAL",        "VALUEINKIND",  "DIRECTORFEE",   "VARIANCE",
    "CPFEE",         "FUNDAMT",       "MOSQ"};

size_t Col(const std::string& name)
{
    // The position of the name in kHeader, for example "EMP_NO" gives 2, the column the by-hand
    // test reads with At(0, 2).
    return static_cast<size_t>(std::find(kHeader.begin(), kHeader.end(), name) - kHeader.begin());
}

class Ir8aExport : public ir8a_test::Ir8aFixture {
protected:
    void SetUp() override
    {
        Ir8aFixture::SetUp();
        testing_ui::App();
        // Clearing the work rows leaves only the six added below, so counts such as three rows for
        // batch "O" depend on this.
        Exec("DELETE FROM IR8AR");
        // E004's identity number and address are read back from the workbook; the 24-character
        // ADDR1 sets that column's width to 26.
        Exec("UPDATE EMPLOYEE SET NEW_IC = 'S9012345A', ADDR1 = 'Blk 12 Jurong West St 41' WHERE EMP_NO = 'E004'");
        Exec("UPDATE EMPSERV SET OCCUPATION = 'CLK', LEN_OF_SVS_YRS = 0.75 WHERE EMP_NO = 'E004'");
        // PROFIT 1200 is later found under the export name SHARE_OPTION, and the negative NSPAMT
        // is kept as -120.
        AddWorkRow("E004", "C", {{"GROSSWAGE", "30000"}, {"BONUS", "2500.50"}, {"PROFIT", "1200"}, {"NSPAMT", "-120"}}, {{"BATCH_IND", "O"}});
        AddWorkRow("E004", "L", {{"BONUS", "1000"}}, {{"BATCH_IND", "O"}});
        // The adjusted batch "R" row goes with both exports: first with "O" (E002, E004 C, E004
        // L), then with "A" (E002, E005).
        AddWorkRow("E002", "C", {{"GROSSWAGE", "84000"}}, {{"BATCH_IND", "R"}});
        AddWorkRow("E005", "C", {{"GROSSWAGE", "26000"}}, {{"BATCH_IND", "A"}});
        // E013 is not the user's employee; neither it nor the row of U2's build below counts
        // toward the three rows exported.
        AddWorkRow("E013", "C", {{"GROSSWAGE", "3000"}}, {{"BATCH_IND", "O"}});  // not the user's employee
        AddWorkRow("E001", "C", {{"GROSSWAGE", "1000"}}, {{"BATCH_IND", "O"}}, "U2");  // another user's build
        file = dir.folder() + "/out/IRAS.xlsx";
    }
    printing::Ir8aExportOutcome Export(const std::string& batch = "O", int maxRows = 65535)
    {
        printing::Ir8aExportOptions o;
        o.fileName = file;
        o.batch = batch;
        o.maxRowsPerSheet = maxRows;
        // The reporter and the recording opener are passed on each call, so the messages and opens
        // of every export in a test build up in these members.
        return printing::ExportIr8aData(conn, state, o, &opener, told);
    }
    // Each sheet's rows as "EMP_NO TYPE BATCH_IND", the header row left out.
    static std::vector<std::string> Rows(const xlsx_test::Sheet& s)
    {
        std::vector<std::string> out;
        // Starting at 1 skips the header row; each data row becomes a string such as "E004 C O".
        for (size_t r = 1; r < s.rows.size(); ++r)
            out.push_back(s.At(r, Col("EMP_NO")).value + " " + s.At(r, Col("TYPE")).value + " " +
                          s.At(r, Col("BATCH_IND")).value);
        return out;
    }

    std::string file;
    RecordingOpener opener;
    testing_run::RecordingReporter told;
};

TEST_F(Ir8aExport, TheWorkbookHoldsTheBatchWithItsHeaderRow)
{
    const printing::Ir8aExportOutcome out = Export("O");
    ASSERT_EQ(out.result, run::Result::Completed) << out.message;
    EXPECT_EQ(out.rows, 3);
    EXPECT_EQ(opener.opened, (std::vector<std::string>{file}));
    EXPECT_TRUE(out.opened);
    ASSERT_EQ(told.told.size(), 1u);
    EXPECT_EQ(told.told[0].severity, run::Severity::Information);
    EXPECT_EQ(told.told[0].text.rfind("Excel file is exported. Filename : " + file + "\n", 0), 0u) << told.told[0].text;
    EXPECT_NE(told.told[0].text.find("3 IR8A row(s) of the original batch"), std::string::npos);

    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // Only the permission bits are compared: read and write for the owner, nothing for group or
    // others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // salaries: the owner's alone

    const xlsx_test::Workbook book = xlsx_test::ReadXlsx(file);
    ASSERT_TRUE(book.error.empty()) << book.error;
    ASSERT_EQ(book.sheets.size(), 1u);
    const xlsx_test::Sheet& s = book.sheets[0];
    EXPECT_EQ(s.name, "Sheet1");
    std::vector<std::string> header;
    // Every header cell is checked for Arial 10 bold, not only the first.
    for (size_t c = 0; c < s.rows.at(0).size(); ++c) {
        header.push_back(s.At(0, c).value);
        EXPECT_EQ(s.At(0, c).font, "Arial");
        EXPECT_EQ(s.At(0, c).fontSize, 10);
        EXPECT_TRUE(s.At(0, c).bold);
    }
    EXPECT_EQ(header, kHeader);
    // The original batch with the adjusted ("R") rows; current-year rows by
    // name (Bala Raman, Siti Ahmad), then the supplementary ones.
    EXPECT_EQ(Rows(s), (std::vector<std::string>{"E002 C R", "E004 C O", "E004 L O"}));

    // Row 2 is E004's current-year row: row 0 is the header and row 1 is E002.
    const xlsx_test::Cell& name = s.At(2, Col("EMP_NAME"));
    EXPECT_EQ(name.value, "Siti Ahmad");
    EXPECT_EQ(name.font, "Arial");
    EXPECT_FALSE(name.bold);
    EXPECT_EQ(s.At(2, Col("NEW_IC")).value, "S9012345A");
    EXPECT_EQ(s.At(2, Col("OCCUPATION_CODE")).value, "CLK");
    const xlsx_test::Cell& bonus = s.At(2, Col("BONUS"));
    EXPECT_EQ(bonus.type, 'n');
    // The bonus is stored as a number, so "2500.50" reads back as "2500.5"; the format shows two
    // decimals.
    EXPECT_EQ(bonus.value, "2500.5");
    EXPECT_EQ(bonus.numberFormat, "#,##0.00");
    EXPECT_EQ(s.At(2, Col("SHARE_OPTION")).value, "1200");  // the gains under their export name
    EXPECT_EQ(s.At(2, Col("NSPAMT")).value, "-120");
    EXPECT_EQ(s.At(2, Col("LEN_OF_SVS_YRS")).value, "0.75");
    // Dates as dates: 8 August 1990 is day 33093 of the spreadsheet's calendar.
    const xlsx_test::Cell& dob = s.At(2, Col("DOB"));
    EXPECT_EQ(dob.value, "33093");
    EXPECT_EQ(dob.numberFormat, "dd/mm/yyyy");
    EXPECT_EQ(s.At(2, Col("TERMINATION_DATE")).value, "");  // no date: an empty cell
    // Widths fit the longest text: "Siti Ahmad" (10) and the address (24), two to spare.
    // (the file keeps a width with the spreadsheet's padding: 12.71 for 12).
    EXPECT_EQ(static_cast<int>(s.columnWidths.at(Col("EMP_NAME"))), 12);
    EXPECT_EQ(static_cast<int>(s.columnWidths.at(Col("ADDR1"))), 26);

    // Clearing the reporter makes at(0) below the amended export's message; the same file name is
    // written again.
    told.told.clear();
    const printing::Ir8aExportOutcome amended = Export("A");
    EXPECT_EQ(amended.rows, 2);
    EXPECT_EQ(Rows(xlsx_test::ReadXlsx(file).sheets.at(0)), (std::vector<std::string>{"E002 C R", "E005 C A"}));
    EXPECT_NE(told.told.at(0).text.find("of the amended batch"), std::string::npos);
}

TEST_F(Ir8aExport, AFileThatCannotBeWrittenIsNeverToldAsExported)
{
    std::filesystem::create_directories(dir.folder());
    // A plain file where a folder is expected makes the first path impossible to create; the
    // second case is an empty file name.
    std::ofstream(dir.folder() + "/plain") << "a file, not a folder";
    for (const std::string& bad : {dir.folder() + "/plain/IRAS.xlsx", std::string()}) {
        file = bad;
        told.told.clear();
        const printing::Ir8aExportOutcome out = Export();
        EXPECT_EQ(out.result, run::Result::Failed) << bad;
        // The opener's list is not cleared between the cases, so staying empty after both shows
        // that neither case opened anything.
        EXPECT_TRUE(opener.opened.empty()) << bad;  // nothing to open
        ASSERT_EQ(told.told.size(), 1u);
        EXPECT_EQ(told.told[0].severity, run::Severity::Error);
        EXPECT_EQ(told.told[0].text.find("Excel file is exported"), std::string::npos);
        EXPECT_NE(told.told[0].text.find("No file was written."), std::string::npos);
    }
}

TEST_F(Ir8aExport, AnOpenerThatFailsIsToldAfterTheFileIsWritten)
{
    opener.succeed = false;
    const printing::Ir8aExportOutcome out = Export();
    EXPECT_EQ(out.result, run::Result::Completed);  // the file is there
    EXPECT_FALSE(out.opened);
    // Four rows, the header and the three of batch "O", show that the whole file was written even
    // though the open failed.
    EXPECT_EQ(xlsx_test::ReadXlsx(file).sheets.at(0).rows.size(), 4u);
    ASSERT_EQ(told.told.size(), 1u);
    EXPECT_EQ(told.told[0].severity, run::Severity::Warning);
    EXPECT_EQ(told.told[0].text.rfind("Excel file is exported. Filename : " + file, 0), 0u);
    EXPECT_NE(told.told[0].text.find("The file could not be opened: no spreadsheet program."), std::string::npos);
}

TEST_F(Ir8aExport, RowsGoOnInANewSheetAtTheLimitAndAnXlsNameGetsItsX)
{
    file = dir.folder() + "/IRAS.XLS";
    // The limit counts the header: three rows a sheet hold a header and two data rows, so three
    // data rows need two sheets, of two and one.
    const printing::Ir8aExportOutcome out = Export("O", 3);  // a header and two rows a sheet
    // An "x" is added to the ".XLS" name, its case kept, and the opener receives the new name.
    EXPECT_EQ(out.fileName, dir.folder() + "/IRAS.XLSx");
    EXPECT_EQ(opener.opened, (std::vector<std::string>{out.fileName}));
    const xlsx_test::Workbook book = xlsx_test::ReadXlsx(out.fileName);
    ASSERT_EQ(book.sheets.size(), 2u);
    EXPECT_EQ(book.sheets[1].name, "Sheet2");
    EXPECT_EQ(book.sheets[1].At(0, 0).value, "BATCH_IND");  // each sheet has its header
    EXPECT_EQ(Rows(book.sheets[0]), (std::vector<std::string>{"E002 C R", "E004 C O"}));
    EXPECT_EQ(Rows(book.sheets[1]), (std::vector<std::string>{"E004 L O"}));
    // Only the new name is on disk: no file is left under the name given.
    EXPECT_FALSE(std::filesystem::exists(dir.folder() + "/IRAS.XLS"));
}

TEST(Ir8aExportStep, OnlyThePrintStepOfTheFormAndItsListingsExports)
{
    struct Case {
        int kind;
        bool presealed;
        bool ticked;
        bool exports;
    };
    using namespace printing::kind;
    // Only the listed kinds and settings are checked; among them, the presealed print never
    // exports even when the box is ticked.
    for (const Case& c : std::vector<Case>{{IR8A, false, true, true},
                                           {IR8A, false, false, false},
                                           {IR8A, true, true, false},  // the presealed print
                                           {Medisave, false, true, true},
                                           {FormE, false, true, true},
                                           {Ir8aLandscape, false, true, true},
                                           {Ir8aLandscape, true, true, false},
                                           {Ir8aChecking, false, true, false},
                                           {IR8S, false, true, false},
                                           {Appendix8A, false, true, false},
                                           {EIR8A, false, true, false}}) {
        printing::PrintChoices choices;
        choices.reportKind = c.kind;
        choices.presealed.checked = c.presealed;
        choices.exportToExcel = c.ticked;
        EXPECT_EQ(printing::ExportsAfterReport(choices), c.exports) << c.kind << " " << c.presealed;
    }
}

class Ir8aExportByHand : public Ir8aExport {
protected:
    void SetUp() override
    {
        Ir8aExport::SetUp();
        // The fixture's own boxes are removed so the dialog uses the registered IR8A forms; kept
        // holds the report forms while the test runs.
        installed.reset();  // the real boxes
        printing::RegisterIr8aForms();
    }
    report_pages::KeptReportForms kept;
};

TEST_F(Ir8aExportByHand, TickedInThePrintDialogTheFileIsWrittenAfterThePreview)
{
    const QString title = "IR8A Form Print Dialog";
    int64_t workRows = 0;
    bool previewClosed = false;
    opener.during = [&] {
        const QWidgetList windows = QApplication::topLevelWidgets();
        // This is true only when no visible window titled "IR8A Report" is open at the moment of
        // the open.
        previewClosed = std::none_of(windows.begin(), windows.end(), [](QWidget* w) {
            return w->isVisible() && w->windowTitle() == "IR8A Report";
        });
    };
    // The steps' conditions read this pointer, which stays null until the dialog below is made.
    TQrFormMenu* shown = nullptr;  // the dialog once it exists
    testing_ui::RealUser user;
    // On the box itself: a check box stretched over the row takes no click beyond its text.
    user.ClickAt(title, [](QWidget& w) -> std::optional<QPoint> {
            auto* b = w.findChild<QCheckBox*>("chk1");
            if (!b || !b->isVisible()) return std::nullopt;
            // A point six pixels in from the box's left edge, halfway down, falls on the
            // indicator.
            return b->mapTo(&w, QPoint(6, b->height() / 2));
        })
        .ClickAt(title, [](QWidget& w) -> std::optional<QPoint> {
            auto* e = w.findChild<QLineEdit*>("edtIRAS");
            if (!e || !e->isVisible()) return std::nullopt;
            // Clicking the middle of the file field, then Ctrl+A and typing, replaces its text
            // with this test's file name.
            return e->mapTo(&w, e->rect().center());
        })
        .PressKey(title, Qt::Key_A, Qt::ControlModifier)
        .Type(title, QString::fromStdString(file))
        .Click(title, "Preview")
        .PressKey("IR8A Report", Qt::Key_Escape)
        .Answer("Excel file is exported. Filename : ", QMessageBox::Ok)
        .When([&shown] { return shown && !shown->Busy(); })
        .Click(title, "Close");
    {
        auto d = std::make_unique<TQrFormMenu>(conn, state);
        shown = d.get();
        printing::SetUpForKind(*d, printing::kind::IR8A);
        // With the recording opener in place, the export after the preview records its file
        // instead of opening it.
        d->Opener = &opener;
        ui::ShowModal(*d);
        ASSERT_TRUE(d->LastRun()) << user.Pending() << " steps left";
        EXPECT_EQ(d->LastRun()->result, run::Result::Completed);
        EXPECT_TRUE(d->LastRun()->printed);
        ASSERT_TRUE(d->LastRun()->exported);
        EXPECT_EQ(d->LastRun()->exported->fileName, file);
        // The build's rows of the user in the original batch (the dialog's
        // default), read before closing the dialog removes them.
        workRows = Scalar("SELECT COUNT(*) FROM IR8AR WHERE USERID = 'U1' AND BATCH_IND IN ('O', 'R')").i;
        // A count above zero keeps the row comparison below from passing on an empty build.
        EXPECT_GT(workRows, 0);
        EXPECT_EQ(d->LastRun()->exported->rows, workRows);
    }
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    EXPECT_EQ(opener.opened, (std::vector<std::string>{file}));
    // The flag set in the opener's callback shows that the preview had closed before the export
    // opened its file.
    EXPECT_TRUE(previewClosed);  // the report first, then the export

    const xlsx_test::Workbook book = xlsx_test::ReadXlsx(file);
    ASSERT_EQ(book.sheets.size(), 1u);
    EXPECT_EQ(book.sheets[0].At(0, 2).value, "EMP_NO");
    // One is taken away for the header row, leaving the data rows to match the build's rows of the
    // user.
    EXPECT_EQ(static_cast<int64_t>(book.sheets[0].rows.size()) - 1, workRows);
}

}  // namespace
