/*
 * Fills the presealed Form IR8A stationery: 75 boxes at fixed millimetre positions, each a text
 * element whose content BoxText computes from the statement row being printed.
 * OpenStationeryStatement builds the statement from the column list below, the work-row scope, the
 * dialog's selection, a current-year or supplementary filter and a sort, and opens it.
 * Button1Click runs it and passes ppReport2 to Opened. The constructor lays every box out once,
 * moved by the dialog's presealed offset, which PresealedOffsetSetting reads from the ini file.
 * PrintIr8aPresealed drives a print run, and RegisterPresealedForms enters it in the report
 * registry.
 */
#include "printing/form_irblk.h"

#include <QFileInfo>
#include <QCoreApplication>
#include <QSettings>

#include <cmath>
#include <stdexcept>

#include "computation/data_module3.h"
#include "platform/report/format.h"
#include "platform/run/reporter.h"
#include "platform/ui/qt_text.h"
#include "printing/ir8a_cells.h"
#include "shell/signin_state.h"
#include "shell/sql_helpers.h"
#include "shell/text_helpers.h"

namespace printing {

using core::Currency;
using report::Align;
using ui::Q;

namespace {

// Short aliases for the font families, alignments and box sizings, so that each box of the table
// fits on one line.
constexpr const char* C = "Courier New";
constexpr const char* A = "Arial";
constexpr Align L = Align::Left, R = Align::Right, Ce = Align::Center;
constexpr BoxSizing G = BoxSizing::Grows, B = BoxSizing::Box, W = BoxSizing::Wraps;

// The stationery's boxes. Box 48 (the employer's contributions to a fund
// outside Singapore, item d6) has a line of its own between item d5's
// "Amount accrued from 1993" (box 47) and item d7 (box 49), as the text-mode
// print has it: 3.440 mm under the one and above the other, the form's
// closest line pitch (the address lines, boxes 9, 11 and 12).
constexpr PresealedBox kBoxes[] = {
    {1, "plbl19", 26.194, 2.910, 34.121, 3.979, A, 10, true, L, G},
    {2, "plbl15", 157.692, 3.440, 19.050, 4.233, C, 10, true, L, G},
    {3, "ppDBText2", 25.929, 21.696, 35.221, 7.789, C, 10, true, L, G},
    {4, "ppDBText35", 113.241, 22.225, 12.700, 3.895, C, 10, true, L, G},
    {5, "ppDBText108", 165.365, 29.104, 29.898, 8.731, C, 10, true, L, W},
    {6, "ppDBText30", 25.929, 30.692, 16.933, 3.895, C, 10, true, L, G},
    {7, "ppDBText33", 113.241, 31.221, 6.350, 3.895, C, 10, true, L, G},
    {8, "ppDBText34", 142.347, 31.221, 6.350, 3.895, C, 10, true, L, G},
    {9, "ppDBText15", 25.929, 38.100, 10.583, 3.440, C, 10, true, L, G},
    {10, "ppDBText36", 114.300, 41.539, 31.750, 3.969, C, 10, true, L, G},
    {11, "ppDBText31", 25.929, 41.540, 10.583, 3.440, C, 10, true, L, G},
    {12, "ppDBText32", 25.929, 44.979, 10.583, 3.440, C, 10, true, L, G},
    {13, "ppDBText41", 111.920, 53.975, 21.167, 3.895, C, 10, true, L, G},
    {14, "ppDBText54", 156.369, 53.975, 33.867, 3.895, C, 10, true, L, G},
    {15, "ppDBText55", 78.052, 64.558, 12.700, 3.895, C, 10, true, L, G},
    {16, "ppDBText69", 173.038, 64.558, 19.050, 3.895, C, 10, true, R, G},
    {17, "ppDBText73", 181.505, 73.290, 10.583, 3.895, C, 10, true, R, G},
    {18, "plbl6", 74.877, 82.021, 4.233, 4.233, C, 10, true, L, G},
    {19, "plbl7", 80.963, 82.021, 4.233, 4.233, C, 10, true, L, G},
    {20, "ppDBText71", 168.805, 82.021, 23.283, 3.895, C, 10, true, R, G},
    {21, "ppDBText60", 45.773, 89.957, 16.933, 3.895, C, 10, true, R, G},
    {22, "ppDBText61", 87.577, 89.957, 16.933, 3.969, C, 10, true, R, G},
    {23, "ppDBText63", 127.529, 89.957, 16.933, 3.969, C, 10, true, R, G},
    {24, "ppVariable2", 169.069, 89.957, 23.019, 4.233, C, 10, true, R, B},
    {25, "ppDBText58", 53.975, 96.838, 17.198, 4.233, C, 10, true, L, B},
    {26, "ppDBText59", 81.227, 96.838, 17.198, 4.233, C, 10, true, L, B},
    {27, "ppDBText72", 169.334, 96.838, 22.860, 3.969, C, 10, true, R, G},
    {28, "ppDBText62", 102.659, 97.367, 15.875, 4.233, C, 10, true, R, B},
    {29, "ppDBText64", 120.386, 97.367, 32.544, 3.969, C, 10, true, L, G},
    {30, "ppDBText74", 169.334, 101.071, 22.860, 3.895, C, 10, true, R, G},
    {31, "ppDBText70", 169.334, 105.304, 22.860, 3.598, C, 9, true, R, G},
    {32, "ppDBText96", 26.988, 111.390, 25.665, 2.709, C, 7, true, R, B},
    {33, "ppDBText97", 66.940, 111.390, 25.665, 2.709, C, 7, true, R, B},
    {34, "ppDBText95", 123.296, 111.390, 25.665, 2.709, C, 7, true, R, B},
    {35, "ppDBText106", 87.313, 115.888, 85.196, 2.910, A, 7, true, L, B},
    {36, "ppDBText98", 36.777, 116.152, 25.665, 2.646, C, 7, true, R, B},
    {37, "ppDBText104", 93.134, 119.327, 11.906, 2.381, A, 7, true, L, G},
    {38, "ppDBText103", 132.292, 119.592, 29.676, 2.921, A, 7, true, L, G},
    {39, "ppDBText94", 36.777, 120.121, 20.902, 2.625, C, 7, false, R, B},
    {40, "ppDBText99", 42.598, 124.090, 81.492, 2.921, A, 7, true, L, B},
    {41, "ppDBText102", 125.148, 124.090, 17.727, 2.709, C, 7, true, R, G},
    {42, "plbl18", 143.404, 124.090, 10.372, 2.709, C, 7, true, L, G},
    {43, "ppDBText100", 66.411, 129.382, 98.161, 2.910, A, 7, true, L, B},
    {44, "ppDBText66", 60.061, 136.261, 73.025, 4.233, C, 10, true, L, B},
    {45, "ppDBText75", 172.509, 139.700, 19.050, 3.969, C, 10, true, R, G},
    {46, "ppDBText65", 60.061, 140.759, 17.198, 4.233, C, 10, true, R, B},
    {47, "ppDBText76", 157.957, 145.257, 33.867, 3.969, C, 10, true, R, G},
    {48, "ppDBText77", 157.957, 148.697, 33.867, 3.895, C, 10, true, R, G},
    {49, "ppDBText78", 174.890, 152.136, 16.933, 3.895, C, 10, true, R, G},
    {50, "ppDBText79", 179.123, 157.957, 12.700, 3.895, C, 10, true, R, G},
    {51, "ppDBText80", 168.805, 164.307, 23.283, 3.969, C, 10, true, R, G},
    {52, "ppDBText81", 181.240, 170.657, 10.583, 3.895, C, 10, true, R, G},
    {53, "ppDBText101", 162.719, 182.034, 29.369, 4.233, C, 10, true, R, B},
    {54, "plbl14", 7.938, 186.267, 24.606, 3.969, C, 10, true, L, G},
    {55, "ppDBText107", 162.719, 186.532, 29.369, 4.233, C, 10, true, R, B},
    {56, "plbl2", 66.411, 194.469, 44.979, 3.440, C, 10, true, L, G},
    {57, "plbl3", 49.477, 197.909, 46.567, 4.233, C, 10, true, L, G},
    {58, "ppDBText83", 181.240, 202.407, 10.583, 3.895, C, 10, true, R, G},
    {59, "ppDBText84", 177.536, 210.610, 14.817, 3.969, C, 10, true, R, G},
    {60, "plbl8", 4.498, 212.196, 32.015, 4.233, C, 10, true, L, B},
    {61, "plbl9", 37.836, 212.196, 25.929, 4.233, C, 10, true, L, B},
    {62, "plbl10", 64.557, 212.196, 12.171, 4.233, C, 10, true, R, B},
    {63, "plbl11", 78.052, 212.196, 9.525, 4.233, C, 10, true, Ce, B},
    {64, "plbl12", 86.519, 212.196, 7.144, 4.233, C, 10, true, L, B},
    {65, "plbl13", 94.986, 212.196, 19.050, 4.233, C, 10, false, L, G},
    {66, "ppDBText93", 177.007, 216.693, 15.081, 3.969, C, 10, true, R, G},
    {67, "plbl20", 177.007, 222.780, 15.346, 3.969, C, 10, true, R, G},
    {68, "ppDBText67", 40.481, 233.098, 126.471, 3.969, C, 10, true, L, G},
    {69, "ppDBText85", 40.481, 237.596, 153.194, 3.175, C, 8, true, L, G},
    {70, "ppDBText105", 40.481, 241.036, 152.929, 3.175, C, 8, true, L, G},
    {71, "ppDBText86", 7.673, 246.858, 60.854, 3.598, C, 9, true, L, B},
    {72, "ppDBText68", 71.438, 246.858, 36.777, 3.704, C, 9, true, L, B},
    {73, "ppDBText82", 108.744, 246.858, 23.813, 3.598, C, 9, true, L, B},
    {74, "ppSystemVariable2", 174.890, 246.858, 19.050, 3.598, C, 9, true, R, B},
    {75, "plblTEXT", 27.252, 259.821, 135.467, 3.951, C, 10, true, L, B},
};
// PresealedBoxNumbered finds box n at kBoxes[n - 1], so the table must list boxes 1 to 75 in
// number order with no gap; this assertion only checks the count.
static_assert(std::size(kBoxes) == 75);

// Only the column list; the clauses that OpenStationeryStatement appends after it complete the
// statement. There is one result row per employee and IR8AR row, and IR8AR."TYPE" tells the
// current-year row ('C') from the supplementary one ('L').
constexpr const char* kSelectList[] = {
    "SELECT EMPLOYEE.EMP_NO, EMPLOYEE.EMP_NAME, EMPLOYEE.ADDR1, EMPLOYEE.ADDR2, EMPLOYEE.ADDR3,",
    " EMPLOYEE.POSTAL_CODE, EMPLOYEE.SECTION_CODE, EMPLOYEE.PAY_GROUP, EMPLOYEE.INCOME_TAX_AC_NO,",
    " EMPLOYEE.PR_APPROVE_DATE, EMPLOYEE.EMP_PASS_AC_NO, EMPLOYEE.FUND_AC_NO, EMPLOYEE.PASSPORT_NO,",
    " EMPLOYEE.NEW_IC, EMPLOYEE.TERMINATION_DATE, EMPLOYEE.LAST_PAYMENT_DATE, EMPLOYEE.HIRED_DATE,",
    " EMPLOYEE.DOB, EMPLOYEE.MARITAL_STATUS, EMPLOYEE.SEX, EMPLOYEE.CATEGORY_CODE, EMPLOYEE.COST_CENTRE_CODE,",
    " EMPLOYEE.DEPARTMENT_CODE, EMPLOYEE.NATIONAL_CODE AS NATIONALITY,",
    " EMPSERV.OCCUPATION AS OCCUPATION_CODE, EMPSERV.LEN_OF_SVS_YRS,",
    " IR8AR.BONUS, IR8AR.GROSSWAGE, IR8AR.ENTERAMT, IR8AR.TRANSAMT, IR8AR.OTHERAMT, IR8AR.FUNDAMT,",
    " IR8AR.ISSINDA, IR8AR.ISCDAC, IR8AR.ISMOSQ, IR8AR.ISEUCF, IR8AR.ISCOMC, IR8AR.MOSQ,",
    " IR8AR.NSPAMT, IR8AR.GRATUITYAMT, IR8AR.GRATUITY1, IR8AR.GRATUITY2, IR8AR.GRATUITY3, IR8AR.GRATUITY4,",
    " IR8AR.GRATUITY5, IR8AR.RETIREAMT, IR8AR.PENSIONAMT, IR8AR.COMMISSIONAMT, IR8AR.TOTAL,",
    " IR8AR.VALUEINKIND, IR8AR.PAIDCPF, IR8AR.DIRECTORFEE, IR8AR.VARIANCE, IR8AR.CPFEE, IR8AR.FOOD,",
    " IR8AR.PAYMENT_IN_LIEU, IR8AR.LEAVEPAY, IR8AR.VOLEMPEE, IR8AR.VOLEMPER, IR8AR.PROFIT, IR8AR.\"TYPE\"",
};

// Exact equality with a default Currency, so an amount of 0.01 is not zero and prints as an amount
// instead of "NA" or a blank.
bool Zero(Currency c) { return c == Currency(); }

}  // namespace

// A view of the static table, valid for the program's lifetime.
std::span<const PresealedBox> PresealedBoxes() { return kBoxes; }

const PresealedBox& PresealedBoxNumbered(int number)
{
    // Numbers outside 1 to 75, such as 0 or 76, throw rather than read past the table.
    if (number < 1 || number > static_cast<int>(std::size(kBoxes)))
        throw std::out_of_range("no presealed box " + std::to_string(number));
    return kBoxes[number - 1];
}

// Reads PRINT/PRESEALED_OFFSET_X and PRINT/PRESEALED_OFFSET_Y from the given ini file, or from
// ZEMRA.ini beside the executable when iniPath is empty. If the file is missing, the result is (0,
// 0) and no problem is reported. A key that is absent or blank gives 0 without a message.
QPointF PresealedOffsetSetting(const std::string& iniPath, std::string* problem)
{
    const QString path = iniPath.empty()
                             ? QCoreApplication::applicationDirPath() + "/ZEMRA.ini"
                             : Q(iniPath);
    if (!QFileInfo::exists(path)) return {};
    QSettings ini(path, QSettings::IniFormat);
    auto read = [&](const char* key) {
        const QVariant v = ini.value(QString("PRINT/") + key);
        // Surrounding blanks are trimmed before the number is parsed, so " 1.5 " reads as 1.5.
        if (!v.isValid() || v.toString().trimmed().isEmpty()) return 0.0;
        bool ok = false;
        const double mm = v.toString().trimmed().toDouble(&ok);
        // A printer feeds a few millimetres off, never a box's width.
        if (!ok || !std::isfinite(mm) || std::abs(mm) > 20) {
            // Messages accumulate one per line, so a bad X and a bad Y are both reported. For
            // example, X = "25" adds "The setting PRESEALED_OFFSET_X (25) is not an offset of -20
            // to 20 mm; 0 is used." With a null problem the value still falls back to 0, silently.
            if (problem)
                *problem += std::string(problem->empty() ? "" : "\n") + "The setting " + key + " (" +
                            v.toString().toStdString() + ") is not an offset of -20 to 20 mm; 0 is used.";
            return 0.0;
        }
        return mm;
    };
    return {read("PRESEALED_OFFSET_X"), read("PRESEALED_OFFSET_Y")};
}

void OpenStationeryStatement(db::Query& q, const shell::TSignInState& state, const PrintChoices& choices)
{
    // The query is closed and its SQL cleared first, so the same query object can be rebuilt for
    // each run.
    q.Close();
    q.SqlClear();
    for (const char* line : kSelectList) q.SqlAdd(line);
    AddWorkRowScope(q, state, true);
    AddSelectionClauses(q, choices);
    // When both options are on, the supplementary-only filter wins and the current-year one is
    // ignored.
    if (choices.supplementaryOnly.On())
        q.SqlAdd(" AND ( IR8AR.\"TYPE\" = 'L'  )");
    else if (choices.currentYearOnly.On())
        q.SqlAdd(" AND ( IR8AR.\"TYPE\" = 'C'  )");
    // An employee's pages together, his current-year page first.
    if (choices.sortIndex >= 0 && choices.sortIndex < 8)
        q.SqlAdd(std::string(SortOrderLine(choices.sortIndex)) + ", EMPLOYEE.EMP_NO, IR8AR.\"TYPE\"");
    else
        q.SqlAdd("order by EMPLOYEE.EMP_NO, IR8AR.\"TYPE\"");
    // The table password is applied after the SQL is complete and before Open.
    shell::ApplyTablePassword(q);
    q.Open();
}

TFormIRBLK::TFormIRBLK(db::Connection& conn, const shell::TSignInState& state, const PrintChoices& choices,
                       run::Reporter& reporter)
    : Ir8aWorkRowForm(conn, state, choices, reporter)
{
    // US letter, portrait, with a 6.35 mm margin on three sides and 1.27 mm at the bottom. The
    // 263.790 mm detail band takes up the page between them.
    report::Report& r = ppReport2;
    r.DocumentName = "Report";
    r.PrinterName = "Default";
    r.Page.paper = report::PageSetup::PaperByName("8 1/2x11");
    r.Page.landscape = false;
    r.Page.margins = QMarginsF(6.35, 6.35, 6.35, 1.27);
    report::Band& d = r.Detail;
    d.fixedHeight = true;
    d.printCount = 1;
    d.height = 263.790;
    // The band prints only while the form has rows, so an empty statement lays out no page.
    d.beforePrint = [this] { return hasRows_; };
    // The offset moves every box by the same amount and never changes its size. For example, with
    // X = 1.5 and Y = -0.5, box 1 moves from (26.194, 2.910) to (27.694, 2.410).
    const QPointF off(choices.presealedOffsetX, choices.presealedOffsetY);
    for (const PresealedBox& b : kBoxes) {
        const report::FontSpec font{b.family, b.size, b.bold};
        const int n = b.number;
        report::Element& e =
            d.AddText(b.name, QRectF(b.left + off.x(), b.top + off.y(), b.width, b.height),
                      [this, n] { return BoxText(n); }, font, b.align);
        // Grows sizes the element to its text, Wraps breaks the text inside the fixed box, and Box
        // does neither.
        e.autoSize = b.sizing == BoxSizing::Grows;
        e.wordWrap = b.sizing == BoxSizing::Wraps;
        // Box 75 carries the computer-generated-document line, which the dialog's remove-statement
        // option hides.
        if (n == 75) e.visible = !choices.removeStatement.checked;
    }
}

void TFormIRBLK::Button1Click()
{
    // The statement must be opened before Opened is given the report; HasRows and Build depend on
    // this order.
    OpenStationeryStatement(wwQueryEmployee, state_, choices_);
    Opened({&ppReport2});
}

QString TFormIRBLK::Amount(const char* picture, Currency value) const
{
    // The picture string follows report::FormatNumber's pattern syntax; the pictures differ
    // between boxes, for example "##,##0.00" against "0.00".
    return report::FormatNumber(QString::fromLatin1(picture), value);
}

// The zero rule: "NA" for an amount of exactly zero.
QString TFormIRBLK::ZeroNa(const char* picture, const char* column) const
{
    // Example: a GROSSWAGE of exactly zero prints "NA", and any other amount prints through the
    // picture.
    const Currency v = M(column);
    return Zero(v) ? QString("NA") : Amount(picture, v);
}

// Returns the text for one box of the current row; an unknown number gives an empty string. supp
// is recomputed on every call, so each row decides for itself.
QString TFormIRBLK::BoxText(int number) const
{
    const bool supp = Supplementary();
    const Additional& x = Irdx();
    // "NA" on a supplementary row as well as for zero.
    auto suppNa = [&](const char* column) { return supp ? QString("NA") : ZeroNa("##,##0.00", column); };
    // Used for the amounts in the additional data; these get "NA" on a supplementary row or when
    // zero.
    auto irdxNa = [&](Currency v) { return supp || Zero(v) ? QString("NA") : Amount("#,###0.00", v); };
    // The tax-borne amounts print "NA" on a supplementary row but stay blank when zero.
    auto borne = [&](Currency v) {
        if (supp) return QString("NA");
        return Zero(v) ? QString() : Amount("0.00", v);
    };
    // The flag boxes print strike-out dashes unless the column holds "X" on a current-year row; a
    // supplementary row is always struck out. longMark chooses between a blank and a long dash
    // line, the short form between one space and three dashes.
    auto flag = [&](const char* column, bool longMark) {
        const bool plain = !supp && S(column) == "X";
        if (longMark) return plain ? QString() : QString(" --------------- ");
        return plain ? QString(" ") : QString("---");
    };
    // Commission period dates and payment strike-outs appear only for a nonzero commission on a
    // current-year row.
    const bool commission = !Zero(M("COMMISSIONAMT")) && !supp;
    auto period = [&](const std::string& p) {
        // The period string is shown as its first four characters, a slash and the next two.
        return commission ? Q(shell::SubStr(p, 1, 4) + "/" + shell::SubStr(p, 5, 2)) : QString();
    };
    // The approval day and month of boxes 18 and 19 need an approval date, a current-year row and
    // a nonzero director's fee.
    const bool feeDate = !paraDirectorApproval_.isNull() && !supp && !Zero(M("DIRECTORFEE"));
    // Boxes 41 and 42 show the years of service only when a gratuity is present and the dialog has
    // not turned service years off.
    const bool yearsShown = AnyGratuity() && !choices_.noServiceYears.checked;

    switch (number) {
    case 1: return choices_.employeeNumber.checked ? "Employee No : " + Q(S("EMP_NO")) : QString();
    case 2: return supp ? QString("Supplementary") : QString();
    case 3: return Q(coReg_);
    // Box 4 tests the identity number with its blanks trimmed: one typed after a
    // blank is still an NRIC.
    case 4:
        return Q(EmployeeTaxReference(shell::TrimBothStr(S("NEW_IC")), S("INCOME_TAX_AC_NO"), S("EMP_PASS_AC_NO"),
                                      S("PASSPORT_NO")));
    case 5: return Q(CodeText("NAT", S("NATIONALITY")));
    case 6: return Q(S("EMP_NAME"));
    case 7: return report::FormatDate(u"dd/mm/yyyy", D("DOB"));
    case 8: return S("SEX") == "M" ? QString("MALE") : QString("FEMALE");
    case 9: return Q(S("ADDR1"));
    case 10: return Q(CodeText("OCU", S("OCCUPATION_CODE")));
    case 11: return Q(S("ADDR2"));
    case 12: {
        const std::string postal = S("POSTAL_CODE");
        if (postal.empty()) return Q(S("ADDR3"));
        // Example: ADDR3 "SINGAPORE" with postal code 123456 prints "SINGAPORE  POSTAL CODE
        // (123456)" when the option is checked and "SINGAPORE  (123456)" when it is not. An empty
        // postal code prints ADDR3 alone.
        return Q(S("ADDR3")) + (choices_.postalCode.checked ? "  POSTAL CODE (" : "  (") + Q(postal) + ")";
    }
    // A date of commencement only in the basis year, as on the Form IR8A
    // (an earlier one, before 1969 too, and a missing one print nothing).
    case 13: return CommencementText();
    case 14: return CessationText();
    case 15: return LessNspText();
    case 16: return ZeroNa("##,##0.00", "GROSSWAGE");
    case 17: return ZeroNa("##,##0.00", "BONUS");
    case 18: return feeDate ? report::FormatDate(u"dd", paraDirectorApproval_) : QString();
    case 19: return feeDate ? report::FormatDate(u"mm", paraDirectorApproval_) : QString();
    case 20: return ZeroNa("##,##0.00", "DIRECTORFEE");
    // The entertainment allowance follows its neighbours' rules.
    case 21: return suppNa("TRANSAMT");
    case 22: return suppNa("ENTERAMT");
    case 23: return suppNa("OTHERAMT");
    case 24: {
        // The total is tested, not its parts, so allowances of 100 and -100 print "NA" here while
        // boxes 21 to 23 still show their own amounts.
        const Currency sum = M("ENTERAMT") + M("TRANSAMT") + M("OTHERAMT");
        return supp || Zero(sum) ? QString("NA") : Amount("#,##0.00", sum);
    }
    case 25: return period(commPeriod1_);
    case 26: return period(commPeriod2_);
    case 27: return ZeroNa("##,##0.00", "COMMISSIONAMT");
    // Boxes 28 and 29 strike out the payment basis that was not chosen: "M" strikes box 29 only,
    // "O" strikes box 28 only, and any other value strikes both.
    case 28: return commission && commPayment_ != "M" ? QString("-----") : QString();
    case 29: return commission && commPayment_ != "O" ? QString("----------------") : QString();
    case 30: return ZeroNa("##,##0.00", "PENSIONAMT");
    case 31: return ZeroNa("##,##0.00", "GRATUITYAMT");
    case 32: return ZeroNa("##,##0.00", "GRATUITY1");
    case 33: return ZeroNa("##,##0.00", "GRATUITY3");
    case 34: return ZeroNa("##,##0.00", "GRATUITY4");
    case 35: return supp ? QString() : Q(x.gratuityRemark);
    case 36: return ZeroNa("##,##0.00", "GRATUITY5");
    case 37:
        if (supp) return " -----";
        if (x.retrenchApproved == "Y") return "         ----";
        if (x.retrenchApproved == "N") return " -----";
        // Any other retrenchment-approval value is printed as it stands.
        return Q(x.retrenchApproved);
    case 38: return supp ? QString("NA") : report::FormatDate(u"DD/MM/YYYY", x.retrenchDate);
    case 39: return ZeroNa("##,##0", "GRATUITY2");
    case 40: return supp ? QString("NA") : Q(x.lumpSum1);
    case 41:
        // The const_cast is needed because BoxText is const and FieldByName is not; the value is
        // only read.
        return yearsShown ? report::FormatNumber(u"0.##", const_cast<db::Query&>(wwQueryEmployee).FieldByName("LEN_OF_SVS_YRS").AsFloat())
                          : QString();
    case 42: return yearsShown ? QString(" YR(S) ") : QString();
    case 43: return supp ? QString("NA") : Q(x.lumpSum2);
    case 44: return supp ? QString("NA") : Q(x.fundDesc);
    case 45: return ZeroNa("##,##0.00", "RETIREAMT");
    case 46: return irdxNa(x.accrued1);
    case 47: return irdxNa(x.accrued2);
    case 48: return irdxNa(x.fundPaidEmployer);
    case 49: return suppNa("VARIANCE");
    case 50: return ZeroNa("##,##0.00", "PROFIT");
    case 51: return ZeroNa("##,##0.00", "VALUEINKIND");
    case 52: return ZeroNa("##,##0.00", "TOTAL");
    case 53: return borne(x.incBorneEr);
    case 54: {
        const std::string& t = x.incomeTax;
        // "F" always marks the income tax as borne and "N" never does; any other value follows the
        // company parameter, marked only when that parameter is "T".
        const bool yes = t == "F" || (t != "N" && paraIncomeTax_ == "T");
        return yes ? QString("    --") : QString("---");
    }
    case 55: return borne(x.incBorneEe);
    case 56: return !supp && !Zero(M("CPFEE")) ? QString("----------------------") : QString();
    case 57: return !supp && !Zero(M("CPFEE")) ? QString("CENTRAL PROVIDENT FUND") : QString();
    case 58: return ZeroNa("##,##0.00", "CPFEE");
    case 59:
        // A supplementary row shows the voluntary employee contribution from the additional data
        // instead of FUNDAMT.
        if (supp) return Zero(x.volEe) ? QString("NA") : Amount("0.00", x.volEe);
        return ZeroNa("0.00", "FUNDAMT");
    case 60: return flag("ISMOSQ", true);
    case 61: return flag("ISCOMC", true);
    case 62: return flag("ISSINDA", false);
    case 63: return flag("ISCDAC", false);
    case 64: return flag("ISEUCF", false);
    case 65: return "---------";
    case 66: return ZeroNa("0.00", "MOSQ");
    case 67: return "NA";
    case 68: return Q(company_);
    case 69: return Q(caddr1_);
    case 70: {
        // No empty brackets where the company has no postal code.
        QString s = Q(caddr2_) + " " + Q(caddr3_);
        // The company's second and third address lines are always joined by a blank.
        if (!cpostal_.empty()) s += "(" + Q(cpostal_) + ")";
        return s;
    }
    case 71: return Q(authorised_);
    case 72: return Q(designation_);
    case 73: return Q(ctel_);
    // The print date chosen at sign-in, or today when none was set.
    case 74: return report::FormatDate(u"dd/mm/yyyy", state_.PrintDate.isNull() ? core::Date::Today() : state_.PrintDate);
    case 75: return "This is a computer generated document. No Signature is required.";
    default: return {};
    }
}

std::optional<PrintedReport> PrintIr8aPresealed(FormContext& ctx)
{
    // Any offset problem is reported before the statement opens, so the user sees it even when no
    // page prints.
    if (!ctx.choices.presealedOffsetProblem.empty()) ctx.reporter.Warning(ctx.choices.presealedOffsetProblem);
    TFormIRBLK form(ctx.conn, ctx.state, ctx.choices, ctx.reporter);
    form.Button1Click();
    // A run with no rows returns nothing, so no empty document is printed or previewed.
    if (!form.HasRows()) return std::nullopt;
    PrintedReport out;
    out.pages = form.Build();
    out.printerName = "Default";
    out.previewCaption = TFormIRBLK::kPreviewCaption;
    return out;
}

// Only the Ir8aPresealed entry of the registry is set by this call.
void RegisterPresealedForms() { RegisteredReportForms().Ir8aPresealed = PrintIr8aPresealed; }

}  // namespace printing
