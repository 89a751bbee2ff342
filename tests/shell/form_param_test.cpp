// The year parameters form: the year's row made and defaulted on show, the
// checks on close, the other-allowance marks, the hidden options.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <map>
#include <string>

#include "../platform/test_db.h"
#include "tests/support/demo_company.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/modal.h"
#include "shell/data_root.h"
#include "shell/form_param.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/scripted_dialogs.h"

namespace {

using Row = std::map<std::string, std::string>;

// Each test gets a fresh temporary database holding the company tables, a default sign-in state
// and scripted answers. The answers stay installed for the test's whole life, so every message box
// the form raises is recorded in answers and never shown. A reply queued with Reply is consumed by
// the next question in order.
class FormParamTest : public ::testing::Test {
protected:
    // The application object must exist before any form is built, and the tables are created on
    // the connection opened inside the temporary directory.
    void SetUp() override
    {
        testing_ui::App();
        testing_db::Connect(conn, dir.path());
        shell::CreateCompanyTables(conn);
    }

    // Values as text: dates "YYYY-MM-DD", integers as digits, an empty text stores nothing.
    void Put(const std::string& table, const Row& row)
    {
        // Each column's declared type picks the conversion, so {"IS_TAX", "6"} on an integer
        // column becomes SetAsInteger(6). A date text must parse as ISO, because the parse result
        // is dereferenced unchecked, and an integer text that std::stoll cannot read throws out of
        // the test.
        db::Table t(conn, table);
        t.Open();
        t.Append();
        for (const auto& [col, value] : row) {
            db::Field& f = t.FieldByName(col);
            if (f.DataType() == db::FieldType::Date)
                f.SetAsDate(*core::Date::ParseIso(value));
            else if (f.DataType() == db::FieldType::Integer)
                f.SetAsInteger(std::stoll(value));
            else
                f.SetAsString(value);
        }
        t.Post();
    }
    // The row is taken by value, so adding YEAR leaves the caller's map untouched.
    void PutPara(const std::string& year, Row row)
    {
        row["YEAR"] = year;
        Put("IR8APARA", row);
    }
    // A year row that passes every check on close and that neither the show nor
    // the close changes (a converted database keeps its cut-off), so that any
    // question on close comes from what the test did.
    void PutCompleteYear(Row extra = {})
    {
        // Type 6, payer 8, both dates inside 2013, the three declarant fields filled, and a
        // converted database with a December cut-off.
        Row row{{"COMPANY_TYPE", "6"},          {"PAYER_ID", "8"},
                {"DIRECTOR_APPROVAL", "2013-04-26"}, {"1998_BONUS_DECLARED", "2013-11-29"},
                {"AUTHORISED_PERSON", "TAN AH KOW"}, {"DESIGNATION", "DIRECTOR"},
                {"EMAIL_ADDR", "ahkow@example.com.sg"}, {"IS_CONVERTED", "T"}, {"CONVERTPERIOD", "201312"}};
        // Later keys overwrite the defaults. For example, {{"DESIGNATION", ""}} keeps every
        // default but stores an empty designation.
        for (const auto& [k, v] : extra) row[k] = v;
        PutPara("2013", row);
    }
    // Reads the stored table, not the form's edit buffer, so it sees only what the form has
    // posted. A missing year gives "<no row>", and dates come back as ISO text so they compare
    // with strings like "2013-12-31".
    std::string Para(const std::string& year, const std::string& col)
    {
        db::Query q(conn);
        q.SetSql("SELECT * FROM IR8APARA WHERE \"YEAR\"=:Y");
        q.ParamByName("Y").SetAsString(year);
        q.Open();
        if (q.Eof()) return "<no row>";
        db::Field& f = q.FieldByName(col);
        return f.DataType() == db::FieldType::Date ? f.AsDate().toIso() : f.AsString();
    }
    // setText alone emits neither textEdited nor editingFinished, so both are emitted by hand to
    // mimic a keyboard edit that ends with the field losing focus.
    static void Type(QLineEdit* e, const QString& text)
    {
        e->setText(text);
        emit e->textEdited(text);
        emit e->editingFinished();
    }
    // Looks up the item by its stored code, not by its shown text. The ASSERT ends only this
    // helper, reporting the missing code. activated is emitted by hand because Qt sends it only on
    // user interaction.
    static void Choose(QComboBox* c, const QString& code)
    {
        const int i = c->findData(code);
        ASSERT_GE(i, 0) << code.toStdString();
        c->setCurrentIndex(i);
        emit c->activated(i);
    }

