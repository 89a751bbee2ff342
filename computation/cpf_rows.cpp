#include "computation/cpf_rows.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <tuple>
#include <unordered_map>

#include "platform/core/text.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/row_stream.h"
#include "platform/db/value.h"
#include "shell/sql_helpers.h"

namespace computation::cpf {

namespace {

Currency Money(db::Dataset& ds, const char* column)
{
    db::Field* f = ds.FindField(column);
    return f ? f->AsCurrency() : Currency();
}

std::string Text(db::Dataset& ds, const char* column)
{
    db::Field* f = ds.FindField(column);
    return f ? f->AsString() : std::string();
}

char CycleOf(std::string_view s) { return s.empty() ? 0 : s[0]; }

// Percentages as the payroll keeps them, fractions as the engine works.
Currency Percent(Currency c) { return c.divRounded(100); }

std::string NextYearPeriod(const PeriodContext& c, const char* month) { return c.assessmentYear + month; }

// The tables the run writes, with the columns it changes.
struct TableSpec {
    const char* name;
    bool keyed;  // by employee, period and cycle; else by employee alone
    std::vector<const char*> money;
    const char* text;  // nullptr: none
};

const TableSpec& Spec(RowChange::Kind k)
{
    static const TableSpec kYtd{"YTDEMPL", true,
                                {"CPFOWWAGE", "CPFAWWAGE", "ACTUAL_AW_PAID", "EMPLOYEECPF", "EMPLOYERCPF", "OWCPFEMPEE",
                                 "OWCPFEMPER", "AWCPFEMPEE", "AWCPFEMPER", "NSPRATE", "NSPDAILY", "BONUSP", "BONUSPEE",
                                 "BONUSPER"},
                                nullptr};
    static const TableSpec kBonus{"EMPBONUS", true,
                                  {"BONUS", "EMPLOYEECPF", "EMPLOYERCPF", "AWCPFEMPEE", "AWCPFEMPER", "ACT_AWCPFEMPEE",
                                   "ACT_AWCPFEMPER"},
                                  "BONUSP"};
    static const TableSpec kHeader{"P_HTRX", true, {"CPF_WAGE"}, nullptr};
    static const TableSpec kMemo{"MEMO", false, {}, "MEMO"};
    switch (k) {
    case RowChange::Ytd: return kYtd;
    case RowChange::Bonus: return kBonus;
    case RowChange::Header: return kHeader;
    case RowChange::Memo: break;
    }
    return kMemo;
}

RowChange::Image ImageOf(const YtdRow& y, uint32_t nulls)
{
    return {std::vector<Currency>(y.v.begin(), y.v.end()), {}, nulls};
}
RowChange::Image ImageOf(const BonusRow& b, uint32_t nulls)
{
    return {{b.bonus, b.employeeCpf, b.employerCpf, b.awCpfEmpee, b.awCpfEmper, b.actAwCpfEmpee, b.actAwCpfEmper},
            b.bonusp,
            nulls};
}

// Rows of two key-ordered lists compared by key. A column the engine left at
// what it read stays NULL where it was NULL.
template <class Row>
void DiffRows(RowChange::Kind kind, const std::string& empNo, const std::vector<Row>& before,
              const std::vector<uint32_t>& beforeNulls, const std::vector<Row>& after, std::vector<RowChange>& out)
{
    auto key = [](const Row& r) { return std::make_pair(r.period, r.cycle); };
    std::map<std::pair<std::string, char>, RowChange::Image> old;
    for (size_t i = 0; i < before.size(); ++i)
        old.emplace(key(before[i]), ImageOf(before[i], i < beforeNulls.size() ? beforeNulls[i] : 0));
    for (const Row& r : after) {
        RowChange::Image image = ImageOf(r, 0);
        auto it = old.find(key(r));
        if (it != old.end()) {
            for (size_t c = 0; c < image.money.size(); ++c)
                if ((it->second.nulls >> c & 1u) && image.money[c].isZero()) image.nulls |= 1u << c;
            if (!(it->second == image)) out.push_back({kind, empNo, r.period, r.cycle, it->second, image});
            old.erase(it);
        } else {
            out.push_back({kind, empNo, r.period, r.cycle, std::nullopt, image});
        }
    }
    for (auto& [k, image] : old) out.push_back({kind, empNo, k.first, k.second, image, std::nullopt});
}

}  // namespace

// ---- Set-up -------------------------------------------------------------------------

std::vector<RateRow> ReadRateTable(db::Connection& c, const char* table)
{
    std::vector<RateRow> rows;
    if (!c.TableExists(table)) return rows;
    db::Query q(c);
    q.SetSql(std::string("SELECT * FROM \"") + table + "\" ORDER BY YEAR, CPF_CAT, CPF_AGE_TYPE");
    q.SetUniDirectional(true);
    for (q.Open(); !q.Eof(); q.Next()) {
        RateRow r;
        r.year = q.FieldByName("YEAR").AsInteger();
        r.cat = q.FieldByName("CPF_CAT").AsString();
        r.ageType = q.FieldByName("CPF_AGE_TYPE").AsString();
        r.ageFrom = Money(q, "AGE_FROM");
        r.ageTo = Money(q, "AGE_TO");
        for (size_t n = 0; n < 5; ++n) r.salaryTo[n] = Money(q, ("SALARY_TO" + std::to_string(n + 1)).c_str());
        for (size_t n = 0; n < 4; ++n) {
            const std::string b = "S" + std::to_string(n + 1) + "_";
            r.band[n] = {Money(q, (b + "ER%").c_str()),       Money(q, (b + "EE%").c_str()),
                         Money(q, (b + "ADD_ER").c_str()),    Money(q, (b + "ADD_EE").c_str()),
                         Money(q, (b + "MINUS_ER").c_str()), Money(q, (b + "MINUS_EE").c_str())};
        }
        r.s5Er = Money(q, "S5_ER_OW");
        r.s5Ee = Money(q, "S5_AW_EE");
        r.maxWageEr = Money(q, "S5_MAXWAGE_ER");
        r.maxWageEe = Money(q, "S5_MAXWAGE_EE");
        rows.push_back(std::move(r));
    }
    // The index orders text byte-wise, whatever the engine's collation.
    std::stable_sort(rows.begin(), rows.end(), [](const RateRow& a, const RateRow& b) {
        return std::tie(a.year, a.cat, a.ageType) < std::tie(b.year, b.cat, b.ageType);
    });
    return rows;
}

RunSetup ReadSetup(db::Connection& c, const PeriodContext& context)
{
    RunSetup out;
    YearSetup& s = out.setup;
    const std::string first = context.basisYear + "01", last = NextYearPeriod(context, "06");

    static constexpr const char* kRateTables[3] = {"CPF", "CPFNEW", "CPFNEW2"};
    for (size_t t = 0; t < 3; ++t) s.rateTables[t] = ReadRateTable(c, kRateTables[t]);

    db::Query q(c);
    shell::ApplyTablePassword(q);
    q.SetUniDirectional(true);
    auto run = [&](const std::string& sql, const std::vector<std::pair<const char*, std::string>>& params,
                   auto&& row) {
        q.Close();
        q.SetSql(sql);
        for (auto& [name, value] : params) q.ParamByName(name).SetAsString(value);
        for (q.Open(); !q.Eof(); q.Next()) row();
        q.Close();
    };
    run("SELECT YEAR, RESTDAY_FUND, DEDUCT_MID_CPF FROM PAYPARA1", {}, [&] {
        s.companyYears.try_emplace(q.Fields(0).AsString(), CompanyYear{q.Fields(1).AsString(), q.Fields(2).AsString()});
    });
    run("SELECT YEAR, ALLOW_CODE, IS_FUND FROM ALLOWNCE WHERE YEAR = :Y1 OR YEAR = :Y2",
        {{"Y1", context.basisYear}, {"Y2", context.assessmentYear}}, [&] {
            s.allowanceClass.try_emplace({q.Fields(0).AsString(), q.Fields(1).AsString()}, q.Fields(2).AsString());
        });
    run("SELECT YEAR, OTTYPE, IS_FUND FROM PPARA_OT ORDER BY YEAR, OTTYPE, OT_DESC", {}, [&] {
        const std::string year = q.Fields(0).AsString(), cls = q.Fields(2).AsString();
        s.overtimeClass.try_emplace({year, q.Fields(1).AsString()}, cls);
        s.firstOvertimeClass.try_emplace(year, cls);
    });
    run("SELECT YEAR, SHIFT_STATUS, IS_FUND FROM PPARA_SF ORDER BY YEAR, SHIFT_STATUS, SHIFT_DESC", {}, [&] {
        const std::string year = q.Fields(0).AsString(), cls = q.Fields(2).AsString();
        s.shiftClass.try_emplace({year, q.Fields(1).AsInteger()}, cls);
        s.firstShiftClass.try_emplace(year, cls);
    });
    run("SELECT PAY_GROUP, PERIOD, START_DATE, END_DATE, MID_DATE FROM PGRP_TRX WHERE PERIOD >= :P1 AND PERIOD <= :P2",
        {{"P1", first}, {"P2", last}}, [&] {
            s.payGroupPeriods.try_emplace({q.Fields(0).AsString(), q.Fields(1).AsString()},
                                          PayGroupPeriod{q.Fields(2).AsDate(), q.Fields(3).AsDate(), q.Fields(4).AsDate()});
        });
    run("SELECT PERIOD, CYCLE, FLAG FROM CYCLE WHERE PERIOD >= :P1 AND PERIOD <= :P2", {{"P1", first}, {"P2", last}},
        [&] { s.cycleFlags.try_emplace({q.Fields(0).AsString(), q.Fields(1).AsString()}, q.Fields(2).AsString()); });
    run("SELECT IS_CONVERTED, CONVERTPERIOD, PAID_1997_1998, BONUS_PERIOD, BONUS_PAID_1999 FROM IR8APARA WHERE YEAR = :Y",
        {{"Y", context.basisYear}}, [&] {
            if (s.hasYearParameters) return;
            s.hasYearParameters = true;
            s.yearParameters = {q.Fields(0).AsString(), q.Fields(1).AsString(), q.Fields(2).AsString(),
                                q.Fields(3).AsString(), q.Fields(4).AsString()};
        });
    out.bonusMonths = s.companyYears.count(context.assessmentYear) > 0 && s.hasYearParameters &&
                      s.yearParameters.bonusPaid1999 == "T";
    return out;
}

EmployeeInfo ReadEmployeeInfo(db::Dataset& row)
{
    EmployeeInfo e;
    e.empNo = row.FieldByName("EMP_NO").AsString();
    e.payGroup = Text(row, "PAY_GROUP");
    e.category = Text(row, "CATEGORY");
    e.fundLevy = Text(row, "FUND_LEVY");
    e.isSemiMth = Text(row, "IS_SEMI_MTH");
    e.dob = row.FieldByName("DOB").AsDate();
    e.prApproveDate = row.FieldByName("PR_APPROVE_DATE").AsDate();
    e.hiredDate = row.FieldByName("HIRED_DATE").AsDate();
    e.terminationDate = row.FieldByName("TERMINATION_DATE").AsDate();
    e.lastPaymentDate = row.FieldByName("LAST_PAYMENT_DATE").AsDate();
    e.erVoluntary = Percent(Money(row, "ER_VOLNTRY_FUND"));
    e.eeVoluntary = Percent(Money(row, "EE_VOLNTRY_FUND"));
    return e;
}

// ---- Reading an employee's rows --------------------------------------------------------

// A statement of the write with its parameters found once: the keys K1..K3
// (none where the statement has no such key) and the values V0...
struct EmployeeStore::WriteStatement {
    std::unique_ptr<db::Query> query;
    db::Param *k1 = nullptr, *k2 = nullptr, *k3 = nullptr;
    std::vector<db::Param*> values;
};

struct EmployeeStore::Statements {
    explicit Statements(db::Connection& c, bool versioned)
        : headers(c), ytd(c), bonus(c), voluntary(c), backdated(c), memo(c), aw(c), ot(c), sf(c), rd(c)
    {
        // Each row's version last, where the engine gives it.
        const std::string version = versioned ? ", CAST(xmin AS TEXT)" : "";
        for (db::Query* q : {&headers, &ytd, &bonus, &voluntary, &backdated, &memo, &aw, &ot, &sf, &rd}) {
            shell::ApplyTablePassword(*q);
            q->SetUniDirectional(true);
        }
        std::string ytdCols, bonusCols;
        for (const char* col : Spec(RowChange::Ytd).money) ytdCols += std::string(", ") + col;
        for (const char* col : Spec(RowChange::Bonus).money) bonusCols += std::string(", ") + col;
        // Each over the batch's range of numbers at once, in number order: a
        // statement per employee would wait on the database server once for
        // each of them.
        headers.SetSql("SELECT EMPCODE, PERIOD, CYCLE, BASIC, TOTAL_NPL, OTAMT, SHIFTAMT, RESTAMT, CPF_WAGE, CPFEMPEE, "
                       "CPFEMPER, TOTAL_CPF" + version + " FROM P_HTRX WHERE EMPCODE >= :A AND EMPCODE <= :B AND PERIOD >= :P1 AND "
                       "PERIOD <= :P2 ORDER BY EMPCODE, PERIOD, CYCLE");
        ytd.SetSql("SELECT EMPCODE, PERIOD, CYCLE" + ytdCols + version +
                   " FROM YTDEMPL WHERE EMPCODE >= :A AND EMPCODE <= :B AND PERIOD >= :P1 AND PERIOD <= :P2 "
                   "ORDER BY EMPCODE, PERIOD, CYCLE");
        bonus.SetSql("SELECT EMPCODE, PERIOD, CYCLE" + bonusCols +
                     ", BONUSP" + version + " FROM EMPBONUS WHERE EMPCODE >= :A AND EMPCODE <= :B AND PERIOD >= :P1 AND "
                     "PERIOD <= :P2 ORDER BY EMPCODE, PERIOD, CYCLE");
        voluntary.SetSql("SELECT EMP_NO, PERIOD, EE_VOL, ER_VOL FROM EMPVOL WHERE EMP_NO >= :A AND EMP_NO <= :B AND "
                         "PERIOD >= :P1 AND PERIOD <= :P2 ORDER BY EMP_NO, PERIOD");
        backdated.SetSql("SELECT EMPCODE, PPERIOD, SUM(CPFWAGE), SUM(CPFEE), SUM(CPFER) FROM CPFTRX WHERE "
                         "EMPCODE >= :A AND EMPCODE <= :B AND PPERIOD >= :P1 AND PPERIOD <= :P2 AND PERIOD < PPERIOD "
                         "GROUP BY EMPCODE, PPERIOD");
        memo.SetSql("SELECT EMPCODE, MEMO FROM MEMO WHERE EMPCODE >= :A AND EMPCODE <= :B");
        // The pay items of the batch's paid periods and cycles. The tables are
        // kept in period, cycle and number order: on the file a statement per
        // period and cycle; on the database server one for all of them (a
        // statement costs the server and the program a round trip, binding and
        // an executor of its own), their periods and cycles bound as two arrays
        // (P, C), each pair's rows still read over the index as its own range
        // (the subquery kept apart by OFFSET 0): otherwise the server may
        // read the whole table to match the pairs.
        auto items = [versioned](db::Query& q, const char* columns, const char* table) {
            const std::string select = std::string("SELECT EMPCODE, PERIOD, CYCLE, ") + columns + " FROM " + table;
            const char* range = "EMPCODE >= :A AND EMPCODE <= :B";
            if (versioned)
                q.SetSql("SELECT d.* FROM unnest(CAST(:P AS TEXT ARRAY), CAST(:C AS TEXT ARRAY)) AS k(p, c) CROSS JOIN "
                         "LATERAL (" + select + " WHERE PERIOD = k.p AND CYCLE = k.c AND " + range + " OFFSET 0) AS d");
            else
                q.SetSql(select + " WHERE PERIOD = :P AND CYCLE = :C AND " + range);
        };
        items(aw, "ALLW_DED_CODE, AMOUNT", "P_DTRXAW");
        items(ot, "OTTYPE, OTAMT", "P_DTRXOT");
        items(sf, "SHIFT_STATUS, SHIFTAMT", "P_DTRXSF");
        items(rd, "AMOUNT", "P_DTRXRD");
    }
    db::Query headers, ytd, bonus, voluntary, backdated, memo, aw, ot, sf, rd;
    // Writes, made as first needed: by kind, operation and whether the cycle is empty.
    std::map<std::tuple<int, char, bool>, WriteStatement> writes;
    // The server's held updates, by kind and the columns they set.
    std::map<std::pair<int, uint32_t>, WriteStatement> arrayWrites;
};

EmployeeStore::EmployeeStore(db::Connection& c, const PeriodContext& context, bool bonusMonths)
    : conn_(c), first_(context.basisYear + "01"),
      lastWalked_(bonusMonths ? NextYearPeriod(context, "06") : context.basisYear + "12"),
      lastRead_(bonusMonths ? NextYearPeriod(context, "12") : context.basisYear + "12"), versioned_(c.IsServer()),
      st_(std::make_unique<Statements>(c, versioned_))
{
}

EmployeeStore::~EmployeeStore() = default;

namespace {

// A row's version as the server gives it: a transaction id, as text.
void AddVersion(std::vector<uint32_t>& versions, std::string_view text)
{
    uint32_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size())
        throw std::runtime_error("A row version the server gave is no number: " + std::string(text));
    versions.push_back(v);
}

// An array's text as the database server reads it: texts quoted (a quote or
// backslash in them escaped), amounts as their exact decimals, NULL bare.
class ArrayText {
public:
    ArrayText() { s_ = "{"; }
    void Null() { Next() += "NULL"; }
    void Text(std::string_view v)
    {
        Next() += '"';
        for (char c : v) {
            if (c == '"' || c == '\\') s_ += '\\';
            s_ += c;
        }
        s_ += '"';
    }
    void Money(Currency v) { Next() += v.toPlainString(); }
    const std::string& Done()
    {
        s_ += '}';
        return s_;
    }

private:
    std::string& Next()
    {
        if (s_.size() > 1) s_ += ',';
        return s_;
    }
    std::string s_;
};

}  // namespace

