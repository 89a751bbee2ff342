// The tax line set-up: each pay code with its report column, ledger line and
// counter, written in short transactions that two users cannot interleave.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableView>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "../platform/test_db.h"
#include "demo/demo_data.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/grid.h"
#include "shell/data_root.h"
#include "shell/form_allow_code.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/demo_company.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/held_write.h"

namespace {

using db::Value;
using Params = std::vector<std::pair<std::string, Value>>;

// Runs one query and returns the first column of its first row as text, or the marker "<no row>"
// when the result is empty; tests compare against that marker to prove a row is gone, instead of
// counting rows.
std::string Text(db::Connection& c, const std::string& sql, const Params& params = {})
{
    db::Query q(c);
    q.SetSql(sql);
    for (const auto& [n, v] : params) q.ParamByName(n).SetValue(v);
    q.Open();
    return q.Eof() ? "<no row>" : q.Fields(0).AsString();
}

// Count parses the text with std::stoll, so it suits only queries that always return a row, such
// as COUNT(*) or the one-row TRNNO table; an empty result gives "<no row>", and stoll throws on
// it.
int64_t Count(db::Connection& c, const std::string& sql, const Params& params = {})
{
    return std::stoll(Text(c, sql, params));
}

// Each test gets a fresh copy of the demo company in its own temporary folder, one connection to
// it, a sign-in state and scripted message boxes that record every question and answer from a
// queue.
class TaxLineSetup : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_ui::App();
        // Every test writes into its own copy of the demo company.
        testing_demo::CopyCompany(dir.path());
        // The connection points at the copy, never at the demo root, so one test's writes cannot
        // show up in another.
        testing_db::Connect(conn, dir.path(), false);
        // ADMIN with view flag "N" is the default pair; WhoMayChangeTheCodes shows that this pair
        // may modify the codes.
        state.LoginUserId = "ADMIN";
        state.ViewDataFlag = "N";
    }

    // The counter is the single TRNNO row; each new code that is posted takes counter + 1 as its
    // own TRNNO and leaves the counter there.
    int64_t Counter() { return Count(conn, "SELECT TRNNO FROM TRNNO"); }
    // Reads one column of a code's 2013 row. The column name goes through QuoteIdent so that names
    // such as DESC, which the SQL elsewhere writes quoted, can be passed in.
    std::string Code(const std::string& code, const std::string& column)
    {
        return Text(conn, "SELECT " + db::QuoteIdent(column) + " FROM ALLOWNCE WHERE ALLOW_CODE = :C AND \"YEAR\" = '2013'",
                    {{"C", Value::Text(code)}});
    }
    // A code's TRNNO is the NO of its report column, so this gives 1 while the column exists and 0
    // once it is removed.
    int64_t ReportColumns(int64_t no)
    {
        return Count(conn, "SELECT COUNT(*) FROM RTABLE WHERE NO = :N AND DATABASE1 = 'ALLW'", {{"N", Value::Int(no)}});
    }
    std::string LedgerLine(const std::string& code)
    {
        db::Query q(conn);
        q.SetSql("SELECT DEBIT_CREDIT, LINE FROM GLBODY WHERE ALLOW_DED_CODE = :C");
        q.ParamByName("C").SetAsString(code);
        q.Open();
        std::string out;
        for (; !q.Eof(); q.Next()) out += q.Fields(0).AsString() + "/" + q.Fields(1).AsString() + ";";
        return out;
    }
    // A pay item of 50 for employee E001 in a period such as "201305" (year then month), which
    // marks the code as used in that period.
    void PayItem(const std::string& period, const std::string& code)
    {
        conn.Execute("INSERT INTO P_DTRXAW (PERIOD, CYCLE, EMPCODE, ALLW_DED_CODE, AMOUNT) VALUES (:P, 'E', 'E001', :C, 50)",
                     {{"P", Value::Text(period)}, {"C", Value::Text(code)}});
    }
    // Selects an item by its visible caption. If the caption is missing, the ASSERT reports it and
    // leaves only this helper.
    static void Choose(QComboBox* box, const QString& caption)
    {
        const int i = box->findText(caption);
        ASSERT_GE(i, 0) << caption.toStdString();
        box->setCurrentIndex(i);
    }
    // Moves the form's cursor to the code among the rows it loaded, and returns false when the
    // code is not there.
    static bool Goto(TFormAllowCode& form, const std::string& code)
    {
        return form.wwTableAllowance.Locate("ALLOW_CODE", {Value::Text(code)});
    }
    // Types a new code into the detail panel as the user would.
    static void TypeNewCode(TFormAllowCode& form, const QString& code, const QString& desc, const QString& taxLine)
    {
        // AddCode returns false when the signed-in user may not modify, and the helper stops
        // there.
        ASSERT_TRUE(form.AddCode());
        form.DBEditCode->setText(code);
        form.DBEditDesc->setText(desc);
        // The tax line is chosen by its caption, and the stored number can differ from it: "63.
        // Allowance - Other" posts IS_TAX 6, while "12. Benefit In Kinds" posts 12.
        Choose(form.wwDBComboBox2, taxLine);
    }

    // The members are built in declaration order, so answers exists before installed routes the
    // form's dialogs to it, and installed goes first on teardown.
    testing_db::TempDb dir;
    db::Connection conn;
    shell::TSignInState state;
    ui::ScriptedDialogs answers;
    ui::ScopedDialogs installed{answers};
};
}  // namespace

