// Form IR8A: the computed cells of one employee's current-year and
// supplementary pages worked out by hand from hand-made work rows, the tax
// reference and strike-out rules, the IR8E heading, the per-employee PDF run
// storing type "1", and the form previewed from the print dialog through the
// real event loop.
#include <gtest/gtest.h>

#include <QCheckBox>

#include <QApplication>
#include <algorithm>
#include <map>

#include "platform/db/query.h"
#include "platform/ui/modal.h"
#include "printing/form_ir8a.h"
#include "printing/pdf_run.h"
#include "printing/qr_form_menu.h"
#include "printing/report_forms.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/ir8a_fixture.h"
#include "tests/support/real_user.h"
#include "tests/support/signin_fixture.h"
#include "tests/support/report_pages.h"

namespace {

using ir8a_test::AddRow;
using ir8a_test::Day;
using ir8a_test::Money;
using ir8a_test::Txt;

using report_pages::Cells;
using report_pages::Expect;
using report_pages::Struck;

class Ir8aForm : public ir8a_test::Ir8aFixture {
protected:
    void SetUp() override
    {
        Ir8aFixture::SetUp();
        testing_ui::App();
        ClearWorkRows();
        choices.range = {"E001", "E012"};
        choices.ir8eHeading.checked = false;
        AddRow(conn, "CODE", {{"CATEGORY", Txt("NAT")}, {"CODE", Txt("SG")}, {"DESC", Txt("Singaporean")}});
        AddRow(conn, "CODE", {{"CATEGORY", Txt("OCU")}, {"CODE", Txt("CLK")}, {"DESC", Txt("Clerk")}});
        // E004: a Singaporean hired in the basis year, with Mendaki deductions.
        Exec("UPDATE EMPLOYEE SET NEW_IC = 'S9012345A', SEX = 'F', ADDR1 = 'Blk 12 Jurong West St 41',"
             " ADDR2 = '#05-123', ADDR3 = 'Singapore', POSTAL_CODE = '640012' WHERE EMP_NO = 'E004'");
        Exec("UPDATE EMPSERV SET OCCUPATION = 'CLK' WHERE EMP_NO = 'E004'");
        AddWorkRow("E004", "C", {{"GROSSWAGE", "30000"}, {"NSPAMT", "-120"}, {"BONUS", "2500"}, {"TRANSAMT", "1200"},
                                 {"OTHERAMT", "300.50"}, {"TOTAL", "1500.50"}, {"CPFEE", "6000"}, {"FUNDAMT", "24"}},
                   {{"ISMOSQ", "X"}, {"BATCH_IND", "O"}});
        AddWorkRow("E004", "L", {{"BONUS", "1000"}, {"CPFEE", "200"}, {"TRANSAMT", "50"}, {"NSPAMT", "-10"}},
                   {{"BATCH_IND", "O"}});
        AddRow(conn, "IRDX8A", {{"EMPCODE", Txt("E004")}, {"YEAR", Txt("2013")}, {"REC_ID", Txt("O")},
                                {"INCOME_TAX", Txt("N")}, {"INC_BORNE_ER", Money("500")},
                                {"FUND_DESC", Txt("Overseas Fund")}});
    }
    static std::vector<Cells> Pages(const report::Document& doc) { return report_pages::Pages(doc); }
    std::vector<Cells> Print()
    {
        printing::TFormIR8A form(conn, state, choices, reporter);
        form.OpenForSelection();
        return Pages(form.Build());
    }

