#include "submission/segment_ireern.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <utility>

#include "shell/text_helpers.h"
#include "submission/segment_encoding.h"
#include "submission/segment_envelope.h"
#include "submission/segment_payee.h"

namespace submission::crimson {

namespace {

using core::Currency;
using core::Date;

int64_t W(Currency c) { return CurrencyToWhole(c); }
const char* YN(bool yes) { return yes ? "Y" : "N"; }

bool Before1969(Date d) { return HasDate(d) && d < Date::FromYmd(1969, 1, 1); }

// The MOA qualifiers of lines 25 to 45 that the Supplementary file writes as "0".
constexpr const char* kSupplementZeroes[] = {"340", "275", "265", "341", "342", "343", "344",
                                             "345", "346", "347", "348", "349", "350", "351",
                                             "352", "366", "370", "371", "372", "373", "374"};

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

}  // namespace

// The lines of one group as they are built, with what logs for the employee.
struct IreernWriter::Group {
    const ErrorSink& log;
    std::string empNo;
    std::string context;  // "Employee " + number: the field messages' prefix
    std::string& out;     // the finished lines, one after the other
    std::vector<std::size_t>* ends = nullptr;  // where each line ends, when asked

    void Note(const std::string& text) const
    {
        if (log) log(text);
    }
    Segment Line(std::string_view tag) { return Segment(out, tag); }
    void Put(Segment& s)
    {
        s.End();
        if (ends) ends->push_back(out.size());
    }
    // A short line: the tag, `first` as it is and `value` filled out (or cut)
    // to `width`, exactly as a Segment builds it, but put together in a
    // buffer of its own and added to the lines at once. Most of a group's
    // lines are of this shape, and field by field their appends cost more
    // than the line's few bytes. The tags are capitals already, and blanks
    // have no capital: only `first` and `value` are put in capitals.
    void Short(std::string_view tag, std::string_view first, std::string_view value = {}, std::size_t width = 0)
    {
        constexpr std::size_t kTag = 5;
        char line[128];
        if (tag.size() > kTag || kTag + first.size() + width + 2 > sizeof line) {
            Segment s = Line(tag);
            Put(s.Add(first).Pad(value, static_cast<int>(width)));
            return;
        }
        std::size_t n = kTag;
        std::memset(line, ' ', n + first.size() + width);
        for (std::size_t i = 0; i < tag.size(); ++i) line[i] = tag[i];
        std::memcpy(line + n, first.data(), first.size());
        const std::size_t kept = std::min(value.size(), width);
        std::memcpy(line + n + first.size(), value.data(), kept);
        shell::UpperCaseLetters(line + n, first.size() + kept);
        n += first.size() + width;
        Finish(line, n);
    }
    // The line in `line` (`n` bytes, room for two more) ended and added.
    void Finish(char* line, std::size_t n)
    {
        line[n++] = '\r';
        line[n++] = '\n';
        out.append(line, n);
        if (ends) ends->push_back(out.size());
    }
    void Rff(std::string_view content) { Short("RFF", content); }
    // An amount line: the qualifier (three digits or blanks) and the amount
    // filled out to 13, no letter in either.
    void Moa(const char* qualifier, int64_t amount)
    {
        constexpr std::size_t kStart = 5 + 3, kWidth = 13;
        char line[kStart + kWidth + 2];
        std::memcpy(line, "MOA  ", 5);
        std::memset(line + kStart, ' ', kWidth);
        if (qualifier[0] != '\0' && qualifier[1] != '\0' && qualifier[2] != '\0' && qualifier[3] == '\0') {
            std::memcpy(line + 5, qualifier, 3);
            const auto written = std::to_chars(line + kStart, line + kStart + kWidth, amount);
            if (written.ec == std::errc{}) return Finish(line, kStart + kWidth);
        }
        // An amount that does not fit is logged with the message's label.
        char digits[24];
        const auto written = std::to_chars(digits, digits + sizeof digits, amount).ptr;
        const std::string_view text(digits, static_cast<std::size_t>(written - digits));
        if (text.size() <= kWidth) return Short("MOA", qualifier, text, kWidth);
        Segment s = Line("MOA");
        s.Add(qualifier);
        s.Add(AmountField(text, kWidth, context, std::string("MOA ") + qualifier, log));
        Put(s);
    }
    void Dtm(const char* qualifier, std::string_view date) { Short("DTM", qualifier, date, 8); }
    // A date the line must carry: a blank one is written as blanks and logged.
    void RequiredDtm(const char* qualifier, Date d, const char* label)
    {
        if (!HasDate(d)) Note(context + " " + label + " cannot be blank!");
        Dtm(qualifier, DateText(d));
    }
    // A period's first or last day; a period that is no period is logged and left blank.
    void PeriodDtm(const char* qualifier, const Encoded& day, const char* label)
    {
        if (!day.ok()) Note(FieldFaultMessage(context, label, day));
        Dtm(qualifier, day.ok() ? day.text : std::string());
    }
};

IreernWriter::IreernWriter(IreernParameters p, ErrorSink log) : p_(std::move(p)), log_(std::move(log)) {}

IreernWriter::IreernWriter(IreernParameters p, ErrorSink log, int counted)
    : p_(std::move(p)), log_(std::move(log)), count_(counted)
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

