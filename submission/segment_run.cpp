#include "submission/segment_run.h"

#include <QDate>

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>
#include <thread>
#include <utility>

#include "computation/data_module3.h"
#include "computation/data_module4.h"
#include "platform/db/connection.h"
#include "platform/db/error.h"
#include "platform/db/shared_read.h"
#include "platform/db/value.h"
#include "platform/run/threads.h"
#include "shell/signin_state.h"
#include "shell/sql_helpers.h"
#include "shell/write_rule.h"
#include "submission/output_file.h"
#include "submission/pre_generation_checks.h"
#include "submission/record_batches.h"
#include "submission/record_lookups.h"
#include "submission/segment_data.h"
#include "submission/segment_envelope.h"
#include "submission/segment_ircppf.h"
#include "submission/segment_iresop.h"
#include "submission/segment_ireern.h"
#include "submission/segment_irvbik.h"
#include "submission/writer_employees.h"

namespace submission::crimson {

namespace {

using computation::BuildResult;

constexpr const char* kCompletedStatus = "All files have been generated successfully.";
constexpr const char* kCancelledStatus = "User cancels the process....";

long long NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

run::Result BuildResultOf(BuildResult r)
{
    switch (r) {
    case BuildResult::Completed: return run::Result::Completed;
    case BuildResult::Stopped: return run::Result::Stopped;
    default: return run::Result::Failed;
    }
}

// One message's file, written into the run's batch.
class SegmentFile {
public:
    SegmentFile(OutputBatch& batch, const std::string& path) : file_(path, &batch) {}
    // An employee's lines go out in one piece rather than one write each.
    void Write(const std::vector<std::string>& lines)
    {
        buffer_.clear();
        for (const std::string& l : lines) buffer_.append(l);
        file_.Write(buffer_);
    }
    void Write(const std::string& line) { file_.Write(line); }
    // Complete: it appears when the run commits.
    void Close() { file_.Commit(); }
    // Not kept: an earlier file of the name goes when the run commits.
    void Discard() { file_.Discard(); }
    const std::string& Path() const { return file_.Path(); }

private:
    OutputFile file_;
    std::string buffer_;
};

// The employees' IR8A (or Supplementary) groups, made a batch of employees at
// a time ahead on helper threads (RecordBatches), each batch with a writer of
// its own numbered on from the batches before it.
// A batch's text of 1,830-byte groups stays under 128 kB, where the allocator
// takes it from memory used before rather than mapping fresh pages for it:
// the batches in memory at once (a few per thread) are so many pages first
// touched.
constexpr std::size_t kGroupsAtMost = 48;
struct IreernGroups {
    const SegmentEmployees& employees;
    const IreernParameters& parameters;
    // His work row for the file, or nullptr when the file takes no group of him.
    std::function<const WorkRow*(const SegmentEmployee&)> work;
    bool supplement = false;
    bool withExtra = false;
    int threads = 1;
    std::size_t perBatch = 1024;  // groups

