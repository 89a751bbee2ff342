// The query generator: a query built in the form, saved, tested and made the
// current selection; the checks that keep a line from changing the statement;
// the value pickers and the preview within the user's scope; and a user at
// the keyboard building a query through the real event loop.
#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <optional>

#include "platform/report/preview.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/grid.h"
#include "platform/ui/modal.h"
#include "shell/form_calendar.h"
#include "shell/form_main.h"
#include "shell/form_query.h"
#include "shell/form_query_op.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/real_user.h"
#include "tests/support/signin_fixture.h"
#include "tests/support/scripted_dialogs.h"

using namespace signin_fixture;
using Script = ui::ScopedModalScript::Script;

namespace {

TFormMain* FormMain = nullptr;  // the menu that opens the form

enum { ColStatus, ColNo, ColDescription, ColOp, ColValue, ColStatus2, ColRelation };

class QueryForm : public ::testing::Test {
protected:
    // The generator on top has taken a "&New": the button stays off while
    // the new query is pending.
    static bool NewQueryOpened()
    {
        auto* form = qobject_cast<TFormQuery*>(QApplication::activeModalWidget());
        return form && !form->BitBtnNew->isEnabled();
    }

    void SetUp() override
    {
        testing_ui::App();
        db::Connection& c = co.conn;
        YearRows(c);
        // The field catalogue: employee and service-row fields by NO2; a pay
        // code's report column (no NO2) and a hidden row (NO2 0) are no fields.
        struct Field {
            int no;
            const char *heading, *db, *field, *type;
        };
        const Field fields[] = {
            {1, "Employee No", "EMPLOYEE", "EMP_NO", "A"},  {2, "Name", "EMPLOYEE", "EMP_NAME", "A"},
            {3, "Department", "EMPLOYEE", "DEPARTMENT_CODE", "A"}, {4, "Date Hired", "EMPLOYEE", "HIRED_DATE", "D"},
            {5, "No. of Children", "EMPLOYEE", "DEPENDENT_CHILD", "N"},
            {6, "Sex", "EMPLOYEE", "SEX", "A"},            {7, "Age", "EMPSERV", "AGE", "A"},
            {0, "Hidden", "EMPLOYEE", "NK_NO", "A"},
        };
        for (const Field& f : fields)
            Insert(c, "RTABLE", {{"NO", db::Value::Int(100 + f.no)}, {"NO2", db::Value::Int(f.no)}, {"HEADING", T(f.heading)},
                                 {"DATABASE1", T(f.db)}, {"FIELD", T(f.field)}, {"TYPE1", T(f.type)}});
        Insert(c, "RTABLE", {{"NO", db::Value::Int(500)}, {"HEADING", T("Transport")}, {"DATABASE1", T("ALLW")},
                             {"FIELD", T("AMOUNT")}, {"TYPE1", T("N")}});

        struct Emp {
            const char *no, *name, *dept, *user, *group;
            db::Value hired, lastPaid;
        };
        const Emp emps[] = {
            {"E1", "TAN AH KOW", "FIN", "U1", "MTH", D(2008, 3, 1), {}},
            {"E2", "SITI BINTE ALI", "ACC", "U1", "MTH", D(2011, 6, 1), {}},
            {"E3", "RAVI KUMAR", "PRD", "U1", "MTH", D(2013, 2, 1), {}},
            {"E4", "WONG KAR WAI", "FIN", "U2", "MTH", D(2009, 1, 1), {}},       // another user's
            {"E5", "LIM BEE LENG", "ACC", "U1", "MTH", D(2001, 1, 1), D(2012, 12, 31)},  // left before the year
        };
        for (const Emp& e : emps) {
            Insert(c, "EMPLOYEE", {{"EMP_NO", T(e.no)}, {"EMP_NAME", T(e.name)}, {"DEPARTMENT_CODE", T(e.dept)},
                                   {"PAY_GROUP", T(e.group)}, {"HIRED_DATE", e.hired}, {"LAST_PAYMENT_DATE", e.lastPaid}});
            Insert(c, "EMPSERV", {{"EMP_NO", T(e.no)}, {"USERID", T(e.user)}, {"DEPARTMENT", T(e.dept)}});
        }
        Insert(c, "QUERYHD", {{"CODE", T("OLD")}, {"DESCRIPTION", T("An old query")}});
        Line(c, "QUERY", "OLD", "", "SEX", "=", "F", "", "", "A");
        state().LoginUserId = "U1";
        state().ActiveCompanyName = "Fixture Pte Ltd";
    }

    shell::TSignInState& state() { return co.session.State; }

