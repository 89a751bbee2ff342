// The IR8A build: one basis year of payroll history turned into the signed-in
// user's IR8A work rows (IR8AR, one "C" row per employee and an "L" row where
// previous-year bonus or line-21 items exist).
//
// A caller creates a fresh module for one run with the reporter the user is
// told and asked through, calls GenerateIR8A with its options, reads the
// outcome and the rows, and frees the module. The run
// reads each payroll table of the year once and sums it per employee in
// memory, looks the rest up by key, and computes its rows in memory without
// the company's write lock, so that other users' saves go on meanwhile; then
// it writes all its rows in one short transaction: a cancelled or failed run
// leaves the database as it was, less the user's work rows.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <QString>

#include "computation/data_module2.h"
#include "computation/employee_rows.h"
#include "computation/payroll_year.h"
#include "computation/text_ids.h"
#include "computation/work_rows.h"
#include "platform/run/reporter.h"
#include "platform/core/currency.h"
#include "platform/core/date.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

namespace db {
class Connection;
}
namespace shell {
struct TSignInState;
}

namespace computation {

// IR8AR.TYPE
inline constexpr const char* kCurrentYearRow = "C";
inline constexpr const char* kLastYearRow = "L";
// IR8AR.BATCH_IND of every new row.
inline constexpr const char* kOriginalBatch = "O";
// The IR8APARA row that carries the options of no particular year.
inline constexpr const char* kReferenceParaYear = "9998";
// The built-in user who gets the payroll sums grid after each build.
inline constexpr const char* kPrivilegedUserId = "QUILTBAY";

// Completed; Stopped (the user confirmed the stop question); Failed (the
// module's creation failed, or the run hit an error, already told).
using BuildResult = run::Result;

// The employee range of a print dialog (its two employee boxes), compared as
// text. A caller that holds one employee sets both ends to his number.
struct EmployeeRange {
    std::string first;
    std::string last;
};

// What a caller asks of one build; the defaults are the build's own.
struct BuildOptions {
    bool ExcludeIR21 = true;        // employees with an IR21 submission get no row
    bool MergeAndAdjust = true;     // linked-employee merge and IR8A adjustments
    bool ZeroSubmission = false;    // every amount negated after the adjustments
    bool NoFundRounding = false;
    bool AutoResidence = false;     // residence value worked out by the build
    bool MedisaveReport = false;
    bool RoundDownDollar = true;
    bool NoGlobalAllowance = false;
    std::string BatchFilter;        // "O": employees without an amendment, "A": those with one; else all
    std::string BatchInd;
    // The print dialog's employee range (nothing = every employee of the user's selection).
    std::optional<EmployeeRange> DialogRange;
    // The periods read; empty: those of the basis year.
    std::string FirstPeriod, LastPeriod;
    // More employees than this (counted as MoreEmployeesThan counts them) and
    // the build refuses in its employee pass, before it reads the payroll:
    // nothing is written and the user's earlier rows stay. 0: no limit.
    int EmployeeLimit = 0;
};

struct BuildOutcome {
    BuildResult result = BuildResult::Failed;
    int employees = 0;     // of the user's selection, read by the build
    int IR8ACount = 0;
    int AmendedCount = 0;
    int IR21Count = 0;     // left out for their IR21 submission
    bool overEmployeeLimit = false;  // refused for BuildOptions::EmployeeLimit (result Failed)
};

// The employee columns the run reads (the employee query of the build).
struct EmployeeRow {
    std::string nationality, companyCode, empName, fundLevy, socsoClass, newIc, fundClass, empNo, payGroup,
        incomeTaxAcNo;
    core::Date dob, prApproveDate, hiredDate, lastPaymentDate, terminationDate;
};

class TDataModule3 {
public:
    // Runs the creation (DataModule3Create): defaults, the mosque-fund
    // regeneration, the year rows. An error is told through the reporter and
    // leaves the module existing but failed (CreationFailed); its run then fails.
    TDataModule3(db::Connection& conn, shell::TSignInState& state, run::Reporter& reporter);
    ~TDataModule3();
    TDataModule3(const TDataModule3&) = delete;
    TDataModule3& operator=(const TDataModule3&) = delete;