std::vector<EmployeeStore::Loaded> EmployeeStore::Read(const std::vector<const EmployeeInfo*>& batch)
{
    std::vector<Loaded> out(batch.size());
    if (batch.empty()) return out;
    std::unordered_map<std::string_view, size_t> index;
    for (size_t i = 0; i < batch.size(); ++i) index.emplace(batch[i]->empNo, i);

    const std::string& lo = batch.front()->empNo;
    const std::string& hi = batch.back()->empNo;
    auto open = [&](db::Query& q, const std::string& last) {
        q.Close();
        q.ParamByName("A").SetAsString(lo);
        q.ParamByName("B").SetAsString(hi);
        q.ParamByName("P1").SetAsString(first_);
        q.ParamByName("P2").SetAsString(last);
        q.Open();
    };
    // The batch's employee of a row's number (the rows come in number order,
    // so mostly the one before); nullptr for a number the batch leaves out.
    auto of = [&, last = std::string(), at = static_cast<Loaded*>(nullptr)](std::string_view emp) mutable -> Loaded* {
        if (emp == last) return at;
        last.assign(emp);
        const auto it = index.find(emp);
        at = it == index.end() ? nullptr : &out[it->second];
        return at;
    };
    std::set<std::pair<std::string, std::string>> cycles;  // (period, cycle) with pay in the batch
    db::Query& h = st_->headers;
    for (open(h, lastWalked_); !h.Eof(); h.Next()) {
        Loaded* e = of(h.Fields(0).AsText());
        if (!e) continue;
        PayHeader p;
        p.period = h.Fields(1).AsString();
        p.cycle = CycleOf(h.Fields(2).AsText());
        p.basic = h.Fields(3).AsCurrency();
        p.totalNpl = h.Fields(4).AsCurrency();
        p.otAmt = h.Fields(5).AsCurrency();
        p.shiftAmt = h.Fields(6).AsCurrency();
        p.restAmt = h.Fields(7).AsCurrency();
        p.cpfWage = h.Fields(8).AsCurrency();
        p.cpfEmpee = h.Fields(9).AsCurrency();
        p.cpfEmper = h.Fields(10).AsCurrency();
        p.totalCpf = h.Fields(11).AsCurrency();
        if (p.cycle) cycles.emplace(p.period, std::string(1, p.cycle));
        e->rows.headers.push_back(std::move(p));
        e->headerNulls.push_back(h.Fields(8).IsNull() ? 1u : 0u);
        if (versioned_) AddVersion(e->versions[RowChange::Header], h.Fields(12).AsText());
    }
    h.Close();
    db::Query& y = st_->ytd;
    for (open(y, lastRead_); !y.Eof(); y.Next()) {
        Loaded* e = of(y.Fields(0).AsText());
        if (!e) continue;
        YtdRow r;
        r.period = y.Fields(1).AsString();
        r.cycle = CycleOf(y.Fields(2).AsText());
        uint32_t nulls = 0;
        for (int c = 0; c < kYtdColumns; ++c) {
            r.v[static_cast<size_t>(c)] = y.Fields(3 + c).AsCurrency();
            if (y.Fields(3 + c).IsNull()) nulls |= 1u << c;
        }
        e->rows.ytd.push_back(std::move(r));
        e->ytdNulls.push_back(nulls);
        if (versioned_) AddVersion(e->versions[RowChange::Ytd], y.Fields(3 + kYtdColumns).AsText());
    }
    y.Close();
    db::Query& b = st_->bonus;
    for (open(b, lastWalked_); !b.Eof(); b.Next()) {
        Loaded* e = of(b.Fields(0).AsText());
        if (!e) continue;
        BonusRow r;
        r.period = b.Fields(1).AsString();
        r.cycle = CycleOf(b.Fields(2).AsText());
        r.bonus = b.Fields(3).AsCurrency();
        r.employeeCpf = b.Fields(4).AsCurrency();
        r.employerCpf = b.Fields(5).AsCurrency();
        r.awCpfEmpee = b.Fields(6).AsCurrency();
        r.awCpfEmper = b.Fields(7).AsCurrency();
        r.actAwCpfEmpee = b.Fields(8).AsCurrency();
        r.actAwCpfEmper = b.Fields(9).AsCurrency();
        r.bonusp = b.Fields(10).AsString();
        uint32_t nulls = 0;
        for (int c = 0; c < 7; ++c)
            if (b.Fields(3 + c).IsNull()) nulls |= 1u << c;
        e->rows.bonus.push_back(std::move(r));
        e->bonusNulls.push_back(nulls);
        if (versioned_) AddVersion(e->versions[RowChange::Bonus], b.Fields(11).AsText());
    }
    b.Close();
    for (Loaded& e : out)
        for (std::vector<uint32_t>& v : e.versions) std::sort(v.begin(), v.end());
    db::Query& v = st_->voluntary;
    for (open(v, lastWalked_); !v.Eof(); v.Next())
        if (Loaded* e = of(v.Fields(0).AsText()))
            e->rows.voluntary.try_emplace(v.Fields(1).AsString(), VoluntaryRates{Percent(v.Fields(2).AsCurrency()),
                                                                                 Percent(v.Fields(3).AsCurrency())});
    v.Close();
    db::Query& d = st_->backdated;
    for (open(d, lastWalked_); !d.Eof(); d.Next())
        if (Loaded* e = of(d.Fields(0).AsText()))
            e->rows.backdated[d.Fields(1).AsString()] =
                BackdatedCpf{d.Fields(2).AsCurrency(), d.Fields(3).AsCurrency(), d.Fields(4).AsCurrency()};
    d.Close();

    auto headerOf = [&](std::string_view emp, std::string_view period, char cycle) -> PayHeader* {
        auto it = index.find(emp);
        if (it == index.end()) return nullptr;
        for (PayHeader& p : out[it->second].rows.headers)
            if (p.cycle == cycle && p.period == period) return &p;
        return nullptr;
    };
    // Pay items over the batch's range of numbers, of the periods and cycles
    // with pay in it.
    auto items = [&](const std::string& period, const std::string& cycle) {
        for (db::Query* q : {&st_->aw, &st_->ot, &st_->sf, &st_->rd}) {
            q->Close();
            q->ParamByName("P").SetAsString(period);
            q->ParamByName("C").SetAsString(cycle);
            q->ParamByName("A").SetAsString(lo);
            q->ParamByName("B").SetAsString(hi);
            for (q->Open(); !q->Eof(); q->Next()) {
                PayHeader* p = headerOf(q->Fields(0).AsText(), q->Fields(1).AsText(), CycleOf(q->Fields(2).AsText()));
                if (!p) continue;
                if (q == &st_->aw) p->allowances.push_back({q->Fields(3).AsString(), q->Fields(4).AsCurrency()});
                else if (q == &st_->ot) p->overtime.push_back({q->Fields(3).AsString(), q->Fields(4).AsCurrency()});
                else if (q == &st_->sf) p->shifts.push_back({q->Fields(3).AsInteger(), q->Fields(4).AsCurrency()});
                else p->restDays.push_back(q->Fields(3).AsCurrency());
            }
            q->Close();
        }
    };
    if (versioned_) {
        ArrayText periods, cycleTexts;
        for (const auto& [period, cycle] : cycles) {
            periods.Text(period);
            cycleTexts.Text(cycle);
        }
        if (!cycles.empty()) items(periods.Done(), cycleTexts.Done());
    } else {
        for (const auto& [period, cycle] : cycles) items(period, cycle);
    }
    db::Query& m = st_->memo;
    m.Close();
    m.ParamByName("A").SetAsString(lo);
    m.ParamByName("B").SetAsString(hi);
    for (m.Open(); !m.Eof(); m.Next())
        if (auto it = index.find(m.Fields(0).AsText()); it != index.end()) out[it->second].memo = m.Fields(1).AsString();
    m.Close();
    return out;
}

