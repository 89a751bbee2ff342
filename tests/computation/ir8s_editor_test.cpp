// The IR8S editor: "New" filling the twelve months from the year-to-date
// records (a linked employee's earlier number included, the bonus rule of the
// year's flags), the three blank refund rows, both only once; the refund
// checks; the form over the user's employees, scripted and at the keyboard;
// and another user writing the same rows meanwhile.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <future>
#include <thread>

#include "computation/form_ir8s.h"
#include "computation/ir8s_editor.h"
#include "platform/db/query.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/grid.h"
#include "shell/signin_state.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/cpf_recalc_fixture.h"
#include "tests/support/real_user.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/held_write.h"

namespace {

using computation::NewIR8SRows;
using core::Date;

class IR8SEditor : public CpfRecalcTest {
protected:
    // One year-to-date record with the CPF split as the recalculation leaves it.
    void Record(const std::string& emp, const std::string& period, const char* cycle, const char* ow,
                const char* owEr, const char* owEe, const char* aw = "0", const char* awEr = "0",
                const char* awEe = "0")
    {
        conn.Execute("INSERT INTO YTDEMPL (EMPCODE, PERIOD, CYCLE, CPFOWWAGE, OWCPFEMPER, OWCPFEMPEE, CPFAWWAGE, "
                     "AWCPFEMPER, AWCPFEMPEE) VALUES (:E, :P, :C, :OW, :OWER, :OWEE, :AW, :AWER, :AWEE)",
                     {{"E", db::Value::Text(emp)}, {"P", db::Value::Text(period)}, {"C", db::Value::Text(cycle)},
                      {"OW", db::Value::Money(Amt(ow))}, {"OWER", db::Value::Money(Amt(owEr))},
                      {"OWEE", db::Value::Money(Amt(owEe))}, {"AW", db::Value::Money(Amt(aw))},
                      {"AWER", db::Value::Money(Amt(awEr))}, {"AWEE", db::Value::Money(Amt(awEe))}});
    }
    void Bonus(const std::string& emp, const std::string& period, const char* amount)
    {
        conn.Execute("INSERT INTO EMPBONUS (EMPCODE, PERIOD, CYCLE, BONUS) VALUES (:E, :P, 'B', :A)",
                     {{"E", db::Value::Text(emp)}, {"P", db::Value::Text(period)},
                      {"A", db::Value::Money(Amt(amount))}});
    }
    void Flags(const char* paid1997, const char* bonusPeriod, const char* paid1999)
    {
        conn.Execute("UPDATE IR8APARA SET PAID_1997_1998 = :A, BONUS_PERIOD = :B, BONUS_PAID_1999 = :C WHERE YEAR = '2013'",
                     {{"A", db::Value::Text(paid1997)}, {"B", db::Value::Text(bonusPeriod)},
                      {"C", db::Value::Text(paid1999)}});
    }
    std::string Month(const std::string& emp, const std::string& period, const char* column)
    {
        return Money("SELECT " + std::string(column) + " FROM IR8S WHERE EMPCODE = '" + emp + "' AND PERIOD = '" +
                     period + "'")
            .toString2();
    }
    int64_t Months(const std::string& emp) { return Count("SELECT COUNT(*) FROM IR8S WHERE EMPCODE = '" + emp + "'"); }
    int64_t Refunds(const std::string& emp)
    {
        return Count("SELECT COUNT(*) FROM IRREFUND WHERE EMPCODE = '" + emp + "' AND YEAR1 = '2013'");
    }
};

// E1 earns 3,000 a month; March has a mid-month and an end-of-month cycle,
// June an additional wage; August has no payroll; rows of other years stay out.
// The employee's share is stored negative, as the payroll keeps it, and the
// rows keep that sign: the form and the files state it as paid.
TEST_F(IR8SEditor, NewFillsTwelveMonthsFromTheRecordsAndThreeBlankRefundRowsOnce)
{
    Staff("E1");
    for (int m = 1; m <= 12; ++m) {
        if (m == 8) continue;
        Record("E1", Period(m), "E", "3000", "480", "-600");
    }
    Record("E1", "201303", "M", "1000.005", "160", "-200");  // half a cent rounds away from zero
    Record("E1", "201306", "B", "0", "0", "0", "4500", "720", "-900");
    Record("E1", "201212", "E", "9999", "1", "1");
    Record("E1", "201401", "E", "9999", "1", "1");
    Flags("F", "", "F");

    const auto out = NewIR8SRows(conn, state, "E1", "2013");
    EXPECT_EQ(out.result, run::Result::Completed);
    EXPECT_EQ(out.monthsWritten, 12);
    EXPECT_EQ(out.refundRowsWritten, 3);
    EXPECT_EQ(Months("E1"), 12);
    EXPECT_EQ(Month("E1", "201301", "CPFOWWAGE"), "3000.00");
    EXPECT_EQ(Month("E1", "201301", "OWCPFEMPER"), "480.00");
    EXPECT_EQ(Month("E1", "201301", "OWCPFEMPEE"), "-600.00");
    EXPECT_EQ(Month("E1", "201303", "OWCPFEMPEE"), "-800.00");
    EXPECT_EQ(Month("E1", "201303", "CPFOWWAGE"), "4000.01");  // 3000 + 1000.005 to cents
    EXPECT_EQ(Month("E1", "201303", "OWCPFEMPER"), "640.00");
    EXPECT_EQ(Month("E1", "201306", "CPFAWWAGE"), "4500.00");
    EXPECT_EQ(Month("E1", "201306", "AWCPFEMPEE"), "-900.00");
    EXPECT_EQ(Month("E1", "201312", "CPFOWWAGE"), "3000.00");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM IR8S WHERE EMPCODE = 'E1' AND PERIOD = '201308' AND CPFOWWAGE IS NULL"), 1);
    EXPECT_EQ(Refunds("E1"), 3);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM IRREFUND WHERE EMPCODE = 'E1' AND ADD_WAGES IS NULL AND EE_REFUND IS NULL"),
              3);

