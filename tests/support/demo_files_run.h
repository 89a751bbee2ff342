// The demo company as PAYROLL1 sees it, with the fixes a user makes before the
// files go, and its Income Tax Format files written from the run's own build
// of the work rows: what each year-end form of the demo is checked against;
// and how a printed amount reads.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/db/connection.h"
#include "platform/run/reporter.h"
#include "shell/service_rows.h"
#include "shell/signin_state.h"
#include "submission/income_tax_run.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/demo_company.h"
#include "platform/ui/dialogs.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/signin_fixture.h"

namespace testing_demo {

struct DemoFilesRun {
    int app = (testing_ui::App(), 0);
    testing_db::TempDb dir;
    db::Connection conn;
    ui::ScriptedDialogs boxes;
    ui::ScopedDialogs installed{boxes};
    shell::TSignInState state;
    submission::IncomeTaxFormatOptions files;
    testing_run::RecordingReporter reporter;

    DemoFilesRun()
    {
        CopyCompany(dir.path() + "/DEMO");
        testing_db::Connect(conn, dir.path() + "/DEMO", false);
        state.LoginUserId = "PAYROLL1";
        state.ActiveCompanyCode = "DEMO";
        state.HideWageMode = "N";
        shell::RebuildUserServiceTable(conn, state.LoginUserId, state.BasisYearNo);
        // What the user fixes before the files go (as the file tests do).
        conn.ExecuteScript(
            "update CODE set N1CLAIM = '332' where CATEGORY = 'NAT' and CODE = 'BD';"
            "update CODE set N1CLAIM = '309' where CATEGORY = 'NAT' and CODE = 'MM';"
            "update EMPLOYEE set INCOME_TAX_AC_NO = 'G' || substr(EMP_NO, 2) || '000X' "
            "where NEW_IC is null and INCOME_TAX_AC_NO is null;"
            "update EMPLOYEE set POSTAL_CODE = 'IG1 4PX' where POSTAL_CODE is null");
        const std::string out = dir.folder() + "/out";
        std::filesystem::create_directories(out);
        files.ir8aFile = out + "/IR8A.TXT";
        files.ir8sFile = out + "/IR8S.TXT";
        files.appendix8aFile = out + "/APP8A.TXT";
        files.supplementFile = out + "/SUPP.TXT";
        files.appendix8bBase = out + "/APP8B.TXT";
    }

    // Writes the files and builds the work rows the forms then read.
    run::Result WriteFiles()
    {
        submission::IncomeTaxFormatRun run(conn, state, files, reporter);
        return run.GenerateTextFiles().outcome;
    }
};

// A printed amount in cents ("1,234.50", "-12.5"); an empty cell and "NA"
// are nothing.
inline long long PrintedCents(const QString& printed)
{
    QString t = printed.trimmed();
    if (t.isEmpty() || t == "NA") return 0;
    t.remove(',');
    const bool negative = t.startsWith('-');
    if (negative) t.remove(0, 1);
    const QStringList parts = t.split('.');
    long long cents = parts[0].toLongLong() * 100;
    if (parts.size() > 1) cents += parts[1].left(2).leftJustified(2, '0').toLongLong();
    return negative ? -cents : cents;
}

}  // namespace testing_demo
