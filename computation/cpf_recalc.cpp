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
}

size_t CpfRecalculation::RunBatch(size_t count)
{
    if (done_ >= employees_.size()) return 0;
    const size_t n = std::min(count, employees_.size() - done_);
    std::vector<const cpf::EmployeeInfo*> batch;
    for (size_t i = 0; i < n; ++i) batch.push_back(&employees_[done_ + i]);

    std::vector<cpf::EmployeeChange> changes;
    std::vector<Warning> warnings;
    std::vector<std::string> notices;
    std::vector<bool> paid;
    size_t withPay = 0, changed = 0, skipped = 0, rows = 0;
    {
        // Read, work out and write under one lock: nobody's write falls between
        // what an employee's figures were worked from and what replaces them.
        db::TransactionScope tx(conn_);
        const std::vector<cpf::EmployeeStore::Loaded> loaded = store_->Read(batch);
        for (size_t i = 0; i < n; ++i) {
            const cpf::EmployeeInfo& e = *batch[i];
            cpf::EmployeeRows after = loaded[i].rows;
            const cpf::EmployeeResult r = engine_->ProcessEmployee(e, after);
            // All the employee's warnings of the run, one a line, the first one first.
            std::optional<std::string> memo;
            for (const std::string& w : r.warnings) {
                memo = memo ? *memo + "\r\n" + w : w;
                warnings.push_back({e.empNo, w});
            }
            for (const std::string& t : r.notices)
                if (std::find(notices.begin(), notices.end(), t) == notices.end()) notices.push_back(t);
            cpf::EmployeeChange change = cpf::EmployeeStore::Diff(e.empNo, loaded[i], after, memo);
            store_->Apply(change);
            withPay += r.cyclesComputed > 0;
            paid.push_back(r.cyclesComputed > 0);
            skipped += r.skipped;
            changed += !change.empty();
            rows += change.rows.size();
            if (!change.empty()) changes.push_back(std::move(change));
        }
        tx.Commit();
    }
    // Only a committed batch counts.
    batches_.push_back(std::move(changes));
    done_ += n;
    paid_.insert(paid_.end(), paid.begin(), paid.end());
    withPay_ += withPay;
    changed_ += changed;
    skipped_ += skipped;
    rowsWritten_ += rows;
    warnings_.insert(warnings_.end(), warnings.begin(), warnings.end());
    for (std::string& t : notices)
        if (std::find(notices_.begin(), notices_.end(), t) == notices_.end()) notices_.push_back(std::move(t));
    return n;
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
    done_ = withPay_ = changed_ = skipped_ = rowsWritten_ = 0;
    paid_.clear();
    warnings_.clear();
    notices_.clear();
    return conflicts;
}

}  // namespace computation
