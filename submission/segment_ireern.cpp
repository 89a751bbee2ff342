#include "submission/segment_ireern.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <utility>

#include "platform/core/text.h"
#include "shell/text_helpers.h"
#include "submission/segment_encoding.h"
#include "submission/segment_envelope.h"
#include "submission/segment_payee.h"

namespace submission::crimson {

namespace {

using core::Currency;
using core::Date;

int64_t W(Currency c) { return CurrencyToWhole(c); }
char YN(bool yes) { return yes ? 'Y' : 'N'; }

bool Before1969(Date d)
{
    static const Date k1969 = Date::FromYmd(1969, 1, 1);
    return HasDate(d) && d < k1969;
}

std::vector<std::string> SplitAt(const std::string& text, const std::vector<std::size_t>& ends)
{
    std::vector<std::string> lines;
    lines.reserve(ends.size());
    std::size_t start = 0;
    for (std::size_t end : ends) {
        lines.emplace_back(text, start, end - start);
        start = end;
    }
    return lines;
}

// The room a writer keeps for a group: an IR8A group takes about 1.8 kB (its
// NAD line alone 597 bytes); a longer one is given more.
constexpr std::size_t kGroupRoom = 2560;

// A group's amount and date lines, MOA 128 to DTM 164, in the order the
// group writes them: the same 38 lines of a fixed length in every group (the
// Supplementary file's too). They are written at once from a pattern, each
// amount "0" and each date blank, and then each value goes into its place:
// most of them are nothing, and written line by line they took about a third
// of a group's work.
constexpr char kTailAmounts[][4] = {"128", "367", "368", "67 ", "776", "369", "340", "275", "265",
                                    "341", "342", "343", "344", "345", "346", "347", "348", "349",
                                    "350", "351", "352", "366", "370", "371", "372", "373", "374"};
constexpr char kTailDates[][4] = {"329", "155", "156", "157", "158", "159", "160", "161", "162", "163", "164"};
constexpr std::size_t kTailAmountCount = std::size(kTailAmounts), kTailDateCount = std::size(kTailDates);
constexpr std::size_t kAmountWidth = 13, kDateWidth = 8;
constexpr std::size_t kAmountLine = 5 + 3 + kAmountWidth + 2, kDateLine = 5 + 3 + kDateWidth + 2;
constexpr std::size_t kTailSize = kTailAmountCount * kAmountLine + kTailDateCount * kDateLine;
// An IR8A group ends with the two FTX lines, AEV and AEW: 26 blanks and a text
// of 60 each (the Supplementary file's AEV line is shorter: written apart).
constexpr char kTailTexts[][4] = {"AEV", "AEW"};
constexpr std::size_t kTextWidth = 60, kTextLine = 5 + 3 + 26 + kTextWidth + 2;
constexpr std::size_t kTailWithTexts = kTailSize + std::size(kTailTexts) * kTextLine;

template <std::size_t N>
consteval std::size_t QualifierAt(const char (&list)[N][4], std::string_view qualifier)
{
    for (std::size_t i = 0; i < N; ++i)
        if (std::string_view(list[i], 3) == qualifier) return i;
    throw "no such line in the group's amounts and dates";
}
// Where the value of the amount (or date) line of `qualifier` begins in the pattern.
consteval std::size_t AmountAt(std::string_view qualifier)
{
    return QualifierAt(kTailAmounts, qualifier) * kAmountLine + 8;
}
consteval std::size_t DateAt(std::string_view qualifier)
{
    return kTailAmountCount * kAmountLine + QualifierAt(kTailDates, qualifier) * kDateLine + 8;
}
consteval std::size_t TextAt(std::string_view qualifier)
{
    return kTailSize + QualifierAt(kTailTexts, qualifier) * kTextLine + 8 + 26;
}

const std::array<char, kTailWithTexts>& TailPattern()
{
    static const std::array<char, kTailWithTexts> pattern = [] {
        std::array<char, kTailWithTexts> p{};
        char* at = p.data();
        for (const auto& q : kTailAmounts) {
            std::memcpy(at, "MOA  ", 5);
            std::memcpy(at + 5, q, 3);
            at[8] = '0';
            std::memset(at + 9, ' ', kAmountWidth - 1);
            std::memcpy(at + 8 + kAmountWidth, "\r\n", 2);
            at += kAmountLine;
        }
        for (const auto& q : kTailDates) {
            std::memcpy(at, "DTM  ", 5);
            std::memcpy(at + 5, q, 3);
            std::memset(at + 8, ' ', kDateWidth);
            std::memcpy(at + 8 + kDateWidth, "\r\n", 2);
            at += kDateLine;
        }
        for (const auto& q : kTailTexts) {
            std::memcpy(at, "FTX  ", 5);
            std::memcpy(at + 5, q, 3);
            std::memset(at + 8, ' ', 26 + kTextWidth);
            std::memcpy(at + 8 + 26 + kTextWidth, "\r\n", 2);
            at += kTextLine;
        }
        return p;
    }();
    return pattern;
}

// The pieces below run some sixty times a group: kept inline, so that a
// literal's or a fixed width's copy is a few moves rather than a call.
#define SEGMENT_INLINE [[gnu::always_inline]] inline

SEGMENT_INLINE char* Copy(char* p, std::string_view s)
{
    if (!s.empty()) std::memcpy(p, s.data(), s.size());
    return p + s.size();
}

SEGMENT_INLINE char* Blanks(char* p, std::size_t n)
{
    std::memset(p, ' ', n);
    return p + n;
}

// `value` cut to or filled out to `width`, as it is: digits, blanks and
// texts already in capitals.
SEGMENT_INLINE char* Plain(char* p, std::string_view value, std::size_t width)
{
    const std::size_t kept = std::min(value.size(), width);
    return Blanks(Copy(p, value.substr(0, kept)), width - kept);
}

// `value` cut to or filled out to `width`, its letters in capitals, as the
// file takes every value. A short field is done byte by byte in place.
SEGMENT_INLINE char* Field(char* p, std::string_view value, std::size_t width)
{
    const std::size_t kept = std::min(value.size(), width);
    if (width <= 16) {
        for (std::size_t i = 0; i < kept; ++i) {
            const char c = value[i];
            p[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
        }
        for (std::size_t i = kept; i < width; ++i) p[i] = ' ';
        return p + width;
    }
    Copy(p, value.substr(0, kept));
    shell::UpperCaseLetters(p, kept);
    return Blanks(p + kept, width - kept);
}

}  // namespace

// One group as it is built: its lines are written one after the other into
// the writer's room for a group (no line or field takes a text of its own)
// and go to the text in one piece when the group is done. Every finding is
// logged through the writer's sink in the order of the lines.
struct IreernWriter::Group {
    const ErrorSink& log;
    const std::string& empNo;
    std::string& out;
    std::vector<std::size_t>* ends;  // where each line ends in `out`, when asked
    std::string& room;               // the group's lines, from its start to `next`
    char* next;
    char* last;  // the room's end
    char* tail = nullptr;      // the amount and date lines' pattern, while it is filled
    std::size_t tailSize = 0;
    std::string_view context;  // "Employee " + number: the field messages' prefix
    char shortContext[48];
    std::string longContext;

