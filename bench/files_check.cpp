// Run by hand: cmake --build build-bench --target files_check
//              build-bench/bench/files_check write DIR      (the files and work rows of this build)
//              build-bench/bench/files_check compare DIR    (this build's against those in DIR)
// The submission files and the work rows, byte for byte, on the demo data
// root's company and on a large demo company with every check passing: a
// build of the program before a change writes DIR, the build after it
// compares. Both the Income Tax Format run and the Crimson Logic Format run
// are made, each with its own IR8A build; the work rows are every row of the
// tables the runs write (IR8AR, CONTR_FUND, the error log), in key order,
// and those the IR8A build writes besides (IRDX8A, EMPMERGE, IRASDIAGNOSTIC).
// A reference written before these were dumped is compared without them.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "demo/demo_data.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/ui/dialogs.h"
#include "shell/data_root.h"
#include "shell/service_rows.h"
#include "shell/signin_state.h"
#include "shell/sql_helpers.h"
#include "submission/income_tax_run.h"
#include "submission/segment_run.h"

namespace fs = std::filesystem;

namespace {

// Questions are answered No, so no run stops; boxes are kept for the report.
class QuietDialogs : public ui::Dialogs {
public:
    std::vector<std::string> shown;
    ui::Answer Show(const ui::Box& box) override
    {
        shown.push_back(box.text.toStdString());
        return box.buttons == ui::Buttons::Ok ? ui::Answer::Ok : ui::Answer::No;
    }
    std::optional<QString> Input(const QString&, const QString&, const QString&) override { return std::nullopt; }
};

const char* OutcomeName(run::Result o)
{
    switch (o) {
    case run::Result::Completed: return "completed";
    case run::Result::ErrorsLogged: return "messages logged";
    case run::Result::Stopped: return "stopped";
    case run::Result::Refused: return "refused";
    case run::Result::Failed: return "failed";
    }
    return "?";
}

// Every row of a table as text lines, in the order of the given columns.
void DumpTable(db::Connection& c, const std::string& table, const std::string& order, const fs::path& file)
{
    std::ofstream out(file, std::ios::binary);
    db::Query q(c);
    q.SetSql("SELECT * FROM " + table + " ORDER BY " + order);
    q.SetUniDirectional(true);
    for (q.Open(); !q.Eof(); q.Next()) {
        for (int i = 0; i < q.FieldCount(); ++i) {
            db::Field& f = q.Fields(i);
            // The server's own row id is no part of the data.
            if (f.FieldName() == "rowid") continue;
            out << f.FieldName() << '=' << (f.IsNull() ? std::string("<null>") : f.AsString()) << '\t';
        }
        out << '\n';
    }
}

// Both runs on one company for one user; their files and the work rows go
// into `out`, a line per run into the summary.
void RunCompany(const std::string& root, const std::string& company, const std::string& user, bool multiCompany,
                const fs::path& out, std::ostream& summary)
{
    db::Connection c;
    c.SetConnectPath(shell::CompanyFolder(root, company));
    c.Connect();
    shell::RebuildUserServiceTable(c, user, 2013);
    QuietDialogs dialogs;
    ui::ScopedDialogs installed(dialogs);
    shell::TSignInState state;
    state.LoginUserId = user;
    state.HideWageMode = std::string(1, 'N');  // a literal here trips a false -Wrestrict of GCC 12
    state.MultiCompany = multiCompany;
    state.ActiveCompanyCode = company;
    const core::Date today = core::Date::FromYmd(2014, 2, 20);

    fs::create_directories(out / "itf");
    {
        submission::IncomeTaxFormatOptions o;
        o.ir8aFile = (out / "itf" / "IR8A.TXT").string();
        o.ir8sFile = (out / "itf" / "IR8S.TXT").string();
        o.appendix8aFile = (out / "itf" / "APP8A.TXT").string();
        o.supplementFile = (out / "itf" / "SUPP.TXT").string();
        o.appendix8bBase = (out / "itf" / "APP8B.TXT").string();
        o.writeSupplement = true;
        o.today = today;
        run::QuietReporter quiet;
        submission::IncomeTaxFormatRun run(c, state, o, quiet);
        const submission::IncomeTaxFormatOutcome r = run.GenerateTextFiles();
        summary << company << " Income Tax Format: " << OutcomeName(r.outcome) << "; " << r.counts.ir8a << "; "
                << r.counts.ir8s << "; " << r.counts.appendix8a << "; " << r.counts.appendix8b << "; "
                << r.counts.supplement << "\n";
        for (const std::string& m : run.ErrorListing()) summary << "  message: " << m << "\n";
    }
    DumpTable(c, "IR8AR", "USERID, EMPCODE, TYPE", out / "itf" / "IR8AR.rows");
    DumpTable(c, "CONTR_FUND", "YEAR, EMP_NO, CATEGORY", out / "itf" / "CONTR_FUND.rows");
    DumpTable(c, "IRDX8A", "EMPCODE, YEAR, REC_ID", out / "itf" / "IRDX8A.rows");
    DumpTable(c, "EMPMERGE", "EMP_NO1, EMP_NO2, HIRED_DATE", out / "itf" / "EMPMERGE.rows");
    DumpTable(c, "IRASDIAGNOSTIC", "USERID, SEQID", out / "itf" / "IRASDIAGNOSTIC.rows");

    fs::create_directories(out / "crimson");
    {
        submission::crimson::CrimsonLogicOptions o;
        o.ir8aFile = (out / "crimson" / "IR8A.txt").string();
        o.ir8sFile = (out / "crimson" / "IR8S.txt").string();
        o.appendix8aFile = (out / "crimson" / "App8A.txt").string();
        o.supplementFile = (out / "crimson" / "IR8ASUP.txt").string();
        o.appendix8bFile = (out / "crimson" / "APP8B.txt").string();
        o.writeSupplement = true;
        o.today = today;
        run::QuietReporter quiet;
        submission::crimson::CrimsonLogicRun run(c, state, o, quiet);
        run.SetEmployeeLimit(1000000);
        const submission::crimson::CrimsonLogicOutcome r = run.GenerateCrimsonFiles();
        summary << company << " Crimson Logic Format: " << OutcomeName(r.outcome) << "; " << r.employees
                << " employees\n";
        for (const std::string& m : r.errorListing) summary << "  message: " << m << "\n";
    }
    DumpTable(c, "IR8AR", "USERID, EMPCODE, TYPE", out / "crimson" / "IR8AR.rows");
    summary << "  message boxes: " << dialogs.shown.size() << "\n";
    for (const std::string& b : dialogs.shown) summary << "  box: " << b << "\n";
}

std::string Slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::map<std::string, std::string> FilesBelow(const fs::path& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) files[fs::relative(e.path(), dir).string()] = Slurp(e.path());
    return files;
}

