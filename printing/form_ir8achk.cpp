/*
 * Prints one IR8A checking page for each selected work row, laid out on ppReport1. The constructor
 * sets the paper from the signed-in state before LayOut runs, because LayOut measures the
 * printable width from that paper and its own margins. OpenEmployees then rebuilds and opens
 * wwQueryEmployee from the select list, the work-row scope, the employee-number range, the type
 * filter and the sort choice. PrintIr8aChecking runs these steps in that order and builds the
 * pages only when the query returned rows. The cells read the current row's columns through S, M
 * and D as each page prints, and several read the Irdx settings.
 */
#include "printing/form_ir8achk.h"

#include "platform/report/format.h"
#include "platform/run/reporter.h"
#include "platform/ui/qt_text.h"
#include "printing/ir8a_cells.h"
#include "shell/signin_state.h"
#include "shell/sql_helpers.h"

namespace printing {

using core::Currency;
using report::Align;
using report::Element;
using report::FontSpec;

namespace {

using ui::Q;

// These lines are always added first, one SqlAdd each, and OpenEmployees appends the scope, range,
// filter and order after them. Every column a cell reads must be named here; OCCUPATION is renamed
// OCCUPATION_CODE because the designation cell reads that name.
constexpr const char* kSelectList[] = {
    "SELECT EMPLOYEE.EMP_NO, EMPLOYEE.ADDR1, EMPLOYEE.SECTION_CODE,",
    " EMPLOYEE.ADDR3, IR8AR.BONUS,",
    " IR8AR.GROSSWAGE, IR8AR.ENTERAMT,",
    " IR8AR.TRANSAMT, IR8AR.OTHERAMT,",
    " IR8AR.FUNDAMT, IR8AR.ISSINDA,",
    " IR8AR.ISCDAC, IR8AR.ISMOSQ, IR8AR.MOSQ,",
    " IR8AR.ISEUCF, IR8AR.ISCOMC, IR8AR.OTHER_FUND,",
    " IR8AR.NSPAMT, IR8AR.GRATUITYAMT,",
    " IR8AR.GRATUITY1, IR8AR.GRATUITY2,",
    " IR8AR.GRATUITY3, IR8AR.GRATUITY4,",
    " IR8AR.GRATUITY5,",
    " IR8AR.RETIREAMT, IR8AR.PENSIONAMT,",
    " IR8AR.COMMISSIONAMT, IR8AR.TOTAL,",
    " IR8AR.VALUEINKIND, IR8AR.PAIDCPF,",
    " IR8AR.DIRECTORFEE, IR8AR.VARIANCE,",
    " IR8AR.CPFEE, IR8AR.FOOD,",
    " IR8AR.PAYMENT_IN_LIEU,",
    " IR8AR.LEAVEPAY, IR8AR.VOLEMPEE,",
    " IR8AR.VOLEMPER, IR8AR.PROFIT, IR8AR.\"TYPE\",",
    " EMPLOYEE.POSTAL_CODE,",
    " EMPLOYEE.ADDR2,",
    " EMPLOYEE.PAY_GROUP,",
    " EMPLOYEE.INCOME_TAX_AC_NO,",
    " EMPLOYEE.PR_APPROVE_DATE,",
    " EMPLOYEE.EMP_PASS_AC_NO,",
    " EMPLOYEE.FUND_AC_NO,",
    " EMPLOYEE.PASSPORT_NO,",
    " EMPLOYEE.NEW_IC,",
    " EMPLOYEE.TERMINATION_DATE,",
    " EMPLOYEE.LAST_PAYMENT_DATE,",
    " EMPLOYEE.HIRED_DATE, EMPLOYEE.COST_CENTRE_CODE,",
    " EMPLOYEE.EMP_NAME, EMPLOYEE.DOB, EMPSERV.LEN_OF_SVS_YRS,",
    " EMPLOYEE.MARITAL_STATUS, EMPSERV.OCCUPATION AS OCCUPATION_CODE,",
    " EMPLOYEE.SEX, EMPLOYEE.CATEGORY_CODE,",
    " EMPLOYEE.DEPARTMENT_CODE",
};

}  // namespace

TFormIR8ACHK::TFormIR8ACHK(db::Connection& conn, const shell::TSignInState& state, const PrintChoices& choices,
                           run::Reporter& reporter)
    : Ir8aWorkRowForm(conn, state, choices, reporter)
{
    // The paper must be set before LayOut, because LayOut reads PrintableMm to place every
    // right-hand cell.
    FormCreate();
    LayOut();
}

void TFormIR8ACHK::FormCreate()
{
    ppReport1.Page.paper = report::PageSetup::PaperByName(Q(shell::ReportPaperName(state_)));
}

void TFormIR8ACHK::OpenEmployees()
{
    db::Query& q = wwQueryEmployee;
    // Closing and clearing first means a second call replaces the old SQL instead of adding to it.
    q.Close();
    q.SqlClear();
    for (const char* line : kSelectList) q.SqlAdd(line);
    AddWorkRowScope(q, state_, true);
    // Both ends of the range are included. Because the numbers come through string parameters, the
    // comparison follows the database's ordering of the text.
    q.SqlAdd("AND (EMPLOYEE.EMP_NO >=:EMPNO1 AND EMPLOYEE.EMP_NO <=:EMPNO2)");
    // Supplementary-only takes precedence when both choices are on. With neither choice on, both
    // 'L' and 'C' rows are selected.
    if (choices_.supplementaryOnly.On())
        q.SqlAdd(" AND ( IR8AR.\"TYPE\" = 'L'  )");
    else if (choices_.currentYearOnly.On())
        q.SqlAdd(" AND ( IR8AR.\"TYPE\" = 'C'  )");
    // No item chosen in the sort list: the database's own order. Otherwise
    // an employee's current-year page comes before his supplementary one.
    if (choices_.sortIndex >= 0 && choices_.sortIndex < 8)
        q.SqlAdd(std::string(SortOrderLine(choices_.sortIndex)) + ", IR8AR.\"TYPE\"");
    // The parameters are set after the full SQL text has been built, since that text declares
    // EMPNO1 and EMPNO2.
    q.ParamByName("EMPNO1").SetAsString(choices_.range.first);
    q.ParamByName("EMPNO2").SetAsString(choices_.range.last);
    shell::ApplyTablePassword(q);
    q.Open();
    Opened({&ppReport1});
}

void TFormIR8ACHK::LayOut()
{
    report::Report& r = ppReport1;
    r.DocumentName = "IR8A Report";
    r.PrinterName = Q(printerName_);
    r.Page.margins = QMarginsF(6.35, 6.35, 6.35, 6.35);

    report::Band& d = r.Detail;
    // With a fixed 225 mm detail, one row per band and a 9 mm footer, each work row gets a page of
    // its own, and the cells below are placed by y offsets inside that band.
    d.fixedHeight = true;
    d.printCount = 1;
    d.height = 225;
    // Without a work row there is nothing to check: no blank page.
    d.beforePrint = [this] { return hasRows_; };
    r.PageFooter.height = 9;
    const double W = r.Page.PrintableMm().width();

    const FontSpec normal{"Arial", 8};
    const FontSpec bold{"Arial", 8, true};
    const FontSpec heading{"Arial", 9, true};

    // Labels are fixed text 4 mm high, in Arial 8 unless a font is passed in. The return value
    // lets a caller set onPrint or the font on the element.
    auto label = [&](const QString& name, double x, double y, double w, const QString& text,
                     const FontSpec& f = FontSpec{"Arial", 8}) -> Element& {
        return d.AddLabel(name, {x, y, w, 4}, text, f);
    };
    auto text = [&](const QString& name, double x, double y, double w, std::function<QString()> get,
                    Align a = Align::Left) -> Element& {
        return d.AddText(name, {x, y, w, 4}, std::move(get), FontSpec{"Arial", 8}, a);
    };
    // Amounts share one right-aligned column from W-36 to W-2, under the "$" head that spans W-8
    // to W-2.
    auto amount = [&](const QString& name, double y, std::function<QString()> get) -> Element& {
        return text(name, W - 36, y, 34, std::move(get), Align::Right);
    };
    // The three amount rules: zero prints "NA"; "NA" on a supplementary row
    // too; nothing on a supplementary row and the value, zero included, otherwise.
    auto naIfZero = [](Currency v, const QString& formatted) { return v == Currency() ? QString("NA") : formatted; };
    // Each call captures the column name and the picture. The returned function formats the
    // current row's value each time it prints, for example 0 gives "NA" and 1234.5 with "#,##0.00"
    // gives the formatted amount.
    auto na = [this, naIfZero](const char* col, const char* picture) {
        return [this, naIfZero, col, picture] { return naIfZero(M(col), report::FormatNumber(QString(picture), M(col))); };
    };
    // This is the same rule as na, but the value prints in its plain text form instead of through
    // a picture.
    auto naPlain = [this, naIfZero](const char* col) {
        return [this, naIfZero, col] { return naIfZero(M(col), Q(M(col).toPlainString())); };
    };
    // The supplementary test comes first, so a supplementary row prints "NA" even when its value
    // is not zero.
    auto naSupp = [this](std::function<Currency()> value, std::function<QString(Currency)> format) {
        return [this, value, format] {
            if (Supplementary()) return QString("NA");
            const Currency v = value();
            return v == Currency() ? QString("NA") : format(v);
        };
    };
    auto picture = [](const char* p) { return [p](Currency v) { return report::FormatNumber(QString(p), v); }; };
    auto plain = [](Currency v) { return Q(v.toPlainString()); };
    // This wraps a column read so it can be passed to naSupp as the value source.
    auto column = [this](const char* col) { return [this, col] { return M(col); }; };

    // Particulars.
    text("ppLabel85", W - 40, 0, 40, [this] { return QString(Supplementary() ? "Supplementary" : ""); }, Align::Right)
        .font = FontSpec{"Arial", 10, true};
    double y = 6;
    label("ppLabel7", 0, y, 70, "Employer's Tax ref.No. (RCB No./Others)");
    text("ppDBText19", 72, y, 60, [this] { return Q(coReg_); });
    y += 5;
    {
        // Each caption starts where the one before ends (with its blanks), so the star keeps its space before NRIC.
        const QString taxRef = "Employee's Tax Ref. * ";
        // For example, if the caption measures 30 mm, NRIC starts at 30.5 mm. With NRIC measuring
        // 6 mm, the slash goes at 37.5 mm and FIN at the slash's end plus 1 mm.
        const double nric = report::TextWidthMm(normal, taxRef) + 0.5;
        const double slash = nric + report::TextWidthMm(normal, "NRIC") + 1;
        const double fin = slash + report::TextWidthMm(normal, "/") + 1;
        label("ppLabel10", 0, y, nric, taxRef);
        // NRIC goes through StruckUnless unless NEW_IC passes NricHolder, and FIN takes the
        // opposite test, so exactly one of the two passes.
        label("ppLabelNRIC", nric, y, slash - nric, "NRIC").onPrint =
            StruckUnless([this] { return NricHolder(S("NEW_IC")); });
        label("ppLabel11", slash, y, fin - slash, "/");
        // The FIN caption's width stops it at 86 mm, where the tax reference text begins.
        label("ppLabelFIN", fin, y, 86 - fin, "FIN(Foreign Identification no.)").onPrint =
            StruckUnless([this] { return !NricHolder(S("NEW_IC")); });
    }
    text("ppLabel12", 86, y, 60, [this] {
        return Q(EmployeeTaxReference(S("NEW_IC"), S("INCOME_TAX_AC_NO"), S("EMP_PASS_AC_NO"), S("PASSPORT_NO")));
    });
    label("ppLabelEmpNo", 150, y, 20, "Employee No : ");
    text("EMP_NO", 170, y, W - 170, [this] { return Q(S("EMP_NO")); });
    y += 5;
    label("ppLabel13", 0, y, 60, "Full Name of Employee or Pensioner");
    text("EMP_NAME", 60, y, W - 60, [this] { return Q(S("EMP_NAME")); });
    y += 5;
    label("ppLabel14", 0, y, 22, "Date of Birth");
    text("DOB", 22, y, 25, [this] { return report::FormatDate(u"DD/MM/YYYY", D("DOB")); });
    label("ppLabel15", 50, y, 8, "Sex");
    // Any SEX value other than "M", blank included, prints Female.
    text("ppDBText7", 58, y, 15, [this] { return QString(S("SEX") == "M" ? "Male" : "Female"); });
    label("ppLabelMarital", 76, y, 22, "Marital Status");
    text("MARITAL_STATUS", 98, y, 22, [this] {
        const std::string m = S("MARITAL_STATUS");
        if (m == "M") return QString("MARRIED");
        if (m == "D") return QString("DIVORCED");
        if (m == "W") return QString("WIDOWED");
        if (m == "P") return QString("SEPARATED");
        // An unknown or blank marital code falls through to SINGLE.
        return QString("SINGLE");
    });
    label("ppLabel18", 122, y, 18, "Designation");
    text("ppDBText8", 140, y, W - 140, [this] {
        return Q(CodeText("OCU", S("OCCUPATION_CODE")));
    });
    y += 5;
    label("ppLabel17", 0, y, 30, "Residential Address");
    text("ADDR1", 30, y, W - 30, [this] { return Q(S("ADDR1")); });
    text("ADDR2", 30, y + 4, W - 30, [this] { return Q(S("ADDR2")); });
    text("ppDBText4", 30, y + 8, W - 30, [this] {
        QString s = Q(S("ADDR3"));
        const std::string postal = S("POSTAL_CODE");
        // When a postal code is present, it is appended after two blanks, either as "POSTAL CODE
        // (code)" or as "(code)" depending on the postal-code choice. A blank postal code leaves
        // ADDR3 alone.
        if (!postal.empty())
            s += choices_.postalCode.checked ? "  POSTAL CODE (" + Q(postal) + ")" : "  (" + Q(postal) + ")";
        return s;
    });
    // The address takes three 4 mm lines, at y, y+4 and y+8, so the next row starts 13 mm lower.
    y += 13;
    label("ppLabel19", 0, y, 80, " If employment commenced/ceased during the year,state :");
    label("ppLabel21", 82, y, 32, "Date of Commencement");
    text("ppDBText10", 114, y, 20, [this] { return CommencementText(); });
    label("ppLabel23", 138, y, 26, "Date of Cessation");
    text("ppDBText11", 164, y, 20, [this] { return CessationText(); });
    y += 7;

    // Income.
    label("ppLabel24", 0, y, 30, "INCOME", heading);
    label("ppLabel25", W - 8, y, 6, "$", heading);
    d.AddLine("ppLineIncome", {0, y + 4.5, W, 0});
    y += 6;
    // The standard pitch between numbered income items is 4.8 mm. Sub-lines of an item use 4 mm.
    const double step = 4.8;
    label("ppLabelA", 0, y, 5, "a)");
    label("ppLabel26a", 6, y, 80, "Gross Salary,Fee,Leave Pay,Wages and Overtime Pay : ");
    text("ppLabelNSP", 86, y, 40, [this] { return LessNspText(); });
    amount("ppDBTextGROSS", y, na("GROSSWAGE", "#,##0.00"));
    y += step;
    label("ppLabelB", 0, y, 5, "b)");
    label("ppLabel27", 6, y, 10, "Bonus");
    label("ppLabel28", 16, y, 48, "(non-contractual bonus declared on ");
    text("ppDBText13", 64, y, 18, [this] {
        // The declared date is chosen in this order: nothing when there is no bonus, the 1997 date
        // on a supplementary row, then the director approval date from Irdx when it is set, and
        // the 1998 date otherwise.
        if (M("BONUS") == Currency()) return QString();
        if (Supplementary()) return report::FormatDate(u"DD/MM/YYYY", bonusDeclared1997_);
        if (!Irdx().directorApproval.isNull()) return report::FormatDate(u"DD/MM/YYYY", Irdx().directorApproval);
        return report::FormatDate(u"dd/mm/yyyy", bonusDeclared1998_);  // blank when not set
    });
    label("ppLabel26", 82, y, 80, " and/or contractual bonus for service rendered in  " + Q(state_.BasisYear) + ")");
    amount("ppDBText14", y, na("BONUS", "##,##0.00"));
    y += step;
    label("ppLabelC", 0, y, 5, "c)");
    label("ppLabel29", 6, y, 22, "Director's fees");
    label("ppLabel30", 28, y, 48, "approved at the company's AGM on ");
    text("ppDBText15", 76, y, 20, [this] {
        // A supplementary row, or a zero director's fee, leaves the AGM date blank.
        if (Supplementary() || M("DIRECTORFEE") == Currency()) return QString();
        return report::FormatDate(u"DD/MM/YYYY", paraDirectorApproval_);
    });
    amount("ppDBText20", y, na("DIRECTORFEE", "##,##0.00"));
    y += step;
    label("ppLabelD", 0, y, 5, "d)");
    label("ppLabel31", 6, y, 20, "OTHERS");
    y += step;
    label("ppLabel35", 6, y, 45, "1. Gross Commission for period ");
    text("ppDBText16", 51, y, 12, [this] { return CommissionPeriodText(false); });
    label("ppLabel36", 64, y, 4, "to");
    text("ppDBText17", 68, y, 12, [this] { return CommissionPeriodText(true); });
    label("ppLabel37", 81, y, 2, "*");
    // Monthly and one-time each pass through StruckUnless according to CommissionChoicePlain for
    // their own code, "M" or "O".
    auto commPlain = [this](const char* code) { return [this, code] { return CommissionChoicePlain(code); }; };
    label("ppLabelMTH", 83, y, 11, "monthly").onPrint = StruckUnless(commPlain("M"));
    label("ppLabel38", 94, y, 2, "/");
    label("ppLabelONETIME", 96, y, 25, " one-time payment").onPrint = StruckUnless(commPlain("O"));
    amount("ppDBText21", y, na("COMMISSIONAMT", "##,##0.00"));
    y += step;
    label("ppLabel39", 6, y, 30, "2. Pension : ");
    amount("ppDBText22", y, na("PENSIONAMT", "##,##0.00"));
    y += step;
    label("ppLabel32", 6, y, 36, "3. Allowances : Transport");
    text("ppDBText23", 42, y, 22, naSupp(column("TRANSAMT"), picture("#,##0.00")), Align::Right);
    label("ppLabel33", 66, y, 20, "Entertainment");
    text("ppDBText24", 86, y, 22, naSupp(column("ENTERAMT"), picture("#,##0.00")), Align::Right);
    label("ppLabel34", 110, y, 10, "Other");
    text("ppDBText25", 120, y, 22, naSupp(column("OTHERAMT"), picture("#,##0.00")), Align::Right);
    amount("ppLabel40", y, [this, naIfZero] {
        // The total follows only the zero rule and not the supplementary rule of its three parts.
        // For example, transport 100, entertainment 0 and other 50 give 150.00, while 0 + 0 + 0
        // gives "NA".
        const Currency sum = M("TRANSAMT") + M("ENTERAMT") + M("OTHERAMT");
        return naIfZero(sum, report::FormatNumber(u"##,##0.00", sum));
    });
    y += step;
    d.AddLabel("ppLabel41", {6, y, 150, 4},
               "4. Gratuity or compensation including retrenchment benefits/payment in lieu of notice/ex-gratia payment , etc. ",
               normal);
    amount("ppDBText26", y, na("GRATUITYAMT", "##,##0.00"));
    y += 4;
    {
        // The answer follows the bold caption after its blank, however wide the caption prints.
        const QString reason = "Reason for payment: ";
        const double answer = 10 + report::TextWidthMm(bold, reason) + 0.5;
        label("ppLabel49", 10, y, answer - 10, reason, bold);
        text("LUMPSUM_DESC1", answer, y, W - 2 - answer, [this] { return Q(Irdx().lumpSum1); });
    }
    y += 4;
    label("ppLabel50", 10, y, 26, "Length of service: ", bold);
    // The years figure and its "YR(S)" suffix share this test, so they appear together. They show
    // only when there is some gratuity and the no-service-years choice is off.
    auto showYears = [this] { return AnyGratuity() && !choices_.noServiceYears.checked; };
    text("ppDBText141", 36, y, 12, [this, showYears] {
        if (!showYears()) return QString();
        // This reads the column straight from the query as a float, not through M, because a
        // length of service is not a currency amount.
        return report::FormatNumber(u"0.##", wwQueryEmployee.FieldByName("LEN_OF_SVS_YRS").AsFloat());
    }, Align::Right);
    text("ppLabel306", 48, y, 12, [showYears] { return QString(showYears() ? " YR(S) " : ""); });
    y += 4;
    label("ppLabel51", 10, y, 45, "Basis of arriving at the payment: ", bold);
    text("LUMPSUM_DESC2", 55, y, W - 57, [this] { return Q(Irdx().lumpSum2); });
    y += 4;
    label("ppLabel42", 10, y, 16, "Gratuity $");
    text("ppDBText88", 26, y, 20, na("GRATUITY1", "##,##0.00"), Align::Right);
    label("ppLabel46", 50, y, 44, "Compensation for loss of office $");
    text("ppDBText90", 94, y, 20, na("GRATUITY2", "##,##0.00"), Align::Right);
    label("ppLabel43", 118, y, 18, "Notice pay $");
    text("ppDBText89", 136, y, 20, na("GRATUITY3", "##,##0.00"), Align::Right);
    y += 4;
    label("ppLabel44", 10, y, 28, "Ex-gratia payment $");
    text("ppDBText91", 38, y, 20, na("GRATUITY4", "##,##0.00"), Align::Right);
    label("ppLabel45", 62, y, 42, "Others (please state nature) $");
    // The "others" gratuity prints in plain form rather than through the picture used by the other
    // four gratuities.
    text("ppDBText92", 104, y, 20, naPlain("GRATUITY5"), Align::Right);
    y += step;
    d.AddLabel("ppLabel53", {6, y, 150, 4},
               "5. Retirement benefits including gratuities/pension/commutation of pension/lump sum payments, etc from",
               normal);
    amount("ppDBText27", y, na("RETIREAMT", "##,##0.00"));
    y += 4;
    label("ppLabel54", 10, y, 56, "Pension/Provident Fund : Name of Fund ");
    // The fund name is blank on supplementary rows, matching the accrued amounts beside it, which
    // print "NA" there.
    text("ppDBText28", 66, y, 60, [this] { return Supplementary() ? QString() : Q(Irdx().fundDesc); });
    y += 4;
    label("ppLabel55", 10, y, 52, " (Amount accrued up to 31 Dec 92  $  ");
    text("ppDBText29", 62, y, 22, naSupp([this] { return Irdx().accrued1; }, plain), Align::Right);
    label("ppLabel56", 84, y, 3, ")");
    label("ppLabel57", 88, y, 38, " Amount accrued from 1993");
    text("ppDBText30", 126, y, 22, naSupp([this] { return Irdx().accrued2; }, plain), Align::Right);
    y += step;
    d.AddLabel("ppLabel58", {6, y, 150, 4},
               "6. Contributions made by employer to any Pension/Provident  Fund constituted outside Singapore ", normal);
    amount("ppDBText31", y, naSupp([this] { return Irdx().fundPaidEmployer; }, picture("##,##0.00")));
    y += step;
    label("ppLabel60", 6, y, 100, "7. Excess/Voluntary contribution to CPF by employer");
    amount("ppDBText32", y, na("VARIANCE", "##,##0.00"));
    y += step;
    label("ppLabel63", 6, y, 100, "8. Gains and profit from share options");
    amount("ppDBText33", y, naSupp(column("PROFIT"), picture("##,##0.00")));
    y += step;
    label("ppLabel69", 6, y, 100, "9. Value of Benefits-in-kinds ");
    amount("ppDBText34", y, na("VALUEINKIND", "##,##0.00"));
    y += step;
    // The rule sits just above the total, across the amount column only.
    d.AddLine("ppLineTotal", {W - 36, y - 0.5, 34, 0});
    label("ppLabel71", 100, y, 50, "TOTAL of items d1 to d9", bold);
    amount("ppDBText35", y, na("TOTAL", "##,##0.00"));
    y += step + 1;
    label("ppLabelE", 0, y, 80, "e)    Employee's Income Tax borne by employer :  ");
    text("ppDBText18", 80, y, 80, [this] {
        // Irdx's code decides the answer when it is F, P, H or N. Any other code, blank included,
        // falls back to the employer-wide setting, where only "T" means YES.
        const std::string& t = Irdx().incomeTax;
        if (t == "F") return QString("YES");
        if (t == "P") return QString("Tax Partially borne by Employer");
        if (t == "H") return QString("A fixed amount of income Tax borne by Employer");
        if (t == "N") return QString("NO");
        return QString(paraIncomeTax_ == "T" ? "YES" : "NO");
    });
    y += step + 2;

    // Deductions and donations.
    label("ppLabel76", 0, y, 40, "DEDUCTIONS", heading);
    d.AddLine("ppLineDeductions", {0, y + 4.5, W, 0});
    y += 6;
    // Wide enough for the star and the blanks after it, so "CPF" does not run into them.
    label("ppLabel77", 0, y, 64, "EMPLOYEE'S COMPULSORY  contribution to *  ");
    // CPF passes through StruckUnless when the employee CPF amount is zero.
    label("ppLabelCPFIND", 64, y, 7, "CPF").onPrint = StruckUnless([this] { return M("CPFEE") != Currency(); });
    label("ppLabel78", 71, y, 2, "/");
    // The designated fund caption always goes through StruckUnless, because its test always
    // returns false.
    label("ppLabel62", 73, y, 50, "Designated Pension/Provident Fund").onPrint = StruckUnless([] { return false; });
    amount("ppDBText5", y, na("CPFEE", "##,##0.00"));
    y += 4;
    label("ppLabel86", 6, y, 22, "Name of Fund :");
    label("ppLabel64", 28, y, 60, "CENTRAL PROVIDENT FUND");
    y += step;
    // The band is 8 mm high with word wrap, so the caption takes two lines. That is why y then
    // advances 9 mm instead of a step.
    d.AddLabel("ppLabel87", {0, y, 150, 8},
               "EMPLOYEE'S VOLUNTARY  contribution to  CPF  obligatory by contract of employment in respect of NRIC "
               "holders who are posted overseas ",
               normal)
        .wordWrap = true;
    amount("ppDBText45", y, [this] {
        return Supplementary() ? QString() : report::FormatNumber(u"##,##0.00", Irdx().overseaContEe);
    });
    y += 9;
    label("ppLabel90", 0, y, 16, "Donations", bold);
    label("ppLabel94", 16, y, 40, "deducted through salaries for ");
    label("ppLabel95", 56, y, 2, "*");
    // Each fund name passes StruckUnless only when its flag column holds "X". Several funds can
    // pass on the same row.
    label("ppLabelMOSQ1", 58, y, 19, "Mendaki Fund ").onPrint = StruckUnless([this] { return S("ISMOSQ") == "X"; });
    label("ppLabel96", 77, y, 2, "/");
    label("ppLabelCOMC", 79, y, 42, "Community Chest of Singapore").onPrint =
        StruckUnless([this] { return S("ISCOMC") == "X"; });
    label("ppLabel97", 121, y, 2, "/");
    label("ppLabelSINDA", 123, y, 9, "SINDA").onPrint = StruckUnless([this] { return S("ISSINDA") == "X"; });
    label("ppLabel98", 132, y, 2, "/");
    label("ppLabelCDAC", 134, y, 8, "CDAC").onPrint = StruckUnless([this] { return S("ISCDAC") == "X"; });
    label("ppLabel99", 142, y, 2, "/");
    label("ppLabelECF", 144, y, 6, "ECF").onPrint = StruckUnless([this] { return S("ISEUCF") == "X"; });
    y += 4;
    // The same rule as on the form: a choice only when the row holds other donations.
    label("ppLabelOFund", 58, y, 40, "/Other tax exempt donations").onPrint =
        StruckUnless([this] { return OtherDonationsApply(M("OTHER_FUND")); });
    // The amount sits 2 mm higher, between the two lines of donation captions, and is left blank
    // on supplementary rows.
    amount("ppDBText46", y - 2, [this] {
        return Supplementary() ? QString() : report::FormatNumber(u"##,##0.00", M("FUNDAMT"));
    });
    y += step;
    label("ppLabel101", 0, y, 40, "Mosque Building ");
    amount("ppDBText43", y, [this] {
        return Supplementary() ? QString() : report::FormatNumber(u"##,##0.00", M("MOSQ"));
    });
}

std::optional<PrintedReport> PrintIr8aChecking(FormContext& ctx)
{
    // The constructor lays out the form before the query opens, so HasRows is only meaningful
    // after OpenEmployees.
    TFormIR8ACHK form(ctx.conn, ctx.state, ctx.choices, ctx.reporter);
    form.OpenEmployees();
    if (!form.HasRows()) return std::nullopt;  // nothing selected: nothing to print
    PrintedReport out;
    // The pages are built only after the rows are known to exist. On success, the printer name and
    // the preview caption travel with the pages.
    out.pages = form.Build();
    out.printerName = form.PrinterName();
    out.previewCaption = TFormIR8ACHK::kPreviewCaption;
    return out;
}

// This stores the print function in the shared form table, where the Ir8aChecking entry reaches
// it.
void RegisterIr8aCheckingReport() { RegisteredReportForms().Ir8aChecking = PrintIr8aChecking; }

}  // namespace printing
