// The IR8A reports of the print dialog, all printed from the signed-in
// user's IR8A work rows (a current-year row, and a supplementary row for last
// year's bonus when there is one), read with the employee, his service row,
// his additional record of the basis year, the company's parameters and the
// code descriptions:
//
// - Form IR8A, the employee's return of remuneration, one A4 page per work
//   row, each computed cell worked out as the row prints (the "NA" rule,
//   strike-outs, the tax reference, dates);
// - the customised EA form: the same form under an address block, with the
//   year the bonus was declared and the employee's CPF borne by the employer;
// - FORM E, a listing of the rows grouped by record type with a grand total;
// - the Medisave report;
// - the employee remuneration listing: the eighteen amounts of every row
//   under its employee, with company totals (a page per company when the
//   listing goes by company and department) and the grand totals.
//
// The same form serves the print dialog's "IR8A Report" and its listings
// (printed and previewed over the dialog's range and selection) and the
// per-employee PDF run "E - IR8A Report", which lays out one employee's
// Form IR8A at a time and stores it in the PDF store under type "1".
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/currency.h"
#include "platform/core/date.h"
#include "platform/db/query.h"
#include "platform/report/report.h"
#include "printing/ir8a_work_row_form.h"
#include "printing/pdf_run.h"
#include "printing/print_options.h"
#include "printing/report_forms.h"

namespace printing {

class TFormIR8A : public Ir8aWorkRowForm {
public:
    // Reads the company's parameters, code descriptions, merged-employee
    // dates and the basis year's additional records; lays the form out.
    // A missing parameter row of the year is said through the reporter
    // ("Company Year not found!", "IRPARA Year not found!", "Company Name not found !").
    TFormIR8A(db::Connection& conn, const shell::TSignInState& state, const PrintChoices& choices,
              run::Reporter& reporter);

    // The employee statement over the dialog's range and marked rows, in the
    // sort the dialog chose, with its record-type choice.
    void OpenForSelection();
    // The statement for one employee (his one or two work rows); false when
    // he has none.
    bool OpenForEmployee(const std::string& empNo);
    // The employees of the PDF run: the user's service rows with a work row
    // in the range and the marked rows, in number order.
    std::vector<std::string> RunEmployees();

    // The report the dialog's kind and choices ask for, laid out over the
    // statement's rows.
    report::Document Build() { return Chosen().Build(); }
    // The Form IR8A itself, as the PDF run stores it.
    report::Document BuildForm() { return ppReport1.Build(); }
    report::Report& Chosen();
    const std::string& PrinterName() const { return printerName_; }
    static constexpr const char* kPreviewCaption = "IR8A Report";

    report::Report ppReport1;              // Form IR8A
    report::Report ppReportCustomization;  // the customised EA form
    report::Report ppReport2;              // FORM E
    report::Report ppReport3;              // the Medisave report
    report::Report ppReport4;              // the employee remuneration listing

private:
    struct Pen;
    void LayOutForm(report::Report& r, bool custom);
    // The form's sections, top to bottom; each takes and gives the line it
    // starts and the next one starts on.
    double LayOutAddressBlock(Pen& p);
    double LayOutTitle(Pen& p);
    double LayOutParticulars(Pen& p, double y);
    double LayOutIncome(Pen& p, double y);
    double LayOutOtherIncome(Pen& p, double y);
    double LayOutLumpSum(Pen& p, double y);
    double LayOutBenefitsAndTotal(Pen& p, double y);
    double LayOutTaxBorne(Pen& p, double y);
    double LayOutDeductions(Pen& p, double y);
    double LayOutDeclaration(Pen& p, double y);
    void LayOutFormE();
    void LayOutMedisave();
    void LayOutRemuneration();
    void StatementHead(db::Query& q, bool oneEmployee);

    QString Na(const char* picture, core::Currency amount) const;
    QString Code(const std::string& category, const std::string& code) const;
    // The employee's tax reference: his NRIC, else his tax, pass or passport number.
    QString TaxReference() const;

    std::string printerName_;
    // The remuneration listing breaks by company and department only for
    // FORM E of a company with sub-companies.
    bool byCompany_ = false;
    int seq_ = 0;  // the remuneration listing's running count of employees
};

// The report forms entered in the print dialog's registry: the Form IR8A
// (or the customised EA form) for kind 1, the listings for kinds 50, 99 and
// 100, and the IR8A PDFs for "E - IR8A Report".
std::optional<PrintedReport> PrintIr8aForm(FormContext& ctx);
std::unique_ptr<PdfForm> MakeIr8aPdfForm(FormContext& ctx);

// The third line of the employer's address on the Form IR8A: the address,
// then the postal code in brackets, after "POSTAL CODE " when the dialog's
// postal option is checked.
QString EmployerAddressLine3(const std::string& caddr3, const std::string& postal, bool postalCaption);
void RegisterIr8aForms();

}  // namespace printing
