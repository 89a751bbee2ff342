// The DETAIL and TRAILER of the IREERN message: the IR8A file (one group of 58
// lines per employee with a current-year work row) and the IR8A
// Supplementary file (the same 58 lines, from the row of the year before's
// bonus, most of them fixed).
//
// A group is built from values already read: the employee's row, his work
// row, his additional record and what the lookups found. Every finding is
// logged in the order of the lines, and the line is written all the same.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "submission/field_encoding.h"
#include "submission/ir8a_records.h"

namespace submission::crimson {

// One employee of the message with what was looked up for him.
struct IreernEmployee {
    EmployeeFacts facts;
    WorkRow work;            // the "C" row (IR8A) or the "L" row (Supplementary)
    AdditionalRecord extra;  // empty without a record and in a zero submission
    // N1CLAIM of his nationality's CODE row; nothing when there is no row.
    std::optional<std::string> nationalityClaim;
    // DESC of his occupation's CODE row; nothing when there is no row.
    std::optional<std::string> occupationDesc;
    core::Date hireDate;           // HIRED_DATE, or the linked employee's
    bool hasPayHistory = false;    // a row of the year's pay-history summary
    bool hasRefundRecord = false;  // a refund row with both refunds and both interests
};

// The same employee by reference to values held elsewhere: the run writes a
// group from its own records of him without copying them first.
struct IreernEmployeeRef {
    const EmployeeFacts& facts;
    const WorkRow& work;
    const AdditionalRecord& extra;
    const std::optional<std::string>& nationalityClaim;
    const std::optional<std::string>& occupationDesc;
    core::Date hireDate;
    bool hasPayHistory = false;
    bool hasRefundRecord = false;

    // Of an employee made whole, for as long as he lives.
    static IreernEmployeeRef Of(const IreernEmployee& e)
    {
        return {e.facts, e.work, e.extra, e.nationalityClaim, e.occupationDesc, e.hireDate, e.hasPayHistory,
                e.hasRefundRecord};
    }
};

// What the groups take from the year's parameters and the dialog.
struct IreernParameters {
    std::string basisYear, prevYear;  // "YYYY"
    std::string incomeTax;            // IR8APARA.INCOME_TAX: "T" the employer bears the tax
    std::string commPayment, commPeriod1, commPeriod2;
    core::Date directorApproval, bonusDeclared1998;
    // The fund name of FTX AEW: the dialog's text when a fund other than the
    // first item is chosen, else "CENTRAL PROVIDENT FUND".
    std::string fundName = "CENTRAL PROVIDENT FUND";
};

inline constexpr int kIreernGroupLines = 58;

// The twelve trailer totals, MOA 353 to 364, in whole dollars.
enum IreernTotal { T353, T354, T355, T356, T357, T358, T359, T360, T361, T362, T363, T364, kIreernTotals };

class IreernWriter {
public:
    IreernWriter(IreernParameters p, ErrorSink log);
    // A writer for a later part of the same file, made apart (on a thread of
    // its own): its groups are numbered on from `counted`, and its totals are
    // the part's alone. Absorb takes them into the file's writer.
    IreernWriter(IreernParameters p, ErrorSink log, int counted);
    void Absorb(const IreernWriter& part);

    // The group of an IR8A employee (58 lines, finished); counts him and adds his totals.
    std::vector<std::string> Detail(const IreernEmployee& e);
    // The group of a Supplementary employee.
    std::vector<std::string> SupplementDetail(const IreernEmployee& e);
    // The same groups appended to `out` in one text (what the file holds);
    // `ends`, when given, receives where each line ends.
    void Detail(const IreernEmployeeRef& e, std::string& out, std::vector<std::size_t>* ends = nullptr);
    void SupplementDetail(const IreernEmployeeRef& e, std::string& out, std::vector<std::size_t>* ends = nullptr);
    // The two RFF lines with the count and the twelve MOA totals.
    std::vector<std::string> Trailer() const;

    int Count() const { return count_; }
    const std::array<int64_t, kIreernTotals>& Totals() const { return totals_; }

private:
    struct Group;
    void Identity(Group& g, const IreernEmployeeRef& e, bool supplement);
    void Payee(Group& g, const IreernEmployeeRef& e, bool supplement);

    IreernParameters p_;
    ErrorSink log_;
    int count_ = 0;
    std::array<int64_t, kIreernTotals> totals_{};
    // The year's first and last days as the DTM lines write them ("YYYY0101")
    // and the fund's name as FTX AEW does, in capitals.
    std::string yearFirst_, yearLast_, prevFirst_, prevLast_, fundName_;
    // The group being written and its address, their room kept from one group to the next.
    std::string group_, address_;
};

}  // namespace submission::crimson
