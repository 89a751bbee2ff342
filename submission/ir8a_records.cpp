/*
 * Builds the fixed-width lines of an IR8A submission file: a header, one detail per employee for
 * the basis year or for the supplement of the year before, and a trailer of counts and sums.
 * Employee facts and work amounts come from datasets, row streams or built work rows, through
 * readers that find their columns once and reuse them for every later row. Detail and
 * SupplementDetail write each field straight into a shared line buffer through IR8ARecords::Line,
 * send unusual values to the field routines, log each problem to the error sink, and add to the
 * RecordTotals that Trailer writes last. An IR8ARecords made from another shares its lookups and
 * tables: one made after the other's ReadAhead takes nationality claims from that one's cache,
 * while one made before passes every claim on to it.
 */
#include "submission/ir8a_records.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <utility>
#include <vector>

#include "computation/text_ids.h"
#include "computation/work_rows.h"
#include "platform/core/text.h"
#include "platform/db/dataset.h"
#include "platform/db/error.h"
#include "platform/db/query.h"
#include "platform/db/row_stream.h"
#include "platform/db/table.h"
#include "shell/sql_helpers.h"
#include "shell/text_helpers.h"
#include "submission/record_lookups.h"

namespace submission {

namespace {

using core::Currency;
using core::Date;

// Longest address line WrapAddress gives; cur in ForEachAddressLine is sized to it, since a line
// only grows while it still fits.
constexpr int kAddressWrap = 29;

// A field's text with no fault and no unwritable characters to log.
Encoded Plain(std::string text) { return Encoded{std::move(text), FieldFault::None, {}}; }
char Flag(bool yes) { return yes ? 'Y' : 'N'; }
// Written into the 60-wide fund name field of each detail; Skip leaves the rest of the field
// blank.
constexpr std::string_view kMandatoryFund = "CENTRAL PROVIDENT FUND";

// A date counts only when it is neither null nor serial zero; every date test below treats both as
// no date.
bool Set(Date d) { return !d.isNull() && d.serial() != 0; }

// Known to lie before 1969 (a hire date the employee lacks is not).
bool Before1969(Date d)
{
    // Built once, on the first call.
    static const Date k1969 = Date::FromYmd(1969, 1, 1);
    return Set(d) && d < k1969;
}

// The first character of the trimmed text (TrimBlanks), upper-cased; 0 when
// there is none. Found from the start: no look for a zero byte past it.
char Upper1(std::string_view s)
{
    // Example: "  abc" gives 'A'; " \0x" gives 0, because a zero byte ends the text before any
    // letter; only a to z are raised.
    for (const char c : s) {
        if (c == '\0') return 0;
        if (c != ' ') return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return 0;
}

// True for an empty text, all blanks, or blanks up to a zero byte.
bool Blank(std::string_view s) { return Upper1(s) == 0; }

// Whether the trimmed text (TrimBlanks) is the one character `c` (not zero).
bool TrimmedIs(std::string_view s, char c)
{
    // Example with c = 'F': " F  " is true, "FX" and "  " are false, and "F\0X" is true because
    // the scan stops at the zero byte.
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    if (i == s.size() || s[i] != c) return false;
    for (++i; i < s.size() && s[i] != '\0'; ++i)
        if (s[i] != ' ') return false;
    return true;
}

// Whether the three texts joined hold more than blanks before a zero byte:
// what trimming the joined text leaves.
bool AnyAddress(std::string_view a1, std::string_view a2, std::string_view a3)
{
    // The parts are scanned in order, so a zero byte met before any other character ends the
    // answer as false even when a later part holds text; "  " then "X" gives true.
    for (std::string_view part : {a1, a2, a3})
        for (char c : part) {
            if (c == '\0') return false;
            if (c != ' ') return true;
        }
    return false;
}

// The address lines as WrapAddress makes them, each handed to emit (at most
// three), without a text of their own.
template <class Emit>
void ForEachAddressLine(std::string_view addr1, std::string_view addr2, std::string_view addr3, Emit&& emit)
{
    // No address gives no lines at all, so callers see zero calls to emit.
    if (!AnyAddress(addr1, addr2, addr3)) return;
    // The line being built; len never passes kAddressWrap, because a word joins only when it fits
    // and longer words are cut first.
    char cur[kAddressWrap];
    std::size_t len = 0;
    int lines = 0;
    // Every line is counted, but only the first three go to emit; the rest are dropped.
    auto push = [&](std::string_view l) {
        if (lines++ < 3) emit(l);
    };
    // The trimmed lines joined with one blank: words never run from one into the next.
    for (std::string_view part : {TrimBlanks(addr1), TrimBlanks(addr2), TrimBlanks(addr3)}) {
        std::size_t i = 0;
        // Runs of blanks count as one break.
        while (i < part.size()) {
            if (part[i] == ' ') {
                ++i;
                continue;
            }
            // find gives npos at the end of the part, so min turns that into the part's size.
            const std::size_t end = std::min(part.find(' ', i), part.size());
            std::string_view word = part.substr(i, end - i);
            i = end;
            // Example: "12 MAIN" (7) plus "STREET" (6) needs 7 + 1 + 6 = 14, which is at most 29,
            // so they share a line.
            if (len > 0 && len + 1 + word.size() <= kAddressWrap) {
                cur[len++] = ' ';
                std::memcpy(cur + len, word.data(), word.size());
                len += word.size();
                continue;
            }
            // Otherwise the current line goes out, and a word over 29 is sent in pieces: a
            // 65-character word gives lines of 29 and 29, and its last 7 characters start the next
            // line.
            if (len > 0) push(std::string_view(cur, len));
            while (word.size() > kAddressWrap) {
                push(word.substr(0, kAddressWrap));
                word.remove_prefix(kAddressWrap);
            }
            std::memcpy(cur, word.data(), word.size());
            len = word.size();
        }
    }
    // The last, partly filled line is sent here because the loop only sends a line when the next
    // word will not fit.
    if (len > 0) push(std::string_view(cur, len));
}

}  // namespace

// ---------------------------------------------------------------- reading

namespace {

// The employee's text columns in the order of EmployeeFacts' members below.
constexpr const char* kFactTexts[] = {
    "EMP_NO", "EMP_NAME", "NEW_IC", "INCOME_TAX_AC_NO", "EMP_PASS_AC_NO", "PASSPORT_NO", "ADDR1", "ADDR2", "ADDR3",
    "POSTAL_CODE", "IS_EA_OLD", "NATIONAL_CODE", "FUND_LEVY", "CATEGORY", "SEX", "OCCUPATION", "BANK_ID",
};

// Index i of the result pairs kFactTexts[i] with its member, so a column is added or moved at the
// same position in both lists.
std::array<std::string*, std::size(kFactTexts)> FactTexts(EmployeeFacts& e)
{
    return {&e.empNo,      &e.name,       &e.newIc,        &e.incomeTaxAcNo, &e.empPassAcNo, &e.passportNo,
            &e.addr1,      &e.addr2,      &e.addr3,        &e.postalCode,    &e.isEaOld,     &e.nationalCode,
            &e.fundLevy,   &e.category,   &e.sex,          &e.occupation,    &e.bankId};
}

// The work row's money columns in the order of WorkRow's members below.
constexpr const char* kWorkColumns[] = {
    "GROSSWAGE",  "BONUS",     "DIRECTORFEE", "TOTAL",    "MOSQ",      "FUNDAMT",  "CPFEE",
    "PROFIT_BEFORE_2003",      "PROFIT",      "VALUEINKIND", "GRATUITY1", "GRATUITY2", "GRATUITY3",
    "GRATUITY4",  "GRATUITY5", "COMMISSIONAMT", "PENSIONAMT", "TRANSAMT", "ENTERAMT", "OTHERAMT",
    "VARIANCE",   "GRATUITYAMT", "PAYMENT_IN_LIEU", "VOLEMPEE",
};

// An amount of fewer ten-thousandths than this (about 110 million) comes
// back from its stored double as it went in.
constexpr int64_t kExactRaw = int64_t{1} << 40;

// The same pairing for amounts: GRATUITY1 to GRATUITY5 fill gratuity[0] to gratuity[4].
std::array<Currency*, std::size(kWorkColumns)> WorkAmounts(WorkRow& w)
{
    return {&w.grossWage,   &w.bonus,       &w.directorFee, &w.total,     &w.mosq,        &w.fundAmt,
            &w.cpfEe,       &w.profitBefore2003, &w.profit, &w.valueInKind, &w.gratuity[0], &w.gratuity[1],
            &w.gratuity[2], &w.gratuity[3], &w.gratuity[4], &w.commission, &w.pension,     &w.trans,
            &w.enter,       &w.other,       &w.variance,    &w.gratuityAmt, &w.paymentInLieu, &w.volEmpee};
}

}  // namespace

// The fields are looked up by name once here; Read then takes each row's values from the same
// field objects.
EmployeeFactsReader::EmployeeFactsReader(db::Dataset& q)
{
    static_assert(std::size(kFactTexts) == kTexts);
    for (int i = 0; i < kTexts; ++i) texts_[i] = &q.FieldByName(kFactTexts[i]);
    dob_ = &q.FieldByName("DOB");
    hired_ = &q.FieldByName("HIRED_DATE");
    terminated_ = &q.FieldByName("TERMINATION_DATE");
}

// The employee number is the first text column, EMP_NO.
std::string_view EmployeeFactsReader::Number() const { return texts_[0]->AsText(); }

// Texts are copied in kFactTexts order, then the three dates.
void EmployeeFactsReader::Read(EmployeeFacts& e) const
{
    const auto to = FactTexts(e);
    for (int i = 0; i < kTexts; ++i) to[i]->assign(texts_[i]->AsText());
    e.dob = dob_->AsDate();
    e.hired = hired_->AsDate();
    e.terminated = terminated_->AsDate();
}

// Column indexes are found once; a missing column throws db::Error with its name, so a wrong query
// fails before any row is read.
EmployeeFactsStreamReader::EmployeeFactsStreamReader(db::RowStream& s) : s_(s)
{
    for (int i = 0; i < kTexts; ++i) texts_[i] = Column(kFactTexts[i]);
    dob_ = Column("DOB");
    hired_ = Column("HIRED_DATE");
    terminated_ = Column("TERMINATION_DATE");
}

int EmployeeFactsStreamReader::Column(const char* name) const
{
    const int i = s_.ColumnIndex(name);
    if (i < 0) throw db::Error(std::string("Field '") + name + "' not found");
    return i;
}

// Rows whose EMP_NO equals that of the row returned just before are skipped, so an employee spread
// over adjacent rows comes out once; rows that are not adjacent are not merged.
bool EmployeeFactsStreamReader::Next()
{
    while (s_.Next()) {
        const std::string_view no = s_.Text(texts_[0]);
        // moved_ is false before the first row, so the first row is returned whatever its number;
        // last_ keeps its own copy because the view from Text is not used past the next row.
        if (moved_ && no == last_) continue;
        last_.assign(no);
        moved_ = true;
        return true;
    }
    return false;
}

// Texts, then the three dates, all from the stream's current row.
void EmployeeFactsStreamReader::Read(EmployeeFacts& e) const
{
    // Each text emptied and appended to: the value assign gives, without its
    // look for a value that overlaps the text (half of its cost here).
    const auto to = FactTexts(e);
    for (int i = 0; i < kTexts; ++i) {
        to[i]->clear();
        to[i]->append(s_.Text(texts_[i]));
    }
    e.dob = s_.Date(dob_);
    e.hired = s_.Date(hired_);
    e.terminated = s_.Date(terminated_);
}

// The fields are looked up again only when a dataset other than the last one is passed; rows of
// the same dataset reuse them.
WorkRow WorkRowReader::Read(db::Dataset& r)
{
    static_assert(std::size(kWorkColumns) == kColumns);
    if (bound_ != &r) {
        for (std::size_t i = 0; i < std::size(kWorkColumns); ++i) fields_[i] = &r.FieldByName(kWorkColumns[i]);
        bound_ = &r;
    }
    WorkRow w;
    const auto to = WorkAmounts(w);
    for (std::size_t i = 0; i < std::size(kWorkColumns); ++i) *to[i] = fields_[i]->AsCurrency();
    return w;
}

// Column indexes are bound per stream object; a missing column throws db::Error, and the stream is
// then left unbound.
WorkRow WorkRowReader::Read(db::RowStream& r)
{
    if (boundStream_ != &r) {
        for (std::size_t i = 0; i < std::size(kWorkColumns); ++i) {
            columns_[i] = r.ColumnIndex(kWorkColumns[i]);
            if (columns_[i] < 0) throw db::Error(std::string("Field '") + kWorkColumns[i] + "' not found");
        }
        boundStream_ = &r;
    }
    WorkRow w;
    const auto to = WorkAmounts(w);
    for (std::size_t i = 0; i < std::size(kWorkColumns); ++i) *to[i] = r.Money(columns_[i]);
    return w;
}

// Positions are bound per layout object; a column whose value BuiltAmount does not give keeps
// WorkRow's own value.
WorkRow WorkRowReader::Read(const computation::WorkRow& r)
{
    const computation::RowLayout& layout = r.Layout();
    if (boundLayout_ != &layout) {
        for (std::size_t i = 0; i < std::size(kWorkColumns); ++i) positions_[i] = layout.Index(kWorkColumns[i]);
        boundLayout_ = &layout;
    }
    WorkRow w;
    const auto to = WorkAmounts(w);
    for (std::size_t i = 0; i < std::size(kWorkColumns); ++i)
        if (const std::optional<Currency> m = BuiltAmount(r, positions_[i])) *to[i] = *m;
    return w;
}

// A Currency or Float value under 2^40 ten-thousandths each way is taken from MoneyAt; anything
// larger, or of another type, goes through StoredValue's asCurrency.
std::optional<Currency> BuiltAmount(const computation::WorkRow& r, std::size_t at)
{
    if (!r.IsSet(at)) return std::nullopt;  // stored NULL: no amount
    const db::FieldType type = r.Layout()[at].type;
    if (type == db::FieldType::Currency || type == db::FieldType::Float) {
        // Stored as its double, which reads back as the same amount;
        // a very large one is taken as the table would read it.
        const Currency m = r.MoneyAt(at);
        // Example: a raw value of 1,500,000 passes and is returned as read; a raw value of 2^40 or
        // more falls through.
        if (m.raw() > -kExactRaw && m.raw() < kExactRaw) return m;
    }
    return r.StoredValue(at).asCurrency();
}

// Gives "EMPCODE, GROSSWAGE, BONUS, ..." in kWorkColumns order, built on the first call and kept
// for every later one.
const std::string& WorkRowSelectList()
{
    static const std::string list = [] {
        std::string l = "EMPCODE";
        for (const char* c : kWorkColumns) l.append(", ").append(c);
        return l;
    }();
    return list;
}

// Binds a reader for this one call, so each call looks the fields up again.
EmployeeFacts ReadEmployeeFacts(db::Dataset& q)
{
    EmployeeFacts e;
    EmployeeFactsReader(q).Read(e);
    return e;
}

// A fresh reader per call, so its fields are bound on every call.
WorkRow ReadWorkRow(db::Dataset& r) { return WorkRowReader().Read(r); }

// With the query closed or past its end, the record comes back default-built; Detail takes an
// empty empCode to mean no record was found.
AdditionalRecord ReadAdditionalRecord(db::Dataset& q)
{
    AdditionalRecord x;
    if (!q.Active() || q.Eof()) return x;
    auto m = [&q](const char* name) { return q.FieldByName(name).AsCurrency(); };
    auto s = [&q](const char* name) { return q.FieldByName(name).AsString(); };
    x.empCode = s("EMPCODE");
    x.lifeInsurance = m("LIFE_INSURANCE");
    x.exemptIncome = m("EXEMPT_INCOME");
    x.incBorneEr = m("INC_BORNE_ER");
    x.incBorneEe = m("INC_BORNE_EE");
    x.accrued1 = m("ACCRUED_1");
    x.accrued2 = m("ACCRUED_2");
    x.fundPaidEmployer = m("FUND_PAID_EMPLOYER");
    x.overseaContEe = m("OVERSEA_CONT_EE");
    x.s45 = s("S45");
    x.incomeTax = s("INCOME_TAX");
    x.retrenchApproved = s("RETRENCH_APPROVED");
    x.exemptInd = s("EXEMPT_IND");
    x.retireName = s("RETIRE_NAME");
    x.retrenchApprDate = q.FieldByName("RETRENCH_APPR_DATE").AsDate();
    x.fundDesc = s("FUND_DESC");
    x.directorApproval = q.FieldByName("DIRECTOR_APPROVAL").AsDate();
    return x;
}

// Only rows with REC_ID 'O' for the year are read; the map is keyed by EMPCODE, and emplace keeps
// the first row when a code repeats.
std::unordered_map<std::string, AdditionalRecord> ReadAdditionalRecords(db::Connection& c, std::string_view year)
{
    db::Query q(c);
    shell::ApplyTablePassword(q);
    q.SetSql("SELECT EMPCODE, REC_ID, LIFE_INSURANCE, EXEMPT_INCOME, INC_BORNE_ER, INC_BORNE_EE, ACCRUED_1, ACCRUED_2, "
             "FUND_PAID_EMPLOYER, OVERSEA_CONT_EE, S45, INCOME_TAX, RETRENCH_APPROVED, EXEMPT_IND, RETIRE_NAME, "
             "RETRENCH_APPR_DATE, FUND_DESC, DIRECTOR_APPROVAL FROM IRDX8A WHERE YEAR = :YEAR AND REC_ID = 'O'");
    q.ParamByName("YEAR").SetAsString(year);
    q.SetUniDirectional(true);
    std::unordered_map<std::string, AdditionalRecord> out;
    for (q.Open(); !q.Eof(); q.Next()) out.emplace(q.FieldByName("EMPCODE").AsString(), ReadAdditionalRecord(q));
    return out;
}

// ---------------------------------------------------------------- shared pieces

PayeeIdChoice ChoosePayeeId(const EmployeeFacts& e)
{
    // Order of choice: an NRIC whose first nonblank character is S or T (type '1'), then the
    // income tax number ('2'), the employment pass number ('4') and the passport ('6'); with none,
    // type and number stay as PayeeIdChoice builds them.
    PayeeIdChoice id;
    const std::string* number = nullptr;
    const char ic = Upper1(e.newIc);
    if (ic == 'S' || ic == 'T') {
        id.type = '1';
        number = &e.newIc;
    } else if (!Blank(e.incomeTaxAcNo)) {
        id.type = '2';
        number = &e.incomeTaxAcNo;
    } else if (!Blank(e.empPassAcNo)) {
        id.type = '4';
        number = &e.empPassAcNo;
    } else if (!Blank(e.passportNo)) {
        id.type = '6';
        number = &e.passportNo;
    }
    // Slashes are dropped: "S123/456A" becomes "S123456A"; a number without one is copied whole.
    if (number && number->find('/') == std::string::npos) {
        id.number = *number;
    } else if (number) {
        for (char c : *number)
            if (c != '/') id.number.push_back(c);
    }
    return id;
}

// Lines that are not needed stay empty; the array always has three.
std::array<std::string, 3> WrapAddress(std::string_view addr1, std::string_view addr2, std::string_view addr3)
{
    std::array<std::string, 3> out;
    std::size_t k = 0;
    ForEachAddressLine(addr1, addr2, addr3, [&](std::string_view l) { out[k++] = l; });
    return out;
}

// ---------------------------------------------------------------- records

namespace {

// The room past a detail's 1,200 characters that its texts of the year and its
// dates can take beyond their eight characters: at most five of them a record,
// a date at most fifteen characters.
std::size_t LineSlack(const std::string& a, const std::string& b, const std::string& c, const std::string& d)
{
    // Example: year texts "20230101" and the like, eight characters each, give 5 times 15, that is
    // 75 bytes of slack.
    return 5 * std::max({a.size(), b.size(), c.size(), d.size(), std::size_t{15}});
}

// The top bit of each of eight bytes: set for any non-ASCII byte, and the mark of a zero byte in
// the test below.
constexpr uint64_t kHighBits = 0x8080808080808080ULL;

// A letter a to z as its capital; any other byte as it is.
[[gnu::always_inline]] inline char Capital(char c)
{
    // c - 'a' falls in 0 to 25 only for a to z; any other byte wraps to 26 or more as an unsigned
    // char, so 'q' gives 16 and becomes 'Q', while 'A' gives 224 and is kept.
    return static_cast<unsigned char>(c - 'a') < 26 ? static_cast<char>(c - ('a' - 'A')) : c;
}

// `n` bytes copied with their letters in capitals: a short text byte by byte.
[[gnu::always_inline]] inline void CopyCapitals(char* to, const char* from, std::size_t n)
{
    // Up to 16 bytes are copied in a plain loop; longer texts are copied, then raised in place by
    // shell::UpperCaseLetters.
    if (n <= 16) {
        for (std::size_t i = 0; i < n; ++i) to[i] = Capital(from[i]);
        return;
    }
    std::memcpy(to, from, n);
    shell::UpperCaseLetters(to, n);
}

// The value as TrimBlanks gives it, when all of it is ASCII (which the file
// takes as it is, but for the case); false for a value with another byte,
// which the field routines convert.
[[gnu::always_inline]] inline bool TrimmedAscii(std::string_view v, std::string_view& out)
{
    // The bytes go through two tests in one pass: any high bit at all, and any zero byte.
    const char* const s = v.data();
    const std::size_t n = v.size();
    // Eight bytes at a time: any high bit, and any byte of zero.
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    uint64_t high = 0, zero = 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, s + i, 8);
        high |= word;
        // (word - ones) & ~word sets a byte's high bit when that byte is zero, so zero is nonzero
        // only when the word holds a zero byte.
        zero |= (word - kOnes) & ~word & kHighBits;
    }
    for (; i < n; ++i) {
        high |= static_cast<unsigned char>(s[i]);
        zero |= s[i] == '\0';
    }
    // Any byte of 0x80 or more sends the value to the field routines.
    if (high & kHighBits) return false;
    // A zero byte ends the text (seldom there).
    std::size_t begin = 0, end = zero ? static_cast<std::size_t>(static_cast<const char*>(std::memchr(s, '\0', n)) - s) : n;
    while (begin < end && s[begin] == ' ') ++begin;
    while (end > begin && s[end - 1] == ' ') --end;
    out = std::string_view(s + begin, end - begin);
    return true;
}

// The serials of the first and last day of the years 1 to 9999.
struct DateBounds {
    // Serials of 1 January of year 1 and 31 December of year 9999; a date between them goes
    // straight to CompactDate.
    int32_t earliest, latest;
};
const DateBounds& Bounds()
{
    // Built once, on the first call.
    static const DateBounds b{Date::FromYmd(1, 1, 1).serial(), Date::FromYmd(9999, 12, 31).serial()};
    return b;
}

}  // namespace

