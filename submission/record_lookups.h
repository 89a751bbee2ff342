// What the Income Tax Format writers read for the employee being written that
// is not a plain column of the employee query: the bank indicator, the
// occupation description, the company name, a linked employee's hire date,
// benefit lines, the IR8S month figures and the refund tests.
//
// Every lookup is keyed (an index or the YTD summary's key map): nothing here
// walks a table per employee.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/core/currency.h"
#include "platform/core/date.h"
#include "platform/core/text.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "submission/field_encoding.h"

namespace computation {
class TDataModule4;
}
namespace shell {
struct TSignInState;
}

namespace submission {

class ErrorLog;

// The six IR8S month columns summed over the employees written; the IR8S
// writer resets and reads them.
struct Ir8sRunningTotals {
    core::Currency OWCPFEMPEE, OWCPFEMPER, CPFOWWAGE, CPFAWWAGE, AWCPFEMPEE, AWCPFEMPER;

    void Reset() { *this = {}; }
    // The total of that column name (any case); nothing for another name.
    core::Currency* Find(std::string_view column);
};

// One category of a CODE table ("OCU", "NAT") with one of its columns, every
// code of it read in one statement. A run asks for a few dozen codes; looked
// up one by one (FindKey on CATEGORY;CODE), each was a statement of its own,
// on the server a round trip. A code is found as that look-up finds it: cut
// to the CODE column's width with its trailing blanks dropped (none left: the
// row of no code), and of equal codes the first in the table's order.
class CodeCategory {
public:
    CodeCategory(db::Table& codes, std::string category, std::string column)
        : codes_(codes), category_(std::move(category)), column_(std::move(column))
    {
    }
    // The column's text on the code's row (empty where it holds none);
    // nothing where the category has no such code. The first call reads the
    // category; `codes` is open on the CODE table then (its columns give the
    // widths).
    std::optional<std::string> Find(std::string_view code);

private:
    void Read();

    db::Table& codes_;
    std::string category_, column_;
    bool read_ = false;
    db::FieldType codeType_{};
    int codeWidth_ = 0;
    core::TextMap<std::string> values_;
    std::optional<std::string> noCode_;  // the row of no code, if any
};

class RecordLookups {
public:
    // codeTable is the writer's CODE table (AdsTableCode); nationalities its
    // wwTableCodeNAT. Both are opened here when closed. yearText is the basis
    // year of the run ("YYYY").
    RecordLookups(computation::TDataModule4& dm4, db::Table& codeTable, db::Table& nationalities,
                  const shell::TSignInState& state, std::string yearText, ErrorLog& log);

    // DESC of the "OCU" code; empty (and logged) when there is none.
    const std::string& GetOccupationDesc(std::string_view empNo, std::string_view occupation);
    // COMPANY of the sub-company when one is chosen, else of the basis year.
    std::string GetCompanyName();
    // CO_REG from the same row as the company name.
    std::string GetCompanyRegistration();
    // HIRED_DATE of the link row that has the employee as its later number,
    // else the given date.
    core::Date GetMergedHiredDate(std::string_view empNo, core::Date hired);

    // A column of the employee's benefit line ("O" lines of the year); 0 or
    // empty without one.
    core::Currency GetIr8aRecAmount(std::string_view empNo, std::string_view code, std::string_view column);
    std::string GetIr8aRecText(std::string_view empNo, std::string_view code, std::string_view column);
    // TOTAL of the lines from `first` (which must exist) up to `last`.
    core::Currency SumIr8aRecTotal(std::string_view empNo, std::string_view first, std::string_view last);

    // A month's figure in whole units, never negative, added to Totals. The
    // IR8S editor's rows rule when the employee has one for January.
    core::Currency GetIr8sMonthAmount(std::string_view empNo, std::string_view period, std::string_view column);
    // The bonus rows that count for the month (December collects those up to
    // December of the assessment year), in whole units.
    core::Currency GetBonusAmount(std::string_view empNo, std::string_view period, std::string_view column);

    // A refund row of the year with an employer or employee refund.
    bool HasCpfRefund(std::string_view empNo);
    // An additional record ("O" of IRDX8A) of the year.
    bool HasAdditionalRecord(std::string_view empNo);
    // A refund row of the basis year on which both refunds and both interests
    // are non-zero.
    bool HasRefundRecord(std::string_view empNo);

    // ---- Read first, found after: records made on several threads at once
    // The IR8A details' lookups in two steps: each Read reads its rows (an
    // occupation's code, the linked hire dates, the refund rows) once; the
    // Found calls then read no table and may be asked from several threads at
    // once. A Found call before its Read is a fault of the caller:
    // std::logic_error.
    void ReadOccupation(std::string_view occupation);
    void ReadMergedHires();
    void ReadRefundRecords();
    const std::string& FoundOccupationDesc(std::string_view empNo, std::string_view occupation,
                                           const ErrorSink& log) const;
    core::Date FoundMergedHiredDate(std::string_view empNo, core::Date hired) const;
    bool FoundRefundRecord(std::string_view empNo) const;

    Ir8sRunningTotals Totals;

private:
    bool OnSubCompany() const;

    computation::TDataModule4& dm4_;
    db::Table& code_;
    const shell::TSignInState& state_;
    std::string year_;
    ErrorLog& log_;
    // The employees with such a refund row, read in one statement at the first test.
    core::TextSet refundRecords_;
    bool refundRecordsRead_ = false;
    // Those with a CPF refund, and those with an additional record, of the
    // year: each read in one statement at the first test. Few employees have
    // either, so the per-employee reads are left to those who do.
    std::unordered_set<std::string> cpfRefunds_, additionalRecords_;
    bool cpfRefundsRead_ = false, additionalRecordsRead_ = false;
    // Whether the IR8S editor's rows rule for the employee last asked about
    // (he has one for January): his months are asked one after the other.
    std::string ir8sRowsOf_;
    bool ir8sRowsKnown_ = false, ir8sRowsRule_ = false;
    // The bonus rows of the employee and column last asked about (each row's
    // period and whole amount, in the table's order): a month's were a
    // nearest search of their own.
    std::string bonusRowsOf_, bonusColumn_;
    bool bonusRowsKnown_ = false;
    std::vector<std::pair<std::string, core::Currency>> bonusRows_;
    // Occupation descriptions by code, and the linked employees' hire dates
    // by later number (the first link row of each, as a keyed search finds
    // it): asked for every employee, read once.
    core::TextMap<std::string> occupations_;
    CodeCategory occupationCodes_;  // the "OCU" codes
    core::TextMap<core::Date> mergedHires_;
    bool mergedHiresRead_ = false;
    // IR8APARA of the year, as GetBonusAmount reads it.
    std::string paid1997_, bonusPaid1999_, bonusPeriod_;
};

}  // namespace submission