// The dumps added after the first references were written.
bool IsLaterDump(const std::string& name)
{
    for (const char* t : {"IRDX8A.rows", "EMPMERGE.rows", "IRASDIAGNOSTIC.rows"})
        if (fs::path(name).filename() == t) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || (std::string(argv[1]) != "write" && std::string(argv[1]) != "compare")) {
        std::fprintf(stderr, "usage: files_check write|compare DIR [large-company-employees]\n");
        return 2;
    }
    const bool write = std::string(argv[1]) == "write";
    const fs::path dir = argv[2];
    const int employees = argc > 3 ? std::stoi(argv[3]) : 5000;

    char tmpl[] = "/tmp/yearend-files-check-XXXXXX";
    const std::string root = ::mkdtemp(tmpl);
    const fs::path out = write ? dir : fs::path(root) / "now";
    fs::create_directories(out);
    {
        std::ostringstream summary;
        demo::WriteDataRoot(root);
        {
            db::Connection c;
            c.SetConnectPath(shell::CompanyFolder(root, "DEMO"));
            c.Connect();
            bench::FillMissingNumbers(c);
        }
        RunCompany(root, "DEMO", "PAYROLL1", true, out / "DEMO", summary);
        demo::WriteLargeCompany(root, "BIG", employees);
        {
            db::Connection c;
            c.SetConnectPath(shell::CompanyFolder(root, "BIG"));
            c.Connect();
            bench::FillMissingNumbers(c);
        }
        RunCompany(root, "BIG", "BENCH", false, out / "BIG", summary);
        std::ofstream(out / "summary.txt", std::ios::binary) << summary.str();
        std::fputs(summary.str().c_str(), stdout);
    }
    int differences = 0;
    if (!write) {
        const auto before = FilesBelow(dir), now = FilesBelow(out);
        for (const auto& [name, bytes] : before) {
            auto it = now.find(name);
            if (it == now.end()) {
                std::printf("MISSING NOW: %s\n", name.c_str());
                ++differences;
            } else if (it->second != bytes) {
                std::printf("DIFFERENT: %s\n", name.c_str());
                ++differences;
            }
        }
        for (const auto& [name, bytes] : now)
            if (!before.count(name) && IsLaterDump(name)) {
                std::printf("not in the reference: %s\n", name.c_str());
            } else if (!before.count(name)) {
                std::printf("NEW: %s\n", name.c_str());
                ++differences;
            }
        std::printf("%zu files compared, %d differ\n", before.size(), differences);
    }
    fs::remove_all(root);
    return differences ? 1 : 0;
}
