#include "submission/income_tax_run.h"

#include <QDate>
#include <QString>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <stdexcept>

#include "computation/data_module3.h"
#include "computation/data_module4.h"
#include "platform/db/connection.h"
#include "platform/db/error.h"
#include "platform/db/row_stream.h"
#include "platform/db/shared_read.h"
#include "platform/run/threads.h"
#include "shell/signin_state.h"
#include "shell/sql_helpers.h"
#include "shell/text_helpers.h"
#include "shell/write_rule.h"
#include "submission/field_encoding.h"
#include "submission/ir8a_records.h"
#include "submission/itf_context.h"
#include "submission/itf_appendix8a.h"
#include "submission/itf_appendix8b.h"
#include "submission/itf_ir8s.h"
#include "submission/list_cuts.h"
#include "submission/output_file.h"
#include "submission/pre_generation_checks.h"
#include "submission/record_batches.h"
#include "submission/record_lookups.h"
#include "submission/writer_employees.h"

namespace submission {

namespace {

using computation::BuildResult;
using db::Value;

constexpr const char* kAskCancel = "Cancel the process..........";
constexpr const char* kTooManyEmployees =
    "The maximum number of employees in one submission is 9999: no file has been written.";
constexpr const char* kCompleted = "-- COMPLETED PROCESS --";
constexpr const char* kCancelled = "User cancels the process....";
constexpr const char* kValidationErrors =
    "There are validation errors reported. Please resolve the problem to output the submission!";

// A read made early, beside other work (while other threads read): its
// value, or its failure, which is thrown where the value is taken, as the
// read made there would have thrown it.
template <class T>
class EarlyRead {
public:
    template <class Read>
    void Make(Read&& read)
    {
        try {
            value_.emplace(read());
        } catch (...) {
            failed_ = std::current_exception();
        }
    }
    T Take()
    {
        if (failed_) std::rethrow_exception(failed_);
        return std::move(*value_);
    }

private:
    std::optional<T> value_;
    std::exception_ptr failed_;
};

}  // namespace

std::array<std::string, 5> Appendix8BFileNames(std::string_view editIR8AB)
{
    return Appendix8BRangeFileNames(editIR8AB);
}

FileStamp FileStamp::Of(const std::string& path)
{
    FileStamp s;
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return s;
    s.exists = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtimeSec = st.st_mtim.tv_sec;
    s.mtimeNsec = st.st_mtim.tv_nsec;
    return s;
}

bool FileStamp::SameAs(const FileStamp& o) const
{
    return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size &&
           mtimeSec == o.mtimeSec && mtimeNsec == o.mtimeNsec;
}

// Every name a run of these options may write, each once, with what was there
// before the run.
RunFileStamps StampRunFiles(const IncomeTaxFormatOptions& o)
{
    std::vector<std::string> names = {o.ir8aFile, o.ir8sFile, o.appendix8aFile, o.supplementFile};
    if (!o.appendix8bBase.empty())
        for (const std::string& n : Appendix8BFileNames(o.appendix8bBase)) names.push_back(n);
    RunFileStamps out;
    for (const std::string& n : names) {
        if (n.empty()) continue;
        bool seen = false;
        for (const auto& [name, stamp] : out) seen = seen || name == n;
        if (!seen) out.emplace_back(n, FileStamp::Of(n));
    }
    return out;
}

// The files the run wrote: there now, and not the file that was there before.
std::vector<std::string> FilesWrittenSince(const RunFileStamps& before)
{
    std::vector<std::string> out;
    for (const auto& [name, then] : before) {
        const FileStamp now = FileStamp::Of(name);
        if (now.exists && !now.SameAs(then)) out.push_back(name);
    }
    return out;
}

std::string EmployerCode(const shell::TSignInState& state)
{
    if (!state.SubCompanyCode.empty()) return state.SubCompanyCode;
    return state.CompanyCode.empty() ? state.ActiveCompanyCode : state.CompanyCode;
}

std::string EmployeeSelection::Describe() const
{
    std::string who;
    const bool query = queryApplied && !queryCode.empty() && queryCode != "ALL";
    if (query) {
        who = "the employees of query " + queryCode;
        if (!queryDescription.empty()) who += " \"" + queryDescription + "\"";
    } else {
        who = "all employees";
    }
    if (!subCompany.empty()) who += " paid by " + subCompany;
    who += " of user " + user;
    if (userFilter) who += " (within his employee filter)";
    if (!subCompany.empty() && !queryApplied && !queryCode.empty() && queryCode != "ALL")
        who += "; query " + queryCode + " is not applied to a sub-company's run";
    return who;
}

// ---------------------------------------------------------------- before the run

bool IncomeTaxFormatRun::CheckBeforeRun(db::Connection& conn, const shell::TSignInState& state,
                                        PreGenerationFixups& fixups, run::Reporter& reporter)
{
    if (!shell::MayStart(state, shell::Writer::RunIncomeTaxFormat)) {
        reporter.Warning(shell::ViewOnlyRefusal(shell::Writer::RunIncomeTaxFormat));
        return false;
    }
    if (!RunPreGenerationChecks(conn, state, fixups, reporter)) return false;
    try {
        MarkForeignAddresses(conn, state);
    } catch (const db::Error& e) {
        reporter.Error(e.what());
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- creation

IncomeTaxFormatRun::IncomeTaxFormatRun(db::Connection& conn, shell::TSignInState& state,
                                       IncomeTaxFormatOptions options, run::Reporter& reporter)
    : AdsTableCode(conn, "code.adt"),
      wwTableCodeNAT(conn, "CODE.ADT"),
      conn_(conn),
      state_(state),
      options_(std::move(options)),
      reporter_(reporter),
      log_(conn, state.LoginUserId, flags_)
{
    for (db::Table* t : {&AdsTableCode, &wwTableCodeNAT}) {
        t->Close();
        t->SetIndexFieldNames("CATEGORY;CODE");
        t->Open();
    }
    dm4_ = std::make_unique<computation::TDataModule4>(conn, state, reporter_);
    dm3_ = std::make_unique<computation::TDataModule3>(conn, state, reporter_);
    yearText_ = state.BasisYear;

    if (!dm4_->paypara1.FindKey({Value::Text(yearText_)})) reporter_.Information("DataBase Year not defined !");
    if (!dm4_->ir8apara.FindKey({Value::Text(yearText_)})) reporter_.Information("IR8A Year not defined !");
    // IRAS_ADDR is left alone: nothing reads it, and blanking it touched every user's rows.
    log_.ClearUserRows();
    lookups_ = std::make_unique<RecordLookups>(*dm4_, AdsTableCode, wwTableCodeNAT, state_, yearText_, log_);
    build_ = [](computation::TDataModule3& dm, const computation::BuildOptions& o) {
        return dm.GenerateIR8A(o).result;
    };
    payrollFromBuild_ = true;
}

IncomeTaxFormatRun::~IncomeTaxFormatRun() = default;

std::string IncomeTaxFormatRun::FinalText() const
{
    return flags_.GenStopped ? kCancelled : "All files have been generated successfully.";
}

// ---------------------------------------------------------------- the run

namespace {

std::string CountLine(const FileCount& f)
{
    std::string line = f.form + ": " + std::to_string(f.employees) + (f.employees == 1 ? " employee" : " employees");
    if (f.kept) line += ", " + f.path;
    else if (f.employees == 0) line += ", no file";
    return line;
}

std::string MessageOf(const IncomeTaxFormatOutcome& out)
{
    return SubmissionRunMessage(out.outcome, out.employer, out.selection, out.files, out.warnings);
}

}  // namespace

// The final message: the Part's own words first, then who the run was for and what it did.
std::string SubmissionRunMessage(run::Result outcome, const Employer& employer, const EmployeeSelection& selection,
                                 const std::vector<FileCount>& files, const std::vector<std::string>& warnings)
{
    std::string head;
    switch (outcome) {
    case run::Result::Completed: head = kCompleted; break;
    case run::Result::ErrorsLogged: head = std::string(kValidationErrors) + "\nNo submission file was kept."; break;
    case run::Result::Stopped: head = std::string(kCancelled) + "\nThe run was stopped: no submission file was kept."; break;
    case run::Result::Refused: head = kTooManyEmployees; break;
    case run::Result::Failed: head = "The run failed: no submission file was kept."; break;
    }
    std::string text = head + "\n\nEmployer: " + employer.name;
    if (!employer.code.empty()) text += " (" + employer.code + ")";
    if (!employer.taxReference.empty()) text += ", tax reference " + employer.taxReference;
    text += "\nSelection: " + selection.Describe();
    if (outcome == run::Result::Completed)
        for (const FileCount& f : files) text += "\n" + CountLine(f);
    return text + run::Reporter::RepeatWarnings(warnings);
}

EmployeeSelection SelectionInForce(const shell::TSignInState& state)
{
    EmployeeSelection s;
    s.user = state.LoginUserId;
    s.subCompany = state.SubCompanyCode;
    s.queryCode = state.ActiveQueryCode;
    s.queryDescription = state.ActiveQueryDesc;
    // The build leaves the selection out for a sub-company: its pay decides.
    s.queryApplied = state.SubCompanyCode.empty() && !shell::TrimBothStr(state.QueryFilterSql).empty();
    s.userFilter = !shell::TrimBothStr(state.UserFilterSql).empty();
    return s;
}

Employer IncomeTaxFormatRun::ReadEmployer() const
{
    Employer e;
    e.code = EmployerCode(state_);
    // The headers' own lookups, so the message names the employer the files carry.
    e.name = lookups_->GetCompanyName();
    e.taxReference = lookups_->GetCompanyRegistration();
    return e;
}

EmployeeSelection IncomeTaxFormatRun::SelectionInForce() const { return submission::SelectionInForce(state_); }

IncomeTaxFormatOutcome IncomeTaxFormatRun::GenerateTextFiles()
{
    const run::ThreadPool::Scope pooled(threads_);
    letGo_.Join();  // what an earlier run left, long let go of by now
    IncomeTaxFormatOutcome out;
    const size_t warnedBefore = reporter_.WarningCount();
    out.selection = SelectionInForce();
    const RunFileStamps before = StampRunFiles(options_);
    OutputBatch files;
    files.LetGoOn(letGo_);
    files_ = &files;
    struct Forget {
        OutputBatch*& files;
        ~Forget() { files = nullptr; }
    } forget{files_};
    try {
        out.employer = ReadEmployer();
        out.outcome = Steps(out);
    } catch (const std::exception& e) {
        // The open file went with the stack; the batch drops what was written.
        reporter_.Error(e.what());
        LogFailure(e.what());
        out.outcome = run::Result::Failed;
    }
    if (out.outcome == run::Result::Completed && flags_.GenErrorLogged) out.outcome = run::Result::ErrorsLogged;
    // Stopped in the build as well as in a file: the window says the user cancelled.
    if (out.outcome == run::Result::Stopped) flags_.GenStopped = true;
    try {
        // A run that did not complete keeps nothing: the names it wrote go
        // too, so no earlier file under them passes for this run's. A file of
        // an earlier run under a name this run did not write stays.
        if (out.outcome != run::Result::Completed) files.Withdraw();
        else files.Commit();
    } catch (const std::exception& e) {
        reporter_.Error(e.what());
        LogFailure(e.what());
        out.outcome = run::Result::Failed;
        try {
            // A file that could not be made durable failed the commit before
            // any rename: the run keeps nothing, as any failed run.
            if (!files.Committed()) files.Withdraw();
        } catch (const std::exception&) {
            // The error named above is the one the user sees.
        }
    }
    if (out.outcome == run::Result::Completed) {
        out.written = FilesWrittenSince(before);
    } else {
        // Only what this run wrote: a file an earlier run left under a name
        // this run did not write is the user's, not the run's to remove.
        for (const std::string& path : FilesWrittenSince(before)) RemoveOutputFile(path);
        for (FileCount& f : out.files) f.kept = false;
    }
    try {
        out.errorListing = log_.Messages();
    } catch (const std::exception& e) {
        // The outcome already says that nothing was kept; the listing stays short.
        out.errorListing.push_back(e.what());
    }
    out.amended = amendedCount_;
    out.warnings = reporter_.Warnings(warnedBefore);
    out.message = MessageOf(out);
    out.status = FinalText();
    reporter_.ProgressMessage(out.status);
    return out;
}

void IncomeTaxFormatRun::LogFailure(const std::string& what)
{
    flags_.GenErrorLogged = true;
    try {
        log_.LogGenError("The submission files were not written: " + what);
    } catch (const std::exception&) {
        // The flag alone still keeps the files from being taken for a result.
    }
}

run::Result IncomeTaxFormatRun::Steps(IncomeTaxFormatOutcome& out)
{
    // The engine's large-run settings from the build to the IR8A records
    // (ended there, below): the list and the records read again much of what
    // the build has just read.
    std::optional<db::LargeRunScope> large;
    large.emplace(conn_);
    // The build's readers read the files' rows next: opened once (closed
    // beside the writing, below).
    auto keep = std::make_unique<db::ReaderKeep>(conn_);
    run::Tasks closing;
    PrepareEmployeeQuery();
    reporter_.ProgressMessage("Prepare for writing........please wait");

    computation::BuildOptions build;
    build.FirstPeriod = yearText_ + "01";
    build.LastPeriod = yearText_ + "12";
    build.ExcludeIR21 = options_.excludeIR21;
    build.AutoResidence = options_.autoResidence;
    build.ZeroSubmission = options_.zeroSubmission;
    build.RoundDownDollar = true;
    build.BatchFilter = options_.batch;
    build.BatchInd = options_.batch;

    // A file holds 9,999 employees: a larger run is refused before the build
    // reads the payroll, which would take long for nothing. The module's build
    // counts them in its own employee pass; another build step is preceded
    // by the count.
    auto refuse = [this] {
        reporter_.Error(kTooManyEmployees);
        flags_.GenErrorLogged = true;
        log_.LogGenError(kTooManyEmployees);
        return run::Result::Refused;
    };
    build.EmployeeLimit = employeeLimit_;
    if (!payrollFromBuild_ && dm3_->MoreEmployeesThan(build, employeeLimit_)) return refuse();
    // The module's build keeps the work rows it writes for the files, which
    // need not read them back.
    if (payrollFromBuild_) dm3_->KeepWrittenRows();

    const BuildResult built = build_(*dm3_, build);
    if (dm3_->OverEmployeeLimit()) return refuse();
    amendedCount_ = dm3_->LastOutcome().AmendedCount;
    if (built == BuildResult::Stopped) return run::Result::Stopped;
    if (built != BuildResult::Completed) {
        // The build has shown its own error; the log keeps the run from passing for a good one.
        LogFailure("the IR8A build did not complete.");
        return run::Result::Failed;
    }

    benefitsInKind_.reset();
    // The list of the files and the user's work rows, read once for every
    // file; meanwhile this thread reads what needs no list.
    EarlyRead<YearParameters> params;
    EarlyRead<std::unordered_map<std::string, AdditionalRecord>> additional;
    // The module's build counted the work rows it wrote (the list is cut by
    // that count) and kept them.
    std::optional<std::size_t> builtRows;
    std::optional<computation::WorkRows> written;
    if (payrollFromBuild_) {
        builtRows = static_cast<std::size_t>(std::max(dm3_->LastOutcome().IR8ACount, 0));
        written = dm3_->TakeWrittenRows();
    }
    ReadListedEmployees(builtRows, written ? &*written : nullptr, [&] {
        params.Make([this] { return ReadYearParameters(); });
        // A zero submission reads none, so every value is empty.
        additional.Make([this] {
            return options_.zeroSubmission ? std::unordered_map<std::string, AdditionalRecord>()
                                           : ReadAdditionalRecords(conn_, state_.BasisYear);
        });
        // What the IR8A records look up of every employee: a failure here is
        // left to the records' own read ahead, which reads them again.
        try {
            lookups_->ReadMergedHires();
            lookups_->ReadRefundRecords();
        } catch (const std::exception&) {
        }
    });
    // The build's rows go with the readers, beside the files.
    closing.Start([k = std::move(keep), w = std::move(written)]() mutable {
        k.reset();
        w.reset();
    });
    // The count before the build reads the employees with pay of the year; one
    // whose row the build made from other figures still counts here.
    const int employees = static_cast<int>(listed_.size());
    if (employees > employeeLimit_) return refuse();
    if (employees == 0)
        if (const int64_t built = WorkRowEmployees(conn_, state_); built > 0) {
            const std::string why = EmptyListMessage(built);
            reporter_.Error(why);
            LogFailure(why);
            return run::Result::Failed;
        }

    // Every file's loop walks the run's employees: one bar of that length,
    // started again by each loop, and the run's own stop question.
    reporter_.SetStopQuestion(kAskCancel, /*warning=*/true);
    run::ProgressScope progress(reporter_, employees, "Ready for writing.........." + options_.ir8aFile);

    const YearParameters year = params.Take();
    IR8ARecords records(year, *lookups_, wwTableCodeNAT, dm4_->CodeSetup, log_.Sink());

    // The files after the IR8A read little: the large-run settings end while
    // the helpers make the IR8A records, where giving back the memory map and
    // the page cache (a millisecond or two) keeps no one waiting. (Ended
    // while the list's readers read, the memory map's release slowed them.)
    const std::unordered_map<std::string, AdditionalRecord> additionalRecords = additional.Take();
    WriteIr8aFile(records, additionalRecords, [&large] { large.reset(); }, out);
    if (flags_.GenStopped) return run::Result::Stopped;

    const run::Result files = WriteItfFiles(year.today, out);
    if (files != run::Result::Completed) return files;

    if (options_.writeSupplement) {
        WriteSupplementFile(records, options_.zeroSubmission ? nullptr : &additionalRecords, out);
        if (flags_.GenStopped) return run::Result::Stopped;
    }
    return run::Result::Completed;
}

run::Result IncomeTaxFormatRun::WriteItfFiles(core::Date today, IncomeTaxFormatOutcome& out)
{
    ItfContext ctx(state_, conn_, *dm4_, *lookups_, log_, flags_, reporter_, yearText_);
    // The writers walk the run's list from its first employee themselves.
    ctx.employees.listed = &listed_;
    ctx.batch = options_.batch;
    ctx.today = today;
    // The build's pay headers of the year, as it left them; a build step that
    // did not read the payroll leaves the writer to ask P_HTRX itself.
    if (payrollFromBuild_)
        ctx.hasPayHistory = [this](std::string_view no) { return dm3_->HasPayHistory(no); };
    ctx.trace = trace_;
    ctx.files = files_;
    if (benefitsInKind_) ctx.anyBenefitsInKind = [this] { return *benefitsInKind_; };
    auto note = [&out](const char* form, const ItfFileResult& r) {
        out.files.push_back({form, r.path, r.count, r.kept});
    };

    const ItfFileResult ir8s = WriteIR8SFile(ctx, options_.ir8sFile);
    if (ir8s.failed) return run::Result::Failed;
    out.counts.ir8s = ir8s.countLabel;
    note("IR8S", ir8s);
    if (flags_.GenStopped) return run::Result::Stopped;

    const ItfFileResult a8a = WriteAppendix8AFile(ctx, options_.appendix8aFile);
    if (a8a.failed) return run::Result::Failed;
    if (!a8a.countLabel.empty()) {
        out.counts.appendix8a = a8a.countLabel;
        note("Appendix 8A", a8a);
    }
    if (flags_.GenStopped) return run::Result::Stopped;

    // A failed range is logged and removed by the writer; the next range and
    // the Supplement still go, as the log keeps the run from passing for a good one.
    const Appendix8BResults b = WriteAppendix8BFiles(ctx, options_.appendix8bBase);
    if (!b.countLabel.empty()) out.counts.appendix8b = b.countLabel;
    for (const ItfFileResult& r : b.files)
        if (r.kept || r.count > 0) note("Appendix 8B", r);
    if (flags_.GenStopped) return run::Result::Stopped;
    return run::Result::Completed;
}

void IncomeTaxFormatRun::PrepareEmployeeQuery()
{
    SetWriterEmployeeSql(dm4_->employee, state_);
    shell::ApplyTablePassword(dm4_->employee);
}

YearParameters IncomeTaxFormatRun::ReadYearParameters()
{
    YearParameters p;
    p.basisYear = state_.BasisYear;
    p.prevYearText = std::to_string(state_.BasisYearNo - 1);
    static_cast<ItfYearParameters&>(p) = ReadYearParameterRows(dm4_->ir8apara, dm4_->paypara1, yearText_);
    p.coReg = lookups_->GetCompanyRegistration();
    p.companyName = lookups_->GetCompanyName();
    p.batch = options_.batch;
    p.today = options_.today.isNull() ? core::Date::Today() : options_.today;
    p.zeroSubmission = options_.zeroSubmission;
    return p;
}

bool IncomeTaxFormatRun::Step(std::string_view what, std::string_view empNo)
{
    if (flags_.GenStopped) return false;
    // One text for every step: the loops step each employee.
    status_.assign(what).append(empNo);
    reporter_.ProgressMessage(status_);
    if (reporter_.StepProgress()) return true;
    flags_.GenStopped = true;
    return false;
}

namespace {

const AdditionalRecord& Find(const std::unordered_map<std::string, AdditionalRecord>& records, const std::string& emp)
{
    static const AdditionalRecord kNone;
    const auto it = records.find(emp);
    return it == records.end() ? kNone : it->second;
}

}  // namespace

void IncomeTaxFormatRun::ReadListedEmployees(std::optional<std::size_t> builtRows, computation::WorkRows* written,
                                             const std::function<void()>& meanwhile)
{
    listed_.clear();
    workRows_.clear();
    db::Query& list = dm4_->employee;
    list.Close();
    const ListStatement statement(list);
    // The server reads it whole: each statement there is one round trip. The
    // company file's list is cut at the user's work rows into pieces read side
    // by side, a piece per listRowsPerPiece_ of them and at most kListPieces.
    // With the work rows to read, where that makes two, it is cut in three
    // instead: a seventh, read after them on their reader, and two of three
    // sevenths (a listed employee costs the engine about twice the time of
    // his work row, so that the work rows' reader, which first reads what
    // needs no list, ends with the other two rather than long before them).
    // With the rows the build kept, in at least three (below).
    ListCuts cuts;
    std::vector<std::size_t> shares;
    if (db::SharedRead::Possible(conn_) && !conn_.IsServer()) {
        const std::string& user = state_.LoginUserId;
        const std::size_t per = static_cast<std::size_t>(std::max<int64_t>(listRowsPerPiece_, 1));
        const std::size_t workRows = builtRows ? *builtRows : CountWorkRows(conn_, user);
        const std::vector<std::size_t> equal = EqualShares(workRows, kListPieces, per);
        if (written && equal.size() > 1) {
            // This thread takes the build's rows before it reads the first
            // piece: a third smaller than each of the others.
            shares.assign(std::max<std::size_t>(equal.size(), 3), 3);
            shares[0] = 2;
            cuts = CutWorkRows(conn_, user, workRows, shares, 1);
        } else if (equal.size() == 2) {
            shares = {1, 3, 3};
            cuts = CutWorkRows(conn_, user, workRows, shares, 1);
        }
        if (cuts.Pieces() != shares.size()) {
            shares = equal;
            cuts = CutWorkRows(conn_, user, workRows, shares, per);
        }
    }
    const std::vector<ListStatement> pieceStatements = statement.Pieces(cuts);
    pieces_.assign(pieceStatements.size(), {});
    const bool smallPieceBesideRows =
        !written && shares.size() == 3 && shares[0] < shares[1] && pieces_.size() == 3;
    // Room for a piece's share of the work rows (its employees have no more
    // than it has rows): an employee is large to move.
    auto expected = [&](std::size_t k) {
        if (shares.size() != pieces_.size()) return cuts.workRows + 1;  // cuts fell together: any piece may hold most
        const auto at = shares.begin() + static_cast<std::ptrdiff_t>(k);
        const std::size_t before = std::accumulate(shares.begin(), at, std::size_t{0});
        const std::size_t total = std::accumulate(at, shares.end(), before);
        return cuts.workRows * (before + shares[k]) / total - cuts.workRows * before / total + pieces_.size();
    };

    // A piece of the list read forward as a stream: only the columns the
    // files take, each straight from the engine's row. Cut, each piece is the
    // list's statement between two cuts, in the list's order.
    auto readList = [&](db::Connection& on, std::size_t piece) {
        db::RowStream s(on);
        s.SetSql(pieceStatements[piece].sql);
        for (const auto& [name, value] : pieceStatements[piece].params) s.SetParam(name, value);
        s.Open();
        EmployeeFactsStreamReader facts(s);
        const int prApproved = facts.Column("PR_APPROVE_DATE");
        auto& to = pieces_[piece];
        to.reserve(expected(piece));
        while (facts.Next()) {
            ItfListedEmployee& e = to.emplace_back();
            facts.Read(e.facts);
            e.prApproveDate = s.Date(prApproved);
        }
    };
    // The user's work rows, every one in one statement: the files keep those
    // of the two types they read (the Supplement's only for a run that
    // writes it), and any row of his with a value in kind asks for the
    // Appendix 8A file. Room for all of them at once, in memory mapped for
    // them: grown as they came, each step was a copy into fresh memory,
    // faulted in a page at a time.
    auto& rows = workRows_;
    bool benefitsInKind = false;
    // A row of a type the files take, kept with its number and amounts;
    // every row's value in kind counts.
    auto keep = [&](std::string_view type) -> ListedWorkRow* {
        const bool current = type == computation::kCurrentYearRow;
        if (!current && !(options_.writeSupplement && type == computation::kLastYearRow)) return nullptr;
        ListedWorkRow& r = rows.emplace_back();
        r.current = current;
        return &r;
    };
    // The same of the rows as the build kept them, in the table's key order.
    auto takeRows = [&] {
        rows.reserve(written->size());
        const computation::RowLayout& layout = *written->Layout();
        const std::size_t empCode = layout.Index("EMPCODE"), type = layout.Index("TYPE");
        WorkRowReader reader;
        written->ForEachInKeyOrder([&](const computation::WorkRow& w) {
            const db::Value t = w.StoredValue(type);
            ListedWorkRow* r = keep(t.isNull() ? std::string_view() : std::string_view(t.s));
            if (!r) {
                if (!reader.Read(w).valueInKind.isZero()) benefitsInKind = true;
                return;
            }
            const db::Value emp = w.StoredValue(empCode);
            if (!emp.isNull()) r->empNo.assign(emp.s);
            r->row = reader.Read(w);
            if (!r->row.valueInKind.isZero()) benefitsInKind = true;
        });
    };
    auto readRows = [&](db::Connection& on) {
        rows.reserve(cuts.workRows);
        db::RowStream q(on);
        q.SetSql("SELECT " + WorkRowSelectList() + ", TYPE FROM IR8AR WHERE USERID = :USERID");
        q.SetText("USERID", state_.LoginUserId);
        q.Open();
        const int empCode = q.ColumnIndex("EMPCODE"), type = q.ColumnIndex("TYPE"),
                  valueInKind = q.ColumnIndex("VALUEINKIND");
        WorkRowReader reader;
        while (q.Next()) {
            ListedWorkRow* r = keep(q.Text(type));
            if (!r) {
                if (!q.Money(valueInKind).isZero()) benefitsInKind = true;
                continue;
            }
            r->empNo.assign(q.Text(empCode));
            r->row = reader.Read(q);
            if (!r->row.valueInKind.isZero()) benefitsInKind = true;
        }
    };

    if (db::SharedRead::Possible(conn_)) {
        // The reads are independent: side by side, on readers of one
        // committed state, so that another user's save is in all or none.
        std::vector<std::function<void(db::Connection&)>> reads;
        if (!written)
            reads.push_back([&](db::Connection& on) {
                readRows(on);
                if (smallPieceBesideRows) readList(on, 0);
            });
        for (std::size_t piece = smallPieceBesideRows ? 1 : 0; piece < pieces_.size(); ++piece)
            reads.push_back([&readList, piece](db::Connection& on) { readList(on, piece); });
        // The work rows (and the small piece), or the build's rows taken and
        // the first piece, on this thread after `meanwhile`. The readers copy
        // the file's pages into their own caches, as the segment run's do,
        // rather than each map the whole file (a large run's way): a map
        // faulted in anew each run and unmapped at its end, which flushes it
        // from every processor the readers ran on, took more processor time
        // than the copies.
        db::ReadSideBySide(
            conn_, reads,
            [&] {
                if (written) takeRows();
                meanwhile();
            },
            {.afterBegin = afterReadersBegin_, .onCaller = 1});
    } else {
        // Inside the caller's transaction its own rows count: read on its connection.
        meanwhile();
        readList(conn_, 0);
        if (written) takeRows();
        else readRows(conn_);
    }
    benefitsInKind_ = benefitsInKind;
    for (auto& piece : pieces_)
        for (const ItfListedEmployee& e : piece) listed_.push_back(&e);

    // Found by halving the list in number order (in which it comes, byte-wise
    // on both engines); a number listed twice (damaged data) gets the rows in
    // each of its places.
    std::vector<ItfListedEmployee*> byNo;
    byNo.reserve(listed_.size());
    for (auto& piece : pieces_)
        for (ItfListedEmployee& e : piece) byNo.push_back(&e);
    auto before = [](const ItfListedEmployee* a, const ItfListedEmployee* b) { return a->facts.empNo < b->facts.empNo; };
    if (!std::is_sorted(byNo.begin(), byNo.end(), before)) std::stable_sort(byNo.begin(), byNo.end(), before);
    // The work rows come in number order too (the table's key): each is found
    // by stepping on from the last one's place; one out of order is found by
    // halving again. The listed employees point at their rows, which stay
    // where they are until the next run reads its own.
    auto it = byNo.begin();
    const std::string* previous = nullptr;
    for (const ListedWorkRow& r : rows) {
        if (previous && r.empNo < *previous)
            it = std::lower_bound(byNo.begin(), byNo.end(), r.empNo,
                                  [](const ItfListedEmployee* e, const std::string& n) { return e->facts.empNo < n; });
        while (it != byNo.end() && (*it)->facts.empNo < r.empNo) ++it;
        previous = &r.empNo;
        for (auto at = it; at != byNo.end() && (*at)->facts.empNo == r.empNo; ++at)
            (r.current ? (*at)->current : (*at)->supplement) = &r.row;
    }
}

void IncomeTaxFormatRun::WriteIr8aFile(IR8ARecords& records,
                                       const std::unordered_map<std::string, AdditionalRecord>& additional,
                                       const std::function<void()>& meanwhile, IncomeTaxFormatOutcome& out)
{
    OutputFile file(options_.ir8aFile, files_);
    const ErrorLogFile named(log_, options_.ir8aFile);
    reporter_.ProgressMessage("Ready for writing.........." + options_.ir8aFile);
    file.Write(records.Header());

    RecordTotals totals;
    reporter_.ResetProgress();
    // A batch's text of 1,202-byte records stays under 128 kB: the batches
    // in memory at once (a few per thread) are so many pages first touched.
    constexpr std::size_t kRecordsAtMost = 96;
    // The records are made a batch at a time ahead on helper threads, each
    // batch with records of its own and its own totals, added to the file's
    // in the list's order; the lookups they ask are read here first. Should
    // that read fail, the batches are made on this thread, reading as the
    // records come, so that the failure comes where it would.
    int threads = RecordThreads(recordThreads_);
    if (threads > 1) {
        try {
            std::vector<const EmployeeFacts*> facts;
            facts.reserve(listed_.size());
            for (const ItfListedEmployee* e : listed_)
                if (e->current) facts.push_back(&e->facts);
            records.ReadAhead(facts);
        } catch (const std::exception&) {
            threads = 1;
        }
    }
    RecordBatchCalls calls;
    calls.has = [this](std::size_t i) { return listed_[i]->current != nullptr; };
    std::vector<RecordBatch> batches =
        PlanRecordBatches(listed_.size(), calls.has, RecordsPerBatch(recordBatch_, listed_.size(), threads, kRecordsAtMost));
    std::vector<std::unique_ptr<IR8ARecords>> made(batches.size());
    std::vector<RecordTotals> sums(batches.size());
    calls.begin = [&](RecordBatch& b, std::size_t k) { made[k] = std::make_unique<IR8ARecords>(records, b.Sink()); };
    calls.record = [&](RecordBatch& b, std::size_t k, std::size_t i) {
        const ItfListedEmployee& e = *listed_[i];
        b.text.append(made[k]->Detail(e.facts, *e.current, Find(additional, e.facts.empNo), sums[k]));
    };
    calls.step = [&](std::size_t i) {
        const ItfListedEmployee& e = *listed_[i];
        if (!Step("IR8A Process Employee ", e.facts.empNo)) return false;
        if (!e.current) reporter_.Information("Employee " + e.facts.empNo + " Unable to locate IR8AR record.");
        return true;
    };
    calls.log = log_.Sink();
    // While the helpers make the first records, this thread asks what the
    // next files ask first. The IR8S's sets of employees with a refund or an
    // additional record: a failure is left to the IR8S writer, which reads
    // them again.
    calls.meanwhile = [this, &meanwhile] {
        try {
            lookups_->HasCpfRefund({});
            lookups_->HasAdditionalRecord({});
        } catch (const std::exception&) {
        }
        if (meanwhile) meanwhile();
    };
    calls.write = [&](RecordBatch& b, std::size_t k) {
        file.Write(b.text);
        totals.details += sums[k].details;
        for (int t = 0; t < kTotalCount; ++t) totals.sums[t] += sums[k].sums[t];
        made[k].reset();
    };
    WriteRecordBatches(batches, threads, calls);
    // A stopped run keeps no part of the staff: the file is dropped unwritten.
    if (flags_.GenStopped) return;
    file.Write(records.Trailer(totals));
    file.Commit();
    reporter_.ProgressMessage("File(IR8A) have been generated.");
    out.counts.ir8a = "Total IR8A Employee Count : " + std::to_string(totals.details);
    out.files.push_back({"IR8A", options_.ir8aFile, static_cast<int>(totals.details), true});
}

void IncomeTaxFormatRun::WriteSupplementFile(IR8ARecords& records,
                                             const std::unordered_map<std::string, AdditionalRecord>* read,
                                             IncomeTaxFormatOutcome& out)
{
    OutputFile file(options_.supplementFile, files_);
    const ErrorLogFile named(log_, options_.supplementFile);
    reporter_.ProgressMessage("Ready for writing.......... " + options_.supplementFile);
    file.Write(records.SupplementHeader());

    // Read for the basis year also in a zero submission, whose IR8A file read none.
    std::unordered_map<std::string, AdditionalRecord> own;
    if (!read) own = ReadAdditionalRecords(conn_, state_.BasisYear);
    const auto& additional = read ? *read : own;
    RecordTotals totals;
    reporter_.ResetProgress();
    for (const ItfListedEmployee* listed : listed_) {
        const ItfListedEmployee& e = *listed;
        if (!Step("IR8A Process Employee ", e.facts.empNo)) break;
        if (e.supplement) file.Write(records.SupplementDetail(e.facts, *e.supplement, Find(additional, e.facts.empNo), totals));
    }
    if (flags_.GenStopped) return;
    file.Write(records.Trailer(totals));
    reporter_.ProgressMessage("File(IR8A) Supplement have been generated.");
    out.counts.supplement = "Total IR8A Supplement Employee Count : " + std::to_string(totals.details);
    if (totals.details == 0) file.Discard();
    else file.Commit();
    out.files.push_back(
        {"IR8A Supplement", options_.supplementFile, static_cast<int>(totals.details), totals.details > 0});
}

}  // namespace submission
