// The customised EA form and the listings of the IR8A work rows (FORM E, the
// Medisave report, the remuneration listing), laid out from hand-made work
// rows through the print step's report choice, with figures and totals
// worked out by hand; and each of them previewed from the print dialog
// through the real event loop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <map>

#include "platform/report/preview.h"
#include "platform/ui/modal.h"
#include "printing/form_ir8a.h"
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

// One printed text and whether its font was struck out; the struck flag is what the NRIC/FIN and
// fund-choice checks read.
struct Cell {
    std::string text;
    bool struck = false;
};
// A page's texts by the element that printed them; an element printing more
// than once on a page (a listing's rows) keeps every text in order.
struct PageCells {
    // Keyed by the element's name, so lookups ignore where on the page a text sits; the vector
    // keeps the print order of an element's repeated texts.
    std::map<std::string, std::vector<Cell>> cells;
    const std::string& operator[](const std::string& name) const
    {
        static const std::string none = "<none>";
        auto it = cells.find(name);
        return it == cells.end() ? none : it->second.front().text;
    }
    // Collects every text the element printed, in print order; an element that never printed gives
    // an empty vector.
    std::vector<std::string> All(const std::string& name) const
    {
        std::vector<std::string> out;
        auto it = cells.find(name);
        if (it != cells.end())
            for (const Cell& c : it->second) out.push_back(c.text);
        return out;
    }
    bool Has(const std::string& name) const { return cells.count(name) != 0; }
    // Reads only the first occurrence, and at() throws std::out_of_range when the element never
    // printed, so call Has first if absence is possible.
    bool Struck(const std::string& name) const { return cells.at(name).front().struck; }
};

// Turns a laid-out document into one PageCells per page, in page order. Only Text items are kept,
// so lines and boxes never reach the expectations.
std::vector<PageCells> Pages(const report::Document& doc)
{
    std::vector<PageCells> out;
    for (const report::Page& p : doc.pages) {
        PageCells c;
        for (const report::PageItem& it : p.items)
            if (it.kind == report::PageItem::Kind::Text)
                c.cells[it.name.toStdString()].push_back({it.text.toStdString(), it.font.strikeOut});
        out.push_back(c);
    }
    return out;
}

class Ir8aListings : public ir8a_test::Ir8aFixture {
protected:
    // Order matters: the base fixture must set up conn and state before the rows are cleared.
    // Clearing the work rows means each test's AddWorkRow calls alone define what the listings
    // print. The E001–E999 range covers every employee number used here, the IR8E heading starts
    // off, and the company name feeds the report headings.
    void SetUp() override
    {
        Ir8aFixture::SetUp();
        testing_ui::App();
        ClearWorkRows();
        choices.range = {"E001", "E999"};
        choices.ir8eHeading.checked = false;
        state.ActiveCompanyName = "Demo Pte Ltd";
    }
    // Adds an EMPLOYEE row with a name, sex and hire date, plus the EMPSERV row for user U1;
    // columns in more are appended after these defaults.
    void Employee(const std::string& no, const std::string& name, std::vector<std::pair<std::string, db::Value>> more = {})
    {
        std::vector<std::pair<std::string, db::Value>> v{{"EMP_NO", Txt(no)}, {"EMP_NAME", Txt(name)},
                                                         {"SEX", Txt("M")}, {"HIRED_DATE", Day(2011, 3, 1)}};
        for (auto& m : more) v.push_back(std::move(m));
        AddRow(conn, "EMPLOYEE", v);
        AddRow(conn, "EMPSERV", {{"EMP_NO", Txt(no)}, {"USERID", Txt("U1")}});
    }
    // Runs the print step on the test's connection, state and choices. A failed print returns an
    // empty Document, so the caller's page-count assertion fails instead of dereferencing an empty
    // optional. The caption check holds for every kind printed here.
    report::Document Print()
    {
        printing::FormContext ctx{conn, state, choices, reporter};
        std::optional<printing::PrintedReport> r = printing::PrintIr8aForm(ctx);
        EXPECT_TRUE(r);
        if (!r) return {};
        EXPECT_EQ(r->previewCaption, "IR8A Report");
        return r->pages.TakeDocument();
    }
    // Every item of every page lies inside the paper's printable area.
    static void ExpectInsideTheMargins(const report::Document& doc)
    {
        // The 0.01 mm widening on each side absorbs floating-point rounding at items laid exactly
        // on the margin.
        const QRectF area = doc.setup.PrintableMm().adjusted(-0.01, -0.01, 0.01, 0.01);
        for (const report::Page& p : doc.pages)
            for (const report::PageItem& it : p.items) {
                // Normalising first makes a rectangle with negative width or height compare by its
                // real edges.
                const QRectF r = it.rect.normalized();
                EXPECT_TRUE(r.left() >= area.left() && r.top() >= area.top() && r.right() <= area.right() &&
                            r.bottom() <= area.bottom())
                    << it.name.toStdString() << " at " << r.x() << ", " << r.y();
            }
    }

