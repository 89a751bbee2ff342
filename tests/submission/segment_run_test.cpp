// The Crimson Logic Format run on the small fixture company: the files byte
// for byte against golden files, every line checked against the layout
// tables of the format, trailers parsed back, and the run's ends (stopped,
// validation messages, a failure, too many employees) each keeping no file
// and saying so. One test has a second connection writing while the run goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "computation/data_module3.h"
#include "computation/data_module4.h"
#include "platform/db/query.h"
#include "shell/data_root.h"
#include "submission/error_log.h"
#include "submission/list_cuts.h"
#include "submission/record_lookups.h"
#include "submission/segment_data.h"
#include "submission/writer_employees.h"
#include "submission/segment_run.h"
#include "tests/support/commit_while_readers_begin.h"
#include "tests/support/itf_fixture.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/segment_values.h"

namespace {

using segment_test::B;

namespace fs = std::filesystem;
using itf_test::Col;
using itf_test::D;
using itf_test::Insert;
using itf_test::M;
using itf_test::ReadFile;
using itf_test::Records;
using itf_test::T;
using submission::crimson::ReadListedEmployees;
using submission::crimson::ReadSegmentRunData;
using submission::crimson::SegmentEmployee;
using submission::crimson::SegmentEmployeeList;
using submission::crimson::SegmentReadChoices;
using submission::crimson::SegmentRunData;
using submission::crimson::CrimsonLogicOptions;
using submission::crimson::CrimsonLogicOutcome;
using submission::crimson::CrimsonLogicRun;

fs::path GoldenPath(const std::string& name)
{
    return fs::path(YEAREND_TEST_SOURCE_DIR) / "submission" / "golden" / "segment" / name;
}

// With SEGMENT_UPDATE_GOLDEN set the file is written first: how the golden
// files were made, before each line was checked against the tables (below)
// and by hand.
std::string Golden(const std::string& name, const std::string& actual)
{
    if (std::getenv("SEGMENT_UPDATE_GOLDEN")) {
        fs::create_directories(GoldenPath(name).parent_path());
        std::ofstream(GoldenPath(name), std::ios::binary) << actual;
    }
    return ReadFile(GoldenPath(name).string());
}

// ---------------------------------------------------------------- the layout tables

// A line kind of the format: what it begins with and how long it is.
struct Kind {
    std::string start;
    std::size_t length;
};

std::vector<Kind> HeaderKinds(bool supplement)
{
    return {{"UNB" + B(153), 162}, {"UNH" + B(16) + "IREERN011", 28}, {"BGM  938", 8}, {"RFF  AWJ0 ", 10},
            {"RFF  AWK", 10},      {"RFF  AWL08", 10},                {"RFF  AWM", 10}, {"RFF  AWZ", 10},
            {supplement ? "DTM  4412012    602" : "DTM  4412013    602", 19},
            {"DTM  416", 19},      {"NAD  SE ", 409},                 {"COM  ", 25}};
}

// The 58 lines of an employee (identity of 3 to 5 characters written unpadded
// in AWM and AWO: the fixture's are one and three characters long).
std::vector<Kind> GroupKinds(bool supplement)
{
    std::vector<Kind> k = {{"LIN  ", 9},      {"RFF  AWJ1  ", 11}, {"RFF  AWM", 11}, {"RFF  AWO", 11},
                           {"RFF  AWP", 11},  {"RFF  AWQ", 11},    {"RFF  AWR", 11}, {"RFF  AWS", 11},
                           {"RFF  AWT", 11},  {"RFF  AWU", 11},    {"RFF  AWV", 11},
                           {"RFF  AWW", supplement ? 9u : 11u},    {"RFF  AWX", 11}, {"RFF  AWB", 11},
                           {"RFF  AWC", 11},  {"RFF  AWD", 11},    {"RFF  AWE", 11}, {"NAD  PE ", 595}};
    for (const char* q : {"128", "367", "368", "67 ", "776", "369", "340", "275", "265", "341", "342", "343", "344",
                          "345", "346", "347", "348", "349", "350", "351", "352", "366", "370", "371", "372", "373",
                          "374"})
        k.push_back({std::string("MOA  ") + q, 21});
    for (const char* q : {"329", "155", "156", "157", "158", "159", "160", "161", "162", "163", "164"})
        k.push_back({std::string("DTM  ") + q, 16});
    k.push_back({"FTX  AEV", supplement ? 68u : 94u});
    k.push_back({"FTX  AEW" + B(26), 94});
    return k;
}

std::vector<Kind> TrailerKinds()
{
    std::vector<Kind> k = {{"RFF  AWJ2     ", 14}, {"RFF  AWY", 14}};
    for (int q = 353; q <= 364; ++q) k.push_back({"MOA  " + std::to_string(q), 21});
    k.push_back({"RES  ZZ", 7});
    return k;
}

// Checks every line of an IREERN file against the tables; returns the lines.
std::vector<std::string> ExpectIreernLayout(const std::string& bytes, int employees, bool supplement)
{
    const std::vector<std::string> lines = Records(bytes);
    std::vector<Kind> all = HeaderKinds(supplement);
    for (int e = 0; e < employees; ++e)
        for (const Kind& k : GroupKinds(supplement)) all.push_back(k);
    for (const Kind& k : TrailerKinds()) all.push_back(k);
    EXPECT_EQ(lines.size(), all.size());
    for (std::size_t i = 0; i < lines.size() && i < all.size(); ++i) {
        EXPECT_EQ(lines[i].substr(0, all[i].start.size()), all[i].start) << "line " << i + 1;
        EXPECT_EQ(lines[i].size(), all[i].length) << "line " << i + 1 << ": " << lines[i];
    }
    return lines;
}

// The twelve trailer totals against the sums of the amount lines, parsed back.
void ExpectTrailerSumsTheGroups(const std::vector<std::string>& lines)
{
    // Which detail qualifier each trailer total sums.
    const std::map<std::string, std::string> totalOf = {
        {"128", "353"}, {"776", "354"}, {"369", "355"}, {"340", "356"}, {"275", "357"}, {"367", "358"},
        {"368", "359"}, {"67 ", "360"}, {"366", "361"}, {"370", "362"}, {"371", "363"}, {"372", "364"}};
    std::map<std::string, long long> sums;
    int groups = 0;
    std::map<std::string, long long> trailer;
    bool inTrailer = false;
    for (const std::string& l : lines) {
        if (l.rfind("RFF  AWJ2", 0) == 0) inTrailer = true;
        if (l.rfind("LIN  ", 0) == 0) ++groups;
        if (l.rfind("MOA  ", 0) != 0) continue;
        const std::string q = l.substr(5, 3);
        const std::string amount = l.substr(8);
        ASSERT_EQ(amount.size(), 13u);
        const long long v = std::stoll(amount);
        if (inTrailer) trailer[q] = v;
        else if (totalOf.count(q)) sums[totalOf.at(q)] += v;
    }
    for (const auto& [detail, total] : totalOf) EXPECT_EQ(trailer[total], sums[total]) << "MOA " << total;
    const std::string count = lines[lines.size() - 14].substr(8);
    EXPECT_EQ(std::stoi(count), groups);
}

// ---------------------------------------------------------------- the fixture

class SegmentRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_db::Connect(conn, dir.path());
        itf_test::WriteCompany(conn);
        // A work permit number the format takes: nine characters with a blank second.
        conn.Execute("UPDATE EMPLOYEE SET EMP_PASS_AC_NO = '0 1234567' WHERE EMP_NO = 'E03'");
        state = itf_test::State();
        state.ActiveCompanyCode = "HTL";
        out = dir.folder() + "/out";
        fs::create_directory(out);
        installed.emplace(boxes);
    }
    void TearDown() override
    {
        installed.reset();
    }

    CrimsonLogicOptions Options() const
    {
        CrimsonLogicOptions o;
        o.ir8aFile = Out("HTL_CS_IR8A.txt");
        o.ir8sFile = Out("HTL_CS_IR8S.txt");
        o.appendix8aFile = Out("HTL_CS_App8A.txt");
        o.supplementFile = Out("HTL_CS_IR8ASUP.txt");
        o.appendix8bFile = Out("HTL_CS_APP8B.txt");
        o.writeSupplement = true;
        o.today = itf_test::kRunDay;
        return o;
    }

    // A run with the fixture's work rows as they are.
    CrimsonLogicOutcome Run(const CrimsonLogicOptions& o, run::Reporter& reporter,
                            CrimsonLogicRun::BuildStep build = nullptr)
    {
        CrimsonLogicRun r(conn, state, o, reporter);
        r.SetBuildStep(build ? build : [](const computation::BuildOptions&) {
            return run::Result::Completed;
        });
        return r.GenerateCrimsonFiles();
    }
    CrimsonLogicOutcome Run(const CrimsonLogicOptions& o) { return Run(o, reporter); }

    std::string Out(const std::string& name) const { return out + "/" + name; }
    std::vector<std::string> FilesLeft() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(out)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::vector<std::string> LogOf(const std::string& user)
    {
        db::Query q(conn);
        q.SetSql("SELECT MSG FROM ERRORLOG WHERE USERID = :U ORDER BY MSG");
        q.ParamByName("U").SetAsString(user);
        std::vector<std::string> m;
        for (q.Open(); !q.Eof(); q.Next()) m.push_back(q.Fields(0).AsString());
        return m;
    }
    void Write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

    testing_db::TempDb dir;
    std::string out;
    db::Connection conn;
    shell::TSignInState state;
    ui::ScriptedDialogs boxes;
    std::optional<ui::ScopedDialogs> installed;
    testing_run::RecordingReporter reporter;
};

