// Voluntary CPF: the monthly rates of an employee (EMPVOL) seeded from his
// standing rates for the basis year and the next, and the "CPF Voluntary
// Report" of the wages, statutory CPF and voluntary contributions that the
// year-to-date records hold per employee and month.
#pragma once

#include <QString>

#include <string>

#include "platform/core/currency.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/report/report.h"
#include "platform/run/reporter.h"

class QWidget;

namespace shell {
struct TSignInState;
}

namespace computation {

// The months the set-up keeps: January of the basis year to December of the next.
std::string VoluntaryRangeStart(const shell::TSignInState& state);
std::string VoluntaryRangeEnd(const shell::TSignInState& state);

struct SeedVoluntaryOutcome {
    run::Result result = run::Result::Completed;  // Refused: not one of the user's employees
    int written = 0;  // months added; months he had are left as they are
};

// "Add": one EMPVOL row per missing month of the range with the employee's
// standing rates (EE_VOLNTRY_FUND, ER_VOLNTRY_FUND), in one transaction that
// looks again at what is there, so two users adding at once add each month once.
SeedVoluntaryOutcome SeedVoluntaryRows(db::Connection& conn, const shell::TSignInState& state, std::string_view empNo);

// "Delete": every EMPVOL row of the employee in the range; the count removed.
int DeleteVoluntaryRows(db::Connection& conn, const shell::TSignInState& state, std::string_view empNo);

// ---- The report ------------------------------------------------------------------

constexpr const char* kVoluntaryDetail = "DETAIL";

struct VoluntaryReportOptions {
    std::string empNo1, empNo2;          // the range, in text order
    std::string period = kVoluntaryDetail;  // "DETAIL" for the year, or one month "YYYYMM"
    bool onlyVoluntary = true;           // leave out months without a voluntary contribution
    std::string companyName;             // REPORT
    std::string queryLabel;              // ppLabelQuery: "Query : " + the active query's code
};

// The report over its query: one group per employee with a line per month.
class TVoluntaryReport {
public:
    TVoluntaryReport(db::Connection& conn, const shell::TSignInState& state, VoluntaryReportOptions options);
    TVoluntaryReport(const TVoluntaryReport&) = delete;
    TVoluntaryReport& operator=(const TVoluntaryReport&) = delete;

    // The statement of the options, opened (filtered when onlyVoluntary).
    db::Query wwQuery1;
    db::Table TableEmpVol;  // EMPVOL by EMP_NO;PERIOD: the month's rates
    report::Report ppReport1;

    bool YearReport() const { return options_.period == kVoluntaryDetail; }
    QString ppLabelTitleGetText() const;
    QString ppLabel1GetText();  // EE_VOL of the month, "0.00%"
    QString ppLabel2GetText();  // ER_VOL of the month, "0.00%"
    QString ppDBText18GetText();  // the actual fund class: CATEGORY, else FUND_LEVY
    bool wwQuery1FilterRecord(db::Dataset& row);

private:
    void BuildQuery();
    void Design();
    QString RateOfMonth(const char* field);

    const shell::TSignInState& state_;
    VoluntaryReportOptions options_;
    report::DatasetPipeline pipeline_;
};

struct VoluntaryReportOutcome {
    run::Result result = run::Result::Completed;  // Refused: the range is the wrong way round
    int employees = 0;
    int lines = 0;
};

// "&Preview": refuses a range in the wrong order with "Invalid Employee code
// Range !", else previews the report (to the device the report names).
VoluntaryReportOutcome RunVoluntaryReport(db::Connection& conn, const shell::TSignInState& state,
                                          const VoluntaryReportOptions& options, run::Reporter& reporter,
                                          QWidget* parent = nullptr);

}  // namespace computation