TEST_F(TaxLineSetup, DemoCodesHaveTheirReportColumnsLedgerLinesAndCounter)
{
    // Reads the shipped demo companies straight from the demo root through a separate connection,
    // so every check in this loop only reads.
    for (const char* company : {"DEMO", "ACME2"}) {
        SCOPED_TRACE(company);
        db::Connection c;
        testing_db::Connect(c, shell::CompanyFolder(testing_demo::DemoRoot(), company), false);
        EXPECT_GE(Count(c, "SELECT COUNT(*) FROM ALLOWNCE WHERE \"YEAR\" = '2013'"), 20);
        EXPECT_GT(Count(c, "SELECT COUNT(*) FROM ALLOWNCE WHERE \"YEAR\" = '2012'"), 15);
        // Every code has a tax line the set-up offers, and a benefit column exactly when it is line 12.
        EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM ALLOWNCE WHERE IS_TAX IS NULL OR IS_TAX NOT IN"
                           " (0, 1, 2, 3, 4, 41, 5, 61, 62, 6, 9, 71, 72, 73, 74, 75, 12, 99)"),
                  0);
        // Compares two truth values, so a row counts when exactly one holds: IS_TAX 12 without a
        // benefit column, or a benefit column on another line.
        EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM ALLOWNCE WHERE (IS_TAX = 12) <> (BFIELD IS NOT NULL)"), 0);
        // The payroll runs on into 2014 with the same codes.
        EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM ALLOWNCE WHERE \"YEAR\" = '2014'"),
                  Count(c, "SELECT COUNT(*) FROM ALLOWNCE WHERE \"YEAR\" = '2013'"));
        // Each of these five fund codes must occur exactly once in 2013.
        for (const char* fund : {"CDAC", "MOSQ", "SINDA", "EUCF", "COMC"})
            EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM ALLOWNCE WHERE ALLOW_CODE = :C AND \"YEAR\" = '2013'",
                            {{"C", Value::Text(fund)}}),
                      1)
                << fund;
        // One report column per code, the counter at the highest number.
        EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM ALLOWNCE A WHERE NOT EXISTS (SELECT 1 FROM RTABLE R WHERE R.NO = A.TRNNO"
                           " AND R.DATABASE1 = 'ALLW' AND R.FIELD = A.ALLOW_CODE AND R.HEADING = A.\"DESC\")"),
                  0);
        // With the counter at the highest TRNNO in use, the next new code takes max + 1 without a
        // clash.
        EXPECT_EQ(Count(c, "SELECT TRNNO FROM TRNNO"), Count(c, "SELECT MAX(TRNNO) FROM ALLOWNCE"));
        // A ledger line for every code whose account has a header, on the header's side and line.
        EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM ALLOWNCE A JOIN GLHEADER H ON H.GLCODE = A.GLCODE AND H.CATEGORY = 'CST'"
                           " WHERE A.\"YEAR\" = '2013' AND NOT EXISTS (SELECT 1 FROM GLBODY B WHERE B.ALLOW_DED_CODE ="
                           " A.ALLOW_CODE AND B.DEBIT_CREDIT = H.DEBIT_CREDIT AND B.LINE = H.LINE)"),
                  0);
        // Every account that a code names must exist in the chart of accounts.
        EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM ALLOWNCE WHERE GLCODE IS NOT NULL AND GLCODE NOT IN (SELECT GLCODE FROM GLCODE)"), 0);
    }
}