    // Members are destroyed in reverse order, so the connection closes before its temporary
    // directory goes and the scripted dialogs are uninstalled before the answers they point to.
    testing_db::TempDb dir;
    db::Connection conn;
    shell::TSignInState state;
    ui::ScriptedDialogs answers;
    ui::ScopedDialogs installed{answers};
};

// A 2012 row full of values is the previous year. Showing the form makes the 2013 row, copying
// only the type and the payer. Every other column gets its default: a flag becomes F, a date
// becomes a year end, a period becomes January or December of 2013, and a text becomes blank.
TEST_F(FormParamTest, NewYearRowTakesOnlyTypeAndPayerFromThePreviousYear)
{
    PutPara("2012", {{"COMPANY_TYPE", "9"}, {"PAYER_ID", "A"}, {"COMM_PAYMENT", "B"}, {"PAID_1997_1998", "T"},
                     {"INCLUDE1", "T"}, {"INCLUDE2", "T"}, {"IS_CONVERTED", "T"}, {"CONVERTPERIOD", "201205"},
                     {"INCOME_TAX", "T"}, {"NSP1", "NSPX"}, {"AUTHORISED_PERSON", "LIM AH HUAT"},
                     {"DIRECTOR_APPROVAL", "2012-05-01"}});
    TFormParam form(conn, state);
    form.FormShow();

    // The 1997 bonus date is the previous year's end, 2012-12-31, while the other dates are
    // 2013-12-31. NSP1 resets to "NSP" although 2012 held "NSPX".
    const Row expected{
        {"COMPANY_TYPE", "9"},           {"PAYER_ID", "A"},
        {"PAID_1997_1998", "F"},         {"INCLUDE1", "F"},
        {"BONUS_PAID_1999", "F"},        {"INCLUDE2", "F"},
        {"IS_CONVERTED", "F"},           {"INCOME_TAX", "F"},
        {"1997_BONUS_DECLARED", "2012-12-31"}, {"1998_BONUS_DECLARED", "2013-12-31"},
        {"DIRECTOR_APPROVAL", "2013-12-31"},   {"NSP1", "NSP"},
        {"COMM_PAYMENT", "M"},           {"COMM_PERIOD1", "201301"},
        {"COMM_PERIOD2", "201312"},      {"BONUS_FROM", "201301"},
        {"BONUS_TO", "201312"},          {"CONVERTPERIOD", "201312"},
        {"AUTHORISED_PERSON", ""},       {"NSP2", ""},
    };
    // The column name is streamed so a failure says which value differs.
    for (const auto& [col, value] : expected) EXPECT_EQ(Para("2013", col), value) << col;
    EXPECT_EQ(Para("2012", "CONVERTPERIOD"), "201205");
    // The reference year 9998 is created with INCLUDE2 set to T.
    EXPECT_EQ(Para("9998", "INCLUDE2"), "T");  // the reference row is made once
    EXPECT_TRUE(answers.asked().empty());

    // The widgets show the new row.
    EXPECT_EQ(form.wwDBComboBox1->currentData().toString(), "9");
    // Payer code A is shown by its list text, ASGD.
    EXPECT_EQ(form.wwDBComboBox2->currentText(), "ASGD");
    // The one date set to 2012-12-31 shows day first, as 31/12/2012.
    EXPECT_EQ(form.wwDBDateTimePicker3->text(), "31/12/2012");
    EXPECT_FALSE(form.DBCheckBox4->isChecked());
    EXPECT_TRUE(form.DBEdit1->text().isEmpty());
    // The captions carry the years: item 3 names 2012 and 2013, item 4 names 2013 and 2014.
    EXPECT_EQ(form.DBCheckBox4->text(), "3.  Do you have 2012  Bonus that are paid in 2013 ( Y/N) ? (Exclude BONUSP)");
    EXPECT_EQ(form.DBCheckBox1->text(), "4.  Do you have 2013 Bonus that are paid in 2014 ( Y/N) ? (For BONUSP Only)");
    EXPECT_EQ(form.Label10->text(), "For 2012 Bonus  paid in 2013 up to");
}

// With no 2012 row to copy from, the type falls back to 6 and the payer is left empty.
TEST_F(FormParamTest, WithoutAPreviousYearThePayerIdMustBeChosenBeforeClosing)
{
    TFormParam form(conn, state);
    form.FormShow();
    EXPECT_EQ(Para("2013", "COMPANY_TYPE"), "6");
    EXPECT_EQ(Para("2013", "PAYER_ID"), "");

    // false means the close is refused and the form stays open. The payer stays empty in the
    // table, so nothing was posted.
    EXPECT_FALSE(form.FormCloseQuery());
    ASSERT_EQ(answers.asked().size(), 1u);
    EXPECT_EQ(answers.asked()[0].text, "Invalid Payer ID!");
    EXPECT_EQ(answers.asked()[0].icon, ui::Icon::Error);
    EXPECT_EQ(Para("2013", "PAYER_ID"), "");

    Choose(form.wwDBComboBox2, "8");
    Type(form.DBEdit1, "TAN AH KOW");
    Type(form.DBEdit2, "DIRECTOR");
    Type(form.DBEdit3, "ahkow@example.com.sg");
    // The reply is queued before the call because the question is asked and answered inside
    // FormCloseQuery.
    answers.Reply(ui::Answer::Yes);  // Save Record ?
    EXPECT_TRUE(form.FormCloseQuery());
    EXPECT_EQ(answers.texts().back(), "Save Record ? ");
    EXPECT_EQ(answers.asked().size(), 2u);
    EXPECT_EQ(Para("2013", "PAYER_ID"), "8");
    EXPECT_EQ(Para("2013", "EMAIL_ADDR"), "ahkow@example.com.sg");
    // The default December cut-off is dropped on close because IS_CONVERTED is F.
    EXPECT_EQ(Para("2013", "CONVERTPERIOD"), "");  // not converted: no cut-off kept
}

// The first case keeps the stored cut-off through show and close. The second fills an empty
// cut-off with December, 201312. In the third, not converted, the show keeps 201306 and the close
// clears it.
TEST_F(FormParamTest, StoredCutOffSurvivesTheShowAndIsDroppedOnlyWhenNotConverted)
{
    struct Case {
        const char* converted;
        const char* stored;
        const char* afterShow;
        const char* afterClose;
    };
    for (const Case& c : {Case{"T", "201306", "201306", "201306"}, Case{"T", "", "201312", "201312"},
                          Case{"F", "201306", "201306", ""}}) {
        SCOPED_TRACE(std::string(c.converted) + " " + c.stored);
        // Every IR8APARA row is deleted, the reference row included, so each case starts with no
        // 2013 row.
        conn.Execute("DELETE FROM IR8APARA");
        PutCompleteYear({{"IS_CONVERTED", c.converted}, {"CONVERTPERIOD", c.stored}});
        TFormParam form(conn, state);
        form.FormShow();
        EXPECT_EQ(Para("2013", "CONVERTPERIOD"), c.afterShow);
        EXPECT_EQ(form.wwDBComboBox9->currentData().toString(), c.afterShow);
        // The reply is queued in every round, although only the third case asks.
        answers.Reply(ui::Answer::Yes);  // Save Record ? (asked only when the cut-off goes)
        EXPECT_TRUE(form.FormCloseQuery());
        EXPECT_EQ(Para("2013", "CONVERTPERIOD"), c.afterClose);
        // Fresh answers stop an unused reply or an old question from leaking into the next case.
        answers = ui::ScriptedDialogs();
    }
}

// A refused close posts nothing, so the stored value is what the case put in.
TEST_F(FormParamTest, RefusalsKeepTheFormOpenAndTheRowUnchanged)
{
    struct Case {
        Row row;
        const char* message;
        const char* column;  // what stays as it was stored
        const char* stored;
    };
    // In the first case both the type and the payer are invalid, yet only the type message is
    // expected, so the type is checked first.
    const Case cases[] = {
        {{{"COMPANY_TYPE", "3"}, {"PAYER_ID", "X"}}, "Invalid Type of Organisation!", "COMPANY_TYPE", "3"},
        {{{"PAYER_ID", "X"}}, "Invalid Payer ID!", "PAYER_ID", "X"},
        {{}, "Please enter cut off period for converted database !", "CONVERTPERIOD", "201312"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        conn.Execute("DELETE FROM IR8APARA");
        PutCompleteYear(c.row);
        TFormParam form(conn, state);
        form.FormShow();
        // The cut-off case is picked out by its message. It clears the field only in the edit
        // buffer, after the show has filled it.
        if (std::string(c.message).starts_with("Please")) {
            // The show gave it December; a user who empties it cannot close.
            form.wwTablePara.Edit();
            form.wwTablePara.FieldByName("CONVERTPERIOD").Clear();
        }
        // The answers are reset so only the close's messages are counted.
        answers = ui::ScriptedDialogs();
        EXPECT_FALSE(form.FormCloseQuery());
        ASSERT_EQ(answers.texts().size(), 1u);
        EXPECT_EQ(answers.texts()[0], c.message);
        EXPECT_EQ(answers.asked()[0].icon, ui::Icon::Error);
        EXPECT_EQ(Para("2013", c.column), c.stored);
    }
}

TEST_F(FormParamTest, WithdrawnPayerIdsStillPass)
{
    // The payer codes C, M and G are accepted on close with no question. With no question at all,
    // the row was left as PutCompleteYear stored it.
    for (const char* payer : {"C", "M", "G"}) {
        conn.Execute("DELETE FROM IR8APARA");
        PutCompleteYear({{"PAYER_ID", payer}});
        TFormParam form(conn, state);
        form.FormShow();
        EXPECT_EQ(form.wwDBComboBox2->currentText(), payer);  // shown although the list does not offer it
        EXPECT_TRUE(form.FormCloseQuery()) << payer;
        EXPECT_TRUE(answers.asked().empty()) << payer;
    }
}

TEST_F(FormParamTest, DateMessagesAndTheIncomeTaxQuestionDoNotBlock)
{
    // The director's approval date falls in 2012 and the bonus date falls in 2014. Income tax and
    // INCLUDE2 are both T, which brings the question and, after "No", the warning.
    PutCompleteYear({{"DIRECTOR_APPROVAL", "2012-06-30"}, {"1998_BONUS_DECLARED", "2014-01-15"},
                     {"INCOME_TAX", "T"}, {"INCLUDE2", "T"}});
    TFormParam form(conn, state);
    form.FormShow();
    answers.Reply(ui::Answer::No);  // income tax borne by the employer? No
    EXPECT_TRUE(form.FormCloseQuery());
    const std::vector<QString> expected{
        "DIRECTOR APPROVAL date must within basis year !",
        "Bonus Date must be within year 2013",
        "Are you sure the employees Income Tax Borne By employer ?",
        "IRAS recommended to exclude the BONUS'CPF for Bonus paid in year 2014!",  // the post of "No"
    };
    // The four messages come in this order, and none of them blocks the close.
    EXPECT_EQ(answers.texts(), expected);
    // The "No" is stored as F, with no "Save Record ? " among the four messages.
    EXPECT_EQ(Para("2013", "INCOME_TAX"), "F");
}

TEST_F(FormParamTest, DatesAreTypedAsDayMonthYear)
{
    PutCompleteYear();
    TFormParam form(conn, state);
    form.FormShow();
    EXPECT_EQ(form.wwDBDateTimePicker2->text(), "26/04/2013");

    // 31/02/2013 is not a real day, so the text goes back to the stored date and no edit is
    // started.
    Type(form.wwDBDateTimePicker2, "31/02/2013");  // no such day: the stored date stays
    EXPECT_EQ(form.wwDBDateTimePicker2->text(), "26/04/2013");
    EXPECT_EQ(form.wwTablePara.GetState(), db::Dataset::State::Browse);

    // Emptying the text clears the date. A valid day-first date typed in another picker is stored
    // as ERIS_DATE.
    Type(form.wwDBDateTimePicker2, "");
    Type(form.wwDBDateTimePicker4, "01/03/2013");
    answers.Reply(ui::Answer::Yes);  // Save Record ?
    EXPECT_TRUE(form.FormCloseQuery());
    // The cleared date still raises the year warning, but the save goes on and stores the empty
    // date.
    EXPECT_EQ(answers.texts().front(), "DIRECTOR APPROVAL date must within basis year !");  // no date is no year
    EXPECT_EQ(Para("2013", "DIRECTOR_APPROVAL"), "");
    EXPECT_EQ(Para("2013", "ERIS_DATE"), "2013-03-01");
}

TEST_F(FormParamTest, MissingDeclarantEitherKeepsTheFormOpenOrEndsTheProgram)
{
    PutCompleteYear({{"DESIGNATION", ""}});
    {
        TFormParam form(conn, state);
        int ended = 0;
        form.OnTerminateApplication = [&] { ++ended; };
        form.FormShow();
        // Blanks count as an empty designation, so the proceed question is asked.
        Type(form.DBEdit2, "   ");  // blanks are no designation
        answers.Reply(ui::Answer::Yes);
        // Answering Yes refuses the close: focus goes to DBEdit1, the edit stays pending, and the
        // terminate callback is not called.
        EXPECT_FALSE(form.FormCloseQuery());
        EXPECT_EQ(answers.texts(), std::vector<QString>{"Please ensured Item 5 are filled before proceed! Do you want to proceed?"});
        EXPECT_EQ(form.focusWidget(), form.DBEdit1);
        EXPECT_EQ(form.wwTablePara.GetState(), db::Dataset::State::Edit);  // nothing saved, nothing lost
        EXPECT_EQ(ended, 0);
        EXPECT_FALSE(form.TerminateRequested());
    }
    answers = ui::ScriptedDialogs();
    {
        TFormParam form(conn, state);
        int ended = 0;
        form.OnTerminateApplication = [&] { ++ended; };
        form.FormShow();
        // Only the declarant name is filled, so the stored empty designation still raises the
        // question.
        Type(form.DBEdit1, "NEW DECLARANT");
        answers.Reply(ui::Answer::No).Reply(ui::Answer::Yes);  // proceed? No; Save Record ? Yes
        EXPECT_TRUE(form.FormCloseQuery());
        EXPECT_EQ(answers.texts().back(), "Save Record ? ");
        // Answering No calls the terminate callback once and sets TerminateRequested, yet the save
        // question and the post still follow.
        EXPECT_EQ(ended, 1);
        EXPECT_TRUE(form.TerminateRequested());
        EXPECT_EQ(Para("2013", "AUTHORISED_PERSON"), "NEW DECLARANT");  // the rest of the close still ran
    }
}

TEST_F(FormParamTest, SaveRecordNoDiscardsTheEdits)
{
    PutCompleteYear();
    TFormParam form(conn, state);
    form.FormShow();
    // The company type and the second NS pay look-up (set to its blank entry) are changed, and
    // then "No" throws both changes away.
    Choose(form.wwDBComboBox1, "9");
    Choose(form.wwDBLookupCombo2, "");
    answers.Reply(ui::Answer::No);
    EXPECT_TRUE(form.FormCloseQuery());
    EXPECT_EQ(answers.texts(), std::vector<QString>{"Save Record ? "});
    EXPECT_EQ(Para("2013", "COMPANY_TYPE"), "6");
}

TEST_F(FormParamTest, OtherAllowanceCodesOfTheYearGetTransportEntertainmentOrOther)
{
    struct Code {
        const char* code;
        const char* year;
        int taxLine;
        const char* mark;
        const char* expected;
    };
    const Code codes[] = {
        {"tran", "2013", 6, "F", "T"},  {"Ente", "2013", 6, "F", "E"},  {"MEAL", "2013", 6, "F", "O"},
        {"PHONE", "2013", 6, "", "O"},  {"CLUB", "2013", 6, "X", "O"},  {"TRAN2", "2013", 6, "T", "T"},
        {"GIFT", "2013", 6, "E", "E"},  {"BASIC", "2013", 1, "F", "F"}, {"TRAN", "2012", 6, "F", "F"},
    };
    PutCompleteYear({{"NSP1", "NSP"}});
    for (const Code& c : codes) {
        Row row{{"ALLOW_CODE", c.code}, {"YEAR", c.year}, {"IS_TAX", std::to_string(c.taxLine)}, {"DESC", c.code}};
        // An empty mark leaves IS_VOL unset rather than storing an empty text.
        if (*c.mark) row["IS_VOL"] = c.mark;
        Put("ALLOWNCE", row);
    }
    TFormParam form(conn, state);
    form.FormShow();
    for (const Code& c : codes) {
        db::Query q(conn);
        q.SetSql("SELECT IS_VOL FROM ALLOWNCE WHERE ALLOW_CODE=:C AND \"YEAR\"=:Y");
        q.ParamByName("C").SetAsString(c.code);
        q.ParamByName("Y").SetAsString(c.year);
        q.Open();
        // The marks are written to the table by the show itself.
        EXPECT_EQ(q.Fields(0).AsString(), c.expected) << c.code << " " << c.year;
    }
    // The NS pay look-ups list the year's codes (and a blank to take one off).
    EXPECT_EQ(form.wwDBLookupCombo1->count(), 1 + 8 + 1);  // blank, the 2013 codes, and the stored "NSP"
    // MEAL, a 2013 code, is offered; TRAN exists only for 2012 and is not.
    EXPECT_GE(form.wwDBLookupCombo2->findData("MEAL"), 0);
    EXPECT_LT(form.wwDBLookupCombo2->findData("TRAN"), 0);
    EXPECT_EQ(form.wwDBLookupCombo1->currentText(), "NSP");
}

TEST_F(FormParamTest, ChoosingTheBonusPeriodMovesTheBonusStart)
{
    struct Case {
        const char* paid;
        const char* period;
        const char* bonusFrom;
    };
    // With PAID_1997_1998 set to T, the bonus start is the month after the chosen period, so
    // 201305 gives 201306. December wraps to 201301. With F, the start stays at 201301.
    for (const Case& c : {Case{"T", "201305", "201306"}, Case{"T", "201309", "201310"},
                          Case{"T", "201312", "201301"}, Case{"F", "201305", "201301"}}) {
        SCOPED_TRACE(std::string(c.paid) + " " + c.period);
        conn.Execute("DELETE FROM IR8APARA");
        PutCompleteYear({{"PAID_1997_1998", c.paid}});
        TFormParam form(conn, state);
        form.FormShow();
        Choose(form.wwDBComboBox3, c.period);
        EXPECT_EQ(form.wwTablePara.FieldByName("BONUS_PERIOD").AsString(), c.period);
        EXPECT_EQ(form.wwTablePara.FieldByName("BONUS_FROM").AsString(), c.bonusFrom);
        EXPECT_EQ(form.wwDBComboBox7->currentData().toString(), c.bonusFrom);
        // Cancel drops the pending edit before the form is destroyed.
        form.wwTablePara.Cancel();
    }
}

TEST_F(FormParamTest, BonusItemsClearTheirIncludeFlagsAndIncludingWarns)
{
    PutCompleteYear({{"PAID_1997_1998", "F"}, {"INCLUDE1", "T"}, {"INCLUDE2", "T"}});
    TFormParam form(conn, state);
    form.FormShow();  // posts no warning: the show's own writes are not the user's
    EXPECT_TRUE(answers.asked().empty());

    // Turning item 3 on sets PAID_1997_1998 and leaves INCLUDE1 alone. Turning it off clears both
    // flags, and DBCheckBox5 shows unchecked.
    form.DBCheckBox4->click();  // item 3 on: INCLUDE1 stays as it is
    EXPECT_EQ(form.wwTablePara.FieldByName("PAID_1997_1998").AsString(), "T");
    EXPECT_EQ(form.wwTablePara.FieldByName("INCLUDE1").AsString(), "T");
    form.DBCheckBox4->click();  // off again: INCLUDE1 goes with it
    EXPECT_EQ(form.wwTablePara.FieldByName("PAID_1997_1998").AsString(), "F");
    EXPECT_EQ(form.wwTablePara.FieldByName("INCLUDE1").AsString(), "F");
    EXPECT_FALSE(form.DBCheckBox5->isChecked());

    // Item 4 clears the INCLUDE2 that PutCompleteYear stored as T.
    form.DBCheckBox1->click();  // item 4
    EXPECT_EQ(form.wwTablePara.FieldByName("BONUS_PAID_1999").AsString(), "T");
    EXPECT_EQ(form.wwTablePara.FieldByName("INCLUDE2").AsString(), "F");

    // Setting INCLUDE2 back to T brings the bonus warning after the save question.
    form.DBCheckBox2->click();  // the year row's INCLUDE2, reachable after F10
    answers.Reply(ui::Answer::Yes);
    EXPECT_TRUE(form.FormCloseQuery());
    const std::vector<QString> expected{"Save Record ? ",
                                        "IRAS recommended to exclude the BONUS'CPF for Bonus paid in year 2014!"};
    EXPECT_EQ(answers.texts(), expected);
    EXPECT_EQ(Para("2013", "INCLUDE2"), "T");
    EXPECT_EQ(Para("2013", "BONUS_PAID_1999"), "T");
}

TEST_F(FormParamTest, F10ShowsTheHiddenOptionsAndTheReferenceRowKeepsItsOwn)
{
    PutCompleteYear();
    // INCOME_TAX T on the reference row makes the income tax box visible from the start.
    PutPara("9998", {{"INCLUDE2", "F"}, {"INCOME_TAX", "T"}});
    TFormParam form(conn, state);
    form.FormShow();
    // These five widgets are hidden until F10 is pressed.
    QWidget* const hidden[] = {form.PanelCommPeriod, form.PanelBonusPeriod, form.wwDBComboBox9, form.DBCheckBox2,
                               form.DBCheckBox3};
    for (QWidget* w : hidden) EXPECT_FALSE(w->isVisibleTo(&form)) << w->objectName().toStdString();
    EXPECT_TRUE(form.DBCheckBox7->isVisibleTo(&form));  // the reference row asks for it

    QKeyEvent f10(QEvent::KeyPress, Qt::Key_F10, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &f10);
    for (QWidget* w : hidden) EXPECT_TRUE(w->isVisibleTo(&form)) << w->objectName().toStdString();

    // DBCheckBox3 edits the reference row, turning its INCLUDE2 from F to T. The close asks
    // nothing, since the year row is unchanged.
    form.DBCheckBox3->click();  // the reference row's INCLUDE2: saved on close whatever else is answered
    EXPECT_TRUE(form.FormCloseQuery());
    EXPECT_TRUE(answers.asked().empty());
    EXPECT_EQ(Para("9998", "INCLUDE2"), "T");
    // INCOME_TAX on the reference row is kept as it was stored.
    EXPECT_EQ(Para("9998", "INCOME_TAX"), "T");
}

TEST_F(FormParamTest, IncomeTaxBoxIsHiddenUnlessTheReferenceRowAsks)
{
    PutCompleteYear();
    TFormParam form(conn, state);
    form.FormShow();
    // The reference row the show makes does not ask for the box, so it stays hidden until F10.
    EXPECT_FALSE(form.DBCheckBox7->isVisibleTo(&form));
    QKeyEvent f10(QEvent::KeyPress, Qt::Key_F10, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &f10);
    EXPECT_TRUE(form.DBCheckBox7->isVisibleTo(&form));
}

TEST_F(FormParamTest, AFailedShowReportsTheErrorAndClosesWithoutTheChecks)
{
    // Without the ALLOWNCE table the show fails, and the form reports it and rejects itself.
    conn.Execute("DROP TABLE ALLOWNCE");
    TFormParam form(conn, state);
    // The script runs while the modal form is visible. processEvents lets the close that the form
    // queued take effect.
    ui::ScopedModalScript script([&](QDialog& d) {
        EXPECT_TRUE(d.isVisible());
        QCoreApplication::processEvents();  // the form closes itself from its event loop
    });
    EXPECT_EQ(ui::ShowModal(form), QDialog::Rejected);
    ASSERT_EQ(answers.asked().size(), 1u);
    EXPECT_EQ(answers.asked()[0].icon, ui::Icon::Error);
    // The one error names the missing table, and none of the close checks follow it.
    EXPECT_TRUE(answers.texts()[0].contains("ALLOWNCE", Qt::CaseInsensitive)) << answers.texts()[0].toStdString();
}

// The demo company's 2013 row is complete: the form opens on it and closes at once.
TEST(FormParamDemo, OpensOnTheDemoYearAndClosesWithoutComplaint)
{
    testing_ui::App();
    testing_db::TempDb dir;
    testing_demo::CopyCompany(dir.path());
    db::Connection conn;
    testing_db::Connect(conn, dir.path(), false);
    shell::TSignInState state;
    ui::ScriptedDialogs answers;
    ui::ScopedDialogs installed{answers};
    // The demo row is not converted, so its cut-off is dropped on close and the save question is
    // asked once.
    answers.Reply(ui::Answer::Yes);  // Save Record ? (the not-converted cut-off is dropped)

    TFormParam form(conn, state);
    ui::ScopedModalScript script([&](QDialog& d) {
        // The form shows the 2013 row's organisation type, payer, declarant and the director's
        // date day first, then BitBtn1 closes it.
        auto& f = static_cast<TFormParam&>(d);
        EXPECT_EQ(f.wwTablePara.FieldByName("YEAR").AsString(), "2013");
        EXPECT_EQ(f.wwDBComboBox1->currentText(), "Private Sector");
        EXPECT_EQ(f.wwDBComboBox2->currentText(), "UEN -- local company (ROC)");
        EXPECT_EQ(f.DBEdit1->text(), "WONG MEI LING");
        EXPECT_EQ(f.wwDBDateTimePicker2->text(), "26/04/2013");
        f.BitBtn1->click();
    });
    ui::ShowModal(form);
    // Only one modal window, titled "IRAS Parameter Setup", was opened.
    EXPECT_EQ(script.shown(), std::vector<QString>{"IRAS Parameter Setup"});
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(answers.texts(), std::vector<QString>{"Save Record ? "});
    EXPECT_FALSE(form.TerminateRequested());
}

}  // namespace

// ---- Several users on one company

TEST_F(FormParamTest, ASaveAfterAnotherUsersCommitGoesThroughWithoutALockMessage)
{
    PutCompleteYear();
    TFormParam form(conn, state);
    form.FormShow();
    // Another user saves something while the form is open.
    db::Connection other;
    // A second connection to the same database commits a row while the form's edit is still
    // pending.
    testing_db::Connect(other, dir.path(), false);
    other.Execute("INSERT INTO ERRORLOG (USERID, MSG) VALUES ('BOB', 'his run')");

    Type(form.DBEdit2, "FINANCE DIRECTOR");
    answers.Reply(ui::Answer::Yes);  // Save Record ?
    EXPECT_TRUE(form.FormCloseQuery());
    // The save asks only its own question, with no lock message.
    EXPECT_EQ(answers.texts(), std::vector<QString>{"Save Record ? "});
    db::Query q(other);
    q.SetSql("SELECT DESIGNATION FROM IR8APARA WHERE \"YEAR\" = '2013'");
    q.Open();
    // Reading through the other connection shows that the form's change was committed.
    EXPECT_EQ(q.Fields(0).AsString(), "FINANCE DIRECTOR");
}

TEST_F(FormParamTest, AViewOnlyUserSeesTheParametersAndChangesNothing)
{
    PutCompleteYear();
    // ViewDataFlag T makes edits read-only with the view-only tip and disables the combo boxes.
    state.ViewDataFlag = "T";
    TFormParam form(conn, state);
    form.FormShow();
    EXPECT_EQ(form.DBEdit2->text(), "DIRECTOR");
    EXPECT_TRUE(form.DBEdit2->isReadOnly());
    EXPECT_EQ(form.DBEdit2->toolTip(), shell::kViewOnlyTip);
    EXPECT_FALSE(form.wwDBComboBox1->isEnabled());

    // Whatever reaches the controls, nothing is saved and nothing is asked.
    Type(form.DBEdit2, "CHAIRMAN");
    Choose(form.wwDBComboBox1, "9");
    EXPECT_TRUE(form.FormCloseQuery());
    EXPECT_TRUE(answers.texts().empty());
    EXPECT_EQ(Para("2013", "DESIGNATION"), "DIRECTOR");
    EXPECT_EQ(Para("2013", "COMPANY_TYPE"), "6");

    // Without the year's row he gets a message, and no row is made for him.
    conn.Execute("DELETE FROM IR8APARA");
    TFormParam empty(conn, state);
    // A view-only show with no year row throws db::Error and makes neither the 2013 row nor the
    // 9998 reference row.
    EXPECT_THROW(empty.FormShow(), db::Error);
    EXPECT_EQ(Para("2013", "YEAR"), "<no row>");
    EXPECT_EQ(Para("9998", "YEAR"), "<no row>");
}
