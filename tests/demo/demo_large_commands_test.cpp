// A generated large company as shipped, before anyone has mended a record:
// every submission run and every print run of the print dialog goes through
// with no fix-up grid, no validation message and no warning, and a CPF
// recalculation of its fresh payroll leaves every CPF record as the payroll
// wrote it.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../platform/test_db.h"
#include "app/menu_commands.h"
#include "computation/cpf_recalc_run.h"
#include "demo/demo_data.h"
#include "mailout/mail_run.h"
#include "mailout/zipped_forms.h"
#include "platform/archive/zip_writer.h"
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
#include "tests/support/mail_fixture.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/report_pages.h"
#include "tests/support/scripted_dialogs.h"

namespace {

// Stands in for the report output during print runs and counts the documents that reach it with at
// least one page, whether previewed or printed.
class Pages : public printing::ReportOutput {
public:
    int documents = 0;
    void Preview(report::PageSource pages, const printing::PreviewSettings&) override
    {
        // An empty document leaves the count as it was, so a run that previews nothing keeps
        // documents at 0.
        if (!pages.TakeDocument().pages.empty()) ++documents;
    }
    bool Print(report::PageSource& pages, const std::string&) override
    {
        // Collects every page of the source before counting, and reports the print as done by
        // returning true.
        if (!report_pages::Whole(pages).pages.empty()) ++documents;
        return true;
    }
};

// What a run told besides its final message: warnings and errors.
std::vector<std::string> Complaints(const testing_run::RecordingReporter& r)
{
    // Messages of any other severity are dropped, so an empty result means the run told no warning
    // or error.
    std::vector<std::string> out;
    for (const auto& t : r.told)
        if (t.severity == run::Severity::Warning || t.severity == run::Severity::Error) out.push_back(t.text);
    return out;
}

// Each test writes a company "BIG" of 200 generated employees into a temporary root, connects to
// its folder and signs in as ADMIN with wages shown.
class LargeCompany : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test application is set up before anything is written or run.
        testing_ui::App();
        demo::WriteLargeCompany(root.path(), "BIG", 200);
        testing_db::Connect(conn, shell::CompanyFolder(root.path(), "BIG"), false);
        state.LoginUserId = "ADMIN";
        state.ActiveCompanyCode = "BIG";
        state.ActiveCompanyName = "Velmarin Benchmark BIG Pte Ltd";
        state.HideWageMode = "N";
        testing_run::RecordingReporter signIn;
        // The ADMIN service rows are rebuilt before any run, and the rebuild itself must tell no
        // warning or error.
        shell::RebuildUserServiceTable(conn, state.LoginUserId, state.BasisYearNo, signIn);
        EXPECT_EQ(Complaints(signIn), std::vector<std::string>{});
    }

    // Every CPF figure the recalculation may write, row by row.
    std::map<std::string, std::string> CpfRecords()
    {
        // Maps "TABLE|key values" to "|value|value...", so a YTDEMPL row of period 201305 and
        // cycle E becomes the key "YTDEMPL|<employee>|201305|E".
        std::map<std::string, std::string> rows;
        const auto read = [&](const std::string& table, const std::string& key, const std::string& columns) {
            db::Query q(conn);
            q.SetSql("SELECT " + key + ", " + columns + " FROM " + table);
            q.Open();
            const int n = q.FieldCount();
            for (; !q.Eof(); q.Next()) {
                std::string k = table, v;
                // The first three fields go to the key and the rest to the value, so every key
                // string passed to read must list exactly three columns.
                for (int i = 0; i < n; ++i) (i < 3 ? k : v) += "|" + q.Fields(i).AsString();
                // One value per key: a second row with the same three key values would replace the
                // first.
                rows[k] = v;
            }
        };
        read("YTDEMPL", "EMPCODE, PERIOD, CYCLE",
             "CPFOWWAGE, CPFAWWAGE, ACTUAL_AW_PAID, EMPLOYEECPF, EMPLOYERCPF, OWCPFEMPEE, OWCPFEMPER, AWCPFEMPEE, "
             "AWCPFEMPER, NSPRATE, NSPDAILY, BONUSP, BONUSPEE, BONUSPER");
        read("EMPBONUS", "EMPCODE, PERIOD, CYCLE",
             "BONUS, EMPLOYEECPF, EMPLOYERCPF, AWCPFEMPEE, AWCPFEMPER, ACT_AWCPFEMPEE, ACT_AWCPFEMPER, BONUSP");
        // On the pay headers only CPF_WAGE is compared.
        read("P_HTRX", "EMPCODE, PERIOD, CYCLE", "CPF_WAGE");
        return rows;
    }

    testing_db::TempDb root;
    db::Connection conn;
    shell::TSignInState state;
    ui::ScriptedDialogs boxes;
    // Declared after boxes, so it is destroyed before boxes; the texts boxes records while
    // installed are checked at the end of the first test.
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
        // CheckBeforeRun has to pass with the grids object given, before any file is generated.
        submission::GridFixups grids(conn, state, nullptr);
        ASSERT_TRUE(submission::IncomeTaxFormatRun::CheckBeforeRun(conn, state, grids, reporter));
        submission::IncomeTaxFormatOptions files;
        files.ir8aFile = out + "/IR8A.TXT";
        files.ir8sFile = out + "/IR8S.TXT";
        files.appendix8aFile = out + "/APP8A.TXT";
        files.supplementFile = out + "/SUPP.TXT";
        files.appendix8bBase = out + "/APP8B.TXT";
        submission::IncomeTaxFormatRun run(conn, state, files, reporter);
        // Completed alone is not enough: the error listing, the warnings and the reporter's
        // complaints must all be empty, and at least one file written.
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
        // The same checks apply to the Crimson Logic files, except that no list of written files
        // is checked.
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
        // Whether the kind should yield pages for this company; the appendix kinds yield none.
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
        // A kind that is not available is skipped and checks nothing.
        if (!printing::KindAvailable(s.kind)) continue;
        printing::PrintChoices choices;
        choices.reportKind = s.kind;
        // PDF steps generate files and are judged by the rendered count; other steps preview into
        // Pages and are judged by its document count.
        const bool pdf = printing::IsPdfStep(printing::StepOfKind(s.kind));
        choices.output = pdf ? printing::Output::Generate : printing::Output::Preview;
        choices.range = {"B000000", "B999999"};  // every employee of the company
        Pages pages;
        testing_run::RecordingReporter reporter;
        const printing::PrintRunOutcome done = printing::RunPrintStep(conn, state, choices, pages, reporter);
        EXPECT_EQ(done.result, run::Result::Completed) << done.message;
        EXPECT_EQ(Complaints(reporter), std::vector<std::string>{});
        // For a kind with no pages only the completed result and the empty complaints are
        // required.
        if (!s.pages) continue;
        if (pdf) {
            ASSERT_TRUE(done.pdf.has_value());
            EXPECT_GT(done.pdf->rendered, 0);
        } else {
            EXPECT_GT(pages.documents, 0);
        }
    }
    // After every run, no form may have been shown and no message box raised.
    EXPECT_EQ(noForm.shown(), std::vector<QString>{});
    EXPECT_EQ(boxes.texts(), std::vector<QString>{});
}