    // Shared by Print and PreviewOf-free tests alike; each test sets the kind and boxes before
    // calling Print.
    printing::PrintChoices choices;
};

TEST_F(Ir8aListings, CustomisedEaFormCarriesTheAddressBlockAndTheBonusYear)
{
    // The department code gets a description, so the department cell prints "Accounts" rather than
    // the code.
    AddRow(conn, "CODE", {{"CATEGORY", Txt("DEP")}, {"CODE", Txt("ACC")}, {"DESC", Txt("Accounts")}});
    Exec("UPDATE EMPLOYEE SET NEW_IC = 'S9012345A', ADDR1 = 'Blk 12 Jurong West St 41', ADDR2 = '#05-123',"
         " ADDR3 = 'Singapore', POSTAL_CODE = '640012', DEPARTMENT_CODE = 'ACC' WHERE EMP_NO = 'E004'");
    // ADDR2 is NULL so the page shows the third address line moving up into the second slot.
    Exec("UPDATE EMPLOYEE SET ADDR1 = '9 Orchard Road', ADDR2 = NULL, ADDR3 = 'Singapore', POSTAL_CODE = '238801'"
         " WHERE EMP_NO = 'E002'");
    // The current-year row with VOLEMPER 150 is what brings out the "borne by Employer" line and
    // its 150.00 figure on E004's page.
    AddWorkRow("E004", "C", {{"GROSSWAGE", "30000"}, {"BONUS", "2500"}, {"VOLEMPER", "150"}, {"CPFEE", "6000"}},
               {{"ISMOSQ", "X"}});
    // A second record type for the same employee, which prints as a page of its own marked
    // supplementary.
    AddWorkRow("E004", "L", {{"BONUS", "1000"}, {"CPFEE", "200"}});
    AddWorkRow("E002", "C", {{"GROSSWAGE", "12000"}, {"BONUS", "800"}});
    // E002's directors approved his bonus on a day of their own.
    AddRow(conn, "IRDX8A", {{"EMPCODE", Txt("E002")}, {"YEAR", Txt("2013")}, {"REC_ID", Txt("O")},
                            {"DIRECTOR_APPROVAL", Day(2012, 12, 20)}});
    // The print date of the sign-in, which shows as 20/02/2014 on the form.
    state.PrintDate = core::Date::FromYmd(2014, 2, 20);
    choices.reportKind = printing::kind::IR8A;
    choices.customisedEA.checked = true;
    choices.department.checked = true;

    const report::Document doc = Print();
    ExpectInsideTheMargins(doc);
    const std::vector<PageCells> pages = Pages(doc);
    ASSERT_EQ(pages.size(), 3u);  // one page per work row: E002, E004, E004's supplementary

    const PageCells& b = pages[0];
    EXPECT_EQ(b["ppLabel189"], "Demo Pte Ltd");
    EXPECT_EQ(b["ppDBText203"], "Bala Raman (E002)");
    EXPECT_EQ(b["HeaderADDR1"], "9 Orchard Road");
    EXPECT_EQ(b["pdbtxtADDR1"], "Singapore (238801)");  // no second line: the third moves up
    EXPECT_EQ(b["pdbtxtADDR2"], "");
    EXPECT_EQ(b["ppDBText215"], "2012");  // the record's approval over the parameters' 2013
    EXPECT_EQ(b["plbl171"], " and/or contractual bonus)");
    EXPECT_EQ(b["plbl252"], "");  // no CPF borne by the employer
    EXPECT_EQ(b["ppDBText241"], "");

    const PageCells& c = pages[1];
    EXPECT_EQ(c["ppDBText203"], "Siti Ahmad (E004)");
    EXPECT_EQ(c["HeaderADDR1"], "Blk 12 Jurong West St 41");
    EXPECT_EQ(c["pdbtxtADDR1"], "#05-123");
    EXPECT_EQ(c["pdbtxtADDR2"], "Singapore (640012)");
    EXPECT_EQ(c["pdbtxtDEPARTMENT_CODE"], "Accounts");
    EXPECT_EQ(c["ppDBText215"], "2013");  // the year's declaration, 29/11/2013
    EXPECT_EQ(c["plbl252"], "Employees Portion of CPF borne by Employer");
    EXPECT_EQ(c["ppDBText241"], "150.00");
    // The Form IR8A's cells under the customised form's names.
    EXPECT_EQ(c["plbl154"], "FORM IR8A");
    EXPECT_EQ(c["plbl245"], "30,000.00");
    EXPECT_EQ(c["ppDBText216"], "2,500.00");
    EXPECT_EQ(c["ppDBText238"], "6,000.00");
    EXPECT_EQ(c["plbl160"], "S9012345A");
    EXPECT_FALSE(c.Struck("plbl246"));  // *NRIC
    EXPECT_TRUE(c.Struck("plbl247"));   // FIN
    EXPECT_FALSE(c.Struck("plbl254"));  // Mendaki
    EXPECT_TRUE(c.Struck("plbl207"));   // Community Chest
    EXPECT_TRUE(c.Has("ppLabel68"));    // the computer-generated note
    EXPECT_EQ(c["ppSystemVariable10"], "20/02/2014");  // the print date of the sign-in

    const PageCells& l = pages[2];
    EXPECT_EQ(l["plbl241"], "Supplimentary");
    EXPECT_EQ(l["ppDBText215"], "2012");  // last year's declaration, 31/12/2012
    EXPECT_EQ(l["plbl171"], " and/or contractual bonus for servises rendered in  2012)");
    EXPECT_EQ(l["plbl252"], "");

    // The IR8E choice: its heading and title lines, no note; the form's own lines stay.
    choices.ir8eHeading.checked = true;
    // Turning the department box off as well checks that the department cell goes with it on the
    // reprint.
    choices.department.checked = false;
    // Prints again from the same work rows with the new choices; only the boxes differ from the
    // first print.
    const std::vector<PageCells> ir8e = Pages(Print());
    ASSERT_EQ(ir8e.size(), 3u);
    EXPECT_EQ(ir8e[1]["plbl154"], "FORM IR8E");
    EXPECT_EQ(ir8e[1]["ppLabel66"],
              "The income and deductions printed on this statement are NOT REQUIRED to be reported in your tax form.");
    EXPECT_EQ(ir8e[1]["ppLabel67"],
              "It will be automatically included in your Income Tax Notice of Assessment.  This statement is for "
              "your retention");
    EXPECT_FALSE(ir8e[1].Has("ppLabel68"));
    EXPECT_FALSE(ir8e[1].Has("ppLabelIR8E"));
    // These lines belong to the form itself and must survive the IR8E heading.
    for (const char* kept : {"ppLabel4", "ppLabel91", "ppLabel92", "ppLabel305"})
        EXPECT_TRUE(ir8e[1].Has(kept)) << kept;
    EXPECT_FALSE(ir8e[1].Has("pdbtxtDEPARTMENT_CODE"));
}

