/*
 * Runs one benefit import through a single Importer. Run reads the whole file, loads the listed
 * employees and those who already have a record, and checks every line of a listed employee before
 * anything is written. Any problem found then goes to Refuse, which zeroes the write counters and
 * lists the problems. Otherwise Write opens one transaction and the IRDX8A table, loads the
 * benefit rates, and hands each listed line to WriteLine or WriteSheetRow. Problems raised while
 * writing skip the commit and also end in Refuse; a stop from the reporter gives a Stopped
 * outcome, any exception a Failed one, and only a clean run reaches Finish.
 */
#include "shell/benefit_import.h"

#include <exception>
#include <map>
#include <optional>
#include <set>

#include "platform/db/connection.h"
#include "platform/db/error.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/sheet/sheet_reader.h"
#include "shell/benefit_import_file.h"
#include "shell/emp_record.h"
#include "shell/signin_state.h"
#include "shell/sql_helpers.h"
#include "shell/text_helpers.h"

namespace shell {

namespace {

using core::Currency;
using core::Date;
using db::Value;

// At most this many refused lines are listed in the final message; the rest are counted.
constexpr size_t kListedProblems = 20;

// The address an employee's record is filled from when a residence is given without an address of
// its own.
struct Listed {
    std::string addr1, addr2, addr3, postal;
};

// The user's employees the record form lists: his selection, less those last
// paid before the basis year.
std::map<std::string, Listed> ListedEmployees(db::Connection& conn, const TSignInState& state)
{
    std::map<std::string, Listed> out;
    db::Query q(conn);
    ApplyTablePassword(q);
    SetUserEmployeeSql(q,
                       "EMPLOYEE.EMP_NO,EMPLOYEE.ADDR1,EMPLOYEE.ADDR2,EMPLOYEE.ADDR3,EMPLOYEE.POSTAL_CODE,"
                       "EMPLOYEE.LAST_PAYMENT_DATE",
                       state);
    for (q.Open(); !q.Eof(); q.Next()) {
        const Date paid = q.Fields(5).AsDate();
        // A last payment date that is null or serial 0 counts as never paid and keeps the
        // employee; only a real date before the basis year start drops him.
        if (!paid.isNull() && paid.serial() != 0 && paid < state.BasisYearStart) continue;
        // Keyed by employee number, so a number returned twice keeps the address of its last row.
        out[q.Fields(0).AsString()] = {q.Fields(1).AsString(), q.Fields(2).AsString(), q.Fields(3).AsString(),
                                       q.Fields(4).AsString()};
    }
    return out;
}

// Writes one converted value into the field it names. An empty value clears the field rather than
// writing zero, so a blank column in the file blanks what the record held. Otherwise the setter
// matching the value's kind is used.
void Put(db::Dataset& row, const BenefitValue& v)
{
    db::Field& f = row.FieldByName(v.field);
    if (v.empty) {
        f.Clear();
        return;
    }
    switch (v.kind) {
    case BenefitValueKind::Money: f.SetAsCurrency(v.money); break;
    case BenefitValueKind::Integer: f.SetAsInteger(v.integer); break;
    case BenefitValueKind::Number: f.SetAsFloat(v.number); break;
    case BenefitValueKind::Date: f.SetAsDate(v.date); break;
    case BenefitValueKind::Text: f.SetAsString(v.text); break;
    }
}

// A date counts as set only when it is neither null nor serial 0, the same test ListedEmployees
// applies to the last payment date.
bool DateSet(Date d) { return !d.isNull() && d.serial() != 0; }

// The name the messages use for the import; Short is what the function returns after the switch.
std::string KindName(BenefitImportKind k)
{
    switch (k) {
    case BenefitImportKind::Detailed: return "Benefit In Kind -2 [Detailed]";
    case BenefitImportKind::Sheet: return "Fitting & Furniture";
    case BenefitImportKind::Short: break;
    }
    return "Benefit In Kind -1";
}

class Importer {
public:
    // daysInYear_ is worked once from the basis year number and serves every day check and line
    // total. row_ is found by FindKey on the PRIMARY index, so the index is set here, before any
    // Locate.
    Importer(db::Connection& conn, const TSignInState& state, BenefitImportOptions options, run::Reporter& reporter)
        : conn_(conn), state_(state), options_(std::move(options)), r_(reporter), warned_(reporter),
          daysInYear_(DaysInYearOf(state.BasisYearNo)), row_(conn, "IRDX8A")
    {
        out_.employer = RunEmployer(state);
        out_.selection = RunSelection(state);
        out_.file = options_.fileName;
        row_.SetIndexName("PRIMARY");
        ApplyTablePassword(row_);
    }

