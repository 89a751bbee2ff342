/*
 * Imports a comma file of share-option lines into the basis year's APPD8B rows of the user's
 * employees. ImportShareOptions first collects the user's employees and counts their rows of the
 * year for the confirmation question. It then reads and checks the whole file and plans each
 * employee's pages in memory with ChoosePage and AddPage, filling NewRow entries line by line.
 * Only after every line is planned does one transaction delete the year's rows of all the user's
 * employees and insert the planned rows. A refusal, failure or cancel before the commit returns
 * through finish or failed, and this run writes nothing.
 */
#include "shell/share_import.h"

#include <exception>
#include <map>
#include <set>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "shell/share_gains.h"
#include "shell/share_import_file.h"
#include "shell/share_options.h"
#include "shell/signin_state.h"
#include "shell/sql_helpers.h"
#include "shell/user_files.h"
#include "shell/write_rule.h"

namespace shell {

using core::Currency;
using db::Value;

namespace {

// Puts the number before the word that agrees with it: Count(1, "line", "lines") gives "1 line"
// and Count(0, "line", "lines") gives "0 lines".
std::string Count(size_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A row to be written, in the order the pages are made.
struct NewRow {
    // type is the section name of the row; shareType is the plan type written to SHARE_TYPE.
    std::string type, shareType;
    int page = 0;
    bool free = true;  // no date of grant yet: the next line of its section goes here
    std::optional<core::Date> granted, exercised;
    std::optional<Currency> price, atGrant, atExercise;  // empty until a line is stored
    std::optional<double> shares;
    // Gains come from SectionGains under GainRule::Import; a row that is never filled keeps the
    // gains of empty figures that AddPage sets.
    ShareGains gains;
    std::string remark1, remark2;
};

// The planned rows of one employee; ChoosePage and the storing loop find rows by scanning this
// vector by page and section.
struct Employee {
    std::vector<NewRow> rows;  // pages in the order made, each in the entry form's row order
};

// Thirteen rows of a page made for a line, with the line's plan type.
void AddPage(Employee& e, int page, const std::string& planType)
{
    // Each section in kShareSections order gets kShareRowsPerSection rows, then one remarks row
    // follows; this is the same layout NewSharePage inserts for the entry form, and every row
    // starts free with no figures.
    for (const char* s : kShareSections)
        for (int i = 0; i < kShareRowsPerSection; ++i) {
            NewRow r;
            r.type = s;
            r.shareType = planType;
            r.page = page;
            r.gains = *SectionGains(s, {}, GainRule::Import);
            e.rows.push_back(std::move(r));
        }
    NewRow rem;
    rem.type = kShareRemarkSection;
    rem.shareType = planType;
    rem.page = page;
    rem.gains = *SectionGains(kShareRemarkSection, {}, GainRule::Import);
    e.rows.push_back(std::move(rem));
}

// The page a line goes to: page 1 while the employee has none; otherwise the
// page of the first free row of the section in key order, or a new page after
// the last page holding the section. The new page's number, or 0.
int ChoosePage(Employee& e, const std::string& section, int& newPage)
{
    // newPage stays 0 when the line fits an existing page, which tells the caller not to call
    // AddPage.
    newPage = 0;
    if (e.rows.empty()) {
        newPage = 1;
        return 1;
    }
    // Key order: page, then section, then the order the rows were made.
    int found = 0, last = 0;
    // Grouping the rows by page in a std::map visits pages in ascending number; within a page the
    // rows keep their vector order.
    std::map<int, std::vector<const NewRow*>> byPage;
    for (const NewRow& r : e.rows) byPage[r.page].push_back(&r);
    for (const auto& [page, rows] : byPage)
        for (const NewRow* r : rows) {
            if (r->type != section) continue;
            last = page;
            // found takes the lowest page with a free row of the section, and last the highest
            // page holding the section. Example: pages 1 and 2 with every B_EESOP row taken give
            // found 0 and last 2, so newPage becomes 3.
            if (r->free && !found) found = page;
        }
    if (found) return found;
    // Reached only when no row of the section is free on any page; the new page follows the last
    // page holding the section.
    newPage = (last ? last : 1) + 1;
    return newPage;
}

}  // namespace

// rows is how many of the year's rows of the user's employees the import deletes; 0 switches to
// wording that nothing is replaced. Example: rows 1 and employees 2 give "replace the 1 Appendix
// 8B row of <year> of your 2 employees".
std::string ShareImportQuestion(int64_t rows, const std::string& year, size_t employees, const std::string& file)
{
    const std::string yours = std::to_string(employees) + (employees == 1 ? " employee" : " employees");
    if (rows == 0)
        return std::string(kImportShareQuestion) + "\r\n\r\nThe lines of " + file + " are stored for your " + yours +
               ", who have no Appendix 8B rows of " + year + " to replace.";
    return std::string(kImportShareQuestion) + "\r\n\r\nThe lines of " + file + " replace " +
           (rows == 1 ? std::string("the 1 Appendix 8B row") : "the " + std::to_string(rows) + " Appendix 8B rows") +
           " of " + year + " of your " + yours + ".";
}

std::string DefaultShareImportFile()
{
    // A slash is added only when the root is empty or lacks a trailing one, so the separator is
    // never doubled; an empty root gives "/ZEMRAWARE/QV5/TAX.CSV".
    std::string root = UserFilesRoot();
    if (root.empty() || root.back() != '/') root += '/';
    return root + "ZEMRAWARE/QV5/TAX.CSV";
}

ShareImportOutcome ImportShareOptions(db::Connection& conn, const TSignInState& state, ShareImportOptions options,
                                      run::Reporter& reporter)
{
    ShareImportOutcome out;
    out.employer = RunEmployer(state);
    out.file = options.fileName;
    const std::string who = out.employer + ", " + RunSelection(state) + ", file " + out.file;
    const run::RunWarnings warned(reporter);
    // finish is the single exit that records the result and message in out and tells them through
    // the reporter; each final message gets warned.Repeated() appended.
    auto finish = [&](run::Result result, std::string message, run::Severity severity) {
        out.result = result;
        out.message = std::move(message) + warned.Repeated();
        reporter.Tell(severity, out.message);
        return out;
    };
    // Checked before any query, so a user who may not write is refused without the question or any
    // read.
    if (!MayStart(state, Writer::RunShareImport))
        return finish(run::Result::Refused, ViewOnlyRefusal(Writer::RunShareImport), run::Severity::Warning);
    auto failed = [&](const std::string& why) {
        return finish(run::Result::Failed, "Share option import failed: " + why + "\r\nNothing was changed: " + who + ".",
                      run::Severity::Error);
    };

    ShareImportFile file;
    std::set<std::string> mine;
    ShareCompany company;
    int64_t existing = 0;  // the rows the import will replace
    try {
        db::Query q(conn);
        // Every one of the user's employees, hidden wages too: the import shows
        // no amount, and a line of the file is never dropped unsaid.
        SetUserEmployeeSql(q, "EMPLOYEE.EMP_NO", state, {.hideWage = false});
        // mine holds employee numbers as strings; the row count and the later delete both use
        // exactly this set, so rows of employees outside it are neither counted nor removed.
        for (q.Open(); !q.Eof(); q.Next()) mine.insert(q.Fields(0).AsString());
        q.Close();
        db::Query rows(conn);
        // The counts are grouped per employee in SQL and filtered against mine in code.
        rows.SqlAdd("SELECT EMP_NO, COUNT(*) FROM APPD8B WHERE YEAR = :Y GROUP BY EMP_NO");
        rows.ParamByName("Y").SetAsString(state.BasisYear);
        for (rows.Open(); !rows.Eof(); rows.Next())
            if (mine.count(rows.Fields(0).AsString())) existing += rows.Fields(1).AsInteger();
    } catch (const std::exception& e) {
        return failed(e.what());
    }

    // The question says what Yes will replace, so no one loses a year's entries unawares.
    if (!reporter.Confirm(ShareImportQuestion(existing, state.BasisYear, mine.size(), out.file))) {
        // A No returns Refused with an empty message and nothing told, before the file is opened.
        out.result = run::Result::Refused;
        return out;
    }

    try {
        // The file is read only after Yes; a file that cannot be read throws and fails here, while
        // a problem in its lines comes back in file.error.
        file = ReadShareImportFile(options.fileName);
        if (!file.error.empty()) return failed(file.error);
        // populate true and subCompany false take the registration number and name from the year's
        // PAYPARA1 row; both go on every inserted row.
        company = ShareRowCompany(conn, state, /*populate=*/true, /*subCompany=*/false);
    } catch (const std::exception& e) {
        return failed(e.what());
    }
    out.lines = file.lines.size();

    // The pages of each employee, planned line by line as they would be stored.
    std::map<std::string, Employee> plan;
    std::vector<std::string> order;  // employees in the order of their first line
    {
        run::ProgressScope progress(reporter, static_cast<int>(file.lines.size()), kImportShareProgress);
        for (const ShareImportLine& line : file.lines) {
            const std::string& emp = line.EmpNo();
            reporter.ProgressMessage("Importing Share Records :" + emp);
            // The parser keeps lines of an unknown section unchecked so they can be counted and
            // reported here; they never reach the plan.
            if (!line.knownSection) {
                ++out.notAppended;
                reporter.Notice("not-appended", run::Severity::Warning, "Employee# " + emp + " Record not appended.");
            } else if (!mine.count(emp)) {
                ++out.outsideScope;
                reporter.Notice("outside", run::Severity::Warning,
                                "Line " + std::to_string(line.lineNo) + ": employee \"" + emp +
                                    "\" is not one of your employees; the line is left out.");
            } else {
                // try_emplace creates the employee's plan on its first line only, which records
                // the employee's place in order for the insert phase.
                auto [it, first] = plan.try_emplace(emp);
                if (first) order.push_back(emp);
                Employee& e = it->second;
                int newPage = 0;
                const int page = ChoosePage(e, line.Section(), newPage);
                // A page past kShareLastFiledPage fails the whole import instead of dropping the
                // line, and nothing has been written yet.
                if (page > kShareLastFiledPage)
                    return failed("line " + std::to_string(line.lineNo) + ": employee " + emp + " would need page " +
                                  std::to_string(page) + "; the Appendix 8B files carry pages 1 to " +
                                  std::to_string(kShareLastFiledPage) + " only.");
                // A new page gets the line's plan type on all its rows; a row filled later takes
                // its own line's plan type when that is not empty.
                if (newPage) AddPage(e, newPage, line.PlanType());
                NewRow* row = nullptr;
                NewRow* remarks = nullptr;
                // The first free row of the section on the chosen page takes the line, and the
                // page's remarks row collects the remarks; for a "REM" line both pointers land on
                // the same row.
                for (NewRow& r : e.rows) {
                    if (r.page != page) continue;
                    if (!row && r.type == line.Section() && r.free) row = &r;
                    if (!remarks && r.type == kShareRemarkSection) remarks = &r;
                }
                // Every page is made whole here, so a section of a page always has its rows.
                if (!row) return failed("line " + std::to_string(line.lineNo) + ": no free row on page " + std::to_string(page));
                const ShareFigures figures{line.price, line.atGrant, line.atExercise, line.shares};
                try {
                    // Gains are computed again from the line's figures; the gross amounts in
                    // fields 12 and 13 of the file are never stored.
                    row->gains = *SectionGains(row->type, figures, GainRule::Import);
                } catch (const std::exception& ex) {
                    return failed("line " + std::to_string(line.lineNo) + ": " + ex.what());
                }
                row->granted = line.granted;
                row->exercised = line.exercised;
                row->price = line.price;
                row->atGrant = line.atGrant;
                row->atExercise = line.atExercise;
                row->shares = line.shares;
                // A line without a date of grant leaves the row free, so the next line of that
                // section on this page overwrites it.
                row->free = !line.granted;
                if (!line.PlanType().empty()) row->shareType = line.PlanType();
                // The page's remarks: the first line of the page that carries each.
                if (remarks) {
                    // Only empty remarks are filled, so the first line of the page with a
                    // non-empty remark keeps its place and later remarks are dropped.
                    if (remarks->remark1.empty()) remarks->remark1 = line.Remark1();
                    if (remarks->remark2.empty()) remarks->remark2 = line.Remark2();
                }
                ++out.stored;
            }
            // Cancel is checked after every line; the return comes before the transaction, so
            // nothing is written.
            if (!reporter.StepProgress())
                return finish(run::Result::Stopped,
                              "Share option import cancelled: nothing was changed.\r\n" + who + ": " +
                                  Count(out.lines, "line", "lines") + " read, none stored.",
                              run::Severity::Information);
        }
    }

    // One short transaction: the year's rows of the user's employees out, the new pages in.
    try {
        db::TransactionScope tx(conn);
        // The delete covers every employee in mine, including those with no line in the file, so
        // their year's rows go too, as the question says.
        for (const std::string& emp : mine)
            out.rowsReplaced += conn.Execute("DELETE FROM APPD8B WHERE EMP_NO = :E AND YEAR = :Y",
                                             {{"E", Value::Text(emp)}, {"Y", Value::Text(state.BasisYear)}});
        // An empty optional is written as SQL NULL.
        auto money = [](const std::optional<Currency>& c) { return c ? Value::Money(*c) : Value::Null(); };
        for (const std::string& emp : order) {
            const Employee& e = plan[emp];
            std::set<int> pages;
            for (const NewRow& r : e.rows) {
                pages.insert(r.page);
                // Only sections 1 to 3 of kShareSections have a gain column of their own; the
                // first section and the remarks row write none.
                const char* gainColumn = r.type == kShareSections[1]   ? "EESOP"
                                         : r.type == kShareSections[2] ? "CSOP"
                                         : r.type == kShareSections[3] ? "ERIS"
                                                                       : nullptr;
                // Takes the first set gain of eesop, csop and eris; it is written only to the
                // column of the row's own section, and the other two stay NULL.
                const std::optional<Currency> gain = r.gains.eesop ? r.gains.eesop : r.gains.csop ? r.gains.csop : r.gains.eris;
                // GRPID carries the page number; the dates, money and shares of a row never filled
                // go in as NULL, while the two gross amounts always carry a value.
                conn.Execute("INSERT INTO APPD8B (EMP_NO, YEAR, GRPID, TYPE, RCB_NO, COMPY_NAME, SHARE_TYPE, DATE_SOG, "
                             "DATE_ESO, PRICE_SO, MKT_VAL_SOG, MKT_VAL_ESO, NUM_SHARE_ACQ, EESOP, CSOP, ERIS, "
                             "GROSS_NQTE, GROSS_SOG, REMARK1, REMARK2) VALUES (:E, :Y, :G, :T, :R, :C, :ST, :DS, :DE, "
                             ":P, :SG, :SE, :N, :EESOP, :CSOP, :ERIS, :NQ, :SOG, :R1, :R2)",
                             {{"E", Value::Text(emp)},
                              {"Y", Value::Text(state.BasisYear)},
                              {"G", Value::Int(r.page)},
                              {"T", Value::Text(r.type)},
                              {"R", Value::Text(company.regNo)},
                              {"C", Value::Text(company.name)},
                              {"ST", Value::Text(r.shareType)},
                              {"DS", r.granted ? Value::OfDate(*r.granted) : Value::Null()},
                              {"DE", r.exercised ? Value::OfDate(*r.exercised) : Value::Null()},
                              {"P", money(r.price)},
                              {"SG", money(r.atGrant)},
                              {"SE", money(r.atExercise)},
                              {"N", r.shares ? Value::Real(*r.shares) : Value::Null()},
                              {"EESOP", gainColumn && std::string_view(gainColumn) == "EESOP" ? money(gain) : Value::Null()},
                              {"CSOP", gainColumn && std::string_view(gainColumn) == "CSOP" ? money(gain) : Value::Null()},
                              {"ERIS", gainColumn && std::string_view(gainColumn) == "ERIS" ? money(gain) : Value::Null()},
                              {"NQ", Value::Money(r.gains.grossNotQualifying)},
                              {"SOG", Value::Money(r.gains.grossGain)},
                              {"R1", Value::Text(r.remark1)},
                              {"R2", Value::Text(r.remark2)}});
                ++out.rowsWritten;
            }
            // pages holds the distinct page numbers of one employee, so out.pages sums the pages
            // written over all employees.
            out.pages += pages.size();
        }
        out.employees = order.size();
        tx.Commit();
    } catch (const std::exception& e) {
        // The counts are cleared so the outcome reports no rows from a transaction that did not
        // commit.
        out.rowsReplaced = 0;
        out.rowsWritten = 0;
        out.pages = 0;
        out.employees = 0;
        return failed(e.what());
    }

    reporter.ShowHeld();
    std::string message = std::string(kImportShareCompleted) + "\r\n" + who + ":\r\n" +
                          Count(out.stored, "line", "lines") + " stored for " +
                          Count(out.employees, "employee", "employees") + " on " + Count(out.pages, "page", "pages") +
                          " (" + Count(out.rowsWritten, "row", "rows") + "); " +
                          Count(static_cast<size_t>(out.rowsReplaced), "row", "rows") + " of " + state.BasisYear +
                          " replaced.";
    // Each extra line appears only when its count is not zero.
    if (out.notAppended > 0) message += "\r\n" + Count(out.notAppended, "line", "lines") + " not appended (no such section).";
    if (out.outsideScope > 0)
        message += "\r\n" + Count(out.outsideScope, "line", "lines") + " of employees outside your selection left out.";
    return finish(run::Result::Completed, message, run::Severity::Information);
}

}  // namespace shell
