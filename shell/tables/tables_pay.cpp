#include "shell/tables/catalogue.h"

namespace tables {

namespace {

// The three CPF rate tables differ only by the periods they serve, so they
// share one column list: the new band layout and the old one side by side.
void AddCpfRateColumns(db::TableDef& t)
{
    t.integer("YEAR").text("CPF_CAT", 8).text("CPF_AGE_TYPE", 4)
        .number("AGE_FROM", 6, 2).number("AGE_TO", 6, 2);
    // New layout: five wage bands with rates and ADD/MINUS terms.
    t.money("SALARY_TO1").money("SALARY_TO2").money("SALARY_TO3").money("SALARY_TO4").money("SALARY_TO5");
    for (const char* band : {"S1_", "S2_", "S3_", "S4_"}) {
        const std::string b = band;
        t.number(b + "ER%", 10, 4).number(b + "EE%", 10, 4)
            .money(b + "ADD_ER").money(b + "ADD_EE").money(b + "MINUS_ER").money(b + "MINUS_EE");
    }
    t.number("S5_ER_OW", 10, 4).number("S5_AW_EE", 10, 4)
        .money("S5_MAXWAGE_ER").money("S5_MAXWAGE_EE");
    // Old layout (periods before July 2007).
    t.money("SALARY_FROM1").money("SALARY_FROM4")
        .number("EMP_R%1", 10, 4).number("EMP_E%1", 10, 4).number("EMP_R%2", 10, 4)
        .number("EMP_R%3", 10, 4).number("EMP_E%3", 10, 4)
        .number("EMP_R%4", 10, 4).number("EMP_E%4", 10, 4)
        .money("MAX_CPF1_4").money("MAX_CPF2_4")
        .number("FRACTOR1_3", 12, 6).number("FRACTOR2_3", 12, 6)
        .number("FRACTOR1A_3", 12, 6).number("FRACTOR2A_3", 12, 6)
        .money("AMT1_3").money("AMT2_3");
    t.key("YEAR;CPF_CAT;CPF_AGE_TYPE");
}

// Every pay-item detail table hangs off the payroll header by period, cycle
// and employee; several lines per header row are normal, so that link is not unique.
db::TableDef& AddDetailTable(db::Catalogue& c, const char* name)
{
    db::TableDef& t = c.table(name);
    t.setEncrypted().text("PERIOD", 6).text("CYCLE", 1).text("EMPCODE", 12);
    return t;
}

}  // namespace

void AddPayTables(db::Catalogue& c)
{
    // Pay codes of each year with the IR8A tax line and CPF class they fall under.
    c.table("ALLOWNCE")
        .text("ALLOW_CODE", 8).text("YEAR", 4).text("DESC", 30)
        .integer("IS_TAX").text("BFIELD", 30).text("IS_FUND", 1)
        .integer("TRNNO").text("GLCODE", 30)
        .text("IS_OT", 1).text("IS_NSP", 1).text("IS_SHIFT", 1).text("IS_NPL", 1)
        .text("IS_GRP", 1).text("IS_PCB", 1).text("IS_GROSS_RATEPAY", 1)
        .text("GROUPCODE", 8).text("IS_VOL", 1)
        .key("ALLOW_CODE;YEAR")
        .index("DESC", "DESC")
        .index("YEAR", "YEAR;ALLOW_CODE");

    // Counter that numbers the report column of each new pay code.
    c.table("TRNNO").integer("TRNNO");

    // Report column catalogue of the payroll system (one amount column per pay code).
    c.table("RTABLE")
        .integer("NO").integer("NO2").text("HEADING", 30).text("CODE", 30)
        .text("DATABASE1", 15).text("FIELD", 25).integer("WIDTH").text("TYPE1", 1)
        .text("HIDE_WAGE", 1).integer("QUERYNO").text("CAT", 10)
        .key("NO;NO2;HEADING;DATABASE1")
        .index("NO", "NO");

    // Chart of general-ledger accounts.
    c.table("GLCODE")
        .text("GLCODE", 30).text("DESC", 30)
        .key("GLCODE");

    // Ledger lines by account.
    c.table("GLHEADER")
        .text("CATEGORY", 4).text("DEBIT_CREDIT", 1).text("GLCODE", 30).text("LINE", 2)
        .key("CATEGORY;DEBIT_CREDIT;GLCODE");

    // Ledger line of each pay code.
    c.table("GLBODY")
        .text("DEBIT_CREDIT", 1).text("LINE", 2).text("ALLOW_DED_CODE", 9)
        .key("DEBIT_CREDIT;LINE;ALLOW_DED_CODE")
        .index("ALLOW_DED_CODE", "ALLOW_DED_CODE;DEBIT_CREDIT");

    // Benefit-in-kind codes with their rate per unit and month.
    c.table("IR8ATBL")
        .text("CODE", 8).integer("ID").text("DESC", 30).money("RATE")
        .key("CODE;ID");

    // Payroll header: one row per period, pay cycle and employee.
    c.table("P_HTRX").setEncrypted()
        .text("PERIOD", 6).text("CYCLE", 1).text("EMPCODE", 12).date("PAYDAY").text("COMPANY", 8)
        .money("BASIC").money("TOTAL_NPL").money("OTAMT").money("SHIFTAMT").money("RESTAMT")
        .money("TOTAL_ALLOWANCE").money("TOTAL_DEDUCTION")
        .money("GROSS_WAGE").money("CPF_WAGE").money("CPFEMPEE").money("CPFEMPER").money("TOTAL_CPF")
        .money("NETT_WAGE").money("ANLV_BAL").money("FWL").money("SDF")
        .number("SICKLV_CUR", 10, 2).number("ANLV_CUR", 10, 2)
        .key("PERIOD;CYCLE;EMPCODE")
        .index("EMPCODE", "EMPCODE;PERIOD;CYCLE;PAYDAY");

    // Allowance and deduction lines of a pay cycle.
    AddDetailTable(c, "P_DTRXAW")
        .text("ALLW_DED_CODE", 8).money("AMOUNT")
        .index("PERIOD", "PERIOD;CYCLE;EMPCODE")
        .index("ALLW_DED_CODE", "PERIOD;CYCLE;EMPCODE;ALLW_DED_CODE");

    // Overtime lines of a pay cycle.
    AddDetailTable(c, "P_DTRXOT")
        .text("OTTYPE", 10).text("OT_DESC", 30).number("OTHRS", 10, 2).money("OTAMT")
        .index("PERIOD", "PERIOD;CYCLE;EMPCODE")
        .index("OTTYPE", "PERIOD;CYCLE;EMPCODE;OTTYPE");

    // Shift premium lines of a pay cycle.
    AddDetailTable(c, "P_DTRXSF")
        .integer("SHIFT_STATUS").text("SHIFT_DESC", 30).number("SHIFT_NO", 10, 2).money("SHIFTAMT")
        .index("PERIOD", "PERIOD;CYCLE;EMPCODE")
        .index("SHIFT_STATUS", "PERIOD;CYCLE;EMPCODE;SHIFT_STATUS");

    // Rest-day lines of a pay cycle.
    AddDetailTable(c, "P_DTRXRD")
        .text("RESTDAY_TYPE", 10).number("FREQUENCY", 10, 2).money("AMOUNT")
        .index("PERIOD", "PERIOD;CYCLE;EMPCODE")
        .index("RESTDAY_TYPE", "PERIOD;CYCLE;EMPCODE;RESTDAY_TYPE");

    // No-pay-leave day lines of a pay cycle.
    AddDetailTable(c, "P_DTRXND")
        .text("NPL_DAY_TYPE", 10).number("FREQUENCY", 10, 2)
        .index("PERIOD", "PERIOD;CYCLE;EMPCODE")
        .index("NPL_DAY_TYPE", "PERIOD;CYCLE;EMPCODE;NPL_DAY_TYPE");

    // No-pay-leave hour lines of a pay cycle.
    AddDetailTable(c, "P_DTRXNH")
        .text("NPL_HOUR_TYPE", 10).number("FREQUENCY", 10, 2)
        .index("PERIOD", "PERIOD;CYCLE;EMPCODE");

    // Absence lines of a pay cycle.
    AddDetailTable(c, "P_DTRXAS")
        .text("ABSENT_TYPE", 10).number("FREQUENCY", 10, 2)
        .index("PERIOD", "PERIOD;CYCLE;EMPCODE");

    // Leave lines of a pay cycle; only opened beside the others, never read.
    AddDetailTable(c, "P_DTRXLV")
        .index("PERIOD", "PERIOD;CYCLE;EMPCODE");

    // Year-to-date CPF record of each employee, period and pay cycle.
    c.table("YTDEMPL").setEncrypted()
        .text("EMPCODE", 12).text("PERIOD", 6).text("CYCLE", 1)
        .money("CPFOWWAGE").money("CPFAWWAGE").money("ACTUAL_AW_PAID")
        .money("EMPLOYEECPF").money("EMPLOYERCPF")
        .money("OWCPFEMPEE").money("OWCPFEMPER").money("AWCPFEMPEE").money("AWCPFEMPER")
        .money("NSPRATE").money("NSPDAILY")
        .money("BONUSP").money("BONUSPEE").money("BONUSPER")
        .key("EMPCODE;PERIOD;CYCLE");

    // Bonus paid in a pay cycle with the CPF it carries.
    c.table("EMPBONUS").setEncrypted()
        .text("EMPCODE", 12).text("PERIOD", 6).text("CYCLE", 1)
        .money("BONUS").money("EMPLOYEECPF").money("EMPLOYERCPF")
        .money("AWCPFEMPEE").money("AWCPFEMPER").money("ACT_AWCPFEMPEE").money("ACT_AWCPFEMPER")
        .text("BONUSP", 1)
        .key("EMPCODE;PERIOD;CYCLE")
        .index("EMPCODE", "EMPCODE;PERIOD");

    // Warnings of the CPF recalculation, at most one per employee.
    c.table("MEMO")
        .text("EMPCODE", 12).memo("MEMO")
        .key("EMPCODE");

    // Pay cycles run in each period; flag "L" marks a bonus run.
    c.table("CYCLE")
        .text("PERIOD", 6).text("CYCLE", 1).text("FLAG", 1)
        .key("PERIOD;CYCLE");

    // CPF rates by rate year, category and age band, one table per era.
    for (const char* name : {"CPF", "CPFNEW", "CPFNEW2"})
        AddCpfRateColumns(c.table(name));

    // The payroll system's CPF ceiling table; opened beside the others, never read.
    c.table("CPFMAX").setEncrypted()
        .text("EMPCODE", 12).text("YEAR", 4)
        .key("EMPCODE;YEAR");

    // Back-dated CPF: wages and CPF of earlier periods paid in a later one.
    c.table("CPFTRX").setEncrypted()
        .text("EMPCODE", 12).text("PERIOD", 6).text("PPERIOD", 6)
        .money("CPFWAGE").money("CPFEE").money("CPFER")
        // The recalculation asks for one employee and paying period per cycle.
        .index("EMPCODE", "EMPCODE;PPERIOD");

    // Monthly voluntary CPF rates (percent) of each employee.
    c.table("EMPVOL")
        .text("EMP_NO", 12).text("PERIOD", 6).money("EE_VOL").money("ER_VOL")
        .index("EMP_NO", "EMP_NO;PERIOD");

    // Mosque fund / Mendaki split of each employee's MOSQ deductions in a year.
    c.table("CONTR_FUND").setEncrypted()
        .text("YEAR", 4).text("EMP_NO", 15).text("CATEGORY", 4)
        .money("CODE1_AMT").money("CODE2_AMT").money("TOTAL_AMT")
        .text("MODIFIED_BY", 8).date("MODIFIED_DATE").datetime("MODIFIED_TIME")
        .text("ADJUST", 1)
        .key("YEAR;EMP_NO;CATEGORY");

    // CPF fund (levy) classes offered for each year.
    c.table("FW_LEVY")
        .text("YEAR", 4).text("CLASS", 10).text("DESC", 30).text("CATEGORY", 10)
        .index("CLASS", "CLASS");

    // Overtime kinds of each year with their tax line and CPF class.
    c.table("PPARA_OT")
        .text("YEAR", 4).text("OTTYPE", 10).text("OT_DESC", 30).integer("IS_TAX").text("IS_FUND", 1)
        .index("YEAR", "YEAR;OTTYPE;OT_DESC");

    // Shift kinds of each year with their tax line and CPF class.
    c.table("PPARA_SF")
        .text("YEAR", 4).integer("SHIFT_STATUS").text("SHIFT_DESC", 30).integer("IS_TAX").text("IS_FUND", 1)
        .index("YEAR", "YEAR;SHIFT_STATUS;SHIFT_DESC");

    // Daily-rate set-up of each year; opened beside the others, never read.
    c.table("PPARA_DR")
        .text("YEAR", 4).text("DAY_DESC", 30)
        .key("YEAR;DAY_DESC");
}

}  // namespace tables
