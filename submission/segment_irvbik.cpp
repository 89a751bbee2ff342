/*
 * Builds one employee's Appendix 8A group of 77 lines. The AdditionalColumns lookups and the two
 * benefit-line helpers supply the values, and IrvbikWriter::Detail turns them into segments in a
 * fixed order: LIN, three RFF, NAD, the width-11 MOA amounts, QTY days, DTM dates, the width-9 MOA
 * amounts, then the QTY unit and person counts. Each segment is finished with Take into its own
 * string. Every amount goes through AmountField, which reports faults under "Employee " plus the
 * employee number.
 */
#include "submission/segment_irvbik.h"

#include <utility>

#include "shell/text_helpers.h"
#include "submission/segment_encoding.h"
#include "submission/segment_payee.h"

namespace submission::crimson {

namespace {

using core::Currency;

// Cuts an amount to whole dollars with CurrencyToWhole. Sums built from W drop each item's cents
// before adding, so they can differ from a sum that is cut once at the end.
Currency W(Currency c) { return Currency::FromWhole(CurrencyToWhole(c)); }

std::string Upper(std::string_view s) { return UpperCaseAscii(s); }

// The utility and servant columns of "503", in the order they are added.
constexpr const char* kUtilities[] = {"PUBLICUTILITIES", "SUITCASE", "TEL",     "PAGER",  "GOLFBAG",
                                      "CAMERA",          "SERVANT",  "DRIVER",  "UPKEEP", "TOTAL_BENEFIT"};

// The benefit-line ranges of "503" and "517" to "524".
struct Range {
    const char* first;
    const char* last;
};
// All seven ranges together cover "A-1" to "G-1", and "503" takes their sum. Codes are compared as
// strings, and both ends are inclusive.
constexpr Range k503Ranges[] = {{"A-1", "A-1"}, {"B-1", "B-2"}, {"C-1", "C-3"}, {"D-1", "D-5"},
                                {"E-1", "E-5"}, {"F-1", "F-2"}, {"G-1", "G-1"}};
// The same span as k503Ranges, except that "B-1" and "B-2" are split, so "517" to "524" get eight
// ranges.
constexpr Range kLineRanges[] = {{"A-1", "A-1"}, {"B-1", "B-1"}, {"B-2", "B-2"}, {"C-1", "C-3"},
                                 {"D-1", "D-5"}, {"E-1", "E-5"}, {"F-1", "F-2"}, {"G-1", "G-1"}};
// "525" to "538": text amounts of these columns.
constexpr const char* kTextAmounts[] = {"PUBLICUTILITIES", "TEL",     "PAGER",         "SUITCASE",
                                        "GOLFBAG",         "CAMERA",  "SERVANT",       "DRIVER",
                                        "UPKEEP",          "TOTAL_BENEFIT", "VALUESELF", "VALUE8TO20YEAROLD",
                                        "VALUE3TO7YEAROLD", "VALUEL3YEAROLD"};
// Pairs whose whole sum is written ("506" to "514", "516").
struct Pair {
    const char* qualifier;
    const char* first;
    const char* second;
};
// Each pair is added with its cents and then written whole, not cut part by part. "515" is not
// built from this table; "516" is written on its own further down.
constexpr Pair kPairs[] = {{"506", "INTEREST_PAYMENT", "INTEREST_PAYMENT1"},
                           {"507", "LIFE_INSURANCE", "LIFE_INSURANCE1"},
                           {"508", "FREE_HOLIDAY", "FREE_HOLIDAY1"},
                           {"509", "EDUCATIOANL_EXPENSE", "EDUCATIOANL_EXPENSE1"},
                           {"510", "NON_MONETORY_AWARD", "NON_MONETORY_AWARD1"},
                           {"511", "CLUD_FEE", "CLUD_FEE1"},
                           {"512", "ASSET_GAIN", "ASSET_GAIN1"},
                           {"513", "VEHICLE_COST", "VEHICLE_COST1"},
                           {"514", "CAR_BENEFIT", "CAR_BENEFIT1"}};
// Pairs that "515" takes as whole sums; the first three pairs it takes part by part.
constexpr const char* kTotalPairs[][2] = {{"EDUCATIOANL_EXPENSE", "EDUCATIOANL_EXPENSE1"},
                                          {"NON_MONETORY_AWARD", "NON_MONETORY_AWARD1"},
                                          {"CLUD_FEE", "CLUD_FEE1"},
                                          {"ASSET_GAIN", "ASSET_GAIN1"},
                                          {"VEHICLE_COST", "VEHICLE_COST1"},
                                          {"CAR_BENEFIT", "CAR_BENEFIT1"},
                                          {"OTHER_BENEFIT", "OTHER_BENEFIT1"}};

}  // namespace

// A column that is absent, or present without a value, both give zero here. Use MoneyValue where
// the two cases must be told apart.
Currency AdditionalColumns::Money(std::string_view column) const { return MoneyValue(column).value_or(Currency()); }

std::optional<Currency> AdditionalColumns::MoneyValue(std::string_view column) const
{
    // The asked name is upper-cased because the stored keys are upper case, so "tel" finds "TEL".
    const auto it = money.find(Upper(column));
    return it == money.end() ? std::nullopt : it->second;
}

std::optional<int64_t> AdditionalColumns::CountValue(std::string_view column) const
{
    const auto it = counts.find(Upper(column));
    return it == counts.end() ? std::nullopt : it->second;
}

std::string AdditionalColumns::Text(std::string_view column) const
{
    const auto it = texts.find(Upper(column));
    return it == texts.end() ? std::string() : it->second;
}

core::Date AdditionalColumns::DateOf(std::string_view column) const
{
    const auto it = dates.find(Upper(column));
    return it == dates.end() ? core::Date() : it->second;
}

// Each line's total is cut to whole dollars before it is added. A code counts if it lies from
// first to last in string order, both ends included.
Currency BenefitLinesTotal(const std::vector<BenefitLine>& lines, std::string_view first, std::string_view last)
{
    Currency sum;
    for (const BenefitLine& l : lines)
        if (l.code >= first && l.code <= last) sum += W(l.total);
    return sum;
}

// Takes the first line with the code. Gives empty text when no line has the code or that line's
// unit has no value.
std::string BenefitLineUnit(const std::vector<BenefitLine>& lines, std::string_view code)
{
    for (const BenefitLine& l : lines)
        if (l.code == code) return l.unit ? l.unit->toPlainString() : std::string();
    return {};
}

IrvbikWriter::IrvbikWriter(ErrorSink log) : log_(std::move(log)) {}

std::vector<std::string> IrvbikWriter::Detail(const IrvbikEmployee& e)
{
    // Counted first, so the first employee's LIN is 1 and Count() equals the last LIN written.
    ++count_;
    const EmployeeFacts& f = e.facts;
    const AdditionalColumns& x = e.record;
    const std::string context = "Employee " + f.empNo;
    std::vector<std::string> lines;
    // 77 lines: LIN, 3 RFF, NAD, 23 MOA of width 11, 5 QTY, 2 DTM, 22 MOA of width 9, and 25 unit
    // and person QTY.
    lines.reserve(kIrvbikGroupLines);
    auto put = [&lines](Segment& s) { lines.push_back(s.Take()); };
    auto amount = [&](const char* tag, const char* qualifier, std::string_view value, int width) {
        put(Segment(tag).Add(qualifier).Add(
            AmountField(value, width, context, std::string(tag) + " " + qualifier, log_)));
    };
    auto whole = [](Currency c) { return AmountText(c); };

    put(Segment("LIN").Pad(std::to_string(count_), 4));
    put(Segment("RFF").Add("AWJ1  "));
    const std::string type = PayeeIdType(f);
    // A missing identity is only logged: the group is still written, with a blank type.
    if (type.empty() && log_) log_(std::string(kNoIdentityMessage) + f.empNo);
    put(Segment("RFF").Add("AWM").Add(type.empty() ? std::string() : PadRightCut(type, 3)));
    put(Segment("RFF").Add("AYA").Add(x.Text("QHQ_STATUS")).Add("  "));

    // The residence's address: a place the employer pays for, else blanks.
    const Currency residence = x.Money("RESIDENCE_VALUE");
    // Only a nonzero residence value counts. It gates the address, the rents "501" and "502", and
    // the occupation dates.
    const bool hasResidence = !residence.isZero();
    // The block is 175 wide either way: 30+5+30+5+30+75 when an address is written, and 175 blanks
    // otherwise.
    std::string block(175, ' ');
    if (hasResidence && !x.Text("ADDR1").empty()) {
        // Each part is trimmed and the parts are joined with commas, so an empty ADDR2 still
        // leaves its comma in place.
        const std::string text = shell::TrimBothStr(x.Text("ADDR1")) + "," + shell::TrimBothStr(x.Text("ADDR2")) + "," +
                                 shell::TrimBothStr(x.Text("ADDR3")) + "," + shell::TrimBothStr(x.Text("POSTAL"));
        const auto wrapped = WrapAddress(FileText(text, context, "Residence address", log_));
        block = PadRightCut(wrapped[0], 30) + std::string(5, ' ') + PadRightCut(wrapped[1], 30) +
                std::string(5, ' ') + PadRightCut(wrapped[2], 30) + std::string(75, ' ');
    }
    // "PE ", then the payee number padded to 12, 29 blanks, the 175-wide address block, the name
    // padded to 35, and 45 blanks.
    put(Segment("NAD")
            .Add("PE ")
            .Pad(PayeeId(f, log_), 12)
            .Blanks(29)
            .Add(block)
            .Pad(FileText(f.name, context, "Name", log_), 35)
            .Blanks(45));

    // ---- amounts, width 11
    Currency lineTotals;
    // Every benefit line from "A-1" to "G-1" goes into "503", each cut whole.
    for (const Range& r : k503Ranges) lineTotals += BenefitLinesTotal(e.lines, r.first, r.last);
    Currency utilities;
    for (const char* c : kUtilities) utilities += W(x.Money(c));
    // The hotel value includes the 2% base salary, so "539" is also part of "504" and of "515".
    const Currency hotel = W(x.Money("VALUESELF")) + W(x.Money("VALUE8TO20YEAROLD")) + W(x.Money("VALUE3TO7YEAROLD")) +
                           W(x.Money("VALUEL3YEAROLD")) + W(x.Money("2%BASE_SALARY"));
    amount("MOA", "500", whole(residence), 11);
    // With no residence the rents are written as "0", whatever is stored.
    amount("MOA", "501", hasResidence ? whole(x.Money("AV/RENT_EMPLOYER")) : "0", 11);
    amount("MOA", "502", hasResidence ? whole(x.Money("AV/RENT_EMPLOYEE") + x.Money("AVRENT_EMPLOYEE1")) : "0", 11);
    amount("MOA", "503", whole(lineTotals + utilities), 11);
    amount("MOA", "504", whole(hotel), 11);
    amount("MOA", "505", whole(x.Money("COST_OF_HOME")), 11);
    // Each pair is summed before it is written whole, as in kPairs.
    for (const Pair& p : kPairs) amount("MOA", p.qualifier, whole(x.Money(p.first) + x.Money(p.second)), 11);

    // The total of benefits in kind: the residence and the suitcase with their
    // cents, the other items whole, the pairs as whole sums; the rent is not part of it.
    Currency total = residence + hotel + lineTotals + W(x.Money("PUBLICUTILITIES")) + x.Money("SUITCASE");
    // Each of these items is cut whole on its own, including the three pairs that kTotalPairs
    // leaves out.
    for (const char* c : {"TEL", "PAGER", "GOLFBAG", "CAMERA", "SERVANT", "DRIVER", "UPKEEP", "TOTAL_BENEFIT",
                          "COST_OF_HOME", "INTEREST_PAYMENT", "LIFE_INSURANCE", "FREE_HOLIDAY", "INTEREST_PAYMENT1",
                          "LIFE_INSURANCE1", "FREE_HOLIDAY1"})
        total += W(x.Money(c));
    // The OTHER_BENEFIT pair is among these, so "516" is also counted inside "515".
    for (const auto& pair : kTotalPairs) total += W(x.Money(pair[0]) + x.Money(pair[1]));
    amount("MOA", "515", whole(total), 11);
    amount("MOA", "516", whole(x.Money("OTHER_BENEFIT") + x.Money("OTHER_BENEFIT1")), 11);
    amount("MOA", "539", whole(x.Money("2%BASE_SALARY")), 11);

    // ---- days and passages, width 3
    amount("QTY", "300", whole(x.Money("NO_OF_DAY")), 3);
    amount("QTY", "301", whole(x.Money("HOME_PASSAGE_SELF")), 3);
    amount("QTY", "302", whole(x.Money("HOME_PASSAGE_WIFE")), 3);
    amount("QTY", "303", whole(x.Money("HOME_PASSAGE_CHILD")), 3);
    // A count with no value is written as 0, padded on the left with blanks to width 3.
    put(Segment("QTY").Add("329").Add(PadLeftCut(std::to_string(x.CountValue("NO_OF_EMP_SHARE").value_or(0)), 3, ' ')));

    // An occupation date is written only with a residence and a date present; otherwise 8 blanks,
    // the width of the compact form.
    auto occupied = [&](const char* column) {
        const core::Date d = x.DateOf(column);
        return hasResidence && HasDate(d) ? d.toCompact() : std::string(8, ' ');
    };
    put(Segment("DTM").Add("600").Add(occupied("OCCP_FROM")).Add("102"));
    put(Segment("DTM").Add("601").Add(occupied("OCCP_TO")).Add("102"));

    // ---- amounts, width 9
    static constexpr const char* kLineQualifiers[] = {"517", "518", "519", "520", "521", "522", "523", "524"};
    for (int i = 0; i < 8; ++i)
        amount("MOA", kLineQualifiers[i], whole(BenefitLinesTotal(e.lines, kLineRanges[i].first, kLineRanges[i].last)), 9);
    // Qualifiers run 525+i, i.e. "525" to "538". A column without a value gives empty text rather
    // than "0", unlike the Money lookups.
    for (int i = 0; i < 14; ++i) {
        const std::optional<Currency> v = x.MoneyValue(kTextAmounts[i]);
        const std::string q = std::to_string(525 + i);
        amount("MOA", q.c_str(), v ? whole(*v) : std::string(), 9);
    }

    // ---- counts of items and persons
    auto unit = [&](const char* qualifier, const char* code) {
        put(Segment("QTY").Add(qualifier).Pad(BenefitLineUnit(e.lines, code), 1));
    };
    unit("304", "B-1");
    unit("305", "B-2");
    unit("306", "C-1");
    unit("307", "C-2");
    unit("308", "C-3");
    Currency central;
    // "309" adds the units of both "D-1" and "D-5", skipping a line without a value.
    for (const BenefitLine& l : e.lines)
        if ((l.code == "D-1" || l.code == "D-5") && l.unit) central += *l.unit;
    put(Segment("QTY").Add("309").Pad(RoundedText(central), 1));
    unit("310", "D-2");
    unit("311", "D-3");
    unit("312", "D-4");
    unit("313", "E-1");
    unit("314", "E-2");
    unit("315", "E-3");
    unit("316", "E-4");
    unit("317", "E-5");
    unit("318", "F-1");
    unit("319", "F-2");
    unit("320", "G-1");
    static constexpr std::pair<const char*, const char*> kHotelCounts[] = {
        {"321", "PERSONSELF"},        {"322", "DAYSELF"},          {"323", "PERSON8TO20YEAROLD"},
        {"324", "DAY8TO20YEAROLD"},   {"325", "PERSON3TO7YEAROLD"}, {"326", "DAY3TO7YEAROLD"},
        {"327", "PERSONL3YEAROLD"},   {"328", "DAYL3YEAROLD"}};
    // Even entries are person counts, padded to width 1; odd entries are day counts, padded to
    // width 3. An absent count is written blank.
    for (int i = 0; i < 8; ++i) {
        const std::optional<int64_t> n = x.CountValue(kHotelCounts[i].second);
        put(Segment("QTY").Add(kHotelCounts[i].first).Pad(n ? std::to_string(*n) : std::string(), i % 2 == 0 ? 1 : 3));
    }
    return lines;
}

}  // namespace submission::crimson
