// Form IR8S: the months, totals, Section B and the refunds of Section C of a
// small fixture worked out by hand (one employee from the IR8S editor's rows
// that start in February, one from his year-to-date rows with the bonus
// correction), the selection, the PDF run storing type "2" read back with
// pdftotext, and both menu commands through the real event loop. As the
// payroll writes them, the employee's CPF shares are stored negative.
#include <gtest/gtest.h>

#include <QTest>
#include <QMessageBox>

#include <algorithm>
#include <map>
#include <sstream>

#include "platform/db/query.h"
#include "platform/ui/modal.h"
#include "platform/ui/progress_window.h"
#include "printing/form_ir8s.h"
#include "printing/pdf_run.h"
#include "printing/print_run.h"
#include "printing/qr_form_menu.h"
#include "printing/report_forms.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/ir8a_fixture.h"
#include "tests/support/real_user.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/report_pages.h"
#include "tests/support/signin_fixture.h"

namespace {

using ir8a_test::AddRow;
using ir8a_test::Day;
using ir8a_test::Money;
using ir8a_test::Txt;
using report_pages::Cells;
using report_pages::Expect;
using report_pages::Struck;

// The label of a month cell: column c (1 to 6), month m (1 to 12).
std::string MonthCell(int c, int m) { return "ppLabel" + std::to_string(5 + 12 * (c - 1) + (m - 1)); }
std::string TotalCell(int c) { return "ppLabel" + std::to_string(76 + c); }

// pdftotext's lines with each run of blanks made one and leading blanks dropped.
std::vector<std::string> Squeezed(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::string s;
        for (char ch : line)
            if (!(ch == ' ' && (s.empty() || s.back() == ' '))) s += ch;
        while (!s.empty() && s.back() == ' ') s.pop_back();
        out.push_back(s);
    }
    return out;
}
std::string LineOf(const std::vector<std::string>& lines, const std::string& start)
{
    for (const std::string& l : lines)
        if (l.rfind(start, 0) == 0) return l;
    return {};
}

