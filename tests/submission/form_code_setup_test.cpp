// The nationality code set-up on the demo company: the mappings its creation
// derives, the codes the pre-check stops on within the user's scope, the
// keyed check of a typed code, and the pre-check as the generator dialogs run it.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "../platform/test_db.h"
#include "demo/demo_data.h"
#include "platform/db/error.h"
#include "platform/db/query.h"
#include "platform/ui/dialogs.h"
#include "tests/support/text_fit.h"
#include "platform/ui/grid.h"
#include "platform/ui/modal.h"
#include "shell/data_root.h"
#include "submission/form_code_setup.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/demo_company.h"
#include "tests/support/scripted_dialogs.h"

namespace {

using Codes = std::vector<std::string>;

// Compared with the box text exactly, so it must match the form's wording character for character;
// in the dialog cases it is the first box, raised before the set-up window opens.
const QString kNotDefined = QStringLiteral("Nationlity code not defined. Please setup the IRAS code!");
// The box raised when the set-up window is closed while a code is still unmapped; it ends each
// case whose pre-check answers false.
const QString kStillMissing = QStringLiteral("Please setup the IRAS code to continue the IRAS submission!");

// Each test works on its own copy of the demo company, with ALICE signed in and every message box
// answered by the script and recorded in answers instead of shown.
class CodeSetup : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application object has to exist before any form or grid is built.
        testing_ui::App();
        // Every test starts from the demo as written: the set-up writes its mappings back.
        testing_demo::CopyCompany(dir.path());
        testing_db::Connect(conn, dir.path(), false);
        // Gives ALICE a service row for every employee, so the pre-check's user scope starts out
        // covering the whole company; the pre-check cases narrow it later.
        conn.Execute("insert into EMPSERV (EMP_NO, USERID) select EMP_NO, 'ALICE' from EMPLOYEE");
        state.LoginUserId = "ALICE";
    }

    // N1CLAIM of every category NAT code as stored ("" for none).
    std::map<std::string, std::string> Mappings()
    {
        // Read straight from the table rather than through the form, so only what the form has
        // actually written back is seen.
        db::Query q(conn);
        q.SetSql("select CODE, N1CLAIM from CODE where CATEGORY = 'NAT'");
        q.Open();
        std::map<std::string, std::string> out;
        for (; !q.Eof(); q.Next()) out[q.Fields(0).AsString()] = q.Fields(1).AsString();
        return out;
    }
    // at() throws for a code that is not in category NAT, so a misspelt code fails the test
    // instead of reading as unmapped.
    std::string Mapping(const std::string& code) { return Mappings().at(code); }
    // nullopt stores SQL NULL rather than an empty string, so a mapping can be cleared as a column
    // that was never set.
    void SetMapping(const std::string& code, std::optional<std::string> iras)
    {
        conn.Execute("update CODE set N1CLAIM = :V where CATEGORY = 'NAT' and CODE = :C",
                     {{"V", iras ? db::Value::Text(*iras) : db::Value::Null()}, {"C", db::Value::Text(code)}});
    }
    void SetProposal(const std::string& code, std::optional<std::string> iras)
    {
        // Deleting first leaves at most one proposal per code; an empty string still inserts a
        // row, which is not the same as having no proposal.
        conn.Execute("delete from IR8ACODE where NATIONAL_CODE = :C", {{"C", db::Value::Text(code)}});
        if (iras)
            conn.Execute("insert into IR8ACODE (NATIONAL_CODE, CODE) values (:C, :V)",
                         {{"C", db::Value::Text(code)}, {"V", db::Value::Text(*iras)}});
    }
    static Codes Unmapped(TFormCodeSetup& f)
    {
        // The count the form returns is checked against the rows walked, so the number and the
        // list it reports cannot drift apart.
        const int64_t n = f.OpenAdsQuery1();
        Codes out;
        for (f.AdsQuery1.First(); !f.AdsQuery1.Eof(); f.AdsQuery1.Next())
            out.push_back(f.AdsQuery1.FieldByName("CODE").AsString());
        EXPECT_EQ(n, static_cast<int64_t>(out.size()));
        return out;
    }
    int RowOf(TFormCodeSetup& f, const std::string& code)
    {
        ui::DatasetModel& m = f.wwDBGrid1->gridModel();
        // The model may hold only part of the rows until it fetches the rest; without this,
        // rowCount could miss the code being looked for.
        m.FetchAll();
        for (int r = 0; r < m.rowCount(); ++r)
            if (m.Text(r, 0) == QString::fromStdString(code)) return r;
        // Returns -1 after recording the failure, so a missing row shows up as a test failure
        // rather than stopping the run.
        ADD_FAILURE() << "no grid row for " << code;
        return -1;
    }

    // Members are destroyed in reverse order: conn closes before dir goes, and installed, which
    // holds a reference to answers, is torn down before it.
    testing_db::TempDb dir;
    db::Connection conn;
    shell::TSignInState state;
    ui::ScriptedDialogs answers;
    ui::ScopedDialogs installed{answers};
};
// Creating the form fills BD and MM from their proposals (332 and 309) without a box, and leaves
// SG's existing mapping even though a proposal of 999 is waiting.
TEST_F(CodeSetup, CreateMapsTheDemoGapsFromTheProposals)
{
    ASSERT_EQ(Mapping("BD"), "");
    ASSERT_EQ(Mapping("MM"), "");
    // A code already mapped is the user's: another proposal must not replace it.
    SetProposal("SG", "999");
    auto before = Mappings();

    TFormCodeSetup f(conn, state);
    EXPECT_TRUE(answers.asked().empty());
    before["BD"] = "332";
    before["MM"] = "309";
    EXPECT_EQ(Mappings(), before);
    EXPECT_EQ(Unmapped(f), Codes{});

    ui::DatasetModel& grid = f.wwDBGrid1->gridModel();
    // Grid columns as checked here: 0 the code, 1 its description, 2 the IRAS code under the
    // heading IRASCODE, 3 the nationality from the IRAS list.
    const int bd = RowOf(f, "BD");
    EXPECT_EQ(grid.Text(bd, 1), "BANGLADESHI");
    EXPECT_EQ(grid.Text(bd, 2), "332");
    EXPECT_EQ(grid.Text(bd, 3), "BANGLADESHI");
    EXPECT_EQ(grid.headerData(2, Qt::Horizontal).toString(), "IRASCODE");
}

