#include "computation/mosque_fund.h"

#include <map>
#include <string>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "shell/signin_state.h"

namespace computation {

using core::Currency;

namespace {

Currency Cents(int64_t cents) { return Currency::FromCents(cents); }

// Half of c rounded to cents, halves away from zero, worked on the exact
// ten-thousandths (halving to four decimals first could round twice).
Currency HalfToCents(Currency c)
{
    const int64_t raw = c.raw();  // never negative here
    const int64_t cents = (raw + 100) / 200;  // raw / 200 ten-thousandths-per-cent, rounded half up
    return Cents(cents);
}

struct Threshold {
    Currency atLeast;
    Currency mosque;
};

// After February 2009 the fund took the first share by these steps; before, by the older ones.
const Threshold kFrom2009[] = {{Cents(1600), Cents(1075)}, {Cents(1250), Cents(800)},
                               {Cents(500), Cents(360)},   {Cents(350), Cents(225)}};
const Threshold kUpTo2009[] = {{Cents(1100), Cents(750)}, {Cents(850), Cents(500)}, {Cents(400), Cents(250)}};

constexpr int kMaxListedErrors = 10;

}  // namespace

MosqSplit SplitMosqAmount(std::string_view period, Currency amount)
{
    const Currency c = amount < Currency() ? -amount : amount;
    auto split = [&](const auto& table) -> MosqSplit {
        for (const Threshold& t : table)
            if (c >= t.atLeast) return {t.mosque, c - t.mosque};
        const Currency h = HalfToCents(c);
        return {c - h, h};
    };
    return period > std::string_view("200902") ? split(kFrom2009) : split(kUpTo2009);
}

std::vector<MosqMonth> ReadMosqMonths(db::Connection& conn, const shell::TSignInState& state)
{
    const std::string& year = state.BasisYear;

    // The month's MOSQ deductions of each employee, summed over its pay cycles.
    // An empty company code is stored as NULL, so the condition compares the
    // code as text with NULL read as empty.
    db::Query sums(conn);
    // Read on the index that holds the deduction code: only the MOSQ lines'
    // rows are fetched, not every line of the year.
    sums.SqlAdd("select p_dtrxaw.empcode, p_dtrxaw.period, sum(p_dtrxaw.amount) as amount from " +
                conn.FromUsingIndex("P_DTRXAW", "ALLW_DED_CODE", "p_dtrxaw") + ",P_HTRX");
    sums.SqlAdd("where p_dtrxaw.period >=:period1 and p_dtrxaw.period<=:period2 and p_dtrxaw.allw_ded_code='MOSQ' "
                "AND COALESCE(P_HTRX.COMPANY,'')=:COMPANY_CODE");
    sums.SqlAdd("AND P_HTRX.empcode=p_dtrxaw.empcode AND P_HTRX.PERIOD=p_dtrxaw.PERIOD AND P_HTRX.CYCLE=p_dtrxaw.CYCLE");
    sums.SqlAdd("group by p_dtrxaw.empcode, p_dtrxaw.period");
    sums.SqlAdd("order by p_dtrxaw.empcode, p_dtrxaw.period");
    sums.ParamByName("COMPANY_CODE").SetAsString(state.SubCompanyCode);
    sums.ParamByName("period1").SetAsString(year + "01");
    sums.ParamByName("period2").SetAsString(year + "12");
    sums.SetUniDirectional(true);

    // The months are read before the write lock: the payroll read is the
    // long part, and other users' saves go on meanwhile.
    std::vector<MosqMonth> months;
    for (sums.Open(); !sums.Eof(); sums.Next())
        months.push_back(MosqMonth{sums.Fields(0).AsString(), sums.Fields(1).AsString(), sums.Fields(2).AsCurrency()});
    sums.Close();
    return months;
}

MosqFundResult GenerateMosqFund(db::Connection& conn, const shell::TSignInState& state)
{
    return WriteMosqFund(conn, state, ReadMosqMonths(conn, state));
}

namespace {

// The year's sums of each employee, in the months' order.
struct Sums {
    std::string emp;
    Currency code1, code2, total;
};
std::vector<Sums> SumsPerEmployee(const std::vector<MosqMonth>& months)
{
    std::vector<Sums> perEmployee;
    for (const MosqMonth& m : months) {
        if (perEmployee.empty() || perEmployee.back().emp != m.empNo)
            perEmployee.push_back(Sums{m.empNo, {}, {}, {}});
        Sums& e = perEmployee.back();
        const Currency amount = m.amount;
        const MosqSplit split = SplitMosqAmount(m.period, amount);
        e.total += amount < Currency() ? -amount : amount;
        e.code1 += split.mosque;
        e.code2 += split.mendaki;
    }
    return perEmployee;
}

// The year's rows corrected by hand, which a regeneration leaves as they are.
struct Kept {
    Currency code1, code2, total;
};
std::map<std::string, Kept> KeptRows(db::Connection& conn, const std::string& year)
{
    std::map<std::string, Kept> kept;
    db::Query q(conn);
    q.SetSql("SELECT EMP_NO, CODE1_AMT, CODE2_AMT, TOTAL_AMT FROM CONTR_FUND "
             "WHERE YEAR = :YEAR AND CATEGORY = :CATEGORY AND ADJUST = 'T'");
    q.ParamByName("YEAR").SetAsString(year);
    q.ParamByName("CATEGORY").SetAsString(kMosqCategory);
    q.SetUniDirectional(true);
    for (q.Open(); !q.Eof(); q.Next())
        kept[q.Fields(0).AsString()] = {q.Fields(1).AsCurrency(), q.Fields(2).AsCurrency(), q.Fields(3).AsCurrency()};
    return kept;
}

// The rebuilt rows are sound, so they stay; the user corrects the marked
// rows that are not in the form.
void ThrowForInvalid(const std::vector<std::string>& invalid)
{
    if (invalid.empty()) return;
    std::string msg;
    for (size_t i = 0; i < invalid.size() && i < kMaxListedErrors; ++i)
        msg += (i ? "\n" : "") + ("Employee# " + invalid[i] + " Invalid MOSQ amount found!");
    if (invalid.size() > kMaxListedErrors)
        msg += "\n... and " + std::to_string(invalid.size() - kMaxListedErrors) + " more employees";
    throw MosqFundError(msg, invalid.front());
}

}  // namespace

MosqFundResult WriteMosqFund(db::Connection& conn, const shell::TSignInState& state,
                             const std::vector<MosqMonth>& months)
{
    const std::string& year = state.BasisYear;
    MosqFundResult result;
    const std::vector<Sums> perEmployee = SumsPerEmployee(months);

    // One level of transaction (nested in one the caller holds); the rows it
    // changes are read under the write lock.
    std::vector<std::string> invalid;
    db::Transact(conn, [&] {
        invalid.clear();
        result = MosqFundResult{};
        const std::map<std::string, Kept> kept = KeptRows(conn, year);
        {
            db::Query del(conn);
            del.SetSql("DELETE FROM CONTR_FUND WHERE YEAR = :YEAR AND CATEGORY = :CATEGORY "
                       "AND (ADJUST IS NULL OR ADJUST <> 'T')");
            del.ParamByName("YEAR").SetAsString(year);
            del.ParamByName("CATEGORY").SetAsString(kMosqCategory);
            del.ExecSQL();
        }

        // Many rows to a statement (COPY on the server), not one round trip an employee.
        db::BulkInsert ins(conn, "CONTR_FUND", {"YEAR", "EMP_NO", "CATEGORY", "CODE1_AMT", "CODE2_AMT", "TOTAL_AMT"});
        for (const Sums& e : perEmployee) {
            if (e.emp.empty()) continue;
            if (auto k = kept.find(e.emp); k != kept.end()) {
                ++result.rowsKept;
                if (k->second.code1 + k->second.code2 != k->second.total) invalid.push_back(e.emp);
            } else {
                ins.Text(year).Text(e.emp).Text(kMosqCategory).Money(e.code1).Money(e.code2).Money(e.total).Row();
                ++result.rowsWritten;
            }
        }
        ins.Finish();
    });
    ThrowForInvalid(invalid);
    return result;
}

std::map<std::string, MosqSplit> MosqFundAsRegenerated(db::Connection& conn, const shell::TSignInState& state,
                                                       const std::vector<MosqMonth>& months)
{
    const std::map<std::string, Kept> kept = KeptRows(conn, state.BasisYear);
    std::map<std::string, MosqSplit> out;
    for (const auto& [emp, k] : kept) out[emp] = {k.code1, k.code2};
    std::vector<std::string> invalid;
    for (const Sums& e : SumsPerEmployee(months)) {
        if (e.emp.empty()) continue;
        if (auto k = kept.find(e.emp); k != kept.end()) {
            if (k->second.code1 + k->second.code2 != k->second.total) invalid.push_back(e.emp);
        } else {
            out[e.emp] = {e.code1, e.code2};
        }
    }
    ThrowForInvalid(invalid);
    return out;
}

}  // namespace computation
