// The Income Tax Format files of the demo company, for the main company and
// for its sub-company, checked against figures they do not come from: each
// employee's Appendix 8A total against his IR8A benefits in kind, his IR8S
// months against his CPF records, each Appendix 8B trailer against its
// details, and no employee filed by both companies. Both formats' files from
// the rows their build kept against those from the rows read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/db/error.h"
#include "platform/db/query.h"
#include "shell/data_root.h"
#include "shell/service_rows.h"
#include "shell/signin_state.h"
#include "shell/sql_helpers.h"
#include "computation/data_module3.h"
#include "submission/income_tax_run.h"
#include "submission/itf_appendix8b.h"
#include "submission/segment_run.h"
#include "tests/support/demo_company.h"
#include "tests/support/itf_fixture.h"
#include "tests/support/one_session_login.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/scripted_dialogs.h"

namespace {

namespace fs = std::filesystem;
using itf_test::ReadFile;
using itf_test::Records;

constexpr const char* kUser = "PAYROLL1";

std::string At(const std::string& line, std::size_t from, std::size_t width) { return line.substr(from - 1, width); }

// An unsigned amount field as a count of its smallest unit (cents or dollars).
long long Units(const std::string& line, std::size_t from, std::size_t width)
{
    return std::stoll(At(line, from, width));
}

std::string Trim(std::string s)
{
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

class ItfDemo : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_demo::CopyCompany(dir.path() + "/DEMO");
        testing_db::Connect(conn, dir.path() + "/DEMO", false);
        state.LoginUserId = kUser;
        state.ActiveCompanyCode = "DEMO";
        state.MultiCompany = true;
        state.HideWageMode = "N";
        shell::RebuildUserServiceTable(conn, kUser, state.BasisYearNo);
        // What a user fixes in the code set-up and the check grids before the files
        // go: the authority's codes of two nationalities, the work permit and
        // passport holders' tax numbers and the staff abroad's postal codes.
        conn.ExecuteScript(
            "update CODE set N1CLAIM = '332' where CATEGORY = 'NAT' and CODE = 'BD';"
            "update CODE set N1CLAIM = '309' where CATEGORY = 'NAT' and CODE = 'MM';"
            "update EMPLOYEE set INCOME_TAX_AC_NO = 'G' || substr(EMP_NO, 2) || '000X' "
            "where NEW_IC is null and INCOME_TAX_AC_NO is null;"
            "update EMPLOYEE set POSTAL_CODE = 'IG1 4PX' where POSTAL_CODE is null");
    }

    // One run for the company (empty: the main company) into a folder of its
    // own (named after the company and `tag`), `configure` done to the run first.
    submission::IncomeTaxFormatOptions Run(const std::string& company,
                                           const std::function<void(submission::IncomeTaxFormatRun&)>& configure = {},
                                           const std::string& tag = {})
    {
        state.SubCompanyCode = company;
        const std::string out = dir.folder() + "/out" + company + tag;
        fs::create_directories(out);
        submission::IncomeTaxFormatOptions o;
        o.ir8aFile = out + "/IR8A.TXT";
        o.ir8sFile = out + "/IR8S.TXT";
        o.appendix8aFile = out + "/APP8A.TXT";
        o.supplementFile = out + "/SUPP.TXT";
        o.appendix8bBase = out + "/APP8B.TXT";
        o.excludeIR21 = true;
        testing_run::RecordingReporter reporter;
        submission::IncomeTaxFormatRun run(*runOn, state, o, reporter);
        if (configure) configure(run);
        EXPECT_EQ(run.GenerateTextFiles().outcome, run::Result::Completed) << company;
        for (const std::string& m : run.ErrorListing()) ADD_FAILURE() << company << ": " << m;
        for (const std::string& m : reporter.Texts()) ADD_FAILURE() << company << " told: " << m;
        return o;
    }