TEST_F(TaxLineSetup, ListsTheYearsCodesWithTheirTaxLineCaptions)
{
    TFormAllowCode form(conn, state);
    // With the default sign-in, building the form asks nothing.
    EXPECT_TRUE(answers.asked().empty());
    EXPECT_TRUE(form.CanModify());
    auto& model = form.wwDBGrid1->gridModel();
    // Everything is fetched before rowCount, so the count compared is of every row and not only of
    // those fetched so far.
    model.FetchAll();
    ASSERT_EQ(model.rowCount(), Count(conn, "SELECT COUNT(*) FROM ALLOWNCE WHERE \"YEAR\" = '2013'"));
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "TAX");
    bool sawOther = false;
    for (int r = 0; r < model.rowCount(); ++r) {
        if (model.Text(r, 0) != "MEAL") continue;
        sawOther = true;
        const QModelIndex tax = model.index(r, 2);
        // The model holds the stored value "6"; the column's delegate shows it as the caption
        // offered in the detail panel.
        EXPECT_EQ(model.data(tax).toString(), "6");
        auto* delegate = static_cast<QStyledItemDelegate*>(form.wwDBGrid1->itemDelegateForColumn(2));
        EXPECT_EQ(delegate->displayText(model.data(tax), QLocale()), "63. Allowance - Other");
    }
    EXPECT_TRUE(sawOther);
    // The code sits in the first column, never edited in the grid.
    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(model.flags(model.index(0, 3)) & Qt::ItemIsEditable);
}

TEST_F(TaxLineSetup, NewOtherAllowanceCodeWritesItsCodeCounterReportColumnAndLedgerLine)
{
    const int64_t before = Counter();
    TFormAllowCode form(conn, state);
    TypeNewCode(form, "MOBILE", "Mobile Data Allowance", "63. Allowance - Other");
    // The change handler is called right after the text is set; it looks up the account and fills
    // the description label.
    form.wwDBLookupComboGL->setEditText("6120");
    form.wwDBLookupComboGLChange();
    EXPECT_EQ(form.LabelGLDesc->text(), "Staff Allowances");
    // Typing opens no transaction; the write and its locks belong to PostCode alone.
    EXPECT_FALSE(conn.InTransaction()) << "nothing is locked while the user types";

    ASSERT_TRUE(form.PostCode());
    // The streamed message is evaluated only when the expectation fails, so front() is reached
    // only once something was asked.
    EXPECT_TRUE(answers.asked().empty()) << answers.texts().front().toStdString();
    EXPECT_FALSE(conn.InTransaction());
    EXPECT_FALSE(form.NewCodeFlag());

    // For example, a counter of 40 before the post becomes 41, and MOBILE's TRNNO is 41.
    EXPECT_EQ(Counter(), before + 1);
    EXPECT_EQ(Code("MOBILE", "IS_TAX"), "6");
    EXPECT_EQ(Code("MOBILE", "IS_FUND"), "N");
    EXPECT_EQ(Code("MOBILE", "TRNNO"), std::to_string(before + 1));
    EXPECT_EQ(Code("MOBILE", "GLCODE"), "6120");
    // The new report column is looked up by that same number and must carry the code's
    // description, field and fixed settings.
    db::Query col(conn);
    col.SetSql("SELECT * FROM RTABLE WHERE NO = :N");
    col.ParamByName("N").SetAsInteger(before + 1);
    col.Open();
    ASSERT_FALSE(col.Eof());
    EXPECT_EQ(col.FieldByName("HEADING").AsString(), "Mobile Data Allowance");
    EXPECT_EQ(col.FieldByName("CODE").AsString(), "AMOUNT");
    EXPECT_EQ(col.FieldByName("DATABASE1").AsString(), "ALLW");
    EXPECT_EQ(col.FieldByName("FIELD").AsString(), "MOBILE");
    EXPECT_EQ(col.FieldByName("WIDTH").AsInteger(), 12);
    EXPECT_EQ(col.FieldByName("TYPE1").AsString(), "N");
    EXPECT_EQ(col.FieldByName("HIDE_WAGE").AsString(), "T");
    EXPECT_TRUE(col.FieldByName("NO2").IsNull());
    EXPECT_TRUE(col.FieldByName("QUERYNO").IsNull());
    EXPECT_TRUE(col.FieldByName("CAT").IsNull());
    EXPECT_EQ(LedgerLine("MOBILE"), "D/03;");
    // The new code takes its place in the code order.
    EXPECT_EQ(form.wwTableAllowance.FieldByName("ALLOW_CODE").AsString(), "MOBILE");
    EXPECT_EQ(form.DBEditCode->text(), "MOBILE");
    EXPECT_TRUE(form.DBEditCode->isReadOnly());
}