TEST_F(LargeCompany, ARecalculationOfTheFreshPayrollChangesNoCpfRecord)
{
    const std::map<std::string, std::string> before = CpfRecords();
    // More than 2000 rows guards against a comparison over an empty or nearly empty set.
    ASSERT_GT(before.size(), 2000u);
    testing_run::RecordingReporter reporter;
    // Runs with default options.
    const computation::CpfRecalcOutcome done = computation::RecalculateCpf(conn, state, {}, reporter);
    ASSERT_EQ(done.result, run::Result::Completed) << done.message;
    EXPECT_EQ(done.warnings, std::vector<std::string>{});
    // More than 150 of the 200 employees must be counted as paid, so the recalculation covered
    // real payroll.
    EXPECT_GT(done.withPay, 150u);
    const std::map<std::string, std::string> after = CpfRecords();
    int changed = 0;
    // Every key of before is looked up in after; a missing one compares as "(gone)".
    for (const auto& [key, value] : before) {
        const auto it = after.find(key);
        const std::string now = it == after.end() ? "(gone)" : it->second;
        // All differences are counted, but only the first ten become failure messages.
        if (now != value && ++changed <= 10) ADD_FAILURE() << key << ": " << value << " became " << now;
    }
    // Rows present only after the run count as changes too.
    for (const auto& [key, value] : after)
        if (!before.count(key) && ++changed <= 10) ADD_FAILURE() << key << ": new " << value;
    EXPECT_EQ(changed, 0);
    // Besides the unchanged values, the run must report that it wrote no row at all.
    EXPECT_EQ(done.rowsWritten, 0u);
}