    // The segment run's files into a folder of its own (named after `tag`),
    // from the rows its build kept or, `kept` false, read back from the table.
    std::map<std::string, std::string> SegmentFiles(const std::string& tag, bool kept)
    {
        const std::string out = dir.folder() + "/segment" + tag;
        fs::create_directories(out);
        using Options = submission::crimson::CrimsonLogicOptions;
        Options o;
        for (const auto& [file, name] : {std::pair{&Options::ir8aFile, "IR8A.txt"}, {&Options::ir8sFile, "IR8S.txt"},
                                         {&Options::appendix8aFile, "A8A.txt"}, {&Options::supplementFile, "SUPP.txt"},
                                         {&Options::appendix8bFile, "A8B.txt"}})
            o.*file = out + "/" + name;
        o.writeSupplement = true;
        o.today = itf_test::kRunDay;
        testing_run::RecordingReporter reporter;
        submission::crimson::CrimsonLogicRun run(*runOn, state, o, reporter);
        // Not the run's own build module: the files read the rows back.
        if (!kept)
            run.SetBuildStep([&](const computation::BuildOptions& b) {
                computation::TDataModule3 dm(*runOn, state, reporter);
                return dm.GenerateIR8A(b).result == computation::BuildResult::Completed ? run::Result::Completed
                                                                                        : run::Result::Failed;
            });
        const submission::crimson::CrimsonLogicOutcome done = run.GenerateCrimsonFiles();
        EXPECT_EQ(done.outcome, run::Result::Completed) << tag << ": " << done.message;
        return Written(out);
    }

    // Every file in the folder by name, its bytes.
    static std::map<std::string, std::string> Written(const std::string& folder)
    {
        std::map<std::string, std::string> written;
        for (const auto& f : fs::directory_iterator(folder))
            written[f.path().filename().string()] = ReadFile(f.path().string());
        return written;
    }

    std::vector<std::string> Column(const std::string& sql, const std::string& p1 = {}, const std::string& p2 = {})
    {
        db::Query q(conn);
        q.SetSql(sql);
        if (db::Param* p = q.FindParam("P1")) p->SetAsString(p1);
        if (db::Param* p = q.FindParam("P2")) p->SetAsString(p2);
        std::vector<std::string> out;
        for (q.Open(); !q.Eof(); q.Next()) out.push_back(q.Fields(0).AsString());
        return out;
    }

    // The employee a detail line's ID number belongs to, among those the run filed.
    std::string EmployeeOf(const std::string& id)
    {
        const std::vector<std::string> found = Column(
            "SELECT DISTINCT EMPLOYEE.EMP_NO FROM EMPLOYEE, IR8AR WHERE IR8AR.EMPCODE = EMPLOYEE.EMP_NO "
            "AND IR8AR.USERID = :P2 AND IR8AR.TYPE = 'C' AND :P1 IN (REPLACE(NEW_IC, '/', ''), "
            "REPLACE(INCOME_TAX_AC_NO, '/', ''), REPLACE(EMP_PASS_AC_NO, '/', ''), REPLACE(PASSPORT_NO, '/', ''))",
            id, kUser);
        EXPECT_EQ(found.size(), 1u) << "ID " << id;
        return found.empty() ? std::string() : found.front();
    }

    // An amount of the employee's CPF records of a month as the IR8S takes it:
    // the editor's row when he has the editor's January, else the sum of the
    // month's pay cycles; whole dollars, without sign, in cents.
    long long CpfRecordCents(const std::string& emp, const std::string& period, const std::string& column)
    {
        const bool editor = !Column("SELECT EMPCODE FROM IR8S WHERE EMPCODE = :P1 AND PERIOD = '201301'", emp).empty();
        db::Query q(conn);
        q.SetSql(editor ? "SELECT " + column + " FROM IR8S WHERE EMPCODE = :P1 AND PERIOD = :P2"
                        : "SELECT SUM(" + column + ") AS " + column + " FROM YTDEMPL WHERE EMPCODE = :P1 AND PERIOD = :P2");
        q.ParamByName("P1").SetAsString(emp);
        q.ParamByName("P2").SetAsString(period);
        q.Open();
        if (q.Eof()) return 0;
        const core::Currency c = q.Fields(0).AsCurrency().truncated(0);
        return std::llabs(c.raw() / (core::Currency::kScale / 100));
    }

