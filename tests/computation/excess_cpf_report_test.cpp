// The CPF adjustment listing: which employees it lists, its hand-worked
// columns, its page, and the preview it opens.
#include <gtest/gtest.h>

#include <QLabel>

#include <algorithm>
#include <map>

#include "computation/data_module2.h"
#include "computation/form_variance.h"
#include "tests/support/cpf_year_fixture.h"
#include "platform/report/preview.h"
#include "platform/ui/modal.h"
#include "platform/ui/run_reporter.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/real_user.h"

// Readable failures for texts of the page.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

using computation::TFormVariance;
using core::Currency;

namespace {

TEST(ExcessCpfReport, ListingRuleIsTheFixed85000OrAnyVariance)
{
    struct Case {
        const char *wages, *ee, *er;
        bool listed;
    };
    const Case cases[] = {
        {"84999.99", "0", "0", false},   // under the ceiling, nothing to correct
        {"85000", "0", "0", true},       // at the ceiling: listed even without variance
        {"120000", "0", "0", true},
        {"50000", "12.50", "0", true},   // a variance lists any employee
        {"50000", "0", "-3", true},
        {"50000", "10", "-10", false},   // the two shares cancel: no variance
    };
    for (const Case& c : cases)
        EXPECT_EQ(TFormVariance::ListsEmployee(Amt(c.wages), Amt(c.ee), Amt(c.er)), c.listed) << c.wages << " " << c.ee;
}

class ExcessCpfReportTest : public CpfYearTest {
protected:
    void SetUp() override
    {
        CpfYearTest::SetUp();
        testing_ui::App();
        // As in the ceiling tests: $1,000 / $800 of CPF on each of eleven months.
        Employee("E01");  // OW 6000 a month, 30000 AW: 5000 above the ceiling
        Year("E01", "6000", "1000", "800", "30000", "30000", "7000", "5600");
        Employee("E02");  // CPF paid on 20000 of 30000 AW: short
        Year("E02", "5000", "1000", "800", "30000", "20000", "5000", "4000");
        Employee("E03");  // exactly 85000, nothing to correct
        Year("E03", "5000", "1000", "800", "25000", "25000", "6000", "4800");
        Employee("E04");  // one cent under
        Year("E04", "5000", "1000", "800", "24999.99", "24999.99", "5999", "4800");
        conn.Execute("UPDATE EMPLOYEE SET EMP_NAME = 'TAN AH KOW', FUND_AC_NO = 'S7712345D' WHERE EMP_NO = 'E01'");
    }

    // The listing's lines as the page shows them, each a row of its columns' texts.
    static std::vector<std::vector<QString>> Lines(const report::Document& doc)
    {
        static const char* const kColumns[] = {"ppDBText1", "ppDBText2",  "ppDBText3",  "ppDBText5", "ppDBText4",
                                               "ppDBText6", "ppDBText11", "ppDBText12", "ppDBText8", "ppDBText9",
                                               "ppDBText7", "ppDBText10", "ppDBText13"};
        std::vector<std::vector<QString>> lines;
        for (const report::Page& page : doc.pages) {
            const size_t n = page.ItemsNamed("ppDBText1").size();
            for (size_t i = 0; i < n; ++i) {
                std::vector<QString> line;
                for (const char* c : kColumns) line.push_back(page.ItemsNamed(c).at(i)->text);
                lines.push_back(line);
            }
        }
        return lines;
    }
};

TEST_F(ExcessCpfReportTest, HandWorkedLinesOfTheListedEmployees)
{
    computation::TDataModule2 dm(conn, state);
    TFormVariance form(dm, "Velmarin Demo Pte Ltd");
    const report::Document doc = form.ppReport1.Build();
    using L = std::vector<QString>;
    // E01: CPF 11 x 800 + 5600 = 14400 employer and 11 x 1000 + 7000 = 18000 employee
    // (stored negative): 32400 contributed, 1800 of it excess.
    // E02: 12800 + 16000 = 28800 contributed, 1800 short, so 30600 approved.
    // E03: exactly at the ceiling, listed with nothing to correct: 13600 + 17000.
    // E04 is not listed.
    EXPECT_EQ(Lines(doc),
              (std::vector<L>{
                  L{"E01", "TAN AH KOW", "S7712345D", "85,000.00", "102,000.00", "72,000.00", "30,000.00", "30,000.00",
                    "32,400.00", "30,600.00", "1,800.00", "1,000.00", "800.00"},
                  L{"E02", "E02", "", "85,000.00", "90,000.00", "60,000.00", "30,000.00", "20,000.00", "28,800.00",
                    "30,600.00", "-1,800.00", "-1,000.00", "-800.00"},
                  L{"E03", "E03", "", "85,000.00", "85,000.00", "60,000.00", "25,000.00", "25,000.00", "30,600.00",
                    "30,600.00", "0.00", "0.00", "0.00"},
              }));
    // The last line's contribution, kept for the two CPF-fund columns.
    EXPECT_EQ(form.ContributedCpf, Amt("30600"));
}

TEST_F(ExcessCpfReportTest, PageHeaderFooterAndPreview)
{
    state.LoginUserId = "U1";
    bool previewed = false;
    ui::ScopedModalScript script([&](QDialog& d) {
        auto& w = dynamic_cast<report::PreviewWindow&>(d);
        previewed = true;
        EXPECT_EQ(w.windowTitle(), "CPF Variance Report");
        EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);
        const report::Document& doc = w.document();
        EXPECT_EQ(doc.name, "CPF Variance");
        EXPECT_TRUE(doc.setup.landscape);
        EXPECT_EQ(doc.setup.paper, QPageSize::A4);
        ASSERT_EQ(doc.pages.size(), 1u);
        const QString text = doc.pages[0].Text();
        for (const char* expected :
             {"Velmarin Demo Pte Ltd", "CPF Adjustment Listing", "Page 1 of 1", "Employee#", "CPF Account No",
              "CPF CAPPING", "Actual Additional", "Contributed", "Approved", " CPF  Fund",
              "Note : * Variance is positive means excess CPF contribution ( Claim back from CPF Board)",
              "Negative variance means short CPF contribution ( need to pay back to CPF Board)"})
            EXPECT_TRUE(text.contains(expected)) << expected << "\n" << text.toStdString();
        // Column titles stay inside their columns, and on each title line at
        // least 2 mm lie between one title's text and the next ("Additional"
        // and "Actual Additional" once ran together).
        std::map<double, std::vector<std::pair<double, double>>> titleLines;  // top: the texts' left and right
        for (const report::PageItem& it : doc.pages[0].items) {
            if (!it.name.startsWith("Title")) continue;
            const double w = report::TextWidthMm(it.font, it.text);
            EXPECT_LE(w, it.rect.width()) << it.text.toStdString();
            const bool right = it.align == report::Align::Right;
            const double left = right ? it.rect.right() - w : it.rect.left();
            titleLines[it.rect.top()].push_back({left, left + w});
        }
        ASSERT_EQ(titleLines.size(), 2u);
        for (auto& [top, texts] : titleLines) {
            std::sort(texts.begin(), texts.end());
            for (size_t i = 1; i < texts.size(); ++i)
                EXPECT_GE(texts[i].first - texts[i - 1].second, 2.0) << "title line at " << top << ", title " << i;
        }
        w.accept();
    });
    ui::QtReporter reporter(nullptr);
    computation::RunExcessCpfReport(conn, state, {"Velmarin Demo Pte Ltd"}, reporter);
    EXPECT_TRUE(previewed);
}

