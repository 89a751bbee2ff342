// The IR8A build's rows of the year that are not the payroll: the year's
// parameters, the look-up tables, the mosque-fund split, the IR21 list and the
// Appendix 8A figures kept outside the payroll. Each is read by one statement
// per table and run and looked up in memory for every employee.
#include "computation/data_module3.h"

#include <algorithm>
#include <map>
#include <tuple>

#include <stdexcept>

#include "computation/data_module2.h"
#include "computation/mosque_fund.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "shell/signin_state.h"
#include "shell/sql_helpers.h"

namespace computation {

using core::Currency;
using core::Date;
using db::Value;

void TDataModule3::ReadYearParameters()
{
    para_ = YearPara{};
    const Value year = Value::Text(state_.BasisYear);
    if (!wwTableIR8Apara.FindKey({year}))
        throw std::runtime_error("Unable to locate IR8Apara Year Database!. Please setup the IRAS Parameter.");
    db::Table& p = wwTableIR8Apara;
    para_.isConverted = p.FieldByName("IS_CONVERTED").AsString();
    para_.convertPeriod = p.FieldByName("CONVERTPERIOD").AsString();
    para_.nsp1 = p.FieldByName("NSP1").AsString();
    para_.nsp2 = p.FieldByName("NSP2").AsString();
    para_.allw = p.FieldByName("ALLW").AsCurrency();
    para_.method = p.FieldByName("METHOD").AsString();
    para_.groupId = p.FieldByName("GROUPID").AsString();
    para_.paid1997 = p.FieldByName("PAID_1997_1998").AsString();
    para_.bonusPeriod = p.FieldByName("BONUS_PERIOD").AsString();
    para_.include1 = p.FieldByName("INCLUDE1").AsString();
    para_.bonusPaid1999 = p.FieldByName("BONUS_PAID_1999").AsString();
    para_.include2 = p.FieldByName("INCLUDE2").AsString();
    // Without the company's year row rest-day pay has no tax line and counts nowhere.
    restDayTaxLine_ = wwTablePara.FindKey({year}) ? wwTablePara.FieldByName("RESTDAY_TAX").AsInteger() : 0;
}

const TDataModule3::Allowance* TDataModule3::FindAllowance(std::string_view code) const
{
    auto it = allowances_.find(std::string(code));
    return it == allowances_.end() ? nullptr : &it->second;
}

const TDataModule3::Allowance* TDataModule3::AllowanceOf(uint32_t code)
{
    while (codeAllowances_.size() <= code)
        codeAllowances_.push_back(FindAllowance(payroll_.codes.Text(static_cast<uint32_t>(codeAllowances_.size()))));
    return codeAllowances_[code];
}

void TDataModule3::ReadLookups()
{
    // Small tables and per-employee flags, each read by one statement per run
    // and looked up in memory for every employee.
    db::Query q(conn_);
    auto openWith = [&q](const char* sql) {
        q.Close();
        q.SetSql(sql);
        shell::ApplyTablePassword(q);
    };

    allowances_.clear();
    codeAllowances_.clear();
    openWith("SELECT * FROM ALLOWNCE WHERE YEAR = :YEAR");
    q.ParamByName("YEAR").SetAsString(YearText);
    q.Open();
    for (db::Field &code = q.FieldByName("ALLOW_CODE"), &line = q.FieldByName(TaxLineField),
                   &bfield = q.FieldByName("BFIELD");
         !q.Eof(); q.Next())
        allowances_.try_emplace(code.AsString(), Allowance{line.AsString(), bfield.AsString()});

    otTaxLines_.clear();
    firstOtTaxLine_.reset();
    openWith("SELECT OTTYPE, IS_TAX FROM PPARA_OT WHERE YEAR = :YEAR ORDER BY OTTYPE, OT_DESC, rowid");
    q.ParamByName("YEAR").SetAsString(YearText);
    for (q.Open(); !q.Eof(); q.Next()) {
        if (!firstOtTaxLine_) firstOtTaxLine_ = q.Fields(1).AsInteger();
        otTaxLines_.try_emplace(q.Fields(0).AsString(), q.Fields(1).AsInteger());
    }

    shiftTaxLines_.clear();
    firstShiftTaxLine_.reset();
    openWith("SELECT SHIFT_STATUS, IS_TAX FROM PPARA_SF WHERE YEAR = :YEAR ORDER BY SHIFT_STATUS, SHIFT_DESC, rowid");
    q.ParamByName("YEAR").SetAsString(YearText);
    for (q.Open(); !q.Eof(); q.Next()) {
        if (!firstShiftTaxLine_) firstShiftTaxLine_ = q.Fields(1).AsInteger();
        if (!q.Fields(0).IsNull()) shiftTaxLines_.try_emplace(q.Fields(0).AsInteger(), q.Fields(1).AsInteger());
    }

    mergeFrom_.clear();
    openWith("SELECT DISTINCT EMP_NO1 FROM EMPMERGE");
    for (q.Open(); !q.Eof(); q.Next()) mergeFrom_.insert(q.Fields(0).AsString());

    irdx8aOwners_.clear();
    openWith("SELECT EMPCODE FROM IRDX8A WHERE YEAR = :YEAR AND REC_ID = :REC_ID");
    q.ParamByName("YEAR").SetAsString(state_.BasisYear);
    q.ParamByName("REC_ID").SetAsString(kOriginalBatch);
    for (q.Open(); !q.Eof(); q.Next()) irdx8aOwners_.insert(q.Fields(0).AsString());
}

void TDataModule3::RegenerateMosqFund()
{
    // Every build works on freshly split mosque-fund rows. The pay items just
    // read hold the year's deductions when the run's periods and company are
    // the regeneration's; otherwise it reads its own.
    const bool yearsMonths = FirstPeriod == state_.BasisYear + "01" && LastPeriod == state_.BasisYear + "12" &&
                             CompanyCode == state_.SubCompanyCode;
    contrFund_.clear();
    if (!WritesSharedRows()) {
        // A view-only user's build splits them in memory as a writer's would
        // store them; the other categories' rows it reads as they are.
        const std::map<std::string, MosqSplit> mosq = MosqFundAsRegenerated(
            conn_, state_, yearsMonths ? payroll_.mosqMonths : ReadMosqMonths(conn_, state_));
        struct Row {
            std::string emp, category;
            ContrFund amounts;
        };
        std::vector<Row> rows;
        for (const auto& [emp, split] : mosq) rows.push_back({emp, kMosqCategory, {split.mosque, split.mendaki}});
        db::Query q(conn_);
        q.SetSql("SELECT EMP_NO, CATEGORY, CODE1_AMT, CODE2_AMT FROM CONTR_FUND WHERE YEAR = :YEAR "
                 "AND (CATEGORY IS NULL OR CATEGORY <> :MOSQ)");
        shell::ApplyTablePassword(q);
        q.ParamByName("YEAR").SetAsString(state_.BasisYear);
        q.ParamByName("MOSQ").SetAsString(kMosqCategory);
        for (q.Open(); !q.Eof(); q.Next())
            rows.push_back({q.Fields(0).AsString(), q.Fields(1).AsString(),
                            {q.Fields(2).AsCurrency(), q.Fields(3).AsCurrency()}});
        // The first row of each employee in the order of the table's read below.
        std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
            return std::tie(a.emp, a.category) < std::tie(b.emp, b.category);
        });
        for (const Row& r : rows) contrFund_.try_emplace(r.emp, r.amounts);
        return;
    }
    if (yearsMonths)
        WriteMosqFund(conn_, state_, payroll_.mosqMonths);
    else
        GenerateMosqFund(conn_, state_);

    db::Query q(conn_);
    q.SetSql("SELECT EMP_NO, CODE1_AMT, CODE2_AMT FROM CONTR_FUND WHERE YEAR = :YEAR ORDER BY EMP_NO, CATEGORY");
    shell::ApplyTablePassword(q);
    q.ParamByName("YEAR").SetAsString(state_.BasisYear);
    for (q.Open(); !q.Eof(); q.Next())
        contrFund_.try_emplace(q.Fields(0).AsString(), ContrFund{q.Fields(1).AsCurrency(), q.Fields(2).AsCurrency()});
}

