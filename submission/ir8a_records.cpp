#include "submission/ir8a_records.h"

#include <iterator>
#include <utility>
#include <vector>

#include "platform/db/dataset.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "shell/sql_helpers.h"
#include "shell/text_helpers.h"
#include "submission/record_lookups.h"

namespace submission {

namespace {

using core::Currency;
using core::Date;

constexpr int kAddressWrap = 29;

Encoded Whole(Currency c, int width) { return WholeAmountField(CurrencyToWhole(c), width); }
Encoded Cents(Currency c, int width) { return AmountField(AmountFormat::Cents, c, width); }
Encoded Plain(std::string text) { return Encoded{std::move(text), FieldFault::None, {}}; }
const char* Flag(bool yes) { return yes ? "Y" : "N"; }

// Within the basis year, compared as "YYYYMMDD" texts; no date never is.
bool InYear(Date d, const std::string& year)
{
    if (d.isNull() || d.serial() == 0) return false;
    const std::string t = d.toCompact();
    return t >= year + "0101" && t <= year + "1231";
}

// Known to lie before 1969 (a hire date the employee lacks is not).
bool Before1969(Date d) { return !d.isNull() && d.serial() != 0 && d < Date::FromYmd(1969, 1, 1); }

std::string Upper1(std::string_view s)
{
    return s.empty() ? std::string() : UpperCaseAscii(s.substr(0, 1));
}

bool Blank(std::string_view s) { return shell::TrimBothStr(s).empty(); }

std::string JoinedAddress(const EmployeeFacts& e) { return shell::TrimBothStr(e.addr1 + e.addr2 + e.addr3); }

}  // namespace

// ---------------------------------------------------------------- reading

namespace {

// The employee's text columns in the order of EmployeeFacts' members below.
constexpr const char* kFactTexts[] = {
    "EMP_NO", "EMP_NAME", "NEW_IC", "INCOME_TAX_AC_NO", "EMP_PASS_AC_NO", "PASSPORT_NO", "ADDR1", "ADDR2", "ADDR3",
    "POSTAL_CODE", "IS_EA_OLD", "NATIONAL_CODE", "FUND_LEVY", "CATEGORY", "SEX", "OCCUPATION", "BANK_ID",
};

std::array<std::string*, std::size(kFactTexts)> FactTexts(EmployeeFacts& e)
{
    return {&e.empNo,      &e.name,       &e.newIc,        &e.incomeTaxAcNo, &e.empPassAcNo, &e.passportNo,
            &e.addr1,      &e.addr2,      &e.addr3,        &e.postalCode,    &e.isEaOld,     &e.nationalCode,
            &e.fundLevy,   &e.category,   &e.sex,          &e.occupation,    &e.bankId};
}

// The work row's money columns in the order of WorkRow's members below.
constexpr const char* kWorkColumns[] = {
    "GROSSWAGE",  "BONUS",     "DIRECTORFEE", "TOTAL",    "MOSQ",      "FUNDAMT",  "CPFEE",
    "PROFIT_BEFORE_2003",      "PROFIT",      "VALUEINKIND", "GRATUITY1", "GRATUITY2", "GRATUITY3",
    "GRATUITY4",  "GRATUITY5", "COMMISSIONAMT", "PENSIONAMT", "TRANSAMT", "ENTERAMT", "OTHERAMT",
    "VARIANCE",   "GRATUITYAMT", "PAYMENT_IN_LIEU", "VOLEMPEE",
};

std::array<Currency*, std::size(kWorkColumns)> WorkAmounts(WorkRow& w)
{
    return {&w.grossWage,   &w.bonus,       &w.directorFee, &w.total,     &w.mosq,        &w.fundAmt,
            &w.cpfEe,       &w.profitBefore2003, &w.profit, &w.valueInKind, &w.gratuity[0], &w.gratuity[1],
            &w.gratuity[2], &w.gratuity[3], &w.gratuity[4], &w.commission, &w.pension,     &w.trans,
            &w.enter,       &w.other,       &w.variance,    &w.gratuityAmt, &w.paymentInLieu, &w.volEmpee};
}

}  // namespace

EmployeeFactsReader::EmployeeFactsReader(db::Dataset& q)
{
    static_assert(std::size(kFactTexts) == kTexts);
    for (int i = 0; i < kTexts; ++i) texts_[i] = &q.FieldByName(kFactTexts[i]);
    dob_ = &q.FieldByName("DOB");
    hired_ = &q.FieldByName("HIRED_DATE");
    terminated_ = &q.FieldByName("TERMINATION_DATE");
}

std::string_view EmployeeFactsReader::Number() const { return texts_[0]->AsText(); }

void EmployeeFactsReader::Read(EmployeeFacts& e) const
{
    const auto to = FactTexts(e);
    for (int i = 0; i < kTexts; ++i) to[i]->assign(texts_[i]->AsText());
    e.dob = dob_->AsDate();
    e.hired = hired_->AsDate();
    e.terminated = terminated_->AsDate();
}

WorkRow WorkRowReader::Read(db::Dataset& r)
{
    static_assert(std::size(kWorkColumns) == kColumns);
    if (bound_ != &r) {
        for (std::size_t i = 0; i < std::size(kWorkColumns); ++i) fields_[i] = &r.FieldByName(kWorkColumns[i]);
        bound_ = &r;
    }
    WorkRow w;
    const auto to = WorkAmounts(w);
    for (std::size_t i = 0; i < std::size(kWorkColumns); ++i) *to[i] = fields_[i]->AsCurrency();
    return w;
}

EmployeeFacts ReadEmployeeFacts(db::Dataset& q)
{
    EmployeeFacts e;
    EmployeeFactsReader(q).Read(e);
    return e;
}

WorkRow ReadWorkRow(db::Dataset& r) { return WorkRowReader().Read(r); }

AdditionalRecord ReadAdditionalRecord(db::Dataset& q)
{
    AdditionalRecord x;
    if (!q.Active() || q.Eof()) return x;
    auto m = [&q](const char* name) { return q.FieldByName(name).AsCurrency(); };
    auto s = [&q](const char* name) { return q.FieldByName(name).AsString(); };
    x.empCode = s("EMPCODE");
    x.lifeInsurance = m("LIFE_INSURANCE");
    x.exemptIncome = m("EXEMPT_INCOME");
    x.incBorneEr = m("INC_BORNE_ER");
    x.incBorneEe = m("INC_BORNE_EE");
    x.accrued1 = m("ACCRUED_1");
    x.accrued2 = m("ACCRUED_2");
    x.fundPaidEmployer = m("FUND_PAID_EMPLOYER");
    x.overseaContEe = m("OVERSEA_CONT_EE");
    x.s45 = s("S45");
    x.incomeTax = s("INCOME_TAX");
    x.retrenchApproved = s("RETRENCH_APPROVED");
    x.exemptInd = s("EXEMPT_IND");
    x.retireName = s("RETIRE_NAME");
    x.retrenchApprDate = q.FieldByName("RETRENCH_APPR_DATE").AsDate();
    x.fundDesc = s("FUND_DESC");
    x.directorApproval = q.FieldByName("DIRECTOR_APPROVAL").AsDate();
    return x;
}

std::unordered_map<std::string, AdditionalRecord> ReadAdditionalRecords(db::Connection& c, std::string_view year)
{
    db::Query q(c);
    shell::ApplyTablePassword(q);
    q.SetSql("SELECT EMPCODE, REC_ID, LIFE_INSURANCE, EXEMPT_INCOME, INC_BORNE_ER, INC_BORNE_EE, ACCRUED_1, ACCRUED_2, "
             "FUND_PAID_EMPLOYER, OVERSEA_CONT_EE, S45, INCOME_TAX, RETRENCH_APPROVED, EXEMPT_IND, RETIRE_NAME, "
             "RETRENCH_APPR_DATE, FUND_DESC, DIRECTOR_APPROVAL FROM IRDX8A WHERE YEAR = :YEAR AND REC_ID = 'O'");
    q.ParamByName("YEAR").SetAsString(year);
    q.SetUniDirectional(true);
    std::unordered_map<std::string, AdditionalRecord> out;
    for (q.Open(); !q.Eof(); q.Next()) out.emplace(q.FieldByName("EMPCODE").AsString(), ReadAdditionalRecord(q));
    return out;
}

// ---------------------------------------------------------------- shared pieces

PayeeIdChoice ChoosePayeeId(const EmployeeFacts& e)
{
    PayeeIdChoice id;
    const std::string ic = Upper1(shell::TrimBothStr(e.newIc));
    if (ic == "S" || ic == "T") {
        id = {'1', e.newIc};
    } else if (!Blank(e.incomeTaxAcNo)) {
        id = {'2', e.incomeTaxAcNo};
    } else if (!Blank(e.empPassAcNo)) {
        id = {'4', e.empPassAcNo};
    } else if (!Blank(e.passportNo)) {
        id = {'6', e.passportNo};
    }
    id.number = shell::DeleteCharsInSet(id.number, "/");
    return id;
}

std::array<std::string, 3> WrapAddress(std::string_view addr1, std::string_view addr2, std::string_view addr3)
{
    std::array<std::string, 3> out;
    if (shell::TrimBothStr(std::string(addr1) + std::string(addr2) + std::string(addr3)).empty()) return out;
    const std::string joined =
        shell::TrimBothStr(addr1) + " " + shell::TrimBothStr(addr2) + " " + shell::TrimBothStr(addr3);

    // Runs of blanks count as one break.
    std::vector<std::string> lines;
    std::string cur;
    std::size_t i = 0;
    while (i < joined.size()) {
        if (joined[i] == ' ') {
            ++i;
            continue;
        }
        const std::size_t end = joined.find(' ', i);
        std::string word = joined.substr(i, end == std::string::npos ? std::string::npos : end - i);
        i = end == std::string::npos ? joined.size() : end;
        if (!cur.empty() && cur.size() + 1 + word.size() <= kAddressWrap) {
            cur += " " + word;
            continue;
        }
        if (!cur.empty()) lines.push_back(std::move(cur));
        cur.clear();
        while (word.size() > kAddressWrap) {
            lines.push_back(word.substr(0, kAddressWrap));
            word.erase(0, kAddressWrap);
        }
        cur = std::move(word);
    }
    if (!cur.empty()) lines.push_back(std::move(cur));
    for (std::size_t k = 0; k < out.size() && k < lines.size(); ++k) out[k] = lines[k];
    return out;
}

// ---------------------------------------------------------------- records

IR8ARecords::IR8ARecords(const YearParameters& p, RecordLookups& lookups, db::Table& nationalities,
                         db::Table& supplementNationalities, ErrorSink log)
    : p_(p), lookups_(lookups), nationalities_(nationalities), supplementNationalities_(supplementNationalities),
      log_(std::move(log))
{
}

std::string IR8ARecords::Header() const { return HeaderLine(false); }
std::string IR8ARecords::SupplementHeader() const { return HeaderLine(true); }

std::string IR8ARecords::HeaderLine(bool supplement) const
{
    RecordLine line(log_, "");
    line.Add("0");
    if (supplement) {
        line.Add(TextField(p_.companyType, 1), "Company type");
    } else {
        const std::string& t = p_.companyType;
        const bool known = t == "1" || t == "4" || t == "5" || t == "6" || t == "9";
        if (!known) log_("Undefined Company Type!");
        line.Add(known ? t : "9");
    }
    line.Add(TextField(supplement ? p_.prevYearText : p_.basisYear, 4), "Basis year");
    line.Add("08");
    if (!supplement && Blank(p_.payerIdType))
        log_("Payer ID Type cannot be blank ! Please select Payer ID Type in Parameter Setup. ");
    line.Add(TextField(p_.payerIdType, 1), "Payer ID type");
    line.Add(PayerIdField(p_.coReg), kPayerIdLabel);
    if (Blank(p_.authorisedPerson))
        log_("Authorised person cannot be blank ! Please specify authorised person in Parameter Setup. ");
    line.Add(TextField(p_.authorisedPerson, 30), "Authorised person");
    line.Add(TextField(p_.designation, 30), "Designation");
    if (!supplement && Blank(p_.companyName))
        log_("Company name cannot be blank!. Please specify company in Parameter Setup. ");
    line.Add(TextField(p_.companyName, 60), "Company name");
    line.Add(TextField(p_.telNo, 20), "Telephone");
    line.Add(supplement ? Plain(BlankField(60)) : TextField(p_.emailAddr, 60), "Email");
    line.Add(p_.batch == "O" ? "O" : "A");
    line.Add(DateField(p_.today, DateNeed::Required), "Date of the file");
    line.Add(BlankField(30));
    line.Add(TextField("IR8A", 10), "File type");
    line.Add(BlankField(930));
    return line.Finish(kIr8aRecordLength);
}

void IR8ARecords::AddAddress(RecordLine& line, const EmployeeFacts& e, const std::string& no) const
{
    const bool foreign = shell::TrimBothStr(e.isEaOld) == "F";
    const bool hasAddress = !JoinedAddress(e).empty();
    line.Add(foreign ? "F" : hasAddress ? "C" : "N");
    line.Add(BlankField(10)).Add(BlankField(32)).Add(BlankField(3)).Add(BlankField(5)).Add(BlankField(6));
    // Wrapped in the file's characters, so that a line of 30 counts characters.
    std::vector<std::string> unwritable;
    const auto lines = WrapAddress(ToFileCodePage(e.addr1, &unwritable), ToFileCodePage(e.addr2, &unwritable),
                                   ToFileCodePage(e.addr3, &unwritable));
    for (const std::string& l : lines) {
        Encoded f = Plain(PadRightCut(l, 30, ' '));
        f.unwritable = std::exchange(unwritable, {});  // logged once, with the first line
        line.Add(f, "Address");
    }
    line.Add(!foreign && !e.postalCode.empty() ? TextField(e.postalCode, 6) : Plain(BlankField(6)), "Postal code");
    if (!foreign && hasAddress) {
        if (e.postalCode.empty() || e.postalCode == "000000")
            log_("ERR 1000. Employee No " + no + " Invalid Postal code!");
        else if (shell::TrimBothStr(e.postalCode).size() != 6)
            log_("Employee No " + no + " Postal code must be 6 digits lengths!");
    }
}

const std::optional<std::string>& IR8ARecords::Claim(db::Table& codes, const std::string& nationalCode) const
{
    auto [it, added] = claims_.try_emplace({&codes, nationalCode});
    if (added) it->second = RecordLookups::NationalityClaimCode(codes, nationalCode);
    return it->second;
}

void IR8ARecords::AddCountry(RecordLine& line, const EmployeeFacts& e) const
{
    if (shell::TrimBothStr(e.isEaOld) != "F") {
        line.Add(BlankField(3));
        return;
    }
    const auto claim = Claim(nationalities_, e.nationalCode);
    if (!claim) log_("Employee No " + e.empNo + "  Invalid Country Code!");
    else if (claim->empty()) log_("Employee # " + e.empNo + " blank IRAS Country ID : " + e.nationalCode);
    line.Add(CodeField(claim.value_or(""), 3), "Country");
}

void IR8ARecords::AddSexAndBirth(RecordLine& line, const EmployeeFacts& e) const
{
    if (Blank(e.sex)) log_("Employee No " + e.empNo + " Sex cannot be blank !");
    line.Add(TextField(e.sex, 1), "Sex");
    line.Add(DateField(e.dob, DateNeed::Required), "DOB");
}

std::string IR8ARecords::Detail(const EmployeeFacts& e, const WorkRow& w, const AdditionalRecord& x,
                                RecordTotals& totals)
{
    const std::string& no = e.empNo;
    const std::string& year = p_.basisYear;
    RecordLine line(log_, "Employee " + no);
    ++totals.details;

    line.Add("1");
    const PayeeIdChoice id = ChoosePayeeId(e);
    if (id.type == '2' && Upper1(shell::TrimBothStr(e.incomeTaxAcNo)) != "F" &&
        Upper1(shell::TrimBothStr(e.incomeTaxAcNo)) != "G")
        log_("Invalid Fin Number# Employee ID: " + no);
    if (id.type == '4') {
        const std::string& wp = e.empPassAcNo;
        if (wp.size() < 2 || wp[1] != ' ') log_("Invalid WP Number# Employee ID: " + no);
    }
    if (id.type == ' ') log_("Employee " + no + " NRIC/Fin/Work Permit#/Passport# cannot be blank!");
    line.Add(std::string(1, id.type));
    line.Add(CodeField(id.number, 12), "NRIC/FIN");

    if (Blank(e.name)) log_("Employee " + no + " Name cannot be blank !");
    line.Add(TextField(e.name, 40), "Name").Add(BlankField(40));

    AddAddress(line, e, no);
    AddCountry(line, e);
    if (e.fundLevy == "PR" && e.category.empty()) {
        line.Add("300");
    } else {
        const auto claim = Claim(nationalities_, e.nationalCode);
        if (!claim) log_("Employee No " + no + "  Invalid Nationality Code!");
        else if (claim->empty()) log_("Employee # " + no + " blank IRAS national_code ID : " + e.nationalCode);
        line.Add(CodeField(claim.value_or(""), 3), "Nationality");
    }
    AddSexAndBirth(line, e);

    const int64_t amount = CurrencyToWhole(w.grossWage) + CurrencyToWhole(w.bonus) + CurrencyToWhole(w.total) +
                           CurrencyToWhole(w.directorFee);
    line.Add(WholeAmountField(amount, 9), "Amount");
    const Date merged = lookups_.GetMergedHiredDate(no, e.hired);
    line.Add(InYear(merged, year) ? merged.toCompact() : year + "0101");
    line.Add(year + "1231");
    line.Add(Whole(w.mosq, 5), "MBF");
    line.Add(Whole(w.fundAmt, 5), "Donation");
    line.Add(Whole(w.cpfEe, 7), "CPF");
    line.Add(Whole(x.lifeInsurance, 5), "Insurance");
    line.Add(Whole(w.grossWage, 9), "Salary");
    line.Add(Whole(w.bonus, 9), "Bonus");
    line.Add(Whole(w.directorFee, 9), "Director fee");
    line.Add(Whole(w.total, 9), "Others");
    line.Add(Whole(w.profitBefore2003, 9), "Share option gains S10(1)(g)");
    line.Add(Whole(x.exemptIncome, 9), "Exempt income");
    line.Add(Whole(x.incBorneEr, 9), "Income with tax borne by employer");
    line.Add(Whole(x.incBorneEe, 9), "Tax borne by employee");

    line.Add(Flag(!w.valueInKind.isZero()));
    line.Add(TextField(x.s45, 1), "Section 45");
    if (!x.incomeTax.empty())
        line.Add(x.incomeTax == "F" || x.incomeTax == "P" || x.incomeTax == "H" ? x.incomeTax : std::string("N"));
    else
        line.Add(p_.incomeTax == "T" ? "F" : "N");
    const Currency g1 = w.gratuity[0], g2 = w.gratuity[1], g3 = w.gratuity[2], g4 = w.gratuity[3],
                   g5 = w.gratuity[4];
    line.Add(Flag(!(g1 + g3 + g5 + g4).isZero()));
    if (!g2.isZero()) {
        if (x.empCode.empty()) log_("ERR 1000 Employee # " + no + " Unable to locate BenefitInKind Record.");
        if (x.retrenchApproved == "Y" && (x.retrenchApprDate.isNull() || x.retrenchApprDate.serial() == 0))
            log_("Employee # " + no +
                 " Approval date from IRAS, must not be blank if compensation/retrenchment is not blank");
    }
    line.Add(Flag(g2.raw() > 0));
    line.Add(!x.retrenchApproved.empty() ? TextField(x.retrenchApproved, 1) : Plain(Flag(!g2.isZero())),
             "Compensation approval");
    line.Add(DateField(x.retrenchApprDate, DateNeed::Optional), "Date of approval");
    line.Add(Flag(Before1969(merged) && InYear(e.terminated, year)));
    line.Add(Flag(!w.variance.isZero() || lookups_.HasRefundRecord(no)));
    line.Add(TextField(x.exemptInd, 1), "Exempt indicator");
    line.Add(BlankField(1));

    const bool commission = !w.commission.isZero();
    line.Add(Cents(w.commission, 11), "Gross commission");
    if (commission) {
        line.Add(PeriodFirstDayField(p_.commPeriod1), "Commission period from");
        line.Add(PeriodLastDayField(p_.commPeriod2), "Commission period to");
        if (Blank(p_.commPayment)) log_("Invalid blank commission indicator!");
        line.Add(TextField(p_.commPayment, 1), "Commission indicator");
    } else {
        line.Add(BlankField(8)).Add(BlankField(8)).Add(BlankField(1));
    }
    line.Add(Cents(w.pension, 11), "Pension");
    line.Add(Cents(w.trans, 11), "Transport allowance");
    line.Add(Cents(w.enter, 11), "Entertainment allowance");
    line.Add(Cents(w.other, 11), "Other allowances");
    line.Add(Cents(g1 + g3 + g4 + g5, 11), "Gratuity");
    line.Add(Cents(g2, 11), "Compensation");
    line.Add(Cents(x.accrued1, 11), "Retirement benefits to 1992");
    line.Add(Cents(x.accrued2, 11), "Retirement benefits from 1993");
    line.Add(Cents(x.fundPaidEmployer, 11), "Contributions to funds outside Singapore");
    line.Add(Cents(w.variance, 11), "Excess CPF");
    line.Add(Cents(Currency::FromWhole(CurrencyToWhole(w.profit)), 11), "Share option gains S10(1)(b)");
    line.Add(Cents(w.valueInKind, 11), "Benefits in kind");
    line.Add(Whole(x.overseaContEe, 7), "Overseas voluntary CPF");
    line.Add(TextField(lookups_.GetOccupationDesc(no, e.occupation), 30), "Occupation");

    Date commencement;
    if (Before1969(merged) && InYear(e.terminated, year)) commencement = merged;
    else if (InYear(merged, year)) commencement = merged;
    line.Add(DateField(commencement, DateNeed::Optional), "Date of commencement");
    line.Add(InYear(e.terminated, year) ? e.terminated.toCompact() : BlankField(8));
    line.Add(w.bonus.raw() > 0 ? DateField(p_.bonusDeclared1998, DateNeed::Required) : Plain(BlankField(8)),
             "Date of declaration of bonus");
    line.Add(w.directorFee.raw() > 0 ? DateField(p_.directorApproval, DateNeed::Required) : Plain(BlankField(8)),
             "Date of approval of director's fee");
    line.Add(TextField(x.retireName, 60), "Retirement fund");
    line.Add(TextField("CENTRAL PROVIDENT FUND", 60), "Mandatory fund");
    line.Add(RecordLookups::IrasBankCode(e.bankId));
    line.Add(BlankField(8)).Add(BlankField(393)).Add(BlankField(50));

    auto& s = totals.sums;
    s[kTotalAmount] += amount;
    s[kTotalSalary] += CurrencyToWhole(w.grossWage);
    s[kTotalBonus] += CurrencyToWhole(w.bonus);
    s[kTotalDirectorFee] += CurrencyToWhole(w.directorFee);
    s[kTotalOthers] += CurrencyToWhole(w.total);
    s[kTotalExempt] += CurrencyToWhole(x.exemptIncome);
    s[kTotalBorneByEmployer] += CurrencyToWhole(x.incBorneEr);
    s[kTotalBorneByEmployee] += CurrencyToWhole(x.incBorneEe);
    s[kTotalDonation] += CurrencyToWhole(w.fundAmt);
    s[kTotalCpf] += CurrencyToWhole(w.cpfEe);
    s[kTotalInsurance] += CurrencyToWhole(x.lifeInsurance);
    s[kTotalMbf] += CurrencyToWhole(w.mosq);
    return line.Finish(kIr8aRecordLength);
}

std::string IR8ARecords::SupplementDetail(const EmployeeFacts& e, const WorkRow& w, const AdditionalRecord& x,
                                          RecordTotals& totals)
{
    const std::string& no = e.empNo;
    const std::string& prev = p_.prevYearText;
    RecordLine line(log_, "Employee " + no);
    ++totals.details;

    line.Add("1");
    const PayeeIdChoice id = ChoosePayeeId(e);
    if (id.type == ' ')
        log_("NRIC, FIN/Income Tax No, Employment Pass & Passport Number is empty. Employee ID: " + no);
    line.Add(std::string(1, id.type));
    line.Add(CodeField(id.number, 12), "NRIC/FIN");

    if (Blank(e.name)) log_("Employee Name# empty. Employee ID: " + no);
    line.Add(TextField(e.name, 40), "Name").Add(BlankField(40));

    AddAddress(line, e, no);
    AddCountry(line, e);
    const auto claim = Claim(supplementNationalities_, e.nationalCode);
    if (claim && claim->empty()) log_("Employee # " + no + " blank IRAS national_code ID : " + e.nationalCode);
    line.Add(claim ? CodeField(*claim, 3) : Plain("999"), "Nationality");
    AddSexAndBirth(line, e);

    const int64_t amount = CurrencyToWhole(w.grossWage) + CurrencyToWhole(w.bonus) + CurrencyToWhole(w.total) +
                           CurrencyToWhole(w.directorFee);
    line.Add(WholeAmountField(amount, 9), "Amount");
    line.Add(prev + "0101");
    line.Add(prev + "1231");
    line.Add(WholeAmountField(0, 5).text).Add(WholeAmountField(0, 5).text);
    line.Add(Whole(w.cpfEe, 7), "CPF");
    line.Add(WholeAmountField(0, 5).text);
    line.Add(Whole(w.grossWage, 9), "Salary");
    line.Add(Whole(w.bonus, 9), "Bonus");
    line.Add(Whole(w.directorFee, 9), "Director fee");
    line.Add(Whole(w.total, 9), "Others");
    for (int i = 0; i < 4; ++i) line.Add(WholeAmountField(0, 9).text);

    line.Add(Flag(!w.valueInKind.isZero()));
    line.Add(TextField(x.s45, 1), "Section 45");
    line.Add(p_.incomeTax == "T" ? "F" : "N");
    const Currency g1 = w.gratuity[0], g2 = w.gratuity[1], g3 = w.gratuity[2], g4 = w.gratuity[3],
                   g5 = w.gratuity[4];
    line.Add(Flag(!(g1 + g3 + g5 + g4).isZero()));
    line.Add(Flag(!g2.isZero()));
    line.Add(!x.retrenchApproved.empty() ? TextField(x.retrenchApproved, 1) : Plain(g2.isZero() ? " " : "N"),
             "Compensation approval");
    line.Add(DateField(x.retrenchApprDate, DateNeed::Optional), "Date of approval");
    line.Add("NNN");
    line.Add(BlankField(1));

    const bool commission = !w.commission.isZero();
    line.Add(Cents(w.commission, 11), "Gross commission");
    line.Add(commission ? prev + "0101" : BlankField(8));
    line.Add(commission ? prev + "1231" : BlankField(8));
    line.Add(commission ? TextField(p_.commPayment, 1) : Plain(BlankField(1)), "Commission indicator");
    line.Add(Cents(Currency(), 11).text);
    line.Add(Cents(w.trans, 11), "Transport allowance");
    line.Add(Cents(w.enter, 11), "Entertainment allowance");
    line.Add(Cents(w.other, 11), "Other allowances");
    line.Add(Cents(g1 + g3 + g4 + g5, 11), "Gratuity");
    line.Add(Cents(g2, 11), "Compensation");
    for (int i = 0; i < 5; ++i) line.Add(Cents(Currency(), 11).text);
    line.Add(Cents(w.valueInKind, 11), "Benefits in kind");
    line.Add(WholeAmountField(0, 7).text);
    line.Add(TextField(lookups_.GetOccupationDesc(no, e.occupation), 30), "Occupation");

    const Date merged = lookups_.GetMergedHiredDate(no, e.hired);
    line.Add(InYear(e.terminated, p_.basisYear) ? DateField(merged, DateNeed::Optional) : Plain(BlankField(8)),
             "Date of commencement");
    line.Add(BlankField(8));
    const bool declared = !p_.bonusDeclared1997.isNull() && p_.bonusDeclared1997.serial() != 0;
    line.Add(declared && !w.bonus.isZero() ? p_.bonusDeclared1997.toCompact() : BlankField(8));
    line.Add(!w.directorFee.isZero() ? DateField(p_.directorApproval, DateNeed::Required) : Plain(BlankField(8)),
             "Date of approval of director's fee");
    line.Add(TextField(x.retireName, 60), "Retirement fund");
    line.Add(TextField("CENTRAL PROVIDENT FUND", 60), "Mandatory fund");
    line.Add(BlankField(1));
    line.Add(BlankField(8)).Add(BlankField(393)).Add(BlankField(50));

    auto& s = totals.sums;
    s[kTotalAmount] += amount;
    s[kTotalSalary] += CurrencyToWhole(w.grossWage);
    s[kTotalBonus] += CurrencyToWhole(w.bonus);
    s[kTotalDirectorFee] += CurrencyToWhole(w.directorFee);
    s[kTotalOthers] += CurrencyToWhole(w.total);
    s[kTotalCpf] += CurrencyToWhole(w.cpfEe);
    return line.Finish(kIr8aRecordLength);
}

std::string IR8ARecords::Trailer(const RecordTotals& totals) const
{
    RecordLine line(log_, "Trailer");
    line.Add("2");
    line.Add(CountField(totals.details, 6), "Record count");
    for (int64_t sum : totals.sums) line.Add(WholeAmountField(sum, 12), "Total");
    line.Add(BlankField(1049));
    return line.Finish(kIr8aRecordLength);
}

}  // namespace submission
