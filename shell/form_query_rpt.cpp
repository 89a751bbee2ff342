/*
 * Lays out a one-page-wide listing of the employees dataset and previews it on screen. A pipeline
 * over the dataset feeds the report. The page header carries the company, the second title, the
 * print date and page description, the column headings and a rule. The detail band reads six
 * fields of the current row through getter lambdas. The summary prints a count. Every getter reads
 * employees_ when the band prints, so the dataset must stay open and positioned by the pipeline
 * until the preview closes.
 */
#include "shell/form_query_rpt.h"

#include "platform/db/dataset.h"
#include "platform/report/preview.h"

using report::Align;
using report::FontSpec;

TFormQueryRpt::TFormQueryRpt(db::Dataset& employees, const QString& company, const QString& title2)
    : employees_(employees), pipeline_(employees)
{
    report::Report& r = ppReport1;
    r.DocumentName = "Query Report";
    r.Page.paper = QPageSize::Letter;
    r.PrinterName = "Default";
    // With the screen device, Print() in Preview() opens the preview window rather than sending to
    // a printer.
    r.DeviceType = report::Device::Screen;
    r.Data = &pipeline_;
    r.OnPreviewFormCreate = [](report::PreviewWindow& w) {
        w.setWindowTitle("Query Report");
        w.setWindowState(w.windowState() | Qt::WindowMaximized);
        w.SetZoom(85);
    };

    // Each call returns a getter bound to one field name; the field is read from the dataset's row
    // at print time, not when the band is built.
    auto text = [this](const char* field) {
        return [this, field] { return QString::fromStdString(employees_.FieldByName(field).AsString()); };
    };
    auto date = [this](const char* field) {
        return [this, field] { return QString::fromStdString(employees_.FieldByName(field).AsDate().toDisplay()); };
    };

    // The printable width in millimetres; the right-hand 60 mm of the header holds the stacked
    // date and page lines.
    const double width = r.Page.PrintableMm().width();
    const FontSpec plain{"Arial", 8};
    const FontSpec bold{"Arial", 8, true};
    report::Band& h = r.PageHeader;
    h.height = 24;
    h.AddLabel("ppLabelCompany", {0, 0, width - 60, 6}, company, FontSpec{"Arial", 11, true});
    h.AddLabel("ppLabelTitle", {0, 6, width - 60, 5}, title2, FontSpec{"Arial", 9, true});
    h.AddVariable("ppSystemVariable1", {width - 60, 0, 60, 4.5}, report::SystemVariable::PrintDateTime, plain,
                  Align::Right);
    h.AddVariable("ppSystemVariable2", {width - 60, 4.5, 60, 4.5}, report::SystemVariable::PageSetDesc, plain,
                  Align::Right);
    struct Col {
        const char* title;
        double x, w;
    };
    // The x positions leave 1 mm between columns: Employee# spans 0–24 and Name starts at 25, then
    // 25+70=95 so Department starts at 96, and Termination Date ends at 165+30=195.
    const Col cols[] = {{"Employee#", 0, 24},   {"Name", 25, 70},        {"Department", 96, 22},
                        {"Category", 119, 22},  {"Hired Date", 142, 22}, {"Termination Date", 165, 30}};
    // Object names join prefix and title as they stand, for example "ppLabelHired Date".
    for (const Col& c : cols) h.AddLabel(QString("ppLabel") + c.title, {c.x, 17, c.w, 5}, c.title, bold);
    h.AddLine("ppLine1", {0, 22.5, width, 0});

    report::Band& d = r.Detail;
    d.height = 4.5;
    // The detail cells reuse the heading geometry, so each value sits under its heading.
    d.AddText("ppDBText1", {cols[0].x, 0, cols[0].w, 4.5}, text("EMP_NO"), plain);
    d.AddText("ppDBText2", {cols[1].x, 0, cols[1].w, 4.5}, text("EMP_NAME"), plain);
    d.AddText("ppDBText3", {cols[2].x, 0, cols[2].w, 4.5}, text("DEPARTMENT_CODE"), plain);
    d.AddText("ppDBText4", {cols[3].x, 0, cols[3].w, 4.5}, text("CATEGORY_CODE"), plain);
    d.AddText("ppDBText5", {cols[4].x, 0, cols[4].w, 4.5}, date("HIRED_DATE"), plain);
    d.AddText("ppDBText6", {cols[5].x, 0, cols[5].w, 4.5}, date("TERMINATION_DATE"), plain);

    // The total sums a zero amount, so only its Count() is used, read by the summary text below;
    // the report owns the total and count_ points into it.
    count_ = &r.AddTotal([] { return core::Currency(); });
    report::Band& s = r.Summary;
    s.height = 8;
    s.AddLine("ppLine2", {0, 1, width, 0});
    s.AddLabel("ppLabelTotal", {0, 2, 40, 5}, "Total Employee", bold);
    s.AddText("ppDBCalc1", {41, 2, 30, 5}, [this] { return QString::number(count_->Count()); }, bold);
}

void TFormQueryRpt::Preview(QWidget* parent) { ppReport1.Print(parent); }