// ---- Writing the difference ---------------------------------------------------------

EmployeeChange EmployeeStore::Diff(const std::string& empNo, const Loaded& before, const EmployeeRows& after,
                                   const std::optional<std::string>& memo)
{
    EmployeeChange change;
    change.empNo = empNo;
    change.versions = before.versions;
    DiffRows(RowChange::Ytd, empNo, before.rows.ytd, before.ytdNulls, after.ytd, change.rows);
    DiffRows(RowChange::Bonus, empNo, before.rows.bonus, before.bonusNulls, after.bonus, change.rows);
    for (size_t i = 0; i < after.headers.size() && i < before.rows.headers.size(); ++i) {
        const PayHeader &a = after.headers[i], &b = before.rows.headers[i];
        if (a.cpfWage != b.cpfWage)
            change.rows.push_back({RowChange::Header, empNo, a.period, a.cycle,
                                   RowChange::Image{{b.cpfWage}, {}, i < before.headerNulls.size() ? before.headerNulls[i] : 0u},
                                   RowChange::Image{{a.cpfWage}, {}}});
    }
    if (before.memo != memo) {
        auto image = [](const std::optional<std::string>& m) {
            return m ? std::optional<RowChange::Image>(RowChange::Image{{}, *m}) : std::nullopt;
        };
        change.rows.push_back({RowChange::Memo, empNo, {}, 0, image(before.memo), image(memo)});
    }
    return change;
}

