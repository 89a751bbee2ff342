#include "submission/segment_data.h"

#include <algorithm>
#include <cctype>
#include <numeric>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "computation/data_module3.h"
#include "computation/data_module4.h"
#include "platform/core/mapped_vector.h"
#include "platform/core/text.h"
#include "platform/db/query.h"
#include "platform/db/row_stream.h"
#include "platform/db/shared_read.h"
#include "platform/db/table.h"
#include "platform/run/threads.h"
#include "shell/signin_state.h"
#include "shell/sql_helpers.h"
#include "submission/record_lookups.h"
#include "submission/field_encoding.h"
#include "submission/list_cuts.h"
#include "submission/segment_encoding.h"

namespace submission::crimson {

namespace {

using db::Value;

// A CODE row's column by (category, code), each code asked once per run and
// kept in `seen`, where the employees refer to it. The category is read in one
// statement at the first code asked.
class CodeColumn {
public:
    CodeColumn(db::Table& codes, const char* category, const char* column, SegmentCodeValues& seen)
        : codes_(codes, category, column), seen_(seen)
    {
    }

    const std::optional<std::string>& Of(const std::string& code)
    {
        // Employees after one another mostly share their code: the last one
        // asked is tried before the table of them.
        if (last_ && *lastCode_ == code) return *last_;
        auto it = seen_.find(code);
        if (it == seen_.end()) it = seen_.emplace(code, codes_.Find(code)).first;
        lastCode_ = &it->first;
        last_ = &it->second;
        return it->second;
    }

private:
    CodeCategory codes_;
    SegmentCodeValues& seen_;
    // The last code asked and its value, in `seen_` (whose nodes stay put).
    const std::string* lastCode_ = nullptr;
    const std::optional<std::string>* last_ = nullptr;
};

void OpenOnCodeKey(db::Table& t)
{
    if (t.Active()) return;
    t.SetIndexFieldNames("CATEGORY;CODE");
    shell::ApplyTablePassword(t);
    t.Open();
}

}  // namespace

IreernEmployeeRef SegmentEmployee::Ireern(const WorkRow& work, bool withExtra) const
{
    return {facts,        work,     withExtra ? Extra() : kNoAdditional.extra, NationalityClaim(),
            Occupation(), hireDate, hasPayHistory,                             hasRefundRecord};
}

namespace {

// The list read forward as a stream: only the columns the employees take are
// read, each straight from the engine's row into its employee. `expected`
// makes room for that many at once: an employee is large to move.
SegmentEmployeeList ReadList(db::Connection& c, const ListStatement& list, std::size_t expected)
{
    db::RowStream s(c);
    s.SetSql(list.sql);
    for (const auto& [name, value] : list.params) s.SetParam(name, value);
    s.Open();
    SegmentEmployeeList listed;
    listed.reserve(expected);
    EmployeeFactsStreamReader facts(s);
    const int prApproved = facts.Column("PR_APPROVE_DATE");
    while (facts.Next()) {
        SegmentEmployee& e = listed.emplace_back();
        facts.Read(e.facts);
        e.prApproveDate = s.Date(prApproved);
    }
    return listed;
}

// The user's work rows of the two types the files take, by number in the
// order read; every row of his counts for the value in kind. They are kept in
// memory mapped for them (a megabyte at 5,000 employees), taken in large
// pages, rather than fresh heap memory faulted in a page at a time, and kept
// for the next run's rows as the list is.
struct WorkRowsRead {
    struct Row {
        std::string empNo;
        bool current = false;  // else the Supplement's "L" row
        WorkRow row;
        std::optional<core::Currency> paymentInLieu, volEmpee;  // of a "C" row; nothing: no value
    };
    core::KeptMappedVector<Row, SegmentReadBlocks> rows;
    bool benefitsInKind = false;

