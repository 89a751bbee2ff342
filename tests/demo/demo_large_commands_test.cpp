// A generated large company as shipped, before anyone has mended a record:
// every submission run and every print run of the print dialog goes through
// with no fix-up grid, no validation message and no warning, and a CPF
// recalculation of its fresh payroll leaves every CPF record as the payroll
// wrote it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "../platform/test_db.h"
#include "app/menu_commands.h"
#include "computation/cpf_recalc_run.h"
#include "demo/demo_data.h"
#include "platform/db/query.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/modal.h"
#include "printing/print_run.h"
#include "printing/report_forms.h"
#include "printing/report_output.h"
#include "shell/data_root.h"
#include "shell/service_rows.h"
#include "shell/signin_state.h"
#include "submission/form_code_setup_nat.h"
#include "submission/income_tax_run.h"
#include "submission/segment_run.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/report_pages.h"
#include "tests/support/scripted_dialogs.h"

namespace {

class Pages : public printing::ReportOutput {
public:
    int documents = 0;
    void Preview(report::PageSource pages, const printing::PreviewSettings&) override
    {
        if (!pages.TakeDocument().pages.empty()) ++documents;
    }
    bool Print(report::PageSource& pages, const std::string&) override
    {
        if (!report_pages::Whole(pages).pages.empty()) ++documents;
        return true;
    }
};

// What a run told besides its final message: warnings and errors.
std::vector<std::string> Complaints(const testing_run::RecordingReporter& r)
{
    std::vector<std::string> out;
    for (const auto& t : r.told)
        if (t.severity == run::Severity::Warning || t.severity == run::Severity::Error) out.push_back(t.text);
    return out;
}

class LargeCompany : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_ui::App();
        demo::WriteLargeCompany(root.path(), "BIG", 200);
        testing_db::Connect(conn, shell::CompanyFolder(root.path(), "BIG"), false);
        state.LoginUserId = "ADMIN";
        state.ActiveCompanyCode = "BIG";
        state.ActiveCompanyName = "Velmarin Benchmark BIG Pte Ltd";
        state.HideWageMode = "N";
        testing_run::RecordingReporter signIn;
        shell::RebuildUserServiceTable(conn, state.LoginUserId, state.BasisYearNo, signIn);
        EXPECT_EQ(Complaints(signIn), std::vector<std::string>{});
    }

    // Every CPF figure the recalculation may write, row by row.
    std::map<std::string, std::string> CpfRecords()
    {
        std::map<std::string, std::string> rows;
        const auto read = [&](const std::string& table, const std::string& key, const std::string& columns) {
            db::Query q(conn);
            q.SetSql("SELECT " + key + ", " + columns + " FROM " + table);
            q.Open();
            const int n = q.FieldCount();
            for (; !q.Eof(); q.Next()) {
                std::string k = table, v;
                for (int i = 0; i < n; ++i) (i < 3 ? k : v) += "|" + q.Fields(i).AsString();
                rows[k] = v;
            }
        };
        read("YTDEMPL", "EMPCODE, PERIOD, CYCLE",
             "CPFOWWAGE, CPFAWWAGE, ACTUAL_AW_PAID, EMPLOYEECPF, EMPLOYERCPF, OWCPFEMPEE, OWCPFEMPER, AWCPFEMPEE, "
             "AWCPFEMPER, NSPRATE, NSPDAILY, BONUSP, BONUSPEE, BONUSPER");
        read("EMPBONUS", "EMPCODE, PERIOD, CYCLE",
             "BONUS, EMPLOYEECPF, EMPLOYERCPF, AWCPFEMPEE, AWCPFEMPER, ACT_AWCPFEMPEE, ACT_AWCPFEMPER, BONUSP");
        read("P_HTRX", "EMPCODE, PERIOD, CYCLE", "CPF_WAGE");
        return rows;
    }

    testing_db::TempDb root;
    db::Connection conn;
    shell::TSignInState state;
    ui::ScriptedDialogs boxes;
    ui::ScopedDialogs installed{boxes};
};

}  // namespace

