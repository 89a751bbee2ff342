// The employee record form: the list it offers, "&New" with its defaults and
// lines, values typed and the rules they set off, the checks at "&Save",
// "Address?", "&Delete", the adjustment page with "&Query" over the IR8A
// build; scripted, and at the keyboard.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "app/menu_commands.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/grid.h"
#include "shell/emp_record.h"
#include "shell/form_emp_rec.h"
#include "shell/ir8a_adjustment.h"
#include "shell/signin_state.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/emp_record_fixture.h"
#include "tests/support/ir8a_fixture.h"
#include "tests/support/real_user.h"
#include "tests/support/scripted_dialogs.h"

namespace {

// Types into a bound control as the user does and leaves it.
bool Enter(TFormEmpRec& form, const std::string& column, const QString& text)
{
    // Fails the test and returns false when no control is bound to the column, so a mistyped
    // column name is reported as a failure instead of being dereferenced.
    QWidget* w = form.Control(column);
    if (!w) {
        ADD_FAILURE() << "no control " << column;
        return false;
    }
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        e->setText(text);
        // QLineEdit::setText clears the modified flag, so it is set again afterwards to make the
        // text look typed rather than set by code.
        e->setModified(true);
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
        // Combo items are matched by their data, not their shown text, so "P" picks the item whose
        // data is "P"; text with no matching item gives index -1 and leaves no current item.
        c->setCurrentIndex(c->findData(text));
    } else if (auto* b = qobject_cast<QCheckBox*>(w)) {
        // Check boxes take "1" as ticked; any other text unticks them.
        b->setChecked(text == "1");
    }
    // The result is the form's own verdict on the edit: the tests expect false where a value is
    // refused, such as 366 days. Widgets of other kinds get no text but are still passed on.
    return form.ControlEdited(w);
}

// Gives the empty string both for an empty line edit and for a column whose control is missing or
// is not a line edit, so isEmpty checks cannot tell these cases apart.
QString Shown(TFormEmpRec& form, const std::string& column)
{
    if (auto* e = qobject_cast<QLineEdit*>(form.Control(column))) return e->text();
    return {};
}

class EmpRecordForm : public EmpRecordTest {
protected:
    void SetUp() override
    {
        testing_ui::App();
        EmpRecordTest::SetUp();
    }
    // The employees offered in the first lookup box, in the order the box lists them.
    static std::vector<std::string> Listed(TFormEmpRec& form)
    {
        std::vector<std::string> out;
        for (int i = 0; i < form.wwDBLookupCombo1->count(); ++i)
            out.push_back(form.wwDBLookupCombo1->itemText(i).toStdString());
        return out;
    }
    // Types the employee into the lookup box and opens its records. An ASSERT inside this void
    // helper returns only from the helper, so the calling test carries on after a failure here.
    static void Choose(TFormEmpRec& form, const char* emp)
    {
        form.wwDBLookupCombo1->setEditText(emp);
        ASSERT_TRUE(form.OpenEmployeeRecords(true));
        ASSERT_EQ(form.CurrentEmployee(), emp);
    }
    // The grid row of a benefit code: the lines in code order, D-5 added by the form.
    static int GridRow(TFormEmpRec& form, const std::string& code)
    {
        // All rows are fetched first, so a row index found below is already in the model when it
        // is used.
        form.wwDBGrid1->gridModel().FetchAll();
        const std::vector<std::string> order = {"A-1", "B-1", "C-1", "D-1", "D-5", "E-3", "G-1"};
        // The position in the list is the row, so "D-5" gives 4. A code not in the list gives 7,
        // one past the last of the seven rows.
        return static_cast<int>(std::find(order.begin(), order.end(), code) - order.begin());
    }
    // Scripted replies to the form's message boxes; the texts the form showed are read back
    // through texts().
    ui::ScriptedDialogs answers;
    // Built in place so every test starts with the scripted dialogs installed. The keyboard tests
    // reset it so the real boxes come up for the simulated user to answer.
    std::optional<ui::ScopedDialogs> installed{std::in_place, answers};
};

