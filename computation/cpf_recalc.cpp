#include "computation/cpf_recalc.h"

#include <algorithm>

#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "shell/signin_state.h"
#include "shell/sql_helpers.h"

namespace computation {

namespace {

std::string YearMissing(const std::string& year, const char* what)
{
    return year + what + "\r\n\r\nYou never define parameter on year: " + year +
           "\r\nClose this window and go to Parameter menu first!";
}

}  // namespace

CpfRecalculation::CpfRecalculation(db::Connection& conn, const shell::TSignInState& state, cpf::Switches switches)
    : conn_(conn), state_(state), switches_(switches), context_(cpf::PeriodContext::ForBasisYear(state.BasisYearNo))
{
}

CpfRecalculation::~CpfRecalculation() = default;

std::string CpfRecalculation::Check()
{
    setup_ = cpf::ReadSetup(conn_, context_);
    if (!setup_.setup.companyYears.count(context_.basisYear)) return YearMissing(context_.basisYear, " Database Year not defined !");
    // Without the year's parameters no pay item can be classed; asked before
    // any employee, so nothing is written.
    if (!setup_.setup.hasYearParameters) return YearMissing(context_.basisYear, " Parameters not defined !");
    store_ = std::make_unique<cpf::EmployeeStore>(conn_, context_, setup_.bonusMonths);
    engine_ = std::make_unique<cpf::TCountPayTrxObject>(setup_.setup, context_, switches_);
    engine_->SetBonusMonths(setup_.bonusMonths);
    return {};
}

const std::string& CpfRecalculation::FirstPeriod() const { return store_->FirstPeriod(); }
const std::string& CpfRecalculation::LastPeriod() const { return store_->LastWalked(); }

void CpfRecalculation::ReadEmployees()
{
    employees_.clear();
    db::Query q(conn_);
    // The user's filter, the selection and, as in the IR8A build, the
    // employees whose wages are hidden from him left out: a run he starts
    // never writes figures he may not see.
    shell::SetUserEmployeeSql(q, state_, {.hideWage = true});
    q.SqlAdd("order by Employee.emp_no");
    q.SetUniDirectional(true);
    for (q.Open(); !q.Eof(); q.Next()) employees_.push_back(cpf::ReadEmployeeInfo(q));
    // The store reads pay items over ranges of numbers: the order must be the byte order.
    std::stable_sort(employees_.begin(), employees_.end(),
                     [](const cpf::EmployeeInfo& a, const cpf::EmployeeInfo& b) { return a.empNo < b.empNo; });
    warningsOf_.assign(employees_.size(), {});
}

std::vector<size_t> CpfRecalculation::NextBatch(size_t count) const
{
    std::vector<size_t> batch;
    for (size_t i = done_; i < employees_.size() && batch.size() < count; ++i) batch.push_back(i);
    return batch;
}

std::vector<CpfRecalculation::Result> CpfRecalculation::Compute(const std::vector<size_t>& indexes)
{
    std::vector<const cpf::EmployeeInfo*> batch;
    for (size_t i : indexes) batch.push_back(&employees_[i]);
    const std::vector<cpf::EmployeeStore::Loaded> loaded = store_->Read(batch);
    std::vector<Result> out(indexes.size());
    for (size_t k = 0; k < indexes.size(); ++k) {
        const cpf::EmployeeInfo& e = *batch[k];
        cpf::EmployeeRows after = loaded[k].rows;
        const cpf::EmployeeResult r = engine_->ProcessEmployee(e, after);
        Result& res = out[k];
        res.index = indexes[k];
        // All the employee's warnings of the run, one a line, the first one first.
        std::optional<std::string> memo;
        for (const std::string& w : r.warnings) memo = memo ? *memo + "\r\n" + w : w;
        res.warnings = r.warnings;
        res.notices = r.notices;
        res.paid = r.cyclesComputed > 0;
        res.skipped = r.skipped;
        res.change = cpf::EmployeeStore::Diff(e.empNo, loaded[k], after, memo);
    }
    return out;
}

void CpfRecalculation::Tally(const Result& r, int sign)
{
    auto add = [sign](size_t& total, size_t n) { total = sign > 0 ? total + n : total - n; };
    add(withPay_, r.paid);
    add(skipped_, r.skipped);
    add(changed_, !r.change.empty());
    add(rowsWritten_, r.change.rows.size());
    if (sign > 0) {
        warningsOf_[r.index] = r.warnings;
        for (const std::string& t : r.notices)
            if (std::find(notices_.begin(), notices_.end(), t) == notices_.end()) notices_.push_back(t);
    }
}

void CpfRecalculation::CollectWarnings()
{
    warnings_.clear();
    for (size_t i = 0; i < warningsOf_.size(); ++i)
        for (const std::string& w : warningsOf_[i]) warnings_.push_back({employees_[i].empNo, w});
}

size_t CpfRecalculation::ComputeBatch(size_t count)
{
    const std::vector<size_t> batch = NextBatch(count);
    if (batch.empty()) return 0;
    std::vector<Result> results;
    {
        // The batch's rows from one snapshot, without the write lock.
        db::ReadSnapshotScope snapshot(conn_);
        if (done_ == 0) othersCounterAtStart_ = conn_.OthersChangeCounter();
        results = Compute(batch);
    }
    for (Result& r : results) {
        Tally(r, +1);
        paid_.push_back(r.paid);
        for (const std::string& w : r.warnings) warnings_.push_back({employees_[r.index].empNo, w});
        if (!r.change.empty()) pending_.push_back(std::move(r));
    }
    done_ += batch.size();
    return batch.size();
}

size_t CpfRecalculation::WriteAll(const std::function<void(size_t, size_t)>& saved)
{
    size_t recomputed = 0;
    db::Transact(conn_, [&] {
        recomputed = 0;
        store_->DropHeld();  // what a failed try held is not written
        // Where the engine tells that no other user has committed anything
        // since the first batch was read, every row stands as read; else each
        // is looked at.
        const bool othersMayHaveWritten =
            !othersCounterAtStart_ || conn_.OthersChangeCounter() != othersCounterAtStart_;
        const size_t total = pending_.size();
        // Whether they stand is read for a run of employees at a time.
        constexpr size_t kCheckedTogether = 256;
        std::vector<bool> stands;
        for (size_t k = 0; k < total; ++k) {
            Result& r = pending_[k];
            if (othersMayHaveWritten && k % kCheckedTogether == 0) {
                std::vector<const cpf::EmployeeChange*> run;
                for (size_t j = k; j < std::min(total, k + kCheckedTogether); ++j) run.push_back(&pending_[j].change);
                stands = store_->StandsAll(run);
            }
            if (othersMayHaveWritten && !stands[k % kCheckedTogether]) {
                // Another user changed his rows after they were read: his
                // figures are worked out again from the rows as they stand now,
                // which nobody can change before this transaction ends.
                Result again = std::move(Compute({r.index}).front());
                Tally(r, -1);
                Tally(again, +1);
                r = std::move(again);
                ++recomputed;
            }
            store_->Apply(r.change);
            if (saved) saved(k + 1, total);
        }
        store_->Flush();
    });
    pending_.clear();
    if (recomputed > 0) CollectWarnings();
    return recomputed;
}

size_t CpfRecalculation::RunBatch(size_t count)
{
    const std::vector<size_t> batch = NextBatch(count);
    if (batch.empty()) return 0;
    std::vector<Result> results;
    {
        // Read, work out and write under one lock: nobody's write falls between
        // what an employee's figures were worked from and what replaces them.
        db::TransactionScope tx(conn_);
        results = Compute(batch);
        store_->DropHeld();
        for (const Result& r : results) store_->Apply(r.change);
        store_->Flush();
        tx.Commit();
    }
    // Only a committed batch counts.
    std::vector<cpf::EmployeeChange> changes;
    for (Result& r : results) {
        Tally(r, +1);
        paid_.push_back(r.paid);
        for (const std::string& w : r.warnings) warnings_.push_back({employees_[r.index].empNo, w});
        if (!r.change.empty()) changes.push_back(std::move(r.change));
    }
    batches_.push_back(std::move(changes));
    done_ += batch.size();
    return batch.size();
}

int CpfRecalculation::UndoAll()
{
    int conflicts = 0;
    while (!batches_.empty()) {
        const std::vector<cpf::EmployeeChange>& changes = batches_.back();
        db::TransactionScope tx(conn_);
        for (auto it = changes.rbegin(); it != changes.rend(); ++it) conflicts += store_->Undo(*it);
        tx.Commit();
        batches_.pop_back();
    }
    pending_.clear();
    done_ = withPay_ = changed_ = skipped_ = rowsWritten_ = 0;
    paid_.clear();
    warnings_.clear();
    warningsOf_.assign(employees_.size(), {});
    notices_.clear();
    return conflicts;
}

}  // namespace computation