// Where a text is painted: from its box's aligned edge, as wide as the text
// in its font and one line high.
QRectF Ink(const report::PageItem& it)
{
    // The width comes from the font's metrics for this exact text, not from the box, so a text
    // wider than its box shows up as ink outside it.
    const double w = report::TextWidthMm(it.font, it.text), h = report::LineHeightMm(it.font);
    const QRectF& r = it.rect;
    // For example, a right-aligned text 20 mm wide in a box whose right edge is at 100 mm starts
    // at 80; centred in a box centred at 50 mm it starts at 40.
    const double x = it.align == report::Align::Right    ? r.right() - w
                     : it.align == report::Align::Center ? r.center().x() - w / 2
                                                         : r.left();
    return {x, r.top(), w, h};
}

// Prints one work row whose every field is filled to its longest in each of the four layouts, then
// checks each text's ink against the page and against every other text.
TEST_F(Ir8aListings, NoTextOfEitherFormRunsOffThePageOrIntoAnother)
{
    // Every cell as full as the columns let it be.
    // Every cell as full as its column lets it be (names and addresses of
    // 40 characters, descriptions of 30).
    Exec("UPDATE EMPLOYEE SET EMP_NAME = 'MUHAMMAD HAFIZ BIN ABDUL RAHMAN SULAIMANN', NEW_IC = 'S8812345Z',"
         " ADDR1 = 'BLK 123A COMPASSVALE STREET 12 SENGKANG', ADDR2 = '#12-345 SENGKANG RESIDENCES TOWER WEST',"
         " ADDR3 = 'SINGAPORE NORTH EAST DISTRICT MAILROOM', POSTAL_CODE = '54112345', NATIONAL_CODE = 'XX',"
         " DEPARTMENT_CODE = 'ACC' WHERE EMP_NO = 'E005'");
    // The occupation code gets a 30-character description below, like the nationality and
    // department codes.
    Exec("UPDATE EMPSERV SET OCCUPATION = 'OC' WHERE EMP_NO = 'E005'");
    Exec("UPDATE PAYPARA1 SET COMPANY = 'DEMO ENGINEERING AND PRECISION TOOLS PTE', CADDR1 = 'NO 12 INTERNATIONAL"
         " BUSINESS PARK UNIT', CADDR2 = '#05-01 THE SYNERGY BUILDING WEST WING', CADDR3 = 'SINGAPORE',"
         " CPOSTAL_CODE = '609917'");
    AddRow(conn, "CODE", {{"CATEGORY", Txt("NAT")}, {"CODE", Txt("XX")}, {"DESC", Txt("UNITED KINGDOM OF GREAT BRITAIN")}});
    AddRow(conn, "CODE", {{"CATEGORY", Txt("OCU")}, {"CODE", Txt("OC")}, {"DESC", Txt("SENIOR MECHANICAL ENGINEER ABC")}});
    Exec("UPDATE IR8APARA SET COMM_PAYMENT = 'O', COMM_PERIOD1 = '201301', COMM_PERIOD2 = '201312' WHERE YEAR = '2013'");
    Exec("UPDATE EMPSERV SET LEN_OF_SVS_YRS = 12.75 WHERE EMP_NO = 'E005'");
    // Every amount is set to the same large figure, so each amount cell carries its widest text.
    std::vector<std::pair<std::string, std::string>> amounts;
    for (const char* col : {"GROSSWAGE", "BONUS", "DIRECTORFEE", "TRANSAMT", "ENTERAMT", "OTHERAMT", "COMMISSIONAMT",
                            "PENSIONAMT", "GRATUITYAMT", "GRATUITY1", "GRATUITY2", "GRATUITY3", "GRATUITY4",
                            "GRATUITY5", "RETIREAMT", "VARIANCE", "PROFIT", "VALUEINKIND", "TOTAL", "CPFEE",
                            "FUNDAMT", "MOSQ", "VOLEMPER", "OTHER_FUND"})
        amounts.emplace_back(col, "9876543.21");
    // The one negative amount puts a minus sign into its cell as well.
    amounts.emplace_back("NSPAMT", "-98765.43");
    // Besides the amounts, the row carries the ISCDAC flag and the BATCH_IND value.
    AddWorkRow("E005", "C", amounts, {{"ISCDAC", "X"}, {"BATCH_IND", "A"}});
    AddRow(conn, "IRDX8A", {{"EMPCODE", Txt("E005")}, {"YEAR", Txt("2013")}, {"REC_ID", Txt("O")},
                            {"RETRENCH_APPROVED", Txt("Y")}, {"RETRENCH_APPR_DATE", Day(2013, 7, 1)},
                            {"GRATUITY_REMARK", Txt("RETRENCHMENT ON CLOSURE OF THE JURONG PLANT")},
                            {"REMARK", Txt("CONTRIBUTIONS TO THE OVERSEAS PROVIDENT FUND OF THE PARENT")},
                            {"FUND_DESC", Txt("OVERSEAS STAFF PROVIDENT FUND")}, {"ACCRUED_1", Money("9876543.21")},
                            {"ACCRUED_2", Money("9876543.21")}, {"FUND_PAID_EMPLOYER", Money("9876543.21")},
                            {"INC_BORNE_ER", Money("9876543.21")}, {"INC_BORNE_EE", Money("9876543.21")},
                            {"LUMPSUM_DESC1", Txt("TWO MONTHS FOR EACH YEAR OF SERVICE")},
                            {"LUMPSUM_DESC2", Txt("CAPPED AT TWENTY FOUR MONTHS")}});
    AddRow(conn, "CODE", {{"CATEGORY", Txt("DEP")}, {"CODE", Txt("ACC")}, {"DESC", Txt("ACCOUNTS AND FINANCE DEPARTMENT")}});
    choices.employeeNumber.checked = true;
    choices.postalCode.checked = true;
    choices.department.checked = true;
    state.PrintDate = core::Date::FromYmd(2014, 2, 20);

    // Each of the four combinations of customised form and IR8E heading, traced separately on
    // failure.
    for (const bool custom : {false, true})
        for (const bool ir8e : {false, true}) {
            SCOPED_TRACE(std::string(custom ? "customised" : "Form IR8A") + (ir8e ? ", IR8E" : ""));
            choices.customisedEA.checked = custom;
            choices.ir8eHeading.checked = ir8e;
            choices.reportKind = printing::kind::IR8A;
            const report::Document doc = Print();
            // One work row gives one page in each layout.
            ASSERT_EQ(doc.pages.size(), 1u);
            const QRectF area = doc.setup.PrintableMm();
            std::vector<const report::PageItem*> texts;
            for (const report::PageItem& it : doc.pages[0].items)
                if (it.kind == report::PageItem::Kind::Text && !it.text.trimmed().isEmpty()) texts.push_back(&it);
            for (const report::PageItem* t : texts) {
                const QRectF ink = Ink(*t);
                // Only the left, right and bottom edges are checked; a text's top is not.
                EXPECT_TRUE(ink.left() >= area.left() - 0.01 && ink.right() <= area.right() + 0.01 &&
                            ink.bottom() <= area.bottom() + 0.01)
                    << t->name.toStdString() << " \"" << t->text.toStdString() << "\" runs off the page";
            }
            // Every pair is compared once. An overlap counts only when it is over 0.2 mm wide and
            // 0.5 mm high, so touching edges and rounding do not fail the test.
            for (size_t i = 0; i < texts.size(); ++i)
                for (size_t j = i + 1; j < texts.size(); ++j) {
                    const QRectF a = Ink(*texts[i]), b = Ink(*texts[j]);
                    EXPECT_FALSE(a.intersected(b).width() > 0.2 && a.intersected(b).height() > 0.5)
                        << texts[i]->name.toStdString() << " \"" << texts[i]->text.toStdString() << "\" and "
                        << texts[j]->name.toStdString() << " \"" << texts[j]->text.toStdString() << "\" overlap";
                }
        }
}