TEST_F(EmpRecordForm, NewMakesTheRecordWithItsLinesOnceForAListedEmployee)
{
    TFormEmpRec form(conn, state);
    form.show();
    EXPECT_EQ(form.windowTitle(), "Additional Employee record");
    // E3 was last paid in 2012; X1 is another user's.
    EXPECT_EQ(Listed(form), (std::vector<std::string>{"E1", "E2", "E4"}));
    // The first listed employee is the one opened when the form is shown.
    EXPECT_EQ(form.CurrentEmployee(), "E1");
    // The label carries the year 2013, the same year the adjustment rows are stored under.
    EXPECT_EQ(form.LabelBonus->text().toStdString(),
              "Bonus  declared on                                       for services rendered in 2013");
    // The codes the form keeps up.
    EXPECT_EQ(Text("SELECT \"DESC\" FROM IR8ATBL WHERE CODE = 'G-1'"), "Swimming Pool");
    EXPECT_EQ(Text("SELECT \"DESC\" FROM IR8ATBL WHERE CODE = 'E-3'"), "surveillance system");
    EXPECT_EQ(Money("SELECT RATE FROM IR8ATBL WHERE CODE = 'D-5'"), "10.00");

    EXPECT_TRUE(form.BitBtnNew->isEnabled());
    // Before "&New" there is no record, so the sharing count shows nothing.
    EXPECT_TRUE(Shown(form, "NO_OF_EMP_SHARE").isEmpty());
    // "&New" writes E1's record with a share of 1 and income tax "N", plus seven lines, one per
    // code in GridRow's list. Line gives units, days and value joined by slashes; D-5 starts with
    // no units and 365 days.
    form.BitBtnNew->click();
    EXPECT_EQ(Record("E1", "NO_OF_EMP_SHARE"), "1");
    EXPECT_EQ(Record("E1", "INCOME_TAX"), "N");
    EXPECT_EQ(Lines("E1"), 7);
    EXPECT_EQ(Line("E1", "D-5"), "0.00/365.00/0.00");
    // The new record stays in edit until saved, and while it does, New, the employee lookup and
    // Next are all disabled.
    EXPECT_EQ(form.wwTableIRDX8A.GetState(), db::Dataset::State::Edit);
    EXPECT_FALSE(form.BitBtnNew->isEnabled());
    EXPECT_FALSE(form.wwDBLookupCombo1->isEnabled()) << "no other employee while the record is edited";
    EXPECT_FALSE(form.BitBtnNext->isEnabled());
    form.BitBtnSave->click();
    // Saving puts Next back.
    EXPECT_TRUE(form.BitBtnNext->isEnabled());
    // A plain save of a fresh record shows no message at all.
    EXPECT_TRUE(answers.texts().empty()) << answers.texts().front().toStdString();

    // An employee not in the list is told and nothing is opened.
    form.wwDBLookupCombo1->setEditText("E3");
    EXPECT_FALSE(form.OpenEmployeeRecords(true));
    EXPECT_EQ(answers.texts().back(), "Unable to locate Employee E3");
    // The refusal opens nothing, so E1's record is still the only one.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM IRDX8A"), 1);
}

