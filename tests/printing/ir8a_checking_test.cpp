// IR8A checking report: the cells of a current-year and a supplementary page
// worked out by hand from hand-made work rows, the strike-out rules (the
// other donations by the form's own rule), the selection the report reads
// and the one it ignores, the missing-parameter messages, and the report
// previewed from the print dialog through the real event loop.
#include <gtest/gtest.h>

#include <map>

#include "platform/db/query.h"
#include "platform/ui/modal.h"
#include "platform/report/page.h"
#include "printing/form_ir8achk.h"
#include "printing/qr_form_menu.h"
#include "printing/report_forms.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/ir8a_fixture.h"
#include "tests/support/real_user.h"
#include "tests/support/report_pages.h"

namespace {

using ir8a_test::AddRow;
using ir8a_test::Day;
using ir8a_test::Money;
using ir8a_test::Txt;

using report_pages::Cells;
using report_pages::Expect;
using report_pages::Struck;

class Ir8aChecking : public ir8a_test::Ir8aFixture {
protected:
    void SetUp() override
    {
        Ir8aFixture::SetUp();
        testing_ui::App();
        ClearWorkRows();
        choices.reportKind = printing::kind::Ir8aChecking;
        choices.range = {"E001", "E012"};
        AddRow(conn, "CODE", {{"CATEGORY", Txt("OCU")}, {"CODE", Txt("CLK")}, {"DESC", Txt("Clerk")}});
        // E004: a married Singaporean hired in the basis year, with Mendaki deductions.
        Exec("UPDATE EMPLOYEE SET NEW_IC = 'S9012345A', SEX = 'F', MARITAL_STATUS = 'M',"
             " ADDR1 = 'Blk 12 Jurong West St 41', ADDR2 = '#05-123', ADDR3 = 'Singapore', POSTAL_CODE = '640012'"
             " WHERE EMP_NO = 'E004'");
        Exec("UPDATE EMPSERV SET OCCUPATION = 'CLK' WHERE EMP_NO = 'E004'");
        AddWorkRow("E004", "C", {{"GROSSWAGE", "30000"}, {"NSPAMT", "-120"}, {"BONUS", "2500"}, {"TRANSAMT", "1200"},
                                 {"OTHERAMT", "300.50"}, {"TOTAL", "1500.50"}, {"CPFEE", "6000"}, {"FUNDAMT", "24"}},
                   {{"ISMOSQ", "X"}, {"BATCH_IND", "O"}});
        AddWorkRow("E004", "L", {{"BONUS", "1000"}, {"CPFEE", "200"}, {"TRANSAMT", "50"}, {"NSPAMT", "-10"},
                                 {"FUNDAMT", "2"}}, {{"BATCH_IND", "O"}});
        AddRow(conn, "IRDX8A", {{"EMPCODE", Txt("E004")}, {"YEAR", Txt("2013")}, {"REC_ID", Txt("O")},
                                {"INCOME_TAX", Txt("P")}, {"DIRECTOR_APPROVAL", Day(2013, 12, 15)},
                                {"FUND_DESC", Txt("Overseas Fund")}, {"ACCRUED_1", Money("1234.5")},
                                {"OVERSEA_CONT_EE", Money("88")}, {"LUMPSUM_DESC1", Txt("Long service")}});
    }
    std::vector<Cells> Print()
    {
        printing::TFormIR8ACHK form(conn, state, choices, reporter);
        form.OpenEmployees();
        return report_pages::Pages(form.Build());
    }
    std::vector<std::string> Names()
    {
        std::vector<std::string> out;
        for (const Cells& c : Print()) out.push_back(c.at("EMP_NO").text + c.at("ppLabel85").text);
        return out;
    }