namespace {

enum Op : char { kSelect = 's', kUpdate = 'u', kInsert = 'i', kDelete = 'd' };

std::string WhereKey(const TableSpec& t, bool nullCycle)
{
    std::string w = " WHERE EMPCODE = :K1";
    if (t.keyed) w += nullCycle ? " AND PERIOD = :K2 AND CYCLE IS NULL" : " AND PERIOD = :K2 AND CYCLE = :K3";
    return w;
}

std::string SqlFor(const TableSpec& t, Op op, bool nullCycle)
{
    std::vector<std::string> cols(t.money.begin(), t.money.end());
    if (t.text) cols.emplace_back(t.text);
    std::string sql;
    switch (op) {
    case kSelect:
        for (const std::string& c : cols) sql += (sql.empty() ? "SELECT " : ", ") + c;
        return sql + " FROM " + t.name + WhereKey(t, nullCycle);
    case kUpdate:
        for (size_t i = 0; i < cols.size(); ++i) sql += (i ? ", " : "") + cols[i] + " = :V" + std::to_string(i);
        return std::string("UPDATE ") + t.name + " SET " + sql + WhereKey(t, nullCycle);
    case kInsert: {
        std::string names = "EMPCODE", values = ":K1";
        if (t.keyed) {
            names += ", PERIOD, CYCLE";
            values += nullCycle ? ", :K2, NULL" : ", :K2, :K3";
        }
        for (size_t i = 0; i < cols.size(); ++i) {
            names += ", " + cols[i];
            values += ", :V" + std::to_string(i);
        }
        return std::string("INSERT INTO ") + t.name + " (" + names + ") VALUES (" + values + ")";
    }
    case kDelete: return std::string("DELETE FROM ") + t.name + WhereKey(t, nullCycle);
    }
    return sql;
}

}  // namespace

