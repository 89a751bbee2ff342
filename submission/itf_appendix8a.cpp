/*
 * Writes the Appendix 8A file when any of the user's work rows carries benefits in kind: an
 * employer header, then one detail for each employee whose current work row has a nonzero value in
 * kind. WriteAppendix8AFile walks the employees and reopens each one's additional record. It hands
 * that record, through Record, to DetailBuilder, which adds the detail's fields in file order on a
 * RecordLine and takes the benefit lines and their units from the run's lookups. Amounts are
 * either written with cents or first cut to whole units by W, and the totals mix the two as noted
 * where they are summed. The file is kept only when at least one detail was written, and any
 * exception drops it.
 */
#include "submission/itf_appendix8a.h"

#include <utility>

#include <array>
#include <optional>
#include <string_view>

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


constexpr int kAddressWrap = 29;

// Cuts an amount to whole units through CurrencyToWhole and back, so its cents are gone before it
// is written or added.
Currency W(Currency c) { return Currency::FromWhole(CurrencyToWhole(c)); }
Encoded Cents(Currency c, int width) { return AmountField(AmountFormat::Cents, c, width); }
// Written in the cents format, but with the cents already cleared by W.
Encoded WholeCents(Currency c, int width) { return Cents(W(c), width); }

// The additional record's columns; zeros and empty texts without one.
class Record {
public:
    // has tells whether the query stands on the employee's row. Without one, each read gives zero,
    // an empty text or no date, so the detail is still written with empty fields.
    Record(db::Query& q, bool has) : q_(q), has_(has) {}
    Currency Money(const char* name) const { return has_ ? q_.FieldByName(name).AsCurrency() : Currency(); }
    Date DateOf(const char* name) const { return has_ ? q_.FieldByName(name).AsDate() : Date(); }
    std::string TextOf(const char* name) const { return has_ ? q_.FieldByName(name).AsString() : std::string(); }
    int64_t Int(const char* name) const { return has_ ? q_.FieldByName(name).AsInteger() : 0; }

private:
    db::Query& q_;
    bool has_;
};

// Each Add appends at the line's current end, so the order of the Add calls in Build is the
// record's layout.
class DetailBuilder {
public:
    // The line's context names the employee in every message about a faulty field.
    DetailBuilder(const ItfContext& ctx, const ItfEmployee& e, const Record& x)
        : ctx_(ctx), e_(e), x_(x), line_(ctx.log.Sink(), "Employee " + e.empNo)
    {
    }

