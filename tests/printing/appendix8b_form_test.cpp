// Appendix 8B: the section totals and Section E of a small company worked
// out by hand and read back from the PDF text; each employee on pages of his
// own; the PDF run's rows of type "5" (one per employee with rows, the others
// skipped, another user's save met); the form "Report Printing" and the
// print dialog's "E - Appendix 8B" through the real event loop, also for a
// view-only user.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>

#include "platform/db/query.h"
#include "platform/report/report.h"
#include "platform/ui/modal.h"
#include "printing/form_appendix8b.h"
#include "printing/form_rpt.h"
#include "printing/print_run.h"
#include "printing/qr_form_menu.h"
#include "printing/report_output.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/held_write.h"
#include "tests/support/real_user.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/report_pages.h"
#include "tests/support/share_fixture.h"

namespace {

// The text of a laid-out document as pdftotext -layout reads its PDF, one entry a page.
QStringList PdfPages(const QByteArray& pdf, const std::string& folder, const std::string& name)
{
    QStringList pages = report_pages::PdfText(pdf.toStdString(), folder, name).split('\f');
    while (!pages.isEmpty() && pages.back().trimmed().isEmpty()) pages.removeLast();
    return pages;
}

// A page's lines with their runs of blanks made one.
QStringList Lines(const QString& page)
{
    QStringList out;
    for (const QString& l : page.split('\n')) out << l.simplified();
    return out;
}

// The amounts that end the line holding the caption (the total's columns).
QStringList AmountsAfter(const QString& page, const QString& caption)
{
    for (const QString& l : Lines(page)) {
        const int at = l.indexOf(caption.simplified());
        if (at >= 0) return l.mid(at + caption.simplified().size()).simplified().split(' ', Qt::SkipEmptyParts);
    }
    ADD_FAILURE() << "no line with " << caption.toStdString();
    return {};
}

// Section E's amount: the last word of its bar's line or of one of the two after.
QString SectionE(const QString& page)
{
    const QStringList lines = Lines(page);
    static const QRegularExpression amount("^-?[0-9,]+\\.[0-9]{2}$");
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].contains("SECTION E : TOTAL GROSS AMOUNT"))
            for (int j = i; j <= i + 2 && j < lines.size(); ++j) {
                const QString last = lines[j].section(' ', -1);
                if (amount.match(last).hasMatch()) return last;
            }
    ADD_FAILURE() << "no Section E amount";
    return {};
}

class Appendix8BForm : public ShareTest {
protected:
    void SetUp() override
    {
        ShareTest::SetUp();
        testing_ui::App();
        Staff("E3", "CHARLES NG");  // no Appendix 8B rows
        conn.Execute("INSERT INTO IR8APARA (YEAR, AUTHORISED_PERSON, DESIGNATION, ERIS_DATE) "
                     "VALUES ('2013', 'MARY LEE', 'DIRECTOR', '2010-05-17')");
        conn.Execute("UPDATE PAYPARA1 SET CTEL_NO = '62223333' WHERE YEAR = '2013'");
        conn.Execute("UPDATE EMPLOYEE SET NEW_IC = 'S7712345A' WHERE EMP_NO = 'E1'");
        conn.Execute("UPDATE EMPLOYEE SET INCOME_TAX_AC_NO = 'G1234567X' WHERE EMP_NO = 'E2'");
        state.PrintDate = core::Date::FromYmd(2014, 2, 20);
        // E1, page 1: two ESOP rows and one ERIS (SME) row.
        Row("E1", 1, "A_ESOP", "ALPHA HOLDINGS LTD", "1.50", "2.7777", "3.25", "1000", "0", "0", "0", "1750", "1750");
        Row("E1", 1, "A_ESOP", "ALPHA HOLDINGS LTD", "0.80", "0", "1.10", "2500", "0", "0", "0", "750", "750");
        Row("E1", 1, "B_EESOP", "BETA SME PTE LTD", "1.00", "1.40", "2.00", "500", "300", "0", "0", "200", "500");
        // E1, page 2: one ERIS (all corporations) and one ERIS (start-ups) row, and remarks.
        Row("E1", 2, "C_CSOP", "GAMMA CORP LTD", "2.00", "2.50", "4.00", "1200", "0", "1800", "0", "600", "2400");
        Row("E1", 2, "D_ERIS", "DELTA START PTE LTD", "0.50", "0.60", "0.90", "10000", "0", "0", "3000", "1000",
            "4000");
        conn.Execute("INSERT INTO APPD8B (EMP_NO, YEAR, GRPID, TYPE, REMARK1) VALUES ('E1', '2013', 2, 'REM', 'SEE "
                     "NOTE')");
        // E2, page 1 (the same page number as E1's first).
        Row("E2", 1, "A_ESOP", "ALPHA HOLDINGS LTD", "1.00", "0", "1.20", "100", "0", "0", "0", "20", "20");
        // Another user's employee.
        Row("X1", 1, "A_ESOP", "OMEGA LTD", "1.00", "0", "9.00", "100", "0", "0", "0", "800", "800");
    }

