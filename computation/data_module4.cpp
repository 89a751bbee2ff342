/*
 * Sets up the datasets the IR8A writers read for one basis year, and the handlers that fit them to
 * the signed-in user and that year. The constructor fixes indexes, statements and event handlers.
 * DataModule4Create then opens the tables, looks up the basis-year parameter rows and sets the YTD
 * period bounds; the destructor closes every dataset. YtdSummaryQuery serves one employee's
 * per-period YTD sums at a time and answers exact EMPCODE;PERIOD locates from in-memory maps that
 * are built on first use and dropped on close.
 */
#include "computation/data_module4.h"

#include <charconv>
#include <initializer_list>

#include "platform/core/date.h"
#include "platform/core/text.h"
#include "platform/db/connection.h"
#include "platform/db/dialect.h"
#include "shell/signin_state.h"
#include "shell/sql_helpers.h"

namespace computation {

namespace {

using db::Value;

// The key of a YTD summary row as RowMatches compares it: the wanted value
// right-trimmed, the stored one as it is (stored text is trimmed already).
std::string SummaryKey(const Value& a, const Value& b, bool wanted, bool folded)
{
    // A null value becomes empty text, so null and empty give the same key; only the wanted side
    // is right-trimmed, so a wanted "E01  " matches a stored "E01".
    auto part = [wanted](const Value& v) {
        if (v.isNull()) return std::string();
        std::string s = v.asString(db::FieldType::Memo);
        return wanted ? std::string(core::RTrimBlanks(s)) : s;
    };
    std::string k = part(a);
    // The NUL between the parts keeps pairs apart that would otherwise join to the same text, such
    // as "AB" with "C" and "A" with "BC".
    k.push_back('\0');
    k += part(b);
    // A folded key upper-cases both parts, so a case-insensitive locate finds its row in the
    // folded map.
    return folded ? core::Upper(k) : k;
}

// The share-option section statements differ only in their type literal.
void SetShareSectionSql(db::Query& q, const char* type)
{
    // The type goes in as a quoted literal, while employee, year and group range stay parameters
    // set at each open.
    q.SqlClear();
    q.SqlAdd("select * from APPD8B");
    q.SqlAdd("where emp_no = :emp_no");
    q.SqlAdd("and APPD8B.\"type\" = " + db::QuoteLiteral(type));
    q.SqlAdd("AND APPD8B.\"YEAR\"=:YEAR");
    q.SqlAdd("and NUM_SHARE_ACQ  <> 0");
    q.SqlAdd("AND GRPID>=:ID1  AND GRPID<=:ID2");
}

int YearNumber(const shell::TSignInState& state)
{
    int y = 0;
    const std::string& t = state.BasisYear;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), y);
    // The text is used only when it is all digits as from_chars reads them; empty text, or
    // anything after the digits, falls back to BasisYearNo.
    return (ec == std::errc() && end == t.data() + t.size()) ? y : state.BasisYearNo;
}

}  // namespace

// ============================================================ YTD summary

std::vector<db::Dataset::ColumnSpec> YtdSummaryQuery::DoOpen()
{
    // The base columns come first; the memo-typed ones are then read as currency.
    std::vector<ColumnSpec> cols = db::Query::DoOpen();
    for (ColumnSpec& c : cols)
        if (c.type == db::FieldType::Memo) c.type = db::FieldType::Currency;  // the SUM(...) columns
    return cols;
}

void YtdSummaryQuery::DoClose()
{
    // The next open may bring other rows.
    exact_.clear();
    folded_.clear();
    // Clearing both maps and their flags makes the next locate rebuild from the rows the next open
    // brings.
    exactBuilt_ = foldedBuilt_ = false;
    shown_.clear();
    db::Query::DoClose();
}

void YtdSummaryQuery::ShowEmployee(std::string_view empNo)
{
    // An open query already showing this employee keeps its rows and lookups; otherwise it closes
    // (DoClose clears the maps and shown_), sets EMPCODE and reopens.
    if (Active() && shown_ == empNo) return;
    Close();
    ParamByName("EMPCODE").SetAsString(empNo);
    Open();
    // shown_ is set only after Open succeeds, so a failed open leaves it empty and the next call
    // reopens.
    shown_ = empNo;
}

