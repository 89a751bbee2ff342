/*
 * Writes the Appendix 8B files. For each range of share groups, a check of the summed shares
 * acquired decides whether any file is written. Appendix8BWriter then builds the header, one
 * detail per walked employee who holds a share row in the range, and the trailer. Each detail
 * reads the four sections through their own data-module queries, writes 15 fixed slots per
 * section, and adds the section and employee totals into the writer's file totals; so Trailer must
 * come after every Detail. When the context carries a trace sink, each value and total is also
 * sent to it under the captions and codes of kSections.
 */
#include "submission/itf_appendix8b.h"

#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "computation/data_module4.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "shell/signin_state.h"
#include "shell/sql_helpers.h"
#include "shell/text_helpers.h"
#include "submission/output_file.h"
#include "submission/record_lookups.h"

namespace submission {

namespace {

using core::Currency;
using core::Date;
using db::Value;

// Sums of a section kept apart by row class: rows of "ESOP" plans granted
// before 2003 and all the others.
struct ClassSums {
    Currency current, pre2003;
};

// One ClassSums per summed column of a section; qualifying stays zero in the ESOP section, whose
// rows add no qualifying amount.
struct SectionSums {
    ClassSums qualifying, notQualifying, gains;
};

// One section of the detail: which APPD8B rows it reads, how its slots are laid out and where its
// totals land.
struct Section {
    const char* type;                                // APPD8B.TYPE
    // A pointer to a query member of the data module, used by AddSection as ctx.dm4.*query; each
    // such query takes emp_no, YEAR, ID1 and ID2.
    db::Query computation::TDataModule4::*query;     // its rows of one employee and range
    // Null marks the ESOP layout: no qualifying column, slots with two 9-wide amounts instead of
    // three, and four totals instead of six.
    const char* qualifying;                          // the section's exempt amount; none for ESOP
    // A null caption leaves its value out of the trace; the ESOP section uses only the first six.
    std::array<const char*, 7> captions;             // of the trace, one per traced value
    // ESOP writes 4 totals (0 to 3) and each other section 6, so EESOP starts at 4, CSOP at 10 and
    // ERIS at 16; 16 + 6 = 22 is where the employee totals begin.
    int firstTotal;                                  // index of its first total in the file totals
};

const std::array<Section, 4> kSections = {{
    {"A_ESOP", &computation::TDataModule4::wwQueryESOP, nullptr,
     {"PRICE_SO: ", "MKT_VAL_SOG: ", "MKT_VAL_ESO: ", "NUM_SHARE_ACQ: ",
      "Gross amount not qualifying for tax excemption : ", "Gross amount of Gains from ESOP/ESOW plans: ", nullptr},
     0},
    {"B_EESOP", &computation::TDataModule4::wwQueryEESOP, "EESOP",
     {"PRICE_SO: ", "PRICE_SO: ", "PRICE_SO: ", "Number of shares accquired: ",
      "Gross amount qualifying for income tax exemption: ", "Gross amount not qualifying for tax exemption: ",
      "Gross amount of gains from ESOP/ESOW Plans: "},
     4},
    {"C_CSOP", &computation::TDataModule4::wwQueryCSOP, "CSOP",
     {"Exercise Price of ESOP/or Price paid:", "Open Market Value per share as at the date of grant of ESOP/ESOW Plan:",
      "Open Market value per share as at the Date reflected at column:", "Number of shares aquired:",
      "Gross amount qualifying for income tax exemption under CEEBR:", "Gross amount not qualifying for tax exemption:",
      "Gross amount of gains from ESOP/ESOW plans under CEEBR:"},
     10},
    {"D_ERIS", &computation::TDataModule4::wwQueryERIS, "ERIS",
     {"Exercise Price of ESOP/or Price paid:", "Open Market Value per share as at the date of grant of ESOP/ESOW Plan:",
      "Open Market value per share as at the Date reflected at column:", "Number of shares aquired:",
      "Gross amount qualifying for income tax exemption under CEEBR:", "Gross amount not qualifying for tax exemption:",
      "Gross amount of gains from ESOP/ESOW plans under CEEBR:"},
     16},
}};

// The four employee totals follow the section totals: 22 + 4 = 26 file totals in all.
constexpr int kEmployeeTotals = 22;  // index of the first employee total among the file totals
constexpr int kFileTotals = 26;
// Trace codes are total indices offset by 18: the ESOP totals trace as :18: to :21:, the employee
// totals as :40: to :43:, and the trailer's as :T18: to :T43:.
constexpr int kFirstTraceCode = 18;

// Amt, Price and Shares format traced values only: signed amounts in cents or hundred-thousandths,
// zero-filled on the left to the width.
std::string Amt(Currency c, int width) { return PadLeftCut(FormatSignedAmount(AmountFormat::Cents, c), width, '0'); }
std::string Price(Currency c, int width)
{
    return PadLeftCut(FormatSignedAmount(AmountFormat::HundredThousandths, c), width, '0');
}
std::string Shares(double n, int width)
{
    return PadLeftCut(FormatSignedAmount(AmountFormat::HundredThousandths, static_cast<long double>(n)), width, '0');
}

// Only a plan typed exactly ESOP counts, so the caller trims it first; a missing grant date counts
// as before 2003, while a grant on 1 January 2003 or later does not.
bool Pre2003(std::string_view shareType, Date granted)
{
    return shareType == "ESOP" && (granted.isNull() || granted < Date::FromYmd(2003, 1, 1));
}

// The file being written: its totals and count, and the run's context.
class Appendix8BWriter {
public:
    Appendix8BWriter(const ItfContext& ctx, int firstGroup, int lastGroup)
        : ctx_(ctx), first_(firstGroup), last_(lastGroup), params_(ReadItfYearParameters(ctx))
    {
    }

