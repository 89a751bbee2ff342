/*
 * Builds the error listing as a report and shows it in a preview window. MessageRows serves the
 * message vector to the report as its data pipeline, one row per message. The detail band's text
 * element reads the current row through a lambda, so each detail line follows the pipeline as the
 * report steps it. ErrorListingDocument lays out the page and the bands. ShowErrorListing builds
 * that document and shows it modally.
 */
#include "submission/form_error_listing.h"

#include <QDate>

#include "platform/report/preview.h"
#include "platform/report/report.h"
#include "platform/ui/modal.h"
#include "submission/error_log.h"

namespace submission {

namespace {

// The messages, one row each.
class MessageRows : public report::Pipeline {
public:
    // The pipeline holds only a reference, so the vector must outlive it; here both live until
    // Build returns.
    explicit MessageRows(const std::vector<std::string>& m) : m_(m) {}
    void First() override { i_ = 0; }
    bool Eof() const override { return i_ >= m_.size(); }
    void Next() override { ++i_; }
    const std::string& Current() const { return m_[i_]; }

private:
    const std::vector<std::string>& m_;
    size_t i_ = 0;
};

}  // namespace

report::Document ErrorListingDocument(const std::vector<std::string>& messages, core::Date printDate,
                                      const std::string& paperName)
{
    // The detail lambda captures rows by reference, so the document has to be built in full before
    // this function returns and rows goes away.
    MessageRows rows(messages);
    report::Report r;
    r.DocumentName = kErrorListingCaption;
    r.Page.paper = report::PageSetup::PaperByName(QString::fromStdString(paperName));
    r.Page.landscape = true;
    r.Page.margins = QMarginsF(6.35, 6.35, 6.35, 6.35);
    r.Data = &rows;

    const core::Date day = printDate.isNull() ? core::Date::Today() : printDate;
    // Millimetres inside the margins. Header labels are placed back from the right edge: the date
    // takes the last 45 mm and "Date :" the 15 mm before it.
    const double width = r.Page.PrintableMm().width();
    const report::FontSpec arial{"Arial", 10};
    report::Band& h = r.PageHeader;
    h.height = 10;
    h.AddLabel("ppLabel1", {0, 0, 120, 6}, kErrorListingTitle, report::FontSpec{"Arial", 10, false, false, true});
    h.AddLabel("ppLabel2", {width - 60, 0, 15, 6}, "Date :", arial);
    h.AddLabel("ppLabelDate", {width - 45, 0, 45, 6}, QString::fromStdString(day.toDisplay()), arial);

    report::Band& d = r.Detail;
    d.height = 5;
    report::Element& msg =
        d.AddText("ppDBText1", {0, 0, width, 5}, [&rows] { return QString::fromStdString(rows.Current()); }, arial);
    msg.wordWrap = true;
    return r.Build();
}

void ShowErrorListing(const std::vector<std::string>& messages, core::Date printDate, const std::string& paperName,
                      QWidget* parent)
{
    report::PreviewWindow preview(ErrorListingDocument(messages, printDate, paperName), "Default", parent);
    preview.setWindowTitle(kErrorListingCaption);
    preview.setWindowState(preview.windowState() | Qt::WindowMaximized);
    preview.SetZoom(100);
    ui::ShowModal(preview);
}

}  // namespace submission
