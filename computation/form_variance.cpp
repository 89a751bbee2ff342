/*
 * Lays out and drives the CPF Adjustment Listing over `TDataModule2`'s `wwQuery1`, one detail line
 * per row. `Design()` builds the header, detail and footer bands by walking the `kColumns` table.
 * Each detail cell either reads one field of the current row or calls a handler that combines
 * several fields. `ppRegion1Print` applies `ListsEmployee` to decide a row's line.
 * `RunExcessCpfReport` walks the query once to count employees and listed lines, rewinds it, then
 * prints the report, which reads the same query through `pipeline_`.
 */
#include "computation/form_variance.h"

#include "computation/data_module2.h"
#include "platform/report/format.h"
#include "platform/report/preview.h"

namespace computation {

using core::Currency;
using report::Align;
using report::FontSpec;

namespace {

// The amounts as the listing shows them, with thousands separators.
QString Amount(Currency c)
{
    // For example, 1234567.5 is shown as "1,234,567.50".
    return report::FormatNumber(u"#,##0.00", c);
}

// Columns of the landscape page, in mm from the left margin (284.3 mm wide).
// Each title fits its column in 7 point bold with at least 2 mm to spare, so
// two titles never run together; the amount columns take an amount of
// "-9,999,999.99" in 8 point with as much to spare. A column shows a field of
// wwQuery1 (as text when left-aligned, as an amount when right-aligned) or
// the text of its handler.
struct Column {
    const char* name;
    double x, width;
    const char* title1;
    const char* title2;
    Align align;
    const char* field;
    QString (TFormVariance::*handler)() = nullptr;
};

constexpr double kAmountWidth = 20.0;
constexpr double kWideAmount = 23.0;  // "Actual Additional"
// Worked: `AmountX(3)` is 79 + 3 × 20 = 139. `AmountX(5)` is 79 + 100 + 3 = 182, the 3 being how
// much wider the index-4 column is. `AmountX(10)`, the right edge of the last column, is 282.
constexpr double kFirstAmount = 79.0;
// The left of the n-th amount column: the fourth (index 4) is the wide one.
constexpr double AmountX(int n) { return kFirstAmount + n * kAmountWidth + (n > 4 ? kWideAmount - kAmountWidth : 0); }

// The order here is the order of both the header titles and the detail cells, since `Design` walks
// this array for each band; when a handler is given, it is used and `field` is ignored.
const Column kColumns[] = {
    {"ppDBText1", 0, 15, "", "Employee#", Align::Left, "EMP_NO"},
    {"ppDBText2", 16, 40, "", "Name", Align::Left, "EMP_NAME"},
    {"ppDBText3", 57, 21, "", "CPF Account No", Align::Left, "FUND_AC_NO"},
    {"ppDBText5", AmountX(0), kAmountWidth, "", "CPF CAPPING", Align::Right, "OWAW"},
    {"ppDBText4", AmountX(1), kAmountWidth, "", "CPF wages", Align::Right, nullptr, &TFormVariance::ppDBText4GetText},
    {"ppDBText6", AmountX(2), kAmountWidth, "Ordinary", "Wages", Align::Right, "CPFOWWAGE"},
    {"ppDBText11", AmountX(3), kAmountWidth, "Additional", "Wages", Align::Right, nullptr,
     &TFormVariance::ppDBText11GetText},
    {"ppDBText12", AmountX(4), kWideAmount, "Actual Additional", "Wages", Align::Right, nullptr,
     &TFormVariance::ppDBText12GetText},
    {"ppDBText8", AmountX(5), kAmountWidth, "Contributed", "CPF Fund ", Align::Right, nullptr,
     &TFormVariance::ppDBText8GetText},
    {"ppDBText9", AmountX(6), kAmountWidth, "Approved", " CPF  Fund", Align::Right, nullptr,
     &TFormVariance::ppDBText9GetText},
    {"ppDBText7", AmountX(7), kAmountWidth, "Total", "Variance", Align::Right, nullptr,
     &TFormVariance::ppDBText7GetText},
    {"ppDBText10", AmountX(8), kAmountWidth, "Employee", "Variance", Align::Right, "empeeVariance"},
    {"ppDBText13", AmountX(9), kAmountWidth, "Employer", "Variance", Align::Right, "EmperVariance"},
};
// Checked at compile time: 282 ≤ 284.3, so widening a column or adding one stops the build instead
// of running off the page.
static_assert(AmountX(10) <= 284.3, "the columns fit the page");

}  // namespace

TFormVariance::TFormVariance(TDataModule2& dm, std::string companyName)
    : dm_(dm), companyName_(std::move(companyName)), pipeline_(dm.wwQuery1)
{
    Design();
}

bool TFormVariance::ListsEmployee(Currency cpfWages, Currency empeeVariance, Currency emperVariance)
{
    // Either test alone lists the line. Wages of 90,000.00 with no variance are listed. Wages of
    // 40,000.00 with an employee variance of 12.00 and an employer variance of -12.00 sum to zero
    // and are not listed.
    return cpfWages >= Currency::FromWhole(85000) || !(empeeVariance + emperVariance).isZero();
}

Currency TFormVariance::Field(const char* name) const
{
    // Reads the current row on every call with nothing cached, so each handler follows wherever
    // the cursor stands.
    return dm_.wwQuery1.FieldByName(name).AsCurrency();
}

// The payroll keeps the employee's CPF negative: employer's less employee's is their sum.
Currency TFormVariance::Contributed() const
{
    // Worked: SUMOFEMPLOYERCPF 1,700.00 less SUMOFEMPLOYEECPF -1,100.00 gives 2,800.00.
    // CEMPLOYEECPF 100.00 and CEMPLOYERCPF 50.00 are then added as stored, for 2,950.00.
    return (Field("SUMOFEMPLOYERCPF") - Field("SUMOFEMPLOYEECPF")) + (Field("CEMPLOYEECPF") + Field("CEMPLOYERCPF"));
}

QString TFormVariance::ppLabel7GetText() const
{
    return QString::fromStdString(companyName_);
}

QString TFormVariance::ppDBText4GetText()
{
    return Amount(Field("CPFOWWAGE") + Field("BONUS") + Field("CPFAWWAGE"));
}

QString TFormVariance::ppDBText11GetText()
{
    return Amount(Field("CPFAWWAGE") + Field("BONUS"));
}

QString TFormVariance::ppDBText12GetText()
{
    return Amount(Field("PAID") + Field("BONUS"));
}

QString TFormVariance::ppDBText8GetText()
{
    // Also kept in `ContributedCpf` for the line being printed; `ppDBText9GetText` recomputes it
    // rather than reading what is stored here.
    ContributedCpf = Contributed();
    return Amount(ContributedCpf);
}

// Worked from the row itself, so the column never shows the line before's
// contribution whichever column the report fills first.
QString TFormVariance::ppDBText9GetText()
{
    ContributedCpf = Contributed();
    // Worked: contributed 2,950.00 with variances 100.00 and 50.00 gives 2,800.00, so an excess
    // variance lowers the approved figure.
    return Amount(ContributedCpf - Field("empeeVariance") - Field("EmperVariance"));
}

QString TFormVariance::ppDBText7GetText()
{
    return Amount(Field("empeeVariance") + Field("EmperVariance"));
}

bool TFormVariance::ppRegion1Print()
{
    // The wages passed are the same sum the "CPF wages" column shows, so the listing test and the
    // printed figure agree.
    return ListsEmployee(Field("CPFAWWAGE") + Field("BONUS") + Field("CPFOWWAGE"), Field("empeeVariance"),
                         Field("EmperVariance"));
}

void TFormVariance::ppReport1PreviewFormCreate(report::PreviewWindow& preview)
{
    // Maximized is added to the window's existing state flags rather than replacing them.
    preview.setWindowState(preview.windowState() | Qt::WindowMaximized);
    preview.setWindowTitle("CPF Variance Report");
}

void TFormVariance::Design()
{
    report::Report& r = ppReport1;
    r.DocumentName = "CPF Variance";
    r.Page.paper = QPageSize::A4;
    r.Page.landscape = true;
    // A4 landscape is 297 mm wide; less two 6.35 mm margins, that leaves the 284.3 mm that
    // `kColumns` is checked against.
    r.Page.margins = QMarginsF(6.35, 6.35, 6.35, 6.35);
    r.DeviceType = report::Device::Screen;
    r.Data = &pipeline_;
    r.OnPreviewFormCreate = [this](report::PreviewWindow& w) { ppReport1PreviewFormCreate(w); };

    // Taken from the page rather than fixed, so the right-aligned variables and the rules follow
    // any change of margins.
    const double width = r.Page.PrintableMm().width();
    const FontSpec plain{"Arial", 8};
    const FontSpec bold{"Arial", 7, true};
    const FontSpec title{"Arial", 12, true};
    const FontSpec company{"Arial", 10, true};

    report::Band& h = r.PageHeader;
    h.height = 30;
    h.AddText("ppLabel7", {0, 0, 180, 6}, [this] { return ppLabel7GetText(); }, company);
    h.AddVariable("ppSystemVariable1", {width - 70, 0, 70, 5}, report::SystemVariable::PrintDateTime, plain,
                  Align::Right);
    h.AddVariable("ppSystemVariable2", {width - 70, 5, 70, 5}, report::SystemVariable::PageSetDesc, plain,
                  Align::Right);
    h.AddLabel("ppLabel1", {0, 8, width, 7}, "CPF Adjustment Listing", title, Align::Center);
    h.AddLine("ppLine1", {0, 17.5, width, 0});
    for (const Column& c : kColumns) {
        const QString t1 = QString::fromLatin1(c.title1), t2 = QString::fromLatin1(c.title2);
        // A column with one title skips the upper row, so its only title lines up with the other
        // columns' second lines.
        if (!t1.isEmpty()) h.AddLabel(QString("Title1_") + c.name, {c.x, 18.5, c.width, 4.5}, t1, bold, c.align);
        h.AddLabel(QString("Title2_") + c.name, {c.x, 23, c.width, 4.5}, t2, bold, c.align);
    }
    h.AddLine("ppLine2", {0, 28.5, width, 0});

    report::Band& d = r.Detail;
    d.height = 4.6;
    // Every row's line goes through `ppRegion1Print`, the same test `RunExcessCpfReport` counts
    // with.
    d.beforePrint = [this] { return ppRegion1Print(); };
    for (const Column& c : kColumns) {
        const QRectF rect{c.x, 0.3, c.width, 4.2};
        std::function<QString()> get;
        // A handler is called on this form as a member pointer. Without one, a left-aligned field
        // is shown as raw text and a right-aligned field as a formatted amount.
        if (c.handler) get = [this, h = c.handler] { return (this->*h)(); };
        else if (c.align == Align::Left)
            get = [this, f = c.field] { return QString::fromStdString(dm_.wwQuery1.FieldByName(f).AsString()); };
        else get = [this, f = c.field] { return Amount(Field(f)); };
        d.AddText(c.name, rect, std::move(get), plain, c.align);
    }

    report::Band& f = r.PageFooter;
    f.height = 11;
    f.AddLine("ppLine3", {0, 0.5, width, 0});
    const FontSpec note{"Arial", 7.5};
    f.AddLabel("ppLabel30", {0, 1.5, width, 4.2},
               "Note : * Variance is positive means excess CPF contribution ( Claim back from CPF Board)", note);
    f.AddLabel("ppLabel31", {0, 5.7, width, 4.2},
               "Negative variance means short CPF contribution ( need to pay back to CPF Board)", note);
}

ExcessCpfListingOutcome RunExcessCpfReport(db::Connection& conn, const shell::TSignInState& state,
                                           const ExcessCpfListingOptions& options, run::Reporter& reporter,
                                           QWidget* parent)
{
    ExcessCpfListingOutcome out;
    // Building the module with its first query opened works the figures out under the reporter;
    // when the user stops it, nothing is counted or previewed.
    TDataModule2 dm(conn, state, /*openQuery1=*/true, &reporter);
    if (dm.Stopped()) {
        out.result = run::Result::Stopped;
        return out;
    }
    TFormVariance form(dm, options.companyName);
    // `employees` counts every row and `listed` counts only the rows whose line would print.
    for (dm.wwQuery1.First(); !dm.wwQuery1.Eof(); dm.wwQuery1.Next()) {
        ++out.employees;
        if (form.ppRegion1Print()) ++out.listed;
    }
    // Rewinds the query after the counting walk so the report starts at the first row instead of
    // at Eof.
    dm.wwQuery1.First();
    form.ppReport1.Print(parent);
    // Set only after `Print` returns; an exception passes to the caller before this point.
    out.result = run::Result::Completed;
    return out;
}

}  // namespace computation