TEST_F(Ir8aListings, FormEOverFortyFiveRowsRunsToTwoPagesAndTheGrandTotal)
{
    // 44 current-year rows in number order, the k-th with a gross of k
    // thousand and CPF of 10k, and one supplementary row.
    std::vector<std::string> emps;
    // E001 to E012, zero-padded to three digits by arg (1 gives "E001"); these are not created
    // with Employee here, unlike the 32 workers below, making 44 in all.
    for (int i = 1; i <= 12; ++i) emps.push_back(QString("E%1").arg(i, 3, 10, QChar('0')).toStdString());
    for (int i = 101; i <= 132; ++i) {
        emps.push_back("E" + std::to_string(i));
        Employee(emps.back(), "Worker " + std::to_string(i));
    }
    // The k-th row has a gross of 1000·k and CPF of 10·k; for example emps[39] (k = 40) is E128,
    // with 40,000 and 400.
    for (size_t k = 1; k <= emps.size(); ++k)
        AddWorkRow(emps[k - 1].c_str(), "C", {{"GROSSWAGE", std::to_string(1000 * k)}, {"CPFEE", std::to_string(10 * k)}});
    // The 45th row, supplementary, with no gross, printed as "0".
    AddWorkRow("E004", "L", {{"BONUS", "1000"}, {"CPFEE", "500"}});
    Exec("UPDATE EMPLOYEE SET NEW_IC = 'S1234567D' WHERE EMP_NO = 'E001'");
    // E002 has no tax, pass or fund number, so the passport number prints in both identity
    // columns.
    Exec("UPDATE EMPLOYEE SET NEW_IC = 'G7654321N', INCOME_TAX_AC_NO = NULL, EMP_PASS_AC_NO = NULL,"
         " PASSPORT_NO = 'K1122334', FUND_AC_NO = NULL WHERE EMP_NO = 'E002'");
    choices.reportKind = printing::kind::FormE;
    choices.currentYearOnly.checked = true;  // FORM E takes every record type whatever the box says

    const report::Document doc = Print();
    // This run prints on Letter, landscape, unlike the remuneration fixture's FORM E below, which
    // runs with MultiCompany set and prints on A4.
    EXPECT_EQ(doc.setup.paper, QPageSize::Letter);
    EXPECT_TRUE(doc.setup.landscape);
    ExpectInsideTheMargins(doc);
    const std::vector<PageCells> pages = Pages(doc);
    ASSERT_EQ(pages.size(), 2u);
    // 40 rows fit on a page, so 45 rows give 40 on the first page and 5 on the second.
    const std::vector<std::string> first = pages[0].All("SEQNO"), second = pages[1].All("SEQNO");
    ASSERT_EQ(first.size(), 40u);
    ASSERT_EQ(second.size(), 5u);
    EXPECT_EQ(first.front(), "1");
    EXPECT_EQ(second.back(), "45");
    EXPECT_EQ(pages[0]["ppLabel118"], "Demo Pte Ltd");
    EXPECT_EQ(pages[0]["ppSystemVariableFormE2"], "1 of 2");
    EXPECT_EQ(pages[1]["ppSystemVariableFormE2"], "2 of 2");
    // The record-type groups: the current year's heading again on page 2,
    // then the supplementary row's.
    EXPECT_EQ(pages[0].All("ppDBText42"), std::vector<std::string>{"SINGAPOREAN CITIZEN INCLUDING PERMANENT RESIDENT"});
    EXPECT_EQ(pages[1].All("ppDBText42").size(), 2u);
    EXPECT_EQ(pages[0].All("EMP_NO").front(), "E001");
    EXPECT_EQ(pages[0].All("ppLabel112").front(), "S1234567D");
    EXPECT_EQ(pages[0].All("ppLabel112")[1], "K1122334");  // no tax or pass number: the passport
    EXPECT_EQ(pages[0].All("ppLabel113")[1], "K1122334");
    // Index 39 is the 40th row, k = 40, so 1000 × 40.
    EXPECT_EQ(pages[0].All("GROSSWAGE")[39], "40,000");
    EXPECT_EQ(pages[0].All("CPFEE")[39], "400 ");
    EXPECT_EQ(pages[1].All("EMP_NO").back(), "E004");  // the supplementary row last
    EXPECT_EQ(pages[1].All("GROSSWAGE").back(), "0");
    // 1000 x (1 + ... + 44) = 990,000; 10 x 990 + 500 = 10,400.
    EXPECT_FALSE(pages[0].Has("ppDBCalcGross"));
    EXPECT_EQ(pages[1]["ppLabelGrandTotal"], "Grand Total");
    EXPECT_EQ(pages[1]["ppDBCalcGross"], "990,000");
    EXPECT_EQ(pages[1]["ppDBCalcCpf"], "10,400");
}