void YtdSummaryQuery::BuildLookup(bool folded)
{
    const int e = FieldByName("EMPCODE").Index();
    const int p = FieldByName("PERIOD").Index();
    auto& map = folded ? folded_ : exact_;
    // try_emplace keeps the first row of a key, so when two rows give the same key a locate lands
    // on the earlier one in cursor order.
    for (bool f = DoFirst(); f; f = DoNext())
        map.try_emplace(SummaryKey(CurrentValue(e), CurrentValue(p), false, folded), DoBookmark().id);
    (folded ? foldedBuilt_ : exactBuilt_) = true;
}

bool YtdSummaryQuery::DoLocate(const std::vector<int>& cols, const std::vector<db::Value>& values,
                               db::LocateOptions opt)
{
    const db::Field* e = FindField("EMPCODE");
    const db::Field* p = FindField("PERIOD");
    // The map serves only a full two-column EMPCODE then PERIOD locate, with no partial key and no
    // active filter, since the map holds unfiltered rows. Every other locate goes to the base
    // query.
    const bool keyed = e && p && cols.size() == 2 && cols[0] == e->Index() && cols[1] == p->Index() &&
                       !opt.partialKey && !(filtered_ && filter_);
    if (!keyed) return db::Query::DoLocate(cols, values, opt);
    const bool folded = opt.caseInsensitive;
    // Built at most once per open, on the first keyed locate of that case.
    if (!(folded ? foldedBuilt_ : exactBuilt_)) BuildLookup(folded);
    const auto& map = folded ? folded_ : exact_;
    // A miss returns false without moving the cursor; a hit goes to the bookmarked row.
    auto it = map.find(SummaryKey(values[0], values[1], true, folded));
    if (it == map.end()) return false;
    return DoGoto(db::Bookmark{it->second});
}

// ============================================================ the module