class Ir8sForm : public ir8a_test::Ir8aFixture {
protected:
    void SetUp() override
    {
        Ir8aFixture::SetUp();
        testing_ui::App();
        ClearWorkRows();
        choices.reportKind = printing::kind::IR8S;
        choices.range = {"E003", "E005"};
        Exec("DELETE FROM YTDEMPL WHERE EMPCODE IN ('E003', 'E004', 'E005')");
        Exec("DELETE FROM EMPBONUS");
        Exec("DELETE FROM IRREFUND");
        Exec("DELETE FROM IR8S");

        // E003: an NRIC holder whose IR8S rows (edited) start in February, with
        // a reversal in April (his share given back, so above zero); his
        // January payroll month is not printed.
        Exec("UPDATE EMPLOYEE SET NEW_IC = 'S8512345B' WHERE EMP_NO = 'E003'");
        Ytd("E003", "201301", "E", "4000", "640", "-800", "0", "0", "0");
        Ir8s("E003", "201302", "4000", "640", "-800", "0", "0", "0");
        Ir8s("E003", "201303", "4000", "640", "-800", "0", "0", "0");
        Ir8s("E003", "201304", "-500", "-80", "100", "0", "0", "0");
        Ir8s("E003", "201312", "0", "0", "0", "5000", "800", "-1000");
        AddWorkRow("E003", "C", {{"PAYMENT_IN_LIEU", "150.25"}, {"VOLEMPEE", "80"}});
        AddRow(conn, "IRDX8A", {{"EMPCODE", Txt("E003")}, {"YEAR", Txt("2013")}, {"REC_ID", Txt("O")},
                                {"IS_CAPPING", Txt("T")}, {"PR_CONT_STATUS", Txt("T")},
                                {"REMARK", Txt("Refund claimed in June")}});
        // Four refunds: three fit Section C.
        Refund("E003", "1200.50", Day(2013, 3, 1), Day(2013, 3, 31), Day(2013, 3, 28), "204.09", "1.23",
               Day(2013, 6, 15), "240.10", "0", db::Value::Null());
        Refund("E003", "-300", db::Value::Null(), Day(2013, 4, 30), db::Value::Null(), "-51", "0", db::Value::Null(),
               "-60", "-0.45", Day(2013, 7, 1));
        Refund("E003", "0", db::Value::Null(), db::Value::Null(), db::Value::Null(), "0", "0", db::Value::Null(), "0",
               "0", db::Value::Null());
        Refund("E003", "999", db::Value::Null(), db::Value::Null(), db::Value::Null(), "9", "0", db::Value::Null(),
               "9", "0", db::Value::Null());

        // E004: a refund but no CPF month of the year: no page.
        Refund("E004", "100", db::Value::Null(), db::Value::Null(), db::Value::Null(), "17", "0", db::Value::Null(),
               "20", "0", db::Value::Null());

        // E005: no IR8S rows; his year-to-date rows (two cycles in January),
        // left in June, a January bonus of the separate kind larger than the
        // month's additional wages and a bonus of March of the year of
        // assessment paid for the basis year.
        Exec("UPDATE EMPLOYEE SET NEW_IC = 'G1234567N', INCOME_TAX_AC_NO = NULL, EMP_PASS_AC_NO = 'P998877'"
             " WHERE EMP_NO = 'E005'");
        Ytd("E005", "201301", "E", "5000", "850", "-1000", "0", "0", "0");
        Ytd("E005", "201301", "L", "0", "0", "0", "2000", "340", "-400");
        Ytd("E005", "201303", "E", "5000", "850", "-1000", "0", "0", "0");
        Ytd("E005", "201312", "E", "5000", "850", "-1000", "1000", "170", "-200");
        Bonus("E005", "201301", "L", "2500", "T");
        Bonus("E005", "201403", "E", "700", "F");
        Exec("UPDATE IR8APARA SET BONUS_PAID_1999 = 'T', PAID_1997_1998 = 'F' WHERE \"YEAR\" = '2013'");
    }

    void Ir8s(const char* emp, const char* period, const char* ow, const char* ower, const char* owee, const char* aw,
              const char* awer, const char* awee)
    {
        AddRow(conn, "IR8S", {{"EMPCODE", Txt(emp)}, {"PERIOD", Txt(period)}, {"CPFOWWAGE", Money(ow)},
                              {"OWCPFEMPER", Money(ower)}, {"OWCPFEMPEE", Money(owee)}, {"CPFAWWAGE", Money(aw)},
                              {"AWCPFEMPER", Money(awer)}, {"AWCPFEMPEE", Money(awee)}});
    }
    void Ytd(const char* emp, const char* period, const char* cycle, const char* ow, const char* ower,
             const char* owee, const char* aw, const char* awer, const char* awee)
    {
        AddRow(conn, "YTDEMPL", {{"EMPCODE", Txt(emp)}, {"PERIOD", Txt(period)}, {"CYCLE", Txt(cycle)},
                                 {"CPFOWWAGE", Money(ow)}, {"OWCPFEMPER", Money(ower)}, {"OWCPFEMPEE", Money(owee)},
                                 {"CPFAWWAGE", Money(aw)}, {"AWCPFEMPER", Money(awer)}, {"AWCPFEMPEE", Money(awee)}});
    }
    void Bonus(const char* emp, const char* period, const char* cycle, const char* bonus, const char* bonusp)
    {
        AddRow(conn, "EMPBONUS", {{"EMPCODE", Txt(emp)}, {"PERIOD", Txt(period)}, {"CYCLE", Txt(cycle)},
                                  {"BONUS", Money(bonus)}, {"BONUSP", Txt(bonusp)}});
    }
    void Refund(const char* emp, const char* wages, db::Value from, db::Value to, db::Value paid, const char* er,
                const char* erInt, db::Value erDate, const char* ee, const char* eeInt, db::Value eeDate)
    {
        AddRow(conn, "IRREFUND", {{"EMPCODE", Txt(emp)}, {"YEAR1", Txt("2013")}, {"ADD_WAGES", Money(wages)},
                                  {"ADD_FROM_DATE", from}, {"ADD_TO_DATE", to}, {"ADD_PAY_DATE", paid},
                                  {"ER_REFUND", Money(er)}, {"ER_INT", Money(erInt)}, {"REFUND_ER_DATE", erDate},
                                  {"EE_REFUND", Money(ee)}, {"EE_INT", Money(eeInt)}, {"REFUND_EE_DATE", eeDate}});
    }

