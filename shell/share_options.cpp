/*
 * Holds the Appendix 8B row work shared by the share-option screens and runs. It covers the
 * company a row is filed under, figures read from and gains written to a dataset row, making and
 * deleting a page of rows, and recalculating stored gains. RecalculateShareGains reads the year's
 * plan rows of the given employees once and computes the gains of each in memory. Only then, in
 * one transaction, does it update the rows whose stored gains differ. Each update is guarded on
 * the figures read, so a row edited meanwhile is left alone and counted.
 */
#include "shell/share_options.h"

#include <exception>
#include <map>
#include <optional>
#include <set>

#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/query.h"
#include "shell/signin_state.h"

namespace shell {

using core::Currency;
using db::Value;

namespace {

// Gives the number and then the singular word for 1 or the plural for any other count.
std::string Count(size_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The section's own gain column, or nothing for the first section.
const char* GainColumn(std::string_view section)
{
    if (section == kShareSections[1]) return "EESOP";
    if (section == kShareSections[2]) return "CSOP";
    if (section == kShareSections[3]) return "ERIS";
    return nullptr;
}

// Picks the computed gain of the row's own section; the first section and any other name give
// nothing, which compares equal to an unstored gain.
std::optional<Currency> GainOf(const ShareGains& g, std::string_view section)
{
    if (section == kShareSections[1]) return g.eesop;
    if (section == kShareSections[2]) return g.csop;
    if (section == kShareSections[3]) return g.eris;
    return std::nullopt;
}

// Money as a row keeps it; ERIS is a plain number column but holds cents all the same.
Currency MoneyOf(db::Field& f) { return f.IsNull() ? Currency() : Currency::FromDouble(f.AsFloat()); }

}  // namespace

ShareCompany ShareRowCompany(db::Connection& conn, const TSignInState& state, bool populate, bool subCompany)
{
    // Stays empty when neither query finds a row, and then an empty registration number and name
    // are written.
    ShareCompany out;
    if (populate) {
        db::Query q(conn);
        q.SetSql("SELECT CO_REG, COMPANY FROM PAYPARA1 WHERE YEAR = :YEAR");
        q.ParamByName("YEAR").SetAsString(state.BasisYear);
        q.Open();
        if (!q.Eof()) out = {q.Fields(0).AsString(), q.Fields(1).AsString()};
    }
    // The sub-company's PAYPARA2 row, when asked for and found, replaces the company read above.
    if (subCompany && state.MultiCompany) {
        db::Query q(conn);
        q.SetSql("SELECT CO_REG, COMPANY FROM PAYPARA2 WHERE CODE = :CODE");
        q.ParamByName("CODE").SetAsString(state.SubCompanyCode);
        q.Open();
        if (!q.Eof()) out = {q.Fields(0).AsString(), q.Fields(1).AsString()};
    }
    return out;
}

ShareFigures FiguresOf(db::Dataset& row)
{
    ShareFigures f;
    f.price = row.FieldByName("PRICE_SO").AsCurrency();
    f.atGrant = row.FieldByName("MKT_VAL_SOG").AsCurrency();
    f.atExercise = row.FieldByName("MKT_VAL_ESO").AsCurrency();
    f.shares = row.FieldByName("NUM_SHARE_ACQ").AsFloat();
    return f;
}

void WriteGains(db::Dataset& row, const ShareGains& g)
{
    // Gains that are absent leave their columns as they were, while the gross amounts are always
    // set; ERIS is set as a float, as MoneyOf reads it back.
    if (g.eesop) row.FieldByName("EESOP").SetAsCurrency(*g.eesop);
    if (g.csop) row.FieldByName("CSOP").SetAsCurrency(*g.csop);
    if (g.eris) row.FieldByName("ERIS").SetAsFloat(g.eris->toDouble());
    row.FieldByName("GROSS_NQTE").SetAsCurrency(g.grossNotQualifying);
    row.FieldByName("GROSS_SOG").SetAsCurrency(g.grossGain);
}

NewSharePageOutcome NewSharePage(db::Connection& conn, const TSignInState& state, const std::string& empNo, int page,
                                 const ShareCompany& company)
{
    NewSharePageOutcome out;
    // Its own transaction, or the caller's when he holds one (a writer of many pages).
    std::optional<db::TransactionScope> tx;
    // Opens a transaction only when none is open, so the page's inserts commit together, or inside
    // the caller's transaction along with the caller's work.
    if (!conn.InTransaction()) tx.emplace(conn);
    {
        db::Query q(conn);
        q.SetSql("SELECT COUNT(*) FROM APPD8B WHERE EMP_NO = :E AND YEAR = :Y AND GRPID = :G AND TYPE = :T");
        q.ParamByName("E").SetAsString(empNo);
        q.ParamByName("Y").SetAsString(state.BasisYear);
        q.ParamByName("G").SetAsInteger(page);
        q.ParamByName("T").SetAsString(kShareSections[0]);
        q.Open();
        // A page counts as present when any first-section row carries its number; then nothing is
        // inserted and rowsWritten stays 0.
        const bool there = q.Fields(0).AsInteger() > 0;
        q.Close();
        if (there) return out;
    }
    // Saved while the first tab is in view: a blank row's gross amounts are 0
    // and the other sections' gains stay empty until saved on their own tab.
    const ShareGains blank = *SectionGains(kShareSections[0], {}, GainRule::Entry);
    std::vector<std::string> types;
    // Each section's rows in kShareSections order, then one remarks row, the same layout the
    // importer's AddPage plans.
    for (const char* s : kShareSections)
        for (int i = 0; i < kShareRowsPerSection; ++i) types.push_back(s);
    types.push_back(kShareRemarkSection);
    for (const std::string& type : types) {
        // The money columns start at 0, while the dates, shares, plan type and section gains are
        // left unset.
        conn.Execute("INSERT INTO APPD8B (EMP_NO, YEAR, GRPID, TYPE, RCB_NO, COMPY_NAME, PRICE_SO, MKT_VAL_SOG, "
                     "MKT_VAL_ESO, GROSS_NQTE, GROSS_SOG) VALUES (:E, :Y, :G, :T, :R, :C, 0, 0, 0, :NQ, :SOG)",
                     {{"E", Value::Text(empNo)},
                      {"Y", Value::Text(state.BasisYear)},
                      {"G", Value::Int(page)},
                      {"T", Value::Text(type)},
                      {"R", Value::Text(company.regNo)},
                      {"C", Value::Text(company.name)},
                      {"NQ", Value::Money(blank.grossNotQualifying)},
                      {"SOG", Value::Money(blank.grossGain)}});
        ++out.rowsWritten;
    }
    if (tx) tx->Commit();
    return out;
}

int64_t DeleteSharePage(db::Connection& conn, const TSignInState& state, const std::string& empNo, int page)
{
    // Removes every row of the page, sections and remarks alike, and returns the count Execute
    // reports.
    return conn.Execute("DELETE FROM APPD8B WHERE EMP_NO = :E AND YEAR = :Y AND GRPID = :G",
                        {{"E", Value::Text(empNo)}, {"Y", Value::Text(state.BasisYear)}, {"G", Value::Int(page)}});
}

ShareRecalcOutcome RecalculateShareGains(db::Connection& conn, const TSignInState& state,
                                         const std::vector<std::string>& employees, run::Reporter& reporter)
{
    ShareRecalcOutcome out;
    out.employer = RunEmployer(state);
    out.employees = employees.size();
    auto finish = [&](run::Result result, std::string message, run::Severity severity) {
        out.result = result;
        out.message = std::move(message);
        reporter.Tell(severity, out.message);
        return out;
    };
    // An empty list is refused before any read.
    if (employees.empty()) return finish(run::Result::Refused, kNoEmployeeToCalculate, run::Severity::Information);

    struct Row {
        std::string emp, type, shareType;
        int page = 0;
        int64_t incNo = 0;
        ShareFigures figures;
        std::optional<Currency> gain;  // the section's own column as stored
        Currency grossNq, grossSog;
        // computed holds SectionGains of the row's figures under GainRule::Entry.
        ShareGains computed;
    };
    // The SQL reads every employee's rows of the year; wanted filters them in code.
    const std::set<std::string> wanted(employees.begin(), employees.end());
    std::map<std::string, std::vector<Row>> rowsOf;
    try {
        // One read of the year's plan rows, finished before anything is written.
        db::Query q(conn);
        // Only plan sections on pages 1 to kShareRecalculatedPages are read; remarks rows never
        // are.
        q.SetSql("SELECT EMP_NO, GRPID, TYPE, INC_NO, SHARE_TYPE, PRICE_SO, MKT_VAL_SOG, MKT_VAL_ESO, NUM_SHARE_ACQ, "
                 "EESOP, CSOP, ERIS, GROSS_NQTE, GROSS_SOG FROM APPD8B "
                 "WHERE YEAR = :Y AND GRPID >= 1 AND GRPID <= :LAST "
                 "AND TYPE IN ('A_ESOP', 'B_EESOP', 'C_CSOP', 'D_ERIS') ORDER BY EMP_NO, TYPE, GRPID, INC_NO");
        q.ParamByName("Y").SetAsString(state.BasisYear);
        q.ParamByName("LAST").SetAsInteger(kShareRecalculatedPages);
        for (q.Open(); !q.Eof(); q.Next()) {
            std::string emp = q.Fields(0).AsString();
            if (!wanted.count(emp)) continue;
            Row r;
            r.emp = std::move(emp);
            r.page = static_cast<int>(q.Fields(1).AsInteger());
            r.type = q.Fields(2).AsString();
            r.incNo = q.Fields(3).AsInteger();
            r.shareType = q.Fields(4).AsString();
            r.figures = {q.Fields(5).AsCurrency(), q.Fields(6).AsCurrency(), q.Fields(7).AsCurrency(),
                         q.Fields(8).AsFloat()};
            // Column 9, 10 or 11 holds the section's own gain; for the first section the index
            // goes unused because of the type check on the next line.
            const int gainField = r.type == kShareSections[1] ? 9 : r.type == kShareSections[2] ? 10 : 11;
            if (r.type != kShareSections[0] && !q.Fields(gainField).IsNull()) r.gain = MoneyOf(q.Fields(gainField));
            r.grossNq = q.Fields(12).AsCurrency();
            r.grossSog = q.Fields(13).AsCurrency();
            rowsOf[r.emp].push_back(std::move(r));
        }
    } catch (const std::exception& e) {
        return finish(run::Result::Failed, std::string("Share option recalculation failed: ") + e.what() +
                                               "\r\nNothing was changed: " + out.employer + ".",
                      run::Severity::Error);
    }

    // Computed employee by employee, in the list's order, before anything is written.
    std::vector<const Row*> changed;
    {
        run::ProgressScope progress(reporter, static_cast<int>(employees.size()), "Recalculating share options ...");
        for (const std::string& emp : employees) {
            reporter.ProgressMessage("Employee# " + emp);
            auto it = rowsOf.find(emp);
            if (it != rowsOf.end()) {
                for (Row& r : it->second) {
                    const std::string where = "Employee# " + r.emp + ", page " + std::to_string(r.page) + ", " + r.type;
                    // A share count without a plan type fails the whole run before anything is
                    // written.
                    if (r.figures.shares != 0 && r.shareType.empty())
                        return finish(run::Result::Failed,
                                      std::string(kBlankShareType) + "\r\n" + where +
                                          ": shares acquired without a plan type. Nothing was changed.",
                                      run::Severity::Error);
                    try {
                        r.computed = *SectionGains(r.type, r.figures, GainRule::Entry);
                    } catch (const std::exception& e) {
                        return finish(run::Result::Failed,
                                      where + ": " + e.what() + "\r\nShare option recalculation failed: nothing was changed.",
                                      run::Severity::Error);
                    }
                    ++out.rows;
                    // A negative gross gain is counted and noticed but still stored.
                    if (r.computed.grossGain < Currency()) {
                        ++out.negative;
                        reporter.Notice("negative-gain", run::Severity::Warning, where + ": " + kNegativeGain);
                    }
                    // A row is queued when any of the three values differs; a stored NULL gain
                    // against a computed one counts as a difference.
                    if (GainOf(r.computed, r.type) != r.gain || r.computed.grossNotQualifying != r.grossNq ||
                        r.computed.grossGain != r.grossSog)
                        changed.push_back(&r);
                }
            }
            if (!reporter.StepProgress())
                return finish(run::Result::Stopped,
                              "Share option recalculation stopped: nothing was changed.\r\n" + out.employer,
                              run::Severity::Information);
        }
    }

    try {
        db::TransactionScope tx(conn);
        // The pointers into rowsOf stay valid because those vectors are not changed after the
        // read.
        for (const Row* r : changed) {
            // Only where the figures are still those the gains came from.
            std::string sql = "UPDATE APPD8B SET GROSS_NQTE = :NQ, GROSS_SOG = :SOG";
            std::vector<std::pair<std::string, Value>> params = {
                {"NQ", Value::Money(r->computed.grossNotQualifying)},
                {"SOG", Value::Money(r->computed.grossGain)},
                {"E", Value::Text(r->emp)},
                {"Y", Value::Text(state.BasisYear)},
                {"G", Value::Int(r->page)},
                {"T", Value::Text(r->type)},
                {"I", Value::Int(r->incNo)},
                {"P", Value::Money(r->figures.price)},
                {"SG", Value::Money(r->figures.atGrant)},
                {"SE", Value::Money(r->figures.atExercise)},
                {"N", Value::Real(r->figures.shares)}};
            // The gain column is added only for sections 1 to 3; the first section updates the
            // gross amounts alone.
            if (const char* column = GainColumn(r->type)) {
                sql += std::string(", ") + column + " = :GAIN";
                params.emplace_back("GAIN", Value::Money(*GainOf(r->computed, r->type)));
            }
            // The figures must still match what was read: money to within 0.00005 and shares to
            // within 0.000005, with NULL taken as 0. Example: a stored price of 1.25 matches the
            // 1.25 read, but 1.2501 does not.
            sql += " WHERE EMP_NO = :E AND YEAR = :Y AND GRPID = :G AND TYPE = :T AND INC_NO = :I"
                   " AND ABS(COALESCE(PRICE_SO, 0) - :P) < 0.00005 AND ABS(COALESCE(MKT_VAL_SOG, 0) - :SG) < 0.00005"
                   " AND ABS(COALESCE(MKT_VAL_ESO, 0) - :SE) < 0.00005 AND ABS(COALESCE(NUM_SHARE_ACQ, 0) - :N) < 0.000005";
            // One matched row counts as a change; zero means the row was edited or deleted
            // meanwhile, and it is left as found.
            if (conn.Execute(sql, params) == 1) ++out.changed;
            else ++out.leftToOthers;
        }
        tx.Commit();
    } catch (const std::exception& e) {
        return finish(run::Result::Failed, std::string("Share option recalculation failed: ") + e.what() +
                                               "\r\nNothing was changed: " + out.employer + ".",
                      run::Severity::Error);
    }
    reporter.ShowHeld();
    std::string message = std::string(kRecalculationDone) + "\r\n" + out.employer + ": " +
                          Count(out.rows, "share option row", "share option rows") + " of " +
                          Count(out.employees, "employee", "employees") + " recalculated, " +
                          std::to_string(out.changed) + " changed.";
    // Each extra line appears only when its count is not zero.
    if (out.negative > 0) message += "\r\n" + Count(out.negative, "row has", "rows have") + " a negative gain.";
    if (out.leftToOthers > 0)
        message += "\r\n" + Count(out.leftToOthers, "row", "rows") + " changed meanwhile by another user left as that user left them.";
    return finish(run::Result::Completed, message, run::Severity::Information);
}

}  // namespace shell