// A detail is written in place: its line is blanked at once, and each field
// goes in at the cursor at its width, with the bytes and the messages that
// RecordLine gives the same field (a blank field is only stepped over). A
// field out of the common way (a text not all ASCII, a value too wide for its
// field, a date missing or outside the years 1 to 9999) is made by its field
// routine and logged as RecordLine logs it. The messages' context ("Employee "
// and the number) is put together only for a message.
class IR8ARecords::Line {
public:
    // line_ is the IR8ARecords buffer used again for every detail, so the line Finish returns is
    // overwritten by the next one; resize blanks only bytes it adds, and memset blanks the 1,200
    // the previous line left.
    Line(IR8ARecords& records, const std::string& empNo)
        : line_(records.line_), log_(records.log_), empNo_(empNo), context_(records.context_)
    {
        line_.resize(kIr8aRecordLength + records.lineSlack_, ' ');
        begin_ = line_.data();
        std::memset(begin_, ' ', kIr8aRecordLength);
        p_ = begin_;
    }
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    // Like every writer below, it writes at the cursor without a bounds check; the slack from
    // LineSlack is the only room past the 1,200 characters.
    [[gnu::always_inline]] void Put(char c) { *p_++ = c; }
    // A text as it is but for the case (a flag's letter, a date's digits).
    [[gnu::always_inline]] void Put(std::string_view text)
    {
        // Letters are raised, so fixed texts such as the year days and kMandatoryFund go in as
        // they are.
        CopyCapitals(p_, text.data(), text.size());
        p_ += text.size();
    }
    // Skipped positions are already blank from the constructor.
    [[gnu::always_inline]] void Skip(std::size_t blanks) { p_ += blanks; }
    // Amounts of nothing.
    [[gnu::always_inline]] void Zeros(std::size_t n)
    {
        // Writes n '0' characters for amounts this record leaves at nothing.
        std::memset(p_, '0', n);
        p_ += n;
    }