// ---------------------------------------------------------------- the files

TEST_F(SegmentRun, TheFixtureCompanyGivesTheGoldenFilesLineByLineAsTheTablesLayThemOut)
{
    const CrimsonLogicOutcome r = Run(Options());
    ASSERT_EQ(r.outcome, run::Result::Completed) << (r.errorListing.empty() ? r.message : r.errorListing.front());

    const std::string ir8a = ReadFile(Options().ir8aFile);
    const std::string supp = ReadFile(Options().supplementFile);
    EXPECT_EQ(ir8a, Golden("ir8a.txt", ir8a));
    EXPECT_EQ(supp, Golden("supplement.txt", supp));

    // E01 to E04 have a current-year row; E01 and E05 a supplementary bonus.
    const std::vector<std::string> a = ExpectIreernLayout(ir8a, 4, false);
    const std::vector<std::string> s = ExpectIreernLayout(supp, 2, true);
    ExpectTrailerSumsTheGroups(a);
    ExpectTrailerSumsTheGroups(s);
    EXPECT_EQ(r.Employees("IR8A"), 4);
    EXPECT_EQ(r.Employees("IR8A Supplement"), 2);
    EXPECT_EQ(r.counts.ir8a, "Total IR8A Employee Count : 4");
    EXPECT_EQ(r.counts.supplement, "Total IR8A Supplement Employee Count : 2");
    // E01's refund gives an IR8S group, E02's value in kind an Appendix 8A
    // group; there are no shares, so no Appendix 8B file.
    EXPECT_EQ(r.written, (std::vector<std::string>{Options().ir8aFile, Options().ir8sFile, Options().appendix8aFile,
                                                   Options().supplementFile}));
    EXPECT_EQ(r.status, "All files have been generated successfully.");
    EXPECT_EQ(r.message, "-- COMPLETED PROCESS --\n\nEmployer: Harbourline Trading Pte Ltd (HTL), tax reference "
                         "199912345K\nSelection: all employees of user U1\nIR8A: 4 employees, " + Options().ir8aFile +
                         "\nIR8S: 1 employee, " + Options().ir8sFile + "\nAppendix 8A: 1 employee, " +
                         Options().appendix8aFile + "\nIR8A Supplement: 2 employees, " + Options().supplementFile);
    EXPECT_TRUE(boxes.texts().empty());
    EXPECT_TRUE(LogOf(itf_test::kUser).empty());

    // Fields that come from what the run reads, worked out by hand from the
    // fixture: the line of the group and its content.
    const int g = 12;  // the first group's first line (after 12 header lines)
    auto group = [&](int n, int line) { return a[static_cast<std::size_t>(g + 58 * (n - 1) + line - 1)]; };
    EXPECT_EQ(group(1, 3), "RFF  AWM1  ");           // E01: NRIC beats his FIN
    EXPECT_EQ(group(1, 4), "RFF  AWO301");           // SG
    EXPECT_EQ(group(1, 17), "RFF  AWE1  ");          // bank 7171
    EXPECT_EQ(group(1, 12), "RFF  AWWN  ");          // refund row, but no pay history in the fixture
    EXPECT_EQ(group(1, 19), "MOA  128" + std::string("71200") + B(8));  // 60000 + 10000 + 1200 + 0
    EXPECT_EQ(group(1, 51), "DTM  15920130101");     // commission from January
    EXPECT_EQ(group(1, 52), "DTM  16020130228");     // to the end of February
    EXPECT_EQ(group(1, 53), "DTM  16120131129");     // the year's bonus declaration
    EXPECT_EQ(group(2, 3), "RFF  AWM2  ");           // E02: a FIN typed in lower case
    EXPECT_EQ(group(2, 14), "RFF  AWBF  ");          // overseas address
    EXPECT_EQ(group(2, 18).substr(586), B(6) + "503");  // no postal code, Malaysia's code
    EXPECT_EQ(group(2, 24), "MOA  369-500" + B(9));  // the negative bonus
    EXPECT_EQ(group(2, 47), "DTM  15520130315");     // hired in the year
    EXPECT_EQ(group(3, 11), "RFF  AWVY  ");          // E03: hired 1965, left in 2013
    EXPECT_EQ(group(3, 16), "RFF  AWDY  ");          // retrenchment approved
    EXPECT_EQ(group(3, 18).substr(119, 30), "BLK 45 WOODLANDS INDUSTRIAL " + B(2));  // broken at a blank
    EXPECT_EQ(group(3, 48), "DTM  15620130831");
    EXPECT_EQ(group(3, 55), "DTM  16320130815");
    EXPECT_EQ(group(4, 3), "RFF  AWM6  ");           // E04: passport only
    EXPECT_EQ(group(4, 18).substr(8, 12), "K1234567/A  ");
    EXPECT_EQ(group(4, 49), "DTM  15720130201");     // the hire date of his link row
    EXPECT_EQ(group(4, 54), "DTM  16220130426");     // the director's fee approval

    // The Supplementary file: the year before's dates and the "L" row's bonus.
    auto sgroup = [&](int n, int line) { return s[static_cast<std::size_t>(g + 58 * (n - 1) + line - 1)]; };
    EXPECT_EQ(sgroup(1, 19), "MOA  1282500" + B(9));
    EXPECT_EQ(sgroup(1, 21), "MOA  368500" + B(10));
    EXPECT_EQ(sgroup(1, 47), "DTM  15520120101");
    EXPECT_EQ(sgroup(1, 48), "DTM  15620121231");
    EXPECT_EQ(sgroup(1, 53), "DTM  16120121231");
    EXPECT_EQ(sgroup(2, 49), "DTM  15720120101");    // E05 hired in January 2012
}

