// Appendix 8A: the value of the benefits in kind an employer gave an
// employee in the basis year, one A4 page per employee: the place of
// residence (item 1), furniture and fittings with driver and gardener
// (item 2), hotel accommodation (item 3), the other benefits (item 4), their
// total (carried to item d9 of Form IR8A) and the employer's declaration.
//
// The employees are the signed-in user's with an IR8A work row in the
// dialog's range and marked rows, that have a value in kind or a residence
// value; an employee with a current-year and a supplementary work row still
// gets one page. The same form serves the print dialog's "Appendix 8A"
// (printed and previewed) and "E - Appendix 8A" (one PDF per employee stored
// under type "3").
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/currency.h"
#include "platform/db/query.h"
#include "platform/report/report.h"
#include "printing/pdf_run.h"
#include "printing/print_options.h"
#include "printing/report_forms.h"

namespace printing {

// The benefit codes of item 2's rows a to g: the first and last code of each.
struct BenefitRange {
    const char* row;
    const char* first;
    const char* last;
};
inline constexpr BenefitRange kBenefitRows[] = {{"a", "A-1", "A-1"}, {"b", "B-1", "B-2"}, {"c", "C-1", "C-3"},
                                                {"d", "D-1", "D-5"}, {"e", "E-1", "E-5"}, {"f", "F-1", "F-2"},
                                                {"g", "G-1", "G-1"}};

class TFormAppendix {
public:
    // Reads the company (or sub-company) and the year's IR8A parameters; a
    // missing row is said through the reporter ("Company Name not found !",
    // "COMPANY Year NOT FOUND!", "IR8Apara Year NOT FOUND!") and the form goes
    // on with empty texts. `pdf` lays out the stored PDF's year line.
    TFormAppendix(db::Connection& conn, const shell::TSignInState& state, const PrintChoices& choices,
                  run::Reporter& reporter, bool pdf = false);
    ~TFormAppendix();
    TFormAppendix(const TFormAppendix&) = delete;
    TFormAppendix& operator=(const TFormAppendix&) = delete;

    // Set by the creator from "Shows round down to the nearest dollar in the IR8A Report? ".
    bool RoundDown = true;

    // The employees over the dialog's range and marked rows, in the sort the
    // dialog chose; the number of pages.
    size_t OpenForSelection();
    // One employee (the PDF run); false when he gets no page.
    bool OpenForEmployee(const std::string& empNo);
    // The PDF run's list: the user's employees with work rows in the
    // dialog's selection, in number order.
    std::vector<std::string> RangeEmployees();
    // The accepted employees, in page order.
    const std::vector<std::string>& Employees() const;

    report::Document Build() { return ppReport1.Build(); }

    // An amount cut to whole dollars toward zero when RoundDown is set.
    core::Currency RoundDownAmount(core::Currency x) const { return RoundDown ? x.truncated(0) : x; }
    // The benefit lines of the current employee from the first to the last
    // code, each code of the range that has a line counted, "#,##0.00".
    QString SumIr8aRecRange(const std::string& first, const std::string& last) const;
    core::Currency Ir8aRecSum(const std::string& first, const std::string& last) const;
    // A code's units, "0.00", or empty when it has none.
    QString Ir8aRecUnitsText(const std::string& code) const;

    // The current page's totals, set before any cell of the page prints.
    std::string CurrentEmpNo;
    core::Currency HotelTotal, FurnitureTotal, BenefitsTotal;

    report::Report ppReport1;
    static constexpr const char* kPreviewCaption = "APPENDIX 8A";

private:
    struct Employee {
        std::string empNo, name, newIc, incomeTaxAcNo, passAcNo;
    };
    struct Line {
        core::Currency unit, total;
    };
    class Rows;

    struct Pen;
    void ReadParameters();
    void LayOut();
    // The form's sections, top to bottom; each takes the line it starts on
    // and gives the one the next starts on.
    void LayOutHeader();
    double LayOutEmployee(Pen& p);
    double LayOutResidence(Pen& p, double y);
    double LayOutFurniture(Pen& p, double y);
    double LayOutUtilitiesAndStaff(Pen& p, double y);
    double LayOutHotel(Pen& p, double y);
    double LayOutOthers(Pen& p, double y);
    void LayOutDeclaration(Pen& p, double y);
    // "365", or "366" in a leap basis year: the days the values are apportioned over.
    QString DaysOfYear() const;
    void AddScope(db::Query& q, bool oneEmployee, const std::string& empNo);
    size_t Accept(db::Query& q);
    bool HasResidenceValue(const std::string& empNo);
    // Per-page preparation: the employee's record and benefit lines, the totals.
    bool PreparePage();

    // The current record, by column: zero and empty without one.
    core::Currency M(const char* column) const;
    std::string S(const char* column) const;
    int64_t I(const char* column) const;
    const Employee& Current() const;
    QString TaxReference() const;

    db::Connection& conn_;
    const shell::TSignInState& state_;
    const PrintChoices& choices_;
    run::Reporter& reporter_;
    bool pdf_;

    std::vector<Employee> employees_;
    std::vector<std::string> employeeNos_;
    std::unique_ptr<Rows> rows_;
    mutable db::Query record_;  // the employee's IRDX8A record of the basis year
    bool hasRecord_ = false;
    std::map<std::string, Line> lines_;  // the employee's benefit lines by code

    std::string company_, caddr1_, caddr2_, caddr3_, cpostal_, ctel_, authorised_, designation_;
};

// The print dialog's "Appendix 8A" and "E - Appendix 8A".
std::optional<PrintedReport> PrintAppendix8AForm(FormContext& ctx);
std::unique_ptr<PdfForm> MakeAppendix8APdfForm(FormContext& ctx);
void RegisterAppendix8AForms();

}  // namespace printing
