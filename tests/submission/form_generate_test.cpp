// The Crimson Logic Format dialog: its defaults and what it hands the run,
// then the dialog and its run form driven by a real user through the real
// event loop on the demo company: Generate, Esc on the run's progress window,
// and Yes or No on the real box.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#include "platform/db/query.h"
#include "shell/data_root.h"
#include "shell/service_rows.h"
#include "shell/signin_state.h"
#include "shell/write_rule.h"
#include "submission/form_generate.h"
#include "submission/form_ir_menu.h"
#include "submission/pre_generation_checks.h"
#include "submission/output_folder.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/demo_company.h"
#include "tests/support/itf_fixture.h"
#include "tests/support/real_user.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/db_readers.h"

namespace {

namespace fs = std::filesystem;
using itf_test::ReadFile;
using itf_test::Records;
using submission::crimson::CrimsonLogicOutcome;

constexpr const char* kTitle = "IRAS Generator - Crimson Logic Format";

// The output root of the default folder, private to the test.
class OutputRoot {
public:
    OutputRoot() { qputenv(submission::kOutputRootVariable, QByteArray::fromStdString(dir.path())); }
    ~OutputRoot() { qunsetenv(submission::kOutputRootVariable); }
    std::string Folder() const { return dir.path() + "/ZEMRAWARE/QV5/CrimsonLogic"; }
    testing_db::TempDir dir;
};

class FormGenerate : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_ui::App();
        testing_db::Connect(conn, dir.path());
        itf_test::WriteCompany(conn);
        state = itf_test::State();
        state.ActiveCompanyCode = "ABC";
    }

    testing_db::TempDb dir;
    db::Connection conn;
    shell::TSignInState state;
    OutputRoot root;
    ui::ScriptedDialogs boxes;
    ui::ScopedDialogs installed{boxes};
};

