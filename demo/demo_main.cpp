// yearend-demo ROOT                  writes the demo data root
// yearend-demo ROOT --large N [CODE] writes one company of N generated employees (code BIG by default)
#include <charconv>
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>

#include "demo/demo_data.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: yearend-demo ROOT\n       yearend-demo ROOT --large N [CODE]\n");
    return 2;
}

// "DEMO 42, ACME2 6": what the company list of the root now says.
std::string ListedCompanies(const std::string& root)
{
    db::Connection c;
    c.SetConnectPath(root);
    c.Connect();
    db::Query q(c);
    q.SetSql("SELECT COMPANY_CODE, TOTAL_STAFF FROM MCOMPANY ORDER BY COMPANY_CODE");
    q.Open();
    std::string out;
    for (; !q.Eof(); q.Next())
        out += (out.empty() ? "" : ", ") + q.Fields(0).AsString() + " " + q.Fields(1).AsString();
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 4 && argc != 5) return Usage();
    const std::string root = argv[1];
    // "--help" and the like are not folder names to write a data root into.
    if (root.empty() || root[0] == '-') return Usage();
    const bool large = argc >= 4;
    if (large && std::string(argv[2]) != "--large") return Usage();

    int n = 0;
    if (large) {
        const std::string text = argv[3];
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
        if (ec != std::errc() || end != text.data() + text.size()) return Usage();
    }

    const auto start = std::chrono::steady_clock::now();
    try {
        if (large) {
            demo::WriteLargeCompany(root, argc == 5 ? argv[4] : "BIG", n);
        } else {
            demo::WriteDataRoot(root);
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("yearend-demo: wrote %s in %.2f s; companies (employees): %s\n", root.c_str(), seconds,
                    ListedCompanies(root).c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "yearend-demo: %s\n", e.what());
        return 1;
    }
}
