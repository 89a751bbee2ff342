// The IR8A checking report: the year's IR8A figures laid out like Form IR8A,
// one Letter page per IR8A work row of the signed-in user's build, for the
// payroll office to check before the forms go out. It reads the work rows
// with the employee, his service row, his additional record of the basis
// year and the year's parameters; zero amounts print "NA" and the page of a
// supplementary row (last year's bonus paid in the basis year) is marked
// "Supplementary".
//
// The print dialog's "IR8A Checking Report" builds the work rows and prints
// and previews this report over the dialog's range, sort order and record
// type choice. It stores nothing.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/currency.h"
#include "platform/core/date.h"
#include "platform/db/query.h"
#include "platform/report/report.h"
#include "printing/print_options.h"
#include "printing/report_forms.h"

namespace shell {
struct TSignInState;
}

namespace printing {

class TFormIR8ACHK {
public:
    // FormCreate: reads the company's registration, the year's IR8A
    // parameters, the occupation descriptions, the merged employees' hire
    // dates and the basis year's additional records, and lays the page out.
    // A missing row is said through the reporter ("Company Year not found!",
    // "IRPARA Year not found!", "Company Name not found !") and the report
    // still prints.
    TFormIR8ACHK(db::Connection& conn, const shell::TSignInState& state, const PrintChoices& choices,
                 run::Reporter& reporter);
    TFormIR8ACHK(const TFormIR8ACHK&) = delete;
    TFormIR8ACHK& operator=(const TFormIR8ACHK&) = delete;

    // ButtonPrintClick up to the output: the employee statement over the
    // dialog's range, the user's filters and the record-type choice, in the
    // dialog's sort order. A statement that fails raises its error.
    void OpenEmployees();
    bool HasRows() const { return hasRows_; }
    report::Document Build() { return ppReport1.Build(); }
    const std::string& PrinterName() const { return printerName_; }
    static constexpr const char* kPreviewCaption = "IR8A Report";

    db::Query wwQueryEmployee;
    report::Report ppReport1;

private:
    // The employee's additional record of the basis year (IRDX8A).
    struct Additional {
        std::string incomeTax, fundDesc, lumpSum1, lumpSum2;
        core::Date directorApproval;
        core::Currency accrued1, accrued2, fundPaidEmployer;
        double overseaContEe = 0;
    };

    void FormCreate();
    void LayOut();

    std::string S(const char* column) const;
    core::Currency M(const char* column) const;
    core::Date D(const char* column) const;
    bool Supplementary() const;
    const Additional& Irdx() const;

    db::Connection& conn_;
    const shell::TSignInState& state_;
    const PrintChoices& choices_;
    run::Reporter& reporter_;
    std::unique_ptr<report::DatasetPipeline> pipeline_;
    std::string printerName_ = "Default";
    bool hasRows_ = false;

    std::string coReg_;
    // IR8APARA of the basis year.
    core::Date bonusDeclared1997_, bonusDeclared1998_, paraDirectorApproval_;
    std::string commPeriod1_, commPeriod2_, commPayment_, paraIncomeTax_;
    std::map<std::string, std::string> occupations_;  // CODE (category OCU) -> description
    std::map<std::string, core::Date> mergedHired_;   // EMP_NO2 -> HIRED_DATE
    std::map<std::string, Additional> irdx_;          // EMPCODE -> the year's record
    Additional noIrdx_;
};

// The report entered in the print dialog's registry for kind 4 (nothing
// returned when the selection holds no work row: nothing to print).
std::optional<PrintedReport> PrintIr8aChecking(FormContext& ctx);
void RegisterIr8aCheckingReport();

}  // namespace printing
