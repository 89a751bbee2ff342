// The CPF recalculation engine: one employee's pay cycles of the basis year
// (and of the bonus months of the next year) recomputed in memory.
//
// Everything the engine reads is handed to it: the run's set-up (rate rows,
// pay codes, pay groups, cycles, company years, the year's parameters) once
// per run, and the employee's own rows (pay headers with their items, the
// year-to-date CPF records, bonus rows, voluntary rates, back-dated CPF) once
// per employee. It changes the employee's rows in place; the caller compares
// them with what it read and writes the difference in one transaction. The
// engine knows no database, no window and no session: its period context is
// its own, so nothing it does can leave the program in another year.
//
// Working values keep the payroll system's names; money is Currency, rates are
// fractions (0.17), voluntary rates too.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "computation/cpf_bands.h"
#include "platform/core/currency.h"
#include "platform/core/date.h"

namespace computation::cpf {

using core::Currency;
using core::Date;

// ---- The run's set-up ---------------------------------------------------------

struct CompanyYear {  // PAYPARA1
    std::string restdayFund;   // CPF wage class of rest-day pay
    std::string deductMidCpf;  // "T": mid-month cycles carry CPF
};

struct PayGroupPeriod {  // PGRP_TRX
    Date start, end, mid;
};

struct YearParameters {  // IR8APARA of the basis year
    std::string isConverted, convertPeriod, paid19971998, bonusPeriod, bonusPaid1999;
};

struct YearSetup {
    std::array<std::vector<RateRow>, 3> rateTables;  // CPF, CPFNEW, CPFNEW2, in key order (byte-wise)
    std::map<std::string, CompanyYear> companyYears;  // by YEAR
    // CPF wage class ("O", "A", other) of pay codes by (YEAR, ALLOW_CODE), of
    // overtime kinds by (YEAR, OTTYPE), of shift kinds by (YEAR, SHIFT_STATUS).
    std::map<std::pair<std::string, std::string>, std::string> allowanceClass, overtimeClass;
    std::map<std::pair<std::string, int64_t>, std::string> shiftClass;
    // The class of the first overtime and shift set-up row of a year (converted history).
    std::map<std::string, std::string> firstOvertimeClass, firstShiftClass;
    std::map<std::pair<std::string, std::string>, PayGroupPeriod> payGroupPeriods;  // by (PAY_GROUP, PERIOD)
    std::map<std::pair<std::string, std::string>, std::string> cycleFlags;  // CYCLE.FLAG by (PERIOD, CYCLE)
    bool hasYearParameters = false;
    YearParameters yearParameters;
};

// ---- One employee's rows ----------------------------------------------------------

struct EmployeeInfo {  // EMPLOYEE
    std::string empNo, payGroup, category, fundLevy, isSemiMth;
    Date dob, prApproveDate, hiredDate, terminationDate, lastPaymentDate;
    Currency erVoluntary, eeVoluntary;  // standing voluntary rates, fractions
};

struct AllowanceItem {  // P_DTRXAW
    std::string code;
    Currency amount;
};
struct OvertimeItem {  // P_DTRXOT
    std::string type;
    Currency amount;
};
struct ShiftItem {  // P_DTRXSF
    int64_t status = 0;
    Currency amount;
};

struct PayHeader {  // P_HTRX with its pay-item lines
    std::string period;
    char cycle = 0;
    Currency basic, totalNpl, otAmt, shiftAmt, restAmt, cpfWage, cpfEmpee, cpfEmper, totalCpf;
    std::vector<AllowanceItem> allowances;
    std::vector<OvertimeItem> overtime;
    std::vector<ShiftItem> shifts;
    std::vector<Currency> restDays;  // P_DTRXRD amounts
};

// The money columns of a year-to-date record, in the order of the catalogue.
enum YtdColumn {
    CPFOWWAGE, CPFAWWAGE, ACTUAL_AW_PAID, EMPLOYEECPF, EMPLOYERCPF, OWCPFEMPEE, OWCPFEMPER, AWCPFEMPEE,
    AWCPFEMPER, NSPRATE, NSPDAILY, BONUSP, BONUSPEE, BONUSPER, kYtdColumns
};
const char* YtdColumnName(int column);

struct YtdRow {  // YTDEMPL
    std::string period;
    char cycle = 0;  // 0: no cycle stored
    std::array<Currency, kYtdColumns> v{};
    Currency& operator[](YtdColumn c) { return v[c]; }
    Currency operator[](YtdColumn c) const { return v[c]; }
    bool operator==(const YtdRow&) const = default;
};

struct BonusRow {  // EMPBONUS
    std::string period;
    char cycle = 0;
    Currency bonus, employeeCpf, employerCpf, awCpfEmpee, awCpfEmper, actAwCpfEmpee, actAwCpfEmper;
    std::string bonusp;
    bool operator==(const BonusRow&) const = default;
};

struct VoluntaryRates {  // EMPVOL, as fractions
    Currency ee, er;
};

struct BackdatedCpf {  // CPFTRX paid in a period for earlier ones
    Currency wage, ee, er;
};

struct EmployeeRows {
    std::vector<PayHeader> headers;  // by (period, cycle)
    std::vector<YtdRow> ytd;         // in key order (period, cycle)
    std::vector<BonusRow> bonus;     // in key order
    std::map<std::string, VoluntaryRates> voluntary;  // by PERIOD
    std::map<std::string, BackdatedCpf> backdated;    // by paying period
};

// ---- The run's switches and period context -------------------------------------

struct Switches {
    bool recalculateWages = false;  // "Recalculate Ordinary/Additional Wages ?"
    bool clearVoluntary = false;    // "Clear  Voluntary record ?"
    bool excludeBonusP = false;     // "Excluding BONUSP  except for CPF Contribution "
};

// The years a run computes and reads. Built once from the basis year; the
// engine switches only its own copy for the bonus months.
struct PeriodContext {
    std::string basisYear;       // the year the run recalculates ("2013"); selects IR8APARA
    int basisYearNo = 0;
    std::string assessmentYear;  // basis year + 1
    static PeriodContext ForBasisYear(int year);
};

// What one employee's recalculation found worth telling.
struct EmployeeResult {
    std::vector<std::string> warnings;  // the employee's line of the error checking report: his first warning
    std::vector<std::string> notices;   // messages about the company's set-up, not the employee
    bool skipped = false;               // nothing computed: his rows are as read
    int cyclesComputed = 0;
};

// The cycles the run walks in a month of the basis year, and in a bonus month.
inline constexpr std::string_view kBasisCycles = "MEBS12345";
inline constexpr std::string_view kBonusMonthCycles = "MEBS";

// ---- The engine -----------------------------------------------------------------

class TCountPayTrxObject {
public:
    TCountPayTrxObject(const YearSetup& setup, const PeriodContext& context, const Switches& switches);

