// Run by hand: cmake -S . -B build-bench -G Ninja -DYEAREND_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release
//              cmake --build build-bench --target pdf_run_bench && build-bench/bench/pdf_run_bench [employees] [rounds] [--one-thread]
// The print dialog's runs on the large demo company (20,000 employees by
// default): the IR8A build, the company grand total laid out and written as
// a PDF, "E - IR8A Report": every employee's Form IR8A (one or two
// pages) read, laid out, painted and stored in E_IRAS, and "E - Appendix 8A":
// every employee of the range looked at, and the page of each with benefits
// in kind laid out, painted and stored. Prints the forms stored a second.
// With `rounds`, the one-thread IR8A run is repeated and its medians printed;
// "--one-thread" leaves out the four-thread run and Appendix 8A.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>
#include <filesystem>
#include <string>

#include <QApplication>

#include "computation/data_module3.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/report/format.h"
#include "platform/report/report.h"
#include "printing/form_appendix.h"
#include "printing/form_ir8a.h"
#include "printing/form_total.h"
#include "printing/pdf_run.h"
#include "shell/signin_state.h"
#include "bench/bench_support.h"

namespace {

constexpr const char* kCompany = "BIG";
constexpr const char* kUser = "BENCH";

using bench::Seconds;

// Notes when each employee starts and when the rendering ends (the progress
// closes before the PDFs are stored).
class TimingReporter : public run::QuietReporter {
public:
    std::vector<std::chrono::steady_clock::time_point> steps;
    std::chrono::steady_clock::time_point closed;
    bool StepProgress() override
    {
        steps.push_back(std::chrono::steady_clock::now());
        return true;
    }
    void CloseProgress() override { closed = std::chrono::steady_clock::now(); }
};

// With YEAREND_PDF_KEEP=DIR set, writes some stored PDFs of the form type
// (the first few, two-page ones, the last) to DIR as EMPNO-TYPE.pdf, to
// compare the text and pixels of two builds' output (pdftotext, pdftoppm).
void KeepSamples(db::Connection& c, const char* type)
{
    const char* dir = std::getenv("YEAREND_PDF_KEEP");
    if (!dir || !*dir) return;
    std::filesystem::create_directories(dir);
    db::Query q(c);
    q.SqlAdd("SELECT EMPNO, REPORT FROM E_IRAS WHERE [TYPE] = :T ORDER BY EMPNO");
    q.ParamByName("T").SetAsString(type);
    q.Open();
    std::vector<std::pair<std::string, std::string>> all;
    for (; !q.Eof(); q.Next()) all.emplace_back(q.FieldByName("EMPNO").AsString(), q.FieldByName("REPORT").AsBytes());
    int twoPage = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        const bool two = all[i].second.find("/Count 2") != std::string::npos;
        if (!(i < 5 || i + 1 == all.size() || i % 997 == 0 || (two && twoPage++ < 3))) continue;
        std::FILE* f = std::fopen((std::string(dir) + "/" + all[i].first + "-" + type + ".pdf").c_str(), "wb");
        if (!f) continue;
        std::fwrite(all[i].second.data(), 1, all[i].second.size(), f);
        std::fclose(f);
    }
}

double Between(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

}  // namespace