    // Shows the form; the first script runs while it is up, the others answer
    // the dialogs it shows meanwhile, in order.
    void Run(TFormQuery& form, std::vector<Script> scripts)
    {
        ui::ScopedModalScript modal(std::move(scripts));
        ui::ShowModal(form);
        EXPECT_EQ(modal.pending(), 0u) << "dialogs not shown";
    }

    static void NewQuery(TFormQuery& f, const char* code, const char* desc)
    {
        f.BitBtnNewClick();
        f.wwDBLookupCombo1->setText(code);
        f.wwDBLookupCombo1Exit();
        f.EditDescription->setText(desc);
        f.EditDescriptionExit();
    }
    // Appends a line, takes the field of the number and types the other cells.
    static void AddLine(TFormQuery& f, const char* status, int fieldNo, const char* op, const char* value,
                        const char* status2, const char* relation)
    {
        f.AppendLine();
        ASSERT_TRUE(f.TakeField(fieldNo));
        auto& m = f.wwDBGrid1->gridModel();
        const int row = m.CurrentRow();
        for (auto [col, text] : {std::pair{ColStatus, status}, {ColOp, op}, {ColValue, value}, {ColStatus2, status2},
                                 {ColRelation, relation}})
            if (*text) {
                ASSERT_TRUE(m.SetCellText(row, col, text)) << text;
            }
    }
    // Closes the form; the box that follows is answered "Use Query" or not.
    static Script Close(bool useQuery = true)
    {
        return [useQuery](QDialog& d) {
            auto& op = static_cast<TFormQueryOp&>(d);
            EXPECT_EQ(op.windowTitle(), "What to do with this query ?");
            EXPECT_TRUE(op.RadioUseQuery->isChecked());  // the preset
            if (!useQuery) op.RadioUnchanged->setChecked(true);
            op.BitBtnClose->click();
        };
    }
    std::vector<std::string> Lines(const char* code)
    {
        db::Query q(co.conn);
        q.SetSql("SELECT STATUS, FIELD, OP, \"VALUE\", STATUS2, RELATION FROM QUERY WHERE CODE = :C ORDER BY ID");
        q.ParamByName("C").SetAsString(code);
        q.Open();
        std::vector<std::string> out;
        for (; !q.Eof(); q.Next()) {
            std::string l;
            for (int i = 0; i < 6; ++i) l += (i ? "|" : "") + q.Fields(i).AsString();
            out.push_back(l);
        }
        return out;
    }

    Company co;
    ui::ScriptedDialogs answers;
    std::optional<ui::ScopedDialogs> installed{std::in_place, answers};
};

}  // namespace

// ---------------------------------------------------------------- checks without the form

TEST_F(QueryForm, LineChecksNameTheFaultOfEachRefusedLine)
{
    struct Case {
        const char *status, *field, *op, *value, *status2, *relation;
        const char* why;  // part of the message; "" when the query may be used
    } cases[] = {
        {"(", "DEPARTMENT_CODE", "=", "ACC", "", "OR", "bracket(s) are opened and never closed"},
        {"", "DEPARTMENT_CODE", "=", "ACC", ")", "", "closed that was never opened"},
        {"", "PASSWORD", "=", "X", "", "", "is not one of the query fields"},
        {"", "NK_NO", "=", "X", "", "", "is not one of the query fields"},  // NO2 0: no field
        {"", "EMP_NO=EMP_NO OR 1", "=", "1", "", "", "is not one of the query fields"},
        {"", "SEX", "IN", "F", "", "", "operator \"IN\""},
        {"", "SEX", "", "F", "", "", "no operator"},
        {"", "SEX", "=", "F", "", "OR;", "relation"},
        {";", "SEX", "=", "F", "", "", "opening bracket"},
        {"", "SEX", "=", "F", "]", "", "closing bracket"},
        {"", "SEX", "%", "F%", "", "", ""},
        {"(", "", "", "", "", "", ""},  // no field: left out, bracket and all
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.field) + " " + k.op + " " + k.relation);
        co.conn.Execute("DELETE FROM QUERY WHERE CODE = 'Q'");
        Line(co.conn, "QUERY", "Q", k.status, k.field, k.op, k.value, k.status2, k.relation, "A");
        const std::string why = shell::CheckQueryLines(co.conn, "Q");
        if (!*k.why) {
            EXPECT_EQ(why, "");
        } else {
            EXPECT_NE(why.find(k.why), std::string::npos) << why;
        }
    }
    for (const char* reserved : {"ALL", "TERM", "CONF", "HIRE", "ACTIVE", "term"})
        EXPECT_TRUE(shell::IsReservedQueryCode(reserved)) << reserved;
    EXPECT_FALSE(shell::IsReservedQueryCode("ALLFIN"));
}

