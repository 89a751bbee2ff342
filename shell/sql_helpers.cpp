/*
 * Builds and runs the SQL text shared across the program. Statements run with any error shown in a
 * dialog. Employee selects are joined to the signed-in user's service rows and narrowed by his
 * filters. Saved query lines become a checked WHERE condition, and selected rows become an IN
 * list. The shared scope lines feed every employee-select builder, while the remaining helpers
 * test employment within a year, read access rights and name the report printer and its paper.
 */
#include "shell/sql_helpers.h"

#include <QPageSize>
#include <QPrinterInfo>
#include <QString>

#include <algorithm>
#include <array>
#include <charconv>
#include <exception>
#include <optional>

#include "platform/core/text.h"
#include "platform/db/connection.h"
#include "platform/db/dialect.h"
#include "platform/db/error.h"
#include "platform/ui/dialogs.h"
#include "shell/tables/catalogue.h"
#include "shell/text_helpers.h"

namespace shell {

namespace {

// Service-row columns the saved queries compare unquoted, and those compared as text.
constexpr std::array<std::string_view, 6> kServiceNumberFields = {"AGE",        "LEN_OF_SVS_MTH",   "OLD_SALARY",
                                                                   "INCREMENT_SALARY", "NEW_SALARY", "LEN_OF_SVS_YRS"};
constexpr std::array<std::string_view, 8> kServiceTextFields = {"CATEGORY", "DEPARTMENT", "OCCUPATION", "DIVISION",
                                                                 "SECTION",  "COMPANY",    "JOB_GRADE",  "COST_CENTRE"};
// "%" is the query lines' word for LIKE; any operator outside these seven makes the whole query
// refused.
constexpr std::array<std::string_view, 7> kOperators = {"=", "<>", ">", "<", ">=", "<=", "%"};

// A linear search with exact, case-sensitive matching, so "age" is not one of the service fields
// while "AGE" is.
template <size_t N>
bool OneOf(std::string_view s, const std::array<std::string_view, N>& list)
{
    return std::find(list.begin(), list.end(), s) != list.end();
}

// Strips spaces only; tabs and other blanks stay and will fail the number and identifier checks.
std::string_view TrimBlanks(std::string_view s)
{
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// Only ASCII letters, digits and underscore pass, and the empty string fails, so a field holding
// quotes, spaces or dots never reaches the catalogue lookup or the SQL text.
bool IsIdentifier(std::string_view s)
{
    if (s.empty()) return false;
    for (char c : s) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) return false;
    }
    return true;
}

// A field may only name a column the program knows: the service-row columns the
// clause builder addresses by name, or a column of EMPLOYEE or EMPSERV.
bool IsKnownField(std::string_view field)
{
    if (OneOf(field, kServiceNumberFields) || OneOf(field, kServiceTextFields)) return true;
    if (!IsIdentifier(field)) return false;
    const db::Catalogue& cat = tables::TableCatalogue();
    return cat.get("EMPLOYEE").column(field) != nullptr || cat.get("EMPSERV").column(field) != nullptr;
}

// A plain decimal number, blanks around allowed: what may stand unquoted in the SQL.
bool IsNumber(std::string_view s)
{
    // " -12.5 " passes; "1.2.3" fails at the second point, "-" and "." fail for want of a digit,
    // and "1e5" fails at the letter.
    s = TrimBlanks(s);
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) s.remove_prefix(1);
    bool digits = false, point = false;
    for (char c : s) {
        if (c >= '0' && c <= '9') digits = true;
        else if (c == '.' && !point) point = true;
        else return false;
    }
    return digits;
}

[[noreturn]] void RefuseQuery(const std::string& code, const std::string& why)
{
    throw db::Error("The query " + code + " cannot be used: " + why + ".");
}

std::string FieldText(db::Dataset& ds, const char* name) { return ds.FieldByName(name).AsString(); }

