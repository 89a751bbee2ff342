// Appendix 8A: one employee's page worked out by hand (round-down on and
// off, a leap basis year), who gets a page, the per-employee PDFs stored as
// type "3" (one per employee, his work rows however many), and the print
// dialog's "Appendix 8A" and "E - Appendix 8A" through the real event loop,
// by a user who may write and by one who may only view.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/db/query.h"
#include "platform/ui/modal.h"
#include "platform/ui/progress_window.h"
#include "printing/form_appendix.h"
#include "printing/pdf_run.h"
#include "printing/qr_form_menu.h"
#include "printing/report_forms.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/ir8a_fixture.h"
#include "tests/support/real_user.h"
#include "tests/support/report_pages.h"
#include "tests/support/signin_fixture.h"

namespace {

using ir8a_test::AddRow;
using ir8a_test::Money;
using ir8a_test::Num;
using ir8a_test::Txt;
using report_pages::Cells;
using report_pages::Expect;

// The checked state of each check box of a page, by name.
std::map<std::string, bool> Boxes(const report::Page& page)
{
    // Items of other kinds are skipped; if two check boxes share a name, the later one on the page
    // overwrites the earlier, so each name keeps the state of its last box.
    std::map<std::string, bool> out;
    for (const report::PageItem& it : page.items)
        if (it.kind == report::PageItem::Kind::CheckBox) out[it.name.toStdString()] = it.checked;
    return out;
}

// Fixture with three employees, each a different case: E004 has benefits and two work rows, E002
// has only a residence value in the tests that add one, and E003 gets no page. Tests set choices
// before constructing a form.
class Appendix8A : public ir8a_test::Ir8aFixture {
protected:
    void SetUp() override
    {
        // The base set-up runs first; the deletes and updates below work on the tables and
        // connection it prepares.
        Ir8aFixture::SetUp();
        testing_ui::App();
        // Emptying the work rows and IR8AREC leaves only the rows added here and in WriteBenefits,
        // so page counts and totals depend on these alone.
        ClearWorkRows();
        Exec("DELETE FROM IR8AREC");
        // The PDF run test counts its expected employees over this same range, E001 to E012.
        choices.range = {"E001", "E012"};
        // This number is the one expected in ppDBText1 for E004's page.
        Exec("UPDATE EMPLOYEE SET NEW_IC = 'S9012345A' WHERE EMP_NO = 'E004'");
        // The income tax number is only blanks, so E002's page shows his pass number EP778 as the
        // tax reference.
        Exec("UPDATE EMPLOYEE SET NEW_IC = 'G1234567X', INCOME_TAX_AC_NO = '  ', EMP_PASS_AC_NO = 'EP778' "
             "WHERE EMP_NO = 'E002'");
        // The company address feeds ppLabel136: "Singapore (048616)" by default, and
        // "SingaporePOSTAL CODE (048616)" with the postal code option ticked.
        Exec("UPDATE PAYPARA1 SET CADDR1 = '1 Raffles Place', CADDR3 = 'Singapore', CPOSTAL_CODE = '048616'");
        // E004: a current-year and a supplementary work row, benefits on the first.
        AddWorkRow("E004", "C", {{"VALUEINKIND", "4861"}});
        // A second work row of type "L"; the tests expect it to add no second page for E004.
        AddWorkRow("E004", "L", {{"BONUS", "1000"}});
        // E002: no value in kind on his work row, but a residence value.
        AddWorkRow("E002", "C", {{"GROSSWAGE", "2000"}});
        // E003: neither: no page.
        AddWorkRow("E003", "C", {{"GROSSWAGE", "3000"}});
    }