    // TextField's and CodeField's bytes (a code cut is a fault).
    [[gnu::always_inline]] void Text(std::string_view value, std::size_t width, std::string_view label)
    {
        // An ASCII value is trimmed and cut to width without any log; 45 characters into 40 keep
        // the first 40, and a shorter value leaves the rest blank.
        std::string_view t;
        if (!TrimmedAscii(value, t)) return Field(TextField(value, static_cast<int>(width)), label);
        CopyCapitals(p_, t.data(), std::min(t.size(), width));
        p_ += width;
    }
    [[gnu::always_inline]] void Code(std::string_view value, std::size_t width, std::string_view label)
    {
        // Unlike Text, a trimmed code longer than width goes to CodeField, which makes the fault
        // that Field logs.
        std::string_view t;
        if (!TrimmedAscii(value, t) || t.size() > width)
            return Field(CodeField(value, static_cast<int>(width)), label);
        CopyCapitals(p_, t.data(), t.size());
        p_ += width;
    }

    // WholeAmountField's bytes of units already cut, and AmountField's in cents.
    [[gnu::always_inline]] void Whole(int64_t units, std::size_t width, std::string_view label)
    {
        // The magnitude is taken as unsigned, so even INT64_MIN gets its size without overflow.
        const uint64_t mag = units < 0 ? uint64_t(0) - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
        if (!Digits(mag, units < 0, width)) Field(WholeAmountField(units, static_cast<int>(width)), label);
    }
    [[gnu::always_inline]] void Whole(Currency c, std::size_t width, std::string_view label)
    {
        // The amount is cut to whole units by CurrencyToWhole first.
        Whole(CurrencyToWhole(c), width, label);
    }
    [[gnu::always_inline]] void Cents(Currency c, std::size_t width, std::string_view label)
    {
        // Raw values are ten-thousandths; dividing by 100 with a half-up round on the magnitude
        // gives cents, so 123,456 (12.3456) gives 1,235, written "00000001235" in 11.
        const int64_t raw = c.raw();
        const uint64_t mag = raw < 0 ? uint64_t(0) - static_cast<uint64_t>(raw) : static_cast<uint64_t>(raw);
        const uint64_t cents = mag / 100 + (mag % 100 >= 50 ? 1 : 0);
        // At least three digits ("0.00"): the field's zeros give them.
        if (width < 3 || !Digits(cents, raw < 0, width))
            Field(AmountField(AmountFormat::Cents, c, static_cast<int>(width)), label);
    }

