// Two users on the demo company at the same time, each on his own connection:
// one builds his IR8A rows while the other signs in, saves the parameters or
// runs the Income Tax Format files. Everyone's work goes through, the second
// user waits at most for the first one's short write at the end of his build,
// and nobody is shown a lock message.
#include <gtest/gtest.h>

#include <QLineEdit>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "computation/data_module3.h"
#include "platform/db/query.h"
#include "platform/ui/dialogs.h"
#include "shell/data_root.h"
#include "shell/form_param.h"
#include "shell/service_rows.h"
#include "shell/signin_state.h"
#include "submission/income_tax_run.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/demo_company.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/db_readers.h"

namespace {

using namespace std::chrono_literals;

// The building user's reporter: says when the build's passes have begun and
// takes a little time over each step, so that the other user's work falls in
// the middle of them and, often, of the build's write that follows.
class SlowBuild : public testing_run::RecordingReporter {
public:
    std::atomic<bool> computing{false};
    bool StepProgress() override
    {
        computing = true;
        std::this_thread::sleep_for(5ms);
        return RecordingReporter::StepProgress();
    }
};

shell::TSignInState SignedIn(const char* user)
{
    shell::TSignInState s;
    s.LoginUserId = user;
    s.ActiveCompanyCode = "DEMO";
    s.MultiCompany = true;
    s.HideWageMode = "N";
    s.ViewDataFlag = "N";
    return s;
}

bool Mentions(const std::vector<std::string>& texts, const char* what)
{
    for (const std::string& t : texts)
        if (t.find(what) != std::string::npos) return true;
    return false;
}

class TwoUsersOnTheDemo : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_ui::App();
        testing_demo::CopyCompany(dir.path() + "/DEMO");
        for (db::Connection* c : {&ann, &bob}) testing_db::Connect(*c, dir.path() + "/DEMO", false);
        shell::RebuildUserServiceTable(ann, annState.LoginUserId, annState.BasisYearNo);
        shell::RebuildUserServiceTable(bob, bobState.LoginUserId, bobState.BasisYearNo);
        // Bob waits as long as Ann's write takes.
        bob.SetWaitHandler([](int) { return true; });
    }

    // Ann's build in a thread of its own; `work` is Bob's, begun while Ann's
    // build computes.
    void WhileAnnBuilds(const std::function<void()>& work)
    {
        computation::BuildOutcome annOut;
        std::thread annThread([&] {
            computation::TDataModule3 dm3(ann, annState, annReporter);
            annOut = dm3.GenerateIR8A({});
        });
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!annReporter.computing && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        ASSERT_TRUE(annReporter.computing) << "the build never began its passes";
        work();
        annThread.join();
        EXPECT_EQ(annOut.result, computation::BuildResult::Completed);
        EXPECT_GT(annOut.IR8ACount, 0);
        EXPECT_TRUE(annReporter.Texts().empty()) << annReporter.Texts().front();
    }

    int64_t Count(const std::string& sql) { return testing_db::Count(ann, sql); }

    testing_db::TempDb dir;
    db::Connection ann, bob;
    shell::TSignInState annState = SignedIn("PAYROLL1"), bobState = SignedIn("ADMIN");
    SlowBuild annReporter;
};

}  // namespace

TEST_F(TwoUsersOnTheDemo, ASignInWhileAnotherUserBuildsGoesThrough)
{
    bob.Execute("DELETE FROM EMPSERV WHERE USERID = 'ADMIN'");
    shell::ServiceRowsResult signedIn;
    WhileAnnBuilds([&] { signedIn = shell::RebuildUserServiceTable(bob, "ADMIN", 2013); });
    EXPECT_FALSE(signedIn.cancelled);
    EXPECT_GT(signedIn.written, 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM EMPSERV WHERE USERID = 'ADMIN'"), signedIn.written);
}

TEST_F(TwoUsersOnTheDemo, AParametersSaveWhileAnotherUserBuildsGoesThrough)
{
    ui::ScriptedDialogs answers;
    ui::ScopedDialogs installed{answers};
    {
        TFormParam form(bob, bobState);
        form.FormShow();
        WhileAnnBuilds([&] {
            form.DBEdit2->setText("FINANCE DIRECTOR");
            emit form.DBEdit2->textEdited(form.DBEdit2->text());
            answers.Reply(ui::Answer::Yes);  // Save Record ?
            EXPECT_TRUE(form.FormCloseQuery());
        });
    }
    for (const QString& t : answers.texts()) EXPECT_EQ(t, "Save Record ? ");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM IR8APARA WHERE \"YEAR\" = '2013' AND DESIGNATION = 'FINANCE DIRECTOR'"), 1);
}

TEST_F(TwoUsersOnTheDemo, TheIncomeTaxFormatRunWhileAnotherUserBuildsWritesItsFiles)
{
    // What a user fixes before the files go (as the demo's own file test does).
    bob.ExecuteScript(
        "update CODE set N1CLAIM = '332' where CATEGORY = 'NAT' and CODE = 'BD';"
        "update CODE set N1CLAIM = '309' where CATEGORY = 'NAT' and CODE = 'MM';"
        "update EMPLOYEE set INCOME_TAX_AC_NO = 'G' || substr(EMP_NO, 2) || '000X' "
        "where NEW_IC is null and INCOME_TAX_AC_NO is null;"
        "update EMPLOYEE set POSTAL_CODE = 'IG1 4PX' where POSTAL_CODE is null");
    const std::string out = dir.folder() + "/out";
    std::filesystem::create_directories(out);
    submission::IncomeTaxFormatOptions o;
    o.ir8aFile = out + "/IR8A.TXT";
    o.ir8sFile = out + "/IR8S.TXT";
    o.appendix8aFile = out + "/APP8A.TXT";
    o.supplementFile = out + "/SUPP.TXT";
    o.appendix8bBase = out + "/APP8B.TXT";
    o.excludeIR21 = true;
    testing_run::RecordingReporter bobReporter;
    submission::IncomeTaxFormatOutcome result;
    WhileAnnBuilds([&] {
        submission::IncomeTaxFormatRun run(bob, bobState, o, bobReporter);
        result = run.GenerateTextFiles();
    });
    EXPECT_EQ(result.outcome, run::Result::Completed);
    EXPECT_TRUE(std::filesystem::exists(o.ir8aFile));
    EXPECT_FALSE(Mentions(bobReporter.Texts(), "lock")) << bobReporter.Texts().front();
    // Each user's work rows are his own: neither build took the other's away.
    EXPECT_GT(Count("SELECT COUNT(*) FROM IR8AR WHERE USERID = 'PAYROLL1'"), 0);
    EXPECT_GT(Count("SELECT COUNT(*) FROM IR8AR WHERE USERID = 'ADMIN'"), 0);
}