    // Whether the run goes on into January to June of the next year: the
    // company has that year and the basis year's parameters say bonus is paid then.
    bool BonusMonths() const { return bonusMonths_; }
    void SetBonusMonths(bool on) { bonusMonths_ = on; }

    // Recomputes every pay cycle of the employee, in period and cycle order,
    // changing `rows` in place.
    EmployeeResult ProcessEmployee(const EmployeeInfo& employee, EmployeeRows& rows);

    // ---- Rules usable on their own -------------------------------------------
    // Years between the month of the date and the month of the period, to two
    // decimals; an empty date counts as December 1899. Every age and every
    // length of permanent residence of the program is counted here.
    static Currency AgeAtPeriod(std::string_view period, Date date);
    // The whole-dollar part, cut toward zero.
    static Currency CutToDollar(Currency c) { return c.truncated(0); }
    // The statutory monthly ceilings the engine asks for: "OWLIMIT" and "OWLIMITGOV"
    // (others as the excess-CPF figures know them).
    static Currency StatutoryCeiling(std::string_view kind, std::string_view period, Date terminationDate = {},
                                     Date lastPaymentDate = {});

private:
    // One period and cycle of the employee.
    void ProcessPayCycle(const std::string& period, char cycle);
    void PrepareEmployee();
    void ProcessEmployeeCycle();
    void AccumulateWages(const PayHeader& h);
    void AddByClass(std::string_view cls, Currency amount);
    void WriteCycleYtd(PayHeader& h);
    void WritePeriodCpfSplit();