    // The order matters: listed_ must be loaded before Check, which only looks at lines of listed
    // employees, and withRecord_ before Write, so EnsureRecord knows which records to make. When
    // Write returns false, the outcome already holds the Stopped result.
    BenefitImportOutcome Run()
    {
        try {
            Read();
            listed_ = ListedEmployees(conn_, state_);
            withRecord_ = EmployeesWithRecord(conn_, state_);
            Check();
            if (!out_.problems.empty()) return Refuse();
            if (!Write()) return out_;
            // Problems gathered while writing, such as a day count the record refuses, also refuse
            // the whole import; in that case Write made no commit.
            if (!out_.problems.empty()) return Refuse();
        } catch (const std::exception& e) {
            // Any exception lands here, including a db::Error from Locate or Sharing outside
            // WriteLine's own catch. The counters are zeroed and the outcome becomes Failed with
            // the exception's text.
            Clear();
            out_.result = run::Result::Failed;
            out_.message = "The " + KindName(options_.kind) + " import of " + out_.file + " failed and wrote nothing: " +
                           e.what();
            out_.message += warned_.Repeated();
            r_.Error(out_.message);
            return out_;
        }
        Finish();
        return out_;
    }

private:
    void Read()
    {
        if (options_.kind == BenefitImportKind::Sheet) {
            // Four columns, from row 2 down to the first empty column A: nothing
            // past that is read, whatever the sheet holds.
            sheetRows_ = ParseBenefitSheet(sheet::ReadFirstSheet(options_.fileName, sheet::Bounds{4, 2}));
            out_.lines = sheetRows_.size();
            return;
        }
        // Both comma files are read whole and parsed in one go; the line count covers every
        // non-blank line, listed or not.
        const std::string text = ReadBenefitFileText(options_.fileName);
        file_ = options_.kind == BenefitImportKind::Short ? ParseShortBenefitText(text) : ParseDetailBenefitText(text);
        out_.lines = file_.lines.size();
    }

    bool IsListed(const std::string& emp) const { return listed_.count(emp) > 0; }

    // Lines of listed employees must convert; a day count must fit the year.
    void Check()
    {
        // Problems on lines of unlisted employees are dropped here; Write only counts those lines
        // as notListed.
        for (const BenefitLine& l : file_.lines) {
            if (!IsListed(l.empNo)) continue;
            for (const std::string& p : l.problems) out_.problems.push_back(p);
            for (const BenefitValue& v : l.values)
                if (std::string_view(v.field) == "NO_OF_DAY" && !v.empty) DayProblem(l.lineNo, v.money);
            if (l.extraColumns) {
                ++out_.extraColumns;
                // Told once for the line, not once for each character past the last column.
                r_.Notice("columns", run::Severity::Warning, "Employee#" + l.Column(1) + " Exceeds Max Columns!");
            }
        }
        for (const SheetBenefitRow& s : sheetRows_) {
            if (!IsListed(s.empNo)) continue;
            for (const std::string& p : s.problems) out_.problems.push_back(p);
            // A sheet row that already failed conversion skips the day check, so it is reported
            // once, not twice.
            if (s.problems.empty()) DayProblem(s.row, s.day, "row ");
        }
    }

    // CheckNumberOfDays signals a day count that does not fit the year by throwing db::Error; it
    // becomes a problem naming the line, or the row for a sheet (e.g. "row 7: ...").
    void DayProblem(int lineNo, Currency days, const char* what = "line ")
    {
        try {
            CheckNumberOfDays(days, daysInYear_);
        } catch (const db::Error& e) {
            out_.problems.push_back(what + std::to_string(lineNo) + ": " + e.what());
        }
    }

    // Lists at most kListedProblems problems. With 25 problems the message says 25 line(s), shows
    // the first 20, then adds "... and 5 more".
    BenefitImportOutcome Refuse()
    {
        Clear();
        out_.result = run::Result::Refused;
        std::string list;
        for (size_t i = 0; i < out_.problems.size() && i < kListedProblems; ++i) list += "\n" + out_.problems[i];
        if (out_.problems.size() > kListedProblems)
            list += "\n... and " + std::to_string(out_.problems.size() - kListedProblems) + " more";
        out_.message = "The " + KindName(options_.kind) + " import of " + out_.file + " wrote nothing: " +
                       std::to_string(out_.problems.size()) + " line(s) are not right." + list;
        out_.message += warned_.Repeated();
        r_.Error(out_.message);
        return out_;
    }

