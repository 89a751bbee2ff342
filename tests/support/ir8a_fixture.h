// A small company for the IR8A build's tests: thirteen employees of user "U1"
// with one 2013 payroll year (and the first months of 2014) whose figures are
// worked out by hand. Later tests add their own rows on top.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "../platform/test_db.h"
#include "platform/core/currency.h"
#include "platform/db/connection.h"
#include "platform/db/value.h"
#include "computation/data_module3.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/run_reporter.h"
#include "shell/signin_state.h"
#include "tests/support/scripted_dialogs.h"

namespace ir8a_test {

inline constexpr const char* kUser = "U1";

// Appends one row through the dataset layer, so values are stored as the program stores them.
void AddRow(db::Connection& c, const std::string& table, const std::vector<std::pair<std::string, db::Value>>& values);

db::Value Txt(const std::string& s);
db::Value Num(int64_t n);
db::Value Money(const char* amount);  // "1234.56"
db::Value Day(int y, int m, int d);

// The fixture's payroll year as the build reads it: 2013, OT from January.
inline computation::PayrollPeriods Year2013()
{
    computation::PayrollPeriods p;
    p.basisYear = 2013;
    p.firstPeriod = p.otStartPeriod = "201301";
    p.lastPeriod = "201312";
    return p;
}

// Writes the fixture into a company database whose tables exist.
void WriteFixture(db::Connection& c);

// The sign-in state of "U1" on the fixture: basis year 2013, no filters.
shell::TSignInState FixtureState();

// One pay header with its YTD record, as the fixture writes them (CPF given as
// positive amounts; the employee share is stored negative).
void AddPayMonth(db::Connection& c, const std::string& emp, const std::string& period, const char* basic,
                 const char* cpfEe, const char* cpfEr, const char* ow, const char* aw, const char* cycle = "E");

// A temporary company with the fixture, a sign-in state and scripted message boxes.
class Ir8aFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Values of a work row by column: amounts as "1234.56", texts as they are.
    using Columns = std::vector<std::pair<std::string, std::string>>;
    // A work row of a user's IR8A build for the employee, of type "C" (the
    // current year) or "L" (the supplementary bonus), as the build leaves it.
    void AddWorkRow(const std::string& emp, const std::string& type, const Columns& amounts,
                    const Columns& texts = {}, const std::string& user = kUser);
    // No work rows and no additional records: a report's test lays out only the rows it adds.
    void ClearWorkRows();

    // A single value of a work row, read back from IR8AR (nothing when there is no such row).
    std::optional<db::Value> WorkValue(const std::string& emp, const std::string& type, const std::string& column,
                                       const std::string& user = kUser);
    core::Currency WorkMoney(const std::string& emp, const std::string& column, const std::string& type = "C");
    std::string WorkText(const std::string& emp, const std::string& column, const std::string& type = "C");
    // The employees with a work row of the type for the user, in number order.
    std::vector<std::string> WorkEmployees(const std::string& type = "C", const std::string& user = kUser);
    // The user's diagnostic trail lines in the order the report prints them.
    std::vector<std::string> Diagnostic(const std::string& user = kUser);
    // A single value of any row found by a WHERE condition.
    db::Value Scalar(const std::string& sql);
    void Exec(const std::string& sql) { conn.Execute(sql); }

    testing_db::TempDb dir;
    db::Connection conn;
    shell::TSignInState state;
    ui::ScriptedDialogs boxes;
    std::optional<ui::ScopedDialogs> installed;
    // Boxes go to the scripted responder; the progress has no window.
    ui::QtReporter reporter{nullptr};
};

}  // namespace ir8a_test