// The join of the employees with the user's service rows: which employees he
// sees at all, then the conditions the scope names; one line each.
std::vector<std::string> UserScopeLines(std::string_view userId, const TSignInState* state, const EmployeeScope& scope)
{
    // The first line ends in "AND" so the user condition joins it; every later line carries its
    // own leading "and".
    std::vector<std::string> lines;
    std::string from = "FROM EMPLOYEE,EMPSERV";
    if (!scope.moreTables.empty()) from += "," + std::string(scope.moreTables);
    lines.push_back(from + " WHERE EMPLOYEE.EMP_NO = EMPSERV.EMP_NO AND ");
    // Quoted rather than bound: the caller appends its own lines after these,
    // so a bound parameter would have to survive whatever it does to the text.
    lines.push_back("EMPSERV.USERID =" + db::QuoteLiteral(userId));
    // Without a state only the join and the user condition are given, which is all AddUserJoin
    // asks for.
    if (!state) return lines;
    if (scope.userFilter && !state->UserFilterSql.empty()) lines.push_back(state->UserFilterSql);
    if (scope.queryFilter && !state->QueryFilterSql.empty()) lines.push_back(state->QueryFilterSql);
    if (scope.hideWage) {
        // Any mode other than "T" or "Q" yields no clause, and then no line is added.
        std::string hide = HideWageClause(state->HideWageMode, *state);
        if (!hide.empty()) lines.push_back(std::move(hide));
    }
    return lines;
}

void AddUserJoin(db::Query& query, std::string_view userId)
{
    for (const std::string& line : UserScopeLines(userId, nullptr, {})) query.SqlAdd(line);
}

// The terminations, hires or confirmations of the December pay period of the
// basis year, over every pay group that has that period.
std::string PayPeriodClause(db::Connection& c, std::string_view code, const TSignInState& state)
{
    // The December key is the basis year followed by "12", so basis year "2013" looks up period
    // "201312" for each pay group.
    const std::string period = state.BasisYear + "12";
    core::Date low, high;
    db::Table hdr(c, "PGRP_HDR");
    hdr.SetReadOnly(true);
    hdr.Open();
    db::Table trx(c, "PGRP_TRX");
    trx.SetIndexName("PRIMARY");
    trx.SetReadOnly(true);
    trx.Open();
    // The range is widened over all groups: the earliest December start and the latest December
    // end, so an employee in any group's December falls inside.
    for (; !hdr.Eof(); hdr.Next()) {
        if (!trx.FindKey({db::Value::Text(FieldText(hdr, "PAY_GROUP")), db::Value::Text(period)})) continue;
        const core::Date s = trx.FieldByName("START_DATE").AsDate(), e = trx.FieldByName("END_DATE").AsDate();
        if (!s.isNull() && (low.isNull() || s < low)) low = s;
        if (!e.isNull() && (high.isNull() || e > high)) high = e;
    }
    // Without a December period the bounds would be undefined: take the calendar year.
    int year = state.BasisYearNo;
    // from_chars leaves `year` untouched when BasisYear does not start with digits, so BasisYearNo
    // is the fallback.
    std::from_chars(state.BasisYear.data(), state.BasisYear.data() + state.BasisYear.size(), year);
    if (low.isNull()) low = core::Date::FromYmd(year, 1, 1);
    if (high.isNull()) high = core::Date::FromYmd(year, 12, 31);

    // Only the three pay-period codes reach here; "CONF", like any code other than TERM and HIRE,
    // uses the confirmation due date.
    const char* column = code == "TERM" ? "EMPLOYEE.TERMINATION_DATE"
                         : code == "HIRE" ? "EMPLOYEE.HIRED_DATE"
                                          : "EMPLOYEE.CONFIRM_DUE_DATE";
    // Both bounds are inclusive and quoted as ISO dates, so a HIRE with December from the 1st to
    // the 31st keeps hires on either end date.
    return std::string(" and ( (") + column + " >= " + db::QuoteLiteral(low.toIso()) + ")" + " and (" + column +
           " <= " + db::QuoteLiteral(high.toIso()) + " ))";
}

}  // namespace

// ---- Statements ---------------------------------------------------------

bool ExecSqlText(db::Query& query, std::string_view sql, SqlMode mode) { return ExecSqlTextParams(query, sql, mode, {}); }

// The query is closed first so it can be reused while open; each parameter is set by its name, so
// every Param must name a parameter in `sql`.
bool ExecSqlTextParams(db::Query& query, std::string_view sql, SqlMode mode, const std::vector<db::Param>& params)
{
    try {
        query.Close();
        query.SetSql(sql);
        for (const db::Param& p : params) query.ParamByName(p.Name()).SetValue(p.AsValue());
        if (mode == SqlMode::Open) query.Open();
        else query.ExecSQL();
        return true;
    } catch (const std::exception& e) {
        // A failing Close is swallowed so the dialog shows the statement's own error, and the
        // caller sees only false.
        try {
            query.Close();
        } catch (const std::exception&) {
            // the first error is the one worth showing
        }
        ui::CurrentDialogs().Error(QString::fromStdString(e.what()));
        return false;
    }
}