    // Zeroes only what was written or made; lines, notListed and extraColumns still describe what
    // was read.
    void Clear() { out_.employees = out_.recordsMade = out_.linesUpdated = out_.noSuchLine = 0; }

    // Returns false when the user stopped it (the outcome says so).
    bool Write()
    {
        // One index walks either the sheet rows or the file lines, whichever the kind read, so
        // progress steps once for every line, listed or not.
        const size_t count = options_.kind == BenefitImportKind::Sheet ? sheetRows_.size() : file_.lines.size();
        run::ProgressScope progress(r_, static_cast<int>(count), kBenefitImportProgress);
        db::TransactionScope tx(conn_);
        row_.Open();
        rates_.clear();
        {
            db::Query q(conn_);
            // Rates are loaded fresh inside the transaction. emplace keeps the first row for each
            // code, so with this ORDER BY the rate of the lowest ID wins for a code listed twice.
            q.SetSql("SELECT CODE, RATE FROM IR8ATBL ORDER BY CODE, ID");
            for (q.Open(); !q.Eof(); q.Next()) rates_.emplace(q.Fields(0).AsString(), q.Fields(1).AsCurrency());
        }
        for (size_t i = 0; i < count; ++i) {
            const std::string& emp =
                options_.kind == BenefitImportKind::Sheet ? sheetRows_[i].empNo : file_.lines[i].empNo;
            r_.ProgressMessage(kBenefitImportProgress + emp);
            if (!IsListed(emp)) {
                ++out_.notListed;
            } else if (options_.kind == BenefitImportKind::Sheet) {
                WriteSheetRow(sheetRows_[i]);
            } else {
                WriteLine(file_.lines[i]);
            }
            // The stop check follows the write, so the line in hand is finished before the
            // transaction is left without a commit.
            if (!r_.StepProgress()) {
                row_.Close();
                Clear();
                out_.result = run::Result::Stopped;
                out_.message = "The " + KindName(options_.kind) + " import of " + out_.file +
                               " was stopped: nothing was written.";
                out_.message += warned_.Repeated();
                r_.Information(out_.message);
                return false;  // rolled back
            }
        }
        row_.Close();
        // Problems recorded by WriteLine leave the transaction uncommitted; Run then refuses the
        // import.
        if (out_.problems.empty()) tx.Commit();
        return true;
    }

    // withRecord_ grows as records are made, so a second line of the same employee does not make
    // another record.
    void EnsureRecord(const std::string& emp)
    {
        if (withRecord_.count(emp)) return;
        AppendAppendix8ARow(conn_, state_, emp);
        withRecord_.insert(emp);
        ++out_.recordsMade;
    }

    // Moves row_ to the employee's original record for the basis year. A missing record throws
    // db::Error; outside WriteLine's try, that fails the whole import.
    void Locate(const std::string& emp)
    {
        if (!row_.FindKey({Value::Text(emp), Value::Text(state_.BasisYear), Value::Text(kOriginalRecord)}))
            throw db::Error("the record of employee " + emp + " is missing");
    }