TEST_F(QueryForm, ValuePickerFollowsTheLinesTypeAndField)
{
    using K = shell::ValuePicker::Kind;
    struct Case {
        const char *type, *field;
        K kind;
        const char* category;
    } cases[] = {
        {"D", "HIRED_DATE", K::Calendar, ""},    {"D", "SEX", K::Calendar, ""},  // the type decides first
        {"A", "SEX", K::List, "SEX"},            {"A", "SOCSO_CLASS", K::List, "CASUAL"},
        {"A", "NPLRATE_FMLR_CODE", K::List, "REP"}, {"A", "RFUND_CODE2", K::List, "FUND"},
        {"A", "PAY_GROUP", K::PayGroup, ""},     {"A", "FUND_LEVY", K::FundLevy, ""},
        {"A", "BANK_ID", K::Bank, ""},           {"A", "SUPERVISOR_CODE", K::EmployeeByNo, ""},
        {"A", "EMP_NAME", K::EmployeeByName, ""}, {"A", "EDUCATION_C0DE", K::Code, "EDU"},
        {"A", "DEPARTMENT", K::Code, "DEP"},     {"A", "COMPANY_CODE", K::Code, "COM"},
        {"N", "DEPENDENT_CHILD", K::None, ""},   {"A", "SUPERVISOR", K::None, ""},
    };
    for (const Case& c : cases) {
        const shell::ValuePicker p = shell::ValuePickerFor(c.type, c.field);
        EXPECT_EQ(p.kind, c.kind) << c.field;
        EXPECT_EQ(p.category, c.category) << c.field;
    }
}

// ---------------------------------------------------------------- building and using a query

TEST_F(QueryForm, ABracketedQueryBuiltSavedAndUsedFromTheMenu)
{
    FormMain = new TFormMain(co.session);
    state().LoginUserId = "U1";
    {
        ui::ScopedModalScript modal({[&](QDialog& d) {
                                         auto& f = static_cast<TFormQuery&>(d);
                                         NewQuery(f, "accfin", "Accounts and finance");
                                         EXPECT_EQ(f.CurrentCode(), "ACCFIN");  // stored at once, upper case
                                         EXPECT_TRUE(f.LinesEnabled());
                                         AddLine(f, "(", 3, "=", "ACC", "", "OR");
                                         AddLine(f, "", 3, "=", "FIN", ")", "");
                                         f.BitBtnSaveClick();
                                         d.reject();
                                     },
                                     Close()});
        FormMain->QueryExpert1Click();
    }
    EXPECT_EQ(Lines("ACCFIN"), (std::vector<std::string>{"(|DEPARTMENT_CODE|=|ACC||OR", "|DEPARTMENT_CODE|=|FIN|)|"}));
    EXPECT_EQ(Count(co.conn, "SELECT COUNT(*) FROM QUERYHD WHERE CODE = 'ACCFIN' AND DESCRIPTION = 'Accounts and finance'"), 1);
    EXPECT_EQ(state().QueryFilterSql, " and (( EMPLOYEE.DEPARTMENT_CODE = 'ACC' OR EMPLOYEE.DEPARTMENT_CODE = 'FIN' ))");
    EXPECT_EQ(state().ActiveQueryCode, "ACCFIN");
    EXPECT_EQ(state().ActiveQueryDesc, "Accounts and finance");
    EXPECT_EQ(FormMain->PanelText(2), "Query: ACCFIN");
    // E1 and E2; E4 is another user's, E5 left before the year.
    EXPECT_EQ(FormMain->PanelText(1), "Emp Size : 2");
    EXPECT_TRUE(answers.texts().empty()) << answers.texts().front().toStdString();
    delete FormMain;
    FormMain = nullptr;
}

TEST_F(QueryForm, EmptyLinesGoAtSaveAndAQueryWithoutLinesSelectsEveryone)
{
    state().QueryFilterSql = " and ( EMPLOYEE.EMP_NO = 'E1' )";
    TFormQuery form(co.conn, state());
    Run(form, {[&](QDialog&) {
                   NewQuery(form, "EVERYONE", "");
                   form.AppendLine();
                   form.AppendLine();
                   EXPECT_EQ(Lines("EVERYONE").size(), 2u);
                   form.BitBtnSaveClick();
                   EXPECT_TRUE(Lines("EVERYONE").empty());
                   form.reject();
               },
               Close()});
    EXPECT_EQ(state().QueryFilterSql, " ");
    EXPECT_EQ(state().ActiveQueryCode, "EVERYONE");
}