void ApplyTablePassword(db::Dataset& ds)
{
    // A connection that uses the data dictionary takes no table password.
    if (!ds.connection().UsesDataDictionary()) ds.SetTablePassword(TablePassword());
}

std::string GetCustomParameter(db::Connection& c, std::string_view module, std::string_view parameter)
{
    db::Query q(c);
    q.SqlAdd("select PARAMETER_VALUE from  CUSTOM");
    q.SqlAdd("where MODULE=:MODULE AND parameter=:PARAMETER");
    q.ParamByName("MODULE").SetAsString(module);
    q.ParamByName("PARAMETER").SetAsString(parameter);
    q.Open();
    // Only the first matching row is read; a missing row and a stored empty value both return an
    // empty string.
    std::string value = q.Eof() ? std::string() : q.FieldByName("parameter_value").AsString();
    q.Close();
    return value;
}

// ---- Employee conditions --------------------------------------------------

bool IsPayPeriodCode(std::string_view code) { return code == "TERM" || code == "HIRE" || code == "CONF"; }

std::string BuildQueryClause(db::Table& lines, std::string_view code, const TSignInState& state)
{
    // A pay-period code reads no query lines at all, so the lines table is not opened for it.
    if (IsPayPeriodCode(code)) return PayPeriodClause(lines.connection(), code, state);

    // The CODE;ID index keeps one query's lines together and in ID order, which the loop below
    // relies on.
    if (!lines.Active()) {
        if (lines.IndexFields().empty()) lines.SetIndexFieldNames("CODE;ID");
        lines.Open();
    }
    // FindKey searches on the leading index field, so CODE must lead even when the table was
    // opened on another index.
    if (lines.IndexFields().empty() || !core::IEquals(lines.IndexFields().front(), "CODE"))
        lines.SetIndexFieldNames("CODE;ID");

    // Trailing blanks are cut from the code because the loop compares CODE exactly; no lines for
    // the code yields " ".
    const std::string key(core::RTrimBlanks(code));
    int lineNo = 0;
    auto refuse = [&](const std::string& why) { RefuseQuery(key, "line " + std::to_string(lineNo) + " " + why); };
    std::string t;
    int depth = 0;
    if (lines.FindKey({db::Value::Text(key)})) {
        for (; !lines.Eof() && FieldText(lines, "CODE") == key; lines.Next()) {
            // Lines with a blank field are counted too, so the number in a refusal matches the
            // line's place within the query.
            ++lineNo;
            const std::string field = FieldText(lines, "FIELD");
            // A line with no field adds nothing, and its brackets are not counted either.
            if (field.empty()) continue;
            const std::string status = FieldText(lines, "STATUS"), status2 = FieldText(lines, "STATUS2");
            const std::string op = FieldText(lines, "OP"), value = FieldText(lines, "VALUE");
            const std::string relation = FieldText(lines, "RELATION"), type = FieldText(lines, "TYPE");

            // No engine takes a NUL byte inside SQL text.
            if (value.find('\0') != std::string::npos) refuse("has a NUL byte in its value");
            if (!IsKnownField(field)) refuse("names the field \"" + field + "\", which is not an employee field");
            if (!OneOf(op, kOperators)) refuse("has the operator \"" + op + "\"");
            if (!relation.empty() && !core::IEquals(relation, "AND") && !core::IEquals(relation, "OR"))
                refuse("has the relation \"" + relation + "\"");
            if (!status.empty() && status != "(") refuse("opens with \"" + status + "\" instead of a bracket");
            if (!status2.empty() && status2 != ")")
                refuse("closes with \"" + status2 + "\" instead of a bracket");
            depth += status.empty() ? 0 : 1;
            depth -= status2.empty() ? 0 : 1;
            if (depth < 0) refuse("closes a bracket that was never opened");

            const std::string sqlOp = op == "%" ? "Like" : op;
            auto number = [&](const std::string& v) {
                if (!IsNumber(v)) refuse("compares " + field + " with \"" + v + "\", which is not a number");
                return v;
            };
            if (type == "N" || type == "I") {
                t += status + " EMPLOYEE." + field + " " + sqlOp + " " + number(value) + " " + status2 + relation;
            } else if (OneOf(field, kServiceNumberFields)) {
                t += status + " EMPSERV." + field + " " + sqlOp + " " + number(value) + " " + status2 + relation;
            } else if (OneOf(field, kServiceTextFields)) {
                t += status + " EMPSERV." + field + " " + sqlOp + " " + db::QuoteLiteral(value) + " " + status2 + relation;
            } else if (type == "D") {
                // Only these two date columns belong to the service row; every other date field is
                // read from EMPLOYEE.
                const std::string prefix = field == "EFFECTIVE_DATE" || field == "PAYMENT_DATE" ? "  EMPSERV." : "  EMPLOYEE.";
                const std::string upper = core::Upper(value);
                // YEAR=2013, MONTH=07 or DAY=15 compare one part of the date.
                struct Part {
                    const char* word;
                    const char* sql;
                    int skip, width;
                };
                std::optional<Part> part;
                size_t at = std::string::npos;
                // The words are tried in this order. "YEAR=2013" is found at 0, so pos is 1 and
                // four characters from position 6 give "2013"; "MONTH=07" gives two from 7, "07";
                // "DAY=15" gives two from 5, "15".
                for (Part p : {Part{"YEAR", "year", 5, 4}, Part{"MONTH", "month", 6, 2}, Part{"DAY", "day", 4, 2}}) {
                    at = upper.find(p.word);
                    if (at != std::string::npos) { part = p; break; }
                }
                if (part) {
                    const int pos = static_cast<int>(at) + 1;  // 1-based, as SubStr counts
                    const std::string v = SubStr(value, pos + part->skip, part->width);
                    // The extracted part must still be a number, so "YEAR=20x3" is refused.
                    t += status + " extract (" + part->sql + " from " + prefix + field + ") " + " " +
                         sqlOp + " " + number(v) + " " + status2 + relation;
                } else if (!value.empty()) {
                    // A plain date is read as DD/MM/YYYY and written back quoted in ISO form,
                    // whatever the display format.
                    const auto d = core::Date::ParseDisplay(TrimBlanks(value));
                    if (!d) refuse("compares " + field + " with \"" + value + "\", which is not a date (DD/MM/YYYY)");
                    t += status + prefix + field + " " + sqlOp + " " + db::QuoteLiteral(d->toIso()) + " " + status2 + relation;
                } else if (op == "=") {
                    t += status + prefix + field + " IS NULL" + status2 + relation;
                } else {
                    t += status + prefix + field + " IS NOT NULL" + status2 + relation;
                }
            } else if (type == "A" && op == "=" && value.empty()) {
                t += status + " EMPLOYEE." + field + " is null " + status2 + relation;
            } else {
                // Everything else is compared as quoted text against the EMPLOYEE column.
                t += status + " EMPLOYEE." + field + " " + sqlOp + " " + db::QuoteLiteral(value) + " " + status2 + relation;
            }
        }
    }
    // Brackets left open after the last line refuse the query, naming how many are unclosed.
    if (depth != 0) RefuseQuery(key, std::to_string(depth) + " opening bracket(s) are never closed");
    return t.empty() ? std::string(" ") : " and (" + t + ")";
}