void EmployeeStore::BindKey(WriteStatement& w, const RowChange& r)
{
    w.k1->SetAsString(r.empNo);
    if (w.k2) w.k2->SetAsString(r.period);
    if (w.k3) w.k3->SetAsString(std::string_view(&r.cycle, 1));
}

EmployeeStore::WriteStatement& EmployeeStore::Statement(const RowChange& r, char op)
{
    WriteStatement& w = st_->writes[{static_cast<int>(r.kind), op, r.cycle == 0}];
    if (!w.query) {
        const TableSpec& t = Spec(r.kind);
        w.query = std::make_unique<db::Query>(conn_);
        shell::ApplyTablePassword(*w.query);
        if (op == kSelect) w.query->SetUniDirectional(true);
        w.query->SetSql(SqlFor(t, static_cast<Op>(op), r.cycle == 0));
        w.k1 = w.query->FindParam("K1");
        w.k2 = w.query->FindParam("K2");
        w.k3 = w.query->FindParam("K3");
        for (size_t i = 0; i < t.money.size() + (t.text ? 1 : 0); ++i)
            if (db::Param* p = w.query->FindParam("V" + std::to_string(i))) w.values.push_back(p);
    }
    return w;
}

void EmployeeStore::Write(const RowChange& r, const std::optional<RowChange::Image>& image)
{
    const TableSpec& t = Spec(r.kind);
    if (!image) {
        WriteStatement& w = Statement(r, kDelete);
        BindKey(w, r);
        w.query->ExecSQL();
        return;
    }
    // Update the row where it stands; a row that is not there is added.
    for (Op op : {kUpdate, kInsert}) {
        WriteStatement& w = Statement(r, op);
        BindKey(w, r);
        for (size_t i = 0; i < t.money.size(); ++i) {
            db::Param& p = *w.values[i];
            if (image->nulls >> i & 1u) p.Clear();
            else p.SetAsCurrency(image->money[i]);
        }
        if (t.text) {
            db::Param& p = *w.values[t.money.size()];
            if (image->text.empty()) p.Clear();
            else p.SetAsString(image->text);
        }
        if (w.query->ExecSQL() > 0 || op == kInsert) return;
    }
}