    // Once there, "New" adds nothing and changes nothing.
    conn.Execute("UPDATE IR8S SET CPFOWWAGE = 1 WHERE EMPCODE = 'E1' AND PERIOD = '201301'");
    const auto again = NewIR8SRows(conn, state, "E1", "2013");
    EXPECT_EQ(again.monthsWritten, 0);
    EXPECT_EQ(again.refundRowsWritten, 0);
    EXPECT_EQ(Months("E1"), 12);
    EXPECT_EQ(Refunds("E1"), 3);
    EXPECT_EQ(Month("E1", "201301", "CPFOWWAGE"), "1.00");
}

// E2 took over from his earlier number OLD2 in April: January to March come
// from OLD2, the rest from E2; a month both were paid in adds up.
TEST_F(IR8SEditor, ALinkedEmployeesEarlyMonthsComeFromHisEarlierNumber)
{
    Staff("E2");
    conn.Execute("INSERT INTO EMPMERGE (EMP_NO1, EMP_NO2, HIRED_DATE) VALUES ('OLD2', 'E2', '2010-02-01')");
    for (int m = 1; m <= 4; ++m) Record("OLD2", Period(m), "E", "2500", "400", "500");
    for (int m = 4; m <= 12; ++m) Record("E2", Period(m), "E", "2600", "416", "520");
    Record("OLD2", "201212", "E", "2500", "400", "500");
    Record("OTHER", "201301", "E", "9000", "1", "1");
    Flags("F", "", "F");

    EXPECT_EQ(computation::LinkedEmployeeNo(conn, "E2"), "OLD2");
    EXPECT_EQ(computation::LinkedEmployeeNo(conn, "OLD2"), "OLD2");
    NewIR8SRows(conn, state, "E2", "2013");
    EXPECT_EQ(Month("E2", "201301", "CPFOWWAGE"), "2500.00");
    EXPECT_EQ(Month("E2", "201303", "OWCPFEMPEE"), "500.00");
    EXPECT_EQ(Month("E2", "201304", "CPFOWWAGE"), "5100.00");  // 2500 + 2600
    EXPECT_EQ(Month("E2", "201304", "OWCPFEMPER"), "816.00");  // 400 + 416
    EXPECT_EQ(Month("E2", "201312", "CPFOWWAGE"), "2600.00");
    EXPECT_EQ(Months("OLD2"), 0);
}