// " and (A=1)" becomes " and NOT ((A=1))"; the leading "and" is dropped only when a blank or "("
// follows it, so "android..." is kept whole; blank input gives an empty string.
std::string MakeNotClause(std::string_view condition)
{
    std::string_view s = TrimBlanks(condition);
    if (s.size() >= 3 && core::IEquals(s.substr(0, 3), "and") && (s.size() == 3 || s[3] == ' ' || s[3] == '(')) {
        s.remove_prefix(3);
        s = TrimBlanks(s);
    }
    if (s.empty()) return {};
    return " and NOT (" + std::string(s) + ")";
}

std::string HideWageClause(std::string_view mode, const TSignInState& state)
{
    // An empty flag is stored as NULL, and NULL <> 'T' is not true: spell it out,
    // or a hide-wage user would see no employee at all.
    if (mode == "T") return "and (Employee.\"hide_wage\" IS NULL OR Employee.\"hide_wage\" <> 'T')";
    // The stored exclusion already begins with "and NOT", so it is returned as it stands.
    if (mode == "Q") return state.UserExclusionSql;
    return {};
}

void BuildCodeListClause(db::Dataset& ds, const std::vector<db::Bookmark>& selected, db::Query& query,
                         std::string_view kind, std::string_view prefix)
{
    struct Kind {
        std::string_view kind;
        const char* column;
        const char* key;
    };
    static constexpr Kind kKinds[] = {
        {"PRO", "EMP_PROS.CODE", "CODE"},       {"MED", "MEDICAL.MEDICAL_CODE", "CODE"},
        {"DEP", "DEPARTMENT_CODE", "CODE"},     {"CST", "COST_CENTRE_CODE", "CODE"},
        {"SEC", "SECTION_CDE", "CODE"},         {"COM", "COMPANY_CODE", "CODE"},
        {"LEA", "LEAVE_CODE", "CODE"},          {"LV1", "CODE", "CODE"},
        {"EMP_NO", "EMPLOYEE.EMP_NO", "EMP_NO"}, {"EMP_NAME", "EMPLOYEE.EMP_NAME", "EMP_NAME"},
    };
    const Kind* k = nullptr;
    for (const Kind& c : kKinds)
        if (c.kind == kind) k = &c;
    // Only the listed kinds name a column, and only AND, OR, WHERE or nothing may join the list,
    // so no caller text enters the SQL unchecked.
    if (!k) throw db::Error("Unknown kind of code list: " + std::string(kind));
    if (!prefix.empty() && !core::IEquals(prefix, "AND") && !core::IEquals(prefix, "OR") && !core::IEquals(prefix, "WHERE"))
        throw db::Error("Unknown joining word before a code list: " + std::string(prefix));

    query.SqlAdd(std::string(prefix) + " " + k->column + " in (");
    // An empty selection gives "in (NULL) ", which no row matches, since a comparison with NULL is
    // never true.
    if (selected.empty()) {
        query.SqlAdd("NULL) ");
        return;
    }
    // Controls are re-enabled by the destructor, even when reading a field throws partway through
    // the list.
    struct Suspend {
        db::Dataset& ds;
        explicit Suspend(db::Dataset& d) : ds(d) { ds.DisableControls(); }
        ~Suspend() { ds.EnableControls(); }
    } suspend(ds);
    for (size_t i = 0; i < selected.size(); ++i) {
        // Walking the bookmarks moves the dataset's cursor, and it is left on the last selected
        // row.
        ds.GotoBookmark(selected[i]);
        const std::string key = db::QuoteLiteral(ds.FieldByName(k->key).AsString());
        // Three selected rows A, B and C add "'A', ", "'B', " and "'C') ", each key quoted.
        query.SqlAdd(key + (i + 1 < selected.size() ? ", " : ") "));
    }
}

