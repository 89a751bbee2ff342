/*
 * Writes one IR8S group per employee, always 134 lines. The count of groups lives in the writer
 * and numbers each group's LIN line. The lines are the identity and CPF flag lines, twelve month
 * blocks of six amounts, a total block, the overseas dates, pay in lieu, voluntary CPF and three
 * refund groups. Findings are logged through the writer's sink, and the line is written anyway.
 */
#include "submission/segment_ircppf.h"

#include <utility>

#include "shell/text_helpers.h"
#include "submission/segment_encoding.h"
#include "submission/segment_payee.h"

namespace submission::crimson {

namespace {

using core::Currency;
using core::Date;

constexpr const char* kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                   "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
constexpr const char* kQualifiers[] = {"400", "401", "402", "404", "405", "406"};

// "T" gives "Y", "F" gives "N", anything else a blank; filled to 3.
std::string YesNo(const std::string& flag)
{
    if (flag == "T") return "Y  ";
    if (flag == "F") return "N  ";
    return "   ";
}

}  // namespace

bool HasCpfRefund(const std::vector<RefundRow>& refunds)
{
    for (const RefundRow& r : refunds) {
        // Absolute values are added so that a positive and a negative refund cannot cancel out to
        // zero.
        if (!(r.erRefund.abs() + r.eeRefund.abs()).isZero()) return true;
    }
    return false;
}

IrcppfWriter::IrcppfWriter(std::string basisYear, ErrorSink log) : year_(std::move(basisYear)), log_(std::move(log)) {}

std::vector<std::string> IrcppfWriter::Detail(const IrcppfEmployee& e)
{
    // Counted first, so the first group's LIN line reads 1.
    ++count_;
    const EmployeeFacts& f = e.facts;
    const std::string context = "Employee " + f.empNo;
    auto note = [this](const std::string& text) {
        if (log_) log_(text);
    };
    std::vector<std::string> lines;
    lines.reserve(kIrcppfGroupLines);
    auto put = [&lines](Segment& s) { lines.push_back(s.Take()); };
    auto moa = [&](const char* qualifier, std::string_view amount, const std::string& label) {
        put(Segment("MOA").Add(qualifier).Add(AmountField(amount, 7, context, label, log_)));
    };

    put(Segment("LIN").Pad(std::to_string(count_), 4));
    put(Segment("RFF").Add("AWJ1  "));
    const std::string type = PayeeIdType(f);
    if (type.empty()) note(std::string(kNoIdentityMessage) + f.empNo);
    put(Segment("RFF").Add("AWM").Add(type.empty() ? std::string() : PadRightCut(type, 3)));
    put(Segment("RFF").Add("AYA").Add(YesNo(e.overseaContribute)));
    put(Segment("RFF").Add("AYB").Add(e.isCapping == "T" ? "Y  " : "N  "));
    const bool pr = HasDate(e.prApproveDate);
    // Both texts are eight digits, so comparing them as text orders them by date. For example,
    // with year "2023", approval 20240115 is after "20231231" and gives "N"; approval within or
    // before the year gives "Y".
    put(Segment("RFF").Add("AYD").Add(!pr ? "   " : e.prApproveDate.toCompact() > year_ + "1231" ? "N  " : "Y  "));
    std::string prCont;
    // A stored PR contribution status wins; without one, no PR approval date gives blanks, else
    // the fund levy decides.
    if (!e.prContStatus.empty()) prCont = YesNo(e.prContStatus);
    else if (!pr) prCont = "   ";
    else prCont = f.fundLevy == "PR_ER" ? "Y  " : "N  ";
    put(Segment("RFF").Add("AYE").Add(prCont));
    put(Segment("NAD")
            .Add("PE ")
            .Pad(PayeeId(f, log_), 12)
            .Blanks(204)
            .Pad(FileText(f.name, context, "Name", log_), 80));

    // The totals are summed while the months are written, so the TTL block agrees with the twelve
    // blocks above it.
    std::array<Currency, 6> totals{};
    for (int m = 0; m < 12; ++m) {
        put(Segment("LIN").Add(kMonths[m]));
        for (int c = 0; c < 6; ++c) {
            const Currency amount = e.months[m][c];
            totals[c] += amount;
            moa(kQualifiers[c], AmountText(amount), std::string("MOA ") + kQualifiers[c] + " " + kMonths[m]);
        }
    }
    put(Segment("LIN").Add("TTL"));
    for (int c = 0; c < 6; ++c)
        moa(kQualifiers[c], AmountText(totals[c]), std::string("MOA ") + kQualifiers[c] + " TTL");

    put(Segment("DTM").Add("500").Add(DateText(e.overseaFrom)).Add("102"));
    put(Segment("DTM").Add("501").Add(DateText(e.overseaTo)).Add("102"));
    // A text amount: a column without a value gives blanks, zero gives "0".
    const bool inLieu = !e.variance.isZero() || (e.paymentInLieu && !e.paymentInLieu->isZero());
    // Pay in lieu is written from its own column only when it or the variance is non-zero; with a
    // non-zero variance and no pay in lieu value, the field is blank.
    if (inLieu) moa("408", e.paymentInLieu ? AmountText(*e.paymentInLieu) : std::string(), "MOA 408");
    else moa("408", "0", "MOA 408");
    moa("409", e.volEmpee ? AmountText(*e.volEmpee) : std::string(), "MOA 409");
    lines.push_back(Segment("RFF").Add("AWJ3").Finish());

    // Exactly three refund groups; one the employee has no row for is empty.
    for (std::size_t g = 0; g < 3; ++g) {
        const RefundRow none{};
        const RefundRow& r = g < e.refunds.size() ? e.refunds[g] : none;
        const Currency amounts[] = {r.addWages, r.erRefund, r.erInt, r.eeRefund, r.eeInt};
        bool any = false;
        // A group with every amount zero writes "0000000" directly and skips AmountField;
        // otherwise each amount is rounded to whole dollars.
        for (const Currency& a : amounts) any = any || !a.isZero();
        static constexpr const char* kRefund[] = {"410", "411", "412", "413", "414"};
        for (int k = 0; k < 5; ++k) {
            if (any) moa(kRefund[k], RoundedText(amounts[k]), std::string("MOA ") + kRefund[k]);
            else put(Segment("MOA").Add(kRefund[k]).Add("0000000"));
        }
        const Date dates[] = {r.addFrom, r.addTo, r.addPay, r.refundEr, r.refundEe};
        static constexpr const char* kDates[] = {"502", "503", "504", "505", "506"};
        // A date the row does not hold is written as eight blanks.
        for (int k = 0; k < 5; ++k) put(Segment("DTM").Add(kDates[k]).Add(DateText(dates[k])).Add("102"));
    }
    return lines;
}

}  // namespace submission::crimson