    testing_db::TempDb dir;
    db::Connection conn;
    db::Connection* runOn = &conn;  // the connection the runs are made on
    shell::TSignInState state;
    ui::ScriptedDialogs boxes;
    ui::ScopedDialogs installed{boxes};
};

TEST_F(ItfDemo, EachCompanysFilesAgreeWithTheBuildAndTheCpfRecords)
{
    // The IR8S months carry no bonus of another year in this demo.
    ASSERT_EQ(Column("SELECT COUNT(*) FROM IR8APARA WHERE YEAR = '2013' AND (PAID_1997_1998 = 'T' OR "
                     "BONUS_PAID_1999 = 'T')"),
              std::vector<std::string>{"0"});

    std::map<std::string, std::set<std::string>> filedBy;  // company: employees with a work row
    std::size_t a8aSeen = 0, ir8sSeen = 0;
    for (const std::string company : {"", "DEMOSVC"}) {
        SCOPED_TRACE("company '" + company + "'");
        const submission::IncomeTaxFormatOptions o = Run(company);
        for (const std::string& no : Column("SELECT EMPCODE FROM IR8AR WHERE USERID = 'PAYROLL1'"))
            filedBy[company].insert(no);

        // Benefits in kind: the IR8A's value (cents at 549) by payee ID, and every
        // Appendix 8A total (cents at 551) equal to it.
        std::map<std::string, long long> benefits;
        for (const std::string& l : Records(ReadFile(o.ir8aFile)))
            if (l[0] == '1') benefits[At(l, 2, 13)] = Units(l, 549, 11);
        std::size_t withBenefits = 0;
        for (const auto& [id, cents] : benefits) withBenefits += cents != 0;
        std::size_t a8aDetails = 0;
        if (fs::exists(o.appendix8aFile)) {
            for (const std::string& l : Records(ReadFile(o.appendix8aFile))) {
                if (l[0] != '1') continue;
                ++a8aDetails;
                const std::string id = At(l, 2, 13);
                ASSERT_TRUE(benefits.count(id)) << id;
                EXPECT_EQ(Units(l, 551, 9), benefits[id]) << Trim(At(l, 15, 40));
            }
        }
        EXPECT_EQ(a8aDetails, withBenefits);
        a8aSeen += a8aDetails;

        // IR8S: twelve month groups of six amounts, each the employee's CPF record,
        // and the six year totals their sums (in whole dollars).
        if (fs::exists(o.ir8sFile)) {
            static const char* kColumns[] = {"CPFOWWAGE", "OWCPFEMPER", "OWCPFEMPEE",
                                             "CPFAWWAGE", "AWCPFEMPER", "AWCPFEMPEE"};
            for (const std::string& l : Records(ReadFile(o.ir8sFile))) {
                if (l[0] != '1') continue;
                ++ir8sSeen;
                const std::string emp = EmployeeOf(Trim(At(l, 3, 12)));
                long long totals[6] = {};
                for (int m = 1; m <= 12; ++m) {
                    const std::string period = "2013" + std::string(m < 10 ? "0" : "") + std::to_string(m);
                    for (int k = 0; k < 6; ++k) {
                        const long long cents = Units(l, 95 + 54 * (m - 1) + 9 * k, 9);
                        EXPECT_EQ(cents, CpfRecordCents(emp, period, kColumns[k])) << emp << " " << period << " "
                                                                                   << kColumns[k];
                        totals[k] += cents / 100;
                    }
                }
                for (int k = 0; k < 6; ++k) EXPECT_EQ(Units(l, 743 + 7 * k, 7), totals[k]) << emp << " " << kColumns[k];
            }
        }

        // Appendix 8B: each trailer total is the sum of its column over the details.
        for (const std::string& name : submission::Appendix8BRangeFileNames(o.appendix8bBase))
            if (fs::exists(name)) itf_test::ExpectAppendix8BTrailerSumsDetails(Records(ReadFile(name)));
    }

    EXPECT_GT(a8aSeen, 0u) << "the demo has benefits in kind";
    EXPECT_GT(ir8sSeen, 0u) << "the demo has refunds and voluntary CPF";
    // Each employee is filed by the company that paid him, and by that one only.
    ASSERT_FALSE(filedBy["DEMOSVC"].empty());
    for (const std::string& no : filedBy["DEMOSVC"]) EXPECT_FALSE(filedBy[""].count(no)) << no;
}