    // DateField's bytes: "YYYYMMDD", blanks for no date.
    void Date(core::Date d, DateNeed need, std::string_view label)
    {
        // No date, when optional, stays blank; a date from year 1 to 9999 takes the first eight
        // characters of CompactDate; a required missing date or one out of range goes to
        // DateField.
        constexpr std::size_t kWidth = 8;
        const bool none = d.isNull() || d.serial() == 0;
        if (none && need == DateNeed::Optional) {
            p_ += kWidth;
        } else if (!none && d.serial() >= Bounds().earliest && d.serial() <= Bounds().latest) {
            char buf[16];
            std::memcpy(p_, CompactDate(d, buf).data(), kWidth);
            p_ += kWidth;
        } else {
            Field(DateField(d, need), label);
        }
    }

    // A field made by its routine: its faults logged as RecordLine::Add logs them.
    void Field(const Encoded& f, std::string_view label)
    {
        // Nothing is logged without a sink; a field that is not ok logs one message, and each
        // unwritable character logs another.
        if (log_) {
            if (!f.ok()) log_(FieldFaultMessage(Context(), label, f));
            for (const std::string& ch : f.unwritable) log_(UnwritableMessage(Context(), label, ch));
        }
        // The cursor moves by the field text's own length, so a routine's text of the wrong width
        // moves every later field.
        Put(f.text);
    }

