/*
 * Runs the pay-history build: checks the options, reads the selected employees in employee-number
 * order, then opens one forward-only statement per source table, each ordered by employee. For
 * each employee in the list, PayHistoryCursors::Read advances every statement to that employee and
 * collects his headers, lines, CPF split and bonuses. PayHistoryBuilder turns these into rows, and
 * the portrait layout also gets half-year totals. A separate writer takes the rows and commits
 * them once every employee is built. All reading happens inside one snapshot, which ends before
 * the commit. The lockstep walk works only while the employee list and every statement share the
 * same ascending employee order.
 */
#include "computation/pay_history_run.h"

#include <chrono>
#include <exception>
#include <iterator>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

#include "computation/pay_history_table.h"
#include "platform/db/connection.h"
#include "platform/db/error.h"
#include "platform/db/query.h"
#include "shell/signin_state.h"
#include "shell/sql_helpers.h"
#include "shell/write_rule.h"

namespace computation {

namespace {

using core::Currency;

// A steady clock, used only to space progress messages.
long long NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// One statement read in employee order beside the employee list: the rows of
// each employee are taken as the list reaches him.
class EmployeeCursor {
public:
    // The table password is applied after the whole statement text has been added.
    EmployeeCursor(db::Connection& c, const std::vector<std::string>& lines) : q_(c)
    {
        // Read once, forward: no row is kept behind the one read.
        q_.SetUniDirectional(true);
        for (const std::string& l : lines) q_.SqlAdd(l);
        shell::ApplyTablePassword(q_);
    }
    db::Query& Query() { return q_; }
    void Open()
    {
        // Must run before SeekTo; the EMPCODE field is found once here and kept.
        q_.Open();  // on its first row
        emp_ = &q_.FieldByName("EMPCODE");
    }
    // Moves to the employee's first row; true when he has one.
    bool SeekTo(const std::string& emp)
    {
        while (!q_.Eof() && emp_->AsText() < emp) q_.Next();
        // Skips rows of lower employee numbers. The detail statements carry no user scope, so they
        // return employees that the list leaves out. Because the query only moves forward, a row
        // passed is never seen again; this is why callers must ask for employees in ascending
        // order.
        return AtEmployee(emp);
    }
    bool AtEmployee(const std::string& emp) { return !q_.Eof() && emp_->AsText() == emp; }
    db::Field& Field(const char* name) { return q_.FieldByName(name); }
    void Next() { q_.Next(); }
    void Close() { q_.Close(); }

private:
    db::Query q_;
    db::Field* emp_ = nullptr;
};

// These three tables are indexed by PayHistoryFamily: position f gives the table, type column and
// value column of family f.
const char* const kFamilyTables[kPayHistoryFamilies] = {"P_DTRXND", "P_DTRXNH", "P_DTRXAS",
                                                        "P_DTRXOT", "P_DTRXSF", "P_DTRXRD"};
const char* const kFamilyTypes[kPayHistoryFamilies] = {"NPL_DAY_TYPE", "NPL_HOUR_TYPE", "ABSENT_TYPE",
                                                       "OT_DESC",      "SHIFT_DESC",    "RESTDAY_TYPE"};
const char* const kFamilyValues[kPayHistoryFamilies] = {"FREQUENCY", "FREQUENCY", "FREQUENCY",
                                                        "OTHRS",     "SHIFT_NO",  "FREQUENCY"};

// DESC and YEAR are SQL keywords, so they are quoted as identifiers.
std::string Quote(const std::string& name) { return db::QuoteIdent(name); }

struct PayColumn {
    const char* name;
    Currency PayHistoryPayRow::*member;
};
// Open fills payFields_ in this same order, so index i in both refers to the same column.
constexpr PayColumn kPayColumns[] = {
    {"BASIC", &PayHistoryPayRow::basic},         {"TOTAL_NPL", &PayHistoryPayRow::totalNpl},
    {"OTAMT", &PayHistoryPayRow::otAmt},         {"SHIFTAMT", &PayHistoryPayRow::shiftAmt},
    {"RESTAMT", &PayHistoryPayRow::restAmt},     {"GROSS_WAGE", &PayHistoryPayRow::grossWage},
    {"CPF_WAGE", &PayHistoryPayRow::cpfWage},    {"CPFEMPEE", &PayHistoryPayRow::cpfEmpee},
    {"NETT_WAGE", &PayHistoryPayRow::nettWage},  {"CPFEMPER", &PayHistoryPayRow::cpfEmper},
    {"TOTAL_CPF", &PayHistoryPayRow::totalCpf},  {"ANLV_BAL", &PayHistoryPayRow::anlvBal},
    {"FWL", &PayHistoryPayRow::fwl},             {"SDF", &PayHistoryPayRow::sdf},
    {"SICKLV_CUR", &PayHistoryPayRow::sickLvCur}, {"ANLV_CUR", &PayHistoryPayRow::anLvCur}};

}  // namespace

// The checks run in a fixed order. Both periods must parse before PeriodSpan reads their digits. A
// span over 12 months is refused: 202301 to 202401 spans 13. A reversed range gives a negative
// span, passes that check, and is caught by the last one, which compares the six-digit texts.
PayHistoryCheck CheckPayHistoryParams(const PayHistoryOptions& o)
{
    using Field = PayHistoryCheck::Field;
    const auto badPeriod = [](const std::string& p, const char* which) {
        return "Invalid Period ! The " + std::string(which) + " period \"" + p +
               "\" is not a period: write it YYYYMM, with a month from 01 to 12.";
    };
    if (!IsPayPeriod(o.fromPeriod)) return {Field::FromPeriod, badPeriod(o.fromPeriod, "From")};
    if (!IsPayPeriod(o.toPeriod)) return {Field::ToPeriod, badPeriod(o.toPeriod, "To")};
    if (PeriodSpan(o.fromPeriod, o.toPeriod) > 12) return {Field::FromPeriod, kPayHistorySpanMessage};
    if (o.firstEmp > o.lastEmp) return {Field::FirstEmployee, kPayHistoryEmployeeRangeMessage};
    if (o.fromPeriod > o.toPeriod) return {Field::FromPeriod, kPayHistoryPeriodRangeMessage};
    return {};
}

TDM_Report::TDM_Report(db::Connection& conn, const shell::TSignInState& state, run::Reporter& reporter)
    : conn_(conn), state_(state), reporter_(reporter)
{
}

PayHistoryOutcome TDM_Report::PreparePayHistory(const PayHistoryOptions& options)
{
    PayHistoryOutcome out;
    // A user who may not run the build gets a warning, and nothing is read.
    if (!shell::MayStart(state_, shell::Writer::RunPayHistoryBuild)) {
        out.result = run::Result::Refused;
        out.message = shell::ViewOnlyRefusal(shell::Writer::RunPayHistoryBuild);
        reporter_.Warning(out.message);
        return out;
    }
    if (const PayHistoryCheck check = CheckPayHistoryParams(options); !check.Passed()) {
        out.result = run::Result::Refused;
        out.message = check.message;
        reporter_.Warning(check.message);
        return out;
    }
    out.span = PeriodSpan(options.fromPeriod, options.toPeriod);
    // Collects the run's warnings; their Repeated text is appended to the final message.
    const run::RunWarnings warned(reporter_);
    try {
        out.result = ProcessPayHistory(options, out);
    } catch (const std::exception& e) {
        reporter_.Error(e.what());
        out.result = run::Result::Failed;
        out.rows = 0;
    }

    const std::string what = "Pay history of " + shell::RunEmployer(state_) + ", periods " + options.fromPeriod +
                             " to " + options.toPeriod + ", employees " + options.firstEmp + " to " +
                             options.lastEmp + " of " + shell::RunSelection(state_) + ": ";
    // The message names the employer, ranges and selection, then the result. Stopped and Failed
    // both say that the earlier rows are kept.
    switch (out.result) {
    case run::Result::Completed:
        out.message = what + std::to_string(out.built) + " employee" + (out.built == 1 ? "" : "s") + " built, " +
                      std::to_string(out.rows) + " row" + (out.rows == 1 ? "" : "s") + " written.";
        break;
    case run::Result::Stopped:
        out.message = what + "stopped after " + std::to_string(out.built) + " of " + std::to_string(out.employees) +
                      " employees; nothing was written and your earlier pay-history rows are kept.";
        break;
    default:
        out.message = what + "failed; nothing was written and your earlier pay-history rows are kept.";
        break;
    }
    out.message += warned.Repeated();
    return out;
}

namespace {

using Params = std::vector<std::pair<std::string, db::Value>>;

// Sets only the parameters a statement actually has, so one shared list serves every statement.
void Bind(db::Query& q, const Params& params)
{
    for (const auto& [name, value] : params)
        if (db::Param* p = q.FindParam(name)) p->SetValue(value);
}

// The ALLOWNCE descriptions of the basis year.
void ReadAllowanceDescriptions(db::Connection& conn, const Params& params, PayHistorySetting& setting)
{
    db::Query alw(conn);
    alw.SetSql("SELECT ALLOW_CODE, " + Quote("DESC") + " FROM ALLOWNCE WHERE " + Quote("YEAR") + " = :BYEAR");
    shell::ApplyTablePassword(alw);
    Bind(alw, params);
    alw.Open();
    // emplace keeps the first description when a code appears more than once.
    for (alw.First(); !alw.Eof(); alw.Next())
        setting.allowanceDesc.emplace(alw.Fields(0).AsString(), alw.Fields(1).AsString());
    alw.Close();
}

}  // namespace

// The statements of one build, each read in employee order beside the
// employee list, with the fields each row is read through, found once.
class PayHistoryCursors {
public:
    PayHistoryCursors(db::Connection& conn, const std::vector<std::string>& userScope);
    void Open(const Params& params);
    void Close();
    // The employee's pay headers, their detail lines, CPF wage split and bonuses.
    void Read(const std::string& empNo, EmployeePayHistory& h);

private:
    static std::vector<std::string> PayStatement(const std::vector<std::string>& userScope);
    std::vector<EmployeeCursor*> All();