    // E004's benefits of the year, worked out in BenefitsOfOneEmployee.
    void WriteBenefits(const std::string& year)
    {
        // Every row is written under REC_ID "O" and the given year, so a case can write the same
        // benefits under a basis year that has no company or IR8A parameters.
        AddRow(conn, "IRDX8A",
               {{"EMPCODE", Txt("E004")}, {"YEAR", Txt(year)}, {"REC_ID", Txt("O")},
                {"ADDR1", Txt("18 Nassim Road")}, {"ADDR2", Txt("#07-02")}, {"ADDR3", Txt("Singapore")},
                {"POSTAL", Txt("258386")}, {"NO_OF_DAY", Money("200")},
                {"RESIDENCE_VALUE", Money("1234.99")}, {"AV/RENT_EMPLOYER", Money("13200")},
                {"AV/RENT_EMPLOYEE", Money("100.40")}, {"AVRENT_EMPLOYEE1", Money("100.40")},
                {"PUBLICUTILITIES", Money("10.60")}, {"TEL", Money("10.60")}, {"DRIVER", Money("100.50")},
                {"UPKEEP", Money("35.25")}, {"TOTAL_BENEFIT", Money("20.40")},
                {"PERSONSELF", Num(1)}, {"DAYSELF", Num(0)}, {"VALUESELF", Money("500.55")},
                {"PERSONL3YEAROLD", Num(1)}, {"DAYL3YEAROLD", Num(0)}, {"VALUEL3YEAROLD", Money("12.75")},
                {"PERSON3TO7YEAROLD", Num(1)}, {"DAY3TO7YEAROLD", Num(30)}, {"VALUE3TO7YEAROLD", Money("12.75")},
                {"2%BASE_SALARY", Money("40.10")}, {"COST_OF_HOME", Money("300.90")},
                {"QHQ_STATUS", Txt("y")},
                {"INTEREST_PAYMENT", Money("10.60")}, {"INTEREST_PAYMENT1", Money("10.60")},
                {"CAR_BENEFIT", Money("1000.99")}});
        // Each IR8AREC line of E004 gives a code, its units and its total; together the totals
        // make the 1,565.90 of lines in item 2.
        struct Line {
            const char* code;
            const char* unit;
            const char* total;
        } lines[] = {{"B-2", "1", "240.40"}, {"C-2", "0", "15.30"}, {"D-1", "2", "110.20"}, {"G-1", "1", "1200"}};
        for (const Line& l : lines)
            AddRow(conn, "IR8AREC", {{"EMPCODE", Txt("E004")}, {"YEAR", Txt(year)}, {"REC_ID", Txt("O")},
                                     {"CODE", Txt(l.code)}, {"UNIT", Money(l.unit)}, {"TOTAL", Money(l.total)}});
    }

    // Builds a new form for each call, with RoundDown set before the selection is opened and
    // built. The pdf flag goes only to the constructor.
    report::Document Print(bool roundDown, bool pdf = false)
    {
        printing::TFormAppendix form(conn, state, choices, reporter, pdf);
        form.RoundDown = roundDown;
        form.OpenForSelection();
        return form.Build();
    }

