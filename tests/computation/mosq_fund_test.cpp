// Mosque-fund split: the threshold table, the yearly rows rebuilt from the
// payroll deductions, hand-corrected rows kept, the sum check, and the form.
#include <gtest/gtest.h>

#include <QTest>

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

#include <string>

#include "tests/support/real_user.h"
#include "../platform/test_db.h"
#include "../platform/ui_test_app.h"
#include "computation/mosque_fund.h"
#include "computation/payroll_year.h"
#include "platform/run/reporter.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/ui/dialogs.h"
#include "tests/support/text_fit.h"
#include "platform/ui/grid.h"
#include "shell/data_root.h"
#include "computation/form_mosq.h"
#include "shell/signin_state.h"
#include "shell/write_rule.h"
#include "tests/support/scripted_dialogs.h"

using core::Currency;
using db::Value;

namespace {

Currency Amt(const char* text) { return *Currency::Parse(text); }

struct SplitCase {
    const char* period;
    const char* amount;
    const char* mosque;
    const char* mendaki;
};

TEST(MosqSplit, ThresholdTableOfEachEra)
{
    const SplitCase cases[] = {
        // After February 2009.
        {"201301", "16.00", "10.75", "5.25"},
        {"201301", "17.00", "10.75", "6.25"},
        {"201301", "15.99", "8.00", "7.99"},
        {"201301", "12.50", "8.00", "4.50"},
        {"201301", "5.00", "3.60", "1.40"},
        {"201301", "3.50", "2.25", "1.25"},
        {"201301", "3.49", "1.74", "1.75"},
        {"201301", "3.48", "1.74", "1.74"},
        {"201301", "2.00", "1.00", "1.00"},
        {"201301", "-16.00", "10.75", "5.25"},  // booked as a deduction
        {"200903", "16.00", "10.75", "5.25"},   // first month of the new table
        // Up to and including February 2009.
        {"200902", "16.00", "7.50", "8.50"},
        {"200801", "11.00", "7.50", "3.50"},
        {"200801", "8.50", "5.00", "3.50"},
        {"200801", "4.00", "2.50", "1.50"},
        {"200801", "3.00", "1.50", "1.50"},
        {"200801", "3.99", "1.99", "2.00"},
        // Half of an odd ten-thousandth rounds once, to the nearest cent.
        {"201301", "0.0099", "0.0099", "0.00"},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(std::string(c.period) + " " + c.amount);
        const computation::MosqSplit s = computation::SplitMosqAmount(c.period, Amt(c.amount));
        EXPECT_EQ(s.mosque, Amt(c.mosque));
        EXPECT_EQ(s.mendaki, Amt(c.mendaki));
    }
}

// A company with one MOSQ payer, E004 (March to June 16.00, July to
// December 5.00), a second payer in another company, and deductions outside the year.
class MosqFund : public ::testing::Test {
protected:
    testing_db::TempDb dir;
    db::Connection c;
    shell::TSignInState state;

    void SetUp() override
    {
        testing_db::Connect(c, dir.path());
        shell::CreateCompanyTables(c);
        state.BasisYear = "2013";
        state.LoginUserId = "U1";
        Employee("E004", "Siti Ahmad", "MOSQ", "");
        Employee("E020", "Rahim Osman", "", "MOSQ");
        Employee("E001", "Alice Tan", "CDAC", "");
        for (int m = 3; m <= 12; ++m) Deduct("E004", Period(2013, m), "E", m <= 6 ? "-16.00" : "-5.00");
        // Two cycles in one month are summed before the split: 2 x 2.50 splits as 5.00.
        Deduct("E020", "201305", "M", "-2.50", "SUB1");
        Deduct("E020", "201305", "E", "-2.50", "SUB1");
        Deduct("E004", "201212", "E", "-16.00");  // last year
        Deduct("E004", "201401", "E", "-16.00");  // next year
        Deduct("E001", "201303", "E", "-1.00", "", "CDAC");
        // A line without its pay header counts for no company.
        c.Execute("INSERT INTO P_DTRXAW (PERIOD, CYCLE, EMPCODE, ALLW_DED_CODE, AMOUNT) "
                  "VALUES ('201308', 'X', 'E004', 'MOSQ', -16)");
    }