    // One cursor per source, each moved through its own rows independently as Read reaches each
    // employee.
    EmployeeCursor pay_, allowances_, ytd_, bonus_;
    std::vector<std::unique_ptr<EmployeeCursor>> families_;
    // These field pointers are looked up once after opening and reused for every row.
    db::Field *payPeriod_ = nullptr, *payCycle_ = nullptr, *payCompany_ = nullptr;
    std::vector<db::Field*> payFields_;
    db::Field *ytdPeriod_ = nullptr, *ytdCycle_ = nullptr, *ytdOw_ = nullptr, *ytdAw_ = nullptr, *ytdPaid_ = nullptr;
    db::Field *bonusPeriod_ = nullptr, *bonusAmount_ = nullptr, *bonusEe_ = nullptr, *bonusEr_ = nullptr;
};

// The pay headers of the range (QueryP_HTRX), with the user's scope.
std::vector<std::string> PayHistoryCursors::PayStatement(const std::vector<std::string>& userScope)
{
    // The user's scope lines follow the select list, and the lines after them begin with AND. The
    // scope therefore has to supply the FROM and open the WHERE that those lines continue.
    std::vector<std::string> htrx = {
        "SELECT P_HTRX.EMPCODE, P_HTRX.PERIOD, P_HTRX.CYCLE, P_HTRX.COMPANY,"
        " sum(P_HTRX.BASIC) AS BASIC, sum(P_HTRX.ANLV_BAL) AS ANLV_BAL, sum(P_HTRX.TOTAL_NPL) AS TOTAL_NPL,"
        " sum(P_HTRX.CPFEMPEE) AS CPFEMPEE, sum(P_HTRX.CPFEMPER) AS CPFEMPER, sum(P_HTRX.FWL) AS FWL,"
        " sum(P_HTRX.SDF) AS SDF, sum(P_HTRX.GROSS_WAGE) AS GROSS_WAGE, sum(P_HTRX.CPF_WAGE) AS CPF_WAGE,"
        " sum(P_HTRX.NETT_WAGE) AS NETT_WAGE, sum(P_HTRX.OTAMT) AS OTAMT, sum(P_HTRX.SHIFTAMT) AS SHIFTAMT,"
        " sum(P_HTRX.RESTAMT) AS RESTAMT, sum(P_HTRX.TOTAL_CPF) AS TOTAL_CPF,"
        " sum(P_HTRX.SICKLV_CUR) AS SICKLV_CUR, sum(P_HTRX.ANLV_CUR) AS ANLV_CUR"};
    htrx.insert(htrx.end(), userScope.begin(), userScope.end());
    htrx.push_back("AND ( EMPLOYEE.EMP_NO = P_HTRX.EMPCODE )");
    htrx.push_back("AND (P_HTRX.PERIOD >= :PERIOD1 AND P_HTRX.PERIOD <= :PERIOD2)");
    htrx.push_back("AND (P_HTRX.EMPCODE >= :EMPNO1 AND P_HTRX.EMPCODE <= :EMPNO2)");
    htrx.push_back("GROUP BY P_HTRX.COMPANY, P_HTRX.EMPCODE, P_HTRX.PERIOD, P_HTRX.CYCLE");
    // Sorted by employee first, as EmployeeCursor requires. GROUP BY gives one row per company,
    // employee, period and cycle.
    htrx.push_back("ORDER BY P_HTRX.EMPCODE, P_HTRX.PERIOD, P_HTRX.CYCLE, P_HTRX.COMPANY");
    return htrx;
}

// The bonus statement reads the whole basis and assessment years (B1..B2, A1..A2) rather than the
// report range, so bonuses outside the range still reach the builder.
PayHistoryCursors::PayHistoryCursors(db::Connection& conn, const std::vector<std::string>& userScope)
    : pay_(conn, PayStatement(userScope)),
      // The detail lines of the range, each table in employee, period and cycle order.
      allowances_(conn, {"SELECT EMPCODE, PERIOD, CYCLE, ALLW_DED_CODE AS LINETYPE, AMOUNT AS LINEVALUE",
                         "FROM P_DTRXAW",
                         "WHERE PERIOD >= :PERIOD1 AND PERIOD <= :PERIOD2",
                         "AND EMPCODE >= :EMPNO1 AND EMPCODE <= :EMPNO2",
                         "ORDER BY EMPCODE, PERIOD, CYCLE"}),
      // The CPF wage split (QueryYTDEMPL) and the bonuses of both years (QueryP_HTRXBONUS).
      ytd_(conn, {"SELECT EMPCODE, PERIOD, CYCLE, sum(CPFOWWAGE) AS CPFOWWAGE,"
                  " sum(CPFAWWAGE) AS CPFAWWAGE, sum(ACTUAL_AW_PAID) AS ACTUAL_AW_PAID",
                  "FROM YTDEMPL",
                  "WHERE PERIOD >= :PERIOD1 AND PERIOD <= :PERIOD2",
                  "AND EMPCODE >= :EMPNO1 AND EMPCODE <= :EMPNO2",
                  "GROUP BY EMPCODE, PERIOD, CYCLE",
                  "ORDER BY EMPCODE, PERIOD, CYCLE"}),
      bonus_(conn, {"SELECT EMPCODE, PERIOD, SUM(BONUS) AS BONUS, SUM(EMPLOYEECPF) AS EMPLOYEECPF,"
                    " SUM(EMPLOYERCPF) AS EMPLOYERCPF",
                    "FROM EMPBONUS",
                    "WHERE ((PERIOD >= :B1 AND PERIOD <= :B2) OR (PERIOD >= :A1 AND PERIOD <= :A2))",
                    "AND EMPCODE >= :EMPNO1 AND EMPCODE <= :EMPNO2",
                    "GROUP BY EMPCODE, PERIOD",
                    "ORDER BY EMPCODE, PERIOD"})
{
    // Each family's lines are also sorted by type within a period and cycle, so the builder
    // numbers the new types of a header in that order.
    for (int f = 0; f < kPayHistoryFamilies; ++f)
        families_.push_back(std::make_unique<EmployeeCursor>(
            conn, std::vector<std::string>{
                      std::string("SELECT EMPCODE, PERIOD, CYCLE, ") + kFamilyTypes[f] + " AS LINETYPE, " +
                          kFamilyValues[f] + " AS LINEVALUE",
                      std::string("FROM ") + kFamilyTables[f],
                      "WHERE PERIOD >= :PERIOD1 AND PERIOD <= :PERIOD2",
                      "AND EMPCODE >= :EMPNO1 AND EMPCODE <= :EMPNO2",
                      std::string("ORDER BY EMPCODE, PERIOD, CYCLE, ") + kFamilyTypes[f]}));
}

std::vector<EmployeeCursor*> PayHistoryCursors::All()
{
    // Every statement is included, so Open and Close cover all of them.
    std::vector<EmployeeCursor*> cursors{&pay_, &allowances_, &ytd_, &bonus_};
    for (auto& f : families_) cursors.push_back(f.get());
    return cursors;
}

void PayHistoryCursors::Open(const Params& params)
{
    // Every statement is bound and opened before any field is looked up.
    for (EmployeeCursor* c : All()) {
        Bind(c->Query(), params);
        c->Open();
    }
    payPeriod_ = &pay_.Field("PERIOD");
    payCycle_ = &pay_.Field("CYCLE");
    payCompany_ = &pay_.Field("COMPANY");
    for (const PayColumn& c : kPayColumns) payFields_.push_back(&pay_.Field(c.name));
    ytdPeriod_ = &ytd_.Field("PERIOD");
    ytdCycle_ = &ytd_.Field("CYCLE");
    ytdOw_ = &ytd_.Field("CPFOWWAGE");
    ytdAw_ = &ytd_.Field("CPFAWWAGE");
    ytdPaid_ = &ytd_.Field("ACTUAL_AW_PAID");
    bonusPeriod_ = &bonus_.Field("PERIOD");
    bonusAmount_ = &bonus_.Field("BONUS");
    bonusEe_ = &bonus_.Field("EMPLOYEECPF");
    bonusEr_ = &bonus_.Field("EMPLOYERCPF");
}

void PayHistoryCursors::Close()
{
    for (EmployeeCursor* c : All()) c->Close();
}

void PayHistoryCursors::Read(const std::string& empNo, EmployeePayHistory& h)
{
    // h is reused from one employee to the next. Pay and bonuses are cleared, and each header
    // starts with empty line lists because the headers are rebuilt here.
    h.empNo = empNo;
    h.pay.clear();
    h.bonuses.clear();
    if (pay_.SeekTo(empNo))
        for (; pay_.AtEmployee(empNo); pay_.Next()) {
            PayHistoryPayRow& r = h.pay.emplace_back();
            r.period = payPeriod_->AsString();
            r.cycle = payCycle_->AsString();
            r.company = payCompany_->AsString();
            for (size_t i = 0; i < std::size(kPayColumns); ++i) r.*kPayColumns[i].member = payFields_[i]->AsCurrency();
        }
    // The pay header a line belongs to: the first of its period and cycle.
    const auto headerOf = [&h](std::string_view period, std::string_view cycle) -> PayHistoryPayRow* {
        // A line goes to the first header with its period and cycle, which is the lowest company
        // in the pay statement's order. A line whose header was not read, such as one outside the
        // user's scope, is dropped.
        for (PayHistoryPayRow& r : h.pay)
            if (r.period == period && r.cycle == cycle) return &r;
        return nullptr;
    };
    // Walks one detail cursor through the employee's rows; `into` chooses which list of the header
    // the line joins.
    const auto takeLines = [&](EmployeeCursor& c, auto&& into) {
        if (!c.SeekTo(empNo)) return;
        db::Field &period = c.Field("PERIOD"), &cycle = c.Field("CYCLE");
        db::Field &type = c.Field("LINETYPE"), &value = c.Field("LINEVALUE");
        for (; c.AtEmployee(empNo); c.Next())
            if (PayHistoryPayRow* r = headerOf(period.AsText(), cycle.AsText()))
                into(*r).push_back({type.AsString(), value.AsCurrency()});
    };
    takeLines(allowances_, [](PayHistoryPayRow& r) -> auto& { return r.allowances; });
    for (int f = 0; f < kPayHistoryFamilies; ++f)
        takeLines(*families_[f], [f](PayHistoryPayRow& r) -> auto& { return r.lines[f]; });
    // A YTDEMPL row is applied to every header with its period and cycle, so each company's header
    // for that cycle gets the same split.
    if (ytd_.SeekTo(empNo))
        for (; ytd_.AtEmployee(empNo); ytd_.Next())
            for (PayHistoryPayRow& r : h.pay)
                if (r.period == ytdPeriod_->AsText() && r.cycle == ytdCycle_->AsText()) {
                    r.hasYtd = true;
                    r.cpfOwWage = ytdOw_->AsCurrency();
                    r.cpfAwWage = ytdAw_->AsCurrency();
                    r.actualAwPaid = ytdPaid_->AsCurrency();
                }
    if (bonus_.SeekTo(empNo))
        for (; bonus_.AtEmployee(empNo); bonus_.Next())
            h.bonuses.push_back({bonusPeriod_->AsString(), bonusAmount_->AsCurrency(), bonusEe_->AsCurrency(),
                                 bonusEr_->AsCurrency()});
}

run::Result TDM_Report::ProcessPayHistory(const PayHistoryOptions& o, PayHistoryOutcome& out)
{
    PayHistorySetting setting;
    setting.periods = BuildPeriodList(o.fromPeriod);
    setting.layout = o.layout;
    setting.basisYear = state_.BasisYear;
    setting.assessmentYear = state_.AssessmentYear;
    setting.subCompanyCode = state_.SubCompanyCode;

    // One list serves every statement; the B and A bounds cover whole years.
    Params params{{"EMPNO1", db::Value::Text(o.firstEmp)}, {"EMPNO2", db::Value::Text(o.lastEmp)}};
    params.emplace_back("PERIOD1", db::Value::Text(o.fromPeriod));
    params.emplace_back("PERIOD2", db::Value::Text(o.toPeriod));
    params.emplace_back("BYEAR", db::Value::Text(state_.BasisYear));
    params.emplace_back("B1", db::Value::Text(state_.BasisYear + "01"));
    params.emplace_back("B2", db::Value::Text(state_.BasisYear + "12"));
    params.emplace_back("A1", db::Value::Text(state_.AssessmentYear + "01"));
    params.emplace_back("A2", db::Value::Text(state_.AssessmentYear + "12"));

    // Everything the build reads is of one committed state: another user's
    // save that lands while its statements open is in all of them or in none.
    // The rows are written on another connection, so the snapshot does not
    // stand in the way of the write; it ends before the commit.
    std::optional<db::ReadSnapshotScope> snapshot(std::in_place, conn_);

    // The allowance descriptions are also read inside the snapshot.
    ReadAllowanceDescriptions(conn_, params, setting);

    // The selected employees (QueryEmp): the user's, his filter and the
    // selection, and none whose wages are hidden from him; the pay headers
    // below take the same scope.
    const std::vector<std::string> userScope = shell::UserEmployeeScopeLines(state_, {.moreTables = "P_HTRX"});
    db::Query emp(conn_);
    shell::SetUserEmployeeSql(emp, "EMPLOYEE.EMP_NO, EMPLOYEE.EMP_NAME", state_);
    emp.SqlAdd("AND EMPLOYEE.EMP_NO >= :EMPNO1 AND EMPLOYEE.EMP_NO <= :EMPNO2");
    emp.SqlAdd("ORDER BY EMPLOYEE.EMP_NO");
    std::vector<std::string> employees;
    // A failing employee statement is reported as a db::Error that includes its SQL text.
    try {
        Bind(emp, params);
        emp.Open();
        for (emp.First(); !emp.Eof(); emp.Next()) employees.push_back(emp.Fields(0).AsString());
        emp.Close();
    } catch (const db::Error&) {
        throw db::Error("Invalid Query String Found ! " + emp.SqlText());
    }
    out.employees = static_cast<int>(employees.size());
    // An optional hook, called once the list is read and before the cursors open.
    if (afterEmployeeList_) afterEmployeeList_();

    // The cursors open after the employee list, still inside the snapshot.
    PayHistoryCursors cursors(conn_, userScope);
    cursors.Open(params);
    // endRead closes the cursors and then ends the snapshot. BuildAndWriteRows calls it before
    // committing, on both the stop path and the normal path.
    return BuildAndWriteRows(o, employees, cursors, PayHistoryBuilder(std::move(setting)), out, [&] {
        cursors.Close();
        snapshot.reset();
    });
}

run::Result TDM_Report::BuildAndWriteRows(const PayHistoryOptions& o, const std::vector<std::string>& employees,
                                          PayHistoryCursors& cursors, PayHistoryBuilder builder,
                                          PayHistoryOutcome& out, const std::function<void()>& endRead)
{
    const bool portrait = o.layout == PayHistoryLayout::Portrait;
    // Starting at -1000 makes the first employee's message show at once; after that, messages come
    // at most every 50 ms.
    long long lastMessage = -1000;
    bool stopped = false;
    // The rows go to a writer of their own as employees are finished, while
    // the read goes on; it replaces the user's rows in one transaction that
    // it commits once every employee is built. A stop, a failure or a kill
    // before that leaves the user's old rows. While the writer waits for
    // another user's write, the progress says so and the user may stop.
    run::WaitForOtherUsers wait(conn_, reporter_);
    PayHistoryWriter writer(conn_, state_.LoginUserId, conn_.GetWaitHandler());
    writer.SetBeforeCommit(beforeCommit_);
    {
        run::ProgressScope progress(reporter_, out.employees, "Process Trx Record : ");
        EmployeePayHistory h;
        for (const std::string& empNo : employees) {
            if (const long long now = NowMs(); now - lastMessage >= 50) {
                reporter_.ProgressMessage("Process Trx Record : " + empNo);
                lastMessage = now;
            }
            // Checked before the employee is read, so after a stop out.built counts only the
            // employees already finished.
            if (!reporter_.StepProgress()) {
                stopped = true;
                break;
            }
            cursors.Read(empNo, h);
            std::vector<PayHistoryRow> rows = builder.BuildEmployeePayHistory(h);
            // Portrait rows get their half labels, the "Y-T-D" label and the running totals before
            // they are written.
            if (portrait) BuildHalfYearTotals(rows, out.span);
            // Counted before Add, so the employee whose Add failed still counts as built.
            ++out.built;
            if (!writer.Add(std::move(rows))) {
                // The write failed (or was stopped): its commit below says why.
                break;
            }
        }
        // Reading always ends here, before the commit or the stop return.
        endRead();
        if (stopped) return run::Result::Stopped;  // the writer rolls back
        try {
            writer.Commit();
        } catch (const db::Error&) {
            // A commit that fails because the user stopped the wait is reported as a stop. Any
            // other error propagates, and PreparePayHistory reports it as Failed.
            if (wait.Stopped()) return run::Result::Stopped;
            throw;
        }
    }
    // The writer's row count is read only after a successful commit.
    out.rows = static_cast<int>(writer.Rows());
    return run::Result::Completed;
}

}  // namespace computation
