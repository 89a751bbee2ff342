// Form IR8S: the employer's statement of an employee's monthly CPF wages and
// contributions of the basis year, his excess or voluntary contributions and
// up to three refunds of excess CPF; one A4 page per employee.
//
// An employee gets a page when he is one of the user's employees in the
// dialog's range and selection and has IR8S rows (kept by the IR8S editor) or
// year-to-date rows of the basis year. His months come from his IR8S rows
// whenever he has any of the year (a missing month prints 0.00); otherwise
// from the monthly sums of his year-to-date rows, the additional wages
// corrected by his bonus rows. A month prints with its sign: a refund or a
// reversal stays negative, and the total is the sum of the printed months.
//
// The same form serves the print dialog's "IR8S Report" (printed and
// previewed) and "E - IR8S Report", which lays out one employee at a time for
// the per-employee PDF run (form type "2").
#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/currency.h"
#include "platform/core/date.h"
#include "platform/db/query.h"
#include "platform/report/report.h"
#include "printing/pdf_run.h"
#include "printing/print_options.h"
#include "printing/report_forms.h"

namespace run {
class Reporter;
}
namespace shell {
struct TSignInState;
}

namespace printing {

// The six month columns, in the order of the page's columns.
inline constexpr std::array<const char*, 6> kIr8sColumns = {"CPFOWWAGE", "OWCPFEMPER", "OWCPFEMPEE",
                                                            "CPFAWWAGE", "AWCPFEMPER", "AWCPFEMPEE"};
inline constexpr int kIr8sAdditionalWages = 3;  // CPFAWWAGE

class TFormIR8SRB {
public:
    // Reads the company's and the year's parameters; a missing row is said
    // through the reporter and the form goes on without it. pdfRun: the
    // wording of the PDF run's instruction line.
    TFormIR8SRB(db::Connection& conn, const shell::TSignInState& state, const PrintChoices& choices,
                run::Reporter& reporter, bool pdfRun);
    TFormIR8SRB(const TFormIR8SRB&) = delete;
    TFormIR8SRB& operator=(const TFormIR8SRB&) = delete;

    // The print run's employees: the dialog's range and selection, in the
    // sort it chose, with its "CPF wages exceed 85,000" filter.
    void OpenForSelection();
    // One employee of the PDF run; false when the statement has no row for him.
    bool OpenForEmployee(const std::string& empNo);
    // The PDF run's list: the user's selected employees in number order.
    std::vector<std::string> RunEmployees();

    bool HasRows() const { return !rows_.empty(); }
    report::Document Build() { return ppReport1.Build(); }
    const std::string& PrinterName() const { return printerName_; }
    static constexpr const char* kPreviewCaption = "IR8S Report";

    // The cell rules of the current employee (CurrentEmpNo).
    QString MonthCellText(const std::string& period, const char* column);
    QString YearTotalCellText(const char* column);
    core::Currency BonusAdjustment(const std::string& period);

    // Employees laid out so far whose refund rows of the year did not fit
    // Section C (more than three), with how many they have.
    const std::map<std::string, int>& RefundOverflow() const { return refundOverflow_; }
    // The warning that names them; empty when there is none.
    std::string RefundOverflowWarning() const;

    report::Report ppReport1;
    std::string ReportYear;
    std::string CurrentEmpNo;

private:
    // An employee row of the statement.
    struct Employee {
        std::string empNo, name, newIc, taxNo, passNo, passportNo;
        core::Date dob, hired, terminated, prApproved;
    };
    using Month = std::array<core::Currency, 6>;
    struct Refund {
        core::Currency addWages, erRefund, erInt, eeRefund, eeInt;
        core::Date from, to, paid, erDate, eeDate;
    };
    struct BonusRow {
        std::string period, bonusp;
        core::Currency bonus;
    };
    // What a page reads of its employee, loaded once per employee.
    struct Data {
        std::string empNo;
        std::map<std::string, Month> ir8s;  // PERIOD -> columns, the basis year's rows
        std::map<std::string, Month> ytd;   // PERIOD -> monthly sums of YTDEMPL
        std::vector<BonusRow> bonuses;      // from January of the basis year to December of the next
        std::vector<Refund> refunds;        // in RECNO order
        bool hasIrdx = false;
        std::string remark, isCapping, prContStatus;
        core::Date renounced;
        double overseaContEe = 0;
        bool hasWorkRow = false;
        core::Currency paymentInLieu, volEmpee, variance;
        std::optional<core::Date> mergedHired;
    };

    // The page, laid out by the form's own sections; each after the first
    // starts where the one before it ended and returns where the next starts.
    struct Pen;
    void LayOut();
    double LayOutTitle(Pen& p);
    double LayOutEmployee(Pen& p, double y);
    double LayOutEmployment(Pen& p, double y);
    double LayOutMonths(Pen& p, double y);
    double LayOutExcess(Pen& p, double y);
    double LayOutRefunds(Pen& p, double y);
    double LayOutDeclaration(Pen& p, double y);
    void LayOutNotes(Pen& p, double y);
    void ReadParameters();
    void Statement(bool oneEmployee);
    std::vector<Employee> ReadEmployees(bool applyFilter);
    bool Accepted(const Employee& e);
    const Data& Of(const std::string& empNo);
    const Data& Cur() { return Of(CurrentEmpNo); }
    const Employee& Row() const { return rows_[pos_]; }
    core::Currency MonthValue(const std::string& period, int column);

    db::Connection& conn_;
    const shell::TSignInState& state_;
    const PrintChoices& choices_;
    run::Reporter& reporter_;
    const bool pdfRun_;
    std::string printerName_;

    db::Query wwQueryEmployee;
    std::vector<Employee> rows_;
    size_t pos_ = 0;
    std::unique_ptr<report::Pipeline> pipeline_;
    Data data_;
    std::map<std::string, int> refundOverflow_;

    std::string company_, coReg_, ctel_, authorised_, designation_, paid19971998_, bonusPeriod_, bonusPaid1999_;
};

// The report forms entered in the print dialog's registry for "IR8S Report"
// and "E - IR8S Report".
std::optional<PrintedReport> PrintIr8sForm(FormContext& ctx);
std::unique_ptr<PdfForm> MakeIr8sPdfForm(FormContext& ctx);
void RegisterIr8sForms();

}  // namespace printing