    void Row(const char* emp, int page, const char* type, const char* company, const char* price, const char* sog,
             const char* eso, const char* shares, const char* eesop, const char* csop, const char* eris,
             const char* nqte, const char* gross)
    {
        conn.Execute(std::string("INSERT INTO APPD8B (EMP_NO, YEAR, GRPID, TYPE, RCB_NO, COMPY_NAME, SHARE_TYPE, "
                                 "DATE_SOG, DATE_ESO, PRICE_SO, MKT_VAL_SOG, MKT_VAL_ESO, NUM_SHARE_ACQ, EESOP, CSOP, "
                                 "ERIS, GROSS_NQTE, GROSS_SOG) VALUES ('") +
                     emp + "', '2013', " + std::to_string(page) + ", '" + type + "', '200012345R', '" + company +
                     "', 'ESOP', '2011-01-04', '2013-03-01', " + price + ", " + sog + ", " + eso + ", " + shares +
                     ", " + eesop + ", " + csop + ", " + eris + ", " + nqte + ", " + gross + ")");
    }

    QStringList Pages(const report::Document& doc, const std::string& name)
    {
        return PdfPages(report::PdfBytes(doc), dir.folder(), name);
    }
};

// Worked by hand from the rows above:
//  E1 page 1: A (g-e)xh = 1.75 x 1000 = 1,750.00 and 0.30 x 2500 = 750.00, total (l) = (m) = 2,500.00;
//             B (i) = (g-f)xh = 0.60 x 500 = 300.00, (l) = (f-e)xh = 0.40 x 500 = 200.00, (m) = 500.00;
//             Section E = 2,500.00 + 500.00 = 3,000.00.
//  E1 page 2: C (j) = 1.50 x 1200 = 1,800.00, (l) = 0.50 x 1200 = 600.00, (m) = 2,400.00;
//             D (k) = 0.30 x 10000 = 3,000.00, (l) = 0.10 x 10000 = 1,000.00, (m) = 4,000.00;
//             Section E = 6,400.00 (the page's own rows only).
//  E2 page 1: A 0.20 x 100 = 20.00; Section E = 20.00, on a page of his own.
TEST_F(Appendix8BForm, SectionTotalsAndSectionEOfEachPageWorkedOutByHand)
{
    printing::Appendix8BReport form(conn, state);
    form.OpenRange("E1", "E3", false);
    const QStringList pages = Pages(form.Build(), "range");
    ASSERT_EQ(pages.size(), 3);

    const QString& p1 = pages[0];
    EXPECT_TRUE(p1.contains("ALICE TAN"));
    EXPECT_TRUE(p1.contains("S7712345A"));
    EXPECT_FALSE(p1.contains("BOB LIM"));
    EXPECT_EQ(AmountsAfter(p1, "(I) TOTAL OF GROSS ESOP/ESOW GAINS IN SECTION A"),
              (QStringList{"2,500.00", "2,500.00"}));
    EXPECT_EQ(AmountsAfter(p1, "(II) TOTAL OF GROSS ESOP/ESOW IN SECTION B"),
              (QStringList{"300.00", "200.00", "500.00"}));
    EXPECT_EQ(SectionE(p1), "3,000.00");
    EXPECT_FALSE(p1.contains("SECTION C"));
    // Section A's rows never show the value at grant: (f) is grey.
    EXPECT_FALSE(p1.contains("2.7777"));
    EXPECT_TRUE(p1.contains("3.2500"));
    EXPECT_TRUE(p1.contains("1,000.00"));  // the shares

    const QString& p2 = pages[1];
    EXPECT_TRUE(p2.contains("ALICE TAN"));  // the employee header on each of his pages
    EXPECT_EQ(AmountsAfter(p2, "(III) TOTAL OF GROSS ESOP/ESOW GAINS IN SECTION C"),
              (QStringList{"1,800.00", "600.00", "2,400.00"}));
    EXPECT_EQ(AmountsAfter(p2, "(IV) TOTAL OF GROSS ESOP/ESOW GAINS IN SECTION D"),
              (QStringList{"3,000.00", "1,000.00", "4,000.00"}));
    EXPECT_EQ(SectionE(p2), "6,400.00");
    EXPECT_FALSE(p2.contains("SEE NOTE"));
    EXPECT_FALSE(p2.contains("SECTION A:"));

    const QString& p3 = pages[2];
    EXPECT_TRUE(p3.contains("BOB LIM"));
    EXPECT_TRUE(p3.contains("G1234567X"));  // no NRIC: the tax reference
    EXPECT_FALSE(p3.contains("ALICE TAN"));
    EXPECT_EQ(SectionE(p3), "20.00");

    // The employer, the signatory and the year on every page; the other user's employee on none.
    for (const QString& p : pages) {
        SCOPED_TRACE(p.left(200).toStdString());
        EXPECT_TRUE(p.contains("SHARE TEST PTE LTD"));
        EXPECT_TRUE(p.contains("199912345K"));
        EXPECT_TRUE(p.contains("MARY LEE"));
        EXPECT_TRUE(p.contains("17/05/2010"));
        EXPECT_TRUE(p.contains("20/02/2014"));
        EXPECT_TRUE(p.contains("App8B (1/2014)"));
        EXPECT_TRUE(p.contains("31 DEC 2013"));
        EXPECT_TRUE(p.contains("Appendix 8B"));
        EXPECT_FALSE(p.contains("REVISED COPY"));
        EXPECT_FALSE(p.contains("XAVIER"));
    }
}

