/*
 * Answers the per-employee look-ups of the record writers: code descriptions, company name and
 * registration, linked hire dates, IR8A record amounts, IR8S month amounts with running totals,
 * bonus amounts and refund or additional-record flags. Whole-year sets are read from the database
 * once, on first use, and then answered from memory. Each Read… member fills a set that its const
 * Found… partner only searches; a Found… call before its Read… throws std::logic_error, so callers
 * must read ahead. The IR8S and bonus look-ups cache only the last employee asked, so asking
 * employee by employee reads each one's rows once.
 */
#include "submission/record_lookups.h"

#include <QString>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "computation/data_module4.h"
#include "platform/db/row_stream.h"
#include "shell/signin_state.h"
#include "shell/sql_helpers.h"
#include "submission/error_log.h"
#include "submission/field_encoding.h"

namespace submission {

namespace {

using core::Currency;
using db::Value;

// Compares through QString, so the match ignores case by Qt's Unicode rules and not only for ASCII
// letters.
bool EqualNoCase(std::string_view a, std::string_view b)
{
    return QString::fromUtf8(a.data(), static_cast<int>(a.size()))
               .compare(QString::fromUtf8(b.data(), static_cast<int>(b.size())), Qt::CaseInsensitive) == 0;
}

// Keeps the whole amount that CurrencyToWhole gives, back as a Currency.
Currency Whole(Currency c) { return Currency::FromWhole(CurrencyToWhole(c)); }

}  // namespace

// Maps a column name, in any case, to its running total; any other column, such as BONUS, gives
// nullptr and is not totalled.
Currency* Ir8sRunningTotals::Find(std::string_view column)
{
    std::pair<const char*, Currency*> all[] = {
        {"OWCPFEMPEE", &OWCPFEMPEE}, {"OWCPFEMPER", &OWCPFEMPER}, {"CPFOWWAGE", &CPFOWWAGE},
        {"CPFAWWAGE", &CPFAWWAGE},   {"AWCPFEMPEE", &AWCPFEMPEE}, {"AWCPFEMPER", &AWCPFEMPER},
    };
    for (auto& [name, total] : all)
        if (EqualNoCase(name, column)) return total;
    return nullptr;
}

// Reads the category's codes in code order and then rowid, so for a duplicate code try_emplace
// keeps its first row. The code column's type and width are kept so Find converts its key the same
// way.
void CodeCategory::Read()
{
    const db::Field& code = codes_.FieldByName("CODE");
    const db::Field& cat = codes_.FieldByName("CATEGORY");
    codeType_ = code.DataType();
    codeWidth_ = code.Size();
    db::Connection& c = codes_.connection();
    db::RowStream s(c);
    s.SetSql("SELECT " + c.QuoteName("CODE") + ", " + c.QuoteName(column_) + " FROM " + c.QuoteName(codes_.TableName()) +
             " WHERE " + c.QuoteName("CATEGORY") + " = :CATEGORY ORDER BY " + c.QuoteName("CODE") + ", rowid");
    // The category as the look-up takes it; one it leaves empty names no row.
    const Value key = db::ToStorage(Value::Text(category_), cat.DataType(), cat.Size());
    // Set before the key test, so a category that converts to null is not tried again on each
    // Find.
    read_ = true;
    if (key.isNull()) return;
    s.SetParam("CATEGORY", key);
    s.Open();
    while (s.Next()) {
        std::string value(s.Text(1));
        if (s.IsNull(0)) {
            // Only the first row without a code is kept; it answers every look-up whose code
            // converts to null.
            if (!noCode_) noCode_ = std::move(value);
        } else {
            values_.try_emplace(std::string(s.Text(0)), std::move(value));
        }
    }
}

// Reads the category on first use. A code that converts to null gives the no-code row's value, if
// there is one; an unknown code gives nothing.
std::optional<std::string> CodeCategory::Find(std::string_view code)
{
    if (!read_) Read();
    const Value key = db::ToStorage(Value::Text(code), codeType_, codeWidth_);
    if (key.isNull()) return noCode_;
    const auto it = values_.find(std::string_view(key.s));
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

RecordLookups::RecordLookups(computation::TDataModule4& dm4, db::Table& codeTable, db::Table& nationalities,
                             const shell::TSignInState& state, std::string yearText, ErrorLog& log)
    : dm4_(dm4),
      code_(codeTable),
      state_(state),
      year_(std::move(yearText)),
      log_(log),
      occupationCodes_(codeTable, "OCU", "DESC")
{
    // Tables already open are left with their current index; only closed ones are set to
    // CATEGORY;CODE and opened.
    for (db::Table* t : {&code_, &nationalities}) {
        if (t->Active()) continue;
        t->SetIndexFieldNames("CATEGORY;CODE");
        t->Open();
    }
    db::Table& para = dm4_.ir8apara;
    // With the parameter table closed or no row for the basis year, the three flags keep their
    // initial values and never equal "T".
    if (para.Active() && para.FindKey({Value::Text(state_.BasisYear)})) {
        paid1997_ = para.FieldByName("PAID_1997_1998").AsString();
        bonusPaid1999_ = para.FieldByName("BONUS_PAID_1999").AsString();
        bonusPeriod_ = para.FieldByName("BONUS_PERIOD").AsString();
    }
}

void RecordLookups::ReadOccupation(std::string_view occupation)
{
    // Each occupation is looked up once; a code with no description stays stored as an empty text
    // and is not looked up again.
    auto [it, added] = occupations_.try_emplace(std::string(occupation));
    if (!added) return;
    if (std::optional<std::string> desc = occupationCodes_.Find(occupation)) it->second = std::move(*desc);
}

const std::string& RecordLookups::GetOccupationDesc(std::string_view empNo, std::string_view occupation)
{
    ReadOccupation(occupation);
    return FoundOccupationDesc(empNo, occupation, [this](const std::string& m) { log_.LogGenError(m); });
}

// Logs through the sink it is given, so the caller chooses where the message goes; an empty
// description is logged and still returned.
const std::string& RecordLookups::FoundOccupationDesc(std::string_view empNo, std::string_view occupation,
                                                      const ErrorSink& log) const
{
    const auto it = occupations_.find(occupation);
    if (it == occupations_.end()) throw std::logic_error("The occupation code was not read ahead: " + std::string(occupation));
    const std::string& desc = it->second;
    if (desc.empty()) log("Employee " + std::string(empNo) + " Occupation description cannot be blank!");
    return desc;
}

// A sub-company counts only when the company is multi-company and a code is chosen.
bool RecordLookups::OnSubCompany() const { return state_.MultiCompany && !state_.SubCompanyCode.empty(); }

std::string RecordLookups::GetCompanyName()
{
    // Found again by key rather than trusting the row a cursor was left on: a
    // missing row gives no name, never another year's or company's.
    if (OnSubCompany()) {
        db::Table& t = dm4_.TableCompany;
        // The company table is opened when needed; paypara1 below is not, and while closed it
        // gives an empty name.
        if (!t.Active()) t.Open();
        return t.FindKey({Value::Text(state_.SubCompanyCode)}) ? t.FieldByName("COMPANY").AsString() : std::string();
    }
    db::Table& p = dm4_.paypara1;
    return p.Active() && p.FindKey({Value::Text(state_.BasisYear)}) ? p.FieldByName("COMPANY").AsString() : std::string();
}

std::string RecordLookups::GetCompanyRegistration()
{
    if (OnSubCompany()) {
        db::Table& t = dm4_.TableCompany;
        if (!t.Active()) t.Open();
        return t.FindKey({Value::Text(state_.SubCompanyCode)}) ? t.FieldByName("CO_REG").AsString() : std::string();
    }
    db::Table& p = dm4_.paypara1;
    return p.Active() && p.FindKey({Value::Text(state_.BasisYear)}) ? p.FieldByName("CO_REG").AsString() : std::string();
}

core::Date RecordLookups::GetMergedHiredDate(std::string_view empNo, core::Date hired)
{
    ReadMergedHires();
    return FoundMergedHiredDate(empNo, hired);
}

// Linked hire dates are read once in rowid order; try_emplace keeps the first row for an EMP_NO2
// that appears twice.
void RecordLookups::ReadMergedHires()
{
    if (!mergedHiresRead_) {
        db::Query q(dm4_.wwTableEmpMerge.connection());
        shell::ApplyTablePassword(q);
        q.SetSql("SELECT EMP_NO2, HIRED_DATE FROM EMPMERGE WHERE EMP_NO2 IS NOT NULL ORDER BY rowid");
        q.SetUniDirectional(true);
        for (q.Open(); !q.Eof(); q.Next()) mergedHires_.try_emplace(q.Fields(0).AsString(), q.Fields(1).AsDate());
        mergedHiresRead_ = true;
    }
}

core::Date RecordLookups::FoundMergedHiredDate(std::string_view empNo, core::Date hired) const
{
    if (!mergedHiresRead_) throw std::logic_error("The linked hire dates were not read ahead.");
    // With no linked rows, or none for the employee, the employee's own hire date is returned.
    if (mergedHires_.empty()) return hired;
    const auto it = mergedHires_.find(empNo);
    return it == mergedHires_.end() ? hired : it->second;
}

Currency RecordLookups::GetIr8aRecAmount(std::string_view empNo, std::string_view code, std::string_view column)
{
    db::Table& r = dm4_.ir8arec;
    // The IR8A record key is employee, year text, "O" and code; a missing row gives a zero amount.
    if (!r.FindKey({Value::Text(empNo), Value::Text(year_), Value::Text("O"), Value::Text(code)})) return Currency();
    return r.FieldByName(column).AsCurrency();
}

std::string RecordLookups::GetIr8aRecText(std::string_view empNo, std::string_view code, std::string_view column)
{
    db::Table& r = dm4_.ir8arec;
    // A missing row gives an empty text.
    if (!r.FindKey({Value::Text(empNo), Value::Text(year_), Value::Text("O"), Value::Text(code)})) return {};
    return r.FieldByName(column).AsString();
}

Currency RecordLookups::SumIr8aRecTotal(std::string_view empNo, std::string_view first, std::string_view last)
{
    // Every code of the range that has a line counts, whether or not the first
    // one has: the Appendix 8A total must come to the IR8A's benefits in kind.
    db::Table& r = dm4_.ir8arec;
    Currency sum;
    // Starts at the first key at or after the range's first code and walks until the employee,
    // year or "O" changes or the code passes last. Example: range "A1" to "A9" with lines "A1",
    // "A3" and "B0" sums the first two and stops at "B0".
    r.FindNearest({Value::Text(empNo), Value::Text(year_), Value::Text("O"), Value::Text(first)});
    for (; !r.Eof(); r.Next()) {
        if (r.FieldByName("EMPCODE").AsText() != empNo || r.FieldByName("YEAR").AsText() != year_ ||
            r.FieldByName("REC_ID").AsText() != "O")
            break;
        const std::string_view code = r.FieldByName("CODE").AsText();
        if (code > last) break;
        if (code >= first) sum += r.FieldByName("TOTAL").AsCurrency();
    }
    return sum;
}

Currency RecordLookups::GetIr8sMonthAmount(std::string_view empNo, std::string_view period, std::string_view column)
{
    Currency value;
    db::Table& ir8s = dm4_.wwTableIR8S;
    // Whether the employee has an IR8S row for the year's January (year text + "01") is decided
    // once per employee and then picks the source of all his months.
    if (!ir8sRowsKnown_ || ir8sRowsOf_ != empNo) {
        ir8sRowsRule_ = ir8s.FindKey({Value::Text(empNo), Value::Text(year_ + "01")});
        ir8sRowsOf_ = empNo;
        ir8sRowsKnown_ = true;
    }
    if (ir8sRowsRule_) {
        if (ir8s.FindKey({Value::Text(empNo), Value::Text(period)})) value = Whole(ir8s.FieldByName(column).AsCurrency());
    } else {
        // Without that January row the month comes from the year-to-date query, narrowed to the
        // employee first.
        computation::YtdSummaryQuery& ytd = dm4_.wwQueryYtdEmpl;
        ytd.ShowEmployee(empNo);
        if (ytd.Locate("EMPCODE;PERIOD", {Value::Text(empNo), Value::Text(period)})) {
            value = Whole(ytd.FieldByName(column).AsCurrency());
            // Additional wages from the year-to-date query also carry the month's bonus amounts.
            if (EqualNoCase(column, "CPFAWWAGE")) value += GetBonusAmount(empNo, period, column);
        }
    }
    // The amount is made positive after the bonus is added; every call adds it to the column's
    // running total, so a month asked twice counts twice.
    value = value.abs();
    if (Currency* total = Totals.Find(column)) *total += value;
    return value;
}

Currency RecordLookups::GetBonusAmount(std::string_view empNo, std::string_view period, std::string_view column)
{
    // Additional wages take their amounts from the BONUS column; any other column is read as
    // named.
    const std::string col = EqualNoCase(column, "CPFAWWAGE") ? std::string("BONUS") : std::string(column);
    const std::string lastPeriod = state_.AssessmentYear + "12";
    // A period is December when it has at least six characters and "12" at positions 4 and 5.
    const bool december = period.size() >= 6 && period.substr(4, 2) == "12";
    // The employee's bonus rows, read once for his months (asked one after
    // the other), in the order of the table's key: his periods in turn.
    if (!bonusRowsKnown_ || bonusRowsOf_ != empNo || bonusColumn_ != col) {
        bonusRows_.clear();
        db::Connection& c = dm4_.TableEMPBONUS.connection();
        db::RowStream s(c);
        s.SetSql("SELECT PERIOD, " + c.QuoteName(col) +
                 " FROM EMPBONUS WHERE EMPCODE = :EMPCODE ORDER BY PERIOD, rowid");
        s.SetText("EMPCODE", empNo);
        s.Open();
        while (s.Next()) bonusRows_.emplace_back(std::string(s.Text(0)), Whole(s.Money(1)));
        bonusRowsOf_.assign(empNo);
        bonusColumn_ = col;
        bonusRowsKnown_ = true;
    }
    Currency result;
    auto row = std::lower_bound(bonusRows_.begin(), bonusRows_.end(), period,
                                [](const auto& r, std::string_view p) { return r.first < p; });
    // A non-December period takes only its own rows; a December one takes every row from that
    // period up to December of the assessment year.
    for (; row != bonusRows_.end(); ++row) {
        const std::string& p = row->first;
        if (p > lastPeriod) break;
        if (!december && p != period) break;
        const Currency amount = row->second;
        // Example: basis year "2023", bonus period "202306", paid1997 flag "T": a 500 row of
        // "202303" counts as -500; a row of "202309" adds 500 only when the bonus-paid flag is
        // "T", and otherwise counts nothing.
        if (p.substr(0, 4) == state_.BasisYear && paid1997_ == "T" && p <= bonusPeriod_) result -= amount;
        else if (bonusPaid1999_ == "T") result += amount;
    }
    return result;
}

bool RecordLookups::HasCpfRefund(std::string_view empNo)
{
    if (!cpfRefundsRead_) {
        // The rule of the per-employee refund query, asked once for the whole year.
        db::Query q(dm4_.ir8apara.connection());
        shell::ApplyTablePassword(q);
        q.SetSql("SELECT EMPCODE, ER_REFUND, EE_REFUND FROM IRREFUND WHERE YEAR1 = :YEAR1");
        q.ParamByName("YEAR1").SetAsString(year_);
        q.SetUniDirectional(true);
        // An employee counts when any of his rows for the year text has an employer or employee
        // refund other than zero.
        for (q.Open(); !q.Eof(); q.Next())
            if (!(q.Fields(1).AsCurrency().abs() + q.Fields(2).AsCurrency().abs()).isZero())
                cpfRefunds_.insert(q.Fields(0).AsString());
        cpfRefundsRead_ = true;
    }
    return cpfRefunds_.count(std::string(empNo)) > 0;
}

bool RecordLookups::HasAdditionalRecord(std::string_view empNo)
{
    if (!additionalRecordsRead_) {
        db::Query q(dm4_.ir8apara.connection());
        shell::ApplyTablePassword(q);
        q.SetSql("SELECT EMPCODE FROM IRDX8A WHERE YEAR = :YEAR AND REC_ID = 'O'");
        q.ParamByName("YEAR").SetAsString(year_);
        q.SetUniDirectional(true);
        // Any IRDX8A row with REC_ID "O" for the year text marks the employee, read once for all
        // employees.
        for (q.Open(); !q.Eof(); q.Next()) additionalRecords_.insert(q.Fields(0).AsString());
        additionalRecordsRead_ = true;
    }
    return additionalRecords_.count(std::string(empNo)) > 0;
}

bool RecordLookups::HasRefundRecord(std::string_view empNo)
{
    ReadRefundRecords();
    return FoundRefundRecord(empNo);
}

void RecordLookups::ReadRefundRecords()
{
    if (!refundRecordsRead_) {
        // The rule of the per-employee statement, asked once for the whole year.
        db::Query q(dm4_.ir8apara.connection());
        shell::ApplyTablePassword(q);
        // Unlike HasCpfRefund this set is read for the basis year and takes only rows where all
        // four amounts are other than zero.
        q.SetSql("SELECT DISTINCT EMPCODE FROM IRREFUND WHERE YEAR1= :YEAR AND ER_REFUND <> 0 AND EE_REFUND <> 0 "
                 "AND ER_INT <> 0 AND EE_INT <> 0");
        q.ParamByName("YEAR").SetAsString(state_.BasisYear);
        q.SetUniDirectional(true);
        for (q.Open(); !q.Eof(); q.Next()) refundRecords_.insert(q.Fields(0).AsString());
        refundRecordsRead_ = true;
    }
}

bool RecordLookups::FoundRefundRecord(std::string_view empNo) const
{
    // Const and reading nothing: ReadRefundRecords must have run first.
    if (!refundRecordsRead_) throw std::logic_error("The refund rows were not read ahead.");
    return !refundRecords_.empty() && refundRecords_.contains(empNo);
}

}  // namespace submission
