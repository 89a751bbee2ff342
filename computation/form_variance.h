// The "CPF Adjustment Listing": per employee of the signed-in user, the
// year's CPF wages against the annual ceiling and the excess or short CPF on
// the additional wages, as TDataModule2 works them out. The form only carries
// the report; it is never shown itself.
#pragma once

#include <QString>

#include <string>

#include "platform/core/currency.h"
#include "platform/run/reporter.h"
#include "platform/report/report.h"

class QWidget;

namespace db {
class Connection;
}
namespace shell {
struct TSignInState;
}

namespace computation {

class TDataModule2;

class TFormVariance {
public:
    // The report over the module's wwQuery1 (one line per employee, EMP_NO
    // order); companyName heads every page.
    TFormVariance(TDataModule2& dm, std::string companyName);
    TFormVariance(const TFormVariance&) = delete;
    TFormVariance& operator=(const TFormVariance&) = delete;

    report::Report ppReport1;

    // Whether an employee's line is listed: CPF wages of at least 85,000 (the
    // 2013 annual ceiling, fixed here whatever the year's ceiling), or any
    // excess or short CPF.
    static bool ListsEmployee(core::Currency cpfWages, core::Currency empeeVariance, core::Currency emperVariance);

    // ---- Handlers of the report, reading wwQuery1's current row -----------------
    QString ppLabel7GetText() const;  // the company name
    QString ppDBText4GetText();       // CPF wages: OW + bonus + AW
    QString ppDBText11GetText();      // additional wages: AW + bonus
    QString ppDBText12GetText();      // actual additional wages: AW paid + bonus
    QString ppDBText8GetText();       // CPF contributed by employer and employee
    QString ppDBText9GetText();       // CPF the ceiling approves: contributed less the variances
    QString ppDBText7GetText();       // total variance
    bool ppRegion1Print();
    void ppReport1PreviewFormCreate(report::PreviewWindow& preview);

    // The contributed CPF of the line being printed, shared by the two CPF-fund columns.
    core::Currency ContributedCpf;

private:
    core::Currency Field(const char* name) const;
    core::Currency Contributed() const;
    void Design();

    TDataModule2& dm_;
    std::string companyName_;
    report::DatasetPipeline pipeline_;
};

struct ExcessCpfListingOptions {
    std::string companyName;  // heads every page
};

struct ExcessCpfListingOutcome {
    run::Result result = run::Result::Failed;
    int employees = 0;  // of the user with CPF records in the year
    int listed = 0;     // at or above the annual ceiling, or with excess or short CPF
};

// The main menu's "CPF Excess/Short": works the figures out for the user's
// employees (one progress step each; the user may stop it, and then nothing
// is previewed) and previews the listing. Errors pass to the caller.
ExcessCpfListingOutcome RunExcessCpfReport(db::Connection& conn, const shell::TSignInState& state,
                                           const ExcessCpfListingOptions& options, run::Reporter& reporter,
                                           QWidget* parent = nullptr);

}  // namespace computation