    // Record type 0, then company type 6 when the parameters say 6 and 9 for any other value, then
    // the literal 13 and the employer's fields. With a 12-character payer ID and 8-character dates
    // the fields come to 278 characters, and the 9022 blanks fill the line to 9300.
    std::string Header() const
    {
        RecordLine line(ctx_.log.Sink(), "");
        line.Add("0");
        line.Add(params_.companyType == "6" ? "6" : "9");
        line.Add(TextField(ctx_.state.BasisYear, 4), "Basis year");
        line.Add("13");
        line.Add(TextField(params_.payerIdType, 1), "Payer ID type");
        line.Add(PayerIdField(ctx_.lookups.GetCompanyRegistration()), kPayerIdLabel);
        // A blank authorised person is logged, but the header is still written with the blank
        // field.
        if (shell::TrimBothStr(params_.authorisedPerson).empty())
            LogItfError(ctx_,
                       "Authorised person cannot be blank ! Please specify authorised person in Parameter Setup. ");
        line.Add(TextField(params_.authorisedPerson, 30), "Authorised person");
        line.Add(TextField(params_.designation, 30), "Designation");
        line.Add(TextField(ctx_.lookups.GetCompanyName(), 60), "Company name");
        line.Add(TextField(params_.telNo, 20), "Telephone");
        line.Add(TextField(params_.emailAddr, 60), "Email");
        line.Add("O");
        line.Add(DateField(ItfHeaderDate(ctx_), DateNeed::Required), "Date of the file");
        line.Add(DateField(params_.erisDate, DateNeed::Optional), "ERIS date");
        line.Add(BlankField(30));
        // A8B right-aligned in ten characters.
        line.Add(PadLeftCut("A8B", 10, ' '));
        line.Add(BlankField(9022));
        return line.Finish(kAppendix8BRecordLength);
    }

    // Whether the employee has a share row of the range that a section writes.
    bool HasShareAcquisition(const std::string& empNo)
    {
        // The holders are read on the first call only, so the set reflects APPD8B as it stood
        // then.
        if (!sharesRead_) ReadShareHolders();
        return shareHolders_.count(empNo) > 0;
    }

