// A company for the employee record's tests: the benefit codes with their
// monthly rates, four employees of user U1 (E1 on the payroll for years, E2
// hired 1 March and gone 31 October 2013, E3 last paid in 2012, E4 never
// paid yet) and one of user U2 (X1), and readers of the record's tables.
#pragma once

#include <string>

#include "platform/core/currency.h"
#include "platform/db/query.h"
#include "tests/support/company_fixture.h"

class EmpRecordTest : public CompanyTest {
protected:
    void SetUp() override
    {
        CompanyTest::SetUp();
        // Codes as a payroll database brings them: furniture, fittings, utilities, swimming pool.
        const char* codes[][3] = {{"A-1", "Sofa set", "10"},       {"B-1", "Refrigerator", "15"},
                                  {"C-1", "Air conditioner", "20"}, {"D-1", "Television", "12"},
                                  {"E-3", "alarm", "8"},            {"G-1", "Pool", "150"}};
        int id = 1;
        for (auto& c : codes)
            conn.Execute("INSERT INTO IR8ATBL (CODE, ID, \"DESC\", RATE) VALUES (:C, :I, :D, :R)",
                         {{"C", db::Value::Text(c[0])}, {"I", db::Value::Int(id++)}, {"D", db::Value::Text(c[1])},
                          {"R", db::Value::Money(*core::Currency::Parse(c[2]))}});
        Staff("E1", "ALICE TAN", "2008-04-01", "", "2013-12-31");
        Staff("E2", "BOB LIM", "2013-03-01", "2013-10-31", "2013-10-31");
        Staff("E3", "CAROL NG", "2005-01-01", "2012-06-30", "2012-06-30");
        Staff("E4", "DAVID WEE", "2013-12-02", "", "");
        Staff("X1", "XAVIER ONG", "2008-04-01", "", "2013-12-31", "U2");
        state.ActiveCompanyCode = "EMP";
        state.ActiveCompanyName = "RECORD TEST PTE LTD";
        conn.Execute("INSERT INTO PAYPARA1 (YEAR, COMPANY, CO_REG) VALUES ('2013', 'RECORD TEST PTE LTD', '199912345K')");
    }

    void Staff(const std::string& no, const std::string& name, const std::string& hired, const std::string& left,
               const std::string& lastPaid, const std::string& user = "U1")
    {
        auto date = [](const std::string& d) { return d.empty() ? db::Value::Null() : db::Value::Text(d); };
        AddEmployee(no,
                    {{"EMP_NAME", db::Value::Text(name)}, {"HIRED_DATE", date(hired)}, {"TERMINATION_DATE", date(left)},
                     {"LAST_PAYMENT_DATE", date(lastPaid)}, {"ADDR1", db::Value::Text("BLK 12 #03-45 " + name)},
                     {"ADDR2", db::Value::Text("TOA PAYOH")}, {"ADDR3", db::Value::Text("SINGAPORE")},
                     {"POSTAL_CODE", db::Value::Text("310012")}},
                    user);
    }

    // The first value as an amount with two decimals ("-" for none or NULL).
    std::string Money(const std::string& sql)
    {
        db::Query q(conn);
        q.SetSql(sql);
        q.Open();
        if (q.Eof() || q.Fields(0).IsNull()) return "-";
        return q.Fields(0).AsCurrency().toString2();
    }
    // A column of the employee's 2013 record.
    std::string Record(const std::string& emp, const std::string& column)
    {
        return Text("SELECT \"" + column + "\" FROM IRDX8A WHERE EMPCODE = '" + emp + "' AND \"YEAR\" = '2013'");
    }
    std::string RecordMoney(const std::string& emp, const std::string& column)
    {
        return Money("SELECT \"" + column + "\" FROM IRDX8A WHERE EMPCODE = '" + emp + "' AND \"YEAR\" = '2013'");
    }
    // "UNIT/DAY/TOTAL" of a benefit line, amounts with two decimals.
    std::string Line(const std::string& emp, const std::string& code)
    {
        db::Query q(conn);
        q.SetSql("SELECT UNIT, \"DAY\", TOTAL FROM IR8AREC WHERE EMPCODE = :E AND \"YEAR\" = '2013' AND REC_ID = 'O' "
                 "AND CODE = :C");
        q.ParamByName("E").SetAsString(emp);
        q.ParamByName("C").SetAsString(code);
        q.Open();
        if (q.Eof()) return "no line";
        return q.Fields(0).AsCurrency().toString2() + "/" + q.Fields(1).AsCurrency().toString2() + "/" +
               q.Fields(2).AsCurrency().toString2();
    }
    int64_t Lines(const std::string& emp)
    {
        return Count("SELECT COUNT(*) FROM IR8AREC WHERE EMPCODE = '" + emp + "' AND \"YEAR\" = '2013'");
    }
};
