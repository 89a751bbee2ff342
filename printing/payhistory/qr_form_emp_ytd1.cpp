/*
 * Prints the pay history by employee. The employees come from the dialog's range under the user's
 * filters, and their pay-history rows are read in batches of 64 employees. A Lines pipeline reads
 * those rows lazily while the layout walks them, so only one batch and one line behind the cursor
 * are held at a time. The same rows feed two layouts: a portrait one that splits each employee's
 * year into halves by row ID, showing six month columns per half, and a landscape one with all
 * twelve months. A per-employee PDF run renders through the same form. Load (through
 * PrepareReportQuery or PrepareEmployeeReportQuery) must run before the layout walks the data.
 */
#include "printing/payhistory/qr_form_emp_ytd1.h"

#include <algorithm>
#include <exception>
#include <map>
#include <tuple>

#include "platform/db/query.h"
#include "platform/report/format.h"
#include "platform/run/reporter.h"
#include "platform/ui/qt_text.h"
#include "shell/number_helpers.h"
#include "shell/signin_state.h"
#include "shell/sql_helpers.h"
#include "shell/write_rule.h"

namespace printing {

using core::Currency;
using report::Align;
using report::Element;
using report::FontSpec;
using ui::Q;

namespace {

// Employees whose rows are read in one statement.
constexpr size_t kBatch = 64;

// Accepts exactly six digits as YYYYMM, and the month must be 1..12. For example, "202413" fails
// on its month. The year is not range-checked, and year and month are written even when the month
// is then rejected.
bool ParsePeriod(const std::string& p, int& year, int& month)
{
    if (p.size() != 6 || !std::all_of(p.begin(), p.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    year = std::stoi(p.substr(0, 4));
    month = std::stoi(p.substr(4, 2));
    return month >= 1 && month <= 12;
}

// For example, 1234.5 prints as "1,234.50".
QString Amount(Currency v) { return report::FormatNumber(u"#,##0.00", v); }
QString DateText(core::Date d) { return report::FormatDate(u"dd/mm/yyyy", d); }

// Portrait columns (mm from the left margin).
constexpr double kPDescW = 50, kPCpfX = 50, kPTaxX = 58, kPFlagW = 8;
// The portrait total sits after six month columns at 66 + 6 × 18 = 174 mm, which makes the page
// 196 mm wide.
constexpr double kPMonthX = 66, kPMonthW = 18, kPTotalX = kPMonthX + 6 * kPMonthW, kPTotalW = 22;
constexpr double kPWidth = kPTotalX + kPTotalW;
// Landscape columns.
constexpr double kLDescW = 44, kLCpfX = 44, kLTaxX = 50, kLFlagW = 6;
// The landscape total sits after twelve month columns at 56 + 12 × 17 = 260 mm, which makes the
// page 280 mm wide.
constexpr double kLMonthX = 56, kLMonthW = 17, kLTotalX = kLMonthX + 12 * kLMonthW, kLTotalW = 20;
constexpr double kLWidth = kLTotalX + kLTotalW;

// Columns are numbered from 1: PMonthX(1) = 66 and PMonthX(6) = 156.
double PMonthX(int k) { return kPMonthX + (k - 1) * kPMonthW; }
double LMonthX(int k) { return kLMonthX + (k - 1) * kLMonthW; }

// The landscape amount cells of YTD01..YTD12, as the designer named them.
constexpr const char* kLandscapeCells[12] = {"ppDBText18", "ppDBText19", "ppDBText20", "ppDBText21",
                                             "ppDBText22", "ppDBText23", "ppDBText24", "ppDBText33",
                                             "ppDBText34", "ppDBText25", "ppDBText36", "ppDBText35"};

const FontSpec kPlain{"Arial", 7};
const FontSpec kBold{"Arial", 7, true};
const FontSpec kHead{"Arial", 8, true};

}  // namespace

// Counts the months of the range, both ends included. For example, 202311 to 202402 gives 24290 −
// 24287 + 1 = 4. A period that does not parse gives 0, and a "to" before the "from" gives zero or
// less.
int PayHistorySpan(const std::string& fromPeriod, const std::string& toPeriod)
{
    int y1 = 0, m1 = 0, y2 = 0, m2 = 0;
    if (!ParsePeriod(fromPeriod, y1, m1) || !ParsePeriod(toPeriod, y2, m2)) return 0;
    return (y2 * 12 + m2) - (y1 * 12 + m1) + 1;
}

// The first three letters of each month name, starting at the range's first month and wrapping. A
// "from" of 202311 gives Nov, Dec, Jan … Oct. An unparsable period starts at January.
std::array<std::string, 12> PayHistoryMonthCaptions(const std::string& fromPeriod)
{
    int y = 0, m = 1;
    if (!ParsePeriod(fromPeriod, y, m)) m = 1;
    std::array<std::string, 12> out;
    for (int k = 0; k < 12; ++k) out[k] = shell::EnglishMonthName((m - 1 + k) % 12 + 1).substr(0, 3);
    return out;
}

// For example, code "Q1" with no description and the employee boxes enabled for A001..A010 gives
// "Q1  plus (Emp :A001 To Emp :A010 )". Without the boxes the caption ends in " plus ()".
std::string PayHistoryQueryCaption(const shell::TSignInState& state, const PayHistoryReportChoices& c)
{
    std::string t = " plus (";
    if (c.employeeBoxesEnabled) t += "Emp :" + c.firstEmp + " To Emp :" + c.lastEmp + " ";
    t += ")";
    std::string s = state.ActiveQueryDesc.empty()
                        ? state.ActiveQueryCode + " " + t
                        : state.ActiveQueryCode + " ( " + state.ActiveQueryDesc + " ) " + t;
    // Hide-wage modes "T" and "Q" add the exclusion note; other modes add nothing.
    if (state.HideWageMode == "T" || state.HideWageMode == "Q") s += " (Exclude Hide Wage Employee)";
    return s;
}

// Walks the report's lines as they are read; one step back is kept, so the
// layout walks them once.
class TQRFormEmpYTD1::Lines : public report::Pipeline {
public:
    explicit Lines(TQRFormEmpYTD1& form) : f_(form) {}
    void First() override
    {
        // Once ReadOn has dropped lines from the front, a restart can only come from reloading, so
        // Load re-sorts and re-reads the employees from the first batch. employees_ is moved
        // because Load takes its vector by value.
        if (f_.letGo_) f_.Load(std::move(f_.employees_));
        f_.pos_ = 0;
    }
    bool Eof() const override { return f_.pos_ >= f_.lines_.size(); }
    void Next() override
    {
        // Moving past the last held line reads on. ReadOn keeps only that last line, leaving pos_
        // at 1, and appends the next batch. When nothing is left, pos_ 1 equals the size, so Eof
        // holds.
        if (++f_.pos_ >= f_.lines_.size()) f_.ReadOn();
    }
    bool StepsBack() const override { return true; }
    // Valid for one step only, because ReadOn keeps just the line before pos_.
    void Prior() override { --f_.pos_; }

private:
    TQRFormEmpYTD1& f_;
};

TQRFormEmpYTD1::TQRFormEmpYTD1(db::Connection& conn, const shell::TSignInState& state, PayHistoryReportChoices choices)
    : conn_(conn), state_(state), choices_(std::move(choices))
{
    // The pipeline must exist before the layouts run, since each layout stores its pointer as its
    // Data.
    span_ = PayHistorySpan(choices_.fromPeriod, choices_.toPeriod);
    captions_ = PayHistoryMonthCaptions(choices_.fromPeriod);
    pipeline_ = std::make_unique<Lines>(*this);
    ReadCodes();
    LayOutPortrait();
    LayOutLandscape();
}

TQRFormEmpYTD1::~TQRFormEmpYTD1() = default;

std::string TQRFormEmpYTD1::Title() const
{
    return "PAY HISTORY BY EMPLOYEE FROM PERIOD " + choices_.fromPeriod + " To " + choices_.toPeriod;
}

// flags_ maps each allowance code of the basis year to its fund flag and its tax flag. The tax
// flag is integer text, or empty when it is NULL. If a code repeats, the last row read wins.
void TQRFormEmpYTD1::ReadCodes()
{
    {
        db::Query q(conn_);
        q.SetSql("SELECT ALLOW_CODE, IS_FUND, IS_TAX FROM ALLOWNCE WHERE YEAR = :YEAR");
        q.ParamByName("YEAR").SetAsString(state_.BasisYear);
        shell::ApplyTablePassword(q);
        for (q.Open(); !q.Eof(); q.Next()) {
            const db::Field& tax = q.FieldByName("IS_TAX");
            flags_[q.FieldByName("ALLOW_CODE").AsString()] = {
                q.FieldByName("IS_FUND").AsString(), tax.IsNull() ? std::string() : std::to_string(tax.AsInteger())};
        }
    }
    db::Query q(conn_);
    q.SetSql("SELECT CATEGORY, CODE, \"DESC\" FROM CODE WHERE CATEGORY IN ('DEP', 'OCU')");
    shell::ApplyTablePassword(q);
    // The query selects only DEP and OCU, so every row that is not DEP is an occupation.
    for (q.Open(); !q.Eof(); q.Next())
        (q.Fields(0).AsString() == "DEP" ? departments_ : occupations_)[q.Fields(1).AsString()] = q.Fields(2).AsString();
}

std::vector<TQRFormEmpYTD1::Employee> TQRFormEmpYTD1::ReadEmployees(bool oneEmployee, const std::string& first,
                                                                   const std::string& last)
{
    db::Query q(conn_);
    shell::SetUserEmployeeSql(q,
                              "EMPLOYEE.EMP_NO, EMPLOYEE.EMP_NAME, EMPLOYEE.DEPARTMENT_CODE, EMPLOYEE.OCCUPATION_CODE, "
                              "EMPLOYEE.HIRED_DATE, EMPLOYEE.TERMINATION_DATE, EMPLOYEE.DOB, EMPLOYEE.FUND_LEVY",
                              state_, {.userFilter = true, .queryFilter = true});
    // A single employee binds only EMPCODE1, as an equality; a range binds both ends inclusively.
    q.SqlAdd(oneEmployee ? "AND EMPLOYEE.EMP_NO = :EMPCODE1"
                         : "AND EMPLOYEE.EMP_NO >= :EMPCODE1 AND EMPLOYEE.EMP_NO <= :EMPCODE2");
    q.ParamByName("EMPCODE1").SetAsString(first);
    if (!oneEmployee) q.ParamByName("EMPCODE2").SetAsString(last);
    shell::ApplyTablePassword(q);
    std::vector<Employee> out;
    for (q.Open(); !q.Eof(); q.Next()) {
        Employee e;
        e.empNo = q.Fields(0).AsString();
        e.name = q.Fields(1).AsString();
        e.department = q.Fields(2).AsString();
        e.occupation = q.Fields(3).AsString();
        e.hired = q.Fields(4).AsDate();
        e.terminated = q.Fields(5).AsDate();
        e.dob = q.Fields(6).AsDate();
        e.fundLevy = q.Fields(7).AsString();
        out.push_back(std::move(e));
    }
    return out;
}

bool TQRFormEmpYTD1::Load(std::vector<Employee> employees)
{
    // Employees in number order, or by name and then number; text compared byte-wise.
    if (choices_.sortByName)
        std::sort(employees.begin(), employees.end(),
                  [](const Employee& a, const Employee& b) { return std::tie(a.name, a.empNo) < std::tie(b.name, b.empNo); });
    else
        std::sort(employees.begin(), employees.end(), [](const Employee& a, const Employee& b) { return a.empNo < b.empNo; });
    // Lines hold pointers into employees_, so lines_ is cleared right after the vector is
    // replaced, and employees_ must not change while lines exist.
    employees_ = std::move(employees);
    unread_ = 0;
    lines_.clear();
    pos_ = 0;
    letGo_ = false;
    read_ = 0;
    // True once some employee in the list has rows; false when none of them do.
    return ReadOn();
}

bool TQRFormEmpYTD1::ReadOn()
{
    // The layout may step back one row from the current one.
    for (; pos_ > 1; --pos_) {
        lines_.pop_front();
        letGo_ = true;
    }
    // Batches are read until one yields lines, which skips employees without rows. For example,
    // 200 employees are read as [0,64), [64,128), [128,192) and [192,200).
    while (unread_ < employees_.size()) {
        const size_t end = std::min(employees_.size(), unread_ + kBatch);
        std::vector<std::string> numbers;
        for (size_t i = unread_; i < end; ++i) numbers.push_back(employees_[i].empNo);
        std::vector<computation::PayHistoryRow> rows =
            computation::ReadPayHistoryRowsOf(conn_, state_.LoginUserId, numbers);
        // Takes each employee's rows to be contiguous in the result. The first occurrence of an
        // employee opens [i, i+1), and each later row extends the end.
        std::map<std::string, std::pair<size_t, size_t>> byEmp;  // his rows: first, end
        for (size_t i = 0; i < rows.size(); ++i) {
            auto [it, added] = byEmp.try_emplace(rows[i].empCode, i, i + 1);
            if (!added) it->second.second = i + 1;
        }
        const size_t before = lines_.size();
        for (size_t e = unread_; e < end; ++e) {
            auto it = byEmp.find(employees_[e].empNo);
            if (it == byEmp.end()) continue;
            // His rows come in ID and item order: each half's together.
            const auto [first, last] = it->second;
            for (size_t i = first; i < last;) {
                size_t halfEnd = i;
                unsigned mask = 0;
                // Every line of one ID shares a mask in which bit k is set when any row of that ID
                // has a non-zero ytd[k]. For example, only ytd[0] and ytd[7] being non-zero gives
                // 0x81.
                for (; halfEnd < last && rows[halfEnd].id == rows[i].id; ++halfEnd)
                    for (int k = 0; k < 12; ++k)
                        if (!rows[halfEnd].ytd[k].isZero()) mask |= 1u << k;
                for (; i < halfEnd; ++i) lines_.push_back({&employees_[e], std::move(rows[i]), mask});
            }
        }
        unread_ = end;
        // read_ counts the lines read over the whole walk, not just this batch.
        read_ += lines_.size() - before;
        if (lines_.size() > before) return true;
    }
    return false;
}

bool TQRFormEmpYTD1::PrepareReportQuery()
{
    return Load(ReadEmployees(false, choices_.firstEmp, choices_.lastEmp));
}

bool TQRFormEmpYTD1::PrepareEmployeeReportQuery(const std::string& empNo)
{
    return Load(ReadEmployees(true, empNo, empNo));
}

// Lists the employees in the range that have an IR8AR work row of the user, without the user's or
// query filters. Those filters apply when each employee is rendered, and an employee they exclude
// renders nothing.
std::vector<std::string> TQRFormEmpYTD1::PdfEmployees()
{
    db::Query q(conn_);
    q.SqlAdd("select employee.emp_no from employee, ir8ar");
    q.SqlAdd("where  employee.emp_no>=:emp_no1");
    q.SqlAdd("and employee.emp_no<=:emp_no2");
    q.SqlAdd("and employee.emp_no=ir8ar.empcode and ir8ar.userid=:userid");
    q.SqlAdd("order by employee.emp_no");
    q.ParamByName("emp_no1").SetAsString(choices_.firstEmp);
    q.ParamByName("emp_no2").SetAsString(choices_.lastEmp);
    q.ParamByName("userid").SetAsString(state_.LoginUserId);
    shell::ApplyTablePassword(q);
    std::vector<std::string> out;
    for (q.Open(); !q.Eof(); q.Next()) {
        std::string no = q.Fields(0).AsString();
        if (out.empty() || out.back() != no) out.push_back(std::move(no));  // one per employee, not per work row
    }
    return out;
}

// A column is shown when it is column 1, when the range reaches its slot, or when its half has a
// non-zero value there. The slot is k in the first half and k + 6 in the second. For example, with
// a span of 8 in the second half, column 2 (slot 8) always shows, while column 3 (slot 9) shows
// only if its bit in the mask is set.
bool TQRFormEmpYTD1::ColumnShown(int k) const
{
    if (k == 1) return true;
    const bool half2 = Half2();
    const int slot = half2 ? k + 6 : k;
    if (span_ >= slot) return true;
    return Cur().valued & (1u << (k - 1));
}

// Puts the total just after the last shown column. If columns up to 4 show, it goes at PMonthX(5)
// = 138; if all six show, it goes at 174. A hidden column between shown ones keeps its space.
double TQRFormEmpYTD1::PortraitTotalX() const
{
    int last = 1;
    for (int k = 2; k <= 6; ++k)
        if (ColumnShown(k)) last = k;
    return last < 6 ? PMonthX(last + 1) : kPTotalX;
}

// The same header and footer serve both orientations under different element names. The right-hand
// block is 50 mm wide at w − 50.
void TQRFormEmpYTD1::PageParts(report::Report& r, bool landscape)
{
    const double w = landscape ? kLWidth : kPWidth;
    report::Band& ph = r.PageHeader;
    ph.height = 22;
    ph.fixedHeight = true;
    ph.AddText(landscape ? "ppLabel3" : "ppLabel15", {0, 0, w - 50, 6}, [this] { return Q(state_.ActiveCompanyName); },
               FontSpec{"Arial", 12, true});
    ph.AddVariable(landscape ? "ppSystemVariable3" : "ppSystemVariable1", {w - 50, 0, 50, 4},
                   report::SystemVariable::PageSetDesc, kPlain, Align::Right);
    ph.AddText(landscape ? "QRLabelTitle2" : "QRLabelTitle", {0, 7, w - 50, 5}, [this] { return Q(Title()); },
               FontSpec{"Arial", 9, true});
    ph.AddVariable(landscape ? "ppSystemVariable4" : "ppSystemVariable2", {w - 50, 5, 50, 4},
                   report::SystemVariable::PrintDateTime, kPlain, Align::Right);
    ph.AddText(landscape ? "ppLabel11" : "ppLabel17", {0, 13, w - 50, 4},
               [this] { return "Query : " + Q(PayHistoryQueryCaption(state_, choices_)); }, kPlain);
    ph.AddText(landscape ? "ppLabel16" : "ppLabel18", {0, 17.5, w - 50, 4},
               [this] { return "Userid : " + Q(state_.LoginUserId); }, kPlain);

    report::Band& pf = r.PageFooter;
    pf.height = 8;
    pf.fixedHeight = true;
    pf.AddLine("ppLineFooter", {0, 0.3, w, 0});
    pf.AddLabel(landscape ? "ppLabel25" : "ppLabel20", {0, 1, w, 3.3},
                " Note : [$] & [NPL] & [ABS] - Deduction/Allowance that affects the gross wage       [@$] signs "
                "allowance does not affects gross wage ",
                FontSpec{"Arial", 6});
    pf.AddLabel(landscape ? "ppLabel26" : "ppLabel21", {0, 4.3, w, 3.3},
                " Gross Wage = (Basic - Total NPL$ - $Deduction - ABS - NPL) + Allowance", FontSpec{"Arial", 6});
}

void TQRFormEmpYTD1::EmployeeHeading(report::Band& h, bool landscape, double w)
{
    h.height = 14;
    h.fixedHeight = true;
    // In portrait (w = 196) the second and third columns start at about 70.6 mm and 133.3 mm.
    const double col2 = w * 0.36, col3 = w * 0.68;
    auto pair = [&](const QString& captionName, double x, double y, double cw, const QString& caption,
                    const QString& name, std::function<QString()> value, double vw, bool hideable) {
        h.AddLabel(captionName, {x, y, cw, 4}, caption, kBold);
        Element& e = h.AddText(name, {x + cw, y, vw, 4}, std::move(value), kPlain);
        // Only the value hides, and only in portrait; its caption still prints.
        if (hideable && !landscape) e.onPrint = [this](Element& el) { el.visible = !choices_.hideEmployeeHeader; };
    };
    auto emp = [this]() -> const Employee& { return *Cur().emp; };
    pair("ppLabelEmpCode", 0, 1, 24, "Employee's code : ", landscape ? "ppDBText26" : "ppDBText9",
         [this] { return Q(Cur().emp->empNo + "  ( " + Cur().emp->name + " ) "); }, col2 - 24 + 60, true);
    pair("ppLabelDept", col3 - 5, 1, 18, "Department : ", landscape ? "ppDBText27" : "ppDBText10",
         [this] {
             const std::string& code = Cur().emp->department;
             auto it = departments_.find(code);
             // A department prints as "code ( description ) ", while an occupation prints only its
             // description. An unknown code prints as the code itself.
             return Q(it == departments_.end() ? code : code + " ( " + it->second + " ) ");
         },
         w - col3 - 13, true);
    pair("ppLabelDob", 0, 5.5, 9, "DOB: ", landscape ? "ppDBText30" : "ppDBText14", [emp] { return DateText(emp().dob); },
         30, false);
    pair("ppLabelHired", col2, 5.5, 17, "Hired Date : ", landscape ? "ppDBText28" : "ppDBText11",
         [emp] { return DateText(emp().hired); }, 25, false);
    pair("ppLabelOccupation", col3 - 5, 5.5, 18, "Occupation : ", landscape ? "ppDBText29" : "ppDBText12",
         [this] {
             const std::string& code = Cur().emp->occupation;
             auto it = occupations_.find(code);
             return Q(it == occupations_.end() ? code : it->second);
         },
         w - col3 - 13, true);
    pair("ppLabelFund", 0, 10, 16, "Fund Class: ", landscape ? "ppDBText31" : "ppDBText15",
         [emp] { return Q(emp().fundLevy); }, 30, false);
    pair("ppLabelCessation", col2, 10, 26, "Date of Cessation :", landscape ? "ppDBText32" : "ppDBText16",
         [emp] { return DateText(emp().terminated); }, 25, false);
}

void TQRFormEmpYTD1::LayOutPortrait()
{
    report::Report& r = ppReport1;
    r.DocumentName = "Pay History Report";
    r.Page.paper = report::PageSetup::PaperByName(Q(shell::ReportPaperName(state_)));
    r.Data = pipeline_.get();
    PageParts(r, false);

    // Each employee starts a page, and so does his second half when the
    // dialog asks for it; the employee heading opens every such page.
    report::Group& page = r.AddGroup("ppGroupPage", [this] {
        // When the dialog asks for a new page per half, the key is "empNo|ID", so a change of ID
        // also starts a page.
        return Q(Cur().emp->empNo + (choices_.newPageForSecondHalf ? "|" + Row().id : std::string()));
    });
    page.newPage = true;
    // This group only breaks pages; it prints no header of its own.
    page.header.visible = false;
    report::Group& emp = r.AddGroup("ppGroup1", [this] { return Q(Cur().emp->empNo); });
    EmployeeHeading(emp.header, false, kPWidth);

    // The half's column header prints again at each change of row ID.
    report::Group& half = r.AddGroup("ppGroup2", [this] { return Q(Row().id); });
    report::Band& hh = half.header;
    hh.height = 6;
    hh.fixedHeight = true;
    hh.AddLabel("ppLabelCpf", {kPCpfX, 1, kPFlagW, 4}, "CPF", kBold, Align::Center);
    hh.AddLabel("ppLabelTax", {kPTaxX, 1, kPFlagW, 4}, "TAX", kBold, Align::Center);
    for (int k = 1; k <= 6; ++k) {
        Element& c = hh.AddText(QString("ppLabelCol%1").arg(k), {PMonthX(k), 1, kPMonthW, 4},
                                [this, k] { return Q(captions_[Half2() ? k + 5 : k - 1]); }, kBold, Align::Right);
        c.onPrint = [this, k](Element& e) { e.visible = ColumnShown(k); };
    }
    // The half's total: "SUB TOTAL" (or "YTD TOTAL" for a range of six months
    // or less) on the rows "1"; "YTD TOTAL" on the rows "2". Each goes where
    // the first hidden month column would be.
    Element& sub = hh.AddText("PPLabelTotal1", {kPTotalX, 1, kPTotalW, 4},
                              [this] { return QString(span_ > 6 ? "SUB TOTAL" : "YTD TOTAL"); }, kBold, Align::Right);
    // Moved on every print, because the total's place depends on the current half's shown columns.
    sub.onPrint = [this](Element& e) {
        e.visible = !Half2();
        e.rect.moveLeft(PortraitTotalX());
    };
    Element& ytd = hh.AddLabel("ppLabel5", {kPTotalX, 1, kPTotalW, 4}, "YTD TOTAL", kBold, Align::Right);
    ytd.onPrint = [this](Element& e) {
        e.visible = Half2();
        e.rect.moveLeft(PortraitTotalX());
    };
    hh.AddLine("ppLine1", {0, 5.6, kPWidth, 0});

    report::Band& d = r.Detail;
    d.height = 4;
    d.fixedHeight = true;
    d.AddText("ppDBText1", {0, 0.3, kPDescW, 3.6}, [this] { return Q(Row().alwDesc); }, kPlain);
    d.AddText("ppLabel1", {kPCpfX, 0.3, kPFlagW, 3.6}, [this] {
        auto it = flags_.find(Row().alwCode);
        return it == flags_.end() ? QString() : Q(it->second.first);
    }, kPlain, Align::Center);
    d.AddText("ppLabel2", {kPTaxX, 0.3, kPFlagW, 3.6}, [this] {
        auto it = flags_.find(Row().alwCode);
        return it == flags_.end() ? QString() : Q(it->second.second);
    }, kPlain, Align::Center);
    for (int k = 1; k <= 6; ++k) {
        Element& a = d.AddText(QString("ppDBText%1").arg(k + 1), {PMonthX(k), 0.3, kPMonthW, 3.6},
                               [this, k] { return Amount(Row().ytd[k - 1]); }, kPlain, Align::Right);
        a.onPrint = [this, k](Element& e) { e.visible = ColumnShown(k); };
    }
    Element& t1 = d.AddText("ppDBText8", {kPTotalX, 0.3, kPTotalW, 3.6}, [this] { return Amount(Row().ytd[6]); },
                            kBold, Align::Right);
    // t1 and t2 print the same amount; their visibility is opposite, so exactly one of them prints
    // on each row.
    t1.onPrint = [this](Element& e) {
        e.visible = !Half2();
        e.rect.moveLeft(PortraitTotalX());
    };
    Element& t2 = d.AddText("ppDBText13", {kPTotalX, 0.3, kPTotalW, 3.6}, [this] { return Amount(Row().ytd[6]); },
                            kBold, Align::Right);
    t2.onPrint = [this](Element& e) {
        e.visible = Half2();
        e.rect.moveLeft(PortraitTotalX());
    };
    // A rule under the net pay.
    Element& rule = d.AddLine("ppLine2", {0, 3.9, kPWidth, 0});
    // The match is an exact, case-sensitive "zzz".
    rule.onPrint = [this](Element& e) { e.visible = Row().alwCode == "zzz"; };
}

void TQRFormEmpYTD1::LayOutLandscape()
{
    report::Report& r = ppReport2;
    r.DocumentName = "Pay History Report";
    // Always A4 landscape, whatever paper the user's settings name.
    r.Page.paper = report::PageSetup::PaperByName("A4");
    r.Page.landscape = true;
    r.Data = pipeline_.get();
    PageParts(r, true);

    report::Group& emp = r.AddGroup("ppGroup3", [this] { return Q(Cur().emp->empNo); });
    emp.newPage = true;
    // Landscape has no option to hide the heading values and no per-column hiding; all twelve
    // months always print.
    EmployeeHeading(emp.header, true, kLWidth);

    report::Group& cols = r.AddGroup("ppGroup4", [this] { return Q(Row().id); });
    report::Band& ch = cols.header;
    ch.height = 6;
    ch.fixedHeight = true;
    ch.AddLabel("ppLabelCpf2", {kLCpfX, 1, kLFlagW, 4}, "CPF", kBold, Align::Center);
    ch.AddLabel("ppLabelTax2", {kLTaxX, 1, kLFlagW, 4}, "TAX", kBold, Align::Center);
    // The months of the range from its first period on, as in the portrait layout.
    for (int k = 1; k <= 12; ++k)
        ch.AddText(QString("ppLabelMonth%1").arg(k), {LMonthX(k), 1, kLMonthW, 4},
                   [this, k] { return Q(captions_[k - 1]); }, kBold, Align::Right);
    ch.AddLabel("ppLabelTotal2", {kLTotalX, 1, kLTotalW, 4}, "TOTAL", kBold, Align::Right);
    ch.AddLine("ppLine4", {0, 5.6, kLWidth, 0});

    report::Band& d = r.Detail;
    d.height = 4;
    d.fixedHeight = true;
    d.AddText("ppDBText17", {0, 0.3, kLDescW, 3.6}, [this] { return Q(Row().alwDesc); }, kPlain);
    d.AddText("ppLabel23", {kLCpfX, 0.3, kLFlagW, 3.6}, [this] {
        auto it = flags_.find(Row().alwCode);
        return it == flags_.end() ? QString() : Q(it->second.first);
    }, kPlain, Align::Center);
    d.AddText("ppLabel24", {kLTaxX, 0.3, kLFlagW, 3.6}, [this] {
        auto it = flags_.find(Row().alwCode);
        return it == flags_.end() ? QString() : Q(it->second.second);
    }, kPlain, Align::Center);
    for (int k = 1; k <= 12; ++k)
        d.AddText(kLandscapeCells[k - 1], {LMonthX(k), 0.3, kLMonthW, 3.6}, [this, k] { return Amount(Row().ytd[k - 1]); },
                  kPlain, Align::Right);
    // The total cell prints the row's Total() rather than a YTD column.
    d.AddText("ppDBText_YTD", {kLTotalX, 0.3, kLTotalW, 3.6}, [this] { return Amount(Row().Total()); }, kBold,
              Align::Right);
    Element& rule = d.AddLine("ppLine3", {0, 3.9, kLWidth, 0});
    rule.onPrint = [this](Element& e) { e.visible = Row().alwCode == "zzz"; };
}

bool TQRFormEmpYTD1::PrintPayHistory(ReportOutput& output, run::Reporter& reporter)
{
    try {
        // If no employee in the range has rows, the user is told and no preview opens.
        if (!PrepareReportQuery()) {
            reporter.Information("No pay history to show for employees " + choices_.firstEmp + " to " +
                                 choices_.lastEmp + ", periods " + choices_.fromPeriod + " to " + choices_.toPeriod +
                                 ".");
            return false;
        }
        // Laid out as the preview asks for its pages, while this form (which
        // the preview does not outlive) reads the rows on.
        output.Preview(report::PageSource::LaidOutOnDemand(Chosen(), nullptr),
                       {Chosen().PrinterName.toStdString(), kPreviewCaption, kPreviewZoom});
        return true;
    } catch (const report::LayoutFailure&) {
        // Any other failure is reported with its message, and false is returned.
        return false;  // the preview has told the user
    } catch (const std::exception& e) {
        reporter.Error(std::string("The pay history report could not be made: ") + e.what());
        return false;
    }
}

namespace {

// Renders one PDF per employee by reloading this single form with that employee before each Build.
// That is why employees must be rendered one after another, each Build following its own Prepare.
class PayHistoryPdfForm : public PdfForm {
public:
    explicit PayHistoryPdfForm(TQRFormEmpYTD1& form) : form_(form) {}
    std::string Tag() const override { return TQRFormEmpYTD1::kTag; }
    EIrasFormType Type() const override { return EIrasFormType::PayHistory; }
    std::vector<std::string> Employees() override { return form_.PdfEmployees(); }
    std::string ProgressText(const std::string& empNo) const override { return "Generating PDF file..." + empNo; }
    std::string PreparingText() const override { return {}; }  // its run has no "Preparing" step
    // An employee without rows (outside the user's filters, or none built)
    // is skipped: no empty form, no row under an empty number.
    std::optional<RenderedForm> Render(const std::string& empNo) override
    {
        if (!form_.PrepareEmployeeReportQuery(empNo)) return std::nullopt;
        RenderedForm out;
        out.empNo = empNo;
        out.doc = form_.Build();
        return out;
    }

private:
    TQRFormEmpYTD1& form_;
};

}  // namespace

TQRFormEmpYTD1::PdfRun TQRFormEmpYTD1::GeneratePayHistoryPdfs(run::Reporter& reporter, const PdfRunOptions& options)
{
    PdfRun out;
    // A refused start returns at once with MayStartPdfRun's message and result Refused.
    if (!MayStartPdfRun(state_, shell::Writer::RunPayHistoryPdf, reporter, &out.message)) {
        out.outcome.result = run::Result::Refused;
        return out;
    }
    const run::RunWarnings warned(reporter);
    PayHistoryPdfForm form(*this);
    // For example: "Employer: X; employees A001 to A010, periods 202401 to 202412, portrait."
    const std::string who = "Employer: " + shell::RunEmployer(state_) + "; employees " + choices_.firstEmp + " to " +
                            choices_.lastEmp + ", periods " + choices_.fromPeriod + " to " + choices_.toPeriod +
                            (choices_.landscape ? ", landscape" : ", portrait") + ".";
    // RunAndTellPdfs drives the per-employee renders through form, and its run outcome and message
    // become this run's.
    PdfCommandOutcome told = RunAndTellPdfs(conn_, state_, form, reporter, options, {"pay history", "Done", who}, warned);
    out.outcome = told.run;
    out.message = std::move(told.message);
    return out;
}

}  // namespace printing