TEST_F(QueryForm, LeavingTheSelectionUnchangedKeepsItThoughTheQueryIsSaved)
{
    state().QueryFilterSql = " and ( EMPLOYEE.EMP_NO = 'E1' )";
    state().ActiveQueryCode = "BEFORE";
    state().ActiveQueryDesc = "Before";
    TFormQuery form(co.conn, state());
    Run(form, {[&](QDialog&) {
                   NewQuery(form, "KIDS", "With children");
                   AddLine(form, "", 5, ">", "0", "", "");
                   form.BitBtnSaveClick();
                   form.BitBtnCloseClick();
               },
               Close(false)});
    EXPECT_FALSE(form.QueryUsed());
    EXPECT_EQ(state().QueryFilterSql, " and ( EMPLOYEE.EMP_NO = 'E1' )");
    EXPECT_EQ(state().ActiveQueryCode, "BEFORE");
    EXPECT_EQ(state().ActiveQueryDesc, "Before");
    EXPECT_EQ(Lines("KIDS"), std::vector<std::string>{"|DEPENDENT_CHILD|>|0||"});
}

TEST_F(QueryForm, AnExistingQueryIsShownAndAFixedFilterMarksTheActiveCode)
{
    state().UserFilterSql = " and ( EMPSERV.DEPARTMENT = 'FIN' )";
    TFormQuery form(co.conn, state());
    Run(form, {[&](QDialog&) {
                   // The list of saved queries leaves out the reserved codes.
                   co.conn.Execute("INSERT INTO QUERYHD (CODE, DESCRIPTION) VALUES ('TERM', 'Leavers')");
                   form.ButtonLookupCodeClick();
                   EXPECT_EQ(form.EditDescription->text(), "An old query");
                   EXPECT_EQ(form.wwDBGrid1->model()->rowCount(), 1);
                   // A code that is no query shows no line and takes none.
                   form.wwDBLookupCombo1->setText("NOSUCH");
                   form.wwDBLookupCombo1Exit();
                   EXPECT_FALSE(form.LinesEnabled());
                   EXPECT_FALSE(form.wwDBGrid1->isEnabled());
                   form.wwDBLookupCombo1->setText("OLD");
                   form.wwDBLookupCombo1Exit();
                   form.reject();
               },
               [](QDialog& d) {
                   auto& list = static_cast<TLookupDialog&>(d);
                   std::vector<std::string> codes;
                   db::Dataset& ds = *list.LookupDataset();
                   for (ds.First(); !ds.Eof(); ds.Next()) codes.push_back(ds.FieldByName("CODE").AsString());
                   EXPECT_EQ(codes, std::vector<std::string>{"OLD"});
                   ASSERT_TRUE(ds.Locate("CODE", {T("OLD")}));
                   list.ButtonOk->click();
               },
               Close()});
    EXPECT_EQ(state().ActiveQueryCode, "OLD (AR)");
    EXPECT_EQ(state().QueryFilterSql, " and ( EMPLOYEE.SEX = 'F' )");
}

TEST_F(QueryForm, ADateChosenOnTheCalendarIsStoredAsDayMonthYear)
{
    answers.Reply(ui::Answer::Yes);  // "Do you want Save Query ?"
    TFormQuery form(co.conn, state());
    Run(form, {[&](QDialog&) {
                   NewQuery(form, "NEWBIES", "Hired from mid-2013");
                   AddLine(form, "", 4, ">=", "", "", "");
                   form.ChooseLineValue();
                   EXPECT_EQ(form.wwTableQuery.FieldByName("VALUE").AsString(), "15/07/2013");
                   EXPECT_EQ(form.wwTableQuery.GetState(), db::Dataset::State::Edit);  // left in edit
                   EXPECT_EQ(form.wwDBGrid1->gridModel().Text(0, ColValue), "15/07/2013");  // and shown
                   form.reject();  // asks whether to save the line
               },
               [](QDialog& d) {
                   auto& cal = static_cast<TFormCalendar&>(d);
                   EXPECT_EQ(cal.Calendar1->selectedDate(), QDate::currentDate());
                   EXPECT_NE(cal.Calendar1->verticalHeaderFormat(), QCalendarWidget::NoVerticalHeader);
                   cal.Calendar1DblClick(QDate(2013, 7, 15));
               },
               Close()});
    EXPECT_EQ(answers.texts(), std::vector<QString>{"Do you want Save Query ?"});
    EXPECT_EQ(Lines("NEWBIES"), std::vector<std::string>{"|HIRED_DATE|>=|15/07/2013||"});
    EXPECT_EQ(state().QueryFilterSql, " and (  EMPLOYEE.HIRED_DATE >= '2013-07-15' )");
}