    // The two ways the rows are regenerated: on their own (the mosque-fund
    // form), and by the IR8A build from the months of its read of the
    // company's pay items. Each starts from an empty table.
    enum class Way { OnTheirOwn, FromTheBuildsRead };
    computation::MosqFundResult Regenerate(Way way)
    {
        c.Execute("DELETE FROM CONTR_FUND");
        if (way == Way::OnTheirOwn) return computation::GenerateMosqFund(c, state);
        computation::PayrollPeriods periods;
        periods.company = state.SubCompanyCode;
        periods.basisYear = 2013;
        periods.firstPeriod = periods.otStartPeriod = "201301";
        periods.lastPeriod = "201312";
        computation::PayrollYear year;
        run::QuietReporter quiet;
        computation::ReadPayrollYear(c, periods, year, quiet);
        return computation::WriteMosqFund(c, state, year.mosqMonths);
    }

    static std::string Period(int y, int m) { return std::to_string(y * 100 + m); }

    void Employee(const char* no, const char* name, const char* fund1, const char* fund2)
    {
        c.Execute("INSERT INTO EMPLOYEE (EMP_NO, EMP_NAME, RFUND_CODE1, RFUND_CODE2) VALUES (:N, :NAME, :F1, :F2)",
                  {{"N", Value::Text(no)}, {"NAME", Value::Text(name)}, {"F1", Value::Text(fund1)},
                   {"F2", Value::Text(fund2)}});
    }

    void Deduct(const char* emp, const std::string& period, const char* cycle, const char* amount,
                const char* company = "", const char* code = "MOSQ")
    {
        c.Execute("INSERT INTO P_HTRX (PERIOD, CYCLE, EMPCODE, COMPANY, BASIC) VALUES (:P, :C, :E, :CO, 3000) "
                  "ON CONFLICT DO NOTHING",
                  {{"P", Value::Text(period)}, {"C", Value::Text(cycle)}, {"E", Value::Text(emp)},
                   {"CO", Value::Text(company)}});
        c.Execute("INSERT INTO P_DTRXAW (PERIOD, CYCLE, EMPCODE, ALLW_DED_CODE, AMOUNT) VALUES (:P, :C, :E, :CODE, :A)",
                  {{"P", Value::Text(period)}, {"C", Value::Text(cycle)}, {"E", Value::Text(emp)},
                   {"CODE", Value::Text(code)}, {"A", Value::Money(Amt(amount))}});
    }

    void HandRow(const char* emp, const char* code1, const char* code2, const char* total, const char* adjust,
                 const char* year = "2013")
    {
        c.Execute("INSERT INTO CONTR_FUND (YEAR, EMP_NO, CATEGORY, CODE1_AMT, CODE2_AMT, TOTAL_AMT, ADJUST) "
                  "VALUES (:Y, :E, 'MOSQ', :A1, :A2, :T, :ADJ)",
                  {{"Y", Value::Text(year)}, {"E", Value::Text(emp)}, {"A1", Value::Money(Amt(code1))},
                   {"A2", Value::Money(Amt(code2))}, {"T", Value::Money(Amt(total))}, {"ADJ", Value::Text(adjust)}});
    }

