// The company grand total: sums of the user's current-year work rows of the
// range, the supplementary bonus and CPF, and the original additional record
// of each employee with a current-year row; figures added up by hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/report/page.h"
#include "platform/report/report.h"
#include "printing/form_total.h"
#include "shell/sql_helpers.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/ir8a_fixture.h"

namespace {

using ir8a_test::AddRow;
using ir8a_test::Money;
using ir8a_test::Txt;

// Fixture for the company grand total: every test starts from an empty set of work rows, so each
// figure on the page comes only from the rows the test itself adds.
class GrandTotal : public ir8a_test::Ir8aFixture {
protected:
    void SetUp() override
    {
        Ir8aFixture::SetUp();
        testing_ui::App();
        // Runs after the base setup, so the rows it removes include any the base fixture may have
        // left.
        ClearWorkRows();
    }
    // Adds a 2013 additional record; "O" marks the original record, which is the one the total
    // reads, and "A" the amended one, which it skips.
    void Additional(const char* emp, const char* recId, const char* fund, const char* oversea)
    {
        AddRow(conn, "IRDX8A", {{"EMPCODE", Txt(emp)}, {"YEAR", Txt("2013")}, {"REC_ID", Txt(recId)},
                                {"FUND_PAID_EMPLOYER", Money(fund)}, {"OVERSEA_CONT_EE", Money(oversea)}});
    }
    // Each cell's text on the page, by the element that printed it.
    static std::map<std::string, std::string> Cells(const report::Document& doc)
    {
        // Keeps only text items. Because names are map keys, an element printed twice keeps its
        // last text.
        std::map<std::string, std::string> out;
        for (const report::PageItem& it : doc.pages.at(0).items)
            if (it.kind == report::PageItem::Kind::Text) out[it.name.toStdString()] = it.text.toStdString();
        return out;
    }
};

TEST_F(GrandTotal, SumsTheRangesCurrentYearRowsLineByLine)
{
    Exec("UPDATE IR8APARA SET BONUS_FROM = '201301', BONUS_TO = '201312' WHERE YEAR = '2013'");
    Exec("UPDATE IR8APARA SET \"1997_BONUS_DECLARED\" = '2013-02-28' WHERE YEAR = '2013'");
    // With E002's row below, the salary line is 48000 + 84000 = 132,000.00. The supplementary
    // row's 111 is not counted there.
    AddWorkRow("E001", "C",
         {{"GROSSWAGE", "48000"}, {"BONUS", "4000"}, {"COMMISSIONAMT", "1000"}, {"TRANSAMT", "2400"},
          {"ENTERAMT", "1200"}, {"OTHERAMT", "600"}, {"VARIANCE", "150.50"}, {"TOTAL", "4200"},
          {"CPFEE", "11440"}, {"FUNDAMT", "12"}});
    AddWorkRow("E002", "C",
         {{"GROSSWAGE", "84000"}, {"BONUS", "30000"}, {"DIRECTORFEE", "20000"}, {"PENSIONAMT", "1234.56"},
          {"GRATUITYAMT", "10000"}, {"GRATUITY1", "5000"}, {"GRATUITY2", "10000"}, {"GRATUITY3", "5000"},
          {"PROFIT", "2500"}, {"VALUEINKIND", "3000"}, {"TOTAL", "16734.56"}, {"CPFEE", "13600"},
          {"VOLEMPEE", "500"}, {"MOSQ", "5"}});
    // The supplementary ("L") row is summed apart: its 6000 bonus and 1200 CPF go to ppDBText3,
    // ppDBText25, PrevYearBonus and PrevYearCpf, not to the current-year lines.
    AddWorkRow("E002", "L", {{"BONUS", "6000"}, {"CPFEE", "1200"}, {"GROSSWAGE", "111"}});
    // E004 and the other user's "U2" row must not change any line; a leak would show as a 999,999
    // or 777,777 jump.
    AddWorkRow("E004", "C", {{"GROSSWAGE", "999999"}});  // outside the range
    AddWorkRow("E001", "C", {{"GROSSWAGE", "777777"}}, {}, "U2");  // another user's build
    // Only E001's original record gives 45.50 for ppDBText20. E003's record is left out because
    // E003 has no work row.
    Additional("E001", "O", "300", "45.50");
    Additional("E001", "A", "999", "999");   // the amended record is not the form's
    Additional("E002", "O", "200", "0");
    Additional("E003", "O", "5000", "70");   // in the range, but no work row

    // The range's two ends are inclusive: E001 and E003 are both in it.
    printing::TFormTotal total(conn, state, {"E001", "E003"});
    const report::Document doc = total.Build();
    ASSERT_EQ(doc.pages.size(), 1u);
    // The report printer's paper.
    EXPECT_EQ(doc.setup.paper,
              report::PageSetup::PaperByName(QString::fromStdString(shell::ReportPaperName(state))));
    const auto cell = Cells(doc);
    // Compulsory CPF (ppDBText19) is the total less the voluntary part: 25,540 − 500 = 25,040.
    // ppDBText25 prints without a thousands separator.
    const std::pair<const char*, const char*> expected[] = {
        {"ppDBText1", "132,000.00"},
        {"ppDBText22", "Bonus for period 201301 to 201312 : "},
        {"ppDBText2", "34,000.00"},
        {"ppDBText23", "Previous Year's Bonus declared on 28/02/2013 : "},
        {"ppDBText3", "6,000.00"},
        {"ppDBText25", "1200.00"},
        {"ppDBText4", "20,000.00"},
        {"ppDBText5", "1,000.00"},
        {"ppDBText6", "1,234.56"},
        {"ppDBText7", "2,400.00"},
        {"ppDBText8", "1,200.00"},
        {"ppDBText9", "600.00"},
        {"ppDBText10", "10,000.00"},
        {"ppDBTextGRATUITY1", "5,000.00"},
        {"ppDBTextGRATUITY2", "10,000.00"},
        {"ppDBTextGRATUITY3", "5,000.00"},
        {"ppDBTextGRATUITY4", "0.00"},
        {"ppDBTextGRATUITY5", "0.00"},
        {"ppDBText11", "0.00"},
        {"ppDBText12", "500.00"},      // 300 + 200: original records of employees with a work row
        {"ppDBText13", "150.50"},
        {"ppDBText14", "2,500.00"},
        {"ppDBText15", "3,000.00"},
        {"ppDBText16", "20,934.56"},   // 4200 + 16734.56
        {"ppDBText17", "25,540.00"},   // 11440 + 13600 + 500 voluntary
        {"ppDBText18", "500.00"},
        {"ppDBText19", "25,040.00"},
        {"ppDBText20", "45.50"},
        {"ppDBText21", "17.00"},       // 12 + 0 funds, 0 + 5 mosque
        {"ppLabel1", "GRAND TOTAL FOR THE COMPANY"},
        {"ppDBText1Caption", "Gross Salary, Fees, Leave pay etc.        : "},
    };
    // at() throws for a missing element, so an element that was never printed fails the test
    // instead of comparing as empty.
    for (const auto& [name, text] : expected) EXPECT_EQ(cell.at(name), text) << name;
    EXPECT_EQ(total.PrevYearBonus, core::Currency::Parse("6000"));
    EXPECT_EQ(total.PrevYearCpf, core::Currency::Parse("1200"));
    EXPECT_TRUE(doc.pages[0].ItemsNamed("ppDBText1").at(0)->font.family == "Times New Roman");
    EXPECT_EQ(doc.pages[0].ItemsNamed("ppDBTextGRATUITY1Caption").at(0)->font.family, "Arial");

    // The same figures in the PDF a reader sees.
    testing_db::TempDir out;
    report::WritePdf(doc, QString::fromStdString(out.path() + "/total.pdf"));
    // Needs pdftotext on the PATH. -layout keeps each caption on the same text line as its amount,
    // which the search below depends on.
    ASSERT_EQ(std::system(("pdftotext -layout " + out.path() + "/total.pdf " + out.path() + "/total.txt").c_str()), 0);
    std::ifstream in(out.path() + "/total.txt");
    std::string line, gross, funds;
    // If a caption appears more than once, the last line that holds it is the one checked.
    while (std::getline(in, line)) {
        if (line.find("Gross Salary") != std::string::npos) gross = line;
        if (line.find("MOSQ / COMM CHEST") != std::string::npos) funds = line;
    }
    EXPECT_NE(gross.find("132,000.00"), std::string::npos) << gross;
    EXPECT_NE(funds.find("17.00"), std::string::npos) << funds;
}

// The single rule over the compulsory CPF amount sits in the gap between the
// voluntary amount's line and the compulsory amount's: it touches neither.
TEST_F(GrandTotal, TheRuleOverTheCompulsoryCpfTouchesNoDigit)
{
    // A single row, so the compulsory amount is just its CPFEE of 9600, and the voluntary 500 goes
    // to ppDBText18.
    AddWorkRow("E001", "C", {{"GROSSWAGE", "48000"}, {"CPFEE", "9600"}, {"VOLEMPEE", "500"}});
    printing::TFormTotal total(conn, state, {"E001", "E003"});
    const report::Document doc = total.Build();
    ASSERT_EQ(doc.pages.size(), 1u);
    // These pointers point into doc's items and stay valid only while doc is alive.
    const report::PageItem *rule = nullptr, *above = nullptr, *below = nullptr;
    for (const report::PageItem& it : doc.pages[0].items) {
        if (it.name == "ppLine1") rule = &it;
        if (it.name == "ppDBText18") above = &it;
        if (it.name == "ppDBText19") below = &it;
    }
    ASSERT_TRUE(rule && above && below);
    EXPECT_EQ(below->text, "9,600.00");
    // The text is painted from the top of its box, one line high.
    const double aboveBottom = above->rect.top() + report::LineHeightMm(above->font);
    // The rule must lie strictly below the voluntary line's text and above the top of the
    // compulsory amount's box.
    EXPECT_GT(rule->rect.top(), aboveBottom);
    EXPECT_LT(rule->rect.top(), below->rect.top());
    // Over the amount's column.
    EXPECT_LE(rule->rect.left(), below->rect.right() - report::TextWidthMm(below->font, below->text));
}

TEST_F(GrandTotal, BlankCellsWhereNothingWasPaid)
{
    // A bonus period is set, yet the caption at 262 stays blank because no bonus was paid.
    Exec("UPDATE IR8APARA SET BONUS_FROM = '201301', BONUS_TO = '201312' WHERE YEAR = '2013'");
    AddWorkRow("E003", "C", {{"GROSSWAGE", "100"}});
    printing::TFormTotal total(conn, state, {"E003", "E003"});
    const auto cell = Cells(total.Build());
    EXPECT_EQ(cell.at("ppDBText22"), "Bonus for period  to  : ");          // no bonus: no period
    EXPECT_EQ(cell.at("ppDBText23"), "Previous Year's Bonus declared on  : ");
    EXPECT_EQ(cell.at("ppDBText3"), "0.00");
    EXPECT_EQ(cell.at("ppDBText25"), "0.00");
    // With nothing to sum, the "#,###.00" format gives ".00", while the other cells give "0.00".
    EXPECT_EQ(cell.at("ppDBText17"), ".00");                                // "#,###.00" of nothing
    EXPECT_EQ(cell.at("ppDBText12"), "0.00");                               // no additional record
    EXPECT_EQ(cell.at("ppDBText20"), "0.00");
}

TEST_F(GrandTotal, ASelectionWithoutCurrentYearRowsPrintsNoBand)
{
    // Only a supplementary row is in range, so there is no current-year row and no grand total
    // band.
    AddWorkRow("E002", "L", {{"BONUS", "6000"}});
    printing::TFormTotal total(conn, state, {"E001", "E009"});
    EXPECT_FALSE(total.HasCurrentYear());
    const report::Document doc = total.Build();
    // If there are no pages at all, this loop checks nothing and still passes.
    for (const report::Page& p : doc.pages) EXPECT_TRUE(p.ItemsNamed("ppLabel1").empty());
}

TEST_F(GrandTotal, TheQueryFilterNarrowsIt)
{
    AddWorkRow("E001", "C", {{"GROSSWAGE", "1000"}});
    AddWorkRow("E002", "C", {{"GROSSWAGE", "2000"}});
    // The fragment is appended to the selection with its own leading "and". Only E002 is left, so
    // the salary is 2,000.00, not 3,000.00.
    state.QueryFilterSql = " and (EMPLOYEE.EMP_NO = 'E002')";
    printing::TFormTotal total(conn, state, {"E001", "E002"});
    EXPECT_EQ(Cells(total.Build()).at("ppDBText1"), "2,000.00");
}

}  // namespace