    // Shared by Print and the tests; the fields a test changes, such as range, postalCode,
    // sortIndex and employees, must be set before the form is constructed.
    printing::PrintChoices choices;
};

// RESIDENCE_VALUE 1,234.99; rows of item 2: b 240.40 (B-2 only), c 15.30
// (C-2 with no units), d 110.20, g 1,200.00: 1,565.90 of lines; row h the
// utilities 10.60 + 10.60; i 100.50, j 35.25, k 20.40. Item 3: 500.55 +
// 12.75 + 12.75 + 40.10 = 566.15 whatever the rounding. Item 4: home leave
// 300.90, interest 10.60 + 10.60, car 1,000.99.
//   Rounding down: item 2 = 1,565 + 10 + 10 + 100 + 35 + 20 = 1,740.00; the
//   total 1,234 + 300 + 1,740 + 566.15 + 21 + 1,000 = 4,861.15.
//   Not rounding: item 2 = 1,565.90 + 21.20 + 100.50 + 35.25 + 20.40 = 1,743.25;
//   the total 1,234.99 + 300.90 + 1,743.25 + 566.15 + 21.20 + 1,000.99 = 4,867.48.
TEST_F(Appendix8A, BenefitsOfOneEmployee)
{
    // Each case gives a basis year, the rounding switch and the cells only that case pins down.
    // Cells common to every case are checked after the print.
    struct Case {
        const char* name;
        int year;
        bool roundDown;
        std::vector<std::pair<std::string, std::string>> cells;
    } cases[] = {
        {"round down, 365 days", 2013, true,
         {{"ppDBText39", "1234.00"}, {"ppDBText10", "200.00"}, {"ppDBText19", "20.00"}, {"ppDBText40", "1740.00"},
          {"ppDBText42", "300.00"}, {"ppDBText43", "21.00"}, {"ppDBText53", "4861.15"},
          {"ppLabel93", "# Value for (2a) to (2g) & (2k) = A (No. of units) X B (Rate p.m.) x 12 X No. of days/365 "
                        "( To be apportioned to the no of "},
          {"ppLabel101", "AxBx12xC/365"},
          {"ppLabel1", "Value of Benefits-in-Kind for the Year Ended 31 Dec 2013"},
          {"ppLabel145", "2014"}, {"ppLabel138", "IR8A(A/1/2014)"}}},
        {"no rounding, 365 days", 2013, false,
         {{"ppDBText39", "1234.99"}, {"ppDBText10", "200.80"}, {"ppDBText19", "21.20"}, {"ppDBText40", "1743.25"},
          {"ppDBText42", "300.90"}, {"ppDBText43", "21.20"}, {"ppDBText53", "4867.48"}}},
        {"round down, 366 days", 2012, true,
         {{"ppDBText39", "1234.00"}, {"ppDBText40", "1740.00"}, {"ppDBText53", "4861.15"},
          {"ppLabel93", "# Value for (2a) to (2g) & (2k) = A (No. of units) X B (Rate p.m.) x 12 X No. of days/366 "
                        "( To be apportioned to the no of "},
          {"ppLabel101", "AxBx12xC/366"},
          {"ppLabel1", "Value of Benefits-in-Kind for the Year Ended 31 Dec 2012"},
          {"ppLabel145", "2013"}, {"ppLabel138", "IR8A(A/1/2013)"}}},
    };
    // The 2012 case has a 366-day basis year, so the labels divide by 366. The form's year labels
    // are one year on: 2012 gives "2013" and "IR8A(A/1/2013)".
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Both tables are emptied for each case, so the previous case's rows under another year or
        // the same year are not read a second time.
        Exec("DELETE FROM IRDX8A");
        Exec("DELETE FROM IR8AREC");
        WriteBenefits(std::to_string(k.year));
        // The basis year is set both as text and as a number, and the assessment year is the next
        // one. For example, 2013 gives assessment year 2014 in ppLabel145.
        state.BasisYear = std::to_string(k.year);
        state.BasisYearNo = k.year;
        state.AssessmentYear = std::to_string(k.year + 1);
        // Counts the message boxes shown so far, so only the messages of this print are checked
        // below.
        const size_t told = boxes.texts().size();
        const report::Document doc = Print(k.roundDown);
        const std::vector<Cells> pages = report_pages::Pages(doc);
        ASSERT_EQ(pages.size(), 1u);  // one page for his two work rows
        const Cells& c = pages[0];
        Expect(c, k.cells);
        // What the rounding leaves alone.
        Expect(c, {{"ppDBText2", "Siti Ahmad"}, {"ppDBText1", "S9012345A"},
                   {"ppDBText12", "0.00"}, {"ppDBText13", "240.40"}, {"ppDBText14", "15.30"},
                   {"ppDBText15", "110.20"}, {"ppDBText16", "0.00"}, {"ppDBText18", "1,200.00"},
                   {"ppDBText20", "100.50"}, {"ppDBText21", "35.25"}, {"ppDBText22", "20.40"},
                   {"ppDBText9", "13,200.00"},
                   {"ppDBText41", "566.15"}, {"ppDBText31", "500.55"}, {"ppDBText28", "12.00"},
                   {"pdbtxtVALUE8TO20YEAROLD", "12.75"}, {"ppDBText24", "0"}, {"ppDBText30", ""},
                   {"ppDBText29", "30"}, {"ppDBText33", "40.10"},
                   {"ppLabel68", ""}, {"ppLabel69", "1.00"}, {"ppLabel71", ""}, {"ppLabel73", "2.00"},
                   {"ppDBText5", "Singapore 258386"}});
        // A missing check box name makes at() throw, and the test fails instead of reading it as
        // unticked.
        const std::map<std::string, bool> ticks = Boxes(doc.pages[0]);
        EXPECT_FALSE(ticks.at("myCheckBox1"));  // no B-1 line
        EXPECT_TRUE(ticks.at("myCheckBox2"));
        EXPECT_FALSE(ticks.at("myCheckBox4"));  // C-2 without units
        EXPECT_TRUE(ticks.at("myCheckBox8"));
        EXPECT_TRUE(ticks.at("myCheckBox17") && ticks.at("myCheckBox18"));
        EXPECT_FALSE(ticks.at("myCheckBox19"));
        EXPECT_TRUE(ticks.at("myCheckBoxSELF"));
        EXPECT_FALSE(ticks.at("myCheckBox24") || ticks.at("myCheckBox25"));  // "y" is neither
        // The parameters are missing for 2012 only, so this case must raise exactly two messages
        // and leave the company labels empty.
        if (k.year == 2012) {
            // No company or IR8A parameters of 2012: said once each, the run goes on with empty texts.
            const std::vector<QString> t = boxes.texts();
            ASSERT_EQ(t.size(), told + 2);
            EXPECT_EQ(t[told], "COMPANY Year NOT FOUND!");
            EXPECT_EQ(t[told + 1], "IR8Apara Year NOT FOUND!");
            Expect(c, {{"ppLabel133", ""}, {"ppLabel139", ""}});
        } else {
            // The 2013 case finds its parameters, raises no message, and fills the signatory and
            // company labels.
            EXPECT_EQ(boxes.texts().size(), told);
            Expect(c, {{"ppLabel133", "Demo Pte Ltd"}, {"ppLabel139", "Tan Ah Kow"}, {"ppLabel142", "Director"},
                       {"ppLabel143", "62345678"}, {"ppLabel136", "Singapore (048616)"}});
        }
    }
}