TEST_F(SegmentRun, AnEmptyRunWritesTheEnvelopeOfTwentySevenLines)
{
    conn.Execute("DELETE FROM IR8AR WHERE USERID = 'U1'");
    const CrimsonLogicOutcome r = Run(Options());
    ASSERT_EQ(r.outcome, run::Result::Completed) << r.message;
    EXPECT_EQ(r.employees, 0);
    const std::string ir8a = ReadFile(Options().ir8aFile);
    EXPECT_EQ(ir8a, Golden("empty_ir8a.txt", ir8a));
    const std::vector<std::string> lines = ExpectIreernLayout(ir8a, 0, false);
    EXPECT_EQ(lines.size(), 27u);
    EXPECT_EQ(lines[13], "RFF  AWY0     ");
    for (std::size_t i = 14; i < 26; ++i) EXPECT_EQ(lines[i].substr(8), "0" + B(12));
    ExpectIreernLayout(ReadFile(Options().supplementFile), 0, true);
    EXPECT_EQ(r.counts.ir8a, "Total IR8A Employee Count : 0");
}

TEST_F(SegmentRun, TheBatchAndTheFundReachTheirLines)
{
    CrimsonLogicOptions o = Options();
    o.batch = "A";
    o.fundName = "Designated Pension/Provident Fund";
    ASSERT_EQ(Run(o).outcome, run::Result::Completed);
    for (const std::string* name : {&o.ir8aFile, &o.supplementFile}) {
        const std::vector<std::string> lines = Records(ReadFile(*name));
        EXPECT_EQ(lines[7], "RFF  AWZA ");
        // E01's CPF names the fund chosen, upper-cased with the line.
        EXPECT_EQ(lines[12 + 57], "FTX  AEW" + B(26) + "DESIGNATED PENSION/PROVIDENT FUND" + B(27));
    }
}

// "zero values": the option reaches the build, which negates the work rows'
// amounts, and the run then reads no employee's additional record: E03's
// approved retrenchment (an additional record's) is not filed.
TEST_F(SegmentRun, TheZeroValuesOptionReachesTheBuildAndLeavesTheAdditionalRecords)
{
    for (const bool zero : {false, true}) {
        SCOPED_TRACE(zero ? "zero values" : "as they are");
        CrimsonLogicOptions o = Options();
        o.zeroSubmission = zero;
        bool negated = !zero;
        const CrimsonLogicOutcome r = Run(o, reporter, [&negated](const computation::BuildOptions& b) {
            negated = b.ZeroSubmission;
            return run::Result::Completed;
        });
        ASSERT_EQ(r.outcome, run::Result::Completed);
        EXPECT_EQ(negated, zero);
        const std::vector<std::string> a = Records(ReadFile(o.ir8aFile));
        EXPECT_EQ(a[12 + 58 * 2 + 16 - 1], zero ? "RFF  AWDN  " : "RFF  AWDY  ");
    }
}

TEST_F(SegmentRun, WithoutTheOptionNoSupplementaryFileIsWrittenAndAnOldOneStays)
{
    CrimsonLogicOptions o = Options();
    o.writeSupplement = false;
    Write(o.supplementFile, "an earlier run's file");
    const CrimsonLogicOutcome r = Run(o);
    ASSERT_EQ(r.outcome, run::Result::Completed);
    EXPECT_EQ(ReadFile(o.supplementFile), "an earlier run's file");
    EXPECT_EQ(r.counts.supplement, "");
    EXPECT_EQ(r.written, (std::vector<std::string>{o.ir8aFile, o.ir8sFile, o.appendix8aFile}));
}

// ---------------------------------------------------------------- IR8S, Appendix 8A and 8B

// The IR8S, Appendix 8A and Appendix 8B lines of a file, by the tables: the
// header's line count, each group's lines and length, the closing lines.
std::vector<std::string> ExpectLayout(const std::string& bytes, std::size_t header, std::size_t group,
                                      const std::vector<Kind>& groupKinds, int groups, std::size_t closing)
{
    const std::vector<std::string> lines = Records(bytes);
    EXPECT_EQ(lines.size(), header + group * static_cast<std::size_t>(groups) + closing);
    for (int g = 0; g < groups; ++g)
        for (std::size_t i = 0; i < groupKinds.size() && header + g * group + i < lines.size(); ++i) {
            const std::string& l = lines[header + g * group + i];
            const Kind& k = groupKinds[i];
            EXPECT_EQ(l.substr(0, k.start.size()), k.start) << "group " << g + 1 << " line " << i + 1;
            if (k.length) { EXPECT_EQ(l.size(), k.length) << "group " << g + 1 << " line " << i + 1 << ": " << l; }
        }
    EXPECT_EQ(lines.back(), "RES  ZZ");
    return lines;
}