    // Each call counts one employee for the trailer and adds to the file totals, so it must be
    // called exactly once per written detail.
    std::string Detail(const ItfEmployee& e)
    {
        ++count_;
        const std::string& no = e.empNo;
        RecordLine line(ctx_.log.Sink(), "Employee " + no);
        line.Add("1");
        // The payee ID type and number come from ChooseItfPayee; the number is written as a
        // 12-character code.
        const ItfPayeeId id = ChooseItfPayee(e);
        line.Add(std::string(1, id.type));
        line.Add(CodeField(id.number, 12), "NRIC/FIN");
        line.Add(TextField(e.name, 40), "Name").Add(BlankField(40));

        // A nationality code with no claim entry gets 999; an entry that exists but is blank is
        // logged and written as three blanks.
        const std::optional<std::string> claim = claims_.Find(e.nationalCode);
        if (!claim) {
            line.Add("999");
        } else if (shell::TrimBothStr(*claim).empty()) {
            LogItfError(ctx_, "Employee # " + no + " blank IRAS national_code ID : " + e.nationalCode);
            line.Add(BlankField(3));
        } else {
            line.Add(CodeField(*claim, 3), "Nationality");
        }
        if (shell::TrimBothStr(e.sex).empty()) {
            LogItfError(ctx_, "Employee No " + no + " Sex cannot be blank !");
            line.Add(" ");
        } else {
            line.Add(TextField(e.sex, 1), "Sex");
        }
        // A null date and a date of serial 0 both count as missing.
        if (e.dob.isNull() || e.dob.serial() == 0) {
            LogItfError(ctx_, "Employee " + no + " DOB cannot be blank!");
            line.Add(BlankField(8));
        } else {
            line.Add(DateField(e.dob, DateNeed::Optional), "DOB");
        }

        // Two blank lines, then the A8B heading and its underline, open the employee's part of the
        // trace.
        Trace(" ");
        Trace(" ");
        Trace("A8B");
        Trace("====");

        // The sums over all four sections of not-qualifying current, not-qualifying pre-2003,
        // gains current and gains pre-2003, in that order; qualifying amounts get no employee
        // total.
        std::array<Currency, 4> employee{};
        for (const Section& s : kSections) {
            const SectionSums sums = AddSection(line, s, no);
            std::vector<Currency> totals;
            // Section totals in file order: qualifying current and pre-2003 (not for ESOP), then
            // not-qualifying and gains, each current before pre-2003. For EESOP the six land in
            // file totals 4 to 9 and trace as :22: to :27:.
            if (s.qualifying) totals = {sums.qualifying.current, sums.qualifying.pre2003};
            for (const ClassSums* c : {&sums.notQualifying, &sums.gains}) {
                totals.push_back(c->current);
                totals.push_back(c->pre2003);
            }
            for (std::size_t k = 0; k < totals.size(); ++k) {
                line.Add(AmountField(AmountFormat::Cents, totals[k], 10), std::string(s.type) + " total");
                fileTotals_[s.firstTotal + k] += totals[k];
                TraceTotal(no, ":" + std::to_string(kFirstTraceCode + s.firstTotal + k) + ":", totals[k], 10);
            }
            employee[0] += sums.notQualifying.current;
            employee[1] += sums.notQualifying.pre2003;
            employee[2] += sums.gains.current;
            employee[3] += sums.gains.pre2003;
        }
        // The employee totals are 11 wide and add into file totals 22 to 25.
        for (int k = 0; k < 4; ++k) {
            line.Add(AmountField(AmountFormat::Cents, employee[k], 11), "Employee total");
            fileTotals_[kEmployeeTotals + k] += employee[k];
            TraceTotal(no, ":" + std::to_string(kFirstTraceCode + kEmployeeTotals + k) + ":", employee[k], 11);
        }
        // With 106 characters before the sections, 2125 for ESOP (15 slots of 139 plus 4 totals of
        // 10), 2280 for each other section (15 of 148 plus 6 of 10) and 44 for the employee
        // totals, these 185 blanks end the detail at 9300.
        line.Add(BlankField(135)).Add(BlankField(50));
        return line.Finish(kAppendix8BRecordLength);
    }

    // Written after the last detail: the count, then the 26 totals gathered by Detail, each 14
    // wide. That gives 1 + 6 + 364 characters, and 8929 blanks make up the 9300.
    std::string Trailer()
    {
        RecordLine line(ctx_.log.Sink(), "Appendix 8B trailer");
        line.Add("2");
        line.Add(CountField(count_, 6), "Employee count");
        for (int k = 0; k < kFileTotals; ++k) {
            line.Add(AmountField(AmountFormat::Cents, fileTotals_[k], 14), "File total");
            // Negative totals are traced as zero (see TraceTotal) but written as they are.
            TraceTotal("", ":T" + std::to_string(kFirstTraceCode + k) + ":", fileTotals_[k], 14);
        }
        line.Add(BlankField(8929));
        return line.Finish(kAppendix8BRecordLength);
    }

