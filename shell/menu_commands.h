// The main menu's commands that open the forms of later subsystems
// (computation, submission, printing, mail-out). The shell knows none of
// them: app/ fills this at start-up, and a command nobody filled stays
// disabled on the menu.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "shell/ir8a_adjustment.h"

class QWidget;

namespace db {
class Connection;
}

namespace shell {

struct Session;
struct TSignInState;

struct MenuCommands {
    using Command = std::function<void(Session& session, QWidget* menu)>;
    Command RecalculateCpf;   // "3.) Recalculate CPF *"
    Command MosqSetup;        // "MOSQ Setup"
    Command ExcessCpf;        // "CPF Excess/Short"
    Command IncomeTaxFormat;  // "5.) e-Submission" → "Income Tax Format"
    Command CrimsonLogicFormat;  // "5.) e-Submission" → "Crimson Logic Format"
    Command ModifyIR8S;       // "Modify IR8S "
    Command VoluntarySetup;   // "Voluntary CPF Setup" → "Singaporean"
    Command FundClassSetup;   // "Voluntary CPF Setup" → "PR"
    Command VoluntaryReport;  // "Reports" → "&Voluntary Report"
    Command BonusRecord;      // "Reports" → "Modify Bonus Record" (shown after F9)
    Command Appendix8BReport;  // "Reports" → "Appendix 8B Report"
    Command PayHistory;       // "Reports" → "&Pay History Report By Employee"
    Command EPayHistory;      // "E- IRAS (For Email / Web Report)" → "E - Pay History"
    Command MailEIras;        // "E- IRAS (For Email / Web Report)" → "Mail E - IRAS"
    // The year-end print dialog for a report kind: the items of "4.) IR8A
    // Report" and its E-IRAS submenu, "Appendix 8A" and "IR8S Report".
    std::function<void(Session& session, QWidget* menu, int reportKind)> PrintDialog;
    // Whether the dialog has the report of a kind yet (an item without stays disabled).
    std::function<bool(int reportKind)> PrintKindAvailable;
    // "&Query" of the employee record: the IR8A build for the one employee
    // alone (no merge, no adjustments), whose work rows are gone when it
    // returns; the figures of his current-year work row, nothing when the
    // build made none or failed (already told).
    std::function<std::optional<WorkFigures>(db::Connection& conn, TSignInState& state, const std::string& empNo,
                                             QWidget* parent)>
        BuildOneEmployee;
};

// The one set the main menu reads when it is made.
MenuCommands& RegisteredMenuCommands();

}  // namespace shell
