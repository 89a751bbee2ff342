// What the IR8A reports printed from the signed-in user's IR8A work rows have
// in common (Form IR8A and its listings, the IR8A checking report): the
// employee statement over the work rows, the company (or sub-company) and the
// year's IR8A parameters, the code descriptions, the merged employees' hire
// dates and the basis year's additional records, read once as the form is
// made, and the current row's cells by column.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/currency.h"
#include "platform/core/date.h"
#include "platform/db/query.h"
#include "platform/report/report.h"
#include "printing/print_options.h"

namespace run {
class Reporter;
}
namespace shell {
struct TSignInState;
}

namespace printing {

// A choice of a form crossed through unless it applies.
std::function<void(report::Element&)> StruckUnless(std::function<bool()> plain);

// The user's employees with a work row of his: the FROM list and the
// conditions (the user's and query filters when asked), then the join of
// IR8AR on the employee and the user (":USERID" bound). The caller adds its
// own conditions after.
void AddWorkRowScope(db::Query& q, const shell::TSignInState& state, bool withFilters);

// The dialog's selection as conditions: the range (":EMPNO1", ":EMPNO2"
// bound) and the marked employees, departments and cost centres.
void AddSelectionClauses(db::Query& q, const PrintChoices& choices);

// The employees a per-employee run of the work rows covers: the user's
// employees with a work row, in the dialog's range and marked lists, in
// employee-number order. Every such run counts this one list.
std::vector<std::string> WorkRowRunEmployees(db::Connection& conn, const shell::TSignInState& state,
                                             const PrintChoices& choices);

class Ir8aWorkRowForm {
public:
    Ir8aWorkRowForm(const Ir8aWorkRowForm&) = delete;
    Ir8aWorkRowForm& operator=(const Ir8aWorkRowForm&) = delete;

    // Whether the statement opened with a work row.
    bool HasRows() const { return hasRows_; }

    db::Query wwQueryEmployee;

protected:
    // Reads the parameters; a missing row is said through the reporter
    // ("Company Year not found!", "IRPARA Year not found!", "Company Name
    // not found !" for a sub-company) and the form goes on with what it has.
    Ir8aWorkRowForm(db::Connection& conn, const shell::TSignInState& state, const PrintChoices& choices,
                    run::Reporter& reporter);
    ~Ir8aWorkRowForm() = default;

    // The employee's additional record of the basis year (IRDX8A): the batch
    // the dialog chose, else the original one.
    struct Additional {
        core::Date directorApproval, retrenchDate;
        std::string incomeTax, fundDesc, remark, gratuityRemark, lumpSum1, lumpSum2, retrenchApproved, taxRemark;
        core::Currency accrued1, accrued2, fundPaidEmployer, incBorneEr, incBorneEe, volEe;
        double overseaContEe = 0;
    };

    // The current row of the statement, by column.
    std::string S(const char* column) const;
    core::Currency M(const char* column) const;
    core::Date D(const char* column) const;
    // A supplementary row: last year's bonus paid in the basis year.
    bool Supplementary() const;
    const Additional& Irdx() const;
    // A code's description (category NAT, OCU, DEP or COM); the code itself when it has none.
    std::string CodeText(const std::string& category, const std::string& code) const;

    // The cells both forms print by the same rule, so that the page the
    // payroll office checks and the employee's form never differ:
    // the date of commencement, only a date of the basis year (a merged
    // employee's first hire date before his own);
    QString CommencementText() const;
    // the date of cessation, when he was last paid or left in the basis year;
    QString CessationText() const;
    // "(Less NSP n)" beside the gross salary of a current-year row with NSP pay;
    QString LessNspText() const;
    // the commission's period (its start, or its end), only beside a commission;
    QString CommissionPeriodText(bool end) const;
    // a commission choice ("M" monthly, "O" otherwise) printed plain: without
    // a commission, on a supplementary row, or when the year pays it so;
    bool CommissionChoicePlain(const char* code) const;
    // whether the row holds any of the five kinds of lump sum.
    bool AnyGratuity() const;
    // The statement opened: whether it has rows, and the report's data over it.
    void Opened(std::initializer_list<report::Report*> reports);

    db::Connection& conn_;
    const shell::TSignInState& state_;
    const PrintChoices& choices_;
    run::Reporter& reporter_;
    std::unique_ptr<report::DatasetPipeline> pipeline_;
    bool hasRows_ = false;

    // The company (or sub-company) and the year's IR8A parameters.
    std::string company_, coReg_, caddr1_, caddr2_, caddr3_, cpostal_, ctel_;
    std::string commPayment_, commPeriod1_, commPeriod2_, authorised_, designation_, paraIncomeTax_, paraDesc_;
    core::Date paraDirectorApproval_, bonusDeclared1997_, bonusDeclared1998_;
    std::map<std::string, core::Date> mergedHired_;  // EMP_NO2 -> HIRED_DATE

private:
    void ReadParameters();

    std::map<std::pair<std::string, std::string>, std::string> codes_;  // (category, code) -> description
    std::map<std::string, Additional> irdx_;                            // EMPCODE -> the year's record
    Additional noIrdx_;
};

}  // namespace printing