std::vector<Kind> Ir8sGroupKinds()
{
    std::vector<Kind> k = {{"LIN  ", 9},       {"RFF  AWJ1  ", 11}, {"RFF  AWM", 11}, {"RFF  AYA", 11},
                           {"RFF  AYB", 11},   {"RFF  AYD", 11},    {"RFF  AYE", 11}, {"NAD  PE ", 304}};
    for (const char* m : {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC", "TTL"}) {
        k.push_back({std::string("LIN  ") + m, 8});
        for (const char* q : {"400", "401", "402", "404", "405", "406"}) k.push_back({std::string("MOA  ") + q, 15});
    }
    k.push_back({"DTM  500", 19});
    k.push_back({"DTM  501", 19});
    k.push_back({"MOA  408", 15});
    k.push_back({"MOA  409", 15});
    k.push_back({"RFF  AWJ3", 9});
    for (int g = 0; g < 3; ++g) {
        for (const char* q : {"410", "411", "412", "413", "414"}) k.push_back({std::string("MOA  ") + q, 15});
        for (const char* q : {"502", "503", "504", "505", "506"}) k.push_back({std::string("DTM  ") + q, 19});
    }
    return k;
}

std::vector<Kind> Appendix8AGroupKinds()
{
    std::vector<Kind> k = {{"LIN  ", 9}, {"RFF  AWJ1  ", 11}, {"RFF  AWM", 11}, {"RFF  AYA", 11}, {"NAD  PE ", 304}};
    for (const char* q : {"500", "501", "502", "503", "504", "505", "506", "507", "508", "509", "510", "511", "512",
                          "513", "514", "515", "516", "539"})
        k.push_back({std::string("MOA  ") + q, 19});
    for (const char* q : {"300", "301", "302", "303", "329"}) k.push_back({std::string("QTY  ") + q, 11});
    k.push_back({"DTM  600", 19});
    k.push_back({"DTM  601", 19});
    for (int q = 517; q <= 538; ++q) k.push_back({"MOA  " + std::to_string(q), 17});
    for (int q = 304; q <= 328; ++q) {
        const bool days = q == 322 || q == 324 || q == 326 || q == 328;
        k.push_back({"QTY  " + std::to_string(q), days ? 11u : 9u});
    }
    return k;
}

// The fixture with what only these three files read: E01's CPF records of
// the year (his refund puts him in the IR8S file), E04's overseas posting,
// E02's flat and its furniture, and share rows of E04 and of E05 (who has no
// current-year work row and so stays out of the Appendix 8B file).
class SegmentRunAllFiles : public SegmentRun {
protected:
    void SetUp() override
    {
        SegmentRun::SetUp();
        auto ytd = [this](const char* emp, const char* period, std::initializer_list<Col> cols) {
            db::Table t(conn, "YTDEMPL");
            t.Open();
            t.Append();
            t.FieldByName("EMPCODE").SetAsString(emp);
            t.FieldByName("PERIOD").SetAsString(period);
            t.FieldByName("CYCLE").SetAsString("E");
            for (const auto& [name, value] : cols) t.FieldByName(name).SetValue(value);
            t.Post();
        };
        ytd("E01", "201301", {{"CPFOWWAGE", M("5000.75")}, {"OWCPFEMPER", M("850.10")}, {"OWCPFEMPEE", M("1000.15")}});
        ytd("E01", "201302", {{"CPFOWWAGE", M("-10.40")}});  // a correction: written as its absolute value
        ytd("E01", "201312", {{"CPFOWWAGE", M("5000")}, {"CPFAWWAGE", M("10000.60")}, {"AWCPFEMPER", M("1700")},
                              {"AWCPFEMPEE", M("2000.99")}});
        conn.Execute("UPDATE IRDX8A SET OVERSEA_FROM = '2013-04-01', OVERSEA_TO = '2013-06-30', "
                     "OVERSEA_CONTRIBUTE = 'F' WHERE EMPCODE = 'E04'");
        Insert(conn, "IRDX8A", {{"EMPCODE", T("E02")}, {"YEAR", T("2013")}, {"REC_ID", T("O")},
                                {"RESIDENCE_VALUE", M("1200.99")}, {"ADDR1", T("8 Marina View")},
                                {"ADDR2", T("#35-02")}, {"POSTAL", T("018960")}, {"QHQ_STATUS", T("N")},
                                {"OCCP_FROM", D(2013, 3, 15)}, {"OCCP_TO", D(2013, 12, 31)}, {"NO_OF_DAY", M("292")},
                                {"AV/RENT_EMPLOYER", M("36000")}, {"PUBLICUTILITIES", M("300.50")},
                                {"FREE_HOLIDAY", M("100.70")}, {"FREE_HOLIDAY1", M("100.70")}});
        Insert(conn, "IR8AREC", {{"EMPCODE", T("E02")}, {"YEAR", T("2013")}, {"REC_ID", T("O")},
                                 {"CODE", T("B-1")}, {"UNIT", M("2")}, {"TOTAL", M("240.40")}});
        auto share = [this](const char* emp, const char* type, const char* shareType, core::Date granted,
                            const char* qty, const char* nqte, const char* sog) {
            Insert(conn, "APPD8B",
                   {{"EMP_NO", T(emp)}, {"YEAR", T("2013")}, {"GRPID", db::Value::Int(1)}, {"TYPE", T(type)},
                    {"RCB_NO", T("199912345K")}, {"COMPY_NAME", T("Harbourline Holdings Limited")},
                    {"SHARE_TYPE", T(shareType)}, {"DATE_SOG", db::Value::OfDate(granted)},
                    {"DATE_ESO", D(2013, 6, 14)}, {"PRICE_SO", M("1.20")}, {"MKT_VAL_SOG", M("1.20")},
                    {"MKT_VAL_ESO", M("1.85")}, {"NUM_SHARE_ACQ", db::Value::Real(std::stod(qty))},
                    {"GROSS_NQTE", M(nqte)}, {"GROSS_SOG", M(sog)}});
        };
        share("E04", "A_ESOP", "ESOP", core::Date::FromYmd(2010, 5, 3), "20000", "13000", "13000");
        share("E04", "D_ERIS", "ESOP", core::Date::FromYmd(2011, 2, 1), "500.5", "250", "325.25");
        share("E05", "A_ESOP", "ESOP", core::Date::FromYmd(2012, 1, 9), "1000", "650", "650");
    }
};

TEST_F(SegmentRunAllFiles, TheIr8sAppendix8aAnd8bFilesAsTheTablesLayThemOut)
{
    const CrimsonLogicOutcome r = Run(Options());
    ASSERT_EQ(r.outcome, run::Result::Completed) << (r.errorListing.empty() ? r.message : r.errorListing.front());
    const std::string ir8s = ReadFile(Options().ir8sFile);
    const std::string a8a = ReadFile(Options().appendix8aFile);
    const std::string a8b = ReadFile(Options().appendix8bFile);
    EXPECT_EQ(ir8s, Golden("ir8s.txt", ir8s));
    EXPECT_EQ(a8a, Golden("app8a.txt", a8a));
    EXPECT_EQ(a8b, Golden("app8b.txt", a8b));
    EXPECT_EQ(r.counts.ir8s, "Total IR8S Employee Count : 2");
    EXPECT_EQ(r.counts.appendix8a, "Total AP8A Employee Count : 1");
    EXPECT_EQ(r.counts.appendix8b, "Total IR8AB Employee Count : 1");

    // IR8S: 11 header lines, 134 a group (E01 for his refund, E04 for his
    // posting abroad without pay in the year), the closing line.
    const std::vector<std::string> s = ExpectLayout(ir8s, 11, 134, Ir8sGroupKinds(), 2, 1);
    auto e01 = [&s](int line) { return s[static_cast<std::size_t>(11 + line - 1)]; };
    EXPECT_EQ(e01(10), "MOA  4005000   ");  // January, 5000.75 cut
    EXPECT_EQ(e01(11), "MOA  401850    ");
    EXPECT_EQ(e01(17), "MOA  40010     ");  // February's correction of -10.40, without its sign
    EXPECT_EQ(e01(90), "MOA  40410000  ");  // December's additional wages
    EXPECT_EQ(e01(94), "MOA  40010010  ");  // 5000 + 10 + 5000
    EXPECT_EQ(e01(99), "MOA  4062000   ");
    // His refund row (100 and 80, interest 1.50 and 1.20 rounded), then two empty groups.
    EXPECT_EQ(e01(105), "MOA  4100      ");
    EXPECT_EQ(e01(106), "MOA  411100    ");
    EXPECT_EQ(e01(107), "MOA  4122      ");
    EXPECT_EQ(e01(108), "MOA  41380     ");
    EXPECT_EQ(e01(109), "MOA  4141      ");
    EXPECT_EQ(e01(115), "MOA  4100000000");
    EXPECT_EQ(e01(134), "DTM  506" + B(8) + "102");
    auto e04 = [&s](int line) { return s[static_cast<std::size_t>(11 + 134 + line - 1)]; };
    EXPECT_EQ(e04(3), "RFF  AWM6  ");
    EXPECT_EQ(e04(4), "RFF  AYAN  ");
    EXPECT_EQ(e04(100), "DTM  50020130401102");
    EXPECT_EQ(e04(101), "DTM  50120130630102");
    EXPECT_EQ(e04(102), "MOA  4080      ");  // his excess CPF writes his pay in lieu, of zero
    for (int m = 0; m < 13; ++m) EXPECT_EQ(e04(10 + 7 * m), "MOA  4000      ");  // no CPF records

    // Appendix 8A: E02 alone (the only current-year row with a value in kind).
    const std::vector<std::string> a = ExpectLayout(a8a, 11, 77, Appendix8AGroupKinds(), 1, 1);
    auto e02 = [&a](int line) { return a[static_cast<std::size_t>(11 + line - 1)]; };
    EXPECT_EQ(e02(5).substr(49, 30), "8 MARINA VIEW,#35-02,,018960" + B(2));
    EXPECT_EQ(e02(6), "MOA  5001200       ");
    EXPECT_EQ(e02(7), "MOA  50136000      ");
    EXPECT_EQ(e02(9), "MOA  503540        ");  // B-1 240 + utilities 300
    EXPECT_EQ(e02(14), "MOA  508201        ");  // 100.70 + 100.70, cut
    // 1200.99 + 240 + 300 + 100 + 100 = 1940.99
    EXPECT_EQ(e02(21), "MOA  5151940       ");
    EXPECT_EQ(e02(24), "QTY  300292");
    EXPECT_EQ(e02(53), "QTY  3042");

    // Appendix 8B: 13 header lines; E04's group (34 + 13 for his ESOP + 14 for
    // his ERIS row); the trailer's 25 lines and the closing line.
    const std::vector<std::string> b = Records(a8b);
    ASSERT_EQ(b.size(), 13u + 34 + 13 + 14 + 26);
    EXPECT_EQ(b[13], "LIN  1     LN1");
    EXPECT_EQ(b[b.size() - 25], "RFF  AWX1     ");
    EXPECT_EQ(b[b.size() - 15], "MOA  719" + std::string("13000.00") + B(7));   // sum 351
    EXPECT_EQ(b[b.size() - 14], "MOA  720" + std::string("13000.00") + B(7));   // sum 352
    EXPECT_EQ(b[b.size() - 7], "MOA  727" + std::string("13325.25") + B(7));    // 602: 13000 + 325.25
    EXPECT_EQ(b[b.size() - 3], "MOA  731" + std::string("250.00") + B(9));      // sum 347
    EXPECT_EQ(b[b.size() - 2], "MOA  732" + std::string("325.25") + B(9));      // sum 348
}

TEST_F(SegmentRunAllFiles, AMessageWithoutEmployeesLeavesNoFileAndRemovesAnEarlierOne)
{
    // Nobody needs an IR8S, nobody has a value in kind, nobody has shares.
    conn.Execute("DELETE FROM IRREFUND");
    conn.Execute("UPDATE IRDX8A SET OVERSEA_FROM = NULL");
    conn.Execute("UPDATE IR8AR SET VALUEINKIND = 0");
    conn.Execute("DELETE FROM APPD8B");
    const CrimsonLogicOptions o = Options();
    for (const std::string* name : {&o.ir8sFile, &o.appendix8aFile, &o.appendix8bFile}) Write(*name, "an earlier run's file");
    const CrimsonLogicOutcome r = Run(o);
    ASSERT_EQ(r.outcome, run::Result::Completed) << r.message;
    EXPECT_EQ(FilesLeft(), (std::vector<std::string>{"HTL_CS_IR8A.txt", "HTL_CS_IR8ASUP.txt"}));
    EXPECT_EQ(r.counts.ir8s, "Total IR8S Employee Count : 0");
    EXPECT_EQ(r.counts.appendix8a, "");  // the caption keeps what it showed
    EXPECT_EQ(r.counts.appendix8b, "");
}

TEST_F(SegmentRunAllFiles, SharesOfEmployeesWithoutACurrentYearRowGiveAFileWithoutGroups)
{
    conn.Execute("DELETE FROM APPD8B WHERE EMP_NO = 'E04'");
    const CrimsonLogicOutcome r = Run(Options());
    ASSERT_EQ(r.outcome, run::Result::Completed) << r.message;
    const std::vector<std::string> b = Records(ReadFile(Options().appendix8bFile));
    ASSERT_EQ(b.size(), 13u + 26);
    EXPECT_EQ(b[14], "RFF  AWX0     ");
    for (std::size_t i = 15; i < 38; ++i) EXPECT_EQ(b[i].substr(8), "0.00" + B(11)) << b[i];
}

// ---------------------------------------------------------------- the run's ends

TEST_F(SegmentRun, ValidationMessagesLeaveNoFileOfTheFiveNamesAndFillOnlyTheUsersLog)
{
    conn.Execute("UPDATE EMPLOYEE SET DOB = NULL, SEX = NULL WHERE EMP_NO = 'E02'");
    Insert(conn, "ERRORLOG", {{"USERID", T("U1")}, {"MSG", T("a message of U1's last run")}});
    Insert(conn, "ERRORLOG", {{"USERID", T("U2")}, {"MSG", T("U2's own message")}});
    const CrimsonLogicOptions o = Options();
    for (const std::string* name : {&o.ir8aFile, &o.ir8sFile, &o.appendix8aFile, &o.supplementFile, &o.appendix8bFile})
        Write(*name, "an earlier run's file");

    const CrimsonLogicOutcome r = Run(o);
    EXPECT_EQ(r.outcome, run::Result::ErrorsLogged);
    EXPECT_TRUE(FilesLeft().empty());
    EXPECT_TRUE(r.written.empty());
    EXPECT_EQ(r.message.rfind("There are validation errors reported. Please resolve the problem to output the "
                              "submission!\nNo submission file was kept.", 0), 0u) << r.message;
    // Each line names the file it was met in.
    const std::vector<std::string> expected = {"HTL_CS_IR8A.txt: Employee No E02 Sex cannot be blank !",
                                               "HTL_CS_IR8A.txt: Employee E02 DOB cannot be blank!"};
    EXPECT_EQ(r.errorListing, expected);
    EXPECT_EQ(LogOf("U1"), (std::vector<std::string>{"HTL_CS_IR8A.txt: Employee E02 DOB cannot be blank!",
                                                     "HTL_CS_IR8A.txt: Employee No E02 Sex cannot be blank !"}));
    EXPECT_EQ(LogOf("U2"), std::vector<std::string>{"U2's own message"});
}

TEST_F(SegmentRun, AStopConfirmedAtAnyEmployeeKeepsNoFileAndSaysSo)
{
    const CrimsonLogicOptions o = Options();
    Write(o.ir8aFile, "an earlier run's file");
    // The list holds E01 to E05: steps 1-5 are the IR8A file's, 6-10 the Supplementary file's.
    for (int at : {1, 5, 6, 10}) {
        SCOPED_TRACE("stopped at step " + std::to_string(at));
        testing_run::RecordingReporter stopper;
        stopper.StopAtStep(at);
        stopper.Reply(true);
        const CrimsonLogicOutcome r = Run(o, stopper);
        EXPECT_EQ(r.outcome, run::Result::Stopped);
        EXPECT_EQ(stopper.asked, std::vector<std::string>{"Cancel the process.........."});
        EXPECT_EQ(FilesLeft(), std::vector<std::string>{"HTL_CS_IR8A.txt"});
        EXPECT_EQ(ReadFile(o.ir8aFile), "an earlier run's file");
        EXPECT_EQ(r.status, "User cancels the process....");
        EXPECT_EQ(r.message, "User cancels the process....\nThe run was stopped: no submission file was kept.\n\n"
                             "Employer: Harbourline Trading Pte Ltd (HTL), tax reference 199912345K\n"
                             "Selection: all employees of user U1");
        EXPECT_FALSE(stopper.visible);
    }
}

TEST_F(SegmentRun, GroupsMadeOnSeveralThreadsGiveTheSameFilesAndTheMessagesInTheListsOrder)
{
    auto run = [&](int threads, int perBatch, run::Reporter& r) {
        CrimsonLogicRun segment(conn, state, Options(), r);
        segment.SetBuildStep([](const computation::BuildOptions&) { return run::Result::Completed; });
        segment.SetGroupBatches(threads, perBatch);
        return segment.GenerateCrimsonFiles();
    };
    const CrimsonLogicOptions o = Options();
    ASSERT_EQ(run(1, 1024, reporter).outcome, run::Result::Completed);
    const std::string ir8a = ReadFile(o.ir8aFile), supp = ReadFile(o.supplementFile);
    // Batches of one to three groups on two or three threads: the groups of
    // a round are made side by side, numbered and summed on from the batches
    // before. The Supplementary file's two groups (E01, E05) fall into two
    // batches of one, with the employees between them.
    for (const auto& [threads, perBatch] : {std::pair{3, 1}, std::pair{3, 2}, std::pair{2, 3}}) {
        SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(perBatch) + " groups a batch");
        testing_run::RecordingReporter r;
        ASSERT_EQ(run(threads, perBatch, r).outcome, run::Result::Completed);
        EXPECT_EQ(ReadFile(o.ir8aFile), ir8a);
        EXPECT_EQ(ReadFile(o.supplementFile), supp);
    }

    // Messages of four employees of the IR8A file, in the list's order
    // whichever batch made them; within an employee, his lines' order.
    conn.Execute("UPDATE EMPLOYEE SET SEX = NULL WHERE EMP_NO IN ('E01', 'E03', 'E04')");
    conn.Execute("UPDATE EMPLOYEE SET DOB = NULL, SEX = NULL WHERE EMP_NO = 'E02'");
    testing_run::RecordingReporter alone;
    const CrimsonLogicOutcome one = run(1, 1024, alone);
    ASSERT_EQ(one.outcome, run::Result::ErrorsLogged);
    std::vector<std::string> ir8aLines;
    for (const std::string& m : one.errorListing)
        if (m.rfind("HTL_CS_IR8A.txt: ", 0) == 0) ir8aLines.push_back(m);
    EXPECT_EQ(ir8aLines, (std::vector<std::string>{"HTL_CS_IR8A.txt: Employee No E01 Sex cannot be blank !",
                                                   "HTL_CS_IR8A.txt: Employee No E02 Sex cannot be blank !",
                                                   "HTL_CS_IR8A.txt: Employee E02 DOB cannot be blank!",
                                                   "HTL_CS_IR8A.txt: Employee No E03 Sex cannot be blank !",
                                                   "HTL_CS_IR8A.txt: Employee No E04 Sex cannot be blank !"}));
    for (const auto& [threads, perBatch] : {std::pair{3, 1}, std::pair{2, 3}}) {
        testing_run::RecordingReporter r;
        const CrimsonLogicOutcome many = run(threads, perBatch, r);
        EXPECT_EQ(many.outcome, run::Result::ErrorsLogged);
        EXPECT_EQ(many.errorListing, one.errorListing) << threads << " threads, " << perBatch << " groups a batch";
    }

    // A stop in the middle of a batch keeps nothing, as with one thread.
    Write(o.ir8aFile, "an earlier run's file");
    testing_run::RecordingReporter stopper;
    stopper.StopAtStep(4);  // E04, the second of the batch E03 to E05
    stopper.Reply(true);
    EXPECT_EQ(run(3, 2, stopper).outcome, run::Result::Stopped);
    EXPECT_EQ(FilesLeft(), std::vector<std::string>{"HTL_CS_IR8A.txt"});
    EXPECT_EQ(ReadFile(o.ir8aFile), "an earlier run's file");
}

