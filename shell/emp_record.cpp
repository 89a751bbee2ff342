/*
 * Works on an employee's Appendix 8A record for the basis year and the original record: the IRDX8A
 * row and its IR8AREC benefit lines, one for each IR8ATBL code. The arithmetic helpers compute
 * line totals, previews and hotel values in 128-bit integers of Currency's raw units, and check
 * day counts. The row functions insert the record with its defaults, seed missing lines and post
 * totals from the IR8ATBL rates. The field rules fill the residence address and check a row before
 * it is saved, returning warnings or throwing db::Error for what must be refused.
 */
#include "shell/emp_record.h"

#include <cstdio>
#include <map>

#include "platform/core/date.h"
#include "platform/db/connection.h"
#include "platform/db/error.h"
#include "platform/db/query.h"
#include "shell/signin_state.h"
#include "shell/sql_helpers.h"
#include "shell/text_helpers.h"

namespace shell {

namespace {

using core::Currency;
using core::Date;
using db::Value;
using Wide = __int128;

// Halves away from zero.
Wide DivRound(Wide n, Wide d)
{
    // The sign moves to the numerator so the remainder carries the quotient's sign. With n = -5
    // and d = 2: q = -2, r = -1, and 2 × 1 ≥ 2 rounds to -3; with n = 5 the result is 3.
    if (d < 0) n = -n, d = -d;
    const Wide q = n / d, r = n % d;
    if (2 * (r < 0 ? -r : r) >= d) return n < 0 ? q - 1 : q + 1;
    return q;
}

constexpr Wide kScale = Currency::kScale;

std::vector<std::pair<std::string, Value>> KeyParams(const TSignInState& state, const std::string& empNo)
{
    // Every query here picks the same record: the employee, the basis year's text and the original
    // record.
    return {{"EMP", Value::Text(empNo)}, {"YEAR", Value::Text(state.BasisYear)}, {"REC", Value::Text(kOriginalRecord)}};
}

// A null date and a date of serial 0 both count as not given.
bool Set(Date d) { return !d.isNull() && d.serial() != 0; }

int64_t Int(db::Dataset& row, const char* column) { return row.FieldByName(column).AsInteger(); }
Currency Money(db::Dataset& row, const char* column) { return row.FieldByName(column).AsCurrency(); }
std::string Text(db::Dataset& row, const char* column) { return row.FieldByName(column).AsString(); }
Date DateOf(db::Dataset& row, const char* column) { return row.FieldByName(column).AsDate(); }

// Each benefit code once, with the rate of its first row.
std::map<std::string, Currency> BenefitRates(db::Connection& conn)
{
    // Ordered by CODE then ID, and emplace keeps the first entry, so a code listed twice takes the
    // rate of its lowest ID.
    std::map<std::string, Currency> rates;
    db::Query q(conn);
    q.SetSql("SELECT CODE, RATE FROM IR8ATBL ORDER BY CODE, ID");
    for (q.Open(); !q.Eof(); q.Next()) rates.emplace(q.Fields(0).AsString(), q.Fields(1).AsCurrency());
    return rates;
}

}  // namespace

int DaysInYearOf(int year) { return Date::IsLeapYear(year) ? 366 : 365; }

Currency BenefitLineTotal(Currency rate, Currency unit, Currency day, int daysInYear, int64_t sharing)
{
    // Zero or negative days give a zero amount rather than a division by zero.
    if (daysInYear <= 0) return {};
    // rate x unit x 12 x day / days, each a count of ten-thousandths: cut to whole dollars.
    const Wide n = Wide(rate.raw()) * unit.raw() * 12 * day.raw();
    // The three divisions by kScale undo the raw scale of the three scaled factors, leaving whole
    // dollars, and integer division truncates toward zero. Rate 10, unit 2 and day 365 in a
    // 365-day year give 10 × 2 × 12 × 365 / 365 = 240.
    int64_t whole = static_cast<int64_t>(n / (Wide(daysInYear) * kScale * kScale * kScale));
    // A sharing count of 0 leaves the whole amount. Any other count splits the amount after
    // truncation: 240 shared by 2 gives 120, and a remainder is dropped.
    if (sharing != 0) whole /= sharing;
    return Currency::FromWhole(whole);
}

Currency BenefitLinePreview(Currency rate, Currency unit, Currency day, int daysInYear)
{
    if (daysInYear <= 0) return {};
    // Uses the same product, times 100 for cents. It is rounded half away from zero instead of cut
    // to dollars, and is not divided by sharing. Rate 10, unit 1 and day 100 in 365 days give
    // 12000 / 365 = 32.8767, shown as 32.88.
    const Wide n = Wide(rate.raw()) * unit.raw() * 12 * day.raw() * 100;
    return Currency::FromCents(static_cast<int64_t>(DivRound(n, Wide(daysInYear) * kScale * kScale * kScale)));
}

Currency HotelValue(int64_t persons, int64_t days, int rate, int daysInYear)
{
    if (daysInYear <= 0) return {};
    // Persons, days and rate are plain integers, so only the 100 scales to cents. 2 persons for 30
    // days at rate 25 in 365 days give 1800000 / 365 ≈ 4931.51 cents, rounded to 49.32.
    const Wide n = Wide(persons) * days * rate * 12 * 100;
    return Currency::FromCents(static_cast<int64_t>(DivRound(n, daysInYear)));
}

std::optional<int> OccupationDays(Date from, Date to)
{
    // Either date missing gives no count rather than an error.
    if (!Set(from) || !Set(to)) return std::nullopt;
    // Counts both ends: the 1st to the 31st of a month is 31 days.
    const int days = to.serial() - from.serial() + 1;
    // A count of zero already means the end is the day before the start, and the second test
    // refuses that too.
    if (days < 0 || to < from) throw db::Error(kDaysReversed);
    return days;
}

void CheckNumberOfDays(Currency days, int daysInYear)
{
    // A count equal to the year's days is accepted. One above it throws with the year's days in
    // the message; a negative count throws next.
    if (days > Currency::FromWhole(daysInYear)) {
        char text[64];
        std::snprintf(text, sizeof text, kNoOfDayTooLarge, daysInYear);
        throw db::Error(text);
    }
    if (days < Currency()) throw db::Error(kNegativeDays);
}

// ---- Rows and benefit lines ------------------------------------------------

void MaintainBenefitCodes(db::Connection& conn)
{
    // All three changes run in one transaction. The D-5 insert runs only when no D-5 row exists,
    // so running this again adds nothing.
    db::Transact(conn, [&] {
        conn.Execute("UPDATE IR8ATBL SET \"DESC\" = 'Swimming Pool' WHERE CODE = 'G-1'");
        conn.Execute("UPDATE IR8ATBL SET \"DESC\" = 'surveillance system' WHERE CODE = 'E-3'");
        db::Query q(conn);
        q.SetSql("SELECT COUNT(*) FROM IR8ATBL WHERE CODE = 'D-5'");
        q.Open();
        const bool missing = q.Fields(0).AsInteger() == 0;
        q.Close();
        if (missing) conn.Execute("INSERT INTO IR8ATBL (CODE, ID, \"DESC\", RATE) VALUES ('D-5', 5, 'Air Purifier', 10)");
    });
}

std::set<std::string> EmployeesWithRecord(db::Connection& conn, const TSignInState& state)
{
    std::set<std::string> out;
    db::Query q(conn);
    ApplyTablePassword(q);
    q.SetSql("SELECT EMPCODE FROM IRDX8A WHERE \"YEAR\" = :YEAR AND REC_ID = :REC");
    q.ParamByName("YEAR").SetAsString(state.BasisYear);
    q.ParamByName("REC").SetAsString(kOriginalRecord);
    for (q.Open(); !q.Eof(); q.Next()) out.insert(q.Fields(0).AsString());
    return out;
}

bool HasAppendix8ARow(db::Connection& conn, const TSignInState& state, const std::string& empNo)
{
    db::Query q(conn);
    ApplyTablePassword(q);
    q.SetSql("SELECT COUNT(*) FROM IRDX8A WHERE EMPCODE = :EMP AND \"YEAR\" = :YEAR AND REC_ID = :REC");
    for (auto& [name, value] : KeyParams(state, empNo)) q.ParamByName(name).SetValue(value);
    q.Open();
    return q.Fields(0).AsInteger() > 0;
}

bool HasBenefitLines(db::Connection& conn, const TSignInState& state, const std::string& empNo)
{
    db::Query q(conn);
    ApplyTablePassword(q);
    q.SetSql("SELECT COUNT(*) FROM IR8AREC WHERE EMPCODE = :EMP AND \"YEAR\" = :YEAR AND REC_ID = :REC");
    for (auto& [name, value] : KeyParams(state, empNo)) q.ParamByName(name).SetValue(value);
    q.Open();
    return q.Fields(0).AsInteger() > 0;
}

void AppendAppendix8ARow(db::Connection& conn, const TSignInState& state, const std::string& empNo)
{
    db::Transact(conn, [&] {
        auto params = KeyParams(state, empNo);
        // The new row starts with fixed defaults for its flags and remarks; its key comes from
        // KeyParams.
        conn.Execute("INSERT INTO IRDX8A (EMPCODE, \"YEAR\", REC_ID, RETRENCH_APPROVED, OTHER_CONTRIBUTE, S45, "
                     "RECORD_INDICATOR, ID_TYPE, INCOME_TAX, NO_OF_EMP_SHARE, GRATUITY_REMARK, DETAIL_SHARE, REMARK, "
                     "RETIRE_NAME, BENEFIT_REMARK, LUMPSUM_DESC1, LUMPSUM_DESC2, TAX_REMARK) "
                     "VALUES (:EMP, :YEAR, :REC, 'N', 'F', 'N', 'F', 'F', 'N', 1, 'NA', 'NA', 'NA', 'NA', 'NA', 'NA', "
                     "'NA', 'NA')",
                     params);
        // DAYS is added only after the insert, which takes just the key parameters.
        params.emplace_back("DAYS", Value::Int(DaysInYearOf(state.BasisYearNo)));
        // A new record starts with every line at nothing, old lines of the year included.
        conn.Execute("UPDATE IR8AREC SET \"DAY\" = :DAYS, UNIT = 0, TOTAL = 0 "
                     "WHERE EMPCODE = :EMP AND \"YEAR\" = :YEAR AND REC_ID = :REC",
                     params);
        // Runs after the reset, so old lines and newly added codes alike start at the full year
        // with unit and total zero.
        SeedBenefitLines(conn, state, empNo);
    });
}

int SeedBenefitLines(db::Connection& conn, const TSignInState& state, const std::string& empNo)
{
    auto params = KeyParams(state, empNo);
    params.emplace_back("DAYS", Value::Int(DaysInYearOf(state.BasisYearNo)));
    return static_cast<int>(db::Transact(conn, [&] {
        // GROUP BY gives a code listed twice in IR8ATBL a single line, and NOT EXISTS skips codes
        // the employee already has, so a second call adds nothing. The count returned is what
        // Execute returns for the insert.
        return conn.Execute("INSERT INTO IR8AREC (EMPCODE, \"YEAR\", REC_ID, CODE, \"DAY\", UNIT, TOTAL) "
                            "SELECT :EMP, :YEAR, :REC, T.CODE, :DAYS, 0, 0 FROM IR8ATBL T "
                            "WHERE T.CODE IS NOT NULL AND NOT EXISTS (SELECT 1 FROM IR8AREC L WHERE L.EMPCODE = :EMP "
                            "AND L.\"YEAR\" = :YEAR AND L.REC_ID = :REC AND L.CODE = T.CODE) "
                            "GROUP BY T.CODE ORDER BY T.CODE",
                            params);
    }));
}

int PostBenefitLines(db::Connection& conn, const TSignInState& state, const std::string& empNo, int64_t sharing,
                     std::optional<Currency> days)
{
    const int daysInYear = DaysInYearOf(state.BasisYearNo);
    // Rates and lines are both read before the transaction below opens.
    const auto rates = BenefitRates(conn);
    struct Line {
        int64_t id;
        std::string code;
        Currency unit, day, total;
    };
    std::vector<Line> lines;
    {
        db::Query q(conn);
        ApplyTablePassword(q);
        q.SetSql("SELECT ID, CODE, UNIT, \"DAY\", TOTAL FROM IR8AREC "
                 "WHERE EMPCODE = :EMP AND \"YEAR\" = :YEAR AND REC_ID = :REC ORDER BY CODE");
        for (auto& [name, value] : KeyParams(state, empNo)) q.ParamByName(name).SetValue(value);
        for (q.Open(); !q.Eof(); q.Next())
            lines.push_back({q.Fields(0).AsInteger(), q.Fields(1).AsString(), q.Fields(2).AsCurrency(),
                             q.Fields(3).AsCurrency(), q.Fields(4).AsCurrency()});
    }
    db::Transact(conn, [&] {
        for (Line& l : lines) {
            // A given day count replaces every line's own before its total is computed, and is
            // written back with it; the unit is only read.
            if (days) l.day = *days;
            const auto rate = rates.find(l.code);
            // A code no longer in IR8ATBL gets rate zero and so a zero total.
            const Currency total =
                BenefitLineTotal(rate == rates.end() ? Currency() : rate->second, l.unit, l.day, daysInYear, sharing);
            conn.Execute("UPDATE IR8AREC SET \"DAY\" = :DAY, TOTAL = :TOTAL WHERE ID = :ID",
                         {{"DAY", Value::Money(l.day)}, {"TOTAL", Value::Money(total)}, {"ID", Value::Int(l.id)}});
        }
    });
    // The number of lines read, whether or not any total changed.
    return static_cast<int>(lines.size());
}

// ---- Field rules -------------------------------------------------------------

void FillResidenceAddress(db::Connection& conn, const TSignInState& state, db::Dataset& row, bool ticked)
{
    if (!ticked) {
        // Unticking clears the four address columns only; the occupation dates and the day count
        // stay as they were.
        for (const char* c : {"ADDR1", "ADDR2", "ADDR3", "POSTAL"}) row.FieldByName(c).Clear();
        return;
    }
    db::Query q(conn);
    ApplyTablePassword(q);
    q.SetSql("SELECT ADDR1, ADDR2, ADDR3, POSTAL_CODE, HIRED_DATE, TERMINATION_DATE FROM EMPLOYEE WHERE EMP_NO = :EMP");
    q.ParamByName("EMP").SetAsString(Text(row, "EMPCODE"));
    q.Open();
    // An employee number missing from EMPLOYEE leaves the row unchanged.
    if (q.Eof()) return;
    row.FieldByName("ADDR1").SetAsString(q.Fields(0).AsString());
    row.FieldByName("ADDR2").SetAsString(q.Fields(1).AsString());
    row.FieldByName("ADDR3").SetAsString(q.Fields(2).AsString());
    row.FieldByName("POSTAL").SetAsString(q.Fields(3).AsString());
    const Date hired = q.Fields(4).AsDate(), left = q.Fields(5).AsDate();
    // A hire or leaving date outside the basis year falls back to the year's first or last day. An
    // employee hired on 1 March of a 365-day year who has not left gets 1 March to 31 December,
    // 306 days.
    const Date from = Set(hired) && hired.year() == state.BasisYearNo ? hired : state.BasisYearStart;
    const Date to = Set(left) && left.year() == state.BasisYearNo ? left : state.BasisYearEnd;
    const std::optional<int> days = OccupationDays(from, to);  // a leaver before his hire date is refused
    // Reached only when the count did not throw, so refused dates leave the address filled but the
    // occupation columns as they were.
    row.FieldByName("OCCP_FROM").SetAsDate(from);
    row.FieldByName("OCCP_TO").SetAsDate(to);
    row.FieldByName("NO_OF_DAY").SetAsCurrency(Currency::FromWhole(days.value_or(0)));
}

std::vector<std::string> CheckAppendix8ARow(db::Dataset& row, const std::string& shownEmployee,
                                            const TSignInState& state)
{
    const std::string emp = Text(row, "EMPCODE");
    // A row of another employee is refused outright, before any warning is gathered.
    if (emp != shownEmployee) throw db::Error("Error 1200. Unable to locate employee# " + shownEmployee);

    std::vector<std::string> warnings;
    auto warn = [&](const char* text) { warnings.push_back("Employee# " + emp + text); };
    const int recordYear = state.BasisYearNo;
    // An Address 1 of blanks only counts as no address.
    const bool noAddress = TrimBothStr(Text(row, "ADDR1")).empty();

    // Home leave passages.
    const std::string ohq = Text(row, "QHQ_STATUS");
    const Currency costOfHome = Money(row, "COST_OF_HOME");
    const bool noPassages = Money(row, "HOME_PASSAGE_SELF").isZero() && Money(row, "HOME_PASSAGE_WIFE").isZero() &&
                            Money(row, "HOME_PASSAGE_CHILD").isZero();
    // A status of Y or N needs the cost of home and at least one passage. Any cost or passage
    // without such a status asks for the status.
    if (ohq == "Y" || ohq == "N") {
        if (costOfHome.isZero()) warn(" Home Leave passage cannot be zero !");
        else if (noPassages) warn(" Home Leave passage for self/wife/children cannot be zero !");
    } else if (!costOfHome.isZero() || !noPassages) {
        warn(" OHQ status must be Yes or No !");
    }

    // Place of residence.
    for (const char* c : {"NO_OF_DAY", "RESIDENCE_VALUE", "AV/RENT_EMPLOYER"})
        if (!Money(row, c).isZero() && noAddress) warn(" Address 1 cannot be blank !");
    const Date occpFrom = DateOf(row, "OCCP_FROM"), occpTo = DateOf(row, "OCCP_TO");
    // With an address, both occupation dates, the day count and the employer's rent must be given.
    if (!noAddress && (!Set(occpFrom) || !Set(occpTo) || Money(row, "NO_OF_DAY").isZero() ||
                       Money(row, "AV/RENT_EMPLOYER").isZero()))
        warn(" Occp From & Occp To & Day & Employer AV rent cannot be zero !");
    auto inYear = [&](Date d) { return Set(d) && d.year() == recordYear; };
    // Any occupation date given is checked against the basis year, the order and the address; a
    // date that is not set fails inYear.
    if (Set(occpFrom) || Set(occpTo)) {
        if (!inYear(occpFrom) || !inYear(occpTo)) warn(" Occp From & Occp To must be same basis year !");
        if (Set(occpFrom) && Set(occpTo) && occpTo < occpFrom)
            warn(" Occp From Date cannot be greater than Occp To Date !");
        if (noAddress) warn(" Address 1 cannot be blank !");
    }

    // Overseas posting.
    const std::string overseas = Text(row, "OVERSEA_CONTRIBUTE");
    const Date osFrom = DateOf(row, "OVERSEA_FROM"), osTo = DateOf(row, "OVERSEA_TO");
    // An overseas answer needs both dates, and either date given needs the answer.
    if (!overseas.empty() && (!Set(osFrom) || !Set(osTo))) warn(" Oversea From & To date must not be blank !");
    if (Set(osFrom) || Set(osTo)) {
        if (!inYear(osFrom) || !inYear(osTo)) warn(" Oversea From & To must be same basis year !");
        if (Set(osFrom) && Set(osTo) && osTo < osFrom)
            warn(" Oversea From Date cannot be greater than Oversea To Date !");
        if (overseas.empty())
            warn(" Oversea Voluntary CPF contributions are obligatory by contract of employment must be Yes or No !");
    }

    // A fund description needs at least one of the two accrued amounts.
    if (!Text(row, "FUND_DESC").empty() && Money(row, "ACCRUED_1").isZero() && Money(row, "ACCRUED_2").isZero())
        warn(" Accured amount cannot be blank !");

    // Hotel accommodation: persons without days, days without persons.
    static const char* const kHotelTexts[4][2] = {
        {" Period provided for a. Self/Wife/Child > 20 yrs Old cannot be blank !",
         " a. Self/Wife/Child > 20 yrs Old cannot be blank !"},
        {" Period provided for b. Children ages :  8-20 years cannot be blank !",
         " b. Children ages :  8-20 years  cannot be blank !"},
        {" Period provided for  Children ages :  3-7 years cannot be blank !",
         " b. Children ages :  3-7 years  cannot be blank !"},
        {" Period provided for Children ages : 3 years cannot be blank !", " Children ages :  3 years  cannot be blank !"},
    };
    // kHotelRows names the persons and days columns of the four rows, in the order of the texts.
    for (int i = 0; i < 4; ++i) {
        const int64_t persons = Int(row, kHotelRows[i].persons), days = Int(row, kHotelRows[i].days);
        if (persons > 0 && days == 0) warn(kHotelTexts[i][0]);
        else if (persons == 0 && days > 0) warn(kHotelTexts[i][1]);
    }

    // Warns only when a date is given and falls outside the basis year.
    const Date approval = DateOf(row, "DIRECTOR_APPROVAL");
    if (Set(approval) && approval.year() != recordYear)
        warnings.push_back("Employee# " + emp + " Bonus Declaration Date must within " + state.BasisYear + " !");

    const std::string tax = Text(row, "INCOME_TAX");
    // Income tax P needs the employer-borne amount and H the employee-borne one. These throw
    // rather than warn, so no warnings are returned with them.
    if (tax == "P" && Money(row, "INC_BORNE_ER").isZero())
        throw db::Error("zero amount of employment income for which tax is borne by employer not allowed!");
    if (tax == "H" && Money(row, "INC_BORNE_EE").isZero())
        throw db::Error("zero Fixed Amount of income tax liability for which tax borne by employee not allowed!");
    // An amount that does not belong to the chosen tax type is cleared in the row, so saving
    // stores zero for it.
    if (tax != "P" && !Money(row, "INC_BORNE_ER").isZero()) row.FieldByName("INC_BORNE_ER").SetAsCurrency({});
    if (tax != "H" && !Money(row, "INC_BORNE_EE").isZero()) row.FieldByName("INC_BORNE_EE").SetAsCurrency({});
    return warnings;
}

}  // namespace shell