namespace {

// Only the select list; the FROM and the join come from the scope lines added after it.
constexpr const char* kEmployeeColumnLines[] = {
    "SELECT EMPLOYEE.EMP_NAME,EMPLOYEE.EMP_NO,EMPLOYEE.LEAVE_SCHEME,EMPLOYEE.BENEFIT_SCHEME,",
    "EMPLOYEE.IS_SEMI_MTH,EMPLOYEE.IS_CHG_FUND,EMPLOYEE.CHANGE_DATE,",
    "EMPLOYEE.TERMINATION_DATE,EMPLOYEE.HIDE_WAGE,",
    "EMPLOYEE.PAY_TYPE,EMPLOYEE.PR_APPROVE_DATE,",
    "EMPLOYEE.PAY_GROUP,EMPLOYEE.HIRED_DATE,",
    "EMPLOYEE.FUND_LEVY,EMPLOYEE.TERMINATION_STATUS,",
    "EMPLOYEE.FWL_TO_PR_DATE,EMPLOYEE.DAY_WORK_PERWEEK,",
    "EMPLOYEE.HRS_WORK_PERYEAR,EMPLOYEE.FUND_INITIAL,",
    "EMPLOYEE.DOB,EMPLOYEE.RACE_CODE,",
    "EMPLOYEE.RFUND_CODE1,EMPLOYEE.RFUND_CODE2,",
    "EMPLOYEE.DAYRATE_FMLR_CODE,EMPLOYEE.NPLRATE_FMLR_CODE,",
    "EMPLOYEE.REASON_TERMINATE_CODE,EMPLOYEE.IS_CP22A_OLD,",
    "EMPLOYEE.MID_MTH_PERCENT,EMPLOYEE.MID_MTH_AMT,EMPLOYEE.CONFIRM_ON_DATE,",
    "EMPLOYEE.BONUS_FACTOR,EMPLOYEE.SOCSO_CLASS,EMPLOYEE.CLASSIFICATION_CODE,",
    "EMPLOYEE.SERVICE_POINT,EMPLOYEE.POINT_AMT,EMPLOYEE.FUND_CLASS,",
    "EMPLOYEE.EMP_PASS_ISSUE_DATE,EMPLOYEE.EMP_PASS_EXPIRY,",
    "EMPLOYEE.SVS_PERIOD,EMPLOYEE.EE_VOLNTRY_FUND,",
    "EMPLOYEE.ER_VOLNTRY_FUND,EMPLOYEE.TOTAL_SERVAMT,EMPLOYEE.CATEGORY,",
    "EMPLOYEE.LAST_PAYMENT_DATE,EMPLOYEE.SERVICE_CODE,EMPLOYEE.SVS_PERCENT,EMPLOYEE.SVS_PERIOD,",
    "EMPSERV.EMP_STATUS,EMPLOYEE.DEPARTMENT_CODE,EMPSERV.OLD_SALARY,EMPSERV.INCREMENT_SALARY,EMPSERV.NEW_SALARY,",
    "EMPLOYEE.CATEGORY_CODE,EMPLOYEE.JOB_GRADE_CODE,EMPLOYEE.WIFE_WORK_STATUS,EMPLOYEE.DEPENDENT_CHILD,",
    "EMPLOYEE.SEX,EMPLOYEE.MARITAL_STATUS,EMPLOYEE.NK_NO,EMPLOYEE.STOP_IND,EMPLOYEE.RENEWAL,EMPLOYEE.EMP_PASS_CANCEL,",
    "EMPSERV.LEN_OF_SVS_MTH AS LEN_OF_SVS_MTH_1,EMPSERV.LEN_OF_SVS_YRS AS LEN_OF_SVS_YRS_1",
};

}  // namespace