    std::vector<Cells> Print(std::string* warning = nullptr)
    {
        printing::TFormIR8SRB form(conn, state, choices, reporter, false);
        form.OpenForSelection();
        const report::Document doc = form.Build();
        if (warning) *warning = form.RefundOverflowWarning();
        return report_pages::Pages(doc);
    }

    printing::PrintChoices choices;
};

TEST_F(Ir8sForm, EditedRowsFromFebruaryPrintAsPaidAndRefundsFillSectionC)
{
    std::string warning;
    const std::vector<Cells> pages = Print(&warning);
    ASSERT_EQ(pages.size(), 2u);  // E003 and E005; E004 has no CPF month
    const Cells& c = pages[0];
    Expect(c, {{"EMP_NAME", "Chen Mei"},
               {"ppDBText16", "S8512345B"},
               {"ppLabel112", "201312345K"},
               {"ppLabel95", "2014"},
               {"ppLabel96", "DETAILS OF EMPLOYER'S / EMPLOYEE'S CONTRIBUTION TO CPF FOR THE YEAR ENDED 31 DEC 2013"},
               {"ppLabel98", "Fill in this form, if applicable and give it to your employee by 1 Mar 2014 for his "
                             "submission together with his Income Tax Return"},
               {"ppLabel92", "IR8S(1/2014)"},
               {"ppLabel208", ""},  // hired in 2011
               {"ppLabel211", ""}});
    EXPECT_FALSE(Struck(c, "ppLabelNRIC"));
    EXPECT_TRUE(Struck(c, "ppLabelFIN"));

    // Month by month: January is not among his edited rows, so it is 0.00
    // although his payroll has it; every amount prints without its sign,
    // April's reversal too.
    const std::vector<std::pair<int, std::array<const char*, 6>>> months = {
        {1, {"0.00", "0.00", "0.00", "0.00", "0.00", "0.00"}},
        {2, {"4,000.00", "640.00", "800.00", "0.00", "0.00", "0.00"}},
        {3, {"4,000.00", "640.00", "800.00", "0.00", "0.00", "0.00"}},
        {4, {"500.00", "80.00", "100.00", "0.00", "0.00", "0.00"}},
        {5, {"0.00", "0.00", "0.00", "0.00", "0.00", "0.00"}},
        {12, {"0.00", "0.00", "0.00", "5,000.00", "800.00", "1,000.00"}},
    };
    for (const auto& [m, cells] : months)
        for (int col = 1; col <= 6; ++col) Expect(c, {{MonthCell(col, m), cells[col - 1]}});
    // Totals: the stored months summed with their signs, the sum made
    // positive, so the reversal lowers them (4,000 + 4,000 - 500; the
    // employee's -800 - 800 + 100).
    Expect(c, {{TotalCell(1), "7,500.00"},
               {TotalCell(2), "1,200.00"},
               {TotalCell(3), "1,500.00"},
               {TotalCell(4), "5,000.00"},
               {TotalCell(5), "800.00"},
               {TotalCell(6), "1,000.00"}});

    // Section B from his work row; the remark of his additional record.
    Expect(c, {{"ppDBText23", "150.25"}, {"ppDBText24", "80.00"}, {"ppLabel102", "Refund claimed in June"}});

    // Section C: the first three refunds in order, a negative one with its sign.
    Expect(c, {{"QRLabelAmt1", "1,200.50"},
               {"QRLabelPeriodFm1", "01/03/2013 to 31/03/2013"},
               {"QRLabelPaid1", "28/03/2013"},
               {"QRLabelContER1", "204.09"},
               {"QRLabelErInt1", "1.23"},
               {"QRLabelErDate1", "15/06/2013"},
               {"QRLabelEeCon1", "240.10"},
               {"QRLabelEeInt1", "0.00"},
               {"QRLabelEeDate1", ""},
               {"QRLabelAmt2", "-300.00"},
               {"QRLabelPeriodFm2", " to 30/04/2013"},
               {"QRLabelPaid2", ""},
               {"QRLabelContER2", "-51.00"},
               {"QRLabelEeCon2", "-60.00"},
               {"QRLabelEeInt2", "-0.45"},
               {"QRLabelEeDate2", "01/07/2013"},
               {"QRLabelAmt3", "0.00"},
               {"QRLabelPeriodFm3", ""}});
    for (const auto& [name, cell] : c) EXPECT_EQ(cell.text.find("999"), std::string::npos) << name;
    // The fourth is not silently dropped: the run names him.
    EXPECT_NE(warning.find("E003 (4 refunds)"), std::string::npos) << warning;
}