TEST_F(Ir8aListings, MedisaveReportListsTheFourFiguresWithTheirTotals)
{
    // The Medisave figures print with three decimals and without a leading zero: 0.5 shows as
    // ".500", 0 as ".000".
    AddWorkRow("E001", "C", {{"VARIANCE", "1234.5"}, {"VOLEMPER", "600"}, {"FOOD", "12.25"}, {"LEAVEPAY", "0"}});
    AddWorkRow("E003", "C", {{"VARIANCE", "100"}, {"VOLEMPER", "0.5"}, {"FOOD", "0"}, {"LEAVEPAY", "75"}});
    choices.reportKind = printing::kind::Medisave;
    const report::Document doc = Print();
    EXPECT_EQ(doc.setup.paper, QPageSize::Letter);
    EXPECT_FALSE(doc.setup.landscape);
    const std::vector<PageCells> pages = Pages(doc);
    ASSERT_EQ(pages.size(), 1u);
    const PageCells& p = pages[0];
    EXPECT_EQ(p["ppLabel137"], "Demo Pte Ltd");
    EXPECT_EQ(p.All("EMP_NO"), (std::vector<std::string>{"E001", "E003"}));
    EXPECT_EQ(p.All("VARIANCE"), (std::vector<std::string>{"1,234.500", "100.000"}));
    EXPECT_EQ(p.All("VOLEMPER"), (std::vector<std::string>{"600.000", ".500"}));
    EXPECT_EQ(p.All("FOOD"), (std::vector<std::string>{"12.250", ".000"}));
    // Column totals over the two rows: 1234.5 + 100, 600 + 0.5, 12.25 + 0 and 0 + 75.
    EXPECT_EQ(p["ppDBCalcMedisave1"], "1,334.500");
    EXPECT_EQ(p["ppDBCalcMedisave2"], "600.500");
    EXPECT_EQ(p["ppDBCalcMedisave3"], "12.250");
    EXPECT_EQ(p["ppDBCalcMedisave4"], "75.000");
}

