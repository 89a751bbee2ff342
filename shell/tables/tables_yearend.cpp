// The year-end tables: parameters, per-employee year-end records, work rows of
// the IR8A build and the pay history, the PDF store, the mail profile and the
// small logs. Column order follows the tables as the company databases hold
// them; the odd column names ("2%BASE_SALARY", "CLUD_FEE", ...) are the real ones.
#include "shell/tables/catalogue.h"

namespace tables {

namespace {

// Columns grouped as the additional-record form shows them, then the ones it never shows.
void AddIrdx8aColumns(db::TableDef& t)
{
    t.text("EMPCODE", 12).text("YEAR", 4).text("REC_ID", 1);

    // IR8A details.
    t.money("DIRECTOR_FEE").date("DIRECTOR_APPROVAL").text("FUND_DESC", 30)
        .money("ACCRUED_1").money("ACCRUED_2").money("FUND_PAID_EMPLOYER")
        .text("REMARK", 200).text("S45", 1);

    // IR8S overseas posting and CPF adjustments.
    t.date("OVERSEA_FROM").date("OVERSEA_TO").text("OVERSEA_CONTRIBUTE", 1)
        .number("OVERSEA_CONT_EE", 15, 2).text("PR_CONT_STATUS", 1).text("IS_CAPPING", 1)
        .date("RENOUNCEMENT_SPR").text("ID_TYPE", 1).money("OTHER_CPFEE").money("OTHER_CPFER")
        .text("RECORD_INDICATOR", 1).money("VARIANCE_ER").text("OTHER_CONTRIBUTE", 1);

    // Place of residence.
    t.text("ADDR1", 40).text("ADDR2", 40).text("ADDR3", 40).text("POSTAL", 8)
        .date("OCCP_FROM").date("OCCP_TO").money("NO_OF_DAY")
        .money("AV/RENT_EMPLOYER").money("AVRENT_EMPLOYEE1").money("RESIDENCE_VALUE")
        .integer("NO_OF_EMP_SHARE");

    // Furniture, fittings, utilities and servants.
    t.money("PUBLICUTILITIES").money("TEL").money("PAGER").money("SUITCASE").money("GOLFBAG")
        .money("CAMERA").money("SERVANT").money("DRIVER").money("UPKEEP").money("TOTAL_BENEFIT");

    // Hotel accommodation and home leave passages.
    t.integer("PERSONSELF").integer("DAYSELF").money("VALUESELF")
        .integer("PERSON8TO20YEAROLD").integer("DAY8TO20YEAROLD").money("VALUE8TO20YEAROLD")
        .integer("PERSON3TO7YEAROLD").integer("DAY3TO7YEAROLD").money("VALUE3TO7YEAROLD")
        .integer("PERSONL3YEAROLD").integer("DAYL3YEAROLD").money("VALUEL3YEAROLD")
        .money("2%BASE_SALARY").money("COST_OF_HOME")
        .money("HOME_PASSAGE_SELF").money("HOME_PASSAGE_WIFE").money("HOME_PASSAGE_CHILD")
        .text("QHQ_STATUS", 1)
        .money("INTEREST_PAYMENT1").money("LIFE_INSURANCE1").money("FREE_HOLIDAY1");

    // Second parts of the other benefits.
    t.money("EDUCATIOANL_EXPENSE1").money("NON_MONETORY_AWARD1").money("CLUD_FEE1")
        .money("ASSET_GAIN1").money("VEHICLE_COST1").money("CAR_BENEFIT1").money("OTHER_BENEFIT1");

    // Remarks.
    t.text("GRATUITY_REMARK", 200).text("BENEFIT_REMARK", 50).text("LUMPSUM_DESC1", 80)
        .text("LUMPSUM_DESC2", 80).text("TAX_REMARK", 80);

    // Supplementary CPF and the e-submission indicators.
    t.money("SUPP_EE").money("SUPP_ER").money("VOL_EE").money("VOL_ER")
        .text("EXEMPT_IND", 1).money("EXEMPT_INCOME").text("INCOME_TAX", 1)
        .money("INC_BORNE_ER").money("INC_BORNE_EE")
        .text("RETRENCH_APPROVED", 1).date("RETRENCH_APPR_DATE").text("ID_NOS", 1);

    // Written by the build, the imports and the global update; not on the form.
    // "AV/RENT_EMPLOYEE" is rent paid by the employee, filled from pay items and
    // summed with AVRENT_EMPLOYEE1, so it is money like its siblings.
    t.text("NAME1", 40).text("NAME2", 40).text("FROM_DIRECTOR", 6).text("TO_DIRECTOR", 6)
        .number("EXCESS_EMPLOYER", 15, 2).number("PROFIT", 15, 2).number("OCCP_DAY", 10, 2)
        .money("AV/RENT_EMPLOYEE").number("8A6D3_DAY", 10, 2)
        .number("VALUE_SWIMMING", 15, 2).number("UNIT_SWIMMING", 10, 2).number("DAY_SWIMMING", 10, 2)
        .money("OTHER_BENEFIT").money("TOTAL_ACCUM")
        .money("INTEREST_PAYMENT").money("LIFE_INSURANCE").money("FREE_HOLIDAY")
        .money("EDUCATIOANL_EXPENSE").money("NON_MONETORY_AWARD").money("CLUD_FEE")
        .money("ASSET_GAIN").money("VEHICLE_COST").money("CAR_BENEFIT")
        .money("TOTAL_OF_FURNITURE").money("VALUE_OF_FURNITURE").money("VALUE_OF_FURNITURE1")
        .number("OVERSEA_CONT_ER", 15, 2).text("DETAIL_SHARE", 200).text("RETIRE_NAME", 200)
        .text("CESSATION_PROVISIONS", 1).text("FILLER_2", 120);

    t.key("EMPCODE;YEAR;REC_ID");
}

// Twelve months of three columns each: month amount, label, value.
void AddPayHistoryMonths(db::TableDef& t)
{
    static const char* const kMonths[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                            "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    for (int m = 0; m < 12; ++m) {
        const std::string nn = (m < 9 ? "0" : "") + std::to_string(m + 1);
        t.money(kMonths[m]).text("DESC" + nn, 8).money("YTD" + nn);
    }
}

}  // namespace

void AddYearEndTables(db::Catalogue& c)
{
    // Appendix 8B share-option rows: pages of three rows per plan section and one remarks row.
    c.table("APPD8B")
        .text("EMP_NO", 12).text("YEAR", 4).integer("GRPID").text("TYPE", 8).autoinc("INC_NO")
        .text("RCB_NO", 15).text("COMPY_NAME", 40).text("SHARE_TYPE", 4)
        .date("DATE_SOG").date("DATE_ESO")
        .money("PRICE_SO").money("MKT_VAL_SOG").money("MKT_VAL_ESO")
        .number("NUM_SHARE_ACQ", 13, 5)
        .money("EESOP").money("CSOP").number("ERIS", 15, 2)
        .money("GROSS_NQTE").money("GROSS_SOG")
        .text("REMARK1", 100).text("REMARK2", 100)
        .key("EMP_NO;YEAR;GRPID;TYPE;INC_NO");

    // The one mail profile: transport, accounts, work folders and message texts.
    // Widths are our own choice; existing databases bring theirs.
    c.table("EMAILPROFILE")
        .text("USERID", 30).text("IP", 60).text("NAME", 60).text("EMAIL", 60).text("PWD", 30)
        .text("DATAPATH", 120).text("PROTOCAL", 20)  // "0".."2", or the combo's "EXCHANGE SERVER"
        .text("DESC1", 100).text("DESC2", 100)
        .memo("MEMO").memo("MEMO2").memo("MEMO3")
        .text("LOGIN_REQUIRED", 5)
        .text("LOTUS_SERVER_NAME", 60).text("LOTUS_USER_NAME", 60).text("LOTUS_PASSWORD", 30)
        .text("LOTUS_FILE_NAME", 120)
        .text("CLIENT_EMAIL", 60).text("TEMPFOLDER", 120)
        .text("FILETYPE", 10).text("PASSREAD", 10).text("DESC3", 100);

    // Who has had which mail of a basis year ("F" the forms, "P" the password),
    // written as soon as the mail server took it, so that a run killed half-way
    // mails only the rest the next time. The program's own table, made on first use.
    c.table("MAILSENT")
        .text("EMP_NO", 12).text("YEAR", 4).text("KIND", 1)
        .text("USERID", 8).text("EMAIL", 60).date("SENT_DATE").text("SENT_TIME", 8)
        .key("EMP_NO;YEAR;KIND");

    // Links between two employee numbers of one person; the earlier folds into the later.
    c.table("EMPMERGE")
        .text("EMP_NO1", 12).text("EMP_NO2", 12).date("HIRED_DATE")
        .index("EMP_NO1", "EMP_NO1")
        .index("EMP_NO2", "EMP_NO2");

    // Validation messages of each user's last submission run.
    c.table("ERRORLOG")
        .text("USERID", 8).text("MSG", 255);

    // One stored PDF per employee, year and form, kept for the mail-out.
    c.table("E_IRAS").setEncrypted()
        .text("EMPNO", 15).text("YEAR", 4).text("TYPE", 2).text("USERID", 8).blob("REPORT")
        .index("EMPNO_YEAR_TYPE", "EMPNO;YEAR;TYPE")
        .index("EMPNO_YEAR", "EMPNO;YEAR");

    // Submission parameters: one row per basis year plus the reference row "9998".
    c.table("IR8APARA")
        .text("YEAR", 4).text("COMPANY_TYPE", 1).text("PAYER_ID", 1).text("COMM_PAYMENT", 1)
        .text("COMM_PERIOD1", 6).text("COMM_PERIOD2", 6).text("BONUS_FROM", 6).text("BONUS_TO", 6)
        .text("PAID_1997_1998", 1).text("BONUS_PERIOD", 6).date("1997_BONUS_DECLARED")
        .text("INCLUDE1", 1).text("BONUS_PAID_1999", 1).text("INCLUDE2", 1)
        .date("1998_BONUS_DECLARED").date("DIRECTOR_APPROVAL").text("INCOME_TAX", 1)
        .text("AUTHORISED_PERSON", 40).text("DESIGNATION", 40).text("EMAIL_ADDR", 60)
        .text("NSP1", 8).text("NSP2", 8).text("IS_CONVERTED", 1).text("CONVERTPERIOD", 6)
        .date("ERIS_DATE")
        .money("ALLW").text("METHOD", 1).text("GROUPID", 1).text("DESC", 30)
        .integer("BONUS_MTH").text("1997_BONUS_PAYMENT", 1).text("1998_BONUS_PAYMENT", 1)
        .text("CURYEAR_BONUS_PAYMENT", 1)
        .key("YEAR");

    // Each user's IR8A work rows, rebuilt by every IR8A build.
    c.table("IR8AR").setEncrypted()
        .text("EMPCODE", 12).text("TYPE", 1)
        .money("BONUS").money("GROSSWAGE").money("ENTERAMT").money("TRANSAMT").money("OTHERAMT")
        .money("FUNDAMT")
        .text("ISSINDA", 1).text("ISCDAC", 1).text("ISMOSQ", 1).text("ISEUCF", 1).text("ISCOMC", 1)
        .money("NSPAMT").money("GRATUITYAMT").money("RETIREAMT").money("PENSIONAMT")
        .money("COMMISSIONAMT").money("TOTAL").money("VALUEINKIND")
        .text("PAIDCPF", 1)
        .money("DIRECTORFEE").money("VARIANCE").money("CPFEE").money("FOOD")
        .money("PAYMENT_IN_LIEU").money("LEAVEPAY").money("VOLEMPEE").money("VOLEMPER")
        .money("PROFIT")
        .text("USERID", 8)
        .money("MOSQ")
        .money("GRATUITY1").money("GRATUITY2").money("GRATUITY3").money("GRATUITY4")
        .money("GRATUITY5")
        .money("OTHER_FUND").money("PROFIT_BEFORE_2003").money("PROFIT_AFTER_2003")
        .text("BATCH_IND", 1)
        .number("OVOLEMPEE", 15, 2).number("OVOLEMPER", 15, 2)
        .key("USERID;EMPCODE;TYPE");

    // Benefit lines of the employee's additional record, one per benefit code.
    c.table("IR8AREC").setEncrypted()
        .text("EMPCODE", 12).text("YEAR", 4).text("REC_ID", 1).text("CODE", 8).autoinc("ID")
        .money("UNIT").money("DAY").money("TOTAL")
        .key("EMPCODE;YEAR;REC_ID;CODE");

    // Hand-kept IR8A adjustments; the IR8A build overlays them on the work rows.
    c.table("IR8A_ADJ").setEncrypted()
        .text("EMPCODE", 12).text("IRYEAR", 4).text("TYPE", 1).text("BATCH_IND", 1)
        .money("GROSSWAGE").money("BONUS").money("DIRECTORFEE")
        .money("TRANSAMT").money("ENTERAMT").money("OTHERAMT").money("COMMISSIONAMT")
        .money("GRATUITY1").money("GRATUITY2").money("GRATUITY3").money("GRATUITY4")
        .money("GRATUITY5").money("GRATUITYAMT")
        .money("PENSIONAMT").money("VARIANCE").money("PROFIT")
        .money("PROFIT_BEFORE_2003").money("PROFIT_AFTER_2003")
        .money("VALUEINKIND").money("CPFEE").money("FUNDAMT").money("MOSQ").money("TOTAL");

    // Monthly IR8S figures of an employee: CPF wages and contributions per month.
    c.table("IR8S").setEncrypted()
        .text("EMPCODE", 12).text("PERIOD", 6)
        .money("CPFOWWAGE").money("OWCPFEMPER").money("OWCPFEMPEE")
        .money("CPFAWWAGE").money("AWCPFEMPER").money("AWCPFEMPEE")
        .money("EMPLOYEECPF").money("EMPLOYERCPF")
        .key("EMPCODE;PERIOD");

    // Worked residence-value formulas of each user's last IR8A build, one text line per row.
    // Formula lines run to about 200 characters with large amounts.
    c.table("IRASDIAGNOSTIC")
        .memo("CONTENT").autoinc("SEQID").text("USERID", 8);

    // Only its postal codes are touched: every Income Tax Format run blanks them.
    c.table("IRAS_ADDR")
        .text("POSTAL_CODE", 8);

    // Additional IR8A and Appendix 8A record: one row per employee and basis year.
    AddIrdx8aColumns(c.table("IRDX8A").setEncrypted());

    // CPF refunds of an employee and year, added to the IR8S and IR8A figures.
    c.table("IRREFUND").setEncrypted()
        .money("ADD_WAGES").date("ADD_FROM_DATE").date("ADD_TO_DATE").date("ADD_PAY_DATE")
        .money("EE_INT").money("EE_REFUND").money("ER_INT").money("ER_REFUND")
        .date("REFUND_EE_DATE").date("REFUND_ER_DATE")
        .text("YEAR1", 4).text("EMPCODE", 12).autoinc("RECNO")
        .key("EMPCODE;YEAR1;RECNO");

    // Each user's pay-history work rows: one per employee, half year and pay item.
    db::TableDef& hist = c.table("P_HIST1").setEncrypted();
    hist.text("USERID", 8).text("EMPCODE", 12).text("ID", 1).text("ALW_CODE", 12)
        .text("ALW_DESC", 30);
    AddPayHistoryMonths(hist);
    hist.key("USERID;EMPCODE;ID;ALW_CODE").index("ID", "ID");
}

}  // namespace tables
