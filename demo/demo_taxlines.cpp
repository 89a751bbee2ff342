// The pay codes of 2012, 2013 and 2014 (the payroll runs on into 2014) with
// their IR8A tax lines, each with its report column, and the chart of accounts
// with the ledger line of every code.
#include <optional>
#include <string>
#include <vector>

#include "demo/demo_extras.h"
#include "platform/db/connection.h"
#include "platform/db/error.h"
#include "platform/db/table.h"

namespace demo {

namespace {

using db::Value;

struct PayCode {
    const char* code;
    const char* desc;
    std::optional<int> taxLine;  // IS_TAX
    const char* benefit;         // BFIELD of a tax line 12 code
    const char* cpf;             // IS_FUND: "O" ordinary wage, "A" additional wage, "N" no CPF
    const char* account;         // GLCODE
    const char* group;           // GROUPCODE of the payroll system
    bool fixedMonthly;           // a fixed allowance: cut for no-pay leave, part of the gross rate of pay
    bool since2013;              // introduced in 2013
    bool handMadeOnly;           // only the hand-made demo company pays it
};

// A Singapore payroll: basic pay, overtime and rest-day pay are in the payroll
// header; these are the items around them. The community fund deductions go
// under "not taxable": the build picks them out by code.
const PayCode kPayCodes[] = {
    {"BACKPAY", "Salary Arrears", 1, "", "O", "6100", "ALW", false, false, false},
    {"OTCLAIM", "Overtime Claim", 1, "", "O", "6110", "ALW", false, false, false},
    {"LEAVEPAY", "Leave Encashment", 1, "", "O", "6100", "ALW", false, false, false},
    {"NSP", "NS Make-up Pay", 1, "", "O", "6100", "ALW", false, false, false},
    {"TRAN", "Transport Allowance", 61, "", "O", "6120", "ALW", true, false, false},
    {"ENTE", "Entertainment Allowance", 62, "", "O", "6120", "ALW", true, false, false},
    {"MEAL", "Meal Allowance", 6, "", "O", "6120", "ALW", true, false, false},
    {"HOUSING", "Housing Allowance", 6, "", "O", "6120", "ALW", true, false, true},
    {"PHONE", "Handphone Allowance", 6, "", "O", "6120", "ALW", true, false, false},
    {"BONUS", "Annual Bonus", 2, "", "A", "6130", "BON", false, false, false},
    {"AWS", "Annual Wage Supplement", 2, "", "A", "6130", "BON", false, false, false},
    {"DIRFEE", "Director's Fee", 3, "", "N", "6140", "ALW", false, false, false},
    {"COMM", "Sales Commission", 4, "", "A", "6150", "ALW", false, false, false},
    {"GRATUITY", "Gratuity", 71, "", "A", "6170", "TRM", false, false, true},
    {"RETRENCH", "Retrenchment Benefit", 72, "", "N", "6170", "TRM", false, false, true},
    {"NOTICE", "Salary in Lieu of Notice", 73, "", "N", "6170", "TRM", false, false, false},
    {"EXGRATIA", "Ex-gratia Payment", 74, "", "A", "6170", "TRM", false, true, true},
    {"CARBEN", "Company Car Benefit", 12, "CAR_BENEFIT", "N", "6160", "BIK", false, false, true},
    {"CLUB", "Club Membership Fees", 12, "CLUD_FEE", "N", "6160", "BIK", false, false, true},
    {"EDUSUB", "Children Education Subsidy", 12, "EDUCATIOANL_EXPENSE", "N", "6160", "BIK", false, true, true},
    {"MEDCLAIM", "Medical Claim Reimbursement", 0, "", "N", "6160", "ALW", false, false, false},
    {"LATE", "Lateness Deduction", 1, "", "O", "6100", "DED", false, false, false},
    {"LOAN", "Staff Loan Repayment", 0, "", "N", "2200", "DED", false, false, true},
    {"ADVANCE", "Salary Advance Recovery", 0, "", "N", "2200", "DED", false, false, false},
    {"CDAC", "CDAC Fund", 0, "", "N", "2300", "FND", false, false, false},
    {"MOSQ", "Mosque Building & Mendaki Fund", 0, "", "N", "2300", "FND", false, false, false},
    {"SINDA", "SINDA Fund", 0, "", "N", "2300", "FND", false, false, false},
    {"EUCF", "Eurasian Community Fund", 0, "", "N", "2300", "FND", false, false, false},
    {"COMC", "Community Chest", 0, "", "N", "2300", "FND", false, false, false},
    {"YRF", "Yellow Ribbon Fund", 99, "", "N", "2300", "FND", false, true, false},
    {"&ROUND", "Net Pay Rounding", 0, "", "N", "", "DED", false, false, false},
};

struct Account {
    const char* code;
    const char* desc;
    const char* side;  // of its ledger header; nullptr: no header yet
    const char* line;
};
const Account kAccounts[] = {
    {"6100", "Salaries and Wages", "D", "01"},
    {"6110", "Overtime", "D", "02"},
    {"6120", "Staff Allowances", "D", "03"},
    {"6130", "Bonus and AWS", "D", "04"},
    {"6140", "Directors' Fees", "D", "05"},
    {"6150", "Sales Commission", "D", "06"},
    {"6160", "Staff Benefits", "D", "07"},
    {"6170", "Termination Benefits", "D", "08"},
    {"2200", "Staff Loans and Advances", "C", "09"},
    {"2300", "Payroll Deductions Payable", "C", "10"},
    {"6190", "Staff Welfare", nullptr, nullptr},  // a new account its header is still waiting for
};

const Account* AccountOf(const char* code)
{
    for (const Account& a : kAccounts)
        if (std::string(a.code) == code) return &a;
    return nullptr;
}

Value Txt(const char* s) { return s && *s ? Value::Text(s) : Value::Null(); }
Value Flag(bool on) { return Value::Text(on ? "T" : "F"); }

// Appends rows through the dataset layer, so they are stored as the program stores them.
class Appender {
public:
    Appender(db::Connection& c, const char* table) : t_(c, table) { t_.Open(); }
    Appender& Set(const char* column, const Value& v)
    {
        if (!open_) {
            t_.Append();
            open_ = true;
        }
        db::Field& f = t_.FieldByName(column);
        if (v.kind == Value::Kind::Text && f.Size() > 0 && v.s.size() > static_cast<size_t>(f.Size()))
            throw db::Error("Demo value '" + v.s + "' is wider than " + t_.TableName() + "." + column);
        f.SetValue(v);
        return *this;
    }
    void Post()
    {
        t_.Post();
        open_ = false;
    }

private:
    db::Table t_;
    bool open_ = false;
};

void WriteTaxLines(db::Connection& c, const ExtraContext& ctx)
{
    Appender codes(c, "ALLOWNCE"), columns(c, "RTABLE"), body(c, "GLBODY");
    int column = 0;
    for (const PayCode& p : kPayCodes) {
        if (p.handMadeOnly && ctx.generated) continue;
        // One report column per code, shared by its rows of every year.
        ++column;
        for (const char* year : {"2012", "2013", "2014"}) {
            if (p.since2013 && std::string(year) == "2012") continue;
            codes.Set("ALLOW_CODE", Txt(p.code))
                .Set("YEAR", Txt(year))
                .Set("DESC", Txt(p.desc))
                .Set("IS_TAX", p.taxLine ? Value::Int(*p.taxLine) : Value::Null())
                .Set("BFIELD", Txt(p.benefit))
                .Set("IS_FUND", Txt(p.cpf))
                .Set("TRNNO", Value::Int(column))
                .Set("GLCODE", Txt(p.account))
                .Set("IS_OT", Flag(false))
                .Set("IS_NSP", Flag(p.fixedMonthly))
                .Set("IS_SHIFT", Flag(false))
                .Set("IS_NPL", Flag(p.fixedMonthly))
                .Set("IS_GRP", Flag(false))
                .Set("IS_PCB", Flag(false))
                .Set("IS_GROSS_RATEPAY", Flag(p.fixedMonthly))
                .Set("GROUPCODE", Txt(p.group))
                // Other allowances (line 6) carry the mark the year parameters give them.
                .Set("IS_VOL", Txt(p.taxLine == 6 ? "O" : "F"))
                .Post();
        }
        columns.Set("NO", Value::Int(column))
            .Set("HEADING", Txt(p.desc))
            .Set("CODE", Txt("AMOUNT"))
            .Set("DATABASE1", Txt("ALLW"))
            .Set("FIELD", Txt(p.code))
            .Set("WIDTH", Value::Int(12))
            .Set("TYPE1", Txt("N"))
            .Set("HIDE_WAGE", Txt("T"))
            .Post();
        if (const Account* a = AccountOf(p.account); a && a->side)
            body.Set("DEBIT_CREDIT", Txt(a->side)).Set("LINE", Txt(a->line)).Set("ALLOW_DED_CODE", Txt(p.code)).Post();
    }
    Appender(c, "TRNNO").Set("TRNNO", Value::Int(column)).Post();

    Appender accounts(c, "GLCODE"), headers(c, "GLHEADER");
    for (const Account& a : kAccounts) {
        accounts.Set("GLCODE", Txt(a.code)).Set("DESC", Txt(a.desc)).Post();
        if (a.side)
            headers.Set("CATEGORY", Txt("CST")).Set("DEBIT_CREDIT", Txt(a.side)).Set("GLCODE", Txt(a.code))
                .Set("LINE", Txt(a.line)).Post();
    }

    // The clerk may look at the codes but not change them; the payroll user may.
    Appender rights(c, "PASSTBL");
    rights.Set("ID", Txt("CLERK1")).Set("MENU", Txt("AllowanceDeductionTable1")).Set("ACCESS", Value::Bool(false)).Post();
    rights.Set("ID", Txt("PAYROLL1")).Set("MENU", Txt("AllowanceDeductionTable1")).Set("ACCESS", Value::Bool(true)).Post();
}

static RegisterExtra reg(20, "taxlines", &WriteTaxLines);

}  // namespace

}  // namespace demo
