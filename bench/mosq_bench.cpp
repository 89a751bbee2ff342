// Run by hand: cmake -S . -B build-bench -G Ninja -DYEAREND_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release
//              cmake --build build-bench --target mosq_bench && build-bench/bench/mosq_bench
// Writes the large demo company (20,000 employees with their payroll year) and
// one a quarter of its size, then regenerates the mosque-fund rows of each,
// which every IR8A build does first. Prints the times and how they grow.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "computation/mosque_fund.h"
#include "demo/demo_data.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "shell/data_root.h"
#include "shell/signin_state.h"
#include "bench/bench_support.h"

namespace {

using bench::Seconds;

struct Timing {
    double write = 0;           // the company with its payroll year
    double generate = 1e9;      // best of the rounds
    int rows = 0, deductions = 0;
};

Timing Measure(const std::string& root, const std::string& code, int employees, int rounds)
{
    Timing t;
    auto t0 = std::chrono::steady_clock::now();
    demo::WriteLargeCompany(root, code, employees);
    t.write = Seconds(t0);

    db::Connection c;
    c.SetConnectPath(shell::CompanyFolder(root, code));
    c.Connect();
    shell::TSignInState state;
    state.BasisYear = "2013";
    for (int round = 0; round < rounds; ++round) {
        t0 = std::chrono::steady_clock::now();
        t.rows = computation::GenerateMosqFund(c, state).rowsWritten;
        t.generate = std::min(t.generate, Seconds(t0));
    }
    db::Query q(c);
    q.SetSql("SELECT COUNT(*) FROM P_DTRXAW WHERE ALLW_DED_CODE = 'MOSQ' AND PERIOD BETWEEN '201301' AND '201312'");
    q.Open();
    t.deductions = static_cast<int>(q.Fields(0).AsInteger());
    return t;
}

}  // namespace

int main(int argc, char** argv)
{
    bench::ProgramHeap(argc, argv);
    char tmpl[] = "/tmp/yearend-bench-XXXXXX";
    const std::string root = ::mkdtemp(tmpl);
    const Timing big = Measure(root, "BIG", 20000, 3);
    const Timing quarter = Measure(root, "QUARTER", 5000, 3);
    for (const auto& [name, t] : {std::pair{"20,000", big}, std::pair{" 5,000", quarter}})
        std::printf("%s employees: company with its payroll year written in %.2f s; mosque fund of %d MOSQ deductions "
                    "into %d rows in %.3f s\n",
                    name, t.write, t.deductions, t.rows, t.generate);
    std::printf("growth from 5,000 to 20,000 employees: writing x%.2f, mosque fund x%.2f (linear: x4)\n",
                big.write / quarter.write, big.generate / quarter.generate);
    std::filesystem::remove_all(root);
    return 0;
}