TDataModule4::TDataModule4(db::Connection& conn, shell::TSignInState& state, run::Reporter& reporter)
    : paypara1(conn, "PAYPARA1.ADT"),
      ir8apara(conn, "IR8APARA.ADT"),
      code(conn, "code"),
      wwQueryYtdEmpl(conn),
      ir8arec(conn, "IR8AREC.ADT"),
      wwQueryREfund(conn),
      CodeSetup(conn, "CODE.ADT"),
      wwTablePayGroup(conn, "PGRP_TRX.ADT"),
      wwTableIR8S(conn, "IR8S.ADT"),
      employee(conn),
      wwTableEmpMerge(conn, "EMPMERGE.ADT"),
      TableCompany(conn, "Paypara2.ADT"),
      wwQueryESOP(conn),
      wwQueryCSOP(conn),
      wwQueryEESOP(conn),
      wwQueryERIS(conn),
      wwTableRemark(conn, "Appd8b.ADT"),
      QueryIR8BCheck(conn),
      ir8ar(conn, "IR8AR"),
      irdx8a(conn),
      TableEMPBONUS(conn, "EMPBONUS"),
      AdsQuery1(conn),
      AdsQueryBANK(conn),
      AdsTableMISC(conn, "EMPMISC"),
      conn_(conn),
      state_(state),
      reporter_(reporter)
{
    // The YEAR index serves FindKey in DataModule4Create; the filter keeps only basis-year rows.
    paypara1.SetIndexFieldNames("YEAR");
    paypara1.SetOnFilterRecord([this](db::Dataset& ds) { return paypara1FilterRecord(ds); });
    ir8apara.SetIndexFieldNames("YEAR");
    code.SetIndexFieldNames("CATEGORY;CODE");

    // Sums one employee's YTDEMPL rows per period between the bounds DataModule4Create sets;
    // DoOpen reads the SUM columns as currency.
    wwQueryYtdEmpl.SqlAdd("SELECT EMPCODE, PERIOD, SUM(ACTUAL_AW_PAID) AS ACTUAL_AW_PAID,");
    wwQueryYtdEmpl.SqlAdd("SUM(CPFOWWAGE) AS CPFOWWAGE, SUM(OWCPFEMPEE) AS OWCPFEMPEE,");
    wwQueryYtdEmpl.SqlAdd("SUM(AWCPFEMPER) AS AWCPFEMPER, SUM(AWCPFEMPEE) AS AWCPFEMPEE,");
    wwQueryYtdEmpl.SqlAdd("SUM(OWCPFEMPER) AS OWCPFEMPER, SUM(CPFAWWAGE) AS CPFAWWAGE,");
    wwQueryYtdEmpl.SqlAdd("SUM(EMPLOYERCPF) AS EmployerCPF, SUM(EMPLOYEECPF) AS EmployeeCPF");
    wwQueryYtdEmpl.SqlAdd("FROM YTDEMPL");
    wwQueryYtdEmpl.SqlAdd("WHERE EMPCODE = :EMPCODE AND PERIOD >= :PERIOD1 AND PERIOD <= :PERIOD2");
    wwQueryYtdEmpl.SqlAdd("GROUP BY EMPCODE, PERIOD");
    wwQueryYtdEmpl.SqlAdd("ORDER BY EMPCODE, PERIOD");

    ir8arec.SetIndexFieldNames("EMPCODE;YEAR;REC_ID;CODE");
    ir8arec.AfterOpen = [this](db::Dataset& ds) { ir8arecAfterOpen(ds); };

    wwQueryREfund.SqlAdd("SELECT * FROM IRREFUND WHERE IRREFUND.EMPCODE = :EMPCODE");
    wwQueryREfund.SqlAdd("AND IRREFUND.YEAR1 =:YEAR1");
    wwQueryREfund.SqlAdd("ORDER BY RECNO");  // the refund groups in the order they were entered
    wwQueryREfund.BeforeOpen = [this](db::Dataset& ds) { wwQueryREfundBeforeOpen(ds); };

    CodeSetup.SetIndexFieldNames("CATEGORY;CODE");
    wwTablePayGroup.SetIndexFieldNames("PAY_GROUP;PERIOD");
    wwTableIR8S.SetIndexFieldNames("EMPCODE;PERIOD");
    wwTableIR8S.AfterOpen = [this](db::Dataset& ds) { wwTableIR8SAfterOpen(ds); };

    employee.SqlAdd("SELECT EMP_NO, INCOME_TAX_AC_NO, HIRED_DATE, TERMINATION_DATE, BANK_ID FROM EMPLOYEE");
    employee.SqlAdd("WHERE emp_no=:USERID");
    // Query1FilterRecord keeps only the employees who belong to the basis year.
    employee.SetOnFilterRecord([this](db::Dataset& ds) { return Query1FilterRecord(ds); });

    wwTableEmpMerge.SetIndexName("EMP_NO2");
    TableCompany.SetIndexFieldNames("CODE");

    SetShareSectionSql(wwQueryESOP, "A_ESOP");
    SetShareSectionSql(wwQueryCSOP, "C_CSOP");
    SetShareSectionSql(wwQueryEESOP, "B_EESOP");
    SetShareSectionSql(wwQueryERIS, "D_ERIS");

    wwTableRemark.SetIndexFieldNames("EMP_NO;YEAR;GRPID;TYPE;INC_NO");

    QueryIR8BCheck.SqlAdd("select sum(NUM_SHARE_ACQ) as NUM_SHARE_ACQ  from APPD8B");
    QueryIR8BCheck.SqlAdd("where  APPD8B.\"YEAR\"=:YEAR");
    QueryIR8BCheck.SqlAdd("AND GRPID>=:ID1  AND GRPID<=:ID2");

    // The user's rows as a cursor on the table's key rather than a snapshot of
    // a statement: the IR8A build rewrites them after this module is created,
    // and the writers find one by exact key per employee.
    ir8ar.SetIndexFieldNames("USERID;EMPCODE;TYPE");
    // BeforeOpen applies the password and AfterOpen sets the user's range, so each open of ir8ar
    // shows only the login user's rows.
    ir8ar.BeforeOpen = [this](db::Dataset& ds) { ir8arBeforeOpen(ds); };
    ir8ar.AfterOpen = [this](db::Dataset&) { RestrictIr8arToUser(); };

    // The employee's record "O": the one the record form keeps and the IR8A
    // build reads, so every file takes its figures from the same record.
    irdx8a.SqlAdd("SELECT * FROM irdx8a WHERE EMPCODE=:EMPCODE AND YEAR=:YEAR AND REC_ID='O'");
    irdx8a.BeforeOpen = [this](db::Dataset& ds) { irdx8aBeforeOpen(ds); };

    TableEMPBONUS.SetIndexName("EMPCODE");

    AdsQuery1.SqlAdd("SELECT distinct(period), end_date FROM PGRP_TRX where year =:p order by period desc");
    AdsQueryBANK.SqlAdd("SELECT * FROM PAY_BANK");
    AdsTableMISC.SetIndexName("EMP_NO");

    DataModule4Create();
}