// E002's row has no value other than the residence, and E003's has a zero residence value with
// only TEL 50. The selection below still counts two employees, so E003 gets no page.
TEST_F(Appendix8A, WhoGetsAPageAndWhatTheOptionsChange)
{
    WriteBenefits("2013");
    AddRow(conn, "IRDX8A", {{"EMPCODE", Txt("E002")}, {"YEAR", Txt("2013")}, {"REC_ID", Txt("O")},
                            {"RESIDENCE_VALUE", Money("600")}, {"QHQ_STATUS", Txt("N")}});
    AddRow(conn, "IRDX8A", {{"EMPCODE", Txt("E003")}, {"YEAR", Txt("2013")}, {"REC_ID", Txt("O")},
                            {"RESIDENCE_VALUE", Money("0")}, {"TEL", Money("50")}});
    // With the postal code option ticked, both the company address and the employee address get
    // the words POSTAL CODE, in different layouts.
    choices.postalCode.checked = true;
    choices.sortIndex = 1;  // by name: Bala Raman (E002) before Siti Ahmad (E004)
    {
        printing::TFormAppendix form(conn, state, choices, reporter);
        // OpenForSelection returns the number of employees selected. With sortIndex 1, E002 comes
        // first because of his name.
        ASSERT_EQ(form.OpenForSelection(), 2u);
        EXPECT_EQ(form.Employees(), (std::vector<std::string>{"E002", "E004"}));
        const report::Document doc = form.Build();
        const std::vector<Cells> pages = report_pages::Pages(doc);
        ASSERT_EQ(pages.size(), 2u);
        // A foreigner's tax reference: the income tax number is blank, so his pass number.
        Expect(pages[0], {{"ppDBText1", "EP778"}, {"ppDBText39", "600.00"}, {"ppDBText53", "600.00"},
                          {"ppDBText40", "0.00"}, {"ppLabel136", "SingaporePOSTAL CODE (048616)"}});
        // QHQ_STATUS "N" ticks box 25 and leaves box 24 unticked, while the "y" of E004 ticks
        // neither.
        EXPECT_TRUE(Boxes(doc.pages[0]).at("myCheckBox25"));
        EXPECT_FALSE(Boxes(doc.pages[0]).at("myCheckBox24"));
        Expect(pages[1], {{"ppDBText5", "Singapore  POSTAL CODE : 258386"}});
    }
    // The marked rows narrow it; one employee of the PDF run takes no range.
    choices.employees = {"E004"};
    // A new form is needed because the choices changed; the marked employees narrow the range to
    // E004 alone.
    printing::TFormAppendix form(conn, state, choices, reporter);
    EXPECT_EQ(form.OpenForSelection(), 1u);
    // E003 has a work row but no benefits, so he gets no form; E004 opens even though he is asked
    // for by himself.
    EXPECT_FALSE(form.OpenForEmployee("E003"));
    EXPECT_FALSE(form.OpenForEmployee("E009"));  // no work row
    EXPECT_TRUE(form.OpenForEmployee("E004"));
}