TEST_F(Ir8sForm, PayrollMonthsSumTheCyclesAndTakeTheBonusCorrection)
{
    const std::vector<Cells> pages = Print();
    ASSERT_EQ(pages.size(), 2u);
    const Cells& c = pages[1];
    Expect(c, {{"EMP_NAME", "David Lim"},
               {"ppDBText16", "P998877"},  // no NRIC, no tax number: his pass number
               {"ppLabel211", "15/06/2013"},
               {"ppDBText23", ""},  // no work row: Section B blank
               {"ppDBText24", ""},
               {"QRLabelAmt1", "0.00"},
               {"QRLabelPeriodFm1", ""}});
    EXPECT_TRUE(Struck(c, "ppLabelNRIC"));
    // January: two cycles summed; its 2,000.00 of additional wages less the
    // 2,500.00 bonus of the separate kind, printed below zero. December:
    // 1,000.00 plus the 700.00 bonus of March 2014 paid for the year. March
    // 2014 never touches March.
    const std::vector<std::pair<int, std::array<const char*, 6>>> months = {
        {1, {"5,000.00", "850.00", "1,000.00", "-500.00", "340.00", "400.00"}},
        {2, {"0.00", "0.00", "0.00", "0.00", "0.00", "0.00"}},
        {3, {"5,000.00", "850.00", "1,000.00", "0.00", "0.00", "0.00"}},
        {12, {"5,000.00", "850.00", "1,000.00", "1,700.00", "170.00", "200.00"}},
    };
    for (const auto& [m, cells] : months)
        for (int col = 1; col <= 6; ++col) Expect(c, {{MonthCell(col, m), cells[col - 1]}});
    Expect(c, {{TotalCell(1), "15,000.00"},
               {TotalCell(2), "2,550.00"},
               {TotalCell(3), "3,000.00"},
               {TotalCell(4), "1,200.00"},
               {TotalCell(5), "510.00"},
               {TotalCell(6), "600.00"}});
}

