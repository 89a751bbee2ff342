// The Income Tax Format run: the user's IR8A work rows built afresh, then the
// IR8A file, the IR8S file, the Appendix 8A file, up to five Appendix 8B files
// and, when asked for, the IR8A Supplement, in that order.
//
// A plain object, so that it runs and is tested without a window: the
// generator dialog runs CheckBeforeRun with its grids, creates the run with
// its reporter (the run form is the reporter's progress window) and starts
// GenerateTextFiles, which returns the outcome: the employer, the selection,
// each file's count, the files left, the error listing and the final message.
// What the user is told or asked goes through the reporter; a stop asked for
// with Cancel or Esc is heard at the reporter's step once per employee. What
// the run decides stays in the run, and the run alone owns its files: it
// stamps the names before it starts, and a run that the user stops, that
// fails or that logs a message keeps no file it wrote; a failure is logged,
// never ended as a success. The files appear together at the end of the run;
// a run that is killed leaves the earlier run's files as they were, and the
// next run removes what it left.
#pragma once

#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/date.h"
#include "platform/core/mapped_vector.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/run/reporter.h"
#include "platform/run/threads.h"
#include "submission/error_log.h"
#include "submission/itf_context.h"

namespace db {
class Connection;
}
namespace shell {
struct TSignInState;
}
namespace computation {
class TDataModule3;
class TDataModule4;
class WorkRows;
struct BuildOptions;
}

namespace submission {

class IR8ARecords;
class OutputBatch;
class RecordLookups;
struct AdditionalRecord;
class PreGenerationFixups;
struct YearParameters;
struct EmployeeFacts;
struct WorkRow;

// What the generator dialog hands the run: the five names and the options.
struct IncomeTaxFormatOptions {
    std::string ir8aFile;
    std::string ir8sFile;
    std::string appendix8aFile;
    std::string supplementFile;
    std::string appendix8bBase;     // the Appendix 8B files are numbered from it, one per group range
    std::string batch = "O";        // "O" Original, "A" Amendment
    bool excludeIR21 = false;       // leave out employees with an IR21 submission
    bool autoResidence = false;     // residence value computed by the build
    bool zeroSubmission = false;
    bool writeSupplement = false;   // also the IR8A Supplement
    core::Date today;               // the headers' date; no date = the day of the run
};

// The dialog's count captions, as the writers word them ("Total IR8A
// Employee Count : 4"); empty where a file's caption is left alone.
struct IncomeTaxCountTexts {
    std::string ir8a, ir8s, appendix8a, appendix8b, supplement;
};

// How a run ended is run::Result: Completed (every file written, nothing
// logged), ErrorsLogged (validation messages: the listing follows and no file
// is kept), Stopped (by the user, in the build or a file: no file kept),
// Refused (more employees than a file may hold: nothing built, no file
// written) or Failed (the build or a file failed: told, logged, no file kept).

// The employer a run files for: the sub-company chosen, else the company
// opened from the company list. The file names and every header come from it.
struct Employer {
    std::string code;
    std::string name;          // as the headers carry it
    std::string taxReference;  // the headers' payer number
};

// Which of the user's employees a run covers.
struct EmployeeSelection {
    std::string user;
    std::string subCompany;        // code; empty = the company's own pay
    std::string queryCode;         // the saved query in force; empty or "ALL" = none
    std::string queryDescription;
    bool queryApplied = false;     // a sub-company's pay decides, so its runs leave the query out
    bool userFilter = false;       // the user sees only the employees of his fixed filter
    std::string Describe() const;
};

// One file of the run and how many employees it holds.
struct FileCount {
    std::string form;  // "IR8A", "IR8S", "Appendix 8A", "Appendix 8B", "IR8A Supplement"
    std::string path;
    int employees = 0;
    bool kept = false;  // on disk at the end of the run
};

struct IncomeTaxFormatOutcome {
    run::Result outcome = run::Result::Failed;
    Employer employer;
    EmployeeSelection selection;
    std::vector<FileCount> files;      // each file written, in the order written
    std::vector<std::string> written;  // the files this run left on disk
    IncomeTaxCountTexts counts;
    int amended = 0;                   // of the build
    std::vector<std::string> errorListing;  // the user's messages of this run, in the order logged
    std::vector<std::string> warnings;      // told during the run, repeated by the final message
    // The run form's last progress text: "All files have been generated
    // successfully." or "User cancels the process....".
    std::string status;
    // What the user is told at the end: what was done (or that nothing was
    // kept), for which employer and selection, and the count of each file.
    std::string message;
};

// The employer code of the files' default names: the sub-company chosen, else
// the company opened (also after Select Company was cancelled).
std::string EmployerCode(const shell::TSignInState& state);
// The employees a run of this user covers, as the sign-in state has them.
EmployeeSelection SelectionInForce(const shell::TSignInState& state);
// The final message of a submission run of either format: the Part's words
// for how it ended, the employer, the selection and, when it completed, each
// file with its count.
std::string SubmissionRunMessage(run::Result outcome, const Employer& employer, const EmployeeSelection& selection,
                                 const std::vector<FileCount>& files, const std::vector<std::string>& warnings = {});

// The five Appendix 8B names of a base name, one per GRPID range 1-5 ... 21-25:
// those the Appendix 8B writer uses (Appendix8BRangeFileNames), so a run's
// clean-up finds exactly the files it wrote.
std::array<std::string, 5> Appendix8BFileNames(std::string_view editIR8AB);

// What a name stood for before a run: a file the run replaces under the same
// name comes back as another inode, so it counts as the run's own.
struct FileStamp {
    bool exists = false;
    unsigned long long dev = 0, ino = 0;
    long long size = 0, mtimeSec = 0, mtimeNsec = 0;
    static FileStamp Of(const std::string& path);
    bool SameAs(const FileStamp& o) const;
};
using RunFileStamps = std::vector<std::pair<std::string, FileStamp>>;
// Every name a run of these options may write, each once, with what was there before.
RunFileStamps StampRunFiles(const IncomeTaxFormatOptions& options);
// The files written since the stamps were taken: there now and not what was there.
std::vector<std::string> FilesWrittenSince(const RunFileStamps& before);

class IncomeTaxFormatRun {
public:
    using BuildStep = std::function<run::Result(computation::TDataModule3&, const computation::BuildOptions&)>;
    static constexpr int kMaxEmployees = 9999;