// The preview's choices: the range (reversed: empty), the order by name, the
// Appendix 8E heading and the revised label.
TEST_F(Appendix8BForm, RangeOrderHeadingAndRevisedLabel)
{
    struct Case {
        const char *first, *last;
        bool byName, form8E, revised;
        std::vector<std::string> names;  // of the pages, in order
    } cases[] = {
        {"E1", "E2", false, false, false, {"ALICE TAN", "ALICE TAN", "BOB LIM"}},
        {"E2", "E9", false, false, false, {"BOB LIM"}},
        {"E2", "E1", false, false, false, {}},
        {"E1", "E2", true, true, true, {"ALICE TAN", "ALICE TAN", "BOB LIM"}},
    };
    // A second employee of the same name keeps his own page between the two names.
    conn.Execute("UPDATE EMPLOYEE SET EMP_NAME = 'ALICE TAN' WHERE EMP_NO = 'E2'");
    cases[0].names = cases[3].names = {"E1", "E1", "E2"};
    cases[1].names = {"E2"};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + ".." + c.last);
        printing::Appendix8BReport form(conn, state);
        form.form8E = c.form8E;
        form.revised = c.revised;
        form.OpenRange(c.first, c.last, c.byName);
        const report::Document doc = form.Build();
        const auto pages = report_pages::Pages(doc);
        std::vector<std::string> emps;
        for (const auto& p : pages) {
            // An empty report is one page of the page header alone.
            if (!p.count("ppDBTextNric")) {
                EXPECT_TRUE(c.names.empty());
                EXPECT_EQ(pages.size(), 1u);
                continue;
            }
            emps.push_back(p.at("ppDBTextNric").text == "S7712345A" ? "E1" : "E2");
            EXPECT_EQ(p.at("ppLabelTitle").text, c.form8E ? "Appendix 8E" : "Appendix 8B");
            EXPECT_EQ(p.count("ppLabelREVISED") > 0, c.revised);
            EXPECT_EQ(p.at("ppLabelInstruction").text.rfind(c.form8E ? "The Information printed" : "Fill in", 0), 0u);
        }
        EXPECT_EQ(emps, c.names);
    }
}