    Group(const ErrorSink& sink, const std::string& number, std::string& text, std::vector<std::size_t>* lineEnds,
          std::string& groupRoom)
        : log(sink), empNo(number), out(text), ends(lineEnds), room(groupRoom)
    {
        constexpr std::string_view kPrefix = "Employee ";
        if (kPrefix.size() + number.size() <= sizeof shortContext) {
            Copy(Copy(shortContext, kPrefix), number);
            context = std::string_view(shortContext, kPrefix.size() + number.size());
        } else {
            longContext = std::string(kPrefix) + number;
            context = longContext;
        }
        if (room.size() < kGroupRoom) room.resize(kGroupRoom);
        next = room.data();
        last = next + room.size();
    }
    Group(const Group&) = delete;
    Group& operator=(const Group&) = delete;

    std::size_t Written() const { return static_cast<std::size_t>(next - room.data()); }
    // The group's lines to the text.
    void Close() { out.append(room.data(), Written()); }

    void Note(const std::string& text) const
    {
        if (log) log(text);
    }
    // Where a line of at most `n` bytes (its CR LF included) is written.
    SEGMENT_INLINE char* Room(std::size_t n)
    {
        if (static_cast<std::size_t>(last - next) < n) Grow(n);
        return next;
    }
    void Grow(std::size_t n)
    {
        const std::size_t written = Written();
        room.resize(written + std::max(n, kGroupRoom));
        next = room.data() + written;
        last = room.data() + room.size();
    }
    // The line written up to `end` (with room for CR LF), ended and kept.
    SEGMENT_INLINE void Done(char* end)
    {
        end[0] = '\r';
        end[1] = '\n';
        next = end + 2;
        if (ends) ends->push_back(out.size() + Written());
    }
    // A stored text in the file's letters, cut to or filled out to `width`;
    // what it cannot carry is logged with `label`. Plain ASCII only needs
    // its capitals, which Field puts in on the way.
    char* Text(char* p, std::string_view value, std::size_t width, std::string_view label) const
    {
        if (core::IsAscii(value)) return Field(p, value, width);
        return Field(p, FileText(value, context, label, log), width);
    }