// The run's own build keeps the work rows it wrote for the files: they are
// the files of the same rows read back from the table, byte for byte (the
// details' amounts, the Appendix 8A's benefits in kind, every other file),
// the list read in pieces either way.
TEST_F(ItfDemo, TheFilesFromTheRowsTheBuildKeptAreThoseFromTheTable)
{
    auto files = [&](const std::string& tag, bool kept) {
        const submission::IncomeTaxFormatOptions o = Run(
            "",
            [kept](submission::IncomeTaxFormatRun& run) {
                run.SetListRowsPerPiece(8);
                // Not said to be the module's build: the files read the rows back.
                if (!kept)
                    run.SetBuildStep([](computation::TDataModule3& dm, const computation::BuildOptions& b) {
                        return dm.GenerateIR8A(b).result;
                    });
            },
            tag);
        return Written(fs::path(o.ir8aFile).parent_path().string());
    };
    const std::map<std::string, std::string> kept = files("kept", true);
    ASSERT_TRUE(kept.count("IR8A.TXT") && kept.count("APP8A.TXT"));
    EXPECT_GT(Records(kept.at("IR8A.TXT")).size(), 20u);
    EXPECT_EQ(kept, files("read", false));
}

// The same for the segment run: its own build keeps the work rows it wrote,
// and its files are those of the same rows read back from the table, byte
// for byte (the IR8A groups' amounts, the Supplement's last-year rows and
// the value in kind that decides the Appendix 8A file).
TEST_F(ItfDemo, TheSegmentFilesFromTheRowsTheBuildKeptAreThoseFromTheTable)
{
    const std::map<std::string, std::string> kept = SegmentFiles("kept", true);
    ASSERT_TRUE(kept.count("IR8A.txt"));
    EXPECT_GT(kept.at("IR8A.txt").size(), 20'000u);
    EXPECT_EQ(kept, SegmentFiles("read", false));
}

// A user whose server will give him no session beside his own (its limit of
// connections for his login reached) gets from both formats' runs, each with
// its IR8A build, the files of a user whose runs read on several sessions
// at once: the build and the runs read on their own connection instead.
TEST_F(ItfDemo, WithNoSecondSessionToBeHadBothRunsWriteTheSameFiles)
{
    if (!testing_db::OnServer()) GTEST_SKIP() << "a server's limit of connections";
    const testing_db::OneSessionLogin login(conn, dir.path() + "/DEMO");
    db::Connection one;
    login.Connect(one);
    ASSERT_THROW(one.ConnectSibling(), db::Error);
    // Each format's run on both connections in turn, so that each pair meets
    // the same stored records (a segment run works out the residence values).
    const auto itf = [&](db::Connection& on, const std::string& tag) {
        runOn = &on;
        conn.Execute("DELETE FROM IR8AR WHERE USERID = 'PAYROLL1'");  // the run's build writes them anew
        return Written(fs::path(Run("", {}, tag).ir8aFile).parent_path().string());
    };
    const std::map<std::string, std::string> itfFiles = itf(conn, "many");
    ASSERT_TRUE(itfFiles.count("IR8A.TXT") && itfFiles.count("APP8A.TXT"));
    EXPECT_EQ(itf(one, "one"), itfFiles);

    const auto segment = [&](db::Connection& on, const std::string& tag) {
        runOn = &on;
        conn.Execute("DELETE FROM IR8AR WHERE USERID = 'PAYROLL1'");
        return SegmentFiles(tag, true);
    };
    const std::map<std::string, std::string> segmentFiles = segment(conn, "many");
    ASSERT_TRUE(segmentFiles.count("IR8A.txt"));
    EXPECT_EQ(segment(one, "one"), segmentFiles);
}

// With an ad-hoc selection of three of the main company's employees in
// force, a run for the sub-company files the sub-company's staff: its build
// leaves the selection out (the company's pay decides), and so does the
// writers' list. The main company's run keeps to the selection.
TEST_F(ItfDemo, ASubCompanysRunFilesItsStaffWhateverTheSelection)
{
    state.ActiveQueryCode = "ADHOC";
    state.QueryFilterSql = " and (EMPLOYEE.EMP_NO IN ('E0001','E0002','E0003'))";
    const submission::IncomeTaxFormatOptions sub = Run("DEMOSVC");
    // The sub-company's staff of the year, as its build found them.
    const std::vector<std::string> staff =
        Column("SELECT DISTINCT EMPCODE FROM IR8AR WHERE USERID = 'PAYROLL1' AND TYPE = 'C' ORDER BY EMPCODE");
    ASSERT_EQ(staff, (std::vector<std::string>{"E0020", "E0033", "E0035", "E0047"}));
    const std::vector<std::string> subRecords = Records(ReadFile(sub.ir8aFile));
    EXPECT_EQ(subRecords.size(), staff.size() + 2);  // header, one detail each, trailer
    std::set<std::string> filed;
    for (const std::string& l : subRecords)
        if (l[0] == '1') filed.insert(EmployeeOf(Trim(At(l, 3, 12))));
    EXPECT_EQ(filed, (std::set<std::string>(staff.begin(), staff.end())));

    const submission::IncomeTaxFormatOptions main = Run("");
    EXPECT_EQ(Records(ReadFile(main.ir8aFile)).size(), 3u + 2);
}

// A build that made work rows whose employees the writers' list does not
// hold (here the user's service rows went between the build and the files)
// would file a header and a trailer only: the run fails and says why.
TEST_F(ItfDemo, AnEmptyListAfterABuildWithWorkRowsFails)
{
    const std::string out = dir.folder() + "/empty";
    fs::create_directories(out);
    submission::IncomeTaxFormatOptions o;
    o.ir8aFile = out + "/IR8A.TXT";
    o.ir8sFile = out + "/IR8S.TXT";
    o.appendix8aFile = out + "/APP8A.TXT";
    o.appendix8bBase = out + "/APP8B.TXT";
    state.SubCompanyCode = "DEMOSVC";
    testing_run::RecordingReporter reporter;
    submission::IncomeTaxFormatRun run(conn, state, o, reporter);
    run.SetBuildStep([this](computation::TDataModule3& dm, const computation::BuildOptions& b) {
        const auto result = dm.GenerateIR8A(b).result;
        db::Connection other;  // another session at work on the same company
        testing_db::Connect(other, dir.path() + "/DEMO", false);
        other.ExecuteScript("DELETE FROM EMPSERV WHERE USERID = 'PAYROLL1'");
        return result;
    });
    const submission::IncomeTaxFormatOutcome r = run.GenerateTextFiles();
    EXPECT_EQ(r.outcome, run::Result::Failed);
    const std::string why = "The IR8A build made work rows for 4 employees, but none of them is in the employee "
                            "list of the files: no submission file was written.";
    EXPECT_NE(std::find(reporter.Texts().begin(), reporter.Texts().end(), why), reporter.Texts().end());
    EXPECT_EQ(r.message.rfind("The run failed: no submission file was kept.", 0), 0u) << r.message;
    EXPECT_EQ(r.message.find("COMPLETED"), std::string::npos);
    EXPECT_FALSE(fs::exists(o.ir8aFile));
}

}  // namespace