// The year's bonus flags correct each month's additional wages by the bonus
// rows of the employee (worked from the rule: a basis-year bonus declared under
// PAID_1997_1998 and not after BONUS_PERIOD comes off; otherwise, under
// BONUS_PAID_1999, every row of the walk is added).
TEST_F(IR8SEditor, TheBonusRowsCorrectTheAdditionalWagesUnderTheYearsFlags)
{
    Staff("E3");
    Bonus("E3", "201306", "5000");
    Bonus("E3", "201312", "1000");
    Bonus("E3", "201403", "2000");
    Bonus("E3", "201412", "400");
    Bonus("E3", "201501", "9000");  // past December of the assessment year
    struct Case {
        const char* name;
        const char* paid1997;
        const char* bonusPeriod;
        const char* paid1999;
        const char* period;
        const char* aw;
        const char* expected;
    } cases[] = {
        {"June, declared, within the bonus period: taken off", "T", "201312", "F", "201306", "5000", "0.00"},
        {"June, declared after the bonus period, 1999 flag off: as it is", "T", "201305", "F", "201306", "5000", "5000.00"},
        {"June, after the bonus period, 1999 flag on: added", "T", "201305", "T", "201306", "5000", "10000.00"},
        {"July without a bonus row", "T", "201312", "T", "201307", "250", "250.00"},
        // December: 1000 off (2013, declared); the 2014 rows up to December added: 2000 + 400.
        {"December walks into the assessment year", "T", "201312", "T", "201312", "1000", "2400.00"},
        // December without the declaration: 1000 + 2000 + 400 added.
        {"December, 1999 flag only", "F", "", "T", "201312", "0", "3400.00"},
        {"no flag set", "F", "", "F", "201312", "700", "700.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Flags(c.paid1997, c.bonusPeriod, c.paid1999);
        EXPECT_EQ(computation::AdjustIR8SBonus(conn, state, "E3", c.period, Amt(c.aw)).toString2(), c.expected);
    }
    conn.Execute("DELETE FROM IR8APARA");
    EXPECT_EQ(computation::AdjustIR8SBonus(conn, state, "E3", "201306", Amt("5000")).toString2(), "5000.00")
        << "without the year's parameters nothing is corrected";

    // "New" writes the corrected month.
    Flags("T", "201312", "F");
    conn.Execute("INSERT INTO IR8APARA (YEAR, PAID_1997_1998, BONUS_PERIOD, BONUS_PAID_1999) VALUES ('2013', 'T', '201312', 'F')");
    Record("E3", "201306", "B", "0", "0", "0", "5000.00", "800", "1000");
    NewIR8SRows(conn, state, "E3", "2013");
    EXPECT_EQ(Month("E3", "201306", "CPFAWWAGE"), "0.00");
    EXPECT_EQ(Month("E3", "201306", "AWCPFEMPER"), "800.00");
}

TEST_F(IR8SEditor, AnEmployeeOutsideTheUsersScopeIsRefused)
{
    Staff("E9", "U2");
    Record("E9", "201301", "E", "3000", "480", "600");
    const auto out = NewIR8SRows(conn, state, "E9", "2013");
    EXPECT_EQ(out.result, run::Result::Refused);
    EXPECT_EQ(Months("E9"), 0);
    EXPECT_EQ(Refunds("E9"), 0);
}

// Another user writes February for E1 while holding his transaction; "New"
// waits for him, then fills the other eleven months and leaves his as he wrote it.
TEST_F(IR8SEditor, AnotherUsersMonthWrittenMeanwhileIsKept)
{
    Staff("E1");
    for (int m = 1; m <= 12; ++m) Record("E1", Period(m), "E", "3000", "480", "600");
    db::Connection reader;
    testing_db::Connect(reader, dir.path(), false);
    db::Query reading(reader);  // a third user in the middle of a long read
    reading.SetSql("SELECT EMPCODE, PERIOD FROM YTDEMPL ORDER BY EMPCODE, PERIOD");
    reading.SetUniDirectional(true);
    reading.Open();

    testing_db::HeldWrite other(dir.path(), "INSERT INTO IR8S (EMPCODE, PERIOD, CPFOWWAGE) VALUES ('E1', '201302', 123.45)");
    const auto out = NewIR8SRows(conn, state, "E1", "2013");
    other.Join();
    EXPECT_EQ(out.result, run::Result::Completed);
    EXPECT_EQ(out.monthsWritten, 11);
    EXPECT_EQ(Months("E1"), 12);
    EXPECT_EQ(Month("E1", "201302", "CPFOWWAGE"), "123.45");
    EXPECT_EQ(Month("E1", "201303", "CPFOWWAGE"), "3000.00");
    int64_t rows = 0;
    for (; !reading.Eof(); reading.Next()) ++rows;
    EXPECT_EQ(rows, 12);
}

// ---- The refund checks --------------------------------------------------------------

TEST(RefundChecks, MessagesInTheirOrder)
{
    using computation::RefundRow;
    auto d = [](int y, int m, int day) { return Date::FromYmd(y, m, day); };
    const std::string fourFields = "Additional wages & From Date & To date & Payment Date must not be blank !";
    const std::string yearMessage = "Date must be within 2013 Year !";
    RefundRow complete;
    complete.addWages = Amt("3500");
    complete.fromDate = d(2013, 1, 1);
    complete.toDate = d(2013, 12, 31);
    complete.payDate = d(2013, 12, 31);
    complete.erRefund = Amt("560");
    complete.erInt = Amt("4.50");
    complete.refundErDate = d(2014, 1, 20);

    struct Case {
        const char* name;
        RefundRow row;
        std::vector<std::string> expected;
    };
    std::vector<Case> cases;
    cases.push_back({"a blank row", RefundRow{}, {}});
    cases.push_back({"a complete employer refund", complete, {}});
    {
        RefundRow r;
        r.addWages = Amt("1000");
        cases.push_back({"only the wages", r, {fourFields}});
    }
    {
        RefundRow r = complete;
        r.toDate = d(2014, 1, 31);
        r.payDate = d(2014, 1, 31);
        r.refundErDate = d(2014, 2, 10);
        cases.push_back({"the to-date outside the year", r, {yearMessage}});
    }
    {
        RefundRow r = complete;
        r.fromDate = d(2013, 6, 1);
        r.toDate = d(2013, 5, 31);
        r.payDate = d(2013, 5, 20);
        cases.push_back({"dates the wrong way round",
                         r,
                         {"To Date must be greater than From Date !",
                          "Paid Date must be greater than or equal to To date !"}});
    }
    {
        RefundRow r = complete;
        r.refundErDate = d(2013, 12, 1);
        r.refundEeDate = d(2013, 12, 2);
        r.eeRefund = Amt("10");
        r.eeInt = Amt("0.10");
        cases.push_back({"both refunds before the payment",
                         r,
                         {"Employee Refund Date must be greater than or equal to Paid Date !",
                          "Employee Refund Date must be greater than or equal to Paid Date !"}});
    }
    {
        RefundRow r;
        r.erRefund = Amt("12.50");
        r.eeInt = Amt("1");
        cases.push_back({"refunds without their dates",
                         r,
                         {"Refund given to employer Date cannot be blank !",
                          "Refund given to employee Date cannot be blank !"}});
    }
    {
        RefundRow r;
        r.refundEeDate = d(2013, 8, 20);
        cases.push_back({"an employee refund date alone",
                         r,
                         {"Addtional Wages and From Date cannot be blank !", "Refund given to employee cannot be blank !",
                          "Refund amt applicable to interest on employee contribution cannot be blank !"}});
    }
    {
        RefundRow r = complete;
        r.erInt = {};
        cases.push_back({"an employer refund without its interest",
                         r,
                         {"Refund amt applicable to interest on employer contribution cannot be blank !"}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(computation::RefundWarnings(c.row, "2013"), c.expected);
    }
}

// ---- The form ------------------------------------------------------------------------

class IR8SForm : public IR8SEditor {
protected:
    void SetUp() override
    {
        testing_ui::App();
        IR8SEditor::SetUp();
        Staff("E1");
        Staff("E2");
        Staff("X1", "U2");  // another user's
        Staff("GONE");      // left before the year
        conn.Execute("UPDATE EMPLOYEE SET EMP_NAME = 'ALICE TAN' WHERE EMP_NO = 'E1'");
        conn.Execute("UPDATE EMPLOYEE SET EMP_NAME = 'BOB LIM' WHERE EMP_NO = 'E2'");
        conn.Execute("UPDATE EMPLOYEE SET TERMINATION_DATE = '2012-12-31' WHERE EMP_NO = 'GONE'");
        for (int m = 1; m <= 12; ++m) Record("E2", Period(m), "E", "4000", "640", "800");
        Flags("F", "", "F");
    }
    static std::vector<std::string> Listed(TFormIR8SS& form)
    {
        std::vector<std::string> out;
        for (int i = 0; i < form.wwDBLookupCombo1->count(); ++i)
            out.push_back(form.wwDBLookupCombo1->itemText(i).toStdString());
        return out;
    }
};

TEST_F(IR8SForm, ListsOnlyTheUsersEmployeesOfTheYearAndFillsTheChosenOne)
{
    ui::ScriptedDialogs answers;
    ui::ScopedDialogs installed(answers);
    TFormIR8SS form(conn, state);
    form.show();
    EXPECT_EQ(form.windowTitle(), "IR8S FORM");
    EXPECT_EQ(Listed(form), (std::vector<std::string>{"E1", "E2"}));
    EXPECT_EQ(form.CurrentEmployee(), "E1");
    EXPECT_EQ(form.wwDBLookupCombo2->currentText(), "ALICE TAN");
    EXPECT_EQ(form.PageControl1->currentWidget(), form.TabSheetIR8S);

    form.BitBtnNext->click();
    EXPECT_EQ(form.CurrentEmployee(), "E2");
    EXPECT_EQ(form.wwDBLookupCombo2->currentText(), "BOB LIM");
    form.BitBtnInsert->click();
    auto& months = form.wwDBGrid3->gridModel();
    months.FetchAll();
    ASSERT_EQ(months.rowCount(), 12);
    EXPECT_EQ(months.Text(0, 0), "201301");
    EXPECT_EQ(months.Text(0, 1), "4000.00");
    EXPECT_EQ(months.headerData(6, Qt::Horizontal).toString(), "Additioanl\n Ee CPF");
    EXPECT_FALSE(months.flags(months.index(0, 0)) & Qt::ItemIsEditable) << "the period is fixed once filled";

    // A refund row with only its wages: the four-fields message, and the row is saved.
    auto& refunds = form.wwDBGrid2->gridModel();
    refunds.FetchAll();
    ASSERT_EQ(refunds.rowCount(), 3);
    ASSERT_TRUE(refunds.SetCellText(0, 0, "1200"));
    EXPECT_EQ(answers.texts(),
              (std::vector<QString>{"Additional wages & From Date & To date & Payment Date must not be blank !"}));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM IRREFUND WHERE EMPCODE = 'E2' AND ADD_WAGES = 1200"), 1);

    // A period typed outside the year is refused and nothing changes.
    months.column(0).readOnly = false;
    EXPECT_FALSE(months.SetCellText(0, 0, "201201"));
    EXPECT_EQ(answers.texts().back(), "Invalid Period !");
    EXPECT_FALSE(months.SetCellText(0, 0, "201313"));
    EXPECT_EQ(answers.texts().back(), "invalid Period !");
    EXPECT_EQ(Month("E2", "201301", "CPFOWWAGE"), "4000.00");

    // "&Delete" on the refund page asks about the refunds; No keeps them, Yes removes them.
    form.PageControl1->setCurrentWidget(form.TabSheetRefund);
    answers.Reply(ui::Answer::No).Reply(ui::Answer::Yes);
    form.BitBtnDelete->click();
    EXPECT_EQ(answers.texts().back(), "Delete All Refund record ? ");
    EXPECT_EQ(Refunds("E2"), 3);
    form.BitBtnDelete->click();
    EXPECT_EQ(Refunds("E2"), 0);
    EXPECT_EQ(Months("E2"), 12);
}

// Months made before the form was opened keep their period editable: a period
// typed outside the year is refused as the user leaves the cell with Tab,
// "Invalid Period !" for another year and "invalid Period !" for a month
// past December; the month keeps its period.
TEST_F(IR8SForm, AtTheKeyboardAPeriodOutsideTheYearIsRefusedOnLeavingTheCell)
{
    ASSERT_EQ(computation::NewIR8SRows(conn, state, "E1", "2013").monthsWritten, 12);
    TFormIR8SS form(conn, state);
    const QString title = "IR8S FORM";
    testing_ui::RealUser user;
    auto intoFirstPeriod = [&] {
        form.activateWindow();  // back from the message box
        form.wwDBGrid3->setFocus();
        form.wwDBGrid3->setCurrentIndex(form.wwDBGrid3->gridModel().index(0, 0));
        return form.wwDBGrid3->hasFocus() && form.wwDBGrid3->gridModel().rowCount() == 12;
    };
    user.When([&] { return form.isVisible() && form.CurrentEmployee() == "E1"; })
        .When(intoFirstPeriod)
        .Type(title, "201201")
        .PressKey(title, Qt::Key_Tab, Qt::NoModifier, true)
        .Answer("Invalid Period !", QMessageBox::Ok)
        .When(intoFirstPeriod)
        .Type(title, "201313")
        .PressKey(title, Qt::Key_Tab, Qt::NoModifier, true)
        .Answer("invalid Period !", QMessageBox::Ok)
        .When(intoFirstPeriod)
        .Click(title, "Close");
    form.exec();
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    EXPECT_EQ(user.Boxes(), (std::vector<QString>{"Invalid Period !", "invalid Period !"}));
    EXPECT_EQ(Months("E1"), 12);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM IR8S WHERE EMPCODE = 'E1' AND PERIOD = '201301'"), 1);
}

// A user at the keyboard: picks Bob by name in the name box, presses "&New",
// then F4 on a month and Yes on the real box.
TEST_F(IR8SForm, AtTheKeyboardNewThenF4DeletesAMonth)
{
    TFormIR8SS form(conn, state);
    testing_ui::RealUser user;
    user.When([&] { return form.isVisible(); })
        .When([&] {
            // Into the name box, then the name and Enter, through the window as a user types.
            form.wwDBLookupCombo2->setFocus();
            form.wwDBLookupCombo2->lineEdit()->clear();
            for (QChar ch : QString("BOB LIM")) QTest::keyClick(form.windowHandle(), ch.toLatin1());
            QTest::keyClick(form.windowHandle(), Qt::Key_Return);
            return true;
        })
        .When([&] { return form.CurrentEmployee() == "E2"; })
        .Click("IR8S FORM", "&New")
        .When([&] { return Months("E2") == 12; })
        .When([&] {
            // F4 on the grid opens a box that runs its own loop: the key comes
            // from the event loop, as a user's does, not from inside this step.
            form.wwDBGrid3->setFocus();
            QTimer::singleShot(0, &form, [&] { testing_ui::KeyThroughWindow(&form, Qt::Key_F4); });
            return true;
        })
        .Answer("Delete record ?", QMessageBox::Yes)
        .Click("IR8S FORM", "Close");
    form.exec();
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    EXPECT_EQ(Months("E2"), 11);
    EXPECT_EQ(Refunds("E2"), 3);
    EXPECT_EQ(Months("E1"), 0);
}

// A view-only user looks at Alice's January and changes nothing: his typing
// in the month's cell stores nothing, F4 deletes nothing, and "&New",
// "&Save" and "&Delete" are held by the write rule, so his clicks on them
// make no refund rows and delete nothing. The same typing by a user who may
// write changes the month.
TEST_F(IR8SForm, AViewOnlyUserCanChangeNothingAtTheKeyboard)
{
    conn.Execute("INSERT INTO IR8S (EMPCODE, PERIOD, CPFOWWAGE) VALUES ('E1', '201301', 3000)");
    const QString title = "IR8S FORM";
    auto session = [&](bool viewOnly) {
        state.ViewDataFlag = viewOnly ? "T" : "N";
        TFormIR8SS form(conn, state);
        testing_ui::RealUser user;
        user.ClickAt(title, [](QWidget& w) { return testing_ui::CellPoint(w, "wwDBGrid3", 0, 1); })
            .Type(title, "5")
            .PressKey(title, Qt::Key_Return);
        if (viewOnly)
            user.PressKey(title, Qt::Key_F4)
                .ClickOn(title, form.BitBtnInsert)
                .ClickOn(title, form.BitBtnSave)
                .ClickOn(title, form.BitBtnDelete);
        else
            user.Click(title, "&Save");
        user.CloseWindow(title);
        form.exec();
        EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
        EXPECT_FALSE(user.GaveUp());
        if (viewOnly) {
            EXPECT_TRUE(user.Boxes().empty()) << user.Boxes().front().toStdString();
            for (QPushButton* b : {form.BitBtnInsert, form.BitBtnSave, form.BitBtnDelete}) {
                EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
                EXPECT_EQ(b->toolTip(), shell::kViewOnlyTip);
            }
        }
    };
    session(true);
    EXPECT_EQ(Month("E1", "201301", "CPFOWWAGE"), "3000.00");
    EXPECT_EQ(Months("E1"), 1);
    EXPECT_EQ(Refunds("E1"), 0);
    session(false);
    EXPECT_EQ(Month("E1", "201301", "CPFOWWAGE"), "5.00");
}

}  // namespace

// The form opens with both boxes on the same employee; Esc closes it as Close
// does, and a month still in edit is asked about first ("Save changes ?"):
// No drops the typed figure, Yes keeps it.
TEST_F(IR8SForm, EscClosesTheFormAndAsksAboutAMonthStillInEdit)
{
    ASSERT_EQ(computation::NewIR8SRows(conn, state, "E1", "2013").monthsWritten, 12);
    const QString title = "IR8S FORM";
    for (QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes, QMessageBox::NoButton}) {
        TFormIR8SS form(conn, state);
        testing_ui::RealUser user;
        user.When([&] { return form.isVisible(); }).When([&] {
            EXPECT_EQ(form.wwDBLookupCombo1->currentText(), "E1");
            EXPECT_EQ(form.wwDBLookupCombo2->currentText(), "ALICE TAN");
            form.wwDBGrid3->setFocus();
            if (answer != QMessageBox::NoButton) {
                // January in edit, as a cell editor leaves it before its row is posted.
                form.wwTableIR8S.First();
                form.wwTableIR8S.Edit();
                form.wwTableIR8S.FieldByName("CPFOWWAGE").SetAsString("1234");
            }
            return true;
        });
        user.PressKey(title, Qt::Key_Escape, Qt::NoModifier, answer != QMessageBox::NoButton);
        if (answer != QMessageBox::NoButton) user.Answer("Save changes ?", answer);
        form.exec();
        EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
        EXPECT_FALSE(form.isVisible());
        // No drops it; Yes keeps it, and the plain Esc after leaves it kept.
        EXPECT_EQ(Month("E1", "201301", "CPFOWWAGE"), answer == QMessageBox::No ? "0.00" : "1234.00") << answer;
        EXPECT_EQ(user.Boxes().size(), answer == QMessageBox::NoButton ? 0u : 1u);
    }
}
