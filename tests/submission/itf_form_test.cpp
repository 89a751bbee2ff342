// The Income Tax Format run form driven as the dialog drives it: creation,
// Cancel through the event loop, the end of a run with and without messages.
#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "tests/support/itf_fixture.h"
#include "platform/db/query.h"
#include "platform/ui/modal.h"
#include "platform/report/preview.h"
#include "submission/form_error_listing.h"
#include "submission/form_gen_iras_txt.h"
#include "submission/formtest.h"
#include "tests/platform/ui_test_app.h"

namespace {

using namespace itf_test;
using submission::RunOutcome;

class ItfForm : public ItfFixture {
protected:
    void SetUp() override
    {
        testing_ui::App();
        ItfFixture::SetUp();
    }
};

TEST_F(ItfForm, CreationClearsTheFlagsAndTheUsersLogAndDoesNotStartTheRun)
{
    IncomeTaxFormatFlags().GenCancelled = true;
    IncomeTaxFormatFlags().GenErrorLogged = true;
    Insert(conn, "ERRORLOG", {{"USERID", T(kUser)}, {"MSG", T("from the last run")}});
    TFormGenIRASTxt form(conn, state, Options());
    EXPECT_EQ(FormGenIRASTxt, &form);
    EXPECT_EQ(form.windowTitle(), "Progress Indicator");
    EXPECT_EQ(form.Button1->text(), "&Cancel");
    EXPECT_FALSE(IncomeTaxFormatFlags().GenCancelled);
    EXPECT_FALSE(IncomeTaxFormatFlags().GenErrorLogged);
    ASSERT_NE(form.Run(), nullptr);
    EXPECT_TRUE(form.Run()->ErrorListing().empty());
    EXPECT_TRUE(FilesLeft().empty());
}

TEST_F(ItfForm, ACleanRunEndsWithTheCompletionMessageAndTheCounts)
{
    auto o = Options();
    o.writeSupplement = true;
    TFormGenIRASTxt form(conn, state, o);
    form.Run()->SetBuildStep(KeepWorkRows());
    form.show();
    EnsureFormtest().Memo1->setPlainText("left from the last run");
    EXPECT_EQ(form.GenerateTextFiles().outcome, RunOutcome::Completed);

    ASSERT_EQ(boxes.texts().size(), 2u);
    EXPECT_EQ(boxes.texts()[0], "Employee E05 Unable to locate IR8AR record.");
    EXPECT_TRUE(boxes.texts()[1].startsWith("-- COMPLETED PROCESS --\n")) << boxes.texts()[1].toStdString();
    EXPECT_EQ(form.Label1->text(), "All files have been generated successfully.");
    EXPECT_EQ(form.Button1->text(), "&Close");
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(form.LabelCounts->text().contains("Total IR8A Employee Count : 4"));
    EXPECT_TRUE(form.LabelCounts->text().contains("Total IR8A Supplement Employee Count : 2"));
    EXPECT_EQ(form.ProgressBar1->maximum(), 5);
    EXPECT_EQ(form.ProgressBar1->value(), 5);
    EXPECT_TRUE(Formtest->Memo1->toPlainText().isEmpty());
    EXPECT_FALSE(Formtest->isVisible());
    EXPECT_EQ(ReadFile(o.ir8aFile), ReadGolden("ir8a.txt"));

    // "&Close" now closes the form rather than cancelling anything.
    form.show();
    form.Button1->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(IncomeTaxFormatFlags().GenCancelled);
}

TEST_F(ItfForm, CancelClickedWhileTheRunGoesOnIsHeardAtTheNextEmployee)
{
    TFormGenIRASTxt form(conn, state, Options());
    form.Run()->SetBuildStep(KeepWorkRows());
    form.show();
    QTimer::singleShot(0, form.Button1, &QPushButton::click);
    boxes.Reply(ui::Answer::No);
    EXPECT_EQ(form.GenerateTextFiles().outcome, RunOutcome::Completed);
    EXPECT_EQ(boxes.texts().front(), "Cancel the process..........");
    EXPECT_EQ(ReadFile(Options().ir8aFile), ReadGolden("ir8a.txt"));
    EXPECT_EQ(form.Label1->text(), "All files have been generated successfully.");
}

TEST_F(ItfForm, ARunWithMessagesShowsTheListingOfExactlyThoseMessages)
{
    Exec("UPDATE EMPLOYEE SET SEX = NULL WHERE EMP_NO = 'E02'");
    state.PrintDate = core::Date::FromYmd(2014, 2, 21);
    TFormGenIRASTxt form(conn, state, Options());
    form.Run()->SetBuildStep(KeepWorkRows());
    std::vector<QString> listed;
    QString caption, title, date;
    bool landscape = false, maximised = false;
    ui::ScopedModalScript listing([&](QDialog& d) {
        auto& l = dynamic_cast<report::PreviewWindow&>(d);
        caption = l.windowTitle();
        const report::Page& page = l.document().pages.at(0);
        title = page.ItemsNamed("ppLabel1").at(0)->text;
        date = page.ItemsNamed("ppLabel2").at(0)->text + " " + page.ItemsNamed("ppLabelDate").at(0)->text;
        landscape = l.document().setup.landscape;
        maximised = l.windowState() & Qt::WindowMaximized;
        for (const report::PageItem* it : page.ItemsNamed("ppDBText1")) listed.push_back(it->text);
        l.accept();
    });
    EXPECT_EQ(form.GenerateTextFiles().outcome, RunOutcome::ErrorsLogged);
    EXPECT_EQ(listing.pending(), 0u);
    EXPECT_EQ(caption, "Error Report");
    EXPECT_EQ(title, "IRASLINE ERROR LISTING");
    EXPECT_EQ(date, "Date : 21/02/2014");
    EXPECT_TRUE(landscape && maximised);
    // The line names the file it was met in.
    EXPECT_EQ(listed, std::vector<QString>{"HTL_IRAS_IR8A_2014.TXT: Employee No E02 Sex cannot be blank !"});
    EXPECT_EQ(boxes.texts(), std::vector<QString>{"Employee E05 Unable to locate IR8AR record."});
    EXPECT_TRUE(FilesLeft().empty());
}

}  // namespace