    // Before a run: the nationality code set-up and the employee fix-up
    // checks (their grids through `fixups`), then the foreign-address marker.
    // False when a check left employees to fix or the marker failed (told),
    // and for a view-only user, who may not correct employee rows (told).
    static bool CheckBeforeRun(db::Connection& conn, const shell::TSignInState& state, PreGenerationFixups& fixups,
                               run::Reporter& reporter);

    // The run's create step: clears the user's error log, creates the
    // writers' and the build's data modules and checks the basis year
    // ("DataBase Year not defined !", "IR8A Year not defined !"). An engine
    // error while opening is thrown.
    IncomeTaxFormatRun(db::Connection& conn, shell::TSignInState& state, IncomeTaxFormatOptions options,
                       run::Reporter& reporter);
    ~IncomeTaxFormatRun();
    IncomeTaxFormatRun(const IncomeTaxFormatRun&) = delete;
    IncomeTaxFormatRun& operator=(const IncomeTaxFormatRun&) = delete;

    // Where the Appendix 8B values go line by line as they are written (the
    // hidden trace); unset: nowhere.
    void SetTrace(std::function<void(const std::string&)> trace) { trace_ = std::move(trace); }
    // The build is GenerateIR8A; tests that fill the work rows themselves put
    // a step here that leaves them alone. A step that runs the module's own
    // GenerateIR8A with the options it is given (a benchmark timing it) says
    // so: the build then counts the employees against the limit, and the
    // writers take the year's pay headers from it instead of reading them again.
    void SetBuildStep(BuildStep step, bool runsModuleBuild = false)
    {
        build_ = std::move(step);
        payrollFromBuild_ = runsModuleBuild;
    }
    // Benchmarks measure companies past the format's limit of 9,999
    // employees; the program never changes it.
    void SetEmployeeLimit(int limit) { employeeLimit_ = limit; }
    // The company file's list is read in pieces side by side, one per this
    // many of the user's work rows and at most kListPieces, two of them as
    // three (tests force pieces with small numbers); the server reads it whole.
    static constexpr int64_t kListRowsPerPiece = 2048;
    static constexpr int64_t kListPieces = 4;
    void SetListRowsPerPiece(int64_t rows) { listRowsPerPiece_ = rows; }
    // The IR8A file's records are made a batch of employees at a time on up
    // to `threads` helper threads, a batch of up to `recordsPerBatch`
    // records. Tests use batches of a few records to run the threads on a
    // small company; 0: by the machine (at most four) and the file's size.
    void SetRecordBatches(int threads, int recordsPerBatch)
    {
        recordThreads_ = threads;
        recordBatch_ = recordsPerBatch;
    }
    // Called as each reader of the list and the work rows has begun its read
    // (tests: another user's save at that moment).
    void SetAfterReadersBegin(std::function<void(int)> hook) { afterReadersBegin_ = std::move(hook); }

    // The run: the build, then the files; a run that does not complete keeps
    // none of them. The outcome's message is for the user; the dialog shows it.
    IncomeTaxFormatOutcome GenerateTextFiles();

