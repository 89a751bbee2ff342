// Each demo employee's Form IR8A as "E - IR8A Report" stores it says what his
// record in the Income Tax Format IR8A file says: the stored PDF is read back
// as text and every amount of its current-year page is compared with the
// file's field, whole dollars where the file keeps whole dollars (cut toward
// zero), cents where it keeps cents.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <map>

#include "platform/db/query.h"
#include "printing/form_ir8a.h"
#include "printing/pdf_run.h"
#include "shell/data_root.h"
#include "shell/service_rows.h"
#include "shell/signin_state.h"
#include "submission/income_tax_run.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/demo_company.h"
#include "tests/support/demo_files_run.h"
#include "tests/support/itf_fixture.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/report_pages.h"
#include "tests/support/signin_fixture.h"

namespace {

namespace fs = std::filesystem;

std::string Trim(std::string s)
{
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// A field of an IR8A detail record at its 1-based position.
long long Field(const std::string& record, std::size_t from, std::size_t width)
{
    return std::stoll(record.substr(from - 1, width));
}

using testing_demo::PrintedCents;
long long Dollars(const QString& printed) { return PrintedCents(printed) / 100; }  // cut toward zero

// The current-year page's lines, as pdftotext lays them out.
class FormPage {
public:
    // Lines with their runs of blanks made one, as are the captions looked for.
    explicit FormPage(const QString& text)
    {
        for (const QString& l : text.split('\n')) lines_ << l.simplified();
    }
    // The last word of the first line holding the caption: the amount column.
    QString Amount(const QString& caption) const
    {
        for (const QString& l : lines_)
            if (l.contains(caption.simplified())) return l.section(' ', -1);
        ADD_FAILURE() << "no line with " << caption.toStdString();
        return {};
    }
    // The word after a caption inside a line ("Transport$ 1,200.00").
    QString After(const QString& caption) const
    {
        for (const QString& l : lines_) {
            const QString c = caption.simplified();
            const int at = l.indexOf(c);
            if (at >= 0) return l.mid(at + c.size()).simplified().section(' ', 0, 0);
        }
        ADD_FAILURE() << "no line with " << caption.toStdString();
        return {};
    }
    // The last word of the line holding the caption or of one of the two
    // lines after it (an amount beside the second line of its captions).
    QString AmountNear(const QString& caption) const
    {
        static const QRegularExpression amount("^(-?[0-9,]+\\.[0-9]{2}|NA)$");
        for (int i = 0; i < lines_.size(); ++i)
            if (lines_[i].contains(caption.simplified()))
                for (int j = i; j <= i + 2 && j < lines_.size(); ++j) {
                    const QString last = lines_[j].section(' ', -1);
                    if (amount.match(last).hasMatch()) return last;
                }
        ADD_FAILURE() << "no amount near " << caption.toStdString();
        return {};
    }
    bool Has(const QString& text) const { return lines_.join('\n').contains(text); }

private:
    QStringList lines_;
};

TEST(Ir8aPdfDemo, EachEmployeesFormSaysWhatHisIncomeTaxFormatRecordSays)
{
    testing_demo::DemoFilesRun demo;
    ASSERT_EQ(demo.WriteFiles(), run::Result::Completed);
    auto& dir = demo.dir;
    auto& conn = demo.conn;
    auto& state = demo.state;
    auto& reporter = demo.reporter;
    const submission::IncomeTaxFormatOptions& o = demo.files;
    std::map<std::string, std::string> records;  // by the employee's tax reference
    for (const std::string& l : itf_test::Records(itf_test::ReadFile(o.ir8aFile)))
        if (l[0] == '1') records[Trim(l.substr(2, 12))] = l;
    ASSERT_GE(records.size(), 10u);

    // The forms, from the same work rows, stored as "E - IR8A Report" stores them.
    printing::PrintChoices choices;
    choices.reportKind = printing::kind::EIR8A;
    choices.range = {"", "\x7f"};
    choices.ir8eHeading.checked = false;
    printing::FormContext ctx{conn, state, choices, reporter};
    std::unique_ptr<printing::PdfForm> form = printing::MakeIr8aPdfForm(ctx);
    printing::PdfRunOptions options;
    options.tempRoot = dir.folder();
    ASSERT_EQ(printing::RunPerEmployeePdfs(conn, state, *form, reporter, options).result, run::Result::Completed);

    db::Query q(conn);
    q.SetSql("SELECT E_IRAS.EMPNO, EMPLOYEE.EMP_NAME, E_IRAS.REPORT FROM E_IRAS, EMPLOYEE"
             " WHERE E_IRAS.EMPNO = EMPLOYEE.EMP_NO AND E_IRAS.TYPE = '1' AND E_IRAS.YEAR = '2013'"
             " ORDER BY E_IRAS.EMPNO");
    std::vector<std::tuple<std::string, std::string, std::string>> stored;
    for (q.Open(); !q.Eof(); q.Next())
        stored.emplace_back(q.Fields(0).AsString(), q.Fields(1).AsString(), q.Fields(2).AsBytes());
    q.Close();

    size_t compared = 0;
    for (const auto& [empNo, name, pdf] : stored) {
        SCOPED_TRACE(empNo + " " + name);
        const QString text = report_pages::PdfText(pdf, dir.folder(), empNo);
        const QString current = text.split('\f').front();
        if (current.contains("Supplimentary")) continue;  // only last year's bonus: the supplementary file's
        const FormPage p(current);
        auto rec = records.find(p.Amount("Employee's Tax Ref. No").toStdString());
        if (rec == records.end()) {
            ADD_FAILURE() << "no record in the file; IR21 "
                          << signin_fixture::Count(conn, "SELECT COUNT(*) FROM EMPMISC WHERE IR21 = 'T' AND EMP_NO = '" + empNo + "'");
            continue;
        }
        const std::string& r = rec->second;
        ++compared;
        EXPECT_EQ(Trim(r.substr(14, 40)), name);
        // Whole dollars.
        const long long gross = Dollars(p.Amount("Gross Salary, Fees, Leave Pay")),
                        bonus = Dollars(p.Amount("(non-contractual bonus")),
                        director = Dollars(p.Amount("approved at the company's AGM")),
                        others = Dollars(p.Amount("TOTAL ( items d1 to d9)"));
        EXPECT_EQ(gross, Field(r, 310, 9)) << "salary";
        EXPECT_EQ(bonus, Field(r, 319, 9)) << "bonus";
        EXPECT_EQ(director, Field(r, 328, 9)) << "director's fees";
        EXPECT_EQ(others, Field(r, 337, 9)) << "others";
        EXPECT_EQ(gross + bonus + director + others, Field(r, 263, 9)) << "income";
        EXPECT_EQ(Dollars(p.Amount("Mosque Building Fund")), Field(r, 288, 5)) << "mosque fund";
        EXPECT_EQ(Dollars(p.AmountNear("Community Chest of Singapore")), Field(r, 293, 5)) << "donations";
        EXPECT_EQ(Dollars(p.Amount("EMPLOYEE'S COMPULSORY")), Field(r, 298, 7)) << "CPF";
        EXPECT_EQ(Dollars(p.Amount("Life insurance premiums")), Field(r, 305, 5)) << "insurance";
        EXPECT_EQ(Dollars(p.Amount("(i) If tax is partially borne")), Field(r, 364, 9)) << "income tax borne";
        EXPECT_EQ(Dollars(p.Amount("(ii) If a fixed amount of tax")), Field(r, 373, 9)) << "tax borne by employee";
        // Cents.
        EXPECT_EQ(PrintedCents(p.Amount("2. Gross Commission")), Field(r, 400, 11)) << "commission";
        EXPECT_EQ(PrintedCents(p.Amount("3. Pension")), Field(r, 428, 11)) << "pension";
        EXPECT_EQ(PrintedCents(p.After("Transport$")), Field(r, 439, 11)) << "transport";
        EXPECT_EQ(PrintedCents(p.After("Entertainment$")), Field(r, 450, 11)) << "entertainment";
        EXPECT_EQ(PrintedCents(p.After("(iii) Others$")), Field(r, 461, 11)) << "other allowances";
        EXPECT_EQ(PrintedCents(p.After("Gratuity $")) + PrintedCents(p.After("Notice Pay $")) + PrintedCents(p.After("Ex-gratia payment $")) +
                      PrintedCents(p.After("Others (please state nature) $")),
                  Field(r, 472, 11))
            << "gratuity";
        EXPECT_EQ(PrintedCents(p.After("Compensation for loss of office $")), Field(r, 483, 11)) << "compensation";
        EXPECT_EQ(PrintedCents(p.After("(Amount accrued up to 31 Dec 1992  $")), Field(r, 494, 11)) << "accrued to 1992";
        EXPECT_EQ(PrintedCents(p.After("Amount accrued from 1993 :")), Field(r, 505, 11)) << "accrued from 1993";
        EXPECT_EQ(PrintedCents(p.Amount("6. Contributions made by employer")), Field(r, 516, 11)) << "funds abroad";
        EXPECT_EQ(PrintedCents(p.Amount("7. Excess/Voluntary contribution")), Field(r, 527, 11)) << "excess CPF";
        EXPECT_EQ(Dollars(p.Amount("8. Gains and profits")) * 100, Field(r, 538, 11)) << "share gains";
        EXPECT_EQ(PrintedCents(p.Amount("9. Value of Benefits-in-kind")), Field(r, 549, 11)) << "benefits in kind";
    }
    // Every employee in the file has his form, and the other way round.
    EXPECT_EQ(compared, records.size());
    EXPECT_GE(compared, 10u);
}

}  // namespace