// Two companies and two departments: E001 and E002 in SV/Operations, E003 in HQ/Accounts, E004 in
// HQ/Operations with an extra supplementary row, five work rows in all.
class Ir8aRemuneration : public Ir8aListings {
protected:
    void SetUp() override
    {
        Ir8aListings::SetUp();
        AddRow(conn, "CODE", {{"CATEGORY", Txt("COM")}, {"CODE", Txt("HQ")}, {"DESC", Txt("Demo Head Office")}});
        AddRow(conn, "CODE", {{"CATEGORY", Txt("COM")}, {"CODE", Txt("SV")}, {"DESC", Txt("Demo Services")}});
        AddRow(conn, "CODE", {{"CATEGORY", Txt("DEP")}, {"CODE", Txt("ACC")}, {"DESC", Txt("Accounts")}});
        AddRow(conn, "CODE", {{"CATEGORY", Txt("DEP")}, {"CODE", Txt("OPS")}, {"DESC", Txt("Operations")}});
        Exec("UPDATE EMPLOYEE SET COMPANY_CODE = 'SV', DEPARTMENT_CODE = 'OPS' WHERE EMP_NO IN ('E001', 'E002')");
        Exec("UPDATE EMPLOYEE SET COMPANY_CODE = 'HQ', DEPARTMENT_CODE = 'ACC' WHERE EMP_NO = 'E003'");
        Exec("UPDATE EMPLOYEE SET COMPANY_CODE = 'HQ', DEPARTMENT_CODE = 'OPS' WHERE EMP_NO = 'E004'");
        AddWorkRow("E001", "C", {{"GROSSWAGE", "1000"}, {"NSPAMT", "-20"}, {"MOSQ", "2"}});
        AddWorkRow("E002", "C", {{"GROSSWAGE", "2000.5"}, {"TOTAL", "300"}});
        AddWorkRow("E003", "C", {{"GROSSWAGE", "4000"}, {"BONUS", "400"}, {"CPFEE", "800"}});
        AddWorkRow("E004", "C", {{"GROSSWAGE", "8000"}, {"CPFEE", "1600"}});
        AddWorkRow("E004", "L", {{"BONUS", "500"}, {"CPFEE", "100"}});
    }
};

