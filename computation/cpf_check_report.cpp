/*
 * Lays out the checking report over the warning lines. The page header holds the title, the print
 * time and a rule; the detail band word-wraps the current line. The pipeline refers to lines_, so
 * lines_ is declared ahead of it and outlives it. The preview window opens maximised with its own
 * title.
 */
#include "computation/cpf_check_report.h"


#include "platform/report/preview.h"

namespace computation {

using report::Align;
using report::FontSpec;

TCpfCheckReport::TCpfCheckReport(std::vector<std::string> lines) : lines_(std::move(lines))
{
    report::Report& r = ppReport1;
    r.DocumentName = "Checking report";
    r.Page.paper = QPageSize::Letter;
    r.Page.margins = QMarginsF(6.35, 6.35, 6.35, 6.35);
    r.DeviceType = report::Device::Screen;
    // The report walks pipeline_ with First, Next and Eof, printing one detail band for each
    // warning line.
    r.Data = &pipeline_;
    r.OnPreviewFormCreate = [this](report::PreviewWindow& w) { ppReport1PreviewFormCreate(w); };

    // Widths follow the printable width, so the time and the rule reach the right margin on Letter
    // paper.
    const double width = r.Page.PrintableMm().width();
    const FontSpec heading{"Arial", 10, true, false, true};
    const FontSpec plain{"Arial", 10};
    report::Band& h = r.PageHeader;
    h.height = 9;
    h.AddLabel("ppLabel1", {0, 0, 120, 5.5}, "ERROR CHECKING REPORT ", heading);
    h.AddVariable("ppSystemVariable1", {width - 60, 0, 60, 5.5}, report::SystemVariable::PrintDateTime, plain,
                  Align::Right);
    h.AddLine("ppLine1", {0, 7, width, 0});

    report::Band& d = r.Detail;
    d.height = 5;
    d.AddText("ppLabel2", {0, 0.3, width, 4.5}, [this] { return ppLabel2GetText(); }, plain).wordWrap = true;
}

QString TCpfCheckReport::ppLabel2GetText() const
{
    // Returns empty text once the lines are used up, so Current is never read past the end.
    return pipeline_.Eof() ? QString() : QString::fromStdString(pipeline_.Current());
}

void TCpfCheckReport::ppReport1PreviewFormCreate(report::PreviewWindow& preview)
{
    preview.setWindowState(preview.windowState() | Qt::WindowMaximized);
    preview.setWindowTitle("Checking report");
}

}  // namespace computation