TEST_F(CodeSetup, ProposalsThatCannotBeUsedLeaveTheCodeToTheUser)
{
    struct Case {
        const char* name;
        std::optional<std::string> proposal;
        bool warned;
    };
    // Only a proposal that is not in the IRAS list raises a box; a missing or empty proposal
    // leaves the code quietly to the user.
    const Case cases[] = {
        {"no proposal", std::nullopt, false},
        {"an empty proposal", "", false},
        {"a proposal the list lacks", "777", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both codes are cleared each round, because the previous round's form has already written
        // 309 for MM.
        SetMapping("BD", std::nullopt);
        SetMapping("MM", std::nullopt);
        SetProposal("BD", c.proposal);
        const size_t asked = answers.asked().size();
        TFormCodeSetup f(conn, state);
        EXPECT_EQ(Mapping("BD"), "");
        EXPECT_EQ(Mapping("MM"), "309");  // the walk goes on past the code it skipped
        EXPECT_EQ(Unmapped(f), Codes{"BD"});
        ASSERT_EQ(answers.asked().size(), asked + (c.warned ? 1 : 0));
        if (c.warned) {
            // The warning names the code with the proposal it could not use, in the form "BD
            // (777)".
            EXPECT_TRUE(answers.asked().back().text.contains("BD (777)"));
        }
    }
}

TEST_F(CodeSetup, PreCheckCountsOnlyCodesTheUsersEmployeesCarry)
{
    // With its proposal gone, MM stays unmapped after creation; XX is inserted with no employee
    // carrying it, so it never shows up in the results.
    SetProposal("MM", std::nullopt);
    conn.Execute("insert into CODE (CATEGORY, CODE, \"DESC\") values ('NAT', 'XX', 'NOBODY')");
    struct Case {
        const char* name;
        const char* sql;  // run before the form is created
        const char* user;
        std::string filter;
        Codes expected;
    };
    // In order: each case's statement stays for the cases after it.
    const Case cases[] = {
        {"the user's employees", "", "ALICE", "", {"MM"}},
        {"the user's filter", "", "ALICE", " and (EMPLOYEE.NATIONAL_CODE <> 'MM')", {}},
        {"a code mapped to one the list lacks",
         "update CODE set N1CLAIM = 'ZZZ' where CATEGORY = 'NAT' and CODE = 'SG'", "ALICE", "", {"MM", "SG"}},
        {"another user's service rows do not count",
         "delete from EMPSERV where USERID = 'ALICE' and EMP_NO in "
         "(select EMP_NO from EMPLOYEE where NATIONAL_CODE = 'MM');"
         "insert into EMPSERV (EMP_NO, USERID) select EMP_NO, 'BOB' from EMPLOYEE where NATIONAL_CODE = 'MM'",
         "ALICE", "", {"SG"}},
        {"but they count for him", "", "BOB", "", {"MM"}},
        {"employees gone before the basis year",
         "update EMPLOYEE set LAST_PAYMENT_DATE = '2012-06-30' where NATIONAL_CODE = 'MM'", "BOB", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each statement stays in force: by the fourth case MM's employees are served by BOB only,
        // so ALICE is left with SG (mapped to ZZZ, which is not in the list) and BOB sees MM until
        // those employees leave in 2012.
        if (*c.sql) conn.ExecuteScript(c.sql);
        state.LoginUserId = c.user;
        // The filter is SQL appended to the pre-check's condition, which is why it starts with "
        // and".
        state.UserFilterSql = c.filter;
        // A new form runs the pre-check again against the data as it now stands.
        TFormCodeSetup f(conn, state);
        EXPECT_EQ(Unmapped(f), c.expected);
    }
}

TEST_F(CodeSetup, ACodeMustBeInTheAuthoritysList)
{
    TFormCodeSetup f(conn, state);
    ui::DatasetModel& grid = f.wwDBGrid1->gridModel();
    const int bd = RowOf(f, "BD");
    struct Case {
        const char* typed;
        bool accepted;
        const char* stored;
    };
    const Case cases[] = {
        {"12", false, "332"},   // not a listed code
        {"3320", false, "332"}, // a listed code with more after it
        {" 301 ", true, "301"}, // blanks around a listed code are not part of it
        {"", true, ""},         // clearing: the pre-check stops on it again
        {"332", true, "332"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const size_t asked = answers.asked().size();
        // SetCellText answers whether the value was taken; a refused value leaves 332 stored, and
        // either way the table goes back to Browse.
        EXPECT_EQ(grid.SetCellText(bd, 2, c.typed), c.accepted);
        EXPECT_EQ(Mapping("BD"), c.stored);
        EXPECT_EQ(f.wwTableCode.GetState(), db::Dataset::State::Browse);
        if (c.accepted) {
            EXPECT_EQ(answers.asked().size(), asked);
        } else {
            ASSERT_EQ(answers.asked().size(), asked + 1);
            EXPECT_EQ(answers.asked().back().icon, ui::Icon::Error);
            EXPECT_EQ(answers.asked().back().text,
                      QString("IRAS code %1 of nationality code BD is not in the IRAS nationality list. "
                              "Please pick a code from the list!")
                          .arg(c.typed));
        }
        // An empty stored value counts as missing, so clearing the cell puts BD back on the
        // pre-check's list.
        EXPECT_EQ(Unmapped(f), *c.stored ? Codes{} : Codes{"BD"});
    }
    // A post from code is refused the same way and keeps the row in edit.
    ASSERT_TRUE(f.wwTableCode.Locate("CODE", {db::Value::Text("MM")}));
    f.wwTableCode.Edit();
    f.wwTableCode.FieldByName("N1CLAIM").SetAsString("ABC");
    EXPECT_THROW(f.wwTableCode.Post(), db::Error);
    EXPECT_EQ(f.wwTableCode.GetState(), db::Dataset::State::Edit);
    f.wwTableCode.Cancel();
    EXPECT_EQ(Mapping("MM"), "309");
}

TEST_F(CodeSetup, TheLookupEditorTakesACodeANameOrAPickedLine)
{
    TFormCodeSetup f(conn, state);
    ui::DataGrid& grid = *f.wwDBGrid1;
    const QModelIndex cell = grid.gridModel().index(RowOf(f, "MM"), 2);
    struct Case {
        const char* typed;
        const char* stored;  // what MM holds afterwards
        bool refused;
    };
    const Case cases[] = {
        {"myanmar", "309", false},                   // the nationality, any case
        {"Japan", "339", false},                     // the country
        {"110  BRITISH (UNITED KINGDOM)", "110", false},  // a line picked from the search
        {"AMERICA", "110", true},                    // names nothing on the list
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const size_t asked = answers.asked().size();
        // The editor is built directly through the delegate, with no edit session in the grid, so
        // the test owns it and deletes it once the value has been written.
        QWidget* editor = f.wdblkpcmbdlgN1CLAIM->createEditor(grid.viewport(), QStyleOptionViewItem(), cell);
        auto* box = qobject_cast<QComboBox*>(editor);
        ASSERT_NE(box, nullptr);
        // The combo box holds one line per record of the IRAS nationality list.
        EXPECT_EQ(box->model()->rowCount(), f.AdsTable_IRAS_NAT_2007.RecordCount());
        f.wdblkpcmbdlgN1CLAIM->setEditorData(box, cell);
        EXPECT_EQ(box->currentText().toStdString(), Mapping("MM"));
        box->setEditText(c.typed);
        f.wdblkpcmbdlgN1CLAIM->setModelData(box, &grid.gridModel(), cell);
        delete editor;
        // The cases run in sequence: AMERICA is refused, so MM keeps the 110 stored by the case
        // before it.
        EXPECT_EQ(Mapping("MM"), c.stored);
        EXPECT_EQ(answers.asked().size(), asked + (c.refused ? 1 : 0));
    }
}

TEST_F(CodeSetup, MovingThroughTheListsKeepsTheDerivedMappings)
{
    TFormCodeSetup f(conn, state);
    ASSERT_EQ(Mapping("BD"), "332");
    ASSERT_EQ(Mapping("MM"), "309");
    // Wherever the lookup list stands, and whichever rows the grid passes
    // (leaving a row in edit posts it), the derived codes stay.
    db::Query& list = f.AdsTable_IRAS_NAT_2007;
    ui::DatasetModel& grid = f.wwDBGrid1->gridModel();
    grid.FetchAll();
    // Stops: the first list record, the second, and past the last one (Eof); the lookup list's
    // position must not feed a code into the rows the grid passes.
    for (int stop : {0, 1, 2}) {
        SCOPED_TRACE(stop);
        list.First();
        if (stop == 1) list.Next();
        if (stop == 2) {
            list.Last();
            list.Next();
            ASSERT_TRUE(list.Eof());
        }
        for (int r = 0; r < grid.rowCount(); ++r) {
            ASSERT_TRUE(grid.MoveTo(r));
            f.wwTableCode.Edit();
        }
        ASSERT_TRUE(grid.MoveTo(0));
        ASSERT_TRUE(f.wwTableCode.Locate("CODE", {db::Value::Text("MM")}));
        f.wwTableCode.Edit();
        // Closing has to be allowed with MM still in edit; the post that happens on the way out
        // must keep 309.
        EXPECT_TRUE(f.GTForm1GTOnCloseQuery());
    }
    EXPECT_EQ(Mapping("BD"), "332");
    EXPECT_EQ(Mapping("MM"), "309");
    EXPECT_TRUE(answers.asked().empty());
}

TEST_F(CodeSetup, DialogPreCheckShowsTheFormOnlyWhileCodesAreMissing)
{
    // Every code mapped once the form is created: no box, no window.
    {
        // After creation every code has a mapping, so the check passes without opening any window
        // or box.
        ui::ScopedModalScript script;
        EXPECT_TRUE(TFormCodeSetup::CheckBeforeSubmission(conn, state));
        EXPECT_TRUE(script.shown().empty());
        EXPECT_TRUE(answers.texts().empty());
    }
    SetProposal("MM", std::nullopt);
    struct Case {
        const char* name;
        std::vector<const char*> picks;  // IRAS codes typed for MM before each close
        bool goesOn;
        std::vector<QString> texts;
    };
    const std::vector<Case> cases = {
        {"closed without mapping", {nullptr}, false, {kNotDefined, kStillMissing}},
        // The row still in edit is posted on closing, without a question.
        {"mapped and closed", {"309"}, true, {kNotDefined}},
        // A refused code keeps the window open; the row goes back as stored.
        {"a refused code, then closed", {"000", nullptr}, false,
         {kNotDefined,
          "IRAS code 000 of nationality code MM is not in the IRAS nationality list. Please pick a code from the list!",
          kStillMissing}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetMapping("MM", std::nullopt);
        // Each case records its boxes on its own script, so texts() holds only that case's
        // messages, in the order they were raised.
        ui::ScriptedDialogs boxes;
        ui::ScopedDialogs use(boxes);
        // Runs while the set-up window is shown modally. A non-null pick puts MM in edit with that
        // code before BitBtn1 is clicked; a null pick only clicks. With "000" the first click is
        // refused and the window stays open, and the second click closes it with MM still empty.
        ui::ScopedModalScript script([&](QDialog& d) {
            auto& f = dynamic_cast<TFormCodeSetup&>(d);
            for (const char* pick : c.picks) {
                if (pick) {
                    ASSERT_TRUE(f.wwTableCode.Locate("CODE", {db::Value::Text("MM")}));
                    f.wwTableCode.Edit();
                    f.wwTableCode.FieldByName("N1CLAIM").SetAsString(pick);
                }
                f.BitBtn1->click();
            }
        });
        EXPECT_EQ(TFormCodeSetup::CheckBeforeSubmission(conn, state), c.goesOn);
        EXPECT_EQ(script.shown(), std::vector<QString>{"Nationality Code Setup"});
        EXPECT_EQ(boxes.texts(), c.texts);
        // Only a case that goes on leaves 309 stored; a refused or missing pick leaves MM cleared
        // as the case set it.
        EXPECT_EQ(Mapping("MM"), c.goesOn ? "309" : "");
    }
}

TEST_F(CodeSetup, OpensOnTheCodeThatNeedsTheUserWithNothingCutOrOverlapping)
{
    SetProposal("MM", std::nullopt);
    // With MM's proposal removed, MM is the one code creation cannot fill, so the form has to open
    // positioned on it.
    TFormCodeSetup f(conn, state);
    // The form opens on the code that still needs the user.
    EXPECT_EQ(f.wwTableCode.FieldByName("CODE").AsString(), "MM");
    f.show();
    // Compares the shown form against the stored look named form_code_setup, checking for text
    // that is cut off or overlapping.
    testing_ui::ExpectLooksRight(f, "form_code_setup");
    f.hide();
}

}  // namespace