    // Ended with CR LF; a line that does not come to 1,200 characters (a year
    // text not of eight) is cut or blank-filled to them, and logged.
    const std::string& Finish()
    {
        // Example: a basis year "23" makes yearFirst_ "230101", two characters short, so a detail
        // that writes it and yearLast_ comes to 1,196 and is logged.
        const auto length = static_cast<std::size_t>(p_ - begin_);
        if (length != kIr8aRecordLength && log_)
            log_(Context() + " record length " + std::to_string(length) + " instead of " +
                 std::to_string(kIr8aRecordLength));
        // Short, the rest of the line is still blank: nothing was written past the cursor.
        line_[kIr8aRecordLength] = '\r';
        // CR and LF always go at 1,200 and 1,201, and the resize then drops anything written past
        // them.
        line_[kIr8aRecordLength + 1] = '\n';
        line_.resize(kIr8aRecordLength + 2);
        return line_;
    }

private:
    // The digits of v right-justified in zeros to width, the last overpunched
    // when negative (also where v is nothing); false, writing nothing, when
    // they do not fit.
    [[gnu::always_inline]] bool Digits(uint64_t v, bool negative, std::size_t width)
    {
        // Example: 1,234 at width 5 is below 100,000 and becomes "01234"; 100,000 at width 5
        // returns false and writes nothing.
        char* const end = p_ + width;
        if (v >= Tens(width)) return false;
        // The field's zeros at once (its width is known where this is
        // inlined), the digits over their end.
        std::memset(p_, '0', width);
        // Digits are written from the end backward over the zeros, so a value of zero leaves the
        // zeros alone.
        for (char* q = end; v != 0; v /= 10) *--q = static_cast<char>('0' + v % 10);
        if (negative) end[-1] = OverpunchDigit(end[-1]);
        p_ = end;
        return true;
    }
    // Ten to the width: the first value too wide for it.
    static uint64_t Tens(std::size_t width)
    {
        // Powers of ten 10^0 to 10^19; any width of 20 or more gives UINT64_MAX, which every value
        // but that one is below.
        static constexpr uint64_t kTens[] = {
            1ULL, 10ULL, 100ULL, 1000ULL, 10000ULL, 100000ULL, 1000000ULL, 10000000ULL, 100000000ULL,
            1000000000ULL, 10000000000ULL, 100000000000ULL, 1000000000000ULL, 10000000000000ULL,
            100000000000000ULL, 1000000000000000ULL, 10000000000000000ULL, 100000000000000000ULL,
            1000000000000000000ULL, 10000000000000000000ULL};
        return width < std::size(kTens) ? kTens[width] : UINT64_MAX;
    }
    const std::string& Context()
    {
        // The context text is built only when a message is about to be logged, never for a field
        // that is fine.
        context_.assign("Employee ").append(empNo_);
        return context_;
    }

    // References into the IR8ARecords, kept for the line's life; begin_ and p_ point into line_,
    // which is not resized again until Finish.
    std::string& line_;
    const ErrorSink& log_;
    const std::string& empNo_;
    std::string& context_;
    char* begin_;
    char* p_;
};


