// The IR8A file's three records (header, one detail per employee, trailer),
// 1200 characters each, and the same layouts with the Supplement's sources.
//
// The values come in as plain structs read from the writer's datasets, so a
// record is built from what was read and nothing else; the lookups that log
// (occupation) or read further rows (nationality, linked hire date, refunds)
// are asked as their field comes, so messages are logged in field order.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/currency.h"
#include "submission/year_parameters.h"
#include "platform/core/date.h"
#include "submission/field_encoding.h"
#include "submission/record_lookups.h"

namespace db {
class Connection;
class Dataset;
class RowStream;
class Field;
class Table;
}
namespace computation {
class RowLayout;
class WorkRow;
}

namespace submission {

inline constexpr int kIr8aRecordLength = 1200;

// The employer's and the year's parameters (IR8APARA, PAYPARA1 or the
// sub-company) and the run's choices that go into a header or a detail.
struct YearParameters : ItfYearParameters {
    std::string basisYear;      // "YYYY"
    std::string prevYearText;   // basis year - 1
    std::string coReg, companyName;
    std::string batch;          // the dialog's batch choice: "O" or "A"
    core::Date today;           // the day of the run
    bool zeroSubmission = false;
};

// One row of the run's employee query.
struct EmployeeFacts {
    std::string empNo, name, newIc, incomeTaxAcNo, empPassAcNo, passportNo;
    std::string addr1, addr2, addr3, postalCode, isEaOld, nationalCode, fundLevy, category, sex, occupation, bankId;
    core::Date dob, hired, terminated;
};

// The money columns of one IR8A work row.
struct WorkRow {
    core::Currency grossWage, bonus, directorFee, total, mosq, fundAmt, cpfEe, profitBefore2003, profit, valueInKind;
    std::array<core::Currency, 5> gratuity{};  // GRATUITY1 to GRATUITY5
    core::Currency commission, pension, trans, enter, other, variance;
    core::Currency gratuityAmt, paymentInLieu, volEmpee;
};

// The employee's additional record of the year; all empty when he has none.
struct AdditionalRecord {
    std::string empCode;  // empty: no row
    core::Currency lifeInsurance, exemptIncome, incBorneEr, incBorneEe, accrued1, accrued2, fundPaidEmployer;
    core::Currency overseaContEe;
    std::string s45, incomeTax, retrenchApproved, exemptInd, retireName;
    core::Date retrenchApprDate;
    std::string fundDesc;         // the pension or provident fund's name
    core::Date directorApproval;  // the employee's own bonus approval date
};

EmployeeFacts ReadEmployeeFacts(db::Dataset& employee);
WorkRow ReadWorkRow(db::Dataset& ir8ar);

// The same reads for a pass over many rows: the fields are found once, when
// the reader is made on the open dataset, and the facts' texts keep their
// room from one row to the next.
class EmployeeFactsReader {
public:
    explicit EmployeeFactsReader(db::Dataset& employee);
    // The current row's number, valid until the dataset moves.
    std::string_view Number() const;
    void Read(EmployeeFacts& e) const;

private:
    static constexpr int kTexts = 17;
    std::array<const db::Field*, kTexts> texts_{};
    const db::Field *dob_, *hired_, *terminated_;
};

// EmployeeFactsReader's reads from a forward-only stream, with no value made
// per cell: the columns are found once, on the open stream.
class EmployeeFactsStreamReader {
public:
    explicit EmployeeFactsStreamReader(db::RowStream& employee);
    // Moves the stream to the next employee, passing over a row of the number
    // just moved to: the writers' list finds its employees through their
    // work rows, and rows of a type the build never writes can bring one of
    // them twice, on consecutive rows. False after the last.
    bool Next();
    void Read(EmployeeFacts& e) const;
    // The index of another column of the stream; an error when it has none.
    int Column(const char* name) const;

private:
    static constexpr int kTexts = 17;
    db::RowStream& s_;
    std::array<int, kTexts> texts_{};
    int dob_, hired_, terminated_;
    std::string last_;  // the number Next last moved to
    bool moved_ = false;
};

// The columns WorkRowReader reads, with EMPCODE first, as a select list.
const std::string& WorkRowSelectList();

class WorkRowReader {
public:
    // The fields of the dataset it last read; another dataset finds its own.
    // A dataset reopened on other columns needs a reader of its own.
    WorkRow Read(db::Dataset& ir8ar);
    // The same from a stream, its columns found on its first row read; a
    // stream opened again on other columns needs a reader of its own.
    WorkRow Read(db::RowStream& ir8ar);
    // The same from a row the build holds as it wrote it: each amount as the
    // table gives it back (a column never set reads as nothing).
    WorkRow Read(const computation::WorkRow& built);

private:
    static constexpr int kColumns = 24;
    const db::Dataset* bound_ = nullptr;
    std::array<const db::Field*, kColumns> fields_{};
    const db::RowStream* boundStream_ = nullptr;
    std::array<int, kColumns> columns_{};
    const computation::RowLayout* boundLayout_ = nullptr;
    std::array<std::size_t, kColumns> positions_{};
};
// An amount of a row the build holds as it wrote it, as the table gives it
// back: nothing where it is stored NULL (a column never set).
std::optional<core::Currency> BuiltAmount(const computation::WorkRow& built, std::size_t column);
// The current row, or an empty record when the dataset has none.
AdditionalRecord ReadAdditionalRecord(db::Dataset& irdx8a);
// Every employee's additional record of the year, read in one statement: per
// employee the row of the lowest REC_ID, as a query of his rows would stand
// on first.
std::unordered_map<std::string, AdditionalRecord> ReadAdditionalRecords(db::Connection& c, std::string_view year);

// The payee ID type and number: NRIC ("1"), FIN or tax reference ("2"), work
// permit or employment pass ("4"), passport ("6"), or none (type blank).
struct PayeeIdChoice {
    char type = ' ';
    std::string number;  // "/" removed, not yet trimmed or cut
};
PayeeIdChoice ChoosePayeeId(const EmployeeFacts& e);

// The three address lines: the trimmed lines joined with one blank and
// wrapped at 29 characters, breaking at a blank (a longer word is broken at
// the 29th character); what does not fit into three lines is dropped.
std::array<std::string, 3> WrapAddress(std::string_view addr1, std::string_view addr2, std::string_view addr3);

// The twelve trailer totals in the trailer's order, in whole units.
enum TotalIndex {
    kTotalAmount, kTotalSalary, kTotalBonus, kTotalDirectorFee, kTotalOthers, kTotalExempt,
    kTotalBorneByEmployer, kTotalBorneByEmployee, kTotalDonation, kTotalCpf, kTotalInsurance, kTotalMbf,
    kTotalCount
};
struct RecordTotals {
    int64_t details = 0;
    std::array<int64_t, kTotalCount> sums{};
};

class IR8ARecords {
public:
    // The log receives every validation message; lookups and the code tables
    // stay the caller's. nationalities is the IR8A's code table
    // (wwTableCodeNAT), supplementNationalities the Supplement's (CodeSetup).
    IR8ARecords(const YearParameters& p, RecordLookups& lookups, db::Table& nationalities,
                db::Table& supplementNationalities, ErrorSink log);

