/*
 * Builds the one-page grand total of the company's IR8A amounts over a range of employees.
 * FormCreate reads in a fixed order: the IR8AR columns summed per row type, which set the
 * previous-year bonus and CPF from the supplementary row and current_ from the current-year row;
 * then the IRDX8A overseas fund sums for original records; then the year's IR8APARA bonus period
 * and declaration date. LayOut places captions and amounts on one fixed detail band. Its text
 * callbacks read those members only when the report prints, so FormCreate must run before Build.
 * The band prints only when a current-year row was summed.
 */
#include "printing/form_total.h"

#include "platform/report/format.h"
#include "shell/signin_state.h"
#include "shell/sql_helpers.h"
#include "platform/ui/qt_text.h"

namespace printing {

using core::Currency;
using report::Align;
using report::FontSpec;

namespace {

// These columns are copied from the current-year sum row into current_, each under its own SQL
// alias. Sum looks names up here, so a column left out of this list reads as zero.
constexpr const char* kSumColumns[] = {
    "BONUS",       "GROSSWAGE",   "ENTERAMT",   "TRANSAMT",  "OTHERAMT",  "MOSQ",          "FUNDAMT",
    "GRATUITYAMT", "GRATUITY1",   "GRATUITY2",  "GRATUITY3", "GRATUITY4", "GRATUITY5",     "RETIREAMT",
    "PENSIONAMT",  "COMMISSIONAMT", "TOTAL",    "VALUEINKIND", "DIRECTORFEE", "VARIANCE", "CPFEE",
    "VOLEMPEE",    "VOLEMPER",    "PROFIT"};

using ui::Q;

// Each caption is followed by " : " before its amount.
QString C(const char* caption) { return QString(caption) + " : "; }

}  // namespace

TFormTotal::TFormTotal(db::Connection& conn, const shell::TSignInState& state, const computation::EmployeeRange& range)
    : wwQueryEmployee(conn), wwQuery8ADX(conn), wwTableIR8Apara(conn, "IR8APARA"), state_(state)
{
    FormCreate(range);
    LayOut();
}

void TFormTotal::FormCreate(const computation::EmployeeRange& range)
{
    // The table password is set on both queries before either is opened.
    shell::ApplyTablePassword(wwQueryEmployee);
    shell::ApplyTablePassword(wwQuery8ADX);
    ppReport1.Page.paper = report::PageSetup::PaperByName(Q(shell::ReportPaperName(state_)));
    printerName_ = shell::ReportPrinterName(state_);
    ppReport1.PrinterName = Q(printerName_);

    db::Query& e = wwQueryEmployee;
    e.SqlClear();
    e.SqlAdd("SELECT SUM(IR8AR.\"BONUS\") AS BONUS ,IR8AR.\"TYPE\",");
    e.SqlAdd("SUM(IR8AR.\"GROSSWAGE\") GROSSWAGE , SUM(IR8AR.\"ENTERAMT\") AS ENTERAMT,");
    e.SqlAdd("SUM(IR8AR.\"TRANSAMT\") AS TRANSAMT , SUM(IR8AR.\"OTHERAMT\") AS OTHERAMT ,");
    e.SqlAdd("SUM(IR8AR.\"MOSQ\") AS MOSQ,SUM(IR8AR.\"FUNDAMT\") AS FUNDAMT,SUM(IR8AR.\"GRATUITYAMT\") GRATUITYAMT ,");
    e.SqlAdd("SUM(IR8AR.\"GRATUITY1\") AS GRATUITY1 , SUM(IR8AR.\"GRATUITY2\") AS GRATUITY2 ,");
    e.SqlAdd("SUM(IR8AR.\"GRATUITY3\") AS GRATUITY3 , SUM(IR8AR.\"GRATUITY4\") AS GRATUITY4 ,");
    e.SqlAdd("SUM(IR8AR.\"GRATUITY5\") AS GRATUITY5 ,");
    e.SqlAdd("SUM(IR8AR.\"RETIREAMT\") AS RETIREAMT , SUM(IR8AR.\"PENSIONAMT\") AS PENSIONAMT ,");
    e.SqlAdd("SUM(IR8AR.\"COMMISSIONAMT\") COMMISSIONAMT , SUM(IR8AR.\"TOTAL\") AS TOTAL ,");
    e.SqlAdd("SUM(IR8AR.\"VALUEINKIND\") AS VALUEINKIND ,");
    e.SqlAdd(" SUM(IR8AR.\"DIRECTORFEE\") AS DIRECTORFEE , SUM(IR8AR.\"VARIANCE\") VARIANCE ,");
    e.SqlAdd("SUM(IR8AR.\"CPFEE\") AS CPFEE ,SUM(IR8AR.\"VOLEMPEE\") AS VOLEMPEE ,");
    e.SqlAdd(" SUM(IR8AR.\"VOLEMPER\") AS VOLEMPER , SUM(IR8AR.\"PROFIT\") AS PROFIT");
    // The build's scope: for a sub-company its pay decides in place of the selection.
    shell::AddUserEmployeeScope(e, state_, {.queryFilter = state_.SubCompanyCode.empty(), .moreTables = "\"IR8AR.adt\" IR8AR"});
    e.SqlAdd("and ( IR8AR.EMPCODE = EMPLOYEE.EMP_NO )");
    e.SqlAdd("AND (IR8AR.USERID=:USERID)");
    e.SqlAdd("and (EMPLOYEE.EMP_NO >=:EMPNO1 AND EMPLOYEE.EMP_NO <=:EMPNO2)");
    // Grouping by TYPE gives at most one row per row type, each summed over every employee of the
    // range.
    e.SqlAdd("GROUP BY IR8AR.\"TYPE\"");
    e.ParamByName("USERID").SetAsString(state_.LoginUserId);
    e.ParamByName("EMPNO1").SetAsString(range.first);
    e.ParamByName("EMPNO2").SetAsString(range.last);
    e.Open();
    // The supplementary row gives the previous year's bonus and CPF; the
    // current-year row everything else.
    PrevYearBonus = Currency();
    PrevYearCpf = Currency();
    for (e.First(); !e.Eof(); e.Next()) {
        // A row whose type is neither the supplementary nor the current-year type is ignored.
        const std::string type = e.FieldByName("TYPE").AsString();
        if (type == computation::kLastYearRow) {
            PrevYearBonus = e.FieldByName("BONUS").AsCurrency();
            PrevYearCpf = e.FieldByName("CPFEE").AsCurrency();
        } else if (type == computation::kCurrentYearRow) {
            hasCurrent_ = true;
            // Stored as name/value pairs in kSumColumns order; Sum searches them later.
            for (const char* c : kSumColumns) current_.emplace_back(c, e.FieldByName(c).AsCurrency());
        }
    }
    e.Close();

    db::Query& x = wwQuery8ADX;
    x.SqlClear();
    x.SqlAdd("SELECT SUM(IRDX8A.FUND_PAID_EMPLOYER)  AS FUND_PAID_EMPLOYER,SUM(IRDX8A.OVERSEA_CONT_EE)  AS OVERSEA_CONT_EE");
    shell::AddUserEmployeeScope(x, state_, {.queryFilter = state_.SubCompanyCode.empty(),
                                            .moreTables = "\"IRDX8A.adt\" IRDX8A, \"IR8AR.adt\" IR8AR"});
    x.SqlAdd("AND (EMPLOYEE.EMP_NO >=:EMPNO1 AND EMPLOYEE.EMP_NO <=:EMPNO2) AND IRDX8A.EMPCODE=EMPLOYEE.EMP_NO");
    x.SqlAdd("AND IRDX8A.\"YEAR\" = :YEAR AND IRDX8A.REC_ID = :REC_ID");
    // One original record per employee who has a current-year work row.
    x.SqlAdd("AND IR8AR.EMPCODE = EMPLOYEE.EMP_NO AND IR8AR.USERID = :USERID AND IR8AR.\"TYPE\" = :TYPE");
    x.ParamByName("YEAR").SetAsString(state_.BasisYear);
    x.ParamByName("USERID").SetAsString(state_.LoginUserId);
    x.ParamByName("EMPNO1").SetAsString(range.first);
    x.ParamByName("EMPNO2").SetAsString(range.last);
    x.ParamByName("REC_ID").SetAsString(computation::kOriginalBatch);
    x.ParamByName("TYPE").SetAsString(computation::kCurrentYearRow);
    x.Open();
    // SUM without GROUP BY still returns one row when nothing matches. In that case both sums are
    // null, and irdxEmpty_ makes both overseas lines print "0.00".
    if (!x.Eof()) {
        irdxEmpty_ = x.FieldByName("FUND_PAID_EMPLOYER").IsNull() && x.FieldByName("OVERSEA_CONT_EE").IsNull();
        fundPaidEmployer_ = x.FieldByName("FUND_PAID_EMPLOYER").AsCurrency();
        overseaContEe_ = x.FieldByName("OVERSEA_CONT_EE").AsCurrency();
    }
    x.Close();

    // FindKey searches on the index fields, so the index has to be set to YEAR before the lookup.
    wwTableIR8Apara.SetIndexFieldNames("YEAR");
    wwTableIR8Apara.AfterOpen = [](db::Dataset& d) { shell::ApplyTablePassword(d); };
    wwTableIR8Apara.Open();
    // When no parameter row exists for the basis year, the bonus period and the declaration date
    // keep their default values.
    paraFound_ = wwTableIR8Apara.FindKey({db::Value::Text(state_.BasisYear)});
    if (paraFound_) {
        bonusFrom_ = wwTableIR8Apara.FieldByName("BONUS_FROM").AsString();
        bonusTo_ = wwTableIR8Apara.FieldByName("BONUS_TO").AsString();
        bonusDeclared_ = wwTableIR8Apara.FieldByName("1997_BONUS_DECLARED").AsDate();
    }
    wwTableIR8Apara.Close();
}

// This is a linear lookup by name. With no current-year row, or for a column missing from
// kSumColumns, the result is a zero Currency.
Currency TFormTotal::Sum(const char* column) const
{
    for (const auto& [name, value] : current_)
        if (name == column) return value;
    return Currency();
}

QString TFormTotal::Amount(const char* column) const { return report::FormatNumber(u"###,##0.00", Sum(column)); }

void TFormTotal::LayOut()
{
    report::Report& r = ppReport1;
    r.DocumentName = "Report";
    r.Page.landscape = false;
    // These margins apply on all four sides; the header's width below is measured inside them.
    r.Page.margins = QMarginsF(6.35, 6.35, 6.35, 6.35);

    const FontSpec serif{"Times New Roman", 11};
    const FontSpec title{"Times New Roman", 12, true};
    const FontSpec bold{"Times New Roman", 11, true};
    const FontSpec gratuityCaption{"Arial", 9};
    const FontSpec gratuityAmount{"Arial", 8};

    report::Band& d = r.Detail;
    // The lines run from 14 mm: 24 lines at 5.6 mm (134.4) plus five gratuity lines at 4.6 mm (23)
    // end at 171.4 mm, so the 185 mm band holds them with room to spare.
    d.height = 185;
    d.fixedHeight = true;
    // While no current-year row was summed, the band is skipped and the report carries no totals.
    d.beforePrint = [this] { return hasCurrent_; };

    const double width = r.Page.PrintableMm().width();
    d.AddRect("ppShape1", {0, 0, width, 10});
    d.AddLabel("ppLabel1", {2, 2, 120, 6}, "GRAND TOTAL FOR THE COMPANY", title);
    d.AddVariable("ppSystemVariable1", {width - 62, 2.5, 60, 5}, report::SystemVariable::PrintDateTime, serif,
                  Align::Right);

    const double capX = 2, capW = 140, amtX = 145, amtW = 45;
    double y = 14;
    // Each line puts its caption in the left column and, when an amount callback is given, a
    // right-aligned amount at 145 mm. It then moves y down by step. A null callback gives a
    // caption alone, as for the "Allowances" and "DEDUCTIONS" headings.
    auto line = [&](const QString& name, const QString& caption, std::function<QString()> amount,
                    const FontSpec& capFont, const FontSpec& amtFont, double step) {
        d.AddLabel(name + "Caption", {capX, y, capW, step}, caption, capFont);
        if (amount) d.AddText(name, {amtX, y, amtW, step}, std::move(amount), amtFont, Align::Right);
        y += step;
    };
    // Wraps a column into a callback, so the value is formatted at print time from current_ rather
    // than while the page is laid out.
    auto amount = [this](const char* column) { return [this, column] { return Amount(column); }; };
    const double step = 5.6;

    line("ppDBText1", C("Gross Salary, Fees, Leave pay etc.       "), amount("GROSSWAGE"), serif, serif, step);
    // The bonus period shows only when the year has a bonus.
    d.AddText("ppDBText22", {capX, y, capW, step},
              [this] {
                  // While the bonus sum is zero, the period dates are left out and the caption
                  // reads "Bonus for period  to  : ".
                  const bool any = Sum("BONUS") != Currency();
                  return "Bonus for period " + Q(any ? bonusFrom_ : std::string()) + " to " +
                         Q(any ? bonusTo_ : std::string()) + " : ";
              },
              serif);
    d.AddText("ppDBText2", {amtX, y, amtW, step},
              [this] { return report::FormatNumber(u"#,##0.00", Sum("BONUS")); }, serif, Align::Right);
    y += step;
    d.AddText("ppDBText23", {capX, y, capW, step},
              [this] {
                  // The declaration date appears only when a previous-year bonus exists; otherwise
                  // the caption ends "declared on  : ".
                  const QString date = PrevYearBonus != Currency() ? report::FormatDate(u"DD/MM/YYYY", bonusDeclared_)
                                                                   : QString();
                  return "Previous Year's Bonus declared on " + date + " : ";
              },
              serif);
    d.AddText("ppDBText3", {amtX, y, amtW, step}, [this] { return report::FormatNumber(u"#,##0.00", PrevYearBonus); },
              serif, Align::Right);
    y += step;
    line("ppDBText25", C("Previous Year's Employee's CPF Conribution"),
         [this] { return report::FormatNumber(u"###0.00", PrevYearCpf); }, serif, serif, step);
    line("ppDBText4", C("Director's Fees          "), amount("DIRECTORFEE"), serif, serif, step);
    line("ppDBText5", C("OTHERS  :           Gross Commision       "), amount("COMMISSIONAMT"), serif, serif, step);
    line("ppDBText6", C("Pension                       "), amount("PENSIONAMT"), serif, serif, step);
    line("ppLabelAllowances", "Allowances : -            ", nullptr, serif, serif, step);
    line("ppDBText7", C("                   Transport         "), amount("TRANSAMT"), serif, serif, step);
    line("ppDBText8", C("                   Entertainment           "), amount("ENTERAMT"), serif, serif, step);
    line("ppDBText9", C("                   Others              "), amount("OTHERAMT"), serif, serif, step);
    line("ppDBText10", C("Gratuity / Compensation  (Exclude item 2)     "), amount("GRATUITYAMT"), serif, serif, step);
    // The gratuity breakdown uses smaller Arial fonts and 4.6 mm steps, so its five lines take 23
    // mm rather than 28.
    const char* gratuity[][2] = {{"1, Gratuity $", "GRATUITY1"},
                                 {"2. Compensation for loss of office $", "GRATUITY2"},
                                 {"3. Notice Pay $", "GRATUITY3"},
                                 {"4. Ex-gratia payment $", "GRATUITY4"},
                                 {"5. Others (please state nature) $", "GRATUITY5"}};
    for (const auto& g : gratuity) {
        const char* column = g[1];
        line(QString("ppDBText%1").arg(column), C(g[0]),
             [this, column] { return report::FormatNumber(u"##,##0.00", Sum(column)); }, gratuityCaption,
             gratuityAmount, 4.6);
    }
    line("ppDBText11", C("Retirement Benefits    "), amount("RETIREAMT"), serif, serif, step);
    line("ppDBText12", C("Employer Contribution.Outside Singapore     "),
         [this] { return irdxEmpty_ ? QString("0.00") : report::FormatNumber(u"###,##0.00", fundPaidEmployer_); },
         serif, serif, step);
    line("ppDBText13", C("Voluntary / Excess Employer CPF    "), amount("VARIANCE"), serif, serif, step);
    line("ppDBText14", C("Gains and Profits from share amount   "), amount("PROFIT"), serif, serif, step);
    line("ppDBText15", C("Value of Benefits - in - kind "), amount("VALUEINKIND"), serif, serif, step);
    line("ppDBText16", C("GRAND TOTAL OF OTHERS"), amount("TOTAL"), bold, bold, step);
    line("ppLabelDeductions", "DEDUCTIONS : -", nullptr, serif, serif, step);
    line("ppDBText17", C("ACTUAL EMPLOYEE CPF"),
         [this] { return report::FormatNumber(u"#,###.00", Sum("CPFEE") + Sum("VOLEMPEE")); }, serif, serif, step);
    line("ppDBText18", C("Voluntary Employee CPF "), amount("VOLEMPEE"), serif, serif, step);
    // In the gap above the line, clear of the tops of its digits.
    d.AddLine("ppLine1", {amtX + 5, y - 0.6, amtW - 5, 0});
    line("ppDBText19", C("EMPLOYEE'S COMPULSORY Contribution to CPF "), amount("CPFEE"), serif, serif, step);
    line("ppDBText20", C("Employee Contribution to Overseas posting "),
         [this] { return irdxEmpty_ ? QString("0.00") : report::FormatNumber(u"###,##0.00", overseaContEe_); },
         serif, serif, step);
    // The fund line adds FUNDAMT and MOSQ. For example, 20.00 and 5.00 print "25.00".
    line("ppDBText21", C("MOSQ / COMM CHEST / SINDA / CDAC / ECF "),
         [this] { return report::FormatNumber(u"#,##0.00", Sum("FUNDAMT") + Sum("MOSQ")); }, serif, serif, step);
    // A double rule drawn 0.5 mm under the last line closes the amounts column. With y at 171.4 mm
    // it sits at 171.9 mm, inside the band.
    report::Element& rule = d.AddLine("ppLine2", {amtX + 5, y + 0.5, amtW - 5, 0});
    rule.doubleLine = true;
}

}  // namespace printing
