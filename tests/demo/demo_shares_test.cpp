// The demo company's share options: whole pages as the entry form makes
// them, the company's registration number on every row, and gains worked by
// hand from the figures (difference per share times shares, cut to cents).
#include <gtest/gtest.h>

#include "../platform/test_db.h"
#include "platform/core/currency.h"
#include "platform/db/query.h"
#include "shell/data_root.h"
#include "tests/support/demo_company.h"

namespace {

TEST(DemoShares, WholePagesWithTheGainsTheRulesGive)
{
    db::Connection c;
    testing_db::Connect(c, shell::CompanyFolder(testing_demo::DemoRoot(), "DEMO"), false);
    auto count = [&](const std::string& sql) {
        db::Query q(c);
        q.SetSql(sql);
        q.Open();
        return q.Fields(0).AsInteger();
    };
    // Every page of the year has its thirteen rows, and names the company.
    EXPECT_EQ(count("SELECT COUNT(*) FROM (SELECT EMP_NO, GRPID FROM APPD8B WHERE YEAR = '2013' "
                    "GROUP BY EMP_NO, GRPID HAVING COUNT(*) <> 13) X"),
              0);
    EXPECT_GE(count("SELECT COUNT(DISTINCT GRPID) FROM APPD8B WHERE YEAR = '2013'"), 5);
    EXPECT_EQ(count("SELECT COUNT(*) FROM APPD8B A, PAYPARA1 P WHERE P.YEAR = '2013' AND A.YEAR = '2013' "
                    "AND (A.RCB_NO IS NULL OR A.RCB_NO <> P.CO_REG)"),
              0);

    // Each exercised plan: its section's gain, the part not qualifying, the gross gain.
    struct Case {
        const char* type;
        const char* gainColumn;
        const char *price, *atExercise;
        const char *gain, *notQualifying, *gross;
    } cases[] = {
        // ESOW: (1.62 - 0.95) x 5,000, all of it gross.
        {"A_ESOP", nullptr, "0.95", "1.62", nullptr, "3350.00", "3350.00"},
        // EESOP: (1.98 - 1.15) x 8,000 = 6,640 qualifying; (1.15 - 1.10) x 8,000 = 400 not.
        {"B_EESOP", "EESOP", "1.10", "1.98", "6640.00", "400.00", "7040.00"},
        // CSOP: (3.10 - 2.55) x 12,000 = 6,600; (2.55 - 2.40) x 12,000 = 1,800.
        {"C_CSOP", "CSOP", "2.40", "3.10", "6600.00", "1800.00", "8400.00"},
        // ERIS: (0.55 - 0.20) x 30,000 = 10,500; granted at the price, nothing else.
        {"D_ERIS", "ERIS", "0.20", "0.55", "10500.00", "0.00", "10500.00"},
    };
    auto money = [](db::Field& f) { return core::Currency::FromDouble(f.AsFloat()).toString2(); };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.type);
        db::Query q(c);
        q.SetSql(std::string("SELECT GROSS_NQTE, GROSS_SOG") + (k.gainColumn ? std::string(", ") + k.gainColumn : "") +
                 " FROM APPD8B WHERE YEAR = '2013' AND TYPE = :T AND DATE_ESO IS NOT NULL AND PRICE_SO = :P "
                 "AND MKT_VAL_ESO = :X");
        q.ParamByName("T").SetAsString(k.type);
        q.ParamByName("P").SetAsFloat(core::Currency::Parse(k.price)->toDouble());
        q.ParamByName("X").SetAsFloat(core::Currency::Parse(k.atExercise)->toDouble());
        q.Open();
        ASSERT_FALSE(q.Eof());
        EXPECT_EQ(money(q.Fields(0)), k.notQualifying);
        EXPECT_EQ(money(q.Fields(1)), k.gross);
        if (k.gainColumn) { EXPECT_EQ(money(q.Fields(2)), k.gain); }
    }
}

}  // namespace
