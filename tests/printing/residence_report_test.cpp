// The Residence Value Report: the user's diagnostic trail of the last build,
// in the order written, previewed after a build that completed.
#include <gtest/gtest.h>

#include <QLineEdit>

#include "tests/support/ir8a_fixture.h"
#include "platform/report/preview.h"
#include "platform/ui/modal.h"
#include "printing/residence_value_report.h"
#include "tests/platform/ui_test_app.h"

namespace {

using computation::BuildResult;
using ir8a_test::AddRow;
using ir8a_test::Txt;

class ResidenceReport : public ir8a_test::Ir8aFixture {
protected:
    void SetUp() override
    {
        Ir8aFixture::SetUp();
        testing_ui::App();
    }
    // Runs the report as the print dialog's button does; the preview's document, if one opened.
    std::optional<report::Document> Run(printing::ResidenceValueReport& rep, bool autoResidence,
                                        BuildResult expected = BuildResult::Completed)
    {
        std::optional<report::Document> shown;
        ui::ScopedModalScript modal([&](QDialog& d) {
            auto& w = dynamic_cast<report::PreviewWindow&>(d);
            EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);
            EXPECT_TRUE(w.EditFind->isVisibleTo(&w));
            shown = w.document();
            w.accept();
        });
        printing::ResidenceRunOptions options;
        options.AutoResidence = autoResidence;
        EXPECT_EQ(printing::RunResidenceValueReport(conn, state, options, rep, reporter).result, expected);
        if (!shown) {
            EXPECT_EQ(modal.pending(), 1u);  // no preview was opened
        }
        return shown;
    }
    // The report's detail lines, page after page.
    static std::vector<std::string> Lines(const report::Document& doc)
    {
        std::vector<std::string> out;
        for (const report::Page& p : doc.pages)
            for (const report::PageItem* it : p.ItemsNamed("ppDBMemo1")) out.push_back(it->text.toStdString());
        return out;
    }
};

TEST_F(ResidenceReport, PrintsTheUsersTrailInOrderOnLetterPaper)
{
    // Another user's build first: his lines must not show in U1's report.
    AddRow(conn, "EMPSERV", {{"EMP_NO", Txt("E001")}, {"USERID", Txt("U2")}});
    shell::TSignInState other = ir8a_test::FixtureState();
    other.LoginUserId = "U2";
    {
        computation::TDataModule3 dm(conn, other, reporter);
        ASSERT_EQ(dm.GenerateIR8A({}).result, BuildResult::Completed);
    }
    Exec("INSERT INTO IRASDIAGNOSTIC (CONTENT, USERID) VALUES ('Employee# OTHERS-ONLY', 'U2')");

    printing::ResidenceValueReport rep(conn, state);
    const auto doc = Run(rep, true);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->name, "Residence Value Report");
    EXPECT_EQ(doc->setup.paper, QPageSize::Letter);
    const std::vector<std::string> trail = Diagnostic();
    ASSERT_EQ(trail.size(), 36u + 24u);  // the legend and E004's block
    // Lines of up to 120 characters fit the page width: one item a line, in order.
    EXPECT_EQ(Lines(*doc), trail);
    EXPECT_FALSE(doc->Text().contains("OTHERS-ONLY"));

    const report::PageItem* title = doc->pages[0].ItemsNamed("ppLabel1").at(0);
    EXPECT_EQ(title->text, "Residence Value Report");
    EXPECT_TRUE(title->font.bold && title->font.underline);
    EXPECT_EQ(title->font.size, 10);
    EXPECT_EQ(doc->pages[0].ItemsNamed("ppDBMemo1").at(0)->font.family, "Courier New");
    const size_t pages = doc->pages.size();
    EXPECT_EQ(doc->pages.back().ItemsNamed("ppSystemVariable1").at(0)->text,
              QString("Page %1 of %1").arg(pages));
}

TEST_F(ResidenceReport, EveryReportShowsTheLatestBuildAndAFailedBuildShowsNone)
{
    printing::ResidenceValueReport rep(conn, state);
    const auto first = Run(rep, true);
    ASSERT_TRUE(first);
    EXPECT_EQ(Lines(*first).size(), 60u);

    // No rent paid by the employer now: the next build writes the legend only,
    // and the same report object must show that, not the lines it read before.
    Exec("UPDATE IRDX8A SET \"AV/RENT_EMPLOYER\" = 0 WHERE EMPCODE = 'E004'");
    const auto second = Run(rep, true);
    ASSERT_TRUE(second);
    EXPECT_EQ(Lines(*second), Diagnostic());
    EXPECT_EQ(Lines(*second).size(), 36u);

    // A build that stops prints nothing.
    Exec("UPDATE YTDEMPL SET BONUSPER = 100 WHERE EMPCODE = 'E002' AND PERIOD = '201402' AND CYCLE = 'B'");
    Exec("UPDATE IR8APARA SET INCLUDE2 = NULL WHERE YEAR = '9998'");
    EXPECT_FALSE(Run(rep, true, BuildResult::Failed));
    EXPECT_EQ(boxes.texts().back(), "Please define the BONUSP's CPF Contribution option in the IRAS Parameter!");
}

TEST_F(ResidenceReport, LongLinesWrapOverThePageWidth)
{
    printing::ResidenceValueReport rep(conn, state);
    const std::string longLine = "ValueInKind = " + std::string(200, 'X') + " = 1545";
    Exec("DELETE FROM IRASDIAGNOSTIC");
    Exec("INSERT INTO IRASDIAGNOSTIC (CONTENT, USERID) VALUES ('" + longLine + "', 'U1')");
    Exec("INSERT INTO IRASDIAGNOSTIC (CONTENT, USERID) VALUES ('next', 'U1')");
    std::optional<report::Document> shown;
    ui::ScopedModalScript modal([&](QDialog& d) {
        shown = dynamic_cast<report::PreviewWindow&>(d).document();
        d.accept();
    });
    rep.Print();
    ASSERT_TRUE(shown);
    std::vector<std::string> lines = Lines(*shown);
    // The formula moves to a line of its own and is broken where the page ends.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "ValueInKind =");
    EXPECT_EQ(lines[1], std::string(lines[1].size(), 'X'));
    EXPECT_EQ(lines[2], std::string(200 - lines[1].size(), 'X') + " = 1545");
    EXPECT_EQ(lines[3], "next");
}

}  // namespace
