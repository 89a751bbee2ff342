// The employee's additional year-end record: one IRDX8A row per employee and
// basis year (Appendix 8A benefits, IR8A details, IR8S overseas posting) and
// one IR8AREC benefit line per benefit code of IR8ATBL.
//
// What the record form, the benefit imports and the global remark share:
// the one way a new row is made (with its defaults and fresh benefit lines),
// the value of a benefit line and of a hotel row, the day count of the
// residence, and the checks before a row is saved. No widgets here.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/core/currency.h"
#include "platform/core/date.h"

namespace db {
class Connection;
class Dataset;
}  // namespace db

namespace shell {

struct TSignInState;

// REC_ID of every row the form keeps (the original record).
inline constexpr const char* kOriginalRecord = "O";

// 366 in a leap year, else 365.
int DaysInYearOf(int year);

// Hotel accommodation rates per person and month: self, spouse and children
// over 20; children 8 to 20; 3 to 7; under 3.
inline constexpr int kHotelRateOver20 = 250;
inline constexpr int kHotelRate8To20 = 100;
inline constexpr int kHotelRate3To7 = 50;
inline constexpr int kHotelRateUnder3 = 25;

// One hotel row of the record: its persons, days and value columns and its rate.
struct HotelRow {
    const char* persons;
    const char* days;
    const char* value;
    int rate;
};
inline constexpr HotelRow kHotelRows[4] = {
    {"PERSONSELF", "DAYSELF", "VALUESELF", kHotelRateOver20},
    {"PERSON8TO20YEAROLD", "DAY8TO20YEAROLD", "VALUE8TO20YEAROLD", kHotelRate8To20},
    {"PERSON3TO7YEAROLD", "DAY3TO7YEAROLD", "VALUE3TO7YEAROLD", kHotelRate3To7},
    {"PERSONL3YEAROLD", "DAYL3YEAROLD", "VALUEL3YEAROLD", kHotelRateUnder3},
};

// The value of a benefit line as it is saved: rate x units x 12 x days /
// days in the year, cut to whole dollars; then, when the employee's quarter
// is shared by `sharing` employees (not 0), that cut to whole dollars again.
core::Currency BenefitLineTotal(core::Currency rate, core::Currency unit, core::Currency day, int daysInYear,
                                int64_t sharing);
// The value shown while a line's units or days are being typed: the same
// without the sharing, rounded to cents.
core::Currency BenefitLinePreview(core::Currency rate, core::Currency unit, core::Currency day, int daysInYear);
// A hotel row's value: persons x days x rate x 12 / days in the year, rounded to cents.
core::Currency HotelValue(int64_t persons, int64_t days, int rate, int daysInYear);

// The days of occupation from and to, both days counted. Nothing when either
// date is missing; throws db::Error (kDaysReversed) when `to` is before `from`.
std::optional<int> OccupationDays(core::Date from, core::Date to);

// ---- Rows and benefit lines ------------------------------------------------

// The benefit codes the form keeps up: "G-1" named "Swimming Pool" and "E-3"
// "surveillance system" where they exist; "D-5" "Air Purifier" at rate 10
// added when missing.
void MaintainBenefitCodes(db::Connection& conn);

// The employees with a record of the basis year.
std::set<std::string> EmployeesWithRecord(db::Connection& conn, const TSignInState& state);
// Whether the employee has his record of the basis year.
bool HasAppendix8ARow(db::Connection& conn, const TSignInState& state, const std::string& empNo);

// The one way an IRDX8A row comes to be: the row of the employee and basis
// year with the defaults of a new record (no retrenchment approval, nothing
// obligatory, no section 45, no adjustments, tax not borne, one employee in
// the quarter, "NA" in the remarks), and every benefit line of the employee
// and year written afresh for every benefit code: days the whole year, no
// units, no value. In the caller's transaction when he holds one.
void AppendAppendix8ARow(db::Connection& conn, const TSignInState& state, const std::string& empNo);

// A line for every benefit code the employee lacks in the year (days the
// whole year, no units, no value); the number added.
int SeedBenefitLines(db::Connection& conn, const TSignInState& state, const std::string& empNo);

// Whether the employee has any benefit line in the year.
bool HasBenefitLines(db::Connection& conn, const TSignInState& state, const std::string& empNo);

// Every benefit line of the employee and year saved again with its value
// (BenefitLineTotal with `sharing`); with `days`, each line's days are set to
// it first. The number of lines.
int PostBenefitLines(db::Connection& conn, const TSignInState& state, const std::string& empNo, int64_t sharing,
                     std::optional<core::Currency> days = std::nullopt);

// ---- Field rules on a row being edited -------------------------------------

// NO_OF_DAY checked against the days of the year: throws db::Error with
// "No of Day cannot exceed N" above, and kNegativeDays below 0.
void CheckNumberOfDays(core::Currency days, int daysInYear);

// "Address?" ticked: the employee's own address, and his days of the basis
// year as the period of occupation; unticked: the address cleared. The row
// is in edit or insert state.
void FillResidenceAddress(db::Connection& conn, const TSignInState& state, db::Dataset& row, bool ticked);

// The checks before a row is saved, in their order. Warnings are returned
// ("Employee# E1 Home Leave passage cannot be zero !"), a refusal throws
// db::Error with its text and leaves the row as it is. `shownEmployee` is the
// number in the form's code box. Clears the tax-borne amount the chosen
// INCOME_TAX does not use.
std::vector<std::string> CheckAppendix8ARow(db::Dataset& row, const std::string& shownEmployee,
                                            const TSignInState& state);

// ---- Texts -----------------------------------------------------------------
inline constexpr const char* kNoOfDayTooLarge = "No of Day cannot exceed %d";
inline constexpr const char* kNegativeDays = "No of Day cannot be negative !";
inline constexpr const char* kDaysReversed =
    "Occp From Date cannot be greater than Occp To Date ! The number of days would be negative.";
inline constexpr const char* kUnableToLocate = "Unable to locate Employee ";
inline constexpr const char* kInvalidEmployeeNo = "Invalid Employee no# !";
inline constexpr const char* kDeleteRecord = "Delete record ?";
inline constexpr const char* kSaveRecord = "save record ?";

}  // namespace shell