    std::string Build()
    {
        RecordLookups& look = ctx_.lookups;
        const std::string& no = e_.empNo;

        // The record type, then the payee ID type and number chosen from the employee's IDs.
        line_.Add("1");
        const ItfPayeeId id = ChooseItfPayee(e_);
        line_.Add(std::string(1, id.type));
        line_.Add(CodeField(id.number, 12), "NRIC/FIN");
        line_.Add(TextField(e_.name, 40), "Name").Add(BlankField(40));

        line_.Add(WholeCents(x_.Money("RESIDENCE_VALUE"), 9), "Value of residence");
        std::vector<std::string> unwritable;
        for (const std::string& l : WrapResidenceAddress(x_.TextOf("ADDR1"), x_.TextOf("ADDR2"), x_.TextOf("ADDR3"),
                                                         x_.TextOf("POSTAL"), &unwritable)) {
            Encoded f{PadRightCut(l, 30, ' ')};
            f.unwritable = std::exchange(unwritable, {});  // logged once, with the first line
            line_.Add(f, "Residence address");
        }
        line_.Add(DateField(x_.DateOf("OCCP_FROM"), DateNeed::Optional), "Occupation from");
        line_.Add(DateField(x_.DateOf("OCCP_TO"), DateNeed::Optional), "Occupation to");
        // NO_OF_DAY is held as an amount; its whole part is written as three digits, zero-filled.
        line_.Add(ZeroFilledField(std::to_string(CurrencyToWhole(x_.Money("NO_OF_DAY"))), 3), "Days of occupation");
        line_.Add(Cents(x_.Money("AV/RENT_EMPLOYER"), 9), "Annual value or rent");
        // The rent paid by the employee is the sum of two columns.
        line_.Add(Cents(x_.Money("AV/RENT_EMPLOYEE") + x_.Money("AVRENT_EMPLOYEE1"), 9), "Rent paid by employee");

        // The benefit-line sums start at the range's first code (a range whose
        // first code is missing sums to 0).
        const Currency sA = look.SumIr8aRecTotal(no, "A-1", "A-1");
        const Currency sB1 = look.SumIr8aRecTotal(no, "B-1", "B-1");
        const Currency sB2 = look.SumIr8aRecTotal(no, "B-2", "B-2");
        const Currency sB = look.SumIr8aRecTotal(no, "B-1", "B-2");
        const Currency sC = look.SumIr8aRecTotal(no, "C-1", "C-3");
        const Currency sD = look.SumIr8aRecTotal(no, "D-1", "D-5");
        const Currency sE = look.SumIr8aRecTotal(no, "E-1", "E-5");
        const Currency sF = look.SumIr8aRecTotal(no, "F-1", "F-2");
        const Currency sG = look.SumIr8aRecTotal(no, "G-1", "G-1");
        // Each letter's range counts once; B enters as its B-1 to B-2 range sum, not as sB1 plus
        // sB2.
        const Currency lines = sA + sB + sC + sD + sE + sF + sG;

        static const char* const kUtilities[] = {"PUBLICUTILITIES", "TEL",     "PAGER",  "SUITCASE", "GOLFBAG",
                                                 "CAMERA",          "SERVANT", "DRIVER", "UPKEEP",   "TOTAL_BENEFIT"};
        Currency utilities;  // each cut to whole dollars
        for (const char* c : kUtilities) utilities += W(x_.Money(c));
        // The utilities are already whole, but the lines keep their cents until the sum is cut.
        // For example, utilities of 100 and lines of 50.60 sum to 150.60, which is then cut to
        // whole units.
        const Currency furniture = W(utilities + lines);

        line_.Add(WholeCents(furniture, 9), "Furniture and fittings total");
        line_.Add(Cents(sA, 7), "Furniture");
        line_.Add(Cents(sB1, 7), "Refrigerators");
        AddUnits({"B-1"});
        line_.Add(Cents(sB2, 7), "Video recorders");
        AddUnits({"B-2"});
        line_.Add(Cents(sC, 7), "Washing machines");
        AddUnits({"C-1", "C-2", "C-3"});
        line_.Add(Cents(sD, 7), "Air conditioners");
        // D-1 and D-5 share one units place: their UNIT amounts are added and formatted as a
        // signed units amount, then cut to one character like the other units.
        const Currency centralAndPurifiers =
            look.GetIr8aRecAmount(no, "D-1", "UNIT") + look.GetIr8aRecAmount(no, "D-5", "UNIT");
        AddUnit(FormatSignedAmount(AmountFormat::Units, centralAndPurifiers), "D-1 and D-5");
        AddUnits({"D-2", "D-3", "D-4"});
        line_.Add(Cents(sE, 7), "Television and audio");
        AddUnits({"E-1", "E-2", "E-3", "E-4", "E-5"});
        line_.Add(Cents(sF, 7), "Computer and organ");
        AddUnits({"F-1", "F-2"});
        line_.Add(Cents(sG, 7), "Swimming pool");
        AddUnits({"G-1"});
        // Each utility is also written on its own, cut to whole units, with its column name as the
        // field's label.
        for (const char* c : kUtilities) line_.Add(WholeCents(x_.Money(c), 7), c);

        static const std::array<std::array<const char*, 3>, 4> kHotel = {{
            {"PERSONSELF", "DAYSELF", "VALUESELF"},
            {"PERSON8TO20YEAROLD", "DAY8TO20YEAROLD", "VALUE8TO20YEAROLD"},
            {"PERSON3TO7YEAROLD", "DAY3TO7YEAROLD", "VALUE3TO7YEAROLD"},
            {"PERSONL3YEAROLD", "DAYL3YEAROLD", "VALUEL3YEAROLD"},
        }};
        // The hotel total is the 2% of base salary plus each group's value; the 2% is also written
        // on its own further on.
        Currency hotel = x_.Money("2%BASE_SALARY");
        for (const auto& g : kHotel) hotel += x_.Money(g[2]);
        line_.Add(Cents(hotel, 9), "Hotel accommodation");
        // For each group: the persons in one digit, the days in three, then the value with cents.
        for (const auto& g : kHotel) {
            line_.Add(ZeroFilledField(x_.TextOf(g[0]), 1), g[0]);
            line_.Add(ZeroFilledField(x_.TextOf(g[1]), 3), g[1]);
            line_.Add(Cents(x_.Money(g[2]), 7), g[2]);
        }
        line_.Add(Cents(x_.Money("2%BASE_SALARY"), 9), "2% of base salary");
        line_.Add(WholeCents(x_.Money("COST_OF_HOME"), 9), "Home leave passages");
        // Only the whole part of each home passage count is written, in two digits.
        for (const char* c : {"HOME_PASSAGE_SELF", "HOME_PASSAGE_WIFE", "HOME_PASSAGE_CHILD"})
            line_.Add(ZeroFilledField(std::to_string(CurrencyToWhole(x_.Money(c))), 2), c);
        const std::string qhq = x_.TextOf("QHQ_STATUS");
        // Any QHQ status other than Y or N is written as a blank.
        line_.Add(qhq == "Y" || qhq == "N" ? qhq : " ");

        static const std::array<std::array<const char*, 2>, 10> kOthers = {{
            {"INTEREST_PAYMENT", "INTEREST_PAYMENT1"},
            {"LIFE_INSURANCE", "LIFE_INSURANCE1"},
            {"FREE_HOLIDAY", "FREE_HOLIDAY1"},
            {"EDUCATIOANL_EXPENSE", "EDUCATIOANL_EXPENSE1"},
            {"NON_MONETORY_AWARD", "NON_MONETORY_AWARD1"},
            {"CLUD_FEE", "CLUD_FEE1"},
            {"ASSET_GAIN", "ASSET_GAIN1"},
            {"VEHICLE_COST", "VEHICLE_COST1"},
            {"CAR_BENEFIT", "CAR_BENEFIT1"},
            {"OTHER_BENEFIT", "OTHER_BENEFIT1"},
        }};
        Currency others;
        for (const auto& p : kOthers) {
            // Each column of the pair loses its cents before they are added. For example, 10.50
            // and 5.50 become 10 and 5, which gives 15.
            const Currency pair = W(x_.Money(p[0])) + W(x_.Money(p[1]));
            others += pair;
            line_.Add(Cents(pair, 9), p[0]);
        }

        // Rent is not a benefit here; residence, utilities and the others count cut, the rest with cents.
        const Currency total =
            W(x_.Money("RESIDENCE_VALUE")) + hotel + lines + utilities + W(x_.Money("COST_OF_HOME")) + others;
        // The total keeps the cents of the hotel and the lines; the others, the utilities, the
        // residence and the home leave are already whole.
        line_.Add(Cents(total, 9), "Total value of benefits in kind");
        // The count of employees sharing is written only when the furniture total is positive;
        // otherwise the field is the literal "00".
        if (furniture > Currency())
            line_.Add(WholeAmountField(x_.Int("NO_OF_EMP_SHARE"), 2), "Employees sharing");
        else
            line_.Add("00");
        // Trailing blanks fill the rest of the layout before Finish checks the record's length.
        line_.Add(BlankField(239));
        return line_.Finish(kAppendix8ARecordLength);
    }

private:
    // One character per benefit code: its units, "0" without a line. The
    // format has one place for them; more than 9 is cut to its first digit and logged.
    void AddUnit(const std::string& units, const std::string& what)
    {
        // An empty text pads to "0". A text such as "12" is cut to "1", and the field carries a
        // TooWide fault with "12" as the value found.
        const std::string t = shell::TrimBothStr(units);
        Encoded e{PadRightCut(t, 1, '0'), FieldFault::None, {}};
        if (t.size() > 1) {
            e.fault = FieldFault::TooWide;
            e.found = t;
        }
        line_.Add(e, "Units of " + what);
    }
    void AddUnits(std::initializer_list<const char*> codes)
    {
        // The units are read as text, one lookup for each code.
        for (const char* c : codes) AddUnit(ctx_.lookups.GetIr8aRecText(e_.empNo, c, "UNIT"), c);
    }