    struct Row {
        bool found = false;
        Currency code1, code2, total;
        std::string adjust;
    };
    Row Fund(const char* emp, const char* year = "2013")
    {
        db::Query q(c);
        q.SetSql("SELECT CODE1_AMT, CODE2_AMT, TOTAL_AMT, ADJUST FROM CONTR_FUND "
                 "WHERE YEAR = :Y AND EMP_NO = :E AND CATEGORY = 'MOSQ'");
        q.ParamByName("Y").SetAsString(year);
        q.ParamByName("E").SetAsString(emp);
        q.Open();
        if (q.Eof()) return {};
        return {true, q.Fields(0).AsCurrency(), q.Fields(1).AsCurrency(), q.Fields(2).AsCurrency(), q.Fields(3).AsString()};
    }
    int64_t Rows()
    {
        db::Query q(c);
        q.SetSql("SELECT COUNT(*) FROM CONTR_FUND");
        q.Open();
        return q.Fields(0).AsInteger();
    }
};

TEST_F(MosqFund, TheYearsMonthlySplitsAreSummedIntoOneRowPerEmployee)
{
    for (Way way : {Way::OnTheirOwn, Way::FromTheBuildsRead}) {
        SCOPED_TRACE(static_cast<int>(way));
        const auto r = Regenerate(way);
        EXPECT_EQ(r.rowsWritten, 1);
        EXPECT_EQ(r.rowsKept, 0);
        // 4 x 16.00 = 10.75 / 5.25 each; 6 x 5.00 = 3.60 / 1.40 each. The deductions
        // of December 2012 and January 2014, and the line without a header, stay out.
        const Row e004 = Fund("E004");
        ASSERT_TRUE(e004.found);
        EXPECT_EQ(e004.code1, Amt("64.60"));  // 43.00 + 21.60
        EXPECT_EQ(e004.code2, Amt("29.40"));  // 21.00 + 8.40
        EXPECT_EQ(e004.total, Amt("94.00"));
        EXPECT_FALSE(Fund("E020").found);  // paid in a sub-company, not in the whole-database headers
        EXPECT_FALSE(Fund("E001").found);  // a CDAC deduction is not a MOSQ one
        EXPECT_FALSE(c.InTransaction());
    }
}

TEST_F(MosqFund, ASubCompanyTakesOnlyItsOwnPayHeaders)
{
    state.SubCompanyCode = "SUB1";
    for (Way way : {Way::OnTheirOwn, Way::FromTheBuildsRead}) {
        SCOPED_TRACE(static_cast<int>(way));
        Regenerate(way);
        const Row e020 = Fund("E020");
        ASSERT_TRUE(e020.found);
        EXPECT_EQ(e020.code1, Amt("3.60"));
        EXPECT_EQ(e020.code2, Amt("1.40"));
        EXPECT_EQ(e020.total, Amt("5.00"));
        EXPECT_FALSE(Fund("E004").found);
    }
}

TEST_F(MosqFund, RegenerationReplacesUnmarkedRowsAndKeepsMarkedOnes)
{
    HandRow("E004", "70.00", "24.00", "94.00", "T");        // a consistent hand correction
    HandRow("E777", "1.00", "1.00", "2.00", "F");           // stale row of someone without deductions
    HandRow("E888", "5.00", "5.00", "10.00", "T");          // marked, no deductions this year
    HandRow("E777", "1.00", "1.00", "2.00", "F", "2012");   // another year
    c.Execute("UPDATE P_DTRXAW SET AMOUNT = -20 WHERE EMPCODE = 'E004' AND PERIOD = '201303'");

    const auto r = computation::GenerateMosqFund(c, state);
    EXPECT_EQ(r.rowsWritten, 0);
    EXPECT_EQ(r.rowsKept, 1);
    const Row e004 = Fund("E004");
    EXPECT_EQ(e004.code1, Amt("70.00"));
    EXPECT_EQ(e004.code2, Amt("24.00"));
    EXPECT_EQ(e004.total, Amt("94.00"));
    EXPECT_EQ(e004.adjust, "T");
    EXPECT_FALSE(Fund("E777").found);
    EXPECT_TRUE(Fund("E888").found);
    EXPECT_TRUE(Fund("E777", "2012").found);

    // Once unmarked, the next run rebuilds the row from the changed payroll.
    c.Execute("UPDATE CONTR_FUND SET ADJUST = 'F' WHERE EMP_NO = 'E004'");
    computation::GenerateMosqFund(c, state);
    EXPECT_EQ(Fund("E004").total, Amt("98.00"));
    EXPECT_EQ(Fund("E004").code1 + Fund("E004").code2, Amt("98.00"));
}

TEST_F(MosqFund, AMarkedRowThatDoesNotAddUpIsReportedAndTheRestIsWritten)
{
    HandRow("E004", "70.00", "30.00", "94.00", "T");  // 70 + 30 is not 94
    try {
        computation::GenerateMosqFund(c, state);
        FAIL() << "no error raised";
    } catch (const computation::MosqFundError& e) {
        EXPECT_STREQ(e.what(), "Employee# E004 Invalid MOSQ amount found!");
        EXPECT_EQ(e.FirstEmpNo(), "E004");
    }
    EXPECT_FALSE(c.InTransaction());
    EXPECT_EQ(Fund("E004").code2, Amt("30.00"));  // left for the user to correct

    // Several bad rows come in one message, one line each.
    HandRow("E020", "1.00", "1.00", "5.00", "T");
    Deduct("E020", "201306", "E", "-5.00");
    try {
        computation::GenerateMosqFund(c, state);
        FAIL() << "no error raised";
    } catch (const computation::MosqFundError& e) {
        EXPECT_STREQ(e.what(), "Employee# E004 Invalid MOSQ amount found!\nEmployee# E020 Invalid MOSQ amount found!");
    }
}

TEST_F(MosqFund, JoinsTheCallersTransaction)
{
    c.BeginTransaction();
    computation::GenerateMosqFund(c, state);
    EXPECT_TRUE(c.InTransaction());
    c.Rollback();
    EXPECT_EQ(Rows(), 0);
}

// ---- the form

class MosqForm : public MosqFund {
protected:
    ui::ScriptedDialogs answers;
    ui::ScopedDialogs installed{answers};