void TDataModule3::ReadIr21()
{
    // The IR21 column is optional in the payroll system's EMPMISC.
    ir21_.clear();
    if (!conn_.ColumnExists("EMPMISC", "IR21")) return;
    db::Query q(conn_);
    q.SetSql("SELECT EMP_NO, IR21 FROM EMPMISC ORDER BY EMP_NO, rowid");
    shell::ApplyTablePassword(q);
    std::unordered_set<std::string> seen;
    for (q.Open(); !q.Eof(); q.Next()) {
        std::string emp = q.Fields(0).AsString();
        const bool marked = q.Fields(1).AsText() == "T";
        if (seen.insert(emp).second && marked) ir21_.insert(std::move(emp));
    }
}

void TDataModule3::ReadAppendix8ASources()
{
    // One statement per table and run, summed per employee here; amounts are
    // rounded row by row, as the build has always added them.
    db::Query q(conn_);
    auto openWith = [&](const char* sql) {
        q.Close();
        q.SetSql(sql);
        shell::ApplyTablePassword(q);
        q.ParamByName("YEAR").SetAsString(state_.BasisYear);
        q.SetUniDirectional(true);
        q.Open();
    };

    // Only original benefit lines count, whatever amended lines sit beside them in key order.
    benefitLines_.clear();
    openWith("SELECT EMPCODE, TOTAL FROM IR8AREC WHERE YEAR = :YEAR AND REC_ID = 'O'");
    for (; !q.Eof(); q.Next()) benefitLines_[q.Fields(0).AsString()] += q.Fields(1).AsCurrency();

    refunds_.clear();
    openWith("SELECT EMPCODE, EE_REFUND, ER_REFUND FROM IRREFUND WHERE YEAR1 = :YEAR");
    for (; !q.Eof(); q.Next()) {
        Refunds& r = refunds_[q.Fields(0).AsString()];
        r.ee += RoundAmount(q.Fields(1).AsCurrency());
        r.er += RoundAmount(q.Fields(2).AsCurrency());
    }

    // Gains of options granted from 2003 on are taxable as they come; earlier
    // grants only where the employee's record says so. A gain without a grant
    // date counts as an early one, as an empty date always compared.
    shareGains_.clear();
    const Date jan2003 = Date::FromYmd(2003, 1, 1);
    openWith("SELECT EMP_NO, GROSS_SOG, DATE_SOG, SHARE_TYPE FROM APPD8B WHERE YEAR = :YEAR AND GROSS_SOG <> 0");
    for (; !q.Eof(); q.Next()) {
        const Currency gain = RoundAmount(q.Fields(1).AsCurrency());
        const Date granted = q.Fields(2).AsDate();
        ShareGains& g = shareGains_[q.Fields(0).AsString()];
        if (q.Fields(3).AsText() == "ESOW" || (granted && granted >= jan2003)) g.from2003 += gain;
        else g.before2003 += gain;
    }
    q.Close();
}

