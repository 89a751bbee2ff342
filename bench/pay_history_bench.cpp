// Run by hand: cmake -S . -B build-bench -G Ninja -DYEAREND_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release
//              cmake --build build-bench --target pay_history_bench && build-bench/bench/pay_history_bench [employees]
// The pay history of the large demo company (20,000 employees by default):
// the user's work rows of January to December 2013 built in the portrait layout,
// then the report laid out over a range of employees (report rows a second)
// and "E - Pay History" storing one PDF per employee of the IR8A work rows
// (PDFs a second). Each figure is printed beside its target.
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
#include "printing/payhistory/qr_form_emp_ytd1.h"
#include "shell/signin_state.h"

namespace {

// Targets (the issue sets none for these two): the whole large company's
// PDFs within ten minutes (20,000 / 600 s), and a preview of a thousand
// employees (some 28 rows each in the demo payroll) laid out within ten seconds.
constexpr double kPdfsPerSecondTarget = 34;
constexpr double kRowsPerSecondTarget = 3000;

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int employees = argc > 1 ? std::stoi(argv[1]) : 20000;
    char tmpl[] = "/tmp/yearend-payhist-bench-XXXXXX";
    const std::string root = ::mkdtemp(tmpl);

    auto t0 = std::chrono::steady_clock::now();
    db::Connection c;
    const int inScope = bench::WriteLargeCompany(c, root, "BIG", employees, "BENCH");
    bench::SayWritten(employees, bench::Seconds(t0), inScope, "BENCH");

    shell::TSignInState state;
    state.LoginUserId = "BENCH";
    state.HideWageMode = "N";
    state.ActiveCompanyName = "BIG";
    run::QuietReporter quiet;
    {
        // "E - Pay History" builds the IR8A work rows first: the PDF run's employees.
        computation::TDataModule3 dm(c, state, quiet);
        dm.GenerateIR8A({});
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
        const std::vector<std::string> all = printing::TQRFormEmpYTD1(c, state, choices).PdfEmployees();
        printing::PayHistoryReportChoices range = choices;
        range.firstEmp = all.empty() ? "" : all.front();
        range.lastEmp = all.empty() ? "" : all[std::min<size_t>(all.size(), 1000) - 1];
        printing::TQRFormEmpYTD1 form(c, state, range);
        t0 = std::chrono::steady_clock::now();
        const size_t rows = form.PrepareReportQuery();
        const report::Document doc = form.Build();
        const double s = bench::Seconds(t0);
        std::printf("pay history report, employees %s to %s: %zu rows on %zu pages laid out in %.2f s: %.0f rows a "
                    "second (target at least %.0f)\n",
                    range.firstEmp.c_str(), range.lastEmp.c_str(), rows, doc.pages.size(), s, rows / s,
                    kRowsPerSecondTarget);
        std::fflush(stdout);
    }
    {
        printing::TQRFormEmpYTD1 form(c, state, choices);
        t0 = std::chrono::steady_clock::now();
        const auto run = form.GeneratePayHistoryPdfs(quiet);
        const double s = bench::Seconds(t0);
        std::printf("E - Pay History: %s in %.1f s: %.0f PDFs stored a second (target at least %.0f)\n",
                    printing::DescribePdfRun(run.outcome, "pay history").c_str(), s, run.outcome.Stored() / s,
                    kPdfsPerSecondTarget);
    }
    std::filesystem::remove_all(root);
    return 0;
}
