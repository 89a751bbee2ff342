// A small company for the Income Tax Format writer's tests: five employees of
// user "U1" chosen to hit the rules (NRIC, FIN, work permit, passport only; a
// negative bonus; a leaver hired before 1969; one with only a supplementary
// "L" row), with their IR8A work rows written directly, so the files do not
// depend on the build's figures.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../platform/test_db.h"
#include "platform/core/currency.h"
#include "platform/db/connection.h"
#include "platform/db/value.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/run_reporter.h"
#include "shell/signin_state.h"
#include "submission/error_log.h"
#include "submission/income_tax_run.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/scripted_dialogs.h"

namespace itf_test {

inline constexpr const char* kUser = "U1";
// The headers' date in every golden file.
inline const core::Date kRunDay = core::Date::FromYmd(2014, 2, 20);

using Col = std::pair<const char*, db::Value>;
db::Value T(std::string_view s);
db::Value M(const char* amount);  // money "1234.56"
db::Value D(int y, int m, int d);
void Insert(db::Connection& c, const std::string& table, std::initializer_list<Col> cols);

// The employer, codes, employees, work rows and additional records.
void WriteCompany(db::Connection& c);
shell::TSignInState State();

// A build step that leaves the fixture's work rows as they are.
submission::IncomeTaxFormatRun::BuildStep KeepWorkRows();

// A work row of the user; money columns not named are zero.
void AddWorkRow(db::Connection& c, const std::string& emp, const char* type, std::initializer_list<Col> amounts);

struct RunResult {
    run::Result outcome;
    submission::IncomeTaxCountTexts counts;
    std::string message;                        // the run's final message
    std::vector<submission::FileCount> files;  // each file written
    std::vector<std::string> written;          // left on disk
    std::string finalText;
    std::vector<std::string> log;  // the error listing
    bool errorLogged = false;      // the run's GenErrorLogged at its end
};

class ItfFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Every file in the test's output folder.
    submission::IncomeTaxFormatOptions Options() const;
    // One run with the work rows as they are (no build), or with the real
    // build; through the view when one is given (made on the fixture's
    // reporter, it records the progress and can press Cancel at a step).
    RunResult Run(const submission::IncomeTaxFormatOptions& options, testing_run::RecordingReporter* view = nullptr,
                  bool realBuild = false);

    // Set on each run the fixture makes, before it starts (none: the run as the program makes it).
    std::function<void(submission::IncomeTaxFormatRun&)> configure;

    std::string Out(const std::string& name) const { return out + "/" + name; }
    void Exec(const std::string& sql) { conn.Execute(sql); }
    // The files left in the output folder, sorted.
    std::vector<std::string> FilesLeft() const;

    testing_db::TempDb dir;
    std::string out;
    db::Connection conn;
    shell::TSignInState state;
    ui::ScriptedDialogs boxes;
    std::optional<ui::ScopedDialogs> installed;
    ui::QtReporter reporter{nullptr};  // boxes to the scripted responder, progress without a window
};

std::string ReadFile(const std::string& path);
// A golden file beside the tests (golden/itf/<name>). With ITF_UPDATE_GOLDEN
// set, `actual` is written there first: how the files were made, before each
// field was checked by hand.
std::string Golden(const std::string& name, const std::string& actual);
std::string ReadGolden(const std::string& name);
// The lines of a record file without their CR LF; fails the test on a line
// that does not end in CR LF.
std::vector<std::string> Records(const std::string& bytes);
// An amount field read back: its digits, the sign overpunched on the last one,
// with `decimals` places.
core::Currency ParseAmount(const std::string& field, int decimals);
// An Appendix 8B file read back (its records): the trailer's count is the number
// of details and each of its 26 totals the sum of that total over the details.
void ExpectAppendix8BTrailerSumsDetails(const std::vector<std::string>& recs);

}  // namespace itf_test
