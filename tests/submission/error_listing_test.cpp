// The writers' error listing as a report: A4 landscape, the title and the
// date on every page, one line per logged message, pages as the lines fill them.
#include <gtest/gtest.h>

#include "submission/form_error_listing.h"
#include <QApplication>

#include "tests/platform/ui_test_app.h"
#include "tests/support/real_user.h"

namespace {

TEST(ErrorListing, OneLinePerMessageOnLandscapePagesWithTheTitleOnEach)
{
    testing_ui::App();
    std::vector<std::string> messages;
    for (int i = 1; i <= 60; ++i) messages.push_back("Employee No E" + std::to_string(100 + i) + " Sex cannot be blank !");
    const report::Document doc = submission::ErrorListingDocument(messages, core::Date::FromYmd(2014, 2, 21));
    EXPECT_TRUE(doc.setup.landscape);
    EXPECT_EQ(doc.setup.paper, QPageSize::A4);
    // 210 mm less 12.7 of margins, a 10 mm heading: 37 lines of 5 mm a page.
    ASSERT_EQ(doc.pages.size(), 2u);
    EXPECT_EQ(doc.pages[0].ItemsNamed("ppDBText1").size(), 37u);
    EXPECT_EQ(doc.pages[1].ItemsNamed("ppDBText1").size(), 23u);
    for (const report::Page& p : doc.pages) {
        const report::PageItem* title = p.ItemsNamed("ppLabel1").at(0);
        EXPECT_EQ(title->text, "IRASLINE ERROR LISTING");
        EXPECT_TRUE(title->font.underline);
        EXPECT_EQ(p.ItemsNamed("ppLabelDate").at(0)->text, "21/02/2014");
    }
    EXPECT_EQ(doc.pages[1].ItemsNamed("ppDBText1").back()->text, "Employee No E160 Sex cannot be blank !");
}

}  // namespace

namespace {

// A user reads the listing in the real preview window and closes it with Esc.
TEST(ErrorListing, PreviewedInItsOwnWindowAndClosedByTheUser)
{
    testing_ui::App();
    testing_ui::RealUser user;
    bool maximised = false;
    user.When([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->windowTitle() == "Error Report") {
                    maximised = w->windowState() & Qt::WindowMaximized;
                    return true;
                }
            return false;
        })
        .PressKey("Error Report", Qt::Key_Escape);
    submission::ShowErrorListing({"Employee No E02 Sex cannot be blank !"}, core::Date::FromYmd(2014, 2, 21), "A4");
    EXPECT_TRUE(user.Done());
    EXPECT_TRUE(maximised);
}

}  // namespace