void TDataModule3::MakeExcessCpf()
{
    // The excess-CPF figures of every employee, worked out once for the run
    // from the year's sums the payroll read has made; only Figures() is read.
    excessCpf_.reset();
    if (payroll_.excessCpfYear) {
        TDataModule2::YearRows year = std::move(*payroll_.excessCpfYear);
        payroll_.excessCpfYear.reset();
        // The module's list of employees is the run's where their conditions
        // are the same (no selection left out for a chosen company): the run
        // asks only for the figures of its own employees, which are in both
        // lists, read alike. Otherwise the module reads its own.
        if (shell::UserEmployeeScopeLines(state_, RunEmployeeScope()) == TDataModule2::EmployeeConditions(state_)) {
            std::vector<TDataModule2::Employee> employees;
            employees.reserve(employees_.size());
            for (const EmployeeRow& e : employees_)
                employees.push_back(TDataModule2::Employee{e.empNo, e.fundLevy, e.dob, e.prApproveDate,
                                                           e.terminationDate, e.lastPaymentDate, {}});
            excessCpf_ = std::make_unique<TDataModule2>(conn_, state_, std::move(year), std::move(employees));
        } else {
            excessCpf_ = std::make_unique<TDataModule2>(conn_, state_, std::move(year), serviceRows_);
        }
    } else {
        excessCpf_ = std::make_unique<TDataModule2>(conn_, state_, /*openQuery1=*/false);
    }
}

}  // namespace computation