// Every column but the additional wages prints each month and the year's sum
// without sign; the additional wages keep theirs. Cases worked out by hand,
// one column of E003's IR8S rows each, the other columns zero.
TEST_F(Ir8sForm, MonthsAndTotalsPrintWithoutSignExceptAdditionalWages)
{
    struct Case {
        const char* what;
        int column;                                  // 1 to 6
        std::vector<std::pair<int, const char*>> stored;  // month, stored amount
        std::vector<std::pair<int, const char*>> printed;
        const char* total;
    };
    const std::vector<Case> cases = {
        {"employee's share stored negative", 3, {{1, "-650"}, {2, "-650.50"}}, {{1, "650.00"}, {2, "650.50"}},
         "1,300.50"},
        {"a negative month of ordinary wages lowers the total", 1, {{1, "4000"}, {2, "-500"}},
         {{1, "4,000.00"}, {2, "500.00"}}, "3,500.00"},
        {"a negative total of the employer's share", 2, {{3, "-80"}, {4, "30"}}, {{3, "80.00"}, {4, "30.00"}},
         "50.00"},
        {"a share given back above zero", 6, {{11, "-1000"}, {12, "200"}}, {{11, "1,000.00"}, {12, "200.00"}},
         "800.00"},
        {"additional wages below zero in one month", 4, {{1, "-300"}, {12, "1000"}},
         {{1, "-300.00"}, {12, "1,000.00"}}, "700.00"},
        {"additional wages below zero for the year", 4, {{3, "-400.25"}}, {{3, "-400.25"}, {4, "0.00"}}, "-400.25"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Exec("DELETE FROM IR8S");
        for (const auto& [m, amount] : k.stored) {
            std::array<const char*, 6> cols = {"0", "0", "0", "0", "0", "0"};
            cols[k.column - 1] = amount;
            const std::string period = "2013" + std::string(m < 10 ? "0" : "") + std::to_string(m);
            Ir8s("E003", period.c_str(), cols[0], cols[1], cols[2], cols[3], cols[4], cols[5]);
        }
        const std::vector<Cells> pages = Print();
        ASSERT_EQ(pages.size(), 2u);
        for (const auto& [m, text] : k.printed) Expect(pages[0], {{MonthCell(k.column, m), text}});
        Expect(pages[0], {{TotalCell(k.column), k.total}});
    }
}

TEST_F(Ir8sForm, SelectionFiltersAndTheEightyFiveThousandBox)
{
    // Marked employees only, in the order chosen.
    choices.employees = {"E005"};
    std::vector<Cells> pages = Print();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].at("EMP_NAME").text, "David Lim");

    // The box ticked: E003 has a payment in lieu; E005's 16,000.00 of CPF
    // wages are below 85,000.00 and he has neither.
    choices.employees.clear();
    choices.presealed = {true, true};
    pages = Print();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].at("EMP_NAME").text, "Chen Mei");
    // Exactly 85,000.00 of CPF wages is printed.
    Ytd("E005", "201311", "E", "69000", "0", "0", "0", "0", "0");
    EXPECT_EQ(Print().size(), 2u);
    // Hidden, the box has no effect.
    Exec("DELETE FROM YTDEMPL WHERE PERIOD = '201311'");
    choices.presealed = {true, false};
    EXPECT_EQ(Print().size(), 2u);

    // Another user's employee is never his.
    state.LoginUserId = "U9";
    EXPECT_TRUE(Print().empty());
}