    const ItfContext& ctx_;
    const ItfEmployee& e_;
    const Record& x_;
    RecordLine line_;
};

}  // namespace

// addr1 and postal are joined untrimmed, addr2 and addr3 trimmed, each with one blank between, so
// an empty line leaves two blanks in a row. The joined text is converted to the file's code page,
// with the characters it cannot write gathered in unwritable, then trimmed as a whole.
std::array<std::string, 3> WrapResidenceAddress(std::string_view addr1, std::string_view addr2,
                                                std::string_view addr3, std::string_view postal,
                                                std::vector<std::string>* unwritable)
{
    const std::string s = shell::TrimBothStr(ToFileCodePage(std::string(addr1) + " " + shell::TrimBothStr(addr2) +
                                                                " " + shell::TrimBothStr(addr3) + " " +
                                                                std::string(postal),
                                                            unwritable));
    std::array<std::string, 3> out;
    std::size_t pos = 0, k = 0;
    const std::size_t n = s.size(), w = kAddressWrap;
    // At most three lines are filled; anything left after the third is dropped.
    while (pos < n && k < out.size()) {
        if (n - pos <= w) {
            out[k++] = s.substr(pos);
            break;
        }
        // A blank just past the width still lets the line hold its 29 characters.
        const std::size_t b = s.rfind(' ', pos + w);
        // pos never stands on a blank here, so b > pos means a blank lies within the window.
        // Otherwise the text is cut at 29: for example, 40 characters without a blank give lines
        // of 29 and 11.
        if (b != std::string::npos && b > pos) {
            out[k++] = s.substr(pos, b - pos);
            // With a blank at index 20 of a 35-character text, the first line is characters 0 to
            // 19, pos skips the blank to 21, and the 14 characters left form the second line.
            pos = b;
        } else {
            out[k++] = s.substr(pos, w);
            pos += w;
        }
        while (pos < n && s[pos] == ' ') ++pos;  // the blanks at a break end the line
    }
    return out;
}