TEST_F(SegmentRun, EachListedEmployeeGetsHisOwnRowsWhateverTheListsOrderAndANumberListedTwiceGetsThemTwice)
{
    conn.Execute("INSERT INTO IR8AREC (EMPCODE, YEAR, REC_ID, CODE, UNIT, TOTAL) VALUES ('E04', '2013', 'O', 'CAR', 1, 1500)");
    submission::WriterFlags flags;
    submission::ErrorLog log(conn, state.LoginUserId, flags);
    computation::TDataModule4 dm4(conn, state, reporter);
    submission::RecordLookups lookups(dm4, dm4.code, dm4.CodeSetup, state, state.BasisYear, log);
    submission::SetWriterEmployeeSql(dm4.employee, state);
    auto read = [&](SegmentEmployeeList listed) {
        SegmentReadChoices choices;
        choices.today = itf_test::kRunDay;
        return ReadSegmentRunData(conn, dm4, lookups, state, choices, std::move(listed));
    };
    auto what = [](const SegmentEmployee& e) {
        auto money = [](const auto& row, core::Currency submission::WorkRow::*column) {
            return row ? ((*row).*column).toPlainString() : std::string("-");
        };
        return e.facts.empNo + ": C " + money(e.current, &submission::WorkRow::grossWage) + " in kind " +
               money(e.current, &submission::WorkRow::valueInKind) + ", L " + money(e.supplement, &submission::WorkRow::bonus) +
               ", record " + (e.Record().exists ? "yes" : "no") + ", refunds " + std::to_string(e.refunds.size()) +
               ", benefit lines " + std::to_string(e.benefitLines.size());
    };
    // The fixture's rows of U1 (another user's row of E01 is not his).
    const std::vector<std::string> expected = {
        "E01: C 60000.75 in kind 0, L 2500, record yes, refunds 1, benefit lines 0",
        "E02: C 45000 in kind 2400, L -, record no, refunds 0, benefit lines 0",
        "E03: C 18000 in kind 0, L -, record yes, refunds 0, benefit lines 0",
        "E04: C 30000.99 in kind 0, L -, record yes, refunds 0, benefit lines 1",
        "E05: C - in kind -, L 3000, record no, refunds 0, benefit lines 0",
    };
    const SegmentRunData inOrder = read(ReadListedEmployees(dm4.employee));
    std::vector<std::string> got;
    for (const SegmentEmployee& e : inOrder.employees) got.push_back(what(e));
    EXPECT_EQ(got, expected);

    // The list backwards, with E02 a second time at its end.
    SegmentEmployeeList backwards = ReadListedEmployees(dm4.employee);
    std::reverse(backwards.begin(), backwards.end());
    const submission::EmployeeFacts e02 = backwards[3].facts;
    backwards.emplace_back().facts = e02;
    const SegmentRunData shuffled = read(std::move(backwards));
    got.clear();
    for (const SegmentEmployee& e : shuffled.employees) got.push_back(what(e));
    EXPECT_EQ(got, (std::vector<std::string>{expected[4], expected[3], expected[2], expected[1], expected[0],
                                             expected[1]}));
    EXPECT_TRUE(shuffled.benefitsInKind);
}

