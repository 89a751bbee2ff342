#include <gtest/gtest.h>

#include "platform/db/dialect.h"
#include "platform/db/error.h"

using db::TranslateSql;

TEST(Dialect, RewritesThePayrollDatabaseSql)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"SELECT [YEAR] FROM IR8APARA WHERE YEAR='2013'", "SELECT \"YEAR\" FROM IR8APARA WHERE YEAR='2013'"},
        {"select * from \"employee.ADT\" e", "select * from \"employee\" e"},
        {"DELETE FROM Ir8ar.adt WHERE USERID=:userid", "DELETE FROM Ir8ar WHERE USERID=:USERID"},
        {"SELECT TOP 1 EMP_NO FROM EMPLOYEE ORDER BY EMP_NO", "SELECT EMP_NO FROM EMPLOYEE ORDER BY EMP_NO LIMIT 1"},
        {"SELECT DISTINCT TOP 5 A FROM T;", "SELECT DISTINCT A FROM T LIMIT 5"},
        {"SELECT * FROM T WHERE X IN (SELECT TOP 2 Y FROM U ORDER BY Y)",
         "SELECT * FROM T WHERE X IN (SELECT Y FROM U ORDER BY Y LIMIT 2)"},
        {"WHERE EXTRACT(YEAR FROM HIRED_DATE)=2013",
         "WHERE CAST(strftime('%Y', HIRED_DATE) AS INTEGER)=2013"},
        {"WHERE extract (month from  EMPLOYEE.DOB) = 07",
         "WHERE CAST(strftime('%m',  EMPLOYEE.DOB) AS INTEGER) = 07"},
        {"SELECT CAST(GRPID AS SQL_CHAR) FROM APPD8B", "SELECT CAST(GRPID AS TEXT) FROM APPD8B"},
        {"WHERE HIRED_DATE >= '01/31/2013' AND NAME = '01/31/2013X'",
         "WHERE HIRED_DATE >= '2013-01-31' AND NAME = '01/31/2013X'"},
        {"WHERE D BETWEEN '01/01/2013' AND '12/31/2013'", "WHERE D BETWEEN '2013-01-01' AND '2013-12-31'"},
        // Text that only looks like SQL is left alone.
        {"SELECT 'TOP 3 [X] :P', \"2%BASE_SALARY\" FROM IRDX8A -- :NOTAPARAM",
         "SELECT 'TOP 3 [X] :P', \"2%BASE_SALARY\" FROM IRDX8A -- :NOTAPARAM"},
        {"SELECT 'O''Brien' FROM T", "SELECT 'O''Brien' FROM T"},
    };
    for (auto& c : cases) EXPECT_EQ(TranslateSql(c.in).sql, c.out) << c.in;
}

TEST(Dialect, CollectsParametersOncePerNameWithoutRegardToCase)
{
    auto t = TranslateSql("SELECT * FROM T WHERE A=:Emp_No OR B=:EMP_NO AND C=:year AND D=':X'");
    ASSERT_EQ(t.paramNames.size(), 2u);
    EXPECT_EQ(t.paramNames[0], "EMP_NO");
    EXPECT_EQ(t.paramNames[1], "YEAR");
}

TEST(Dialect, RejectsBrokenText)
{
    EXPECT_THROW(TranslateSql("SELECT 'open"), db::Error);
    EXPECT_THROW(TranslateSql("SELECT EXTRACT(WEEK FROM D) FROM T"), db::Error);
}

TEST(Dialect, QuotesLiteralsAndIdentifiers)
{
    EXPECT_EQ(db::QuoteLiteral("it's"), "'it''s'");
    EXPECT_EQ(db::QuoteIdent("AV/RENT_EMPLOYER"), "\"AV/RENT_EMPLOYER\"");
    EXPECT_EQ(db::QuoteIdent("a\"b"), "\"a\"\"b\"");
}