TEST_F(Ir8sForm, PdfRunStoresOneFormPerSelectedEmployeeAsTypeTwo)
{
    choices.reportKind = printing::kind::EIR8S;
    Exec("INSERT INTO E_IRAS (EMPNO, YEAR, TYPE, USERID) VALUES ('E005', '2013', '2', 'U9')");
    printing::FormContext ctx{conn, state, choices, reporter};
    std::unique_ptr<printing::PdfForm> form = printing::MakeIr8sPdfForm(ctx);
    EXPECT_EQ(form->Tag(), "IR8S");
    EXPECT_EQ(form->Employees(), (std::vector<std::string>{"E003", "E005"}));  // never E004
    printing::PdfRunOptions options;
    options.tempRoot = dir.folder();
    const printing::PdfRunOutcome out = printing::RunPerEmployeePdfs(conn, state, *form, reporter, options);
    EXPECT_EQ(out.result, run::Result::Completed);
    EXPECT_EQ(out.employees, 2);
    EXPECT_EQ(out.appended, 1);
    EXPECT_EQ(out.replaced, 1);
    ASSERT_EQ(form->Warnings().size(), 1u);
    EXPECT_NE(form->Warnings()[0].find("E003"), std::string::npos);
    EXPECT_EQ(signin_fixture::Count(conn, "SELECT COUNT(*) FROM E_IRAS WHERE TYPE = '2' AND YEAR = '2013'"), 2);
    EXPECT_EQ(signin_fixture::Count(conn, "SELECT COUNT(*) FROM E_IRAS WHERE EMPNO = 'E005' AND USERID = 'U9'"), 1);

    db::Query q(conn);
    q.SetSql("SELECT EMPNO, REPORT FROM E_IRAS WHERE TYPE = '2' ORDER BY EMPNO");
    std::map<std::string, std::string> pdfs;
    for (q.Open(); !q.Eof(); q.Next()) pdfs[q.Fields(0).AsString()] = q.Fields(1).AsBytes();
    q.Close();

    const std::string e003 = report_pages::PdfText(pdfs.at("E003"), dir.folder(), "e003").toStdString();
    EXPECT_EQ(std::count(e003.begin(), e003.end(), '\f'), 1);  // one page
    const std::vector<std::string> lines3 = Squeezed(e003);
    EXPECT_EQ(LineOf(lines3, "FEB "), "FEB 4,000.00 640.00 800.00 0.00 0.00 0.00");
    EXPECT_EQ(LineOf(lines3, "APR "), "APR 500.00 80.00 100.00 0.00 0.00 0.00");
    EXPECT_EQ(LineOf(lines3, "TOTAL "), "TOTAL 7,500.00 1,200.00 1,500.00 5,000.00 800.00 1,000.00");
    for (const char* want : {"FORM IR8S", "give to your employee BY 1 MAR 2014 for the submission",
                             "1,200.50 01/03/2013 to 31/03/2013 28/03/2013 204.09 1.23 15/06/2013 240.10 0.00",
                             "-300.00 to 30/04/2013 -51.00 0.00 -60.00 -0.45 01/07/2013", "S8512345B",
                             "Tan Ah Kow", "IR8S(1/2014)"})
        EXPECT_TRUE(std::any_of(lines3.begin(), lines3.end(),
                                [want](const std::string& l) { return l.find(want) != std::string::npos; }))
            << want;

    const std::vector<std::string> lines5 =
        Squeezed(report_pages::PdfText(pdfs.at("E005"), dir.folder(), "e005").toStdString());
    EXPECT_EQ(LineOf(lines5, "JAN "), "JAN 5,000.00 850.00 1,000.00 -500.00 340.00 400.00");
    EXPECT_EQ(LineOf(lines5, "DEC "), "DEC 5,000.00 850.00 1,000.00 1,700.00 170.00 200.00");
    EXPECT_EQ(LineOf(lines5, "TOTAL "), "TOTAL 15,000.00 2,550.00 3,000.00 1,200.00 510.00 600.00");
}

// Both runs say their preparation step by step; the print run then opens
// the statement and lays out the report, the PDF run goes straight to its
// employees (no "Preparing"); the progress window is closed at the end.
TEST_F(Ir8sForm, BothRunsSayTheirPreparationInTheProgressWindow)
{
    const std::vector<std::string> preparation = {
        "Opening EmpMerge Table...",     "Opening TableEMPBONUS Table...", "Opening wwTableIR8S Table...",
        "Opening wwTablePara Table...",  "Opening wwTableIR8Apara Table...", "Opening wwTableir8a Table...",
        "Opening IR8A Table...",         "Opening Refund Table...",        "Opening APDX8A Table...",
        "Opening YTDEMPL Table..."};
    {
        testing_run::RecordingReporter said;
        printing::FormContext ctx{conn, state, choices, said};
        ASSERT_TRUE(printing::PrintIr8sForm(ctx));
        std::vector<std::string> want = preparation;
        want.push_back("Opening wwQueryEmployee Query...");
        want.push_back("Preparing Report....");
        EXPECT_EQ(said.progressTexts, want);
        EXPECT_FALSE(said.visible);
    }
    {
        testing_run::RecordingReporter said;
        choices.reportKind = printing::kind::EIR8S;
        printing::FormContext ctx{conn, state, choices, said};
        std::unique_ptr<printing::PdfForm> form = printing::MakeIr8sPdfForm(ctx);
        printing::PdfRunOptions options;
        options.tempRoot = dir.folder();
        EXPECT_EQ(printing::RunPerEmployeePdfs(conn, state, *form, said, options).result, run::Result::Completed);
        ASSERT_GT(said.progressTexts.size(), preparation.size());
        EXPECT_EQ(std::vector<std::string>(said.progressTexts.begin(), said.progressTexts.begin() + 10), preparation);
        EXPECT_EQ(said.progressTexts[10], "Generating PDF file for: E003");
        EXPECT_EQ(std::count(said.progressTexts.begin(), said.progressTexts.end(), "Preparing"), 0);
        EXPECT_FALSE(said.visible);
    }
}