    // "RFF  ", the qualifier (three or four capitals) and `value` cut to or
    // filled out to `width`.
    template <std::size_t N>
    void Rff(const char (&qualifier)[N], std::string_view value, std::size_t width)
    {
        static_assert(N == 4 || N == 5);
        char* p = Room(5 + (N - 1) + width + 2);
        std::memcpy(p, "RFF  ", 5);
        std::memcpy(p + 5, qualifier, N - 1);
        Done(Field(p + 5 + (N - 1), value, width));
    }
    // The six characters of a line whose content is fixed.
    void Rff(const char (&content)[7])
    {
        char* p = Room(5 + 6 + 2);
        std::memcpy(p, "RFF  ", 5);
        std::memcpy(p + 5, content, 6);
        Done(p + 11);
    }
    void Rff(std::string_view content)
    {
        char* p = Room(5 + content.size() + 2);
        std::memcpy(p, "RFF  ", 5);
        Done(Field(p + 5, content, content.size()));
    }
    // A line of one capital (or digit): the qualifier, the letter and two blanks.
    void Flag(const char (&qualifier)[4], char letter)
    {
        char* p = Room(5 + 3 + 3 + 2);
        std::memcpy(p, "RFF  ", 5);
        std::memcpy(p + 5, qualifier, 3);
        p[8] = letter;
        p[9] = p[10] = ' ';
        Done(p + 11);
    }
    // The value as it is, then two blanks.
    void RffTwoBlanks(const char (&qualifier)[4], std::string_view value) { Rff(qualifier, value, value.size() + 2); }
    // The amount and date lines (and with `texts` the FTX lines after them),
    // written at once from their pattern; the values then go into their
    // places (Amount, Day...) until EndTail.
    void BeginTail(bool texts)
    {
        tailSize = texts ? kTailWithTexts : kTailSize;
        tail = Room(tailSize);
        std::memcpy(tail, TailPattern().data(), tailSize);
    }
    void EndTail()
    {
        if (ends) {
            const std::size_t at = out.size() + Written();
            for (std::size_t i = 1; i <= kTailAmountCount; ++i) ends->push_back(at + i * kAmountLine);
            for (std::size_t i = 1; i <= kTailDateCount; ++i)
                ends->push_back(at + kTailAmountCount * kAmountLine + i * kDateLine);
            for (std::size_t end = kTailSize + kTextLine; end <= tailSize; end += kTextLine) ends->push_back(at + end);
        }
        next = tail + tailSize;
    }
    // The amount of the line whose value begins at `at` of the tail, filled
    // out to 13 (the pattern's "0" when nothing); one too wide is logged and cut.
    void Amount(std::size_t at, int64_t amount)
    {
        char* field = tail + at;
        if (amount == 0) return;
        if (amount > 0 && amount <= 9) field[0] = static_cast<char>('0' + amount);
        else if (std::to_chars(field, field + kAmountWidth, amount).ec != std::errc{})
            TooWide(field, kTailAmounts[(at - 8) / kAmountLine], amount);
    }
    // An amount wider than its field: logged, and its first 13 characters written.
    void TooWide(char* field, const char (&qualifier)[4], int64_t amount)
    {
        char digits[24];
        const char* const end = std::to_chars(digits, digits + sizeof digits, amount).ptr;
        const std::string_view text(digits, static_cast<std::size_t>(end - digits));
        Copy(field, AmountField(text, 13, context, "MOA " + std::string(qualifier), log));
    }
    // A date line's value: its text as it is (digits), or the date's eight
    // characters; no date leaves the pattern's blanks.
    void Day(std::size_t at, std::string_view date) { Plain(tail + at, date, kDateWidth); }
    void Day(std::size_t at, core::Date d)
    {
        if (!HasDate(d)) return;
        char buf[16];
        const std::string_view text = CompactDate(d, buf);
        if (text.size() == kDateWidth) std::memcpy(tail + at, text.data(), kDateWidth);  // a move, not a call
        else Plain(tail + at, text, kDateWidth);
    }
    // A date the line must carry: a blank one is logged (and left blank).
    void RequiredDay(std::size_t at, core::Date d, const char* label)
    {
        if (!HasDate(d)) Note(std::string(context) + " " + label + " cannot be blank!");
        Day(at, d);
    }
    // An FTX line's text in 60: a stored text in the file's letters (what it
    // cannot carry logged with `label`), or one in capitals already.
    void TailText(std::size_t at, std::string_view text, std::string_view label) { Text(tail + at, text, kTextWidth, label); }
    void TailPlain(std::size_t at, std::string_view text) { Plain(tail + at, text, kTextWidth); }
    // A period's first or last day; a period that is no period is logged and left blank.
    void PeriodDay(std::size_t at, const Encoded& day, const char* label)
    {
        if (!day.ok()) Note(FieldFaultMessage(context, label, day));
        else Field(tail + at, day.text, kDateWidth);
    }
    // An FTX line: the qualifier, 26 blanks and a text in capitals already, or none.
    void FtxPlain(const char (&qualifier)[4], std::string_view text = {}) { Done(Plain(FtxStart(qualifier), text, 60)); }
    SEGMENT_INLINE char* FtxStart(const char (&qualifier)[4])
    {
        char* p = Room(5 + 3 + 26 + 60 + 2);
        std::memcpy(p, "FTX  ", 5);
        std::memcpy(p + 5, qualifier, 3);
        return Blanks(p + 8, 26);
    }
};

#undef SEGMENT_INLINE

namespace {

// A text of the parameters as the lines write it, in capitals once for all groups.
std::string Capitals(std::string text)
{
    shell::UpperCaseLetters(text.data(), text.size());
    return text;
}

}  // namespace

IreernWriter::IreernWriter(IreernParameters p, ErrorSink log) : IreernWriter(std::move(p), std::move(log), 0) {}

IreernWriter::IreernWriter(IreernParameters p, ErrorSink log, int counted)
    : p_(std::move(p)),
      log_(std::move(log)),
      count_(counted),
      yearFirst_(Capitals(p_.basisYear + "0101")),
      yearLast_(Capitals(p_.basisYear + "1231")),
      prevFirst_(Capitals(p_.prevYear + "0101")),
      prevLast_(Capitals(p_.prevYear + "1231")),
      fundName_(Capitals(p_.fundName))
{
}

void IreernWriter::Absorb(const IreernWriter& part)
{
    count_ = part.count_;
    for (int i = 0; i < kIreernTotals; ++i) totals_[i] += part.totals_[i];
}

void IreernWriter::Identity(Group& g, const IreernEmployeeRef& e, bool supplement)
{
    const EmployeeFacts& f = e.facts;
    const WorkRow& w = e.work;
    const AdditionalRecord& x = e.extra;

    {
        char digits[16];
        const char* const written = std::to_chars(digits, digits + sizeof digits, count_).ptr;
        char* p = g.Room(5 + 4 + 2);
        p = Copy(p, "LIN  ");
        g.Done(Field(p, std::string_view(digits, static_cast<std::size_t>(written - digits)), 4));
    }
    g.Rff("AWJ1  ");

    const std::string type = PayeeIdType(f);
    // The line goes out in capitals, so a FIN typed in lower case is still one.
    const char fin = static_cast<char>(std::toupper(static_cast<unsigned char>(f.incomeTaxAcNo.empty() ? ' ' : f.incomeTaxAcNo[0])));
    if (!supplement && type == "2" && fin != 'F' && fin != 'G')
        g.Note("Invalid Fin Number# Employee ID: " + f.empNo);
    if (!supplement && type == "4" && !(f.empPassAcNo.size() >= 2 && f.empPassAcNo[1] == ' '))
        g.Note("Invalid WP Number# Employee ID: " + f.empNo);
    if (type.empty()) g.Note(std::string(kNoIdentityMessage) + f.empNo);
    g.Rff("AWM", type, type.empty() ? 0 : 3);

    if (supplement && f.fundLevy == "PR" && f.category.empty()) {
        g.Rff("AWO300");
    } else if (!e.nationalityClaim) {
        g.Rff("AWO999");
    } else {
        if (e.nationalityClaim->empty())
            g.Note("Employee # " + f.empNo + " blank IRAS national_code ID : " + f.nationalCode);
        g.Rff("AWO", *e.nationalityClaim, e.nationalityClaim->size());
    }

    if (f.sex.empty()) g.Note("Employee No " + f.empNo + " Sex cannot be blank !");
    g.RffTwoBlanks("AWP", f.sex);

    if (supplement) {
        g.Rff("AWQN  ");
        g.Rff("AWRN  ");
        g.Flag("AWS", p_.incomeTax == "T" ? 'F' : 'N');
        g.Rff("AWTN  ");
        g.Rff("AWUN  ");
    } else {
        g.Flag("AWQ", YN(!w.valueInKind.isZero()));
        if (x.s45.empty()) g.Rff("AWRN  ");
        else g.RffTwoBlanks("AWR", x.s45);
        char borne;
        if (!x.incomeTax.empty())
            borne = x.incomeTax == "F" || x.incomeTax == "P" || x.incomeTax == "H" ? x.incomeTax[0] : 'N';
        else
            borne = p_.incomeTax == "T" ? 'F' : 'N';
        g.Flag("AWS", borne);
        const bool gratuity = !w.gratuity[0].isZero() || !w.gratuity[2].isZero() || !w.gratuity[4].isZero() ||
                              !w.gratuity[3].isZero();
        g.Flag("AWT", YN(gratuity));
        g.Flag("AWU", YN(!w.gratuity[1].isZero()));
    }

    // A blank hire date counts as before 1969 here, as the empty date always has.
    const bool since1969Left =
        (!HasDate(e.hireDate) || Before1969(e.hireDate)) && WithinYear(f.terminated, p_.basisYear);
    g.Rff(since1969Left ? "AWVY  " : "AWVN  ");

    if (supplement) {
        g.Rff("AWWN");
        g.Rff("AWX   ");
    } else {
        const bool paidOut =
            e.hasPayHistory && (!w.variance.isZero() || !w.paymentInLieu.isZero() || e.hasRefundRecord);
        g.Flag("AWW", YN(paidOut));
        if (w.commission.isZero()) g.Rff("AWX   ");
        else g.RffTwoBlanks("AWX", p_.commPayment);
    }

    char addressType = 'N';
    if (TrimBlanks(f.isEaOld) == "F") addressType = 'F';
    else if (HasAddress(f.addr1, f.addr2, f.addr3)) addressType = 'C';
    g.Flag("AWB", addressType);

    if (supplement) {
        g.Rff("AWCN  ");
        g.Rff("AWD   ");
    } else {
        g.Rff("AWC", x.exemptInd.empty() ? std::string_view("N") : std::string_view(x.exemptInd), 3);
        const std::string_view approved = TrimBlanks(x.retrenchApproved);
        if (!w.gratuity[1].isZero() && !approved.empty()) g.RffTwoBlanks("AWD", approved);
        else if (w.gratuity[1].isZero()) g.Rff("AWD   ");
        else g.Rff("AWDN  ");
    }

    g.Rff(IrasBankCode(f.bankId));
}

void IreernWriter::Payee(Group& g, const IreernEmployeeRef& e, bool supplement)
{
    const EmployeeFacts& f = e.facts;
    const std::string payeeId = PayeeId(f, g.log);

    std::string_view occupation = "NONE";
    if (e.occupationDesc) occupation = *e.occupationDesc;
    else if (supplement) g.Note("Employee " + f.empNo + " Occupation description cannot be blank!");

    JoinAddress(address_, f.addr1, f.addr2, f.addr3);
    // Plain ASCII takes its capitals as its lines are written (Field).
    if (!core::IsAscii(address_)) MakeFileText(address_, g.context, "Address", g.log);
    const std::array<std::string_view, 3> lines = WrapAddressLines(address_);
    const bool overseas = TrimBlanks(f.isEaOld) == "F";

    // A postal code of six digits goes as it is; another is logged and written cut or filled out.
    std::string_view postal = "      ";
    std::string checked;
    if (!overseas && !address_.empty()) {
        const std::string_view code = f.postalCode;
        if (code.size() == 6 && std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }))
            postal = code;
        else
            postal = checked = PostalCodeField(code, g.context, g.log);
    }
    std::string_view country = "   ";
    if (overseas) {
        if (!e.nationalityClaim) g.Note("Employee No " + f.empNo + "  Invalid Country Code!");
        else if (e.nationalityClaim->empty())
            g.Note("Employee # " + f.empNo + " blank IRAS Country ID : " + f.nationalCode);
        else country = *e.nationalityClaim;
    }