// "E - Appendix 8B" as the print dialog runs it: one row of type "5" per
// employee of the range with rows, the one without skipped, an earlier row
// replaced (keeping who stored it first), while another user's save holds
// the store for a moment.
TEST_F(Appendix8BForm, ThePdfRunStoresOneFormPerEmployeeAsTypeFive)
{
    conn.Execute("INSERT INTO E_IRAS (EMPNO, YEAR, TYPE, USERID) VALUES ('E1', '2013', '5', 'U9')");
    printing::PrintChoices choices;
    choices.reportKind = printing::kind::EAppendix8B;
    choices.output = printing::Output::Generate;
    choices.range = {"E1", "X9"};
    testing_run::RecordingReporter reporter;
    printing::FormContext ctx{conn, state, choices, reporter};
    std::unique_ptr<printing::PdfForm> form = printing::MakeAppendix8BPdfForm(ctx);
    EXPECT_EQ(form->Tag(), "A8B");
    printing::PdfRunOptions options;
    options.tempRoot = dir.folder();
    printing::PdfRunOutcome out;
    {
        testing_db::HeldWrite other(dir.path(),
                                    "INSERT INTO E_IRAS (EMPNO, YEAR, TYPE, USERID) VALUES ('E2', '2013', '1', 'U2')");
        out = printing::RunPerEmployeePdfs(conn, state, *form, reporter, options);
    }
    ASSERT_EQ(out.result, run::Result::Completed) << out.error;
    EXPECT_EQ(out.employees, 3);  // E1, E2, E3: X1 is another user's
    EXPECT_EQ(out.skipped, 1);    // E3 has no rows
    EXPECT_EQ(out.appended, 1);
    EXPECT_EQ(out.replaced, 1);
    EXPECT_EQ(Text("SELECT USERID FROM E_IRAS WHERE EMPNO = 'E1' AND TYPE = '5'"), "U9");
    EXPECT_EQ(Text("SELECT USERID FROM E_IRAS WHERE EMPNO = 'E2' AND TYPE = '5'"), "U1");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM E_IRAS WHERE TYPE = '5' AND YEAR = '2013'"), 2);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM E_IRAS WHERE TYPE = '1'"), 1);  // the other user's save
    EXPECT_EQ(Count("SELECT COUNT(*) FROM E_IRAS WHERE EMPNO IS NULL OR EMPNO = ''"), 0);

    // E1's stored form: his two pages, with the totals worked out above.
    db::Query q(conn);
    q.SetSql("SELECT REPORT FROM E_IRAS WHERE EMPNO = 'E1' AND TYPE = '5'");
    q.Open();
    const std::string bytes = q.Fields(0).AsBytes();
    const QStringList pages = PdfPages(QByteArray::fromStdString(bytes), dir.folder(), "E1");
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(SectionE(pages[0]), "3,000.00");
    EXPECT_EQ(SectionE(pages[1]), "6,400.00");
    EXPECT_FALSE(pages.join("").contains("BOB LIM"));
}

// ---- A user at the keyboard ------------------------------------------------------

// The preview's pages as they go to the real preview window.
class WatchedOutput : public printing::ReportOutput {
public:
    explicit WatchedOutput(QWidget* parent) : window_(parent) {}
    void Preview(report::PageSource pages, const printing::PreviewSettings& settings) override
    {
        docs.push_back(report_pages::Whole(pages));
        window_.Preview(std::move(pages), settings);
    }
    bool Print(report::PageSource& pages, const std::string& printer) override { return window_.Print(pages, printer); }
    std::vector<report::Document> docs;

private:
    printing::WindowOutput window_;
};

TEST_F(Appendix8BForm, ReportPrintingByHandPreviewsTheRangeTyped)
{
    WatchedOutput output(nullptr);
    printing::TFormRPT form(conn, state, nullptr, &output);
    testing_ui::RealUser user;
    user.ClickOn("Report Printing", form.wwDBLookupCombo4)
        .PressKey("Report Printing", Qt::Key_A, Qt::ControlModifier)
        .Type("Report Printing", "E1")
        .ClickOn("Report Printing", form.CheckBoxRevised)
        .Click("Report Printing", "Preview")
        .PressKey("Appendix 8B", Qt::Key_Escape)
        .When([&output] { return !output.docs.empty(); })
        .Click("Report Printing", "Close");
    ui::ShowModal(form);
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    // The whole list was offered; the range typed covers E1 alone.
    EXPECT_EQ(form.wwDBLookupCombo3->currentText(), "E1");
    EXPECT_EQ(form.wwDBLookupCombo3->count(), 3);
    ASSERT_EQ(output.docs.size(), 1u);
    const auto pages = report_pages::Pages(output.docs[0]);
    ASSERT_EQ(pages.size(), 2u);
    for (const auto& p : pages) {
        EXPECT_EQ(p.at("ppDBTextName").text, "ALICE TAN");
        EXPECT_EQ(p.at("ppLabelREVISED").text, "REVISED COPY");
    }
    EXPECT_FALSE(form.Button1->isVisible());
}

