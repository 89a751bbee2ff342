// Each demo employee's Form IR8S as "E - IR8S Report" lays it out says what his
// record in the Income Tax Format IR8S file says: the seventy-two month
// cells, the year's totals, Section B and the refunds of Section C. The demo's
// payroll stores the employee's CPF share negative; the file and the form both
// state it as paid. The file keeps whole dollars of the months (cut toward
// zero) and Section B and the refunds in whole dollars with their signs; the
// form keeps cents.
#include <gtest/gtest.h>

#include <QString>

#include <filesystem>
#include <map>

#include "platform/db/query.h"
#include "printing/form_ir8s.h"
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

// A numeric field at its 1-based position; a value below zero has its last
// digit overpunched ("}" for 0, "J" to "R" for 1 to 9).
long long Field(const std::string& record, std::size_t from, std::size_t width)
{
    std::string f = record.substr(from - 1, width);
    const char last = f.back();
    const std::string negatives = "}JKLMNOPQR";
    const std::size_t at = negatives.find(last);
    if (at == std::string::npos) return std::stoll(f);
    f.back() = static_cast<char>('0' + at);
    return -std::stoll(f);
}

// A printed amount in cents; an empty cell is nothing.
long long Cents(const std::string& printed) { return testing_demo::PrintedCents(QString::fromStdString(printed)); }
long long Whole(long long cents) { return cents / 100; }  // cut toward zero
long long Rounded(long long cents) { return cents < 0 ? -((-cents + 50) / 100) : (cents + 50) / 100; }

