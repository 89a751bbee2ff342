// Run by hand: cmake -S . -B build-bench -G Ninja -DYEAREND_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release
//              cmake --build build-bench --target cpf_excess_bench && build-bench/bench/cpf_excess_bench
// Writes the large demo company (20,000 employees with their payroll year),
// works out the excess-CPF figures of every employee (the module's creation:
// one grouped read of the year, the walk of each employee above the ceiling),
// then reads them back by employee number and through Locate on wwQuery1, and
// lays out the CPF adjustment listing over them and writes it as a PDF.
// Prints the times.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>

#include "computation/data_module2.h"
#include "computation/form_variance.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "shell/signin_state.h"
#include "bench/bench_support.h"

namespace {

constexpr const char* kCompany = "BIG";
constexpr int kEmployees = 20000;
constexpr const char* kUser = "BENCH";

using bench::Seconds;

}  // namespace

int main(int argc, char** argv)
{
    bench::ProgramHeap(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);  // the listing measures its texts with the fonts
    char tmpl[] = "/tmp/yearend-bench-XXXXXX";
    const std::string root = ::mkdtemp(tmpl);
    auto t0 = std::chrono::steady_clock::now();
    db::Connection c;
    bench::WriteLargeCompany(c, root, kCompany, kEmployees, kUser);
    const double write = Seconds(t0);

    shell::TSignInState state;
    state.BasisYear = "2013";
    state.LoginUserId = kUser;
    state.HideWageMode = "N";

    double create = 1e9, lookup = 1e9, locate = 1e9, listing = 1e9, pdf = 1e9;
    size_t pages = 0;
    int64_t walked = 0;
    int rows = 0, withVariance = 0, located = 0;
    for (int round = 0; round < 3; ++round) {
        t0 = std::chrono::steady_clock::now();
        computation::TDataModule2 dm(c, state);
        create = std::min(create, Seconds(t0));
        walked = dm.RecomputeCount();

        std::vector<std::string> employees;
        for (dm.wwQuery1.First(); !dm.wwQuery1.Eof(); dm.wwQuery1.Next())
            employees.push_back(dm.wwQuery1.FieldByName("EMP_NO").AsString());
        rows = static_cast<int>(employees.size());

        // Every employee's figures by number, as a run over all employees reads them.
        t0 = std::chrono::steady_clock::now();
        withVariance = 0;
        for (const std::string& no : employees) {
            const computation::ExcessCpf* f = dm.Figures(no);
            if (f && (!f->empeeVariance.isZero() || !f->emperVariance.isZero())) ++withVariance;
        }
        lookup = std::min(lookup, Seconds(t0));

        // Locate on wwQuery1 for every 20th employee: the dataset layer's Locate walks the
        // rows from the first, so its cost grows with the position; the figures are only read.
        t0 = std::chrono::steady_clock::now();
        located = 0;
        for (size_t i = 0; i < employees.size(); i += 20) {
            if (!dm.wwQuery1.Locate("EMP_NO", {db::Value::Text(employees[i])}, {.caseInsensitive = true})) continue;
            ++located;
            (void)dm.wwQuery1.FieldByName("empeeVariance").AsCurrency();
        }
        locate = std::min(locate, Seconds(t0));
        if (dm.RecomputeCount() != walked) std::printf("the locates recomputed figures\n");

        // The listing: every row passes the listing rule, the listed ones are laid out.
        computation::TFormVariance form(dm, "BIG");
        t0 = std::chrono::steady_clock::now();
        const report::Document doc = form.ppReport1.Build();
        listing = std::min(listing, Seconds(t0));
        pages = doc.pages.size();
        t0 = std::chrono::steady_clock::now();
        report::WritePdf(doc, QString::fromStdString(root + "/listing.pdf"));
        pdf = std::min(pdf, Seconds(t0));
    }
    std::printf("%d employees: company with its payroll year and the user's service rows written in %.2f s\n", kEmployees, write);
    std::printf("excess-CPF figures of %d employees (%lld walked above the ceiling, %d with a variance): "
                "%.3f s (module creation, best of 3)\n",
                rows, static_cast<long long>(walked), withVariance, create);
    std::printf("reading them: every employee by number %.4f s; %d Locates on wwQuery1 %.3f s (%.2f ms each)\n",
                lookup, located, locate, located ? 1e3 * locate / located : 0.0);
    std::printf("CPF adjustment listing: laid out in %.3f s (%zu pages), PDF written in %.3f s\n", listing, pages,
                pdf);
    std::filesystem::remove_all(root);
    return 0;
}
