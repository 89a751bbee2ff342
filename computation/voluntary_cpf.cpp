/*
 * Seeds and deletes an employee's monthly voluntary CPF rates in EMPVOL over the basis year and
 * the next, and builds and runs the CPF Voluntary Report. The report's query sums year-to-date
 * records per employee and month. The report reads the query's current row through the pipeline,
 * and each detail line looks up that month's rates in EMPVOL by employee and period. The
 * constructor opens EMPVOL and the query before Design lays out the bands that read them.
 * RunVoluntaryReport walks the query once to count, then rewinds it before printing.
 */
#include "computation/voluntary_cpf.h"

#include <set>

#include "platform/db/connection.h"
#include "platform/report/format.h"
#include "platform/report/preview.h"
#include "shell/signin_state.h"
#include "shell/sql_helpers.h"

namespace computation {

using core::Currency;
using db::Value;
using report::Align;
using report::FontSpec;

namespace {

std::string Period(int year, int month)
{
    // Periods are year*100+month as text: 2024 and 3 give "202403". With four-digit years,
    // comparing these as text orders them by time.
    return std::to_string(year * 100 + month);
}

// Amounts with thousands separators, so a year's wages read at a glance.
QString Amount(Currency c) { return report::FormatNumber(u"#,##0.00", c); }

// Whether the employee is one the signed-in user may see; his standing rates when he is.
bool StandingRates(db::Connection& conn, const shell::TSignInState& state, std::string_view empNo, Currency& ee,
                   Currency& er)
{
    db::Query q(conn);
    shell::SetUserEmployeeSql(q, "EMPLOYEE.EE_VOLNTRY_FUND,EMPLOYEE.ER_VOLNTRY_FUND", state,
                              {.userFilter = true, .queryFilter = false});
    q.SqlAdd("AND EMPLOYEE.EMP_NO = :EMPNO");
    q.ParamByName("EMPNO").SetAsString(empNo);
    q.Open();
    // No row means the employee is unknown or outside the user's filter; ee and er are then left
    // as they were.
    if (q.Eof()) return false;
    ee = q.Fields(0).AsCurrency();
    er = q.Fields(1).AsCurrency();
    q.Close();
    return true;
}

}  // namespace

// The range spans 24 months: with BasisYearNo 2024 it runs from "202401" to "202512".
std::string VoluntaryRangeStart(const shell::TSignInState& state) { return Period(state.BasisYearNo, 1); }
std::string VoluntaryRangeEnd(const shell::TSignInState& state) { return Period(state.BasisYearNo + 1, 12); }

SeedVoluntaryOutcome SeedVoluntaryRows(db::Connection& conn, const shell::TSignInState& state, std::string_view empNo)
{
    SeedVoluntaryOutcome out;
    Currency ee, er;
    // An empty number, or one the user may not see, is refused before any transaction starts, so
    // nothing is written.
    if (empNo.empty() || !StandingRates(conn, state, empNo, ee, er)) {
        out.result = run::Result::Refused;
        return out;
    }
    // The existence checks and the appends run in one transaction, committed only after all 24
    // months are handled.
    db::TransactionScope tx(conn);
    db::Table vol(conn, "EMPVOL");
    vol.SetIndexName("EMP_NO");
    vol.Open();
    // The basis year and then the next, January to December each, which is the same range
    // VoluntaryRangeStart and VoluntaryRangeEnd give.
    for (int year : {state.BasisYearNo, state.BasisYearNo + 1})
        for (int m = 1; m <= 12; ++m) {
            const std::string period = Period(year, m);
            // The index keys on employee and period, so a month already present keeps its rates
            // and is not counted in written.
            if (vol.FindKey({Value::Text(empNo), Value::Text(period)})) continue;
            vol.Append();
            vol.FieldByName("EMP_NO").SetAsString(empNo);
            vol.FieldByName("PERIOD").SetAsString(period);
            vol.FieldByName("EE_VOL").SetAsCurrency(ee);
            vol.FieldByName("ER_VOL").SetAsCurrency(er);
            vol.Post();
            ++out.written;
        }
    vol.Close();
    tx.Commit();
    return out;
}

int DeleteVoluntaryRows(db::Connection& conn, const shell::TSignInState& state, std::string_view empNo)
{
    // Deletes only within the 24-month range that seeding fills, so months outside it stay. The
    // count is what Execute reports, narrowed to int.
    return static_cast<int>(conn.Execute("DELETE FROM EMPVOL WHERE EMP_NO = :E AND PERIOD >= :P1 AND PERIOD <= :P2",
                                         {{"E", Value::Text(empNo)},
                                          {"P1", Value::Text(VoluntaryRangeStart(state))},
                                          {"P2", Value::Text(VoluntaryRangeEnd(state))}}));
}

// ---- The report ------------------------------------------------------------------

TVoluntaryReport::TVoluntaryReport(db::Connection& conn, const shell::TSignInState& state,
                                   VoluntaryReportOptions options)
    : wwQuery1(conn), TableEmpVol(conn, "EMPVOL"), state_(state), options_(std::move(options)), pipeline_(wwQuery1)
{
    // EMPVOL is opened read-only before the layout is built, because the rate labels look months
    // up in it while printing.
    TableEmpVol.SetIndexName("EMP_NO");
    TableEmpVol.SetReadOnly(true);
    TableEmpVol.Open();
    BuildQuery();
    Design();
}

void TVoluntaryReport::BuildQuery()
{
    db::Query& q = wwQuery1;
    shell::ApplyTablePassword(q);
    q.SqlAdd("SELECT EMPLOYEE.EMP_NO, EMPLOYEE.ER_VOLNTRY_FUND, EMPLOYEE.EE_VOLNTRY_FUND, EMPLOYEE.EMP_NAME,");
    q.SqlAdd("EMPLOYEE.FUND_LEVY, EMPLOYEE.CATEGORY, YTDEMPL.PERIOD,");
    // TOTAL always equals CPFEMPER plus CPFEMPEE. For example, NSPRATE 50 and NSPDAILY -30 give
    // CPFEMPEE 30 and TOTAL 80.
    q.SqlAdd("SUM(YTDEMPL.NSPRATE) AS CPFEMPER, -SUM(YTDEMPL.NSPDAILY) AS CPFEMPEE,");
    q.SqlAdd("SUM(YTDEMPL.EMPLOYEECPF) AS EMPLOYEECPF, SUM(YTDEMPL.EMPLOYERCPF) AS EMPLOYERCPF,");
    q.SqlAdd("SUM(YTDEMPL.CPFOWWAGE) AS CPFOWWAGE, SUM(YTDEMPL.CPFAWWAGE) AS CPFAWWAGE,");
    q.SqlAdd("SUM(YTDEMPL.ACTUAL_AW_PAID) AS ACTAWPAID,");
    q.SqlAdd("(SUM(YTDEMPL.NSPRATE) - SUM(YTDEMPL.NSPDAILY)) AS TOTAL");
    q.SqlAdd("FROM \"Ytdempl.adt\" YTDEMPL, \"Employee.adt\" EMPLOYEE");
    q.SqlAdd("WHERE YTDEMPL.EMPCODE = EMPLOYEE.EMP_NO");
    // Periods compare as text, which orders them correctly because each is a six-character YYYYMM.
    q.SqlAdd("AND ( YTDEMPL.PERIOD >=:PERIOD1 AND YTDEMPL.PERIOD <=:PERIOD2)");
    q.SqlAdd("AND ( EMPLOYEE.EMP_NO >=:EMPNO1 AND EMPLOYEE.EMP_NO <=:EMPNO2)");
    // The user's employees under his filter and the current selection.
    q.SqlAdd("AND EMPLOYEE.EMP_NO IN (");
    shell::SetUserEmployeeSql(q, "EMPLOYEE.EMP_NO", state_);
    q.SqlAdd(")");
    // The employee fields are grouped so they can be selected beside the sums. Ordering by name
    // and then number keeps each employee's months together, which the group on EMP_NO needs in
    // order to print one group per employee.
    q.SqlAdd("GROUP BY EMPLOYEE.EMP_NAME, EMPLOYEE.EMP_NO, EMPLOYEE.CATEGORY, YTDEMPL.PERIOD,");
    q.SqlAdd("EMPLOYEE.ER_VOLNTRY_FUND, EMPLOYEE.EE_VOLNTRY_FUND, EMPLOYEE.FUND_LEVY");
    q.SqlAdd("ORDER BY EMPLOYEE.EMP_NAME, EMPLOYEE.EMP_NO, YTDEMPL.PERIOD");
    q.ParamByName("EMPNO1").SetAsString(options_.empNo1);
    q.ParamByName("EMPNO2").SetAsString(options_.empNo2);
    if (YearReport()) {
        // Only the basis year's twelve months: BasisYear "2024" gives "202401" to "202412".
        q.ParamByName("PERIOD1").SetAsString(state_.BasisYear + "01");
        q.ParamByName("PERIOD2").SetAsString(state_.BasisYear + "12");
    } else {
        // A month's report uses the one period as both bounds.
        q.ParamByName("PERIOD1").SetAsString(options_.period);
        q.ParamByName("PERIOD2").SetAsString(options_.period);
    }
    if (options_.onlyVoluntary) {
        // The filter is set before Open, so it applies from the first row on.
        q.SetOnFilterRecord([this](db::Dataset& row) { return wwQuery1FilterRecord(row); });
        q.SetFiltered(true);
    }
    q.Open();
}

bool TVoluntaryReport::wwQuery1FilterRecord(db::Dataset& row)
{
    const Currency ee = row.FieldByName("CPFEMPEE").AsCurrency();
    const Currency er = row.FieldByName("CPFEMPER").AsCurrency();
    // A month is kept when |ee| + er is not zero. For example, ee -5 and er 0 give 5, so it is
    // kept; ee 0 and er 0 give 0, so it is dropped.
    return !((ee < Currency() ? -ee : ee) + er).isZero();
}

QString TVoluntaryReport::ppLabelTitleGetText() const
{
    if (YearReport()) return "YTD CPF VOLUNTARY REPORT AS AT PERIOD 12";
    // substr(4, 2) takes the month out of "YYYYMM": "202403" gives "03".
    return "MONTHLY CPF VOLUNTARY REPORT AS AT PERIOD " + QString::fromStdString(options_.period.substr(4, 2));
}

QString TVoluntaryReport::RateOfMonth(const char* field)
{
    // Looks up the current query row's employee and period in EMPVOL. A month with no EMPVOL row
    // prints blank rather than "0.00%".
    if (!TableEmpVol.FindKey({Value::Text(wwQuery1.FieldByName("EMP_NO").AsString()),
                              Value::Text(wwQuery1.FieldByName("PERIOD").AsString())}))
        return {};
    // A rate of 5 prints as "5.00%".
    return report::FormatNumber(u"0.00", TableEmpVol.FieldByName(field).AsCurrency()) + "%";
}

QString TVoluntaryReport::ppLabel1GetText() { return RateOfMonth("EE_VOL"); }
QString TVoluntaryReport::ppLabel2GetText() { return RateOfMonth("ER_VOL"); }

QString TVoluntaryReport::ppDBText18GetText()
{
    const std::string category = wwQuery1.FieldByName("CATEGORY").AsString();
    // An empty CATEGORY falls back to FUND_LEVY.
    return QString::fromStdString(category.empty() ? wwQuery1.FieldByName("FUND_LEVY").AsString() : category);
}

namespace {

// Columns of the detail line, in the order of their titles (mm from the left margin).
struct Column {
    // Also prefixes the title ("Title_") and sum ("Sum_") component names in Design.
    const char* name;
    double x, width;
    const char* title;
    const char* field;  // an amount of wwQuery1; nullptr: a handler's text
    bool negated = false;  // kept negative in the payroll (the employee's share): shown as paid
};

// Amount columns start at 50 mm and are 18.5 mm wide each: column 3 starts at 50 + 3*18.5 = 105.5,
// and AmountX(8) = 198 is where the eighth amount column ends.
constexpr double kAmountW = 18.5;
constexpr double AmountX(int n) { return 50 + n * kAmountW; }

// Only entries with a field get a detail amount and a group total; the first three take their text
// from handlers placed by hand in Design.
const Column kColumns[] = {
    {"ppDBText3", 0, 14, "Period", nullptr},
    {"ppLabel1", 15, 16, "Vol Ee %", nullptr},
    {"ppLabel2", 32, 16, "Vol Er %", nullptr},
    {"ppDBText4", AmountX(0), kAmountW, "Ord Wages", "CPFOWWAGE"},
    {"ppDBText5", AmountX(1), kAmountW, "Add Wages", "CPFAWWAGE"},
    {"ppDBText6", AmountX(2), kAmountW, "Act Aw Paid", "ACTAWPAID"},
    {"ppDBText7", AmountX(3), kAmountW, "CPF'ee", "EMPLOYEECPF", true},
    {"ppDBText8", AmountX(4), kAmountW, "CPF 'er", "EMPLOYERCPF"},
    {"ppDBText9", AmountX(5), kAmountW, "Vol CPF'ee$", "CPFEMPEE"},
    {"ppDBText10", AmountX(6), kAmountW, "Emp'er$", "CPFEMPER"},
    {"ppDBText11", AmountX(7), kAmountW, "Vol Total$", "TOTAL"},
};

}  // namespace

void TVoluntaryReport::Design()
{
    report::Report& r = ppReport1;
    r.DocumentName = "CPF Voluntary Report";
    r.Page.paper = report::PageSetup::PaperByName(QString::fromStdString(shell::ReportPaperName(state_)));
    r.Page.landscape = true;
    r.PrinterName = QString::fromStdString(shell::ReportPrinterName(state_));
    // Printing to the screen device shows a preview.
    r.DeviceType = report::Device::Screen;
    // Through the pipeline, the bands and totals read the current row of wwQuery1.
    r.Data = &pipeline_;
    r.OnPreviewFormCreate = [](report::PreviewWindow& w) {
        w.setWindowState(w.windowState() | Qt::WindowMaximized);
        w.setWindowTitle("CPF Voluntary Report");
    };

    // Landscape is set before this, so the right-edge header items are placed against the
    // landscape printable width.
    const double width = r.Page.PrintableMm().width();
    const FontSpec plain{"Arial", 8};
    const FontSpec bold{"Arial", 8, true};
    const FontSpec title{"Arial", 12, true};

    report::Band& h = r.PageHeader;
    h.height = 30;
    h.AddLabel("REPORT", {0, 0, 150, 6}, QString::fromStdString(options_.companyName), {"Arial", 10, true});
    // Each value right after its caption: printed at the page's edge they read as captions without values.
    h.AddLabel("ppLabel3", {width - 60, 0, 14, 5}, "Date :", plain, Align::Right);
    h.AddVariable("ppSystemVariable1", {width - 45, 0, 45, 5}, report::SystemVariable::PrintDate, plain);
    h.AddLabel("ppLabel4", {width - 60, 5, 14, 5}, "Page :", plain, Align::Right);
    h.AddVariable("ppSystemVariable2", {width - 45, 5, 45, 5}, report::SystemVariable::PageNo, plain);
    h.AddText("ppLabelTitle", {0, 8, width, 7}, [this] { return ppLabelTitleGetText(); }, title, Align::Center);
    h.AddLabel("ppLabelQuery", {0, 15, 120, 5}, QString::fromStdString(options_.queryLabel), plain);
    h.AddLine("ppLine1", {0, 21, width, 0});
    for (const Column& c : kColumns)
        h.AddLabel(QString("Title_") + c.name, {c.x, 22, c.width, 5}, c.title, bold,
                   c.field ? Align::Right : Align::Left);
    h.AddLine("ppLine2", {0, 28, width, 0});

    // A new group starts each time EMP_NO changes; the query's ORDER BY keeps each employee's
    // months together.
    report::Group& g = r.AddGroup("ppGroup1", [this] {
        return QString::fromStdString(wwQuery1.FieldByName("EMP_NO").AsString());
    });
    g.header.height = 6;
    // Each call returns a closure that reads the named field from whatever row is current when
    // printing.
    auto text = [this](const char* f) {
        return [this, f] { return QString::fromStdString(wwQuery1.FieldByName(f).AsString()); };
    };
    g.header.AddText("ppDBText1", {0, 0.5, 20, 5}, text("EMP_NO"), bold);
    g.header.AddText("ppDBText2", {21, 0.5, 70, 5}, text("EMP_NAME"), bold);
    g.header.AddLabel("ppLabel5", {95, 0.5, 20, 5}, "Fund/Levy : ", plain);
    g.header.AddText("ppDBText17", {115, 0.5, 20, 5}, text("FUND_LEVY"), plain);
    g.header.AddLabel("ppLabel6", {140, 0.5, 28, 5}, "Actual Fund/Levy :", plain);
    g.header.AddText("ppDBText18", {168, 0.5, 20, 5}, [this] { return ppDBText18GetText(); }, plain);

    // Columns marked negated are shown with the sign flipped: EMPLOYEECPF -120 prints as 120.00.
    auto columnValue = [this](const Column& c) {
        const Currency v = wwQuery1.FieldByName(c.field).AsCurrency();
        return c.negated ? -v : v;
    };
    report::Band& d = r.Detail;
    d.height = 4.6;
    d.AddText("ppDBText3", {kColumns[0].x, 0.3, kColumns[0].width, 4.2}, text("PERIOD"), plain);
    d.AddText("ppLabel1", {kColumns[1].x, 0.3, kColumns[1].width, 4.2}, [this] { return ppLabel1GetText(); }, plain);
    d.AddText("ppLabel2", {kColumns[2].x, 0.3, kColumns[2].width, 4.2}, [this] { return ppLabel2GetText(); }, plain);
    for (const Column& c : kColumns) {
        if (!c.field) continue;
        d.AddText(c.name, {c.x, 0.3, c.width, 4.2},
                  [columnValue, &c] { return Amount(columnValue(c)); }, plain, Align::Right);
    }

    // The year report sums each employee's months; a month's report has nothing to sum.
    g.footer.visible = YearReport();
    g.footer.height = 7;
    // The rule spans from the first amount column to AmountX(8), the end of the last one.
    g.footer.AddLine("ppLine3", {AmountX(0), 0.5, AmountX(8) - AmountX(0), 0});
    for (const Column& c : kColumns) {
        if (!c.field) continue;
        // The total sums the value as shown, sign already flipped where marked, so the footer
        // matches the detail lines above it.
        report::Total& t = r.AddTotal([columnValue, &c] { return columnValue(c); }, &g);
        g.footer.AddText(QString("Sum_") + c.name, {c.x, 1.5, c.width, 4.5}, [&t] { return Amount(t.Value()); }, bold,
                         Align::Right);
    }
}

VoluntaryReportOutcome RunVoluntaryReport(db::Connection& conn, const shell::TSignInState& state,
                                          const VoluntaryReportOptions& options, run::Reporter& reporter,
                                          QWidget* parent)
{
    VoluntaryReportOutcome out;
    // The range compares as text: empNo1 "9" and empNo2 "10" are refused, because "9" sorts after
    // "10".
    if (options.empNo1 > options.empNo2) {
        reporter.Information("Invalid Employee code Range !");
        out.result = run::Result::Refused;
        return out;
    }
    // The constructor opens the filtered query, so it can be walked here straight away.
    TVoluntaryReport rpt(conn, state, options);
    std::set<std::string> employees;
    // Counts the rows left after the filter, and distinct employees by EMP_NO.
    for (rpt.wwQuery1.First(); !rpt.wwQuery1.Eof(); rpt.wwQuery1.Next()) {
        ++out.lines;
        employees.insert(rpt.wwQuery1.FieldByName("EMP_NO").AsString());
    }
    out.employees = static_cast<int>(employees.size());
    // Rewinds after counting, so the report starts from the first row.
    rpt.wwQuery1.First();
    rpt.ppReport1.Print(parent);
    return out;
}

}  // namespace computation