    // One of the user's rows, of `type`: kept where the files take the type,
    // with its number, its amounts (`amounts()`) and, of a "C" row, what
    // `extras` sets; every row's value in kind counts.
    template <class Amounts, class Extras>
    void Add(std::string_view type, std::string_view empNo, Amounts amounts, Extras extras)
    {
        const bool current = type == computation::kCurrentYearRow, supplement = type == computation::kLastYearRow;
        if (!current && !supplement) {
            if (!benefitsInKind && !amounts().valueInKind.isZero()) benefitsInKind = true;
            return;
        }
        Row& r = rows.emplace_back();
        r.empNo.append(empNo);  // to a new row's empty number: no look for an overlap
        r.current = current;
        r.row = amounts();
        if (!r.row.valueInKind.isZero()) benefitsInKind = true;
        if (current) extras(r);
    }
};

// Where the rows are cut in two: the numbers before `at`, or those from it on
// (with the rows of no number, so that every row is read once).
struct NumberCut {
    std::string at;
    bool before = true;
};

WorkRowsRead ReadWorkRows(db::Connection& c, const std::string& user, std::size_t expected,
                          const std::optional<NumberCut>& cut = std::nullopt)
{
    WorkRowsRead read;
    read.rows.reserve(expected);
    db::RowStream q(c);
    // The columns the files read of a work row, not all of them.
    std::string sql =
        "SELECT EMPCODE, TYPE, GROSSWAGE, BONUS, DIRECTORFEE, TOTAL, MOSQ, FUNDAMT, CPFEE, "
        "PROFIT_BEFORE_2003, PROFIT, VALUEINKIND, GRATUITY1, GRATUITY2, GRATUITY3, GRATUITY4, GRATUITY5, "
        "COMMISSIONAMT, PENSIONAMT, TRANSAMT, ENTERAMT, OTHERAMT, VARIANCE, GRATUITYAMT, PAYMENT_IN_LIEU, "
        "VOLEMPEE FROM IR8AR WHERE USERID = :USERID";
    if (cut) sql += cut->before ? " AND EMPCODE < :CUT" : " AND (EMPCODE >= :CUT OR EMPCODE IS NULL)";
    q.SetSql(sql);
    q.SetText("USERID", user);
    if (cut) q.SetText("CUT", cut->at);
    enum { empCode, typeColumn, inLieu = 24, volEmpee = 25 };
    auto value = [&q](int i) -> std::optional<core::Currency> {
        if (q.IsNull(i)) return std::nullopt;
        return q.Money(i);
    };
    q.Open();
    WorkRowReader reader;
    while (q.Next())
        read.Add(q.Text(typeColumn), q.Text(empCode), [&] { return reader.Read(q); },
                 [&](WorkRowsRead::Row& r) {
                     r.paymentInLieu = value(inLieu);
                     r.volEmpee = value(volEmpee);
                 });
    return read;
}

// The same of the rows as the run's build kept them (all the user's rows, as
// it wrote them), in the table's key order: nothing to read back.
WorkRowsRead TakeWorkRows(computation::WorkRows& written)
{
    WorkRowsRead read;
    read.rows.reserve(written.size());
    const computation::RowLayout& layout = *written.Layout();
    const std::size_t empCode = layout.Index("EMPCODE"), typeColumn = layout.Index("TYPE"),
                      inLieu = layout.Index("PAYMENT_IN_LIEU"), volEmpee = layout.Index("VOLEMPEE");
    WorkRowReader reader;
    written.ForEachInKeyOrder([&](const computation::WorkRow& w) {
        const db::Value type = w.StoredValue(typeColumn), emp = w.StoredValue(empCode);
        auto text = [](const db::Value& v) { return v.isNull() ? std::string_view() : std::string_view(v.s); };
        read.Add(text(type), text(emp), [&] { return reader.Read(w); },
                 [&](WorkRowsRead::Row& r) {
                     r.paymentInLieu = BuiltAmount(w, inLieu);
                     r.volEmpee = BuiltAmount(w, volEmpee);
                 });
    });
    return read;
}

// The year's rows of the smaller tables, by number in the order read.
struct OtherRowsRead {
    struct Record {
        std::string empNo;
        AdditionalRecord extra;
        AdditionalColumns columns;
    };
    std::vector<Record> records;
    std::vector<std::pair<std::string, BenefitLine>> benefitLines;
    std::vector<std::pair<std::string, RefundRow>> refunds;
    std::vector<std::pair<std::string, ShareRow>> shares;
    bool sharesInYear = false;  // all employees' quantities on pages 1 to 9999
    // The hire dates of linked employees: the link row of his later number.
    std::unordered_map<std::string, core::Date> linkedHire;
    std::optional<std::unordered_set<std::string>> paid;  // when asked for
};

OtherRowsRead ReadOtherRows(db::Connection& c, const std::string& year, const std::string& tablePassword, bool paid)
{
    OtherRowsRead read;
    // Each statement read forward once; all but the link table's are of the year.
    auto query = [&](db::Query& q, const char* sql, bool ofYear = true) {
        if (!c.UsesDataDictionary()) q.SetTablePassword(tablePassword);
        q.SetSql(sql);
        if (ofYear) q.ParamByName("YEAR").SetAsString(year);
        q.SetUniDirectional(true);
        q.Open();
    };
    // ---- the additional records of the year
    {
        db::Query q(c);
        query(q, "SELECT * FROM IRDX8A WHERE YEAR = :YEAR AND REC_ID = 'O'");
        for (; !q.Eof(); q.Next()) {
            OtherRowsRead::Record& r = read.records.emplace_back();
            r.empNo = q.FieldByName("EMPCODE").AsText();
            r.extra = ReadAdditionalRecord(q);
            AdditionalColumns& columns = r.columns;
            columns.exists = true;
            for (int i = 0; i < q.FieldCount(); ++i) {
                const db::Field& f = q.Fields(i);
                const std::string name = UpperCaseAscii(f.FieldName());
                switch (f.DataType()) {
                case db::FieldType::Currency:
                    columns.money[name] = f.IsNull() ? std::nullopt : std::optional<core::Currency>(f.AsCurrency());
                    break;
                case db::FieldType::Integer:
                    columns.counts[name] = f.IsNull() ? std::nullopt : std::optional<int64_t>(f.AsInteger());
                    break;
                case db::FieldType::Date: columns.dates[name] = f.AsDate(); break;
                case db::FieldType::Text: columns.texts[name] = f.AsString(); break;
                default: break;
                }
            }
        }
    }
    // ---- benefit lines, refund rows and share rows of the year
    {
        db::Query q(c);
        query(q, "SELECT EMPCODE, CODE, UNIT, TOTAL FROM IR8AREC WHERE YEAR = :YEAR AND REC_ID = 'O' "
                 "ORDER BY EMPCODE, CODE");
        for (; !q.Eof(); q.Next()) {
            auto& [no, l] = read.benefitLines.emplace_back();
            no = q.FieldByName("EMPCODE").AsText();
            l.code = q.FieldByName("CODE").AsString();
            if (!q.FieldByName("UNIT").IsNull()) l.unit = q.FieldByName("UNIT").AsCurrency();
            l.total = q.FieldByName("TOTAL").AsCurrency();
        }
    }
    {
        db::Query q(c);
        query(q, "SELECT * FROM IRREFUND WHERE YEAR1 = :YEAR ORDER BY EMPCODE, RECNO");
        for (; !q.Eof(); q.Next()) {
            auto m = [&q](const char* col) { return q.FieldByName(col).AsCurrency(); };
            auto d = [&q](const char* col) { return q.FieldByName(col).AsDate(); };
            read.refunds.emplace_back(
                q.FieldByName("EMPCODE").AsText(),
                RefundRow{m("ADD_WAGES"), m("ER_REFUND"), m("ER_INT"), m("EE_REFUND"), m("EE_INT"), d("ADD_FROM_DATE"),
                          d("ADD_TO_DATE"), d("ADD_PAY_DATE"), d("REFUND_ER_DATE"), d("REFUND_EE_DATE")});
        }
    }
    {
        db::Query q(c);
        query(q, "SELECT * FROM APPD8B WHERE YEAR = :YEAR ORDER BY EMP_NO, GRPID, TYPE, INC_NO");
        double sharesOfPages = 0;
        for (; !q.Eof(); q.Next()) {
            auto& [no, r] = read.shares.emplace_back();
            auto m = [&q](const char* col) { return q.FieldByName(col).AsCurrency(); };
            r.grpId = static_cast<int>(q.FieldByName("GRPID").AsInteger());
            r.type = q.FieldByName("TYPE").AsString();
            r.rcbNo = q.FieldByName("RCB_NO").AsString();
            r.companyName = q.FieldByName("COMPY_NAME").AsString();
            r.shareType = q.FieldByName("SHARE_TYPE").AsString();
            r.dateSog = q.FieldByName("DATE_SOG").AsDate();
            r.dateEso = q.FieldByName("DATE_ESO").AsDate();
            r.priceSo = m("PRICE_SO");
            r.mktValSog = m("MKT_VAL_SOG");
            r.mktValEso = m("MKT_VAL_ESO");
            r.numShareAcq = q.FieldByName("NUM_SHARE_ACQ").AsFloat();
            r.eesop = m("EESOP");
            r.csop = m("CSOP");
            r.eris = q.FieldByName("ERIS").AsFloat();
            r.grossNqte = m("GROSS_NQTE");
            r.grossSog = m("GROSS_SOG");
            if (r.grpId >= 1 && r.grpId <= 9999) sharesOfPages += r.numShareAcq;
            no = q.FieldByName("EMP_NO").AsText();
        }
        read.sharesInYear = sharesOfPages != 0;
    }
    {
        db::Query q(c);
        query(q, "SELECT EMP_NO2, HIRED_DATE FROM EMPMERGE ORDER BY EMP_NO2", false);
        for (; !q.Eof(); q.Next()) read.linkedHire.emplace(q.Fields(0).AsString(), q.Fields(1).AsDate());
    }
    if (paid) {
        // The employees with pay headers in the year, asked of P_HTRX once.
        db::Query q(c);
        if (!c.UsesDataDictionary()) q.SetTablePassword(tablePassword);
        q.SetSql("SELECT DISTINCT EMPCODE FROM P_HTRX WHERE PERIOD >= :PERIOD1 AND PERIOD <= :PERIOD2");
        q.ParamByName("PERIOD1").SetAsString(year + "01");
        q.ParamByName("PERIOD2").SetAsString(year + "12");
        q.SetUniDirectional(true);
        read.paid.emplace();
        for (q.Open(); !q.Eof(); q.Next()) read.paid->insert(q.Fields(0).AsString());
    }
    return read;
}

// The employer and the year's parameters, by key (never a row a cursor was left on).
void ReadEmployer(SegmentRunData& data, computation::TDataModule4& dm4, RecordLookups& lookups,
                  const shell::TSignInState& state, const SegmentReadChoices& choices)
{
    const std::string& year = state.BasisYear;
    SegmentEmployer& em = data.employer;
    IreernParameters& p = data.ireern;
    em.basisYear = p.basisYear = year;
    p.prevYear = std::to_string(state.BasisYearNo - 1);
    db::Table& para = dm4.ir8apara;
    if (para.Active() && para.FindKey({Value::Text(year)})) {
        auto s = [&para](const char* c) { return para.FieldByName(c).AsString(); };
        em.companyType = s("COMPANY_TYPE");
        em.payerIdType = s("PAYER_ID");
        em.emailAddr = s("EMAIL_ADDR");
        em.erisDate = para.FieldByName("ERIS_DATE").AsDate();
        p.incomeTax = s("INCOME_TAX");
        p.commPayment = s("COMM_PAYMENT");
        p.commPeriod1 = s("COMM_PERIOD1");
        p.commPeriod2 = s("COMM_PERIOD2");
        p.directorApproval = para.FieldByName("DIRECTOR_APPROVAL").AsDate();
        p.bonusDeclared1998 = para.FieldByName("1998_BONUS_DECLARED").AsDate();
    }
    db::Table& pay = dm4.paypara1;
    em.companyYearFound = pay.Active() && pay.FindKey({Value::Text(year)});
    if (em.companyYearFound) em.telNo = pay.FieldByName("CTEL_NO").AsString();
    em.coReg = lookups.GetCompanyRegistration();
    em.companyName = lookups.GetCompanyName();
    em.batch = choices.batch;
    em.today = choices.today;
    if (!choices.fundName.empty()) p.fundName = choices.fundName;
}

// The listed employees found by number. The numbers are kept side by side,
// apart from the employees, so that a search touches no employee but the one
// found; and as the rows mostly come in the numbers' order, the number at or
// after the last one found is tried first.
class ListedByNumber {
public:
    // `byNo`: the employees in the numbers' order; of a number listed twice
    // the first place is found.
    explicit ListedByNumber(const std::vector<SegmentEmployee*>& byNo)
    {
        numbers_.reserve(byNo.size());
        first_.reserve(byNo.size());
        for (SegmentEmployee* e : byNo)
            if (numbers_.empty() || numbers_.back() != e->facts.empNo) {
                numbers_.push_back(e->facts.empNo);
                first_.push_back(e);
            }
    }