    // False: the user stopped the run at an employee.
    bool Write(IreernWriter& writer, SegmentFile& file, const ErrorSink& log,
               const std::function<bool(const SegmentEmployee&)>& step) const
    {
        RecordBatchCalls calls;
        calls.has = [this](std::size_t i) { return work(employees[i]) != nullptr; };
        std::vector<RecordBatch> batches = PlanRecordBatches(employees.size(), calls.has, perBatch,
                                                             static_cast<std::size_t>(writer.Count()));
        std::vector<std::unique_ptr<IreernWriter>> writers(batches.size());
        calls.begin = [&](RecordBatch& b, std::size_t k) {
            writers[k] = std::make_unique<IreernWriter>(parameters, b.Sink(), static_cast<int>(b.before));
        };
        calls.record = [&](RecordBatch& b, std::size_t k, std::size_t i) {
            const SegmentEmployee& e = employees[i];
            const WorkRow& w = *work(e);
            if (supplement) writers[k]->SupplementDetail(e.Ireern(w, false), b.text);
            else writers[k]->Detail(e.Ireern(w, withExtra), b.text);
        };
        calls.step = [&](std::size_t i) { return step(employees[i]); };
        calls.log = log;
        calls.write = [&](RecordBatch& b, std::size_t k) {
            file.Write(b.text);
            writer.Absorb(*writers[k]);
            writers[k].reset();
        };
        return WriteRecordBatches(batches, threads, calls);
    }
};

}  // namespace

int CrimsonLogicOutcome::Employees(const std::string& form) const
{
    for (const FileCount& f : files)
        if (f.form == form) return f.employees;
    return 0;
}

// ---------------------------------------------------------------- before the run

bool CrimsonLogicRun::CheckBeforeRun(db::Connection& conn, const shell::TSignInState& state,
                                     PreGenerationFixups& fixups, run::Reporter& reporter)
{
    if (!shell::MayStart(state, shell::Writer::RunCrimsonLogicFormat)) {
        reporter.Warning(shell::ViewOnlyRefusal(shell::Writer::RunCrimsonLogicFormat));
        return false;
    }
    if (!RunPreGenerationChecks(conn, state, fixups, reporter)) return false;
    try {
        MarkForeignAddresses(conn, state);
    } catch (const db::Error& e) {
        // Unmarked addresses would be written as local ones: no run.
        reporter.Error(e.what());
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- creation

CrimsonLogicRun::CrimsonLogicRun(db::Connection& conn, shell::TSignInState& state, CrimsonLogicOptions options,
                                 run::Reporter& reporter)
    : conn_(conn),
      state_(state),
      options_(std::move(options)),
      reporter_(reporter),
      log_(conn, state.LoginUserId, flags_)
{
    flags_.ResetForRun();
    // The user's rows of the last run go with this run's, in one transaction at its end.
    log_.Hold();
    dm4_ = std::make_unique<computation::TDataModule4>(conn, state, reporter_);
    if (!dm4_->paypara1.FindKey({db::Value::Text(state.BasisYear)})) reporter_.Information("DataBase Year not defined !");
    if (!dm4_->ir8apara.FindKey({db::Value::Text(state.BasisYear)})) reporter_.Information("IR8A Year not defined !");
    // IRAS_ADDR is left alone: nothing reads it, and blanking it touched every user's rows.
    lookups_ = std::make_unique<RecordLookups>(*dm4_, dm4_->code, dm4_->CodeSetup, state_, state.BasisYear, log_);
}

CrimsonLogicRun::~CrimsonLogicRun() = default;

void CrimsonLogicRun::SetBuildStep(BuildStep step) { build_ = std::move(step); }

void CrimsonLogicRun::Release()
{
    lookups_.reset();
    dm3_.reset();
    dm4_.reset();
}

void CrimsonLogicRun::LogFailure(const std::string& what)
{
    // The flag alone keeps the files from being taken for a result; the row
    // keeps the reason with the user's other messages of the run.
    flags_.GenErrorLogged = true;
    log_.LogGenError("The submission files were not written: " + what);
}

// ---------------------------------------------------------------- the run

CrimsonLogicOutcome CrimsonLogicRun::GenerateCrimsonFiles()
{
    const run::ThreadPool::Scope pooled(threads_);
    letGo_.Join();  // what an earlier run left, long let go of by now
    CrimsonLogicOutcome out;
    const size_t warnedBefore = reporter_.WarningCount();
    out.selection = SelectionInForce(state_);
    out.employer.code = EmployerCode(state_);
    out.employer.name = lookups_->GetCompanyName();
    out.employer.taxReference = lookups_->GetCompanyRegistration();
    OutputBatch batch;
    batch.LetGoOn(letGo_);
    std::unique_ptr<SegmentRunData> data;
    try {
        out.outcome = Steps(batch, out, data);
    } catch (const std::exception& e) {
        // Whatever the run still reads goes before its log is written.
        Release();
        reporter_.Error(e.what());
        LogFailure(e.what());
        out.outcome = run::Result::Failed;
    }
    // The build's module and the writers' datasets are let go of beside the
    // commit, which waits for the disk and uses no connection: their
    // statements are closed on the run's connection, the task's alone until
    // it is joined, before the log is written on it.
    run::Tasks releasing;
    releasing.Start([this] { Release(); });
    // What was read for the files is many small pieces of memory, a few
    // milliseconds' freeing: done on a task of its own, off the run's way
    // (without a thread for it, as the run ends).
    if (data) letGo_.Start([d = std::move(data)] {});
    if (out.outcome == run::Result::Completed && flags_.GenErrorLogged) out.outcome = run::Result::ErrorsLogged;

    // The user's log: the messages of a run that went to its end or failed; a
    // stopped run's half-done findings are dropped (his old rows go all the
    // same). A commit writes it once every name has changed, while the
    // folders' sync goes on; any other run once its batch is done with.
    bool logged = false;
    std::optional<std::string> logFailed;
    auto writeLog = [&] {
        releasing.Join();  // the connection is the log's now (run here when no thread could be had)
        logged = true;
        try {
            if (out.outcome == run::Result::Stopped) {
                log_.DropHeld();
            } else {
                out.errorListing = log_.Held();
                log_.Flush();
            }
        } catch (const std::exception& e) {
            logFailed = e.what();
        }
    };

    try {
        if (out.outcome == run::Result::Completed) {
            batch.Commit(writeLog);
            out.written = batch.KeptNames();
        } else if (out.outcome == run::Result::ErrorsLogged) {
            // No file of the five names may pass for a submission.
            batch.Withdraw();
            for (const std::string* name : {&options_.ir8aFile, &options_.ir8sFile, &options_.appendix8aFile,
                                            &options_.appendix8bFile, &options_.supplementFile})
                RemoveOutputFile(*name);
        }
        // Stopped, refused or failed: the batch goes uncommitted; earlier files stay as they were.
    } catch (const std::exception& e) {
        reporter_.Error(e.what());
        LogFailure(e.what());
        for (const std::string& name : out.written) RemoveOutputFile(name);
        out.written.clear();
        out.outcome = run::Result::Failed;
    }
    if (!logged) writeLog();
    if (logFailed) {
        reporter_.Error("The error log could not be written: " + *logFailed);
        if (out.outcome == run::Result::Completed) {
            // Files without the log that vouches for them: the run is no success.
            for (const std::string& name : out.written) RemoveOutputFile(name);
            out.written.clear();
            out.outcome = run::Result::Failed;
        }
    }

    for (FileCount& f : out.files) f.kept = out.outcome == run::Result::Completed && f.kept;
    out.status = out.outcome == run::Result::Stopped ? kCancelledStatus : kCompletedStatus;
    out.warnings = reporter_.Warnings(warnedBefore);
    out.message = SubmissionRunMessage(out.outcome, out.employer, out.selection, out.files, out.warnings);
    return out;
}

run::Result CrimsonLogicRun::Steps(OutputBatch& batch, CrimsonLogicOutcome& out,
                                   std::unique_ptr<SegmentRunData>& read)
{
    const std::string& year = state_.BasisYear;
    // The build's readers read the files' rows next: opened once (closed
    // beside the writing, below).
    auto keep = std::make_unique<db::ReaderKeep>(conn_);
    run::Tasks closing;
    db::Query& list = dm4_->employee;
    SetWriterEmployeeSql(list, state_);
    shell::ApplyTablePassword(list);
    Status("Prepare for writing........please wait", out);

    computation::BuildOptions build;
    build.FirstPeriod = year + "01";
    build.LastPeriod = year + "12";
    build.AutoResidence = options_.autoResidence;
    build.ZeroSubmission = options_.zeroSubmission;
    build.ExcludeIR21 = options_.excludeIR21;
    build.BatchFilter = options_.batch;
    build.BatchInd = options_.batch;
    build.RoundDownDollar = true;

    // A file holds 9,999 employees: a larger run is refused before anything
    // is written (before the build reads the payroll, which would take long
    // for nothing).
    auto refuse = [] { return run::Result::Refused; };
    run::Result built;
    std::optional<std::size_t> builtRows;  // the work rows the build wrote, where it ran here
    if (build_) {
        built = build_(build);
    } else {
        dm3_ = std::make_unique<computation::TDataModule3>(conn_, state_, reporter_);
        // The build counts the employees in its own employee pass, and keeps
        // the work rows it writes for the files, which need not read them back.
        build.EmployeeLimit = employeeLimit_;
        dm3_->KeepWrittenRows();
        const computation::BuildOutcome b = dm3_->GenerateIR8A(build);
        if (b.overEmployeeLimit) return refuse();
        built = BuildResultOf(b.result);
        out.amended = b.AmendedCount;
        builtRows = static_cast<std::size_t>(std::max(b.IR8ACount, 0));
    }
    if (built == run::Result::Stopped) return run::Result::Stopped;
    if (built != run::Result::Completed) {
        // The build has told its own error; the log keeps the run from passing for a good one.
        LogFailure("the IR8A build did not complete.");
        return run::Result::Failed;
    }

    SegmentReadChoices choices;
    choices.batch = options_.batch;
    choices.today = options_.today.isNull() ? core::Date::Today() : options_.today;
    choices.fundName = options_.fundName;
    choices.afterReadersBegin = afterReadersBegin_;
    choices.workRows = builtRows;
    std::optional<computation::WorkRows> written;
    if (dm3_) {
        computation::TDataModule3* dm3 = dm3_.get();
        choices.hasPayHistory = [dm3](std::string_view no) { return dm3->HasPayHistory(no); };
        written = dm3_->TakeWrittenRows();
        if (written->Layout()) choices.written = &*written;
    }
    {
        // On the company file the readers begin while no other user's save is
        // under way: a wait for one says so, and the user may stop the run
        // there, as in the build.
        run::WaitForOtherUsers waiting(conn_, reporter_);
        try {
            read = std::make_unique<SegmentRunData>(ReadSegmentRun(conn_, *dm4_, *lookups_, state_, choices, list));
        } catch (const db::Error& e) {
            if (!e.isBusy() || !waiting.Stopped()) throw;
            return run::Result::Stopped;
        }
    }
    // The build's rows go with the readers, beside the files.
    closing.Start([k = std::move(keep), w = std::move(written)]() mutable {
        k.reset();
        w.reset();
    });
    SegmentRunData& data = *read;
    out.employees = static_cast<int>(data.employees.size());
    if (out.employees > employeeLimit_) return refuse();
    if (out.employees == 0)
        if (const int64_t built = WorkRowEmployees(conn_, state_); built > 0) {
            const std::string why = EmptyListMessage(built);
            reporter_.Error(why);
            LogFailure(why);
            return run::Result::Failed;
        }

    WriteMessages(data, batch, out);
    return flags_.GenStopped ? run::Result::Stopped : run::Result::Completed;
}

void CrimsonLogicRun::Status(const std::string& text, CrimsonLogicOutcome& out)
{
    out.status = text;
    reporter_.ProgressMessage(text);
    lastMessageMs_ = NowMs();
}

bool CrimsonLogicRun::Step(std::string_view prefix, const std::string& empNo)
{
    // The employee's number is shown a few times a second, not at every step:
    // painting it per employee would cost more than writing his lines. The
    // clock is read every 16th step (some thousands of employees a second).
    if ((steps_++ & 15) == 0) {
        const long long now = NowMs();
        if (now - lastMessageMs_ >= 50) {
            reporter_.ProgressMessage(std::string(prefix) + empNo);
            lastMessageMs_ = now;
        }
    }
    if (reporter_.StepProgress()) return true;
    flags_.GenStopped = true;
    return false;
}

void CrimsonLogicRun::WriteMessages(SegmentRunData& data, OutputBatch& batch, CrimsonLogicOutcome& out)
{
    const ErrorSink log = log_.Sink();
    const int n = static_cast<int>(data.employees.size());
    const int loops = 2 + (data.benefitsInKind ? 1 : 0) + (data.sharesInYear ? 1 : 0) + (options_.writeSupplement ? 1 : 0);
    reporter_.SetStopQuestion(kCancelQuestion, true);
    run::ProgressScope progress(reporter_, n * loops, "Ready for writing.........." + options_.ir8aFile);

    // ---- IR8A
    {
        SegmentFile file(batch, options_.ir8aFile);
        const ErrorLogFile named(log_, file.Path());
        Status("Ready for writing.........." + file.Path(), out);
        file.Write(SegmentHeader(SegmentMessage::IR8A, data.employer, log));
        IreernWriter writer(data.ireern, log);
        const IreernGroups groups{data.employees, data.ireern,
                                  [](const SegmentEmployee& e) { return e.current ? &*e.current : nullptr; },
                                  false, !options_.zeroSubmission, RecordThreads(groupThreads_),
                                  RecordsPerBatch(groupBatch_, data.employees.size(), RecordThreads(groupThreads_),
                                                  kGroupsAtMost)};
        // The run's thread writes the groups as the helpers make them, from
        // the first: the file's bytes go to the disk as they are written
        // (OutputFile), and the disk, not the groups, takes longest.
        if (!groups.Write(writer, file, log, [this](const SegmentEmployee& e) {
                return Step("IR8A Process Employee ", e.facts.empNo);
            }))
            return;
        file.Write(writer.Trailer());
        file.Write(SecurityLine());
        file.Close();
        Status("File(IR8A) have been generated.", out);
        out.files.push_back({"IR8A", file.Path(), writer.Count(), true});
        out.counts.ir8a = "Total IR8A Employee Count : " + std::to_string(writer.Count());
    }
    // The IR8S months of the few the IR8S file takes, read while the IR8A
    // file's sync is under way (the commit waits for it). The run's datasets
    // go later still, once the files are written (Release): the build's
    // module holds the whole year it read and takes a while to free.
    ReadIr8sMonths(data.employees, *lookups_, state_.BasisYear);

    // ---- IR8S: kept only with an employee in it
    {
        SegmentFile file(batch, options_.ir8sFile);
        const ErrorLogFile named(log_, file.Path());
        Status("Ready for writing.........." + file.Path(), out);
        file.Write(SegmentHeader(SegmentMessage::IR8S, data.employer, log));
        IrcppfWriter writer(data.employer.basisYear, log);
        for (const SegmentEmployee& e : data.employees) {
            if (!Step("IR8S Process Employee ", e.facts.empNo)) return;
            if (!e.ir8sMonths) continue;
            file.Write(writer.Detail(e.Ircppf()));
        }
        file.Write(SecurityLine());
        Status("File(IR8S) have been generated.", out);
        if (writer.Count() > 0) file.Close();
        else file.Discard();
        out.files.push_back({"IR8S", file.Path(), writer.Count(), writer.Count() > 0});
        out.counts.ir8s = "Total IR8S Employee Count : " + std::to_string(writer.Count());
    }

    // ---- Appendix 8A: only when some work row has a value in kind
    if (!data.benefitsInKind) {
        batch.Drop(options_.appendix8aFile);
    } else {
        SegmentFile file(batch, options_.appendix8aFile);
        const ErrorLogFile named(log_, file.Path());
        Status("Ready for writing.........." + file.Path(), out);
        file.Write(SegmentHeader(SegmentMessage::Appendix8A, data.employer, log));
        IrvbikWriter writer(log);
        for (const SegmentEmployee& e : data.employees) {
            if (!Step("IRA8A Process Employee ", e.facts.empNo)) return;
            if (!e.current || e.current->valueInKind.isZero()) continue;
            file.Write(writer.Detail(e.Irvbik()));
        }
        file.Write(SecurityLine());
        file.Close();
        Status("File(Appendix 8A) have been generated.", out);
        out.files.push_back({"Appendix 8A", file.Path(), writer.Count(), true});
        out.counts.appendix8a = "Total AP8A Employee Count : " + std::to_string(writer.Count());
    }

    // ---- Appendix 8B: only when the year's share rows hold shares; an
    // earlier file of the name goes otherwise
    if (!data.sharesInYear) {
        batch.Drop(options_.appendix8bFile);
    } else {
        SegmentFile file(batch, options_.appendix8bFile);
        const ErrorLogFile named(log_, file.Path());
        Status("Ready for writing.........." + file.Path(), out);
        file.Write(SegmentHeader(SegmentMessage::Appendix8B, data.employer, log));
        IresopWriter writer(log);
        for (const SegmentEmployee& e : data.employees) {
            if (!Step("Process Employee ", e.facts.empNo)) return;
            if (!e.current || !HasShareAcquisition(e.shares)) continue;
            file.Write(writer.Detail(e.Iresop()));
        }
        file.Write(writer.Trailer());
        file.Write(SecurityLine());
        file.Close();
        out.files.push_back({"Appendix 8B", file.Path(), writer.Count(), true});
        out.counts.appendix8b = "Total IR8AB Employee Count : " + std::to_string(writer.Count());
    }

    // ---- IR8A Supplementary
    if (options_.writeSupplement) {
        SegmentFile file(batch, options_.supplementFile);
        const ErrorLogFile named(log_, file.Path());
        Status("Ready for writing.......... " + file.Path(), out);
        file.Write(SegmentHeader(SegmentMessage::Supplementary, data.employer, log));
        IreernWriter writer(data.ireern, log);
        const IreernGroups groups{data.employees, data.ireern,
                                  [](const SegmentEmployee& e) {
                                      return e.supplement && !e.supplement->bonus.isZero() ? &*e.supplement : nullptr;
                                  },
                                  true, false, RecordThreads(groupThreads_),
                                  RecordsPerBatch(groupBatch_, data.employees.size(), RecordThreads(groupThreads_),
                                                  kGroupsAtMost)};
        if (!groups.Write(writer, file, log, [this](const SegmentEmployee& e) {
                return Step("IR8A Process Employee ", e.facts.empNo);
            }))
            return;
        file.Write(writer.Trailer());
        file.Write(SecurityLine());
        file.Close();
        Status("File (IR8A Supplementary) have been generated.", out);
        out.files.push_back({"IR8A Supplement", file.Path(), writer.Count(), true});
        out.counts.supplement = "Total IR8A Supplement Employee Count : " + std::to_string(writer.Count());
    }
}

}  // namespace submission::crimson
