// The closed list of writing commands against the runs that write: each run
// on the list is started by a view-only user and refuses before it writes a
// row, and a run in the source that names no entry fails the table.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

#include "computation/cpf_recalc_run.h"
#include "computation/pay_history_run.h"
#include "mailout/mail_run.h"
#include "mailout/zipped_forms.h"
#include "printing/payhistory/qr_form_emp_ytd1.h"
#include "printing/print_run.h"
#include "shell/service_rows.h"
#include "shell/share_import.h"
#include "shell/write_rule.h"
#include "submission/income_tax_run.h"
#include "submission/pre_generation_checks.h"
#include "submission/segment_run.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/db_dump.h"
#include "tests/support/demo_company.h"
#include "tests/support/recording_reporter.h"

namespace fs = std::filesystem;

namespace {

// Outputs and transports a refused run must not reach.
class NoOutput : public printing::ReportOutput {
public:
    void Preview(report::PageSource, const printing::PreviewSettings&) override { ADD_FAILURE() << "previewed"; }
    bool Print(report::PageSource&, const std::string&) override
    {
        ADD_FAILURE() << "printed";
        return false;
    }
};
class NoTransport : public mail::Transport {
public:
    void Open() override { ADD_FAILURE() << "the mail transport was opened"; }
    mail::SendOutcome Send(const mail::Message&) override
    {
        ADD_FAILURE() << "a mail was sent";
        return {};
    }
    void Close() noexcept override {}
};
struct NoFixups : submission::PreGenerationFixups {
    bool NationalityCodes() override { return ADD_FAILURE() << "fix-up grid shown", true; }
    void Fix(submission::FixupCheck) override { ADD_FAILURE() << "fix-up grid shown"; }
};

class WriteRule : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_ui::App();
        testing_demo::CopyCompany(dir.path() + "/DEMO");
        testing_db::Connect(conn, dir.path() + "/DEMO", false);
        // The demo's view-only user, as his sign-in leaves the state.
        state.LoginUserId = "VIEWER";
        state.ViewDataFlag = "T";
        state.HideWageMode = "T";
        state.ActiveCompanyCode = state.CompanyCode = "DEMO";
        shell::RebuildUserServiceTable(conn, state.LoginUserId, state.BasisYearNo);
    }

    testing_db::TempDb dir;
    db::Connection conn;
    shell::TSignInState state;
};

