// "Report Printing": the Appendix 8B form over a range of the user's
// employees, opened from the main menu's "Appendix 8B Report". The user picks
// the range (the whole list by default), the heading, the revised label and
// the order, and previews. The hidden "PDF" stores each employee's form of
// the range in the PDF store as the print dialog's "E - Appendix 8B" does; it
// writes shared data, so a view-only user cannot press it.
#pragma once

#include <QDialog>

#include <memory>
#include <optional>

#include "printing/pdf_run.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QStandardItemModel;

namespace db {
class Connection;
}
namespace shell {
struct TSignInState;
}

namespace printing {

class ReportOutput;

class TFormRPT : public QDialog {
    Q_OBJECT
public:
    // The connection and the state must outlive the form; output: where the
    // preview goes (none: the preview window).
    TFormRPT(db::Connection& conn, const shell::TSignInState& state, QWidget* parent = nullptr,
             ReportOutput* output = nullptr);
    ~TFormRPT() override;

    QComboBox* wwDBLookupCombo3;  // "From Employee :"
    QComboBox* wwDBLookupCombo4;  // "To  Employee"
    QCheckBox* CheckBox1;         // "Print FORM8E Heading"
    QCheckBox* CheckBoxRevised;   // "Print Revised Copy"
    QCheckBox* CheckBox2;         // "Order By Name?"
    QPushButton* BitBtn1;         // "&Preview"
    QPushButton* BitBtn2;         // "Close"
    QPushButton* Button1;         // "PDF" (hidden)

    // The user's employees into the range lists; the range becomes the whole list.
    void FormShow();
    // Previews the form's range; a reversed or empty range previews an empty report.
    void BitBtn1Click();
    // Stores one PDF per employee of the form's range; what it did is told.
    void Button1Click();
    const std::optional<PdfRunOutcome>& LastPdfRun() const { return lastPdf_; }
    // Where the PDF run makes its private folder (tests).
    PdfRunOptions PdfOptions;

protected:
    void showEvent(QShowEvent* event) override;

private:
    db::Connection& conn_;
    const shell::TSignInState& state_;
    ReportOutput* output_;
    std::unique_ptr<ReportOutput> ownOutput_;
    QStandardItemModel* model3_;
    QStandardItemModel* model4_;
    std::optional<PdfRunOutcome> lastPdf_;
};

}  // namespace printing