TEST_F(TaxLineSetup, CancelledNewCodeLeavesTheCounterForTheNextCode)
{
    const int64_t before = Counter();
    TFormAllowCode form(conn, state);
    TypeNewCode(form, "GIFT", "Festive Gift", "63. Allowance - Other");
    EXPECT_FALSE(form.DBEditCode->isReadOnly());
    // Cancelling takes no number: the counter stays put and no row is written.
    form.CancelCode();
    EXPECT_FALSE(form.NewCodeFlag());
    EXPECT_EQ(Counter(), before);
    EXPECT_EQ(Code("GIFT", "ALLOW_CODE"), "<no row>");
    EXPECT_FALSE(conn.InTransaction());

    // The next code still gets before + 1, which shows that the cancelled one used nothing up.
    TypeNewCode(form, "GIFT2", "Long Service Award", "12. Benefit In Kinds");
    // The caption holds two spaces, and it is stored as NON_MONETORY_AWARD in BFIELD.
    Choose(form.wwDBComboBoxBenefit, "Non monetory  Award");
    ASSERT_TRUE(form.PostCode());
    EXPECT_EQ(Code("GIFT2", "TRNNO"), std::to_string(before + 1));
    EXPECT_EQ(Code("GIFT2", "IS_TAX"), "12");
    EXPECT_EQ(Code("GIFT2", "BFIELD"), "NON_MONETORY_AWARD");
    EXPECT_EQ(LedgerLine("GIFT2"), "") << "no account, no ledger line";
}

TEST_F(TaxLineSetup, RefusedNewCodesLeaveNothingBehind)
{
    const int64_t before = Counter();
    const int64_t columns = Count(conn, "SELECT COUNT(*) FROM RTABLE");
    TFormAllowCode form(conn, state);

    // A code the year already has.
    TypeNewCode(form, "TRAN", "Transport Again", "61. Allowance - Transport");
    // A duplicate is caught before anything is written: an error message, no open transaction, and
    // the typed row left in Insert so it can be corrected.
    EXPECT_FALSE(form.PostCode());
    ASSERT_EQ(answers.texts(), std::vector<QString>{"Duplicate Allowance Code found !"});
    EXPECT_EQ(answers.asked()[0].icon, ui::Icon::Error);
    EXPECT_EQ(form.wwTableAllowance.GetState(), db::Dataset::State::Insert) << "the row stays as typed";
    EXPECT_FALSE(conn.InTransaction());
    // CancelCode clears the duplicate before the next code is typed.
    form.CancelCode();

    // A write that fails half-way (here the report column) takes the whole code back.
    testing_db::RefuseInserts(conn, "RTABLE", "column refused");
    TypeNewCode(form, "WIFI", "Home Broadband", "63. Allowance - Other");
    EXPECT_FALSE(form.PostCode());
    // The second message carries the database error text.
    ASSERT_EQ(answers.texts().size(), 2u);
    EXPECT_TRUE(answers.texts()[1].contains("column refused")) << answers.texts()[1].toStdString();
    EXPECT_FALSE(conn.InTransaction());
    EXPECT_EQ(Code("WIFI", "ALLOW_CODE"), "<no row>");
    EXPECT_EQ(Counter(), before);
    EXPECT_EQ(Count(conn, "SELECT COUNT(*) FROM RTABLE"), columns);
    // After the failed post the form is back in Browse, and its list no longer holds the refused
    // row.
    EXPECT_EQ(form.wwTableAllowance.GetState(), db::Dataset::State::Browse);
    EXPECT_FALSE(form.wwTableAllowance.Locate("ALLOW_CODE", {Value::Text("WIFI")})) << "the list shows what is stored";
}

