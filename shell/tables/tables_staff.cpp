// The payroll system's staff, user, query, code and pay-group tables as this
// program reads and writes them. Most belong to the payroll system: only the
// columns this program touches are declared, so the schema created here is a
// working subset, not a copy of the payroll system's own.
#include "shell/tables/catalogue.h"

namespace tables {

namespace {

// The line layout shared by saved queries, user filters and exclusion lists.
void AddQueryLineColumns(db::TableDef& t)
{
    t.text("CODE", 8)
        .autoinc("ID")
        .text("STATUS", 1)
        .integer("FIELDNO")
        .text("DESCRIPTION", 30)
        .text("OP", 2)
        .text("VALUE", 40)
        .text("STATUS2", 1)
        .text("RELATION", 3)
        .text("TYPE", 1)
        .text("FIELD", 30)
        .key("CODE;ID");
}

}  // namespace

void AddStaffTables(db::Catalogue& c)
{
    // The company list in the data root; one row per company folder.
    c.table("MCOMPANY")
        .text("COMPANY_CODE", 8)
        .text("COMPANY_NAME", 40)
        .integer("TOTAL_STAFF")
        .integer("PAYROLL_ACCESS_NO")
        .text("MERGE", 1)
        .date("BACKUPDATE2")
        .date("BACKUPDATE")
        .key("COMPANY_CODE");

    // Users of the payroll system; passwords are checked at sign-in.
    c.table("PASS")
        .setEncrypted()
        .text("ID", 8)
        .text("PASSWORD", 12)
        .text("HIDEWAGE", 1)
        .text("VIEWDATA", 1)
        .text("QUERY", 1)
        .text("PRINTER", 3)  // a printer list index kept as text; empty = none
        .key("ID");

    // Menu rights: one row per user and menu item.
    c.table("PASSTBL")
        .setEncrypted()
        .text("ID", 8)
        .text("MENU", 40)
        .logical("ACCESS")
        .key("ID;MENU");

    // A one-row table that text replacement runs its SQL over; its columns are
    // never read, but a table needs at least one.
    c.table("PASSDEF")
        .text("ID", 10);

    // Per-customer switches looked up by module and parameter.
    c.table("CUSTOM")
        .text("MODULE", 20)
        .text("PARAMETER", 30)
        .text("PARAMETER_VALUE", 60);

    // Company parameters, one row per year.
    c.table("PAYPARA1")
        .setEncrypted()
        .text("YEAR", 4)
        .text("COMPANY", 40)
        .text("CO_REG", 20)
        .text("CADDR1", 40)
        .text("CADDR2", 40)
        .text("CADDR3", 40)
        .text("CPOSTAL_CODE", 8)
        .text("CTEL_NO", 20)
        .text("PLOVEK", 12)           // the built-in administrator's password
        .integer("RESTDAY_TAX")       // tax line of rest-day pay, like a pay code's IS_TAX
        .text("RESTDAY_FUND", 1)      // CPF wage class of rest-day pay: "O" or "A"
        .text("DEDUCT_MID_CPF", 1)
        .key("YEAR");

    // Sub-companies of a multi-company database.
    c.table("PAYPARA2")
        .setEncrypted()
        .text("CODE", 8)
        .text("CO_REG", 20)
        .text("COMPANY", 40)
        .text("CADDR1", 40)
        .text("CADDR2", 40)
        .text("CADDR3", 40)
        .text("CPOSTAL_CODE", 8)
        .key("CODE");

    // One-row company options of the year-end print dialog.
    c.table("PAYPARA")
        .text("COMPUTE_RESIDENCE", 1);

    // Code lists of every category (nationalities, occupations, departments, ...).
    c.table("CODE")
        .text("CATEGORY", 8)
        .text("CODE", 8)
        .text("DESC", 60)
        .text("N1CLAIM", 8)  // the tax authority's code of a nationality row
        .key("CATEGORY;CODE");

    // Proposed tax-authority codes for the company's nationality codes.
    c.table("IR8ACODE")
        .text("NATIONAL_CODE", 8)
        .text("CODE", 8)
        .index("NATIONAL_CODE", "NATIONAL_CODE");

    // The tax authority's nationality and country list.
    c.table("IRAS_NAT_2007")
        .text("COUNTRY", 40)
        .text("IRAS_NAT_CODE", 3)
        .text("NATIONALITY", 30)
        .index("COUNTRY", "COUNTRY")
        .index("IRAS_NAT_CODE", "IRAS_NAT_CODE");

    // Small value lists of the payroll system (sex, marital status, pay types, ...).
    c.table("LIST")
        .text("TYPE", 10)
        .integer("ID")
        .text("DESC", 30)
        .text("VALUE", 10)
        .index("TYPE", "TYPE;ID");

    // Banks that employees are paid through.
    c.table("PAY_BANK")
        .text("BANK_ID", 4)
        .text("BANK_BRANCH", 6)
        .text("BANK_NAME", 40);

    // Pay groups per year.
    c.table("PGRP_HDR")
        .text("PAY_GROUP", 8)
        .text("YEAR", 4)
        .key("PAY_GROUP;YEAR");

    // Period dates of each pay group.
    c.table("PGRP_TRX")
        .text("PAY_GROUP", 8)
        .text("PERIOD", 6)
        .text("YEAR", 4)
        .date("START_DATE")
        .date("END_DATE")
        .date("MID_DATE")
        .key("PAY_GROUP;PERIOD");

    // The employee master of the payroll system.
    c.table("EMPLOYEE")
        .setEncrypted()
        // identity
        .text("EMP_NO", 12)
        .text("EMP_NAME", 40)
        .text("EMP_ALIAS", 40)
        .text("SEX", 1)
        .text("SEX_TITLE", 10)
        .text("MARITAL_STATUS", 1)
        .date("DOB")
        .text("NEW_IC", 16)
        .text("INCOME_TAX_AC_NO", 16)
        .text("EMP_PASS_AC_NO", 20)
        .date("EMP_PASS_ISSUE_DATE")
        .date("EMP_PASS_EXPIRY")
        .date("EMP_PASS_CANCEL")
        .text("RENEWAL", 1)
        .text("PASSPORT_NO", 20)
        .text("NATIONAL_CODE", 8)
        .date("NTL_DATE")
        .date("PR_APPROVE_DATE")
        .date("FWL_TO_PR_DATE")
        .text("RACE_CODE", 8)
        .text("RELIGION_CODE", 8)
        .text("EDUCATION_C0DE", 8)  // spelt with a zero in the payroll system
        .text("WIFE_WORK_STATUS", 1)
        .integer("DEPENDENT_CHILD")
        .text("NK_NO", 20)
        // local and overseas address
        .text("ADDR1", 40)
        .text("ADDR2", 40)
        .text("ADDR3", 40)
        .text("POSTAL_CODE", 8)
        .text("IS_EA_OLD", 1)  // "F": the address counts as foreign
        .text("ADDRO1", 40)
        .text("ADDRO2", 40)
        .text("ADDRO3", 40)
        .text("OPOSTAL_CODE", 10)
        // employment
        .date("HIRED_DATE")
        .date("CONFIRM_DUE_DATE")
        .date("CONFIRM_ON_DATE")
        .date("CHANGE_DATE")
        .date("TERMINATION_DATE")
        .text("TERMINATION_STATUS", 10)
        .text("REASON_TERMINATE_CODE", 8)
        .date("LAST_PAYMENT_DATE")
        .text("STOP_IND", 1)
        .text("HIDE_WAGE", 1)
        .text("PAY_GROUP", 8)
        .text("PAY_TYPE", 10)
        .text("IS_SEMI_MTH", 1)
        .number("MID_MTH_PERCENT", 6, 2)
        .money("MID_MTH_AMT")
        .number("DAY_WORK_PERWEEK", 5, 2)
        .number("HRS_WORK_PERYEAR", 8, 2)
        .text("DAYRATE_FMLR_CODE", 10)
        .text("NPLRATE_FMLR_CODE", 10)
        .number("BONUS_FACTOR", 8, 4)
        .text("SOCSO_CLASS", 10)
        .text("IS_SOCSO_OLD", 1)
        .text("IS_CP22A_OLD", 1)
        // organisation codes
        .text("COMPANY_CODE", 8)
        .text("BRANCH_CODE", 8)
        .text("DIVISION_CODE", 8)
        .text("DEPARTMENT_CODE", 8)
        .text("SECTION_CODE", 8)
        .text("COST_CENTRE_CODE", 8)
        .text("LOCATION_CODE", 8)
        .text("CATEGORY_CODE", 8)
        .text("CLASSIFICATION_CODE", 8)
        .text("JOB_GRADE_CODE", 8)
        .text("OCCUPATION_CODE", 8)
        .text("SUPERVISOR_CODE", 12)  // an employee number
        .text("LEAVE_SCHEME", 8)
        .text("BENEFIT_SCHEME", 8)
        // CPF and funds
        .text("FUND_LEVY", 10)
        .text("FUND_CLASS", 10)
        .text("CATEGORY", 10)  // fund class of the CPF computation; empty = FUND_LEVY
        .text("FUND_INITIAL", 10)
        .text("FUND_AC_NO", 20)
        .text("IS_CHG_FUND", 1)
        .text("RFUND_CODE1", 10)
        .text("RFUND_CODE2", 10)
        .number("EE_VOLNTRY_FUND", 6, 2)  // standing voluntary rates in percent
        .number("ER_VOLNTRY_FUND", 6, 2)
        // service award
        .text("SERVICE_CODE", 8)
        .number("SERVICE_POINT", 10, 2)
        .money("POINT_AMT")
        .integer("SVS_PERIOD")
        .number("SVS_PERCENT", 6, 2)
        .money("TOTAL_SERVAMT")
        // bank and mail-out
        .text("BANK_ID", 4)
        .text("EMAIL_AC_NO", 50)
        .text("E_PASS", 16)  // the employee's mail and PDF password
        .key("EMP_NO");

    // Each user's service rows: which employees he sees, with age, length of
    // service and the latest salary progression; rebuilt at every sign-in.
    c.table("EMPSERV")
        .setEncrypted()
        .text("EMP_NO", 12)
        .text("USERID", 8)
        .text("OCCUPATION", 8)
        .number("AGE", 6, 2)
        .number("LEN_OF_SVS_MTH", 10, 4)
        .number("LEN_OF_SVS_YRS", 6, 2)
        .money("OLD_SALARY")
        .money("INCREMENT_SALARY")
        .money("NEW_SALARY")
        .date("EFFECTIVE_DATE")
        .date("PAYMENT_DATE")
        .text("COST_CENTRE", 8)
        .text("DEPARTMENT", 8)
        .text("COMPANY", 8)
        .text("CATEGORY", 8)
        .text("SECTION", 8)
        // kept by the payroll system; saved and ad-hoc queries test them
        .text("EMP_STATUS", 10)
        .text("DIVISION", 8)
        .text("JOB_GRADE", 8)
        .text("TENURE_SERV", 8)
        .text("SERVICE_GRADE", 8)
        .key("EMP_NO;USERID");

    // Career and salary progressions of the employees.
    c.table("EMP_PROS")
        .setEncrypted()
        .text("EMP_CODE", 12)
        .date("PAY_EFFECTIVE_DATE")
        .integer("ID")
        .date("PROGRESSION_DATE")
        .text("CODE", 8)
        .text("OCCUPATION", 8)
        .money("OLD_SALARY")
        .money("INCREMENT_AMT")
        .money("NEW_SALARY")
        .text("COST_CENTRE", 8)
        .text("DEPARTMENT", 8)
        .text("COMPANY", 8)
        .text("CATEGORY", 8)
        .text("SECTION", 8)
        .index("EMP_CODE", "EMP_CODE;PAY_EFFECTIVE_DATE;ID");

    // Miscellaneous employee flags; IR21 marks an employee with a tax clearance filing.
    c.table("EMPMISC")
        .setEncrypted()
        .text("EMP_NO", 12)
        .text("IR21", 1)
        .index("EMP_NO", "EMP_NO");

    // Employees' bank accounts; only opened beside the pay history.
    c.table("EMP_BNK")
        .setEncrypted()
        .text("EMP_CODE", 12)
        .index("EMP_CODE", "EMP_CODE");

    // Payslip details; only opened beside the pay history, new rows get the user.
    c.table("PAYSLIP")
        .setEncrypted()
        .text("USERID", 8);

    // Saved employee queries: one header per query ...
    c.table("QUERYHD")
        .text("CODE", 8)
        .text("DESCRIPTION", 30)
        .key("CODE");

    // ... and its condition lines in ID order.
    AddQueryLineColumns(c.table("QUERY"));

    // Each user's fixed employee filter, as query lines under CODE = user ID.
    AddQueryLineColumns(c.table("PQUERY"));

    // Each user's exclusion list, as query lines under CODE = user ID.
    AddQueryLineColumns(c.table("CQUERY").setEncrypted());
}

}  // namespace tables