TEST_F(FormGenerate, TheDefaultNamesLieInTheFormatsOwnFolder)
{
    TFormGenerate form(conn, state);
    EXPECT_EQ(form.windowTitle(), kTitle);
    const std::string f = root.Folder() + "/ABC_CS_";
    EXPECT_EQ(form.Edit1->text().toStdString(), f + "IR8A.txt");
    EXPECT_EQ(form.Edit2->text().toStdString(), f + "IR8S.txt");
    EXPECT_EQ(form.Edit3->text().toStdString(), f + "App8A.txt");
    EXPECT_EQ(form.Edit4->text().toStdString(), f + "IR8ASUP.txt");
    EXPECT_EQ(form.EditIR8AB->text().toStdString(), f + "APP8B.txt");
    EXPECT_TRUE(fs::is_directory(root.Folder()));
    EXPECT_EQ(fs::status(root.Folder()).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_FALSE(form.chkZero->isHidden());  // offered in this format, unlike the other
}

TEST_F(FormGenerate, TheSupplementOptionFollowsTheYearsParameters)
{
    struct Case {
        const char* paid;  // nullptr: no parameter row of the year
        bool enabled, checked;
    } cases[] = {{"F", false, false}, {"T", true, true}, {nullptr, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paid ? c.paid : "no row");
        if (c.paid) conn.Execute("UPDATE IR8APARA SET PAID_1997_1998 = :P", {{"P", db::Value::Text(c.paid)}});
        else conn.Execute("DELETE FROM IR8APARA");
        TFormGenerate form(conn, state);
        EXPECT_EQ(form.CheckBoxIr8a->isEnabled(), c.enabled);
        EXPECT_EQ(form.CheckBoxIr8a->isChecked(), c.checked);
    }
}

TEST_F(FormGenerate, TheOptionsTheRunGetsAreNamedByMeaning)
{
    TFormGenerate form(conn, state);
    form.wwDBComboBoxBATCH->setCurrentIndex(1);
    form.chkZero->setChecked(true);
    form.chkIR21->setChecked(false);
    const auto o = form.Options();
    EXPECT_EQ(o.batch, "A");
    EXPECT_TRUE(o.zeroSubmission);
    EXPECT_FALSE(o.excludeIR21);
    EXPECT_TRUE(o.autoResidence);
    EXPECT_EQ(o.ir8aFile, form.Edit1->text().toStdString());

    // The fund: the first item is the Central Provident Fund; another item or
    // a typed name is written as it is shown.
    struct Case {
        int index;
        const char* typed;
        const char* fund;
    } cases[] = {{0, nullptr, ""}, {1, nullptr, "Designated Pension/Provident Fund"}, {0, "Keppel Staff Fund", "Keppel Staff Fund"}};
    for (const Case& c : cases) {
        form.wwDBComboBoxCPF->setCurrentIndex(c.index);
        if (c.typed) form.wwDBComboBoxCPF->setEditText(c.typed);
        EXPECT_EQ(form.Options().fundName, c.fund);
    }
}

TEST_F(FormGenerate, AnEmptyNameStopsGenerateBeforeAnyCheck)
{
    TFormGenerate form(conn, state);
    form.Edit4->clear();
    form.BitBtn2Click();
    EXPECT_EQ(boxes.texts(),
              std::vector<QString>{"Please fill in the name of every output file to continue the IRAS submission!"});
    EXPECT_EQ(form.LastOutcome(), nullptr);
}

// ---------------------------------------------------------------- the demo company

// The demo company as a payroll office has it on the day of filing: the
// nationality codes set up and the tax numbers of those without an NRIC, as
// the pre-generation checks would have them fixed.
class SegmentDemo : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_ui::App();
        testing_demo::CopyCompany(dir.path() + "/DEMO");
        testing_db::Connect(conn, dir.path() + "/DEMO", false);
        state.LoginUserId = "PAYROLL1";
        state.ActiveCompanyCode = "DEMO";
        state.MultiCompany = true;
        state.HideWageMode = "N";
        shell::RebuildUserServiceTable(conn, state.LoginUserId, state.BasisYearNo);
        conn.ExecuteScript(
            "update CODE set N1CLAIM = '332' where CATEGORY = 'NAT' and CODE = 'BD';"
            "update CODE set N1CLAIM = '309' where CATEGORY = 'NAT' and CODE = 'MM';"
            "update EMPLOYEE set INCOME_TAX_AC_NO = 'G' || substr(EMP_NO, 2) || '000X' "
            "where NEW_IC is null and INCOME_TAX_AC_NO is null;"
            "update EMPLOYEE set POSTAL_CODE = 'IG1 4PX' where POSTAL_CODE is null");
    }

    int64_t Count(const std::string& sql) { return testing_db::Count(conn, sql); }

    testing_db::TempDb dir;
    db::Connection conn;
    shell::TSignInState state;
    OutputRoot root;
};