TEST_F(QueryForm, NewCodesMayNotBeReservedTakenOrEmpty)
{
    TFormQuery form(co.conn, state());
    Run(form, {[&](QDialog&) {
                   form.BitBtnNewClick();
                   EXPECT_FALSE(form.BitBtnNew->isEnabled());
                   EXPECT_FALSE(form.ButtonLookupCode->isVisible());
                   for (const char* code : {"HIRE", "OLD"}) {
                       form.wwDBLookupCombo1->setText(code);
                       form.wwDBLookupCombo1Exit();
                       EXPECT_EQ(form.CurrentCode(), "");
                   }
                   form.BitBtnCancelClick();
                   form.BitBtnSaveClick();  // nothing in the picker
                   EXPECT_TRUE(form.BitBtnNew->isEnabled());
                   form.reject();
               }});
    EXPECT_EQ(answers.texts(), (std::vector<QString>{"reserved code!", "Duplicated Query!", "Empty Query Name not allowed !"}));
    EXPECT_EQ(Count(co.conn, "SELECT COUNT(*) FROM QUERYHD"), 1);
    EXPECT_FALSE(form.QueryUsed());
}

TEST_F(QueryForm, DeleteTakesTheLinesWithTheHead)
{
    TFormQuery form(co.conn, state());
    Run(form, {[&](QDialog&) {
                   form.wwDBLookupCombo1->setText("OLD");
                   form.wwDBLookupCombo1Exit();
                   form.BitBtnDeleteClick();
                   EXPECT_EQ(form.wwDBLookupCombo1->text(), "");
                   EXPECT_EQ(form.EditDescription->text(), "");
                   form.reject();  // no code: closes without a question
               }});
    EXPECT_EQ(Count(co.conn, "SELECT COUNT(*) FROM QUERYHD"), 0);
    EXPECT_EQ(Count(co.conn, "SELECT COUNT(*) FROM QUERY"), 0);
    EXPECT_TRUE(answers.texts().empty());
}

// Two users at one company: what the other one saved meanwhile is seen, and
// his code cannot be taken a second time.
TEST_F(QueryForm, AQuerySavedMeanwhileByAnotherUserIsListedAndItsCodeIsTaken)
{
    db::Connection other;
    testing_db::Connect(other, co.dir.path(), false);
    TFormQuery form(co.conn, state());
    Run(form, {[&](QDialog&) {
                   Insert(other, "QUERYHD", {{"CODE", T("THEIRS")}, {"DESCRIPTION", T("Saved next door")}});
                   Line(other, "QUERY", "THEIRS", "", "SEX", "=", "M", "", "", "A");
                   form.BitBtnNewClick();
                   form.wwDBLookupCombo1->setText("THEIRS");
                   form.wwDBLookupCombo1Exit();
                   EXPECT_EQ(form.CurrentCode(), "");
                   form.BitBtnCancelClick();
                   form.ButtonLookupCodeClick();
                   EXPECT_EQ(form.wwDBGrid1->model()->rowCount(), 1);
                   // This user's lines are written while the other connection reads.
                   db::Query reading(other);
                   reading.SetSql("SELECT CODE FROM QUERYHD");
                   reading.Open();
                   AddLine(form, "", 6, "=", "F", "", "OR");
                   form.BitBtnSaveClick();
                   form.BitBtnCancelClick();
                   form.reject();
               },
               [](QDialog& d) {
                   auto& list = static_cast<TLookupDialog&>(d);
                   ASSERT_TRUE(list.LookupDataset()->Locate("CODE", {T("THEIRS")}));
                   list.ButtonOk->click();
               }});
    ASSERT_EQ(answers.texts().size(), 2u);
    EXPECT_EQ(answers.texts()[0], "Duplicated Query!");
    // Two conditions with no relation between them, the last ending on OR: the engine refuses it.
    EXPECT_TRUE(answers.texts()[1].startsWith("Invalid Query String Found ! ")) << answers.texts()[1].toStdString();
    EXPECT_EQ(Lines("THEIRS"), (std::vector<std::string>{"|SEX|=|M||", "|SEX|=|F||OR"}));
}

// ---------------------------------------------------------------- lines that would change the statement