TEST_F(EmpRecordForm, TypedUnitsSharingDaysAndHotelRowsSetTheirValues)
{
    TFormEmpRec form(conn, state);
    form.show();
    form.BitBtnNew->click();
    auto& grid = form.wwDBGrid1->gridModel();
    grid.FetchAll();
    // The seven lines must all be present before GridRow's positions can be trusted.
    ASSERT_EQ(grid.rowCount(), 7);
    // Column 1 of the grid holds the units. A-1 at 2 units over 365 days is worth 240, that is 10
    // x 2 x 12.
    ASSERT_TRUE(grid.SetCellText(GridRow(form, "A-1"), 1, "2"));
    EXPECT_EQ(Line("E1", "A-1"), "2.00/365.00/240.00");
    ASSERT_TRUE(grid.SetCellText(GridRow(form, "C-1"), 1, "2"));

    // The value is divided among the sharers: 240 / 3 = 80, and C-1's 480 / 3 = 160.
    ASSERT_TRUE(Enter(form, "NO_OF_EMP_SHARE", "3"));
    EXPECT_EQ(Line("E1", "A-1"), "2.00/365.00/80.00");
    EXPECT_EQ(Line("E1", "C-1"), "2.00/365.00/160.00");
    // The days scale every line: Int(240 x 100 / 365 = 65.75) = 65, and 65 / 3 gives 21 once the
    // cents are dropped.
    ASSERT_TRUE(Enter(form, "NO_OF_DAY", "100"));
    EXPECT_EQ(Line("E1", "A-1"), "2.00/100.00/21.00");
    // A line with no units still takes the new days.
    EXPECT_EQ(Line("E1", "G-1"), "0.00/100.00/0.00");

    // Too many days, and dates the wrong way round: refused, the days stay.
    EXPECT_FALSE(Enter(form, "NO_OF_DAY", "366"));
    EXPECT_EQ(answers.texts().back(), "No of Day cannot exceed 365");
    // The refused value is not kept; the box goes back to the days held before.
    EXPECT_EQ(Shown(form, "NO_OF_DAY"), "100.00");
    ASSERT_TRUE(Enter(form, "OCCP_FROM", "01/06/2013"));
    EXPECT_FALSE(Enter(form, "OCCP_TO", "31/05/2013"));
    EXPECT_EQ(answers.texts().back().toStdString(), shell::kDaysReversed);
    // The reversed end date is cleared, and the lines keep their old values.
    EXPECT_TRUE(Shown(form, "OCCP_TO").isEmpty());
    EXPECT_EQ(Line("E1", "A-1"), "2.00/100.00/21.00");
    ASSERT_TRUE(Enter(form, "OCCP_TO", "30/06/2013"));
    // The days come from the occupation dates, counted at both ends: 1 to 30 June is 30.
    EXPECT_EQ(Shown(form, "NO_OF_DAY"), "30.00");
    EXPECT_EQ(Line("E1", "C-1"), "2.00/30.00/13.00");  // Int(20 x 2 x 12 x 30 / 365 = 39.45) / 3

    ASSERT_TRUE(Enter(form, "PERSONSELF", "2"));
    ASSERT_TRUE(Enter(form, "DAYSELF", "30"));
    EXPECT_EQ(Shown(form, "VALUESELF"), "493.15");

    // Saved with a residence but no address: warnings, and the save goes on.
    const size_t before = answers.texts().size();
    form.BitBtnSave->click();
    const std::vector<QString> texts = answers.texts();
    // Browse shows that the save went through in spite of the address warnings.
    EXPECT_EQ(form.wwTableIRDX8A.GetState(), db::Dataset::State::Browse);
    EXPECT_EQ(RecordMoney("E1", "VALUESELF"), "493.15");
    EXPECT_EQ(RecordMoney("E1", "NO_OF_DAY"), "30.00");
    const std::vector<QString> told(texts.begin() + long(before), texts.end());
    // The same warning is shown twice for a single save.
    EXPECT_EQ(told, (std::vector<QString>{"Employee# E1 Address 1 cannot be blank !",
                                          "Employee# E1 Address 1 cannot be blank !"}));
}

TEST_F(EmpRecordForm, TaxBorneChoicesAreRefusedWithoutTheirAmountAndShowOnlyTheirOwn)
{
    TFormEmpRec form(conn, state);
    form.show();
    form.BitBtnNew->click();
    QWidget* er = form.Control("INC_BORNE_ER");
    QWidget* ee = form.Control("INC_BORNE_EE");
    // With income tax "N", as "&New" sets it, neither amount box is shown.
    EXPECT_TRUE(er->isHidden() && ee->isHidden());
    ASSERT_TRUE(Enter(form, "INCOME_TAX", "P"));
    EXPECT_FALSE(er->isHidden());
    EXPECT_TRUE(ee->isHidden());
    form.BitBtnSave->click();
    EXPECT_EQ(answers.texts().back(), "zero amount of employment income for which tax is borne by employer not allowed!");
    // The stored tax choice is still the "N" written by "&New", so the refused "P" never reached
    // the table.
    EXPECT_EQ(form.wwTableIRDX8A.GetState(), db::Dataset::State::Edit) << "a refusal keeps the row in edit";
    EXPECT_EQ(Record("E1", "INCOME_TAX"), "N");
    // Amounts typed with a thousands separator are accepted and stored without it.
    ASSERT_TRUE(Enter(form, "INC_BORNE_ER", "12,000.50"));
    form.BitBtnSave->click();
    EXPECT_EQ(Record("E1", "INCOME_TAX"), "P");
    EXPECT_EQ(RecordMoney("E1", "INC_BORNE_ER"), "12000.50");
    // Fully borne: the amount left in the box goes with the save.
    ASSERT_TRUE(Enter(form, "INCOME_TAX", "F"));
    form.BitBtnSave->click();
    // Under "F" the stored employer amount is 0.00, not the 12,000.50 left in the box.
    EXPECT_EQ(RecordMoney("E1", "INC_BORNE_ER"), "0.00");
}