    constexpr std::size_t kTail = 98 + 10 + 25 + 32 + 38 + 3 + 32 + 5 + 39;
    char* p = g.Room(5 + 3 + 12 + 29 + 30 + 40 + 3 * (30 + 5) + 80 + kTail + 6 + 3 + 2);
    p = Copy(p, "NAD  PE ");
    p = Blanks(Field(p, payeeId, 12), 29);
    p = Blanks(g.Text(p, occupation, 30, "Occupation"), 40);
    for (const std::string_view line : lines) p = Blanks(Field(p, line, 30), 5);
    p = Blanks(g.Text(p, f.name, 80, "Name"), kTail);
    p = Field(p, postal, 6);
    g.Done(Field(p, country, 3));
}

std::vector<std::string> IreernWriter::Detail(const IreernEmployee& e)
{
    std::string out;
    std::vector<std::size_t> ends;
    ends.reserve(kIreernGroupLines);
    Detail(IreernEmployeeRef::Of(e), out, &ends);
    return SplitAt(out, ends);
}

void IreernWriter::Detail(const IreernEmployeeRef& e, std::string& out, std::vector<std::size_t>* ends)
{
    ++count_;
    Group g(log_, e.facts.empNo, out, ends, group_);
    Identity(g, e, false);
    Payee(g, e, false);

    const EmployeeFacts& f = e.facts;
    const WorkRow& w = e.work;
    const AdditionalRecord& x = e.extra;

    const int64_t gross = W(w.grossWage), bonus = W(w.bonus), total = W(w.total), fee = W(w.directorFee);
    const int64_t amount = gross + bonus + total + fee;
    auto add = [this](IreernTotal t, int64_t v) { totals_[t] += v; };
    g.BeginTail(true);
    g.Amount(AmountAt("128"), amount), add(T353, amount);
    g.Amount(AmountAt("367"), W(w.fundAmt)), add(T358, W(w.fundAmt));
    g.Amount(AmountAt("368"), W(w.cpfEe)), add(T359, W(w.cpfEe));
    g.Amount(AmountAt("67 "), W(x.lifeInsurance)), add(T360, W(x.lifeInsurance));
    g.Amount(AmountAt("776"), gross), add(T354, gross);
    g.Amount(AmountAt("369"), bonus), add(T355, bonus);
    if (!HasDate(p_.directorApproval) && !w.directorFee.isZero())
        g.Note("Director Fee is not zero, Director approval date cannot be blank !  Empcode : " + f.empNo);
    g.Amount(AmountAt("340"), fee), add(T356, fee);
    g.Amount(AmountAt("275"), total), add(T357, total);
    g.Amount(AmountAt("265"), W(w.commission));
    g.Amount(AmountAt("341"), W(w.pension));
    g.Amount(AmountAt("342"), W(w.trans));
    g.Amount(AmountAt("343"), W(w.enter));
    g.Amount(AmountAt("344"), W(w.other));
    g.Amount(AmountAt("345"), W(w.gratuityAmt));
    g.Amount(AmountAt("346"), W(x.accrued1));
    g.Amount(AmountAt("347"), W(x.accrued2));
    g.Amount(AmountAt("348"), W(x.fundPaidEmployer));
    g.Amount(AmountAt("349"), W(w.variance));
    g.Amount(AmountAt("350"), W(w.profit));
    g.Amount(AmountAt("351"), W(w.valueInKind));
    g.Amount(AmountAt("352"), W(x.overseaContEe));
    g.Amount(AmountAt("366"), W(w.mosq)), add(T361, W(w.mosq));
    g.Amount(AmountAt("370"), W(x.exemptIncome)), add(T362, W(x.exemptIncome));
    g.Amount(AmountAt("371"), W(x.incBorneEr)), add(T363, W(x.incBorneEr));
    g.Amount(AmountAt("372"), W(x.incBorneEe)), add(T364, W(x.incBorneEe));
    g.Amount(AmountAt("373"), w.gratuity[1].raw() > 0 ? W(w.gratuity[1]) : 0);
    g.Amount(AmountAt("374"), W(w.profitBefore2003));

    const std::string& year = p_.basisYear;
    const bool leftInYear = WithinYear(f.terminated, year);
    g.RequiredDay(DateAt("329"), f.dob, "DOB");
    if (WithinYear(e.hireDate, year)) g.Day(DateAt("155"), e.hireDate);
    else g.Day(DateAt("155"), yearFirst_);
    if (leftInYear) g.Day(DateAt("156"), f.terminated);
    else g.Day(DateAt("156"), yearLast_);
    g.RequiredDay(DateAt("157"), e.hireDate, "Hire date");
    if (leftInYear) g.Day(DateAt("158"), f.terminated);
    if (!w.commission.isZero()) {
        g.PeriodDay(DateAt("159"), PeriodFirstDayField(p_.commPeriod1), "Commission period from");
        g.PeriodDay(DateAt("160"), PeriodLastDayField(p_.commPeriod2), "Commission period to");
    }
    if (!w.bonus.isZero()) {
        if (HasDate(x.directorApproval)) g.Day(DateAt("161"), x.directorApproval);
        else g.RequiredDay(DateAt("161"), p_.bonusDeclared1998, "Bonus declaration date");
    }
    if (HasDate(p_.directorApproval) && !w.directorFee.isZero()) g.Day(DateAt("162"), p_.directorApproval);
    if (const std::string_view approved = TrimBlanks(x.retrenchApproved); approved == "Y" || approved == "y")
        g.RequiredDay(DateAt("163"), x.retrenchApprDate, "Retrenchment approval date");
    // DTM 164 stays blank.
    if (!x.accrued1.isZero() || !x.accrued2.isZero()) g.TailText(TextAt("AEV"), x.fundDesc, "Fund");
    if (!w.cpfEe.isZero()) g.TailPlain(TextAt("AEW"), fundName_);
    g.EndTail();
    g.Close();
}

