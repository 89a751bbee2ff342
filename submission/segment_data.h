// What the Crimson Logic Format run reads, read once before any file is
// written: the employer and the year's parameters, and per employee of the
// run's list his row, his work rows, his additional record and what the code
// tables, the link table and the refund rows say of him.
//
// Reading everything first lets the run write its files from memory and its
// error log in one short transaction at the end: the connection never writes
// while a read of the run is unfinished, and a run that is stopped has
// touched nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/date.h"
#include "platform/core/mapped_vector.h"
#include "platform/core/text.h"
#include "submission/ir8a_records.h"
#include "submission/segment_envelope.h"
#include "submission/segment_ircppf.h"
#include "submission/segment_iresop.h"
#include "submission/segment_ireern.h"
#include "submission/segment_irvbik.h"

namespace db {
class Connection;
class Query;
}
namespace shell {
struct TSignInState;
}
namespace computation {
class TDataModule4;
class WorkRows;
}

namespace submission {
class RecordLookups;
}

namespace submission::crimson {

// One employee of the run's list with what was looked up for him.
struct SegmentEmployee {
    EmployeeFacts facts;
    core::Date prApproveDate;
    std::optional<WorkRow> current;  // the user's "C" work row
    // His "L" work row: out of line, as few employees have one.
    std::shared_ptr<const WorkRow> supplement;
    // His record "O" of the basis year, whole and column by column: out of
    // line, as few employees have one and the list is large (its fresh
    // memory costs more than the reading).
    struct Additional {
        AdditionalRecord extra;
        AdditionalColumns record;
    };
    std::shared_ptr<const Additional> additional;  // none without a record
    const AdditionalRecord& Extra() const { return additional ? additional->extra : kNoAdditional.extra; }
    const AdditionalColumns& Record() const { return additional ? additional->record : kNoAdditional.record; }
    static inline const Additional kNoAdditional{};
    // N1CLAIM of ("NAT", NATIONAL_CODE) and DESC of ("OCU", OCCUPATION), each
    // nothing without a row: kept once per code, in the run's data.
    const std::optional<std::string>* nationalityClaim = nullptr;
    const std::optional<std::string>* occupationDesc = nullptr;
    const std::optional<std::string>& NationalityClaim() const { return nationalityClaim ? *nationalityClaim : kNoCode; }
    const std::optional<std::string>& Occupation() const { return occupationDesc ? *occupationDesc : kNoCode; }
    static inline const std::optional<std::string> kNoCode;
    core::Date hireDate;           // his HIRED_DATE, or that of his link row
    bool hasPayHistory = false;    // pay headers in the basis year
    bool hasRefundRecord = false;  // a refund row with both refunds and both interests

    // His "C" row's pay in lieu and voluntary CPF; nothing: no value.
    std::optional<core::Currency> paymentInLieu, volEmpee;
    std::vector<BenefitLine> benefitLines;  // "O" lines of the basis year
    std::vector<RefundRow> refunds;         // of the basis year
    std::vector<ShareRow> shares;           // share rows of the basis year
    // The IR8S months, read for an employee the IR8S file takes (a few of
    // them: kept out of line, so that the run's list stays small).
    std::unique_ptr<const Ir8sMonths> ir8sMonths;