// The zipped forms of the whole company by SMTP, to a server that takes no
// mail over its 32 MB: each form's archive beyond the part size goes in
// numbered parts, every part is taken, and together they hold every stored
// form once, each opening with its own employee's password. The part size is
// scaled to the company (a third of its IR8A forms) so the parts show at 200
// employees; the full company at the shipped 20 MB parts is
// bench/zipped_forms_bench.
TEST_F(LargeCompany, AZippedRunOfEveryFormReachesTheServerPartByPart)
{
    app::RegisterMenuCommands();
    // The E-IR8A and E-IR8S PDFs are generated first; the forms they store are what the zipped run
    // sends.
    for (const int kind : {printing::kind::EIR8A, printing::kind::EIR8S}) {
        printing::PrintChoices choices;
        choices.reportKind = kind;
        choices.output = printing::Output::Generate;
        choices.range = {"B000000", "B999999"};
        Pages pages;
        testing_run::RecordingReporter reporter;
        const printing::PrintRunOutcome done = printing::RunPrintStep(conn, state, choices, pages, reporter);
        ASSERT_EQ(done.result, run::Result::Completed) << done.message;
    }
    // Each mailed form opens with its employee's password, so passwords are made first, for more
    // than 150 employees.
    ASSERT_GT(mailout::GenerateMailPasswords(conn, state), 150);

    // Every stored form, by archive, and the employees to select.
    std::map<std::string, std::set<std::string>> stored;  // "IR8A", "IR8S": entry names
    std::set<std::string> employees;
    std::map<std::string, std::string> employeeOf;  // entry name: employee number
    long long ir8aBytes = 0;
    {
        db::Query q(conn);
        // Reads every 2013 form with its byte length and its employee's company code, which the
        // entry name needs.
        q.SetSql("SELECT E_IRAS.EMPNO, E_IRAS.[TYPE], LENGTH(E_IRAS.REPORT), EMPLOYEE.COMPANY_CODE FROM E_IRAS "
                 "JOIN EMPLOYEE ON EMPLOYEE.EMP_NO = E_IRAS.EMPNO WHERE E_IRAS.[YEAR] = '2013'");
        q.Open();
        for (; !q.Eof(); q.Next()) {
            const std::string emp = q.Fields(0).AsString();
            const int type = std::stoi(q.Fields(1).AsString());
            employees.insert(emp);
            // Names each form as the zipped run names its archive entry, so what arrives can be
            // compared name for name.
            const std::string name = mailout::ZippedFormEntryName(q.Fields(3).AsString(), type, emp, "2013");
            stored[mailout::FormTypeSuffix(type)].insert(name);
            employeeOf[name] = emp;
            // Only type-1 forms, the IR8A ones, add to ir8aBytes, which sizes the parts below.
            if (type == 1) ir8aBytes += q.Fields(2).AsInteger();
        }
    }
    ASSERT_GT(stored["IR8A"].size(), 150u);
    ASSERT_GT(stored["IR8S"].size(), 0u);

    testing_mail::SmtpTestServer server(root.folder(),
                                        {testing_mail::ServerMode::StartTls, testing_mail::kSmtpUser,
                                         testing_mail::kSmtpPassword, {}});  // 32 MB a mail at most
    mailout::MailProfile profile = testing_mail::SmtpProfile();
    profile.memo = "The forms of 2013.";
    // The transport is built from the profile's SMTP options pointed at the test server.
    mail::SmtpTransport transport(testing_mail::ToServer(mailout::SmtpOptionsOf(profile), server));
    mailout::ZippedFormsOptions options;
    options.employees.assign(employees.begin(), employees.end());
    options.ownerPassword = testing_mail::kOwnerPassword;
    options.tempRoot = root.folder();
    // A limit of a third of all IR8A bytes leaves the IR8A forms too large for two parts, so at
    // least three IR8A parts are expected.
    options.partLimitBytes = ir8aBytes / 3;
    testing_run::RecordingReporter reporter;
    const mailout::ZippedFormsOutcome out =
        mailout::SendZippedForms(conn, state, profile, transport, options, reporter);
    ASSERT_EQ(out.result, run::Result::Completed) << out.error;
    // One entry in packed per selected employee.
    EXPECT_EQ(out.packed.size(), employees.size());

    const auto mails = server.Mails();
    // Mails arrive in the order of out.archives, so the mail at index i is checked against archive
    // i.
    ASSERT_EQ(mails.size(), out.archives.size());
    std::map<std::string, std::multiset<std::string>> received;
    int ir8aParts = 0;
    for (size_t i = 0; i < mails.size(); ++i) {
        const mailout::ZippedArchive& a = out.archives[i];
        SCOPED_TRACE(a.name);
        EXPECT_TRUE(a.sent) << a.refusal;
        // The whole raw mail, attachment encoding included, must stay under the part limit.
        EXPECT_LT(mails[i]["raw"].toString().size(), options.partLimitBytes);
        const QJsonArray att = mails[i]["attachments"].toArray();
        ASSERT_EQ(att.size(), 1);
        EXPECT_EQ(att[0].toObject()["name"].toString().toStdString(), a.name);
        const std::string zip = root.folder() + "/part.zip";
        // The attachment overwrites the same part.zip each time, so the entry list and data read
        // next come from this part alone.
        std::ofstream(zip, std::ios::binary | std::ios::trunc) << testing_mail::AttachmentBytes(att[0]);
        const std::vector<std::string> names = archive::ZipEntryNames(zip);
        // The archive holds exactly the count of forms the run reports for it.
        EXPECT_EQ(static_cast<int>(names.size()), a.forms);
        // The archive name's first four characters give the form, "IR8A" or "IR8S", for tallying.
        const std::string form = a.name.substr(0, 4);
        // A multiset keeps duplicates, so a form sent in two parts makes the final comparison
        // fail.
        for (const std::string& n : names) received[form].insert(n);
        if (form == "IR8A") ++ir8aParts;
        // The part's first form opens with its employee's password alone.
        if (names.empty()) continue;
        db::Query q(conn);
        q.SetSql("SELECT E_PASS FROM EMPLOYEE WHERE EMP_NO = :E");
        // The employee of the part's first entry gives the password to try.
        q.ParamByName("E").SetAsString(employeeOf[names[0]]);
        q.Open();
        ASSERT_FALSE(q.Eof()) << names[0];
        const std::string pdf = archive::ZipEntryData(zip, names[0]);
        // QpdfCheck returns 0 only when the PDF opens with the given password; a wrong password
        // must be refused.
        EXPECT_EQ(testing_mail::QpdfCheck(root.folder(), pdf, q.Fields(0).AsString()), 0) << names[0];
        EXPECT_NE(testing_mail::QpdfCheck(root.folder(), pdf, "Not-his-pw-1"), 0) << names[0];
    }
    EXPECT_GE(ir8aParts, 3);
    // Each form type received over all parts must equal the stored set exactly, each form once.
    for (const char* form : {"IR8A", "IR8S"})
        EXPECT_EQ(received[form], std::multiset<std::string>(stored[form].begin(), stored[form].end())) << form;
}
