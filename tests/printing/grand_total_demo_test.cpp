// The grand total on the demo company counts what the filed forms count: its
// salary, bonus, director's fees, other income, CPF, funds and mosque lines
// equal the totals of the Income Tax Format IR8A file written from the same
// build, for the main company and for its sub-company.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "printing/form_total.h"
#include "shell/data_root.h"
#include "shell/service_rows.h"
#include "shell/signin_state.h"
#include "submission/income_tax_run.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/demo_company.h"
#include "tests/support/itf_fixture.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/scripted_dialogs.h"

namespace {

namespace fs = std::filesystem;

// A whole-dollar total of the trailer (record type "2") at its 1-based position.
long long TrailerTotal(const std::string& trailer, std::size_t from) { return std::stoll(trailer.substr(from - 1, 12)); }

// A page amount ("1,234.00") in whole dollars.
long long Dollars(const QString& text)
{
    QString t = text;
    t.remove(',');
    return static_cast<long long>(t.toDouble());
}

TEST(GrandTotalDemo, EachCompanysTotalsAreThoseOfItsIr8aFile)
{
    testing_ui::App();
    testing_db::TempDb dir;
    testing_demo::CopyCompany(dir.path() + "/DEMO");
    db::Connection conn;
    testing_db::Connect(conn, dir.path() + "/DEMO", false);
    ui::ScriptedDialogs boxes;
    ui::ScopedDialogs installed{boxes};
    shell::TSignInState state;
    state.LoginUserId = "PAYROLL1";
    state.ActiveCompanyCode = "DEMO";
    state.MultiCompany = true;
    state.HideWageMode = "N";
    shell::RebuildUserServiceTable(conn, state.LoginUserId, state.BasisYearNo);
    // What the user fixes before the files go (as the file tests do).
    conn.ExecuteScript(
        "update CODE set N1CLAIM = '332' where CATEGORY = 'NAT' and CODE = 'BD';"
        "update CODE set N1CLAIM = '309' where CATEGORY = 'NAT' and CODE = 'MM';"
        "update EMPLOYEE set INCOME_TAX_AC_NO = 'G' || substr(EMP_NO, 2) || '000X' "
        "where NEW_IC is null and INCOME_TAX_AC_NO is null;"
        "update EMPLOYEE set POSTAL_CODE = 'IG1 4PX' where POSTAL_CODE is null");

    // The third run has an ad-hoc selection of three of the main company's
    // employees in force: the sub-company's build, files and grand total all
    // leave it out, as its pay decides.
    const std::pair<std::string, std::string> runs[] = {
        {"", ""}, {"DEMOSVC", ""}, {"DEMOSVC", " and (EMPLOYEE.EMP_NO IN ('E0001','E0002','E0003'))"}};
    for (const auto& [company, query] : runs) {
        SCOPED_TRACE("company '" + company + "'" + query);
        state.SubCompanyCode = company;
        state.QueryFilterSql = query;
        state.ActiveQueryCode = query.empty() ? "" : "ADHOC";
        const std::string out = dir.folder() + "/out" + company + (query.empty() ? "" : "-query");
        fs::create_directories(out);
        submission::IncomeTaxFormatOptions o;
        o.ir8aFile = out + "/IR8A.TXT";
        o.ir8sFile = out + "/IR8S.TXT";
        o.appendix8aFile = out + "/APP8A.TXT";
        o.supplementFile = out + "/SUPP.TXT";
        o.appendix8bBase = out + "/APP8B.TXT";
        testing_run::RecordingReporter reporter;
        {
            submission::IncomeTaxFormatRun run(conn, state, o, reporter);
            ASSERT_EQ(run.GenerateTextFiles().outcome, run::Result::Completed);
        }
        std::string trailer;
        for (const std::string& l : itf_test::Records(itf_test::ReadFile(o.ir8aFile)))
            if (l[0] == '2') trailer = l;
        ASSERT_FALSE(trailer.empty());

        // The run's work rows are still the user's: the grand total of his whole list.
        printing::TFormTotal total(conn, state, {"", "\x7f"});
        std::map<std::string, QString> cell;
        const report::Document doc = total.Build();
        for (const report::PageItem& it : doc.pages.at(0).items) cell[it.name.toStdString()] = it.text;
        ASSERT_TRUE(total.HasCurrentYear());
        EXPECT_EQ(Dollars(cell["ppDBText1"]), TrailerTotal(trailer, 20));   // salary
        EXPECT_EQ(Dollars(cell["ppDBText2"]), TrailerTotal(trailer, 32));   // bonus
        EXPECT_EQ(Dollars(cell["ppDBText4"]), TrailerTotal(trailer, 44));   // director's fees
        EXPECT_EQ(Dollars(cell["ppDBText16"]), TrailerTotal(trailer, 56));  // others
        EXPECT_EQ(Dollars(cell["ppDBText19"]), TrailerTotal(trailer, 116)); // CPF
        EXPECT_EQ(Dollars(cell["ppDBText21"]), TrailerTotal(trailer, 104) + TrailerTotal(trailer, 140));  // funds, mosque
        EXPECT_GT(TrailerTotal(trailer, 20), 0);
    }
}

}  // namespace