// The test starts with two rows in E_IRAS. E002 already has a type "3" row by U9, and E004 has a
// type "1" row belonging to another form.
TEST_F(Appendix8A, PdfRunStoresOnePdfPerEmployeeAsTypeThree)
{
    WriteBenefits("2013");
    AddRow(conn, "IRDX8A", {{"EMPCODE", Txt("E002")}, {"YEAR", Txt("2013")}, {"REC_ID", Txt("O")},
                            {"RESIDENCE_VALUE", Money("600")}});
    // An earlier PDF of E002 and another form's row of E004.
    Exec("INSERT INTO E_IRAS (EMPNO, YEAR, TYPE, USERID) VALUES ('E002', '2013', '3', 'U9')");
    Exec("INSERT INTO E_IRAS (EMPNO, YEAR, TYPE, USERID) VALUES ('E004', '2013', '1', 'U9')");
    printing::FormContext ctx{conn, state, choices, reporter};
    std::unique_ptr<printing::PdfForm> form = printing::MakeAppendix8APdfForm(ctx);
    printing::PdfRunOptions options;
    // The run's temporary files go under the fixture's folder.
    options.tempRoot = dir.folder();
    const printing::PdfRunOutcome out = printing::RunPerEmployeePdfs(conn, state, *form, reporter, options);
    EXPECT_EQ(out.result, run::Result::Completed);
    // The run counts the selection as every other run does: the user's
    // employees with work rows, not every employee number in the range.
    EXPECT_EQ(out.employees, signin_fixture::Count(conn, "SELECT COUNT(DISTINCT EMPCODE) FROM IR8AR WHERE USERID = 'U1'"
                                                         " AND EMPCODE BETWEEN 'E001' AND 'E012'"));
    EXPECT_LT(out.employees,
              signin_fixture::Count(conn, "SELECT COUNT(*) FROM EMPLOYEE WHERE EMP_NO BETWEEN 'E001' AND 'E012'"));
    // E004 has no type "3" row, so his PDF is appended. E002's existing row is the one replaced,
    // and the query below shows it keeps USERID U9.
    EXPECT_EQ(out.appended, 1);
    EXPECT_EQ(out.replaced, 1);
    // Every selected employee except E002 and E004, who have benefits, is skipped; this includes
    // E003.
    EXPECT_EQ(out.skipped, out.employees - 2);
    db::Query rows(conn);
    rows.SetSql("SELECT EMPNO, USERID FROM E_IRAS WHERE TYPE = '3' ORDER BY EMPNO");
    std::vector<std::string> stored;
    for (rows.Open(); !rows.Eof(); rows.Next()) stored.push_back(rows.Fields(0).AsString() + " " + rows.Fields(1).AsString());
    rows.Close();
    EXPECT_EQ(stored, (std::vector<std::string>{"E002 U9", "E004 U1"}));
    // The run touches only type "3" rows, so E004's type "1" row stays.
    EXPECT_EQ(signin_fixture::Count(conn, "SELECT COUNT(*) FROM E_IRAS WHERE TYPE = '1'"), 1);

    db::Query q(conn);
    q.SetSql("SELECT REPORT FROM E_IRAS WHERE EMPNO = 'E004' AND TYPE = '3'");
    q.Open();
    ASSERT_FALSE(q.Eof());
    // The stored PDF bytes are turned back into text, using the test folder for the work file
    // named "e004".
    const std::string text =
        report_pages::PdfText(q.FieldByName("REPORT").AsBytes(), dir.folder(), "e004").toStdString();
    q.Close();
    for (const char* want : {"APPENDIX 8A", "Value of benefits-in-Kind for the Year Ended 31 Dec 2013", "Siti Ahmad",
                             "S9012345A", "1234.00", "240.40", "1,200.00", "1740.00", "566.15", "4861.15",
                             "18 Nassim Road", "Demo Pte Ltd", "IR8A(A/1/2014)"})
        EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 1) << text;  // one page for his two work rows
}

