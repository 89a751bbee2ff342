// The DETAIL of the IRVBIK message: the Appendix 8A file of the Crimson Logic
// Format. One group of 77 lines per employee with benefits in kind: his
// identity, the place of residence with its address, the benefit amounts and
// the counts of items and persons.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/currency.h"
#include "platform/core/date.h"
#include "submission/field_encoding.h"
#include "submission/ir8a_records.h"

namespace submission::crimson {

// The employee's additional record ("O" of the basis year) column by column,
// as stored: a money or whole-number column without a value is told apart
// from a zero. Column names are upper case.
struct AdditionalColumns {
    bool exists = false;
    std::unordered_map<std::string, std::optional<core::Currency>> money;
    std::unordered_map<std::string, std::optional<int64_t>> counts;
    std::unordered_map<std::string, std::string> texts;
    std::unordered_map<std::string, core::Date> dates;

    // Zero, empty or no date for a column without a value (or no record).
    core::Currency Money(std::string_view column) const;
    std::optional<core::Currency> MoneyValue(std::string_view column) const;
    std::optional<int64_t> CountValue(std::string_view column) const;
    std::string Text(std::string_view column) const;
    core::Date DateOf(std::string_view column) const;
};

// A benefit line ("O" of the basis year) of the employee.
struct BenefitLine {
    std::string code;                   // "A-1" ... "G-1"
    std::optional<core::Currency> unit;  // nothing: no value
    core::Currency total;
};

struct IrvbikEmployee {
    EmployeeFacts facts;
    AdditionalColumns record;
    std::vector<BenefitLine> lines;  // in code order
};

inline constexpr int kIrvbikGroupLines = 77;

// The total of the benefit lines whose code lies from `first` to `last`, each
// line cut to whole dollars: every code of the range counts, so the
// Appendix 8A totals come to the IR8A's benefits in kind.
core::Currency BenefitLinesTotal(const std::vector<BenefitLine>& lines, std::string_view first, std::string_view last);
// A line's units as text ("2.5", "3"); empty without the line or a value.
std::string BenefitLineUnit(const std::vector<BenefitLine>& lines, std::string_view code);

class IrvbikWriter {
public:
    explicit IrvbikWriter(ErrorSink log);

    // The employee's group (77 lines, finished); counts him.
    std::vector<std::string> Detail(const IrvbikEmployee& e);
    int Count() const { return count_; }

private:
    ErrorSink log_;
    int count_ = 0;
};

}  // namespace submission::crimson