TEST_F(EmpRecordForm, AddressTickedForALeaverAndTheRecordDeletedWithItsLines)
{
    TFormEmpRec form(conn, state);
    form.show();
    Choose(form, "E2");
    // No record yet: ticking makes it.
    form.CheckBoxAddress->click();
    EXPECT_EQ(Shown(form, "ADDR1"), "BLK 12 #03-45 BOB LIM");
    EXPECT_EQ(Shown(form, "OCCP_FROM"), "01/03/2013");
    EXPECT_EQ(Shown(form, "OCCP_TO"), "31/10/2013");
    EXPECT_EQ(Shown(form, "NO_OF_DAY"), "245.00");
    // The new lines take those 245 days.
    EXPECT_EQ(Line("E2", "A-1"), "0.00/245.00/0.00");
    ASSERT_TRUE(Enter(form, "AV/RENT_EMPLOYER", "18000"));
    form.BitBtnSave->click();
    EXPECT_EQ(Record("E2", "ADDR1"), "BLK 12 #03-45 BOB LIM");

    // Answering No to the delete question leaves the record and all seven lines.
    answers.Reply(ui::Answer::No);
    form.BitBtnDelete->click();
    EXPECT_EQ(Lines("E2"), 7);
    answers.Reply(ui::Answer::Yes);
    form.BitBtnDelete->click();
    EXPECT_EQ(answers.texts().back(), "Delete record ?");
    // Yes removes the lines together with the record.
    EXPECT_EQ(Lines("E2"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM IRDX8A WHERE EMPCODE = 'E2'"), 0);
    // With the record gone, "&New" can make it again.
    EXPECT_TRUE(form.BitBtnNew->isEnabled());
    // Nothing to delete: nothing happens.
    answers.Reply(ui::Answer::Yes);
    form.BitBtnDelete->click();
    // With no record, the queued Yes is never asked for, and the table stays empty.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM IRDX8A"), 0);
}

TEST_F(EmpRecordForm, AdjustmentRowsAreMadeOnTheirPageWithTheChosenLists)
{
    TFormEmpRec form(conn, state);
    form.show();
    form.PageControl1->setCurrentWidget(form.TabSheetAdjust);
    // On the adjustment page the type list stays locked until a row is being made.
    EXPECT_FALSE(form.wwDBComboBoxType->isEnabled());
    form.BitBtnNew->click();
    // "&New" on this page inserts into the adjustment query rather than into the record table. The
    // new row takes type "C" and batch "A".
    EXPECT_EQ(form.AdsQueryADJ.GetState(), db::Dataset::State::Insert);
    EXPECT_EQ(form.wwDBComboBoxType->currentData().toString(), "C");
    EXPECT_EQ(form.wwDBComboBoxBatch->currentData().toString(), "A");
    EXPECT_TRUE(form.wwDBComboBoxBatch->isEnabled());
    // Controls on the adjustment page are named by columns with an "ADJ." prefix.
    ASSERT_TRUE(Enter(form, "ADJ.BATCH_IND", "O"));
    ASSERT_TRUE(Enter(form, "ADJ.GROSSWAGE", "50000"));
    form.BitBtnSave->click();
    // TYPE and BATCH_IND are joined by ||, so "CO" means type C with batch O, stored under year
    // 2013.
    EXPECT_EQ(Text("SELECT TYPE || BATCH_IND FROM IR8A_ADJ WHERE EMPCODE = 'E1' AND IRYEAR = '2013'"), "CO");
    EXPECT_EQ(Money("SELECT GROSSWAGE FROM IR8A_ADJ WHERE EMPCODE = 'E1'"), "50000.00");
    EXPECT_FALSE(form.wwDBComboBoxBatch->isEnabled()) << "the lists are chosen when the row is made";
    EXPECT_FALSE(form.BitBtnNew->isEnabled());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM IRDX8A"), 0) << "the adjustment page makes no record";
    // A second "&New" after the save adds no second row for E1.
    form.BitBtnNew->click();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM IR8A_ADJ"), 1);
}

// "&Query" over the build's own company: the figures of the lump-sum and the
// short-service employees are worked out by hand in the build's fixture.
class EmpRecordQuery : public ir8a_test::Ir8aFixture {
protected:
    void SetUp() override
    {
        testing_ui::App();
        Ir8aFixture::SetUp();
        app::RegisterMenuCommands();  // as main() does: "&Query" runs the build
    }
    std::string Adj(const std::string& emp, const std::string& column)
    {
        const db::Value v = Scalar("SELECT " + column + " FROM IR8A_ADJ WHERE EMPCODE = '" + emp + "'");
        // Text values come back as they are. Integer and real values both go through Currency, so
        // 27500 and 27500.0 each read "27500.00".
        return v.kind == db::Value::Kind::Text ? v.s : core::Currency::FromDouble(v.kind == db::Value::Kind::Real ? v.d : double(v.i)).toString2();
    }
};

TEST_F(EmpRecordQuery, QueryFillsTheRowWithTheEmployeesOwnFiguresAndLeavesNoWorkRowsBehind)
{
    TFormEmpRec form(conn, state);
    form.show();
    form.PageControl1->setCurrentWidget(form.TabSheetAdjust);

    // E005 has an amendment row: its amounts become the full computed figures.
    form.wwDBLookupCombo1->setEditText("E005");
    ASSERT_TRUE(form.OpenEmployeeRecords(true));
    // The button's handler is called directly instead of through a click.
    form.BitBtnIRASClick();
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM IR8AR").i, 0) << "the user's work rows go when the build is read";
    EXPECT_EQ(Adj("E005", "GROSSWAGE"), "27500.00");  // 5 x 5000 + 2500, not the row's 28000
    // Each lump-sum part is copied as it stands.
    EXPECT_EQ(Adj("E005", "GRATUITY1"), "5000.00");
    EXPECT_EQ(Adj("E005", "GRATUITY2"), "10000.00");
    EXPECT_EQ(Adj("E005", "GRATUITY3"), "5000.00");
    EXPECT_EQ(Adj("E005", "GRATUITYAMT"), "10000.00");  // without the compensation for loss of office
    EXPECT_EQ(Adj("E005", "CPFEE"), "5500.00");
    // The existing row's batch stays "A".
    EXPECT_EQ(Adj("E005", "BATCH_IND"), "A");
    // The last box shown to the user says the amendment row now holds differences.
    EXPECT_EQ(boxes.texts().back().toStdString(), shell::kAmendmentHoldsDifferences);

    // E007 has none: one current-year amendment row is made.
    form.wwDBLookupCombo1->setEditText("E007");
    ASSERT_TRUE(form.OpenEmployeeRecords(true));
    form.BitBtnIRASClick();
    // Exactly one row is made, with type C and batch A, as "&New" makes them on the adjustment
    // page.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM IR8A_ADJ WHERE EMPCODE = 'E007'").i, 1);
    EXPECT_EQ(Adj("E007", "TYPE"), "C");
    EXPECT_EQ(Adj("E007", "BATCH_IND"), "A");
    EXPECT_EQ(Adj("E007", "GROSSWAGE"), "9000.00");  // 3 x 3000
    EXPECT_EQ(Adj("E007", "CPFEE"), "1800.00");

    // A later build is not held to the one employee.
    computation::TDataModule3 dm(conn, state, reporter);
    ASSERT_EQ(dm.GenerateIR8A({}).result, run::Result::Completed);
    // More than five work employees shows that the earlier one-employee query left no limit
    // behind.
    EXPECT_GT(WorkEmployees().size(), 5u);
}

TEST_F(EmpRecordQuery, CopiedFiguresTakeTheLumpSumTotalAndTheProfitAsTheirOwn)
{
    db::Query adj(conn);
    // E099 has no row, so the live query opens empty and Append starts a new one.
    adj.SetSql("SELECT * FROM IR8A_ADJ WHERE EMPCODE = 'E099'");
    adj.SetRequestLive(true);
    adj.Open();
    adj.Append();
    // The new row is filled as "&New" fills it, which gives type "C".
    shell::FillNewAdjustment(adj, state, "E099");
    shell::WorkFigures f;
    // Dereferences the parse result without a check, so every string below must parse.
    auto C = [](const char* s) { return *core::Currency::Parse(s); };
    f.amounts = {{"GRATUITY1", C("100")}, {"GRATUITY2", C("2000")}, {"GRATUITY3", C("30")},
                 {"GRATUITY4", C("4")},   {"GRATUITY5", C("0.50")}, {"PROFIT", C("300")},
                 {"PROFIT_BEFORE_2003", C("120")}, {"PROFIT_AFTER_2003", C("180")}};
    shell::CopyWorkFigures(adj, f);
    adj.Post();
    EXPECT_EQ(Adj("E099", "GRATUITYAMT"), "134.50");  // 100 + 30 + 4 + 0.50
    // PROFIT_AFTER_2003 takes the whole PROFIT of 300, not the 180 given for it, while
    // PROFIT_BEFORE_2003 keeps its 120.
    EXPECT_EQ(Adj("E099", "PROFIT_AFTER_2003"), "300.00");
    EXPECT_EQ(Adj("E099", "PROFIT_BEFORE_2003"), "120.00");
    EXPECT_EQ(Adj("E099", "TYPE"), "C");
}

// Clicked into, either employee box disables the other until the user leaves
// it with Tab; the box left stays usable.
TEST_F(EmpRecordForm, AtTheKeyboardEnteringOneEmployeeBoxDisablesTheOther)
{
    // No scripted answers here: any box that came up would need the simulated user to answer it.
    installed.reset();
    TFormEmpRec form(conn, state);
    const QString title = "Additional Employee record";
    testing_ui::RealUser user;
    // Steps run in order while the form is open; each When waits until its check holds before the
    // next step runs.
    user.When([&] { return form.isVisible(); })
        .When([&] { return form.wwDBLookupCombo1->isEnabled() && form.wwDBLookupCombo2->isEnabled(); })
        .ClickOn(title, form.wwDBLookupCombo1->lineEdit())
        .When([&] { return form.wwDBLookupCombo1->hasFocus() && !form.wwDBLookupCombo2->isEnabled(); })
        .PressKey(title, Qt::Key_Tab)
        .When([&] { return !form.wwDBLookupCombo1->hasFocus() && form.wwDBLookupCombo2->isEnabled(); })
        .ClickOn(title, form.wwDBLookupCombo2->lineEdit())
        .When([&] { return form.wwDBLookupCombo2->hasFocus() && !form.wwDBLookupCombo1->isEnabled(); })
        .PressKey(title, Qt::Key_Tab)
        .When([&] { return !form.wwDBLookupCombo2->hasFocus() && form.wwDBLookupCombo1->isEnabled(); })
        .Click(title, "Close");
    // exec runs the form until the last step clicks Close, and the steps run meanwhile.
    form.exec();
    // Done is false if any step was still waiting when the form closed.
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    EXPECT_TRUE(form.wwDBLookupCombo1->isEnabled());
    // After the last Tab both boxes are usable again.
    EXPECT_TRUE(form.wwDBLookupCombo2->isEnabled());
}

// Units typed into a line with 100 days: while typed the value is shown to the
// cent, 10 x 2 x 12 x 100 / 365 = 65.75; Tab saves the line cut to whole
// dollars, 65. Esc in the cell gives the typing up: the line keeps its value.
TEST_F(EmpRecordForm, AtTheKeyboardALinesValueIsShownToTheCentWhileTyped)
{
    installed.reset();
    TFormEmpRec form(conn, state);
    const QString title = "Additional Employee record";
    auto& grid = form.wwDBGrid1->gridModel();
    // Builds a step that moves to the grid's page, focuses the grid and puts the current cell on
    // the units column of the given line. It returns whether the grid has focus, so When retries
    // it until it does. The code is captured by value; form and grid by reference.
    auto intoUnits = [&](const char* code) {
        return [&, code] {
            form.PageControl1->setCurrentWidget(form.TabSheetKind);
            form.activateWindow();
            form.wwDBGrid1->setFocus();
            form.wwDBGrid1->setCurrentIndex(grid.index(GridRow(form, code), 1));
            return form.wwDBGrid1->hasFocus();
        };
    };
    testing_ui::RealUser user;
    user.When([&] { return form.isVisible(); })
        .Click(title, "&New")
        .When([&] { return Lines("E1") == 7; })
        .When([&] {
            form.PageControl1->setCurrentWidget(form.TabSheetKind);
            // Assumes the days control is a line edit.
            auto* days = static_cast<QLineEdit*>(form.Control("NO_OF_DAY"));
            days->setFocus();
            // Selecting all makes the typed "100" replace the text already there.
            days->selectAll();
            return days->hasFocus();
        })
        .Type(title, "100")
        .PressKey(title, Qt::Key_Return)
        .When([&] { return Line("E1", "A-1") == "0.00/100.00/0.00"; })
        .When(intoUnits("A-1"))
        .Type(title, "2")
        .When([&] { return grid.Text(GridRow(form, "A-1"), 3) == "65.75"; })
        .When([&] { return Line("E1", "A-1") == "0.00/100.00/0.00"; })  // not saved while typed
        .PressKey(title, Qt::Key_Tab)
        .When([&] { return Line("E1", "A-1") == "2.00/100.00/65.00"; })
        .When([&] { return grid.Text(GridRow(form, "A-1"), 3) == "65.00"; })
        .When(intoUnits("D-1"))
        .Type(title, "3")
        .When([&] { return grid.Text(GridRow(form, "D-1"), 3) != "0.00"; })
        .PressKey(title, Qt::Key_Escape)
        .When([&] { return grid.Text(GridRow(form, "D-1"), 3) == "0.00"; })
        .Click(title, "&Save")
        .Answer("Employee# E1 Address 1 cannot be blank !", QMessageBox::Ok)
        .When([&] { return form.wwTableIRDX8A.GetState() == db::Dataset::State::Browse; })
        .Click(title, "Close");
    form.exec();
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    EXPECT_EQ(Line("E1", "A-1"), "2.00/100.00/65.00");
    EXPECT_EQ(Line("E1", "D-1"), "0.00/100.00/0.00");
}

TEST_F(EmpRecordForm, AtTheKeyboardNewDaysSaveAndClose)
{
    installed.reset();  // the real boxes, for the user to answer
    TFormEmpRec form(conn, state);
    testing_ui::RealUser user;
    user.When([&] { return form.isVisible(); })
        .Click("Additional Employee record", "&New")
        .When([&] { return Lines("E1") == 7; })
        .When([&] {
            form.PageControl1->setCurrentWidget(form.TabSheetKind);
            auto* days = static_cast<QLineEdit*>(form.Control("NO_OF_DAY"));
            days->setFocus();
            days->selectAll();
            return days->hasFocus();
        })
        .Type("Additional Employee record", "100")
        .PressKey("Additional Employee record", Qt::Key_Return)
        .When([&] { return Line("E1", "A-1") == "0.00/100.00/0.00"; })
        .Click("Additional Employee record", "&Save")
        // Days without an address: a warning, and the save goes on.
        .Answer("Employee# E1 Address 1 cannot be blank !", QMessageBox::Ok)
        .When([&] { return form.wwTableIRDX8A.GetState() == db::Dataset::State::Browse; })
        .Click("Additional Employee record", "Close");
    form.exec();
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    // The address warning was the only box shown during the whole run.
    EXPECT_EQ(user.Boxes().size(), 1u);
    EXPECT_EQ(RecordMoney("E1", "NO_OF_DAY"), "100.00");
}

// Esc closes the record as Close does: with days typed and not saved, the
// form's own question first; No leaves the stored record as it was.
TEST_F(EmpRecordForm, AtTheKeyboardEscAsksAboutTypedDaysAndCloses)
{
    installed.reset();
    TFormEmpRec form(conn, state);
    const QString title = "Additional Employee record";
    testing_ui::RealUser user;
    user.When([&] { return form.isVisible(); })
        .Click(title, "&New")
        .When([&] { return Lines("E1") == 7; })
        .When([&] {
            form.PageControl1->setCurrentWidget(form.TabSheetKind);
            auto* days = static_cast<QLineEdit*>(form.Control("NO_OF_DAY"));
            days->setFocus();
            days->selectAll();
            return days->hasFocus();
        })
        .Type(title, "100")
        .PressKey(title, Qt::Key_Return)
        .When([&] { return form.wwTableIRDX8A.GetState() != db::Dataset::State::Browse; })
        .PressKey(title, Qt::Key_Escape, Qt::NoModifier, true)
        .Answer("save record ?", QMessageBox::No);
    form.exec();
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    EXPECT_FALSE(form.isVisible());
    // The question was the only box shown.
    EXPECT_EQ(user.Boxes(), (std::vector<QString>{"save record ?"}));
    // The stored days are not the 100 that were typed.
    EXPECT_NE(RecordMoney("E1", "NO_OF_DAY"), "100.00");
}

// A view-only user looks at E1's record and changes nothing: his units
// typed in the benefit grid and his days typed in the box store nothing, and
// his clicks on "&Edit", "&Delete", "&Save", "&Import" and "Address?" (held
// by the write rule) write nothing and ask nothing.
TEST_F(EmpRecordForm, AViewOnlyUserCanChangeNothingAtTheKeyboard)
{
    {
        // A writing user makes and saves E1's record in this inner scope, so that form is gone
        // before the view-only form opens.
        TFormEmpRec writer(conn, state);
        writer.show();
        writer.BitBtnNew->click();
        writer.BitBtnSave->click();
    }
    ASSERT_EQ(Lines("E1"), 7);
    // The stored values are read now, to be compared once the view-only user is finished.
    const std::string line = Line("E1", "A-1"), days = RecordMoney("E1", "NO_OF_DAY"),
                      address = Record("E1", "ADDR1");
    installed.reset();  // the real boxes: one that came up would be seen
    // "T" is the flag value this test uses for a view-only user.
    state.ViewDataFlag = "T";
    TFormEmpRec form(conn, state);
    const QString title = "Additional Employee record";
    testing_ui::RealUser user;
    user.When([&] {
            form.PageControl1->setCurrentWidget(form.TabSheetKind);
            return form.wwDBGrid1->isVisible();
        })
        .ClickAt(title, [&](QWidget& w) { return testing_ui::CellPoint(w, "wwDBGrid1", GridRow(form, "A-1"), 1); })
        .Type(title, "3")
        .PressKey(title, Qt::Key_Return)
        .ClickOn(title, form.Control("NO_OF_DAY"))
        .Type(title, "100")
        .PressKey(title, Qt::Key_Return)
        .ClickOn(title, form.CheckBoxAddress)
        .ClickOn(title, form.BitBtnEdit)
        .ClickOn(title, form.BitBtnImport)
        .ClickOn(title, form.BitBtnSave)
        .ClickOn(title, form.BitBtnDelete)
        .CloseWindow(title);
    form.exec();
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    // GaveUp is false when no step timed out waiting.
    EXPECT_FALSE(user.GaveUp());
    // No box came up for any of the clicks.
    EXPECT_TRUE(user.Boxes().empty()) << user.Boxes().front().toStdString();
    EXPECT_EQ(Line("E1", "A-1"), line);
    EXPECT_EQ(RecordMoney("E1", "NO_OF_DAY"), days);
    EXPECT_EQ(Record("E1", "ADDR1"), address);
    // Every checked value matches what was stored before, and all seven lines remain.
    EXPECT_EQ(Lines("E1"), 7);
}

}  // namespace