    // Edits the located record in place and posts it. A db::Error between Edit and Post cancels
    // the edit and records a problem, leaving the line uncounted and its benefit lines untouched.
    void WriteLine(const BenefitLine& l)
    {
        const std::string& emp = l.empNo;
        EnsureRecord(emp);
        Locate(emp);
        row_.Edit();
        std::optional<Currency> spread;  // the days the benefit lines take
        try {
            if (options_.kind == BenefitImportKind::Short) {
                // Short file: a value in column 2, the residence value, means a residence for the
                // whole basis year. The address comes from the employee, NO_OF_DAY becomes the
                // days in the year, and those days also go to the benefit lines.
                if (!TrimBothStr(l.Column(2)).empty()) {
                    const Listed& e = listed_.at(emp);
                    row_.FieldByName("ADDR1").SetAsString(e.addr1);
                    row_.FieldByName("ADDR2").SetAsString(e.addr2);
                    row_.FieldByName("ADDR3").SetAsString(e.addr3);
                    row_.FieldByName("POSTAL").SetAsString(e.postal);
                    row_.FieldByName("OCCP_FROM").SetAsDate(state_.BasisYearStart);
                    row_.FieldByName("OCCP_TO").SetAsDate(state_.BasisYearEnd);
                    row_.FieldByName("NO_OF_DAY").SetAsCurrency(Currency::FromWhole(daysInYear_));
                    spread = Currency::FromWhole(daysInYear_);
                } else {
                    // No residence: its address and period go; the furniture
                    // lines keep their days (they are no part of the residence).
                    for (const char* c : {"ADDR1", "ADDR2", "ADDR3", "POSTAL", "OCCP_FROM", "OCCP_TO", "NO_OF_DAY"})
                        row_.FieldByName(c).Clear();
                }
                // Every short column is written after that, empty ones clearing their fields,
                // TOTAL_BENEFIT included.
                for (const BenefitValue& v : l.values) Put(row_, v);
            } else {
                Put(row_, l.values.front());  // RESIDENCE_VALUE
                // The file's address (columns 3 to 6) wins. Without one, the employee's address is
                // copied only when the record's residence value, as just written, is not zero.
                if (l.address) {
                    for (const BenefitValue& v : *l.address) Put(row_, v);
                } else if (!row_.FieldByName("RESIDENCE_VALUE").AsCurrency().isZero()) {
                    const Listed& e = listed_.at(emp);
                    row_.FieldByName("ADDR1").SetAsString(e.addr1);
                    row_.FieldByName("ADDR2").SetAsString(e.addr2);
                    row_.FieldByName("ADDR3").SetAsString(e.addr3);
                    row_.FieldByName("POSTAL").SetAsString(e.postal);
                }
                if (l.occupiedFrom) row_.FieldByName("OCCP_FROM").SetAsDate(*l.occupiedFrom);
                if (l.occupiedTo) row_.FieldByName("OCCP_TO").SetAsDate(*l.occupiedTo);
                // A date not given keeps the record's old one, so the day count is worked from the
                // merged period, and only when both ends are set. A count too large for the year
                // throws, and the catch below turns it into a problem.
                if (l.occupiedFrom || l.occupiedTo) {
                    const Date from = row_.FieldByName("OCCP_FROM").AsDate(), to = row_.FieldByName("OCCP_TO").AsDate();
                    if (DateSet(from) && DateSet(to)) {
                        const auto days = OccupationDays(from, to);
                        CheckNumberOfDays(Currency::FromWhole(*days), daysInYear_);
                        row_.FieldByName("NO_OF_DAY").SetAsCurrency(Currency::FromWhole(*days));
                        // A zero-day period leaves the days of the benefit lines as they were.
                        if (*days > 0) spread = Currency::FromWhole(*days);
                    }
                }
                // Put runs for NO_OF_DAY after the period's count, so a day count given in the
                // file also overwrites the field.
                for (size_t i = 1; i < l.values.size(); ++i) {
                    Put(row_, l.values[i]);
                    // The file's day count, once given, is the lines' too; an
                    // empty one leaves the lines as they were.
                    if (std::string_view(l.values[i].field) == "NO_OF_DAY" && !l.values[i].empty &&
                        !l.values[i].money.isZero())
                        spread = l.values[i].money;
                }
                // TOTAL_BENEFIT is cleared before the record's checks run; their warnings are told
                // to the user but do not refuse the line.
                row_.FieldByName("TOTAL_BENEFIT").Clear();
                for (const std::string& w : CheckAppendix8ARow(row_, emp, state_))
                    r_.Notice("checks", run::Severity::Warning, w);
            }
            row_.Post();
        } catch (const db::Error& e) {
            row_.Cancel();
            out_.problems.push_back("line " + std::to_string(l.lineNo) + ": " + e.what());
            return;
        }
        // The benefit lines get new days only when some day count applied. Sharing moves row_ back
        // to the record after Post to read the share count. SeedBenefitLines runs for every line
        // written.
        if (spread) PostBenefitLines(conn_, state_, emp, Sharing(emp), spread);
        SeedBenefitLines(conn_, state_, emp);
        ++out_.employees;
    }

    // Locates again first, because callers reach this after a Post or before row_ is on the
    // employee's record.
    int64_t Sharing(const std::string& emp)
    {
        Locate(emp);
        return row_.FieldByName("NO_OF_EMP_SHARE").AsInteger();
    }