std::optional<RowChange::Image> EmployeeStore::Current(const RowChange& r)
{
    const TableSpec& t = Spec(r.kind);
    WriteStatement& w = Statement(r, kSelect);
    db::Query& q = *w.query;
    q.Close();
    BindKey(w, r);
    q.Open();
    std::optional<RowChange::Image> image;
    if (!q.Eof()) {
        image = RowChange::Image{};
        for (size_t i = 0; i < t.money.size(); ++i) {
            db::Field& f = q.Fields(static_cast<int>(i));
            image->money.push_back(f.AsCurrency());
            if (f.IsNull()) image->nulls |= 1u << i;
        }
        if (t.text) image->text = q.Fields(static_cast<int>(t.money.size())).AsString();
    }
    q.Close();
    return image;
}

bool EmployeeStore::Stands(const EmployeeChange& change)
{
    for (const RowChange& r : change.rows)
        if (!(Current(r) == r.before)) return false;
    return true;
}

namespace {

// A row's key as one text: each part preceded by its length, so that no two
// different keys read alike.
void KeyText(std::string& out, std::string_view empNo, std::string_view period, std::string_view cycle)
{
    out.clear();
    for (std::string_view part : {empNo, period, cycle}) {
        const uint32_t n = static_cast<uint32_t>(part.size());
        out.append(reinterpret_cast<const char*>(&n), sizeof n);
        out.append(part);
    }
}

}  // namespace

std::vector<bool> EmployeeStore::StandsAll(const std::vector<const EmployeeChange*>& changes)
{
    std::vector<bool> stands(changes.size(), true);
    if (changes.empty()) return stands;
    std::string lo = changes.front()->empNo, hi = lo;
    for (const EmployeeChange* c : changes) {
        lo = std::min(lo, c->empNo);
        hi = std::max(hi, c->empNo);
    }
    // What the range holds now under each key the changes replace or add: a
    // row read over the range whose key no change names is passed over unread.
    struct Now {
        std::optional<RowChange::Image> image;
        int found = 0;
    };
    std::string key;
    auto keyOf = [&key](const RowChange& r, bool keyed) -> const std::string& {
        const char cycle[1] = {r.cycle};
        KeyText(key, r.empNo, keyed ? std::string_view(r.period) : std::string_view(),
                keyed && r.cycle ? std::string_view(cycle, 1) : std::string_view());
        return key;
    };
    for (RowChange::Kind kind : {RowChange::Ytd, RowChange::Bonus, RowChange::Header, RowChange::Memo}) {
        if (versioned_ && kind != RowChange::Memo) {
            StandByVersions(kind, changes, lo, hi, stands);
            continue;
        }
        const TableSpec& t = Spec(kind);
        core::TextMap<Now> now;
        for (const EmployeeChange* c : changes)
            for (const RowChange& r : c->rows)
                if (r.kind == kind) now.try_emplace(keyOf(r, t.keyed));
        if (now.empty()) continue;
        std::string sql = t.keyed ? "SELECT EMPCODE, PERIOD, CYCLE" : "SELECT EMPCODE";
        for (const char* c : t.money) sql += std::string(", ") + c;
        if (t.text) sql += std::string(", ") + t.text;
        db::RowStream q(conn_);
        q.SetSql(sql + " FROM " + t.name + " WHERE EMPCODE >= :A AND EMPCODE <= :B");
        q.SetText("A", lo);
        q.SetText("B", hi);
        const int first = t.keyed ? 3 : 1;
        for (q.Open(); q.Next();) {
            KeyText(key, q.Text(0), t.keyed ? q.Text(1) : std::string_view(), t.keyed ? q.Text(2) : std::string_view());
            const auto it = now.find(std::string_view(key));
            // A key found twice is looked up on its own, as Stands would.
            if (it == now.end() || ++it->second.found > 1) continue;
            RowChange::Image& image = it->second.image.emplace();
            image.money.reserve(t.money.size());
            for (size_t i = 0; i < t.money.size(); ++i) {
                const int col = first + static_cast<int>(i);
                image.money.push_back(q.Money(col));
                if (q.IsNull(col)) image.nulls |= 1u << i;
            }
            if (t.text) image.text = q.Text(first + static_cast<int>(t.money.size()));
        }
        for (size_t i = 0; i < changes.size(); ++i)
            for (const RowChange& r : changes[i]->rows) {
                if (r.kind != kind || !stands[i]) continue;
                const Now& n = now.find(std::string_view(keyOf(r, t.keyed)))->second;
                if (n.found > 1 ? !(Current(r) == r.before) : !(n.image == r.before)) stands[i] = false;
            }
    }
    return stands;
}

