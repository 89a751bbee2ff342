// Run by hand: cmake -S . -B build-bench -G Ninja -DYEAREND_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release
//              cmake --build build-bench --target service_rows_bench && build-bench/bench/service_rows_bench
// Rebuilds one user's service rows on large demo companies, twice: the first
// sign-in appends every row, the second updates them in place. Three sizes
// show whether the run grows linearly.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "demo/demo_data.h"
#include "platform/db/connection.h"
#include "shell/data_root.h"
#include "shell/service_rows.h"
#include "bench/bench_support.h"

namespace {

using bench::Seconds;

struct Timing {
    int employees = 0;
    std::vector<double> first, update;  // each round's
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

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
        t.first.push_back(Seconds(t0));
        t0 = std::chrono::steady_clock::now();
        r = shell::RebuildUserServiceTable(c, user, 2013);
        t.update.push_back(Seconds(t0));
        t.employees = r.written;
    }
    return t;
}

}  // namespace

// The companies of 5,000, 20,000 and 40,000 employees, measured in this one
// process, five rounds each: medians (and the best) per employee. Linear
// growth keeps the microseconds per employee within 20 % of each other.
int main()
{
    char tmpl[] = "/tmp/yearend-bench-XXXXXX";
    const std::string root = ::mkdtemp(tmpl);
    auto t0 = std::chrono::steady_clock::now();
    const std::pair<const char*, int> sizes[] = {{"S5", 5000}, {"S20", 20000}, {"S40", 40000}};
    for (const auto& [code, n] : sizes) demo::WriteLargeCompany(root, code, n);
    std::printf("large demo companies written in %.1f s\n", Seconds(t0));
    bench::SayLoad("at the start");

    std::vector<double> firstUs, updateUs;
    for (const auto& [code, n] : sizes) {
        const Timing t = Measure(root, code, 5);
        const double e = t.employees;
        firstUs.push_back(1e6 * Median(t.first) / e);
        updateUs.push_back(1e6 * Median(t.update) / e);
        std::printf("%6d employees (%d of the year): first build median %.3f s (%.1f us/employee, best %.1f), "
                    "update median %.3f s (%.1f us/employee, best %.1f)\n",
                    n, t.employees, Median(t.first), firstUs.back(),
                    1e6 * *std::min_element(t.first.begin(), t.first.end()) / e, Median(t.update), updateUs.back(),
                    1e6 * *std::min_element(t.update.begin(), t.update.end()) / e);
    }
    auto spread = [](const std::vector<double>& v) {
        return *std::max_element(v.begin(), v.end()) / *std::min_element(v.begin(), v.end());
    };
    std::printf("largest over smallest us/employee from 5,000 to 40,000: first build %.2f, update %.2f (target: at "
                "most 1.20)\n",
                spread(firstUs), spread(updateUs));
    bench::SayLoad("at the end");
    std::filesystem::remove_all(root);
    return 0;
}