    printing::PrintChoices choices;
};

TEST_F(Ir8aForm, CurrentYearAndSupplementaryPagesOfOneEmployee)
{
    const std::vector<Cells> pages = Print();
    ASSERT_EQ(pages.size(), 2u);  // one page per work row, the current year first
    const Cells& c = pages[0];
    Expect(c, {{"ppLabel2", "FORM IR8A"},
               {"ppLabel1", "2014"},
               {"ppLabel85", ""},
               {"ppLabelEMPNO", ""},
               {"ppLabel3", "Return of Employee's Remuneration for the year ended 31 Dec 2013"},
               {"ppLabel4", "Fill in this form and give it to your employee/pensioner by 1 Mar 2014 for his "
                            "submission together with his Income Tax Return"},
               {"ppDBText19", "201312345K"},
               {"ppLabel12", "S9012345A"},
               {"EMP_NAME", "Siti Ahmad"},
               {"DOB", "08/08/1990"},
               {"ppDBText7", "Female"},
               {"ppDBText45", "Singaporean"},
               {"ppDBText8", "Clerk"},
               {"ppDBText4", "Singapore  (640012)"},
               {"ppDBText10", "10/03/2013"},  // hired in the basis year
               {"ppDBText11", ""},            // still employed
               {"ppLabel22", "(Less NSP 120.00)"},
               {"ppLabelGROSS", "30,000.00"},
               {"ppDBText14", "2,500.00"},
               {"ppDBText20", "NA"},
               {"ppDBText15", ""},
               {"ppDBText23", "1,200.00"},
               {"ppDBText24", "NA"},
               {"ppDBText25", "300.50"},
               {"ppLabel40", "1,500.50"},  // 1,200.00 + 0 + 300.50
               {"ppDBText16", ""},
               {"ppDBText21", "NA"},
               {"ppDBText22", "NA"},
               {"ppDBText26", "NA"},
               {"ppLabel306", "NA "},
               {"ppDBText141", ""},
               {"ppDBText27", "NA"},
               {"ppDBText28", "Overseas Fund"},
               {"ppDBText31", "NA"},
               {"ppDBText35", "1,500.50"},
               {"ppDBText18", "NO"},  // the record's "N" over the parameters' "F"
               {"plbl3", "500.00"},
               {"ppLabel309", "NA"},
               {"ppDBText5", "6,000.00"},
               {"ppLabel64", "CENTRAL PROVIDENT FUND"},
               {"ppDBText46", "24.00"},
               {"ppDBText43", "NA"},
               {"ppDBTextINS", "NA"},
               {"ppLabel80", "Demo Pte Ltd"},
               {"ppLabel89", "62345678"},
               {"AUTHORISED_PERSON", "Tan Ah Kow"},
               {"DESIGNATION", "Director"},
               {"ppLabel91", "IR8A(1/2014)"},
               {"ppLabel188", ""}});
    EXPECT_FALSE(Struck(c, "ppLabelNRIC"));
    EXPECT_TRUE(Struck(c, "ppLabelFIN"));
    EXPECT_FALSE(Struck(c, "ppLabelCPFIND"));
    EXPECT_TRUE(Struck(c, "ppLabel62"));
    EXPECT_FALSE(Struck(c, "ppLabelMOSQ1"));
    for (const char* other : {"ppLabelCOMC", "ppLabelSINDA", "ppLabelCDAC", "ppLabelECF", "ppLabelOFund"})
        EXPECT_TRUE(Struck(c, other)) << other;
    // No commission: both payment kinds stand.
    EXPECT_FALSE(Struck(c, "ppLabelMTH"));
    EXPECT_FALSE(Struck(c, "ppLabelONETIME"));
    EXPECT_EQ(c.count("ppLabelIR8E"), 0u);

    const Cells& l = pages[1];
    Expect(l, {{"ppLabel1", "2013"},
               {"ppLabel85", "Supplimentary"},
               {"ppLabel3", "Return of Employee's Remuneration for the year ended 31 Dec 2012"},
               {"ppLabel22", ""},  // no NSP note on a supplementary page
               {"ppLabelGROSS", "NA"},
               {"ppDBText14", "1,000.00"},
               {"ppDBText23", "NA"},  // allowances are not the supplementary page's
               {"ppLabel40", "50.00"},
               {"ppDBText5", "200.00"},
               {"ppDBText46", "NA"},
               {"plbl3", "NA"},
               {"ppDBText28", ""},
               {"ppDBText29", "NA"},
               {"ppDBText31", "NA"}});
}

TEST_F(Ir8aForm, ForeignerLeavingInTheYearWithCommissionAndCompensation)
{
    Exec("DELETE FROM IR8AR");
    Exec("UPDATE EMPLOYEE SET NEW_IC = 'G1234567N', INCOME_TAX_AC_NO = '', EMP_PASS_AC_NO = '  ',"
         " PASSPORT_NO = 'K7654321', SEX = 'M', POSTAL_CODE = '238801', ADDR3 = 'Orchard' WHERE EMP_NO = 'E005'");
    Exec("UPDATE IR8APARA SET COMM_PAYMENT = 'M', COMM_PERIOD1 = '201301', COMM_PERIOD2 = '201306' WHERE YEAR = '2013'");
    Exec("UPDATE EMPSERV SET LEN_OF_SVS_YRS = 8.5 WHERE EMP_NO = 'E005'");
    AddWorkRow("E005", "C", {{"GROSSWAGE", "24000"}, {"COMMISSIONAMT", "800"}, {"GRATUITYAMT", "5000"},
                             {"GRATUITY2", "5000"}, {"DIRECTORFEE", "1500"}, {"MOSQ", "1234.5"}, {"OTHER_FUND", "10"}},
               {{"BATCH_IND", "R"}, {"ISCDAC", "X"}});
    AddRow(conn, "IRDX8A", {{"EMPCODE", Txt("E005")}, {"YEAR", Txt("2013")}, {"REC_ID", Txt("O")},
                            {"RETRENCH_APPROVED", Txt("Y")}, {"RETRENCH_APPR_DATE", Day(2013, 7, 1)},
                            {"GRATUITY_REMARK", Txt("Retrenchment")}, {"REMARK", Txt("NA")}});
    choices.ir8eHeading.checked = true;
    choices.employeeNumber.checked = true;
    choices.postalCode.checked = true;
    choices.fundKind = 1;

    const std::vector<Cells> pages = Print();
    ASSERT_EQ(pages.size(), 1u);
    const Cells& c = pages[0];
    Expect(c, {{"ppLabel2", "FORM IR8E"},
               {"ppLabelEMPNO", "Employee No : E005"},
               {"ppLabel12", "K7654321"},  // no tax number, a blank pass number: the passport
               {"ppDBText7", "Male"},
               {"ppDBText4", "Orchard  Postal Code (238801)"},
               {"ppDBText10", ""},            // hired in 2005
               {"ppDBText11", "15/06/2013"},  // left in the basis year
               {"ppDBText20", "1,500.00"},
               {"ppDBText15", "26/04/2013"},
               {"ppDBText16", "201301"},
               {"ppDBText17", "201306"},
               {"ppDBText21", "800.00"},
               {"ppDBText90", "5,000.00"},
               {"ppDBText88", "NA"},
               {"ppDBText145", "Yes"},
               {"pdbtxtRETRENCH_APPROVED", "01/07/2013"},
               {"ppDBText144", "Retrenchment"},
               {"ppDBText142", ""},  // "NA" remark prints blank
               {"ppDBText141", "8.5"},
               {"ppLabel306", " YR(S) "},
               {"ppDBText18", "NO"},  // no choice on the record: the parameters' "F" is not "T"
               {"ppDBText43", "1234.50"},
               {"ppLabel64", "Designated Pension/Provident Fund"},
               {"ppLabel188", "(A)"}});
    EXPECT_TRUE(Struck(c, "ppLabelNRIC"));
    EXPECT_FALSE(Struck(c, "ppLabelFIN"));
    EXPECT_FALSE(Struck(c, "ppLabelMTH"));  // paid monthly
    EXPECT_TRUE(Struck(c, "ppLabelONETIME"));
    EXPECT_TRUE(Struck(c, "ppLabelCPFIND"));
    EXPECT_FALSE(Struck(c, "ppLabel62"));
    EXPECT_FALSE(Struck(c, "ppLabelCDAC"));
    EXPECT_FALSE(Struck(c, "ppLabelOFund"));
    // The IR8E variant: its statement instead of the give-by and signature lines.
    EXPECT_EQ(c.count("ppLabelIR8E"), 1u);
    for (const char* hidden : {"ppLabel4", "ppLabel66", "ppLabel67", "ppLabel91", "ppLabel92", "ppLabel93",
                               "ppLabel68", "ppLabel305"})
        EXPECT_EQ(c.count(hidden), 0u) << hidden;
}

// The employer's third address line follows "Print (POSTAL CODE )  ?", on the
// Form IR8A and on the customised form alike.
TEST_F(Ir8aForm, EmployerAddressFollowsThePostalCodeOption)
{
    struct Case {
        const char *caddr3, *postal;
        bool option;
        const char* printed;
    } cases[] = {
        {"SINGAPORE", "609917", false, "SINGAPORE (609917)"},
        {"SINGAPORE", "609917", true, "SINGAPORE POSTAL CODE (609917)"},
        {"", "123456", false, " (123456)"},
        {"", "123456", true, "POSTAL CODE (123456)"},
        {"SINGAPORE", "", true, "SINGAPORE"},
    };
    for (const Case& c : cases)
        for (const bool custom : {false, true}) {
            SCOPED_TRACE(std::string(c.caddr3) + "/" + c.postal + (c.option ? " on" : " off") +
                         (custom ? ", customised" : ""));
            Exec(std::string("UPDATE PAYPARA1 SET CADDR3 = '") + c.caddr3 + "', CPOSTAL_CODE = '" + c.postal + "'");
            choices.postalCode.checked = c.option;
            choices.customisedEA.checked = custom;
            const std::vector<Cells> pages = Print();
            ASSERT_FALSE(pages.empty());
            const char* cell = custom ? "plbl214" : "ppLabel83";
            ASSERT_EQ(pages[0].count(cell), 1u) << cell;
            EXPECT_EQ(pages[0].at(cell).text, c.printed);
        }
}

TEST_F(Ir8aForm, SelectionAndRecordTypeNarrowThePages)
{
    AddWorkRow("E001", "C", {{"GROSSWAGE", "1000"}});
    AddWorkRow("E002", "C", {{"GROSSWAGE", "2000"}});
    AddWorkRow("E013", "C", {{"GROSSWAGE", "3000"}});  // not the user's employee
    choices.employees = {"E004", "E002"};
    EXPECT_EQ(Print().size(), 3u);  // E002, E004 and E004's supplementary page
    choices.currentYearOnly.checked = true;
    std::vector<Cells> pages = Print();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].at("EMP_NAME").text, "Bala Raman");
    EXPECT_EQ(pages[1].at("EMP_NAME").text, "Siti Ahmad");
    choices.currentYearOnly.checked = false;
    choices.supplementaryOnly.checked = true;
    EXPECT_EQ(Print().size(), 1u);
    choices.employees = {"E001' OR '1'='1"};
    EXPECT_EQ(Print().size(), 0u);  // no blank form either
    printing::FormContext ctx{conn, state, choices, reporter};
    EXPECT_FALSE(printing::PrintIr8aForm(ctx));  // nothing to print or preview
}