TEST_F(Ir8aRemuneration, FormEOfSubCompaniesPutsEachCompanyOnAPageOfItsOwn)
{
    // With sub-companies on, FORM E breaks by company; the same rows without it are printed by the
    // checking kind below.
    state.MultiCompany = true;
    choices.reportKind = printing::kind::FormE;
    const report::Document doc = Print();
    EXPECT_EQ(doc.setup.paper, QPageSize::A4);
    EXPECT_TRUE(doc.setup.landscape);
    ExpectInsideTheMargins(doc);
    const std::vector<PageCells> pages = Pages(doc);
    ASSERT_EQ(pages.size(), 2u);

    const PageCells& hq = pages[0];  // HQ sorts before SV
    EXPECT_EQ(hq.All("ppDBText70"), std::vector<std::string>{"Demo Head Office"});
    EXPECT_EQ(hq.All("ppDBText85"), (std::vector<std::string>{"Accounts", "Operations"}));
    // E004 has two work rows but one employee heading; the gross column below shows both.
    EXPECT_EQ(hq.All("EMP_NO"), (std::vector<std::string>{"E003", "E004"}));  // one heading per employee
    EXPECT_EQ(hq.All("SEQNO"), (std::vector<std::string>{"1", "2"}));
    // E003's 4000, E004's current-year 8000 and E004's supplementary row with no gross.
    EXPECT_EQ(hq.All("GROSSWAGE"), (std::vector<std::string>{"4000.00", "8000.00", "0.00"}));
    EXPECT_EQ(hq["CompanyTotalGROSSWAGE"], "12000.00");
    // Bonus 400 + 500 = 900; CPF 800 + 1600 + 100 = 2500, all within HQ.
    EXPECT_EQ(hq["CompanyTotalBONUS"], "900.00");
    EXPECT_EQ(hq["CompanyTotalCPFEE"], "2500.00");
    EXPECT_FALSE(hq.Has("GrandTotalGROSSWAGE"));

    const PageCells& sv = pages[1];
    EXPECT_EQ(sv.All("ppDBText70"), std::vector<std::string>{"Demo Services"});
    EXPECT_EQ(sv.All("ppDBText85"), std::vector<std::string>{"Operations"});
    // The sequence numbers continue from the previous company's page rather than restarting.
    EXPECT_EQ(sv.All("SEQNO"), (std::vector<std::string>{"3", "4"}));
    EXPECT_EQ(sv.All("NSPAMT").front(), "-20.00");
    // E001's 1000 plus E002's 2000.5.
    EXPECT_EQ(sv["CompanyTotalGROSSWAGE"], "3000.50");
    EXPECT_EQ(sv["CompanyTotalTOTAL"], "300.00");
    // 4000 + 8000 + 1000 + 2000.50; 800 + 1600 + 100.
    EXPECT_EQ(sv["GrandTotalGROSSWAGE"], "15000.50");
    EXPECT_EQ(sv["GrandTotalCPFEE"], "2500.00");
    // The only MOSQ figure is E001's 2.
    EXPECT_EQ(sv["GrandTotalMOSQ"], "2.00");
}

TEST_F(Ir8aRemuneration, ALargeCompanysTotalsStayInTheirColumns)
{
    // Two employees' rows of 999,999,999.99 in every amount: totals of
    // thirteen characters ("1999999999.98").
    Exec("DELETE FROM IR8AR");
    for (const char* emp : {"E001", "E002"}) {
        std::vector<std::pair<std::string, std::string>> amounts;
        for (const char* col : {"GROSSWAGE", "BONUS", "COMMISSIONAMT", "DIRECTORFEE", "TRANSAMT", "ENTERAMT",
                                "OTHERAMT", "PENSIONAMT", "GRATUITYAMT", "RETIREAMT", "VALUEINKIND", "VARIANCE",
                                "PROFIT", "TOTAL", "CPFEE", "FUNDAMT", "MOSQ", "NSPAMT"})
            amounts.emplace_back(col, "999999999.99");
        AddWorkRow(emp, "C", amounts);
    }
    choices.reportKind = printing::kind::Ir8aLandscape;
    const report::Document doc = Print();
    ASSERT_EQ(doc.pages.size(), 1u);
    std::vector<QRectF> totals;
    for (const report::PageItem& it : doc.pages[0].items)
        if (it.name.startsWith("GrandTotal") && it.kind == report::PageItem::Kind::Text) {
            EXPECT_EQ(it.text, "1999999999.98");
            const double w = report::TextWidthMm(it.font, it.text);
            // Totals are right-aligned, so their ink is measured back from the box's right edge;
            // the height of 1 plays no part in the checks.
            totals.push_back({it.rect.right() - w, it.rect.top(), w, 1});
        }
    // One grand total per amount column, matching the 18 columns filled above.
    ASSERT_EQ(totals.size(), 18u);
    EXPECT_GE(totals.front().left(), doc.setup.PrintableMm().left());
    // Each total's ink ends strictly before the next one's begins, taken in print order, so no two
    // wide totals touch.
    for (size_t i = 1; i < totals.size(); ++i) EXPECT_LT(totals[i - 1].right(), totals[i].left()) << i;
}

TEST_F(Ir8aRemuneration, TheCheckingKindNeverBreaksByCompany)
{
    state.MultiCompany = true;  // makes no difference to this kind
    choices.reportKind = printing::kind::Ir8aLandscape;
    const std::vector<PageCells> pages = Pages(Print());
    ASSERT_EQ(pages.size(), 1u);
    const PageCells& p = pages[0];
    EXPECT_FALSE(p.Has("ppDBText70"));
    EXPECT_FALSE(p.Has("ppDBText85"));
    // All four employees print in one run, with no company or department headings between them.
    EXPECT_EQ(p.All("EMP_NO"), (std::vector<std::string>{"E001", "E002", "E003", "E004"}));
    // The one company total covers the whole listing, as the grand total does.
    EXPECT_EQ(p.All("CompanyTotalGROSSWAGE"), std::vector<std::string>{"15000.50"});
    // 4000 + 8000 + 1000 + 2000.50, the same sum as FORM E's grand total.
    EXPECT_EQ(p["GrandTotalGROSSWAGE"], "15000.50");
    EXPECT_EQ(p["GrandTotalBONUS"], "900.00");
}