// This form joins on the given user only, with none of his filters applied.
void SetUserEmployeeSql(db::Query& query, std::string_view userId)
{
    ApplyTablePassword(query);
    for (const char* line : kEmployeeColumnLines) query.SqlAdd(line);
    AddUserJoin(query, userId);
}

// The table password is applied inside AddUserEmployeeScope.
void SetUserEmployeeSql(db::Query& query, const TSignInState& state, EmployeeScope scope)
{
    for (const char* line : kEmployeeColumnLines) query.SqlAdd(line);
    AddUserEmployeeScope(query, state, scope);
}

void SetUserEmployeeSql(db::Query& query, std::string_view columns, const TSignInState& state, EmployeeScope scope)
{
    query.SqlAdd("SELECT " + std::string(columns));
    AddUserEmployeeScope(query, state, scope);
}

void AddUserEmployeeScope(db::Query& query, const TSignInState& state, EmployeeScope scope)
{
    ApplyTablePassword(query);
    for (const std::string& line : UserScopeLines(state.LoginUserId, &state, scope)) query.SqlAdd(line);
}

std::vector<std::string> UserEmployeeScopeLines(const TSignInState& state, EmployeeScope scope)
{
    return UserScopeLines(state.LoginUserId, &state, scope);
}

// One newline-joined string, for embedding as a subquery inside another statement.
std::string UserEmployeeSubquery(const TSignInState& state, EmployeeScope scope, std::string_view columns)
{
    std::string sql = "SELECT " + std::string(columns);
    for (const std::string& line : UserScopeLines(state.LoginUserId, &state, scope)) sql += "\n" + line;
    return sql;
}

// An employee counts unless last paid before the window starts or hired after it ends; for the
// window 1 January to 31 December 2013, last paid 30 November 2012 or hired 2 January 2014 each
// give false.
bool EmployedInYear(core::Date lastPaid, core::Date hired, core::Date windowStart, core::Date windowEnd)
{
    // A zero date (30 December 1899) in the data means "not set" as much as NULL does.
    if (!lastPaid.isNull() && lastPaid.serial() != 0 && lastPaid < windowStart) return false;
    if (!hired.isNull() && hired > windowEnd) return false;
    return true;
}

bool EmployedInYear(db::Dataset& row, core::Date windowStart, core::Date windowEnd)
{
    // The hire date is read only for an employee the last payment leaves in.
    const core::Date lastPaid = row.FieldByName("LAST_PAYMENT_DATE").AsDate();
    // The last payment is tested first with no hire date, so HIRED_DATE is read only when that
    // test passes.
    if (!EmployedInYear(lastPaid, core::Date(), windowStart, windowEnd)) return false;
    return EmployedInYear(lastPaid, row.FieldByName("HIRED_DATE").AsDate(), windowStart, windowEnd);
}