    SegmentEmployee* Find(std::string_view no)
    {
        for (std::size_t i = last_; i < last_ + 2 && i < numbers_.size(); ++i)
            if (numbers_[i] == no) return first_[last_ = i];
        const auto it = std::lower_bound(numbers_.begin(), numbers_.end(), no,
                                         [](const std::string& n, std::string_view x) { return std::string_view(n) < x; });
        if (it == numbers_.end() || *it != no) return nullptr;
        last_ = static_cast<std::size_t>(it - numbers_.begin());
        return first_[last_];
    }

private:
    std::vector<std::string> numbers_;
    std::vector<SegmentEmployee*> first_;
    std::size_t last_ = 0;
};

// What was read of the other tables given to the listed employees, each
// then completed from the linked hire dates and the run's look-ups (whose
// rows are read already). Touches no connection: done beside the code look-ups.
void GiveRows(SegmentRunData& data, const RecordLookups& lookups, const SegmentReadChoices& choices,
              std::vector<WorkRowsRead>& work, OtherRowsRead& other)
{
    // ---- the listed employees by number: what is read of them goes into
    // them, each found in the list in the number's order (in which it comes,
    // byte-wise on both engines). A number listed twice (damaged data) gets
    // the same rows as its first place, as a copy.
    std::vector<SegmentEmployee*> byNo;
    byNo.reserve(data.employees.size());
    for (SegmentEmployee& e : data.employees) byNo.push_back(&e);
    auto numberBefore = [](const SegmentEmployee* a, const SegmentEmployee* b) { return a->facts.empNo < b->facts.empNo; };
    if (!std::is_sorted(byNo.begin(), byNo.end(), numberBefore))
        std::stable_sort(byNo.begin(), byNo.end(), numberBefore);
    ListedByNumber byNumber(byNo);
    auto listedOne = [&byNumber](std::string_view no) { return byNumber.Find(no); };

    for (WorkRowsRead& piece : work) {
        if (piece.benefitsInKind) data.benefitsInKind = true;
        for (WorkRowsRead::Row& r : piece.rows) {
            SegmentEmployee* e = listedOne(r.empNo);
            if (!e) continue;
            if (!r.current) {
                e->supplement = std::make_shared<const WorkRow>(r.row);
                continue;
            }
            e->current = std::move(r.row);
            e->paymentInLieu = r.paymentInLieu;
            e->volEmpee = r.volEmpee;
        }
    }
    for (OtherRowsRead::Record& r : other.records)
        if (SegmentEmployee* e = listedOne(r.empNo))
            e->additional = std::make_shared<const SegmentEmployee::Additional>(
                SegmentEmployee::Additional{std::move(r.extra), std::move(r.columns)});
    for (auto& [no, l] : other.benefitLines)
        if (SegmentEmployee* e = listedOne(no)) e->benefitLines.push_back(std::move(l));
    for (auto& [no, r] : other.refunds)
        if (SegmentEmployee* e = listedOne(no)) e->refunds.push_back(std::move(r));
    for (auto& [no, r] : other.shares)
        if (SegmentEmployee* e = listedOne(no)) e->shares.push_back(std::move(r));
    data.sharesInYear = other.sharesInYear;

    for (std::size_t i = 1; i < byNo.size(); ++i) {
        if (byNo[i]->facts.empNo != byNo[i - 1]->facts.empNo) continue;
        SegmentEmployee* e = byNo[i];
        const SegmentEmployee* first = byNo[i - 1];
        e->current = first->current;
        e->supplement = first->supplement;
        e->paymentInLieu = first->paymentInLieu;
        e->volEmpee = first->volEmpee;
        e->additional = first->additional;
        e->benefitLines = first->benefitLines;
        e->refunds = first->refunds;
        e->shares = first->shares;
    }

    // ---- the listed employees, each completed
    for (SegmentEmployee& e : data.employees) {
        const std::string& no = e.facts.empNo;
        const auto linked = other.linkedHire.find(no);
        e.hireDate = linked == other.linkedHire.end() ? e.facts.hired : linked->second;
        e.hasPayHistory = choices.hasPayHistory ? choices.hasPayHistory(no) : other.paid->count(no) > 0;
        e.hasRefundRecord = lookups.FoundRefundRecord(no);
    }
}

// Each listed employee's nationality claim and occupation from the code
// tables, on the run's own connection; of an employee it sets nothing else.
void LookUpCodes(SegmentRunData& data, computation::TDataModule4& dm4)
{
    OpenOnCodeKey(dm4.CodeSetup);
    OpenOnCodeKey(dm4.code);
    CodeColumn nationality(dm4.CodeSetup, "NAT", "N1CLAIM", data.nationalityClaims);
    CodeColumn occupation(dm4.code, "OCU", "DESC", data.occupationDescs);
    for (SegmentEmployee& e : data.employees) {
        e.nationalityClaim = &nationality.Of(e.facts.nationalCode);
        e.occupationDesc = &occupation.Of(e.facts.occupation);
    }
}

// What was read given to the listed employees and each completed: the rows
// beside the code look-ups, which take the run's own thread and connection
// (both about half of the work; the files wait for it).
void Complete(SegmentRunData& data, computation::TDataModule4& dm4, RecordLookups& lookups,
              const SegmentReadChoices& choices, std::vector<WorkRowsRead> work, OtherRowsRead other)
{
    lookups.ReadRefundRecords();  // here, if not already: then found from either thread
    run::Tasks beside;
    beside.Start([&] { GiveRows(data, lookups, choices, work, other); });
    LookUpCodes(data, dm4);
    beside.Join();
}

}  // namespace

void ReadIr8sMonths(SegmentEmployees& employees, RecordLookups& lookups, const std::string& year)
{
    // The CPF sums are read one employee at a time (GetIr8sMonthAmount): the
    // whole company's year would be every employee's twelve months read to
    // fill a handful of IR8S groups.
    for (SegmentEmployee& e : employees) {
        if (!WantsIr8s(e)) continue;
        Ir8sMonths months{};
        for (int m = 0; m < 12; ++m) {
            const std::string period = year + (m < 9 ? "0" : "") + std::to_string(m + 1);
            for (std::size_t c = 0; c < kIr8sColumns.size(); ++c)
                months[m][c] = lookups.GetIr8sMonthAmount(e.facts.empNo, period, kIr8sColumns[c]);
        }
        e.ir8sMonths = std::make_unique<const Ir8sMonths>(months);
    }
}

SegmentEmployeeList ReadListedEmployees(db::Query& list)
{
    list.Close();
    return ReadList(list.connection(), ListStatement(list), 0);
}

SegmentRunData ReadSegmentRunData(db::Connection& conn, computation::TDataModule4& dm4, RecordLookups& lookups,
                                  const shell::TSignInState& state, const SegmentReadChoices& choices,
                                  SegmentEmployeeList listed)
{
    SegmentRunData data;
    ReadEmployer(data, dm4, lookups, state, choices);
    data.employees = std::move(listed);
    std::vector<WorkRowsRead> work;
    work.push_back(ReadWorkRows(conn, state.LoginUserId, 0));
    OtherRowsRead other = ReadOtherRows(conn, state.BasisYear, shell::TablePassword(), !choices.hasPayHistory);
    Complete(data, dm4, lookups, choices, std::move(work), std::move(other));
    return data;
}

namespace {
constexpr std::size_t kWorkRowsToCut = 10000;
}  // namespace

SegmentRunData ReadSegmentRun(db::Connection& conn, computation::TDataModule4& dm4, RecordLookups& lookups,
                              const shell::TSignInState& state, const SegmentReadChoices& choices, db::Query& list)
{
    list.Close();
    if (!db::SharedRead::Possible(conn)) {
        // Inside the caller's transaction its own uncommitted rows count: all
        // is read on its connection.
        SegmentEmployeeList listed = ReadList(conn, ListStatement(list), 0);
        return ReadSegmentRunData(conn, dm4, lookups, state, choices, std::move(listed));
    }

    // The list, the work rows and the other tables side by side, each on a
    // reader of its own, all reading one committed state; the run's own
    // connection meanwhile reads the employer and the look-ups it keeps.
    // The readers copy the file's pages into their own caches rather than
    // read them through a map of the file (a large run's way): a reader's map
    // of the whole file is faulted in anew each run and unmapped at its end,
    // which flushes it from every processor the run's threads ran on, and on
    // this program's machines (virtual ones) that took more processor time
    // than the copies (a few hundred pages a reader at 5,000 employees).
    // The list takes longest (each listed employee costs the engine about
    // three times his work row: the scope's look-ups of him): it is read in
    // pieces cut at the user's work rows (any numbers would cut it right;
    // these measure the readers' work). Where the work rows are many, in
    // three even pieces on readers of their own; else in three pieces of one
    // fifteenth, seven and seven, the small one read after the work rows and
    // the other tables, which take their reader about six fifteenths of the
    // list's time (or, with too few rows for that, in two halves).
    SegmentRunData data;
    std::vector<WorkRowsRead> work(1);
    OtherRowsRead other;
    const ListStatement statement(list);
    const std::string user = state.LoginUserId, year = state.BasisYear, password = shell::TablePassword();
    const bool askPaid = !choices.hasPayHistory;
    const std::size_t rows = choices.workRows ? *choices.workRows : CountWorkRows(conn, user);
    std::vector<std::size_t> shares = rows >= kWorkRowsToCut ? std::vector<std::size_t>{1, 1, 1}
                                                              : std::vector<std::size_t>{1, 7, 7};
    ListCuts cuts = CutWorkRows(conn, user, rows, shares, 1);
    const bool many = rows >= kWorkRowsToCut && !cuts.at.empty();
    if (!many && cuts.at.size() != shares.size() - 1) {
        shares.assign(2, 1);
        cuts = CutWorkRows(conn, user, rows, shares, 1);
    }
    const std::vector<ListStatement> pieces = statement.Pieces(cuts);
    // The small piece goes with the work rows where the list is cut so.
    const bool besideWorkRows = !many && pieces.size() == 3;
    // Room for a piece's share of the work rows (its employees have no more).
    auto expected = [&, total = std::accumulate(shares.begin(), shares.end(), std::size_t{0})](std::size_t k) {
        if (pieces.size() != shares.size()) return rows + 1;  // cuts fell together: any piece may hold most
        const std::size_t before = std::accumulate(shares.begin(), shares.begin() + static_cast<std::ptrdiff_t>(k),
                                                   std::size_t{0});
        return rows * (before + shares[k]) / total - rows * before / total + 1;
    };
    std::vector<SegmentEmployeeList> listed(pieces.size());
    std::vector<std::function<void(db::Connection&)>> reads;
    // The work rows and the other tables together take less than a piece of
    // the list: read whole, one after the other on one reader, so that a
    // small company's run reads on no more readers than its build left
    // (opening another costs 5-10 ms of processor). Many work rows are cut at
    // the list's first cut: the numbers before it go with the other tables,
    // the rest on a reader of their own (each shorter than a piece of the
    // list, which costs the engine three times as much a row).
    // The first read, the shortest, is the run's own thread's once it has
    // read what it reads meanwhile: a thread fewer to start.
    // Where the run's build kept the work rows it wrote, they are taken from
    // it on the run's own thread meanwhile rather than read back.
    computation::WorkRows* const written = choices.written;
    if (!written && many && !cuts.at.empty()) {
        const std::string at = cuts.at.front();
        const std::size_t before = rows / cuts.Pieces() + 1;
        work.resize(2);
        reads.push_back([&, at, before](db::Connection& c) {
            other = ReadOtherRows(c, year, password, askPaid);
            work[0] = ReadWorkRows(c, user, before, {{at, true}});
        });
        reads.push_back([&, at, before](db::Connection& c) {
            work[1] = ReadWorkRows(c, user, rows - before + 2, {{at, false}});
        });
    } else {
        reads.push_back([&, first = besideWorkRows ? expected(0) : 0](db::Connection& c) {
            if (!written) work[0] = ReadWorkRows(c, user, rows);
            other = ReadOtherRows(c, year, password, askPaid);
            if (besideWorkRows) listed[0] = ReadList(c, pieces[0], first);
        });
    }
    for (std::size_t k = besideWorkRows ? 1 : 0; k < pieces.size(); ++k)
        reads.push_back([&, k, n = expected(k)](db::Connection& c) { listed[k] = ReadList(c, pieces[k], n); });
    db::ReadSideBySide(
        conn, reads,
        [&] {
            if (written) work[0] = TakeWorkRows(*written);
            ReadEmployer(data, dm4, lookups, state, choices);
            lookups.HasRefundRecord({});  // its rows read now, while the readers read theirs
        },
        {.afterBegin = choices.afterReadersBegin, .onCaller = 1});
    for (SegmentEmployeeList& piece : listed) data.employees.Append(std::move(piece));
    Complete(data, dm4, lookups, choices, std::move(work), std::move(other));
    return data;
}

bool WantsIr8s(const SegmentEmployee& e)
{
    if (!e.current) return false;
    if (HasCpfRefund(e.refunds)) return true;
    if (e.hasPayHistory)
        return !e.current->paymentInLieu.isZero() || !e.current->variance.isZero() || !e.current->volEmpee.isZero();
    return HasDate(e.Record().DateOf("OVERSEA_FROM"));
}

IrcppfEmployee SegmentEmployee::Ircppf() const
{
    IrcppfEmployee e;
    e.facts = facts;
    e.prApproveDate = prApproveDate;
    const AdditionalColumns& record = Record();
    e.overseaFrom = record.DateOf("OVERSEA_FROM");
    e.overseaTo = record.DateOf("OVERSEA_TO");
    e.overseaContribute = record.Text("OVERSEA_CONTRIBUTE");
    e.isCapping = record.Text("IS_CAPPING");
    e.prContStatus = record.Text("PR_CONT_STATUS");
    if (current) e.variance = current->variance;
    e.paymentInLieu = paymentInLieu;
    e.volEmpee = volEmpee;
    if (ir8sMonths) e.months = *ir8sMonths;
    e.refunds = refunds;
    return e;
}

IrvbikEmployee SegmentEmployee::Irvbik() const { return {facts, Record(), benefitLines}; }

IresopEmployee SegmentEmployee::Iresop() const { return {facts, NationalityClaim(), shares}; }

}  // namespace submission::crimson