std::string ReadFile(const fs::path& p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

// Every run on the list, started as a view-only user: each refuses with the
// list's own message for it, and the company's database is as it was.
TEST_F(WriteRule, EveryRunOnTheListRefusesAViewOnlyUserAndChangesNothing)
{
    using shell::Writer;
    const testing_db::TableRows before = testing_db::DumpTables(conn);
    NoOutput output;
    NoTransport transport;
    mailout::MailProfile profile;
    profile.userId = "VIEWER";
    profile.ip = "127.0.0.1";
    profile.email = "viewer@example.com";
    mailout::MailRunOptions mailOptions;
    mailOptions.employees = {"E0001"};
    mailOptions.ownerPassword = "o";
    mailout::ZippedFormsOptions zipOptions;
    zipOptions.employees = {"E0001"};
    zipOptions.ownerPassword = "o";
    auto printStep = [&](int kind) {
        return [&, kind](run::Reporter& r) {
            printing::PrintChoices c;
            c.reportKind = kind;
            c.output = printing::Output::Generate;
            return printing::RunPrintStep(conn, state, c, output, r).message;
        };
    };
    // How each run is started, and the message it ends with.
    const std::map<Writer, std::function<std::string(run::Reporter&)>> starts = {
        {Writer::RunCpfRecalculation, [&](run::Reporter& r) { return computation::RecalculateCpf(conn, state, {}, r).message; }},
        {Writer::RunPayHistoryBuild,
         [&](run::Reporter& r) {
             return computation::TDM_Report(conn, state, r).PreparePayHistory({"201301", "201312", "", "ZZZZ"}).message;
         }},
        {Writer::RunMailOut,
         [&](run::Reporter& r) {
             return mailout::RunMailOut(conn, state, profile, transport, mailOptions, r).error;
         }},
        {Writer::RunZippedForms,
         [&](run::Reporter& r) {
             return mailout::SendZippedForms(conn, state, profile, transport, zipOptions, r).error;
         }},
        {Writer::RunPasswordGeneration,
         [&](run::Reporter&) {
             try {
                 mailout::GenerateMailPasswords(conn, state);
             } catch (const std::runtime_error& e) {
                 return std::string(e.what());
             }
             return std::string();
         }},
        {Writer::RunMailProfilePasswords,
         [&](run::Reporter&) {
             // Done quietly at the mail-out's start: refused, it moves nothing.
             return mailout::MoveMailPasswordsOutOfTable(conn, state)
                        ? std::string("moved")
                        : shell::ViewOnlyRefusal(Writer::RunMailProfilePasswords);
         }},
        {Writer::RunIncomeTaxFormat,
         [&](run::Reporter& r) {
             NoFixups fixups;
             EXPECT_FALSE(submission::IncomeTaxFormatRun::CheckBeforeRun(conn, state, fixups, r));
             return std::string();
         }},
        {Writer::RunCrimsonLogicFormat,
         [&](run::Reporter& r) {
             NoFixups fixups;
             EXPECT_FALSE(submission::crimson::CrimsonLogicRun::CheckBeforeRun(conn, state, fixups, r));
             return std::string();
         }},
        {Writer::RunIR8APdf, printStep(printing::kind::EIR8A)},
        {Writer::RunIR8SPdf, printStep(printing::kind::EIR8S)},
        {Writer::RunAppendix8APdf, printStep(printing::kind::EAppendix8A)},
        {Writer::RunAppendix8BPdf, printStep(printing::kind::EAppendix8B)},
        {Writer::RunShareImport,
         [&](run::Reporter& r) {
             return shell::ImportShareOptions(conn, state, {dir.path() + "/TAX.CSV"}, r).message;
         }},
        {Writer::RunPayHistoryPdf,
         [&](run::Reporter& r) {
             printing::PayHistoryReportChoices choices;
             choices.fromPeriod = "201301";
             choices.toPeriod = "201312";
             choices.lastEmp = "ZZZZ";
             printing::TQRFormEmpYTD1 form(conn, state, choices);
             return form.GeneratePayHistoryPdfs(r).message;
         }},
    };
    int runs = 0;
    for (const shell::SharedWrite& w : shell::SharedWrites()) {
        if (w.owner != "run") continue;
        ++runs;
        SCOPED_TRACE(std::string(w.name));
        const auto start = starts.find(w.id);
        if (start == starts.end()) {
            ADD_FAILURE() << "the run \"" << w.name << "\" on the list is not started by this test";
            continue;
        }
        testing_run::RecordingReporter reporter;
        const std::string message = start->second(reporter);
        const std::string refusal = shell::ViewOnlyRefusal(w.id);
        // The message comes back, or is told, or both; nothing else is told.
        if (!message.empty()) {
            EXPECT_EQ(message, refusal);
        }
        for (const std::string& told : reporter.Texts()) EXPECT_EQ(told, refusal);
        EXPECT_TRUE(!message.empty() || !reporter.Texts().empty()) << "refused without a word";
        EXPECT_EQ(reporter.shown, 0) << "a refused run showed progress";
    }
    EXPECT_EQ(runs, static_cast<int>(starts.size()));
    EXPECT_EQ(testing_db::ChangedTables(before, testing_db::DumpTables(conn)), std::vector<std::string>{});
}

// The list is the one the compiler holds the runs to: every run entry is
// asked for somewhere, and every run file of the program asks for one. A run
// added without an entry (a planted file *_run.cpp that never asks) fails here.
TEST(WriteRuleList, EveryRunFileAsksForItsEntryAndEveryEntryIsAskedFor)
{
    const fs::path source = fs::path(YEAREND_TEST_SOURCE_DIR).parent_path();
    std::string all;
    for (const char* folder : {"shell", "computation", "submission", "printing", "mailout", "app"}) {
        for (const auto& entry : fs::recursive_directory_iterator(source / folder)) {
            if (entry.path().extension() != ".cpp" && entry.path().extension() != ".h") continue;
            if (entry.path().filename().string().rfind("write_rule.", 0) == 0) continue;
            const std::string text = ReadFile(entry.path());
            all += text;
            const std::string name = entry.path().filename().string();
            // pdf_run.cpp is the start and finish the PDF runs share (MayStartPdfRun asks for their entry).
            if (name.ends_with("_run.cpp") && name != "pdf_run.cpp") {
                EXPECT_TRUE(text.find("shell::MayStart(") != std::string::npos ||
                            text.find("MayStartPdfRun(") != std::string::npos)
                    << name << " starts a run that asks no entry";
            }
        }
    }
    std::set<std::pair<std::string_view, std::string_view>> seen;
    for (const shell::SharedWrite& w : shell::SharedWrites()) {
        EXPECT_TRUE(seen.insert({w.owner, w.name}).second) << w.owner << " " << w.name << " is on the list twice";
        if (w.owner != "run") continue;
        // The enumerator's name as the code writes it.
        static const std::map<shell::Writer, std::string> kNames = {
            {shell::Writer::RunCpfRecalculation, "RunCpfRecalculation"},
            {shell::Writer::RunPayHistoryBuild, "RunPayHistoryBuild"},
            {shell::Writer::RunMailOut, "RunMailOut"},
            {shell::Writer::RunZippedForms, "RunZippedForms"},
            {shell::Writer::RunPasswordGeneration, "RunPasswordGeneration"},
            {shell::Writer::RunMailProfilePasswords, "RunMailProfilePasswords"},
            {shell::Writer::RunAppendix8BPdf, "RunAppendix8BPdf"},
            {shell::Writer::RunIncomeTaxFormat, "RunIncomeTaxFormat"},
            {shell::Writer::RunCrimsonLogicFormat, "RunCrimsonLogicFormat"},
            {shell::Writer::RunIR8APdf, "RunIR8APdf"},
            {shell::Writer::RunIR8SPdf, "RunIR8SPdf"},
            {shell::Writer::RunAppendix8APdf, "RunAppendix8APdf"},
            {shell::Writer::RunPayHistoryPdf, "RunPayHistoryPdf"},
            {shell::Writer::RunShareImport, "RunShareImport"},
        };
        const auto n = kNames.find(w.id);
        ASSERT_NE(n, kNames.end()) << w.name;
        EXPECT_NE(all.find("Writer::" + n->second), std::string::npos) << w.name << " is asked for nowhere";
    }
}
