// Several users at work on one company at once, each in a process of his own:
// signing in, building, writing the Income Tax Format files and adding tax
// codes in turn until a deadline. The suite runs a short version; the
// benchmark bench/soak_bench.cpp a long one. Every process talks to the
// company only (a file, or a schema on a server on this machine).
#pragma once

#include <string>
#include <vector>

namespace db {
class Connection;
}

namespace soak {

// Set in a worker's environment: "<connect path>|<user>|<seconds>|<result file>|<work>".
inline constexpr const char* kWorkerEnv = "YEAREND_SOAK_WORKER";

// What a worker does: every kind of work in turn, or (after signing in) builds only.
enum class Work { All, Builds };

struct WorkerResult {
    std::string user;
    int signIns = 0, builds = 0, files = 0, codes = 0;
    int waitsShown = 0;  // builds whose progress said they waited for another user
    std::vector<std::string> problems;  // errors, lock messages, anything a user was told
    double seconds = 0;
};

// The company copied for a soak: what a user fixes before the files go.
void Prepare(db::Connection& company);

// The worker's side, in the process the environment names: one user's
// session until the deadline; writes the result file. Needs a QApplication.
int RunWorkerFromEnvironment();

// Starts `workers` processes of `program` with `args`, each a user "SOAKn" on
// the company at `companyPath` for `seconds` (each does one round of its work
// at least), waits for them and reads what they did. A worker that does not
// write its result, or is still at work `seconds` + 120 s after the start
// (it is then killed), is a problem of its own.
std::vector<WorkerResult> RunWorkers(const std::string& program, const std::vector<std::string>& args,
                                     const std::string& companyPath, int workers, double seconds,
                                     const std::string& folder, Work work = Work::All);

// What must hold afterwards: every worker did each kind of its work and met
// no problem; every tax code added is there once with a report column number
// of its own; every user has his service rows and work rows, and every user's
// work rows are those of the others (all built the same selection of the same
// company). Returns what did not hold.
std::vector<std::string> Check(db::Connection& company, const std::vector<WorkerResult>& results,
                               Work work = Work::All);

}  // namespace soak
