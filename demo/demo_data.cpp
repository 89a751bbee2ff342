// The demo data root. Every value comes from the fixed tables below or from a
// seeded generator, so two runs write the same data.
//
// Sign-in in every demo company (test passwords only):
//   ADMIN    / admin1    all rights
//   PAYROLL1 / demo1     payroll user
//   CLERK1   / clerk1    sees department PRD only, managers excluded
//   VIEWER   / view1     view only, wages hidden
//   NOIRAS   / demo1     payroll user without the right to this program
//   PLOVEK   / plovek13  the built-in administrator (PAYPARA1.PLOVEK)
#include "demo/demo_data.h"

#include "demo/demo_extras.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/currency.h"
#include "platform/core/date.h"
#include "platform/db/connection.h"
#include "platform/db/error.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "shell/data_root.h"

namespace demo {

// Throws std::invalid_argument when there are not seven digits, when a character is not a digit,
// and for a prefix other than S, T, F or G. The weighted digit sum picks the letter by its
// remainder mod 11. Digits "1234567" weigh 2+14+18+20+20+18+14 = 106, and 106 % 11 = 7 picks the
// eighth letter of the prefix's table.
char NricCheckLetter(char prefix, std::string_view digits)
{
    static const int kWeights[7] = {2, 7, 6, 5, 4, 3, 2};
    if (digits.size() != 7) throw std::invalid_argument("an NRIC or FIN has seven digits");
    // T and G start the sum at 4 instead of 0. Otherwise they share the tables of S and F.
    int sum = (prefix == 'T' || prefix == 'G') ? 4 : 0;
    for (int i = 0; i < 7; ++i) {
        if (digits[i] < '0' || digits[i] > '9') throw std::invalid_argument("an NRIC or FIN has seven digits");
        sum += (digits[i] - '0') * kWeights[i];
    }
    switch (prefix) {
    case 'S':
    case 'T': return "JZIHGFEDCBA"[sum % 11];
    case 'F':
    case 'G': return "XWUTRQPNMLK"[sum % 11];
    }
    throw std::invalid_argument(std::string("no check letter for prefix ") + prefix);
}

namespace {

using core::Currency;
using core::Date;
using db::Value;

// The year the demo's pay, joiners and leavers are built around. Salary steps, pass renewals and
// confirmations are all cut at its last day.
constexpr int kBasisYear = 2013;

// These are short builders for the Value kinds the rows take. Flag writes a boolean as the text
// "T" or "F", the way the tables keep their flags.
Value Txt(std::string_view s) { return Value::Text(s); }
Value Int(int64_t i) { return Value::Int(i); }
Value Real(double d) { return Value::Real(d); }
Value Dollars(int64_t d) { return Value::Money(Currency::FromWhole(d)); }
Value Flag(bool on) { return Value::Text(on ? "T" : "F"); }
Value On(Date d) { return Value::OfDate(d); }
const Value kNull;

// Date::FromYmd gives a null date for a day that does not exist, such as 31 April. Refusing it
// makes a mistyped table date fail at once instead of writing an empty date.
Date Day(int y, int m, int d)
{
    Date r = Date::FromYmd(y, m, d);
    if (r.isNull()) throw std::logic_error("no such day in the demo data");
    return r;
}

Date AddMonths(Date d, int months)
{
    // Months are counted from year zero, and the day is clamped to the target month. AddMonths of
    // 29 Feb 2012 by 12 gives m0 = 24157, so year 2013, month 2, and day min(29, 28) = 28.
    int m0 = d.year() * 12 + d.month() - 1 + months;
    int y = m0 / 12, m = m0 % 12 + 1;
    return Day(y, m, std::min(d.day(), Date::DaysInMonth(y, m)));
}

std::string Digits(uint64_t v, int n)
{
    // Writes the low n decimal digits of v, zero-padded. Higher digits are dropped, so
    // Digits(12345, 3) is "345" and Digits(7, 4) is "0007".
    std::string s(n, '0');
    for (int i = n - 1; i >= 0; --i, v /= 10) s[i] = char('0' + v % 10);
    return s;
}

// splitmix64: the same numbers on every platform, which the standard
// distributions do not promise.
class Rng {
public:
    explicit Rng(uint64_t seed) : s_(seed) {}
    uint64_t Next()
    {
        uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int Between(int lo, int hi)
    {
        if (hi < lo) throw std::logic_error("empty demo range");
        // The value is lo plus a 64-bit draw mod the range size. Between(1, 6) is 1 plus a draw
        // mod 6.
        return lo + static_cast<int>(Next() % static_cast<uint64_t>(hi - lo + 1));
    }
    // True for p out of 100 draws: Percent(0) is never true and Percent(100) always is.
    bool Percent(int p) { return Between(1, 100) <= p; }
    template <class T, size_t N>
    const T& Pick(const T (&a)[N]) { return a[Next() % N]; }
    // Index of the weight that the draw falls on.
    size_t Weighted(std::initializer_list<int> weights)
    {
        int total = 0;
        for (int w : weights) total += w;
        // r falls in 1..total, and each weight takes its own stretch of that range. For weights
        // {20, 50, 30}, r = 60 leaves 40 after the first and -10 after the second, so index 1 is
        // returned; any r up to 20 returns 0.
        int r = Between(1, total);
        size_t i = 0;
        for (int w : weights) {
            if ((r -= w) <= 0) return i;
            ++i;
        }
        return i - 1;
    }

private:
    uint64_t s_;
};

// Appends rows through the dataset layer, so values are stored as the program
// stores them. Text wider than its column is refused rather than cut: demo data
// that does not fit is a bug of the demo.
class Rows {
public:
    Rows(db::Connection& c, std::string table, std::vector<std::string> columns = {})
        : t_(c, std::move(table)), columns_(std::move(columns))
    {
        // The table is opened at once, so a missing table fails before any row is built.
        t_.Open();
    }
    // One row, its values in the order of the columns named at construction.
    Rows& operator()(std::initializer_list<Value> values)
    {
        // A row given in one call must name a value for each column given at construction. A Rows
        // made without columns can only be filled through Set.
        if (values.size() != columns_.size()) throw std::logic_error("demo row of " + t_.TableName() + " has the wrong width");
        size_t i = 0;
        for (const Value& v : values) Set(columns_[i++], v);
        Post();
        return *this;
    }
    // A row built column by column; Post writes it.
    Rows& Set(std::string_view column, const Value& v)
    {
        // The first Set after a Post appends a new row; later Sets fill the same row until Post.
        if (!pending_) {
            t_.Append();
            pending_ = true;
        }
        db::Field& f = t_.FieldByName(column);
        // Only a text value going into a sized text field is checked. Other kinds are left to the
        // field's own conversion.
        if (f.DataType() == db::FieldType::Text && v.kind == Value::Kind::Text && f.Size() > 0 &&
            v.s.size() > static_cast<size_t>(f.Size()))
            throw db::Error("Demo value '" + v.s + "' is wider than " + t_.TableName() + "." + f.FieldName());
        f.SetValue(v);
        return *this;
    }
    void Post()
    {
        t_.Post();
        // After Post, the next Set starts a new row.
        pending_ = false;
    }

private:
    db::Table t_;
    std::vector<std::string> columns_;
    bool pending_ = false;
};

// ---------------------------------------------------------------- companies

struct Company {
    std::string code, name, reg;  // reg: the UEN, also the payer ID of the submission files
    std::string addr1, addr2, addr3, postal, tel;
    std::string declarant, designation, email;  // item 5 of the year parameters
    std::string mailDomain;                     // of the staff's mail addresses
    // An empty subCode means there is no sub-company. WriteParameters, WriteCodes and WriteStaff
    // each test it before writing sub-company data.
    std::string subCode{}, subName{}, subReg{}, subDept{};  // a sub-company that employs one department
};

// This company has a sub-company, which employs its WHS department.
const Company kDemoCompany{"DEMO", "Velmarin Demo Engineering Pte Ltd", "199904567K",
                           "18 Ubi Crescent", "#05-21 Ubi Techpark", "Singapore", "408564", "6745 1234",
                           "WONG MEI LING", "FINANCE MANAGER", "meiling.wong@velmarin-demo.com.sg",
                           "velmarin-demo.com.sg",
                           "DEMOSVC", "Velmarin Demo Logistics Pte Ltd", "200711223D", "WHS"};

// This company has no sub-company, so its sub-company fields stay empty.
const Company kSmallCompany{"ACME2", "Acme Two Trading Pte Ltd", "201012345R",
                            "52 Ubi Avenue 3", "#03-40 Frontier", "Singapore", "408867", "6842 7788",
                            "LIM SOO CHENG", "DIRECTOR", "soocheng.lim@acme2-demo.com.sg", "acme2-demo.com.sg"};

// The name is built from the code; every large company gets the same registration and contact
// details.
Company LargeCompany(const std::string& code)
{
    return {code, "Velmarin Benchmark " + code + " Pte Ltd", "200512345M",
            "3 Changi Business Park Vista", "#02-01", "Singapore", "486051", "6588 1000",
            "CHUA LI HWA", "HR DIRECTOR", "lihwa.chua@benchmark-demo.com.sg", "benchmark-demo.com.sg"};
}

// Company parameters of 2012 and 2013, the options row, and the year
// parameters with the reference row.
void WriteParameters(db::Connection& c, const Company& co)
{
    // The same parameter row is written under both years, 2012 and 2013.
    Rows para1(c, "PAYPARA1", {"YEAR", "COMPANY", "CO_REG", "CADDR1", "CADDR2", "CADDR3", "CPOSTAL_CODE", "CTEL_NO",
                               "PLOVEK", "RESTDAY_TAX", "RESTDAY_FUND", "DEDUCT_MID_CPF"});
    for (const char* year : {"2012", "2013"})
        // Rest-day pay is salary (tax line 1) and an ordinary wage for CPF.
        para1({Txt(year), Txt(co.name), Txt(co.reg), Txt(co.addr1), Txt(co.addr2), Txt(co.addr3), Txt(co.postal),
               Txt(co.tel), Txt("plovek13"), Int(1), Txt("O"), Txt("F")});

    Rows para2(c, "PAYPARA2", {"CODE", "CO_REG", "COMPANY", "CADDR1", "CADDR2", "CADDR3", "CPOSTAL_CODE"});
    para2({Txt(co.code), Txt(co.reg), Txt(co.name), Txt(co.addr1), Txt(co.addr2), Txt(co.addr3), Txt(co.postal)});
    // The sub-company gets its own PAYPARA2 row, with its own address.
    if (!co.subCode.empty())
        para2({Txt(co.subCode), Txt(co.subReg), Txt(co.subName), Txt("18 Tuas Avenue 7"), Txt("Tuas"),
               Txt("Singapore"), Txt("639267")});

    Rows(c, "PAYPARA", {"COMPUTE_RESIDENCE"})({Txt("T")});

    // Without a column list, IR8APARA rows are built field by field with Set and ended with Post.
    Rows ir8a(c, "IR8APARA");
    for (int y : {2012, 2013}) {
        const std::string ys = std::to_string(y);
        ir8a.Set("YEAR", Txt(ys))
            .Set("COMPANY_TYPE", Txt("6"))  // private sector
            .Set("PAYER_ID", Txt("8"))      // UEN of a local company
            .Set("COMM_PAYMENT", Txt("M"))
            .Set("COMM_PERIOD1", Txt(ys + "01"))
            .Set("COMM_PERIOD2", Txt(ys + "12"))
            .Set("BONUS_FROM", Txt(ys + "01"))
            .Set("BONUS_TO", Txt(ys + "12"))
            .Set("PAID_1997_1998", Flag(false))
            .Set("1997_BONUS_DECLARED", On(Day(y - 1, 12, 31)))
            .Set("INCLUDE1", Flag(false))
            .Set("BONUS_PAID_1999", Flag(false))
            .Set("INCLUDE2", Flag(false))
            .Set("1998_BONUS_DECLARED", On(Day(y, 11, y == 2013 ? 29 : 30)))
            .Set("DIRECTOR_APPROVAL", On(Day(y, 4, y == 2013 ? 26 : 27)))  // the AGM
            .Set("INCOME_TAX", Flag(false))
            .Set("AUTHORISED_PERSON", Txt(co.declarant))
            .Set("DESIGNATION", Txt(co.designation))
            .Set("EMAIL_ADDR", Txt(co.email))
            .Set("NSP1", Txt("NSP"))
            .Set("IS_CONVERTED", Flag(false))
            .Set("ERIS_DATE", On(Day(2011, 6, 1)))  // the company's incorporation, for its ERIS share plan
            .Post();
    }
    // This is the reference row of the function comment. Only YEAR, INCLUDE2 and INCOME_TAX are
    // set in it.
    ir8a.Set("YEAR", Txt("9998")).Set("INCLUDE2", Flag(true)).Set("INCOME_TAX", Flag(false)).Post();
}

// ---------------------------------------------------------------- users

struct User {
    // The fields are in PASS's column order, as WriteUsers passes them.
    const char *id, *password, *hideWage, *viewData, *query, *printer;
};
// HIDEWAGE "Q" applies the user's exclusion lines; "T" hides employees whose wages are hidden.
const User kUsers[] = {
    {"ADMIN", "admin1", "N", "N", "F", ""},
    {"PAYROLL1", "demo1", "N", "N", "F", ""},
    {"CLERK1", "clerk1", "Q", "N", "T", ""},
    {"VIEWER", "view1", "T", "T", "F", "0"},
    {"NOIRAS", "demo1", "N", "N", "F", ""},
};

struct Right {
    const char *id, *menu;
    bool access;
};
// "PayHistory1" is the right to this program; "Processitem" stands in when it is missing.
const Right kRights[] = {
    {"ADMIN", "PayHistory1", true},    {"ADMIN", "Processitem", true},
    {"PAYROLL1", "PayHistory1", true}, {"PAYROLL1", "Processitem", true},
    {"CLERK1", "PayHistory1", true},   {"VIEWER", "PayHistory1", true},
    {"NOIRAS", "PayHistory1", false},  {"NOIRAS", "Processitem", true},
};

// PQUERY and CQUERY lines share this layout.
const std::vector<std::string> kQueryLineColumns{"CODE",   "STATUS",   "FIELDNO", "DESCRIPTION", "OP",
                                                 "VALUE",  "STATUS2",  "RELATION", "TYPE",       "FIELD"};

// An empty string becomes the kNull value rather than empty text; any other string is written as
// text.
Value TextOrNull(const char* s) { return *s ? Txt(s) : kNull; }

void WriteUsers(db::Connection& c)
{
    Rows pass(c, "PASS", {"ID", "PASSWORD", "HIDEWAGE", "VIEWDATA", "QUERY", "PRINTER"});
    for (const User& u : kUsers)
        pass({Txt(u.id), Txt(u.password), Txt(u.hideWage), Txt(u.viewData), Txt(u.query), TextOrNull(u.printer)});
    Rows rights(c, "PASSTBL", {"ID", "MENU", "ACCESS"});
    // ACCESS is written as a Bool value, unlike the "T"/"F" text flags elsewhere.
    for (const Right& r : kRights) rights({Txt(r.id), Txt(r.menu), Value::Bool(r.access)});
    Rows(c, "PASSDEF", {"ID"})({Txt("1")});  // text replacement needs its one row

    // The clerk's fixed filter: production only; his exclusions: management.
    Rows(c, "PQUERY", kQueryLineColumns)(
        {Txt("CLERK1"), kNull, kNull, Txt("Department"), Txt("="), Txt("PRD"), kNull, kNull, Txt("A"), Txt("DEPARTMENT_CODE")});
    Rows(c, "CQUERY", kQueryLineColumns)(
        {Txt("CLERK1"), kNull, kNull, Txt("Category"), Txt("="), Txt("MGT"), kNull, kNull, Txt("A"), Txt("CATEGORY_CODE")});
    // The saved queries are written with the field catalogue (demo_queries.cpp).
}

// ---------------------------------------------------------------- codes

struct Code {
    const char *category, *code, *desc;
};
// Several categories here must agree with other tables. DEP codes match kDepartments, CAT codes
// match kCategories, and OCU codes cover the department occupations. LSC and BEN codes mirror the
// categories because WriteStaff writes LEAVE_SCHEME and BENEFIT_SCHEME as the category code.
const Code kCodes[] = {
    {"RAC", "C", "CHINESE"}, {"RAC", "M", "MALAY"}, {"RAC", "I", "INDIAN"}, {"RAC", "E", "EURASIAN"},
    {"RAC", "O", "OTHERS"},
    {"REL", "BUD", "BUDDHISM"}, {"REL", "TAO", "TAOISM"}, {"REL", "CHR", "CHRISTIANITY"},
    {"REL", "CAT", "CATHOLIC"}, {"REL", "ISL", "ISLAM"}, {"REL", "HIN", "HINDUISM"}, {"REL", "SIK", "SIKHISM"},
    {"REL", "FRE", "FREE THINKER"},
    {"EDU", "PRI", "PRIMARY"}, {"EDU", "SEC", "SECONDARY"}, {"EDU", "NIT", "NITEC / ITE"},
    {"EDU", "DIP", "DIPLOMA"}, {"EDU", "DEG", "DEGREE"}, {"EDU", "MAS", "MASTERS DEGREE"},
    {"DEP", "ADM", "ADMINISTRATION"}, {"DEP", "FIN", "FINANCE"}, {"DEP", "HRM", "HUMAN RESOURCE"},
    {"DEP", "ENG", "ENGINEERING"}, {"DEP", "PRD", "PRODUCTION"}, {"DEP", "SLS", "SALES AND MARKETING"},
    {"DEP", "WHS", "WAREHOUSE AND LOGISTICS"},
    {"CST", "100", "CORPORATE OVERHEADS"}, {"CST", "200", "ENGINEERING"}, {"CST", "300", "PRODUCTION"},
    {"CST", "400", "SALES"}, {"CST", "500", "LOGISTICS"},
    {"DIV", "CORP", "CORPORATE"}, {"DIV", "OPS", "OPERATIONS"}, {"DIV", "COMM", "COMMERCIAL"},
    {"SEC", "GEN", "GENERAL"}, {"SEC", "MACH", "MACHINING"}, {"SEC", "FAB", "FABRICATION"},
    {"BRH", "HQ", "HEAD OFFICE"}, {"BRH", "TUAS", "TUAS FACTORY"},
    {"LOC", "UBI", "UBI TECHPARK"}, {"LOC", "TUAS", "TUAS AVENUE 7"},
    {"CAT", "MGT", "MANAGEMENT"}, {"CAT", "EXE", "EXECUTIVE"}, {"CAT", "STF", "STAFF"}, {"CAT", "WKR", "WORKER"},
    {"CLS", "PERM", "PERMANENT"}, {"CLS", "CONT", "CONTRACT"}, {"CLS", "PT", "PART-TIME"},
    {"JOB", "M1", "SENIOR MANAGEMENT"}, {"JOB", "M2", "MANAGER"}, {"JOB", "E1", "SENIOR EXECUTIVE"},
    {"JOB", "E2", "EXECUTIVE"}, {"JOB", "S1", "STAFF"}, {"JOB", "S2", "SENIOR STAFF"}, {"JOB", "W1", "WORKER"},
    {"JOB", "W2", "SKILLED WORKER"},
    {"LSC", "MGT", "LEAVE 21 DAYS"}, {"LSC", "EXE", "LEAVE 18 DAYS"}, {"LSC", "STF", "LEAVE 14 DAYS"},
    {"LSC", "WKR", "LEAVE 10 DAYS"},
    {"BEN", "MGT", "MANAGEMENT BENEFITS"}, {"BEN", "EXE", "EXECUTIVE BENEFITS"}, {"BEN", "STF", "STAFF BENEFITS"},
    {"BEN", "WKR", "WORKER BENEFITS"},
    {"PRO", "NEW", "NEW HIRE"}, {"PRO", "INC", "ANNUAL INCREMENT"}, {"PRO", "PRO", "PROMOTION"},
    {"OCU", "MD", "MANAGING DIRECTOR"}, {"OCU", "DIR", "DIRECTOR"}, {"OCU", "TD", "TECHNICAL DIRECTOR"},
    {"OCU", "ADMM", "ADMINISTRATION MANAGER"}, {"OCU", "ADM", "ADMINISTRATION EXECUTIVE"},
    {"OCU", "REC", "RECEPTIONIST"}, {"OCU", "CLN", "CLEANER"}, {"OCU", "IT", "IT EXECUTIVE"},
    {"OCU", "FM", "FINANCE MANAGER"}, {"OCU", "ACC", "ACCOUNTANT"}, {"OCU", "ACA", "ACCOUNTS ASSISTANT"},
    {"OCU", "HRM", "HUMAN RESOURCE MANAGER"}, {"OCU", "HRE", "HUMAN RESOURCE EXECUTIVE"},
    {"OCU", "HRA", "HUMAN RESOURCE ASSISTANT"},
    {"OCU", "ENGM", "ENGINEERING MANAGER"}, {"OCU", "ENG", "MECHANICAL ENGINEER"}, {"OCU", "DRF", "DRAUGHTSMAN"},
    {"OCU", "TEC", "TECHNICIAN"}, {"OCU", "QC", "QUALITY CONTROL INSPECTOR"},
    {"OCU", "PRDM", "PRODUCTION MANAGER"}, {"OCU", "SUP", "PRODUCTION SUPERVISOR"},
    {"OCU", "MO", "MACHINE OPERATOR"}, {"OCU", "WLD", "WELDER"}, {"OCU", "FIT", "FITTER"},
    {"OCU", "SLM", "SALES MANAGER"}, {"OCU", "SE", "SALES EXECUTIVE"}, {"OCU", "SLA", "SALES ASSISTANT"},
    {"OCU", "WHSM", "WAREHOUSE MANAGER"}, {"OCU", "WHS", "WAREHOUSE SUPERVISOR"}, {"OCU", "WHK", "STOREKEEPER"},
    {"OCU", "DRV", "DRIVER"},
};

// The tax authority's country and nationality list.
struct AuthorityNationality {
    const char *country, *code, *nationality;
};
// The authority codes here are the ones kNationalities refers to in authorityCode.
const AuthorityNationality kAuthorityNationalities[] = {
    {"SINGAPORE", "301", "SINGAPORE CITIZEN"}, {"MALAYSIA", "303", "MALAYSIAN"}, {"BRUNEI", "304", "BRUNEIAN"},
    {"INDONESIA", "305", "INDONESIAN"}, {"PHILIPPINES", "306", "FILIPINO"}, {"THAILAND", "307", "THAI"},
    {"VIETNAM", "308", "VIETNAMESE"}, {"MYANMAR", "309", "MYANMAR"}, {"CAMBODIA", "310", "CAMBODIAN"},
    {"LAOS", "311", "LAOTIAN"}, {"INDIA", "330", "INDIAN"}, {"PAKISTAN", "331", "PAKISTANI"},
    {"BANGLADESH", "332", "BANGLADESHI"}, {"SRI LANKA", "333", "SRI LANKAN"}, {"NEPAL", "334", "NEPALESE"},
    {"CHINA", "336", "CHINESE"}, {"HONG KONG", "337", "HONG KONG"}, {"TAIWAN", "338", "TAIWANESE"},
    {"JAPAN", "339", "JAPANESE"}, {"KOREA, SOUTH", "340", "SOUTH KOREAN"}, {"UNITED KINGDOM", "110", "BRITISH"},
    {"IRELAND", "111", "IRISH"}, {"FRANCE", "112", "FRENCH"}, {"GERMANY", "113", "GERMAN"},
    {"NETHERLANDS", "114", "DUTCH"}, {"UNITED STATES", "503", "AMERICAN"}, {"CANADA", "504", "CANADIAN"},
    {"AUSTRALIA", "701", "AUSTRALIAN"}, {"NEW ZEALAND", "702", "NEW ZEALANDER"}, {"UNKNOWN", "999", "UNKNOWN"},
};

// The company's own nationality codes. Two are left for the nationality set-up
// to map from its proposals (IR8ACODE), as a user would meet them.
struct Nationality {
    const char *code, *desc, *authorityCode;
    bool mapped;
    const char *passportPrefix, *home1, *home2, *homePostal;  // passport numbers and a home address
};
// Each code is what a Person's nat names and what NationalityOf looks up. The passport prefix and
// home address fields feed SetIdentity and WriteStaff.
const Nationality kNationalities[] = {
    {"SG", "SINGAPOREAN", "301", true, "E", "", "", ""},
    {"MY", "MALAYSIAN", "303", true, "A", "No. 8 Jalan Bukit Indah 15/3", "Johor Bahru, Johor, Malaysia", "81200"},
    {"CN", "CHINESE", "336", true, "G", "Room 502, 18 Jiefang Road", "Quanzhou, Fujian, China", "362000"},
    {"IN", "INDIAN", "330", true, "J", "14 Gandhi Street, T. Nagar", "Chennai, Tamil Nadu, India", "600017"},
    {"PH", "FILIPINO", "306", true, "EB", "221 Rizal Avenue, San Roque", "Quezon City, Philippines", "1109"},
    {"ID", "INDONESIAN", "305", true, "B", "Jalan Sudirman No. 45", "Batam, Riau Islands, Indonesia", "29432"},
    {"TH", "THAI", "307", true, "AA", "99/12 Moo 3, Nai Mueang", "Khon Kaen, Thailand", "40000"},
    {"BD", "BANGLADESHI", "332", false, "BA", "Village Char Kukri, Bhola Sadar", "Bhola, Bangladesh", "8300"},
    {"MM", "MYANMAR", "309", false, "MA", "No. 27, 39th Street, Kyauktada", "Yangon, Myanmar", "11182"},
    {"GB", "BRITISH", "110", true, "5", "14 Cranbrook Road", "Ilford, Essex, United Kingdom", "IG1 4DU"},
    {"US", "AMERICAN", "503", true, "4", "2150 Walnut Street, Apt 3B", "Philadelphia, PA, United States", "19103"},
    {"AU", "AUSTRALIAN", "701", true, "N", "7 Wattle Grove", "Parramatta, NSW, Australia", "2150"},
    {"JP", "JAPANESE", "339", true, "TK", "2-14-5 Shibaura, Minato-ku", "Tokyo, Japan", "108-0023"},
};

// Both the fixed staff and GeneratedStaff draw nationalities only from codes in kNationalities. An
// unknown code throws here.
const Nationality& NationalityOf(std::string_view code)
{
    for (const Nationality& n : kNationalities)
        if (code == n.code) return n;
    throw std::logic_error("demo nationality code missing");
}

struct Bank {
    const char *id, *branch, *name;
};
// WriteStaff assigns banks by i % 4, so only the first four rows are given to employees.
const Bank kBanks[] = {
    {"7171", "081", "DBS BANK LTD"},
    {"7339", "501", "OVERSEA-CHINESE BANKING CORPORATION LTD"},
    {"7375", "001", "UNITED OVERSEAS BANK LTD"},
    {"9496", "001", "STANDARD CHARTERED BANK"},
    {"7302", "001", "MALAYAN BANKING BERHAD"},
};

struct ListRow {
    const char* type;
    int id;
    const char *desc, *value;
};
// VALUE texts are what WriteStaff writes. The REP values match DAYRATE_FMLR_CODE and
// NPLRATE_FMLR_CODE, the FUND values match RFUND_CODE1, and the PAYTYPE values match PAY_TYPE.
const ListRow kLists[] = {
    {"SEX", 1, "MALE", "M"}, {"SEX", 2, "FEMALE", "F"},
    {"TITLE", 1, "MISTER", "MR"}, {"TITLE", 2, "MISSUS", "MRS"}, {"TITLE", 3, "MISS", "MS"},
    {"TITLE", 4, "MADAM", "MDM"},
    {"MARITAL", 1, "SINGLE", "S"}, {"MARITAL", 2, "MARRIED", "M"}, {"MARITAL", 3, "DIVORCED", "D"},
    {"MARITAL", 4, "WIDOWED", "W"},
    {"PAYTYPE", 1, "MONTHLY RATED", "MONTHLY"}, {"PAYTYPE", 2, "DAILY RATED", "DAILY"},
    {"PAYTYPE", 3, "HOURLY RATED", "HOURLY"},
    {"FUND", 1, "CDAC FUND", "CDAC"},
    {"FUND", 2, "SINDA FUND", "SINDA"},
    {"FUND", 3, "MOSQUE BUILDING AND MENDAKI", "MOSQ"}, {"FUND", 4, "EURASIAN COMMUNITY FUND", "ECF"},
    {"REP", 1, "MONTHLY / 22 WORKING DAYS", "DR22"}, {"REP", 2, "MONTHLY / 26 WORKING DAYS", "DR26"},
    {"REP", 3, "NO-PAY LEAVE / 22 DAYS", "NPL22"}, {"REP", 4, "NO-PAY LEAVE / 26 DAYS", "NPL26"},
};

// CPF and levy classes of the employees; classes other than CLASS1, PR and PR_ER pay no CPF.
struct FundClass {
    const char *code, *desc;
};
// These codes are the FUND_LEVY values WriteStaff chooses by identity kind and grade.
const FundClass kFundClasses[] = {
    {"CLASS1", "CPF - SINGAPORE CITIZEN"}, {"PR", "CPF - PR GRADUATED RATES"},
    {"PR_ER", "CPF - PR, FULL EMPLOYER RATE"}, {"EP", "EMPLOYMENT PASS - NO CPF"},
    {"SP", "S PASS - LEVY"}, {"WP", "WORK PERMIT - LEVY"}, {"NOCPF", "NON-RESIDENT - NO CPF"},
};

void WriteCodes(db::Connection& c, const Company& co)
{
    Rows code(c, "CODE", {"CATEGORY", "CODE", "DESC", "N1CLAIM"});
    for (const Code& k : kCodes) code({Txt(k.category), Txt(k.code), Txt(k.desc), kNull});
    code({Txt("COM"), Txt(co.code), Txt(co.name), kNull});
    // Both the company and its sub-company appear as COM codes, so an employee's COMPANY_CODE
    // finds its name.
    if (!co.subCode.empty()) code({Txt("COM"), Txt(co.subCode), Txt(co.subName), kNull});

    Rows proposals(c, "IR8ACODE", {"NATIONAL_CODE", "CODE"});
    for (const Nationality& n : kNationalities) {
        // N1CLAIM holds the authority code only for mapped nationalities. The others have no code
        // here, so the nationality set-up must map them.
        code({Txt("NAT"), Txt(n.code), Txt(n.desc), n.mapped ? Txt(n.authorityCode) : kNull});
        // Every nationality gets a proposal, mapped or not, which the set-up can offer for the
        // unmapped ones.
        proposals({Txt(n.code), Txt(n.authorityCode)});
    }
    Rows authority(c, "IRAS_NAT_2007", {"COUNTRY", "IRAS_NAT_CODE", "NATIONALITY"});
    for (const AuthorityNationality& a : kAuthorityNationalities)
        authority({Txt(a.country), Txt(a.code), Txt(a.nationality)});

    Rows lists(c, "LIST", {"TYPE", "ID", "DESC", "VALUE"});
    for (const ListRow& l : kLists) lists({Txt(l.type), Int(l.id), Txt(l.desc), Txt(l.value)});
    Rows banks(c, "PAY_BANK", {"BANK_ID", "BANK_BRANCH", "BANK_NAME"});
    for (const Bank& b : kBanks) banks({Txt(b.id), Txt(b.branch), Txt(b.name)});
    Rows levy(c, "FW_LEVY", {"YEAR", "CLASS", "DESC", "CATEGORY"});
    for (const char* year : {"2012", "2013"})
        for (const FundClass& f : kFundClasses) levy({Txt(year), Txt(f.code), Txt(f.desc), kNull});
    // The one customer switch the program reads; off here.
    Rows(c, "CUSTOM", {"MODULE", "PARAMETER", "PARAMETER_VALUE"})({Txt("CUSTOMID1"), Txt("VANTREX"), Txt("NO")});
}

// The monthly pay group with the periods of both years.
void WritePayGroups(db::Connection& c)
{
    Rows hdr(c, "PGRP_HDR", {"PAY_GROUP", "YEAR"});
    Rows trx(c, "PGRP_TRX", {"PAY_GROUP", "PERIOD", "YEAR", "START_DATE", "END_DATE", "MID_DATE"});
    for (int y : {2012, 2013}) {
        hdr({Txt("MONTHLY"), Txt(std::to_string(y))});
        // PERIOD is y * 100 + m as text, such as "201307". PayGroupYear reads the "01" period's
        // START_DATE and the "12" period's END_DATE.
        for (int m = 1; m <= 12; ++m)
            trx({Txt("MONTHLY"), Txt(std::to_string(y * 100 + m)), Txt(std::to_string(y)), On(Day(y, m, 1)),
                 On(Day(y, m, Date::DaysInMonth(y, m))), On(Day(y, m, 15))});
    }
}

// ---------------------------------------------------------------- staff

struct Ymd {
    int y = 0, m = 0, d = 0;
    // A year of zero marks the date as unset, and date() then gives a null Date.
    bool set() const { return y != 0; }
    Date date() const { return set() ? Day(y, m, d) : Date(); }
};

enum class IdKind { NricS, NricT, PrNric, FinF, FinG, WorkPermit, Passport };

struct Person {
    std::string name;
    char sex, race;
    const char* religion;
    char marital;
    Ymd dob;
    IdKind id;
    const char *nat, *dept, *occupation, *grade;  // the grade's letter gives the staff category
    Ymd hired;
    // SalaryHistory walks back from this figure to the salary at hire.
    int salary;  // monthly basic in dollars at the end of 2013, or when leaving
    bool email;
    int children;
    Ymd left{};
    const char* reason = "";  // RES resigned, RET retired, EOC end of contract
    Ymd prApproved{};
    std::string alias{};
    bool abroad = false;  // lives outside Singapore
    Ymd naturalised{};
    int promotedFrom = 0;  // monthly basic before a promotion on 1 July of the basis year
};

using enum IdKind;

// The demo company's staff: every identity kind, ages across the CPF age
// bands, joiners and leavers of 2013, one leaver of 2012 and one joiner of 2014.
// Two of them have CPF to correct at the year end (their June pay is in the
// payroll writer): a sales executive promoted in July and the engineering
// manager who resigned in September.
const std::vector<Person>& DemoStaff()
{
    // The table is built once on first call and shared after that.
    static const std::vector<Person> staff = {
        // name                           sex  race rel   mar  born          id          nat   dept   occ    grade hired          pay  mail  kids  (left, reason, PR, alias, abroad, naturalised, basic before a July promotion)
        {"TAN CHEE MENG",                 'M', 'C', "BUD", 'M', {1956, 4, 12}, NricS,      "SG", "ADM", "MD",   "M1", {1999, 5, 3},  18500, true, 3, {}, "", {}, "ALAN TAN"},
        {"WONG MEI LING",                 'F', 'C', "CHR", 'M', {1971, 9, 23}, NricS,      "SG", "FIN", "FM",   "M2", {2004, 2, 16},  9800, true, 2},
        {"NURUL HUDA BINTE ISMAIL",       'F', 'M', "ISL", 'M', {1984, 1, 30}, NricS,      "SG", "FIN", "ACC",  "E1", {2009, 8, 3},   4200, true, 1},
        {"LEE SIEW HOON",                 'F', 'C', "BUD", 'S', {1990, 6, 14}, NricS,      "SG", "FIN", "ACA",  "S1", {2012, 3, 1},   2300, true, 0},
        {"RAJESH S/O KRISHNAN",           'M', 'I', "HIN", 'M', {1968, 11, 5}, NricS,      "SG", "HRM", "HRM",  "M2", {2001, 7, 2},   8200, true, 2},
        {"SITI AMINAH BINTE RAHMAT",      'F', 'M', "ISL", 'W', {1958, 2, 19}, NricS,      "SG", "HRM", "HRE",  "E2", {1995, 10, 9},  3600, true, 4},
        // A T number belongs to the young; it is here so that both NRIC prefixes occur.
        {"ONG JIA HUI",                   'F', 'C', "FRE", 'S', {1993, 3, 8},  NricT,      "SG", "ADM", "ADM",  "S1", {2012, 7, 2},   1800, true, 0},
        {"GOH BEE LAN",                   'F', 'C', "TAO", 'M', {1950, 7, 27}, NricS,      "SG", "ADM", "REC",  "S2", {1988, 1, 4},   1650, true, 3},
        {"ABDUL RAHMAN BIN OSMAN",        'M', 'M', "ISL", 'M', {1947, 12, 1}, NricS,      "SG", "WHS", "DRV",  "W1", {1990, 3, 12},  1800, false, 5, {2013, 6, 30}, "RET"},
        {"DAVID PEREIRA",                 'M', 'E', "CAT", 'M', {1965, 5, 18}, NricS,      "SG", "ENG", "ENGM", "M1", {2003, 9, 1},  11200, true, 2, {2013, 9, 30}, "RES"},
        {"ARUN KUMAR S/O VENKATESAN",     'M', 'I', "HIN", 'M', {1979, 8, 9},  PrNric,     "IN", "ENG", "ENG",  "E1", {2007, 4, 2},   5600, true, 1, {}, "", {2008, 5, 20}},
        {"ZHANG WEI",                     'M', 'C', "FRE", 'M', {1982, 10, 10}, PrNric,    "CN", "ENG", "ENG",  "E1", {2010, 6, 1},   4800, true, 1, {}, "", {2012, 9, 14}, "DAVID ZHANG"},
        {"LIU YANG",                      'F', 'C', "FRE", 'S', {1988, 12, 3}, PrNric,     "CN", "ENG", "DRF",  "S1", {2011, 1, 10},  3100, true, 0, {}, "", {2013, 4, 22}},
        {"LOW KOK WAH",                   'M', 'C', "BUD", 'M', {1975, 2, 14}, PrNric,     "MY", "PRD", "PRDM", "M2", {2000, 2, 1},   7600, true, 2, {}, "", {1999, 11, 1}},
        {"MOHD FAIZAL BIN HASSAN",        'M', 'M', "ISL", 'M', {1981, 7, 21}, NricS,      "SG", "PRD", "SUP",  "S2", {2005, 5, 16},  3400, true, 2},
        {"MD RAHIM UDDIN",                'M', 'O', "ISL", 'M', {1985, 3, 9},  WorkPermit, "BD", "PRD", "WLD",  "W1", {2010, 11, 15}, 1100, false, 1},
        {"JAHANGIR ALAM SARKAR",          'M', 'O', "ISL", 'M', {1983, 4, 2},  WorkPermit, "BD", "PRD", "FIT",  "W1", {2011, 3, 7},   1050, false, 2, {2013, 9, 30}, "EOC"},
        {"KYAW ZAW LIN",                  'M', 'O', "BUD", 'S', {1989, 9, 17}, WorkPermit, "MM", "PRD", "MO",   "W1", {2013, 2, 18},   950, false, 0},
        {"WANG JIANGUO",                  'M', 'C', "FRE", 'M', {1976, 6, 6},  WorkPermit, "CN", "PRD", "WLD",  "W2", {2009, 7, 20},  1400, false, 1},
        {"SELVAM S/O ARUMUGAM",           'M', 'I', "HIN", 'M', {1980, 1, 25}, WorkPermit, "IN", "WHS", "WHK",  "W1", {2012, 5, 2},   1200, false, 2},
        {"MARIA CRISTINA SANTOS",         'F', 'O', "CAT", 'S', {1986, 5, 11}, FinG,       "PH", "ENG", "QC",   "S1", {2011, 8, 15},  2600, true, 0},
        {"JOSEPHINE DELA CRUZ",           'F', 'O', "CAT", 'M', {1984, 10, 28}, FinG,      "PH", "ADM", "ADM",  "S1", {2013, 3, 4},   2400, true, 1},
        {"JAMES WILLIAM HARRISON",        'M', 'O', "CHR", 'M', {1962, 3, 30}, FinF,       "GB", "ENG", "TD",   "M1", {1998, 1, 9},  15000, true, 2, {2013, 8, 31}, "RES", {}, "", true},
        {"PRIYA RAMAN",                   'F', 'I', "HIN", 'M', {1985, 7, 7},  FinG,       "IN", "ADM", "IT",   "E1", {2012, 10, 1},  5200, true, 0},
        {"HIROSHI TANAKA",                'M', 'O', "BUD", 'M', {1970, 11, 19}, FinG,      "JP", "SLS", "SLM",  "M1", {2008, 4, 1},  13500, true, 2},
        {"NATHAN JAMES COOPER",           'M', 'O', "CHR", 'S', {1987, 2, 8},  FinG,       "AU", "ENG", "ENG",  "E2", {2013, 6, 3},   7200, true, 0},
        {"LIM CHOON HOCK",                'M', 'C', "BUD", 'M', {1952, 8, 16}, Passport,   "MY", "ADM", "DIR",  "M1", {2001, 1, 1},   2000, true, 3, {}, "", {}, "", true},
        {"KOH WEI JIE",                   'M', 'C', "CHR", 'S', {1987, 4, 4},  NricS,      "SG", "SLS", "SE",   "E1", {2010, 9, 13},  4500, true, 0, {}, "", {}, "JASON KOH", false, {}, 3750},
        {"CHEN XIU YING",                 'F', 'C', "BUD", 'M', {1979, 12, 12}, NricS,     "SG", "SLS", "SE",   "E1", {2006, 3, 20},  4700, true, 1, {2013, 4, 15}, "RES"},
        {"NG KIM CHOO",                   'F', 'C', "TAO", 'D', {1963, 6, 30}, NricS,      "SG", "FIN", "ACA",  "S2", {1992, 8, 17},  2800, true, 2},
        {"TEO CHENG HUAT",                'M', 'C', "TAO", 'M', {1959, 9, 9},  NricS,      "SG", "PRD", "MO",   "W2", {1985, 6, 3},   2100, false, 3},
        {"ISKANDAR BIN YUSOF",            'M', 'M', "ISL", 'S', {1991, 11, 11}, NricS,     "SG", "PRD", "TEC",  "S1", {2013, 1, 2},   1900, true, 0},
        {"MUHAMMAD ARIF BIN ZAINAL",      'M', 'M', "ISL", 'M', {1986, 2, 27}, NricS,      "SG", "WHS", "DRV",  "W2", {2008, 10, 6},  2000, false, 1, {2013, 11, 30}, "RES"},
        {"LAI MEI FONG",                  'F', 'C', "BUD", 'M', {1977, 5, 5},  NricS,      "SG", "PRD", "QC",   "S2", {2002, 4, 1},   2900, true, 2},
        {"VIKRAM SINGH S/O GURDEV SINGH", 'M', 'I', "SIK", 'M', {1966, 8, 19}, NricS,      "SG", "WHS", "WHS",  "S2", {1998, 9, 14},  3300, true, 3},
        {"TAN AH HUAT",                   'M', 'C', "BUD", 'M', {1954, 3, 3},  NricS,      "SG", "PRD", "FIT",  "W2", {1980, 7, 1},   2200, false, 4},
        {"SHARON TEO YI LIN",             'F', 'C', "CHR", 'S', {1992, 10, 1}, NricS,      "SG", "HRM", "HRA",  "S1", {2013, 7, 15},  2200, true, 0},
        {"LOKE WAI KIT",                  'M', 'C', "FRE", 'S', {1989, 1, 19}, NricS,      "SG", "ENG", "TEC",  "S1", {2013, 3, 18},  2400, true, 0, {2013, 10, 18}, "RES"},
        {"NORAINI BINTE ABDULLAH",        'F', 'M', "ISL", 'M', {1972, 4, 24}, NricS,      "SG", "ADM", "CLN",  "W1", {2011, 2, 1},   1000, false, 3},
        {"GABRIEL FERNANDEZ",             'M', 'E', "CAT", 'S', {1983, 8, 8},  NricS,      "SG", "ENG", "ENG",  "E2", {2012, 11, 19}, 5200, true, 0, {}, "", {2004, 1, 12}, "", false, {2010, 3, 15}},
        {"YEO SOOK CHING",                'F', 'C', "BUD", 'S', {1980, 2, 2},  NricS,      "SG", "SLS", "SE",   "E1", {2007, 1, 2},   4300, true, 0, {2012, 6, 30}, "RES"},
        {"FARAH NADIAH BINTE KAMAL",      'F', 'M', "ISL", 'S', {1993, 12, 20}, NricS,     "SG", "FIN", "ACA",  "S1", {2014, 1, 2},   2200, true, 0},
    };
    return staff;
}

struct Department {
    const char *code, *costCentre, *division, *branch, *location;
    // Occupations are indexed by GradeIndex, so the grade letter picks the department's job.
    const char* occupation[4];  // by grade letter M, E, S, W
};
const Department kDepartments[] = {
    {"ADM", "100", "CORP", "HQ", "UBI", {"ADMM", "ADM", "REC", "CLN"}},
    {"FIN", "100", "CORP", "HQ", "UBI", {"FM", "ACC", "ACA", "ACA"}},
    {"HRM", "100", "CORP", "HQ", "UBI", {"HRM", "HRE", "HRA", "HRA"}},
    {"ENG", "200", "OPS", "TUAS", "TUAS", {"ENGM", "ENG", "TEC", "TEC"}},
    {"PRD", "300", "OPS", "TUAS", "TUAS", {"PRDM", "SUP", "QC", "MO"}},
    {"SLS", "400", "COMM", "HQ", "UBI", {"SLM", "SE", "SLA", "SLA"}},
    {"WHS", "500", "OPS", "TUAS", "TUAS", {"WHSM", "WHS", "WHK", "DRV"}},
};

const Department& DepartmentOf(std::string_view code)
{
    for (const Department& d : kDepartments)
        if (code == d.code) return d;
    throw std::logic_error("demo department code missing");
}

// Only the first letter counts. W and any letter other than M, E or S give 3.
int GradeIndex(const char* grade) { return grade[0] == 'M' ? 0 : grade[0] == 'E' ? 1 : grade[0] == 'S' ? 2 : 3; }
const char* const kCategories[4] = {"MGT", "EXE", "STF", "WKR"};
// There are two education levels per grade, picked by the parity of the person's index.
const char* const kEducation[4][2] = {{"DEG", "MAS"}, {"DEG", "DEG"}, {"DIP", "NIT"}, {"SEC", "PRI"}};

// Housing estates with their postal sectors; work permit holders live in a dormitory.
struct Street {
    const char* street;
    // Sector 56 with block 345 gives 560345, and Digits pads the result to six figures.
    int sector;  // postal code = sector * 10000 + block
};
const Street kStreets[] = {
    {"Ang Mo Kio Avenue 3", 56}, {"Jurong West Street 42", 64}, {"Bedok North Avenue 3", 46},
    {"Tampines Street 21", 52},  {"Woodlands Drive 14", 73},    {"Yishun Ring Road", 76},
    {"Toa Payoh Lorong 1", 31},  {"Clementi Avenue 4", 12},     {"Sengkang East Way", 54},
    {"Pasir Ris Street 11", 51}, {"Bukit Batok West Avenue 6", 65}, {"Hougang Avenue 8", 53},
};

// Salary history: hire, annual increments each July, now and then a promotion,
// and for finance staff the 2014 increment already keyed in.
struct Progression {
    Date effective;
    const char* code;
    int64_t oldSalary, newSalary;
};

// Rounds a positive amount to the nearest ten: 4326.92 becomes 432.69 + 0.5, truncated to 433,
// giving 4330.
int64_t RoundTo10(double v) { return static_cast<int64_t>(v / 10 + 0.5) * 10; }

std::vector<Progression> SalaryHistory(const Person& p, Rng& rng)
{
    const Date hired = p.hired.date(), left = p.left.date();
    std::vector<std::pair<Date, const char*>> steps;
    bool promoted = false;
    for (int y = 2011; y <= kBasisYear; ++y) {
        Date eff = Day(y, 7, 1);
        // Steps fall on 1 July of 2011 to the basis year. A year is skipped when the person was
        // hired on or after its first day, or had left before that July.
        if (hired >= Day(y, 1, 1) || (!left.isNull() && left < eff)) continue;
        // The draw is made either way, so that a promotion given in the table leaves the rest of the person alone.
        const bool drawn = !promoted && rng.Percent(12);
        // A promotedFrom in the table forces a promotion in the basis year, even if one was drawn
        // earlier.
        const bool promotion = drawn || (y == kBasisYear && p.promotedFrom > 0);
        promoted |= promotion;
        steps.emplace_back(eff, promotion ? "PRO" : "INC");
    }
    // Walk back from the final salary to the starting one.
    std::vector<int64_t> pay(steps.size() + 1);
    pay.back() = p.salary;
    // Salaries are worked back from the last one. Each step divides by 1.04 for an increment or
    // 1.10 for a promotion, then rounds to ten. A final salary of 4500 after an increment came
    // from 4330, and that from 4160. A table promotion in the basis year takes promotedFrom as
    // given.
    for (size_t i = steps.size(); i > 0; --i)
        pay[i - 1] = i == steps.size() && p.promotedFrom > 0 && steps[i - 1].first.year() == kBasisYear
                         ? p.promotedFrom
                         : RoundTo10(pay[i] * 100.0 / (std::string_view(steps[i - 1].second) == "PRO" ? 110 : 104));
    // The hire row's old salary is 0, so its increment equals the starting pay.
    std::vector<Progression> out{{hired, "NEW", 0, pay[0]}};
    for (size_t i = 0; i < steps.size(); ++i) out.push_back({steps[i].first, steps[i].second, pay[i], pay[i + 1]});
    if (std::string_view(p.dept) == "FIN" && left.isNull() && hired.year() <= kBasisYear)
        out.push_back({Day(kBasisYear + 1, 1, 1), "INC", p.salary, RoundTo10(p.salary * 1.03)});
    return out;
}

// name.words@domain; generated staff get their number added and one word less,
// so that the address stays unique and within its column.
std::string MailAddress(const std::string& name, const std::string& domain, int uniq)
{
    std::string local;
    int words = 0;
    // uniq >= 0 marks generated staff. They get two name words plus the number; the fixed staff
    // get up to three words and no number.
    const int maxWords = uniq >= 0 ? 2 : 3;
    for (size_t i = 0; i < name.size() && words < maxWords;) {
        size_t j = name.find(' ', i);
        if (j == std::string::npos) j = name.size();
        std::string w = name.substr(i, j - i);
        i = j + 1;
        // Particles, and the empty words left by double spaces, are skipped and do not count
        // toward the word limit.
        if (w == "BIN" || w == "BINTE" || w == "S/O" || w == "D/O" || w == "MD" || w.empty()) continue;
        for (char& ch : w) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        local += (words++ ? "." : "") + w;
    }
    // Generated "ABC BIN DEF GHI" with uniq 7 gives "abc.def7@"; the same name with uniq -1 gives
    // "abc.def.ghi@".
    if (uniq >= 0) local += std::to_string(uniq);
    return local + "@" + domain;
}

// The identity number of a person by its kind; serial makes it unique in the
// company. Returns the NRIC number, empty for those without one. Generated
// staff carry every number the submission files ask of them: a work permit
// holder his FIN beside the permit, a director living abroad the FIN of his
// earlier pass (the demo company leaves them out, for its users to meet the
// fix-up checks).
std::string SetIdentity(Rows& emp, const Person& p, uint64_t serial, bool generated)
{
    // Builds prefix, digits and check letter into one number. The digit count is checked inside
    // NricCheckLetter.
    auto nric = [](char prefix, const std::string& digits) { return prefix + digits + NricCheckLetter(prefix, digits); };
    // A multiplier prime to 10 spreads the serials over the digits and keeps them distinct.
    const uint64_t mix = serial * 7654321;
    // The passport number is the nationality's prefix plus seven digits. Citizens drop it below;
    // other holders keep it.
    std::string pass = std::string(NationalityOf(p.nat).passportPrefix) + Digits(mix + 911, 7);
    std::string ic;
    switch (p.id) {
    case NricS:
        // Numbers of those born from 1968 start with the year of birth.
        ic = p.dob.y >= 1968 ? nric('S', Digits(p.dob.y % 100, 2) + Digits(mix + 1301, 5))
                             : nric('S', "0" + Digits(mix + 1777, 6));
        pass.clear();
        break;
    case NricT: ic = nric('T', "0" + Digits(mix + 4243, 6)); pass.clear(); break;
    // A PR's number starts with "2" after S, and the PR keeps the passport number as well.
    case PrNric: ic = nric('S', "2" + Digits(mix + 2503, 6)); break;
    // FIN holders carry the FIN in INCOME_TAX_AC_NO and have no NEW_IC, so an empty string is
    // returned.
    case FinF: emp.Set("INCOME_TAX_AC_NO", Txt(nric('F', Digits(mix + 5003, 7)))); break;
    case FinG: emp.Set("INCOME_TAX_AC_NO", Txt(nric('G', Digits(mix + 6007, 7)))); break;
    case WorkPermit:
        // The permit number is "0 " followed by eight digits.
        emp.Set("EMP_PASS_AC_NO", Txt("0 " + Digits(mix + 3301, 8)));
        if (generated) emp.Set("INCOME_TAX_AC_NO", Txt(nric('G', Digits(mix + 7109, 7))));
        break;
    case Passport:
        if (generated) emp.Set("INCOME_TAX_AC_NO", Txt(nric('G', Digits(mix + 8209, 7))));
        break;
    }
    // These columns are set on the row that emp is building, so they must come before its Post.
    if (!ic.empty()) emp.Set("NEW_IC", Txt(ic));
    if (!pass.empty()) emp.Set("PASSPORT_NO", Txt(pass));
    return ic;
}

// Writes the staff with their salary history; returns the head count.
// Generated staff get their addresses drawn and a number in their mail address.
int WriteStaff(db::Connection& c, const Company& co, const std::vector<Person>& staff, bool generated, char prefix,
               int width, uint64_t seed)
{
    // EMPLOYEE has no column list, so each employee is built with Set and written by the Post at
    // the end of the loop.
    Rows emp(c, "EMPLOYEE");
    Rows pros(c, "EMP_PROS", {"EMP_CODE", "PAY_EFFECTIVE_DATE", "ID", "PROGRESSION_DATE", "CODE", "OCCUPATION",
                              "OLD_SALARY", "INCREMENT_AMT", "NEW_SALARY", "COST_CENTRE", "DEPARTMENT", "COMPANY",
                              "CATEGORY", "SECTION"});
    Rows misc(c, "EMPMISC", {"EMP_NO", "IR21"});
    // Employee numbers are the prefix plus a zero-padded position: 'E' with width 4 gives "E0001"
    // for the first person.
    auto empNo = [&](size_t i) { return prefix + Digits(i + 1, width); };

    // Department heads report to the managing director, everyone else to his head
    // (or to the managing director where the department has no manager).
    std::string md;
    std::map<std::string, std::string> heads;
    for (size_t i = 0; i < staff.size(); ++i) {
        if (md.empty() && std::string_view(staff[i].occupation) == "MD") md = empNo(i);
        // The first M-grade person of each department becomes its head; later managers in the same
        // department report to that one.
        if (staff[i].grade[0] == 'M' && !heads.count(staff[i].dept)) heads[staff[i].dept] = empNo(i);
    }

    const Date yearEnd = Day(kBasisYear, 12, 31);
    int progressionId = 0;
    for (size_t i = 0; i < staff.size(); ++i) {
        const Person& p = staff[i];
        // Each person's generator depends only on the seed and the index. Changing one person's
        // draws leaves everyone else's data unchanged.
        Rng rng(seed ^ (i * 0x2545F4914F6CDD1Dull));
        const std::string no = empNo(i);
        const Department& dept = DepartmentOf(p.dept);
        const Nationality& nat = NationalityOf(p.nat);
        const int g = GradeIndex(p.grade);
        const char* category = kCategories[g];
        const bool citizen = p.id == NricS || p.id == NricT, pr = p.id == PrNric;
        const bool worker = p.id == WorkPermit, pass = !citizen && !pr;
        const Date hired = p.hired.date(), left = p.left.date(), dob = p.dob.date();
        // The company's own staff carry no company code, as their pay does; a
        // sub-company's staff carry its code.
        const std::string company = (!co.subCode.empty() && co.subDept == p.dept) ? co.subCode : std::string();
        // PRD staff alternate between the two production sections by index parity; all others are
        // GEN.
        const char* section = std::string_view(p.dept) == "PRD" ? (i % 2 ? "FAB" : "MACH") : "GEN";
        const std::string& head = heads[p.dept];
        // The managing director has no supervisor. A department head, or anyone in a department
        // without a head, reports to the managing director; everyone else reports to the head.
        const std::string supervisor = no == md ? "" : (head.empty() || head == no) ? md : head;

        emp.Set("EMP_NO", Txt(no)).Set("EMP_NAME", Txt(p.name));
        if (!p.alias.empty()) emp.Set("EMP_ALIAS", Txt(p.alias));
        emp.Set("SEX", Txt(std::string(1, p.sex)))
            .Set("SEX_TITLE", Txt(p.sex == 'M' ? "MR" : p.marital == 'M' ? "MRS" : p.marital == 'S' ? "MS" : "MDM"))
            .Set("MARITAL_STATUS", Txt(std::string(1, p.marital)))
            .Set("DOB", On(dob));
        // SetIdentity adds its columns to this same pending row, and the returned NRIC also serves
        // as the CPF account below.
        const std::string nric = SetIdentity(emp, p, i, generated);
        emp.Set("NATIONAL_CODE", Txt(p.nat))
            .Set("NTL_DATE", On(p.naturalised.date()))
            .Set("PR_APPROVE_DATE", On(p.prApproved.date()))
            .Set("RACE_CODE", Txt(std::string(1, p.race)))
            .Set("RELIGION_CODE", Txt(p.religion))
            .Set("EDUCATION_C0DE", Txt(kEducation[g][i % 2]))
            .Set("DEPENDENT_CHILD", Int(p.children));
        // The wife's work status alternates Y and N by index parity.
        if (p.sex == 'M' && p.marital == 'M') emp.Set("WIFE_WORK_STATUS", Txt(i % 2 ? "Y" : "N"));
        // A former pass holder converts to PR: his levy stops then.
        if (pr && hired < p.prApproved.date()) emp.Set("FWL_TO_PR_DATE", On(p.prApproved.date()));
        if (pass && p.id != Passport) {
            // Passes run two years from the hire date and are renewed until the employee leaves.
            const Date last = left.isNull() ? yearEnd : left;
            int renewals = 0;
            while (AddMonths(hired, 24 * (renewals + 1)) <= last) ++renewals;
            const Date issued = AddMonths(hired, 24 * renewals);
            emp.Set("EMP_PASS_ISSUE_DATE", On(issued))
                .Set("EMP_PASS_EXPIRY", On(AddMonths(issued, 24).addDays(-1)))
                .Set("RENEWAL", Flag(renewals > 0))
                .Set("EMP_PASS_CANCEL", On(left));
        }

        // Address: abroad, in a dormitory, or in a housing estate.
        if (p.abroad) {
            emp.Set("ADDR1", Txt(nat.home1)).Set("ADDR2", Txt(nat.home2)).Set("IS_EA_OLD", Txt("F"));
            // His foreign postal code; the demo company's staff abroad leave it to be filled.
            if (generated) emp.Set("POSTAL_CODE", Txt(nat.homePostal));
        } else if (worker) {
            emp.Set("ADDR1", Txt("Tuas View Dormitory")).Set("ADDR2", Txt("70 Tuas South Avenue 1"))
                .Set("ADDR3", Txt("Singapore")).Set("POSTAL_CODE", Txt("637503"));
        } else {
            // Generated staff draw a street. The fixed staff cycle through the streets by index,
            // so their addresses stay the same when the table changes.
            const Street& s = generated ? rng.Pick(kStreets) : kStreets[i % std::size(kStreets)];
            // The block is drawn for both kinds of staff, so the generator's draws that follow
            // line up the same way.
            int block = rng.Between(101, 899);
            emp.Set("ADDR1", Txt("Blk " + std::to_string(block) + " " + s.street))
                .Set("ADDR2", Txt("#" + Digits(rng.Between(2, 16), 2) + "-" + Digits(rng.Between(10, 480), 3)))
                .Set("ADDR3", Txt("Singapore"))
                .Set("POSTAL_CODE", Txt(Digits(s.sector * 10000 + block, 6)));
        }
        if (!citizen)
            emp.Set("ADDRO1", Txt(nat.home1)).Set("ADDRO2", Txt(nat.home2)).Set("OPOSTAL_CODE", Txt(nat.homePostal));

        // Employment.
        const std::vector<Progression> history = SalaryHistory(p, rng);
        Date changed = hired;
        for (const Progression& h : history)
            if (h.effective <= yearEnd) changed = h.effective;
        const Date confirmDue = AddMonths(hired, 3);
        emp.Set("HIRED_DATE", On(hired)).Set("CONFIRM_DUE_DATE", On(confirmDue)).Set("CHANGE_DATE", On(changed));
        // Confirmation is recorded only when it fell due by the year end and the person had not
        // left before it.
        if (confirmDue <= yearEnd && (left.isNull() || left >= confirmDue)) emp.Set("CONFIRM_ON_DATE", On(confirmDue));
        if (!left.isNull()) {
            std::string_view r = p.reason;
            emp.Set("TERMINATION_DATE", On(left))
                .Set("TERMINATION_STATUS", Txt(r == "RET" ? "RETIRED" : r == "EOC" ? "CONTRACT" : "RESIGNED"))
                .Set("REASON_TERMINATE_CODE", Txt(r))
                .Set("LAST_PAYMENT_DATE", On(left));
        }
        // Only cleaners are part-time, paid as DAILY and classed PT.
        const bool partTime = std::string_view(p.occupation) == "CLN";
        const bool sixDays = g == 3;  // workers work five and a half days
        emp.Set("STOP_IND", Flag(!left.isNull()))
            .Set("HIDE_WAGE", Flag(g == 0))
            .Set("PAY_GROUP", Txt("MONTHLY"))
            .Set("PAY_TYPE", Txt(partTime ? "DAILY" : "MONTHLY"))
            .Set("IS_SEMI_MTH", Flag(worker))  // work permit holders draw a mid-month advance
            .Set("MID_MTH_PERCENT", Real(0))
            .Set("MID_MTH_AMT", Dollars(worker ? 300 : 0))
            .Set("DAY_WORK_PERWEEK", Real(sixDays ? 5.5 : 5))
            .Set("HRS_WORK_PERYEAR", Real(sixDays ? 2288 : 2184))
            .Set("DAYRATE_FMLR_CODE", Txt(sixDays ? "DR26" : "DR22"))
            .Set("NPLRATE_FMLR_CODE", Txt(sixDays ? "NPL26" : "NPL22"))
            .Set("BONUS_FACTOR", Real(g == 0 ? 2 : g == 3 ? 0.5 : 1));

        // Organisation.
        emp.Set("COMPANY_CODE", Txt(company))
            .Set("BRANCH_CODE", Txt(dept.branch))
            .Set("DIVISION_CODE", Txt(dept.division))
            .Set("DEPARTMENT_CODE", Txt(p.dept))
            .Set("SECTION_CODE", Txt(section))
            .Set("COST_CENTRE_CODE", Txt(dept.costCentre))
            .Set("LOCATION_CODE", Txt(dept.location))
            .Set("CATEGORY_CODE", Txt(category))
            .Set("CLASSIFICATION_CODE", Txt(partTime ? "PT" : worker || p.id == Passport ? "CONT" : "PERM"))
            .Set("JOB_GRADE_CODE", Txt(p.grade))
            .Set("OCCUPATION_CODE", Txt(p.occupation))
            .Set("LEAVE_SCHEME", Txt(category))
            .Set("BENEFIT_SCHEME", Txt(category));
        if (!supervisor.empty()) emp.Set("SUPERVISOR_CODE", Txt(supervisor));

        // CPF and community funds: citizens and PRs only; PRs on graduated rates
        // unless the employer pays the full share.
        const char* fund = citizen                       ? "CLASS1"
                           : pr                          ? (i % 3 == 1 ? "PR_ER" : "PR")
                           : worker                      ? "WP"
                           : p.id == Passport            ? "NOCPF"
                           : g == 2                      ? "SP"
                                                         : "EP";
        emp.Set("FUND_LEVY", Txt(fund)).Set("IS_CHG_FUND", Flag(false))
            .Set("EE_VOLNTRY_FUND", Real(0)).Set("ER_VOLNTRY_FUND", Real(0));
        if (citizen || pr) {
            emp.Set("FUND_AC_NO", Txt(nric));  // the CPF account is the member's NRIC
            const std::string_view rel = p.religion;
            // Islam decides the fund before race does, so a Muslim of any race goes to MOSQ. Other
            // races without a fund get none.
            const char* community = rel == "ISL" ? "MOSQ" : p.race == 'C' ? "CDAC" : p.race == 'I' ? "SINDA"
                                                         : p.race == 'E' ? "ECF" : "";
            if (*community) emp.Set("RFUND_CODE1", Txt(community));
        }

        // Bank and mail-out.
        emp.Set("BANK_ID", Txt(kBanks[i % 4].id));
        if (p.email)
            emp.Set("EMAIL_AC_NO", Txt(MailAddress(p.name, co.mailDomain, generated ? static_cast<int>(i + 1) : -1)))
                .Set("E_PASS", Txt(Digits(dob.day(), 2) + Digits(dob.month(), 2) + std::to_string(dob.year())));
        emp.Post();

        for (const Progression& h : history)
            pros({Txt(no), On(h.effective), Int(++progressionId), On(h.effective), Txt(h.code), Txt(p.occupation),
                  Dollars(h.oldSalary), Dollars(h.newSalary - h.oldSalary), Dollars(h.newSalary), Txt(dept.costCentre),
                  Txt(p.dept), Txt(company), Txt(category), Txt(section)});
        // Foreigners leaving need tax clearance.
        if (!left.isNull() && !citizen && !pr) misc({Txt(no), Txt("T")});
    }
    // This is the size of the staff list. Employees added later by the extras are counted in
    // WriteCompany.
    return static_cast<int>(staff.size());
}

// ---------------------------------------------------------------- generated staff

const char* const kChineseSurnames[] = {"TAN", "LIM", "LEE", "NG", "ONG", "WONG", "GOH", "CHUA", "CHAN", "KOH",
                                        "TEO", "ANG", "YEO", "TAY", "HO", "LOW", "TOH", "SIM", "CHONG", "LAU"};
const char* const kChineseMale[] = {"WEI MING", "KOK SENG", "BOON HUAT", "JUN JIE", "ZHI HAO", "CHEE KEONG",
                                    "YONG SHENG", "KAH HENG", "WEI LIANG", "JIAN HONG"};
const char* const kChineseFemale[] = {"MEI LING", "XIU YING", "HUI MIN", "SIEW LAN", "JIA YI", "LI TING",
                                      "BEE HOON", "PEI SHAN", "YAN LING", "SHU FEN"};
const char* const kMalayMale[] = {"MUHAMMAD", "AHMAD", "MOHAMED", "HAFIZ", "IRFAN", "RIDZUAN", "SYAFIQ", "ZULKIFLI"};
const char* const kMalayFemale[] = {"NUR AISYAH", "SITI NORHAYATI", "NURUL AIN", "FARAH", "HIDAYAH", "ZARINA",
                                    "ROSNAH", "SALMAH"};
const char* const kMalayFathers[] = {"ISMAIL", "HASSAN", "OSMAN", "ABDULLAH", "RAHMAN", "YUSOF", "SALLEH", "HAMID"};
const char* const kIndianMale[] = {"RAJESH", "SURESH", "KUMAR", "ARUN", "VIJAY", "PRAKASH", "GANESH", "RAVI"};
const char* const kIndianFemale[] = {"PRIYA", "KAVITHA", "LAKSHMI", "DEEPA", "ANITHA", "MEENA", "REVATHI",
                                     "SANGEETHA"};
const char* const kIndianFathers[] = {"KRISHNAN", "RAMASAMY", "SUBRAMANIAM", "PERUMAL", "NAIR", "PILLAI",
                                      "MURUGAN", "RAJAN"};
const char* const kEurasianMale[] = {"GABRIEL", "MARCUS", "ADRIAN", "SEBASTIAN"};
const char* const kEurasianFemale[] = {"CHRISTINE", "MICHELLE", "VALERIE", "JOANNA"};
const char* const kEurasianSurnames[] = {"PEREIRA", "FERNANDEZ", "DA SILVA", "RODRIGUES", "SCHOON", "MINJOOT"};

struct NamePool {
    const char* nat;
    std::vector<const char*> male, female, surnames;
    const char* religions[2];
};
const NamePool kForeignNames[] = {
    {"PH", {"JOSE", "MARK ANTHONY", "RYAN", "JOHN PAUL"}, {"MARIA", "ANNA MAE", "GRACE", "JOY"},
     {"SANTOS", "REYES", "CRUZ", "BAUTISTA", "GARCIA", "MENDOZA"}, {"CAT", "CHR"}},
    {"BD", {"MD RAHIM", "MD KARIM", "ABUL HOSSAIN", "SHAHIDUL", "NAZRUL"}, {"NASRIN", "SHIRIN"},
     {"UDDIN", "MIAH", "SARKAR", "AHMED", "ISLAM"}, {"ISL", "ISL"}},
    {"MM", {"KYAW ZAW", "AUNG KO", "MIN THU", "THET NAING"}, {"MYAT NOE", "SU SU"}, {"LIN", "OO", "HTET", "WIN"},
     {"BUD", "BUD"}},
    {"TH", {"SOMCHAI", "PRASERT", "ANAN", "WICHAI"}, {"SUDA", "MALAI"}, {"SRISUK", "THONGDEE", "CHAIYAPORN"},
     {"BUD", "BUD"}},
    {"JP", {"HIROSHI", "TAKESHI", "KENJI", "DAISUKE"}, {"YUKI", "AYAKO"}, {"TANAKA", "SATO", "SUZUKI", "WATANABE"},
     {"BUD", "FRE"}},
    {"ID", {"BUDI", "AGUS", "HENDRA"}, {"SRI", "DEWI"}, {"SANTOSO", "WIJAYA", "HALIM"}, {"ISL", "CHR"}},
    {"GB", {"JAMES", "DAVID", "MICHAEL", "ANDREW", "PAUL"}, {"SARAH", "EMMA", "RACHEL", "LAURA"},
     {"SMITH", "BROWN", "TAYLOR", "WILSON", "CLARKE", "HUGHES"}, {"CHR", "FRE"}},
};

const NamePool& ForeignNames(std::string_view nat)
{
    for (const NamePool& n : kForeignNames)
        if (nat == n.nat) return n;
    return kForeignNames[std::size(kForeignNames) - 1];  // the western names serve the US and Australia too
}

template <size_t N>
std::string PickName(Rng& rng, const char* const (&pool)[N]) { return rng.Pick(pool); }
// Draws an index mod the pool size, as Rng::Pick does for fixed arrays.
std::string PickName(Rng& rng, const std::vector<const char*>& pool) { return pool[rng.Next() % pool.size()]; }

// Days run only up to 28, so every month is valid.
Ymd RandomDay(Rng& rng, int y) { return {y, rng.Between(1, 12), rng.Between(1, 28)}; }

// Name and religion by race, and for foreigners by nationality.
void NamePerson(Person& p, Rng& rng)
{
    const bool male = p.sex == 'M';
    switch (p.race) {
    case 'C':
        p.name = PickName(rng, kChineseSurnames) + " " + (male ? PickName(rng, kChineseMale) : PickName(rng, kChineseFemale));
        p.religion = rng.Pick({"BUD", "TAO", "CHR", "FRE", "CAT"});
        return;
    case 'M':
        p.name = (male ? PickName(rng, kMalayMale) : PickName(rng, kMalayFemale)) + (male ? " BIN " : " BINTE ") +
                 PickName(rng, kMalayFathers);
        p.religion = "ISL";
        return;
    case 'I':
        p.name = (male ? PickName(rng, kIndianMale) : PickName(rng, kIndianFemale)) + (male ? " S/O " : " D/O ") +
                 PickName(rng, kIndianFathers);
        p.religion = rng.Pick({"HIN", "HIN", "HIN", "ISL", "CHR", "SIK"});
        return;
    case 'E':
        p.name = (male ? PickName(rng, kEurasianMale) : PickName(rng, kEurasianFemale)) + " " +
                 PickName(rng, kEurasianSurnames);
        p.religion = rng.Pick({"CAT", "CHR"});
        return;
    default: {
        const NamePool& pool = ForeignNames(p.nat);
        p.name = (male ? PickName(rng, pool.male) : PickName(rng, pool.female)) + " " + PickName(rng, pool.surnames);
        // Two religion entries per pool; a pool listing one religion twice always gives that
        // religion.
        p.religion = pool.religions[rng.Next() % 2];
    }
    }
}

// Staff of the same shape as the demo company's, drawn from a seeded generator.
std::vector<Person> GeneratedStaff(int n, uint64_t seed)
{
    std::vector<Person> out;
    out.reserve(n);
    // One generator serves the whole list in order, so changing one draw shifts everyone after it.
    // WriteStaff reseeds per person for the rows it writes.
    Rng rng(seed);
    for (int i = 0; i < n; ++i) {
        Person p{};
        p.sex = rng.Percent(58) ? 'M' : 'F';
        // Shares of NricS, NricT, PrNric, FinF, FinG, WorkPermit, Passport; the first is the managing director.
        const size_t kind = i == 0 ? 0 : rng.Weighted({55, 1, 12, 3, 11, 17, 1});
        // The cast depends on the weights being listed in IdKind's declaration order.
        p.id = static_cast<IdKind>(kind);
        switch (p.id) {
        case NricS:
        case NricT: p.nat = "SG"; break;
        case PrNric: p.nat = rng.Pick({"MY", "MY", "CN", "IN"}); break;
        case FinF:
        case FinG: p.nat = rng.Pick({"MY", "MY", "CN", "IN", "IN", "PH", "PH", "GB", "US", "AU", "JP", "ID"}); break;
        // Work permit holders are always men.
        case WorkPermit: p.nat = rng.Pick({"BD", "BD", "BD", "CN", "CN", "IN", "IN", "MM", "MM", "TH", "MY"}); p.sex = 'M'; break;
        case Passport: p.nat = "MY"; break;
        }
        const std::string_view nat = p.nat;
        // Each position of the letter string is equally likely, so the string's make-up sets the
        // shares.
        if (nat == "SG") p.race = "CCCCCCCCCCCCCCMMMIIE"[rng.Between(0, 19)];
        else if (nat == "MY") p.race = "CCCMI"[rng.Between(0, 4)];
        else p.race = nat == "CN" ? 'C' : nat == "IN" ? 'I' : 'O';
        NamePerson(p, rng);

        // Pass holders are younger. T numbers really start with births in 2000, so
        // they are kept as rare here as in the demo.
        int born = p.id == WorkPermit || p.id == FinG ? rng.Between(1970, 1993)
                                                      : (rng.Percent(2) ? rng.Between(1946, 1949) : rng.Between(1950, 1993));
        p.dob = RandomDay(rng, born);
        const int age = kBasisYear - born;
        // Under 28, 85% are single; older people draw from the letter string.
        p.marital = age < 28 ? (rng.Percent(85) ? 'S' : 'M') : "MMMMMMMMMMMMMMSSSSDW"[rng.Between(0, 19)];
        p.children = p.marital == 'S' ? 0 : rng.Between(0, 3);

        // The first person is M grade, passport holders are directors at M grade, work permit
        // holders are W grade, and FIN holders are M, E or S.
        const int grade = i == 0                 ? 0
                          : p.id == WorkPermit   ? 3
                          : p.id == Passport     ? 0
                          : p.id == FinF || p.id == FinG ? static_cast<int>(rng.Weighted({20, 50, 30}))
                                                 : static_cast<int>(rng.Weighted({8, 25, 37, 30}));
        static const char* const kGrades[4][2] = {{"M1", "M2"}, {"E1", "E2"}, {"S1", "S2"}, {"W1", "W2"}};
        p.grade = kGrades[grade][rng.Between(0, 1)];
        // Indexes 4 and 6 are PRD and WHS in kDepartments. The other weights follow kDepartments'
        // order.
        const Department& d = i == 0 ? kDepartments[0]
                               : grade == 3 ? kDepartments[rng.Percent(70) ? 4 : 6]
                                            : kDepartments[rng.Weighted({10, 10, 6, 30, 20, 16, 8})];
        p.dept = d.code;
        p.occupation = i == 0 ? "MD" : p.id == Passport ? "DIR"
                       : (grade == 3 && std::string_view(d.code) == "PRD") ? rng.Pick({"MO", "WLD", "FIT"})
                                                                          : d.occupation[grade];

        // Hired from the age of 18; about one in ten joined in 2013, a few leave.
        int firstYear = std::max(born + 18, p.id == WorkPermit ? 2005 : 1980);
        p.hired = RandomDay(rng, rng.Percent(10) ? kBasisYear : rng.Between(std::min(firstYear, kBasisYear), kBasisYear));
        // A hire before the 18th birthday moves to that birthday. Born 20 Nov 1993 and drawn 1 Mar
        // 2011, the hire becomes 20 Nov 2011.
        if (const Date adult = AddMonths(p.dob.date(), 18 * 12); p.hired.date() < adult)
            p.hired = {adult.year(), adult.month(), adult.day()};
        if (p.id == FinF && p.hired.y >= 2000) p.id = FinG;  // F numbers were issued before 2000
        if (p.id == FinG && p.hired.y < 2000) p.id = FinF;
        if (i > 0 && rng.Percent(10)) {
            const int leftYear = rng.Percent(70) ? kBasisYear : kBasisYear - 1;
            const Date from = std::max(p.hired.date().addDays(30), Day(leftYear, 1, 1));
            const Date to = Day(leftYear, 12, 31);
            // Leaving is at least 30 days after hiring. Someone hired on 15 Dec 2012 whose draw
            // picks 2012 gets from = 14 Jan 2013, past the end of 2012, so no leaving date is set.
            if (from < to) {
                const Date d2 = from.addDays(rng.Between(0, from.daysUntil(to)));
                p.left = {d2.year(), d2.month(), d2.day()};
                // Age counts from the basis year. Those 62 or older retire, work permit holders
                // end their contract, and everyone else resigns.
                p.reason = age >= 62 ? "RET" : p.id == WorkPermit ? "EOC" : "RES";
            }
        }
        // PR approval falls between age 18 (but not before 1990) and the basis year.
        if (p.id == PrNric) p.prApproved = RandomDay(rng, rng.Between(std::min(std::max(born + 18, 1990), kBasisYear), kBasisYear));
        p.abroad = p.id == Passport;

        static const int kPay[4][2] = {{7000, 16000}, {3500, 8000}, {1800, 3800}, {900, 2200}};
        // Pay is a multiple of 50 within the grade's band. Grade S draws Between(36, 76) * 50,
        // that is 1800 to 3800.
        p.salary = rng.Between(kPay[grade][0] / 50, kPay[grade][1] / 50) * 50;
        // Workers have an address 15% of the time, everyone else 90%.
        p.email = rng.Percent(grade == 3 ? 15 : 90);
        out.push_back(std::move(p));
    }
    return out;
}

// ---------------------------------------------------------------- the root

// The layer makes a new database private to its user (on the embedded engine:
// folders 0700, the file 0600).
void Connect(db::Connection& c, const std::string& folder)
{
    c.SetConnectPath(folder);
    c.SetCreateIfMissing(true);
    c.Connect();
}

int WriteCompany(const std::string& root, const Company& co, const std::vector<Person>& staff, bool generated,
                 char prefix, int width, uint64_t seed)
{
    const std::string folder = shell::CompanyFolder(root, co.code);
    db::Connection c;
    // The connection is told to create the database when the folder has none.
    Connect(c, folder);
    shell::CreateCompanyTables(c);
    // All rows of the company are written inside this one transaction, committed after the head
    // count is read.
    db::TransactionScope tx(c);
    WriteParameters(c, co);
    WriteUsers(c);
    WriteCodes(c, co);
    WritePayGroups(c);
    int n = WriteStaff(c, co, staff, generated, prefix, width, seed);
    RunExtras(c, ExtraContext{co.code, generated, n, seed});
    // Extras may add employees (the linked-employee pairs): the list shows the real head count.
    db::Query count(c);
    count.SetSql("SELECT COUNT(*) FROM EMPLOYEE");
    count.Open();
    // The head count is read back from EMPLOYEE, so it includes employees the extras added.
    n = static_cast<int>(count.Fields(0).AsInteger());
    tx.Commit();
    return n;
}

void ListCompanies(db::Connection& root, const std::vector<std::pair<const Company*, int>>& companies)
{
    shell::CreateCompanyList(root);
    db::TransactionScope tx(root);
    Rows list(root, "MCOMPANY", {"COMPANY_CODE", "COMPANY_NAME", "TOTAL_STAFF", "MERGE"});
    // Each company gets its code, name, staff count and MERGE "F".
    for (auto& [co, staff] : companies) list({Txt(co->code), Txt(co->name), Int(staff), Txt("F")});
    tx.Commit();
}

void RefuseExistingDatabase(const std::string& root, const std::string& code)
{
    db::Connection c;
    c.SetConnectPath(shell::CompanyFolder(root, code));
    // Only the check is made; this connection is never connected.
    if (c.DatabaseExists())
        throw db::Error("The company folder of " + code + " in " + root + " already holds a database; nothing written");
}

}  // namespace

void WriteDataRoot(const std::string& root)
{
    db::Connection r;
    Connect(r, root);
    // An existing company list means the root is not new, and nothing is written.
    if (r.TableExists("MCOMPANY"))
        throw db::Error("The data root " + root + " already has a company list; the demo is written only into a new root");
    // Both company folders are checked before either company is written, so a clash stops the run
    // before any data is written.
    for (const Company* co : {&kDemoCompany, &kSmallCompany}) RefuseExistingDatabase(root, co->code);

    // The demo company uses the fixed staff, employee numbers "E" plus four digits, and seed 2013.
    // The small company gets six generated people numbered "A0001" onward.
    const int demo = WriteCompany(root, kDemoCompany, DemoStaff(), false, 'E', 4, 2013);
    const int small = WriteCompany(root, kSmallCompany, GeneratedStaff(6, 0xAC2E), true, 'A', 4, 0xAC2E);
    // The list goes last: a root that has one is complete.
    ListCompanies(r, {{&kDemoCompany, demo}, {&kSmallCompany, small}});
}

void WriteLargeCompany(const std::string& root, const std::string& code, int employees)
{
    // Employee numbers are the code's first letter plus six digits, and 999999 is the largest
    // count that fits.
    if (employees < 1 || employees > 999999) throw std::invalid_argument("a large company has 1 to 999999 employees");
    shell::CompanyFolder(root, code);  // refuses a bad code before anything is written
    const Company co = LargeCompany(code);
    db::Connection r;
    Connect(r, root);
    shell::CreateCompanyList(r);
    db::Query q(r);
    q.SetSql("SELECT COUNT(*) FROM MCOMPANY WHERE COMPANY_CODE = :CODE");
    q.ParamByName("CODE").SetAsString(code);
    q.Open();
    // A code already in the list is refused before any folder is touched.
    if (q.Fields(0).AsInteger() > 0) throw db::Error("The data root " + root + " already lists company " + code);
    q.Close();
    RefuseExistingDatabase(root, code);

    // The seed depends on the head count, so the same code and count always give the same staff.
    const uint64_t seed = 20131231ull + employees;
    // The code's first letter prefixes the employee numbers.
    const int n = WriteCompany(root, co, GeneratedStaff(employees, seed), true, code[0], 6, seed);
    ListCompanies(r, {{&co, n}});
}

}  // namespace demo
