// The datasets the submission writers read: the employer's rows of the basis
// year, the user's IR8A work rows, the employees' additional records, benefit
// lines, IR8S months, CPF sums, refunds, bonus rows and share-option rows.
//
// A writer's run form creates one module for the run (before the CPF and IR8A
// modules) and frees it with the form. Creation opens the datasets, stands the
// year tables on the basis year and the company table on the sub-company; the
// module keeps no state besides the datasets' positions. Every value that
// reaches a statement is a bound parameter or a key value.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/run/reporter.h"

namespace db {
class Connection;
}
namespace shell {
struct TSignInState;
}

namespace computation {

// An employee's CPF sums of the year per period. The writers locate a row per
// employee and month, so a locate on EMPCODE;PERIOD (exact or without regard
// to case) is answered from a lookup built once per open instead of walking
// the result; any other locate walks it as usual. The sums carry no declared
// type from the engine; they read as money.
class YtdSummaryQuery : public db::Query {
public:
    using db::Query::Query;

    // The sums of one employee (its :EMPCODE), read when another employee's
    // are asked for: a writer wants a handful of employees' months, never the
    // whole company's year.
    void ShowEmployee(std::string_view empNo);

protected:
    std::vector<ColumnSpec> DoOpen() override;
    void DoClose() override;
    bool DoLocate(const std::vector<int>& cols, const std::vector<db::Value>& values, db::LocateOptions opt) override;

private:
    // Row number of the first row of each key; built on the first keyed locate.
    std::unordered_map<std::string, int64_t> exact_, folded_;
    bool exactBuilt_ = false, foldedBuilt_ = false;
    std::string shown_;  // the employee whose sums are open
    void BuildLookup(bool folded);
};

class TDataModule4 {
public:
    // DataModule4Create. A missing year or sub-company row is told through
    // the run's reporter and creation goes on; an engine error while opening
    // is thrown.
    TDataModule4(db::Connection& conn, shell::TSignInState& state, run::Reporter& reporter);
    // DataModule4Destroy.
    ~TDataModule4();
    TDataModule4(const TDataModule4&) = delete;
    TDataModule4& operator=(const TDataModule4&) = delete;

    // ---- Datasets, in their order of declaration ------------------------------
    db::Table paypara1;              // PAYPARA1 on YEAR, on the basis-year row
    db::Table ir8apara;              // IR8APARA on YEAR, on the basis-year row
    db::Table code;                  // CODE on CATEGORY;CODE (opened only)
    YtdSummaryQuery wwQueryYtdEmpl;  // YTDEMPL sums of :EMPCODE per PERIOD from :PERIOD1 to :PERIOD2
    db::Table ir8arec;               // IR8AREC on EMPCODE;YEAR;REC_ID;CODE
    db::Query wwQueryREfund;         // IRREFUND rows of :EMPCODE and :YEAR1
    db::Table CodeSetup;             // CODE on CATEGORY;CODE (N1CLAIM of a nationality)
    db::Table wwTablePayGroup;       // PGRP_TRX on PAY_GROUP;PERIOD
    db::Table wwTableIR8S;           // IR8S on EMPCODE;PERIOD
    db::Query employee;              // the run's employee list; each writer sets its own statement
    db::Table wwTableEmpMerge;       // EMPMERGE on its index EMP_NO2
    db::Table TableCompany;          // PAYPARA2 on CODE, on the sub-company when one is chosen
    db::Query wwQueryESOP;           // APPD8B rows of type A_ESOP of :emp_no, :YEAR, GRPID :ID1 to :ID2
    db::Query wwQueryCSOP;           // the same, type C_CSOP
    db::Query wwQueryEESOP;          // the same, type B_EESOP
    db::Query wwQueryERIS;           // the same, type D_ERIS
    db::Table wwTableRemark;         // APPD8B on EMP_NO;YEAR;GRPID;TYPE;INC_NO
    db::Query QueryIR8BCheck;        // sum of NUM_SHARE_ACQ of :YEAR, GRPID :ID1 to :ID2
    db::Table ir8ar;                 // IR8AR on USERID;EMPCODE;TYPE, restricted to the signed-in user
    db::Query irdx8a;                // IRDX8A record "O" of :EMPCODE and :YEAR
    db::Table TableEMPBONUS;         // EMPBONUS on its index EMPCODE (EMPCODE;PERIOD)
    db::Query AdsQuery1;             // pay-group period end dates of a year (declared, not opened)
    db::Query AdsQueryBANK;          // PAY_BANK (declared, not opened)
    db::Table AdsTableMISC;          // EMPMISC on EMP_NO (declared, not opened)

    // ---- Handlers ------------------------------------------------------------
    void ir8arBeforeOpen(db::Dataset& ds);
    void irdx8aBeforeOpen(db::Dataset& ds);
    void wwQueryREfundBeforeOpen(db::Dataset& ds);
    void ir8arecAfterOpen(db::Dataset& ds);
    void wwTableIR8SAfterOpen(db::Dataset& ds);
    // Row filters. Attached to paypara1 and employee with filtering off, as the
    // writers have always run; irdx8aFilterRecord is attached to nothing.
    bool paypara1FilterRecord(db::Dataset& ds);
    bool Query1FilterRecord(db::Dataset& ds);
    bool irdx8aFilterRecord(db::Dataset& ds);

private:
    void DataModule4Create();
    void DataModule4Destroy();
    void RestrictIr8arToUser();

    db::Connection& conn_;
    shell::TSignInState& state_;
    run::Reporter& reporter_;
};

}  // namespace computation
