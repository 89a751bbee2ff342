/*
 * Reads the basis year's parameters into one ItfYearParameters, looking each table up by the
 * year's key: the IR8APARA-style row gives the company, payer and bonus-declaration fields, and
 * the PAYPARA1 row gives only the telephone number.
 */
#include "submission/year_parameters.h"

#include "platform/db/table.h"

namespace submission {

ItfYearParameters ReadYearParameterRows(db::Table& para, db::Table& pay, std::string_view year)
{
    // Fields stay as constructed when a table is closed or holds no row for the year.
    ItfYearParameters p;
    // The two tables are checked separately, so a year without a parameter row still gets its
    // telephone number.
    if (para.Active() && para.FindKey({db::Value::Text(year)})) {
        auto s = [&para](const char* c) { return para.FieldByName(c).AsString(); };
        p.companyType = s("COMPANY_TYPE");
        p.payerIdType = s("PAYER_ID");
        p.authorisedPerson = s("AUTHORISED_PERSON");
        p.designation = s("DESIGNATION");
        p.emailAddr = s("EMAIL_ADDR");
        p.incomeTax = s("INCOME_TAX");
        p.commPeriod1 = s("COMM_PERIOD1");
        p.commPeriod2 = s("COMM_PERIOD2");
        p.commPayment = s("COMM_PAYMENT");
        // These four columns are read as dates, not text.
        p.bonusDeclared1997 = para.FieldByName("1997_BONUS_DECLARED").AsDate();
        p.bonusDeclared1998 = para.FieldByName("1998_BONUS_DECLARED").AsDate();
        p.directorApproval = para.FieldByName("DIRECTOR_APPROVAL").AsDate();
        p.erisDate = para.FieldByName("ERIS_DATE").AsDate();
    }
    if (pay.Active() && pay.FindKey({db::Value::Text(year)})) p.telNo = pay.FieldByName("CTEL_NO").AsString();
    return p;
}

}  // namespace submission
