// Run by hand: cmake -S . -B build-bench -G Ninja -DYEAREND_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release
//              cmake --build build-bench --target ir8s_pdf_bench && build-bench/bench/ir8s_pdf_bench [employees]
// "E - IR8S Report" on the large demo company (20,000 employees by default)
// beside "E - IR8A Report" on the same work rows: every employee's form read,
// laid out, painted and stored in E_IRAS, one painting thread. Prints the
// forms stored a second of each.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include <QApplication>

#include "bench/bench_support.h"
#include "computation/data_module3.h"
#include "platform/db/connection.h"
#include "printing/form_ir8a.h"
#include "printing/form_ir8s.h"
#include "printing/pdf_run.h"
#include "shell/signin_state.h"

int main(int argc, char** argv)
{
    bench::ProgramHeap(argc, argv);
    QApplication app(argc, argv);
    const int employees = argc > 1 ? std::stoi(argv[1]) : 20000;
    char tmpl[] = "/tmp/yearend-ir8s-bench-XXXXXX";
    const std::string root = ::mkdtemp(tmpl);

    auto t0 = std::chrono::steady_clock::now();
    db::Connection c;
    const int inScope = bench::WriteLargeCompany(c, root, "BIG", employees, "BENCH");
    bench::SayWritten(employees, bench::Seconds(t0), inScope, "BENCH");

    shell::TSignInState state;
    state.LoginUserId = "BENCH";
    state.HideWageMode = "N";
    run::QuietReporter quiet;
    {
        computation::TDataModule3 dm(c, state, quiet);
        dm.GenerateIR8A({});
    }

    struct Kind {
        const char* name;
        int reportKind;
        std::unique_ptr<printing::PdfForm> (*make)(printing::FormContext&);
    };
    for (const Kind& k : {Kind{"IR8A", printing::kind::EIR8A, printing::MakeIr8aPdfForm},
                          Kind{"IR8S", printing::kind::EIR8S, printing::MakeIr8sPdfForm}}) {
        printing::PrintChoices choices;
        choices.reportKind = k.reportKind;
        choices.range = {"", "\x7f"};
        printing::FormContext ctx{c, state, choices, quiet};
        std::unique_ptr<printing::PdfForm> form = k.make(ctx);
        t0 = std::chrono::steady_clock::now();
        const printing::PdfRunOutcome out = printing::RunPerEmployeePdfs(c, state, *form, quiet);
        const double s = bench::Seconds(t0);
        std::printf("E - %s Report: %s in %.1f s: %.0f forms stored a second\n", k.name,
                    printing::DescribePdfRun(out, k.name).c_str(), s, out.Stored() / s);
    }
    std::filesystem::remove_all(root);
    return 0;
}