// The user's fixed filter and the query in force narrow the selection and
// the PDF run's employees alike; the one employee of the employee record is
// shown whatever they are.
TEST_F(Ir8aForm, TheUsersFilterAndTheQueryNarrowTheSelection)
{
    AddWorkRow("E001", "C", {{"GROSSWAGE", "1000"}});
    AddWorkRow("E002", "C", {{"GROSSWAGE", "2000"}});
    EXPECT_EQ(Print().size(), 4u);  // E001, E002 and E004's two pages
    state.UserFilterSql = " and (EMPLOYEE.EMP_NO <> 'E001')";
    state.QueryFilterSql = " and (EMPLOYEE.EMP_NO <> 'E002')";
    EXPECT_EQ(Print().size(), 2u);  // E004's two pages
    printing::TFormIR8A form(conn, state, choices, reporter);
    EXPECT_EQ(form.RunEmployees(), std::vector<std::string>{"E004"});
    EXPECT_TRUE(form.OpenForEmployee("E001"));
    state.QueryFilterSql.clear();
    printing::TFormIR8A second(conn, state, choices, reporter);
    EXPECT_EQ(second.RunEmployees(), (std::vector<std::string>{"E002", "E004"}));
}

// The stored forms are the IR8E variant even when the user unticked its box.
TEST_F(Ir8aForm, PdfRunStoresEachEmployeesFormAsTypeOne)
{
    choices.ir8eHeading.checked = false;
    AddWorkRow("E002", "C", {{"GROSSWAGE", "2000"}});
    Exec("INSERT INTO E_IRAS (EMPNO, YEAR, TYPE, USERID) VALUES ('E004', '2013', '2', 'U9')");
    printing::FormContext ctx{conn, state, choices, reporter};
    std::unique_ptr<printing::PdfForm> form = printing::MakeIr8aPdfForm(ctx);
    printing::PdfRunOptions options;
    options.tempRoot = dir.folder();
    const printing::PdfRunOutcome out = printing::RunPerEmployeePdfs(conn, state, *form, reporter, options);
    EXPECT_EQ(out.result, run::Result::Completed);
    EXPECT_EQ(out.employees, 2);
    EXPECT_EQ(out.appended, 2);
    EXPECT_EQ(signin_fixture::Count(conn, "SELECT COUNT(*) FROM E_IRAS WHERE TYPE = '1' AND YEAR = '2013'"), 2);
    EXPECT_EQ(signin_fixture::Count(conn, "SELECT COUNT(*) FROM E_IRAS WHERE TYPE = '2'"), 1);  // another form's row untouched

    db::Query q(conn);
    q.SetSql("SELECT REPORT FROM E_IRAS WHERE EMPNO = 'E004' AND TYPE = '1'");
    q.Open();
    ASSERT_FALSE(q.Eof());
    const std::string text =
        report_pages::PdfText(q.FieldByName("REPORT").AsBytes(), dir.folder(), "e004").toStdString();
    q.Close();
    for (const char* want : {"FORM IR8E", "(Less NSP 120.00)", "30,000.00", "Supplimentary", "S9012345A",
                             "Return of Employee's Remuneration for the year ended 31 Dec 2012",
                             "NOT REQUIRED to be reported in your tax form"})
        EXPECT_NE(text.find(want), std::string::npos) << want;
    for (const char* unwanted : {"FORM IR8A", "Signature", "no signature is required", "There are penalties"})
        EXPECT_EQ(text.find(unwanted), std::string::npos) << unwanted;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 2);  // two pages
}

