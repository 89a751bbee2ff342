// Employees of the demo company who hold one tax number under two employee
// numbers, so that linked employees have something to link:
//   - a leaver of 2013 re-hired under a new number later in 2013 (linked);
//   - a pass holder who left twice in 2013 (linked, first stint into the second);
//   - a driver of the logistics sub-company who moved to the main company
//     (two employers, two IR8As: not linked);
//   - a clerk who left in 2012 and came back for part of 2013 (the old stint
//     has no 2013 pay: not linked);
//   - a work permit holder back under a new permit, with no tax number kept
//     (blank numbers link nothing).
#include <algorithm>
#include <string>
#include <vector>

#include "demo/demo_data.h"
#include "demo/demo_extras.h"
#include "platform/core/currency.h"
#include "platform/core/date.h"
#include "platform/db/connection.h"
#include "platform/db/error.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

namespace demo {

namespace {

using core::Currency;
using core::Date;
using db::Value;

Value Txt(std::string_view s) { return Value::Text(s); }
Value On(Date d) { return Value::OfDate(d); }
Value Flag(bool on) { return Value::Text(on ? "T" : "F"); }
Value Dollars(int64_t d) { return Value::Money(Currency::FromWhole(d)); }

// Throws instead of returning a null date, so a mistyped day in the tables below stops the write.
Date Day(int y, int m, int d)
{
    Date r = Date::FromYmd(y, m, d);
    if (r.isNull()) throw std::logic_error("no such day in the demo links");
    return r;
}

// Counts months from year zero and clamps the day to the target month: 31 January 2013 plus one
// month gives February 2013, day min(31, 28) = 28.
Date AddMonths(Date d, int months)
{
    int m0 = d.year() * 12 + d.month() - 1 + months;
    int y = m0 / 12, m = m0 % 12 + 1;
    return Day(y, m, std::min(d.day(), Date::DaysInMonth(y, m)));
}

// Appends the check letter to prefix and digits; NricCheckLetter throws std::invalid_argument for
// a prefix other than S, T, F or G.
std::string Nric(char prefix, const std::string& digits) { return prefix + digits + NricCheckLetter(prefix, digits); }

// Decides which identity columns, address, pass dates, levy class and self-help fund an employee
// gets.
enum class Id { Citizen, SPass, WorkPermit };

struct Person {
    const char *name, *title;
    char sex, race, marital;
    const char* religion;
    Date dob;
    Id id;
    std::string taxNo;  // NRIC or FIN; empty for the work permit holder, whose FIN was never keyed
    const char *nat, *edu;
    int children;
    const char* passport;  // pass holders
};

struct Stint {
    const char *dept, *occupation, *grade;
    Date hired, left;
    const char* reason;  // RES, EOC
    int salary;          // monthly basic at the end of the stint
    bool email;
    const char* permit;  // work permit number of this stint
    const char* bank;
};

struct Department {
    const char *code, *costCentre, *division, *branch, *location, *section;
};
// Each Stint's department code must appear here; DepartmentOf throws std::logic_error for any
// other code.
const Department kDepartments[] = {
    {"FIN", "100", "CORP", "HQ", "UBI", "GEN"},
    {"ENG", "200", "OPS", "TUAS", "TUAS", "GEN"},
    {"PRD", "300", "OPS", "TUAS", "TUAS", "MACH"},
    {"WHS", "500", "OPS", "TUAS", "TUAS", "GEN"},
};
const Department& DepartmentOf(std::string_view code)
{
    for (const Department& d : kDepartments)
        if (code == d.code) return d;
    throw std::logic_error("demo links department missing");
}

const char* CategoryOf(const char* grade)
{
    // Goes by the grade's first letter: M, E and S give MGT, EXE and STF; anything else, such as
    // W1 or an empty grade, gives WKR.
    return grade[0] == 'M' ? "MGT" : grade[0] == 'E' ? "EXE" : grade[0] == 'S' ? "STF" : "WKR";
}

// The next free number of the company's series ("E0042" -> "E0043").
class Numbers {
public:
    // Splits the highest emp_no at its first digit: E0042 gives prefix E, width 4, next 43. Throws
    // db::Error when that value has no digit.
    explicit Numbers(db::Connection& c)
    {
        db::Query q(c);
        q.SetSql("select max(emp_no) from employee");
        q.Open();
        const std::string last = q.Fields(0).AsString();
        size_t digits = last.find_first_of("0123456789");
        if (digits == std::string::npos) throw db::Error("demo links: the company has no numbered employee");
        prefix_ = last.substr(0, digits);
        width_ = last.size() - digits;
        next_ = std::stoi(last.substr(digits)) + 1;
    }
    std::string Next()
    {
        std::string n = std::to_string(next_++);
        // Pads with zeros up to the width but never truncates, so 10000 after E9999 comes out as
        // E10000.
        return prefix_ + std::string(width_ > n.size() ? width_ - n.size() : 0, '0') + n;
    }

private:
    std::string prefix_;
    size_t width_ = 4;
    int next_ = 1;
};

// Returns the first column of the first row, or an empty string when the query returns no rows.
std::string FirstOf(db::Connection& c, const std::string& sql)
{
    db::Query q(c);
    q.SetSql(sql);
    q.Open();
    return q.Eof() ? std::string() : q.Fields(0).AsString();
}

// The department head, or the managing director where there is none.
std::string SupervisorOf(db::Connection& c, const char* dept)
{
    db::Query q(c);
    q.SetSql("select emp_no from employee where department_code = :DEPT and job_grade_code like 'M%' order by emp_no");
    q.ParamByName("DEPT").SetAsString(dept);
    q.Open();
    if (!q.Eof()) return q.Fields(0).AsString();
    // May still be empty when there is no MD either; the caller then leaves SUPERVISOR_CODE unset.
    return FirstOf(c, "select emp_no from employee where occupation_code = 'MD' order by emp_no");
}

// Rounds a non-negative amount to the nearest ten, halves up: 2644.23 gives 264.42 + 0.5,
// truncated to 264, so 2640.
int64_t RoundTo10(double v) { return static_cast<int64_t>(v / 10 + 0.5) * 10; }

// Writes one EMPLOYEE row per stint, an EMP_PROS row for the hire and each raise, and EMPMISC for
// foreign leavers; progressionId is shared across calls so ids stay unique.
void WriteEmployee(db::Connection& c, const ExtraContext& ctx, const std::string& no, const Person& p, const Stint& s,
                   int& progressionId)
{
    const Department& dept = DepartmentOf(s.dept);
    const bool citizen = p.id == Id::Citizen, worker = p.id == Id::WorkPermit;
    // Confirmation is only recorded when due by the end of 2013, the last year the stints cover.
    const Date yearEnd = Day(2013, 12, 31);
    // The logistics department belongs to the sub-company.
    const std::string company = std::string_view(s.dept) == "WHS" ? "DEMOSVC" : std::string();
    const char* category = CategoryOf(s.grade);

    db::Table emp(c, "EMPLOYEE");
    emp.Open();
    emp.Append();
    auto set = [&](const char* col, const Value& v) { emp.FieldByName(col).SetValue(v); };
    set("EMP_NO", Txt(no));
    set("EMP_NAME", Txt(p.name));
    set("SEX", Txt(std::string(1, p.sex)));
    set("SEX_TITLE", Txt(p.title));
    set("MARITAL_STATUS", Txt(std::string(1, p.marital)));
    set("DOB", On(p.dob));
    // Only citizens get the identity and fund account numbers, both set to the tax number.
    if (citizen) {
        set("NEW_IC", Txt(p.taxNo));
        set("FUND_AC_NO", Txt(p.taxNo));
    }
    // A blank tax number leaves the column unset rather than storing an empty string.
    if (!p.taxNo.empty()) set("INCOME_TAX_AC_NO", Txt(p.taxNo));
    if (p.passport) set("PASSPORT_NO", Txt(p.passport));
    if (s.permit) set("EMP_PASS_AC_NO", Txt(s.permit));
    set("NATIONAL_CODE", Txt(p.nat));
    set("RACE_CODE", Txt(std::string(1, p.race)));
    set("RELIGION_CODE", Txt(p.religion));
    set("EDUCATION_C0DE", Txt(p.edu));
    set("DEPENDENT_CHILD", Value::Int(p.children));
    if (p.sex == 'M' && p.marital == 'M') set("WIFE_WORK_STATUS", Txt("N"));
    // A pass from 1 February 2010 reaches its two-year mark on 1 February 2012, before a 30 April
    // 2013 leaving date, so RENEWAL is T; one from 9 May 2011 left 28 February 2013 gets F.
    if (!citizen) {
        // A pass runs two years from the hire date and ends with the stint.
        set("EMP_PASS_ISSUE_DATE", On(s.hired));
        set("EMP_PASS_EXPIRY", On(AddMonths(s.hired, 24).addDays(-1)));
        set("RENEWAL", Flag(!s.left.isNull() && AddMonths(s.hired, 24) <= s.left));
        set("EMP_PASS_CANCEL", On(s.left));
    }

    if (worker) {
        set("ADDR1", Txt("Tuas View Dormitory"));
        set("ADDR2", Txt("70 Tuas South Avenue 1"));
        set("ADDR3", Txt("Singapore"));
        set("POSTAL_CODE", Txt("637503"));
    } else if (citizen) {
        set("ADDR1", Txt(p.race == 'I' ? "Blk 612 Woodlands Drive 14" : "Blk 334 Clementi Avenue 4"));
        set("ADDR2", Txt(p.race == 'I' ? "#09-221" : "#04-118"));
        set("ADDR3", Txt("Singapore"));
        set("POSTAL_CODE", Txt(p.race == 'I' ? "730612" : "120334"));
    } else {
        set("ADDR1", Txt("Blk 271 Jurong West Street 42"));
        set("ADDR2", Txt("#11-305"));
        set("ADDR3", Txt("Singapore"));
        set("POSTAL_CODE", Txt("640271"));
    }
    // Only nationality codes PH and MM get an overseas address; all others leave it unset.
    if (std::string_view(p.nat) == "PH") {
        set("ADDRO1", Txt("221 Rizal Avenue, San Roque"));
        set("ADDRO2", Txt("Quezon City, Philippines"));
        set("OPOSTAL_CODE", Txt("1109"));
    } else if (std::string_view(p.nat) == "MM") {
        set("ADDRO1", Txt("No. 27, 39th Street, Kyauktada"));
        set("ADDRO2", Txt("Yangon, Myanmar"));
        set("OPOSTAL_CODE", Txt("11182"));
    }

    // Salary history: the start, then 4% each July of a year worked through.
    std::vector<Date> steps;
    // Raises start in July of the year after hiring and stop at the first July after leaving: a
    // stint from 1 June 2009 to 31 March 2013 gets 2010, 2011 and 2012, and one hired in 2013 gets
    // none.
    for (int y = s.hired.year() + 1; y <= 2013; ++y) {
        Date eff = Day(y, 7, 1);
        if (!s.left.isNull() && s.left < eff) break;
        steps.push_back(eff);
    }
    // Works backwards from the salary at the end of the stint, dividing by 1.04 per raise: 2600
    // with three raises gives 2310, 2400, 2500, 2600.
    std::vector<int64_t> pay(steps.size() + 1);
    pay.back() = s.salary;
    for (size_t i = steps.size(); i > 0; --i) pay[i - 1] = RoundTo10(pay[i] / 1.04);

    const Date confirmDue = AddMonths(s.hired, 3);
    set("HIRED_DATE", On(s.hired));
    set("CONFIRM_DUE_DATE", On(confirmDue));
    set("CHANGE_DATE", On(steps.empty() ? s.hired : steps.back()));
    // Recorded only when due by the end of 2013 and the stint had not ended before it; a stint
    // hired 3 June 2013 and left 30 November 2013 is confirmed on 3 September 2013.
    if (confirmDue <= yearEnd && (s.left.isNull() || s.left >= confirmDue)) set("CONFIRM_ON_DATE", On(confirmDue));
    // EOC is written as a contract end, any other reason as a resignation; the reason is only read
    // for stints that ended.
    if (!s.left.isNull()) {
        std::string_view r = s.reason;
        set("TERMINATION_DATE", On(s.left));
        set("TERMINATION_STATUS", Txt(r == "EOC" ? "CONTRACT" : "RESIGNED"));
        set("REASON_TERMINATE_CODE", Txt(s.reason));
        set("LAST_PAYMENT_DATE", On(s.left));
    }
    // Worker-category grades work a five-and-a-half-day week and take the 26-day rate formulas and
    // half the bonus factor.
    const bool sixDays = category[0] == 'W';
    set("STOP_IND", Flag(!s.left.isNull()));
    set("HIDE_WAGE", Flag(false));
    set("PAY_GROUP", Txt("MONTHLY"));
    set("PAY_TYPE", Txt("MONTHLY"));
    set("IS_SEMI_MTH", Flag(worker));
    set("MID_MTH_PERCENT", Value::Real(0));
    set("MID_MTH_AMT", Dollars(worker ? 300 : 0));
    set("DAY_WORK_PERWEEK", Value::Real(sixDays ? 5.5 : 5));
    set("HRS_WORK_PERYEAR", Value::Real(sixDays ? 2288 : 2184));
    set("DAYRATE_FMLR_CODE", Txt(sixDays ? "DR26" : "DR22"));
    set("NPLRATE_FMLR_CODE", Txt(sixDays ? "NPL26" : "NPL22"));
    set("BONUS_FACTOR", Value::Real(sixDays ? 0.5 : 1));

    set("COMPANY_CODE", Txt(company));
    set("BRANCH_CODE", Txt(dept.branch));
    set("DIVISION_CODE", Txt(dept.division));
    set("DEPARTMENT_CODE", Txt(s.dept));
    set("SECTION_CODE", Txt(dept.section));
    set("COST_CENTRE_CODE", Txt(dept.costCentre));
    set("LOCATION_CODE", Txt(dept.location));
    set("CATEGORY_CODE", Txt(category));
    set("CLASSIFICATION_CODE", Txt(worker ? "CONT" : "PERM"));
    set("JOB_GRADE_CODE", Txt(s.grade));
    set("OCCUPATION_CODE", Txt(s.occupation));
    set("LEAVE_SCHEME", Txt(category));
    set("BENEFIT_SCHEME", Txt(category));
    const std::string supervisor = SupervisorOf(c, s.dept);
    if (!supervisor.empty()) set("SUPERVISOR_CODE", Txt(supervisor));

    set("FUND_LEVY", Txt(citizen ? "CLASS1" : worker ? "WP" : "SP"));
    set("IS_CHG_FUND", Flag(false));
    set("EE_VOLNTRY_FUND", Value::Real(0));
    set("ER_VOLNTRY_FUND", Value::Real(0));
    // Citizens only, by race: C, I, and every other race each map to one fund code.
    if (citizen) set("RFUND_CODE1", Txt(p.race == 'C' ? "CDAC" : p.race == 'I' ? "SINDA" : "MOSQ"));

    set("BANK_ID", Txt(s.bank));
    // The mail name is the name in lower case with spaces turned into dots, so AB CD becomes
    // ab.cd; 3 February 2001 gives an E_PASS of 03022001.
    if (s.email) {
        std::string local;
        for (const char* ch = p.name; *ch; ++ch)
            local += *ch == ' ' ? '.' : static_cast<char>(*ch >= 'A' && *ch <= 'Z' ? *ch - 'A' + 'a' : *ch);
        set("EMAIL_AC_NO", Txt(local + "@velmarin-demo.com.sg"));
        const std::string d = p.dob.toCompact();  // YYYYMMDD -> DDMMYYYY
        set("E_PASS", Txt(d.substr(6, 2) + d.substr(4, 2) + d.substr(0, 4)));
    }
    // Posted before the progression rows, which carry the same employee number.
    emp.Post();

    db::Table pros(c, "EMP_PROS");
    pros.Open();
    // Each call posts one row; the id is the shared counter pre-incremented, and INCREMENT_AMT is
    // newPay minus oldPay.
    auto progression = [&](Date eff, const char* code, int64_t oldPay, int64_t newPay) {
        pros.Append();
        pros.FieldByName("EMP_CODE").SetAsString(no);
        pros.FieldByName("PAY_EFFECTIVE_DATE").SetAsDate(eff);
        pros.FieldByName("ID").SetAsInteger(++progressionId);
        pros.FieldByName("PROGRESSION_DATE").SetAsDate(eff);
        pros.FieldByName("CODE").SetAsString(code);
        pros.FieldByName("OCCUPATION").SetAsString(s.occupation);
        pros.FieldByName("OLD_SALARY").SetAsCurrency(Currency::FromWhole(oldPay));
        pros.FieldByName("INCREMENT_AMT").SetAsCurrency(Currency::FromWhole(newPay - oldPay));
        pros.FieldByName("NEW_SALARY").SetAsCurrency(Currency::FromWhole(newPay));
        pros.FieldByName("COST_CENTRE").SetAsString(dept.costCentre);
        pros.FieldByName("DEPARTMENT").SetAsString(s.dept);
        pros.FieldByName("COMPANY").SetAsString(company);
        pros.FieldByName("CATEGORY").SetAsString(category);
        pros.FieldByName("SECTION").SetAsString(dept.section);
        pros.Post();
    };
    // The hire row runs from 0 to the starting pay; each raise row then runs from one pay level to
    // the next, so the last NEW_SALARY equals the stint's salary.
    progression(s.hired, "NEW", 0, pay[0]);
    for (size_t i = 0; i < steps.size(); ++i) progression(steps[i], "INC", pay[i], pay[i + 1]);

    // Foreigners leaving need tax clearance.
    if (!s.left.isNull() && !citizen) {
        // IR21 is set to T for a foreign employee whose stint ended; citizens and ongoing stints
        // get no EMPMISC row.
        db::Table misc(c, "EMPMISC");
        misc.Open();
        misc.Append();
        misc.FieldByName("EMP_NO").SetAsString(no);
        misc.FieldByName("IR21").SetAsString("T");
        misc.Post();
    }
}

// Writes each person's stints as separate employees, so one tax number ends up under two employee
// numbers; the work permit holder has a blank tax number on both.
void WriteLinks(db::Connection& c, const ExtraContext& ctx)
{
    if (ctx.generated) return;  // the hand-made demo company only

    const Person rehired{"CHUA BOON KIAT", "MR", 'M', 'C', 'S', "BUD", Day(1984, 5, 17), Id::Citizen,
                         Nric('S', "8430517"), "SG", "NIT", 0, nullptr};
    const Person twice{"MARK ANTHONY REYES", "MR", 'M', 'O', 'M', "CAT", Day(1986, 9, 14), Id::SPass,
                       Nric('G', "5130862"), "PH", "DIP", 1, "EB4471902"};
    const Person moved{"SURESH S/O RAMASAMY", "MR", 'M', 'I', 'M', "HIN", Day(1975, 2, 8), Id::Citizen,
                       Nric('S', "7520394"), "SG", "SEC", 2, nullptr};
    const Person returned{"NG SIOK HWA", "MRS", 'F', 'C', 'M', "TAO", Day(1969, 10, 3), Id::Citizen,
                          Nric('S', "6938125"), "SG", "SEC", 2, nullptr};
    const Person permit{"THET NAING OO", "MR", 'M', 'O', 'S', "BUD", Day(1990, 3, 21), Id::WorkPermit,
                        "", "MM", "SEC", 0, "MA0382716"};

    const Date none;
    // Each person's stints are listed in date order; the reason of a running stint is never read.
    const struct {
        const Person* person;
        Stint stint;
    } rows[] = {
        {&rehired, {"ENG", "TEC", "S1", Day(2009, 6, 1), Day(2013, 3, 31), "RES", 2600, false, nullptr, "7171"}},
        {&rehired, {"ENG", "TEC", "S1", Day(2013, 8, 1), none, "", 2750, true, nullptr, "7171"}},
        {&twice, {"ENG", "QC", "S1", Day(2010, 2, 1), Day(2013, 4, 30), "EOC", 2600, false, nullptr, "7339"}},
        {&twice, {"ENG", "QC", "S1", Day(2013, 6, 3), Day(2013, 11, 30), "RES", 2800, false, nullptr, "7339"}},
        {&moved, {"WHS", "DRV", "W2", Day(2011, 3, 1), Day(2013, 5, 31), "RES", 2000, false, nullptr, "7375"}},
        {&moved, {"PRD", "MO", "W2", Day(2013, 6, 10), none, "", 2100, false, nullptr, "7375"}},
        {&returned, {"FIN", "ACA", "S2", Day(2008, 9, 1), Day(2012, 8, 31), "RES", 2500, false, nullptr, "9496"}},
        {&returned, {"FIN", "ACA", "S2", Day(2013, 2, 4), Day(2013, 9, 30), "RES", 2600, true, nullptr, "9496"}},
        {&permit, {"PRD", "MO", "W1", Day(2011, 5, 9), Day(2013, 2, 28), "EOC", 1000, false, "0 51734420", "7302"}},
        {&permit, {"PRD", "MO", "W1", Day(2013, 4, 15), none, "", 1050, false, "0 53390817", "7302"}},
    };

    // Reads the highest employee number once, before any row below is added, then numbers the rows
    // consecutively.
    Numbers numbers(c);
    int progressionId = 0;
    {
        db::Query q(c);
        q.SetSql("select max(id) from emp_pros");
        q.Open();
        progressionId = static_cast<int>(q.Fields(0).AsInteger());
    }
    // Numbers follow row order, so each person's later stint gets the higher employee number.
    for (const auto& r : rows) WriteEmployee(c, ctx, numbers.Next(), *r.person, r.stint, progressionId);
}

// Registers WriteLinks with order 10 at program start; RunExtras then calls it for every company,
// and it returns at once for generated ones.
RegisterExtra reg(10, "links", &WriteLinks);

}  // namespace

}  // namespace demo