// The menu's "E - Appendix 8B": the dialog's Generate, Esc while the forms are
// made stops the run, which says nothing was stored and leaves the store as it was.
TEST_F(Appendix8BForm, EscDuringTheDialogsPdfRunStopsItAndKeepsTheStore)
{
    conn.Execute("INSERT INTO E_IRAS (EMPNO, YEAR, TYPE, USERID) VALUES ('E1', '2013', '5', 'U9')");
    // Enough employees with rows that the run is still making forms when Esc comes.
    for (int n = 10; n < 70; ++n) {
        const std::string no = "E" + std::to_string(n);
        Staff(no, "STAFF " + std::to_string(n));
        Row(no.c_str(), 1, "A_ESOP", "ALPHA HOLDINGS LTD", "1.00", "0", "1.20", "100", "0", "0", "0", "20", "20");
    }
    report_pages::KeptReportForms kept;
    printing::RegisterAppendix8BForms();
    TQrFormMenu* shown = nullptr;
    testing_ui::RealUser user;
    user.Click("Appendix 8B Form Print Dialog", "Generate")
        .When(testing_ui::ProgressShows("Generating PDF file for: E"))
        .PressKey("Progress Bar", Qt::Key_Escape)
        .Answer("Terminate processing ?", QMessageBox::Yes)
        .Answer("Stopped by the user after", QMessageBox::Ok)
        .When([&shown] { return shown && !shown->Busy(); })
        .Click("Appendix 8B Form Print Dialog", "Close");
    {
        auto d = std::make_unique<TQrFormMenu>(conn, state);
        shown = d.get();
        printing::SetUpForKind(*d, 103);
        d->PdfOptions.tempRoot = dir.folder();
        // Eight forms a document: the run asks for the next employee, and
        // sees the Esc, after every eight painted.
        d->PdfOptions.formsPerDocument = 8;
        ui::ShowModal(*d);
        ASSERT_TRUE(d->LastRun());
        EXPECT_EQ(d->LastRun()->result, run::Result::Stopped);
    }
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    bool told = false;
    for (const QString& b : user.Boxes()) told |= b.contains("no Appendix 8B PDF was stored (0 stored)");
    EXPECT_TRUE(told);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM E_IRAS"), 1);
    EXPECT_EQ(Text("SELECT USERID FROM E_IRAS"), "U9");
}

// A view-only user: "Report Printing" previews, its PDF button stays held, and
// the dialog's Generate refuses to start the run.
TEST_F(Appendix8BForm, AViewOnlyUserPreviewsButStoresNothing)
{
    state.ViewDataFlag = "T";
    {
        WatchedOutput output(nullptr);
        printing::TFormRPT form(conn, state, nullptr, &output);
        EXPECT_FALSE(form.Button1->isEnabled());
        testing_ui::RealUser user;
        user.Click("Report Printing", "Preview")
            .PressKey("Appendix 8B", Qt::Key_Escape)
            .When([&output] { return !output.docs.empty(); })
            .Click("Report Printing", "Close");
        ui::ShowModal(form);
        EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
        ASSERT_EQ(output.docs.size(), 1u);
        EXPECT_EQ(report_pages::Pages(output.docs[0]).size(), 3u);
        form.Button1Click();  // even when called: refused
        EXPECT_FALSE(form.LastPdfRun());
    }
    report_pages::KeptReportForms kept;
    printing::RegisterAppendix8BForms();
    TQrFormMenu* shown = nullptr;
    testing_ui::RealUser user;
    user.Click("Appendix 8B Form Print Dialog", "Generate")
        .Answer("Your user ID may view the data only", QMessageBox::Ok)
        .When([&shown] { return shown && !shown->Busy(); })
        .Click("Appendix 8B Form Print Dialog", "Close");
    {
        auto d = std::make_unique<TQrFormMenu>(conn, state);
        shown = d.get();
        printing::SetUpForKind(*d, 103);
        d->PdfOptions.tempRoot = dir.folder();
        ui::ShowModal(*d);
        ASSERT_TRUE(d->LastRun());
        EXPECT_EQ(d->LastRun()->result, run::Result::Refused);
    }
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    EXPECT_EQ(Count("SELECT COUNT(*) FROM E_IRAS"), 0);
}

}  // namespace