    int Count() const { return count_; }

private:
    // The section query is closed before its parameters are set and again after the slots, so it
    // is left closed for the next section or employee.
    SectionSums AddSection(RecordLine& line, const Section& s, const std::string& no)
    {
        db::Query& q = ctx_.dm4.*s.query;
        q.Close();
        q.ParamByName("emp_no").SetAsString(no);
        q.ParamByName("YEAR").SetAsString(ctx_.yearText);
        q.ParamByName("ID1").SetAsInteger(first_);
        q.ParamByName("ID2").SetAsInteger(last_);
        q.Open();
        SectionSums sums;
        bool erisAmount = false;
        // Exactly 15 slots; rows past the fifteenth are neither written nor summed.
        for (int slot = 0; slot < kAppendix8BSlots; ++slot) {
            if (q.Eof()) {
                AddEmptySlot(line, s);
                continue;
            }
            AddRowSlot(line, s, q, sums, no);
            // A non-zero ERIS amount in any written ERIS row makes the year's ERIS date required
            // for this employee.
            if (s.qualifying && std::string_view(s.type) == "D_ERIS" && !q.FieldByName("ERIS").AsCurrency().isZero())
                erisAmount = true;
            q.Next();
        }
        q.Close();
        if (erisAmount && (params_.erisDate.isNull() || params_.erisDate.serial() == 0))
            LogItfError(ctx_, "Employee " + no + "ERIS Incorporation Date cannot be blank !");
        return sums;
    }

    // An unused slot: the 73 characters of registration, name, plan and dates are blank, and the
    // four 12-wide amounts and the two or three 9-wide amounts are zero; nothing is added to the
    // sums.
    void AddEmptySlot(RecordLine& line, const Section& s)
    {
        line.Add(BlankField(1 + 12 + 40 + 4 + 8 + 8));
        line.Add(std::string(4 * 12, '0'));
        line.Add(std::string((s.qualifying ? 3 : 2) * 9, '0'));
        if (!Tracing()) return;
        const bool esop = !s.qualifying;
        TraceValue(s, 0, Price({}, 8));
        TraceValue(s, 1, esop ? Price({}, 12) : Price({}, 8));
        TraceValue(s, 2, Price({}, 8));
        // Traced as a row would be: outside the ESOP section the share count is a 7-digit field.
        TraceValue(s, 3, esop ? Shares(0, 8) : std::string(7, '0'));
        for (int k = 4; k < (esop ? 6 : 7); ++k) TraceValue(s, k, Amt({}, 9));
    }

    // Writes one row's slot and adds its three amounts to the sums of the row's class.
    void AddRowSlot(RecordLine& line, const Section& s, db::Query& q, SectionSums& sums, const std::string& no)
    {
        const bool esop = !s.qualifying;
        const std::string shareType = q.FieldByName("SHARE_TYPE").AsString();
        const Date granted = q.FieldByName("DATE_SOG").AsDate();
        const Currency price = q.FieldByName("PRICE_SO").AsCurrency();
        const Currency atGrant = q.FieldByName("MKT_VAL_SOG").AsCurrency();
        const Currency atExercise = q.FieldByName("MKT_VAL_ESO").AsCurrency();
        const double shares = q.FieldByName("NUM_SHARE_ACQ").AsFloat();
        // Sections other than ESOP read their qualifying amount from the column named in the
        // section: EESOP, CSOP or ERIS.
        const Currency qualifying = s.qualifying ? q.FieldByName(s.qualifying).AsCurrency() : Currency();
        const Currency notQualifying = q.FieldByName("GROSS_NQTE").AsCurrency();
        const Currency gains = q.FieldByName("GROSS_SOG").AsCurrency();

        // A one-character blank opens every slot, as the blanks do in AddEmptySlot.
        line.Add(" ");
        // The company's registration as a payer ID: over 12 characters it is
        // logged as the header's would be and cut.
        const Encoded reg = PayerIdField(shell::TrimBothStr(q.FieldByName("RCB_NO").AsString()));
        if (!reg.ok()) LogItfError(ctx_, FieldFaultMessage("", kPayerIdLabel, reg));
        line.Add(reg.text);
        line.Add(TextField(q.FieldByName("COMPY_NAME").AsString(), 40), "Company name");
        line.Add(TextField(shareType, 4), "Share plan");
        line.Add(DateField(granted, DateNeed::Optional), "Date of grant");
        line.Add(DateField(q.FieldByName("DATE_ESO").AsDate(), DateNeed::Optional), "Date of exercise");
        auto amount = [&line](const Encoded& e, const char* what) { line.Add(e, what); };
        amount(AmountField(AmountFormat::HundredThousandths, price, 12), "Exercise price");
        // The ESOP section has no place for the value at grant.
        amount(AmountField(AmountFormat::HundredThousandths, esop ? Currency() : atGrant, 12), "Value at grant");
        amount(AmountField(AmountFormat::HundredThousandths, atExercise, 12), "Value at exercise");
        amount(AmountField(AmountFormat::HundredThousandths, static_cast<long double>(shares), 12),
               "Number of shares");
        if (!esop) amount(AmountField(AmountFormat::Cents, qualifying, 9), "Qualifying amount");
        amount(AmountField(AmountFormat::Cents, notQualifying, 9), "Not qualifying amount");
        amount(AmountField(AmountFormat::Cents, gains, 9), "Gross gains");

        // The class is decided on the trimmed plan type, so a value padded with blanks still
        // counts as ESOP.
        const bool pre = Pre2003(shell::TrimBothStr(shareType), granted);
        // In the ESOP section qualifying is zero, so adding it leaves the sums unchanged.
        auto add = [pre](ClassSums& c, Currency v) { (pre ? c.pre2003 : c.current) += v; };
        add(sums.qualifying, qualifying);
        add(sums.notQualifying, notQualifying);
        add(sums.gains, gains);

        if (!Tracing()) return;
        TraceValue(s, 0, Price(price, 8));
        // In the trace the ESOP value at grant is a 12-wide zero; the other sections trace it 8
        // wide.
        TraceValue(s, 1, esop ? Price({}, 12) : Price(atGrant, 8));
        TraceValue(s, 2, Price(atExercise, 8));
        TraceValue(s, 3,
                   esop ? Shares(shares, 8)
                        : PadLeftCut(FormatSignedAmount(AmountFormat::Units, static_cast<long double>(shares)), 7, '0'));
        // k walks the captions: 4 to 6 with a qualifying amount, 4 to 5 without.
        int k = 4;
        if (!esop) TraceValue(s, k++, Amt(qualifying, 9));
        TraceValue(s, k++, Amt(notQualifying, 9));
        TraceValue(s, k, Amt(gains, 9));
    }

