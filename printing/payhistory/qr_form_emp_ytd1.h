// The pay-history report over the user's P_HIST1 rows, in two layouts:
//   - portrait (ppReport1): per employee a group of rows "1" with the first
//     six months of the range and their sub-total, and a group of rows "2"
//     with the next six and the year-to-date total;
//   - landscape (ppReport2): twelve month columns and the row total.
// The month captions name the months of the chosen range from its first
// period on ("Apr" .. "Mar" for a range from April), in both layouts.
//
// A month column shows when it lies inside the range, and also when any of
// the employee's rows of that half holds a value in it (a bonus of a period
// after the range, which the builder places in a later column): a value is
// never printed into a total while its own column stays hidden.
//
// The department in the employee heading is the employee record's
// DEPARTMENT_CODE, in the preview and in the PDFs alike (the service row's
// department is set only for employees with a progression row).
//
// Two runs:
//   - PrintPayHistory: the dialog's employee range (the user's filters and
//     the hidden-wage rule apply), previewed;
//   - GeneratePayHistoryPdfs: one PDF per employee of the user's IR8A work
//     rows in the range, stored in E_IRAS under type "4" through the common
//     PDF run (all or nothing: a stopped or failed run keeps what the store
//     held).
#pragma once

#include <array>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/date.h"
#include "platform/report/report.h"
#include "printing/pdf_run.h"
#include "printing/report_output.h"

#include "computation/pay_history_table.h"

namespace db {
class Connection;
}
namespace run {
class Reporter;
}
namespace shell {
struct TSignInState;
}

namespace printing {

// What the report reads of the pay-history dialog.
struct PayHistoryReportChoices {
    std::string fromPeriod, toPeriod;  // "YYYYMM"
    std::string firstEmp, lastEmp;     // the employee range, compared as text
    bool landscape = true;             // "Landscape Format"; false: "Portrait Format"
    bool sortByName = true;            // "Sorted by Employee Name ?"
    bool newPageForSecondHalf = false; // "New page for second half ?"
    bool hideEmployeeHeader = false;   // "Hide Employee Header" (portrait heading)
    bool employeeBoxesEnabled = true;  // the employee range is part of the query caption
};

// The span S of the range in months: (y2 x 12 + m2) - (y1 x 12 + m1) + 1;
// 0 when a period is not "YYYYMM" with a month 01 to 12.
int PayHistorySpan(const std::string& fromPeriod, const std::string& toPeriod);
// The twelve month captions C1..C12 from the first period's month on,
// rolling from December to January ("Apr", "May", .. "Mar").
std::array<std::string, 12> PayHistoryMonthCaptions(const std::string& fromPeriod);
// The "Query : " text of the heading: the query code (and description), the
// employee range, and " (Exclude Hide Wage Employee)" under a hidden-wage mode.
std::string PayHistoryQueryCaption(const shell::TSignInState& state, const PayHistoryReportChoices& choices);

class TQRFormEmpYTD1 {
public:
    TQRFormEmpYTD1(db::Connection& conn, const shell::TSignInState& state, PayHistoryReportChoices choices);
    TQRFormEmpYTD1(const TQRFormEmpYTD1&) = delete;
    TQRFormEmpYTD1& operator=(const TQRFormEmpYTD1&) = delete;
    ~TQRFormEmpYTD1();

    static constexpr const char* kPreviewCaption = "Pay History Report";
    // The zoom its preview opens at, in percent.
    static constexpr int kPreviewZoom = 85;
    static constexpr const char* kTag = "PAYHIST";

    // Opens the dialog's employee range (preview): its employees are read,
    // their rows a batch of employees at a time as the report reaches them,
    // so that a whole company's report never holds the year. False when the
    // range has no rows.
    bool PrepareReportQuery();
    // Opens one employee's rows (PDF run): the user's filters and the
    // hidden-wage rule apply. False when he has none.
    bool PrepareEmployeeReportQuery(const std::string& empNo);
    // The report rows read so far (every one once the report is laid out).
    size_t RowsRead() const { return read_; }
    // The PDF run's employees: those of the user's IR8A work rows in the range.
    std::vector<std::string> PdfEmployees();

    // The layout the dialog chose, laid out over the rows loaded.
    report::Report& Chosen() { return choices_.landscape ? ppReport2 : ppReport1; }
    report::Document Build() { return Chosen().Build(); }

    // Previews the range in the chosen layout. A failure is told through the
    // reporter and nothing is shown; false then, or when there was nothing
    // to show ("No pay history ..." told).
    bool PrintPayHistory(ReportOutput& output, run::Reporter& reporter);

    struct PdfRun {
        PdfRunOutcome outcome;
        std::string message;  // the final message, as told
    };
    // One PDF per employee into E_IRAS (type "4"); ends with "Done" and what
    // was stored, or with why nothing was.
    PdfRun GeneratePayHistoryPdfs(run::Reporter& reporter, const PdfRunOptions& options = {});

    // The captions and span of the run.
    int Span() const { return span_; }
    const std::array<std::string, 12>& Captions() const { return captions_; }
    std::string Title() const;

    report::Report ppReport1;  // portrait
    report::Report ppReport2;  // landscape

private:
    struct Employee {
        std::string empNo, name, department, occupation, fundLevy;
        core::Date dob, hired, terminated;
    };
    struct Line {
        const Employee* emp;
        computation::PayHistoryRow row;
        unsigned valued = 0;  // columns (bit k-1) holding a value in any row of his half
    };
    class Lines;

    void ReadCodes();
    std::vector<Employee> ReadEmployees(bool oneEmployee, const std::string& first, const std::string& last);
    bool Load(std::vector<Employee> employees);
    // Reads the rows of the next batch of employees that has any; false
    // when none is left. Lines passed but the one before the current are let go.
    bool ReadOn();
    void LayOutPortrait();
    void LayOutLandscape();
    void PageParts(report::Report& r, bool landscape);
    void EmployeeHeading(report::Band& band, bool landscape, double width);

    const Line& Cur() const { return lines_[pos_]; }
    const computation::PayHistoryRow& Row() const { return lines_[pos_].row; }
    bool Half2() const { return Row().id == "2"; }
    // Portrait: whether column k (1..6) of the current row's half shows, and
    // where the half's total goes.
    bool ColumnShown(int k) const;
    double PortraitTotalX() const;

    db::Connection& conn_;
    const shell::TSignInState& state_;
    PayHistoryReportChoices choices_;
    int span_ = 0;
    std::array<std::string, 12> captions_{};

    // ALLOWNCE of the basis year: CPF and tax flags by code.
    std::map<std::string, std::pair<std::string, std::string>> flags_;
    std::map<std::string, std::string> departments_, occupations_;  // CODE rows "DEP", "OCU"

    std::vector<Employee> employees_;  // in the report's order
    size_t unread_ = 0;                // the first employee whose rows are not read yet
    std::deque<Line> lines_;           // from the row before the current one to the last read
    size_t pos_ = 0;                   // the current row in lines_
    bool letGo_ = false;               // rows have been let go: a new pass reads them again
    size_t read_ = 0;
    std::unique_ptr<report::Pipeline> pipeline_;
};

}  // namespace printing
