// The listings of the IR8A work rows: FORM E, the Medisave report and the
// employee remuneration listing. They print the same employee statement as
// the Form IR8A, at most forty rows a page.
#include <array>

#include "platform/report/format.h"
#include "printing/form_ir8a.h"
#include "shell/signin_state.h"
#include "platform/ui/qt_text.h"

namespace printing {

using core::Currency;
using report::Align;
using report::Band;
using report::FontSpec;

namespace {

using ui::Q;

// Strips spaces and tabs from both ends. An empty or all-blank string comes back empty, so "
// A1\t" gives "A1" and "   " gives "".
std::string Trim(const std::string& s)
{
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    // Once b is found, a last non-blank character exists, so npos never enters the length. For "
    // A1\t", b is 2 and the last is 3, giving a length of 2.
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// Each listing's detail band prints at most this many work rows on a page.
constexpr int kLinesPerPage = 40;

// The remuneration listing's eighteen amounts, in column order, with their
// two rows of column heads.
struct Column {
    // This is the column name read through M for the detail cell and both totals, and it is also
    // the suffix of the head label names.
    const char* field;
    const char* head1;
    const char* head2;
};
// Entry i is drawn at i times the column width, so moving an entry moves its head, cell and totals
// together.
constexpr std::array<Column, 18> kRemuneration = {{
    {"GROSSWAGE", "GrossWage", ""},
    {"BONUS", "Bonus", ""},
    {"COMMISSIONAMT", "Commission", ""},
    {"DIRECTORFEE", "Director Fees", ""},
    {"TRANSAMT", "Transport", ""},
    {"ENTERAMT", "Entertain", ""},
    {"OTHERAMT", "Other", ""},
    {"PENSIONAMT", "Pension", ""},
    {"GRATUITYAMT", "Gratuity", ""},
    {"RETIREAMT", "Retired", "Benefit"},
    {"VALUEINKIND", "Value in", "Kind"},
    {"VARIANCE", "CPF", " Variance"},
    {"PROFIT", "Gain/Loss", ""},
    {"TOTAL", "Item D1 to D9", "Total"},
    {"CPFEE", "Employee", "CPF"},
    {"FUNDAMT", "FUND", ""},
    {"MOSQ", "MOSQ", ""},
    {"NSPAMT", "NSP", ""},
}};

}  // namespace

// Builds FORM E on ppReport2, using landscape letter paper. The page header carries the company,
// the print time, the titles and two-row column heads. The rows are grouped by TYPE, with a
// running sequence number, and a summary band holds the grand totals of gross wage and employee
// CPF.
void TFormIR8A::LayOutFormE()
{
    report::Report& r = ppReport2;
    r.Page.paper = report::PageSetup::PaperByName("8 1/2x11");
    r.Page.landscape = true;
    // W is the printable width. The employee-number column takes whatever remains after x 244, and
    // the right-aligned system variables are placed back from W.
    const double W = r.Page.PrintableMm().width();
    const FontSpec plain{"Arial", 8};
    const FontSpec bold{"Arial", 8, true};
    const FontSpec title{"Arial", 11, true};

    // Columns: x and width.
    struct Col {
        double x, w;
    };
    // Each column starts just after the one before it ends: for example, seq covers 0 to 11, the
    // tax reference 12 to 40 and the IC 41 to 67.
    const Col seq{0, 11}, taxRef{12, 28}, ic{41, 26}, name{68, 74}, sex{143, 8}, gross{152, 26}, cpf{179, 22},
        commence{204, 19}, cessation{224, 19}, empNo{244, W - 244};

    Band& h = r.PageHeader;
    h.height = 25;
    h.AddText("ppLabel118", {0, 0, 150, 5}, [this] { return Q(state_.ActiveCompanyName); }, title);
    h.AddVariable("ppSystemVariableFormE1", {W - 60, 0, 60, 4}, report::SystemVariable::PrintDateTime, plain,
                  Align::Right);
    h.AddLabel("ppLabelFormETitle", {0, 6, W, 5}, "RETURN OF EMPLOYEE REMUNERATION", title, Align::Center);
    h.AddVariable("ppSystemVariableFormE2", {W - 40, 6, 40, 4}, report::SystemVariable::PageNoDesc, plain,
                  Align::Right);
    h.AddLabel("ppLabelFormE", {0, 11, W, 5}, "FORM E", title, Align::Center);
    // Each head adds a label named name plus "a" at y 17. Only when line2 is not empty does it add
    // name plus "b", 3.5 lower.
    auto head = [&h, &bold](const QString& name, const Col& c, const QString& line1, const QString& line2,
                            Align a = Align::Left) {
        h.AddLabel(name + "a", {c.x, 17, c.w, 4}, line1, bold, a);
        if (!line2.isEmpty()) h.AddLabel(name + "b", {c.x, 20.5, c.w, 4}, line2, bold, a);
    };
    head("HeadSeq", seq, "SEQNO", "");
    head("HeadTaxRef", taxRef, "INCOME TAX REF", "");
    head("HeadIc", ic, "NRIC/PASSPORT", "");
    head("HeadName", name, "FULL NAME", "");
    head("HeadSex", sex, "SEX", "");
    head("HeadGross", gross, "TOTAL ", "REMUNERATION", Align::Right);
    head("HeadCpf", cpf, "EMPLOYEE ", "CPF", Align::Right);
    head("HeadCommence", commence, "DATE", "COMMENCE");
    head("HeadCessation", cessation, "DATE", "CESSATION");
    head("HeadEmpNo", empNo, "EMP NO", "");
    // The rule sits at 24.5, just inside the 25-high header and below the second head row.
    h.AddLine("ppLineFormEHead", {0, 24.5, W, 0});

    // One group per record type.
    report::Group& g = r.AddGroup("ppGroup2", [this] { return Q(S("TYPE")); });
    g.reprintHeader = true;
    g.header.height = 6;
    g.header.AddText("ppDBText42", {0, 1, 150, 4.5}, [this] {
        // "2" is the only TYPE value that gives the non-citizen caption. Every other value, blank
        // included, prints the citizen caption.
        return QString(S("TYPE") == "2" ? "NON SINGAPOREAN CITIZEN" : "SINGAPOREAN CITIZEN INCLUDING PERMANENT RESIDENT");
    }, FontSpec{"Arial", 9, true});

    // This total adds zero amounts and is used only for its count. Since no group is passed, it is
    // not reset by the TYPE groups, so SEQNO runs 1, 2, 3 through the whole listing.
    const report::Total& rows = r.AddTotal([] { return Currency(); });
    // These two grand sums are also ungrouped, so the summary covers both types.
    const report::Total& grossSum = r.AddTotal([this] { return M("GROSSWAGE"); });
    const report::Total& cpfSum = r.AddTotal([this] { return M("CPFEE"); });

    Band& d = r.Detail;
    d.height = 4;
    d.printCount = kLinesPerPage;
    d.beforePrint = [this] { return hasRows_; };
    auto cell = [&d, &plain](const QString& name, const Col& c, std::function<QString()> get, Align a = Align::Left) {
        d.AddText(name, {c.x, 0, c.w, 4}, std::move(get), plain, a);
    };
    // The count is read as the row prints, so the first row shows 1.
    cell("SEQNO", seq, [t = &rows] { return QString::number(t->Count()); });
    cell("ppLabel112", taxRef, [this] { return TaxReference(); });
    cell("ppLabel113", ic, [this] {
        // A row with a FUND_AC_NO leaves the identity column blank. Otherwise the passport number
        // prints untrimmed, unless it is blank or only blanks, in which case EMP_PASS_AC_NO prints
        // instead.
        if (!S("FUND_AC_NO").empty()) return QString();
        const std::string passport = S("PASSPORT_NO");
        return Q(Trim(passport).empty() ? S("EMP_PASS_AC_NO") : passport);
    });
    cell("EMP_NAME", name, [this] { return Q(S("EMP_NAME")); });
    cell("SEX", sex, [this] { return Q(S("SEX")); });
    cell("GROSSWAGE", gross, [this] { return report::FormatNumber(u"#,##0", M("GROSSWAGE")); }, Align::Right);
    cell("CPFEE", cpf, [this] { return report::FormatNumber(u"#,##0 ", M("CPFEE")); }, Align::Right);
    cell("HIRED_DATE", commence, [this] { return report::FormatDate(u"dd/mm/yyyy", D("HIRED_DATE")); });
    cell("TERMINATION_DATE", cessation, [this] { return report::FormatDate(u"dd/mm/yyyy", D("TERMINATION_DATE")); });
    cell("EMP_NO", empNo, [this] { return Q(S("EMP_NO")); });

    Band& s = r.Summary;
    s.height = 9;
    s.beforePrint = [this] { return hasRows_; };
    // The rule runs from the gross column to the end of the CPF column: from 152 to 179 + 22 =
    // 201, so it is 49 wide.
    s.AddLine("ppLineGrandTotal", {gross.x, 0.5, cpf.x + cpf.w - gross.x, 0});
    s.AddLabel("ppLabelGrandTotal", {name.x, 1.5, 40, 4.5}, "Grand Total", bold);
    s.AddText("ppDBCalcGross", {gross.x, 1.5, gross.w, 4.5},
              [t = &grossSum] { return report::FormatNumber(u"#,##0", t->Value()); }, bold, Align::Right);
    s.AddText("ppDBCalcCpf", {cpf.x, 1.5, cpf.w, 4.5},
              [t = &cpfSum] { return report::FormatNumber(u"#,##0", t->Value()); }, bold, Align::Right);
    s.AddLine("ppLineGrandTotal2", {gross.x, 7, cpf.x + cpf.w - gross.x, 0}).doubleLine = true;
}

// Builds the Medisave report on ppReport3, using portrait letter paper with no groups. Each row
// shows the count, employee number, name and four amounts, and a summary band holds the grand
// total of each amount.
void TFormIR8A::LayOutMedisave()
{
    report::Report& r = ppReport3;
    r.Page.paper = report::PageSetup::PaperByName("8 1/2x11");
    r.Page.landscape = false;
    const double W = r.Page.PrintableMm().width();
    const FontSpec plain{"Arial", 8};
    const FontSpec bold{"Arial", 8, true};
    const FontSpec title{"Arial", 11, true};
    // The two arrays are parallel: heads[i] is printed above the column for amounts[i].
    const char* amounts[] = {"VARIANCE", "VOLEMPER", "FOOD", "LEAVEPAY"};
    const char* heads[] = {"  Variance", "Medisave", "  Adju Er1", "  Adju Er2"};
    // Amount column i starts at 107 + 24 × i, giving 107, 131, 155 and 179, so the four columns
    // end at 203.
    const double amountX = 107, amountW = 24;

    Band& h = r.PageHeader;
    h.height = 19;
    h.AddText("ppLabel137", {0, 0, 150, 5}, [this] { return Q(state_.ActiveCompanyName); }, title);
    h.AddVariable("ppSystemVariableMedisave", {W - 30, 0, 30, 4}, report::SystemVariable::PageNoDesc, plain,
                  Align::Right);
    h.AddLabel("ppLabelMedisave", {0, 6, W, 5}, "MEDISAVE REPORT", title, Align::Center);
    h.AddLabel("HeadSeq", {0, 13, 12, 4}, "SEQNO", bold);
    h.AddLabel("HeadEmpNo", {13, 13, 22, 4}, "EMP NO", bold);
    h.AddLabel("HeadName", {36, 13, 70, 4}, "FULL NAME", bold);
    for (int i = 0; i < 4; ++i)
        h.AddLabel(QString("HeadAmount%1").arg(i + 1), {amountX + i * amountW, 13, amountW, 4}, heads[i], bold,
                   Align::Right);
    h.AddLine("ppLineMedisaveHead", {0, 18, W, 0});

    const report::Total& rows = r.AddTotal([] { return Currency(); });
    std::vector<const report::Total*> sums;
    for (const char* f : amounts) sums.push_back(&r.AddTotal([this, f] { return M(f); }));

    Band& d = r.Detail;
    d.height = 4;
    d.printCount = kLinesPerPage;
    d.beforePrint = [this] { return hasRows_; };
    d.AddText("SEQNO", {0, 0, 12, 4}, [t = &rows] { return QString::number(t->Count()); }, plain);
    d.AddText("EMP_NO", {13, 0, 22, 4}, [this] { return Q(S("EMP_NO")); }, plain);
    d.AddText("EMP_NAME", {36, 0, 70, 4}, [this] { return Q(S("EMP_NAME")); }, plain);
    for (int i = 0; i < 4; ++i) {
        const char* f = amounts[i];
        d.AddText(f, {amountX + i * amountW, 0, amountW, 4}, [this, f] { return report::FormatNumber(u"#,#.#00", M(f)); },
                  plain, Align::Right);
    }

    Band& s = r.Summary;
    s.height = 9;
    s.beforePrint = [this] { return hasRows_; };
    // The rule is 4 × 24 = 96 wide, spanning all four amount columns.
    s.AddLine("ppLineMedisaveTotal", {amountX, 0.5, 4 * amountW, 0});
    s.AddLabel("ppLabelGrandTotal", {36, 1.5, 40, 4.5}, "Grand Total", bold);
    for (int i = 0; i < 4; ++i) {
        const report::Total* t = sums[static_cast<size_t>(i)];
        s.AddText(QString("ppDBCalcMedisave%1").arg(i + 1), {amountX + i * amountW, 1.5, amountW, 4.5},
                  [t] { return report::FormatNumber(u"#,#.#00", t->Value()); }, bold, Align::Right);
    }
}

// Builds the employee remuneration listing on ppReport4, using landscape A4. Groups nest company,
// department and employee: the employee header carries the employee's details, and each work row
// prints the eighteen amounts. There are company and grand totals for every amount.
void TFormIR8A::LayOutRemuneration()
{
    report::Report& r = ppReport4;
    r.Page.paper = report::PageSetup::PaperByName("A4");
    r.Page.landscape = true;
    const double W = r.Page.PrintableMm().width();
    // The eighteen equal columns fill the width exactly; for example, if W is 270, each column is
    // 15 wide.
    const double colW = W / kRemuneration.size();
    const FontSpec plain{"Arial", 6.5};
    // Totals a little smaller: a large company's ten-digit sums stay in their column.
    const FontSpec totals{"Arial", 6};
    const FontSpec head{"Arial", 6, true};
    const FontSpec bold{"Arial", 8, true};
    const FontSpec title{"Arial", 11, true};

    Band& h = r.PageHeader;
    h.height = 18;
    h.AddLabel("ppLabelRemuneration", {0, 0, 150, 5}, "EMPLOYEE REMUNERATION REPORT", title);
    h.AddVariable("ppSystemVariableRem1", {W - 60, 0, 60, 4}, report::SystemVariable::PrintDateTime,
                  FontSpec{"Arial", 8}, Align::Right);
    h.AddVariable("ppSystemVariableRem2", {W - 30, 4.5, 30, 4}, report::SystemVariable::PageNoDesc,
                  FontSpec{"Arial", 8}, Align::Right);
    for (size_t i = 0; i < kRemuneration.size(); ++i) {
        const Column& c = kRemuneration[i];
        const double x = i * colW;
        h.AddLabel(QString("Head%1a").arg(c.field), {x, 10, colW, 3.5}, c.head1, head, Align::Right);
        // A head with an empty second row gets only its "a" label.
        if (*c.head2) h.AddLabel(QString("Head%1b").arg(c.field), {x, 13.3, colW, 3.5}, c.head2, head, Align::Right);
    }
    h.AddLine("ppLineRemunerationHead", {0, 17.3, W, 0});

    // Company (a page each), department and employee. The company and
    // department break only when the listing goes by them.
    report::Group& company = r.AddGroup("ppGroup4", [this] { return byCompany_ ? Q(S("COMPANY_CODE")) : QString(); });
    // Each new company key starts a new page. When byCompany_ is off, every row yields the same
    // empty key, so there is a single company group.
    company.newPage = true;
    company.header.height = 6;
    // Without byCompany_ the company and department captions stay hidden, even though the groups
    // still exist.
    company.header.beforePrint = [this] { return byCompany_; };
    company.header.AddText("ppDBText70", {0, 1, 150, 4.5}, [this] { return Code("COM", S("COMPANY_CODE")); },
                           FontSpec{"Arial", 9, true});
    report::Group& dept = r.AddGroup("ppGroup6", [this] { return byCompany_ ? Q(S("DEPARTMENT_CODE")) : QString(); });
    dept.header.height = 5;
    dept.header.beforePrint = [this] { return byCompany_; };
    dept.header.AddText("ppDBText85", {4, 0.5, 150, 4}, [this] { return Code("DEP", S("DEPARTMENT_CODE")); }, bold);
    // This header prints once for each run of rows with the same EMP_NO, so an employee with both
    // a current and a supplementary row gets one header above two detail rows.
    report::Group& emp = r.AddGroup("ppGroup5", [this] { return Q(S("EMP_NO")); });
    emp.header.height = 4;
    emp.header.beforePrint = [this] {
        // seq_ counts employees rather than rows. It goes up even when hasRows_ is false and the
        // header is hidden.
        ++seq_;
        return hasRows_;
    };
    const FontSpec empFont{"Arial", 7};
    emp.header.AddText("SEQNO", {0, 0, 10, 4}, [this] { return QString::number(seq_); }, empFont);
    emp.header.AddText("EMP_NO", {11, 0, 22, 4}, [this] { return Q(S("EMP_NO")); }, empFont);
    emp.header.AddText("EMP_NAME", {34, 0, 80, 4}, [this] { return Q(S("EMP_NAME")); }, empFont);
    emp.header.AddLabel("ppLabelHired", {116, 0, 18, 4}, "HIRED DATE", FontSpec{"Arial", 7, true});
    emp.header.AddText("HIRED_DATE", {134, 0, 20, 4}, [this] { return report::FormatDate(u"dd/mm/yyyy", D("HIRED_DATE")); },
                       empFont);
    emp.header.AddLabel("ppLabelCessation", {158, 0, 26, 4}, "CESSATION DATE", FontSpec{"Arial", 7, true});
    emp.header.AddText("TERMINATION_DATE", {184, 0, 20, 4},
                       [this] { return report::FormatDate(u"dd/mm/yyyy", D("TERMINATION_DATE")); }, empFont);

    // The running count starts again with each layout.
    r.Title.beforePrint = [this] {
        seq_ = 0;
        return true;
    };

    Band& d = r.Detail;
    d.height = 4;
    d.printCount = kLinesPerPage;
    d.beforePrint = [this] { return hasRows_; };
    Band& f = company.footer;
    f.height = 6;
    f.beforePrint = [this] { return hasRows_; };
    f.AddLine("ppLineCompanyTotal", {0, 0.5, W, 0});
    Band& s = r.Summary;
    s.height = 7;
    s.beforePrint = [this] { return hasRows_; };
    for (size_t i = 0; i < kRemuneration.size(); ++i) {
        const char* field = kRemuneration[i].field;
        // The detail cell and both totals share one rectangle. The totals are drawn 1.2 lower,
        // below the rule at 0.5.
        const QRectF cellRect(i * colW, 0, colW, 4);
        d.AddText(field, cellRect, [this, field] { return report::FormatNumber(u"0.00", M(field)); }, plain,
                  Align::Right);
        // Passing the company group scopes this total to each company's footer. The grand total on
        // the next line has no group, so it runs over every row.
        const report::Total& byCompany = r.AddTotal([this, field] { return M(field); }, &company);
        const report::Total& grand = r.AddTotal([this, field] { return M(field); });
        f.AddText(QString("CompanyTotal%1").arg(field), cellRect.translated(0, 1.2),
                  [t = &byCompany] { return report::FormatNumber(u"0.00", t->Value()); }, totals, Align::Right);
        s.AddText(QString("GrandTotal%1").arg(field), cellRect.translated(0, 1.2),
                  [t = &grand] { return report::FormatNumber(u"0.00", t->Value()); }, totals, Align::Right);
    }
    // The double rule at 6 closes the 7-high summary.
    s.AddLine("ppLineGrandTotal", {0, 6, W, 0}).doubleLine = true;
}

}  // namespace printing
