// The sign-in state every part of the program reads: the basis year, the
// signed-in user and his employee filters, the active company and selection,
// and the report printer. It lives in the session (shell/session.h); forms
// and runs take a TSignInState&.
#pragma once

#include <string>

#include "platform/core/date.h"

namespace shell {

struct Point {
    int x = 0;
    int y = 0;
};

// The tooltip of a command a view-only user may not use.
inline constexpr const char* kViewOnlyTip = "Your user ID may view the data only: this changes data all users share.";

struct TSignInState {
    std::string BasisYear = "2013";       // switched to the next year by the CPF recalculation, then restored
    int BasisYearNo = 2013;
    std::string AssessmentYear = "2014";
    core::Date BasisYearStart = core::Date::FromYmd(2013, 1, 1);
    core::Date BasisYearEnd = core::Date::FromYmd(2013, 12, 31);
    std::string LoginUserId;
    std::string UserFilterSql;      // " and (...)" from the user's fixed filter, or empty
    std::string QueryFilterSql;     // " and (...)" of the current selection, a single blank, or empty
    std::string UserExclusionSql;   // "and NOT (...)" or empty; applied when HideWageMode is "Q"
    std::string HideWageMode;       // "T", "Q", or anything else (built-in users: "N")
    std::string ViewDataFlag;       // "T": the user may view the data only
    // A view-only user changes no data that all users share.
    bool ViewOnly() const { return ViewDataFlag == "T"; }
    int ReportPrinterIndex = -1;    // -1 = the default printer
    std::string ActiveCompanyCode;
    std::string ActiveCompanyName;
    // The company chosen on the company list (the database connected); the
    // employer of every file and report while no sub-company is chosen.
    std::string CompanyCode;
    bool MultiCompany = false;
    std::string SubCompanyCode;     // empty = the whole database
    std::string ActiveQueryCode;
    std::string ActiveQueryDesc;
    std::string PayHistoryReportId;
    core::Date PrintDate;
    Point PopupOrigin;
    std::string MailPeriodText;     // never set; the mail-out shows it after "Period: "
    // Presses of Login since the program started or the last sign-in, from 1:
    // the fourth ends the dialog, and a new dialog does not start afresh.
    int LoginAttempts = 1;
};

// For the final message of a run: the employer ("NAME (CODE)") and whose
// employees it covered ("all employees of user U1", "the employees of query
// Q1 \"Managers\" of user U1").
std::string RunEmployer(const TSignInState& s);
std::string RunSelection(const TSignInState& s);

}  // namespace shell