TEST_F(TaxLineSetup, DeletingACodeHonoursItsUseAndReservation)
{
    // The cases' own pay items, whatever the demo payroll pays.
    conn.Execute("DELETE FROM P_DTRXAW WHERE ALLW_DED_CODE IN ('MEAL', 'TRAN', 'EXGRATIA', 'PHONE', '&ROUND', 'BONUS')");
    PayItem("201305", "MEAL");  // used in the basis year
    PayItem("201211", "TRAN");  // used only in an earlier year
    // With its other years' rows gone, EXGRATIA's delete also removes its report column; the other
    // codes keep theirs.
    conn.Execute("DELETE FROM ALLOWNCE WHERE ALLOW_CODE = 'EXGRATIA' AND \"YEAR\" <> '2013'");

    struct Case {
        const char* code;
        std::vector<ui::Answer> replies;
        std::vector<QString> texts;
        bool deleted;
        bool columnKept;
    };
    // Each case queues its replies in order and expects exactly these messages. &ROUND comes
    // twice: No to the reserved-code question keeps it, then Yes deletes it.
    const Case cases[] = {
        {"MEAL", {ui::Answer::Yes}, {"Are you sure to delete record ?", "Sorry !,Allowance code existed in Transaction"}, false, true},
        {"TRAN", {ui::Answer::Yes}, {"Are you sure to delete record ?"}, true, true},
        {"EXGRATIA", {ui::Answer::Yes}, {"Are you sure to delete record ?"}, true, false},  // no other year's row
        // Its rows of the other years still report in the column.
        {"PHONE", {ui::Answer::Yes}, {"Are you sure to delete record ?"}, true, true},
        {"MOSQ", {ui::Answer::Yes}, {"Are you sure to delete record ?", "Sorry,delete reserved code not allowed !"}, false, true},
        {"&ROUND", {ui::Answer::Yes, ui::Answer::No},
         {"Are you sure to delete record ?", "You try to delete reserved code  ?", "Press any key to continue !"}, false, true},
        {"BONUS", {ui::Answer::No}, {"Are you sure to delete record ?"}, false, true},
        {"&ROUND", {ui::Answer::Yes, ui::Answer::Yes}, {"Are you sure to delete record ?", "You try to delete reserved code  ?"}, true, true},
    };
    // Only 2013 rows may go, so the other years' count must end where it starts.
    const int64_t otherYears = Count(conn, "SELECT COUNT(*) FROM ALLOWNCE WHERE \"YEAR\" <> '2013'");
    TFormAllowCode form(conn, state);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // A per-case set of scripted dialogs takes over from the shared one for this pass only.
        ui::ScriptedDialogs dialogs;
        ui::ScopedDialogs scoped(dialogs);
        for (ui::Answer a : c.replies) dialogs.Reply(a);
        ASSERT_TRUE(Goto(form, c.code));
        // TRNNO is read before the delete, because afterwards Code gives "<no row>" and stoll
        // would throw.
        const int64_t column = std::stoll(Code(c.code, "TRNNO"));
        EXPECT_EQ(form.DeleteCode(), c.deleted);
        EXPECT_EQ(dialogs.texts(), c.texts);
        // Zero pending replies means every queued answer was used.
        EXPECT_EQ(dialogs.pending(), 0u);
        for (const auto& asked : dialogs.asked()) {
            // Every yes/no question must carry the warning icon.
            if (asked.buttons == ui::Buttons::YesNo) {
                EXPECT_EQ(asked.icon, ui::Icon::Warning) << asked.text.toStdString();
            }
        }
        EXPECT_FALSE(conn.InTransaction());
        EXPECT_EQ(Code(c.code, "ALLOW_CODE") == "<no row>", c.deleted);
        EXPECT_EQ(ReportColumns(column), c.columnKept ? 1 : 0);
    }
    EXPECT_EQ(Count(conn, "SELECT COUNT(*) FROM ALLOWNCE WHERE \"YEAR\" <> '2013'"), otherYears) << "only the year's rows go";
}

