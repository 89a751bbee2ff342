/*
 * Checks TranslateSql, which rewrites SQL into the engine's dialect and returns the new text
 * together with the parameter names it found, and checks the two quoting helpers. An optional
 * callback says whether a table's column holds dates. Only literals compared with such a column
 * are rewritten from mm/dd/yyyy to ISO, and without the callback none are. Unterminated strings,
 * unknown EXTRACT parts, impossible dates against a date column and a TOP that is not a whole
 * number must throw db::Error.
 */
#include <gtest/gtest.h>

#include "platform/db/dialect.h"
#include "platform/db/error.h"

using db::TranslateSql;

namespace {
// HIRED_DATE and D are date columns of every table; the rest are not.
bool DateColumn(std::string_view, std::string_view col) { return col == "HIRED_DATE" || col == "D"; }
}  // namespace

// Each pair shows one rewrite. Brackets become double quotes and the .ADT suffix is dropped. TOP n
// moves to a trailing LIMIT n of its own SELECT, including inside a subquery, and a final ';' is
// removed. EXTRACT becomes a cast of strftime, SQL_CHAR becomes TEXT and parameter names are
// upper-cased. Text inside quotes or after -- is left as it is.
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
    // The input is printed with each mismatch, so a failing case can be told apart.
    for (auto& c : cases) EXPECT_EQ(TranslateSql(c.in, DateColumn).sql, c.out) << c.in;
}

TEST(Dialect, RewritesUsDatesOnlyWhereComparedWithADateColumn)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        // A text column keeps text that looks like a date.
        {"SELECT * FROM EMPLOYEE WHERE EMP_NAME = '01/31/2013'", "SELECT * FROM EMPLOYEE WHERE EMP_NAME = '01/31/2013'"},
        {"WHERE EMP_NAME BETWEEN '01/01/2013' AND '12/31/2013'", "WHERE EMP_NAME BETWEEN '01/01/2013' AND '12/31/2013'"},
        {"WHERE X = 1 AND '01/31/2013' = NAME", "WHERE X = 1 AND '01/31/2013' = NAME"},
        // Either side of the comparison, qualified or bracketed, NOT BETWEEN.
        {"WHERE '01/31/2013' <= E.HIRED_DATE", "WHERE '2013-01-31' <= E.HIRED_DATE"},
        {"WHERE [HIRED_DATE]<>'12/31/2013'", "WHERE \"HIRED_DATE\"<>'2013-12-31'"},
        {"WHERE D NOT BETWEEN '01/01/2013' AND '12/31/2013'", "WHERE D NOT BETWEEN '2013-01-01' AND '2013-12-31'"},
    };
    // Each case passes only if the literal's other side is a column DateColumn accepts, whichever
    // side that column is on.
    for (auto& c : cases) EXPECT_EQ(TranslateSql(c.in, DateColumn).sql, c.out) << c.in;
    // Without a catalogue to ask nothing is taken for a date.
    EXPECT_EQ(TranslateSql("WHERE HIRED_DATE = '01/31/2013'").sql, "WHERE HIRED_DATE = '01/31/2013'");
    // An impossible date against a date column is an error, not text.
    EXPECT_THROW(TranslateSql("WHERE HIRED_DATE = '02/30/2013'", DateColumn), db::Error);
    // Month 13 is impossible, so the range against a date column throws.
    EXPECT_THROW(TranslateSql("WHERE D BETWEEN '01/01/2013' AND '13/01/2013'", DateColumn), db::Error);
    // The same impossible date against a text column is left alone and raises nothing.
    EXPECT_NO_THROW(TranslateSql("WHERE EMP_NAME = '02/30/2013'", DateColumn));
}

TEST(Dialect, TopTakesAWholeNumberOrIsAnError)
{
    EXPECT_EQ(TranslateSql("SELECT TOP 0 A FROM T").sql, "SELECT A FROM T LIMIT 0");
    EXPECT_EQ(TranslateSql("SELECT TOP 9223372036854775807 A FROM T").sql, "SELECT A FROM T LIMIT 9223372036854775807");
    // These fail in turn: a value past the int64 maximum, a leading dot, an exponent and a
    // fraction. Each error must mention TOP.
    for (const char* bad : {"SELECT TOP 99999999999999999999 A FROM T", "SELECT TOP.5 A FROM T",
                            "SELECT TOP 1e5 A FROM T", "SELECT TOP 1.9 A FROM T"}) {
        try {
            TranslateSql(bad);
            ADD_FAILURE() << "accepted: " << bad;
        } catch (const db::Error& e) {
            EXPECT_NE(std::string(e.what()).find("TOP"), std::string::npos) << e.what();
        }
    }
}

TEST(Dialect, TheScannerAlwaysMovesOn)
{
    // '@' may start a name but not continue one; a lone one once looped for ever.
    EXPECT_EQ(TranslateSql("SELECT @ FROM T").sql, "SELECT @ FROM T");
    // Runs of '@' and ':' that form no name are copied through unchanged.
    EXPECT_EQ(TranslateSql("@@x:@y @").sql, "@@x:@y @");
    // ':@A' yields no parameter, because '@' cannot follow the colon as part of a name.
    EXPECT_TRUE(TranslateSql("SELECT :@A").paramNames.empty());
}

TEST(Dialect, CollectsParametersOncePerNameWithoutRegardToCase)
{
    // :Emp_No and :EMP_NO count once, and ':X' is inside quotes. That leaves two names,
    // upper-cased, in the order they first appear.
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
    // A literal containing a NUL byte cannot be quoted and throws.
    EXPECT_THROW(db::QuoteLiteral(std::string_view("a\0b", 3)), db::Error);
    EXPECT_EQ(db::QuoteIdent("AV/RENT_EMPLOYER"), "\"AV/RENT_EMPLOYER\"");
    // A double quote inside an identifier is doubled.
    EXPECT_EQ(db::QuoteIdent("a\"b"), "\"a\"\"b\"");
}