    g.Put(g.Line("LIN").Pad(std::to_string(count_), 4));
    g.Rff("AWJ1  ");

    const std::string type = PayeeIdType(f);
    // The line goes out in capitals, so a FIN typed in lower case is still one.
    const char fin = static_cast<char>(std::toupper(static_cast<unsigned char>(f.incomeTaxAcNo.empty() ? ' ' : f.incomeTaxAcNo[0])));
    if (!supplement && type == "2" && fin != 'F' && fin != 'G')
        g.Note("Invalid Fin Number# Employee ID: " + f.empNo);
    if (!supplement && type == "4" && !(f.empPassAcNo.size() >= 2 && f.empPassAcNo[1] == ' '))
        g.Note("Invalid WP Number# Employee ID: " + f.empNo);
    if (type.empty()) g.Note(std::string(kNoIdentityMessage) + f.empNo);
    g.Rff("AWM" + (type.empty() ? std::string() : PadRightCut(type, 3)));

    if (supplement && f.fundLevy == "PR" && f.category.empty()) {
        g.Rff("AWO300");
    } else if (!e.nationalityClaim) {
        g.Rff("AWO999");
    } else {
        if (e.nationalityClaim->empty())
            g.Note("Employee # " + f.empNo + " blank IRAS national_code ID : " + f.nationalCode);
        g.Rff("AWO" + *e.nationalityClaim);
    }

    if (f.sex.empty()) g.Note("Employee No " + f.empNo + " Sex cannot be blank !");
    g.Rff("AWP" + f.sex + "  ");

    if (supplement) {
        g.Rff("AWQN  ");
        g.Rff("AWRN  ");
        g.Rff("AWS" + PadRightCut(p_.incomeTax == "T" ? "F" : "N", 3));
        g.Rff("AWT" + PadRightCut("N", 3));
        g.Rff("AWUN  ");
    } else {
        g.Rff(std::string("AWQ") + YN(!w.valueInKind.isZero()) + "  ");
        g.Rff(x.s45.empty() ? std::string("AWRN  ") : "AWR" + x.s45 + "  ");
        std::string borne;
        if (!x.incomeTax.empty())
            borne = x.incomeTax == "F" || x.incomeTax == "P" || x.incomeTax == "H" ? x.incomeTax : "N";
        else
            borne = p_.incomeTax == "T" ? "F" : "N";
        g.Rff("AWS" + PadRightCut(borne, 3));
        const bool gratuity = !w.gratuity[0].isZero() || !w.gratuity[2].isZero() || !w.gratuity[4].isZero() ||
                              !w.gratuity[3].isZero();
        g.Rff("AWT" + PadRightCut(YN(gratuity), 3));
        g.Rff(std::string("AWU") + YN(!w.gratuity[1].isZero()) + "  ");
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
        g.Rff(std::string("AWW") + YN(paidOut) + "  ");
        g.Rff(w.commission.isZero() ? std::string("AWX   ") : "AWX" + p_.commPayment + "  ");
    }

    std::string addressType = "N";
    if (TrimBlanks(f.isEaOld) == "F") addressType = "F";
    else if (HasAddress(f.addr1, f.addr2, f.addr3)) addressType = "C";
    g.Rff("AWB" + addressType + "  ");

