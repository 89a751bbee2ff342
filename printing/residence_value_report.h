// The "Residence Value Report": the IR8A build's diagnostic trail (the
// legend and, for each employee whose employer pays rent, the worked
// residence value and totals) of the signed-in user, line by line in the
// order the build wrote them.
//
// The print dialog owns one and runs it from its "Residence Value Report"
// button through RunResidenceValueReport.
#pragma once

#include <optional>

#include "computation/data_module3.h"
#include "platform/db/query.h"
#include "platform/report/report.h"

class QWidget;

namespace db {
class Connection;
}
namespace shell {
struct TSignInState;
}

namespace printing {

class ResidenceValueReport {
public:
    ResidenceValueReport(db::Connection& conn, const shell::TSignInState& state);
    ResidenceValueReport(const ResidenceValueReport&) = delete;
    ResidenceValueReport& operator=(const ResidenceValueReport&) = delete;

    // The user's diagnostic lines by SEQID; read afresh for every report, so a
    // second report after another build shows that build's lines.
    db::Query wwTableIRASDiagnostic;
    report::Report ppReport1;

    // Reads the user's lines and previews them.
    void Print(QWidget* parent = nullptr);

private:
    const shell::TSignInState& state_;
    report::DatasetPipeline pipeline_;
};

// The build options the print dialog hands over for this report.
struct ResidenceRunOptions {
    bool ExcludeIR21 = true;
    bool AutoResidence = false;
    bool NoFundRounding = false;
    bool ZeroSubmission = false;
    bool RoundDownDollar = true;
    std::optional<computation::EmployeeRange> DialogRange;
};

// Builds the user's IR8A work rows (which rewrites his diagnostic trail) and,
// when the build completed, previews the report. A stopped or failed build
// prints nothing: its trail is not the build's. Returns the build's outcome.
computation::BuildOutcome RunResidenceValueReport(db::Connection& conn, shell::TSignInState& state,
                                                  const ResidenceRunOptions& options, ResidenceValueReport& report,
                                                  run::Reporter& reporter, QWidget* parent = nullptr);

}  // namespace printing