    // Contribution (the statutory computation).
    void ComputeCpfContribution();
    void ComputeCpfForCategory(const std::string& category);
    void ComputeCpfAmounts(bool bonusMode, char split);
    void BandCpfNew(bool earlier);
    void EarlierBandCpfNew();
    Currency MonthlyOwCeiling() const;
    Currency BandFiveWage(char side) const;
    void SelectWageBand(Currency wage);
    WageBand Band() const;  // the selected band with its rates and terms
    const RateRow* LocateRateRow(int table, const std::string& category, bool exactYear) const;
    std::string EmploymentStatusCode() const;
    void SumPeriodCycles();
    void SumYearWages();
    void SumBackdatedCpf();
    void RecomputeEarlierPeriods();

    // Voluntary CPF and bonus.
    void ComputeVoluntaryCpf(bool read);
    bool NoCpfRecorded() const;
    void WarnNoCpfRecorded();
    void OrdinaryBonus();
    void SupplementaryBonus();
    void AssessmentYearBonusP();
    void ComputeBonusPCpf(std::string category, Currency& ee, bool read, Currency& er);
    void WriteBonusCpfRow(Currency er, Currency ee, Currency amount);
    void WriteActualAwCpf(Currency er, Currency ee);
    void WriteBonusColumns();

    // The figures and rate state of a computation, kept while another runs beside it.
    struct Computation {
        Currency cycleEe, cycleEr, awForCpf, er, ee, erAdd, eeAdd, erMinus, eeMinus, maxEr, maxEe;
        const RateRow* row;
        int band;
        int64_t yearNumber;
    };
    Computation Keep() const;
    void Restore(const Computation& k);

    // The employee's rows.
    PayHeader* Header(std::string_view period, char cycle);
    YtdRow* Ytd(std::string_view period, char cycle);
    YtdRow& AppendYtd(const std::string& period, char cycle);
    void DeleteYtd(std::string_view period, char cycle);
    BonusRow* Bonus(std::string_view period, char cycle);
    BonusRow& FindOrAppendBonus();
    void DeleteBonus(std::string_view period, char cycle);
    void LogDeletedYtd(char cycle);
    std::string CycleFlag(std::string_view period, char cycle) const;
    void Warn(std::string text);
    void Tell(std::string text);

    std::string PeriodYear() const { return CurPeriod.substr(0, 4); }
    // A month before the month in which permanent residence was granted: no
    // CPF is payable on a PR's wages then.
    bool BeforePrStatus() const { return PrYears < Currency(); }

    const YearSetup& setup_;
    const PeriodContext context_;
    const Switches switches_;
    bool bonusMonths_ = false;

    // The period context of the moment: during the bonus months the year whose
    // pay codes and tests apply is the next one; the basis year stays.
    int EngineYearNo = 0;
    std::string ViewYear;

    const EmployeeInfo* emp_ = nullptr;
    EmployeeRows* rows_ = nullptr;
    EmployeeResult* result_ = nullptr;
    std::vector<std::string> originalYtd_;  // period + cycle of the rows as read
    std::vector<std::string> deletedLogged_;

    std::string CurPeriod;
    char CurCycle = 0;
    std::string FundClass, CpfCategory;
    PayHeader* HTrx = nullptr;
    const CompanyYear* PayPara = nullptr;

    Date PeriodStart, PeriodEnd, MidDate;
    bool payGroupMissing_ = false;

    Currency BasicPay, TotalWage, OrdinaryWage, AdditionalWage;
    Currency BonusPAmount, BonusOrdinary, BonusAdditional;
    bool HasBonusP = false;

    Currency Age, PrYears;
    int CpfBand = 0;
    int64_t YearNumber = 0;
    const RateRow* Row = nullptr;
    Currency ErRate, EeRate, ErAdd, EeAdd, ErMinus, EeMinus, MaxWageEr, MaxWageEe;

    Currency PeriodCpfWage, PeriodOwOther, PeriodAwOther, OtherCyclesEeCpf, OtherCyclesErCpf;
    Currency RecordedEeCpf, RecordedErCpf, ActualAwPaid, CycleAwPaid, YearOwWage, YearAwWage;
    Currency BackdatedWage, BackdatedEeCpf, BackdatedErCpf;

    Currency AwForCpf, CycleEeCpf, CycleErCpf, AwEeCpf, AwErCpf, OwEeCpf, OwErCpf, EarlierEeCpf, EarlierErCpf;

    Currency VolErRate, VolEeRate;
    Currency BonusEeCpf, BonusErCpf, BonusPFirstEe, BonusPFirstEr, BonusPSecondEe, BonusPSecondEr;
};

}  // namespace computation::cpf