std::vector<std::string> IreernWriter::SupplementDetail(const IreernEmployee& e)
{
    std::string out;
    std::vector<std::size_t> ends;
    ends.reserve(kIreernGroupLines);
    SupplementDetail(IreernEmployeeRef::Of(e), out, &ends);
    return SplitAt(out, ends);
}

void IreernWriter::SupplementDetail(const IreernEmployeeRef& e, std::string& out, std::vector<std::size_t>* ends)
{
    ++count_;
    Group g(log_, e.facts.empNo, out, ends, group_);
    Identity(g, e, true);
    Payee(g, e, true);

    const EmployeeFacts& f = e.facts;
    const WorkRow& w = e.work;
    const int64_t bonus = W(w.bonus), cpf = W(w.cpfEe);
    // Of the amounts only the bonus and the CPF: the others stay "0".
    g.BeginTail(false);
    g.Amount(AmountAt("128"), bonus), totals_[T353] += bonus;
    g.Amount(AmountAt("368"), cpf), totals_[T359] += cpf;
    g.Amount(AmountAt("369"), bonus), totals_[T355] += bonus;

    const std::string& prev = p_.prevYear;
    g.RequiredDay(DateAt("329"), f.dob, "DOB");
    g.Day(DateAt("155"), prevFirst_);
    g.Day(DateAt("156"), prevLast_);
    if (WithinYear(e.hireDate, prev)) g.Day(DateAt("157"), prevFirst_);
    else g.RequiredDay(DateAt("157"), e.hireDate, "Hire date");
    if (WithinYear(f.terminated, prev)) g.Day(DateAt("158"), f.terminated);
    g.Day(DateAt("161"), prevLast_);
    g.EndTail();

    {
        char* p = g.Room(5 + 3 + 60 + 2);
        g.Done(Blanks(Copy(p, "FTX  AEV"), 60));
    }
    g.FtxPlain("AEW", w.cpfEe.isZero() ? std::string_view() : std::string_view(fundName_));
    g.Close();
}

std::vector<std::string> IreernWriter::Trailer() const
{
    std::vector<std::string> lines = TrailerCountLines("AWJ2", "AWY", count_);
    static constexpr const char* kQualifiers[kIreernTotals] = {"353", "354", "355", "356", "357", "358",
                                                               "359", "360", "361", "362", "363", "364"};
    for (int i = 0; i < kIreernTotals; ++i)
        lines.push_back(Segment("MOA").Add(kQualifiers[i]).Add(
            AmountField(WholeText(totals_[i]), 13, "Trailer", std::string("MOA ") + kQualifiers[i], log_)).Finish());
    return lines;
}

}  // namespace submission::crimson