TEST_F(SegmentRun, NoToTheCancelQuestionWritesTheSameFilesAsNoClick)
{
    ASSERT_EQ(Run(Options()).outcome, run::Result::Completed);
    const std::string ir8a = ReadFile(Options().ir8aFile), supp = ReadFile(Options().supplementFile);
    testing_run::RecordingReporter asker;
    asker.StopAtStep(2);
    asker.Reply(false);
    ASSERT_EQ(Run(Options(), asker).outcome, run::Result::Completed);
    EXPECT_EQ(asker.asked.size(), 1u);
    EXPECT_EQ(ReadFile(Options().ir8aFile), ir8a);
    EXPECT_EQ(ReadFile(Options().supplementFile), supp);
}

TEST_F(SegmentRun, ABuildThatIsStoppedOrFailsWritesNothing)
{
    Write(Options().ir8aFile, "an earlier run's file");
    const std::pair<run::Result, run::Result> cases[] = {{run::Result::Stopped, run::Result::Stopped},
                                                        {run::Result::Failed, run::Result::Failed}};
    for (const auto& [built, outcome] : cases) {
        const CrimsonLogicOutcome r = Run(Options(), reporter, [built = built](const computation::BuildOptions&) {
            return built;
        });
        EXPECT_EQ(r.outcome, outcome);
        EXPECT_EQ(FilesLeft(), std::vector<std::string>{"HTL_CS_IR8A.txt"});
        EXPECT_EQ(ReadFile(Options().ir8aFile), "an earlier run's file");
        EXPECT_NE(r.message.find("Selection: all employees of user U1"), std::string::npos) << r.message;
    }
}

TEST_F(SegmentRun, AFileThatCannotBeWrittenFailsTheRunAndKeepsNothing)
{
    CrimsonLogicOptions o = Options();
    o.supplementFile = Out("no such folder/HTL_CS_IR8ASUP.txt");
    const CrimsonLogicOutcome r = Run(o);
    EXPECT_EQ(r.outcome, run::Result::Failed);
    EXPECT_TRUE(FilesLeft().empty());  // the IR8A file was done, and is not kept either
    ASSERT_EQ(reporter.told.size(), 1u);
    EXPECT_NE(reporter.told[0].text.find("no such folder"), std::string::npos) << reporter.told[0].text;
    ASSERT_EQ(LogOf("U1").size(), 1u);
    EXPECT_NE(LogOf("U1")[0].find("were not written"), std::string::npos);
}

TEST_F(SegmentRun, AnErrorLogThatCannotBeWrittenIsNoSuccess)
{
    conn.Execute("UPDATE EMPLOYEE SET SEX = NULL WHERE EMP_NO = 'E02'");
    testing_db::RefuseWrites(conn, "ERRORLOG", "INSERT", "1 = 1", "the log is full");
    const CrimsonLogicOutcome r = Run(Options());
    EXPECT_EQ(r.outcome, run::Result::ErrorsLogged);
    EXPECT_TRUE(FilesLeft().empty());
    ASSERT_EQ(reporter.told.size(), 1u);
    EXPECT_NE(reporter.told[0].text.find("the log is full"), std::string::npos) << reporter.told[0].text;
}

