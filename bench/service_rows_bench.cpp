// Run by hand: cmake -S . -B build-bench -G Ninja -DYEAREND_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release
//              cmake --build build-bench --target service_rows_bench && build-bench/bench/service_rows_bench
// Rebuilds one user's service rows on the large demo company, twice: the first
// sign-in appends every row, the second updates them in place. The same on a
// company a quarter of the size shows whether the run grows linearly.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "demo/demo_data.h"
#include "platform/db/connection.h"
#include "shell/data_root.h"
#include "shell/service_rows.h"
#include "bench/bench_support.h"

namespace {

using bench::Seconds;

struct Timing {
    int employees = 0;
    double first = 1e9, update = 1e9;  // best of the rounds
};

Timing Measure(const std::string& root, const std::string& code, int rounds)
{
    db::Connection c;
    c.SetConnectPath(shell::CompanyFolder(root, code));
    c.Connect();
    Timing t;
    for (int round = 0; round < rounds; ++round) {
        // A user of his own each round, so that every first build starts with no rows.
        const std::string user = "BENCH" + std::to_string(round);
        auto t0 = std::chrono::steady_clock::now();
        shell::ServiceRowsResult r = shell::RebuildUserServiceTable(c, user, 2013);
        t.first = std::min(t.first, Seconds(t0));
        t0 = std::chrono::steady_clock::now();
        r = shell::RebuildUserServiceTable(c, user, 2013);
        t.update = std::min(t.update, Seconds(t0));
        t.employees = r.written;
    }
    return t;
}

}  // namespace

int main()
{
    char tmpl[] = "/tmp/yearend-bench-XXXXXX";
    const std::string root = ::mkdtemp(tmpl);
    auto t0 = std::chrono::steady_clock::now();
    demo::WriteLargeCompany(root, "BIG", 20000);
    demo::WriteLargeCompany(root, "QUARTER", 5000);
    std::printf("large demo companies written in %.1f s\n", Seconds(t0));

    const Timing big = Measure(root, "BIG", 3);
    const Timing quarter = Measure(root, "QUARTER", 3);
    for (const auto& [name, t] : {std::pair{"20,000", big}, std::pair{" 5,000", quarter}})
        std::printf("%s employees (%d of the year): first build %.3f s (%.1f us/employee), update %.3f s (%.1f us/employee)\n",
                    name, t.employees, t.first, 1e6 * t.first / t.employees, t.update, 1e6 * t.update / t.employees);
    std::printf("growth from 5,000 to 20,000 employees: first build x%.2f, update x%.2f (linear: about x%.2f)\n",
                big.first / quarter.first, big.update / quarter.update,
                static_cast<double>(big.employees) / quarter.employees);
    std::filesystem::remove_all(root);
    return 0;
}
