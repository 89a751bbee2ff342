// The pay-history report: the portrait layout for a range from April (month
// captions, the half's sub-total and the year-to-date total) and the
// landscape layout, read back from the PDF text and compared with tables
// worked out by hand from the work rows below; the portrait column rules for
// short ranges, a value outside the range shown in its own column; the
// preview's scope; the PDF run into E_IRAS (another user's save met, a
// view-only user refused) and Esc during it through the real event loop, on
// its own and from the dialog of "E - Pay History", which keeps what the
// store held.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QMessageBox>
#include <QRegularExpression>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "platform/db/query.h"
#include "platform/report/report.h"
#include "platform/ui/run_reporter.h"
#include "printing/payhistory/qr_form_emp_ytd1.h"
#include "printing/payhistory/qr_prn_form.h"
#include "platform/ui/modal.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/company_fixture.h"
#include "tests/support/held_write.h"
#include "tests/support/real_user.h"
#include "tests/support/recording_reporter.h"

namespace {

using printing::PayHistoryReportChoices;
using printing::TQRFormEmpYTD1;

// The PDF's text as pdftotext -layout reads it, one entry a page, each line
// with its runs of blanks made one.
std::vector<QStringList> PdfPages(const QByteArray& pdf, const std::string& folder, const std::string& name)
{
    const std::string file = folder + "/" + name + ".pdf", txt = folder + "/" + name + ".txt";
    std::ofstream(file, std::ios::binary).write(pdf.constData(), pdf.size());
    EXPECT_EQ(std::system(("pdftotext -layout " + file + " " + txt).c_str()), 0);
    std::ifstream in(txt);
    const QString text =
        QString::fromStdString(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    std::vector<QStringList> pages;
    for (const QString& page : text.split('\f')) {
        QStringList lines;
        for (const QString& l : page.split('\n'))
            if (!l.trimmed().isEmpty()) lines << l.simplified();
        if (!lines.isEmpty()) pages.push_back(lines);
    }
    return pages;
}

// The lines from the one starting with `from` up to (not including) the first
// that starts with `to` (or the page's end).
QStringList Between(const QStringList& lines, const QString& from, const QString& to)
{
    QStringList out;
    bool in = false;
    for (const QString& l : lines) {
        if (!in && l.startsWith(from)) in = true;
        else if (in && !to.isEmpty() && l.startsWith(to)) break;
        if (in) out << l;
    }
    return out;
}

class RecordingOutput : public printing::ReportOutput {
public:
    void Preview(report::PageSource pages, const printing::PreviewSettings& settings) override
    {
        docs.push_back(pages.TakeDocument());
        printers.push_back(settings.printerName);
        captions.push_back(settings.caption);
    }
    bool Print(report::PageSource&, const std::string&) override { return false; }
    std::vector<report::Document> docs;
    std::vector<std::string> printers, captions;
};

class PayHistoryReport : public CompanyTest {
protected:
    void SetUp() override
    {
        CompanyTest::SetUp();
        testing_ui::App();
        state.ActiveCompanyName = "HISTORY TEST PTE LTD";
        state.ActiveCompanyCode = "HIST";
        state.ActiveQueryCode = "ALL";
        Staff("E1", "TAN AH KOW", "FIN", "ACC");
        Staff("E2", "LIM BEE HOON", "OPS", "ZZZ");  // no CODE rows for OPS and ZZZ
        conn.Execute("INSERT INTO CODE (CATEGORY, CODE, \"DESC\") VALUES ('DEP', 'FIN', 'FINANCE')");
        conn.Execute("INSERT INTO CODE (CATEGORY, CODE, \"DESC\") VALUES ('OCU', 'ACC', 'ACCOUNTANT')");
        conn.Execute("INSERT INTO ALLOWNCE (ALLOW_CODE, YEAR, \"DESC\", IS_TAX, IS_FUND) "
                     "VALUES ('A01', '2013', 'TRANSPORT ALLOWANCE', 1, 'Y')");
        // Another year's row of the code does not give its flags.
        conn.Execute("INSERT INTO ALLOWNCE (ALLOW_CODE, YEAR, \"DESC\", IS_TAX, IS_FUND) "
                     "VALUES ('X99', '2012', 'OLD CODE', 0, 'N')");
    }

    void Staff(const std::string& no, const std::string& name, const std::string& dept, const std::string& occ,
               const std::string& user = "U1")
    {
        AddEmployee(no,
                    {{"EMP_NAME", db::Value::Text(name)},
                     {"DEPARTMENT_CODE", db::Value::Text(dept)},
                     {"OCCUPATION_CODE", db::Value::Text(occ)},
                     {"DOB", db::Value::OfDate(core::Date::FromYmd(1980, 2, 29))},
                     {"HIRED_DATE", db::Value::OfDate(core::Date::FromYmd(2010, 7, 1))},
                     {"FUND_LEVY", db::Value::Text("CDAC")}},
                    user);
    }

    // A work row: the twelve value columns and the DEC total, as the build writes them.
    void Hist(const std::string& emp, const std::string& id, const std::string& code, const std::string& desc,
              const std::vector<double>& ytd, double dec = 0, const std::string& user = "U1")
    {
        std::string cols = "USERID, EMPCODE, ID, ALW_CODE, ALW_DESC, \"DEC\"", vals = ":U, :E, :I, :C, :D, :DEC";
        std::vector<std::pair<std::string, db::Value>> p{{"U", db::Value::Text(user)}, {"E", db::Value::Text(emp)},
                                                         {"I", db::Value::Text(id)},   {"C", db::Value::Text(code)},
                                                         {"D", db::Value::Text(desc)},
                                                         {"DEC", db::Value::Money(core::Currency::FromDouble(dec))}};
        for (size_t k = 0; k < ytd.size(); ++k) {
            const std::string nn = (k < 9 ? "0" : "") + std::to_string(k + 1);
            cols += ", YTD" + nn;
            vals += ", :Y" + nn;
            p.emplace_back("Y" + nn, db::Value::Money(core::Currency::FromDouble(ytd[k])));
        }
        conn.Execute("INSERT INTO P_HIST1 (" + cols + ") VALUES (" + vals + ")", p);
    }

    // The portrait rows of April 2013 to March 2014 (S = 12), half totals in
    // YTD07 as the half-year pass leaves them.
    void PortraitRows()
    {
        Hist("E1", "1", " 1", "Total Basic Salary", {3000, 3000, 3000, 3000, 3000, 3000, 18000});
        Hist("E1", "1", "A01", "TRANSPORT ALLOWANCE", {100, 0, 150.5, 0, 0, 0, 250.5});
        Hist("E1", "1", "X99", "X99 Code Not found", {0, 0, 0, 0, 0, -20, -20});
        Hist("E1", "1", "zzz", "Net Pay", {2800, 2800, 2800, 2800, 2800, 2800, 16800});
        Hist("E1", "2", " 1", "Total Basic Salary", {3200, 3200, 3200, 3200, 3200, 3200, 37200});
        Hist("E1", "2", "A01", "TRANSPORT ALLOWANCE", {75, 0, 0, 0, 0, 0, 325.5});
        Hist("E1", "2", "zzz", "Net Pay", {3000, 3000, 3000, 3000, 3000, 3000, 34800});
        Hist("E1", "2", "zzz25", "BONUSP 2013", {0, 0, 5000, 0, 0, 0, 5000});
        Hist("E2", "1", " 1", "Total Basic Salary", {1000, 0, 0, 0, 0, 0, 1000});
        // Another user's row of the same employee.
        Hist("E1", "1", " 4", "Total OT", {99999, 0, 0, 0, 0, 0, 99999}, 0, "U2");
    }

    PayHistoryReportChoices Choices(const std::string& from, const std::string& to, bool landscape)
    {
        PayHistoryReportChoices c;
        c.fromPeriod = from;
        c.toPeriod = to;
        c.firstEmp = "E1";
        c.lastEmp = "E9";
        c.landscape = landscape;
        c.sortByName = false;
        return c;
    }

    std::vector<QStringList> Pdf(TQRFormEmpYTD1& form, const std::string& name)
    {
        return PdfPages(report::PdfBytes(form.Build()), dir.folder(), name);
    }

    std::vector<QStringList> Stored(const std::string& emp)
    {
        db::Query q(conn);
        q.SetSql("SELECT REPORT FROM E_IRAS WHERE EMPNO = :E AND YEAR = '2013' AND TYPE = '4'");
        q.ParamByName("E").SetAsString(emp);
        q.Open();
        EXPECT_FALSE(q.Eof()) << emp;
        if (q.Eof()) return {};
        const std::string bytes = q.Fields(0).AsBytes();
        return PdfPages(QByteArray::fromStdString(bytes), dir.folder(), "stored-" + emp);
    }
};

// Worked by hand from PortraitRows: the range starts in April, so the first
// half is headed Apr..Sep with "SUB TOTAL" (S = 12 > 6) and the second
// Oct..Mar with "YTD TOTAL"; YTD07 is the half's total on the rows "1"
// (3,000.00 x 6 = 18,000.00) and the range's on the rows "2" (3,200.00 x 6 +
// 18,000.00 = 37,200.00). The transport allowance carries its 2013 flags
// ("Y", 1); the code without a 2013 row prints none. The bonus of December
// 2013 is slot 9: the third column of the second half ("Dec").
TEST_F(PayHistoryReport, PortraitFromAprilPrintsTheRangesMonthsAndBothTotals)
{
    PortraitRows();
    TQRFormEmpYTD1 form(conn, state, Choices("201304", "201403", false));
    ASSERT_TRUE(form.PrepareReportQuery());
    const auto pages = Pdf(form, "portrait");
    EXPECT_EQ(form.RowsRead(), 9u);
    ASSERT_EQ(pages.size(), 2u);  // one page per employee
    const QStringList& p = pages[0];

    EXPECT_EQ(p[0], "HISTORY TEST PTE LTD Page 1 of 2");
    EXPECT_TRUE(p.contains("PAY HISTORY BY EMPLOYEE FROM PERIOD 201304 To 201403"));
    EXPECT_TRUE(p.contains("Query : ALL plus (Emp :E1 To Emp :E9 )"));
    EXPECT_TRUE(p.contains("Userid : U1"));
    EXPECT_TRUE(p.contains("Employee's code : E1 ( TAN AH KOW ) Department : FIN ( FINANCE )"));
    EXPECT_TRUE(p.contains("DOB: 29/02/1980 Hired Date : 01/07/2010 Occupation : ACCOUNTANT"));
    EXPECT_TRUE(p.contains("Fund Class: CDAC Date of Cessation :"));

    const QStringList want = {
        "CPF TAX Apr May Jun Jul Aug Sep SUB TOTAL",
        "Total Basic Salary 3,000.00 3,000.00 3,000.00 3,000.00 3,000.00 3,000.00 18,000.00",
        "TRANSPORT ALLOWANCE Y 1 100.00 0.00 150.50 0.00 0.00 0.00 250.50",
        "X99 Code Not found 0.00 0.00 0.00 0.00 0.00 -20.00 -20.00",
        "Net Pay 2,800.00 2,800.00 2,800.00 2,800.00 2,800.00 2,800.00 16,800.00",
        "CPF TAX Oct Nov Dec Jan Feb Mar YTD TOTAL",
        "Total Basic Salary 3,200.00 3,200.00 3,200.00 3,200.00 3,200.00 3,200.00 37,200.00",
        "TRANSPORT ALLOWANCE Y 1 75.00 0.00 0.00 0.00 0.00 0.00 325.50",
        "Net Pay 3,000.00 3,000.00 3,000.00 3,000.00 3,000.00 3,000.00 34,800.00",
        "BONUSP 2013 0.00 0.00 5,000.00 0.00 0.00 0.00 5,000.00",
    };
    EXPECT_EQ(Between(p, "CPF TAX", "Note :"), want);
    EXPECT_FALSE(p.join("\n").contains("99,999.00"));  // the other user's row
    EXPECT_TRUE(p.last().startsWith("Gross Wage = (Basic - Total NPL$ - $Deduction - ABS - NPL) + Allowance"));

    const QStringList& q = pages[1];
    EXPECT_TRUE(q.contains("Employee's code : E2 ( LIM BEE HOON ) Department : OPS"));
    EXPECT_TRUE(q.join("\n").contains("Occupation : ZZZ"));  // no CODE row: the code
    EXPECT_EQ(Between(q, "CPF TAX", "Note :"),
              (QStringList{"CPF TAX Apr May Jun Jul Aug Sep SUB TOTAL",
                           "Total Basic Salary 1,000.00 0.00 0.00 0.00 0.00 0.00 1,000.00"}));

    // "New page for second half ?": E1's second half on a page of its own,
    // under his heading again; never his heading alone on a page.
    PayHistoryReportChoices paged = Choices("201304", "201403", false);
    paged.newPageForSecondHalf = true;
    TQRFormEmpYTD1 second(conn, state, paged);
    second.PrepareReportQuery();
    const auto split = Pdf(second, "paged");
    ASSERT_EQ(split.size(), 3u);
    EXPECT_EQ(Between(split[0], "CPF TAX", "Note :"), want.mid(0, 5));
    EXPECT_EQ(Between(split[1], "CPF TAX", "Note :"), want.mid(5));
    for (int i : {0, 1})
        EXPECT_TRUE(split[i].contains("Employee's code : E1 ( TAN AH KOW ) Department : FIN ( FINANCE )")) << i;
}

// The landscape rows of the same range: one row per item, YTD01..YTD12 from
// April 2013 to March 2014, the total in DEC. The captions follow the range.
TEST_F(PayHistoryReport, LandscapeFromAprilCaptionsFollowTheRangeAndTheTotalIsTheRowsDec)
{
    Hist("E1", "1", " 1", "Total Basic Salary",
         {3000, 3000, 3000, 3000, 3000, 3000, 3200, 3200, 3200, 3200, 3200, 3200}, 37200);
    Hist("E1", "1", "A01", "TRANSPORT ALLOWANCE", {100, 0, 150.5, 0, 0, 0, 75, 0, 0, 0, 0, 0}, 325.5);
    Hist("E1", "1", "zzz", "Net Pay", {2800, 2800, 2800, 2800, 2800, 2800, 3000, 3000, 3000, 3000, 3000, 3000},
         34800);
    Hist("E1", "1", "zzz25", "BONUSP 2013", {0, 0, 0, 0, 0, 0, 0, 0, 5000, 0, 0, 0}, 5000);
    // A bonus of the year of assessment after the range: shown in the last column.
    Hist("E1", "1", "zzzz25", "BONUSP 2014", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1234.56}, 1234.56);
    TQRFormEmpYTD1 form(conn, state, Choices("201304", "201403", true));
    ASSERT_TRUE(form.PrepareReportQuery());
    const auto pages = Pdf(form, "landscape");
    EXPECT_EQ(form.RowsRead(), 5u);
    ASSERT_EQ(pages.size(), 1u);
    const QStringList want = {
        "CPF TAX Apr May Jun Jul Aug Sep Oct Nov Dec Jan Feb Mar TOTAL",
        "Total Basic Salary 3,000.00 3,000.00 3,000.00 3,000.00 3,000.00 3,000.00 3,200.00 3,200.00 3,200.00 "
        "3,200.00 3,200.00 3,200.00 37,200.00",
        "TRANSPORT ALLOWANCE Y 1 100.00 0.00 150.50 0.00 0.00 0.00 75.00 0.00 0.00 0.00 0.00 0.00 325.50",
        "Net Pay 2,800.00 2,800.00 2,800.00 2,800.00 2,800.00 2,800.00 3,000.00 3,000.00 3,000.00 3,000.00 "
        "3,000.00 3,000.00 34,800.00",
        "BONUSP 2013 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 5,000.00 0.00 0.00 0.00 5,000.00",
        "BONUSP 2014 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 1,234.56 1,234.56",
    };
    EXPECT_EQ(Between(pages[0], "CPF TAX", "Note :"), want);
    EXPECT_TRUE(pages[0].contains("Employee's code : E1 ( TAN AH KOW ) Department : FIN ( FINANCE )"));
    // The landscape paper stays A4 across, whatever the report printer's paper.
    EXPECT_TRUE(form.ppReport2.Page.landscape);
}

// The portrait column rules, on the laid-out page: which month captions show
// in each half, the total's caption and where it sits (the left edge of the
// first column not shown). A value in a month after a short range (a bonus
// the build placed in a later slot) opens its own column instead of hiding
// inside the total.
TEST_F(PayHistoryReport, PortraitColumnsFollowTheSpanAndAValueOutsideTheRangeIsShown)
{
    struct Case {
        const char *from, *to;
        std::vector<double> half1, half2;  // empty: no row "2"
        QStringList captions1, captions2;  // shown month captions of each half
        QString total1;                    // the rows "1" total caption
        int total1At, total2At;            // the month column whose place the total takes (7: its own)
    };
    const Case cases[] = {
        {"201301", "201312", {1, 1, 1, 1, 1, 1, 6}, {1, 1, 1, 1, 1, 1, 12},
         {"Jan", "Feb", "Mar", "Apr", "May", "Jun"}, {"Jul", "Aug", "Sep", "Oct", "Nov", "Dec"}, "SUB TOTAL", 7, 7},
        {"201301", "201304", {1, 1, 1, 1, 0, 0, 4}, {}, {"Jan", "Feb", "Mar", "Apr"}, {}, "YTD TOTAL", 5, 0},
        {"201301", "201309", {1, 1, 1, 1, 1, 1, 6}, {1, 1, 1, 0, 0, 0, 9},
         {"Jan", "Feb", "Mar", "Apr", "May", "Jun"}, {"Jul", "Aug", "Sep"}, "SUB TOTAL", 7, 4},
        {"201304", "201403", {1, 0, 0, 0, 0, 0, 1}, {}, {"Apr", "May", "Jun", "Jul", "Aug", "Sep"}, {}, "SUB TOTAL", 7,
         0},
        // Four months, and a bonus of June (slot 6): June shows, May does not, the total after June.
        {"201301", "201304", {1, 0, 0, 0, 0, 500, 501}, {}, {"Jan", "Feb", "Mar", "Apr", "Jun"}, {}, "YTD TOTAL", 7,
         0},
        // Three months, and a bonus of December (slot 12, row "2"): the second half shows Jul and Dec.
        {"201301", "201303", {1, 1, 1, 0, 0, 0, 3}, {0, 0, 0, 0, 0, 800, 803},
         {"Jan", "Feb", "Mar"}, {"Jul", "Dec"}, "YTD TOTAL", 4, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + "-" + c.to);
        conn.Execute("DELETE FROM P_HIST1");
        Hist("E1", "1", " 1", "Total Basic Salary", c.half1);
        if (!c.half2.empty()) Hist("E1", "2", " 1", "Total Basic Salary", c.half2);
        TQRFormEmpYTD1 form(conn, state, Choices(c.from, c.to, false));
        form.PrepareReportQuery();
        const report::Document doc = form.Build();
        ASSERT_EQ(doc.pages.size(), 1u);
        const report::Page& page = doc.pages[0];
        QStringList shown[2];
        for (int k = 1; k <= 6; ++k)
            for (const report::PageItem* it : page.ItemsNamed(QString("ppLabelCol%1").arg(k)))
                shown[it->rect.top() > page.ItemsNamed("ppLabelCol1")[0]->rect.top() ? 1 : 0] << it->text;
        EXPECT_EQ(shown[0], c.captions1);
        EXPECT_EQ(shown[1], c.captions2);
        // The month cells follow their captions: the first half's row prints as many amounts.
        EXPECT_EQ(page.ItemsNamed("ppDBText2").size(), c.half2.empty() ? 1u : 2u);

        // Month columns are evenly spaced and the total's own place follows the sixth.
        const double x1 = page.ItemsNamed("ppLabelCol1")[0]->rect.left();
        const double step = page.ItemsNamed("ppLabelCol2")[0]->rect.left() - x1;
        const auto colX = [&](int k) { return x1 + (k - 1) * step; };
        auto sub = page.ItemsNamed("PPLabelTotal1");
        ASSERT_EQ(sub.size(), 1u);
        EXPECT_EQ(sub[0]->text, c.total1);
        EXPECT_NEAR(sub[0]->rect.left(), colX(c.total1At), 0.01);
        EXPECT_NEAR(page.ItemsNamed("ppDBText8")[0]->rect.left(), colX(c.total1At), 0.01);
        auto ytd = page.ItemsNamed("ppLabel5");
        ASSERT_EQ(ytd.size(), c.half2.empty() ? 0u : 1u);
        if (!c.half2.empty()) {
            EXPECT_NEAR(ytd[0]->rect.left(), colX(c.total2At), 0.01);
            EXPECT_NEAR(page.ItemsNamed("ppDBText13")[0]->rect.left(), colX(c.total2At), 0.01);
        }
    }
}

// The preview: the dialog's range, the user's employees only, the
// hidden-wage rule, the order chosen, the portrait heading without name,
// department and occupation when asked; nothing to show is said, and a
// failing statement is told, not swallowed.
TEST_F(PayHistoryReport, PreviewScopeOrderAndHeadingOptions)
{
    PortraitRows();
    Staff("E3", "ALI BIN ABU", "FIN", "ACC");
    conn.Execute("UPDATE EMPLOYEE SET HIDE_WAGE = 'T' WHERE EMP_NO = 'E3'");
    Hist("E3", "1", " 1", "Total Basic Salary", {777, 0, 0, 0, 0, 0, 777});
    Staff("X1", "OTHER USERS MAN", "FIN", "ACC", "U2");
    Hist("X1", "1", " 1", "Total Basic Salary", {555, 0, 0, 0, 0, 0, 555});
    state.HideWageMode = "T";

    struct Case {
        bool byName, hideHeader, landscape;
        std::string first, last;
        QStringList heads;  // the employee heading lines, in order
    };
    const Case cases[] = {
        {false, false, false, "E1", "X9",
         {"Employee's code : E1 ( TAN AH KOW ) Department : FIN ( FINANCE )",
          "Employee's code : E2 ( LIM BEE HOON ) Department : OPS"}},
        {true, false, false, "E1", "X9",
         {"Employee's code : E2 ( LIM BEE HOON ) Department : OPS",
          "Employee's code : E1 ( TAN AH KOW ) Department : FIN ( FINANCE )"}},
        {false, false, false, "E2", "E2", {"Employee's code : E2 ( LIM BEE HOON ) Department : OPS"}},
        {false, true, false, "E2", "E2", {"Employee's code : Department :"}},
        // The landscape heading keeps its values.
        {false, true, true, "E2", "E2", {"Employee's code : E2 ( LIM BEE HOON ) Department : OPS"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.byName) + std::to_string(c.hideHeader) + c.first);
        PayHistoryReportChoices ch = Choices("201304", "201403", c.landscape);
        ch.sortByName = c.byName;
        ch.hideEmployeeHeader = c.hideHeader;
        ch.firstEmp = c.first;
        ch.lastEmp = c.last;
        TQRFormEmpYTD1 form(conn, state, ch);
        RecordingOutput output;
        testing_run::RecordingReporter reporter;
        ASSERT_TRUE(form.PrintPayHistory(output, reporter));
        EXPECT_TRUE(reporter.told.empty());
        ASSERT_EQ(output.docs.size(), 1u);
        EXPECT_EQ(output.captions[0], "Pay History Report");
        EXPECT_EQ(output.printers[0], "Default");
        QStringList heads;
        for (const report::Page& p : output.docs[0].pages)
            for (const QString& l : p.Text().split('\n'))
                if (l.startsWith("Employee's code")) heads << l.simplified();
        EXPECT_EQ(heads, c.heads);
        const QString all = output.docs[0].Text();
        EXPECT_FALSE(all.contains("777.00"));  // the hidden-wage employee
        EXPECT_FALSE(all.contains("555.00"));  // another user's employee
        EXPECT_TRUE(all.contains("(Exclude Hide Wage Employee)"));
    }

    // No rows in the range: said, nothing previewed.
    {
        PayHistoryReportChoices ch = Choices("201304", "201403", false);
        ch.firstEmp = ch.lastEmp = "E5";
        TQRFormEmpYTD1 form(conn, state, ch);
        RecordingOutput output;
        testing_run::RecordingReporter reporter;
        EXPECT_FALSE(form.PrintPayHistory(output, reporter));
        EXPECT_TRUE(output.docs.empty());
        ASSERT_EQ(reporter.told.size(), 1u);
        EXPECT_EQ(reporter.told[0].text, "No pay history to show for employees E5 to E5, periods 201304 to 201403.");
    }
    // A user filter the engine refuses: told as an error, nothing previewed.
    {
        state.UserFilterSql = " and (EMPLOYEE.NO_SUCH_COLUMN = 'X')";
        TQRFormEmpYTD1 form(conn, state, Choices("201304", "201403", false));
        RecordingOutput output;
        testing_run::RecordingReporter reporter;
        EXPECT_FALSE(form.PrintPayHistory(output, reporter));
        EXPECT_TRUE(output.docs.empty());
        ASSERT_EQ(reporter.told.size(), 1u);
        EXPECT_EQ(reporter.told[0].severity, run::Severity::Error);
        EXPECT_TRUE(reporter.told[0].text.starts_with("The pay history report could not be made: "));
    }
}

// A range of more employees than one statement reads: every employee with
// rows gets his page, in number or in name order, with his own amounts in
// both halves, across the batches' edges.
TEST_F(PayHistoryReport, AWholeRangeIsReadInBatchesInTheReportsOrder)
{
    conn.Execute("DELETE FROM EMPLOYEE");
    QStringList byNumber;
    for (int i = 1; i <= 150; ++i) {
        const std::string no = QString("E%1").arg(i, 3, 10, QChar('0')).toStdString();
        // Names run the other way: "NAME 150" .. "NAME 001".
        Staff(no, QString("NAME %1").arg(151 - i, 3, 10, QChar('0')).toStdString(), "FIN", "ACC");
        if (i % 3 == 0) continue;  // no rows: no page
        Hist(no, "1", " 1", "Total Basic Salary", {i + 0.25, 0, 0, 0, 0, 0, i + 0.25});
        Hist(no, "2", " 1", "Total Basic Salary", {0, 0, 0, 0, 0, 1000.0 + i, 1000.25 + 2 * i});
        byNumber << QString::fromStdString(no);
    }
    QStringList byName = byNumber;
    std::reverse(byName.begin(), byName.end());
    for (const bool name : {false, true}) {
        SCOPED_TRACE(name);
        PayHistoryReportChoices ch = Choices("201301", "201312", false);
        ch.firstEmp = "E001";
        ch.lastEmp = "E999";
        ch.sortByName = name;
        TQRFormEmpYTD1 form(conn, state, ch);
        RecordingOutput output;
        testing_run::RecordingReporter reporter;
        ASSERT_TRUE(form.PrintPayHistory(output, reporter));
        ASSERT_EQ(output.docs.size(), 1u);
        QStringList order;
        for (const report::Page& p : output.docs[0].pages) {
            const auto code = p.ItemsNamed("ppDBText9");
            ASSERT_EQ(code.size(), 1u);
            const QString no = code[0]->text.left(4);
            order << no;
            // His own amounts in both halves, worked out from the rows above.
            const QStringList lines = p.Text().split('\n');
            const int i = no.mid(1).toInt();
            const QString first = QString("%1.25").arg(i);
            EXPECT_TRUE(lines.contains("Total Basic Salary " + first + " 0.00 0.00 0.00 0.00 0.00 " + first)) << i;
            EXPECT_TRUE(lines.contains(QString("Total Basic Salary 0.00 0.00 0.00 0.00 0.00 1,%1.00 1,%2.25")
                                           .arg(i, 3, 10, QChar('0'))
                                           .arg(2 * i, 3, 10, QChar('0'))))
                << i;
        }
        EXPECT_EQ(order, name ? byName : byNumber);
        EXPECT_EQ(form.RowsRead(), 200u);
    }
}

// "Generate": one PDF per employee of the user's IR8A work rows in the range,
// type "4", while another user saves to the store. An employee outside the
// user's filter or without work rows is skipped, never stored under an empty
// number; an earlier PDF is replaced and keeps its USERID.
TEST_F(PayHistoryReport, PdfRunStoresEachEmployeesReportWhileAnotherUserSaves)
{
    PortraitRows();
    Staff("E3", "ALI BIN ABU", "FIN", "ACC");  // IR8A rows, no pay history
    for (const char* e : {"E1", "E2", "E3"})
        conn.Execute(std::string("INSERT INTO IR8AR (EMPCODE, TYPE, USERID) VALUES ('") + e + "', 'C', 'U1')");
    conn.Execute("INSERT INTO IR8AR (EMPCODE, TYPE, USERID) VALUES ('E1', 'L', 'U1')");  // a supplementary row
    conn.Execute("INSERT INTO IR8AR (EMPCODE, TYPE, USERID) VALUES ('E9', 'C', 'U2')");  // another user's
    conn.Execute("INSERT INTO E_IRAS (EMPNO, YEAR, TYPE, USERID, REPORT) VALUES ('E1', '2013', '4', 'U9', 'old')");

    TQRFormEmpYTD1 form(conn, state, Choices("201304", "201403", false));
    EXPECT_EQ(form.PdfEmployees(), (std::vector<std::string>{"E1", "E2", "E3"}));
    testing_run::RecordingReporter reporter;
    printing::PdfRunOptions options;
    options.tempRoot = dir.folder();
    TQRFormEmpYTD1::PdfRun run;
    {
        testing_db::HeldWrite other(dir.path(),
                                    "INSERT INTO E_IRAS (EMPNO, YEAR, TYPE, USERID) VALUES ('E2', '2013', '1', 'U2')");
        run = form.GeneratePayHistoryPdfs(reporter, options);
    }
    ASSERT_EQ(run.outcome.result, run::Result::Completed) << run.outcome.error;
    EXPECT_EQ(run.outcome.employees, 3);
    EXPECT_EQ(run.outcome.skipped, 1);  // E3
    EXPECT_EQ(run.outcome.appended, 1);
    EXPECT_EQ(run.outcome.replaced, 1);
    EXPECT_EQ(Text("SELECT USERID FROM E_IRAS WHERE EMPNO = 'E1' AND TYPE = '4'"), "U9");
    EXPECT_EQ(Text("SELECT USERID FROM E_IRAS WHERE EMPNO = 'E2' AND TYPE = '4'"), "U1");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM E_IRAS WHERE TYPE = '1'"), 1);  // the other user's save
    EXPECT_EQ(Count("SELECT COUNT(*) FROM E_IRAS WHERE EMPNO IS NULL OR EMPNO = ''"), 0);
    ASSERT_FALSE(reporter.progressTexts.empty());
    EXPECT_EQ(reporter.progressTexts.back().rfind("Generating PDF file...E", 0), 0u);
    ASSERT_EQ(reporter.told.size(), 1u);
    EXPECT_EQ(reporter.told[0].text, run.message);
    EXPECT_TRUE(run.message.starts_with("Done\n\n2 pay history PDFs stored of 3 employees (1 new, 1 replaced); 1 without "
                                        "pay history data skipped."));
    EXPECT_NE(run.message.find("HISTORY TEST PTE LTD (HIST); employees E1 to E9, periods 201304 to 201403, portrait."),
              std::string::npos);

    const auto e1 = Stored("E1");
    ASSERT_EQ(e1.size(), 1u);
    EXPECT_TRUE(e1[0].contains("Employee's code : E1 ( TAN AH KOW ) Department : FIN ( FINANCE )"));
    EXPECT_TRUE(e1[0].contains("Total Basic Salary 3,200.00 3,200.00 3,200.00 3,200.00 3,200.00 3,200.00 37,200.00"));
    EXPECT_FALSE(e1[0].join("\n").contains("LIM BEE HOON"));
    const auto e2 = Stored("E2");
    ASSERT_EQ(e2.size(), 1u);
    EXPECT_TRUE(e2[0].contains("Total Basic Salary 1,000.00 0.00 0.00 0.00 0.00 0.00 1,000.00"));
    // Nothing of the run is left on disk.
    EXPECT_EQ(std::system(("test -z \"$(find " + dir.folder() + " -name '*PAYHIST*')\"").c_str()), 0);
}

// A view-only user's Generate stores nothing and says why.
TEST_F(PayHistoryReport, AViewOnlyUsersPdfRunIsRefused)
{
    PortraitRows();
    conn.Execute("INSERT INTO IR8AR (EMPCODE, TYPE, USERID) VALUES ('E1', 'C', 'U1')");
    state.ViewDataFlag = "T";
    TQRFormEmpYTD1 form(conn, state, Choices("201304", "201403", false));
    testing_run::RecordingReporter reporter;
    const auto run = form.GeneratePayHistoryPdfs(reporter);
    EXPECT_EQ(run.outcome.result, run::Result::Refused);
    ASSERT_EQ(reporter.told.size(), 1u);
    EXPECT_EQ(reporter.told[0].text, "Your user ID may view the data only: the Pay history PDF run writes the stored "
                                     "forms of the year and was not started.");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM E_IRAS"), 0);
}

// Esc in the real progress window while the PDFs are made, Yes to "Terminate
// processing ?": the run stops, says that nothing was stored, and the store
// keeps the PDFs it held.
TEST_F(PayHistoryReport, EscDuringThePdfRunKeepsTheStoredPdfs)
{
    for (int n = 10; n < 70; ++n) {
        const std::string no = "E" + std::to_string(n);
        Staff(no, "STAFF " + std::to_string(n), "FIN", "ACC");
        Hist(no, "1", " 1", "Total Basic Salary", {1000, 1000, 0, 0, 0, 0, 2000});
        conn.Execute("INSERT INTO IR8AR (EMPCODE, TYPE, USERID) VALUES ('" + no + "', 'C', 'U1')");
    }
    conn.Execute("INSERT INTO E_IRAS (EMPNO, YEAR, TYPE, USERID, REPORT) VALUES ('E10', '2013', '4', 'U9', 'old')");
    TQRFormEmpYTD1 form(conn, state, Choices("201301", "201312", false));
    printing::PdfRunOptions options;
    options.tempRoot = dir.folder();
    // Eight forms a document: the run asks for the next employee, and sees
    // the Esc, after every eight painted.
    options.formsPerDocument = 8;
    TQRFormEmpYTD1::PdfRun run;
    testing_ui::RealUser user;
    user.Click("Pay History", "Go")
        .When(testing_ui::ProgressShows("Generating PDF file...E"))
        .PressKey("Progress Bar", Qt::Key_Escape)
        .Answer("Terminate processing ?", QMessageBox::Yes)
        .Answer("Stopped by the user after", QMessageBox::Ok);
    testing_ui::StartingWindow window("Pay History", [&](QWidget* w) {
        ui::QtReporter reporter(w);
        run = form.GeneratePayHistoryPdfs(reporter, options);
    });
    window.exec();
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    EXPECT_EQ(run.outcome.result, run::Result::Stopped);
    EXPECT_LT(run.outcome.rendered, 60);
    EXPECT_NE(run.message.find("no pay history PDF was stored (0 stored)"), std::string::npos);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM E_IRAS"), 1);
    EXPECT_EQ(Text("SELECT REPORT FROM E_IRAS WHERE EMPNO = 'E10'"), "old");
}

// The same through the dialog of "E - Pay History": the build runs to its
// end, "Generate" is pressed, Esc comes while the PDFs are made; the stop is
// said, the store keeps the PDF it held, and the dialog stays for another run.
TEST_F(PayHistoryReport, EscDuringTheDialogsPdfRunKeepsTheStoredPdfs)
{
    for (int n = 10; n < 70; ++n) {
        const std::string no = "E" + std::to_string(n);
        Staff(no, "STAFF " + std::to_string(n), "FIN", "ACC");
        conn.Execute("INSERT INTO P_HTRX (PERIOD, CYCLE, EMPCODE, BASIC, GROSS_WAGE, NETT_WAGE) "
                     "VALUES ('201301', 'E', :E, 2000, 2000, 2000)",
                     {{"E", db::Value::Text(no)}});
        conn.Execute("INSERT INTO IR8AR (EMPCODE, TYPE, USERID) VALUES (:E, 'C', 'U1')", {{"E", db::Value::Text(no)}});
    }
    conn.Execute("INSERT INTO E_IRAS (EMPNO, YEAR, TYPE, USERID, REPORT) VALUES ('E10', '2013', '4', 'U9', 'old')");
    printing::TQRprnForm* shown = nullptr;
    testing_ui::RealUser user;
    user.When([&] { return shown && shown->isVisible(); })
        .Click(printing::TQRprnForm::kCaption, "Generate")
        .When(testing_ui::ProgressShows("Generating PDF file...E"))
        .PressKey("Progress Bar", Qt::Key_Escape)
        .Answer("Terminate processing ?", QMessageBox::Yes)
        .Answer("Stopped by the user after", QMessageBox::Ok)
        .When([&] { return shown->LastPdfRun().has_value() && !shown->Busy(); })
        .Click(printing::TQRprnForm::kCaption, "Exit");
    {
        printing::TQRprnForm form(conn, state);
        shown = &form;
        form.btnGenerate->setVisible(true);
        form.Preview->setVisible(false);
        form.PdfOptions.tempRoot = dir.folder();
        // Eight forms a document: the run asks for the next employee, and
        // sees the Esc, after every eight painted.
        form.PdfOptions.formsPerDocument = 8;
        ui::ShowModal(form);
        ASSERT_TRUE(form.LastBuild());
        EXPECT_EQ(form.LastBuild()->result, run::Result::Completed) << form.LastBuild()->message;
        ASSERT_TRUE(form.LastPdfRun());
        EXPECT_EQ(form.LastPdfRun()->outcome.result, run::Result::Stopped);
        EXPECT_TRUE(form.btnGenerate->isEnabled());
    }
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    EXPECT_EQ(Count("SELECT COUNT(*) FROM E_IRAS"), 1);
    EXPECT_EQ(Text("SELECT REPORT FROM E_IRAS WHERE EMPNO = 'E10'"), "old");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM P_HIST1 WHERE USERID = 'U1' AND ALW_CODE = ' 1'"), 60);
}

}  // namespace