    // Records of their own for a batch of details: the same parameters and
    // lookups, a line and a log of their own. They find what `shared` read
    // ahead (ReadAhead), reading no table, and may then be used on a helper
    // thread; without that, they read as the details come, through `shared`,
    // on its thread.
    IR8ARecords(IR8ARecords& shared, ErrorSink log);
    IR8ARecords(const IR8ARecords&) = delete;
    IR8ARecords& operator=(const IR8ARecords&) = delete;
    // Reads now what the IR8A details of these employees ask of the tables.
    void ReadAhead(const std::vector<const EmployeeFacts*>& employees);

    std::string Header() const;
    std::string SupplementHeader() const;
    // One detail line; counts it and adds its totals. The line is built on
    // the records' own buffer and stands until the next detail.
    const std::string& Detail(const EmployeeFacts& e, const WorkRow& w, const AdditionalRecord& x,
                              RecordTotals& totals);
    const std::string& SupplementDetail(const EmployeeFacts& e, const WorkRow& w, const AdditionalRecord& x,
                                        RecordTotals& totals);
    // Both files end the same way: the count and the twelve totals (the
    // Supplement's details add only six of them).
    std::string Trailer(const RecordTotals& totals) const;

private:
    // A detail written in place on the records' line (ir8a_records.cpp).
    class Line;

    std::string HeaderLine(bool supplement) const;
    // Fields shared by both details, each with the IR8A's rule.
    void AddAddress(Line& line, const EmployeeFacts& e, const std::string& msgNo) const;
    void AddCountry(Line& line, const EmployeeFacts& e) const;
    void AddSexAndBirth(Line& line, const EmployeeFacts& e) const;
    // A nationality's claim code in one of the two code tables, looked up
    // once per code and run: the employees share a few nationalities.
    const std::optional<std::string>& Claim(db::Table& codes, const std::string& nationalCode) const;
    // Within the basis year, compared as "YYYYMMDD" texts; no date never is.
    bool InYear(core::Date d) const;
    // The lookups of a detail: read as they come, or found in what was read
    // ahead; the messages go to the records' own log.
    const std::string& Occupation(const std::string& empNo, const std::string& code);
    core::Date MergedHiredDate(const std::string& empNo, core::Date hired);
    bool RefundRecord(const std::string& empNo);

    const YearParameters& p_;
    RecordLookups& lookups_;
    db::Table& nationalities_;
    db::Table& supplementNationalities_;
    ErrorSink log_;
    // By code, for the IR8A's table and the Supplement's.
    mutable std::array<std::map<std::string, std::optional<std::string>, std::less<>>, 2> claims_;
    mutable std::array<CodeCategory, 2> claimCodes_;  // each table's "NAT" codes
    // The details' line and its context ("Employee " and the number, put
    // together only for a message), kept from one employee to the next; the
    // year's first and last days as text. The line has room past its 1,200
    // characters for these texts and dates longer than eight (a basis year
    // not of four digits), whose record is cut and logged as too long.
    std::string line_;
    std::size_t lineSlack_ = 0;
    std::string context_;
    std::string yearFirst_, yearLast_, prevFirst_, prevLast_;
    // The basis year's first and last days and the days of the years 1 to
    // 9999 by serial, when the basis year is four digits.
    struct YearDays {
        int32_t first, last, earliest, latest;
    };
    std::optional<YearDays> yearDays_;
    // A batch's records: the records they were made from, whose claims they
    // share; whether those read ahead.
    IR8ARecords* shared_ = nullptr;
    bool readAhead_ = false;
    bool readAheadDone_ = false;  // these records' ReadAhead ran
};

}  // namespace submission
