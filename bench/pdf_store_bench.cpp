// Run by hand: cmake -S . -B build -DYEAREND_BUILD_BENCH=ON
//              cmake --build build --target pdf_store_bench
//              build/bench/pdf_store_bench [employees] [rounds] [--server CONNINFO]
// The last step of a per-employee PDF run alone: the run's files (one of
// about 33 KB per employee, the size of a stored Form IR8A, its bytes as
// incompressible as a PDF's streams) stored in E_IRAS in one transaction,
// as printing/pdf_run stores them, and the files removed after the commit,
// as the run's folder goes. The large demo
// company (20,000 employees by default) holds the store. The first round
// appends every PDF, the later ones replace them; medians of the rounds that
// replace. Prints the machine's load beside each figure. With --server (a
// libpq connection string) the company lives in a schema of that server.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "printing/eiras_store.h"
#include "shell/signin_state.h"

namespace {

// A file of `size` bytes per employee in `dir`, a PDF's head and tail around bytes that do not compress.
std::vector<printing::PdfFileToStore> WriteFiles(const std::string& dir, const std::vector<std::string>& emps,
                                                 size_t size, unsigned seed)
{
    std::mt19937_64 rnd(seed);
    std::vector<printing::PdfFileToStore> files;
    std::string bytes(size, '\0');
    for (const std::string& emp : emps) {
        for (size_t i = 0; i + 8 <= size; i += 8) {
            const uint64_t r = rnd();
            std::memcpy(bytes.data() + i, &r, 8);
        }
        const std::string head = "%PDF-1.4\n% " + emp + "\n";
        std::copy(head.begin(), head.end(), bytes.begin());
        const std::string path = dir + "/" + emp + ".pdf";
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        files.push_back({emp, path});
    }
    return files;
}

}  // namespace

int main(int argc, char** argv)
{
    bench::ProgramHeap(argc, argv);
    const std::string server = bench::TakeServerOption(argc, argv);
    const int employees = argc > 1 ? std::stoi(argv[1]) : 20000;
    const int rounds = argc > 2 ? std::max(2, std::stoi(argv[2])) : 4;
    bench::ScratchRoot scratch("pdf_store_bench", server);
    std::printf("== %s\n", scratch.EngineName());

    auto t0 = std::chrono::steady_clock::now();
    db::Connection c;
    const int inScope = bench::WriteLargeCompany(c, scratch.Data(), "BIG", employees, "BENCH");
    bench::SayWritten(employees, bench::Seconds(t0), inScope, "BENCH");
    bench::SayLoad("at the start");

    shell::TSignInState state;
    state.LoginUserId = "BENCH";
    state.BasisYear = "2013";
    std::vector<std::string> emps;
    {
        db::Query q(c);
        q.SetSql("SELECT EMP_NO FROM EMPLOYEE ORDER BY EMP_NO");
        for (q.Open(); !q.Eof(); q.Next()) emps.push_back(q.Fields(0).AsString());
    }
    const std::string dir = scratch.Folder() + "/files";
    std::filesystem::create_directories(dir);

    std::vector<double> replaced;
    for (int round = 0; round < rounds; ++round) {
        const auto files = WriteFiles(dir, emps, 33 * 1024, static_cast<unsigned>(round + 1));
        ::sync();
        const double server0 = bench::ServerCpuSeconds(c);
        t0 = std::chrono::steady_clock::now();
        const double cpu0 = bench::CpuSeconds();
        {
            db::TransactionScope tx(c);
            printing::StoreEIrasPdfFiles(c, state, printing::EIrasFormType::IR8A, files);
            tx.Commit();
        }
        // The run's folder goes once the lock is given back.
        for (const auto& f : files) std::filesystem::remove(f.path);
        const double s = bench::Seconds(t0), cpu = bench::CpuSeconds() - cpu0;
        const double serverCpu = bench::ServerCpuSeconds(c) - server0;
        if (round > 0) replaced.push_back(s);
        std::printf("%s %zu PDFs of 33 KB: %.2f s (%.0f a second), %.2f s of it on the processor, the database "
                    "server's %.2f s (0 on the file)\n",
                    round == 0 ? "appended" : "replaced", files.size(), s, files.size() / s, cpu, serverCpu);
        bench::SayLoad("after it");
    }
    std::printf("replacing, median of %zu rounds: %.2f s\n", replaced.size(), bench::Median(replaced));
    return 0;
}