// A run that went to its end writes its log as its files' names change: a
// log that cannot be written then takes the files away again, and the
// user's earlier rows stay.
TEST_F(SegmentRun, AGoodRunWhoseLogCannotBeWrittenKeepsNoFile)
{
    conn.Execute("INSERT INTO ERRORLOG (USERID, MSG) VALUES ('U1', 'an earlier run''s message')");
    testing_db::RefuseWrites(conn, "ERRORLOG", "DELETE", "1 = 1", "the log is locked");
    const CrimsonLogicOutcome r = Run(Options());
    EXPECT_EQ(r.outcome, run::Result::Failed);
    EXPECT_TRUE(r.written.empty());
    EXPECT_TRUE(FilesLeft().empty());
    ASSERT_EQ(reporter.told.size(), 1u);
    EXPECT_NE(reporter.told[0].text.find("the log is locked"), std::string::npos) << reporter.told[0].text;
    EXPECT_EQ(LogOf("U1"), std::vector<std::string>{"an earlier run's message"});
}

TEST_F(SegmentRun, MoreEmployeesThanAFileMayCountAreRefusedBeforeAnyFile)
{
    {
        db::TransactionScope tx(conn);
        db::Query emp(conn), serv(conn), work(conn);
        emp.SetSql("INSERT INTO EMPLOYEE (EMP_NO, NEW_IC, SEX) VALUES (:N, 'S1234567D', 'M')");
        serv.SetSql("INSERT INTO EMPSERV (EMP_NO, USERID) VALUES (:N, 'U1')");
        work.SetSql("INSERT INTO IR8AR (USERID, EMPCODE, TYPE) VALUES ('U1', :N, 'C')");
        for (int i = 0; i < submission::IncomeTaxFormatRun::kMaxEmployees; ++i) {
            const std::string no = "X" + std::to_string(10000 + i);
            for (db::Query* q : {&emp, &serv, &work}) {
                q->ParamByName("N").SetAsString(no);
                q->ExecSQL();
            }
        }
        tx.Commit();
    }
    const CrimsonLogicOutcome r = Run(Options());
    EXPECT_EQ(r.outcome, run::Result::Refused);
    EXPECT_EQ(r.employees, submission::IncomeTaxFormatRun::kMaxEmployees + 5);
    EXPECT_TRUE(FilesLeft().empty());
    EXPECT_EQ(r.message.rfind("The maximum number of employees in one submission is 9999: no file has been written.", 0),
              0u) << r.message;
}

// Without a build step of the test's the run gives its own build the limit:
// the build counts the user's five employees, all employed in 2013, in its
// employee pass and refuses before it reads the payroll or writes a row.
// Over the limit only those paid in the year count.
TEST_F(SegmentRun, TheBuildsOwnEmployeePassRefusesMoreThanTheLimitBeforeItReadsThePayroll)
{
    for (const char* no : {"E01", "E02", "E03", "E04", "E05"})
        Insert(conn, "P_HTRX", {{"PERIOD", T("201306")}, {"CYCLE", T("E")}, {"EMPCODE", T(no)},
                                {"BASIC", M("1000")}});
    auto workRows = [&] {
        db::Query q(conn);
        q.SetSql("SELECT EMPCODE, TYPE, GROSSWAGE FROM IR8AR WHERE USERID = 'U1' ORDER BY EMPCODE, TYPE");
        std::vector<std::string> rows;
        for (q.Open(); !q.Eof(); q.Next())
            rows.push_back(q.Fields(0).AsString() + q.Fields(1).AsString() + " " + q.Fields(2).AsString());
        return rows;
    };
    const std::vector<std::string> before = workRows();
    ASSERT_EQ(before.size(), 6u);
    auto runWithLimit = [&](int limit) {
        CrimsonLogicRun r(conn, state, Options(), reporter);
        r.SetEmployeeLimit(limit);
        return r.GenerateCrimsonFiles();
    };

    const CrimsonLogicOutcome refused = runWithLimit(4);
    EXPECT_EQ(refused.outcome, run::Result::Refused);
    EXPECT_EQ(refused.message.rfind("The maximum number of employees in one submission is 9999", 0), 0u)
        << refused.message;
    EXPECT_EQ(reporter.shown, 0);
    EXPECT_EQ(workRows(), before);
    EXPECT_TRUE(FilesLeft().empty());

    // Five in the selection, four paid: within the limit, the build goes on.
    conn.Execute("DELETE FROM P_HTRX WHERE EMPCODE = 'E05'");
    EXPECT_NE(runWithLimit(4).outcome, run::Result::Refused);
    EXPECT_GT(reporter.shown, 0);
}

// Another user at work on the same company while the run goes: his writes
// commit between the run's reads and its own writes, and neither waits for
// the other or loses a row.
TEST_F(SegmentRun, ASecondConnectionWritingWhileTheRunGoesLosesNothing)
{
    db::Connection other;
    testing_db::Connect(other, dir.path(), false);
    conn.Execute("UPDATE EMPLOYEE SET SEX = NULL WHERE EMP_NO = 'E04'");
    int writes = 0;
    auto otherWrites = [&] {
        db::TransactionScope tx(other);
        Insert(other, "ERRORLOG", {{"USERID", T("U2")}, {"MSG", T("U2's message " + std::to_string(++writes))}});
        other.Execute("UPDATE EMPLOYEE SET EMP_NAME = 'Lim Siew Hong' WHERE EMP_NO = 'E05'");
        tx.Commit();
    };
    // The build's own write comes after the other's commit, as the real
    // build's work rows would.
    auto build = [&](const computation::BuildOptions&) {
        otherWrites();
        conn.Execute("UPDATE IR8AR SET FUNDAMT = 36 WHERE USERID = 'U1' AND EMPCODE = 'E01' AND TYPE = 'C'");
        return run::Result::Completed;
    };
    struct Busy : testing_run::RecordingReporter {
        std::function<void()> atStep;
        bool StepProgress() override
        {
            atStep();
            return RecordingReporter::StepProgress();
        }
    } busy;
    busy.atStep = otherWrites;
    const CrimsonLogicOutcome r = Run(Options(), busy, build);

    EXPECT_EQ(r.outcome, run::Result::ErrorsLogged) << r.message;
    EXPECT_EQ(LogOf("U1"), std::vector<std::string>{"HTL_CS_IR8A.txt: Employee No E04 Sex cannot be blank !"});
    EXPECT_EQ(LogOf("U2").size(), static_cast<std::size_t>(writes));
    // The build, then one per employee of each file's loop: IR8A, IR8S,
    // Appendix 8A and the Supplementary file (no shares, no Appendix 8B).
    EXPECT_EQ(writes, 1 + 4 * 5);
}

// The list, the work rows and the other tables are read on several
// connections at once. Another user's save of E01's name and of his work row,
// committed just as they begin, is seen by the whole read or by none of it:
// here by none (on the file it waits for the readers to begin), and by the
// next run.
TEST_F(SegmentRun, ASaveCommittedAsTheReadersBeginIsSeenByAllOfTheReadOrNone)
{
    db::Connection other;
    testing_db::Connect(other, dir.path(), false);
    auto ir8aFile = [&](const std::function<void(int)>& hook) {
        CrimsonLogicRun r(conn, state, Options(), reporter);
        r.SetBuildStep([](const computation::BuildOptions&) { return run::Result::Completed; });
        r.SetAfterReadersBegin(hook);
        EXPECT_EQ(r.GenerateCrimsonFiles().outcome, run::Result::Completed);
        return ReadFile(Options().ir8aFile);
    };
    const std::string before = ir8aFile({});
    ASSERT_NE(before.find("TAN AH KOW  "), std::string::npos);
    ASSERT_NE(before.find("MOA  77660000 "), std::string::npos);

    auto save = [&] {
        db::Transact(other, [&] {
            other.Execute("UPDATE EMPLOYEE SET EMP_NAME = 'Tan Ah Kow Jr' WHERE EMP_NO = 'E01'");
            other.Execute("UPDATE IR8AR SET GROSSWAGE = GROSSWAGE + 100 WHERE USERID = 'U1' AND EMPCODE = 'E01' "
                          "AND TYPE = 'C'");
        });
    };
    testing_db::CommitWhileReadersBegin saving(other, save);
    int begun = 0;
    const std::string during = ir8aFile([&](int reader) {
        ++begun;
        saving(reader);
    });
    saving.Join();
    EXPECT_GE(begun, 3);  // the list, the work rows and the rest each on a reader
    // The old name and the old wage, and nothing else changed.
    EXPECT_NE(during.find("TAN AH KOW  "), std::string::npos);
    EXPECT_NE(during.find("MOA  77660000 "), std::string::npos);
    EXPECT_TRUE(during == before);

    const std::string after = ir8aFile({});
    EXPECT_NE(after.find("TAN AH KOW JR"), std::string::npos);
    EXPECT_NE(after.find("MOA  77660100 "), std::string::npos);
}

