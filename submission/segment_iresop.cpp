/*
 * Builds the IRESOP message's detail groups and trailer. For each employee, Detail writes an
 * identity block (LIN, RFF, NAD, DTM), then four plan sections from his share rows; each matching
 * row gets LIN, RFF and NAD lines and its MOA, DTM and QTY lines. Amounts are summed per MOA
 * qualifier in a map and written after each section. FileTotalOf maps each of those sums to one of
 * the writer's file totals. Because count_ and totals_ build up across Detail calls, Trailer
 * belongs after the last employee, where it writes the count and the totals as MOA 710 onward.
 */
#include "submission/segment_iresop.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <utility>

#include "submission/segment_encoding.h"
#include "submission/segment_envelope.h"
#include "submission/segment_payee.h"

namespace submission::crimson {

namespace {

using core::Currency;
using core::Date;

// One plan section of the file.
struct Section {
    const char* type;       // APPD8B.TYPE of its rows
    const char* gis;
    const char* lineCode;   // "LN2" ...
    const char* planRff;    // line 2 after the tag
    const char* schemeRff;  // line 3 after the tag
    const char* typeRff;    // "AWA" ...
    const char* nad;        // "R1 " ...
};
// The order matters: Detail picks each section's MOA codes and sums by its index here, and index 3
// (ERIS) writes the cross-section totals before its own GIS.
constexpr Section kSections[] = {
    {"A_ESOP", "ESOP", "LN2", "AWQESOP ", "AWR8    ", "AWA", "R1 "},
    {"B_EESOP", "EESOP", "LN3", "AWSEESOP", "AWT     ", "AWF", "R2 "},
    {"C_CSOP", "CSOP", "LN4", "AWUCSOP ", "AWV8    ", "AWG", "R3 "},
    {"D_ERIS", "NSOP", "LN5", "AWYNSOP ", "AWZ     ", "AWB", "R4 "},
};

// The file total each employee total is added to.
const std::map<int, int>& FileTotalOf()
{
    // Each employee qualifier maps to one file qualifier, and the targets run without gaps from
    // 710 to 732; the totals lambda adds into totals_ at the target minus 710.
    static const std::map<int, int> m = {
        {304, 710}, {305, 711}, {317, 712}, {318, 713}, {319, 714}, {337, 715}, {338, 716}, {339, 717},
        {601, 718}, {351, 719}, {352, 720}, {353, 721}, {354, 722}, {355, 723}, {356, 724}, {357, 725},
        {358, 726}, {602, 727}, {603, 728}, {604, 729}, {346, 730}, {347, 731}, {348, 732}};
    return m;
}

// A row belongs to a section only when its type matches, it acquired a non-zero number of shares
// and its group id lies within 1 to 9999.
bool InSection(const ShareRow& r, const char* type)
{
    return r.type == type && r.numShareAcq != 0 && r.grpId >= 1 && r.grpId <= 9999;
}

// An ESOP granted before 2003 (or with no date of grant).
bool Pre2003Esop(const ShareRow& r)
{
    // A row with no date of grant counts as pre-2003, and only rows whose share type is "ESOP" can
    // qualify, whichever section holds them.
    return r.shareType == "ESOP" && (!HasDate(r.dateSog) || r.dateSog < Date::FromYmd(2003, 1, 1));
}

// A stored quantity taken to four decimals.
Currency FourDecimals(double v) { return Currency::TryFromDouble(v).value_or(Currency()); }

std::string WholeNumber(double v)
{
    return std::isfinite(v) ? std::to_string(static_cast<long long>(std::llround(v))) : std::string("0");
}

}  // namespace

// Returns true at the first row with a non-zero acquisition; an empty list gives false.
bool HasShareAcquisition(const std::vector<ShareRow>& rows)
{
    for (const ShareRow& r : rows)
        if (r.numShareAcq != 0) return true;
    return false;
}

std::string FiveDecimals(Currency v)
{
    const int64_t raw = v.raw();
    // The raw value carries four implied decimals. The magnitude is taken as -(raw+1)+1 so that
    // the most negative raw value does not overflow on negation.
    const uint64_t a = raw < 0 ? static_cast<uint64_t>(-(raw + 1)) + 1 : static_cast<uint64_t>(raw);
    char frac[8];
    // Worked example: raw -12345 gives a = 12345, whole part 1 and fraction "2345", so the result
    // is "-1.23450".
    std::snprintf(frac, sizeof frac, "%04llu", static_cast<unsigned long long>(a % 10000));
    return (raw < 0 ? "-" : "") + std::to_string(a / 10000) + "." + frac + "0";
}

std::string TwoDecimals(Currency v) { return v.toString2(); }

std::string PlainNumber(Currency v) { return v.toPlainString(); }

std::string PlainNumber(double v)
{
    char buf[40];
    // "%.15g" keeps at most 15 significant digits and drops trailing zeros, so 2.50 becomes "2.5";
    // very large or tiny values come out in exponent form.
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
}

IresopWriter::IresopWriter(ErrorSink log) : log_(std::move(log)) {}

std::vector<std::string> IresopWriter::Detail(const IresopEmployee& e)
{
    // The count is raised first, so the first employee's LIN carries 1, and the trailer's count
    // includes every employee written.
    ++count_;
    const EmployeeFacts& f = e.facts;
    const std::string& no = f.empNo;
    const std::string context = "Employee " + no;
    auto note = [this](const std::string& text) {
        if (log_) log_(text);
    };
    std::vector<std::string> lines;
    auto put = [&lines](Segment& s) { lines.push_back(s.Take()); };
    auto number = [&](const char* tag, const char* qualifier, std::string_view value, int width) {
        put(Segment(tag).Add(qualifier).Add(
            AmountField(value, width, context, std::string(tag) + " " + qualifier, log_)));
    };
    auto dtm = [&](const char* qualifier, Date d) {
        put(Segment("DTM").Add(qualifier).Add(DateText(d)).Blanks(27).Add("102"));
    };

    // ---- E1 to E7
    put(Segment("LIN").Pad(std::to_string(count_), 4).Add("  LN1"));
    put(Segment("RFF").Add("AWM1  "));
    const std::string type = PayeeIdType(f);
    // A missing identity type is logged, and the AWN line is still written with an empty value.
    if (type.empty()) note(std::string(kNoIdentityMessage) + no);
    put(Segment("RFF").Add("AWN").Add(type.empty() ? std::string() : PadRightCut(type, 3)));
    // "999" stands when no nationality CODE row was found; a row with a blank claim is logged and
    // written blank.
    std::string nationality = "999";
    if (e.nationalityClaim) {
        nationality = *e.nationalityClaim;
        if (nationality.empty()) note("Employee No : " + no + " Nationlity code cannot be blank !");
    }
    put(Segment("RFF").Add("AWO").Add(nationality));
    if (f.sex.empty()) note("Employee No : " + no + " Sex cannot be blank !");
    put(Segment("RFF").Add("AWP").Add(f.sex).Add("  "));
    put(Segment("NAD").Add("PE ").Pad(PayeeId(f, log_), 12).Blanks(204).Pad(FileText(f.name, context, "Name", log_), 80));
    dtm("329", f.dob);

    // ---- the four sections
    std::map<int, Currency> sum;
    // Each qualifier's employee sum is written as an MOA line, then added to its file total. An
    // unused qualifier is created by the map lookup and written with its default value.
    auto totals = [&](std::initializer_list<int> qualifiers) {
        for (int q : qualifiers) {
            const std::string qs = std::to_string(q);
            number("MOA", qs.c_str(), TwoDecimals(sum[q]), 11);
            const int fileTotal = FileTotalOf().at(q);
            // "710" takes the pre-2003 gains only when they are not negative.
            if (q == 304 && sum[q].raw() < 0) continue;
            totals_[fileTotal - 710] += sum[q];
        }
    };
    auto gis = [&](const Section& s) { put(Segment("GIS").Pad(s.gis, 5)); };

    for (int si = 0; si < 4; ++si) {
        const Section& s = kSections[si];
        // These totals are written before the ERIS GIS and combine the earlier sections' sums with
        // the gains of every ERIS row. Example: 352 = 100, 355 = 50, 358 = 0 and ERIS gross gains
        // of 20 give 602 = 170.
        if (si == 3) {
            // The cross-section totals take every ERIS row's gains, whatever its grant date.
            Currency preSog, preNqte;
            for (const ShareRow& r : e.rows)
                if (InSection(r, s.type)) preSog += r.grossSog, preNqte += r.grossNqte;
            sum[602] = sum[352] + sum[355] + sum[358] + preSog;
            sum[603] = sum[304] + sum[318] + sum[338];
            sum[604] = sum[351] + sum[354] + sum[357] + preNqte;
            totals({602, 603, 604});
        }
        gis(s);
        int n = 0;
        for (const ShareRow& r : e.rows) {
            if (!InSection(r, s.type)) continue;
            ++n;
            // Row numbering restarts at 1 in each section and is padded to three places.
            put(Segment("LIN").Pad(std::to_string(n), 3).Add("   ").Add(s.lineCode));
            put(Segment("RFF").Add(s.planRff));
            put(Segment("RFF").Add(s.schemeRff));
            put(Segment("RFF").Add(s.typeRff).Add(r.shareType).Add(" "));
            const std::string company = FileText(r.companyName, context, "Plan company", log_);
            // The company name fills two 20-character fields; anything beyond 40 characters is not
            // written.
            put(Segment("NAD")
                    .Add(s.nad)
                    .Pad(FileText(FormatPayerId(r.rcbNo), context, "Plan company number", log_), 12)
                    .Blanks(29)
                    .Pad(company.size() > 0 ? company.substr(0, 20) : std::string(), 20)
                    .Blanks(15)
                    .Pad(company.size() > 20 ? company.substr(20, 20) : std::string(), 20));
            // Whether a row goes to the pre-2003 qualifiers (304, 317, 337 and their neighbours)
            // or the later ones (351 onward) depends only on this test.
            const bool pre = Pre2003Esop(r);
            switch (si) {
            case 0:
                number("MOA", "300", FiveDecimals(r.priceSo), 9);
                number("MOA", "301", FiveDecimals(r.mktValEso), 9);
                number("MOA", "302", PlainNumber(r.grossNqte), 10);
                number("MOA", "303", PlainNumber(r.grossSog), 10);
                number("MOA", "350", TwoDecimals(r.mktValSog), 9);
                dtm("400", r.dateEso);
                dtm("401", r.dateSog);
                number("QTY", "500", WholeNumber(r.numShareAcq), 7);
                sum[pre ? 304 : 351] += r.grossNqte;
                sum[pre ? 305 : 352] += r.grossSog;
                break;
            case 1:
                number("MOA", "311", FiveDecimals(r.priceSo), 9);
                number("MOA", "312", FiveDecimals(r.mktValSog), 9);
                number("MOA", "313", FiveDecimals(r.mktValEso), 9);
                number("MOA", "314", PlainNumber(r.eesop), 10);
                number("MOA", "315", PlainNumber(r.grossNqte), 10);
                number("MOA", "316", PlainNumber(r.grossSog), 10);
                dtm("410", r.dateSog);
                dtm("411", r.dateEso);
                // The EESOP and CSOP quantities are rounded through Currency, while ESOP uses
                // WholeNumber on the double and ERIS keeps two decimals.
                number("QTY", "510", AmountText(FourDecimals(r.numShareAcq).rounded(0)), 7);
                sum[pre ? 317 : 353] += r.eesop;
                sum[pre ? 318 : 354] += r.grossNqte;
                sum[pre ? 319 : 355] += r.grossSog;
                break;
            case 2:
                number("MOA", "331", FiveDecimals(r.priceSo), 9);
                number("MOA", "332", FiveDecimals(r.mktValSog), 9);
                number("MOA", "333", FiveDecimals(r.mktValEso), 9);
                number("MOA", "334", PlainNumber(r.csop), 10);
                number("MOA", "335", PlainNumber(r.grossNqte), 10);
                number("MOA", "336", PlainNumber(r.grossSog), 10);
                dtm("420", r.dateSog);
                dtm("421", r.dateEso);
                number("QTY", "520", AmountText(FourDecimals(r.numShareAcq).rounded(0)), 7);
                sum[pre ? 337 : 356] += r.csop;
                sum[pre ? 338 : 357] += r.grossNqte;
                sum[pre ? 339 : 358] += r.grossSog;
                break;
            case 3:
                number("MOA", "340", FiveDecimals(r.priceSo), 12);
                number("MOA", "341", FiveDecimals(r.mktValSog), 12);
                number("MOA", "342", FiveDecimals(r.mktValEso), 12);
                number("MOA", "343", PlainNumber(r.eris), 12);
                number("MOA", "344", PlainNumber(r.grossNqte), 12);
                number("MOA", "345", PlainNumber(r.grossSog), 12);
                dtm("430", r.dateSog);
                dtm("431", r.dateEso);
                number("QTY", "530", TwoDecimals(FourDecimals(r.numShareAcq)), 12);
                // A pre-2003 row in the ERIS section is logged and kept out of 346 to 348, though
                // its gains already went into 602 and 604.
                if (pre) {
                    for (int k = 0; k < 3; ++k) note("Employee#" + no + " Invalid date in ERIS record");
                } else {
                    // The ERIS amount passes through FourDecimals, so a value that fails to
                    // convert adds the default Currency.
                    sum[346] += FourDecimals(r.eris);
                    sum[347] += r.grossNqte;
                    sum[348] += r.grossSog;
                }
                break;
            }
        }
        switch (si) {
        case 0: totals({304, 305, 351, 352}); break;
        case 1: totals({317, 318, 319, 353, 354, 355}); break;
        case 2:
            // Total 601 combines the gross gains held under the pre-2003 qualifiers 305, 319 and
            // 339, once all three of those sections are summed.
            sum[601] = sum[305] + sum[319] + sum[339];
            totals({337, 338, 339, 601, 356, 357, 358});
            break;
        case 3: totals({346, 347, 348}); break;
        }
    }
    return lines;
}

std::vector<std::string> IresopWriter::Trailer() const
{
    // The count lines come first, then one MOA line per file total, with qualifier 710 plus its
    // index and a width of 15.
    std::vector<std::string> lines = TrailerCountLines("AWW2", "AWX", count_);
    for (int i = 0; i < kIresopTotals; ++i) {
        const std::string q = std::to_string(710 + i);
        lines.push_back(Segment("MOA").Add(q).Add(
            AmountField(TwoDecimals(totals_[i]), 15, "Trailer", "MOA " + q, log_)).Finish());
    }
    return lines;
}

}  // namespace submission::crimson