class Ir8aFormByHand : public Ir8aForm {
protected:
    void SetUp() override
    {
        Ir8aForm::SetUp();
        installed.reset();  // the real boxes
        printing::RegisterIr8aForms();
    }
    report_pages::KeptReportForms kept;
};

TEST_F(Ir8aFormByHand, PreviewFromThePrintDialog)
{
    TQrFormMenu* shown = nullptr;  // the dialog once it exists
    testing_ui::RealUser user;
    user.Click("IR8A Form Print Dialog", "Preview")
        .PressKey("IR8A Report", Qt::Key_Escape)
        .When([&shown] { return shown && !shown->Busy(); })
        .Click("IR8A Form Print Dialog", "Close");
    {
        auto d = std::make_unique<TQrFormMenu>(conn, state);
        shown = d.get();
        printing::SetUpForKind(*d, printing::kind::IR8A);
        ui::ShowModal(*d);
        ASSERT_TRUE(d->LastRun());
        EXPECT_EQ(d->LastRun()->result, run::Result::Completed);
        EXPECT_TRUE(d->LastRun()->printed);
    }
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
}

// "E - IR8A Report" at the keyboard: the user unticks the IR8E box and
// generates; the stored forms are the IR8E variant all the same.
TEST_F(Ir8aFormByHand, EIr8aRunStoresTheIr8eVariantWithTheBoxUnticked)
{
    TQrFormMenu* shown = nullptr;  // the dialog once it exists
    testing_ui::RealUser user;
    // On the box's indicator: the box is wider than its caption.
    user.ClickAt("IR8A Form Print Dialog",
                 [](QWidget& w) -> std::optional<QPoint> {
                     auto* box = w.findChild<QCheckBox*>("CheckBoxIR8E");
                     if (!box || !box->isVisible()) return std::nullopt;
                     return box->mapTo(&w, QPoint(6, box->height() / 2));
                 })
        .Click("IR8A Form Print Dialog", "Generate")
        .Answer("IRAS Done", QMessageBox::Ok)
        .When([&shown] { return shown && !shown->Busy(); })
        .Click("IR8A Form Print Dialog", "Close");
    {
        auto d = std::make_unique<TQrFormMenu>(conn, state);
        shown = d.get();
        printing::SetUpForKind(*d, printing::kind::EIR8A);
        d->PdfOptions.tempRoot = dir.folder();
        ASSERT_TRUE(d->CheckBoxIR8E->isChecked());
        ui::ShowModal(*d);
        EXPECT_FALSE(d->CheckBoxIR8E->isChecked());
        ASSERT_TRUE(d->LastRun());
        EXPECT_EQ(d->LastRun()->result, run::Result::Completed);
    }
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    db::Query q(conn);
    q.SetSql("SELECT REPORT FROM E_IRAS WHERE EMPNO = 'E004' AND TYPE = '1'");
    q.Open();
    ASSERT_FALSE(q.Eof());
    const std::string text =
        report_pages::PdfText(q.FieldByName("REPORT").AsBytes(), dir.folder(), "by-hand").toStdString();
    q.Close();
    EXPECT_NE(text.find("FORM IR8E"), std::string::npos);
    EXPECT_EQ(text.find("FORM IR8A"), std::string::npos);
}

