// Year-end rows of the demo company that only the IR8S, Appendix 8A and
// Appendix 8B files read, on top of what the payroll writer leaves:
//   - a permanent resident whose CPF was corrected in the IR8S editor (its
//     month rows, taken from his year-to-date records) and who had two CPF
//     refunds in the year;
//   - an employment pass holder in a furnished serviced apartment, with
//     benefit lines whose units fill the Appendix 8A's unit places;
//   - share options in several group ranges, each on a whole page with the
//     gains the entry form computes: an ESOW plan in group 2, an EESOP plan
//     in group 6, CSOP and ERIS plans in groups 7 and 16, and a page in group
//     11 whose rows acquired no shares (that range writes no file).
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
#include "shell/share_gains.h"
#include "shell/share_options.h"
#include "shell/signin_state.h"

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
    const char* remark;  // for the page's remarks row; empty: none
};

// Each option on a whole page as the entry form makes it (thirteen rows, the
// company's registration number on each), in the first free row of its
// section, with the gains the entry form computes when the row is saved.
void Options(db::Connection& c, const std::string& empNo, const std::vector<Option>& rows)
{
    if (empNo.empty()) return;
    shell::TSignInState year;
    const shell::ShareCompany company = shell::ShareRowCompany(c, year, /*populate=*/true);
    for (const Option& o : rows) {
        shell::NewSharePage(c, year, empNo, o.group, company);
        const shell::ShareFigures f{*Currency::Parse(o.price), *Currency::Parse(o.atGrant),
                                    *Currency::Parse(o.atExercise), o.shares};
        const shell::ShareGains g = *shell::SectionGains(o.type, f, shell::GainRule::Entry);
        const std::string type = o.type;
        const char* gainColumn = type == "B_EESOP" ? "EESOP" : type == "C_CSOP" ? "CSOP" : type == "D_ERIS" ? "ERIS" : nullptr;
        const std::optional<Currency> gain = g.eesop ? g.eesop : g.csop ? g.csop : g.eris;
        const std::string where = " WHERE INC_NO = (SELECT MIN(INC_NO) FROM APPD8B WHERE EMP_NO = :E AND YEAR = '2013' "
                                  "AND GRPID = :G AND TYPE = :T AND DATE_SOG IS NULL)";
        c.Execute(std::string("UPDATE APPD8B SET SHARE_TYPE = :ST, DATE_SOG = :DS, DATE_ESO = :DE, PRICE_SO = :P, "
                              "MKT_VAL_SOG = :SG, MKT_VAL_ESO = :SE, NUM_SHARE_ACQ = :N, GROSS_NQTE = :NQ, GROSS_SOG = :SOG") +
                      (gainColumn ? std::string(", ") + gainColumn + " = :GAIN" : std::string()) + where,
                  {{"ST", Txt(o.shareType)}, {"DS", o.granted}, {"DE", o.exercised}, {"P", Value::Money(f.price)},
                   {"SG", Value::Money(f.atGrant)}, {"SE", Value::Money(f.atExercise)}, {"N", Value::Real(o.shares)},
                   {"NQ", Value::Money(g.grossNotQualifying)}, {"SOG", Value::Money(g.grossGain)},
                   {"GAIN", gain ? Value::Money(*gain) : Value::Null()}, {"E", Txt(empNo)}, {"G", Value::Int(o.group)},
                   {"T", Txt(o.type)}});
        if (*o.remark)
            c.Execute("UPDATE APPD8B SET REMARK1 = :R WHERE EMP_NO = :E AND YEAR = '2013' AND GRPID = :G AND TYPE = 'REM'",
                      {{"R", Txt(o.remark)}, {"E", Txt(empNo)}, {"G", Value::Int(o.group)}});
    }
}

void ShareOptions(db::Connection& c)
{
    // Earlier runs of this writer, or rows already past group 1, mean the ranges are set.
    if (CountOf(c, "SELECT COUNT(*) FROM APPD8B WHERE GRPID > 1", {}) > 0) return;
    const Value none = Value::Null();
    auto byOccupation = [&c](const char* occupation) {
        return FirstOf(c, "SELECT EMP_NO FROM EMPLOYEE WHERE OCCUPATION_CODE = " + db::QuoteLiteral(occupation) +
                              kStaying + " ORDER BY EMP_NO");
    };
    // The finance manager: an ESOW plan, current whatever its grant date; 0.67 x 5,000.
    Options(c, byOccupation("FM"),
            {{2, "A_ESOP", "ESOW", On(2011, 4, 1), On(2013, 9, 2), "0.95", "0.95", "1.62", 5000, "ESOW vested 2 Sep 2013"}});
    // The HR manager: an EESOP plan, 0.83 x 8,000 of it qualifying, 0.05 x 8,000 not.
    Options(c, byOccupation("HRM"),
            {{6, "B_EESOP", "ESOP", On(2010, 3, 1), On(2013, 3, 28), "1.10", "1.15", "1.98", 8000, ""}});
    // The sales manager: a CSOP plan and an ERIS plan of a start-up he advises.
    Options(c, byOccupation("SLM"),
            {{7, "C_CSOP", "ESOP", On(2009, 7, 15), On(2013, 11, 5), "2.40", "2.55", "3.10", 12000, ""},
             {16, "D_ERIS", "ESOP", On(2012, 2, 1), On(2013, 12, 2), "0.20", "0.20", "0.55", 30000, "Start-up scheme"}});
    // A page kept for the production manager, whose options lapsed: no shares acquired in 11-15.
    Options(c, byOccupation("PRDM"),
            {{11, "A_ESOP", "ESOP", On(2012, 5, 1), none, "1.00", "1.00", "0", 0, "Options lapsed"}});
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
