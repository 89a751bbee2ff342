// The employee fields the query generator offers (the field catalogue in
// RTABLE) and the saved queries a payroll office keeps: one department, two
// departments together, the foreigners, the work permit holders, the year's
// joiners and leavers, management, the older staff.
#include <string>
#include <vector>

#include "demo/demo_extras.h"
#include "platform/db/connection.h"
#include "platform/db/table.h"
#include "platform/db/value.h"

namespace demo {

namespace {

using db::Value;

struct Field {
    int no;
    const char *heading, *table, *field, *type;
};
// Numbered as the payroll system numbers its query fields; the pay codes'
// report columns of the same table carry no such number.
const Field kFields[] = {
    {1, "Employee No", "EMPLOYEE", "EMP_NO", "A"},
    {2, "Employee Name", "EMPLOYEE", "EMP_NAME", "A"},
    {3, "Sex", "EMPLOYEE", "SEX", "A"},
    {4, "Date of Birth", "EMPLOYEE", "DOB", "D"},
    {5, "Marital Status", "EMPLOYEE", "MARITAL_STATUS", "A"},
    {6, "Nationality", "EMPLOYEE", "NATIONAL_CODE", "A"},
    {7, "Race", "EMPLOYEE", "RACE_CODE", "A"},
    {8, "Religion", "EMPLOYEE", "RELIGION_CODE", "A"},
    {9, "Date Hired", "EMPLOYEE", "HIRED_DATE", "D"},
    {10, "Confirmation Due", "EMPLOYEE", "CONFIRM_DUE_DATE", "D"},
    {11, "Date Terminated", "EMPLOYEE", "TERMINATION_DATE", "D"},
    {12, "Last Payment Date", "EMPLOYEE", "LAST_PAYMENT_DATE", "D"},
    {13, "Pay Group", "EMPLOYEE", "PAY_GROUP", "A"},
    {14, "Pay Type", "EMPLOYEE", "PAY_TYPE", "A"},
    {15, "Department", "EMPLOYEE", "DEPARTMENT_CODE", "A"},
    {16, "Cost Centre", "EMPLOYEE", "COST_CENTRE_CODE", "A"},
    {17, "Staff Category", "EMPLOYEE", "CATEGORY_CODE", "A"},
    {18, "Occupation", "EMPLOYEE", "OCCUPATION_CODE", "A"},
    {19, "Job Grade", "EMPLOYEE", "JOB_GRADE_CODE", "A"},
    {20, "Location", "EMPLOYEE", "LOCATION_CODE", "A"},
    {21, "CPF Fund Class", "EMPLOYEE", "FUND_LEVY", "A"},
    {22, "Bank", "EMPLOYEE", "BANK_ID", "A"},
    {23, "No. of Children", "EMPLOYEE", "DEPENDENT_CHILD", "N"},
    {24, "Supervisor", "EMPLOYEE", "SUPERVISOR_CODE", "A"},
    // Service-row numbers are not typed "N": that type names the employee's
    // own column. The condition builder compares them as numbers by name.
    {25, "Age", "EMPSERV", "AGE", "A"},
    {26, "Years of Service", "EMPSERV", "LEN_OF_SVS_YRS", "A"},
    {27, "Current Salary", "EMPSERV", "NEW_SALARY", "A"},
    {28, "Salary Effective Date", "EMPSERV", "EFFECTIVE_DATE", "D"},
    {29, "Department at Year End", "EMPSERV", "DEPARTMENT", "A"},
};

const Field& FieldNo(int no)
{
    for (const Field& f : kFields)
        if (f.no == no) return f;
    throw std::logic_error("demo query field missing");
}

struct Line {
    const char* status;
    int field;
    const char *op, *value, *status2, *relation;
};
struct Saved {
    const char *code, *desc;
    std::vector<Line> lines;
};
const Saved kQueries[] = {
    {"FOREIGN", "Foreign employees", {{"", 6, "<>", "SG", "", ""}}},
    {"JOIN2013", "Joined in 2013", {{"", 9, "=", "YEAR=2013", "", ""}}},
    {"LEFT2013", "Left in 2013", {{"", 11, "=", "YEAR=2013", "", ""}}},
    {"FINANCE", "Finance department", {{"", 15, "=", "FIN", "", ""}}},
    {"ADMFIN", "Administration and finance", {{"(", 15, "=", "ADM", "", "OR"}, {"", 15, "=", "FIN", ")", ""}}},
    {"WORKPMT", "Work permit holders", {{"", 21, "=", "WP", "", ""}}},
    {"MGMT", "Management staff", {{"", 17, "=", "MGT", "", ""}}},
    {"OVER50", "Aged above 50 (CPF step-down)", {{"", 25, ">", "50", "", ""}}},
    {"PRDWKR", "Production workers", {{"", 15, "=", "PRD", "", "AND"}, {"", 17, "=", "WKR", "", ""}}},
};

void WriteQueries(db::Connection& c, const ExtraContext&)
{
    db::Table fields(c, "RTABLE");
    fields.Open();
    for (const Field& f : kFields) {
        fields.Append();
        // No report column: the pay codes' columns are numbered from 1 in NO.
        fields.FieldByName("NO").SetAsInteger(0);
        fields.FieldByName("NO2").SetAsInteger(f.no);
        fields.FieldByName("HEADING").SetAsString(f.heading);
        fields.FieldByName("DATABASE1").SetAsString(f.table);
        fields.FieldByName("FIELD").SetAsString(f.field);
        fields.FieldByName("TYPE1").SetAsString(f.type);
        fields.FieldByName("WIDTH").SetAsInteger(f.type[0] == 'D' ? 10 : 12);
        fields.Post();
    }

    db::Table heads(c, "QUERYHD"), lines(c, "QUERY");
    heads.Open();
    lines.Open();
    for (const Saved& q : kQueries) {
        heads.Append();
        heads.FieldByName("CODE").SetAsString(q.code);
        heads.FieldByName("DESCRIPTION").SetAsString(q.desc);
        heads.Post();
        for (const Line& l : q.lines) {
            const Field& f = FieldNo(l.field);
            lines.Append();
            lines.FieldByName("CODE").SetAsString(q.code);
            lines.FieldByName("STATUS").SetAsString(l.status);
            lines.FieldByName("FIELDNO").SetAsInteger(f.no);
            lines.FieldByName("DESCRIPTION").SetAsString(f.heading);
            lines.FieldByName("OP").SetAsString(l.op);
            lines.FieldByName("VALUE").SetAsString(l.value);
            lines.FieldByName("STATUS2").SetAsString(l.status2);
            lines.FieldByName("RELATION").SetAsString(l.relation);
            lines.FieldByName("TYPE").SetAsString(f.type);
            lines.FieldByName("FIELD").SetAsString(f.field);
            lines.Post();
        }
    }
}

}  // namespace

static RegisterExtra reg(30, "queries", &WriteQueries);

}  // namespace demo
