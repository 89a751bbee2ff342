#include "submission/segment_data.h"

#include <unordered_map>
#include <unordered_set>

#include "computation/data_module3.h"
#include "computation/data_module4.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "shell/signin_state.h"
#include "shell/sql_helpers.h"
#include "submission/record_lookups.h"

namespace submission::crimson {

namespace {

using db::Value;

Value Text(std::string_view s) { return Value::Text(s); }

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
        if (codes_.FindKey({Text(category_), Text(code)})) value = codes_.FieldByName(column_).AsString();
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

IreernEmployee SegmentEmployee::Ireern(const WorkRow& work, bool withExtra) const
{
    IreernEmployee e;
    e.facts = facts;
    e.work = work;
    if (withExtra) e.extra = extra;
    e.nationalityClaim = nationalityClaim;
    e.occupationDesc = occupationDesc;
    e.hireDate = hireDate;
    e.hasPayHistory = hasPayHistory;
    e.hasRefundRecord = hasRefundRecord;
    return e;
}

SegmentRunData ReadSegmentRunData(db::Connection& conn, computation::TDataModule4& dm4, RecordLookups& lookups,
                                  const shell::TSignInState& state, const SegmentReadChoices& choices)
{
    SegmentRunData data;
    const std::string& year = state.BasisYear;

    // ---- the employer and the year, by key
    SegmentEmployer& em = data.employer;
    IreernParameters& p = data.ireern;
    em.basisYear = p.basisYear = year;
    p.prevYear = std::to_string(state.BasisYearNo - 1);
    db::Table& para = dm4.ir8apara;
    if (para.Active() && para.FindKey({Text(year)})) {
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
    em.companyYearFound = pay.Active() && pay.FindKey({Text(year)});
    if (em.companyYearFound) em.telNo = pay.FieldByName("CTEL_NO").AsString();
    em.coReg = lookups.GetCompanyRegistration();
    em.companyName = lookups.GetCompanyName();
    em.batch = choices.batch;
    em.today = choices.today;
    if (!choices.fundName.empty()) p.fundName = choices.fundName;

    // ---- the user's work rows, in one statement
    std::unordered_map<std::string, std::pair<std::optional<WorkRow>, std::optional<WorkRow>>> work;
    {
        db::Query q(conn);
        shell::ApplyTablePassword(q);
        q.SetSql("SELECT * FROM IR8AR WHERE USERID = :USERID");
        q.ParamByName("USERID").SetAsString(state.LoginUserId);
        q.SetUniDirectional(true);
        for (q.Open(); !q.Eof(); q.Next()) {
            const std::string type = q.FieldByName("TYPE").AsString();
            auto& rows = work[q.FieldByName("EMPCODE").AsString()];
            if (type == computation::kCurrentYearRow) rows.first = ReadWorkRow(q);
            else if (type == computation::kLastYearRow) rows.second = ReadWorkRow(q);
        }
    }

    const auto additional = ReadAdditionalRecords(conn, year);
    std::unordered_set<std::string> paid;
    if (!choices.hasPayHistory) paid = PaidInYear(conn, year);

    OpenOnCodeKey(dm4.CodeSetup);
    OpenOnCodeKey(dm4.code);
    CodeColumn nationality(dm4.CodeSetup, "NAT", "N1CLAIM");
    CodeColumn occupation(dm4.code, "OCU", "DESC");
    if (!dm4.wwTableEmpMerge.Active()) dm4.wwTableEmpMerge.Open();

    // ---- the list, walked once
    db::Query& list = dm4.employee;
    if (!list.Active()) list.Open();
    data.employees.reserve(static_cast<std::size_t>(list.RecordCount()));
    for (list.First(); !list.Eof(); list.Next()) {
        SegmentEmployee e;
        e.facts = ReadEmployeeFacts(list);
        e.prApproveDate = list.FieldByName("PR_APPROVE_DATE").AsDate();
        const std::string& no = e.facts.empNo;
        if (const auto it = work.find(no); it != work.end()) {
            e.current = it->second.first;
            e.supplement = it->second.second;
        }
        if (const auto it = additional.find(no); it != additional.end()) e.extra = it->second;
        e.nationalityClaim = nationality.Of(e.facts.nationalCode);
        e.occupationDesc = occupation.Of(e.facts.occupation);
        e.hireDate = lookups.GetMergedHiredDate(no, e.facts.hired);
        e.hasPayHistory = choices.hasPayHistory ? choices.hasPayHistory(no) : paid.count(no) > 0;
        e.hasRefundRecord = lookups.HasRefundRecord(no);
        data.employees.push_back(std::move(e));
    }
    list.Close();
    return data;
}

}  // namespace submission::crimson