// The listings and the customised form from the print dialog, by hand: the
// dialog builds the work rows, the user previews, looks and closes.
class Ir8aListingsByHand : public ir8a_test::Ir8aFixture {
protected:
    void SetUp() override
    {
        Ir8aFixture::SetUp();
        testing_ui::App();
        // The real check boxes are needed, since the customised preview ticks chkCustomEA by
        // clicking it.
        installed.reset();  // the real boxes
        // Registers the IR8A forms so the dialogs can lay out their reports.
        printing::RegisterIr8aForms();
    }
    // Previews the kind from its dialog; returns the preview's text.
    QString PreviewOf(int kind, const QString& dialogTitle, bool customised = false)
    {
        // Filled in by the preview step with the preview window's text.
        QString shown;
        // Null until the dialog is created below; the steps' lambdas capture it by reference, so
        // they see it once set. The steps are scripted first because ShowModal blocks until the
        // dialog closes.
        TQrFormMenu* dialog = nullptr;  // the dialog once it exists
        testing_ui::RealUser user;
        if (customised) {
            // F10 shows the customised form's box; the user ticks it.
            user.PressKey(dialogTitle, Qt::Key_F10)
                .When([&dialog] {  // the box shown and laid out below the others
                    return dialog && dialog->chkCustomEA->isVisible() &&
                           dialog->chkCustomEA->geometry().top() > dialog->chkYRS->geometry().bottom();
                })
                .ClickAt(dialogTitle, [&dialog](QWidget& w) -> std::optional<QPoint> {
                    // On the box's tick square, at its left end.
                    QCheckBox* c = dialog->chkCustomEA;
                    // Eight pixels in from the box's left edge at half its height, mapped into the
                    // window's coordinates.
                    return c->mapTo(&w, QPoint(8, c->height() / 2));
                })
                .When([&dialog] { return dialog->chkCustomEA->isChecked(); });
            // Sets the limit after which the scripted user stops waiting on its steps.
            user.GiveUpAfter(20000);
        }
        // Polls every top-level widget for a visible PreviewWindow and takes its whole text before
        // going on.
        user.Click(dialogTitle, "Preview")
            .When([&shown] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* p = qobject_cast<report::PreviewWindow*>(w); p && p->isVisible()) {
                        shown = p->document().Text();
                        return true;
                    }
                return false;
            })
            .PressKey("IR8A Report", Qt::Key_Escape)
            .When([&dialog] { return dialog && !dialog->Busy(); })
            .Click(dialogTitle, "Close");
        auto d = std::make_unique<TQrFormMenu>(conn, state);
        dialog = d.get();
        // The dialog is set up for its kind before it shows.
        printing::SetUpForKind(*d, kind);
        // Runs the event loop until Close; every scripted step happens inside this call.
        ui::ShowModal(*d);
        // The run must have completed and printed, not just been closed.
        EXPECT_TRUE(d->LastRun() && d->LastRun()->result == run::Result::Completed && d->LastRun()->printed);
        // Every scripted step must have been used; Pending names how many remain.
        EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
        return shown;
    }
    report_pages::KeptReportForms kept;
};

// Each preview opens a fresh dialog; the customised form is the one that needs F10 and the tick.
TEST_F(Ir8aListingsByHand, EachListingAndTheCustomisedFormPreviewFromTheirDialogs)
{
    const QString formE = PreviewOf(printing::kind::FormE, "IR8A Form Print Dialog");
    EXPECT_TRUE(formE.contains("RETURN OF EMPLOYEE REMUNERATION")) << formE.toStdString();
    EXPECT_TRUE(formE.contains("Grand Total"));
    EXPECT_TRUE(formE.contains("Siti Ahmad"));
    const QString medisave = PreviewOf(printing::kind::Medisave, "IR8A Form Print Dialog");
    EXPECT_TRUE(medisave.contains("MEDISAVE REPORT")) << medisave.toStdString();
    const QString listing = PreviewOf(printing::kind::Ir8aLandscape, "IR8A Checking Report Print Dialog");
    EXPECT_TRUE(listing.contains("EMPLOYEE REMUNERATION REPORT")) << listing.toStdString();
    EXPECT_TRUE(listing.contains("CESSATION DATE"));
    const QString custom = PreviewOf(printing::kind::IR8A, "IR8A Form Print Dialog", true);
    EXPECT_TRUE(custom.contains("Employee Name(No) :")) << custom.left(400).toStdString();
    EXPECT_TRUE(custom.contains("Siti Ahmad (E004)"));
}

}  // namespace
