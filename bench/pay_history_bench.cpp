// Run by hand: cmake -S . -B build-bench -G Ninja -DYEAREND_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release
//              cmake --build build-bench --target pay_history_bench
//              build-bench/bench/pay_history_bench [employees] [--keep DIR] [--no-pdfs]
// The pay history of the large demo company (20,000 employees by default):
// the user's work rows of January to December 2013 built in each layout and
// the whole company's report previewed (its first page, then every page laid
// out as the preview does behind it: times, processor time and the process's
// peak resident memory meanwhile, target 500 MB at 20,000 employees); then, in
// the portrait layout, the report laid out over a range of employees (report
// rows a second) and "E - Pay History" storing one PDF per employee of the
// IR8A work rows (PDFs a second; left out with --no-pdfs). Each figure is
// printed beside its target. With --keep DIR the company is written into DIR
// once and used as it stands afterwards.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include <QApplication>

#include "bench/bench_support.h"
#include "computation/data_module3.h"
#include "computation/pay_history_run.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "printing/payhistory/qr_form_emp_ytd1.h"
#include "shell/signin_state.h"

namespace {

// Targets (the issue sets none for these two): the whole large company's
// PDFs within ten minutes (20,000 / 600 s), and a preview of a thousand
// employees (some 28 rows each in the demo payroll) laid out within ten seconds.
constexpr double kPdfsPerSecondTarget = 34;
constexpr double kRowsPerSecondTarget = 3000;
constexpr double kPreviewPeakTargetMb = 500;

// Takes the pages as the preview window does: the first page shown as soon
// as it can be (a report that prints "Page n of m" waits for its last page),
// the rest laid out behind it.
class LayingOut : public printing::ReportOutput {
public:
    double firstPage = 0;  // seconds from the start
    size_t pages = 0;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    void Preview(report::PageSource source, const printing::PreviewSettings&) override
    {
        source.Reach(0);
        firstPage = bench::Seconds(start);
        source.LayOutAll();
        pages = source.Count();
    }
    bool Print(report::PageSource&, const std::string&) override { return false; }
};

}  // namespace