// ---- Through the print dialog, at the keyboard ---------------------------------------

class Appendix8AByHand : public Appendix8A {
protected:
    // Removing the installed boxes lets the real dialogs answer, so the RealUser script below has
    // to reply to them. E004 and E002 get benefits, so a whole run stores two PDFs.
    void SetUp() override
    {
        Appendix8A::SetUp();
        installed.reset();  // the real boxes
        printing::RegisterAppendix8AForms();
        WriteBenefits("2013");
        AddRow(conn, "IRDX8A", {{"EMPCODE", Txt("E002")}, {"YEAR", Txt("2013")}, {"REC_ID", Txt("O")},
                                {"RESIDENCE_VALUE", Money("600")}});
    }
    report_pages::KeptReportForms kept;
};

TEST_F(Appendix8AByHand, PreviewFromThePrintDialog)
{
    // The script's conditions read this pointer once the dialog exists, and wait until the dialog
    // is no longer busy before pressing Close.
    TQrFormMenu* shown = nullptr;
    testing_ui::RealUser user;
    // The script is set up before ShowModal and is played while the modal loop runs. It clicks
    // Preview, closes the preview window titled "APPENDIX 8A" with Esc, then closes the dialog.
    user.Click("Appendix 8A Form Print Dialog", "Preview")
        .PressKey("APPENDIX 8A", Qt::Key_Escape)
        .When([&shown] { return shown && !shown->Busy(); })
        .Click("Appendix 8A Form Print Dialog", "Close");
    {
        auto d = std::make_unique<TQrFormMenu>(conn, state);
        shown = d.get();
        printing::SetUpForKind(*d, printing::kind::Appendix8A);
        ui::ShowModal(*d);
        // LastRun holds the dialog's last outcome. If it was not printed, its message is shown.
        ASSERT_TRUE(d->LastRun());
        EXPECT_EQ(d->LastRun()->result, run::Result::Completed);
        EXPECT_TRUE(d->LastRun()->printed) << d->LastRun()->message;
    }
    // Done is true only if every scripted step ran; otherwise the number of steps left is printed.
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
}