// The listing as a user meets it: started from the main menu's modal loop,
// Esc on the real progress window, the real question answered. Yes stops it
// before any preview; No goes on to the preview, which the user closes.
TEST_F(ExcessCpfReportTest, EscOnTheRealProgressWindowAsksAndYesStopsTheListing)
{
    struct Case {
        QMessageBox::StandardButton answer;
        run::Result result;
        int listed;  // E01 above the ceiling, E02 short, E03 at it; E04 a cent under
    } cases[] = {
        {QMessageBox::Yes, run::Result::Stopped, 0},
        {QMessageBox::No, run::Result::Completed, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer == QMessageBox::Yes ? "Yes" : "No");
        computation::ExcessCpfListingOutcome out;
        testing_ui::StartingWindow menu("Main menu", [&](QWidget* window) {
            ui::QtReporter reporter(window);
            out = computation::RunExcessCpfReport(conn, state, {"Velmarin Demo Pte Ltd"}, reporter, window);
        });
        testing_ui::RealUser user;
        user.Click("Main menu", "Go")
            .PressKey("Progress Bar", Qt::Key_Escape)
            .Answer("Terminate processing ?", c.answer);
        if (c.answer == QMessageBox::No) user.PressKey("CPF Variance Report", Qt::Key_Escape);
        menu.exec();

        EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
        EXPECT_FALSE(user.GaveUp());
        EXPECT_EQ(out.result, c.result);
        EXPECT_EQ(out.listed, c.listed);
    }
}

// Many employees run over pages; every listed employee appears once, in order.
TEST_F(ExcessCpfReportTest, LongListingKeepsEveryLineOnce)
{
    db::TransactionScope tx(conn);
    for (int i = 1; i <= 90; ++i) {
        const std::string no = "M" + std::to_string(100 + i);
        Employee(no);
        Year(no, "6000", "1000", "800", "30000", "30000", "7000", "5600");
    }
    tx.Commit();
    computation::TDataModule2 dm(conn, state);
    TFormVariance form(dm, "Co");
    const report::Document doc = form.ppReport1.Build();
    EXPECT_GE(doc.pages.size(), 2u);
    const auto lines = Lines(doc);
    ASSERT_EQ(lines.size(), 93u);  // E01-E03 and the 90
    EXPECT_EQ(lines[3][0], "M101");
    EXPECT_EQ(lines.back()[0], "M190");
    EXPECT_EQ(doc.pages.back().ItemsNamed("ppSystemVariable2")[0]->text,
              QString("Page %1 of %1").arg(doc.pages.size()));
}

}  // namespace