    if (supplement) {
        g.Rff("AWCN  ");
        g.Rff("AWD   ");
    } else {
        g.Rff("AWC" + PadRightCut(x.exemptInd.empty() ? std::string("N") : x.exemptInd, 3));
        const std::string_view approved = TrimBlanks(x.retrenchApproved);
        if (!w.gratuity[1].isZero() && !approved.empty()) g.Rff("AWD" + std::string(approved) + "  ");
        else if (w.gratuity[1].isZero()) g.Rff("AWD   ");
        else g.Rff("AWDN  ");
    }

    g.Rff(IrasBankCode(f.bankId));
}

void IreernWriter::Payee(Group& g, const IreernEmployeeRef& e, bool supplement)
{
    const EmployeeFacts& f = e.facts;
    const std::string payeeId = PayeeId(f, g.log);

    std::string occupation = "NONE";
    if (e.occupationDesc) occupation = *e.occupationDesc;
    else if (supplement) g.Note("Employee " + f.empNo + " Occupation description cannot be blank!");

    const std::string address = FileText(JoinAddress(f.addr1, f.addr2, f.addr3), g.context, "Address", g.log);
    const std::array<std::string, 3> lines = WrapAddress(address);
    const bool overseas = TrimBlanks(f.isEaOld) == "F";

    std::string postal(6, ' ');
    if (!overseas && !address.empty()) postal = PostalCodeField(f.postalCode, g.context, g.log);
    std::string country(3, ' ');
    if (overseas) {
        if (!e.nationalityClaim) g.Note("Employee No " + f.empNo + "  Invalid Country Code!");
        else if (e.nationalityClaim->empty())
            g.Note("Employee # " + f.empNo + " blank IRAS Country ID : " + f.nationalCode);
        else country = PadRightCut(*e.nationalityClaim, 3);
    }

    g.Put(g.Line("NAD")
              .Add("PE ")
              .Pad(payeeId, 12)
              .Blanks(29)
              .Pad(FileText(occupation, g.context, "Occupation", g.log), 30)
              .Blanks(40)
              .Pad(lines[0], 30)
              .Blanks(5)
              .Pad(lines[1], 30)
              .Blanks(5)
              .Pad(lines[2], 30)
              .Blanks(5)
              .Pad(FileText(f.name, g.context, "Name", g.log), 80)
              .Blanks(98 + 10 + 25 + 32 + 38 + 3 + 32 + 5 + 39)
              .Add(postal)
              .Add(country));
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
    Group g{log_, e.facts.empNo, "Employee " + e.facts.empNo, out, ends};
    Identity(g, e, false);
    Payee(g, e, false);

    const EmployeeFacts& f = e.facts;
    const WorkRow& w = e.work;
    const AdditionalRecord& x = e.extra;

    const int64_t gross = W(w.grossWage), bonus = W(w.bonus), total = W(w.total), fee = W(w.directorFee);
    const int64_t amount = gross + bonus + total + fee;
    auto add = [this](IreernTotal t, int64_t v) { totals_[t] += v; };
    g.Moa("128", amount), add(T353, amount);
    g.Moa("367", W(w.fundAmt)), add(T358, W(w.fundAmt));
    g.Moa("368", W(w.cpfEe)), add(T359, W(w.cpfEe));
    g.Moa("67 ", W(x.lifeInsurance)), add(T360, W(x.lifeInsurance));
    g.Moa("776", gross), add(T354, gross);
    g.Moa("369", bonus), add(T355, bonus);
    if (!HasDate(p_.directorApproval) && !w.directorFee.isZero())
        g.Note("Director Fee is not zero, Director approval date cannot be blank !  Empcode : " + f.empNo);
    g.Moa("340", fee), add(T356, fee);
    g.Moa("275", total), add(T357, total);
    g.Moa("265", W(w.commission));
    g.Moa("341", W(w.pension));
    g.Moa("342", W(w.trans));
    g.Moa("343", W(w.enter));
    g.Moa("344", W(w.other));
    g.Moa("345", W(w.gratuityAmt));
    g.Moa("346", W(x.accrued1));
    g.Moa("347", W(x.accrued2));
    g.Moa("348", W(x.fundPaidEmployer));
    g.Moa("349", W(w.variance));
    g.Moa("350", W(w.profit));
    g.Moa("351", W(w.valueInKind));
    g.Moa("352", W(x.overseaContEe));
    g.Moa("366", W(w.mosq)), add(T361, W(w.mosq));
    g.Moa("370", W(x.exemptIncome)), add(T362, W(x.exemptIncome));
    g.Moa("371", W(x.incBorneEr)), add(T363, W(x.incBorneEr));
    g.Moa("372", W(x.incBorneEe)), add(T364, W(x.incBorneEe));
    g.Moa("373", w.gratuity[1].raw() > 0 ? W(w.gratuity[1]) : 0);
    g.Moa("374", W(w.profitBefore2003));

    const std::string& year = p_.basisYear;
    g.RequiredDtm("329", f.dob, "DOB");
    g.Dtm("155", WithinYear(e.hireDate, year) ? e.hireDate.toCompact() : year + "0101");
    g.Dtm("156", WithinYear(f.terminated, year) ? f.terminated.toCompact() : year + "1231");
    g.RequiredDtm("157", e.hireDate, "Hire date");
    g.Dtm("158", WithinYear(f.terminated, year) ? f.terminated.toCompact() : std::string());
    if (!w.commission.isZero()) {
        g.PeriodDtm("159", PeriodFirstDayField(p_.commPeriod1), "Commission period from");
        g.PeriodDtm("160", PeriodLastDayField(p_.commPeriod2), "Commission period to");
    } else {
        g.Dtm("159", {});
        g.Dtm("160", {});
    }
    if (w.bonus.isZero()) g.Dtm("161", {});
    else if (HasDate(x.directorApproval)) g.Dtm("161", x.directorApproval.toCompact());
    else g.RequiredDtm("161", p_.bonusDeclared1998, "Bonus declaration date");
    g.Dtm("162", HasDate(p_.directorApproval) && !w.directorFee.isZero() ? p_.directorApproval.toCompact()
                                                                           : std::string());
    if (const std::string_view approved = TrimBlanks(x.retrenchApproved); approved == "Y" || approved == "y")
        g.RequiredDtm("163", x.retrenchApprDate, "Retrenchment approval date");
    else g.Dtm("163", {});
    g.Dtm("164", {});

    const bool accrued = !x.accrued1.isZero() || !x.accrued2.isZero();
    g.Put(g.Line("FTX").Add("AEV").Blanks(26).Pad(accrued ? FileText(x.fundDesc, g.context, "Fund", log_) : "", 60));
    g.Put(g.Line("FTX").Add("AEW").Blanks(26).Pad(w.cpfEe.isZero() ? std::string() : p_.fundName, 60));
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
    Group g{log_, e.facts.empNo, "Employee " + e.facts.empNo, out, ends};
    Identity(g, e, true);
    Payee(g, e, true);

    const EmployeeFacts& f = e.facts;
    const WorkRow& w = e.work;
    const int64_t bonus = W(w.bonus), cpf = W(w.cpfEe);
    g.Moa("128", bonus), totals_[T353] += bonus;
    g.Moa("367", 0);
    g.Moa("368", cpf), totals_[T359] += cpf;
    g.Moa("67 ", 0);
    g.Moa("776", 0);
    g.Moa("369", bonus), totals_[T355] += bonus;
    for (const char* q : kSupplementZeroes) g.Moa(q, 0);

    const std::string& prev = p_.prevYear;
    g.RequiredDtm("329", f.dob, "DOB");
    g.Dtm("155", prev + "0101");
    g.Dtm("156", prev + "1231");
    if (WithinYear(e.hireDate, prev)) g.Dtm("157", prev + "0101");
    else g.RequiredDtm("157", e.hireDate, "Hire date");
    g.Dtm("158", WithinYear(f.terminated, prev) ? f.terminated.toCompact() : std::string());
    g.Dtm("159", {});
    g.Dtm("160", {});
    g.Dtm("161", prev + "1231");
    g.Dtm("162", {});
    g.Dtm("163", {});
    g.Dtm("164", {});

    g.Put(g.Line("FTX").Add("AEV").Blanks(60));
    g.Put(g.Line("FTX").Add("AEW").Blanks(26).Pad(w.cpfEe.isZero() ? std::string() : p_.fundName, 60));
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
