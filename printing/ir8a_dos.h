// The IR8A print in text mode, for the character (dot-matrix) printers of
// older set-ups that print onto presealed IR8A stationery: each selected work
// row becomes one page of fixed-column text with the printer's ESC/P control
// codes and a form feed, sent as one raw job ("IR8A.txt") to the printer;
// the same lines, without control codes, go to the report text viewer.
//
// The values follow the rules of the Form IR8A where the two print the same
// thing (printing/ir8a_work_row_form.h); the employees are those of the
// presealed print (printing/form_irblk.h).
#pragma once

#include <QByteArray>
#include <QStringList>

#include "platform/report/raw_print.h"
#include "printing/ir8a_work_row_form.h"
#include "printing/report_forms.h"

namespace printing {

class ReportOutput;

class TFormDos : public Ir8aWorkRowForm {
public:
    TFormDos(db::Connection& conn, const shell::TSignInState& state, const PrintChoices& choices,
             run::Reporter& reporter);

    // Opens the employee statement; an error reaches the caller.
    void PrepareDosQuery();
    // Sends the current row's page to `out` and appends its lines to `mirror`.
    void WritePage(report::ByteSink& out, QStringList& mirror) const;
    // The whole print: the statement, a raw job from the output, one page per
    // row with progress (Esc stops before the next page; the pages sent stay
    // in the job), and the queue's answer. Nothing counts as printed unless
    // the queue took the job; every failure is told.
    TextPrintOutcome beginwrite(ReportOutput& output);

    static constexpr const char* kDocumentName = "IR8A.txt";

private:
    QString Amount(core::Currency v) const;    // "##,##0.00"
    QString AmountNa(core::Currency v) const;  // "NA" for exactly zero
    QString MoneyNa(const char* column) const { return AmountNa(M(column)); }
    // Whether the employee's income tax is borne by the employer: his own
    // record's flag, else the year's parameter, as the Form IR8A says it.
    QString TaxBorneWord() const;
};

// Kind 1, presealed, "Print in DOS mode ?".
TextPrintOutcome PrintIr8aDos(FormContext& ctx, ReportOutput& output);
void RegisterIr8aDos();

}  // namespace printing
