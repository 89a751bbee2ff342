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

namespace {

using ir8a_test::AddRow;
using ir8a_test::Day;
using ir8a_test::Money;
using ir8a_test::Txt;

struct Cell {
    std::string text;
    bool struck = false;
};
// A page's texts by the element that printed them; an element printing more
// than once on a page (a listing's rows) keeps every text in order.
struct PageCells {
    std::map<std::string, std::vector<Cell>> cells;
    const std::string& operator[](const std::string& name) const
    {
        static const std::string none = "<none>";
        auto it = cells.find(name);
        return it == cells.end() ? none : it->second.front().text;
    }
    std::vector<std::string> All(const std::string& name) const
    {
        std::vector<std::string> out;
        auto it = cells.find(name);
        if (it != cells.end())
            for (const Cell& c : it->second) out.push_back(c.text);
        return out;
    }
    bool Has(const std::string& name) const { return cells.count(name) != 0; }
    bool Struck(const std::string& name) const { return cells.at(name).front().struck; }
};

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
    void SetUp() override
    {
        Ir8aFixture::SetUp();
        testing_ui::App();
        Exec("DELETE FROM IR8AR");
        Exec("DELETE FROM IRDX8A");
        choices.range = {"E001", "E999"};
        choices.ir8eHeading.checked = false;
        state.ActiveCompanyName = "Demo Pte Ltd";
    }
    void Work(const char* emp, const char* type, std::vector<std::pair<std::string, std::string>> amounts,
              std::vector<std::pair<std::string, const char*>> texts = {})
    {
        std::vector<std::pair<std::string, db::Value>> v{
            {"USERID", Txt("U1")}, {"EMPCODE", Txt(emp)}, {"TYPE", Txt(type)}};
        for (const auto& [col, amount] : amounts) v.emplace_back(col, Money(amount.c_str()));
        for (const auto& [col, text] : texts) v.emplace_back(col, Txt(text));
        AddRow(conn, "IR8AR", v);
    }
    void Employee(const std::string& no, const std::string& name, std::vector<std::pair<std::string, db::Value>> more = {})
    {
        std::vector<std::pair<std::string, db::Value>> v{{"EMP_NO", Txt(no)}, {"EMP_NAME", Txt(name)},
                                                         {"SEX", Txt("M")}, {"HIRED_DATE", Day(2011, 3, 1)}};
        for (auto& m : more) v.push_back(std::move(m));
        AddRow(conn, "EMPLOYEE", v);
        AddRow(conn, "EMPSERV", {{"EMP_NO", Txt(no)}, {"USERID", Txt("U1")}});
    }
    report::Document Print()
    {
        printing::FormContext ctx{conn, state, choices, reporter};
        std::optional<printing::PrintedReport> r = printing::PrintIr8aForm(ctx);
        EXPECT_TRUE(r);
        if (!r) return {};
        EXPECT_EQ(r->previewCaption, "IR8A Report");
        return r->doc;
    }
    // Every item of every page lies inside the paper's printable area.
    static void ExpectInsideTheMargins(const report::Document& doc)
    {
        const QRectF area = doc.setup.PrintableMm().adjusted(-0.01, -0.01, 0.01, 0.01);
        for (const report::Page& p : doc.pages)
            for (const report::PageItem& it : p.items) {
                const QRectF r = it.rect.normalized();
                EXPECT_TRUE(r.left() >= area.left() && r.top() >= area.top() && r.right() <= area.right() &&
                            r.bottom() <= area.bottom())
                    << it.name.toStdString() << " at " << r.x() << ", " << r.y();
            }
    }

    printing::PrintChoices choices;
};

