// Each demo employee's Appendix 8A as "E - Appendix 8A" stores it says what
// his record in the Income Tax Format Appendix 8A file of the same work rows
// says: the stored PDF is read back as text and every figure is compared with
// the file's field, in cents where the file keeps cents and in whole dollars
// (cut toward zero) where the file cuts and the form prints the cents.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <filesystem>
#include <map>

#include "platform/db/query.h"
#include "printing/form_appendix.h"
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

// A field of the file's detail record in cents, at its 1-based position.
long long Field(const std::string& record, std::size_t from, std::size_t width)
{
    return std::stoll(record.substr(from - 1, width));
}

using testing_demo::PrintedCents;

// The page's lines, runs of blanks made one.
class FormPage {
public:
    explicit FormPage(const QString& text)
    {
        for (const QString& l : text.split('\n')) lines_ << l.simplified();
    }
    // The last word of the first line holding the caption: the value column.
    long long Amount(const QString& caption) const
    {
        for (const QString& l : lines_)
            if (l.contains(caption)) return PrintedCents(l.section(' ', -1));
        ADD_FAILURE() << "no line with " << caption.toStdString();
        return -1;
    }
    bool Has(const QString& text) const { return lines_.join('\n').contains(text); }

private:
    QStringList lines_;
};

TEST(Appendix8ADemo, EachEmployeesFormSaysWhatHisIncomeTaxFormatRecordSays)
{
    testing_demo::DemoFilesRun demo;
    ASSERT_EQ(demo.WriteFiles(), run::Result::Completed);
    auto& dir = demo.dir;
    auto& conn = demo.conn;
    auto& state = demo.state;
    auto& reporter = demo.reporter;
    const submission::IncomeTaxFormatOptions& o = demo.files;
    std::map<QString, std::string> records;  // by the employee's name, upper case
    for (const std::string& l : itf_test::Records(itf_test::ReadFile(o.appendix8aFile)))
        if (l[0] == '1') records[QString::fromStdString(l.substr(14, 40)).trimmed().toUpper()] = l;
    ASSERT_GE(records.size(), 5u);  // furnished flats, a hotel stay, a club

    // The forms, from the same work rows, stored as "E - Appendix 8A" stores them.
    printing::PrintChoices choices;
    choices.reportKind = printing::kind::EAppendix8A;
    choices.range = {"", "\x7f"};
    printing::FormContext ctx{conn, state, choices, reporter};
    std::unique_ptr<printing::PdfForm> form = printing::MakeAppendix8APdfForm(ctx);
    printing::PdfRunOptions options;
    options.tempRoot = dir.folder();
    ASSERT_EQ(printing::RunPerEmployeePdfs(conn, state, *form, reporter, options).result, run::Result::Completed);

    db::Query q(conn);
    q.SetSql("SELECT E_IRAS.EMPNO, EMPLOYEE.EMP_NAME, E_IRAS.REPORT FROM E_IRAS, EMPLOYEE"
             " WHERE E_IRAS.EMPNO = EMPLOYEE.EMP_NO AND E_IRAS.TYPE = '3' AND E_IRAS.YEAR = '2013'"
             " ORDER BY E_IRAS.EMPNO");
    std::vector<std::tuple<std::string, std::string, std::string>> stored;
    for (q.Open(); !q.Eof(); q.Next())
        stored.emplace_back(q.Fields(0).AsString(), q.Fields(1).AsString(), q.Fields(2).AsBytes());
    q.Close();
    // One form for every record of the file, and none without one.
    EXPECT_EQ(stored.size(), records.size());

    // The file's fields (1-based position, width).
    constexpr std::size_t kUtilities = 313, kOthers = 461;
    for (const auto& [empNo, name, pdf] : stored) {
        SCOPED_TRACE(empNo + " " + name);
        const QString text = report_pages::PdfText(pdf, dir.folder(), empNo);
        EXPECT_EQ(text.count('\f'), 1);  // one page
        const FormPage p(text);
        auto rec = records.find(QString::fromStdString(name).toUpper().left(40).trimmed());
        ASSERT_NE(rec, records.end()) << "no record in the file";
        const std::string& r = rec->second;

        EXPECT_EQ(p.Amount("1. Value of the place of residence"), Field(r, 95, 9)) << "residence";
        EXPECT_EQ(p.Amount("2. Value of Furniture & Fittings"), Field(r, 231, 9)) << "item 2";
        EXPECT_EQ(p.Amount("a. Furniture : Hard & Soft"), Field(r, 240, 7)) << "2a";
        EXPECT_EQ(p.Amount("Refrigerator"), Field(r, 247, 7) + Field(r, 255, 7)) << "2b";
        EXPECT_EQ(p.Amount("Washing Machine"), Field(r, 263, 7)) << "2c";
        EXPECT_EQ(p.Amount("d. Air Conditional"), Field(r, 273, 7)) << "2d";
        EXPECT_EQ(p.Amount("TV / Home Entertainment"), Field(r, 284, 7)) << "2e";
        EXPECT_EQ(p.Amount("Computer"), Field(r, 296, 7)) << "2f";
        EXPECT_EQ(p.Amount("g. Swimming Pool"), Field(r, 305, 7)) << "2g";
        long long utilities = 0;
        for (int i = 0; i < 7; ++i) utilities += Field(r, kUtilities + 7 * i, 7);
        EXPECT_EQ(p.Amount("Public Utilities"), utilities) << "2h";
        // Driver, gardener and others print with their cents; the file cuts them.
        EXPECT_EQ(p.Amount("i. Driver") / 100 * 100, Field(r, kUtilities + 7 * 7, 7)) << "2i";
        EXPECT_EQ(p.Amount("j. Gardener") / 100 * 100, Field(r, kUtilities + 7 * 8, 7)) << "2j";
        EXPECT_EQ(p.Amount("k.Others") / 100 * 100, Field(r, kUtilities + 7 * 9, 7)) << "2k";
        EXPECT_EQ(p.Amount("3. Value of Hotel Accommodation"), Field(r, 383, 9)) << "item 3";
        EXPECT_EQ(p.Amount("a. Cost of home leave passages"), Field(r, 445, 9)) << "4a";
        const char* others[] = {"employee who has substantial shareholding", "c. Life insurance premiums",
                                "d. Free or subsidised holidays", "e. Educational expenses",
                                "f. Non monetory awards", "g. Entrance/Transfer fees", "h. Gains from assets",
                                "i. Full cost of motor vehicle", "j. Car benefits", "k. Other non-monetary benefits"};
        for (int i = 0; i < 10; ++i) EXPECT_EQ(p.Amount(others[i]), Field(r, kOthers + 9 * i, 9)) << others[i];
        EXPECT_EQ(p.Amount("TOTAL VALUE OF BENEFITS-IN-KIND"), Field(r, 551, 9)) << "total";
    }
}

}  // namespace