core::Date DateOrNone(db::Dataset& row, const char* column, std::vector<std::string>& bad)
{
    return DateOrNone(row.FieldByName(column), bad);
}

namespace {
// The date `read` gives, or none where the stored value is no date: its
// message then kept in `bad`, once.
template <typename Read>
core::Date DateOrNoneOf(const Read& read, std::vector<std::string>& bad)
{
    try {
        return read();
    } catch (const db::Error& e) {
        // Each distinct message is kept once, however many rows share it.
        if (std::find(bad.begin(), bad.end(), e.what()) == bad.end()) bad.push_back(e.what());
        return {};
    }
}
}  // namespace

core::Date DateOrNone(db::Field& f, std::vector<std::string>& bad)
{
    return DateOrNoneOf([&f] { return f.AsDate(); }, bad);
}

core::Date DateOrNone(db::RowStream& row, int column, std::vector<std::string>& bad)
{
    return DateOrNoneOf([&row, column] { return row.Date(column); }, bad);
}

bool EmployedInYearOrNone(db::Dataset& row, core::Date windowStart, core::Date windowEnd, std::vector<std::string>& bad)
{
    // An unreadable date counts as unset, so a bad value never excludes the employee.
    const core::Date lastPaid = DateOrNone(row, "LAST_PAYMENT_DATE", bad);
    if (!EmployedInYear(lastPaid, core::Date(), windowStart, windowEnd)) return false;
    return EmployedInYear(lastPaid, DateOrNone(row, "HIRED_DATE", bad), windowStart, windowEnd);
}

bool EmployedInYear(db::Dataset& row, const TSignInState& state)
{
    return EmployedInYear(row, state.BasisYearStart, state.BasisYearEnd);
}

// ---- Rights -------------------------------------------------------------

bool HasUserRight(db::Connection& c, std::string_view, std::string_view item, std::string_view, std::string_view userId)
{
    // Trailing blanks are cut from the id, and two fixed ids, compared in upper case, pass without
    // any lookup.
    const std::string id(core::RTrimBlanks(userId));
    const std::string upper = core::Upper(id);
    if (upper == "PLOVEK" || upper == "QUILTBAY") return true;
    db::Query q(c);
    ApplyTablePassword(q);
    q.SetSql("SELECT \"ACCESS\" FROM PASSTBL WHERE ID = :ID AND MENU = :MENU");
    q.ParamByName("ID").SetAsString(id);
    q.ParamByName("MENU").SetAsString(item);
    q.Open();
    // Only an explicit "no" refuses.
    const bool allowed = q.Eof() || q.Fields(0).AsBoolean();
    q.Close();
    return allowed;
}

// ---- Printer ------------------------------------------------------------

std::string DefaultPrinterName() { return "Default"; }

std::string ReportPrinterName(const TSignInState& state)
{
    // A negative index means the default printer; an index past the current list, as when a
    // printer is gone, falls back to it too.
    if (state.ReportPrinterIndex < 0) return DefaultPrinterName();
    const QStringList names = QPrinterInfo::availablePrinterNames();
    if (state.ReportPrinterIndex >= names.size()) return DefaultPrinterName();
    return names.at(state.ReportPrinterIndex).toStdString();
}

// Windows paper number 9 is A4 and 1 is Letter; any other number, 0 included, gives the long
// Letter name.
std::string PaperNameForCode(int paperCode)
{
    if (paperCode == 9) return "A4";
    if (paperCode == 1) return "Letter";
    return "Letter 8 1/2 x 11 in";
}

std::string ReportPaperName(const TSignInState& state)
{
    // The default printer is used unless the stored index names one in the current list; with no
    // printer at all the paper comes from code 0.
    QPrinterInfo printer = QPrinterInfo::defaultPrinter();
    if (state.ReportPrinterIndex >= 0) {
        const QList<QPrinterInfo> all = QPrinterInfo::availablePrinters();
        if (state.ReportPrinterIndex < all.size()) printer = all.at(state.ReportPrinterIndex);
    }
    if (printer.isNull()) return PaperNameForCode(0);
    // QPageSize keeps the Windows paper numbers the layouts were written against.
    return PaperNameForCode(printer.defaultPageSize().windowsId());
}

}  // namespace shell