    // Tracing is on only when the context carries a trace callback; the slot writers check it
    // before formatting anything.
    bool Tracing() const { return static_cast<bool>(ctx_.trace); }
    void Trace(const std::string& text)
    {
        if (ctx_.trace) ctx_.trace(text);
    }
    void TraceValue(const Section& s, int k, const std::string& value)
    {
        if (s.captions[k]) Trace(std::string(s.captions[k]) + "\t" + value);
    }
    void TraceTotal(const std::string& no, const std::string& code, Currency value, int width)
    {
        // A negative total is traced as zero.
        if (Tracing()) Trace(no + code + "\t" + Amt(value.raw() < 0 ? Currency() : value, width));
    }

    // The employees with shares acquired in a row of the range that a
    // section writes, read in one statement rather than a search per employee.
    void ReadShareHolders()
    {
        db::Query q(ctx_.conn);
        shell::ApplyTablePassword(q);
        std::string types;
        // The IN list is built from kSections as 'A_ESOP', 'B_EESOP', 'C_CSOP', 'D_ERIS', so a
        // section added there is also checked here.
        for (const Section& s : kSections) types += std::string(types.empty() ? "'" : ", '") + s.type + "'";
        q.SetSql("SELECT DISTINCT EMP_NO FROM APPD8B WHERE YEAR = :YEAR AND GRPID >= :ID1 AND GRPID <= :ID2 "
                 "AND TYPE IN (" + types + ") AND NUM_SHARE_ACQ <> 0");
        q.ParamByName("YEAR").SetAsString(ctx_.yearText);
        q.ParamByName("ID1").SetAsInteger(first_);
        q.ParamByName("ID2").SetAsInteger(last_);
        // Read forward once: the rows fill the set as they are opened and are not revisited.
        q.SetUniDirectional(true);
        for (q.Open(); !q.Eof(); q.Next()) shareHolders_.insert(q.Fields(0).AsString());
        sharesRead_ = true;
    }

