// Run by hand: cmake -S . -B build-bench -G Ninja -DYEAREND_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release
//              cmake --build build-bench --target soak_bench
//              build-bench/bench/soak_bench [WORKERS [SECONDS [EMPLOYEES]]]
// Several users at work on one company at once, each in a process of his
// own, until SECONDS (default 6 workers, 120 s): signing in, building,
// writing the Income Tax Format files and adding tax codes in turn, on the
// demo company (or on a large company of EMPLOYEES). Prints what each did and
// what did not hold: a lost row, a message a user was shown, a code number
// given twice. Files in a private temporary folder; with YEAREND_TEST_SERVER
// (a libpq connection string of a server on this machine) the company is a
// schema there.
#include <unistd.h>

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "demo/demo_data.h"
#include "platform/db/connection.h"
#include "shell/data_root.h"
#include "tests/support/soak.h"

int main(int argc, char** argv)
{
    if (std::getenv(soak::kWorkerEnv)) {
        QApplication app(argc, argv);
        return soak::RunWorkerFromEnvironment();
    }
    const int workers = argc > 1 ? std::atoi(argv[1]) : 6;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 120;
    const int employees = argc > 3 ? std::atoi(argv[3]) : 0;

    std::string tmpl = (std::filesystem::temp_directory_path() / "yearend-soak-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) return 1;
    const std::string folder = tmpl;
    std::string root = folder + "/root";
    if (const char* server = std::getenv("YEAREND_TEST_SERVER"); server && *server)
        root = std::string(db::kServerPrefix) + server + "#soak" + std::to_string(::getpid());
    const auto t0 = std::chrono::steady_clock::now();
    std::string code = "DEMO";
    if (employees > 0) {
        code = "BIG";
        demo::WriteLargeCompany(root, code, employees);
    } else {
        demo::WriteDataRoot(root);
    }
    const std::string company = shell::CompanyFolder(root, code);
    {
        db::Connection c;
        c.SetConnectPath(company);
        c.Connect();
        soak::Prepare(c);
    }
    std::printf("company %s written in %.1f s; %d workers for %.0f s\n", code.c_str(),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), workers, seconds);

    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    const auto results = soak::RunWorkers(std::string(self, n > 0 ? static_cast<size_t>(n) : 0), {}, company, workers,
                                          seconds, folder);
    int signIns = 0, builds = 0, files = 0, codes = 0;
    for (const soak::WorkerResult& r : results) {
        std::printf("%-6s %4d sign-ins %4d builds %4d file runs %4d codes in %.1f s\n", r.user.c_str(), r.signIns,
                    r.builds, r.files, r.codes, r.seconds);
        signIns += r.signIns;
        builds += r.builds;
        files += r.files;
        codes += r.codes;
    }
    std::printf("total  %4d sign-ins %4d builds %4d file runs %4d codes\n", signIns, builds, files, codes);
    db::Connection c;
    c.SetConnectPath(company);
    c.Connect();
    const auto problems = soak::Check(c, results);
    for (const std::string& p : problems) std::printf("PROBLEM %s\n", p.c_str());
    std::printf("%s\n", problems.empty() ? "no lost row, no message shown, every code number distinct"
                                         : "problems found");
    c.Disconnect();
    if (db::IsServerPath(root)) db::DropServerTree(root);
    std::filesystem::remove_all(folder);
    return problems.empty() ? 0 : 1;
}