    // "All files have been generated successfully." or "User cancels the process....".
    std::string FinalText() const;
    // The user's messages of this run, in the order logged: the error listing.
    std::vector<std::string> ErrorListing() const { return log_.Messages(); }
    const IncomeTaxFormatOptions& Options() const { return options_; }
    computation::TDataModule3& DataModule3() { return *dm3_; }
    // Of the build, once it ran.
    int AmendedCount() const { return amendedCount_; }
    computation::TDataModule4& DataModule4() { return *dm4_; }
    WriterFlags& Flags() { return flags_; }

    // The code tables the run reads (its IR8A records and the nationality codes).
    db::Table AdsTableCode;
    db::Table wwTableCodeNAT;

private:
    run::Result Steps(IncomeTaxFormatOutcome& out);
    void PrepareEmployeeQuery();
    YearParameters ReadYearParameters();
    // `additional`: the year's additional records by employee (none in a zero
    // submission); `meanwhile` is done while the helpers make the first records.
    void WriteIr8aFile(IR8ARecords& records, const std::unordered_map<std::string, AdditionalRecord>& additional,
                       const std::function<void()>& meanwhile, IncomeTaxFormatOutcome& out);
    // The run's employee list with each one's work rows, read once after the
    // build for every file (listed_). This thread does `meanwhile` (free to
    // use the run's connection) while other threads read the list.
    // `builtRows`: the user's work rows as the run's build has just written
    // them (its count of them), where the list is cut; nothing: counted.
    // `written`: those rows as the build kept them, taken rather than read
    // back; none: read.
    void ReadListedEmployees(std::optional<std::size_t> builtRows, computation::WorkRows* written,
                             const std::function<void()>& meanwhile);
    // `read`: the year's additional records as the IR8A file read them; none:
    // read here.
    void WriteSupplementFile(IR8ARecords& records, const std::unordered_map<std::string, AdditionalRecord>* read,
                             IncomeTaxFormatOutcome& out);
    // The IR8S, Appendix 8A and Appendix 8B files; Failed when the IR8S or
    // Appendix 8A file could not be written (logged by its writer), Stopped
    // when the user stopped one.
    run::Result WriteItfFiles(core::Date today, IncomeTaxFormatOutcome& out);
    Employer ReadEmployer() const;
    EmployeeSelection SelectionInForce() const;
    // One employee of a file's loop: the status text (`what` and his number)
    // and the reporter's step; false once the user stopped the run (the loop ends).
    bool Step(std::string_view what, std::string_view empNo);
    void LogFailure(const std::string& what);


    db::Connection& conn_;
    shell::TSignInState& state_;
    WriterFlags flags_;
    IncomeTaxFormatOptions options_;
    run::Reporter& reporter_;
    ErrorLog log_;
    std::unique_ptr<computation::TDataModule4> dm4_;
    std::unique_ptr<computation::TDataModule3> dm3_;
    std::unique_ptr<RecordLookups> lookups_;
    std::function<void(const std::string&)> trace_;
    BuildStep build_;
    // The build step is the module's build: it reads the year's pay headers
    // and counts the employees against the limit it is given.
    bool payrollFromBuild_ = false;
    int employeeLimit_ = kMaxEmployees;
    std::string yearText_;
    int amendedCount_ = 0;
    OutputBatch* files_ = nullptr;  // the files of the run going on
    // The blocks of the run's reads (its list's pieces and the work rows),
    // kept from one run to the next: the next run on the company reads rows
    // of the same sizes, and takes them back with their pages.
    using ReadBlocks = core::KeptBlocks<struct ItfReadPool>;
    // The run's employees as read, in pieces of the list (each in memory
    // mapped for it once large: an employee is about 1 kB, and fresh heap
    // pages faulted in one by one cost about as much as reading him), and in
    // the list's order (pointers taken once every piece is read).
    std::vector<core::KeptMappedVector<ItfListedEmployee, ReadBlocks>> pieces_;
    ItfList listed_;
    // One of the user's work rows of the two types the files read; the
    // listed employees point at theirs.
    struct ListedWorkRow {
        std::string empNo;
        bool current = false;
        WorkRow row;
    };
    core::KeptMappedVector<ListedWorkRow, ReadBlocks> workRows_;
    int64_t listRowsPerPiece_ = kListRowsPerPiece;
    int recordThreads_ = 0;
    int recordBatch_ = 0;
    std::function<void(int)> afterReadersBegin_;
    std::string status_;  // the step's text
    // Whether any of the user's work rows carries a value in kind, found as
    // they are read (the Appendix 8A writer takes it).
    std::optional<bool> benefitsInKind_;
    // The threads of the run's tasks, its build's included, each started once
    // for all of them; joined as the object ends, after the tasks below.
    run::ThreadPool threads_;
    // The earlier files a commit replaced, let go of once the outcome is
    // known: ended with the run.
    run::Tasks letGo_;
};

}  // namespace submission