TEST_F(TaxLineSetup, EditsKeepTheReportHeadingAndLedgerLineInStep)
{
    TFormAllowCode form(conn, state);
    ASSERT_TRUE(Goto(form, "MEAL"));
    const int64_t column = std::stoll(Code("MEAL", "TRNNO"));
    EXPECT_EQ(LedgerLine("MEAL"), "D/03;");

    // A deduction account: the line moves to the credit side of its header.
    form.DBEditDesc->setText("Meal and Refreshment Allowance");
    EXPECT_TRUE(form.DBEditCode->isReadOnly());
    form.wwDBLookupComboGL->setEditText("2200");
    form.wwDBLookupComboGLChange();
    ASSERT_TRUE(form.PostCode());
    EXPECT_TRUE(answers.asked().empty());
    // The report heading follows the new description.
    EXPECT_EQ(Text(conn, "SELECT HEADING FROM RTABLE WHERE NO = :N", {{"N", Value::Int(column)}}),
              "Meal and Refreshment Allowance");
    EXPECT_EQ(LedgerLine("MEAL"), "C/09;");

    // "Undefined item" takes the tax line off; the grid's own editor writes the benefit column.
    Choose(form.wwDBComboBox2, "Undefined item");
    ASSERT_TRUE(form.PostCode());
    EXPECT_EQ(Code("MEAL", "IS_TAX"), "");
    // A grid cell write posts BFIELD on its own, without PostCode.
    EXPECT_TRUE(form.wwDBGrid1->gridModel().SetCellText(form.wwDBGrid1->gridModel().CurrentRow(), 3, "OTHER_BENEFIT"));
    EXPECT_EQ(Code("MEAL", "BFIELD"), "OTHER_BENEFIT");
    EXPECT_FALSE(conn.InTransaction());

    // An account without a header leaves the line as it was and says so.
    form.wwDBLookupComboGL->setEditText("6190");
    form.wwDBLookupComboGLChange();
    ASSERT_TRUE(form.PostCode());
    EXPECT_EQ(answers.texts(), std::vector<QString>{"GL Header not defined yet !"});
    EXPECT_EQ(LedgerLine("MEAL"), "C/09;");

    // An account typed that the chart lacks is not taken.
    form.wwDBLookupComboGL->setEditText("9999");
    form.wwDBLookupComboGLChange();
    EXPECT_EQ(answers.texts().back(), "GL Account# not defined !");
    EXPECT_EQ(form.wwDBLookupComboGL->currentText(), "6190");
    EXPECT_EQ(form.wwTableAllowance.GetState(), db::Dataset::State::Browse);

    // ...unless someone has added it meanwhile.
    conn.Execute("INSERT INTO GLCODE (GLCODE, \"DESC\") VALUES ('6180', 'Training')");
    conn.Execute("INSERT INTO GLHEADER (CATEGORY, DEBIT_CREDIT, GLCODE, LINE) VALUES ('CST', 'D', '6180', '11')");
    form.wwDBLookupComboGL->setEditText("6180");
    form.wwDBLookupComboGLChange();
    ASSERT_TRUE(form.PostCode());
    EXPECT_EQ(Code("MEAL", "GLCODE"), "6180");
    EXPECT_EQ(LedgerLine("MEAL"), "D/11;");

    // No account: no ledger line.
    form.wwDBLookupComboGL->setEditText("");
    form.wwDBLookupComboGLChange();
    ASSERT_TRUE(form.PostCode());
    EXPECT_EQ(LedgerLine("MEAL"), "");
    EXPECT_EQ(answers.texts().size(), 2u);
}

TEST_F(TaxLineSetup, AnAccountMissingFromTheChartIsReportedAfterThePost)
{
    // OLD1 is absent from the chart, so PHONE's stored account has neither a chart entry nor a
    // header.
    conn.Execute("UPDATE ALLOWNCE SET GLCODE = 'OLD1' WHERE ALLOW_CODE = 'PHONE'");
    TFormAllowCode form(conn, state);
    ASSERT_TRUE(Goto(form, "PHONE"));
    form.DBEditDesc->setText("Mobile Phone Allowance");
    ASSERT_TRUE(form.PostCode());
    // Both messages come after the description has posted, and in this order.
    EXPECT_EQ(answers.texts(), (std::vector<QString>{"GL Account# not defined !", "GL Header not defined yet !"}));
    EXPECT_EQ(Code("PHONE", "DESC"), "Mobile Phone Allowance") << "the row stays posted";
}