    printing::PrintChoices choices;
};

TEST_F(Ir8aChecking, CurrentYearAndSupplementaryPagesOfOneEmployee)
{
    const std::vector<Cells> pages = Print();
    ASSERT_EQ(pages.size(), 2u);  // one page per work row, the current year first
    const Cells& c = pages[0];
    Expect(c, {{"ppLabel85", ""},
               {"ppDBText19", "201312345K"},
               {"ppLabel12", "S9012345A"},
               {"EMP_NAME", "Siti Ahmad"},
               {"EMP_NO", "E004"},
               {"DOB", "08/08/1990"},
               {"ppDBText7", "Female"},
               {"MARITAL_STATUS", "MARRIED"},
               {"ppDBText8", "Clerk"},
               {"ADDR1", "Blk 12 Jurong West St 41"},
               {"ppDBText4", "Singapore  (640012)"},
               {"ppDBText10", "10/03/2013"},  // hired in the basis year
               {"ppDBText11", ""},            // last paid in the basis year, no termination date
               {"ppLabelNSP", "(Less NSP 120.00)"},
               {"ppDBTextGROSS", "30,000.00"},
               {"ppDBText13", "15/12/2013"},  // the record's approval date over the parameters'
               {"ppLabel26", " and/or contractual bonus for service rendered in  2013)"},
               {"ppDBText14", "2,500.00"},
               {"ppDBText15", ""},
               {"ppDBText20", "NA"},
               {"ppDBText16", ""},
               {"ppDBText17", ""},
               {"ppDBText21", "NA"},
               {"ppDBText22", "NA"},
               {"ppDBText23", "1,200.00"},
               {"ppDBText24", "NA"},
               {"ppDBText25", "300.50"},
               {"ppLabel40", "1,500.50"},  // 1,200.00 + 0 + 300.50
               {"ppDBText26", "NA"},
               {"LUMPSUM_DESC1", "Long service"},
               {"ppDBText141", ""},  // no gratuity part: no length of service
               {"ppLabel306", ""},
               {"ppDBText92", "NA"},
               {"ppDBText28", "Overseas Fund"},
               {"ppDBText29", "1234.5"},  // no display format: the plain value
               {"ppDBText30", "NA"},
               {"ppDBText31", "NA"},
               {"ppDBText33", "NA"},
               {"ppDBText35", "1,500.50"},
               {"ppDBText18", "Tax Partially borne by Employer"},
               {"ppDBText5", "6,000.00"},
               {"ppDBText45", "88.00"},
               {"ppDBText46", "24.00"},
               {"ppDBText43", "0.00"}});  // the value as it is, zero included
    EXPECT_FALSE(Struck(c, "ppLabelNRIC"));
    EXPECT_TRUE(Struck(c, "ppLabelFIN"));
    EXPECT_FALSE(Struck(c, "ppLabelCPFIND"));
    EXPECT_TRUE(Struck(c, "ppLabel62"));  // always
    EXPECT_FALSE(Struck(c, "ppLabelMOSQ1"));
    for (const char* other : {"ppLabelCOMC", "ppLabelSINDA", "ppLabelCDAC", "ppLabelECF", "ppLabelOFund"})
        EXPECT_TRUE(Struck(c, other)) << other;
    EXPECT_FALSE(Struck(c, "ppLabelMTH"));  // no commission: both payment kinds stand
    EXPECT_FALSE(Struck(c, "ppLabelONETIME"));

    const Cells& l = pages[1];
    Expect(l, {{"ppLabel85", "Supplementary"},
               {"EMP_NO", "E004"},
               {"ppLabelNSP", ""},
               {"ppDBTextGROSS", "NA"},
               {"ppDBText13", "31/12/2012"},  // last year's bonus: the 1997 declaration date
               {"ppDBText14", "1,000.00"},
               {"ppDBText23", "NA"},
               {"ppDBText24", "NA"},
               {"ppDBText25", "NA"},
               {"ppLabel40", "50.00"},  // the sum prints on every page
               {"ppDBText28", ""},
               {"ppDBText29", "NA"},
               {"ppDBText30", "NA"},
               {"ppDBText31", "NA"},
               {"ppDBText33", "NA"},
               {"ppDBText45", ""},
               {"ppDBText46", ""},
               {"ppDBText43", ""},
               {"ppDBText5", "200.00"}});
}

TEST_F(Ir8aChecking, ForeignerLeavingInTheYearWithCommissionAndGratuity)
{
    Exec("DELETE FROM IR8AR");
    // A lower-case "s" is no NRIC: the tax number, else the pass, else the passport.
    Exec("UPDATE EMPLOYEE SET NEW_IC = 's1234567D', INCOME_TAX_AC_NO = '', EMP_PASS_AC_NO = '  ',"
         " PASSPORT_NO = 'K7654321', SEX = 'M', MARITAL_STATUS = 'X', POSTAL_CODE = '238801', ADDR3 = 'Orchard'"
         " WHERE EMP_NO = 'E005'");
    Exec("UPDATE IR8APARA SET COMM_PAYMENT = 'M', COMM_PERIOD1 = '201301', COMM_PERIOD2 = '201306' WHERE YEAR = '2013'");
    Exec("UPDATE EMPSERV SET LEN_OF_SVS_YRS = 8.5 WHERE EMP_NO = 'E005'");
    AddWorkRow("E005", "C", {{"GROSSWAGE", "24000"}, {"COMMISSIONAMT", "800"}, {"GRATUITYAMT", "5250.50"},
                             {"GRATUITY2", "5000"}, {"GRATUITY5", "250.50"}, {"DIRECTORFEE", "1500"}, {"OTHER_FUND", "10"},
                             {"FUNDAMT", "10"}},
               {{"ISCDAC", "X"}, {"BATCH_IND", "O"}});
    AddRow(conn, "IRDX8A", {{"EMPCODE", Txt("E005")}, {"YEAR", Txt("2013")}, {"REC_ID", Txt("O")},
                            {"INCOME_TAX", Txt("H")}});
    choices.postalCode.checked = true;

    std::vector<Cells> pages = Print();
    ASSERT_EQ(pages.size(), 1u);
    const Cells& c = pages[0];
    Expect(c, {{"ppLabel12", "K7654321"},
               {"ppDBText7", "Male"},
               {"MARITAL_STATUS", "SINGLE"},  // an unknown status
               {"ppDBText4", "Orchard  POSTAL CODE (238801)"},
               {"ppDBText10", ""},            // hired in 2005
               {"ppDBText11", "15/06/2013"},  // left in the basis year
               {"ppDBText13", ""},            // no bonus: no declaration date
               {"ppDBText20", "1,500.00"},
               {"ppDBText15", "26/04/2013"},
               {"ppDBText16", "201301"},
               {"ppDBText17", "201306"},
               {"ppDBText21", "800.00"},
               {"ppDBText26", "5,250.50"},
               {"ppDBText88", "NA"},
               {"ppDBText90", "5,000.00"},
               {"ppDBText92", "250.5"},  // no display format: the plain value
               {"ppDBText141", "8.5"},
               {"ppLabel306", " YR(S) "},
               {"ppDBText18", "A fixed amount of income Tax borne by Employer"},
               {"ppDBText5", "NA"}});
    EXPECT_TRUE(Struck(c, "ppLabelNRIC"));
    EXPECT_FALSE(Struck(c, "ppLabelFIN"));
    EXPECT_FALSE(Struck(c, "ppLabelMTH"));  // paid monthly
    EXPECT_TRUE(Struck(c, "ppLabelONETIME"));
    EXPECT_TRUE(Struck(c, "ppLabelCPFIND"));  // no CPF
    EXPECT_FALSE(Struck(c, "ppLabelCDAC"));
    EXPECT_TRUE(Struck(c, "ppLabelMOSQ1"));
    // Other donations on the row: the choice stands, as on the Form IR8A.
    EXPECT_FALSE(Struck(c, "ppLabelOFund"));

    // "Do not Print the Service Years?" blanks the length and its unit.
    choices.noServiceYears.checked = true;
    pages = Print();
    Expect(pages.at(0), {{"ppDBText141", ""}, {"ppLabel306", ""}});
    // No record of the year: the parameters' answer ("F" is not "T").
    Exec("DELETE FROM IRDX8A");
    Expect(Print().at(0), {{"ppDBText18", "NO"}});
}

TEST_F(Ir8aChecking, RangeFiltersRecordTypeAndSortAreTheReportsSelection)
{
    AddWorkRow("E001", "C", {{"GROSSWAGE", "1000"}}, {{"BATCH_IND", "O"}});
    AddWorkRow("E002", "C", {{"GROSSWAGE", "2000"}}, {{"BATCH_IND", "O"}});
    AddWorkRow("E013", "C", {{"GROSSWAGE", "3000"}}, {{"BATCH_IND", "O"}});  // not the user's employee
    // E008 is linked to an earlier number hired in 2010: no commencement date
    // although his own hire date is in the basis year.
    Exec("UPDATE EMPMERGE SET HIRED_DATE = '2010-01-04' WHERE EMP_NO2 = 'E008'");
    Exec("UPDATE EMPLOYEE SET HIRED_DATE = '2013-05-01' WHERE EMP_NO = 'E008'");
    AddWorkRow("E008", "C", {{"GROSSWAGE", "500"}}, {{"BATCH_IND", "O"}});
    // The report reads no marked rows of the dialog's lists.
    choices.employees = {"E004"};
    choices.departments = {"NONE"};

    EXPECT_EQ(Names(), (std::vector<std::string>{"E001", "E002", "E004", "E004Supplementary", "E008"}));
    Expect(Print().at(4), {{"EMP_NO", "E008"}, {"ppDBText10", ""}});

    choices.sortIndex = 1;  // "Employee Name": Alice Tan, Bala Raman, Farid Osman, Siti Ahmad
    EXPECT_EQ(Names(), (std::vector<std::string>{"E001", "E002", "E008", "E004", "E004Supplementary"}));

    choices.sortIndex = 0;
    choices.range = {"E002", "E004"};
    EXPECT_EQ(Names(), (std::vector<std::string>{"E002", "E004", "E004Supplementary"}));
    state.UserFilterSql = "and EMPLOYEE.EMP_NO <> 'E002'";
    EXPECT_EQ(Names(), (std::vector<std::string>{"E004", "E004Supplementary"}));
    state.UserFilterSql.clear();

    // The record-type boxes count only when the user could see them; with
    // both ticked the supplementary rows win.
    choices.currentYearOnly = {true, false};
    EXPECT_EQ(Names().size(), 3u);
    choices.currentYearOnly = {true, true};
    EXPECT_EQ(Names(), (std::vector<std::string>{"E002", "E004"}));
    choices.supplementaryOnly = {true, true};
    EXPECT_EQ(Names(), (std::vector<std::string>{"E004Supplementary"}));

    // Nothing selected: nothing to print, not a blank page.
    choices.range = {"E009", "E010"};
    EXPECT_TRUE(Print().empty());
    printing::FormContext ctx{conn, state, choices, reporter};
    EXPECT_FALSE(printing::PrintIr8aChecking(ctx));
}

TEST_F(Ir8aChecking, MissingRowsAreToldAndAFailingStatementIsNotSwallowed)
{
    Exec("DELETE FROM IR8APARA WHERE YEAR = '2013'");
    state.MultiCompany = true;
    state.SubCompanyCode = "SUB9";
    std::vector<Cells> pages = Print();
    EXPECT_EQ(boxes.texts(), (std::vector<QString>{"IRPARA Year not found!", "Company Name not found !"}));
    ASSERT_EQ(pages.size(), 2u);  // the report still prints
    Expect(pages[1], {{"ppDBText19", "201312345K"}, {"ppDBText13", ""}});  // no 1997 declaration date

    AddRow(conn, "PAYPARA2", {{"CODE", Txt("SUB9")}, {"COMPANY", Txt("Demo Sub Pte Ltd")}, {"CO_REG", Txt("T13LL0001A")}});
    Expect(Print().at(0), {{"ppDBText19", "T13LL0001A"}});

    // A sub-company's report leaves the selection in force out, as its build
    // does; the user's own filter stays.
    state.QueryFilterSql = "and (EMPLOYEE.NO_SUCH_COLUMN = 1";
    {
        printing::TFormIR8ACHK form(conn, state, choices, reporter);
        EXPECT_NO_THROW(form.OpenEmployees());
    }
    state.UserFilterSql = state.QueryFilterSql;
    printing::TFormIR8ACHK form(conn, state, choices, reporter);
    EXPECT_ANY_THROW(form.OpenEmployees());
}

// "EMPLOYEE'S COMPULSORY  contribution to *  " ends before "CPF" begins: its
// star and the blank after it show.
TEST_F(Ir8aChecking, TheCompulsoryContributionCaptionEndsBeforeCpf)
{
    printing::TFormIR8ACHK form(conn, state, choices, reporter);
    form.OpenEmployees();
    const report::Document doc = form.Build();
    ASSERT_FALSE(doc.pages.empty());
    const report::PageItem *caption = nullptr, *cpf = nullptr;
    for (const report::PageItem& it : doc.pages[0].items) {
        if (it.name == "ppLabel77") caption = &it;
        if (it.name == "ppLabelCPFIND") cpf = &it;
    }
    ASSERT_TRUE(caption && cpf);
    // Nothing of it cut to its box.
    EXPECT_EQ(caption->text.toStdString(), "EMPLOYEE'S COMPULSORY  contribution to *  ");
    const double starEnd = caption->rect.left() + report::TextWidthMm(caption->font, caption->text.trimmed());
    // At least a blank's width between the star and "CPF".
    EXPECT_GE(cpf->rect.left() - starEnd, report::TextWidthMm(caption->font, " "));
}

class Ir8aCheckingByHand : public Ir8aChecking {
protected:
    void SetUp() override
    {
        Ir8aChecking::SetUp();
        installed.reset();  // the real boxes
        printing::RegisterIr8aCheckingReport();
    }
    report_pages::KeptReportForms kept;
};

TEST_F(Ir8aCheckingByHand, PreviewFromThePrintDialog)
{
    TQrFormMenu* shown = nullptr;  // the dialog once it exists
    testing_ui::RealUser user;
    user.Click("IR8A Checking Report Print Dialog", "Preview")
        .PressKey("IR8A Report - IR8A Checking Report", Qt::Key_Escape)
        .When([&shown] { return shown && !shown->Busy(); })
        .Click("IR8A Checking Report Print Dialog", "Close");
    {
        auto d = std::make_unique<TQrFormMenu>(conn, state);
        shown = d.get();
        printing::SetUpForKind(*d, printing::kind::Ir8aChecking);
        ui::ShowModal(*d);
        ASSERT_TRUE(d->LastRun());
        EXPECT_EQ(d->LastRun()->result, run::Result::Completed);
        EXPECT_TRUE(d->LastRun()->printed);
        EXPECT_GT(d->LastRun()->build.IR8ACount, 0);
    }
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
}

}  // namespace