    // ---- Year and period texts ---------------------------------------------
    std::string CompanyCode;
    std::string YearText;
    std::string PrevYearText;
    std::string NextYearText;
    std::string FirstPeriod, LastPeriod;
    std::string OTStartPeriod;
    std::string TaxLineField = "IS_TAX";
    uint16_t DaysInYear = 365;

    // ---- Results -------------------------------------------------------------
    std::string CurEmpNo;
    uint16_t IR21Count = 0;
    int IR8ACount = 0;
    int AmendedCount = 0;

    bool CreationFailed() const { return creationFailed_; }
    // The last build refused for its employee limit (see BuildOptions).
    bool OverEmployeeLimit() const { return overEmployeeLimit_; }

    // The run. Completed: the user's rows are written and committed.
    // Stopped or Failed: nothing of the run is kept and the user has no work
    // rows left; the caller stops without printing or writing a file. A caller
    // that holds a transaction on the connection gets the run's writes in it
    // (and on failure only the removal of the user's rows); he commits or not.
    BuildOutcome GenerateIR8A(BuildOptions options);

    // Whether a build with these options would make rows for more than
    // `limit` employees, found before it runs (nothing is written): those of
    // the user's selection employed in the basis year, less those the IR21
    // option or the batch leaves out, and, when they are more than the limit,
    // only those paid by this employer in the periods. Linked employees still
    // count one by one. db::Error passes to the caller. A caller that runs the
    // build next gives it the limit instead (BuildOptions::EmployeeLimit): the
    // build counts in its own employee pass, without a pass of its own.
    bool MoreEmployeesThan(const BuildOptions& options, int limit);

    // The yearly amount prorated by the days of service in the basis year
    // (method "O") or by months, part months by their days (method "H").
    // Zero for an employee not employed in the year.
    static core::Currency ProrateByCalendarDays(core::Currency allw, core::Date hired, core::Date terminated,
                                                int basisYear, int daysInYear);
    static core::Currency ProrateByServiceMonths(core::Currency allw, core::Date hired, core::Date terminated,
                                                 int basisYear);
    // Whether the employee has pay headers of the company in the periods of the run.
    bool HasPayHistory(std::string_view empNo) const { return !payroll_.HtrxRows.Of(empNo).empty(); }

    // ---- Components --------------------------------------------------------
    db::Table wwTableIR8AR;      // IR8AR on USERID;EMPCODE;TYPE: the columns of the work rows
    db::Table wwTableIR8ADX;     // IRDX8A on EMPCODE;YEAR;REC_ID, read through the run's Appendix 8A records
    db::Table wwTableIR8Apara;   // IR8APARA on YEAR, on the basis-year row
    db::Table wwTablePara;       // PAYPARA1 on YEAR, on the basis-year row
    db::Table wwTableEmpMerge;   // EMPMERGE on EMP_NO1
    db::Query adsqryTblRefPara;  // the IR8APARA row kReferenceParaYear
    db::Query wwQueryEmployee;
    db::Query wwQueryHTRX;  // the payroll sums grid of the built-in user
    db::Query wwTableIR8AR_ADJUSTMENT;

private:
    // ---- Operations the passes share (the build's own) -------------------------
    bool HasIR8AAdjustment(const std::string& batch, const std::string& empNo);
    core::Currency RoundAmount(core::Currency amount) const;
    void AddBonusAndCpf(std::string_view type, core::Currency bonus, core::Currency cpf);
    void AddToIR8AField(std::string_view column, std::string_view type, core::Currency amount);
    void ClassifyPayItems();
    void AddToTaxLineTotal(int64_t taxLine, core::Currency amount);

