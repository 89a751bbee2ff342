#include "submission/segment_data.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "computation/data_module3.h"
#include "computation/data_module4.h"
#include "platform/db/query.h"
#include "platform/db/row_stream.h"
#include "platform/db/table.h"
#include "shell/signin_state.h"
#include "shell/sql_helpers.h"
#include "submission/record_lookups.h"
#include "submission/field_encoding.h"
#include "submission/segment_encoding.h"

namespace submission::crimson {

namespace {

using db::Value;

// A CODE row's column by (category, code), each code asked once per run.
class CodeColumn {
public:
    CodeColumn(db::Table& codes, const char* category, const char* column)
        : codes_(codes), category_(category), column_(column)
    {
    }

    std::optional<std::string> Of(const std::string& code)
    {
        const auto it = seen_.find(code);
        if (it != seen_.end()) return it->second;
        std::optional<std::string> value;
        if (codes_.FindKey({Value::Text(category_), Value::Text(code)})) value = codes_.FieldByName(column_).AsString();
        seen_.emplace(code, value);
        return value;
    }

private:
    db::Table& codes_;
    const char* category_;
    const char* column_;
    std::unordered_map<std::string, std::optional<std::string>> seen_;
};

void OpenOnCodeKey(db::Table& t)
{
    if (t.Active()) return;
    t.SetIndexFieldNames("CATEGORY;CODE");
    shell::ApplyTablePassword(t);
    t.Open();
}

// The employees with pay headers in the year, asked of P_HTRX once.
std::unordered_set<std::string> PaidInYear(db::Connection& conn, const std::string& year)
{
    db::Query q(conn);
    shell::ApplyTablePassword(q);
    q.SetSql("SELECT DISTINCT EMPCODE FROM P_HTRX WHERE PERIOD >= :PERIOD1 AND PERIOD <= :PERIOD2");
    q.ParamByName("PERIOD1").SetAsString(year + "01");
    q.ParamByName("PERIOD2").SetAsString(year + "12");
    q.SetUniDirectional(true);
    std::unordered_set<std::string> paid;
    for (q.Open(); !q.Eof(); q.Next()) paid.insert(q.Fields(0).AsString());
    return paid;
}

}  // namespace

IreernEmployeeRef SegmentEmployee::Ireern(const WorkRow& work, bool withExtra) const
{
    static const AdditionalRecord kNoRecord;
    return {facts,          work,     withExtra ? extra : kNoRecord, nationalityClaim,
            occupationDesc, hireDate, hasPayHistory,                 hasRefundRecord};
}

std::vector<SegmentEmployee> ReadListedEmployees(db::Query& list)
{
    // The list's statement read forward as a stream: only the columns the
    // employees take are read, each straight from the engine's row.
    list.Close();
    db::RowStream s(list.connection());
    s.SetSql(list.SqlText());
    for (const db::Param& p : list.Params())
        if (p.Assigned()) s.SetParam(p.Name(), p.AsValue());
    s.Open();
    std::vector<std::pair<EmployeeFacts, core::Date>> rows;
    const EmployeeFactsStreamReader facts(s);
    const int prApproved = facts.Column("PR_APPROVE_DATE");
    while (s.Next()) {
        auto& [f, pr] = rows.emplace_back();
        facts.Read(f);
        pr = s.Date(prApproved);
    }
    // Made in place once their number is known: an employee is large to move.
    std::vector<SegmentEmployee> listed(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        listed[i].facts = std::move(rows[i].first);
        listed[i].prApproveDate = rows[i].second;
    }
    return listed;
}

SegmentRunData ReadSegmentRunData(db::Connection& conn, computation::TDataModule4& dm4, RecordLookups& lookups,
                                  const shell::TSignInState& state, const SegmentReadChoices& choices,
                                  std::vector<SegmentEmployee> listed)
{
    SegmentRunData data;
    const std::string& year = state.BasisYear;

    // ---- the employer and the year, by key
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

    // ---- the listed employees by number: what is read of them goes straight
    // into them, found by halving the list in the number's order (in which
    // it comes, byte-wise on both engines). A number listed twice (damaged
    // data) gets the same rows as its first place, as a copy.
    data.employees = std::move(listed);
    std::vector<SegmentEmployee*> byNo;
    byNo.reserve(data.employees.size());
    for (SegmentEmployee& e : data.employees) byNo.push_back(&e);
    auto numberBefore = [](const SegmentEmployee* a, const SegmentEmployee* b) { return a->facts.empNo < b->facts.empNo; };
    if (!std::is_sorted(byNo.begin(), byNo.end(), numberBefore))
        std::stable_sort(byNo.begin(), byNo.end(), numberBefore);
    auto listedOne = [&byNo](std::string_view no) -> SegmentEmployee* {
        const auto it = std::lower_bound(byNo.begin(), byNo.end(), no, [](const SegmentEmployee* e, std::string_view n) {
            return std::string_view(e->facts.empNo) < n;
        });
        return it != byNo.end() && (*it)->facts.empNo == no ? *it : nullptr;
    };

    // ---- the user's work rows, in one statement (every row counts for the
    // value in kind, listed or not)
    {
        db::RowStream q(conn);
        // The columns the files read of a work row, not all of them.
        q.SetSql("SELECT EMPCODE, TYPE, GROSSWAGE, BONUS, DIRECTORFEE, TOTAL, MOSQ, FUNDAMT, CPFEE, "
                 "PROFIT_BEFORE_2003, PROFIT, VALUEINKIND, GRATUITY1, GRATUITY2, GRATUITY3, GRATUITY4, GRATUITY5, "
                 "COMMISSIONAMT, PENSIONAMT, TRANSAMT, ENTERAMT, OTHERAMT, VARIANCE, GRATUITYAMT, PAYMENT_IN_LIEU, "
                 "VOLEMPEE FROM IR8AR WHERE USERID = :USERID");
        q.SetText("USERID", state.LoginUserId);
        enum { empCode, typeColumn, inLieu = 24, volEmpee = 25 };
        auto value = [&q](int i) -> std::optional<core::Currency> {
            if (q.IsNull(i)) return std::nullopt;
            return q.Money(i);
        };
        q.Open();
        WorkRowReader reader;
        while (q.Next()) {
            const std::string_view type = q.Text(typeColumn);
            const bool current = type == computation::kCurrentYearRow, supplement = type == computation::kLastYearRow;
            SegmentEmployee* e = listedOne(q.Text(empCode));
            if (!e || (!current && !supplement)) {
                if (!data.benefitsInKind && !reader.Read(q).valueInKind.isZero()) data.benefitsInKind = true;
                continue;
            }
            std::optional<WorkRow>& row = current ? e->current : e->supplement;
            row = reader.Read(q);
            if (!row->valueInKind.isZero()) data.benefitsInKind = true;
            if (current) {
                e->paymentInLieu = value(inLieu);
                e->volEmpee = value(volEmpee);
            }
        }
    }

    // ---- the additional records of the year, in one statement
    {
        db::Query q(conn);
        shell::ApplyTablePassword(q);
        q.SetSql("SELECT * FROM IRDX8A WHERE YEAR = :YEAR AND REC_ID = 'O'");
        q.ParamByName("YEAR").SetAsString(year);
        q.SetUniDirectional(true);
        for (q.Open(); !q.Eof(); q.Next()) {
            SegmentEmployee* e = listedOne(q.FieldByName("EMPCODE").AsText());
            if (!e) continue;
            AdditionalColumns& columns = e->record;
            e->extra = ReadAdditionalRecord(q);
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
        db::Query q(conn);
        shell::ApplyTablePassword(q);
        q.SetSql("SELECT EMPCODE, CODE, UNIT, TOTAL FROM IR8AREC WHERE YEAR = :YEAR AND REC_ID = 'O' "
                 "ORDER BY EMPCODE, CODE");
        q.ParamByName("YEAR").SetAsString(year);
        q.SetUniDirectional(true);
        for (q.Open(); !q.Eof(); q.Next()) {
            SegmentEmployee* e = listedOne(q.FieldByName("EMPCODE").AsText());
            if (!e) continue;
            BenefitLine l;
            l.code = q.FieldByName("CODE").AsString();
            if (!q.FieldByName("UNIT").IsNull()) l.unit = q.FieldByName("UNIT").AsCurrency();
            l.total = q.FieldByName("TOTAL").AsCurrency();
            e->benefitLines.push_back(std::move(l));
        }
    }
    {
        db::Query q(conn);
        shell::ApplyTablePassword(q);
        q.SetSql("SELECT * FROM IRREFUND WHERE YEAR1 = :YEAR ORDER BY EMPCODE, RECNO");
        q.ParamByName("YEAR").SetAsString(year);
        q.SetUniDirectional(true);
        for (q.Open(); !q.Eof(); q.Next()) {
            SegmentEmployee* e = listedOne(q.FieldByName("EMPCODE").AsText());
            if (!e) continue;
            auto m = [&q](const char* c) { return q.FieldByName(c).AsCurrency(); };
            auto d = [&q](const char* c) { return q.FieldByName(c).AsDate(); };
            e->refunds.push_back(
                {m("ADD_WAGES"), m("ER_REFUND"), m("ER_INT"), m("EE_REFUND"), m("EE_INT"), d("ADD_FROM_DATE"),
                 d("ADD_TO_DATE"), d("ADD_PAY_DATE"), d("REFUND_ER_DATE"), d("REFUND_EE_DATE")});
        }
    }
    {
        db::Query q(conn);
        shell::ApplyTablePassword(q);
        q.SetSql("SELECT * FROM APPD8B WHERE YEAR = :YEAR ORDER BY EMP_NO, GRPID, TYPE, INC_NO");
        q.ParamByName("YEAR").SetAsString(year);
        q.SetUniDirectional(true);
        double sharesOfPages = 0;  // all employees' quantities on pages 1 to 9999
        for (q.Open(); !q.Eof(); q.Next()) {
            ShareRow r;
            auto m = [&q](const char* c) { return q.FieldByName(c).AsCurrency(); };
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
            if (SegmentEmployee* e = listedOne(q.FieldByName("EMP_NO").AsText())) e->shares.push_back(std::move(r));
        }
        data.sharesInYear = sharesOfPages != 0;
    }

    std::unordered_set<std::string> paid;
    if (!choices.hasPayHistory) paid = PaidInYear(conn, year);

    OpenOnCodeKey(dm4.CodeSetup);
    OpenOnCodeKey(dm4.code);
    CodeColumn nationality(dm4.CodeSetup, "NAT", "N1CLAIM");
    CodeColumn occupation(dm4.code, "OCU", "DESC");
    // The hire dates of linked employees: the link row of his later number.
    std::unordered_map<std::string, core::Date> linkedHire;
    {
        db::Query q(conn);
        shell::ApplyTablePassword(q);
        q.SetSql("SELECT EMP_NO2, HIRED_DATE FROM EMPMERGE ORDER BY EMP_NO2");
        q.SetUniDirectional(true);
        for (q.Open(); !q.Eof(); q.Next()) linkedHire.emplace(q.Fields(0).AsString(), q.Fields(1).AsDate());
    }

    for (std::size_t i = 1; i < byNo.size(); ++i) {
        if (byNo[i]->facts.empNo != byNo[i - 1]->facts.empNo) continue;
        SegmentEmployee* e = byNo[i];
        const SegmentEmployee* first = byNo[i - 1];
        e->current = first->current;
        e->supplement = first->supplement;
        e->paymentInLieu = first->paymentInLieu;
        e->volEmpee = first->volEmpee;
        e->extra = first->extra;
        e->record = first->record;
        e->benefitLines = first->benefitLines;
        e->refunds = first->refunds;
        e->shares = first->shares;
    }

    // ---- the listed employees, each completed
    for (SegmentEmployee& e : data.employees) {
        const std::string& no = e.facts.empNo;
        e.nationalityClaim = nationality.Of(e.facts.nationalCode);
        e.occupationDesc = occupation.Of(e.facts.occupation);
        const auto linked = linkedHire.find(no);
        e.hireDate = linked == linkedHire.end() ? e.facts.hired : linked->second;
        e.hasPayHistory = choices.hasPayHistory ? choices.hasPayHistory(no) : paid.count(no) > 0;
        e.hasRefundRecord = lookups.HasRefundRecord(no);
    }

    // ---- the IR8S months of those the IR8S file takes: the IR8S editor's
    // rows when he has January's, else his CPF records of the month
    // The CPF sums are read one employee at a time (GetIr8sMonthAmount): the
    // whole company's year would be every employee's twelve months read to
    // fill a handful of IR8S groups.
    for (SegmentEmployee& e : data.employees) {
        if (!WantsIr8s(e)) continue;
        Ir8sMonths months{};
        for (int m = 0; m < 12; ++m) {
            const std::string period = year + (m < 9 ? "0" : "") + std::to_string(m + 1);
            for (std::size_t c = 0; c < kIr8sColumns.size(); ++c)
                months[m][c] = lookups.GetIr8sMonthAmount(e.facts.empNo, period, kIr8sColumns[c]);
        }
        e.ir8sMonths = std::make_unique<const Ir8sMonths>(months);
    }
    return data;
}

bool WantsIr8s(const SegmentEmployee& e)
{
    if (!e.current) return false;
    if (HasCpfRefund(e.refunds)) return true;
    if (e.hasPayHistory)
        return !e.current->paymentInLieu.isZero() || !e.current->variance.isZero() || !e.current->volEmpee.isZero();
    return HasDate(e.record.DateOf("OVERSEA_FROM"));
}

IrcppfEmployee SegmentEmployee::Ircppf() const
{
    IrcppfEmployee e;
    e.facts = facts;
    e.prApproveDate = prApproveDate;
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

IrvbikEmployee SegmentEmployee::Irvbik() const { return {facts, record, benefitLines}; }

IresopEmployee SegmentEmployee::Iresop() const { return {facts, nationalityClaim, shares}; }

}  // namespace submission::crimson