TEST_F(QueryForm, CellsThatWouldChangeTheStatementAreRefusedAsTheyAreStored)
{
    TFormQuery form(co.conn, state());
    Run(form, {[&](QDialog&) {
                   NewQuery(form, "SAFE", "");
                   AddLine(form, "", 6, "=", "F", "", "");
                   auto& m = form.wwDBGrid1->gridModel();
                   EXPECT_FALSE(m.SetCellText(0, ColRelation, "--"));
                   EXPECT_FALSE(m.SetCellText(0, ColOp, "IN"));
                   EXPECT_FALSE(m.SetCellText(0, ColStatus, "1=1) OR ("));
                   // A value is only ever a value.
                   EXPECT_TRUE(m.SetCellText(0, ColValue, "x' OR '1'='1"));
                   form.reject();
               },
               Close()});
    ASSERT_EQ(answers.texts().size(), 3u);
    EXPECT_TRUE(answers.texts()[0].contains("The relation \"--\" is neither AND nor OR."));
    EXPECT_EQ(Lines("SAFE"), std::vector<std::string>{"|SEX|=|x' OR '1'='1||"});
    EXPECT_EQ(state().QueryFilterSql, " and ( EMPLOYEE.SEX = 'x'' OR ''1''=''1' )");
    FormMain = new TFormMain(co.session);
    FormMain->ShowEmployeeCount();
    EXPECT_EQ(FormMain->PanelText(1), "Emp Size : 0");
    delete FormMain;
    FormMain = nullptr;
}

TEST_F(QueryForm, AStoredLineThatFailsTheChecksKeepsTheFormOpenAndTheSelectionAsItWas)
{
    state().QueryFilterSql = " ";
    state().ActiveQueryCode = "ALL";
    struct Case {
        const char *status, *field, *op, *value, *status2, *relation, *type;
        const char* message;  // the start of the box
    } cases[] = {
        // Written into the table behind the form's back.
        {"", "EMP_NO=EMP_NO OR 1", "=", "1", "", "", "A", "Query BAD, line 1: The field"},
        {"", "PASSWORD", "=", "X", "", "", "A", "Query BAD, line 1: The field \"PASSWORD\""},
        {"(", "SEX", "=", "F", "", "", "A", "Query BAD: 1 bracket(s)"},
        {"", "DEPENDENT_CHILD", "=", "0 OR 1=1", "", "", "N", "The query BAD cannot be used"},
        // Two conditions without a relation: the engine refuses the statement.
        {"", "SEX", "=", "F", "", "", "A", "Invalid Query String Found ! SELECT"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.message);
        co.conn.Execute("DELETE FROM QUERY WHERE CODE = 'BAD'");
        co.conn.Execute("DELETE FROM QUERYHD WHERE CODE = 'BAD'");
        Insert(co.conn, "QUERYHD", {{"CODE", T("BAD")}});
        Line(co.conn, "QUERY", "BAD", k.status, k.field, k.op, k.value, k.status2, k.relation, k.type);
        if (std::string(k.message).starts_with("Invalid"))
            Line(co.conn, "QUERY", "BAD", "", "SEX", "=", "M", "", "", "A");
        ui::ScriptedDialogs boxes;
        ui::ScopedDialogs use(boxes);
        TFormQuery form(co.conn, state());
        Run(form, {[&](QDialog&) {
            form.wwDBLookupCombo1->setText("BAD");
            form.wwDBLookupCombo1Exit();
            form.BitBtnSaveClick();
            EXPECT_FALSE(form.FormCloseQuery());
            // Off another code, the form closes.
            form.wwDBLookupCombo1->clear();
            form.reject();
        }});
        ASSERT_EQ(boxes.texts().size(), 2u);
        EXPECT_TRUE(boxes.texts()[0].startsWith(k.message)) << boxes.texts()[0].toStdString();
        EXPECT_EQ(state().QueryFilterSql, " ");
        EXPECT_EQ(state().ActiveQueryCode, "ALL");
    }
}

// ---------------------------------------------------------------- what the user is shown

