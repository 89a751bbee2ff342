/*
 * Lays out and fills the Appendix 8B form, the gains from employee share plans, as a landscape
 * report driven by one query, wwQuery3, over APPD8B rows joined to EMPLOYEE. The constructor reads
 * the employer's details and builds the layout once. OpenRange or OpenEmployee then rebuilds and
 * opens the query, and Build renders whatever rows it holds. The groups break by employee, by
 * employee and GRPID (one page of the form) and by TYPE (one section); a section's kind picks its
 * title, the formula captions and which cells are grey. The PDF form opens one employee at a time
 * and closes the query after each render.
 */
#include "printing/form_appendix8b.h"

#include "platform/report/format.h"
#include "platform/ui/qt_text.h"
#include "shell/signin_state.h"
#include "shell/sql_helpers.h"

namespace printing {

using core::Currency;
using report::Align;
using report::Element;
using report::FontSpec;
using ui::Q;

namespace {

// The report's columns: the letter, its left edge and width in mm.
struct Column {
    // The letter is printed in the strip under each column's heading.
    const char* letter;
    // The columns abut: each x is the previous x plus w, e.g. (c1) starts at 57 = 24 + 33, and (m)
    // ends at 260 + 21 = 281 mm.
    double x, w;
};
// (a) (b) (c1) (c2) (d) (e) (f) (g) (h) (i) (j) (k) (l) (m)
constexpr Column kCols[] = {
    {"(a)", 0, 24},    {"(b)", 24, 33},   {"(c1)", 57, 15},  {"(c2)", 72, 16},  {"(d)", 88, 20},
    {"(e)", 108, 19},  {"(f)", 127, 19},  {"(g)", 146, 19},  {"(h)", 165, 18},  {"(i)", 183, 19},
    {"(j)", 202, 19},  {"(k)", 221, 19},  {"(l)", 240, 20},  {"(m)", 260, 21},
};
// Indexes kCols in the same order; the loops over cI..cK and cI..cM, and the offsets c - cI, rely
// on this order.
enum Col { cA, cB, cC1, cC2, cD, cE, cF, cG, cH, cI, cJ, cK, cL, cM };

struct SectionKind {
    const char* type;
    const char* title;
    // Entry 0 is printed over (i) and entry 4 over (m), indexed by c - cI.
    const char* formula[5];  // over (i) to (m)
    // Entry 0 applies to (f) and entries 1 to 3 to (i), (j) and (k), reached as 1 + (c - cI). True
    // shades the cell and hides its value.
    bool grey[4];            // (f) in the rows, (i), (j), (k)
    const char* totalCaption;
};

// Matched to a row's TYPE by exact string comparison; a row with any other TYPE gets
// kOtherSection.
constexpr SectionKind kSections[] = {
    {"A_ESOP", "SECTION A: EMPLOYEE EQUITY-BASED REMUNERATION (EEBR) SCHEME",
     {"", "", "", "(i)=(g-e)xh", "(m)=(i)"}, {true, true, true, true},
     "(I)   TOTAL OF GROSS ESOP/ESOW GAINS IN SECTION A "},
    {"B_EESOP", "SECTION B: EQUITY REMUNERATION INCENTIVE SCHEME (ERIS) SMEs",
     {"(i)=(g-f)xh", "", "", "(i)=(f-e)xh", "(m)=(i)+(l)"}, {false, false, true, true},
     "(II)  TOTAL OF GROSS ESOP/ESOW IN SECTION B "},
    {"C_CSOP", "SECTION C: EQUITY REMUNERATION INCENTIVE SCHEME (ERIS) ALL CORPORATION",
     {"", "(j)=(g-f)xh", "", "(i)=(f-e)xh", "(m)=(j)+(i)"}, {false, true, false, true},
     "(III) TOTAL OF GROSS ESOP/ESOW GAINS IN SECTION C "},
    {"D_ERIS", "SECTION D: EQUITY REMUNERATION INCENTIVE SCHEME (ERIS) START-UPs",
     {"", "", "(k)=(g-f)xh", "(i)=(f-e)xh", "(m)=(k)+(i)"}, {false, true, true, false},
     "(IV) TOTAL OF GROSS ESOP/ESOW GAINS IN SECTION D "},
};
// A TYPE outside the four: no formulas, (i) and (k) grey, the total captioned as Section D's.
constexpr SectionKind kOtherSection = {"", "", {"", "", "", "", ""}, {false, true, false, true},
                                       "(IV) TOTAL OF GROSS ESOP/ESOW GAINS IN SECTION D "};

// A linear search over the four kinds. Since none of them has an empty type, an empty TYPE also
// falls through to kOtherSection.
const SectionKind& KindOf(const std::string& type)
{
    for (const SectionKind& k : kSections)
        if (type == k.type) return k;
    return kOtherSection;
}

// One employee's rows, by page, section and line: the order the dialog's
// sort would give within an employee.
constexpr const char* kEmployeeOrder = "order by APPD8B.EMP_NO, APPD8B.GRPID, APPD8B.TYPE, APPD8B.INC_NO";

// The columns the layout reads through S, M, F and D. EMP_NO, GRPID and TYPE also key the three
// report groups.
constexpr const char* kColumns =
    "APPD8B.EMP_NO, APPD8B.GRPID, APPD8B.TYPE, APPD8B.INC_NO, APPD8B.RCB_NO, APPD8B.COMPY_NAME, "
    "APPD8B.SHARE_TYPE, APPD8B.DATE_SOG, APPD8B.DATE_ESO, APPD8B.PRICE_SO, APPD8B.MKT_VAL_SOG, "
    "APPD8B.MKT_VAL_ESO, APPD8B.NUM_SHARE_ACQ, APPD8B.EESOP, APPD8B.CSOP, APPD8B.ERIS, APPD8B.GROSS_NQTE, "
    "APPD8B.GROSS_SOG, EMPLOYEE.INCOME_TAX_AC_NO, EMPLOYEE.NEW_IC, EMPLOYEE.EMP_NAME, EMPLOYEE.DOB, "
    "EMPLOYEE.NATIONAL_CODE, EMPLOYEE.SEX, EMPLOYEE.SECTION_CODE";

}  // namespace

// wwQuery3 must be built on the connection before LayOut, which hands it to the report's data
// pipeline.
Appendix8BReport::Appendix8BReport(db::Connection& conn, const shell::TSignInState& state)
    : wwQuery3(conn), conn_(conn), state_(state)
{
    ReadEmployer();
    LayOut();
}

void Appendix8BReport::ReadEmployer()
{
    // Applies the table password before opening. It returns whether a row came back; without one,
    // the member strings stay as they were and print empty.
    auto open = [](db::Query& q) {
        shell::ApplyTablePassword(q);
        q.Open();
        return !q.Eof();
    };
    {
        db::Query q(conn_);
        q.SetSql("SELECT CO_REG, COMPANY, CTEL_NO FROM PAYPARA1 WHERE YEAR = :YEAR");
        q.ParamByName("YEAR").SetAsString(state_.BasisYear);
        // The company's registration number, name and telephone for the basis year.
        if (open(q)) {
            coReg_ = q.FieldByName("CO_REG").AsString();
            company_ = q.FieldByName("COMPANY").AsString();
            telNo_ = q.FieldByName("CTEL_NO").AsString();
        }
    }
    {
        db::Query q(conn_);
        q.SetSql("SELECT AUTHORISED_PERSON, DESIGNATION, ERIS_DATE FROM IR8APARA WHERE YEAR = :YEAR");
        q.ParamByName("YEAR").SetAsString(state_.BasisYear);
        // The declaration's signer, designation and ERIS date for the basis year.
        if (open(q)) {
            person_ = q.FieldByName("AUTHORISED_PERSON").AsString();
            designation_ = q.FieldByName("DESIGNATION").AsString();
            erisDate_ = q.FieldByName("ERIS_DATE").AsDate();
        }
    }
    // A sub-company's form names the sub-company; the telephone stays the company's.
    if (state_.MultiCompany && !state_.SubCompanyCode.empty()) {
        db::Query q(conn_);
        q.SetSql("SELECT CO_REG, COMPANY FROM PAYPARA2 WHERE CODE = :CODE");
        q.ParamByName("CODE").SetAsString(state_.SubCompanyCode);
        // Overrides the registration number and name only when the sub-company row exists;
        // otherwise the company's values stay.
        if (open(q)) {
            coReg_ = q.FieldByName("CO_REG").AsString();
            company_ = q.FieldByName("COMPANY").AsString();
        }
    }
}

// wwQuery3 is reused across runs, so it is closed and its SQL cleared before the statement is
// rebuilt. REM rows are left out. The caller must still add the order clause and set YEAR and
// EMP_NO1, plus EMP_NO2 for a range.
void Appendix8BReport::StatementHead(bool oneEmployee)
{
    db::Query& q = wwQuery3;
    q.Close();
    q.SqlClear();
    shell::SetUserEmployeeSql(q, kColumns, state_, {.moreTables = "APPD8B"});
    q.SqlAdd("AND APPD8B.EMP_NO = EMPLOYEE.EMP_NO AND APPD8B.YEAR = :YEAR AND APPD8B.TYPE <> 'REM'");
    q.SqlAdd(oneEmployee ? "AND EMPLOYEE.EMP_NO = :EMP_NO1"
                         : "AND EMPLOYEE.EMP_NO >= :EMP_NO1 AND EMPLOYEE.EMP_NO <= :EMP_NO2");
}

// Both bounds are inclusive. Sorting by name puts APPD8B.EMP_NO next, so the employee group keyed
// on EMP_NO never merges two people.
void Appendix8BReport::OpenRange(const std::string& first, const std::string& last, bool byName)
{
    StatementHead(false);
    // By name, two employees of one name stay apart: each has pages of his own.
    wwQuery3.SqlAdd(byName ? "order by EMPLOYEE.EMP_NAME, APPD8B.EMP_NO, APPD8B.GRPID, APPD8B.TYPE, APPD8B.INC_NO"
                           : kEmployeeOrder);
    // The parameters are set only after the whole SQL is in place, since the order clause is added
    // last.
    wwQuery3.ParamByName("YEAR").SetAsString(state_.BasisYear);
    wwQuery3.ParamByName("EMP_NO1").SetAsString(first);
    wwQuery3.ParamByName("EMP_NO2").SetAsString(last);
    wwQuery3.Open();
}

// Returns false when the employee has no non-REM rows in the basis year. The query is left open
// either way, and the caller closes it.
bool Appendix8BReport::OpenEmployee(const std::string& empNo)
{
    StatementHead(true);
    wwQuery3.SqlAdd(kEmployeeOrder);
    wwQuery3.ParamByName("YEAR").SetAsString(state_.BasisYear);
    wwQuery3.ParamByName("EMP_NO1").SetAsString(empNo);
    wwQuery3.Open();
    return !wwQuery3.Eof();
}

// Uses a query of its own, so an open wwQuery3 is not disturbed. Employees are listed by range and
// code lists without checking for APPD8B rows; those with none are dropped at render time.
std::vector<std::string> Appendix8BReport::RunEmployees(const PrintChoices& choices)
{
    db::Query q(conn_);
    shell::SetUserEmployeeSql(q, "EMPLOYEE.EMP_NO", state_);
    q.SqlAdd("AND EMPLOYEE.EMP_NO >= :EMP_NO1 AND EMPLOYEE.EMP_NO <= :EMP_NO2");
    AddCodeListClause(q, "EMP_NO", choices.employees);
    AddCodeListClause(q, "DEP", choices.departments);
    AddCodeListClause(q, "CST", choices.costCentres);
    q.SqlAdd("order by EMPLOYEE.EMP_NO");
    q.ParamByName("EMP_NO1").SetAsString(choices.range.first);
    q.ParamByName("EMP_NO2").SetAsString(choices.range.last);
    std::vector<std::string> out;
    // Only column 0, EMPLOYEE.EMP_NO, is selected.
    for (q.Open(); !q.Eof(); q.Next()) out.push_back(q.Fields(0).AsString());
    return out;
}

// S, M, F and D read the current row of wwQuery3. The const_cast lets these const accessors use
// the query's field lookup.
std::string Appendix8BReport::S(const char* column) const
{
    return const_cast<db::Query&>(wwQuery3).FieldByName(column).AsString();
}
Currency Appendix8BReport::M(const char* column) const
{
    return const_cast<db::Query&>(wwQuery3).FieldByName(column).AsCurrency();
}
double Appendix8BReport::F(const char* column) const
{
    return const_cast<db::Query&>(wwQuery3).FieldByName(column).AsFloat();
}
core::Date Appendix8BReport::D(const char* column) const
{
    return const_cast<db::Query&>(wwQuery3).FieldByName(column).AsDate();
}

// A TYPE outside the four keeps the last known title in lastTitle_, so an unknown section printed
// after Section B still carries B's title.
QString Appendix8BReport::SectionTitle()
{
    const SectionKind& k = KindOf(S("TYPE"));
    if (*k.type) lastTitle_ = k.title;
    return lastTitle_;
}

void Appendix8BReport::LayOut()
{
    report::Report& r = ppReport1;
    r.DocumentName = "Appendix 8B";
    r.Page.landscape = true;
    r.Page.margins = QMarginsF(8, 6, 8, 6);
    // The report walks wwQuery3's rows through this pipeline, so the query must be opened before
    // Build.
    pipeline_ = std::make_unique<report::DatasetPipeline>(wwQuery3);
    r.Data = pipeline_.get();
    // The full form width: (m)'s left edge 260 plus its width 21 gives 281 mm.
    const double W = kCols[cM].x + kCols[cM].w;

    const FontSpec f6{"Arial", 6}, f7{"Arial", 7}, b7{"Arial", 7, true}, b8{"Arial", 8, true};
    // The rectangle of column c from y, h high.
    auto cell = [](int c, double y, double h) { return QRectF(kCols[c].x, y, kCols[c].w, h); };

    // Page header.
    report::Band& ph = r.PageHeader;
    ph.height = 21;
    ph.fixedHeight = true;
    // Prints the year after the basis year, e.g. basis year 2023 gives 2024.
    ph.AddText("ppLabelYA", {0, 0, 30, 7}, [this] { return QString::number(state_.BasisYearNo + 1); },
               FontSpec{"Arial", 14, true});
    ph.AddText("ppLabelTitle", {100, 0, 81, 7}, [this] { return form8E ? "Appendix 8E" : "Appendix 8B"; },
               FontSpec{"Arial", 14, true}, Align::Center);
    Element& rev = ph.AddLabel("ppLabelREVISED", {W - 40, 1, 40, 5}, "REVISED COPY", FontSpec{"Arial", 9, true},
                               Align::Right);
    // Evaluated at print time, so setting revised before Build is enough.
    rev.onPrint = [this](Element& e) { e.visible = revised; };
    ph.AddRect("ppShape1", {0, 8, W, 6});
    ph.AddText("ppLabelHeading", {1, 8.8, W - 2, 4.5},
               [this] {
                   return "DETAILS OF GAIN AND PROFITS FROM STOCK OPTIONS(ESOP)/OTHER FORMSOF EMPLOYEE SHARE "
                          "OWNERSHIP(ESOW) PLANS FOR THE YEAR ENDED" +
                          QString(" 31 DEC ") + Q(state_.BasisYear);
               },
               FontSpec{"Arial", 9, true}, Align::Center);
    ph.AddText("ppLabelInstruction", {0, 15, W, 5},
               [this]() -> QString {
                   if (form8E)
                       return "The Information printed on this statement is NOT REQUIRED to be reported in your tax "
                              "form.It will be automatically included in your Income Tax notice of Assesment. This "
                              "statement is for your retention.";
                   return "Fill in this form and give it to your employee / submit to IRAS ( if required) - see "
                          "paragraph 2 of the explanatory notes) by 1 Mar " +
                          Q(state_.AssessmentYear) + ". Please read the explanatory notes when completing this form.";
               },
               b7)
        .wordWrap = true;

    // Group 1: the employee, each on pages of his own.
    report::Group& emp = r.AddGroup("ppGroupEmp", [this] { return Q(S("EMP_NO")); });
    // Each employee starts on a fresh page.
    emp.newPage = true;
    // Group 2: his page of the form, with the employee header and footer.
    report::Group& page = r.AddGroup("ppGroupPage", [this] { return Q(S("EMP_NO")) + "|" + Q(S("GRPID")); });
    // The key joins EMP_NO and GRPID, so the same GRPID under two employees still makes separate
    // pages. reprintHeader repeats the column headings when a page's rows overflow.
    page.newPage = true;
    page.reprintHeader = true;
    // Group 3: the section.
    report::Group& sec = r.AddGroup("ppGroupSection", [this] { return Q(S("TYPE")); });

    // Employee header.
    report::Band& eh = page.header;
    // Headings run from 5 to 40 mm and the letter strip from 40 to 44, inside the 45 mm band.
    eh.height = 45;
    eh.fixedHeight = true;
    eh.AddLabel("ppLabelTaxRef", {0, 0, 30, 4}, "Tax Ref.(NRIC/FIN) :", f7);
    FontSpec under = b8;
    under.underline = true;
    eh.AddText("ppDBTextNric", {31, 0, 50, 4},
               [this] {
                   // Falls back to the income tax account number when NEW_IC is empty.
                   const std::string ic = S("NEW_IC");
                   return Q(ic.empty() ? S("INCOME_TAX_AC_NO") : ic);
               },
               under);
    eh.AddLabel("ppLabelName", {88, 0, 50, 4}, "Full Name of employee as per NRIC/FIN:", f7);
    eh.AddText("ppDBTextName", {139, 0, W - 139, 4}, [this] { return Q(S("EMP_NAME")); }, under);
    const double top = 5, bottom = 40;
    const char* headings[] = {
        "Company Registration Number / UEN",
        "Name of Company  ",
        "Indicate Type of Plan Granted\n1) ESOP        or\n2) ESOW",
        "Date of grant",
        "Date of Exercise of\nESOP or date of\nvesting of ESOW\nPlan (if applicable)\nIf moratorium (i.e.\nSelling "
        "Restriction) \nis imposed, state\nthe date the\nmoratorium is lifted\nfor the ESOP/ESOW \nPlans.",
        "Exercise Price of ESOP/ or Price Paid / payable per share under ESOW Plans($)",
        "Open Market Value per share as at the date of Grant of ESOP/ ESOW Plan($)",
        "Open Market Value Per share as at the date reflected at column (d) of this form ($)",
        "Number of Shares Acquired",
        "*ERIS (SME)",
        "**ERIS (All Corporations)",
        "***ERIS (Start-ups)",
        "*****Gross Amount Not Qualifying for   Tax Exemption ($)",
        "Gross Amount of gains from ESOP/ESOW Plan ($)",
    };
    for (int c = cA; c <= cM; ++c) {
        // Columns (i) to (k) sit under the shared "Gains" box, so their heading boxes start 16 mm
        // lower: y = 21, height 40 - 21 = 19.
        const bool gains = c >= cI && c <= cK;
        const double y = gains ? top + 16 : top;
        eh.AddRect(QString("ppShapeHead%1").arg(c), {kCols[c].x, y, kCols[c].w, bottom - y});
        eh.AddLabel(QString("ppLabelHead%1").arg(c), {kCols[c].x + 0.5, y + 0.5, kCols[c].w - 1, bottom - y - 1},
                    headings[c], f6, Align::Center)
            .wordWrap = true;
        eh.AddRect(QString("ppShapeLetter%1").arg(c), cell(c, bottom, 4));
        eh.AddLabel(QString("ppLabelLetter%1").arg(c), cell(c, bottom + 0.3, 3.5), kCols[c].letter, f6, Align::Center);
    }
    // Spans from (i)'s left edge at 183 to (k)'s right edge at 240, i.e. 57 mm wide and 16 mm
    // high.
    eh.AddRect("ppShapeGains", {kCols[cI].x, top, kCols[cK].x + kCols[cK].w - kCols[cI].x, 16});
    eh.AddLabel("ppLabelGains", {kCols[cI].x + 0.5, top + 0.5, kCols[cK].x + kCols[cK].w - kCols[cI].x - 1, 4},
                "Gains from ESOP / ESOW Plans", b7, Align::Center);
    eh.AddLabel("ppLabelQualifying", {kCols[cI].x + 0.5, top + 5, kCols[cK].x + kCols[cK].w - kCols[cI].x - 1, 10},
                "Gross Amount Qualifing for IncomeTax Exemption under:-    ", f6, Align::Center)
        .wordWrap = true;

    // Section header: the grey bar with the title, the formulas over (i) to (m).
    report::Band& sh = sec.header;
    sh.height = 8.5;
    sh.fixedHeight = true;
    sh.AddFill("ppShapeSectionBar", {0, 0.5, W, 4.5});
    sh.AddText("ppLabelSection", {1, 0.7, W - 2, 4}, [this] { return SectionTitle(); }, b7);
    // One caption per column from (i) to (m), taken from the current row's section kind.
    for (int c = cI; c <= cM; ++c)
        sh.AddText(QString("ppLabelFormula%1").arg(c), cell(c, 5, 3.5),
                   [this, c] { return QString(KindOf(S("TYPE")).formula[c - cI]); }, f6, Align::Center);

    // Detail: one line of the section.
    report::Band& d = r.Detail;
    d.height = 4.5;
    // Only defined for (f) and (i) to (k). For example, Section B at (j) gives index 1 + 1 = 2,
    // which is true, so (j) is grey; Section C at (j) gives false.
    auto greyOf = [this](int c) {
        const SectionKind& k = KindOf(S("TYPE"));
        return c == cF ? k.grey[0] : k.grey[1 + (c - cI)];
    };
    // For a column that may be grey, adds a fill under the text and gives the two opposite
    // visibilities, so a grey cell never shows its value.
    auto detail = [&](int c, const char* name, std::function<QString()> get, Align a = Align::Right,
                      bool mayBeGrey = false) {
        if (mayBeGrey) {
            Element& fill = d.AddFill(QString("ppShapeGrey%1").arg(name), cell(c, 0.2, 4.1));
            fill.onPrint = [greyOf, c](Element& e) { e.visible = greyOf(c); };
        }
        Element& e = d.AddText(name, {kCols[c].x + 0.5, 0.5, kCols[c].w - 1, 3.5}, std::move(get), f7, a);
        if (mayBeGrey) e.onPrint = [greyOf, c](Element& el) { el.visible = !greyOf(c); };
        return &e;
    };
    // The registration number and company name are left blank on a line with no shares acquired.
    detail(cA, "ppDBTextRcb", [this] { return F("NUM_SHARE_ACQ") == 0 ? QString() : Q(S("RCB_NO")); }, Align::Left)
        ->wordWrap = true;
    detail(cB, "ppDBTextCompany", [this] { return F("NUM_SHARE_ACQ") == 0 ? QString() : Q(S("COMPY_NAME")); },
           Align::Left)
        ->wordWrap = true;
    detail(cC1, "ppDBTextShareType", [this] { return Q(S("SHARE_TYPE")); }, Align::Center);
    detail(cC2, "ppDBTextDateSog", [this] { return report::FormatDate(u"dd/mm/yyyy", D("DATE_SOG")); }, Align::Center);
    detail(cD, "ppDBTextDateEso", [this] { return report::FormatDate(u"dd/mm/yyyy", D("DATE_ESO")); }, Align::Center);
    detail(cE, "ppDBTextPrice", [this] { return report::FormatNumber(u"#,##0.0000", M("PRICE_SO")); });
    detail(cF, "ppDBTextMktSog", [this] { return report::FormatNumber(u"#,##0.0000", M("MKT_VAL_SOG")); },
           Align::Right, true);
    detail(cG, "ppDBTextMktEso", [this] { return report::FormatNumber(u"#,##0.0000", M("MKT_VAL_ESO")); });
    detail(cH, "ppDBTextShares", [this] { return report::FormatNumber(u"#,##0.00", F("NUM_SHARE_ACQ")); });
    detail(cI, "ppDBTextEesop", [this] { return report::FormatNumber(u"##,##0.00", M("EESOP")); }, Align::Right, true);
    detail(cJ, "ppDBTextCsop", [this] { return report::FormatNumber(u"##,##0.00", M("CSOP")); }, Align::Right, true);
    detail(cK, "ppDBTextEris", [this] { return report::FormatNumber(u"##,##0.00", M("ERIS")); }, Align::Right, true);
    detail(cL, "ppDBTextNqte", [this] { return report::FormatNumber(u"#,##0.00", M("GROSS_NQTE")); });
    detail(cM, "ppDBTextGross", [this] { return report::FormatNumber(u"#,##0.00", M("GROSS_SOG")); });

    // Section footer: the section's sums.
    report::Total& tEesop = r.AddTotal([this] { return M("EESOP"); }, &sec);
    // Like tEesop, each total sums its column over a section's rows and starts again at the next
    // section.
    report::Total& tCsop = r.AddTotal([this] { return M("CSOP"); }, &sec);
    report::Total& tEris = r.AddTotal([this] { return M("ERIS"); }, &sec);
    report::Total& tNqte = r.AddTotal([this] { return M("GROSS_NQTE"); }, &sec);
    report::Total& tGross = r.AddTotal([this] { return M("GROSS_SOG"); }, &sec);
    report::Band& sf = sec.footer;
    sf.height = 5.5;
    sf.fixedHeight = true;
    sf.AddLine("ppLineSection", {0, 0.2, W, 0});
    sf.AddText("ppLabelSectionTotal", {1, 1, kCols[cI].x - 2, 4}, [this] { return QString(KindOf(S("TYPE")).totalCaption); },
               b7);
    // Pairs each summed column with its total; only (i) to (m) are totalled.
    const std::pair<int, report::Total*> sums[] = {{cI, &tEesop}, {cJ, &tCsop}, {cK, &tEris}, {cL, &tNqte}, {cM, &tGross}};
    for (const auto& [c, total] : sums) {
        // Copied into locals so the lambdas below capture plain values.
        report::Total* t = total;
        const int col = c;
        // Only (i) to (k) can be grey. The footer decides from its current row's TYPE, the same
        // rule as the detail lines.
        if (col <= cK) {
            Element& fill = sf.AddFill(QString("ppShapeTotalGrey%1").arg(col), cell(col, 0.7, 4.3));
            fill.onPrint = [greyOf, col](Element& e) { e.visible = greyOf(col); };
        }
        Element& e = sf.AddText(QString("ppDBCalcSection%1").arg(kCols[col].letter),
                                {kCols[col].x + 0.5, 1, kCols[col].w - 1, 4},
                                [t] { return report::FormatNumber(u"#,##0.00", t->Value()); }, b7, Align::Right);
        if (col <= cK) e.onPrint = [greyOf, col](Element& el) { el.visible = !greyOf(col); };
    }

    // Employee footer: Section E and the declaration, on each of his pages.
    report::Total& pageGains = r.AddTotal([this] { return M("GROSS_SOG"); }, &page);
    report::Band& ef = page.footer;
    ef.height = 62;
    ef.fixedHeight = true;
    // The caption bar stops 1 mm short of (m), where the boxed Section E amount sits.
    ef.AddBar("ppLabelSectionE", {0, 1, kCols[cM].x - 1, 5},
              "SECTION E : TOTAL GROSS AMOUNT OF ESOP/ESW GAINS(I+ II + III + IV)   (THIS AMOUNT IS TO BE REFLECTED "
              "IN ITEM d(8) OF FORM IR8A)",
              FontSpec{"Arial", 8, true}, Align::Left, report::kGrey, report::kBlack);
    ef.AddRect("ppShapeSectionE", cell(cM, 1, 5));
    ef.AddText("ppDBCalcSectionE", {kCols[cM].x + 0.5, 1.5, kCols[cM].w - 1, 4},
               [&pageGains] { return report::FormatNumber(u"#,##0.00", pageGains.Value()); }, b8, Align::Right);
    const char* notes[] = {
        "*EIRS (SMEs) - This is only applicable to gains derived from the exercise of ESOP granted on after 1 June "
        "2000/ restricted ESOW granted on after 1 Jan 2002 by a qualifying company under ERIS (SME)#",
        "** ERIS ( All CORPORATIONs) - This is only applicable to gains derived from the exercise of ESOP granted on or "
        "after 1 April 2001/ restricted ESOW granted on or after 1 Jan 2002 by a qualifying company under ERIS (ALL "
        "CORPORATIONS) #",
        "*** ERIS (START-UPs) - This is only applicable to gains derived from the exercise of ESOP / restricted ESOW "
        "granted on or after 16 Feb 2008 to 15 Feb 2013 and within 3 years' of the qualifting company incorporation.#",
        "**** Including any amount of discount enjoyed by an employee on ESOP / ESOW Plan.#",
        "#See paragraph 4 of the Explanatory Notes of Appendix 8B",
    };
    // The five notes are stacked in 3.2 mm steps from 7.5 mm; the last ends at 7.5 + 5 × 3.2 =
    // 23.5, just above DECLARATION at 24.
    for (int n = 0; n < 5; ++n)
        ef.AddLabel(QString("ppLabelNote%1").arg(n + 1), {0, 7.5 + n * 3.2, W, 3.2}, notes[n], f6);
    ef.AddLabel("ppLabelDeclaration", {0, 24, 40, 4}, "DECLARATION", b8);
    ef.AddLabel("ppLabelCertify", {0, 28, W, 4},
                "We certify that on the date of grant of ESOP / ESOW plan, all the conditions (with reference to each "
                "respective scheme) stated in paragraph 4 and 5 of the Explanatory notes has been met.",
                b7)
        .wordWrap = true;
    // Places a caption and puts its value directly to the right, starting at x + captionW.
    auto pair = [&](const QString& name, double x, double y, double captionW, double valueW, const QString& caption,
                    std::function<QString()> value) {
        ef.AddLabel(name + "Caption", {x, y, captionW, 4}, caption, f7);
        ef.AddText(name, {x + captionW, y, valueW, 4}, std::move(value), b7).wordWrap = true;
    };
    pair("ppDBTextCoReg", 0, 34, 52, 60, "Tax Ref. (Company Registration No.) : ", [this] { return Q(coReg_); });
    pair("ppDBTextEmployer", 130, 34, 27, W - 157, "Name of Employer : ", [this] { return Q(company_); });
    // A date whose serial is 0, i.e. none was read, prints blank.
    pair("ppDBTextErisDate", 0, 39, 68, 40, "Date of Incorporation ( For ERIS (Start-ups only)) :",
         [this] { return erisDate_.serial() == 0 ? QString() : report::FormatDate(u"dd/mm/yyyy", erisDate_); });
    pair("ppDBTextPerson", 0, 44, 82, 95, "Name & Signature of authorised person making the declaration : ",
         [this] { return Q(person_); });
    pair("ppDBTextPrintDate", 200, 44, 10, 40, "Date : ",
         [this] { return report::FormatDate(u"dd/mm/yyyy", state_.PrintDate); });
    pair("ppDBTextDesignation", 0, 49, 20, 100, "Designation :", [this] { return Q(designation_); });
    pair("ppDBTextTel", 200, 49, 10, 60, "Tel :", [this] { return Q(telNo_); });
    ef.AddLabel("ppLabelPenalty", {0, 55, 200, 5},
                "There are penalties for failing to give a return or furnishing an incorrect or late return.    ",
                FontSpec{"Arial", 9, true, true});
    // Reads e.g. "App8B (1/2024)" for assessment year 2024.
    ef.AddText("ppLabelFormNo", {W - 40, 55, 40, 5}, [this] { return "App8B (1/" + Q(state_.AssessmentYear) + ")"; },
               f7, Align::Right);
}

namespace {

// Renders one stored PDF per employee, tagged "A8B", through an Appendix8BReport of its own.
class Appendix8BPdfForm : public PdfForm {
public:
    // The choices are copied into the member, so they do not depend on ctx living on.
    explicit Appendix8BPdfForm(FormContext& ctx) : choices_(ctx.choices), form_(ctx.conn, ctx.state) {}
    std::string Tag() const override { return "A8B"; }
    EIrasFormType Type() const override { return EIrasFormType::Appendix8B; }
    std::vector<std::string> Employees() override { return form_.RunEmployees(choices_); }
    // An employee without rows of the year is skipped: no empty form, no row
    // stored under an empty number.
    std::optional<RenderedForm> Render(const std::string& empNo) override
    {
        // Closes the query before skipping, so the next employee starts from a closed query.
        if (!form_.OpenEmployee(empNo)) {
            form_.wwQuery3.Close();
            return std::nullopt;
        }
        RenderedForm out;
        // The number is taken from the returned row rather than from the argument.
        out.empNo = form_.wwQuery3.FieldByName("EMP_NO").AsString();
        out.doc = form_.Build();
        // Closes the query after rendering; the next Render rebuilds and reopens it.
        form_.wwQuery3.Close();
        return out;
    }

private:
    const PrintChoices choices_;
    Appendix8BReport form_;  // never revised, with the Appendix 8B heading
};

}  // namespace

// Wraps the form for the PDF run.
std::unique_ptr<PdfForm> MakeAppendix8BPdfForm(FormContext& ctx) { return std::make_unique<Appendix8BPdfForm>(ctx); }

// Makes the PDF run create Appendix 8B forms through MakeAppendix8BPdfForm.
void RegisterAppendix8BForms() { RegisteredReportForms().Appendix8BPdfs = MakeAppendix8BPdfForm; }

}  // namespace printing