// The build's warning, answered on the way, comes back at the end of the
// "E - IR8A Report" run in the box that says what was stored.
TEST_F(Ir8aFormByHand, TheEIr8aRunsFinalBoxRepeatsTheBuildsWarning)
{
    // A residence for E004, hired on 10 March (297 days of the year), for 300 days.
    Exec("UPDATE IRDX8A SET \"AV/RENT_EMPLOYER\" = 9000, AVRENT_EMPLOYEE1 = 1200, NO_OF_DAY = 300 "
         "WHERE EMPCODE = 'E004'");
    state.ActiveCompanyName = "Fixture Pte Ltd";
    TQrFormMenu* shown = nullptr;  // the dialog once it exists
    testing_ui::RealUser user;
    user.Click("IR8A Form Print Dialog", "Generate")
        .Answer("  300.00 days places of residence", QMessageBox::Ok)
        .Answer("IRAS Done", QMessageBox::Ok)
        .When([&shown] { return shown && !shown->Busy(); })
        .Click("IR8A Form Print Dialog", "Close");
    std::string stored;  // the PDFs the run stored: one per employee of the build
    {
        auto d = std::make_unique<TQrFormMenu>(conn, state);
        shown = d.get();
        printing::SetUpForKind(*d, printing::kind::EIR8A);
        d->PdfOptions.tempRoot = dir.folder();
        ui::ShowModal(*d);
        ASSERT_TRUE(d->LastRun() && d->LastRun()->pdf);
        const printing::PdfRunOutcome& pdf = *d->LastRun()->pdf;
        EXPECT_EQ(pdf.appended, pdf.employees);
        stored = std::to_string(pdf.employees);
    }
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    const QString warning =
        "  300.00 days places of residence must not greater than   297.00 calendar days. Employee# E004";
    const std::vector<QString> told = {
        warning,
        QString::fromStdString("IRAS Done\n\n" + stored + " IR8A PDFs stored of " + stored + " employees (" + stored +
                               " new, 0 replaced).\nEmployer: Fixture Pte Ltd; employees E001 to E012.\n\n"
                               "1 warning was shown during the run:\n- ") +
            warning,
    };
    EXPECT_EQ(user.Boxes(), told);
}