TDataModule4::~TDataModule4() { DataModule4Destroy(); }

void TDataModule4::DataModule4Create()
{
    // ApplyTablePassword hands nothing over on a data-dictionary connection.
    if (!TableEMPBONUS.Active()) TableEMPBONUS.Open();
    shell::ApplyTablePassword(TableEMPBONUS);

    // Each table is opened only when not yet active, so one already open keeps its cursor.
    for (db::Table* t : {&code, &wwTablePayGroup, &paypara1, &ir8apara})
        if (!t->Active()) t->Open();

    // Both misses are reported and creation goes on: the writers test the years again.
    if (!paypara1.FindKey({Value::Text(state_.BasisYear)})) reporter_.Information("Company Year not found!");
    // A miss only informs; the cursor stays wherever FindKey left it.
    if (!ir8apara.FindKey({Value::Text(state_.BasisYear)})) reporter_.Information("IR8APARA Year not found!");

    for (db::Table* t : {&wwTableEmpMerge, &wwTableIR8S, &ir8arec, &CodeSetup, &wwTableRemark})
        if (!t->Active()) t->Open();

    // Left closed here; while it is closed, irdx8aFilterRecord lets every row through.
    employee.Close();
    if (!ir8ar.Active()) ir8ar.Open();

    // The company name is looked up only for a multi-company sign-in with a sub-company code.
    if (state_.MultiCompany && !state_.SubCompanyCode.empty()) {
        if (!TableCompany.Active()) TableCompany.Open();
        shell::ApplyTablePassword(TableCompany);
        if (!TableCompany.FindKey({Value::Text(state_.SubCompanyCode)})) reporter_.Information("Company Name not found !");
    }

    shell::ApplyTablePassword(paypara1);
    shell::ApplyTablePassword(employee);
    shell::ApplyTablePassword(wwQueryYtdEmpl);

    // Opened on an employee when his sums are wanted (ShowEmployee).
    wwQueryYtdEmpl.Close();
    // The bounds are the basis-year text with 01 and 12 appended and are compared as text, so they
    // cover every period of that year.
    wwQueryYtdEmpl.ParamByName("period1").SetAsString(state_.BasisYear + "01");
    wwQueryYtdEmpl.ParamByName("period2").SetAsString(state_.BasisYear + "12");
}