TEST_F(LargeCompany, EverySubmissionAndPrintRunGoesThroughWithNoGridAndNoMessage)
{
    app::RegisterMenuCommands();
    ui::ScopedModalScript noForm;  // any form a run shows is recorded here, and none may show
    const std::string out = root.folder() + "/out";
    std::filesystem::create_directories(out);

    {
        SCOPED_TRACE("Income Tax Format");
        testing_run::RecordingReporter reporter;
        submission::GridFixups grids(conn, state, nullptr);
        ASSERT_TRUE(submission::IncomeTaxFormatRun::CheckBeforeRun(conn, state, grids, reporter));
        submission::IncomeTaxFormatOptions files;
        files.ir8aFile = out + "/IR8A.TXT";
        files.ir8sFile = out + "/IR8S.TXT";
        files.appendix8aFile = out + "/APP8A.TXT";
        files.supplementFile = out + "/SUPP.TXT";
        files.appendix8bBase = out + "/APP8B.TXT";
        submission::IncomeTaxFormatRun run(conn, state, files, reporter);
        const submission::IncomeTaxFormatOutcome done = run.GenerateTextFiles();
        EXPECT_EQ(done.outcome, run::Result::Completed) << done.message;
        EXPECT_EQ(done.errorListing, std::vector<std::string>{});
        EXPECT_EQ(done.warnings, std::vector<std::string>{});
        EXPECT_EQ(Complaints(reporter), std::vector<std::string>{});
        EXPECT_FALSE(done.written.empty());
    }
    {
        SCOPED_TRACE("Crimson Logic Format");
        testing_run::RecordingReporter reporter;
        submission::GridFixups grids(conn, state, nullptr);
        ASSERT_TRUE(submission::crimson::CrimsonLogicRun::CheckBeforeRun(conn, state, grids, reporter));
        submission::crimson::CrimsonLogicOptions files;
        files.ir8aFile = out + "/CS_IR8A.txt";
        files.ir8sFile = out + "/CS_IR8S.txt";
        files.appendix8aFile = out + "/CS_A8A.txt";
        files.supplementFile = out + "/CS_SUPP.txt";
        files.appendix8bFile = out + "/CS_A8B.txt";
        submission::crimson::CrimsonLogicRun run(conn, state, files, reporter);
        const submission::crimson::CrimsonLogicOutcome done = run.GenerateCrimsonFiles();
        EXPECT_EQ(done.outcome, run::Result::Completed) << done.message;
        EXPECT_EQ(done.errorListing, std::vector<std::string>{});
        EXPECT_EQ(done.warnings, std::vector<std::string>{});
        EXPECT_EQ(Complaints(reporter), std::vector<std::string>{});
    }

    // The generated staff have no benefits in kind and no share plans: their
    // appendices have no page, but their runs must end as cleanly.
    struct Step {
        int kind;
        const char* what;
        bool pages;
    };
    const Step steps[] = {
        {printing::kind::IR8A, "Form IR8A", true},
        {printing::kind::IR8S, "Form IR8S", true},
        {printing::kind::Appendix8A, "Appendix 8A", false},
        {printing::kind::Ir8aChecking, "IR8A Checking Report", true},
        {printing::kind::GrandTotal, "Grand Total IR8A Checking Report", true},
        {printing::kind::Medisave, "Employee Medisave Report", true},
        {printing::kind::FormE, "FORM E", true},
        {printing::kind::Ir8aLandscape, "IR8A Checking Report Landscape format", true},
        {printing::kind::EIR8A, "E - IR8A", true},
        {printing::kind::EIR8S, "E - IR8S", true},
        {printing::kind::EAppendix8A, "E - Appendix 8A", false},
        {printing::kind::EAppendix8B, "E - Appendix 8B", false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (!printing::KindAvailable(s.kind)) continue;
        printing::PrintChoices choices;
        choices.reportKind = s.kind;
        const bool pdf = printing::IsPdfStep(printing::StepOfKind(s.kind));
        choices.output = pdf ? printing::Output::Generate : printing::Output::Preview;
        choices.range = {"B000000", "B999999"};  // every employee of the company
        Pages pages;
        testing_run::RecordingReporter reporter;
        const printing::PrintRunOutcome done = printing::RunPrintStep(conn, state, choices, pages, reporter);
        EXPECT_EQ(done.result, run::Result::Completed) << done.message;
        EXPECT_EQ(Complaints(reporter), std::vector<std::string>{});
        if (!s.pages) continue;
        if (pdf) {
            ASSERT_TRUE(done.pdf.has_value());
            EXPECT_GT(done.pdf->rendered, 0);
        } else {
            EXPECT_GT(pages.documents, 0);
        }
    }
    EXPECT_EQ(noForm.shown(), std::vector<QString>{});
    EXPECT_EQ(boxes.texts(), std::vector<QString>{});
}

TEST_F(LargeCompany, ARecalculationOfTheFreshPayrollChangesNoCpfRecord)
{
    const std::map<std::string, std::string> before = CpfRecords();
    ASSERT_GT(before.size(), 2000u);
    testing_run::RecordingReporter reporter;
    const computation::CpfRecalcOutcome done = computation::RecalculateCpf(conn, state, {}, reporter);
    ASSERT_EQ(done.result, run::Result::Completed) << done.message;
    EXPECT_EQ(done.warnings, std::vector<std::string>{});
    EXPECT_GT(done.withPay, 150u);
    const std::map<std::string, std::string> after = CpfRecords();
    int changed = 0;
    for (const auto& [key, value] : before) {
        const auto it = after.find(key);
        const std::string now = it == after.end() ? "(gone)" : it->second;
        if (now != value && ++changed <= 10) ADD_FAILURE() << key << ": " << value << " became " << now;
    }
    for (const auto& [key, value] : after)
        if (!before.count(key) && ++changed <= 10) ADD_FAILURE() << key << ": new " << value;
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(done.rowsWritten, 0u);
}