void EmployeeStore::StandByVersions(RowChange::Kind kind, const std::vector<const EmployeeChange*>& changes,
                                    const std::string& lo, const std::string& hi, std::vector<bool>& stands)
{
    auto hasRows = [kind](const EmployeeChange& c) {
        return std::any_of(c.rows.begin(), c.rows.end(), [kind](const RowChange& r) { return r.kind == kind; });
    };
    if (std::none_of(changes.begin(), changes.end(), [&](const EmployeeChange* c) { return hasRows(*c); })) return;
    // The versions of each employee's rows now, over the periods they were
    // read: two short columns a row rather than its figures.
    const std::string& last = kind == RowChange::Ytd ? lastRead_ : lastWalked_;
    core::TextMap<std::vector<uint32_t>> now;
    db::RowStream q(conn_);
    q.SetSql(std::string("SELECT EMPCODE, CAST(xmin AS TEXT) FROM ") + Spec(kind).name +
             " WHERE EMPCODE >= :A AND EMPCODE <= :B AND PERIOD >= :P1 AND PERIOD <= :P2");
    q.SetText("A", lo);
    q.SetText("B", hi);
    q.SetText("P1", first_);
    q.SetText("P2", last);
    for (q.Open(); q.Next();) {
        auto it = now.find(q.Text(0));
        if (it == now.end()) it = now.emplace(q.Text(0), std::vector<uint32_t>()).first;
        AddVersion(it->second, q.Text(1));
    }
    const std::vector<uint32_t> none;
    for (size_t i = 0; i < changes.size(); ++i) {
        const EmployeeChange& c = *changes[i];
        if (!stands[i] || !hasRows(c)) continue;
        const auto it = now.find(std::string_view(c.empNo));
        if (it != now.end()) std::sort(it->second.begin(), it->second.end());
        if ((it == now.end() ? none : it->second) == c.versions[kind]) continue;
        // Written since he was read: the rows the change replaces are looked
        // at one by one, and stand if they hold what was read.
        for (const RowChange& r : c.rows)
            if (r.kind == kind && !(Current(r) == r.before)) {
                stands[i] = false;
                break;
            }
    }
}

namespace {

// Rows of one held update statement on the file; on the database server the
// rows held of a table go in one statement up to this many, which bounds the
// arrays' texts (about a megabyte).
constexpr size_t kHeldBatch = 64;
constexpr size_t kHeldOnServer = 4096;

// UPDATE ... FROM (VALUES ...) of `rows` rows of the table: each row's key
// (K<row>_1..3) and its values (V<row>_<i>), matched on the table's key.
std::string BatchUpdateSql(const TableSpec& t, size_t rows)
{
    std::vector<std::string> cols(t.money.begin(), t.money.end());
    if (t.text) cols.emplace_back(t.text);
    std::string sql = std::string("UPDATE ") + t.name + " SET ";
    for (size_t i = 0; i < cols.size(); ++i) sql += (i ? ", " : "") + cols[i] + " = v.column" + std::to_string(i + 4);
    sql += " FROM (VALUES ";
    for (size_t r = 0; r < rows; ++r) {
        const std::string n = std::to_string(r);
        sql += (r ? ", (:K" : "(:K") + n + "_1, :K" + n + "_2, :K" + n + "_3";
        for (size_t i = 0; i < cols.size(); ++i) sql += ", :V" + n + "_" + std::to_string(i);
        sql += ")";
    }
    return sql + ") AS v WHERE " + t.name + ".EMPCODE = v.column1 AND " + t.name + ".PERIOD = v.column2 AND " +
           t.name + ".CYCLE = v.column3";
}

// The same on the database server for any number of rows, setting only the
// columns of `columns` (a bit a column, the text last): the keys (K1..K3)
// and each column's values (V<i>) bound as one array each, a row an
// element. Each array is handed over by a subquery, so that the server
// plans for a few rows, each found over the key's index: seeing a
// thousand, it would rather read the whole table to match them, at every
// statement.
std::string ArrayUpdateSql(const TableSpec& t, uint32_t columns)
{
    std::string set, arrays = "(SELECT CAST(:K1 AS TEXT ARRAY)), (SELECT CAST(:K2 AS TEXT ARRAY)), "
                              "(SELECT CAST(:K3 AS TEXT ARRAY))",
                names = "k1, k2, k3";
    const size_t n = t.money.size() + (t.text ? 1 : 0);
    for (size_t i = 0; i < n; ++i) {
        if (!(columns >> i & 1u)) continue;
        const std::string v = "v" + std::to_string(i);
        set += std::string(set.empty() ? "" : ", ") + (i < t.money.size() ? t.money[i] : t.text) + " = v." + v;
        arrays += ", (SELECT CAST(:V" + std::to_string(i) +
                  (i < t.money.size() ? " AS NUMERIC ARRAY))" : " AS TEXT ARRAY))");
        names += ", " + v;
    }
    return std::string("UPDATE ") + t.name + " SET " + set + " FROM unnest(" + arrays + ") AS v(" + names +
           ") WHERE " + t.name + ".EMPCODE = v.k1 AND " + t.name + ".PERIOD = v.k2 AND " + t.name + ".CYCLE = v.k3";
}

// The columns an update changes, a bit each as ArrayUpdateSql takes them:
// those whose figure, NULL or text differs from what was read. The others
// hold what was read: the row stands as read under the write's lock.
uint32_t ChangedColumns(const TableSpec& t, const RowChange& r)
{
    uint32_t columns = 0;
    for (size_t i = 0; i < t.money.size(); ++i)
        if (i >= r.before->money.size() || r.before->money[i] != r.after->money[i] ||
            ((r.before->nulls ^ r.after->nulls) >> i & 1u))
            columns |= 1u << i;
    if (t.text && r.before->text != r.after->text) columns |= 1u << t.money.size();
    const size_t n = t.money.size() + (t.text ? 1 : 0);
    return columns ? columns : (1u << n) - 1;
}

}  // namespace