TEST_F(TaxLineSetup, WhoMayChangeTheCodes)
{
    // QUILTBAY is denied in the permission table, yet the case below expects it may still modify.
    conn.Execute("INSERT INTO PASSTBL (ID, MENU, \"ACCESS\") VALUES ('QUILTBAY', 'AllowanceDeductionTable1', FALSE)");
    struct Case {
        const char* user;
        const char* viewData;
        bool canModify;
    };
    // Club-fee rows are counted first, to prove that no refused write got through.
    const int64_t clubRows = Count(conn, "SELECT COUNT(*) FROM ALLOWNCE WHERE BFIELD = 'CLUD_FEE'");
    const Case cases[] = {
        {"ADMIN", "N", true},      // no row for the item: allowed
        {"PAYROLL1", "N", true},   // granted
        {"CLERK1", "N", false},    // refused
        {"QUILTBAY", "N", true},   // built-in, whatever the table says
        {"PLOVEK", "N", true},
        {"VIEWER", "T", false},    // view-only
        {"ADMIN", "T", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + " " + c.viewData);
        state.LoginUserId = c.user;
        state.ViewDataFlag = c.viewData;
        // A new form per case, since the form reads the sign-in state when it is built.
        TFormAllowCode form(conn, state);
        EXPECT_EQ(form.CanModify(), c.canModify);
        auto& model = form.wwDBGrid1->gridModel();
        // Benefit column included: read-only means the whole grid.
        EXPECT_EQ(static_cast<bool>(model.flags(model.index(0, 3)) & Qt::ItemIsEditable), c.canModify);
        EXPECT_EQ(form.wwDBLookupComboGL->isEnabled(), c.canModify);
        EXPECT_EQ(form.DBEditDesc->isReadOnly(), !c.canModify);
        // On a read-only form, adding, deleting and grid writes all refuse, and typing does not
        // put the row into edit.
        if (!c.canModify) {
            EXPECT_FALSE(form.AddCode());
            EXPECT_FALSE(form.DeleteCode());
            EXPECT_FALSE(form.wwDBGrid1->gridModel().SetCellText(0, 3, "CLUD_FEE"));
            form.DBEditDesc->setText("typed anyway");
            EXPECT_EQ(form.wwTableAllowance.GetState(), db::Dataset::State::Browse);
        }
        // The refusals show no message at all.
        EXPECT_TRUE(answers.asked().empty());
    }
    EXPECT_EQ(Count(conn, "SELECT COUNT(*) FROM ALLOWNCE WHERE BFIELD = 'CLUD_FEE'"), clubRows) << "nothing written";
}

TEST_F(TaxLineSetup, TwoUsersAddingCodesAtOnceGetDifferentNumbers)
{
    const int64_t before = Counter();
    db::Connection other;
    // A second connection to the same copy plays the other user.
    testing_db::Connect(other, dir.path(), false);

    TFormAllowCode mine(conn, state);
    TFormAllowCode theirs(other, state);

    // Both start a new code before either saves.
    TypeNewCode(mine, "MINE", "Mine", "1. Gross Salary");
    TypeNewCode(theirs, "THEIRS", "Theirs", "1. Gross Salary");
    // Theirs posts first and gets before + 1, though mine was started first: the number is taken
    // at post time, not when the code is added.
    ASSERT_TRUE(theirs.PostCode());
    ASSERT_TRUE(mine.PostCode());
    EXPECT_TRUE(answers.asked().empty());
    EXPECT_EQ(Code("THEIRS", "TRNNO"), std::to_string(before + 1));
    EXPECT_EQ(Code("MINE", "TRNNO"), std::to_string(before + 2));
    EXPECT_EQ(Counter(), before + 2);
    EXPECT_EQ(ReportColumns(before + 1), 1);
    EXPECT_EQ(ReportColumns(before + 2), 1);

    // Another user holds the counter in his transaction right now: the post
    // waits for his commit and then takes the number after his.
    testing_db::HeldWrite user(dir.path(), "UPDATE TRNNO SET TRNNO = TRNNO + 1");
    TypeNewCode(mine, "LATER", "Later", "1. Gross Salary");
    const bool posted = mine.PostCode();
    // Join comes after PostCode has returned, so the held write has ended by the time the result
    // is checked.
    user.Join();
    ASSERT_TRUE(posted) << (answers.texts().empty() ? "" : answers.texts().back().toStdString());
    EXPECT_EQ(Code("LATER", "TRNNO"), std::to_string(before + 4));
    EXPECT_EQ(Counter(), before + 4);
}