    const ItfContext& ctx_;
    int first_, last_;
    bool sharesRead_ = false;
    std::unordered_set<std::string> shareHolders_;
    // Built from ctx_, which is declared and so initialised before it.
    CodeCategory claims_{ctx_.dm4.CodeSetup, "NAT", "N1CLAIM"};
    ItfYearParameters params_;
    int count_ = 0;
    std::array<Currency, kFileTotals> fileTotals_{};
};

// The range has shares acquired at all: the sum over every employee and type.
bool RangeHasShares(const ItfContext& ctx, int firstGroup, int lastGroup)
{
    // Only the first row is read: no row, or a zero NUM_SHARE_ACQ in it, means the range has
    // nothing.
    db::Query& q = ctx.dm4.QueryIR8BCheck;
    q.Close();
    q.ParamByName("YEAR").SetAsString(ctx.yearText);
    q.ParamByName("ID1").SetAsInteger(firstGroup);
    q.ParamByName("ID2").SetAsInteger(lastGroup);
    q.Open();
    const bool any = !q.Eof() && q.FieldByName("NUM_SHARE_ACQ").AsFloat() != 0;
    q.Close();
    return any;
}

}  // namespace

ItfFileResult WriteAppendix8BFile(const ItfContext& ctx, const std::string& path, int firstGroup, int lastGroup)
{
    ItfFileResult result;
    result.path = path;
    // Errors logged while this lives name this file; ReportFailedFile clears the name for its own
    // message.
    const ErrorLogFile named(ctx.log, path);
    // Whatever this range does, no file of an earlier run may pass for its output.
    DropOutputFile(ctx.files, path);
    // Outside the try: an engine error here propagates, and the result is not marked failed.
    if (!RangeHasShares(ctx, firstGroup, lastGroup)) return result;
    try {
        ShowItfStatus(ctx, "Prepare for writing........please wait");
        OutputFile file(path, ctx.files);
        ShowItfStatus(ctx, "Ready for writing.........." + path);
        Appendix8BWriter writer(ctx, firstGroup, lastGroup);
        file.Write(writer.Header());

        ItfEmployeeWalk walk(ctx);
        StartItfLoop(ctx);
        // A stop from the user ends the walk early; the trailer is still written over the details
        // so far, and the file is kept if any detail was written.
        while (walk.Next()) {
            const std::string& no = walk.Number();
            if (!ItfEmployeeStep(ctx, "Process Employee ", no)) break;
            // Employees without a share row in the range get no detail and are not counted.
            if (!writer.HasShareAcquisition(no)) continue;
            file.Write(writer.Detail(walk.Employee()));
        }
        file.Write(writer.Trailer());
        result.count = writer.Count();
        if (result.count > 0) {
            file.Commit();
            result.kept = true;
        } else {
            file.Discard();
        }
        // Set for every file written or discarded, so a range with shares but no details still
        // gives a caption with count 0.
        result.countLabel = "Total IR8AB Employee Count : " + std::to_string(result.count);
    } catch (const std::exception& ex) {
        // The partial file is removed and the count zeroed before the failure is reported.
        DropOutputFile(ctx.files, path);
        result.count = 0;
        ReportFailedFile(ctx, result, "Appendix 8B", ex);
    }
    return result;
}

// For example, "out/itf.txt" gives "out/itf_1.TXT" to "out/itf_5.TXT", and "out.d/ITF" keeps its
// dot and gives "out.d/ITF_1.TXT"; only the part after the last '/' is tested for the extension.
std::array<std::string, 5> Appendix8BRangeFileNames(std::string_view baseName)
{
    std::array<std::string, 5> out;
    if (baseName.empty()) return out;
    const std::size_t slash = baseName.find_last_of('/');
    const std::size_t nameAt = slash == std::string_view::npos ? 0 : slash + 1;
    std::string_view stem = baseName;
    const std::string_view name = baseName.substr(nameAt);
    // Only a name of at least four characters can end in .TXT; a name that is exactly ".TXT" gives
    // "_1.TXT" in its folder.
    if (name.size() >= 4 && UpperCaseAscii(name.substr(name.size() - 4)) == ".TXT")
        stem = baseName.substr(0, baseName.size() - 4);
    for (int k = 0; k < 5; ++k) out[k] = std::string(stem) + "_" + std::to_string(k + 1) + ".TXT";
    return out;
}

Appendix8BResults WriteAppendix8BFiles(const ItfContext& ctx, std::string_view baseName)
{
    Appendix8BResults results;
    const auto names = Appendix8BRangeFileNames(baseName);
    for (int k = 0; k < 5; ++k) {
        // The names are empty only for an empty base; then no range is written and the results
        // stay empty.
        if (names[k].empty()) continue;
        // Range k covers GRPID 5k+1 to 5k+5, so k = 2 gives 11 to 15.
        results.files[k] = WriteAppendix8BFile(ctx, names[k], 5 * k + 1, 5 * k + 5);
        // A range that writes nothing leaves the earlier caption in place.
        if (!results.files[k].countLabel.empty()) results.countLabel = results.files[k].countLabel;
    }
    return results;
}

}  // namespace submission
