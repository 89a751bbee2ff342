// "Mail IRAS Checking Report": the employees a document run mailed, and only
// they, under the company's name and the basis year, on Letter paper in the
// preview window.
#include <gtest/gtest.h>

#include "mailout/mail_check_report.h"
#include "platform/report/preview.h"
#include "platform/ui/modal.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/company_fixture.h"

namespace {

class MailCheckReport : public CompanyTest {
protected:
    void SetUp() override
    {
        CompanyTest::SetUp();
        testing_ui::App();
        state.ActiveCompanyName = "ACME TRADING PTE LTD";
    }

    // The report of the employees mailed, as the preview showed it (nothing when none opened).
    std::optional<report::Document> Shown(const std::vector<std::string>& sent)
    {
        std::optional<report::Document> shown;
        ui::ScopedModalScript modal([&](QDialog& d) {
            auto& w = dynamic_cast<report::PreviewWindow&>(d);
            EXPECT_EQ(w.windowTitle(), "Mail IRAS Checking Report");
            EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);
            shown = w.document();
            w.accept();
        });
        mailout::MailCheckingReport rep(conn, state);
        rep.Print(sent);
        return shown;
    }

    static std::vector<std::string> Column(const report::Document& doc, const char* name)
    {
        std::vector<std::string> out;
        for (const report::Page& p : doc.pages)
            for (const report::PageItem* it : p.ItemsNamed(name)) out.push_back(it->text.toStdString());
        return out;
    }
};

TEST_F(MailCheckReport, ListsExactlyTheEmployeesMailedUnderTheCompanyAndTheBasisYear)
{
    AddEmployee("E1", {{"EMP_NAME", db::Value::Text("TAN AH KOW")}, {"EMAIL_AC_NO", db::Value::Text("tan@example.com")}});
    AddEmployee("E2", {{"EMP_NAME", db::Value::Text("NOT MAILED")}, {"EMAIL_AC_NO", db::Value::Text("e2@example.com")}});
    // Left last month: he was still mailed, so he is on the report.
    AddEmployee("E3", {{"EMP_NAME", db::Value::Text("WONG KAI")}, {"EMAIL_AC_NO", db::Value::Text("wong@example.com")},
                       {"TERMINATION_DATE", db::Value::OfDate(core::Date::FromYmd(2013, 6, 30))}});
    AddEmployee("E10", {{"EMP_NAME", db::Value::Text("LIM")}, {"EMAIL_AC_NO", db::Value::Text("lim@example.com")}});

    // In the order they were mailed; the report is in employee-number order.
    const auto doc = Shown({"E3", "E10", "E1"});
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->name, "Mail IRAS Checking Report");
    EXPECT_EQ(doc->setup.paper, QPageSize::Letter);
    EXPECT_FALSE(doc->setup.landscape);
    EXPECT_EQ(doc->setup.margins, QMarginsF(6.35, 6.35, 6.35, 6.35));
    ASSERT_EQ(doc->pages.size(), 1u);
    const report::Page& page = doc->pages[0];

    const report::PageItem* company = page.ItemsNamed("ppLabelCompany").at(0);
    EXPECT_EQ(company->text, "ACME TRADING PTE LTD");
    EXPECT_EQ(company->font.size, 18);
    EXPECT_TRUE(company->font.bold);
    const report::PageItem* title = page.ItemsNamed("ppLabelTitle").at(0);
    EXPECT_EQ(title->text, "Mail IRAS Form 2013 successful send out employee listing");
    EXPECT_EQ(title->font.size, 12);
    EXPECT_EQ(page.ItemsNamed("ppLabelEmpNo").at(0)->text, "Employee No");
    EXPECT_EQ(page.ItemsNamed("ppLabelEmpName").at(0)->text, "Employee Name");
    EXPECT_EQ(page.ItemsNamed("ppLabelEmail").at(0)->text, "Email Address");

    // Text order: "E1" < "E10" < "E3".
    EXPECT_EQ(Column(*doc, "emp_no"), std::vector<std::string>({"E1", "E10", "E3"}));
    EXPECT_EQ(Column(*doc, "emp_name"), std::vector<std::string>({"TAN AH KOW", "LIM", "WONG KAI"}));
    EXPECT_EQ(Column(*doc, "email_ac_no"),
              std::vector<std::string>({"tan@example.com", "lim@example.com", "wong@example.com"}));
    EXPECT_FALSE(doc->Text().contains("NOT MAILED"));
    EXPECT_EQ(page.ItemsNamed("ppSystemVariablePage").at(0)->text, "Page 1 of 1");
}

TEST_F(MailCheckReport, ALongListRunsOverPagesEachWithItsHeaderAndNoOneMailedShowsNothing)
{
    std::vector<std::string> sent;
    for (int i = 0; i < 120; ++i) {
        char no[8];
        std::snprintf(no, sizeof no, "E%03d", i);
        AddEmployee(no, {{"EMP_NAME", db::Value::Text(std::string("EMPLOYEE ") + no)},
                         {"EMAIL_AC_NO", db::Value::Text(std::string(no) + "@example.com")}});
        if (i % 2 == 0) sent.push_back(no);  // every other one was mailed
    }
    const auto doc = Shown(sent);
    ASSERT_TRUE(doc);
    // 60 rows of 5 mm under a header of 27 mm do not fit one Letter page (279.4 mm less 12.7 mm of margins).
    ASSERT_GE(doc->pages.size(), 2u);
    std::vector<std::string> expected(sent);
    EXPECT_EQ(Column(*doc, "emp_no"), expected);
    for (size_t p = 0; p < doc->pages.size(); ++p) {
        EXPECT_EQ(doc->pages[p].ItemsNamed("ppLabelCompany").size(), 1u) << p;
        EXPECT_EQ(doc->pages[p].ItemsNamed("ppSystemVariablePage").at(0)->text,
                  QString("Page %1 of %2").arg(p + 1).arg(doc->pages.size()));
    }

    EXPECT_FALSE(Shown({}));
}

}  // namespace