    // The IREERN message's view of him, with the given work row; it refers
    // to this employee and to `work`.
    IreernEmployeeRef Ireern(const WorkRow& work, bool withExtra) const;
    IrcppfEmployee Ircppf() const;
    IrvbikEmployee Irvbik() const;
    IresopEmployee Iresop() const;
};

// Whether the IR8S file takes the employee: his current-year work row and a
// CPF refund; or, with pay in the year, pay in lieu, excess or voluntary CPF;
// or, without pay in the year, an overseas posting.
bool WantsIr8s(const SegmentEmployee& e);

// The blocks of the run's reads (its list and work rows), kept from one run
// to the next: the next run on the company reads rows of the same sizes.
using SegmentReadBlocks = core::KeptBlocks<struct SegmentReadPool>;

// Employees as the list is read, in memory mapped for them once many: each
// is large (about 1 kB), and fresh pages, faulted in one by one from the heap
// or zeroed by the system in large ones, cost about as much as reading the
// list (and far more where the host hands them out afresh).
using SegmentEmployeeList = core::KeptMappedVector<SegmentEmployee, SegmentReadBlocks>;

// The run's employees in the list's order, kept in the pieces in which they
// were read (side by side), so that none has to be moved to join them: an
// employee is large to move.
class SegmentEmployees {
public:
    SegmentEmployees() = default;
    SegmentEmployees(SegmentEmployeeList all) { Append(std::move(all)); }
    void Append(SegmentEmployeeList piece)
    {
        size_ += piece.size();
        if (!piece.empty()) pieces_.push_back(std::move(piece));
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    SegmentEmployee& operator[](std::size_t i)
    {
        return const_cast<SegmentEmployee&>(std::as_const(*this)[i]);
    }
    const SegmentEmployee& operator[](std::size_t i) const
    {
        for (const SegmentEmployeeList& p : pieces_) {
            if (i < p.size()) return p[i];
            i -= p.size();
        }
        throw std::out_of_range("no such employee in the run's list");
    }

    template <class Pieces, class Employee>
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = SegmentEmployee;
        using difference_type = std::ptrdiff_t;
        using pointer = Employee*;
        using reference = Employee&;

        Iterator() = default;
        Iterator(Pieces* pieces, std::size_t piece) : pieces_(pieces), piece_(piece) {}
        reference operator*() const { return (*pieces_)[piece_][at_]; }
        pointer operator->() const { return &**this; }
        Iterator& operator++()
        {
            if (++at_ == (*pieces_)[piece_].size()) ++piece_, at_ = 0;
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const Iterator& o) const { return piece_ == o.piece_ && at_ == o.at_; }

    private:
        Pieces* pieces_ = nullptr;
        std::size_t piece_ = 0, at_ = 0;
    };
    using iterator = Iterator<std::vector<SegmentEmployeeList>, SegmentEmployee>;
    using const_iterator = Iterator<const std::vector<SegmentEmployeeList>, const SegmentEmployee>;
    iterator begin() { return {&pieces_, 0}; }
    iterator end() { return {&pieces_, pieces_.size()}; }
    const_iterator begin() const { return {&pieces_, 0}; }
    const_iterator end() const { return {&pieces_, pieces_.size()}; }

private:
    std::vector<SegmentEmployeeList> pieces_;  // none empty
    std::size_t size_ = 0;
};

// A code of a few letters hashed byte by byte (FNV-1a), cheaper for two or
// three bytes than the library's hash for texts of any length: asked twice an
// employee.
struct SegmentCodeHash {
    std::size_t operator()(const std::string& code) const noexcept
    {
        return static_cast<std::size_t>(core::Fnv1a(code));
    }
};
// A code table's column by code, as the run looked each code up.
using SegmentCodeValues = std::unordered_map<std::string, std::optional<std::string>, SegmentCodeHash>;

struct SegmentRunData {
    SegmentEmployer employer;
    IreernParameters ireern;
    SegmentEmployees employees;  // in the list's order
    // What the employees' nationality and occupation codes say; the
    // employees refer to these (their nodes stay put when the data moves).
    SegmentCodeValues nationalityClaims, occupationDescs;
    bool benefitsInKind = false;  // some work row of the user has a value in kind
    bool sharesInYear = false;    // the year's share rows (pages 1 to 9999) hold shares
};

struct SegmentReadChoices {
    std::string batch = "O";
    core::Date today;
    std::string fundName;  // empty: the mandatory fund's name
    // Whether the employee has pay headers in the basis year; nothing: asked
    // of P_HTRX once for the year.
    std::function<bool(std::string_view empNo)> hasPayHistory;
    // The user's work rows as the run's build has just written them (its
    // count of them), where the list is cut; nothing: counted.
    std::optional<std::size_t> workRows;
    // The rows themselves as the build kept them (TDataModule3::KeepWrittenRows),
    // taken rather than read back where the run reads side by side; none: read.
    computation::WorkRows* written = nullptr;
    // For tests: called as each reader of ReadSegmentRun has begun its read.
    std::function<void(int reader)> afterReadersBegin;
};

// The employees of the module's employee query (opened afresh, walked once
// forward and closed), with the facts the list holds.
SegmentEmployeeList ReadListedEmployees(db::Query& list);

// Reads the employer and the year (by key, never a row a cursor was left on)
// and what the files need of each listed employee besides his facts (and his
// IR8S months: ReadIr8sMonths), on the run's connection.
SegmentRunData ReadSegmentRunData(db::Connection& conn, computation::TDataModule4& dm4, RecordLookups& lookups,
                                  const shell::TSignInState& state, const SegmentReadChoices& choices,
                                  SegmentEmployeeList listed);

// The same with the employees of the module's employee query: the list, the
// work rows and the other tables are read side by side on readers of their
// own that all see one committed state (another user's save is seen by all
// of the read or by none of it). Inside a transaction of the connection,
// whose own rows count, everything is read on it one after the other.
SegmentRunData ReadSegmentRun(db::Connection& conn, computation::TDataModule4& dm4, RecordLookups& lookups,
                              const shell::TSignInState& state, const SegmentReadChoices& choices, db::Query& list);

// The IR8S months of those the IR8S file takes (WantsIr8s): the IR8S editor's
// rows when he has January's, else his CPF records of the month; read through
// the run's look-ups. The run reads them while its first IR8A groups are made.
void ReadIr8sMonths(SegmentEmployees& employees, RecordLookups& lookups, const std::string& year);

}  // namespace submission::crimson