// Storing the forms writes what all users share: a view-only user's
// "Generate" on "E - IR8A Report" stores nothing and says why.
TEST_F(Ir8aFormByHand, AViewOnlyUsersEIr8aReportIsRefused)
{
    state.ViewDataFlag = "T";
    TQrFormMenu* shown = nullptr;  // the dialog once it exists
    testing_ui::RealUser user;
    user.Click("IR8A Form Print Dialog", "Generate")
        .Answer("Your user ID may view the data only: the IR8A PDF run writes the stored forms", QMessageBox::Ok)
        .When([&shown] { return shown && !shown->Busy(); })
        .Click("IR8A Form Print Dialog", "Close");
    {
        auto d = std::make_unique<TQrFormMenu>(conn, state);
        shown = d.get();
        printing::SetUpForKind(*d, printing::kind::EIR8A);
        d->PdfOptions.tempRoot = dir.folder();
        ui::ShowModal(*d);
        ASSERT_TRUE(d->LastRun());
        EXPECT_EQ(d->LastRun()->result, run::Result::Refused);
        EXPECT_FALSE(d->LastRun()->pdf);
    }
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    EXPECT_EQ(signin_fixture::Count(conn, "SELECT COUNT(*) FROM E_IRAS WHERE TYPE = '1'"), 0);
}

}  // namespace
