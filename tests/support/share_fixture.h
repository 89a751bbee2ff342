// A company for the share-option tests: the 2013 company row (registration
// number and name the new pages carry), two employees of user U1 (E1 "ALICE
// TAN", E2 "BOB LIM"), one of user U2 (X1), and readers of APPD8B.
#pragma once

#include <string>

#include "platform/core/currency.h"
#include "platform/db/query.h"
#include "tests/support/company_fixture.h"

class ShareTest : public CompanyTest {
protected:
    void SetUp() override
    {
        CompanyTest::SetUp();
        conn.Execute("INSERT INTO PAYPARA1 (YEAR, COMPANY, CO_REG) VALUES ('2013', 'SHARE TEST PTE LTD', '199912345K')");
        conn.Execute("INSERT INTO PAYPARA1 (YEAR, COMPANY, CO_REG) VALUES ('2012', 'OLD NAME PTE LTD', '199900000A')");
        Staff("E1", "ALICE TAN");
        Staff("E2", "BOB LIM");
        Staff("X1", "XAVIER ONG", "U2");
        state.ActiveCompanyCode = "SHR";
        state.ActiveCompanyName = "SHARE TEST PTE LTD";
    }

    void Staff(const std::string& no, const std::string& name, const std::string& user = "U1")
    {
        AddEmployee(no, {{"EMP_NAME", db::Value::Text(name)}, {"HIRED_DATE", db::Value::Text("2008-04-01")}}, user);
    }

    // The value of the first row as money with two decimals ("-" when none or NULL).
    std::string Money(const std::string& sql)
    {
        db::Query q(conn);
        q.SetSql(sql);
        q.Open();
        if (q.Eof() || q.Fields(0).IsNull()) return "-";
        return core::Currency::FromDouble(q.Fields(0).AsFloat()).toString2();
    }
    // A column of the n-th row (from 1, INC_NO order) of an employee's page and section.
    std::string Cell(const std::string& emp, int page, const std::string& type, int n, const std::string& column,
                     bool money = true)
    {
        db::Query q(conn);
        q.SetSql("SELECT " + column + " FROM APPD8B WHERE EMP_NO = :E AND YEAR = '2013' AND GRPID = :G AND TYPE = :T "
                 "ORDER BY INC_NO");
        q.ParamByName("E").SetAsString(emp);
        q.ParamByName("G").SetAsInteger(page);
        q.ParamByName("T").SetAsString(type);
        q.Open();
        for (int i = 1; i < n && !q.Eof(); ++i) q.Next();
        if (q.Eof()) return "no row";
        if (q.Fields(0).IsNull()) return money ? "-" : "";
        return money ? core::Currency::FromDouble(q.Fields(0).AsFloat()).toString2() : q.Fields(0).AsString();
    }
    int64_t Rows(const std::string& emp, int page = 0)
    {
        return Count("SELECT COUNT(*) FROM APPD8B WHERE YEAR = '2013' AND EMP_NO = '" + emp + "'" +
                     (page ? " AND GRPID = " + std::to_string(page) : std::string()));
    }
    // Every row of APPD8B as text, to compare before and after.
    std::string Snapshot()
    {
        return testing_db::RowsText(conn, "SELECT * FROM APPD8B ORDER BY EMP_NO, YEAR, GRPID, TYPE, INC_NO");
    }
};