// True when the user has at least one IR8A work row whose value in kind is nonzero.
bool AnyBenefitsInKind(db::Connection& conn, const std::string& user)
{
    db::Query q(conn);
    shell::ApplyTablePassword(q);
    q.SetSql("SELECT COUNT(*) AS N FROM IR8AR WHERE USERID=:USERID AND VALUEINKIND <> 0");
    q.ParamByName("USERID").SetAsString(user);
    q.Open();
    return q.FieldByName("N").AsInteger() > 0;
}

ItfFileResult WriteAppendix8AFile(const ItfContext& ctx, const std::string& path)
{
    ItfFileResult result;
    result.path = path;
    const ErrorLogFile named(ctx.log, path);
    try {
        // The context may bring its own check; its answer is kept in the flags as well as steering
        // this run.
        ctx.flags.Appendix8ANeeded = ctx.anyBenefitsInKind ? ctx.anyBenefitsInKind()
                                                           : AnyBenefitsInKind(ctx.conn, ctx.state.LoginUserId);
        // Any earlier file at this path is dropped before the check, so a run that needs no
        // Appendix 8A leaves no file behind.
        DropOutputFile(ctx.files, path);
        // Returns without failing, so the count label is still set, showing 0.
        if (!ctx.flags.Appendix8ANeeded) return result;

        OutputFile file(path, ctx.files);
        ShowItfStatus(ctx, "Ready for writing.........." + path);
        {
            RecordLine header(ctx.log.Sink(), "");
            // A batch choice of "O" passes 'O'; any other choice passes 'A'.
            AddEmployerHeader(header, ctx, ItfHeaderChoice{false, ctx.batch == "O" ? 'O' : 'A', "A8A"});
            header.Add(BlankField(532));
            file.Write(header.Finish(kAppendix8ARecordLength));
        }

        ItfEmployeeWalk walk(ctx);
        // The run's list brings each employee's work row; walked otherwise,
        // the rows with benefits are found in one statement.
        std::optional<WorkRowsWithFigures> withBenefits;
        // The set is made only for a walk without the run's list; only the branch that has no
        // listed employee uses it.
        if (!ctx.employees.listed) withBenefits.emplace(ctx, WorkRowFigures::BenefitsInKind);
        StartItfLoop(ctx);
        while (walk.Next()) {
            const std::string& no = walk.Number();
            // When the step returns false, the walk stops, and the details written so far are
            // still kept when there are any.
            if (!ItfEmployeeStep(ctx, "IRA8A Process Employee ", no)) break;

            if (const ItfListedEmployee* listed = walk.Listed()) {
                // A listed employee is skipped when he has no current work row or its value in
                // kind is zero.
                if (!listed->current || listed->current->valueInKind.isZero()) continue;
            } else {
                // Only an employee with benefits in kind has his work row read.
                if (!withBenefits->Contains(no)) continue;
                db::Dataset* row = CurrentYearWorkRow(ctx, no);
                if (!row || row->FieldByName("VALUEINKIND").AsCurrency().isZero()) continue;
            }
            // A detail is written whether or not an additional record was found; without one, its
            // fields read as empty.
            const bool has = ReopenItfAdditionalRecord(ctx, no);
            ++result.count;
            const Record x(ctx.dm4.irdx8a, has);
            file.Write(DetailBuilder(ctx, walk.Employee(), x).Build());
        }
        ShowItfStatus(ctx, "File(Appendix 8A) have been generated.");
        // A file holding only the header is discarded.
        if (result.count > 0) {
            file.Commit();
            result.kept = true;
        } else {
            file.Discard();
        }
    } catch (const std::exception& ex) {
        // Whatever was written before the exception is removed, and the count is cleared, so no
        // partial file or count remains.
        DropOutputFile(ctx.files, path);
        result.count = 0;
        ReportFailedFile(ctx, result, "Appendix 8A", ex);
    }
    // A failed file is no result: its count is not shown.
    if (!result.failed) result.countLabel = "Total AP8A Employee Count : " + std::to_string(result.count);
    return result;
}

}  // namespace submission