class Ir8sFormByHand : public Ir8sForm {
protected:
    void SetUp() override
    {
        Ir8sForm::SetUp();
        installed.reset();  // the real boxes
        printing::RegisterIr8sForms();
    }
    report_pages::KeptReportForms kept;
};

// Printing writes nothing all users share: a view-only user may preview.
TEST_F(Ir8sFormByHand, IR8SReportPreviewsFromThePrintDialog)
{
    state.ViewDataFlag = "T";
    TQrFormMenu* shown = nullptr;
    testing_ui::RealUser user;
    user.Click("IR8S Form Print Dialog", "Preview")
        .Answer("Section C of Form IR8S holds three refunds", QMessageBox::Ok)
        .PressKey("IR8S Report", Qt::Key_Escape)
        .When([&shown] { return shown && !shown->Busy(); })
        .Click("IR8S Form Print Dialog", "Close");
    {
        auto d = std::make_unique<TQrFormMenu>(conn, state);
        shown = d.get();
        printing::SetUpForKind(*d, printing::kind::IR8S);
        ui::ShowModal(*d);
        ASSERT_TRUE(d->LastRun());
        EXPECT_EQ(d->LastRun()->result, run::Result::Completed);
        EXPECT_TRUE(d->LastRun()->printed);
    }
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
}

TEST_F(Ir8sFormByHand, EIR8SReportGeneratesAndSaysWhatItStored)
{
    TQrFormMenu* shown = nullptr;
    testing_ui::RealUser user;
    user.Click("IR8S Form Print Dialog", "Generate")
        .Answer("IR8S Done", QMessageBox::Ok)
        .When([&shown] { return shown && !shown->Busy(); })
        .Click("IR8S Form Print Dialog", "Close");
    {
        auto d = std::make_unique<TQrFormMenu>(conn, state);
        shown = d.get();
        printing::SetUpForKind(*d, printing::kind::EIR8S);
        d->PdfOptions.tempRoot = dir.folder();
        ui::ShowModal(*d);
        ASSERT_TRUE(d->LastRun());
        EXPECT_EQ(d->LastRun()->result, run::Result::Completed);
        ASSERT_TRUE(d->LastRun()->pdf);
        EXPECT_GE(d->LastRun()->pdf->Stored(), 1);
        // The final message repeats the warning on Section C.
        EXPECT_NE(d->LastRun()->message.find("E003 (4 refunds)"), std::string::npos) << d->LastRun()->message;
    }
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    EXPECT_GE(signin_fixture::Count(conn, "SELECT COUNT(*) FROM E_IRAS WHERE TYPE = '2' AND YEAR = '2013'"), 1);
}