TEST_F(Ir8aListings, CustomisedEaFormCarriesTheAddressBlockAndTheBonusYear)
{
    AddRow(conn, "CODE", {{"CATEGORY", Txt("DEP")}, {"CODE", Txt("ACC")}, {"DESC", Txt("Accounts")}});
    Exec("UPDATE EMPLOYEE SET NEW_IC = 'S9012345A', ADDR1 = 'Blk 12 Jurong West St 41', ADDR2 = '#05-123',"
         " ADDR3 = 'Singapore', POSTAL_CODE = '640012', DEPARTMENT_CODE = 'ACC' WHERE EMP_NO = 'E004'");
    Exec("UPDATE EMPLOYEE SET ADDR1 = '9 Orchard Road', ADDR2 = NULL, ADDR3 = 'Singapore', POSTAL_CODE = '238801'"
         " WHERE EMP_NO = 'E002'");
    Work("E004", "C", {{"GROSSWAGE", "30000"}, {"BONUS", "2500"}, {"VOLEMPER", "150"}, {"CPFEE", "6000"}},
         {{"ISMOSQ", "X"}});
    Work("E004", "L", {{"BONUS", "1000"}, {"CPFEE", "200"}});
    Work("E002", "C", {{"GROSSWAGE", "12000"}, {"BONUS", "800"}});
    // E002's directors approved his bonus on a day of their own.
    AddRow(conn, "IRDX8A", {{"EMPCODE", Txt("E002")}, {"YEAR", Txt("2013")}, {"REC_ID", Txt("O")},
                            {"DIRECTOR_APPROVAL", Day(2012, 12, 20)}});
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
    choices.department.checked = false;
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
    for (const char* kept : {"ppLabel4", "ppLabel91", "ppLabel92", "ppLabel305"})
        EXPECT_TRUE(ir8e[1].Has(kept)) << kept;
    EXPECT_FALSE(ir8e[1].Has("pdbtxtDEPARTMENT_CODE"));
}

TEST_F(Ir8aListings, FormEOverFortyFiveRowsRunsToTwoPagesAndTheGrandTotal)
{
    // 44 current-year rows in number order, the k-th with a gross of k
    // thousand and CPF of 10k, and one supplementary row.
    std::vector<std::string> emps;
    for (int i = 1; i <= 12; ++i) emps.push_back(QString("E%1").arg(i, 3, 10, QChar('0')).toStdString());
    for (int i = 101; i <= 132; ++i) {
        emps.push_back("E" + std::to_string(i));
        Employee(emps.back(), "Worker " + std::to_string(i));
    }
    for (size_t k = 1; k <= emps.size(); ++k)
        Work(emps[k - 1].c_str(), "C", {{"GROSSWAGE", std::to_string(1000 * k)}, {"CPFEE", std::to_string(10 * k)}});
    Work("E004", "L", {{"BONUS", "1000"}, {"CPFEE", "500"}});
    Exec("UPDATE EMPLOYEE SET NEW_IC = 'S1234567D' WHERE EMP_NO = 'E001'");
    Exec("UPDATE EMPLOYEE SET NEW_IC = 'G7654321N', INCOME_TAX_AC_NO = NULL, EMP_PASS_AC_NO = NULL,"
         " PASSPORT_NO = 'K1122334', FUND_AC_NO = NULL WHERE EMP_NO = 'E002'");
    choices.reportKind = printing::kind::FormE;
    choices.currentYearOnly.checked = true;  // FORM E takes every record type whatever the box says

    const report::Document doc = Print();
    EXPECT_EQ(doc.setup.paper, QPageSize::Letter);
    EXPECT_TRUE(doc.setup.landscape);
    ExpectInsideTheMargins(doc);
    const std::vector<PageCells> pages = Pages(doc);
    ASSERT_EQ(pages.size(), 2u);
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
    Work("E001", "C", {{"VARIANCE", "1234.5"}, {"VOLEMPER", "600"}, {"FOOD", "12.25"}, {"LEAVEPAY", "0"}});
    Work("E003", "C", {{"VARIANCE", "100"}, {"VOLEMPER", "0.5"}, {"FOOD", "0"}, {"LEAVEPAY", "75"}});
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
    EXPECT_EQ(p["ppDBCalcMedisave1"], "1,334.500");
    EXPECT_EQ(p["ppDBCalcMedisave2"], "600.500");
    EXPECT_EQ(p["ppDBCalcMedisave3"], "12.250");
    EXPECT_EQ(p["ppDBCalcMedisave4"], "75.000");
}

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
        Work("E001", "C", {{"GROSSWAGE", "1000"}, {"NSPAMT", "-20"}, {"MOSQ", "2"}});
        Work("E002", "C", {{"GROSSWAGE", "2000.5"}, {"TOTAL", "300"}});
        Work("E003", "C", {{"GROSSWAGE", "4000"}, {"BONUS", "400"}, {"CPFEE", "800"}});
        Work("E004", "C", {{"GROSSWAGE", "8000"}, {"CPFEE", "1600"}});
        Work("E004", "L", {{"BONUS", "500"}, {"CPFEE", "100"}});
    }
};