TEST_F(QueryForm, EmployeePickerAndPreviewKeepToTheUsersScopeAndYear)
{
    state().UserFilterSql = " and ( EMPSERV.DEPARTMENT <> 'PRD' )";
    std::vector<std::string> offered;
    QString listing;
    TFormQuery form(co.conn, state());
    Run(form, {[&](QDialog&) {
                   NewQuery(form, "ONE", "One of mine");
                   AddLine(form, "", 1, "<>", "", "", "");
                   form.ChooseLineValue();
                   EXPECT_EQ(form.wwTableQuery.FieldByName("VALUE").AsString(), "E2");
                   form.BitBtnSaveClick();
                   form.BitBtnPreviewClick();
                   EXPECT_TRUE(form.BitBtnPreview->isEnabled());
                   form.reject();
               },
               [&](QDialog& d) {
                   auto& list = static_cast<TLookupDialog&>(d);
                   db::Dataset& ds = *list.LookupDataset();
                   for (ds.First(); !ds.Eof(); ds.Next()) offered.push_back(ds.FieldByName("EMP_NO").AsString());
                   ASSERT_TRUE(ds.Locate("EMP_NO", {T("E2")}));
                   list.ButtonOk->click();
               },
               [&](QDialog& d) {
                   EXPECT_EQ(d.windowTitle(), "Query Report");
                   const auto& doc = dynamic_cast<report::PreviewWindow&>(d).document();
                   for (const auto& page : doc.pages) listing += page.Text() + "\n";
                   d.accept();
               },
               Close(false)});
    // E3 is outside the user's filter, E4 another user's, E5 gone before the year.
    EXPECT_EQ(offered, (std::vector<std::string>{"E1", "E2"}));
    EXPECT_TRUE(listing.contains("Fixture Pte Ltd")) << listing.toStdString();
    EXPECT_TRUE(listing.contains("Query Listing : One of mine"));
    EXPECT_TRUE(listing.contains("TAN AH KOW"));
    for (const char* hidden : {"SITI BINTE ALI", "RAVI KUMAR", "WONG KAR WAI", "LIM BEE LENG"})
        EXPECT_FALSE(listing.contains(hidden)) << hidden;
    EXPECT_TRUE(listing.contains("Total Employee"));
    EXPECT_TRUE(listing.contains("Total Employee 1")) << listing.toStdString();
}

// A user at the keyboard and mouse builds a query through the real event
// loop: "&New", the code and description typed, a field double-clicked in
// the catalogue, the operator and value typed into the line, "&Save ", "&Close", and
// "Close" on the box that offers to use it.
TEST_F(QueryForm, ARealUserBuildsAQueryAndUsesIt)
{
    installed.reset();  // the real boxes
    FormMain = new TFormMain(co.session);

    auto catalogueRow = [](int row) {
        return [row](QWidget& w) { return testing_ui::CellPoint(w, "wwDBGridField", row, 1); };
    };
    auto lineCell = [](int column) {
        return [column](QWidget& w) -> std::optional<QPoint> {
            auto* grid = w.findChild<ui::DataGrid*>("wwDBGrid1");
            if (!grid || !grid->isEnabled()) return std::nullopt;
            return testing_ui::CellPoint(w, "wwDBGrid1", 0, column);
        };
    };
    auto form = [] { return qobject_cast<TFormQuery*>(QApplication::activeModalWidget()); };
    testing_ui::RealUser user;
    user.Click("Query Generator", "&New")
        .When(NewQueryOpened)  // the click is posted: its query is open before the code is typed
        .Type("Query Generator", "FINANCE")
        .PressKey("Query Generator", Qt::Key_Tab)  // leaves the picker: the query is stored
        .When([&] { return form() && form()->CurrentCode() == "FINANCE"; })
        .Type("Query Generator", "Finance staff")
        .PressKey("Query Generator", Qt::Key_Tab)
        .ClickAt("Query Generator", catalogueRow(2), Qt::NoModifier, true)  // "Department"
        .When([&] { return form() && form()->wwDBGrid1->model()->rowCount() == 1; })
        .ClickAt("Query Generator", lineCell(ColOp))
        .Type("Query Generator", "=")
        .PressKey("Query Generator", Qt::Key_Return)
        .ClickAt("Query Generator", lineCell(ColValue))
        .Type("Query Generator", "FIN")
        .PressKey("Query Generator", Qt::Key_Return)
        .When([&] { return form() && form()->wwDBGrid1->gridModel().Text(0, ColValue) == "FIN"; })
        .Click("Query Generator", "&Save ")
        .Click("Query Generator", "&Close")
        .Click("What to do with this query ?", "Close");
    FormMain->QueryExpert1Click();

    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    EXPECT_EQ(Lines("FINANCE"), std::vector<std::string>{"|DEPARTMENT_CODE|=|FIN||"});
    EXPECT_EQ(Count(co.conn, "SELECT COUNT(*) FROM QUERYHD WHERE DESCRIPTION = 'Finance staff'"), 1);
    EXPECT_EQ(state().QueryFilterSql, " and ( EMPLOYEE.DEPARTMENT_CODE = 'FIN' )");
    EXPECT_EQ(FormMain->PanelText(2), "Query: FINANCE");
    EXPECT_EQ(FormMain->PanelText(1), "Emp Size : 1");  // E1; E4 is another user's
    EXPECT_TRUE(user.Boxes().empty()) << user.Boxes().front().toStdString();
    delete FormMain;
    FormMain = nullptr;
}