    // Updates one existing benefit line of the employee's original record, matched by code. The
    // record is made first if it is missing, even when the code then matches no line.
    void WriteSheetRow(const SheetBenefitRow& s)
    {
        EnsureRecord(s.empNo);
        const int64_t sharing = Sharing(s.empNo);
        db::Query q(conn_);
        ApplyTablePassword(q);
        q.SetSql("SELECT ID FROM IR8AREC WHERE EMPCODE = :EMP AND \"YEAR\" = :YEAR AND REC_ID = :REC AND CODE = :CODE");
        q.ParamByName("EMP").SetAsString(s.empNo);
        q.ParamByName("YEAR").SetAsString(state_.BasisYear);
        q.ParamByName("REC").SetAsString(kOriginalRecord);
        q.ParamByName("CODE").SetAsString(s.code);
        q.Open();
        if (q.Eof()) {
            ++out_.noSuchLine;  // a code the employee has no line for is passed over
            return;
        }
        const int64_t id = q.Fields(0).AsInteger();
        q.Close();
        const auto rate = rates_.find(s.code);
        // A code missing from IR8ATBL uses a default Currency as its rate. BenefitLineTotal works
        // the total from the rate, the units, the days, the days in the year and the share count.
        const Currency total = BenefitLineTotal(rate == rates_.end() ? Currency() : rate->second, s.unit, s.day,
                                                daysInYear_, sharing);
        conn_.Execute("UPDATE IR8AREC SET UNIT = :UNIT, \"DAY\" = :DAY, TOTAL = :TOTAL WHERE ID = :ID",
                      {{"UNIT", Value::Money(s.unit)}, {"DAY", Value::Money(s.day)}, {"TOTAL", Value::Money(total)},
                       {"ID", Value::Int(id)}});
        // Each updated line counts once in linesUpdated and once in employees, so employees counts
        // rows, not distinct people.
        ++out_.linesUpdated;
        ++out_.employees;
    }

    void Finish()
    {
        r_.ShowHeld();
        // The selection already reads "the employees of query ..." or "all employees ...".
        const std::string scope = " for " + out_.selection + " of " + out_.employer;
        // With 1 the text reads "1 line of an employee not in your list"; with 3, "3 lines of
        // employees not in your list".
        const std::string notListed = std::to_string(out_.notListed) +
                                      (out_.notListed == 1 ? " line of an employee" : " lines of employees") +
                                      " not in your list";
        if (options_.kind == BenefitImportKind::Sheet) {
            out_.message = kSheetTotal + std::to_string(out_.linesUpdated) + "\n" + out_.file + scope + ": " +
                           std::to_string(out_.lines) + " row(s) read, " + std::to_string(out_.noSuchLine) +
                           " with a code the employee has no line for, " + notListed + "; " + std::to_string(out_.recordsMade) + " record(s) made.";
        } else {
            out_.message = KindName(options_.kind) + " import of " + out_.file + scope + ": " +
                           std::to_string(out_.lines) + " line(s) read, " + std::to_string(out_.employees) +
                           " written (" + std::to_string(out_.recordsMade) + " record(s) made), " +
                           notListed;
            if (out_.extraColumns)
                out_.message += ", " + std::to_string(out_.extraColumns) + " with more than 58 columns (the rest ignored)";
            out_.message += ".";
        }
        // Every outcome ends with warned_.Repeated(), so what was warned during the run comes back
        // in the final message.
        out_.message += warned_.Repeated();
        r_.Information(out_.message);
    }

    db::Connection& conn_;
    const TSignInState& state_;
    BenefitImportOptions options_;
    run::Reporter& r_;
    const run::RunWarnings warned_;  // what the final message repeats
    int daysInYear_;
    // The IRDX8A table, open only while Write runs.
    db::Table row_;
    BenefitImportOutcome out_;
    BenefitFile file_;
    std::vector<SheetBenefitRow> sheetRows_;
    // Employees the import may write, each with the address used to fill his record.
    std::map<std::string, Listed> listed_;
    // Employees already holding a record, grown by EnsureRecord as records are made.
    std::set<std::string> withRecord_;
    // The rate of each benefit code, from IR8ATBL.
    std::map<std::string, Currency> rates_;
};

}  // namespace

// Each call builds a fresh Importer, so no state carries from one import to the next.
BenefitImportOutcome ImportBenefits(db::Connection& conn, const TSignInState& state, BenefitImportOptions options,
                                    run::Reporter& reporter)
{
    return Importer(conn, state, std::move(options), reporter).Run();
}

}  // namespace shell
