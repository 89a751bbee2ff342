/*
 * Writes the signed-in user's IR8A work rows of one batch, together with the rows marked "R", to a
 * spreadsheet. ExportIr8aData builds one SELECT from kColumns, scopes it with AddWorkRowScope,
 * opens it, makes the target folder, and hands the open statement with Ir8aExportColumns' titles
 * to sheet::WriteDataset, whose row count goes into the outcome. Each failure goes through one
 * lambda that tells the error and returns; only a written file is told as a success and offered to
 * the opener.
 */
#include "printing/ir8a_export.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>
#include <system_error>

#include "computation/data_module3.h"
#include "platform/db/query.h"
#include "platform/sheet/xlsx_writer.h"
#include "printing/ir8a_work_row_form.h"
#include "shell/signin_state.h"
#include "shell/sql_helpers.h"

namespace printing {

namespace {

// Column title, then the expression that gives it.
constexpr std::pair<const char*, const char*> kColumns[] = {
    {"BATCH_IND", "IR8AR.BATCH_IND"},
    {"TYPE", "IR8AR.\"TYPE\""},
    {"EMP_NO", "EMPLOYEE.EMP_NO"},
    {"EMP_NAME", "EMPLOYEE.EMP_NAME"},
    {"COMPANY_CODE", "EMPLOYEE.COMPANY_CODE"},
    {"NEW_IC", "EMPLOYEE.NEW_IC"},
    {"INCOME_TAX_AC_NO", "EMPLOYEE.INCOME_TAX_AC_NO"},
    {"PR_APPROVE_DATE", "EMPLOYEE.PR_APPROVE_DATE"},
    {"EMP_PASS_AC_NO", "EMPLOYEE.EMP_PASS_AC_NO"},
    {"FUND_AC_NO", "EMPLOYEE.FUND_AC_NO"},
    {"PASSPORT_NO", "EMPLOYEE.PASSPORT_NO"},
    {"DOB", "EMPLOYEE.DOB"},
    {"HIRED_DATE", "EMPLOYEE.HIRED_DATE"},
    {"TERMINATION_DATE", "EMPLOYEE.TERMINATION_DATE"},
    {"LAST_PAYMENT_DATE", "EMPLOYEE.LAST_PAYMENT_DATE"},
    {"MARITAL_STATUS", "EMPLOYEE.MARITAL_STATUS"},
    {"OCCUPATION_CODE", "EMPSERV.OCCUPATION"},
    {"DEPARTMENT_CODE", "EMPLOYEE.DEPARTMENT_CODE"},
    {"COST_CENTRE_CODE", "EMPLOYEE.COST_CENTRE_CODE"},
    {"SEX", "EMPLOYEE.SEX"},
    {"LEN_OF_SVS_YRS", "EMPSERV.LEN_OF_SVS_YRS"},
    {"LEN_OF_SVS_MTH", "EMPSERV.LEN_OF_SVS_MTH"},
    {"ADDR1", "EMPLOYEE.ADDR1"},
    {"ADDR2", "EMPLOYEE.ADDR2"},
    {"ADDR3", "EMPLOYEE.ADDR3"},
    {"POSTAL_CODE", "EMPLOYEE.POSTAL_CODE"},
    {"GROSSWAGE", "IR8AR.GROSSWAGE"},
    {"BONUS", "IR8AR.BONUS"},
    {"ENTERAMT", "IR8AR.ENTERAMT"},
    {"TRANSAMT", "IR8AR.TRANSAMT"},
    {"OTHERAMT", "IR8AR.OTHERAMT"},
    {"SHARE_OPTION", "IR8AR.PROFIT"},
    {"PROFIT_BEFORE_2003", "IR8AR.PROFIT_BEFORE_2003"},
    {"NSPAMT", "IR8AR.NSPAMT"},
    {"GRATUITYAMT", "IR8AR.GRATUITYAMT"},
    {"GRATUITY1", "IR8AR.GRATUITY1"},
    {"GRATUITY2", "IR8AR.GRATUITY2"},
    {"GRATUITY3", "IR8AR.GRATUITY3"},
    {"GRATUITY4", "IR8AR.GRATUITY4"},
    {"GRATUITY5", "IR8AR.GRATUITY5"},
    {"RETIREAMT", "IR8AR.RETIREAMT"},
    {"PENSIONAMT", "IR8AR.PENSIONAMT"},
    {"COMMISSIONAMT", "IR8AR.COMMISSIONAMT"},
    {"TOTAL", "IR8AR.TOTAL"},
    {"VALUEINKIND", "IR8AR.VALUEINKIND"},
    {"DIRECTORFEE", "IR8AR.DIRECTORFEE"},
    {"VARIANCE", "IR8AR.VARIANCE"},
    {"CPFEE", "IR8AR.CPFEE"},
    {"FUNDAMT", "IR8AR.FUNDAMT"},
    {"MOSQ", "IR8AR.MOSQ"},
};

// An original row that took an adjustment; it belongs to either batch's export.
constexpr const char* kAdjustedBatch = "R";

// Any batch other than "A" is named original in the message.
std::string BatchName(const std::string& batch) { return batch == "A" ? "amended" : "original"; }

}  // namespace

const std::vector<std::string>& Ir8aExportColumns()
{
    // Built once, on the first call, in kColumns order, which is also the order of the SELECT's
    // columns.
    static const std::vector<std::string> titles = [] {
        std::vector<std::string> t;
        for (const auto& [title, expr] : kColumns) t.push_back(title);
        return t;
    }();
    return titles;
}

std::string Ir8aExportFileName(const std::string& given)
{
    std::string lower = given;
    // Only the comparison ignores case; the returned name keeps the user's case, so "Out.XLS"
    // becomes "Out.XLSx", while a bare four-character ".xls" is left as it is.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".xls") == 0) return given + "x";
    return given;
}

Ir8aExportOutcome ExportIr8aData(db::Connection& conn, const shell::TSignInState& state,
                                 const Ir8aExportOptions& options, run::FileOpener* opener, run::Reporter& reporter)
{
    Ir8aExportOutcome out;
    out.fileName = Ir8aExportFileName(options.fileName);
    // Tells the error and returns a copy of the outcome, so each early exit is a single return.
    auto failed = [&](const std::string& why) {
        out.result = run::Result::Failed;
        out.message = "The IR8A data could not be exported to " + (out.fileName.empty() ? "(no file name)" : out.fileName) +
                      ": " + why + "\nNo file was written.";
        reporter.Error(out.message);
        return out;
    };
    // An empty name fails before the database is touched.
    if (out.fileName.empty()) return failed("no file name is given");

    db::Query q(conn);
    try {
        std::string select = "SELECT ";
        bool first = true;
        for (const auto& [title, expr] : kColumns) {
            if (!first) select += ", ";
            first = false;
            select += expr;
            // An alias is added only when the expression does not already contain its title after
            // a dot: "IR8AR.PROFIT" gets AS SHARE_OPTION, while "IR8AR.\"TYPE\"" matches the
            // quoted form and stays as it is.
            if (std::string(expr).find(std::string(".") + title) == std::string::npos &&
                std::string(expr).find(std::string(".\"") + title + "\"") == std::string::npos)
                select += std::string(" AS ") + title;
        }
        q.SqlAdd(select);
        // Without the user's and the query's filters, so the export ignores the print selection.
        AddWorkRowScope(q, state, false);
        q.SqlAdd("AND ( (IR8AR.BATCH_IND=:BATCH_IND) OR (IR8AR.BATCH_IND=:BATCH_IND2) )");
        // The employee number last, so that two employees of one name keep one order.
        q.SqlAdd("order by  IR8AR.\"TYPE\", employee.emp_name, employee.emp_no");
        q.ParamByName("BATCH_IND").SetAsString(options.batch);
        q.ParamByName("BATCH_IND2").SetAsString(kAdjustedBatch);
        shell::ApplyTablePassword(q);
        q.Open();
    } catch (const std::exception& e) {
        return failed(e.what());
    }

    const std::filesystem::path parent = std::filesystem::path(out.fileName).parent_path();
    std::error_code ec;
    // A folder whose status cannot be read counts as missing, so creation is tried; an error there
    // fails the export.
    if (!parent.empty() && !std::filesystem::is_directory(parent, ec)) {
        std::filesystem::create_directories(parent, ec);
        if (ec) return failed("cannot create the folder " + parent.string() + ": " + ec.message());
    }

    sheet::WriteOptions w;
    w.maxRowsPerSheet = options.maxRowsPerSheet;
    sheet::WriteOutcome written;
    try {
        written = sheet::WriteDataset(out.fileName, q, Ir8aExportColumns(), w);
    } catch (const std::exception& e) {
        written.ok = false;
        written.error = e.what();
        std::error_code ignored;
        std::filesystem::remove(out.fileName, ignored);
    }
    // The statement is closed on both paths before the outcome is told.
    q.Close();
    if (!written.ok) return failed(written.error);
    out.rows = written.rows;

    // The employer's name, or its code when the name is empty, goes into the message.
    out.message = "Excel file is exported. Filename : " + out.fileName + "\n\n" + std::to_string(out.rows) +
                  " IR8A row(s) of the " + BatchName(options.batch) + " batch (with the adjusted rows) of user " +
                  state.LoginUserId + ", employer " +
                  (state.ActiveCompanyName.empty() ? state.ActiveCompanyCode : state.ActiveCompanyName) + ".";
    std::string openError;
    // Without an opener the file is only written and the message is information; an opener that
    // fails adds its reason and turns the message into a warning, while the result stays
    // Completed.
    out.opened = opener && opener->Open(out.fileName, openError);
    if (out.opened || !opener) {
        reporter.Information(out.message);
    } else {
        out.message += "\n\nThe file could not be opened: " + openError + ".";
        reporter.Warning(out.message);
    }
    return out;
}

}  // namespace printing