TEST_F(Ir8aRemuneration, FormEOfSubCompaniesPutsEachCompanyOnAPageOfItsOwn)
{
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
    EXPECT_EQ(hq.All("EMP_NO"), (std::vector<std::string>{"E003", "E004"}));  // one heading per employee
    EXPECT_EQ(hq.All("SEQNO"), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(hq.All("GROSSWAGE"), (std::vector<std::string>{"4000.00", "8000.00", "0.00"}));
    EXPECT_EQ(hq["CompanyTotalGROSSWAGE"], "12000.00");
    EXPECT_EQ(hq["CompanyTotalBONUS"], "900.00");
    EXPECT_EQ(hq["CompanyTotalCPFEE"], "2500.00");
    EXPECT_FALSE(hq.Has("GrandTotalGROSSWAGE"));

    const PageCells& sv = pages[1];
    EXPECT_EQ(sv.All("ppDBText70"), std::vector<std::string>{"Demo Services"});
    EXPECT_EQ(sv.All("ppDBText85"), std::vector<std::string>{"Operations"});
    EXPECT_EQ(sv.All("SEQNO"), (std::vector<std::string>{"3", "4"}));
    EXPECT_EQ(sv.All("NSPAMT").front(), "-20.00");
    EXPECT_EQ(sv["CompanyTotalGROSSWAGE"], "3000.50");
    EXPECT_EQ(sv["CompanyTotalTOTAL"], "300.00");
    // 4000 + 8000 + 1000 + 2000.50; 800 + 1600 + 100.
    EXPECT_EQ(sv["GrandTotalGROSSWAGE"], "15000.50");
    EXPECT_EQ(sv["GrandTotalCPFEE"], "2500.00");
    EXPECT_EQ(sv["GrandTotalMOSQ"], "2.00");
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
    EXPECT_EQ(p.All("EMP_NO"), (std::vector<std::string>{"E001", "E002", "E003", "E004"}));
    // The one company total covers the whole listing, as the grand total does.
    EXPECT_EQ(p.All("CompanyTotalGROSSWAGE"), std::vector<std::string>{"15000.50"});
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
        installed.reset();  // the real boxes
        saved = printing::RegisteredReportForms();
        printing::RegisterIr8aForms();
    }
    void TearDown() override
    {
        printing::RegisteredReportForms() = saved;
        Ir8aFixture::TearDown();
    }
    // Previews the kind from its dialog; returns the preview's text.
    QString PreviewOf(int kind, const QString& dialogTitle, bool customised = false)
    {
        QString shown;
        testing_ui::RealUser user;
        if (customised) {
            // F10 shows the customised form's box; the user ticks it.
            user.PressKey(dialogTitle, Qt::Key_F10)
                .When([] {  // the box shown and laid out below the others
                    return QrFormMenu && QrFormMenu->chkCustomEA->isVisible() &&
                           QrFormMenu->chkCustomEA->geometry().top() > QrFormMenu->chkYRS->geometry().bottom();
                })
                .ClickAt(dialogTitle, [](QWidget& w) -> std::optional<QPoint> {
                    // On the box's tick square, at its left end.
                    QCheckBox* c = QrFormMenu->chkCustomEA;
                    return c->mapTo(&w, QPoint(8, c->height() / 2));
                })
                .When([] { return QrFormMenu->chkCustomEA->isChecked(); });
            user.GiveUpAfter(20000);
        }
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
            .When([] { return QrFormMenu && !QrFormMenu->Busy(); })
            .Click(dialogTitle, "Close");
        auto d = std::make_unique<TQrFormMenu>(conn, state);
        QrFormMenu = d.get();
        printing::SetUpForKind(*d, kind);
        ui::ShowModal(*d);
        EXPECT_TRUE(d->LastRun() && d->LastRun()->result == run::Result::Completed && d->LastRun()->printed);
        EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
        QrFormMenu = nullptr;
        return shown;
    }
    printing::ReportForms saved;
};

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