// A view-only user may not correct employee rows: both generator dialogs hold
// Generate on the list of writing commands, and both runs refuse at their
// start, before a check, a grid or the foreign-address marker touches a row.
TEST_F(SegmentDemo, AViewOnlyUserStartsNeitherFormatsRunFromTheDialogOrTheRun)
{
    // An unmarked address abroad: a run's start would mark it.
    conn.Execute("update EMPLOYEE set IS_EA_OLD = NULL where POSTAL_CODE = 'IG1 4PX'");
    const int64_t unmarked = Count("select count(*) from EMPLOYEE where IS_EA_OLD is null");
    ASSERT_GT(unmarked, 0);
    state.ViewDataFlag = "T";

    struct NoGrids : submission::PreGenerationFixups {
        int shown = 0;
        bool NationalityCodes() override { return ++shown, true; }
        void Fix(submission::FixupCheck) override { ++shown; }
    };
    using Check = bool (*)(db::Connection&, const shell::TSignInState&, submission::PreGenerationFixups&,
                           run::Reporter&);
    struct Case {
        shell::Writer run;
        Check check;
        std::function<std::unique_ptr<TFormSubmissionMenu>()> dialog;
    } cases[] = {
        {shell::Writer::RunIncomeTaxFormat, &submission::IncomeTaxFormatRun::CheckBeforeRun,
         [&] { return std::make_unique<TFormIRMenu>(conn, state); }},
        {shell::Writer::RunCrimsonLogicFormat, &submission::crimson::CrimsonLogicRun::CheckBeforeRun,
         [&] { return std::make_unique<TFormGenerate>(conn, state); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(shell::EntryOf(c.run).name);
        testing_run::RecordingReporter reporter;
        NoGrids grids;
        EXPECT_FALSE(c.check(conn, state, grids, reporter));
        EXPECT_EQ(grids.shown, 0);
        ASSERT_EQ(reporter.Texts().size(), 1u);
        EXPECT_EQ(reporter.Texts()[0], shell::ViewOnlyRefusal(c.run));

        ui::ScriptedDialogs boxes;
        ui::ScopedDialogs scoped(boxes);
        const auto dialog = c.dialog();
        EXPECT_FALSE(dialog->BitBtn2->isEnabled());
        EXPECT_EQ(dialog->BitBtn2->toolTip(), shell::kViewOnlyTip);
        EXPECT_TRUE(shell::HeldByWriteRule(*dialog->BitBtn2));
        dialog->BitBtn2Click();  // reached some other way: nothing runs
        EXPECT_TRUE(boxes.texts().empty());
        EXPECT_EQ(dialog->Tag, 0);
    }
    EXPECT_EQ(Count("select count(*) from EMPLOYEE where IS_EA_OLD is null"), unmarked);
    EXPECT_TRUE(fs::is_empty(root.Folder()));
}

TEST_F(SegmentDemo, TheDemoCompanysFilesComeCleanAndTheirTrailersSumTheirGroups)
{
    ui::ScriptedDialogs boxes;
    ui::ScopedDialogs installed{boxes};
    testing_run::RecordingReporter reporter;
    submission::crimson::CrimsonLogicOptions o;
    const std::string out = root.dir.path();
    o.ir8aFile = out + "/IR8A.txt";
    o.ir8sFile = out + "/IR8S.txt";
    o.appendix8aFile = out + "/App8A.txt";
    o.supplementFile = out + "/IR8ASUP.txt";
    o.appendix8bFile = out + "/APP8B.txt";
    submission::crimson::CrimsonLogicRun run(conn, state, o, reporter);
    const CrimsonLogicOutcome r = run.GenerateCrimsonFiles();
    ASSERT_EQ(r.outcome, run::Result::Completed) << r.message;
    for (const std::string& m : r.errorListing) ADD_FAILURE() << m;
    EXPECT_TRUE(boxes.texts().empty());

    // One group per current-year work row the build made, and the trailer's
    // count and totals those of the groups.
    const std::vector<std::string> lines = Records(ReadFile(o.ir8aFile));
    const int64_t rows = Count("SELECT COUNT(*) FROM IR8AR WHERE USERID = 'PAYROLL1' AND TYPE = 'C'");
    ASSERT_GT(rows, 20);
    EXPECT_EQ(r.Employees("IR8A"), rows);
    EXPECT_EQ(static_cast<int64_t>(lines.size()), 12 + 58 * rows + 15);
    long long gross = 0, all = 0;
    for (std::size_t i = 12; i + 15 < lines.size(); ++i) {
        if (lines[i].rfind("MOA  776", 0) == 0) gross += std::stoll(lines[i].substr(8));
        if (lines[i].rfind("MOA  128", 0) == 0) all += std::stoll(lines[i].substr(8));
    }
    EXPECT_EQ(lines[lines.size() - 14], "RFF  AWY" + std::to_string(rows) + std::string(6 - std::to_string(rows).size(), ' '));
    EXPECT_EQ(std::stoll(lines[lines.size() - 13].substr(8)), all);    // MOA 353
    EXPECT_EQ(std::stoll(lines[lines.size() - 12].substr(8)), gross);  // MOA 354
    EXPECT_GT(gross, 0);

    // Each Appendix 8A group's total of benefits in kind is the IR8A's value
    // in kind of the same payee, in whole dollars; the IR8S file holds the
    // demo's refunds and the Appendix 8B file its share options.
    std::map<std::string, long long> inKind;  // payee ID: IR8A MOA 351
    std::string payee;
    for (const std::string& l : lines) {
        if (l.rfind("NAD  PE ", 0) == 0) payee = l.substr(8, 12);
        if (l.rfind("MOA  351", 0) == 0) inKind[payee] = std::stoll(l.substr(8));
    }
    const std::vector<std::string> a8a = Records(ReadFile(o.appendix8aFile));
    int a8aGroups = 0;
    for (const std::string& l : a8a) {
        if (l.rfind("NAD  PE ", 0) == 0) payee = l.substr(8, 12), ++a8aGroups;
        if (l.rfind("MOA  515", 0) == 0) { EXPECT_EQ(std::stoll(l.substr(8)), inKind.at(payee)) << payee; }
    }
    EXPECT_EQ(a8aGroups, r.Employees("Appendix 8A"));
    EXPECT_GT(a8aGroups, 0);
    EXPECT_GT(r.Employees("IR8S"), 0);
    EXPECT_GT(r.Employees("Appendix 8B"), 0);
    EXPECT_EQ(Records(ReadFile(o.ir8sFile)).size(), 11u + 134 * r.Employees("IR8S") + 1);

    // The expatriate manager's employer bears part of his tax: one group says
    // so, and the $8,400 borne is the file's whole total of it.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "RFF  AWSP  "), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "MOA  3718400" + std::string(9, ' ')), 1);
    EXPECT_EQ(lines[lines.size() - 3], "MOA  3638400" + std::string(9, ' '));
}

TEST_F(SegmentDemo, EscDuringTheRunAsksAndOnlyYesStopsItKeepingNoFile)
{
    struct Case {
        QMessageBox::StandardButton answer;
        run::Result outcome;
        const char* end;  // the box the dialog ends the run with
    } cases[] = {{QMessageBox::Yes, run::Result::Stopped,
                  "User cancels the process....\nThe run was stopped: no submission file was kept."},
                 {QMessageBox::No, run::Result::Completed, "-- COMPLETED PROCESS --"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer == QMessageBox::Yes ? "Yes" : "No");
        TFormGenerate form(conn, state);
        form.lblAmendment->setText("Amendment : 7");  // left from an earlier run
        testing_ui::RealUser user;
        user.Click(kTitle, "Generate")
            .PressKey("Progress Indicator", Qt::Key_Escape)
            .Answer("Terminate processing ?", c.answer)
            .Answer(c.end, QMessageBox::Ok)
            .Click(kTitle, "Close");
        form.exec();

        EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
        ASSERT_NE(form.LastOutcome(), nullptr);
        const CrimsonLogicOutcome& r = *form.LastOutcome();
        EXPECT_EQ(r.outcome, c.outcome) << r.message;
        ASSERT_FALSE(user.Boxes().empty());
        const std::string last = user.Boxes().back().toStdString();
        const std::string ir8a = form.Edit1->text().toStdString();
        EXPECT_EQ(last.rfind(c.end, 0), 0u) << last;
        // Whichever way the run ended, the label shows this run's build.
        EXPECT_EQ(form.lblAmendment->text().toStdString(), "Amendment : " + std::to_string(r.amended));
        if (c.outcome == run::Result::Stopped) {
            EXPECT_TRUE(fs::is_empty(root.Folder()));
            EXPECT_EQ(form.LabelIR8A->text(), "Total IR8A Employee Count : 0 ");  // as it was
        } else {
            EXPECT_TRUE(fs::exists(ir8a));
            EXPECT_EQ(form.LabelIR8A->text().toStdString(), "Total IR8A Employee Count : " + std::to_string(r.Employees("IR8A")));
        }
        fs::remove(ir8a);
    }
}

}  // namespace