    void SetUp() override
    {
        MosqFund::SetUp();
        testing_ui::App();
    }
    static int Column(TFormMOSQ& f, const char* field)
    {
        const auto& cols = f.wwDBGrid1->gridModel().columns();
        for (size_t i = 0; i < cols.size(); ++i)
            if (cols[i].field == field) return static_cast<int>(i);
        return -1;
    }
};

TEST_F(MosqForm, GenerateFillsTheGridAndEditsKeepTheTotal)
{
    TFormMOSQ form(c, state);
    EXPECT_EQ(form.windowTitle(), "FUND CONTRIBUTION - ADJUST MOSQ");
    auto& model = form.wwDBGrid1->gridModel();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "MOSQ");
    EXPECT_EQ(model.headerData(3, Qt::Horizontal).toString(), "MENDAKI");
    EXPECT_EQ(model.headerData(5, Qt::Horizontal).toString(), "Overwrite?");

    form.btn1->click();
    EXPECT_TRUE(answers.asked().empty());
    model.FetchAll();
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.Text(0, Column(form, "EMP_NAME")), "Siti Ahmad");
    EXPECT_EQ(model.Text(0, Column(form, "CODE1_AMT")), "64.60");

    // Typing the mosque share sets Mendaki to the rest, and the other way round.
    ASSERT_TRUE(model.SetCellText(0, Column(form, "CODE1_AMT"), "70"));
    EXPECT_EQ(Fund("E004").code2, Amt("24.00"));
    ASSERT_TRUE(model.SetCellText(0, Column(form, "CODE2_AMT"), "30"));
    EXPECT_EQ(Fund("E004").code1, Amt("64.00"));
    ASSERT_TRUE(model.SetCellText(0, Column(form, "ADJUST"), "t"));
    EXPECT_EQ(Fund("E004").adjust, "T");
    EXPECT_FALSE(model.SetCellText(0, Column(form, "CODE1_AMT"), "1.005"));  // two decimals at most
    EXPECT_EQ(answers.asked().size(), 1u);

    // The marked row survives the next generation.
    form.btn1->click();
    EXPECT_EQ(Fund("E004").code1, Amt("64.00"));
    EXPECT_EQ(Fund("E004").code2, Amt("30.00"));

    // On the screen the rows and captions show whole, no control over another.
    form.show();
    testing_ui::ExpectLooksRight(form, "mosq");
}

TEST_F(MosqForm, OverwriteIsACheckBoxTheUserTicksWithTheKeyboard)
{
    TFormMOSQ form(c, state);
    form.btn1->click();  // one row for E004, generated, not marked
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto& model = form.wwDBGrid1->gridModel();
    const int column = Column(form, "ADJUST");
    const QModelIndex cell = model.index(0, column);
    EXPECT_EQ(cell.data(Qt::DisplayRole).toString(), "");  // a box, not the stored letter
    EXPECT_EQ(cell.data(Qt::CheckStateRole).toInt(), Qt::Unchecked);

    const std::optional<QPoint> at = testing_ui::CellPoint(form, "wwDBGrid1", 0, column);
    ASSERT_TRUE(at);
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, Qt::NoModifier, *at);
    testing_ui::KeyThroughWindow(&form, Qt::Key_Space);
    EXPECT_EQ(Fund("E004").adjust, "T");
    EXPECT_EQ(cell.data(Qt::CheckStateRole).toInt(), Qt::Checked);
    testing_ui::KeyThroughWindow(&form, Qt::Key_Space);
    EXPECT_EQ(Fund("E004").adjust, "F");
    EXPECT_TRUE(answers.asked().empty());
}

