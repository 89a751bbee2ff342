// The Income Tax Format run on its run form, as the dialog drives it: the run
// form is the progress window of the run's reporter; creation, Cancel through
// the event loop, the end of a run with and without messages.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "tests/support/itf_fixture.h"
#include "platform/db/query.h"
#include "platform/ui/modal.h"
#include "platform/report/preview.h"
#include "shell/sql_helpers.h"
#include "submission/form_error_listing.h"
#include "submission/form_gen_iras_txt.h"
#include "tests/platform/ui_test_app.h"

namespace {

using namespace itf_test;

class ItfForm : public ItfFixture {
protected:
    void SetUp() override
    {
        // SetUp runs this before the fixture's own SetUp, so the test application exists before
        // any widget or fixture state is made; Qt widgets need an application object first.
        testing_ui::App();
        ItfFixture::SetUp();
    }
};

// The two log rows of different users show what creation clears: only kUser's row may go, so
// OTHER's row still counts 1 afterwards. Until GenerateTextFiles is called, the form stays hidden,
// no flag is set and no file is written.
TEST_F(ItfForm, CreationClearsTheUsersLogAndDoesNotStartTheRun)
{
    Insert(conn, "ERRORLOG", {{"USERID", T(kUser)}, {"MSG", T("from the last run")}});
    Insert(conn, "ERRORLOG", {{"USERID", T("OTHER")}, {"MSG", T("another user's")}});
    TFormGenIRASTxt form;
    EXPECT_EQ(form.windowTitle(), "Progress Indicator");
    EXPECT_EQ(form.Button1->text(), "&Cancel");
    ui::QtReporter shown(nullptr, &form);
    submission::IncomeTaxFormatRun run(conn, state, Options(), shown);
    EXPECT_FALSE(run.Flags().GenStopped);
    EXPECT_FALSE(run.Flags().GenErrorLogged);
    EXPECT_TRUE(run.ErrorListing().empty());
    db::Query q(conn);
    q.SetSql("select count(*) from ERRORLOG where USERID = 'OTHER'");
    q.Open();
    EXPECT_EQ(q.Fields(0).AsInteger(), 1);
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(FilesLeft().empty());
}

TEST_F(ItfForm, ACleanRunEndsWithTheCompletionMessageAndTheCounts)
{
    auto o = Options();
    o.writeSupplement = true;
    TFormGenIRASTxt form;
    submission::IncomeTaxFormatOutcome out;
    {
        ui::QtReporter shown(nullptr, &form);
        submission::IncomeTaxFormatRun run(conn, state, o, shown);
        run.SetBuildStep(KeepWorkRows());
        out = run.GenerateTextFiles();
    }
    form.RunEnded();
    EXPECT_EQ(out.outcome, run::Result::Completed);

    // The run tells only what comes per employee; its end is the dialog's to show.
    EXPECT_EQ(boxes.texts(), std::vector<QString>{"Employee E05 Unable to locate IR8AR record."});
    // An rfind at position 0 is true only when the message starts with the completion line.
    EXPECT_EQ(out.message.rfind("-- COMPLETED PROCESS --\n", 0), 0u) << out.message;
    // ... and the final message repeats it, so it is not lost behind the completion.
    EXPECT_EQ(out.warnings, std::vector<std::string>{"Employee E05 Unable to locate IR8AR record."});
    // With one warning, the tail is a blank line, a "1 warning was shown" line, then each warning
    // on its own line after "- ".
    const std::string repeated = "\n\n1 warning was shown during the run:\n- Employee E05 Unable to locate IR8AR record.";
    // This guard keeps substr from throwing when the message is shorter than the expected tail.
    ASSERT_GE(out.message.size(), repeated.size());
    EXPECT_EQ(out.message.substr(out.message.size() - repeated.size()), repeated) << out.message;
    EXPECT_EQ(out.status, "All files have been generated successfully.");
    EXPECT_EQ(form.Label1->text(), "All files have been generated successfully.");
    EXPECT_EQ(form.Button1->text(), "&Close");
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(out.counts.ir8a, "Total IR8A Employee Count : 4");
    EXPECT_EQ(out.counts.supplement, "Total IR8A Supplement Employee Count : 2");
    // One bar over the run's five employees, walked again by every file's loop.
    EXPECT_EQ(form.ProgressBar1->maximum(), 5);
    EXPECT_EQ(form.ProgressBar1->value(), 5);
    EXPECT_EQ(ReadFile(o.ir8aFile), ReadGolden("ir8a.txt"));

    // "&Close" now closes the form rather than asking to stop anything.
    form.show();
    form.Button1->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.progress().Cancelled());
}