int main(int argc, char** argv)
{
    bench::ProgramHeap(argc, argv);
    QApplication app(argc, argv);
    const int employees = argc > 1 ? std::stoi(argv[1]) : 20000;
    const int rounds = argc > 2 ? std::max(1, std::stoi(argv[2])) : 1;
    const bool oneThreadOnly = argc > 3 && std::string(argv[3]) == "--one-thread";
    char tmpl[] = "/tmp/yearend-pdf-bench-XXXXXX";
    const std::string root = ::mkdtemp(tmpl);

    auto t0 = std::chrono::steady_clock::now();
    db::Connection c;
    const int inScope = bench::WriteLargeCompany(c, root, kCompany, employees, kUser);
    bench::SayWritten(employees, Seconds(t0), inScope, kUser);
    bench::SayLoad("at the start");

    shell::TSignInState state;
    state.LoginUserId = kUser;
    state.HideWageMode = "N";
    run::QuietReporter quiet;

    t0 = std::chrono::steady_clock::now();
    computation::BuildOutcome built;
    {
        computation::TDataModule3 dm(c, state, quiet);
        built = dm.GenerateIR8A({});
    }
    std::printf("IR8A build: %.2f s, %d work rows\n", Seconds(t0), built.IR8ACount);

    t0 = std::chrono::steady_clock::now();
    {
        printing::TFormTotal total(c, state, {"", "\x7f"});
        const QByteArray pdf = report::PdfBytes(total.Build());
        std::printf("grand total: sums read, laid out and written in %.3f s (%lld bytes)\n", Seconds(t0),
                    static_cast<long long>(pdf.size()));
    }

    // The one-thread run `rounds` times (the first appends every PDF, the
    // others replace them), then one run with four painting threads.
    std::vector<double> totals, stores;
    for (int round = 0; round < rounds + (oneThreadOnly ? 0 : 1); ++round) {
        const int threads = round < rounds ? 1 : 4;
        printing::PrintChoices choices;
        choices.reportKind = printing::kind::EIR8A;
        choices.range = {"", "\x7f"};
        printing::FormContext ctx{c, state, choices, quiet};
        std::unique_ptr<printing::PdfForm> form = printing::MakeIr8aPdfForm(ctx);
        printing::PdfRunOptions o;
        o.paintThreads = threads;
        TimingReporter timing;
        t0 = std::chrono::steady_clock::now();
        const printing::PdfRunOutcome out = printing::RunPerEmployeePdfs(c, state, *form, timing, o);
        const auto end = std::chrono::steady_clock::now();
        const double s = Seconds(t0);
        std::printf("E - IR8A Report, %d painting thread%s: %s in %.1f s: %.0f forms stored a second\n", threads,
                    threads == 1 ? "" : "s", printing::DescribePdfRun(out, "IR8A").c_str(), s, out.Stored() / s);
        const size_t n = timing.steps.size();
        if (n > 2000)
            std::printf("  rendered in %.1f s (first 1000: %.1f s, last 1000: %.1f s), stored in %.1f s\n",
                        Between(t0, timing.closed), Between(timing.steps[0], timing.steps[1000]),
                        Between(timing.steps[n - 1001], timing.steps[n - 1]), Between(timing.closed, end));
        bench::SayLoad("after it");
        if (threads == 1) {
            totals.push_back(out.Stored() / s);
            stores.push_back(Between(timing.closed, end));
        }
        if (round == 0) KeepSamples(c, "1");
    }
    if (rounds > 1)
        std::printf("E - IR8A Report, one painting thread, median of %d rounds: %.0f forms stored a second (target "
                    "at least 150), the store %.1f s\n",
                    rounds, bench::Median(totals), bench::Median(stores));
    if (!oneThreadOnly) {
        // The large company has no benefits in kind: every employee gets a
        // furnished residence, so that each has a page to store.
        c.Execute("INSERT INTO IRDX8A (EMPCODE, \"YEAR\", REC_ID, RESIDENCE_VALUE, ADDR1, POSTAL, PUBLICUTILITIES) "
                  "SELECT EMP_NO, '2013', 'O', 12000.50, 'Blk 1 Test Road', '123456', 600 FROM EMPLOYEE "
                  "WHERE EMP_NO NOT IN (SELECT EMPCODE FROM IRDX8A WHERE \"YEAR\" = '2013')");
        c.Execute("INSERT INTO IR8AREC (EMPCODE, \"YEAR\", REC_ID, CODE, UNIT, TOTAL) "
                  "SELECT EMP_NO, '2013', 'O', 'A-1', 1, 600 FROM EMPLOYEE "
                  "WHERE EMP_NO NOT IN (SELECT EMPCODE FROM IR8AREC WHERE \"YEAR\" = '2013' AND CODE = 'A-1')");
        printing::PrintChoices choices;
        choices.reportKind = printing::kind::EAppendix8A;
        choices.range = {"", "\x7f"};
        printing::FormContext ctx{c, state, choices, quiet};
        std::unique_ptr<printing::PdfForm> form = printing::MakeAppendix8APdfForm(ctx);
        TimingReporter timing;
        t0 = std::chrono::steady_clock::now();
        const printing::PdfRunOutcome out = printing::RunPerEmployeePdfs(c, state, *form, timing, {});
        const double s = Seconds(t0);
        // No target of its own: read beside Form IR8A's figure above.
        std::printf("E - Appendix 8A: %s in %.1f s: %.0f forms stored a second, %.0f employees looked at a second\n",
                    printing::DescribePdfRun(out, "Appendix 8A").c_str(), s, out.Stored() / s, out.employees / s);
        KeepSamples(c, "3");
    }
    bench::SayLoad("at the end");
    std::filesystem::remove_all(root);
    return 0;
}