    // The current employee's share of the year's global allowance.
    core::Currency GlobalAllowanceAmount() const;
    // Whether an employee belongs to the basis year at all: hired by 31
    // December and neither terminated nor last paid before 1 January.
    static bool EmployedInBasisYear(const EmployeeRow& e, int basisYear);

    // ---- Data of the run, for the passes --------------------------------------
    const std::vector<EmployeeRow>& Employees() const { return employees_; }
    const EmployeeRow& CurrentEmployee() const { return *curEmp_; }
    const HtrxSums* CurrentHtrx() const { return curHtrx_; }
    const std::string& CodeName(uint32_t code) const { return payroll_.codes.Text(code); }
    // The grouped payroll rows of the run, per employee.
    const PayrollYear& Payroll() const { return payroll_; }
    struct Allowance {
        std::string taxLine;  // the TaxLineField column as text
        std::string bfield;
    };
    // The ALLOWNCE row of the pay code and YearText; nothing when absent.
    const Allowance* FindAllowance(std::string_view code) const;

    // The employee's "C" row while the first pass classifies his pay; added to
    // the run's rows by PostCurrentRow, where AddBonusAndCpf and AddToIR8AField find it.
    WorkRow CurrentRow;
    void PostCurrentRow();
    // The user's work rows of the run, written at its end.
    WorkRows& Rows() { return rows_; }
    // The work row of the current employee and type, or a new one as a new row starts.
    WorkRow& FindOrAppendRow(std::string_view type);
    WorkRow& FindOrAppendRow(std::string_view empNo, std::string_view type);

    // Voluntary CPF and CPF refunds of the employee, set by AddAppendix8AValues and read by ClassifyPayItems.
    core::Currency VoluntaryEeCpf, EeRefundTotal, ErRefundTotal;

    // The options of the run under way, as GenerateIR8A was given them.
    bool ExcludeIR21 = true;
    bool MergeAndAdjust = true;
    bool ZeroSubmission = false;
    bool NoFundRounding = false;
    bool AutoResidence = false;
    bool MedisaveReport = false;
    bool RoundDownDollar = true;
    bool NoGlobalAllowance = false;
    std::string BatchFilter;
    std::string BatchInd;
    std::optional<EmployeeRange> DialogRange;
    int EmployeeLimit = 0;
    bool overEmployeeLimit_ = false;
    void ApplyOptions(const BuildOptions& options);
    void ReadIr21();
    // The IR21 list and the run's employees (the build's employee query), read
    // afresh: what the limit counts and the build works on.
    void ReadRunEmployees();
    // Whether the employees read make more than `limit` of the run (see MoreEmployeesThan).
    bool EmployeesReadOverLimit(int limit);

    struct YearPara {
        std::string isConverted, convertPeriod, nsp1, nsp2, method, groupId;
        std::string paid1997, bonusPeriod, include1, bonusPaid1999, include2;  // the bonus pass's switches
        core::Currency allw;
    };
    struct ContrFund {
        core::Currency code1, code2;
    };
    enum class MessageKind { MissingMosq, NegativeLumpSum, TaxLine8, MergeProblem, ResidenceDays, Count };

    void DataModule3Create();
    void DataModule3Destroy();
    void StartNewRow(WorkRow& r, std::string_view empNo, std::string_view type) const;
    void NewCurrentRow(core::Currency bonus);
    bool wwQueryEmployeeFilterRecord(db::Dataset& ds) const;

    // Steps 1 to 13 of the run: read, compute in memory, write; false when
    // cancelled or refused for the employee limit.
    bool RunSteps();
    void WriteRows();  // the run's one write transaction
    void ReadYearParameters();
    void ReadLookups();
    void BuildEmployeeQuery();
    void ReadEmployees();
    bool FirstPass();
    // The parts of ClassifyPayItems, by what they decide.
    void AddOtShiftAndRestDay();
    void ClassifyPayItem(const std::string& code, const Allowance& allowance, core::Currency item);
    void AddFundsOfPayItem(const std::string& code, const std::string& line, core::Currency item);
    void AssembleOtherIncome();
    void AssembleCpfAndTotal();

