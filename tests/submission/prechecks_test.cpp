// The employee data checks before a submission run, on the demo company: each
// check's grid and message, the order in which they stop the run, the
// employees they cover, fixes made in the grids, the foreign-address mark,
// and the output folder with its path dialog.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QTest>
#include <QToolTip>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "demo/demo_data.h"
#include "platform/db/query.h"
#include "platform/ui/dialogs.h"
#include "tests/support/text_fit.h"
#include "platform/ui/grid.h"
#include "platform/ui/modal.h"
#include "shell/data_root.h"
#include "tests/support/signin_fixture.h"
#include "submission/form5.h"
#include "submission/form_code_setup.h"
#include "submission/form_code_setup_nat.h"
#include "submission/output_folder.h"
#include "submission/pre_generation_checks.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/demo_company.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/real_user.h"

namespace {

using submission::FixupCheck;
using Rows = std::vector<std::string>;

// Types into a grid cell as the user does: through the column's editor when it has one.
void TypeInto(TFormCodeSetupNAT& f, int row, int column, const QString& text)
{
    // With no delegate on the column, the text goes straight into the model, as for the FIN and
    // address cells. Otherwise the delegate's own editor is made, loaded from the cell, set and
    // written back, so the delegate maps what was typed to what is stored, as it does for a user:
    // "FEMALE" becomes SEX 'F', "malaysian" becomes 'MY'.
    ui::DataGrid& grid = *f.wwDBGrid1;
    const QModelIndex cell = grid.gridModel().index(row, column);
    QAbstractItemDelegate* editor = grid.itemDelegateForColumn(column);
    if (!editor) {
        grid.gridModel().SetCellText(row, column, text);
        return;
    }
    // A default style option is enough here. The editor is parented to the viewport and deleted
    // once its value is written.
    QWidget* w = editor->createEditor(grid.viewport(), QStyleOptionViewItem(), cell);
    auto* box = qobject_cast<QComboBox*>(w);
    // Every delegate in these grids is expected to edit through a combo box. ASSERT_NE in a void
    // helper returns from it at once when it fails.
    ASSERT_NE(box, nullptr);
    editor->setEditorData(box, cell);
    // An editable box takes the text as typed, so a free code such as "zz" reaches the delegate. A
    // fixed list selects the matching entry instead, and findText gives -1 when nothing matches,
    // which leaves the box with no current entry.
    if (box->isEditable()) box->setEditText(text);
    else box->setCurrentIndex(box->findText(text));
    // The delegate turns the box's state into the cell's value here. For the national code grid,
    // this is where a code that is not in the list is refused with a message box.
    editor->setModelData(box, &grid.gridModel(), cell);
    delete w;
}

// Lists column 0 of every row, which in each check grid is EMP_NO. FetchAll is called before
// rowCount so that the listing covers the whole result.
Rows GridRows(TFormCodeSetupNAT& f)
{
    ui::DatasetModel& m = f.wwDBGrid1->gridModel();
    m.FetchAll();
    Rows out;
    for (int r = 0; r < m.rowCount(); ++r) out.push_back(m.Text(r, 0).toStdString());
    return out;
}

// Each test gets its own copy of the demo company and a connection to it, with ALICE signed in and
// serving every employee. A scripted answerer catches the message boxes for the whole test.
class PreCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_ui::App();
        testing_demo::CopyCompany(dir.path());
        testing_db::Connect(conn, dir.path(), false);
        // Every employee is given to ALICE, because the checks count only the signed-in user's
        // employees (see OnlyTheEmployeesTheRunWritesCount).
        conn.Execute("insert into EMPSERV (EMP_NO, USERID) select EMP_NO, 'ALICE' from EMPLOYEE");
        // The demo's work permit and passport holders carry neither NRIC nor
        // FIN, and its two staff living abroad no postal code: the checks
        // list them. Here they get both, so that each test breaks only what it means to.
        conn.ExecuteScript(
            "update EMPLOYEE set INCOME_TAX_AC_NO = 'G' || substr(EMP_NO, 2) || '000X' "
            "where NEW_IC is null and INCOME_TAX_AC_NO is null;"
            "update EMPLOYEE set POSTAL_CODE = 'IG1 4PX' where POSTAL_CODE is null");
        // The other sign-in fields keep their defaults. The tests below expect the default basis
        // year to start on 2013-01-01: a last payment on that day counts, and one on the day
        // before does not.
        state.LoginUserId = "ALICE";
    }

    // Reads one column of one employee as text. The column name is pasted into the SQL, so it must
    // be a real column; the employee goes in as a parameter. A NULL reads as an empty string, as
    // the foreign-address test expects.
    std::string Value(const std::string& emp, const std::string& column)
    {
        db::Query q(conn);
        q.SetSql("select " + column + " from EMPLOYEE where EMP_NO = :E");
        q.ParamByName("E").SetAsString(emp);
        q.Open();
        return q.Fields(0).AsString();
    }

    // The rows of the check's grid and its fresh count, which must agree.
    Rows Listed(FixupCheck check)
    {
        TFormCodeSetupNAT f(conn);
        submission::SetUpFixupForm(f, check, state);
        Rows rows = GridRows(f);
        // EXPECT rather than ASSERT, so a disagreement between the grid and the count is reported
        // and the rows are still returned for the caller's own comparison.
        EXPECT_EQ(submission::CountFailing(conn, check, state), static_cast<int64_t>(rows.size()));
        return rows;
    }

    testing_db::TempDb dir;
    db::Connection conn;
    shell::TSignInState state;
    // answers gets every message box the code shows, unless a test installs a narrower
    // ScriptedDialogs for a block. installed is declared after answers, because members are built
    // in declaration order and it must refer to an answerer that already exists.
    ui::ScriptedDialogs answers;
    ui::ScopedDialogs installed{answers};
};
TEST_F(PreCheck, TheCleanDemoPassesWithoutAGrid)
{
    // A script with no action only records the titles of the modal dialogs shown. Empty means no
    // check opened its grid.
    ui::ScopedModalScript none;
    EXPECT_TRUE(submission::RunPreGenerationChecks(conn, state));
    EXPECT_TRUE(none.shown().empty());
    EXPECT_TRUE(answers.asked().empty());
}

