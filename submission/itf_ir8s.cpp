#include "submission/itf_ir8s.h"

#include <array>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "computation/data_module4.h"
#include "platform/db/connection.h"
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


// The month columns in the order of a month group and of the year totals.
constexpr std::array<const char*, 6> kMonthColumns = {"CPFOWWAGE", "OWCPFEMPER", "OWCPFEMPEE",
                                                      "CPFAWWAGE", "AWCPFEMPER", "AWCPFEMPEE"};

// "T" gives "Y", "F" gives "N", anything else a blank.
char YesNo(std::string_view flag)
{
    if (flag == "T") return 'Y';
    if (flag == "F") return 'N';
    return ' ';
}

// Employees with pay headers in the basis year, asked once when the run did
// not say (the build's wwQueryHTRX, found without regard to case).
class PayHistory {
public:
    explicit PayHistory(const ItfContext& ctx) : ctx_(ctx) {}

    bool Has(const std::string& empNo)
    {
        if (ctx_.hasPayHistory) return ctx_.hasPayHistory(empNo);
        if (!loaded_) Load();
        return paid_.count(UpperCaseAscii(empNo)) > 0;
    }

private:
    void Load()
    {
        db::Query q(ctx_.conn);
        shell::ApplyTablePassword(q);
        q.SetSql("SELECT DISTINCT EMPCODE FROM P_HTRX WHERE PERIOD >= :PERIOD1 AND PERIOD <= :PERIOD2");
        q.ParamByName("PERIOD1").SetAsString(ctx_.yearText + "01");
        q.ParamByName("PERIOD2").SetAsString(ctx_.yearText + "12");
        for (q.Open(); !q.Eof(); q.Next()) paid_.insert(UpperCaseAscii(q.Fields(0).AsString()));
        loaded_ = true;
    }

    const ItfContext& ctx_;
    bool loaded_ = false;
    std::unordered_set<std::string> paid_;
};

// What the detail reads of the additional record; empty without one.
struct Overseas {
    Date from, to;
    std::string contribute, capping, prContStatus;
};

Overseas ReadOverseas(const ItfContext& ctx, bool has)
{
    Overseas o;
    if (!has) return o;
    db::Query& q = ctx.dm4.irdx8a;
    o.from = q.FieldByName("OVERSEA_FROM").AsDate();
    o.to = q.FieldByName("OVERSEA_TO").AsDate();
    o.contribute = q.FieldByName("OVERSEA_CONTRIBUTE").AsString();
    o.capping = q.FieldByName("IS_CAPPING").AsString();
    o.prContStatus = q.FieldByName("PR_CONT_STATUS").AsString();
    return o;
}

bool Set(Date d) { return !d.isNull() && d.serial() != 0; }

// Rounded to whole dollars from the value as stored: refunds are not cut.
Encoded Rounded(Currency c, int width) { return AmountField(AmountFormat::Units, c, width); }

// One refund group of 75 characters; an employee with fewer than three refund
// rows gets zeros and blanks for the missing ones, never a repeat.
void AddRefundGroup(RecordLine& line, db::Query* row)
{
    auto money = [row](const char* name) { return row ? row->FieldByName(name).AsCurrency() : Currency(); };
    auto date = [row](const char* name) { return row ? row->FieldByName(name).AsDate() : Date(); };
    line.Add(Rounded(money("ADD_WAGES"), 7), "Additional wages");
    line.Add(DateField(date("ADD_FROM_DATE"), DateNeed::Optional), "Additional wages from");
    line.Add(DateField(date("ADD_TO_DATE"), DateNeed::Optional), "Additional wages to");
    line.Add(DateField(date("ADD_PAY_DATE"), DateNeed::Optional), "Additional wages paid");
    line.Add(Rounded(money("ER_REFUND"), 7), "Employer refund");
    line.Add(Rounded(money("ER_INT"), 7), "Employer refund interest");
    line.Add(DateField(date("REFUND_ER_DATE"), DateNeed::Optional), "Employer refund date");
    line.Add(Rounded(money("EE_REFUND"), 7), "Employee refund");
    line.Add(Rounded(money("EE_INT"), 7), "Employee refund interest");
    line.Add(DateField(date("REFUND_EE_DATE"), DateNeed::Optional), "Employee refund date");
}

// What the detail reads of the employee's current-year work row.
struct WorkFigures {
    Currency inLieu, variance, volEmpee;
    bool Any() const { return !inLieu.isZero() || !variance.isZero() || !volEmpee.isZero(); }
};

