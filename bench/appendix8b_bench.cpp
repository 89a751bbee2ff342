// Run by hand: cmake -S . -B build-bench -G Ninja -DYEAREND_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release
//              cmake --build build-bench --target appendix8b_bench && build-bench/bench/appendix8b_bench [employees]
// "E - Appendix 8B" on the large demo company (20,000 employees by
// default), each employee given one Appendix 8B page of four share rows (one
// a section) for the run to lay out: every employee's form read, laid out,
// painted and stored in E_IRAS. Prints the forms stored a second, beside
// "E - IR8A Report" over the same employees.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include <QApplication>

#include "bench/bench_support.h"
#include "computation/data_module3.h"
#include "platform/db/connection.h"
#include "printing/form_appendix8b.h"
#include "printing/form_ir8a.h"
#include "printing/pdf_run.h"
#include "shell/signin_state.h"

namespace {

constexpr const char* kCompany = "BIG";
constexpr const char* kUser = "BENCH";

using bench::Seconds;

void Run(db::Connection& c, shell::TSignInState& state, int kind, const char* name,
         std::unique_ptr<printing::PdfForm> (*make)(printing::FormContext&))
{
    run::QuietReporter quiet;
    printing::PrintChoices choices;
    choices.reportKind = kind;
    choices.range = {"", "\x7f"};
    printing::FormContext ctx{c, state, choices, quiet};
    std::unique_ptr<printing::PdfForm> form = make(ctx);
    const auto t0 = std::chrono::steady_clock::now();
    const printing::PdfRunOutcome out = printing::RunPerEmployeePdfs(c, state, *form, quiet);
    const double s = Seconds(t0);
    std::printf("%s: %s in %.1f s: %.0f forms stored a second\n", name, printing::DescribePdfRun(out, name).c_str(),
                s, out.Stored() / s);
}

}  // namespace

int main(int argc, char** argv)
{
    bench::ProgramHeap(argc, argv);
    QApplication app(argc, argv);
    const int employees = argc > 1 ? std::stoi(argv[1]) : 20000;
    char tmpl[] = "/tmp/yearend-a8b-bench-XXXXXX";
    const std::string root = ::mkdtemp(tmpl);

    auto t0 = std::chrono::steady_clock::now();
    db::Connection c;
    const int inScope = bench::WriteLargeCompany(c, root, kCompany, employees, kUser);
    bench::SayWritten(employees, Seconds(t0), inScope, kUser);
    // One page a employee: a row in each section.
    c.Execute("DELETE FROM APPD8B");
    const char* rows[] = {
        "'A_ESOP', 'ESOP', 1.20, 0, 1.85, 2000, 0, 0, 0, 1300, 1300",
        "'B_EESOP', 'ESOP', 1.10, 1.15, 1.98, 8000, 6640, 0, 0, 400, 7040",
        "'C_CSOP', 'ESOP', 2.00, 2.50, 4.00, 1200, 0, 1800, 0, 600, 2400",
        "'D_ERIS', 'ESOW', 0.50, 0.60, 0.90, 10000, 0, 0, 3000, 1000, 4000",
    };
    for (const char* r : rows)
        c.Execute(std::string("INSERT INTO APPD8B (EMP_NO, YEAR, GRPID, TYPE, SHARE_TYPE, PRICE_SO, MKT_VAL_SOG, "
                              "MKT_VAL_ESO, NUM_SHARE_ACQ, EESOP, CSOP, ERIS, GROSS_NQTE, GROSS_SOG, RCB_NO, "
                              "COMPY_NAME, DATE_SOG, DATE_ESO) SELECT EMP_NO, '2013', 1, ") +
                  r + ", '200012345R', 'ALPHA HOLDINGS PTE LTD', '2011-01-04', '2013-03-01' FROM EMPLOYEE");

    shell::TSignInState state;
    state.LoginUserId = kUser;
    state.HideWageMode = "N";
    {
        run::QuietReporter quiet;
        computation::TDataModule3 dm(c, state, quiet);
        dm.GenerateIR8A({});
    }
    Run(c, state, printing::kind::EAppendix8B, "Appendix 8B", printing::MakeAppendix8BPdfForm);
    Run(c, state, printing::kind::EIR8A, "IR8A", printing::MakeIr8aPdfForm);
    std::filesystem::remove_all(root);
    return 0;
}