TEST(Ir8sDemo, EachEmployeesFormSaysWhatHisIncomeTaxFormatRecordSays)
{
    testing_demo::DemoFilesRun demo;
    ASSERT_EQ(demo.WriteFiles(), run::Result::Completed);
    auto& conn = demo.conn;
    auto& state = demo.state;
    auto& reporter = demo.reporter;
    const submission::IncomeTaxFormatOptions& o = demo.files;
    std::map<std::string, std::string> records;  // by the employee's tax reference
    for (const std::string& l : itf_test::Records(itf_test::ReadFile(o.ir8sFile)))
        if (l[0] == '1') records[Trim(l.substr(2, 12))] = l;
    ASSERT_GE(records.size(), 2u);

    // The forms from the same work rows, laid out as "E - IR8S Report" lays them out.
    printing::PrintChoices choices;
    choices.reportKind = printing::kind::EIR8S;
    choices.range = {"", "\x7f"};
    printing::FormContext ctx{conn, state, choices, reporter};
    std::unique_ptr<printing::PdfForm> form = printing::MakeIr8sPdfForm(ctx);

    size_t compared = 0;
    bool sawRefund = false;
    for (const std::string& empNo : form->Employees()) {
        std::optional<printing::RenderedForm> rendered = form->Render(empNo);
        ASSERT_TRUE(rendered) << empNo;
        const std::vector<report_pages::Cells> pages = report_pages::Pages(rendered->doc);
        ASSERT_EQ(pages.size(), 1u) << empNo;
        const report_pages::Cells& c = pages[0];
        auto rec = records.find(c.at("ppDBText16").text);
        if (rec == records.end()) continue;  // the file holds only those an IR8S applies to
        const std::string& r = rec->second;
        SCOPED_TRACE(empNo + " " + c.at("EMP_NAME").text);
        ++compared;

        // The months: position 95 on, six fields of 9 (cents of whole dollars)
        // a month, as printed, sign and all.
        bool allWhole = true;
        std::array<long long, 6> sums{};
        for (int m = 1; m <= 12; ++m)
            for (int col = 1; col <= 6; ++col) {
                const long long printed = Cents(c.at("ppLabel" + std::to_string(5 + 12 * (col - 1) + (m - 1))).text);
                allWhole &= printed % 100 == 0;
                sums[col - 1] += Whole(printed);
                EXPECT_EQ(Whole(printed) * 100, Field(r, 95 + 9 * ((m - 1) * 6 + (col - 1)), 9))
                    << "month " << m << " column " << col;
            }
        // The year's totals: six fields of 7 whole dollars from 743.
        for (int col = 1; col <= 6; ++col) {
            const long long total = Field(r, 743 + 7 * (col - 1), 7);
            EXPECT_EQ(sums[col - 1], total) << "total " << col;
            if (allWhole) {
                EXPECT_EQ(Cents(c.at("ppLabel" + std::to_string(76 + col)).text), total * 100);
            }
        }
        // Section B: whole dollars with their signs at 805 (blank when
        // nothing is owed) and 812.
        if (r.substr(804, 7) != std::string(7, ' ')) {
            EXPECT_EQ(Whole(Cents(c.at("ppDBText23").text)), Field(r, 805, 7)) << "payment in lieu";
        }
        EXPECT_EQ(Whole(Cents(c.at("ppDBText24").text)), Field(r, 812, 7)) << "voluntary CPF";
        // Section C: three groups of 75 from 819.
        for (int n = 1; n <= 3; ++n) {
            const std::size_t g = 819 + 75 * (n - 1);
            const std::string s = std::to_string(n);
            sawRefund |= Cents(c.at("QRLabelAmt" + s).text) != 0 || Cents(c.at("QRLabelContER" + s).text) != 0;
            EXPECT_EQ(Rounded(Cents(c.at("QRLabelAmt" + s).text)), Field(r, g, 7)) << "refund " << n;
            EXPECT_EQ(Rounded(Cents(c.at("QRLabelContER" + s).text)), Field(r, g + 31, 7)) << "refund " << n;
            EXPECT_EQ(Rounded(Cents(c.at("QRLabelErInt" + s).text)), Field(r, g + 38, 7)) << "refund " << n;
            EXPECT_EQ(Rounded(Cents(c.at("QRLabelEeCon" + s).text)), Field(r, g + 53, 7)) << "refund " << n;
            EXPECT_EQ(Rounded(Cents(c.at("QRLabelEeInt" + s).text)), Field(r, g + 60, 7)) << "refund " << n;
        }
    }
    // Every employee in the file has his form.
    EXPECT_EQ(compared, records.size());
    EXPECT_TRUE(sawRefund);

    // E0001's form as stored for his mail: the payroll keeps January's
    // employee share as -650.00; the form states 650.00 paid.
    ASSERT_EQ(signin_fixture::Count(conn, "SELECT COUNT(*) FROM YTDEMPL WHERE EMPCODE = 'E0001' AND PERIOD = '201301'"
                                          " AND OWCPFEMPEE = -650"),
              1);
    choices.range = {"E0001", "E0001"};
    std::unique_ptr<printing::PdfForm> one = printing::MakeIr8sPdfForm(ctx);
    printing::PdfRunOptions options;
    options.tempRoot = demo.dir.folder();
    ASSERT_EQ(printing::RunPerEmployeePdfs(conn, state, *one, reporter, options).result, run::Result::Completed);
    db::Query q(conn);
    q.SetSql("SELECT REPORT FROM E_IRAS WHERE EMPNO = 'E0001' AND TYPE = '2' AND YEAR = '2013'");
    q.Open();
    ASSERT_FALSE(q.Eof());
    const QString text = report_pages::PdfText(q.Fields(0).AsBytes(), demo.dir.folder(), "E0001");
    q.Close();
    QString january;
    for (const QString& l : text.split('\n'))
        if (l.simplified().startsWith("JAN ")) january = l.simplified();
    const QStringList cells = january.split(' ');
    ASSERT_EQ(cells.size(), 7) << january.toStdString();
    EXPECT_EQ(cells[3].toStdString(), "650.00") << january.toStdString();
    EXPECT_FALSE(text.contains("-650.00"));
}

}  // namespace