TEST_F(Appendix8AByHand, GenerateStoresThePdfsAndEscStopsTheRunStoringNothing)
{
    // E001 has no work row, so no run replaces this row. It makes three type "3" rows after the
    // first run and keeps USERID U9.
    Exec("INSERT INTO E_IRAS (EMPNO, YEAR, TYPE, USERID) VALUES ('E001', '2013', '3', 'U9')");
    TQrFormMenu* shown = nullptr;
    testing_ui::RealUser user;
    // A whole run, then one stopped at its first employee.
    user.Click("Appendix 8A Form Print Dialog", "Generate")
        .Answer("Appendic Done", QMessageBox::Ok)
        .When([&shown] { return shown && !shown->Busy(); })
        .Click("Appendix 8A Form Print Dialog", "Generate")
        // The run's progress lets events run on every step, so that Esc is
        // heard between two employees however fast they go.
        .When([] {
            // A zero pump interval lets events run on every progress step, as the comment above
            // says; the condition holds once a progress window is shown.
            ui::ProgressWindow* p = testing_ui::ShownProgressWindow();
            if (p) p->progress().SetPumpInterval(std::chrono::milliseconds(0));
            return p != nullptr;
        })
        .When(testing_ui::ProgressShows("Generating PDF file for: E001"))
        .PressKey("Progress Bar", Qt::Key_Escape)
        .Answer("Terminate processing ?", QMessageBox::Yes)
        .Answer("Stopped by the user after", QMessageBox::Ok)
        .When([&shown] { return shown && !shown->Busy(); })
        .Click("Appendix 8A Form Print Dialog", "Close");
    std::vector<run::Result> results;
    {
        auto d = std::make_unique<TQrFormMenu>(conn, state);
        shown = d.get();
        printing::SetUpForKind(*d, printing::kind::EAppendix8A);
        d->PdfOptions.tempRoot = dir.folder();
        ui::ShowModal(*d);
        ASSERT_TRUE(d->LastRun());
        // LastRun is the second, stopped run.
        EXPECT_EQ(d->LastRun()->result, run::Result::Stopped);
    }
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    bool done = false, stopped = false;
    for (const QString& b : user.Boxes()) {
        // The first run's box reports two PDFs stored, and the stopped run's box reports none.
        done |= b.startsWith("Appendic Done") && b.contains("2 Appendix 8A PDFs stored");
        stopped |= b.contains("no Appendix 8A PDF was stored (0 stored)");
    }
    EXPECT_TRUE(done);
    EXPECT_TRUE(stopped);
    // The first run's PDFs stay; the stopped one changed nothing.
    EXPECT_EQ(signin_fixture::Count(conn, "SELECT COUNT(*) FROM E_IRAS WHERE TYPE = '3'"), 3);
    EXPECT_EQ(Scalar("SELECT USERID FROM E_IRAS WHERE EMPNO = 'E001'").s, "U9");
}

TEST_F(Appendix8AByHand, AViewOnlyUserCannotStoreThePdfs)
{
    // The flag "T" makes the user view-only; Generate is refused before any run starts.
    state.ViewDataFlag = "T";
    TQrFormMenu* shown = nullptr;
    testing_ui::RealUser user;
    user.Click("Appendix 8A Form Print Dialog", "Generate")
        .Answer("Your user ID may view the data only", QMessageBox::Ok)
        .When([&shown] { return shown && !shown->Busy(); })
        .Click("Appendix 8A Form Print Dialog", "Close");
    {
        auto d = std::make_unique<TQrFormMenu>(conn, state);
        shown = d.get();
        printing::SetUpForKind(*d, printing::kind::EAppendix8A);
        d->PdfOptions.tempRoot = dir.folder();
        ui::ShowModal(*d);
        ASSERT_TRUE(d->LastRun());
        EXPECT_EQ(d->LastRun()->result, run::Result::Refused);
    }
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    ASSERT_FALSE(user.Boxes().empty());
    EXPECT_EQ(user.Boxes().back(),
              "Your user ID may view the data only: the Appendix 8A PDF run writes the stored forms of the year and was not "
              "started.");
    // This test inserts no E_IRAS row, and the refused run adds none, so the table stays empty.
    EXPECT_EQ(signin_fixture::Count(conn, "SELECT COUNT(*) FROM E_IRAS"), 0);
}

}  // namespace
