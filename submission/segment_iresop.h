// The DETAIL and TRAILER of the IRESOP message: the Appendix 8B file of the
// Crimson Logic Format. Per employee who acquired shares in the basis year,
// seven lines of identity, then the four plan sections (ESOP, EESOP, CSOP,
// ERIS), each with its rows and totals; at the end the count and 23 file
// totals.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/currency.h"
#include "platform/core/date.h"
#include "submission/field_encoding.h"
#include "submission/ir8a_records.h"

namespace submission::crimson {

// A share row of the basis year (APPD8B), as stored.
struct ShareRow {
    int grpId = 0;
    std::string type;  // "A_ESOP", "B_EESOP", "C_CSOP", "D_ERIS", "REM"
    std::string rcbNo, companyName, shareType;
    core::Date dateSog, dateEso;
    core::Currency priceSo, mktValSog, mktValEso;
    double numShareAcq = 0;
    core::Currency eesop, csop;
    double eris = 0;
    core::Currency grossNqte, grossSog;
};

struct IresopEmployee {
    EmployeeFacts facts;
    std::optional<std::string> nationalityClaim;  // N1CLAIM of ("NAT", NATIONAL_CODE); nothing without a row
    std::vector<ShareRow> rows;                   // all his rows of the year, in key order
};

// Rows of every type and page count: a row of the year with shares acquired.
bool HasShareAcquisition(const std::vector<ShareRow>& rows);

// The number forms of the file.
std::string FiveDecimals(core::Currency v);   // "1.50000"
std::string TwoDecimals(core::Currency v);    // "1500.00", "-12.50"
std::string PlainNumber(core::Currency v);    // "1500", "1234.5", "-0.25"
std::string PlainNumber(double v);            // at most 15 significant digits

inline constexpr int kIresopTotals = 23;  // "710" to "732"

class IresopWriter {
public:
    explicit IresopWriter(ErrorSink log);

    // The employee's lines: E1 to E7 and the four sections; counts him and
    // adds his section totals to the file totals.
    std::vector<std::string> Detail(const IresopEmployee& e);
    // T1 to T25: the count and the 23 file totals (the security line follows).
    std::vector<std::string> Trailer() const;
    int Count() const { return count_; }
    const std::array<core::Currency, kIresopTotals>& Totals() const { return totals_; }

private:
    ErrorSink log_;
    int count_ = 0;
    std::array<core::Currency, kIresopTotals> totals_{};
};

}  // namespace submission::crimson
