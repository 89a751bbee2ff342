// What the benchmarks share: a stopwatch, boxes that nobody has to answer, the
// large company with a user's service rows, and the fixes that let a demo
// company's submission files pass every check.
#pragma once

#include <QString>

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "demo/demo_data.h"
#include "platform/db/connection.h"
#include "platform/ui/dialogs.h"
#include "shell/data_root.h"
#include "shell/service_rows.h"

namespace bench {

// Seconds since t0.
inline double Seconds(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The median of some rounds' figures (the upper middle one of an even count).
inline double Median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Prints the machine's load averages (1, 5 and 15 minutes) with a label:
// other users of the machine slow a figure down, so each figure is read
// beside the load it was taken under.
inline void SayLoad(const char* when)
{
    double load[3] = {0, 0, 0};
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3) load[0] = load[1] = load[2] = -1;
        std::fclose(f);
    }
    std::printf("machine load %s: %.2f %.2f %.2f\n", when, load[0], load[1], load[2]);
    std::fflush(stdout);
}

// Boxes are counted, not shown; questions are answered No, so no run stops.
class CountingDialogs : public ui::Dialogs {
public:
    int shown = 0;
    QString first;
    ui::Answer Show(const ui::Box& box) override
    {
        if (shown++ == 0) first = box.text;
        return box.buttons == ui::Buttons::Ok ? ui::Answer::Ok : ui::Answer::No;
    }
    std::optional<QString> Input(const QString&, const QString&, const QString&) override { return std::nullopt; }
};

// Writes the large demo company `code` of that many generated employees into
// the root, connects `c` to it and builds the user's service rows of 2013, as
// his sign-in does; returns how many employees of the year are in his scope.
inline int WriteLargeCompany(db::Connection& c, const std::string& root, const std::string& code, int employees,
                             const std::string& user)
{
    demo::WriteLargeCompany(root, code, employees);
    c.SetConnectPath(shell::CompanyFolder(root, code));
    c.Connect();
    return shell::RebuildUserServiceTable(c, user, 2013).written;
}

// The line that says the company above is written.
inline void SayWritten(int employees, double seconds, int inScope, const std::string& user)
{
    std::printf("large demo company of %d employees written in %.1f s; %d of the year in %s's scope\n", employees,
                seconds, inScope, user.c_str());
    std::fflush(stdout);
}

// A company's data as the pre-generation checks would have the user fix it,
// so that every check passes and the files are kept: the authority's codes of
// two nationalities, a tax number for those without an NRIC, a postal code
// for those abroad.
inline void FillMissingNumbers(db::Connection& c)
{
    c.ExecuteScript(
        "update CODE set N1CLAIM = '332' where CATEGORY = 'NAT' and CODE = 'BD';"
        "update CODE set N1CLAIM = '309' where CATEGORY = 'NAT' and CODE = 'MM';"
        // The last seven characters, written so that both engines read it alike
        // (a negative start counts from the end only in SQLite).
        "update EMPLOYEE set INCOME_TAX_AC_NO = 'G' || substr('0000000' || EMP_NO, length(EMP_NO) + 1) || 'X' "
        "where NEW_IC is null and INCOME_TAX_AC_NO is null;"
        "update EMPLOYEE set POSTAL_CODE = '018989' where POSTAL_CODE is null");
}

}  // namespace bench