TEST_F(PreCheck, EachCheckListsItsRowsStopsTheRunAndPassesOnceFixed)
{
    struct Case {
        FixupCheck check;
        const char* name;
        const char* breakSql;
        QString title;
        std::vector<QString> columns;
        int editedColumn;
        // Pointer to the form member that holds the delegate expected on editedColumn. Every other
        // column is expected to have none.
        QStyledItemDelegate* TFormCodeSetupNAT::*editor;  // nullptr: a plain cell
        Rows rows;
        std::vector<std::pair<int, QString>> typed;  // (column, text) in turn, for every row
        const char* column;          // where the fix is stored
        const char* stored;
        std::vector<QString> fixBoxes;  // what typing the fix showed
    };
    const QString refusedZz = "National code zz of employee %1 is not a nationality code. Please pick a code from the list!";
    // Each case breaks only its own check. National code: E0003 empty, E0004 'SPR', E0005 'XX',
    // all three listed; typing "zz" is refused once per row, and then "malaysian" is stored as
    // 'MY'. FIN: E0010 gets an F NRIC and E0021 loses its tax number, so both are listed, while
    // E0002's lower-case 's' NRIC passes. Address: E0011 has no line and E0012 no postal code;
    // E0013 keeps ADDR2, and E0014's five-digit code is not listed.
    const Case cases[] = {
        {FixupCheck::NationalCode, "national code: empty, SPR, or no nationality code",
         "update EMPLOYEE set NATIONAL_CODE = NULL where EMP_NO = 'E0003';"
         "update EMPLOYEE set NATIONAL_CODE = 'SPR' where EMP_NO = 'E0004';"
         "update EMPLOYEE set NATIONAL_CODE = 'XX' where EMP_NO = 'E0005'",
         "Nationality Code Setup", {"EMP_NO", "EMP_NAME", "NATIONAL_CODE"}, 2,
         &TFormCodeSetupNAT::wwDBLookupComboDlg2, {"E0003", "E0004", "E0005"}, {{2, "zz"}, {2, "malaysian"}}, "NATIONAL_CODE", "MY",
         {refusedZz.arg("E0003"), refusedZz.arg("E0004"), refusedZz.arg("E0005")}},
        // An S or T NRIC (any case) needs no tax number; anything else, or no NRIC, does.
        {FixupCheck::FinNumber, "FIN: a FIN holder or someone without NRIC and no tax number",
         "update EMPLOYEE set NEW_IC = 'F1234567N' where EMP_NO = 'E0010';"
         "update EMPLOYEE set INCOME_TAX_AC_NO = NULL where EMP_NO = 'E0021';"
         "update EMPLOYEE set NEW_IC = 's7155622j' where EMP_NO = 'E0002'",
         "Update Fin Number Dialog", {"EMP_NO", "EMP_NAME", "NEW_IC", "FIN_NO"}, 3, nullptr, {"E0010", "E0021"},
         {{3, "G7654321Q"}}, "INCOME_TAX_AC_NO", "G7654321Q", {}},
        {FixupCheck::Gender, "gender missing", "update EMPLOYEE set SEX = NULL where EMP_NO in ('E0008', 'E0016')", "Update Gender Dialog",
         {"EMP_NO", "EMP_NAME", "NEW_IC", "GENDER"}, 3, &TFormCodeSetupNAT::wwCbGender, {"E0008", "E0016"},
         {{3, "FEMALE"}}, "SEX", "F", {}},
        // Any one address line with a postal code will do, whatever its length.
        {FixupCheck::Address, "address: no line at all, or no postal code",
         "update EMPLOYEE set ADDR1 = NULL, ADDR2 = NULL, ADDR3 = NULL where EMP_NO = 'E0011';"
         "update EMPLOYEE set POSTAL_CODE = NULL where EMP_NO = 'E0012';"
         "update EMPLOYEE set ADDR1 = NULL, ADDR3 = NULL where EMP_NO = 'E0013';"
         "update EMPLOYEE set POSTAL_CODE = '12345' where EMP_NO = 'E0014'",
         "Update Address Dialog", {"EMP_NO", "EMP_NAME", "NEW_IC", "ADDR1", "ADDR2", "ADDR3", "POSTAL_CODE"}, 6,
         nullptr, {"E0011", "E0012"}, {{3, "1 Marina Boulevard"}, {6, "018989"}}, "POSTAL_CODE", "018989", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The transaction is rolled back at the end of the case, so every case starts from the
        // clean demo.
        conn.BeginTransaction();
        conn.ExecuteScript(c.breakSql);

        // Closed without a fix: the check's message, and no later check runs.
        {
            // A fresh answerer for this block, so that it records only the boxes shown by this
            // run.
            ui::ScriptedDialogs boxes;
            ui::ScopedDialogs use(boxes);
            // Runs when the check's grid comes up modal. It checks the rows, the column titles,
            // which columns are editable and which delegates are set, then closes with BitBtn1
            // without changing anything.
            ui::ScopedModalScript script([&](QDialog& d) {
                auto& f = dynamic_cast<TFormCodeSetupNAT&>(d);
                EXPECT_EQ(GridRows(f), c.rows);
                ui::DatasetModel& m = f.wwDBGrid1->gridModel();
                std::vector<QString> titles;
                for (int i = 0; i < m.columnCount(); ++i) titles.push_back(m.headerData(i, Qt::Horizontal).toString());
                EXPECT_EQ(titles, c.columns);
                for (int i = 0; i < m.columnCount(); ++i) {
                    const bool editable = m.flags(m.index(0, i)) & Qt::ItemIsEditable;
                    // Only the first row's flags are read. The three-column national code grid
                    // lets only column 2 be edited. The wider grids allow editing from column 3
                    // on: FIN_NO, GENDER, or ADDR1 to POSTAL_CODE.
                    EXPECT_EQ(editable, i >= (c.columns.size() == 3 ? 2 : 3)) << i;
                    QAbstractItemDelegate* want = i == c.editedColumn && c.editor ? f.*c.editor : nullptr;
                    EXPECT_EQ(f.wwDBGrid1->itemDelegateForColumn(i), want) << i;
                }
                f.BitBtn1->click();
            });
            // One title and one message prove that the failed check stopped the run before any
            // later check showed its grid or its box.
            EXPECT_FALSE(submission::RunPreGenerationChecks(conn, state));
            EXPECT_EQ(script.shown(), std::vector<QString>{c.title});
            EXPECT_EQ(boxes.texts(), std::vector<QString>{submission::FixupMessage(c.check)});
        }
        // Fixed in the grid: stored at once, and the run may go on.
        {
            ui::ScriptedDialogs boxes;
            ui::ScopedDialogs use(boxes);
            // Types every row's fix through TypeInto in the order the case gives. For the national
            // code case, each "zz" is refused before "malaysian" is stored.
            ui::ScopedModalScript script([&](QDialog& d) {
                auto& f = dynamic_cast<TFormCodeSetupNAT&>(d);
                const int rows = static_cast<int>(GridRows(f).size());
                for (int r = 0; r < rows; ++r)
                    for (const auto& [column, text] : c.typed) TypeInto(f, r, column, text);
                f.BitBtn1->click();
            });
            // All checks now pass, and each listed employee's column holds the stored form of the
            // fix, read straight from the table.
            EXPECT_TRUE(submission::RunPreGenerationChecks(conn, state));
            EXPECT_EQ(boxes.texts(), c.fixBoxes);
            for (const std::string& emp : c.rows) EXPECT_EQ(Value(emp, c.column), c.stored) << emp;
        }
        // Undoes both the breakage and the fixes before the next case.
        conn.Rollback();
    }
}

TEST_F(PreCheck, ANationalitySetUpLeftUndoneStillShowsTheNationalCodeCheck)
{
    // Gender is broken, and the national code check has nothing to list.
    conn.ExecuteScript("update EMPLOYEE set SEX = NULL where EMP_NO = 'E0008'");
    // Nothing for the national code check to show: the run stops all the same,
    // before the gender check.
    {
        ui::ScopedModalScript none;
        // The last argument false stands, by the test's name, for a nationality set-up left
        // undone. The run is refused with no grid and no box, so the gender check never gets to
        // show its grid.
        EXPECT_FALSE(submission::RunPreGenerationChecks(conn, state, nullptr, false));
        EXPECT_TRUE(none.shown().empty());
        EXPECT_TRUE(answers.asked().empty());
    }
    // With one employee lacking a national code, that check's grid comes up. Closing it gives only
    // the national code message, still nothing from gender.
    conn.ExecuteScript("update EMPLOYEE set NATIONAL_CODE = NULL where EMP_NO = 'E0001'");
    ui::ScopedModalScript script([](QDialog& d) { dynamic_cast<TFormCodeSetupNAT&>(d).BitBtn1->click(); });
    EXPECT_FALSE(submission::RunPreGenerationChecks(conn, state, nullptr, false));
    EXPECT_EQ(script.shown(), std::vector<QString>{"Nationality Code Setup"});
    EXPECT_EQ(answers.texts(), std::vector<QString>{submission::FixupMessage(FixupCheck::NationalCode)});
}

TEST_F(PreCheck, OnlyTheEmployeesTheRunWritesCount)
{
    // E0008 and E0009 fail the gender check. Each case below changes the scope and reads the grid
    // again.
    conn.ExecuteScript("update EMPLOYEE set SEX = NULL where EMP_NO in ('E0008', 'E0009')");
    struct Case {
        const char* name;
        std::function<void()> change;  // stays for the cases after it
        Rows expected;
    };
    // The changes add up. ALICE lists both; moving E0009 to BOB leaves E0008; BOB sees E0009;
    // ALICE's filter and then the selection each empty the list; a sub-company sets the selection
    // aside, which brings back E0008; a hidden wage empties it; and the last payment date against
    // the basis year's first day decides the remaining cases.
    const Case cases[] = {
        {"the user's employees", [] {}, {"E0008", "E0009"}},
        {"another user's employee",
         [&] {
             conn.ExecuteScript("delete from EMPSERV where EMP_NO = 'E0009' and USERID = 'ALICE';"
                                "insert into EMPSERV (EMP_NO, USERID) values ('E0009', 'BOB')");
         },
         {"E0008"}},
        {"but his own", [&] { state.LoginUserId = "BOB"; }, {"E0009"}},
        {"the user's filter", [&] {
             state.LoginUserId = "ALICE";
             // The filter is SQL appended to the statement as it stands. It drops E0008, and E0009
             // is BOB's, so nothing is left.
             state.UserFilterSql = " and (EMPLOYEE.EMP_NO <> 'E0008')";
         }, {}},
        {"the selection", [&] {
             state.UserFilterSql.clear();
             state.QueryFilterSql = " and (EMPSERV.USERID <> 'ALICE')";
         }, {}},
        {"which a sub-company replaces", [&] { state.SubCompanyCode = "ACMEENG"; }, {"E0008"}},
        {"hidden wages", [&] {
             state.QueryFilterSql.clear();
             // SubCompanyCode stays ACMEENG from the case before; the hidden wage alone takes
             // E0008 out.
             state.HideWageMode = "T";
             conn.ExecuteScript("update EMPLOYEE set HIDE_WAGE = 'T' where EMP_NO = 'E0008'");
         }, {}},
        {"paid last on the first day of the basis year", [&] {
             state.HideWageMode.clear();
             conn.ExecuteScript("update EMPLOYEE set LAST_PAYMENT_DATE = '2013-01-01' where EMP_NO = 'E0008'");
         }, {"E0008"}},
        {"paid last the day before", [&] {
             conn.ExecuteScript("update EMPLOYEE set LAST_PAYMENT_DATE = '2012-12-31' where EMP_NO = 'E0008'");
         }, {}},
        {"in the basis year 2012", [&] {
             // All three year fields move together. With the year starting 2012-01-01, a last
             // payment on 2012-12-31 falls inside it.
             state.BasisYear = "2012";
             state.BasisYearNo = 2012;
             state.BasisYearStart = core::Date::FromYmd(2012, 1, 1);
         }, {"E0008"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        EXPECT_EQ(Listed(FixupCheck::Gender), c.expected);
    }
}

TEST_F(PreCheck, AFixLeftInEditIsSavedOnlyOnYes)
{
    conn.ExecuteScript("update EMPLOYEE set SEX = NULL where EMP_NO = 'E0008';"
                       "update EMPLOYEE set NATIONAL_CODE = NULL where EMP_NO = 'E0003'");
    // Builds a script that puts the first row into edit mode and sets the field without posting
    // it, then closes. Closing with an edit pending asks "Save changes ?", which the scripted
    // answer replies to.
    auto editAndClose = [](const char* field, const char* value) {
        return [=](QDialog& d) {
            auto& f = dynamic_cast<TFormCodeSetupNAT&>(d);
            f.AdsQueryEmp.First();
            f.AdsQueryEmp.Edit();
            f.AdsQueryEmp.FieldByName(field).SetAsString(value);
            f.BitBtn1->click();
            // A refused row keeps the form open, back as stored; closing again lets it go.
            if (f.isVisible()) f.BitBtn1->click();
        };
    };
    // The cases share the database. Only the last one saves SG, and the check after the loop
    // depends on that.
    const QString saveChanges = "Save changes ?";
    struct Case {
        const char* name;
        const char* field;
        const char* value;
        ui::Answer answer;
        bool passes;
        std::vector<QString> texts;
    };
    const Case cases[] = {
        {"No keeps the row failing", "NATIONAL_CODE", "SG", ui::Answer::No, false,
         {saveChanges, submission::FixupMessage(FixupCheck::NationalCode)}},
        {"Yes with a code that is none", "NATIONAL_CODE", "ZZ", ui::Answer::Yes, false,
         {saveChanges, "National code ZZ of employee E0003 is not a nationality code. Please pick a code from the list!",
          submission::FixupMessage(FixupCheck::NationalCode)}},
        {"Yes saves the fix", "NATIONAL_CODE", "SG", ui::Answer::Yes, true, {saveChanges}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::ScriptedDialogs boxes;
        // Every question in this case gets this one answer.
        boxes.Reply(c.answer);
        ui::ScopedDialogs use(boxes);
        ui::ScopedModalScript script(editAndClose(c.field, c.value));
        // Runs the national code check alone, so the gender breakage set up above plays no part in
        // these cases.
        EXPECT_EQ(submission::RunFixupCheck(conn, FixupCheck::NationalCode, state), c.passes);
        EXPECT_EQ(boxes.texts(), c.texts);
        // The first box is the save question, and it offers Yes and No.
        EXPECT_EQ(boxes.asked().front().buttons, ui::Buttons::YesNo);
    }
    // Saved by the last case, and kept because nothing here is rolled back.
    EXPECT_EQ(Value("E0003", "NATIONAL_CODE"), "SG");
    // The gender check, after the national code was saved: its own edit, saved on Yes.
    ui::ScriptedDialogs boxes;
    boxes.Reply(ui::Answer::Yes);
    ui::ScopedDialogs use(boxes);
    ui::ScopedModalScript script(editAndClose("SEX", "M"));
    // The national code check now passes, so the only grid that comes up is the gender grid. Its
    // edit is saved on Yes, and every check passes.
    EXPECT_TRUE(submission::RunPreGenerationChecks(conn, state));
    EXPECT_EQ(Value("E0008", "SEX"), "M");
}

TEST_F(PreCheck, ForeignAddressMarkTouchesOnlyTheUsersEmployeesPaidInTheYear)
{
    // IS_EA_OLD is cleared for all. E0001, E0004, E0005 and E0006 get a five-digit code, E0002
    // none, and E0007 seven digits. E0010 is marked already with a six-digit code. E0004 moves to
    // BOB. E0005 was last paid the day before the basis year, and E0006 on its first day.
    conn.ExecuteScript(
        "update EMPLOYEE set IS_EA_OLD = NULL;"
        "update EMPLOYEE set POSTAL_CODE = '12345' where EMP_NO in ('E0001', 'E0004', 'E0005', 'E0006');"
        "update EMPLOYEE set POSTAL_CODE = NULL where EMP_NO = 'E0002';"
        "update EMPLOYEE set POSTAL_CODE = '1234567' where EMP_NO = 'E0007';"
        "update EMPLOYEE set IS_EA_OLD = 'F' where EMP_NO = 'E0010';"  // a six-digit code: stays marked
        "delete from EMPSERV where EMP_NO = 'E0004';"
        "insert into EMPSERV (EMP_NO, USERID) values ('E0004', 'BOB');"
        "update EMPLOYEE set LAST_PAYMENT_DATE = '2012-12-31' where EMP_NO = 'E0005';"
        "update EMPLOYEE set LAST_PAYMENT_DATE = '2013-01-01' where EMP_NO = 'E0006'");
    auto marked = [&] {
        Rows out;
        db::Query q(conn);
        // The bound below E0016 leaves the two staff living abroad out of the list, since they are
        // marked as well.
        q.SetSql("select EMP_NO from EMPLOYEE where IS_EA_OLD = 'F' and EMP_NO < 'E0016' order by EMP_NO");
        q.Open();
        for (; !q.Eof(); q.Next()) out.push_back(q.Fields(0).AsString());
        return out;
    };
    // Besides these four, the two staff living abroad (given foreign codes above).
    EXPECT_EQ(submission::MarkForeignAddresses(conn, state), 4 + 2);
    EXPECT_EQ(marked(), (Rows{"E0001", "E0002", "E0006", "E0007", "E0010"}));
    // A second call finds nothing left to mark.
    EXPECT_EQ(submission::MarkForeignAddresses(conn, state), 0);

    // The bound is the basis year's first day, whichever year that is.
    conn.ExecuteScript("update EMPLOYEE set IS_EA_OLD = NULL where EMP_NO in ('E0005', 'E0006')");
    // With the year starting in 2014, both E0005 and E0006 were last paid before it.
    state.BasisYearStart = core::Date::FromYmd(2014, 1, 1);
    EXPECT_EQ(submission::MarkForeignAddresses(conn, state), 0);
    state.BasisYearStart = core::Date::FromYmd(2012, 1, 1);
    // From 2012 both were paid within the year. E0004 stays unmarked under every bound, because it
    // is BOB's.
    EXPECT_EQ(submission::MarkForeignAddresses(conn, state), 2);
    EXPECT_EQ(Value("E0004", "IS_EA_OLD"), "");
}

// Each fix-up grid with rows to fix: every row and caption whole, no control
// over another.
TEST_F(PreCheck, EachFixUpFormShowsItsRowsWholeWithNothingOverlapping)
{
    // Two employees fail each check, so every grid has rows to show.
    conn.ExecuteScript(
        "update EMPLOYEE set NATIONAL_CODE = 'SPR' where EMP_NO in ('E0003', 'E0011');"
        "update EMPLOYEE set INCOME_TAX_AC_NO = NULL where EMP_NO in ('E0021', 'E0022');"
        "update EMPLOYEE set SEX = NULL where EMP_NO in ('E0008', 'E0016');"
        "update EMPLOYEE set POSTAL_CODE = NULL where EMP_NO in ('E0012', 'E0013')");
    for (FixupCheck check : submission::kFixupChecks) {
        TFormCodeSetupNAT f(conn);
        submission::SetUpFixupForm(f, check, state);
        // Shown so the layout can be checked; hidden again before the next check's form.
        f.show();
        SCOPED_TRACE(f.windowTitle().toStdString());
        EXPECT_GT(f.wwDBGrid1->gridModel().rowCount(), 0);
        testing_ui::ExpectLooksRight(f, QString("precheck_%1").arg(int(check)));
        f.hide();
    }
}

// The address check as a person works it with the keyboard: Enter passes over
// the columns he cannot change, and what he types on one of those is not
// silently lost.
TEST_F(PreCheck, EnterInTheGridGoesOnlyToCellsTheUserFillsAndTypingOnOthersSaysSo)
{
    // E0012 becomes row 0 and E0013 row 1 of the address grid.
    conn.Execute("update EMPLOYEE set POSTAL_CODE = NULL where EMP_NO in ('E0012', 'E0013')");
    TFormCodeSetupNAT f(conn);
    submission::SetUpFixupForm(f, FixupCheck::Address, state);
    f.show();
    // Clicks and keys go through the window system, so the window must be exposed first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    ui::DataGrid& grid = *f.wwDBGrid1;
    // Index of a field among the grid's columns, or -1 when it has none.
    auto column = [&](const char* field) {
        const auto& cols = grid.gridModel().columns();
        for (size_t i = 0; i < cols.size(); ++i)
            if (cols[i].field == field) return static_cast<int>(i);
        return -1;
    };
    const auto at = testing_ui::CellPoint(f, "wwDBGrid1", 0, column("EMP_NO"));
    ASSERT_TRUE(at);
    // Starts on the first row's employee number, a column the user cannot change.
    QTest::mouseClick(f.windowHandle(), Qt::LeftButton, Qt::NoModifier, *at);
    ASSERT_EQ(grid.gridModel().Text(0, 0), "E0012");

    // Enter: the address lines and the postal code, then the next employee's first address line.
    std::vector<int> visited;
    // Each position is stored as row * 100 + column, so the next row's ADDR1 shows as 100 plus
    // that column.
    for (int i = 0; i < 5; ++i) {
        testing_ui::KeyThroughWindow(&f, Qt::Key_Return);
        visited.push_back(grid.currentIndex().row() * 100 + grid.currentIndex().column());
    }
    EXPECT_EQ(visited, (std::vector<int>{column("ADDR1"), column("ADDR2"), column("ADDR3"), column("POSTAL_CODE"),
                                         100 + column("ADDR1")}));

    // Back on the first row's postal code: typed, Enter keeps it.
    grid.setCurrentIndex(grid.model()->index(0, column("POSTAL_CODE")));
    for (char c : std::string("238801")) QTest::keyClick(f.windowHandle(), c);
    testing_ui::KeyThroughWindow(&f, Qt::Key_Return);
    // Enter stores the postal code in the table at once, without closing the form.
    EXPECT_EQ(Value("E0012", "POSTAL_CODE"), "238801");

    // On the name: nothing is written and the grid says why.
    grid.setCurrentIndex(grid.model()->index(1, column("EMP_NAME")));
    const std::string name = Value("E0013", "EMP_NAME");
    // The name column is not editable. Typing on it shows a tooltip and leaves the stored name as
    // it was.
    QTest::keyClick(f.windowHandle(), 'X');
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), "EMP_NAME cannot be changed here");
    EXPECT_EQ(Value("E0013", "EMP_NAME"), name);
    // Nothing in this test reached a message box.
    EXPECT_TRUE(answers.asked().empty());
}

// Each kind of grid the checks show, as a person fills it from the keyboard:
// he types into the first cell to fill and presses Enter; what he typed is
// stored and the cursor stands on the next cell to fill, which in a grid of
// one column to fill is the next row's same cell (in the address grid, the
// next column of the row).
TEST_F(PreCheck, EnterAfterTypingStoresTheCellAndGoesOnToTheNextCellToFill)
{
    struct Case {
        const char* name;
        const char* breakSql;
        std::function<std::unique_ptr<QDialog>()> open;
        const char* column;  // the grid column typed into
        const char* typed;
        const char* table;   // where the first row's fix is stored: table, key column, column
        const char* key;
        const char* stored;
        const char* expected;
        const char* next;    // the column the cursor then stands on (row 1 unless `sameRow`)
        bool sameRow;
    };
    // Factory for the fix-up form of one check. It captures check by value because the factory
    // outlives this call.
    const auto nat = [&](FixupCheck check) {
        return [this, check] {
            auto f = std::make_unique<TFormCodeSetupNAT>(conn);
            submission::SetUpFixupForm(*f, check, state);
            return std::unique_ptr<QDialog>(std::move(f));
        };
    };
    // The first case is a different form, the nationality code set-up. Its fix is stored in the
    // CODE table under the first row's CODE, within category NAT.
    const Case cases[] = {
        {"nationality code set-up: the authority's code looked up", "",
         [this] { return std::unique_ptr<QDialog>(new TFormCodeSetup(conn, state)); }, "IRASCODE", "309", "CODE",
         "CODE", "N1CLAIM", "309", "IRASCODE", false},
        {"national code: looked up", "update EMPLOYEE set NATIONAL_CODE = NULL where EMP_NO in ('E0003', 'E0004')",
         nat(FixupCheck::NationalCode), "NATIONAL_CODE", "MY", "EMPLOYEE", "EMP_NO", "NATIONAL_CODE", "MY",
         "NATIONAL_CODE", false},
        {"FIN: a plain cell", "update EMPLOYEE set INCOME_TAX_AC_NO = NULL where EMP_NO in ('E0021', 'E0022')",
         nat(FixupCheck::FinNumber), "FIN_NO", "G7654321Q", "EMPLOYEE", "EMP_NO", "INCOME_TAX_AC_NO", "G7654321Q",
         "FIN_NO", false},
        {"gender: a drop-down", "update EMPLOYEE set SEX = NULL where EMP_NO in ('E0008', 'E0016')",
         nat(FixupCheck::Gender), "GENDER", "M", "EMPLOYEE", "EMP_NO", "SEX", "M", "GENDER", false},
        {"address: plain cells along the row", "update EMPLOYEE set POSTAL_CODE = NULL where EMP_NO in ('E0012', 'E0013')",
         nat(FixupCheck::Address), "ADDR3", "SINGAPORE 238801", "EMPLOYEE", "EMP_NO", "ADDR3", "SINGAPORE 238801",
         "POSTAL_CODE", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        conn.BeginTransaction();
        // The set-up case has no breakage: its grid lists codes whatever the employees hold.
        if (*c.breakSql) conn.ExecuteScript(c.breakSql);
        {
            std::unique_ptr<QDialog> f = c.open();
            f->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(f.get()));
            // Found by object name, because the forms are of different types.
            auto& grid = *f->findChild<ui::DataGrid*>("wwDBGrid1");
            ui::DatasetModel& m = grid.gridModel();
            int column = -1;
            // Finds a column by its header title. On a miss it records a failure and returns 0, so
            // the case runs on to its other checks.
            const auto columnOf = [&](const char* title) {
                for (int i = 0; i < m.columnCount(); ++i)
                    if (m.headerData(i, Qt::Horizontal).toString() == title) return i;
                ADD_FAILURE() << "no column " << title;
                return 0;
            };
            column = columnOf(c.column);
            // The first row's key is read before typing, so the stored value can be looked up
            // after the cursor has left the row.
            const std::string firstKey = m.Text(0, 0).toStdString();
            const auto at = testing_ui::CellPoint(*f, "wwDBGrid1", 0, column);
            ASSERT_TRUE(at);
            QTest::mouseClick(f->windowHandle(), Qt::LeftButton, Qt::NoModifier, *at);
            // The click must land on the very cell to type into.
            ASSERT_EQ(grid.currentIndex(), m.index(0, column));

            // The count of boxes so far, so any box shown by typing or Enter is caught below.
            const size_t asked = answers.texts().size();
            for (const char ch : std::string(c.typed)) QTest::keyClick(f->windowHandle(), ch);
            testing_ui::KeyThroughWindow(f.get(), Qt::Key_Return);
            // The row is left: its fix is stored.
            EXPECT_EQ(grid.indexWidget(m.index(0, column)), nullptr) << "the editor is closed";
            // Only the address grid keeps the cursor on row 0, moving on to POSTAL_CODE. The other
            // grids go to row 1's same column.
            EXPECT_EQ(grid.currentIndex().row(), c.sameRow ? 0 : 1);
            EXPECT_EQ(grid.currentIndex().column(), columnOf(c.next));
            // Leaving the row stores it, so the table holds the fix. For CODE the category NAT is
            // added, since a code key alone can match other categories.
            if (!c.sameRow) {
                db::Query q(conn);
                q.SetSql(std::string("select ") + c.stored + " from " + c.table + " where " + c.key + " = :K" +
                         (std::string(c.table) == "CODE" ? " and CATEGORY = 'NAT'" : ""));
                q.ParamByName("K").SetAsString(firstKey);
                q.Open();
                EXPECT_EQ(q.Fields(0).AsString(), c.expected) << firstKey;
            } else {
                // The row was not left, so only the grid's own cell is compared.
                EXPECT_EQ(m.Text(0, column).toStdString(), c.expected);
            }
            EXPECT_EQ(answers.texts().size(), asked) << answers.texts().back().toStdString();
            // Closing without OK; the rollback below undoes whatever was stored.
            f->reject();
        }
        conn.Rollback();
    }
}

// ---------------------------------------------------------------- output folder

class PreCheckOutputFolder : public ::testing::Test {
protected:
    // Saves the output root variable, and whether it was set at all, so TearDown can restore it
    // exactly.
    void SetUp() override
    {
        testing_ui::App();
        const char* old = std::getenv(submission::kOutputRootVariable);
        if (old) saved = old;
        hadRoot = old != nullptr;
    }
    void TearDown() override
    {
        if (hadRoot) ::setenv(submission::kOutputRootVariable, saved.c_str(), 1);
        else ::unsetenv(submission::kOutputRootVariable);
    }
    // Permission bits of a path, for example 0700, or -1 when stat fails.
    static int Mode(const std::string& path)
    {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    }

    testing_db::TempDir dir;
    std::string saved;
    bool hadRoot = false;
};

TEST_F(PreCheckOutputFolder, NamesForAFolderFollowTheMode)
{
    struct Case {
        const char* mode;
        const char* folder;
        bool root;
        const char* ir8a;  // nullptr: the mode writes nothing
    };
    // Mode names match in any case. CRIMSON writes ABC_IRAS_ in a plain folder and ABC_CS_ on a
    // root; a root of "/" gives "/ABC_..." with no doubled slash. INCOMETAX writes plain ABC_
    // names, and IRAS gives no names at all.
    const Case cases[] = {
        {"CRIMSON", "/data/out", false, "/data/out/ABC_IRAS_IR8A.txt"},
        {"CRIMSON", "/", true, "/ABC_CS_IR8A.txt"},
        {"crimson", "/mnt/usb", true, "/mnt/usb/ABC_CS_IR8A.txt"},
        {"INCOMETAX", "/data/out", false, "/data/out/ABC_IR8A.txt"},
        {"IncomeTax", "/", true, "/ABC_IR8A.txt"},
        {"IRAS", "/data/out", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.folder);
        const auto names = submission::OutputFileNamesFor(c.mode, c.folder, c.root, "ABC");
        ASSERT_EQ(names.has_value(), c.ir8a != nullptr);
        if (names) {
            EXPECT_EQ(names->ir8a, c.ir8a);
        }
    }
    // The other four names. The supplement and Appendix 8B names are the same in both modes.
    const auto crimson = *submission::OutputFileNamesFor("CRIMSON", "/o", false, "ABC");
    EXPECT_EQ((Rows{crimson.ir8s, crimson.app8a, crimson.supplement, crimson.app8b}),
              (Rows{"/o/ABC_IRAS_IR8S.txt", "/o/ABC_IRAS_App8A.txt", "/o/ABC_IRAS_IR8ASUP.txt", "/o/ABC_IRAS_APP8B.txt"}));
    const auto text = *submission::OutputFileNamesFor("INCOMETAX", "/o", false, "ABC");
    EXPECT_EQ((Rows{text.ir8s, text.app8a, text.supplement, text.app8b}),
              (Rows{"/o/ABC_IR8S.txt", "/o/ABC_App8A.txt", "/o/ABC_IR8ASUP.txt", "/o/ABC_APP8B.txt"}));
}

TEST_F(PreCheckOutputFolder, TheDefaultFolderIsTheUsersOwn)
{
    const std::string home = QDir::homePath().toStdString();
    ::unsetenv(submission::kOutputRootVariable);
    EXPECT_EQ(submission::DefaultOutputFolder(submission::SubmissionFormat::IncomeTax), home + "/ZEMRAWARE/QV5/IRAS");
    ::setenv(submission::kOutputRootVariable, "relative/root", 1);
    EXPECT_EQ(submission::DefaultOutputFolder(submission::SubmissionFormat::CrimsonLogic),
              home + "/ZEMRAWARE/QV5/CrimsonLogic");

    ::setenv(submission::kOutputRootVariable, (dir.path() + "/").c_str(), 1);
    const std::string folder = submission::DefaultOutputFolder(submission::SubmissionFormat::IncomeTax);
    ASSERT_EQ(folder, dir.path() + "/ZEMRAWARE/QV5/IRAS");
    // A folder already there keeps its mode; the ones made are the user's alone.
    ::mkdir((dir.path() + "/ZEMRAWARE").c_str(), 0755);
    ::chmod((dir.path() + "/ZEMRAWARE").c_str(), 0755);
    submission::EnsureOutputFolder(folder);
    EXPECT_EQ(Mode(dir.path() + "/ZEMRAWARE"), 0755);
    EXPECT_EQ(Mode(dir.path() + "/ZEMRAWARE/QV5"), 0700);
    EXPECT_EQ(Mode(folder), 0700);
    // A folder already there is accepted without error.
    EXPECT_NO_THROW(submission::EnsureOutputFolder(folder));

    const std::string blocked = dir.path() + "/file";
    std::FILE* f = std::fopen(blocked.c_str(), "w");
    std::fclose(f);
    // A file where a folder must be made makes EnsureOutputFolder throw runtime_error.
    EXPECT_THROW(submission::EnsureOutputFolder(blocked + "/IRAS"), std::runtime_error);
}

TEST_F(PreCheckOutputFolder, ThePathDialogWritesTheNamesOnOkOnly)
{
    const std::string start = dir.path() + "/now", chosen = dir.path() + "/chosen";
    std::filesystem::create_directories(start);
    std::filesystem::create_directories(chosen);
    QLineEdit ir8a, ir8s, app8a, supp, app8b;
    const OutputNameBoxes boxes{&ir8a, &ir8s, &app8a, &supp, &app8b};
    // Every box is reset before each case. The dialog opens on the folder of the current names,
    // here start.
    auto fill = [&] {
        for (QLineEdit* b : {&ir8a, &ir8s, &app8a, &supp, &app8b}) b->setText(QString::fromStdString(start + "/old.txt"));
    };
    struct Case {
        const char* name;
        const char* mode;
        std::string code;
        bool ok;          // OK is pressed (else Cancel)
        bool written;
        std::vector<QString> texts;  // boxes shown on OK
    };
    const Case cases[] = {
        {"OK, lower-case mode", "incometax", "ABC", true, true, {}},
        {"Cancel", "INCOMETAX", "ABC", false, false, {}},
        {"a mode the dialog does not know", "OTHER", "ABC", true, false, {}},
        {"a code that is no file name", "CRIMSON", "../X", true, false,
         {"The company code \"../X\" cannot begin a file name."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fill();
        // Stays "unchanged" unless the dialog writes a folder.
        std::string outputFolder = "unchanged";
        ui::ScriptedDialogs shown;
        ui::ScopedDialogs use(shown);
        ui::ScopedModalScript script([&](QDialog& d) {
            auto& f = dynamic_cast<TForm5&>(d);
            EXPECT_EQ(f.Directory().toStdString(), start);  // where the files go now
            f.SetDirectory(QString::fromStdString(chosen));
            EXPECT_EQ(f.Directory().toStdString(), chosen);
            (c.ok ? f.Button1 : f.Button2)->click();
            if (f.isVisible()) f.Button2->click();  // OK did nothing: the user cancels
        });
        EXPECT_EQ(TForm5::ChooseOutputFolder(c.mode, c.code, boxes, &outputFolder), c.written);
        EXPECT_EQ(script.shown(), std::vector<QString>{"Path Selection"});
        // Only the bad company code shows a box; an unknown mode is refused without one.
        EXPECT_EQ(shown.texts(), c.texts);
        EXPECT_EQ(ir8a.text().toStdString(), c.written ? chosen + "/ABC_IR8A.txt" : start + "/old.txt");
        EXPECT_EQ(app8b.text().toStdString(), c.written ? chosen + "/ABC_APP8B.txt" : start + "/old.txt");
        // The chosen folder is handed back only when the names are written.
        EXPECT_EQ(outputFolder, c.written ? chosen : "unchanged");
    }
}

TEST_F(PreCheckOutputFolder, ThePathDialogShowsItsFolderWithNothingOverlapping)
{
    TForm5 f;
    // Set before showing, so the folder is in the field when the layout is checked.
    f.SetDirectory(QString::fromStdString(dir.path()));
    f.show();
    testing_ui::ExpectLooksRight(f, "precheck_form5");
    f.hide();
}

}  // namespace