std::string Detail(const ItfContext& ctx, const ItfEmployee& e, const Overseas& o, const WorkFigures& w)
{
    const std::string& no = e.empNo;
    RecordLine line(ctx.log.Sink(), "Employee " + no);
    line.Add("1");
    const ItfPayeeId id = ChooseItfPayee(e);
    if (id.type == ' ') LogItfError(ctx, "Employee " + no + " NRIC/Fin/Work Permit#/Passport# cannot be blank!");
    line.Add(std::string(1, id.type));
    line.Add(CodeField(id.number, 12), "NRIC/FIN");
    line.Add(TextField(e.name, 40), "Name").Add(BlankField(40));

    // Month figures come in whole dollars, never negative, and are summed into
    // the lookups' totals for the year fields.
    RecordLookups& look = ctx.lookups;
    look.Totals.Reset();
    for (int m = 1; m <= 12; ++m) {
        const std::string period = ctx.yearText + (m < 10 ? "0" : "") + std::to_string(m);
        for (const char* col : kMonthColumns)
            line.Add(AmountField(AmountFormat::Cents, look.GetIr8sMonthAmount(no, period, col), 9), col);
    }
    for (const char* col : kMonthColumns)
        line.Add(WholeAmountField(CurrencyToWhole(*look.Totals.Find(col)), 7), std::string("Total ") + col);

    line.Add(DateField(o.from, DateNeed::Optional), "Overseas posting from");
    line.Add(DateField(o.to, DateNeed::Optional), "Overseas posting to");
    line.Add(std::string(1, YesNo(o.contribute)));
    line.Add(std::string(1, YesNo(o.capping)));

    // Compared as "YYYYMMDD" texts with 1 January two years before the basis year.
    const bool pr = Set(e.prApproveDate);
    const std::string since = std::to_string(std::stoi(ctx.yearText) - 2) + "0101";
    line.Add(pr && e.prApproveDate.toCompact() >= since ? "Y" : "N");
    if (!o.prContStatus.empty()) line.Add(std::string(1, YesNo(o.prContStatus)));
    else if (!pr) line.Add(" ");
    else line.Add(e.fundLevy == "PR_ER" ? "Y" : "N");

    if (!w.inLieu.isZero() || !w.variance.isZero())
        line.Add(WholeAmountField(CurrencyToWhole(w.inLieu), 7), "Payment in lieu");
    else
        line.Add(BlankField(7));
    line.Add(WholeAmountField(CurrencyToWhole(w.volEmpee), 7), "Voluntary CPF");

    db::Query& refunds = ctx.dm4.wwQueryREfund;
    refunds.Close();
    refunds.ParamByName("EMPCODE").SetAsString(no);
    refunds.ParamByName("YEAR1").SetAsString(ctx.yearText);
    refunds.Open();
    for (int g = 0; g < 3; ++g) {
        AddRefundGroup(line, refunds.Eof() ? nullptr : &refunds);
        if (!refunds.Eof()) refunds.Next();
    }
    refunds.Close();

    line.Add(BlankField(157));
    return line.Finish(kIr8sRecordLength);
}

}  // namespace

ItfFileResult WriteIR8SFile(const ItfContext& ctx, const std::string& path)
{
    ItfFileResult result;
    result.path = path;
    const ErrorLogFile named(ctx.log, path);
    ctx.flags.IR8SWritten = false;
    try {
        OutputFile file(path, ctx.files);
        ShowItfStatus(ctx, "Ready for writing.........." + path);
        {
            RecordLine header(ctx.log.Sink(), "");
            AddEmployerHeader(header, ctx, ItfHeaderChoice{true, 'O', "IR8S"});
            header.Add(BlankField(932));
            file.Write(header.Finish(kIr8sRecordLength));
        }

        ItfEmployeeWalk walk(ctx);
        PayHistory payHistory(ctx);
        // The run's list brings each employee's work row; walked otherwise,
        // the rows with such figures are found in one statement.
        std::optional<WorkRowsWithFigures> withFigures;
        if (!ctx.employees.listed) withFigures.emplace(ctx, WorkRowFigures::Ir8s);
        StartItfLoop(ctx);
        while (walk.Next()) {
            const std::string& no = walk.Number();
            if (!ItfEmployeeStep(ctx, "IR8S Process Employee ", no)) break;

            // Decided first on what is known of every employee: his work row
            // and his additional record are read only when he may be written.
            const ItfListedEmployee* listed = walk.Listed();
            const WorkRow* current = listed ? listed->current : nullptr;
            const bool figures = listed ? current && WorkFigures{current->paymentInLieu, current->variance,
                                                                 current->volEmpee}.Any()
                                        : withFigures->Contains(no);
            const bool refund = ctx.lookups.HasCpfRefund(no);
            // Without figures or an additional record he is passed over, paid or not.
            if (!refund && !figures && !ctx.lookups.HasAdditionalRecord(no)) continue;
            const bool paid = !refund && payHistory.Has(no);
            if (!refund && (paid ? !figures : !ctx.lookups.HasAdditionalRecord(no))) continue;

            WorkFigures w;
            if (listed) {
                if (!current) continue;
                w = {current->paymentInLieu, current->variance, current->volEmpee};
            } else {
                db::Dataset* row = CurrentYearWorkRow(ctx, no);
                if (!row) continue;
                w = {row->FieldByName("PAYMENT_IN_LIEU").AsCurrency(), row->FieldByName("VARIANCE").AsCurrency(),
                     row->FieldByName("VOLEMPEE").AsCurrency()};
            }
            const bool hasRecord = ReopenItfAdditionalRecord(ctx, no);
            const Overseas o = ReadOverseas(ctx, hasRecord);

            bool wanted = refund;
            if (!wanted) wanted = paid ? w.Any() : Set(o.from);
            if (!wanted) continue;

            file.Write(Detail(ctx, walk.Employee(), o, w));
            ++result.count;
            ctx.flags.IR8SWritten = true;
        }
        ShowItfStatus(ctx, "File(IR8S) have been generated.");
        if (result.count > 0) {
            file.Commit();
            result.kept = true;
        } else {
            file.Discard();
        }
    } catch (const std::exception& ex) {
        DropOutputFile(ctx.files, path);
        ctx.flags.IR8SWritten = false;
        result.count = 0;
        ReportFailedFile(ctx, result, "IR8S", ex);
    }
    // A failed file is no result: its count is not shown.
    if (!result.failed) result.countLabel = "Total IR8S Employee Count : " + std::to_string(result.count);
    return result;
}

}  // namespace submission