// The year texts are made by adding "0101" and "1231" to the basis year and the year before; their
// lengths set the slack the lines need.
IR8ARecords::IR8ARecords(const YearParameters& p, RecordLookups& lookups, db::Table& nationalities,
                         db::Table& supplementNationalities, ErrorSink log)
    : p_(p),
      lookups_(lookups),
      nationalities_(nationalities),
      supplementNationalities_(supplementNationalities),
      log_(std::move(log)),
      claimCodes_{CodeCategory(nationalities, "NAT", "N1CLAIM"), CodeCategory(supplementNationalities, "NAT", "N1CLAIM")},
      yearFirst_(p.basisYear + "0101"),
      yearLast_(p.basisYear + "1231"),
      prevFirst_(p.prevYearText + "0101"),
      prevLast_(p.prevYearText + "1231")
{
    // The slack must be set before any Line is made, because each Line sizes line_ with it.
    lineSlack_ = LineSlack(yearFirst_, yearLast_, prevFirst_, prevLast_);
    // The year's days by serial, when the basis year is a year of four digits.
    const std::string& y = p.basisYear;
    // Only a basis year of four digits gives day serials; with any other, InYear always compares
    // texts.
    if (y.size() == 4 && std::all_of(y.begin(), y.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        const int year = std::stoi(y);
        const Date first = Date::FromYmd(year, 1, 1), last = Date::FromYmd(year, 12, 31);
        const Date earliest = Date::FromYmd(1, 1, 1), latest = Date::FromYmd(9999, 12, 31);
        // Serials are kept only when all four dates are valid; otherwise yearDays_ stays empty.
        if (first && last && earliest && latest)
            yearDays_ = {first.serial(), last.serial(), earliest.serial(), latest.serial()};
    }
}

// Shares the lookups, tables and year texts; readAhead_ copies shared.readAheadDone_ as it is now,
// so a ReadAhead on shared after this point does not change how this object looks things up.
IR8ARecords::IR8ARecords(IR8ARecords& shared, ErrorSink log)
    : p_(shared.p_),
      lookups_(shared.lookups_),
      nationalities_(shared.nationalities_),
      supplementNationalities_(shared.supplementNationalities_),
      log_(std::move(log)),
      claimCodes_{CodeCategory(nationalities_, "NAT", "N1CLAIM"), CodeCategory(supplementNationalities_, "NAT", "N1CLAIM")},
      lineSlack_(shared.lineSlack_),
      yearFirst_(shared.yearFirst_),
      yearLast_(shared.yearLast_),
      prevFirst_(shared.prevFirst_),
      prevLast_(shared.prevLast_),
      yearDays_(shared.yearDays_),
      shared_(&shared),
      readAhead_(shared.readAheadDone_)
{
}

// Example: occupations "A", "B", "A" read A and B once each; the claims cached are those of
// nationalities_ only, in claims_[0].
void IR8ARecords::ReadAhead(const std::vector<const EmployeeFacts*>& employees)
{
    // Each code once: the employees share a few occupations and nationalities,
    // and a code looked up again finds what its first look-up read. A code is
    // new when it takes the next number (found again by a cheap hash of its
    // few bytes, where a set of views cost a node and a library hash each).
    computation::TextIds occupations, nationals;
    for (const EmployeeFacts* e : employees) {
        if (const std::size_t known = occupations.size(); occupations.Id(e->occupation) == known)
            lookups_.ReadOccupation(e->occupation);
        if (const std::size_t known = nationals.size(); nationals.Id(e->nationalCode) == known)
            Claim(nationalities_, e->nationalCode);
    }
    // The merged hires and refund records are read once here for every employee, so the Found*
    // calls later only search what was read.
    lookups_.ReadMergedHires();
    lookups_.ReadRefundRecords();
    readAheadDone_ = true;
}

// Without read-ahead the occupation is read on each call, before it is searched for.
const std::string& IR8ARecords::Occupation(const std::string& empNo, const std::string& code)
{
    if (!readAhead_) lookups_.ReadOccupation(code);
    return lookups_.FoundOccupationDesc(empNo, code, log_);
}

// Without read-ahead the merged hires are read on each call, before the employee's date is
// searched for.
Date IR8ARecords::MergedHiredDate(const std::string& empNo, Date hired)
{
    if (!readAhead_) lookups_.ReadMergedHires();
    return lookups_.FoundMergedHiredDate(empNo, hired);
}

// Without read-ahead the refund records are read on each call, before the employee is searched
// for.
bool IR8ARecords::RefundRecord(const std::string& empNo)
{
    if (!readAhead_) lookups_.ReadRefundRecords();
    return lookups_.FoundRefundRecord(empNo);
}

// Example for 2023: 15 June 2023 lies between the serials and is true; 31 December 2022 is in the
// years 1 to 9999 and is false at once; only dates outside those years are compared as "YYYYMMDD"
// text.
bool IR8ARecords::InYear(Date d) const
{
    if (!Set(d)) return false;
    // A day of the years 1 to 9999 is compared by its serial: its "YYYYMMDD"
    // orders as the days do. Others as text, as ever.
    if (yearDays_) {
        const int32_t day = d.serial();
        if (day >= yearDays_->first && day <= yearDays_->last) return true;
        if (day >= yearDays_->earliest && day <= yearDays_->latest) return false;
    }
    char buf[16];
    const std::string_view t = CompactDate(d, buf);
    return t >= yearFirst_ && t <= yearLast_;
}

std::string IR8ARecords::Header() const { return HeaderLine(false); }
std::string IR8ARecords::SupplementHeader() const { return HeaderLine(true); }

// The fields go in a fixed order; the supplement writes the year before and its company type as
// given, and leaves the email blank.
std::string IR8ARecords::HeaderLine(bool supplement) const
{
    RecordLine line(log_, "");
    line.Add("0");
    if (supplement) {
        line.Add(TextField(p_.companyType, 1), "Company type");
    } else {
        const std::string& t = p_.companyType;
        // Outside the supplement, a company type other than 1, 4, 5, 6 or 9 is logged and written
        // as "9".
        const bool known = t == "1" || t == "4" || t == "5" || t == "6" || t == "9";
        if (!known) log_("Undefined Company Type!");
        line.Add(known ? t : "9");
    }
    line.Add(TextField(supplement ? p_.prevYearText : p_.basisYear, 4), "Basis year");
    line.Add("08");
    if (!supplement && Blank(p_.payerIdType))
        log_("Payer ID Type cannot be blank ! Please select Payer ID Type in Parameter Setup. ");
    line.Add(TextField(p_.payerIdType, 1), "Payer ID type");
    line.Add(PayerIdField(p_.coReg), kPayerIdLabel);
    if (Blank(p_.authorisedPerson))
        log_("Authorised person cannot be blank ! Please specify authorised person in Parameter Setup. ");
    line.Add(TextField(p_.authorisedPerson, 30), "Authorised person");
    line.Add(TextField(p_.designation, 30), "Designation");
    if (!supplement && Blank(p_.companyName))
        log_("Company name cannot be blank!. Please specify company in Parameter Setup. ");
    line.Add(TextField(p_.companyName, 60), "Company name");
    line.Add(TextField(p_.telNo, 20), "Telephone");
    line.Add(supplement ? Plain(BlankField(60)) : TextField(p_.emailAddr, 60), "Email");
    // Batch "O" is kept; any other batch is written as "A".
    line.Add(p_.batch == "O" ? "O" : "A");
    line.Add(DateField(p_.today, DateNeed::Required), "Date of the file");
    line.Add(BlankField(30));
    line.Add(TextField("IR8A", 10), "File type");
    line.Add(BlankField(930));
    return line.Finish(kIr8aRecordLength);
}

// The indicator is F for foreign, C when an address holds any text, N otherwise; the 56 skipped
// positions are fields this record leaves blank.
void IR8ARecords::AddAddress(Line& line, const EmployeeFacts& e, const std::string& msgNo) const
{
    const bool foreign = TrimmedIs(e.isEaOld, 'F');
    const bool hasAddress = AnyAddress(e.addr1, e.addr2, e.addr3);
    line.Put(foreign ? 'F' : hasAddress ? 'C' : 'N');
    line.Skip(10 + 32 + 3 + 5 + 6);
    constexpr std::size_t kLine = 30;
    // Plain ASCII is wrapped straight into the line; any other byte sends all three parts through
    // the file code page first.
    if (core::IsAscii(e.addr1) && core::IsAscii(e.addr2) && core::IsAscii(e.addr3)) {
        // Plain ASCII is its own code page text but for the case.
        std::size_t lines = 0;
        ForEachAddressLine(e.addr1, e.addr2, e.addr3, [&](std::string_view l) {
            line.Put(l);
            line.Skip(kLine - l.size());
            ++lines;
        });
        // Each missing line leaves 30 blanks: one address line skips 60.
        line.Skip(kLine * (3 - lines));
    } else {
        // Wrapped in the file's characters, so that a line of 30 counts characters.
        std::vector<std::string> unwritable;
        const auto lines = WrapAddress(ToFileCodePage(e.addr1, &unwritable), ToFileCodePage(e.addr2, &unwritable),
                                       ToFileCodePage(e.addr3, &unwritable));
        for (const std::string& l : lines) {
            Encoded f = Plain(PadRightCut(l, kLine, ' '));
            f.unwritable = std::exchange(unwritable, {});  // logged once, with the first line
            line.Field(f, "Address");
        }
    }
    // The postal code is written only for an address that is not foreign and has a code; otherwise
    // the six positions stay blank.
    if (!foreign && !e.postalCode.empty()) line.Text(e.postalCode, 6, "Postal code");
    else line.Skip(6);
    if (!foreign && hasAddress) {
        // The checks apply only to a local address with text: an empty code or "000000" gives ERR
        // 1000, and a trimmed length other than six gives the length message.
        if (e.postalCode.empty() || e.postalCode == "000000")
            log_("ERR 1000. Employee No " + msgNo + " Invalid Postal code!");
        else if (TrimBlanks(e.postalCode).size() != 6)
            log_("Employee No " + msgNo + " Postal code must be 6 digits lengths!");
    }
}

// The table picks the cache: 0 for nationalities_, 1 for any other; nullopt means the code was not
// found, and an empty text means it has no IRAS code.
const std::optional<std::string>& IR8ARecords::Claim(db::Table& codes, const std::string& nationalCode) const
{
    const std::size_t table = &codes == &nationalities_ ? 0 : 1;
    // A copy made before read-ahead passes every claim to the shared object, which caches it
    // there.
    if (shared_ && !readAhead_) return shared_->Claim(codes, nationalCode);
    if (shared_) {
        const auto& read = shared_->claims_[table];
        const auto found = read.find(std::string_view(nationalCode));
        // After read-ahead, a copy only reads the shared cache and throws for a code it does not
        // hold.
        if (found == read.end()) throw std::logic_error("The nationality code was not read ahead: " + nationalCode);
        return found->second;
    }
    auto& claims = claims_[table];
    auto it = claims.find(std::string_view(nationalCode));
    // Each code is looked up in its category once; the reference returned stays good because
    // unordered_map entries do not move when others are added.
    if (it == claims.end()) it = claims.emplace(nationalCode, claimCodes_[table].Find(nationalCode)).first;
    return it->second;
}

// Only a foreign address writes a country; otherwise the three positions stay blank.
void IR8ARecords::AddCountry(Line& line, const EmployeeFacts& e) const
{
    if (!TrimmedIs(e.isEaOld, 'F')) {
        line.Skip(3);
        return;
    }
    const auto& claim = Claim(nationalities_, e.nationalCode);
    if (!claim) log_("Employee No " + e.empNo + "  Invalid Country Code!");
    else if (claim->empty()) log_("Employee # " + e.empNo + " blank IRAS Country ID : " + e.nationalCode);
    // With no claim the code is empty, which Code writes as three blanks.
    line.Code(claim ? std::string_view(*claim) : std::string_view(), 3, "Country");
}

void IR8ARecords::AddSexAndBirth(Line& line, const EmployeeFacts& e) const
{
    if (Blank(e.sex)) log_("Employee No " + e.empNo + " Sex cannot be blank !");
    line.Text(e.sex, 1, "Sex");
    line.Date(e.dob, DateNeed::Required, "DOB");
}

// Fields go in record order, each Skip leaving blanks for a field this record does not use; the
// text returned is the shared buffer that the next line overwrites.
const std::string& IR8ARecords::Detail(const EmployeeFacts& e, const WorkRow& w, const AdditionalRecord& x,
                                       RecordTotals& totals)
{
    const std::string& no = e.empNo;
    Line line(*this, no);
    ++totals.details;
    char date[16];

    line.Put('1');
    const PayeeIdChoice id = ChoosePayeeId(e);
    // With the income tax number chosen, a number not starting F or G (after blanks) is logged but
    // still written.
    if (id.type == '2' && Upper1(e.incomeTaxAcNo) != 'F' && Upper1(e.incomeTaxAcNo) != 'G')
        log_("Invalid Fin Number# Employee ID: " + no);
    if (id.type == '4') {
        const std::string& wp = e.empPassAcNo;
        // A work permit number must have a blank as its second character.
        if (wp.size() < 2 || wp[1] != ' ') log_("Invalid WP Number# Employee ID: " + no);
    }
    if (id.type == ' ') log_("Employee " + no + " NRIC/Fin/Work Permit#/Passport# cannot be blank!");
    line.Put(id.type);
    line.Code(id.number, 12, "NRIC/FIN");

    if (Blank(e.name)) log_("Employee " + no + " Name cannot be blank !");
    line.Text(e.name, 40, "Name");
    line.Skip(40);

    AddAddress(line, e, no);
    AddCountry(line, e);
    // A PR under fund levy with no category writes nationality "300" without a claim.
    if (e.fundLevy == "PR" && e.category.empty()) {
        line.Put("300");
    } else {
        const auto& claim = Claim(nationalities_, e.nationalCode);
        if (!claim) log_("Employee No " + no + "  Invalid Nationality Code!");
        else if (claim->empty()) log_("Employee # " + no + " blank IRAS national_code ID : " + e.nationalCode);
        line.Code(claim ? std::string_view(*claim) : std::string_view(), 3, "Nationality");
    }
    AddSexAndBirth(line, e);

    // Each of the four amounts is cut to whole units before adding; the same sum goes to
    // kTotalAmount below.
    const int64_t amount = CurrencyToWhole(w.grossWage) + CurrencyToWhole(w.bonus) + CurrencyToWhole(w.total) +
                           CurrencyToWhole(w.directorFee);
    line.Whole(amount, 9, "Amount");
    const Date merged = MergedHiredDate(no, e.hired);
    // The period starts on the merged hire date when that falls in the year, else on the first day
    // of the year.
    line.Put(InYear(merged) ? CompactDate(merged, date) : std::string_view(yearFirst_));
    line.Put(yearLast_);
    line.Whole(w.mosq, 5, "MBF");
    line.Whole(w.fundAmt, 5, "Donation");
    line.Whole(w.cpfEe, 7, "CPF");
    line.Whole(x.lifeInsurance, 5, "Insurance");
    line.Whole(w.grossWage, 9, "Salary");
    line.Whole(w.bonus, 9, "Bonus");
    line.Whole(w.directorFee, 9, "Director fee");
    line.Whole(w.total, 9, "Others");
    line.Whole(w.profitBefore2003, 9, "Share option gains S10(1)(g)");
    line.Whole(x.exemptIncome, 9, "Exempt income");
    line.Whole(x.incBorneEr, 9, "Income with tax borne by employer");
    line.Whole(x.incBorneEe, 9, "Tax borne by employee");

    line.Put(Flag(!w.valueInKind.isZero()));
    line.Text(x.s45, 1, "Section 45");
    if (!x.incomeTax.empty())
        line.Put(x.incomeTax == "F" || x.incomeTax == "P" || x.incomeTax == "H" ? std::string_view(x.incomeTax) : "N");
    else
        line.Put(p_.incomeTax == "T" ? "F" : "N");
    const Currency g1 = w.gratuity[0], g2 = w.gratuity[1], g3 = w.gratuity[2], g4 = w.gratuity[3],
                   g5 = w.gratuity[4];
    // Gratuities 1, 3, 4 and 5 set the gratuity flag; gratuity 2 is the compensation written
    // apart.
    line.Put(Flag(!(g1 + g3 + g5 + g4).isZero()));
    if (!g2.isZero()) {
        if (x.empCode.empty()) log_("ERR 1000 Employee # " + no + " Unable to locate BenefitInKind Record.");
        if (x.retrenchApproved == "Y" && !Set(x.retrenchApprDate))
            log_("Employee # " + no +
                 " Approval date from IRAS, must not be blank if compensation/retrenchment is not blank");
    }
    // The compensation flag needs a positive amount; the approval flag below, when no text is
    // given, needs any nonzero one.
    line.Put(Flag(g2.raw() > 0));
    if (!x.retrenchApproved.empty()) line.Text(x.retrenchApproved, 1, "Compensation approval");
    else line.Put(Flag(!g2.isZero()));
    line.Date(x.retrenchApprDate, DateNeed::Optional, "Date of approval");
    // Y only for a merged hire before 1969 with termination in the year.
    line.Put(Flag(Before1969(merged) && InYear(e.terminated)));
    // Y for any CPF variance or a refund record for the employee.
    line.Put(Flag(!w.variance.isZero() || RefundRecord(no)));
    line.Text(x.exemptInd, 1, "Exempt indicator");
    line.Skip(1);

    const bool commission = !w.commission.isZero();
    // The commission amount is written even at zero; the period and indicator follow only for a
    // nonzero one.
    line.Cents(w.commission, 11, "Gross commission");
    if (commission) {
        line.Field(PeriodFirstDayField(p_.commPeriod1), "Commission period from");
        line.Field(PeriodLastDayField(p_.commPeriod2), "Commission period to");
        if (Blank(p_.commPayment)) log_("Invalid blank commission indicator!");
        line.Text(p_.commPayment, 1, "Commission indicator");
    } else {
        line.Skip(8 + 8 + 1);
    }
    line.Cents(w.pension, 11, "Pension");
    line.Cents(w.trans, 11, "Transport allowance");
    line.Cents(w.enter, 11, "Entertainment allowance");
    line.Cents(w.other, 11, "Other allowances");
    line.Cents(g1 + g3 + g4 + g5, 11, "Gratuity");
    line.Cents(g2, 11, "Compensation");
    line.Cents(x.accrued1, 11, "Retirement benefits to 1992");
    line.Cents(x.accrued2, 11, "Retirement benefits from 1993");
    line.Cents(x.fundPaidEmployer, 11, "Contributions to funds outside Singapore");
    line.Cents(w.variance, 11, "Excess CPF");
    // Share option gains are cut to whole units, then written in cents, so their last two digits
    // are "00".
    line.Cents(Currency::FromWhole(CurrencyToWhole(w.profit)), 11, "Share option gains S10(1)(b)");
    line.Cents(w.valueInKind, 11, "Benefits in kind");
    line.Whole(x.overseaContEe, 7, "Overseas voluntary CPF");
    line.Text(Occupation(no, e.occupation), 30, "Occupation");

    // Commencement is written only when the merged hire is in the year, or before 1969 with
    // termination in the year; otherwise it stays blank.
    Date commencement;
    if (Before1969(merged) && InYear(e.terminated)) commencement = merged;
    else if (InYear(merged)) commencement = merged;
    line.Date(commencement, DateNeed::Optional, "Date of commencement");
    if (InYear(e.terminated)) line.Put(CompactDate(e.terminated, date));
    else line.Skip(8);
    // A positive bonus needs its declaration date, and a missing one is logged through DateField.
    if (w.bonus.raw() > 0) line.Date(p_.bonusDeclared1998, DateNeed::Required, "Date of declaration of bonus");
    else line.Skip(8);
    if (w.directorFee.raw() > 0)
        line.Date(p_.directorApproval, DateNeed::Required, "Date of approval of director's fee");
    else
        line.Skip(8);
    line.Text(x.retireName, 60, "Retirement fund");
    line.Put(kMandatoryFund);
    line.Skip(60 - kMandatoryFund.size());
    line.Put(BankIndicator(e.bankId));
    // 451 blanks end the record's fields.
    line.Skip(8 + 393 + 50);

    // Twelve running sums; Trailer writes them in the order of totals.sums.
    auto& s = totals.sums;
    s[kTotalAmount] += amount;
    s[kTotalSalary] += CurrencyToWhole(w.grossWage);
    s[kTotalBonus] += CurrencyToWhole(w.bonus);
    s[kTotalDirectorFee] += CurrencyToWhole(w.directorFee);
    s[kTotalOthers] += CurrencyToWhole(w.total);
    s[kTotalExempt] += CurrencyToWhole(x.exemptIncome);
    s[kTotalBorneByEmployer] += CurrencyToWhole(x.incBorneEr);
    s[kTotalBorneByEmployee] += CurrencyToWhole(x.incBorneEe);
    s[kTotalDonation] += CurrencyToWhole(w.fundAmt);
    s[kTotalCpf] += CurrencyToWhole(w.cpfEe);
    s[kTotalInsurance] += CurrencyToWhole(x.lifeInsurance);
    s[kTotalMbf] += CurrencyToWhole(w.mosq);
    return line.Finish();
}

// The layout of Detail for the year before: the period is that year, amounts this record does not
// carry are zeros, and fewer checks are logged.
const std::string& IR8ARecords::SupplementDetail(const EmployeeFacts& e, const WorkRow& w,
                                                 const AdditionalRecord& x, RecordTotals& totals)
{
    const std::string& no = e.empNo;
    Line line(*this, no);
    ++totals.details;
    char date[16];

    line.Put('1');
    const PayeeIdChoice id = ChoosePayeeId(e);
    if (id.type == ' ')
        log_("NRIC, FIN/Income Tax No, Employment Pass & Passport Number is empty. Employee ID: " + no);
    line.Put(id.type);
    line.Code(id.number, 12, "NRIC/FIN");

    if (Blank(e.name)) log_("Employee Name# empty. Employee ID: " + no);
    line.Text(e.name, 40, "Name");
    line.Skip(40);

    AddAddress(line, e, no);
    AddCountry(line, e);
    const auto& claim = Claim(supplementNationalities_, e.nationalCode);
    if (claim && claim->empty()) log_("Employee # " + no + " blank IRAS national_code ID : " + e.nationalCode);
    // With no claim in the supplement table the nationality is written as "999", with no message.
    if (claim) line.Code(*claim, 3, "Nationality");
    else line.Put("999");
    AddSexAndBirth(line, e);

    const int64_t amount = CurrencyToWhole(w.grossWage) + CurrencyToWhole(w.bonus) + CurrencyToWhole(w.total) +
                           CurrencyToWhole(w.directorFee);
    line.Whole(amount, 9, "Amount");
    line.Put(prevFirst_);
    line.Put(prevLast_);
    line.Zeros(5 + 5);
    line.Whole(w.cpfEe, 7, "CPF");
    line.Zeros(5);
    line.Whole(w.grossWage, 9, "Salary");
    line.Whole(w.bonus, 9, "Bonus");
    line.Whole(w.directorFee, 9, "Director fee");
    line.Whole(w.total, 9, "Others");
    line.Zeros(4 * 9);

    line.Put(Flag(!w.valueInKind.isZero()));
    line.Text(x.s45, 1, "Section 45");
    // The income tax flag comes from the parameters alone.
    line.Put(p_.incomeTax == "T" ? "F" : "N");
    const Currency g1 = w.gratuity[0], g2 = w.gratuity[1], g3 = w.gratuity[2], g4 = w.gratuity[3],
                   g5 = w.gratuity[4];
    line.Put(Flag(!(g1 + g3 + g5 + g4).isZero()));
    line.Put(Flag(!g2.isZero()));
    if (!x.retrenchApproved.empty()) line.Text(x.retrenchApproved, 1, "Compensation approval");
    else line.Put(g2.isZero() ? " " : "N");
    line.Date(x.retrenchApprDate, DateNeed::Optional, "Date of approval");
    // Three flags are always N here.
    line.Put("NNN");
    line.Skip(1);

    const bool commission = !w.commission.isZero();
    line.Cents(w.commission, 11, "Gross commission");
    if (commission) {
        // With a nonzero commission, its period is the whole of the year before.
        line.Put(prevFirst_);
        line.Put(prevLast_);
        line.Text(p_.commPayment, 1, "Commission indicator");
    } else {
        line.Skip(8 + 8 + 1);
    }
    line.Zeros(11);
    line.Cents(w.trans, 11, "Transport allowance");
    line.Cents(w.enter, 11, "Entertainment allowance");
    line.Cents(w.other, 11, "Other allowances");
    line.Cents(g1 + g3 + g4 + g5, 11, "Gratuity");
    line.Cents(g2, 11, "Compensation");
    line.Zeros(5 * 11);
    line.Cents(w.valueInKind, 11, "Benefits in kind");
    line.Zeros(7);
    line.Text(Occupation(no, e.occupation), 30, "Occupation");

    const Date merged = MergedHiredDate(no, e.hired);
    // Commencement is written only when termination falls in the basis year.
    if (InYear(e.terminated)) line.Date(merged, DateNeed::Optional, "Date of commencement");
    else line.Skip(8);
    line.Skip(8);
    // A set 1997 declaration date with a nonzero bonus is written straight, with no range check;
    // otherwise the field stays blank.
    if (Set(p_.bonusDeclared1997) && !w.bonus.isZero()) line.Put(CompactDate(p_.bonusDeclared1997, date));
    else line.Skip(8);
    if (!w.directorFee.isZero())
        line.Date(p_.directorApproval, DateNeed::Required, "Date of approval of director's fee");
    else
        line.Skip(8);
    line.Text(x.retireName, 60, "Retirement fund");
    line.Put(kMandatoryFund);
    line.Skip(60 - kMandatoryFund.size());
    // The bank indicator stays blank in the supplement.
    line.Skip(1);
    line.Skip(8 + 393 + 50);

    // Only six of the sums grow here; the others keep what earlier details added.
    auto& s = totals.sums;
    s[kTotalAmount] += amount;
    s[kTotalSalary] += CurrencyToWhole(w.grossWage);
    s[kTotalBonus] += CurrencyToWhole(w.bonus);
    s[kTotalDirectorFee] += CurrencyToWhole(w.directorFee);
    s[kTotalOthers] += CurrencyToWhole(w.total);
    s[kTotalCpf] += CurrencyToWhole(w.cpfEe);
    return line.Finish();
}

// The fixed parts take 1 + 6 + 1,049 = 1,056 characters, so twelve sums of 12 fill the 1,200.
std::string IR8ARecords::Trailer(const RecordTotals& totals) const
{
    RecordLine line(log_, "Trailer");
    line.Add("2");
    line.Add(CountField(totals.details, 6), "Record count");
    for (int64_t sum : totals.sums) line.Add(WholeAmountField(sum, 12), "Total");
    line.Add(BlankField(1049));
    return line.Finish(kIr8aRecordLength);
}

}  // namespace submission