void EmployeeStore::Apply(const EmployeeChange& change)
{
    const size_t batch = conn_.IsServer() ? kHeldOnServer : kHeldBatch;
    for (const RowChange& r : change.rows) {
        // A row that stood as read is there to update; a key with an empty
        // cycle, a new row or a row to delete goes on its own.
        const bool held = r.kind != RowChange::Memo && r.cycle != 0 && r.before && r.after;
        if (!held) {
            Write(r, r.after);
            continue;
        }
        std::vector<const RowChange*>& rows = held_[static_cast<int>(r.kind)];
        rows.push_back(&r);
        if (rows.size() == batch) WriteHeld(r.kind, false);
    }
}

void EmployeeStore::Flush()
{
    for (RowChange::Kind k : {RowChange::Ytd, RowChange::Bonus, RowChange::Header}) WriteHeld(k, true);
}

void EmployeeStore::DropHeld()
{
    for (auto& h : held_) h.clear();
}

void EmployeeStore::WriteHeld(RowChange::Kind kind, bool all)
{
    std::vector<const RowChange*> rows = std::move(held_[static_cast<int>(kind)]);
    held_[static_cast<int>(kind)].clear();
    if (rows.empty()) return;
    if (conn_.IsServer()) {
        WriteHeldArrays(kind, rows);
        return;
    }
    if (rows.size() < kHeldBatch) {
        if (!all) {
            held_[static_cast<int>(kind)] = std::move(rows);
            return;
        }
        for (const RowChange* r : rows) Write(*r, r->after);
        return;
    }
    const TableSpec& t = Spec(kind);
    const size_t n = t.money.size() + (t.text ? 1 : 0);
    WriteStatement& w = st_->writes[{static_cast<int>(kind), 'b', false}];
    if (!w.query) {
        w.query = std::make_unique<db::Query>(conn_);
        shell::ApplyTablePassword(*w.query);
        w.query->SetSql(BatchUpdateSql(t, kHeldBatch));
        for (size_t r = 0; r < kHeldBatch; ++r) {
            const std::string row = std::to_string(r);
            for (int k = 1; k <= 3; ++k) w.values.push_back(&w.query->ParamByName("K" + row + "_" + std::to_string(k)));
            for (size_t i = 0; i < n; ++i) w.values.push_back(&w.query->ParamByName("V" + row + "_" + std::to_string(i)));
        }
    }
    const size_t per = 3 + n;
    for (size_t r = 0; r < kHeldBatch; ++r) {
        const RowChange& c = *rows[r];
        db::Param* const* p = w.values.data() + r * per;
        p[0]->SetAsString(c.empNo);
        p[1]->SetAsString(c.period);
        p[2]->SetAsString(std::string_view(&c.cycle, 1));
        for (size_t i = 0; i < t.money.size(); ++i) {
            if (c.after->nulls >> i & 1u) p[3 + i]->Clear();
            else p[3 + i]->SetAsCurrency(c.after->money[i]);
        }
        if (t.text) {
            if (c.after->text.empty()) p[3 + t.money.size()]->Clear();
            else p[3 + t.money.size()]->SetAsString(c.after->text);
        }
    }
    // Each row stood as read, under this transaction's lock; should one be
    // gone all the same, the rows go one by one, which adds what is missing.
    if (w.query->ExecSQL() != static_cast<int64_t>(kHeldBatch))
        for (const RowChange* r : rows) Write(*r, r->after);
}

void EmployeeStore::WriteHeldArrays(RowChange::Kind kind, const std::vector<const RowChange*>& rows)
{
    const TableSpec& t = Spec(kind);
    // A statement for the rows that change the same columns (a rewrite of
    // the CPF split: the split's four of the record's fourteen), which
    // spares the server reading and storing again the figures that stand.
    std::map<uint32_t, std::vector<const RowChange*>> byColumns;
    for (const RowChange* r : rows) byColumns[ChangedColumns(t, *r)].push_back(r);
    for (const auto& [columns, group] : byColumns) {
        WriteStatement& w = st_->arrayWrites[{static_cast<int>(kind), columns}];
        if (!w.query) {
            w.query = std::make_unique<db::Query>(conn_);
            shell::ApplyTablePassword(*w.query);
            w.query->SetSql(ArrayUpdateSql(t, columns));
            for (const char* k : {"K1", "K2", "K3"}) w.values.push_back(&w.query->ParamByName(k));
            for (size_t i = 0; i < t.money.size() + (t.text ? 1 : 0); ++i)
                if (columns >> i & 1u) w.values.push_back(&w.query->ParamByName("V" + std::to_string(i)));
        }
        // Column by column: each parameter is one column's array.
        std::vector<ArrayText> arrays(w.values.size());
        for (const RowChange* c : group) {
            arrays[0].Text(c->empNo);
            arrays[1].Text(c->period);
            arrays[2].Text(std::string_view(&c->cycle, 1));
            size_t at = 3;
            for (size_t i = 0; i < t.money.size(); ++i) {
                if (!(columns >> i & 1u)) continue;
                if (c->after->nulls >> i & 1u) arrays[at++].Null();
                else arrays[at++].Money(c->after->money[i]);
            }
            if (t.text && (columns >> t.money.size() & 1u)) {
                if (c->after->text.empty()) arrays[at].Null();
                else arrays[at].Text(c->after->text);
            }
        }
        for (size_t k = 0; k < arrays.size(); ++k) w.values[k]->SetAsString(arrays[k].Done());
        // As on the file: should a row be gone all the same, the rows go one by one.
        if (w.query->ExecSQL() != static_cast<int64_t>(group.size()))
            for (const RowChange* r : group) Write(*r, r->after);
    }
}

int EmployeeStore::Undo(const EmployeeChange& change)
{
    // Read all first: a connection never writes while it holds a read.
    std::vector<bool> unchanged;
    for (const RowChange& r : change.rows) unchanged.push_back(Current(r) == r.after);
    int conflicts = 0;
    for (size_t i = change.rows.size(); i-- > 0;) {
        if (unchanged[i]) Write(change.rows[i], change.rows[i].before);
        else ++conflicts;
    }
    return conflicts;
}

}  // namespace computation::cpf