    // Steps of the bonus pass, the Appendix 8A values, the merge, the adjustments
    // and the diagnostic trail (the user's own lines of IRASDIAGNOSTIC).
    void WriteDiagnosticLegend();
    core::Currency SumFirstPassBonus();
    void AddShareOptionGains();
    void AddAppendix8AValues();
    bool SecondPass();
    bool ThirdPass();
    void ReadNextYearCommission();
    void ComputeResidenceValue(WorkRow& c);  // of the employee's "C" row
    void WriteDiagnosticLine(const std::string& text = std::string());
    void MergeLinkedEmployees();
    static void MergeLinkedAmounts(WorkRow& into, const WorkRow& linked);
    void ApplyIR8AAdjustments();
    void NegateIR8AAmounts();

    void ShowLookupDialog1();
    void Report(MessageKind kind, const QString& text);

    // The current employee's Appendix 8A record of the year, made current in records_.
    bool FindIrdx8a();
    void FindOrAppendIrdx8a();

    // The Appendix 8A figures kept outside the payroll: read once per run (step 10).
    void ReadAppendix8ASources();
    // Benefit lines of the employee plus the furniture and utilities of his
    // current Appendix 8A record (the "Furniture" of the residence value).
    core::Currency BenefitItemsTotal();

    db::Connection& conn_;
    shell::TSignInState& state_;
    run::Reporter& reporter_;
    bool creationFailed_ = false;

    YearPara para_;
    std::string refInclude2_;   // INCLUDE2 of the reference row
    int64_t restDayTaxLine_ = 0;

    PayrollYear payroll_;  // the year's payroll sums and the run's pay codes
    std::unordered_map<std::string, Allowance> allowances_;
    std::unordered_map<std::string, int64_t> otTaxLines_;
    std::unordered_map<int64_t, int64_t> shiftTaxLines_;
    std::optional<int64_t> firstOtTaxLine_, firstShiftTaxLine_;
    std::unordered_map<std::string, ContrFund> contrFund_;
    std::unordered_set<std::string> ir21_;
    std::unordered_set<std::string> mergeFrom_;
    std::unordered_set<std::string> irdx8aOwners_;  // read before the run, handed to records_

    // What the run writes at its end.
    WorkRows rows_;
    AppendixRecords records_;
    std::vector<std::string> diagnostic_;  // the user's diagnostic lines, in order
    std::vector<std::pair<std::string, core::Date>> mergeHireDates_;  // EMPMERGE hire dates, by EMP_NO1
    std::unordered_map<std::string, std::unordered_set<std::string>> adjustedByBatch_;

    // Per employee of the run, exactly as stored: IR8AREC TOTAL of REC_ID "O",
    // rounded IRREFUND amounts, rounded APPD8B gains by era; and the excess CPF.
    struct Refunds {
        core::Currency ee, er;
    };
    struct ShareGains {
        core::Currency from2003, before2003;
    };
    std::unordered_map<std::string, core::Currency> benefitLines_;
    std::unordered_map<std::string, Refunds> refunds_;
    std::unordered_map<std::string, ShareGains> shareGains_;
    std::unique_ptr<TDataModule2> excessCpf_;
    // Next year's pay items of the preceding-year tax line (IS_TAX 41), per employee, read once per run.
    EmployeeRows<PayItemSum> nextYearCommission_;
    std::unique_ptr<db::Query> insertDiagnostic_;

    std::vector<EmployeeRow> employees_;
    const EmployeeRow* curEmp_ = nullptr;
    const HtrxSums* curHtrx_ = nullptr;

    // Working totals of ClassifyPayItems, by tax line.
    struct LineTotals {
        core::Currency line1, line2, line3, line4, line5, line61, line62, line63, line7, line9, line10, line21;
        bool nspSeen = false;
    } totals_;
};

}  // namespace computation
