// The Crimson Logic Format run: the user's IR8A work rows built afresh, then
// the segment files (IR8A, IR8S, Appendix 8A, Appendix 8B and, when asked
// for, the IR8A Supplementary file), each one message of the e-filing channel.
//
// A plain object: options in, an outcome out, the user through a reporter.
// Everything the files need is read once after the build; the files are then
// written from memory under temporary names and appear together only when the
// whole run is good. So a run keeps all its files or none:
//   - stopped by the user, or failed: nothing of it is kept, and what earlier
//     runs left under the names stays as it was;
//   - validation messages: nothing is kept and the files of the five names
//     are removed, the error listing says why.
// The user's error log is written in one transaction at the end, after the
// run's reads are done.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/date.h"
#include "platform/run/reporter.h"
#include "platform/run/threads.h"
#include "submission/error_log.h"
#include "submission/income_tax_run.h"

namespace db {
class Connection;
}
namespace shell {
struct TSignInState;
}
namespace computation {
class TDataModule3;
class TDataModule4;
struct BuildOptions;
}

namespace submission {
class OutputBatch;
class PreGenerationFixups;
class RecordLookups;
}

namespace submission::crimson {

struct SegmentRunData;

struct CrimsonLogicOptions {
    std::string ir8aFile, ir8sFile, appendix8aFile, supplementFile, appendix8bFile;
    bool writeSupplement = false;  // also the IR8A Supplementary file
    std::string batch = "O";       // "O" original, "A" amendment
    // The fund named for CPF in the IR8A files: empty for the Central
    // Provident Fund, else the designated fund's name as the user chose it.
    std::string fundName;
    bool autoResidence = true;     // residence value worked out by the build
    bool zeroSubmission = false;   // every amount of the build negated
    bool excludeIR21 = true;       // foreign workers with an IR21 submission left out
    core::Date today;              // the headers' date; no date: the day of the run
};

struct CrimsonLogicOutcome {
    run::Result outcome = run::Result::Failed;
    Employer employer;             // as the headers carry it
    EmployeeSelection selection;
    int employees = 0;             // in the run's list
    std::vector<FileCount> files;  // each message written, in the run's order
    std::vector<std::string> written;       // the files the run left on disk
    IncomeTaxCountTexts counts;             // the dialog's count captions
    std::vector<std::string> errorListing;  // the user's messages of this run
    std::vector<std::string> warnings;      // told during the run, repeated by the final message
    int amended = 0;               // of the run's IR8A build
    std::string status;            // the run form's last progress text
    std::string message;           // what the user is told at the end

    // The employees written to the message's file ("IR8A", "IR8A Supplement"...); 0 when not written.
    int Employees(const std::string& form) const;
};

inline constexpr const char* kCancelQuestion = "Cancel the process..........";

class CrimsonLogicRun {
public:
    using BuildStep = std::function<run::Result(const computation::BuildOptions&)>;

    // What Generate does before a run: the nationality code set-up, the
    // fix-up checks and the foreign-address marking. False (told) when the
    // run must not start, a view-only user's run included.
    static bool CheckBeforeRun(db::Connection& conn, const shell::TSignInState& state, PreGenerationFixups& fixups,
                               run::Reporter& reporter);

    // The run form's create step: the writers' data module, the year checked
    // ("DataBase Year not defined !", "IR8A Year not defined !" through the
    // reporter). The build's module is made when the build starts. An engine
    // error while opening is thrown.
    CrimsonLogicRun(db::Connection& conn, shell::TSignInState& state, CrimsonLogicOptions options,
                    run::Reporter& reporter);
    ~CrimsonLogicRun();
    CrimsonLogicRun(const CrimsonLogicRun&) = delete;
    CrimsonLogicRun& operator=(const CrimsonLogicRun&) = delete;

    // The build is GenerateIR8A on the run's own build module; tests that
    // write the work rows themselves put a step here that leaves them alone
    // (the run then asks P_HTRX who has pay headers in the year).
    void SetBuildStep(BuildStep step);
    // Benchmarks measure companies past the format's limit of 9,999
    // employees; the program never changes it.
    void SetEmployeeLimit(int limit) { employeeLimit_ = limit; }
    // The IR8A groups are made a batch of employees at a time on up to
    // `threads` threads, a batch of up to `groupsPerBatch` groups. Tests use
    // batches of a few groups to run the threads on a small company; the
    // program keeps the defaults.
    void SetGroupBatches(int threads, int groupsPerBatch)
    {
        groupThreads_ = threads;
        groupBatch_ = groupsPerBatch;
    }

    // For tests: called as each reader of the run's read has begun (see
    // ReadSegmentRun), so that another connection may commit just then.
    void SetAfterReadersBegin(std::function<void(int)> hook) { afterReadersBegin_ = std::move(hook); }

    CrimsonLogicOutcome GenerateCrimsonFiles();

    const CrimsonLogicOptions& Options() const { return options_; }

private:
    // `read`: what the run read for its files, kept for the caller to free.
    run::Result Steps(OutputBatch& batch, CrimsonLogicOutcome& out, std::unique_ptr<SegmentRunData>& read);
    void WriteMessages(SegmentRunData& data, OutputBatch& batch, CrimsonLogicOutcome& out);
    // One employee's step of a file's loop; false when the user stopped the run.
    bool Step(std::string_view prefix, const std::string& empNo);
    void Status(const std::string& text, CrimsonLogicOutcome& out);
    void LogFailure(const std::string& what);
    void Release();

    db::Connection& conn_;
    shell::TSignInState& state_;
    CrimsonLogicOptions options_;
    run::Reporter& reporter_;
    WriterFlags flags_;
    ErrorLog log_;
    std::unique_ptr<computation::TDataModule4> dm4_;
    std::unique_ptr<computation::TDataModule3> dm3_;
    std::unique_ptr<RecordLookups> lookups_;
    BuildStep build_;  // empty: GenerateIR8A
    int employeeLimit_ = IncomeTaxFormatRun::kMaxEmployees;
    long long lastMessageMs_ = -1000;
    unsigned steps_ = 0;  // the employees' steps so far, the clock read at every 16th
    int groupThreads_ = 0;  // 0: by the machine, at most four
    int groupBatch_ = 0;    // 0: by the file's size, at most 1,024
    std::function<void(int)> afterReadersBegin_;
    // The threads of the run's tasks, its build's included, each started once
    // for all of them; joined as the object ends, after the tasks below.
    run::ThreadPool threads_;
    // What a run leaves to be let go of once its outcome is known (the
    // earlier files its commit replaced, what it read): ended with the run.
    run::Tasks letGo_;
};

}  // namespace submission::crimson