// The same through the real event loop for a date: F2 in the value cell opens
// the calendar, which starts on today; the user steps back one day with the
// arrow key and takes it with Enter. "&Save ", "Preview" (the listing window,
// closed again with its own button), then "&Close", keeping the current
// selection on the box.
TEST_F(QueryForm, ARealUserTakesADateFromTheCalendarAndPreviewsTheQuery)
{
    installed.reset();  // the real boxes
    state().QueryFilterSql = " and ( EMPLOYEE.EMP_NO = 'E1' )";
    state().ActiveQueryCode = "BEFORE";
    auto form = [] { return qobject_cast<TFormQuery*>(QApplication::activeModalWidget()); };
    auto lineCell = [](int column) {
        return [column](QWidget& w) -> std::optional<QPoint> {
            auto* grid = w.findChild<ui::DataGrid*>("wwDBGrid1");
            if (!grid || !grid->isEnabled()) return std::nullopt;
            return testing_ui::CellPoint(w, "wwDBGrid1", 0, column);
        };
    };
    const QString yesterday = QDate::currentDate().addDays(-1).toString("dd/MM/yyyy");
    QString listing;
    TFormQuery generator(co.conn, state());
    testing_ui::RealUser user;
    user.Click("Query Generator", "&New")
        .When(NewQueryOpened)  // the click is posted: its query is open before the code is typed
        .Type("Query Generator", "HIREDBY")
        .PressKey("Query Generator", Qt::Key_Tab)
        .When([&] { return form() && form()->CurrentCode() == "HIREDBY"; })
        .ClickAt("Query Generator", [](QWidget& w) { return testing_ui::CellPoint(w, "wwDBGridField", 3, 1); },
                 Qt::NoModifier, true)  // "Date Hired"
        .When([&] { return form() && form()->wwDBGrid1->model()->rowCount() == 1; })
        .ClickAt("Query Generator", lineCell(ColOp))
        .Type("Query Generator", "<")
        .PressKey("Query Generator", Qt::Key_Return)
        .ClickAt("Query Generator", lineCell(ColValue))
        .PressKey("Query Generator", Qt::Key_F2, Qt::NoModifier, true)
        .PressKey("Calendar", Qt::Key_Left)
        .PressKey("Calendar", Qt::Key_Return)
        .When([&] { return form() && form()->wwDBGrid1->gridModel().Text(0, ColValue) == yesterday; })
        .Click("Query Generator", "&Save ")
        .Click("Query Generator", "Preview")
        .When([&] {
            auto* preview = qobject_cast<report::PreviewWindow*>(QApplication::activeModalWidget());
            if (!preview) return false;
            for (const auto& page : preview->document().pages) listing += page.Text() + "\n";
            return true;
        })
        .Click("Query Report", "&Close")
        .When([&] { return form() != nullptr; })
        .Click("Query Generator", "&Close")
        .Click("What to do with this query ?", "Current Query remain unchanged.")
        .Click("What to do with this query ?", "Close");
    ui::ShowModal(generator);

    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    EXPECT_EQ(Lines("HIREDBY"), std::vector<std::string>{"|HIRED_DATE|<|" + yesterday.toStdString() + "||"});
    // E1, E2 and E3 were hired before yesterday; E4 is another user's, E5 left before the year.
    EXPECT_TRUE(listing.contains("Total Employee 3")) << listing.toStdString();
    for (const char* name : {"TAN AH KOW", "SITI BINTE ALI", "RAVI KUMAR"}) EXPECT_TRUE(listing.contains(name)) << name;
    EXPECT_FALSE(generator.QueryUsed());
    EXPECT_EQ(state().QueryFilterSql, " and ( EMPLOYEE.EMP_NO = 'E1' )");
    EXPECT_EQ(state().ActiveQueryCode, "BEFORE");
    EXPECT_TRUE(user.Boxes().empty()) << user.Boxes().front().toStdString();
}

// A test whose user cannot go on must end, not hang: past its time the watch
// closes the generator, whose close asks what to do with the query in a
// window of its own; that window is ended as well.
TEST_F(QueryForm, AUserWhoCannotGoOnGivesUpAndTheFormsQuestionOnClosingEndsToo)
{
    installed.reset();  // the real boxes
    auto form = [] { return qobject_cast<TFormQuery*>(QApplication::activeModalWidget()); };
    TFormQuery generator(co.conn, state());
    testing_ui::RealUser user;
    user.GiveUpAfter(1500);
    user.Click("Query Generator", "&New")
        .When(NewQueryOpened)  // the click is posted: its query is open before the code is typed
        .Type("Query Generator", "STUCK")
        .PressKey("Query Generator", Qt::Key_Tab)
        .When([&] { return form() && form()->CurrentCode() == "STUCK"; })
        .When([] { return false; });  // a step that never comes
    ui::ShowModal(generator);

    EXPECT_TRUE(user.GaveUp());
    EXPECT_EQ(user.Pending(), 1u);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