// The list is read in pieces cut at the user's work rows: in two halves with
// a handful of rows; from fifteen rows on in three, of one fifteenth (read
// after the work rows, on their reader) and seven fifteenths each; and with
// many work rows (10,000 or more) in three even ones, each on a reader of its
// own, the work rows in two, cut at the list's first cut. Here the user's
// rows of numbers no employee has put the cuts among the fixture's employees
// (24 after E03: at E02 and within those; 3,400 after each of E01, E03 and
// E05: at E02 and E04): each listed employee still gets his own rows, in the
// list's order, and the files are those of the fixture's rows alone.
TEST_F(SegmentRun, ListReadInPiecesCutAtTheWorkRowsGivesTheFilesOfTheListReadWhole)
{
    const CrimsonLogicOptions o = Options();
    int readers = 0;
    auto files = [&] {
        CrimsonLogicRun r(conn, state, o, reporter);
        r.SetBuildStep([](const computation::BuildOptions&) { return run::Result::Completed; });
        r.SetAfterReadersBegin([&](int) { ++readers; });
        EXPECT_EQ(r.GenerateCrimsonFiles().outcome, run::Result::Completed);
        std::string all;
        for (const std::string& name : FilesLeft()) all += name + "\n" + ReadFile(Out(name)) + "\n";
        return all;
    };
    const std::string few = files();
    EXPECT_EQ(readers, 3);  // the list in two halves, the work rows and the rest
    for (int i = 0; i < 24; ++i)
        conn.Execute("INSERT INTO IR8AR (USERID, EMPCODE, TYPE, GROSSWAGE) VALUES ('U1', :N, 'C', 1000)",
                     {{"N", db::Value::Text("E03G" + std::to_string(10000 + i))}});
    ASSERT_EQ(submission::CutWorkRows(conn, "U1", 30, {1, 7, 7}, 1).at, (std::vector<std::string>{"E02", "E03G10012"}));
    readers = 0;
    EXPECT_EQ(files(), few);
    EXPECT_EQ(readers, 3);  // E01 with the work rows and the rest; E02 and E03; E04 and E05
    conn.Execute("DELETE FROM IR8AR WHERE EMPCODE LIKE 'E03G%'");
    {
        db::TransactionScope tx(conn);
        for (const char* after : {"E01", "E03", "E05"})
            for (int i = 0; i < 3400; ++i)
                conn.Execute("INSERT INTO IR8AR (USERID, EMPCODE, TYPE, GROSSWAGE) VALUES ('U1', :N, 'C', 1000)",
                             {{"N", db::Value::Text(after + std::string("F") + std::to_string(10000 + i))}});
        tx.Commit();
    }
    ASSERT_EQ(submission::CutByWorkRows(conn, "U1", 3, 1).at, (std::vector<std::string>{"E02", "E04"}));
    readers = 0;
    const std::string many = files();
    EXPECT_EQ(readers, 5);  // three pieces of the list, the work rows after E02, the rest
    EXPECT_EQ(many, few);
}

// The work rows are read in two halves cut at a number; a row of the user
// without a number (damaged data) is in one of them and still counts for the
// value in kind, as every row of his does: the Appendix 8A file is written.
TEST_F(SegmentRun, AWorkRowWithoutANumberStillCountsForTheValueInKind)
{
    auto appendix8aWritten = [&] {
        const CrimsonLogicOutcome r = Run(Options());
        return std::any_of(r.files.begin(), r.files.end(),
                           [](const submission::FileCount& f) { return f.form == "Appendix 8A"; });
    };
    conn.Execute("UPDATE IR8AR SET VALUEINKIND = 0 WHERE USERID = 'U1'");
    EXPECT_FALSE(appendix8aWritten());
    conn.Execute("INSERT INTO IR8AR (USERID, TYPE, VALUEINKIND) VALUES ('U1', 'C', 100)");
    EXPECT_TRUE(appendix8aWritten());
}

// Another user's save under way as the run's read begins. On the file the
// readers begin under the write lock, so the read waits for the save: the
// progress says so, and the user may stop the run there (no file is kept);
// when the other user saves instead, the run goes on and reads his save. On
// the server the readers share a snapshot and never wait: the run reads the
// state before the save.
TEST_F(SegmentRun, AReadThatWaitsForAnotherUsersSaveSaysSoAndMayBeStopped)
{
    db::Connection other;
    testing_db::Connect(other, dir.path(), false);
    struct Waiting : testing_run::RecordingReporter {
        std::function<void()> atStep;
        bool StepProgress() override
        {
            if (atStep) atStep();
            return RecordingReporter::StepProgress();
        }
        bool WaitShown() const
        {
            return !progressTexts.empty() && progressTexts.back() == run::WaitForOtherUsers::kWaitMessage;
        }
    };
    auto otherSaving = [&](const std::string& name) {
        other.BeginTransaction();
        other.Execute("UPDATE EMPLOYEE SET EMP_NAME = '" + name + "' WHERE EMP_NO = 'E01'");
    };

    otherSaving("Tan Ah Kow Jr");
    Waiting stopper;
    bool stopAsked = false;
    // On the server the first step comes after the read: the save ends there,
    // before the run writes its log (which would wait for it).
    const bool server = testing_db::OnServer();
    stopper.atStep = [&] {
        if (server && other.InTransaction()) other.Commit();
        if (stopAsked || !stopper.WaitShown()) return;
        stopper.StopAtStep(stopper.steps + 1);
        stopper.Reply(true);
        stopAsked = true;
        other.Commit();  // the run is stopped all the same; its log may then be written
    };
    const CrimsonLogicOutcome stopped = Run(Options(), stopper);
    if (server) {
        EXPECT_FALSE(stopAsked);
        EXPECT_EQ(stopped.outcome, run::Result::Completed) << stopped.message;
        EXPECT_NE(ReadFile(Options().ir8aFile).find("TAN AH KOW  "), std::string::npos);
    } else {
        EXPECT_TRUE(stopAsked);
        EXPECT_EQ(stopped.outcome, run::Result::Stopped);
        EXPECT_TRUE(FilesLeft().empty());
        EXPECT_TRUE(stopper.told.empty()) << stopper.told.front().text;
    }

    otherSaving("Tan Ah Kow Senior");
    Waiting patient;
    bool waited = false;
    patient.atStep = [&] {
        if (!other.InTransaction() || !(server || patient.WaitShown())) return;
        waited = !server;
        other.Commit();
    };
    const CrimsonLogicOutcome saved = Run(Options(), patient);
    EXPECT_EQ(saved.outcome, run::Result::Completed);
    const std::string ir8a = ReadFile(Options().ir8aFile);
    if (server) {
        EXPECT_NE(ir8a.find("TAN AH KOW JR"), std::string::npos);
    } else {
        EXPECT_TRUE(waited);
        EXPECT_NE(ir8a.find("TAN AH KOW SENIOR"), std::string::npos);
    }
}

}  // namespace
