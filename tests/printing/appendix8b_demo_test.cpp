// Each demo employee's Appendix 8B as "E - Appendix 8B" stores it says what
// his records in the Income Tax Format Appendix 8B files say: every share row
// the files carry (price, value at exercise, shares, the section's exempt
// gains, the gains not qualifying and the gross gains) is a row of his form
// in the same section, and each section total and Section E, summed over his
// pages, equals the files' totals (the rows granted before 2003 and after
// together). The stored PDF is read back as text for the totals; the rows
// are read from the laid-out pages.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <tuple>

#include "platform/db/query.h"
#include "printing/form_appendix8b.h"
#include "printing/pdf_run.h"
#include "shell/service_rows.h"
#include "shell/signin_state.h"
#include "submission/income_tax_run.h"
#include "submission/itf_appendix8b.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/demo_company.h"
#include "tests/support/demo_files_run.h"
#include "tests/support/itf_fixture.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/report_pages.h"
#include "tests/support/signin_fixture.h"

namespace {

namespace fs = std::filesystem;
using core::Currency;

constexpr const char* kTypes[] = {"A_ESOP", "B_EESOP", "C_CSOP", "D_ERIS"};
constexpr const char* kTitles[] = {"SECTION A:", "SECTION B:", "SECTION C:", "SECTION D:"};

// One share row: price, value at exercise, shares, exempt gains, gains not qualifying, gross gains.
using ShareRow = std::tuple<Currency, Currency, Currency, Currency, Currency, Currency>;

struct Section {
    std::vector<ShareRow> rows;
    Currency qualifying, notQualifying, gains;
};

// An employee's figures, from the files or from the form.
struct Figures {
    std::array<Section, 4> sections;
    Currency sectionE;
};

std::string Trim(std::string s)
{
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// A detail record of an Appendix 8B file, added to the employee's figures.
void AddDetail(const std::string& r, Figures& f)
{
    size_t at = 106;
    auto amount = [&r, &at](size_t width, int decimals) {
        const Currency c = itf_test::ParseAmount(r.substr(at, width), decimals);
        at += width;
        return c;
    };
    // Prices and shares carry five decimals; the form prints prices to four
    // and shares to two (rounded).
    auto price5 = [&amount] { return Currency::FromRaw(amount(12, 5).raw() / 10); };
    auto shares5 = [&amount] {
        const int64_t n = amount(12, 5).raw();  // hundred-thousandths
        return Currency::FromCents((n + (n < 0 ? -500 : 500)) / 1000);
    };
    for (int s = 0; s < 4; ++s) {
        const bool esop = s == 0;
        for (int slot = 0; slot < submission::kAppendix8BSlots; ++slot) {
            const bool used = r.substr(at, 73).find_first_not_of(' ') != std::string::npos;
            at += 73;
            const Currency price = price5();
            price5();  // the value at grant (none for ESOP)
            const Currency atExercise = price5(), shares = shares5();
            const Currency qualifying = esop ? Currency() : amount(9, 2);
            const Currency notQualifying = amount(9, 2), gains = amount(9, 2);
            if (used) f.sections[s].rows.emplace_back(price, atExercise, shares, qualifying, notQualifying, gains);
        }
        Section& sec = f.sections[s];
        if (!esop) sec.qualifying += amount(10, 2) + amount(10, 2);
        sec.notQualifying += amount(10, 2) + amount(10, 2);
        sec.gains += amount(10, 2) + amount(10, 2);
    }
    f.sectionE += itf_test::ParseAmount(r.substr(at + 22, 11), 2) + itf_test::ParseAmount(r.substr(at + 33, 11), 2);
}

Currency Printed(const QString& text)
{
    QString t = text.trimmed();
    t.remove(',');
    if (t.isEmpty()) return {};
    const std::optional<Currency> c = Currency::Parse(t.toStdString());
    EXPECT_TRUE(c) << t.toStdString();
    return c.value_or(Currency());
}

// The rows of the laid-out form, section by section (the rows with shares
// acquired: the files carry no others).
void AddFormRows(const report::Document& doc, Figures& f)
{
    for (const report::Page& p : doc.pages) {
        int section = -1;
        std::map<QString, QString> row;
        auto flush = [&] {
            if (section < 0 || row.empty()) return;
            const Currency shares = Printed(row["ppDBTextShares"]);
            if (!shares.isZero()) {
                const char* exempt = section == 1 ? "ppDBTextEesop" : section == 2 ? "ppDBTextCsop"
                                                    : section == 3 ? "ppDBTextEris" : nullptr;
                f.sections[section].rows.emplace_back(Printed(row["ppDBTextPrice"]), Printed(row["ppDBTextMktEso"]),
                                                      shares, exempt ? Printed(row[exempt]) : Currency(),
                                                      Printed(row["ppDBTextNqte"]), Printed(row["ppDBTextGross"]));
            }
            row.clear();
        };
        for (const report::PageItem& it : p.items) {
            if (it.kind != report::PageItem::Kind::Text) continue;
            if (it.name == "ppLabelSection") {
                flush();
                section = -1;
                for (int s = 0; s < 4; ++s)
                    if (it.text.startsWith(kTitles[s])) section = s;
            } else if (it.name.startsWith("ppDBText") && it.name != "ppDBTextNric" && it.name != "ppDBTextName") {
                if (row.count(it.name)) flush();  // the next row of the section
                row[it.name] = it.text;
            }
        }
        flush();
    }
}

// The totals of the stored PDF's text, summed over its pages.
void AddFormTotals(const QString& text, Figures& f)
{
    const char* captions[] = {"(I) TOTAL OF GROSS ESOP/ESOW GAINS IN SECTION A",
                              "(II) TOTAL OF GROSS ESOP/ESOW IN SECTION B",
                              "(III) TOTAL OF GROSS ESOP/ESOW GAINS IN SECTION C",
                              "(IV) TOTAL OF GROSS ESOP/ESOW GAINS IN SECTION D"};
    static const QRegularExpression amount("^-?[0-9,]+\\.[0-9]{2}$");
    for (const QString& page : text.split('\f')) {
        QStringList lines;
        for (const QString& l : page.split('\n')) lines << l.simplified();
        for (int i = 0; i < lines.size(); ++i) {
            for (int s = 0; s < 4; ++s) {
                const int at = lines[i].indexOf(captions[s]);
                if (at < 0) continue;
                const QStringList v =
                    lines[i].mid(at + int(strlen(captions[s]))).simplified().split(' ', Qt::SkipEmptyParts);
                // (i), (j) or (k) of its own section, then (l) and (m).
                ASSERT_EQ(v.size(), s == 0 ? 2 : 3) << lines[i].toStdString();
                if (s > 0) f.sections[s].qualifying += Printed(v[0]);
                f.sections[s].notQualifying += Printed(v[v.size() - 2]);
                f.sections[s].gains += Printed(v[v.size() - 1]);
            }
            if (lines[i].contains("SECTION E : TOTAL GROSS AMOUNT"))
                for (int j = i; j <= i + 2 && j < lines.size(); ++j) {
                    const QString last = lines[j].section(' ', -1);
                    if (amount.match(last).hasMatch()) {
                        f.sectionE += Printed(last);
                        break;
                    }
                }
        }
    }
}

TEST(Appendix8BDemo, EachEmployeesFormSaysWhatHisIncomeTaxFormatRecordsSay)
{
    testing_demo::DemoFilesRun demo;
    ASSERT_EQ(demo.WriteFiles(), run::Result::Completed);
    auto& dir = demo.dir;
    auto& conn = demo.conn;
    auto& state = demo.state;
    auto& reporter = demo.reporter;
    const submission::IncomeTaxFormatOptions& o = demo.files;
    std::map<std::string, Figures> files;  // by the employee's tax reference
    int details = 0;
    for (const std::string& name : submission::Appendix8BRangeFileNames(o.appendix8bBase)) {
        if (!fs::exists(name)) continue;
        for (const std::string& l : itf_test::Records(itf_test::ReadFile(name)))
            if (l[0] == '1') {
                AddDetail(l, files[Trim(l.substr(2, 12))]);
                ++details;
            }
    }
    ASSERT_GE(files.size(), 3u);
    ASSERT_GE(details, static_cast<int>(files.size()));

    printing::PrintChoices choices;
    choices.reportKind = printing::kind::EAppendix8B;
    choices.range = {"", "\x7f"};
    printing::FormContext ctx{conn, state, choices, reporter};
    std::unique_ptr<printing::PdfForm> form = printing::MakeAppendix8BPdfForm(ctx);
    printing::PdfRunOptions options;
    options.tempRoot = dir.folder();
    ASSERT_EQ(printing::RunPerEmployeePdfs(conn, state, *form, reporter, options).result, run::Result::Completed);

    db::Query q(conn);
    q.SetSql("SELECT E_IRAS.EMPNO, EMPLOYEE.NEW_IC, EMPLOYEE.INCOME_TAX_AC_NO, E_IRAS.REPORT FROM E_IRAS, EMPLOYEE"
             " WHERE E_IRAS.EMPNO = EMPLOYEE.EMP_NO AND E_IRAS.TYPE = '5' AND E_IRAS.YEAR = '2013'"
             " ORDER BY E_IRAS.EMPNO");
    std::vector<std::tuple<std::string, std::string, std::string>> stored;
    for (q.Open(); !q.Eof(); q.Next()) {
        const std::string ic = Trim(q.Fields(1).AsString());
        stored.emplace_back(q.Fields(0).AsString(), ic.empty() ? Trim(q.Fields(2).AsString()) : ic,
                            q.Fields(3).AsBytes());
    }
    q.Close();

    size_t compared = 0;
    for (const auto& [empNo, ref, pdf] : stored) {
        SCOPED_TRACE(empNo + " " + ref);
        const QString text = report_pages::PdfText(pdf, dir.folder(), empNo);
        Figures printed;
        AddFormTotals(text, printed);
        printing::Appendix8BReport laidOut(conn, state);
        ASSERT_TRUE(laidOut.OpenEmployee(empNo));
        AddFormRows(laidOut.Build(), printed);

        auto rec = files.find(ref);
        if (rec == files.end()) {
            // A form without a record: only an employee whose rows acquired no shares.
            for (const Section& s : printed.sections) EXPECT_TRUE(s.rows.empty());
            continue;
        }
        ++compared;
        Figures& filed = rec->second;
        for (int s = 0; s < 4; ++s) {
            SCOPED_TRACE(kTypes[s]);
            // The files read their rows in no order of their own.
            std::sort(filed.sections[s].rows.begin(), filed.sections[s].rows.end());
            std::sort(printed.sections[s].rows.begin(), printed.sections[s].rows.end());
            EXPECT_EQ(printed.sections[s].rows, filed.sections[s].rows);
            EXPECT_EQ(printed.sections[s].qualifying, filed.sections[s].qualifying);
            EXPECT_EQ(printed.sections[s].notQualifying, filed.sections[s].notQualifying);
            EXPECT_EQ(printed.sections[s].gains, filed.sections[s].gains);
        }
        EXPECT_EQ(printed.sectionE, filed.sectionE);
        EXPECT_FALSE(filed.sectionE.isZero());
    }
    // Every employee in the files has his form.
    EXPECT_EQ(compared, files.size());
}

}  // namespace