// The real IR8S form of the PDF run, with the user pressing Esc on the
// progress window once the first employee's form is made.
class EscAfterTheFirstForm : public printing::PdfForm {
public:
    explicit EscAfterTheFirstForm(printing::FormContext& ctx) : form_(printing::MakeIr8sPdfForm(ctx)) {}
    std::string Tag() const override { return form_->Tag(); }
    printing::EIrasFormType Type() const override { return form_->Type(); }
    std::string PreparingText() const override { return form_->PreparingText(); }
    std::vector<std::string> Employees() override { return form_->Employees(); }
    std::optional<printing::RenderedForm> Render(const std::string& empNo) override
    {
        if (++made_ == 2) {
            if (QWidget* w = testing_ui::ShownProgressWindow()) QTest::keyClick(w, Qt::Key_Escape);
        }
        return form_->Render(empNo);
    }

private:
    std::unique_ptr<printing::PdfForm> form_;
    int made_ = 0;
};

// Esc while the forms are made: the run stops before the next employee,
// stores none of them and says so; the earlier stored form stays.
TEST_F(Ir8sFormByHand, EscDuringEIR8SReportStopsItAndSaysNothingWasStored)
{
    printing::RegisteredReportForms().Ir8sPdfs = [](printing::FormContext& ctx) {
        return std::make_unique<EscAfterTheFirstForm>(ctx);
    };
    Exec("INSERT INTO E_IRAS (EMPNO, YEAR, TYPE, USERID) VALUES ('E005', '2013', '2', 'U9')");
    TQrFormMenu* shown = nullptr;
    testing_ui::RealUser user;
    user.Click("IR8S Form Print Dialog", "Generate")
        .Answer("Terminate processing ?", QMessageBox::Yes)
        .Answer("Stopped by the user after", QMessageBox::Ok)
        .When([&shown] { return shown && !shown->Busy(); })
        .Click("IR8S Form Print Dialog", "Close");
    {
        auto d = std::make_unique<TQrFormMenu>(conn, state);
        shown = d.get();
        printing::SetUpForKind(*d, printing::kind::EIR8S);
        d->PdfOptions.tempRoot = dir.folder();
        ui::ShowModal(*d);
        ASSERT_TRUE(d->LastRun());
        EXPECT_EQ(d->LastRun()->result, run::Result::Stopped);
        EXPECT_NE(d->LastRun()->message.find("no IR8S PDF was stored (0 stored)"), std::string::npos)
            << d->LastRun()->message;
    }
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    EXPECT_EQ(signin_fixture::Count(conn, "SELECT COUNT(*) FROM E_IRAS"), 1);
    EXPECT_EQ(signin_fixture::Count(conn, "SELECT COUNT(*) FROM E_IRAS WHERE USERID = 'U9' AND REPORT IS NULL"), 1);
}

// Storing the forms writes what all users share: a view-only user's
// "Generate" stores nothing and says why.
TEST_F(Ir8sFormByHand, AViewOnlyUsersEIR8SReportIsRefused)
{
    state.ViewDataFlag = "T";
    Exec("INSERT INTO E_IRAS (EMPNO, YEAR, TYPE, USERID) VALUES ('E005', '2013', '2', 'U9')");
    TQrFormMenu* shown = nullptr;
    testing_ui::RealUser user;
    user.Click("IR8S Form Print Dialog", "Generate")
        .Answer("Your user ID may view the data only: the IR8S PDF run writes the stored forms", QMessageBox::Ok)
        .When([&shown] { return shown && !shown->Busy(); })
        .Click("IR8S Form Print Dialog", "Close");
    {
        auto d = std::make_unique<TQrFormMenu>(conn, state);
        shown = d.get();
        printing::SetUpForKind(*d, printing::kind::EIR8S);
        d->PdfOptions.tempRoot = dir.folder();
        ui::ShowModal(*d);
        ASSERT_TRUE(d->LastRun());
        EXPECT_EQ(d->LastRun()->result, run::Result::Refused);
        EXPECT_FALSE(d->LastRun()->pdf);
    }
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    EXPECT_EQ(signin_fixture::Count(conn, "SELECT COUNT(*) FROM E_IRAS"), 1);
    EXPECT_EQ(signin_fixture::Count(conn, "SELECT COUNT(*) FROM E_IRAS WHERE USERID = 'U9' AND REPORT IS NULL"), 1);
}

}  // namespace