TEST_F(MosqForm, GenerateShowsTheSumCheckAndF4DeletesAfterConfirming)
{
    HandRow("E004", "70.00", "30.00", "94.00", "T");
    TFormMOSQ form(c, state);
    form.btn1->click();
    ASSERT_EQ(answers.asked().size(), 1u);
    EXPECT_EQ(answers.asked()[0].icon, ui::Icon::Error);
    EXPECT_EQ(answers.asked()[0].text, "Employee# E004 Invalid MOSQ amount found!");

    answers.Reply(ui::Answer::No).Reply(ui::Answer::Yes);
    QKeyEvent f4(QEvent::KeyPress, Qt::Key_F4, Qt::NoModifier);
    QApplication::sendEvent(form.wwDBGrid1, &f4);
    EXPECT_EQ(answers.asked().back().text, "Are you sure to delete record ?");
    EXPECT_EQ(answers.asked().back().icon, ui::Icon::Warning);
    EXPECT_TRUE(Fund("E004").found);
    QKeyEvent again(QEvent::KeyPress, Qt::Key_F4, Qt::NoModifier);
    QApplication::sendEvent(form.wwDBGrid1, &again);
    EXPECT_FALSE(Fund("E004").found);
}

TEST_F(MosqForm, NavigationButtonsMoveTheTable)
{
    HandRow("E100", "1.00", "1.00", "2.00", "T");
    HandRow("E200", "1.00", "1.00", "2.00", "T");
    HandRow("E300", "1.00", "1.00", "2.00", "T");
    TFormMOSQ form(c, state);
    db::Table& t = form.AdsTableMOSQ();
    form.BitBtnLast->click();
    EXPECT_EQ(t.FieldByName("EMP_NO").AsString(), "E300");
    form.BitBtnPrev->click();
    EXPECT_EQ(t.FieldByName("EMP_NO").AsString(), "E200");
    form.BitBtnFirst->click();
    EXPECT_EQ(t.FieldByName("EMP_NO").AsString(), "E100");
    form.BitBtnNext->click();
    EXPECT_EQ(t.FieldByName("EMP_NO").AsString(), "E200");
}

}  // namespace

TEST_F(MosqForm, AViewOnlyUserSeesTheSplitAndCannotGenerateOrEditIt)
{
    computation::GenerateMosqFund(c, state);
    state.ViewDataFlag = "T";
    TFormMOSQ form(c, state);
    EXPECT_FALSE(form.btn1->isEnabled());
    EXPECT_EQ(form.btn1->toolTip(), shell::kViewOnlyTip);
    auto& model = form.wwDBGrid1->gridModel();
    model.FetchAll();
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_FALSE(model.flags(model.index(0, Column(form, "CODE1_AMT"))) & Qt::ItemIsEditable);
    c.Execute("UPDATE CONTR_FUND SET CODE1_AMT = 1, CODE2_AMT = 1, TOTAL_AMT = 2, ADJUST = 'F'");
    form.btn1Click();  // reached some other way: regenerates nothing
    EXPECT_EQ(Fund("E004").code1, Amt("1.00"));
    EXPECT_TRUE(answers.asked().empty());

    // At the window: his click on Generate does nothing, also after the form
    // enabled the button again, and the window closes as ever.
    form.btn1->setEnabled(true);
    EXPECT_FALSE(form.btn1->isEnabled());
    testing_ui::RealUser user;
    user.ClickOn(form.windowTitle(), form.btn1).CloseWindow(form.windowTitle());
    form.exec();
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    EXPECT_FALSE(user.GaveUp());
    EXPECT_EQ(Fund("E004").code1, Amt("1.00"));
    EXPECT_TRUE(answers.asked().empty());

    // F4 and the right-click delete: refused with the reason before the
    // question, and the row stays.
    form.show();
    form.wwDBGrid1->setFocus();
    QTest::keyClick(form.wwDBGrid1, Qt::Key_F4);
    QTest::mouseClick(form.wwDBGrid1->viewport(), Qt::RightButton, {},
                      form.wwDBGrid1->visualRect(model.index(0, 0)).center());
    ASSERT_EQ(answers.asked().size(), 2u);
    for (const auto& box : answers.asked())
        EXPECT_EQ(box.text.toStdString(), shell::ViewOnlyRefusal(shell::Writer::MosqDelete));
    EXPECT_TRUE(Fund("E004").found);
}
