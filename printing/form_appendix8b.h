// Appendix 8B: the employer's statement of an employee's gains from share
// option (ESOP) and share ownership (ESOW) plans, printed from his rows of
// APPD8B for the basis year (the remark rows are never printed).
//
// The form groups by employee first, each on pages of his own, then by his
// page number (GRPID): two employees never share a page, and each of an
// employee's pages carries the employee header, the sections with their
// totals, Section E (the gains of that page) and the declaration. Columns
// that do not apply to a section are grey boxes without a value.
//
// Two uses: the preview over a range of the user's employees ("Appendix 8B
// Report" of the main menu, through TFormRPT), and the per-employee PDF run
// of the print dialog's "E - Appendix 8B", which stores each employee's form
// under type "5".
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/date.h"
#include "platform/db/query.h"
#include "platform/report/report.h"
#include "printing/pdf_run.h"
#include "printing/report_forms.h"

namespace db {
class Connection;
}
namespace shell {
struct TSignInState;
}

namespace printing {

class Appendix8BReport {
public:
    // Reads the employer's particulars of the basis year (PAYPARA1, or the
    // sub-company's PAYPARA2 row) and the signatory (IR8APARA); a missing row
    // leaves its fields blank.
    Appendix8BReport(db::Connection& conn, const shell::TSignInState& state);

    // The preview's statement: the user's employees from first to last (as
    // text; a reversed range is empty), in number order or by name.
    void OpenRange(const std::string& first, const std::string& last, bool byName);
    // One employee's rows (the user's scope applies); false when there is none.
    bool OpenEmployee(const std::string& empNo);
    // The employees of the PDF run: the user's employees of the range,
    // restricted to the rows marked in the dialog's selection lists.
    std::vector<std::string> RunEmployees(const PrintChoices& choices);

    report::Document Build() { return ppReport1.Build(); }

    // "Print FORM8E Heading" and "Print Revised Copy".
    bool form8E = false;
    bool revised = false;

    db::Query wwQuery3;  // the report's rows
    report::Report ppReport1;

    static constexpr const char* kPreviewCaption = "Appendix 8B";

private:
    void ReadEmployer();
    void StatementHead(bool oneEmployee);
    void LayOut();
    std::string S(const char* column) const;
    core::Currency M(const char* column) const;
    double F(const char* column) const;
    core::Date D(const char* column) const;
    // The section's title: a TYPE outside the four keeps the one before.
    QString SectionTitle();

    db::Connection& conn_;
    const shell::TSignInState& state_;
    std::unique_ptr<report::DatasetPipeline> pipeline_;
    std::string coReg_, company_, telNo_, person_, designation_;
    core::Date erisDate_;
    QString lastTitle_;
};

// The print dialog's "E - Appendix 8B": one form per employee, tag "A8B", type "5".
std::unique_ptr<PdfForm> MakeAppendix8BPdfForm(FormContext& ctx);
void RegisterAppendix8BForms();

}  // namespace printing
