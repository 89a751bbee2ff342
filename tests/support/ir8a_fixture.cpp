/*
 * Builds the company the IR8A tests run against. WriteFixture creates the company tables, then
 * fills them inside one transaction that commits at its end. It writes employees, pay codes,
 * yearly parameters, a 2013 payroll year with some 2012 and 2014 months, and year-end records,
 * each row appended by AddRow through the table layer. AddPayMonth and AddItem turn a month's
 * plain amounts into pay header, YTD and item rows. Ir8aFixture::SetUp runs all this on a fresh
 * temporary database, sets the sign-in state and installs the scripted dialogs until TearDown; its
 * helpers then add IR8AR work rows and read back work rows, diagnostic lines and single values
 * over the same connection.
 */
#include "tests/support/ir8a_fixture.h"

#include <stdexcept>

#include "platform/db/query.h"
#include "platform/db/table.h"
#include "shell/data_root.h"

namespace ir8a_test {

using db::Value;

// Opens the table afresh on each call, appends one record, sets each listed column by name and
// posts it, so the order of the pairs does not matter.
void AddRow(db::Connection& c, const std::string& table, const std::vector<std::pair<std::string, Value>>& values)
{
    db::Table t(c, table);
    t.Open();
    t.Append();
    for (const auto& [col, v] : values) t.FieldByName(col).SetValue(v);
    t.Post();
}

Value Txt(const std::string& s) { return Value::Text(s); }
Value Num(int64_t n) { return Value::Int(n); }
// Throws std::invalid_argument naming the text when Currency::Parse gives nothing, so a mistyped
// amount stops the fixture write instead of being stored.
Value Money(const char* amount)
{
    auto c = core::Currency::Parse(amount);
    if (!c) throw std::invalid_argument(std::string("not an amount: ") + amount);
    return Value::Money(*c);
}
Value Day(int y, int m, int d) { return Value::OfDate(core::Date::FromYmd(y, m, d)); }

namespace {

// Builds the period key as year*100+month: (2013, 6) gives "201306". The month must be 1 to 12 for
// the key to keep six digits.
std::string Period(int y, int m) { return std::to_string(y * 100 + m); }

// Only the exact text "0" stays unsigned; any other text gets a leading minus, so "870" becomes
// "-870". Callers pass positive CPF amounts, and this is how the employee share ends up stored
// negative.
std::string Negated(const char* amount)
{
    std::string s = amount;
    return s == "0" ? s : "-" + s;
}

// Holds one EMPLOYEE row's common values, in the order the staff table below lists them; levy and
// socso are stored as texts.
struct Staff {
    const char *no, *name;
    Value dob, hired, terminated, lastPaid;
    const char *levy, *socso;
};

// Every employee gets pay group "MTH" and nationality "SG". The extra columns are appended after
// these, so an extra naming a column already listed sets that field again and its later value
// wins.
void AddEmployee(db::Connection& c, const Staff& s, std::vector<std::pair<std::string, Value>> extra = {})
{
    std::vector<std::pair<std::string, Value>> v{
        {"EMP_NO", Txt(s.no)},         {"EMP_NAME", Txt(s.name)},         {"DOB", s.dob},
        {"HIRED_DATE", s.hired},       {"TERMINATION_DATE", s.terminated}, {"LAST_PAYMENT_DATE", s.lastPaid},
        {"FUND_LEVY", Txt(s.levy)},    {"SOCSO_CLASS", Txt(s.socso)},     {"PAY_GROUP", Txt("MTH")},
        {"NATIONAL_CODE", Txt("SG")}};
    for (auto& e : extra) v.push_back(std::move(e));
    AddRow(c, "EMPLOYEE", v);
}

// Writes one allowance or deduction item for an employee's period. The cycle defaults to "E", the
// same default AddPayMonth uses.
void AddItem(db::Connection& c, const std::string& emp, const std::string& period, const char* code,
             const char* amount, const char* cycle = "E")
{
    AddRow(c, "P_DTRXAW", {{"PERIOD", Txt(period)}, {"CYCLE", Txt(cycle)}, {"EMPCODE", Txt(emp)},
                           {"ALLW_DED_CODE", Txt(code)}, {"AMOUNT", Money(amount)}});
}

// Holds one pay code's ALLOWNCE settings: taxLine goes to IS_TAX as a number, fund to IS_FUND and
// bfield to BFIELD, the same for each year written.
struct PayCode {
    const char* code;
    int taxLine;
    const char *fund, *bfield;
};

const PayCode kPayCodes[] = {
    {"TRANS", 61, "O", ""},   {"ENT", 62, "O", ""},   {"MEAL", 6, "O", ""},    {"COMM", 4, "A", ""},
    {"COMMPY", 41, "A", ""},  {"BONUS", 2, "A", ""},  {"BONUSP", 2, "A", ""},  {"DIRFEE", 3, "N", ""},
    {"CARBEN", 12, "N", "CAR_BENEFIT"}, {"GRAT", 71, "N", ""}, {"COMPLOSS", 72, "N", ""}, {"NOTICE", 73, "N", ""},
    {"NSP", 1, "O", ""},      {"CDAC", 0, "N", ""},   {"MOSQ", 0, "N", ""},
};

}  // namespace

// Writes the month's P_HTRX header and YTDEMPL record; cpfEe and cpfEr are dereferenced unchecked,
// so both must parse. CPF_WAGE is ow plus aw unless both shares are zero, in which case it is
// zero. For example, E001 in June gives CPF_WAGE 5350, CPFEMPEE -1070, CPFEMPER 856 and TOTAL_CPF
// 1926, while E006 with "0" and "0" gets CPF_WAGE 0 despite ow 8000.
void AddPayMonth(db::Connection& c, const std::string& emp, const std::string& period, const char* basic,
                 const char* cpfEe, const char* cpfEr, const char* ow, const char* aw, const char* cycle)
{
    const core::Currency ee = *core::Currency::Parse(cpfEe), er = *core::Currency::Parse(cpfEr);
    const core::Currency wage = ee.isZero() && er.isZero()
                                    ? core::Currency()
                                    : *core::Currency::Parse(ow) + *core::Currency::Parse(aw);
    AddRow(c, "P_HTRX", {{"PERIOD", Txt(period)}, {"CYCLE", Txt(cycle)}, {"EMPCODE", Txt(emp)},
                         {"BASIC", Money(basic)}, {"TOTAL_NPL", Money("0")}, {"OTAMT", Money("0")},
                         {"SHIFTAMT", Money("0")}, {"RESTAMT", Money("0")}, {"GROSS_WAGE", Money(basic)},
                         {"CPF_WAGE", Value::Money(wage)}, {"CPFEMPEE", Money(Negated(cpfEe).c_str())},
                         {"CPFEMPER", Money(cpfEr)}, {"TOTAL_CPF", Value::Money(ee + er)}});
    // ACTUAL_AW_PAID repeats aw, and NSPRATE, NSPDAILY and the BONUSP columns start at zero. Only
    // E002's cycle B rows for 201402, written directly in WriteFixture, carry BONUSP amounts.
    AddRow(c, "YTDEMPL", {{"EMPCODE", Txt(emp)}, {"PERIOD", Txt(period)}, {"CYCLE", Txt(cycle)},
                          {"CPFOWWAGE", Money(ow)}, {"CPFAWWAGE", Money(aw)}, {"ACTUAL_AW_PAID", Money(aw)},
                          {"EMPLOYEECPF", Money(Negated(cpfEe).c_str())}, {"EMPLOYERCPF", Money(cpfEr)},
                          {"NSPRATE", Money("0")}, {"NSPDAILY", Money("0")}, {"BONUSP", Money("0")},
                          {"BONUSPEE", Money("0")}, {"BONUSPER", Money("0")}});
}

// CreateCompanyTables runs before the transaction opens. Every row after it, including the UPDATE
// sent through Execute, is written through tx, which commits only at the end.
void WriteFixture(db::Connection& c)
{
    shell::CreateCompanyTables(c);
    db::TransactionScope tx(c);
    // Null stands for an absent termination or last-payment date in the staff table.
    const Value none = Value::Null();

    // ---- employees and the user's scope
    const Staff staff[] = {
        {"E001", "Alice Tan", Day(1980, 5, 10), Day(2010, 1, 4), none, Day(2013, 12, 31), "CLASS1", "1"},
        {"E002", "Bala Raman", Day(1975, 3, 15), Day(2008, 6, 2), none, Day(2013, 12, 31), "CLASS1", "1"},
        {"E003", "Chen Mei", Day(1985, 1, 20), Day(2011, 2, 1), none, Day(2013, 12, 31), "CLASS1", ""},
        {"E004", "Siti Ahmad", Day(1990, 8, 8), Day(2013, 3, 10), none, Day(2013, 12, 31), "CLASS1", "0"},
        {"E005", "David Lim", Day(1970, 11, 30), Day(2005, 1, 3), Day(2013, 6, 15), Day(2013, 6, 30), "CLASS1", "1"},
        {"E006", "John Smith", Day(1972, 4, 1), Day(2011, 1, 3), Day(2013, 8, 31), Day(2013, 8, 31), "FW", ""},
        {"E007", "Farid Osman (old no.)", Day(1988, 2, 2), Day(2012, 5, 1), Day(2013, 3, 31), Day(2013, 3, 31),
         "CLASS1", ""},
        {"E008", "Farid Osman", Day(1988, 2, 2), Day(2013, 4, 1), none, Day(2013, 12, 31), "CLASS1", ""},
        {"E009", "Grace Ong", Day(1982, 7, 7), Day(2009, 1, 5), Day(2012, 11, 30), Day(2012, 11, 30), "CLASS1", ""},
        {"E010", "Henry Koh", Day(1995, 9, 9), Day(2009, 1, 5), Day(2012, 12, 15), none, "CLASS1", "0"},
        {"E011", "Ivan Petrov", Day(1984, 6, 6), Day(2012, 3, 1), none, Day(2013, 12, 31), "PR", ""},
        {"E012", "Kumar Das", Day(1958, 3, 15), Day(2000, 1, 3), none, Day(2013, 12, 31), "CLASS1", ""},
        {"E013", "Lee Ah Seng", Day(1979, 1, 1), Day(2010, 1, 4), none, Day(2013, 12, 31), "CLASS1", ""},
    };
    // Each extra list replaces the empty one rather than adding to it, so an employee gets at most
    // one set of additional columns.
    for (const Staff& s : staff) {
        std::vector<std::pair<std::string, Value>> extra;
        const std::string no = s.no;
        if (no == "E003") extra = {{"ER_VOLNTRY_FUND", Value::Real(2)}, {"EE_VOLNTRY_FUND", Value::Real(0)}};
        if (no == "E004") extra = {{"RFUND_CODE1", Txt("MOSQ")}};
        if (no == "E011") extra = {{"PR_APPROVE_DATE", Day(2012, 7, 15)}};
        if (no == "E013") extra = {{"DEPARTMENT_CODE", Txt("BRD")}};
        AddEmployee(c, s, extra);
        // E013 alone gets no EMPSERV row for the user, which keeps it out of U1's scope even
        // though its pay rows and adjustment row exist.
        if (no != "E013") AddRow(c, "EMPSERV", {{"EMP_NO", Txt(no)}, {"USERID", Txt(kUser)}});
        // Every employee gets an EMPMISC row; IR21 is "T" only for E006.
        AddRow(c, "EMPMISC", {{"EMP_NO", Txt(no)}, {"IR21", Txt(no == "E006" ? "T" : "F")}});
    }

    // ---- pay codes, parameters, pay group
    for (const char* year : {"2013", "2014"}) {
        // Pay codes, company parameters, and OT and shift settings are written once each for 2013
        // and 2014, identical apart from YEAR.
        for (const PayCode& p : kPayCodes)
            AddRow(c, "ALLOWNCE", {{"ALLOW_CODE", Txt(p.code)}, {"YEAR", Txt(year)}, {"IS_TAX", Num(p.taxLine)},
                                   {"IS_FUND", Txt(p.fund)}, {"BFIELD", Txt(p.bfield)}});
        AddRow(c, "PAYPARA1", {{"YEAR", Txt(year)}, {"COMPANY", Txt("Demo Pte Ltd")}, {"CO_REG", Txt("201312345K")},
                               {"CTEL_NO", Txt("62345678")}, {"RESTDAY_TAX", Num(1)}, {"RESTDAY_FUND", Txt("O")},
                               {"DEDUCT_MID_CPF", Txt("F")}});
        AddRow(c, "PPARA_OT", {{"YEAR", Txt(year)}, {"OTTYPE", Txt("1")}, {"OT_DESC", Txt("Normal OT")},
                               {"IS_TAX", Num(1)}, {"IS_FUND", Txt("O")}});
        AddRow(c, "PPARA_SF", {{"YEAR", Txt(year)}, {"SHIFT_STATUS", Num(1)}, {"SHIFT_DESC", Txt("Night")},
                               {"IS_TAX", Num(1)}, {"IS_FUND", Txt("O")}});
    }
    // The IR8A parameters are written in full for 2013 only; the second row, under YEAR "9998",
    // sets INCLUDE2 and nothing else.
    AddRow(c, "IR8APARA",
           {{"YEAR", Txt("2013")}, {"COMPANY_TYPE", Txt("6")}, {"PAYER_ID", Txt("8")}, {"PAID_1997_1998", Txt("F")},
            {"INCLUDE1", Txt("F")}, {"BONUS_PAID_1999", Txt("T")}, {"INCLUDE2", Txt("T")}, {"NSP1", Txt("NSP")},
            {"IS_CONVERTED", Txt("F")}, {"ALLW", Money("1200")}, {"METHOD", Txt("H")}, {"GROUPID", Txt("N")},
            {"AUTHORISED_PERSON", Txt("Tan Ah Kow")}, {"DESIGNATION", Txt("Director")},
            {"EMAIL_ADDR", Txt("hr@demo.sg")}, {"INCOME_TAX", Txt("F")}, {"1997_BONUS_DECLARED", Day(2012, 12, 31)},
            {"1998_BONUS_DECLARED", Day(2013, 11, 29)}, {"DIRECTOR_APPROVAL", Day(2013, 4, 26)},
            {"ERIS_DATE", Day(2013, 12, 31)}});
    AddRow(c, "IR8APARA", {{"YEAR", Txt("9998")}, {"INCLUDE2", Txt("T")}});
    // Pay-group periods cover all of 2013 and January to June 2014. Each runs from the first to
    // the last day of its month, so 201402 ends on 28 February.
    for (int y : {2013, 2014})
        for (int m = 1; m <= (y == 2013 ? 12 : 6); ++m)
            AddRow(c, "PGRP_TRX", {{"PAY_GROUP", Txt("MTH")}, {"PERIOD", Txt(Period(y, m))}, {"YEAR", Txt(std::to_string(y))},
                                   {"START_DATE", Day(y, m, 1)}, {"MID_DATE", Day(y, m, 15)},
                                   {"END_DATE", Day(y, m, core::Date::DaysInMonth(y, m))}});
    // Marks cycle "B" of period 201402 with flag "L"; this is the cycle of E002's extra header and
    // YTD row written further down.
    AddRow(c, "CYCLE", {{"PERIOD", Txt("201402")}, {"CYCLE", Txt("B")}, {"FLAG", Txt("L")}});

    // ---- the payroll year (CPF written positive here; the employee share is stored negative)
    for (int m = 1; m <= 12; ++m) {
        // Each month of 2013 writes headers and items for the employees whose dates cover it, plus
        // E009's month of 2012.
        const std::string p = Period(2013, m);
        // E001: allowances and CDAC monthly, commission in June, bonus in December.
        const char* ee1 = m == 6 ? "1070" : m == 12 ? "1670" : "870";
        const char* er1 = m == 6 ? "856" : m == 12 ? "1336" : "696";
        AddPayMonth(c, "E001", p, "4000", ee1, er1, "4350", m == 6 ? "1000" : m == 12 ? "4000" : "0");
        // Items are stored as given, so the CDAC deduction goes in already negative, unlike the
        // CPF amounts passed to AddPayMonth.
        for (auto [code, amt] : {std::pair{"TRANS", "200"}, {"ENT", "100"}, {"MEAL", "50"}, {"CDAC", "-1.00"}})
            AddItem(c, "E001", p, code, amt);
        // E002: above the ceiling, car benefit monthly, director fee in April, bonus in December.
        AddPayMonth(c, "E002", p, "7000", m == 12 ? "7000" : "1000", m == 12 ? "5600" : "800", "7000",
                    m == 12 ? "30000" : "0");
        // E002 gets a 250 car benefit item every month; its December carries 30000 of additional
        // wages with 7000 and 5600 of CPF.
        AddItem(c, "E002", p, "CARBEN", "250");
        AddPayMonth(c, "E003", p, "4000", "800", "720", "4000", "0");
        // E004 is paid from March; its MOSQ deduction is 16.00 through June and 5.00 after, stored
        // negative.
        if (m >= 3) {
            AddPayMonth(c, "E004", p, "3000", "600", "480", "3000", "0");
            AddItem(c, "E004", p, "MOSQ", m <= 6 ? "-16.00" : "-5.00");
        }
        // E005 is paid in full to May and half its basic in June. Its June gratuity, compensation
        // and notice items are added after the loop.
        if (m <= 5) AddPayMonth(c, "E005", p, "5000", "1000", "800", "5000", "0");
        if (m == 6) AddPayMonth(c, "E005", p, "2500", "500", "400", "2500", "0");
        // E006 pays no CPF in any month, so its CPF_WAGE stays zero.
        if (m <= 8) AddPayMonth(c, "E006", p, "8000", "0", "0", "8000", "0");
        // E007 is paid January to March and E008 from April; the EMPMERGE row below links the two
        // numbers. E008's September has 3700 of ordinary wages, 740 and 592 of CPF, and a 500 NSP
        // item.
        if (m <= 3) AddPayMonth(c, "E007", p, "3000", "600", "480", "3000", "0");
        if (m >= 4)
            AddPayMonth(c, "E008", p, "3200", m == 9 ? "740" : "640", m == 9 ? "592" : "512", m == 9 ? "3700" : "3200",
                        "0");
        // E011 turns PR2 in August; July is recorded at the PR2 rates already.
        AddPayMonth(c, "E011", p, "3000", m <= 6 ? "150" : "450", m <= 6 ? "120" : "270", "3000", "0");
        // E012 changes age band in April; April is recorded at the old band.
        AddPayMonth(c, "E012", p, "3000", m <= 4 ? "540" : "225", m <= 4 ? "360" : "195", "3000", "0");
        // E013 is paid every month even though it is outside U1's scope.
        AddPayMonth(c, "E013", p, "5000", "1000", "800", "5000", "0");
        // E009 has only 2012 periods, January to November, and none in 2013; here m is a month of
        // 2012.
        if (m <= 11) AddPayMonth(c, "E009", Period(2012, m), "3000", "600", "480", "3000", "0");
    }
    // One-off items for single months, written with the default cycle E.
    AddItem(c, "E001", "201306", "COMM", "1000");
    AddItem(c, "E001", "201312", "BONUS", "4000");
    AddItem(c, "E002", "201312", "BONUS", "30000");
    AddItem(c, "E002", "201304", "DIRFEE", "20000");
    for (auto [code, amt] : {std::pair{"GRAT", "5000"}, {"COMPLOSS", "10000"}, {"NOTICE", "5000"}})
        AddItem(c, "E005", "201306", code, amt);
    // E008's CDAC item of -2.10 in May is its only one.
    AddItem(c, "E008", "201309", "NSP", "500");
    AddItem(c, "E008", "201305", "CDAC", "-2.10");

    // The next year: E001's commission of 2013 paid in January, E002's salary and bonus.
    AddPayMonth(c, "E001", "201401", "4000", "870", "696", "4000", "500");
    // COMMPY is the item behind the 500 of additional wages in E001's January 2014 header.
    AddItem(c, "E001", "201401", "COMMPY", "500");
    // E002 is paid a plain month for each of January to June 2014.
    for (int m = 1; m <= 6; ++m) AddPayMonth(c, "E002", Period(2014, m), "7000", "1000", "800", "7000", "0");
    // This 201402 cycle B header sets only the listed columns: no basic pay, 1200 of employee CPF
    // stored negative on 6000 of CPF wage, and TOTAL_CPF 1200.
    AddRow(c, "P_HTRX", {{"PERIOD", Txt("201402")}, {"CYCLE", Txt("B")}, {"EMPCODE", Txt("E002")},
                         {"BASIC", Money("0")}, {"CPFEMPEE", Money("-1200")}, {"CPFEMPER", Money("0")},
                         {"CPF_WAGE", Money("6000")}, {"TOTAL_CPF", Money("1200")}});
    AddRow(c, "YTDEMPL", {{"EMPCODE", Txt("E002")}, {"PERIOD", Txt("201402")}, {"CYCLE", Txt("B")},
                          {"BONUSP", Money("6000")}, {"BONUSPEE", Money("-1200")}, {"BONUSPER", Money("0")}});
    AddItem(c, "E002", "201402", "BONUSP", "6000", "B");
    // Sets NSPRATE to 80 on all of E003's 2013 YTD rows, which AddPayMonth wrote as zero; the
    // statement runs inside the same transaction.
    c.Execute("UPDATE YTDEMPL SET NSPRATE = 80 WHERE EMPCODE = 'E003' AND PERIOD LIKE '2013%'");

    // ---- year-end records
    for (int y : {2013, 2014})
        for (int m = 1; m <= 12; ++m)
            AddRow(c, "EMPVOL", {{"EMP_NO", Txt("E003")}, {"PERIOD", Txt(Period(y, m))}, {"EE_VOL", Money("0")},
                                 {"ER_VOL", Money("2")}});
    // E003's refund row for 2013 has 4000 of additional wages for November 2013 and an employer
    // refund of 100 with 1.50 interest; the employee refund and interest are zero.
    AddRow(c, "IRREFUND", {{"EMPCODE", Txt("E003")}, {"YEAR1", Txt("2013")}, {"ADD_WAGES", Money("4000")},
                           {"ADD_FROM_DATE", Day(2013, 11, 1)}, {"ADD_TO_DATE", Day(2013, 11, 30)},
                           {"ADD_PAY_DATE", Day(2013, 11, 30)}, {"ER_REFUND", Money("100")}, {"ER_INT", Money("1.50")},
                           {"REFUND_ER_DATE", Day(2013, 12, 20)}, {"EE_REFUND", Money("0")}, {"EE_INT", Money("0")}});
    // E002's IRDX8A row for 2013 carries only its record and ID fields, while E004's row adds four
    // amounts.
    AddRow(c, "IRDX8A", {{"EMPCODE", Txt("E002")}, {"YEAR", Txt("2013")}, {"REC_ID", Txt("O")}, {"ID_NOS", Txt("E")}});
    AddRow(c, "IRDX8A", {{"EMPCODE", Txt("E004")}, {"YEAR", Txt("2013")}, {"REC_ID", Txt("O")},
                         {"AV/RENT_EMPLOYER", Money("9000")}, {"AVRENT_EMPLOYEE1", Money("1200")},
                         {"NO_OF_DAY", Money("200")}, {"RESIDENCE_VALUE", Money("0")}});
    AddRow(c, "IR8AREC", {{"EMPCODE", Txt("E004")}, {"YEAR", Txt("2013")}, {"REC_ID", Txt("O")}, {"CODE", Txt("A-1")},
                          {"UNIT", Money("1")}, {"DAY", Money("297")}, {"TOTAL", Money("600")}});
    // Two share rows for E002 in the same group, granted in 2010 and 2002, for 1000 and 500
    // shares.
    AddRow(c, "APPD8B", {{"EMP_NO", Txt("E002")}, {"YEAR", Txt("2013")}, {"GRPID", Num(1)}, {"TYPE", Txt("A_ESOP")},
                         {"SHARE_TYPE", Txt("ESOW")}, {"DATE_SOG", Day(2010, 5, 1)}, {"GROSS_SOG", Money("5000")},
                         {"NUM_SHARE_ACQ", Value::Real(1000)}});
    AddRow(c, "APPD8B", {{"EMP_NO", Txt("E002")}, {"YEAR", Txt("2013")}, {"GRPID", Num(1)}, {"TYPE", Txt("A_ESOP")},
                         {"SHARE_TYPE", Txt("ESOP")}, {"DATE_SOG", Day(2002, 12, 31)}, {"GROSS_SOG", Money("3000")},
                         {"NUM_SHARE_ACQ", Value::Real(500)}});
    // Links E007 to E008, the two numbers whose pay months follow one another above.
    AddRow(c, "EMPMERGE", {{"EMP_NO1", Txt("E007")}, {"EMP_NO2", Txt("E008")}});
    // Two 2013 adjustment rows of type C: E005's under batch A with gross wage, three gratuity
    // amounts and CPF, and E013's under batch O with a gross wage only.
    AddRow(c, "IR8A_ADJ", {{"EMPCODE", Txt("E005")}, {"IRYEAR", Txt("2013")}, {"TYPE", Txt("C")},
                           {"BATCH_IND", Txt("A")}, {"GROSSWAGE", Money("28000")}, {"GRATUITY1", Money("5000")},
                           {"GRATUITY2", Money("10000")}, {"GRATUITY3", Money("5000")}, {"CPFEE", Money("5500")}});
    AddRow(c, "IR8A_ADJ", {{"EMPCODE", Txt("E013")}, {"IRYEAR", Txt("2013")}, {"TYPE", Txt("C")},
                           {"BATCH_IND", Txt("O")}, {"GROSSWAGE", Money("10000")}});
    // Writes each of the three levy classes for 2013, CLASS1 under category S and the two PR
    // classes under PR.
    for (auto [cls, cat] : {std::pair{"CLASS1", "S"}, {"PR", "PR"}, {"PR_ER", "PR"}})
        AddRow(c, "FW_LEVY", {{"YEAR", Txt("2013")}, {"CLASS", Txt(cls)}, {"DESC", Txt(cls)}, {"CATEGORY", Txt(cat)}});
    // Until this commit no fixture row is committed.
    tx.Commit();
}

// Returns U1's sign-in state for basis year 2013 and assessment year 2014, with HideWageMode "N";
// all other fields keep TSignInState's defaults.
shell::TSignInState FixtureState()
{
    shell::TSignInState s;
    s.BasisYear = "2013";
    s.BasisYearNo = 2013;
    s.AssessmentYear = "2014";
    s.LoginUserId = kUser;
    s.HideWageMode = "N";
    return s;
}

// ---------------------------------------------------------------- the test base

void Ir8aFixture::SetUp()
{
    // Connects to a fresh database in the temporary folder and writes the fixture, then installs
    // the scripted dialogs, which stay active until TearDown resets them.
    testing_db::Connect(conn, dir.path());
    WriteFixture(conn);
    state = FixtureState();
    installed.emplace(boxes);
}

// Resetting installed ends the scripted dialogs while boxes still exists.
void Ir8aFixture::TearDown() { installed.reset(); }

// Sets only USERID, EMPCODE, TYPE and the listed columns, amounts through Money and texts as
// given; every other IR8AR column is left as the table layer leaves it.
void Ir8aFixture::AddWorkRow(const std::string& emp, const std::string& type, const Columns& amounts,
                             const Columns& texts, const std::string& user)
{
    std::vector<std::pair<std::string, Value>> v{{"USERID", Txt(user)}, {"EMPCODE", Txt(emp)}, {"TYPE", Txt(type)}};
    for (const auto& [col, amount] : amounts) v.emplace_back(col, Money(amount.c_str()));
    for (const auto& [col, text] : texts) v.emplace_back(col, Txt(text));
    AddRow(conn, "IR8AR", v);
}

// Deletes the rows of every user, which also removes the fixture's own IRDX8A records.
void Ir8aFixture::ClearWorkRows()
{
    Exec("DELETE FROM IR8AR");
    Exec("DELETE FROM IRDX8A");
}

// Looks the row up on the PRIMARY index by user, employee and type, in that order. It returns
// nothing when no row matches, and otherwise the column's value, which may be null.
std::optional<Value> Ir8aFixture::WorkValue(const std::string& emp, const std::string& type, const std::string& column,
                                            const std::string& user)
{
    db::Table t(conn, "IR8AR");
    t.SetIndexName("PRIMARY");
    t.Open();
    if (!t.FindKey({Txt(user), Txt(emp), Txt(type)})) return std::nullopt;
    return t.FieldByName(column).AsValue();
}

// A missing row records a non-fatal failure and gives a default Currency, so the test keeps
// running and its other checks still report.
core::Currency Ir8aFixture::WorkMoney(const std::string& emp, const std::string& column, const std::string& type)
{
    auto v = WorkValue(emp, type, column);
    if (!v) ADD_FAILURE() << "no " << type << " row of " << emp;
    return v ? v->asCurrency() : core::Currency();
}

// A missing row likewise records a failure and gives an empty text.
std::string Ir8aFixture::WorkText(const std::string& emp, const std::string& column, const std::string& type)
{
    auto v = WorkValue(emp, type, column);
    if (!v) ADD_FAILURE() << "no " << type << " row of " << emp;
    return v ? v->asString(db::FieldType::Text) : std::string();
}

// Returns the user's IRASDIAGNOSTIC lines in SEQID order.
std::vector<std::string> Ir8aFixture::Diagnostic(const std::string& user)
{
    db::Query q(conn);
    q.SetSql("SELECT CONTENT FROM IRASDIAGNOSTIC WHERE USERID = :U ORDER BY SEQID");
    q.ParamByName("U").SetAsString(user);
    std::vector<std::string> out;
    for (q.Open(); !q.Eof(); q.Next()) out.push_back(q.Fields(0).AsString());
    return out;
}

std::vector<std::string> Ir8aFixture::WorkEmployees(const std::string& type, const std::string& user)
{
    db::Query q(conn);
    q.SetSql("SELECT EMPCODE FROM IR8AR WHERE USERID = :U AND TYPE = :T ORDER BY EMPCODE");
    q.ParamByName("U").SetAsString(user);
    q.ParamByName("T").SetAsString(type);
    std::vector<std::string> out;
    for (q.Open(); !q.Eof(); q.Next()) out.push_back(q.Fields(0).AsString());
    return out;
}

// Returns the first column of the first row; a query with no rows gives Null, so a test can tell
// an absent row from a zero.
Value Ir8aFixture::Scalar(const std::string& sql)
{
    db::Query q(conn);
    q.SetSql(sql);
    q.Open();
    if (q.Eof()) return Value::Null();
    return q.Fields(0).AsValue();
}

}  // namespace ir8a_test