void TDataModule4::DataModule4Destroy()
{
    for (db::Dataset* d : std::initializer_list<db::Dataset*>{
             &wwTableRemark, &wwTableEmpMerge, &paypara1, &irdx8a, &code, &ir8apara, &employee, &ir8ar, &ir8arec,
             &CodeSetup, &wwTableIR8S, &wwQueryYtdEmpl, &wwTablePayGroup, &wwQueryREfund, &wwQueryESOP,
             &wwQueryCSOP, &wwQueryEESOP, &TableCompany, &wwQueryERIS, &QueryIR8BCheck, &TableEMPBONUS,
             &AdsQuery1, &AdsQueryBANK, &AdsTableMISC}) {
        // Each close is tried on its own, so one failure does not leave the later datasets open.
        try {
            if (d->Active()) {
                // Cancel drops a pending edit or insert before the close.
                d->Cancel();
                d->Close();
            }
        } catch (...) {
            // Closing never stops the writer's form from freeing the module.
        }
    }
}

void TDataModule4::RestrictIr8arToUser()
{
    // The same low and high value on the first index field limits the cursor to the login user's
    // rows, for any employee and type.
    ir8ar.SetRange({Value::Text(state_.LoginUserId)}, {Value::Text(state_.LoginUserId)});
}

// ============================================================ handlers

void TDataModule4::ir8arBeforeOpen(db::Dataset& ds)
{
    // The user's restriction is the cursor's range, set once the table is open.
    shell::ApplyTablePassword(ds);
}

void TDataModule4::irdx8aBeforeOpen(db::Dataset& ds)
{
    shell::ApplyTablePassword(ds);
}

void TDataModule4::wwQueryREfundBeforeOpen(db::Dataset& ds)
{
    shell::ApplyTablePassword(ds);
}

void TDataModule4::ir8arecAfterOpen(db::Dataset& ds)
{
    shell::ApplyTablePassword(ds);
}

void TDataModule4::wwTableIR8SAfterOpen(db::Dataset& ds)
{
    shell::ApplyTablePassword(ds);
}

bool TDataModule4::paypara1FilterRecord(db::Dataset& ds)
{
    return ds.FieldByName("YEAR").AsString() == state_.BasisYear;
}

bool TDataModule4::Query1FilterRecord(db::Dataset& ds)
{
    const int year = YearNumber(state_);
    core::Date start = core::Date::FromYmd(year, 1, 1);
    core::Date end = core::Date::FromYmd(year, 12, 31);

    // A pay group's first and last periods may start or end in the next or
    // previous calendar year; a period row without a date keeps the calendar day.
    const std::string group = ds.FieldByName("PAY_GROUP").AsString();
    // Example: a pay group whose period 01 starts in the previous December moves start to that
    // day, so an employee last paid in that December passes the last-payment test below.
    if (wwTablePayGroup.FindKey({Value::Text(group), Value::Text(state_.BasisYear + "01")})) {
        const core::Date d = wwTablePayGroup.FieldByName("START_DATE").AsDate();
        if (!d.isNull()) start = d;
    }
    if (wwTablePayGroup.FindKey({Value::Text(group), Value::Text(state_.BasisYear + "12")})) {
        const core::Date d = wwTablePayGroup.FieldByName("END_DATE").AsDate();
        if (!d.isNull()) end = d;
    }

    const core::Date hired = ds.FieldByName("HIRED_DATE").AsDate();
    const core::Date lastPaid = ds.FieldByName("LAST_PAYMENT_DATE").AsDate();
    const core::Date terminated = ds.FieldByName("TERMINATION_DATE").AsDate();
    // Hired after the window or last paid before it: out of the year.
    if (!hired.isNull() && hired > end) return false;
    if (!lastPaid.isNull() && lastPaid < start) return false;
    // Terminated within the year but paid after its start: in, whatever the termination date.
    if (!terminated.isNull() && terminated <= end && !lastPaid.isNull() && lastPaid > start) return true;
    if (!terminated.isNull() && terminated < start) return false;
    return true;
}

bool TDataModule4::irdx8aFilterRecord(db::Dataset& ds)
{
    // Otherwise only rows of the open employee's EMP_NO and the basis year pass.
    if (!employee.Active()) return true;
    return ds.FieldByName("EMPCODE").AsString() == employee.FieldByName("EMP_NO").AsString() &&
           ds.FieldByName("YEAR").AsString() == state_.BasisYear;
}

}  // namespace computation
