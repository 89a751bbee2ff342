// Year-end rows of the demo company that only the IR8S, Appendix 8A and
// Appendix 8B files read, on top of what the payroll writer leaves:
//   - a permanent resident whose CPF was corrected in the IR8S editor (its
//     month rows, taken from his year-to-date records) and who had two CPF
//     refunds in the year;
//   - an employment pass holder in a furnished serviced apartment, with
//     benefit lines whose units fill the Appendix 8A's unit places;
//   - share options in several group ranges: an ESOW plan in group 2, an
//     EESOP plan in group 6, CSOP and ERIS plans in groups 7 and 16, and a
//     page in group 11 whose rows acquired no shares (that range writes no
//     file).
// Only the hand-made demo company gets them; employees are chosen by what
// they are, and one already carrying such rows is left alone.
#include <string>
#include <vector>

#include "demo/demo_extras.h"
#include "platform/core/currency.h"
#include "platform/core/date.h"
#include "platform/db/connection.h"
#include "platform/db/dialect.h"
#include "platform/db/query.h"

namespace demo {

namespace {

using core::Currency;
using core::Date;
using db::Value;
using Params = std::vector<std::pair<std::string, Value>>;

Value Txt(std::string_view s) { return Value::Text(s); }
Value Amount(const char* text) { return Value::Money(*Currency::Parse(text)); }
Value On(int y, int m, int d) { return Value::OfDate(Date::FromYmd(y, m, d)); }

// The first employee number the statement gives, or empty.
std::string FirstOf(db::Connection& c, const std::string& sql)
{
    db::Query q(c);
    q.SetSql(sql);
    q.Open();
    return q.Eof() ? std::string() : q.Fields(0).AsString();
}

int64_t CountOf(db::Connection& c, const std::string& sql, const Params& params)
{
    db::Query q(c);
    q.SetSql(sql);
    for (const auto& [name, v] : params) q.ParamByName(name).SetValue(v);
    q.Open();
    return q.Fields(0).AsInteger();
}

void InsertRow(db::Connection& c, const char* table, const Params& values)
{
    std::string cols, marks;
    Params params;
    int n = 0;
    for (const auto& [col, v] : values) {
        const std::string p = "P" + std::to_string(++n);
        cols += (cols.empty() ? "" : ", ") + db::QuoteIdent(col);
        marks += (marks.empty() ? ":" : ", :") + p;
        params.emplace_back(p, v);
    }
    c.Execute(std::string("INSERT INTO ") + table + " (" + cols + ") VALUES (" + marks + ")", params);
}

// Still employed at the end of 2013 and on the payroll before it.
const char* const kStaying =
    " AND (TERMINATION_DATE IS NULL OR TERMINATION_DATE > '2013-12-31') AND HIRED_DATE < '2013-01-01'";

void CorrectedPermanentResident(db::Connection& c)
{
    const std::string pr = FirstOf(c, std::string("SELECT EMP_NO FROM EMPLOYEE WHERE FUND_LEVY = 'PR_ER'") +
                                          kStaying + " ORDER BY EMP_NO");
    if (pr.empty()) return;
    const Params who{{"E", Txt(pr)}};
    if (CountOf(c, "SELECT COUNT(*) FROM IR8S WHERE EMPCODE = :E", who) > 0) return;

    // The editor starts from the CPF records of each month of the year ...
    c.Execute("INSERT INTO IR8S (EMPCODE, PERIOD, CPFOWWAGE, OWCPFEMPER, OWCPFEMPEE, CPFAWWAGE, AWCPFEMPER, "
              "AWCPFEMPEE, EMPLOYEECPF, EMPLOYERCPF) "
              "SELECT EMPCODE, PERIOD, SUM(CPFOWWAGE), SUM(OWCPFEMPER), SUM(OWCPFEMPEE), SUM(CPFAWWAGE), "
              "SUM(AWCPFEMPER), SUM(AWCPFEMPEE), SUM(EMPLOYEECPF), SUM(EMPLOYERCPF) FROM YTDEMPL "
              "WHERE EMPCODE = :E AND PERIOD >= '201301' AND PERIOD <= '201312' GROUP BY EMPCODE, PERIOD",
              who);
    // ... and the user corrected March, where an arrears payment was keyed as ordinary wages.
    c.Execute("UPDATE IR8S SET CPFOWWAGE = CPFOWWAGE - 350.50, CPFAWWAGE = CPFAWWAGE + 350.50 "
              "WHERE EMPCODE = :E AND PERIOD = '201303'",
              who);

    // Over-contributions on an additional wage, refunded in two parts.
    InsertRow(c, "IRREFUND",
              {{"EMPCODE", Txt(pr)}, {"YEAR1", Txt("2013")}, {"ADD_WAGES", Amount("3500.50")},
               {"ADD_FROM_DATE", On(2013, 1, 1)}, {"ADD_TO_DATE", On(2013, 12, 31)}, {"ADD_PAY_DATE", On(2013, 3, 28)},
               {"ER_REFUND", Amount("560.08")}, {"ER_INT", Amount("4.50")}, {"REFUND_ER_DATE", On(2013, 5, 15)},
               {"EE_REFUND", Amount("700.10")}, {"EE_INT", Amount("5.62")}, {"REFUND_EE_DATE", On(2013, 5, 15)}});
    InsertRow(c, "IRREFUND",
              {{"EMPCODE", Txt(pr)}, {"YEAR1", Txt("2013")}, {"ER_REFUND", Amount("12.50")},
               {"REFUND_ER_DATE", On(2013, 8, 20)}});
}

void FurnishedApartment(db::Connection& c)
{
    const std::string ep = FirstOf(c, std::string("SELECT EMP_NO FROM EMPLOYEE WHERE FUND_LEVY = 'EP'") + kStaying +
                                          " AND EMP_NO NOT IN (SELECT EMPCODE FROM IRDX8A WHERE YEAR = '2013')"
                                          " ORDER BY EMP_NO");
    if (ep.empty()) return;
    InsertRow(c, "IRDX8A",
              {{"EMPCODE", Txt(ep)}, {"YEAR", Txt("2013")}, {"REC_ID", Txt("O")}, {"RETRENCH_APPROVED", Txt("N")},
               {"OTHER_CONTRIBUTE", Txt("F")}, {"S45", Txt("N")}, {"RECORD_INDICATOR", Txt("F")},
               {"ID_TYPE", Txt("F")}, {"INCOME_TAX", Txt("N")}, {"NO_OF_EMP_SHARE", Value::Int(1)},
               {"ADDR1", Txt("1 Cuscaden Walk")}, {"ADDR2", Txt("#15-03 Cuscaden Serviced Residences")},
               {"ADDR3", Txt("Singapore")}, {"POSTAL", Txt("249693")}, {"OCCP_FROM", On(2013, 1, 1)},
               {"OCCP_TO", On(2013, 12, 31)}, {"NO_OF_DAY", Amount("365")}, {"AV/RENT_EMPLOYER", Amount("54000")},
               {"PUBLICUTILITIES", Amount("1860.45")}, {"TEL", Amount("540")}, {"SERVANT", Amount("4200")},
               {"PERSONSELF", Value::Int(1)}, {"DAYSELF", Value::Int(14)}, {"VALUESELF", Amount("2800")},
               {"COST_OF_HOME", Amount("3150.80")}, {"HOME_PASSAGE_SELF", Amount("1")}, {"QHQ_STATUS", Txt("N")},
               {"FREE_HOLIDAY1", Amount("1250.60")}});
    struct Line {
        const char* code;
        int units, rate;
    };
    // Central air-conditioning counts with the air purifiers in one place of the file.
    const Line lines[] = {{"A-1", 1, 50}, {"B-1", 1, 10}, {"B-2", 1, 10}, {"C-1", 1, 15}, {"C-2", 1, 15},
                          {"D-1", 2, 20}, {"D-3", 3, 10}, {"D-5", 1, 10}, {"E-1", 2, 10}, {"E-4", 1, 10},
                          {"F-1", 1, 10}, {"G-1", 1, 100}};
    for (const Line& l : lines)
        InsertRow(c, "IR8AREC",
                  {{"EMPCODE", Txt(ep)}, {"YEAR", Txt("2013")}, {"REC_ID", Txt("O")}, {"CODE", Txt(l.code)},
                   {"UNIT", Value::Money(Currency::FromWhole(l.units))}, {"DAY", Amount("365")},
                   {"TOTAL", Value::Money(Currency::FromWhole(int64_t(l.units) * l.rate * 12))}});
}

struct Option {
    int group;
    const char *type, *shareType;
    Value granted, exercised;
    const char *price, *atGrant, *atExercise;
    double shares;
    const char *exempt, *notExempt, *gains;
};

void Options(db::Connection& c, const std::string& empNo, const std::vector<Option>& rows)
{
    if (empNo.empty()) return;
    db::Query co(c);
    co.SetSql("SELECT COMPANY, CO_REG FROM PAYPARA1 WHERE YEAR = '2013'");
    co.Open();
    const std::string company = co.Eof() ? std::string() : co.Fields(0).AsString();
    const std::string reg = co.Eof() ? std::string() : co.Fields(1).AsString();
    for (const Option& o : rows) {
        const std::string type = o.type;
        Params v{{"EMP_NO", Txt(empNo)},       {"YEAR", Txt("2013")},         {"GRPID", Value::Int(o.group)},
                 {"TYPE", Txt(o.type)},        {"RCB_NO", Txt(reg)},          {"COMPY_NAME", Txt(company)},
                 {"SHARE_TYPE", Txt(o.shareType)}, {"DATE_SOG", o.granted},   {"DATE_ESO", o.exercised},
                 {"PRICE_SO", Amount(o.price)}, {"MKT_VAL_SOG", Amount(o.atGrant)},
                 {"MKT_VAL_ESO", Amount(o.atExercise)}, {"NUM_SHARE_ACQ", Value::Real(o.shares)},
                 {"GROSS_NQTE", Amount(o.notExempt)}, {"GROSS_SOG", Amount(o.gains)}};
        if (type == "B_EESOP") v.emplace_back("EESOP", Amount(o.exempt));
        if (type == "C_CSOP") v.emplace_back("CSOP", Amount(o.exempt));
        if (type == "D_ERIS") v.emplace_back("ERIS", Amount(o.exempt));
        InsertRow(c, "APPD8B", v);
    }
}

void ShareOptions(db::Connection& c)
{
    // Earlier runs of this writer, or rows already past group 1, mean the ranges are set.
    if (CountOf(c, "SELECT COUNT(*) FROM APPD8B WHERE GRPID > 1", {}) > 0) return;
    const Value none = Value::Null();
    auto byOccupation = [&c](const char* occupation) {
        return FirstOf(c, std::string("SELECT EMP_NO FROM EMPLOYEE WHERE OCCUPATION_CODE = '") + occupation + "'" +
                              kStaying + " ORDER BY EMP_NO");
    };
    // The finance manager: an ESOW plan, current whatever its grant date.
    Options(c, byOccupation("FM"),
            {{2, "A_ESOP", "ESOW", On(2011, 4, 1), On(2013, 9, 2), "0.95", "0.95", "1.62", 5000, "0", "3350", "3350"}});
    // The engineering manager: an EESOP plan with a part exempt.
    Options(c, byOccupation("ENGM"),
            {{6, "B_EESOP", "ESOP", On(2010, 3, 1), On(2013, 3, 28), "1.10", "1.15", "1.98", 8000, "2000", "4400",
              "6400"}});
    // The sales manager: a CSOP plan and an ERIS plan of a start-up he advises.
    Options(c, byOccupation("SLM"),
            {{7, "C_CSOP", "ESOP", On(2009, 7, 15), On(2013, 11, 5), "2.40", "2.55", "3.10", 12000, "1800", "6600",
              "8400"},
             {16, "D_ERIS", "ESOP", On(2012, 2, 1), On(2013, 12, 2), "0.20", "0.20", "0.55", 30000, "10500", "0",
              "10500"}});
    // A page kept for the production manager, whose options lapsed: no shares acquired in 11-15.
    const std::string lapsed = byOccupation("PRDM");
    Options(c, lapsed,
            {{11, "A_ESOP", "ESOP", On(2012, 5, 1), none, "1.00", "1.00", "0", 0, "0", "0", "0"},
             {11, "REM", "", none, none, "0", "0", "0", 0, "0", "0", "0"}});
}

void WriteSubmissionRows(db::Connection& c, const ExtraContext& ctx)
{
    if (ctx.generated) return;
    CorrectedPermanentResident(c);
    FurnishedApartment(c);
    ShareOptions(c);
}

}  // namespace

static RegisterExtra reg(80, "submission", &WriteSubmissionRows);

}  // namespace demo