TEST_F(TaxLineSetup, ClosingWithAPendingChangeAsksToSave)
{
    {
        TFormAllowCode form(conn, state);
        ASSERT_TRUE(Goto(form, "ENTE"));
        form.DBEditDesc->setText("Client Entertainment");
        // The reply is queued before closing, so it answers the "Save ?" question that closing
        // raises.
        answers.Reply(ui::Answer::Yes);
        form.done(QDialog::Rejected);
    }
    EXPECT_EQ(Code("ENTE", "DESC"), "Client Entertainment");
    {
        TFormAllowCode form(conn, state);
        TypeNewCode(form, "DROPPED", "Never Saved", "1. Gross Salary");
        // No drops the unsaved new code.
        answers.Reply(ui::Answer::No);
        form.done(QDialog::Rejected);
    }
    EXPECT_EQ(Code("DROPPED", "ALLOW_CODE"), "<no row>");
    EXPECT_EQ(answers.texts(), (std::vector<QString>{"Code Table Changed, Save ?", "Code Table Changed, Save ?"}));
    EXPECT_FALSE(conn.InTransaction());
}

TEST_F(TaxLineSetup, OpensWithoutTheCompanySetupOfTheYear)
{
    // With no 2016 company set-up, the form still opens: a message, an empty list, and new rows
    // taking YEAR from BasisYear.
    conn.Execute("DELETE FROM PAYPARA1 WHERE \"YEAR\" = '2016'");
    state.BasisYear = "2016";
    TFormAllowCode form(conn, state);
    EXPECT_EQ(answers.texts(), std::vector<QString>{"Company Setup undefined !"});
    EXPECT_TRUE(form.wwTableAllowance.IsEmpty());
    ASSERT_TRUE(form.AddCode());
    EXPECT_EQ(form.wwTableAllowance.FieldByName("YEAR").AsString(), "2016");
}

TEST_F(TaxLineSetup, OrderSearchAndFixedColumns)
{
    TFormAllowCode form(conn, state);
    // FormShow sets the search field, here ALLOW_CODE.
    form.FormShow();
    EXPECT_EQ(form.wwDBGrid1->SearchField(), "ALLOW_CODE");
    // "ent" finds ENTE, so matching ignores case.
    EXPECT_TRUE(form.wwDBGrid1->IncrementalSearch("ent"));
    EXPECT_EQ(form.wwTableAllowance.FieldByName("ALLOW_CODE").AsString(), "ENTE");

    // Switching the key to DESC relabels the search, keeps the current row and orders the list by
    // description, which is why First lands on "Annual Bonus".
    form.wwKeyCombo1->setCurrentIndex(form.wwKeyCombo1->findData("DESC"));
    EXPECT_EQ(form.LabelSearch->text(), "Search Desc :");
    EXPECT_EQ(form.wwTableAllowance.FieldByName("ALLOW_CODE").AsString(), "ENTE") << "stays on its row";
    EXPECT_TRUE(form.wwDBGrid1->IncrementalSearch("yellow"));
    EXPECT_EQ(form.wwTableAllowance.FieldByName("ALLOW_CODE").AsString(), "YRF");
    form.wwTableAllowance.First();
    EXPECT_EQ(form.wwTableAllowance.FieldByName("DESC").AsString(), "Annual Bonus");

    // With two fixed columns, the fixed view shows column 1 and hides column 2; with none, the
    // view itself is hidden.
    form.SpinEdit1->setValue(2);
    ASSERT_NE(form.FixedColumnView(), nullptr);
    EXPECT_FALSE(form.FixedColumnView()->isColumnHidden(1));
    EXPECT_TRUE(form.FixedColumnView()->isColumnHidden(2));
    form.SpinEdit1->setValue(0);
    EXPECT_TRUE(form.FixedColumnView()->isHidden());
}