int main(int argc, char** argv)
{
    bench::ProgramHeap(argc, argv);
    QApplication app(argc, argv);
    const bool pdfs = !bench::TakeFlag(argc, argv, "--no-pdfs");
    const std::string keep = bench::TakeOption(argc, argv, "--keep");
    const int employees = argc > 1 ? std::stoi(argv[1]) : 20000;
    char tmpl[] = "/tmp/yearend-payhist-bench-XXXXXX";
    const std::string root = keep.empty() ? std::string(::mkdtemp(tmpl)) : keep;

    auto t0 = std::chrono::steady_clock::now();
    db::Connection c;
    bench::KeptOrWrittenCompany(c, root, "BIG", employees, "BENCH", !keep.empty());
    bench::SayLoad("at the start");

    shell::TSignInState state;
    state.LoginUserId = "BENCH";
    state.HideWageMode = "N";
    state.ActiveCompanyName = "BIG";
    run::QuietReporter quiet;
    if (pdfs) {
        // "E - Pay History" builds the IR8A work rows first: the PDF run's employees.
        computation::TDataModule3 dm(c, state, quiet);
        dm.GenerateIR8A({});
    }
    for (const bool landscape : {true, false}) {
        // The whole company's report previewed in each layout, from its rows built afresh.
        computation::PayHistoryOptions build;
        build.fromPeriod = "201301";
        build.toPeriod = "201312";
        build.firstEmp = "";
        build.lastEmp = "\x7f";
        build.layout = landscape ? computation::PayHistoryLayout::Landscape : computation::PayHistoryLayout::Portrait;
        computation::TDM_Report(c, state, quiet).PreparePayHistory(build);
        printing::PayHistoryReportChoices all;
        all.fromPeriod = "201301";
        all.toPeriod = "201312";
        all.firstEmp = "";
        all.lastEmp = "\x7f";
        all.landscape = landscape;
        all.sortByName = false;
        const double before = bench::ResidentMb();
        bench::ResetPeak();
        const double cpu0 = bench::CpuSeconds();
        LayingOut output;
        bool shown = false;
        {
            printing::TQRFormEmpYTD1 form(c, state, all);
            shown = form.PrintPayHistory(output, quiet);
        }
        const double s = bench::Seconds(output.start), cpu = bench::CpuSeconds() - cpu0;
        std::printf("whole company's pay history previewed, %s%s: first page after %.2f s, %zu pages laid out in "
                    "%.2f s, processor %.2f s; peak resident %.0f MB (target at most %.0f MB; %.0f MB before)\n",
                    landscape ? "landscape" : "portrait", shown ? "" : " (NOT SHOWN)", output.firstPage, output.pages,
                    s, cpu, bench::PeakMb(), kPreviewPeakTargetMb, before);
        bench::SayLoad("after it");
    }
    {
        // The user's work rows of 2013 in the portrait layout, as "Generate" builds them.
        computation::PayHistoryOptions build;
        build.fromPeriod = "201301";
        build.toPeriod = "201312";
        build.firstEmp = "";
        build.lastEmp = "\x7f";
        build.layout = computation::PayHistoryLayout::Portrait;
        t0 = std::chrono::steady_clock::now();
        const computation::PayHistoryOutcome built = computation::TDM_Report(c, state, quiet).PreparePayHistory(build);
        std::printf("work rows of 2013 built in %.1f s: %d rows of %d employees\n", bench::Seconds(t0), built.rows,
                    built.built);
        std::fflush(stdout);
    }

    printing::PayHistoryReportChoices choices;
    choices.fromPeriod = "201301";
    choices.toPeriod = "201312";
    choices.landscape = false;
    choices.sortByName = false;

    {
        // The preview's report over the first thousand employees (a whole
        // company's preview is a document of every page at once).
        choices.firstEmp = "";
        choices.lastEmp = "\x7f";
        std::vector<std::string> all;
        db::Query q(c);
        q.SetSql("SELECT DISTINCT EMPCODE FROM P_HIST1 WHERE USERID = 'BENCH' ORDER BY EMPCODE");
        for (q.Open(); !q.Eof() && all.size() < 1000; q.Next()) all.push_back(q.Fields(0).AsString());
        q.Close();
        printing::PayHistoryReportChoices range = choices;
        range.firstEmp = all.empty() ? "" : all.front();
        range.lastEmp = all.empty() ? "" : all.back();
        printing::TQRFormEmpYTD1 form(c, state, range);
        t0 = std::chrono::steady_clock::now();
        form.PrepareReportQuery();
        const report::Document doc = form.Build();
        const size_t rows = form.RowsRead();
        const double s = bench::Seconds(t0);
        std::printf("pay history report, employees %s to %s: %zu rows on %zu pages laid out in %.2f s: %.0f rows a "
                    "second (target at least %.0f)\n",
                    range.firstEmp.c_str(), range.lastEmp.c_str(), rows, doc.pages.size(), s, rows / s,
                    kRowsPerSecondTarget);
        std::fflush(stdout);
    }
    if (pdfs) {
        printing::TQRFormEmpYTD1 form(c, state, choices);
        t0 = std::chrono::steady_clock::now();
        const auto run = form.GeneratePayHistoryPdfs(quiet);
        const double s = bench::Seconds(t0);
        std::printf("E - Pay History: %s in %.1f s: %.0f PDFs stored a second (target at least %.0f)\n",
                    printing::DescribePdfRun(run.outcome, "pay history").c_str(), s, run.outcome.Stored() / s,
                    kPdfsPerSecondTarget);
    }
    if (keep.empty()) std::filesystem::remove_all(root);
    return 0;
}