TEST_F(ItfForm, CancelClickedWhileTheRunGoesOnIsHeardAtTheNextEmployee)
{
    TFormGenIRASTxt form;
    ui::QtReporter shown(nullptr, &form);
    submission::IncomeTaxFormatRun run(conn, state, Options(), shown);
    run.SetBuildStep(KeepWorkRows());
    // A zero-delay timer only queues the click on the event loop, so it fires while the run lets
    // events through during its work, not before the run starts.
    QTimer::singleShot(0, form.Button1, &QPushButton::click);
    // The No reply to the warning "Cancel the process" question lets the run go on, so it still
    // completes and writes the golden IR8A file.
    boxes.Reply(ui::Answer::No);
    EXPECT_EQ(run.GenerateTextFiles().outcome, run::Result::Completed);
    ASSERT_FALSE(boxes.texts().empty());
    EXPECT_EQ(boxes.texts().front(), "Cancel the process..........");
    EXPECT_EQ(boxes.asked().front().icon, ui::Icon::Warning);
    EXPECT_EQ(ReadFile(Options().ir8aFile), ReadGolden("ir8a.txt"));
    EXPECT_EQ(form.Label1->text(), "All files have been generated successfully.");
}

TEST_F(ItfForm, ARunWithMessagesHandsItsListingToTheDialogAndKeepsNoFile)
{
    // Blanking E02's sex gives one logged line, which turns the outcome into ErrorsLogged and
    // leaves no file behind.
    Exec("UPDATE EMPLOYEE SET SEX = NULL WHERE EMP_NO = 'E02'");
    // The print date is what the listing shows as "Date : 21/02/2014".
    state.PrintDate = core::Date::FromYmd(2014, 2, 21);
    TFormGenIRASTxt form;
    submission::IncomeTaxFormatOutcome out;
    {
        ui::QtReporter shown(nullptr, &form);
        submission::IncomeTaxFormatRun run(conn, state, Options(), shown);
        run.SetBuildStep(KeepWorkRows());
        out = run.GenerateTextFiles();
    }
    EXPECT_EQ(out.outcome, run::Result::ErrorsLogged);
    // The line names the file it was met in.
    EXPECT_EQ(out.errorListing, std::vector<std::string>{"HTL_IRAS_IR8A_2014.TXT: Employee No E02 Sex cannot be blank !"});
    EXPECT_EQ(boxes.texts(), std::vector<QString>{"Employee E05 Unable to locate IR8AR record."});
    EXPECT_TRUE(FilesLeft().empty());

    // The listing the dialog shows of it.
    std::vector<QString> listed;
    QString caption, title, date;
    bool landscape = false, maximised = false;
    // The script runs on the modal preview when it opens: it reads the caption, the first page's
    // named items and the page setup, then accepts the dialog so that ShowErrorListing can return.
    ui::ScopedModalScript listing([&](QDialog& d) {
        auto& l = dynamic_cast<report::PreviewWindow&>(d);
        caption = l.windowTitle();
        const report::Page& page = l.document().pages.at(0);
        title = page.ItemsNamed("ppLabel1").at(0)->text;
        date = page.ItemsNamed("ppLabel2").at(0)->text + " " + page.ItemsNamed("ppLabelDate").at(0)->text;
        landscape = l.document().setup.landscape;
        // Masking the window state with the maximised flag gives a nonzero value only when the
        // window opened maximised.
        maximised = l.windowState() & Qt::WindowMaximized;
        for (const report::PageItem* it : page.ItemsNamed("ppDBText1")) listed.push_back(it->text);
        l.accept();
    });
    submission::ShowErrorListing(out.errorListing, state.PrintDate, shell::ReportPaperName(state), nullptr);
    // A pending count of 0 shows that the scripted dialog was actually opened and used.
    EXPECT_EQ(listing.pending(), 0u);
    EXPECT_EQ(caption, "Error Report");
    EXPECT_EQ(title, "IRASLINE ERROR LISTING");
    EXPECT_EQ(date, "Date : 21/02/2014");
    EXPECT_TRUE(landscape && maximised);
    EXPECT_EQ(listed, std::vector<QString>{"HTL_IRAS_IR8A_2014.TXT: Employee No E02 Sex cannot be blank !"});
}

}  // namespace
