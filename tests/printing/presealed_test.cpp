// Form IR8A on presealed stationery: every box's text on a current-year and a
// supplementary page worked out by hand; each value's place in the PDF
// (pdftotext -bbox) against the box table, with and without the
// installation's offset; the offset setting; an error while a page is laid
// out; and the print from the print dialog through the real event loop.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>

#include "platform/report/report.h"
#include "platform/ui/modal.h"
#include "printing/form_irblk.h"
#include "printing/print_run.h"
#include "printing/qr_form_menu.h"
#include "printing/report_forms.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/real_user.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/report_pages.h"
#include "tests/support/stationery_fixture.h"

namespace {

// A click on a check box's indicator (the box is wider than its caption).
testing_ui::RealUser::Where OnBox(const char* name)
{
    return [name](QWidget& w) -> std::optional<QPoint> {
        auto* box = w.findChild<QCheckBox*>(name);
        if (!box || !box->isVisible()) return std::nullopt;
        return box->mapTo(&w, QPoint(6, box->height() / 2));
    };
}

using printing::PresealedBoxNumbered;

class Presealed : public stationery_test::StationeryFixture {
protected:
    void SetUp() override
    {
        StationeryFixture::SetUp();
        testing_ui::App();
    }
    report::Document Build()
    {
        printing::TFormIRBLK form(conn, state, choices, reporter);
        form.Button1Click();
        return form.Build();
    }
    // Each box's text on each page, by box number.
    std::vector<std::map<int, std::string>> Boxes(const report::Document& doc)
    {
        std::map<QString, int> numbers;
        for (const printing::PresealedBox& b : printing::PresealedBoxes()) numbers[b.name] = b.number;
        std::vector<std::map<int, std::string>> pages;
        for (const report::Page& p : doc.pages) {
            std::map<int, std::string> boxes;
            for (const report::PageItem& it : p.items) boxes[numbers.at(it.name)] += it.text.toStdString();
            pages.push_back(boxes);
        }
        return pages;
    }
};

void ExpectBoxes(const std::map<int, std::string>& page, const std::map<int, std::string>& want)
{
    EXPECT_EQ(page.size(), want.size());
    for (const auto& [n, text] : want) {
        auto it = page.find(n);
        ASSERT_NE(it, page.end()) << "box " << n;
        EXPECT_EQ(it->second, text) << "box " << n;
    }
}

TEST_F(Presealed, EveryBoxOfACurrentYearAndASupplementaryPage)
{
    choices.employeeNumber.checked = true;
    const auto pages = Boxes(Build());
    ASSERT_EQ(pages.size(), 2u);  // his current-year page, then his supplementary one
    const std::map<int, std::string> current = {
        {1, "Employee No : E004"}, {2, ""}, {3, "201312345K"}, {4, "S9012345A"}, {5, "Singaporean"},
        {6, "Siti Ahmad"}, {7, "08/08/1990"}, {8, "FEMALE"}, {9, "Blk 12 Jurong West St 41"}, {10, "Clerk"},
        {11, "#05-123"}, {12, "Singapore  (640012)"}, {13, "10/03/2013"}, {14, ""}, {15, "(Less NSP 120.00)"},
        {16, "30,000.00"}, {17, "2,500.00"}, {18, "26"}, {19, "04"}, {20, "1,000.00"}, {21, "1,200.00"},
        {22, "NA"}, {23, "300.50"}, {24, "1,500.50"}, {25, "2013/01"}, {26, "2013/12"}, {27, "4,000.25"},
        {28, ""},  // paid monthly: "other than monthly" is not struck
        {29, "----------------"}, {30, "NA"}, {31, "5,000.00"}, {32, "3,000.00"}, {33, "NA"}, {34, "NA"},
        {35, "Retrenchment"}, {36, "NA"}, {37, "         ----"}, {38, "30/09/2013"}, {39, "2,000"},
        {40, "Two weeks per year"}, {41, "0.8"}, {42, " YR(S) "}, {43, "of service"}, {44, "Overseas Fund"},
        {45, "NA"}, {46, "NA"}, {47, "1,234.50"}, {48, "800.00"}, {49, "NA"}, {50, "NA"}, {51, "750.00"},
        {52, "11,250.75"}, {53, "500.00"},
        {54, "    --"},  // his own "F" over the year's "F" (not borne)
        {55, ""}, {56, "----------------------"}, {57, "CENTRAL PROVIDENT FUND"}, {58, "6,000.00"}, {59, "24.00"},
        {60, ""},  // Mendaki ticked
        // A box keeps to its width: 12 characters of Courier New 10 (2.117 mm each) in box 61's 25.929 mm.
        {61, " -----------"}, {62, "---"}, {63, "---"}, {64, "---"}, {65, "---------"}, {66, "NA"},
        {67, "NA"}, {68, "Demo Pte Ltd"}, {69, "1 Raffles Place"}, {70, "#20-01 Singapore(048616)"},
        {71, "Tan Ah Kow"}, {72, "Director"}, {73, "62345678"}, {74, "28/02/2014"},
        {75, "This is a computer generated document. No Signature is required"}};  // 64 characters fit
    ExpectBoxes(pages[0], current);

    std::map<int, std::string> supp = current;
    for (auto [n, text] : std::map<int, std::string>{
             {2, "Supplementary"}, {15, ""}, {16, "NA"}, {17, "1,000.00"}, {18, ""}, {19, ""}, {20, "NA"},
             {21, "NA"}, {22, "NA"}, {23, "NA"}, {24, "NA"}, {25, ""}, {26, ""}, {27, "NA"}, {29, ""}, {31, "NA"},
             {32, "NA"}, {35, ""}, {37, " -----"}, {38, "NA"}, {39, "NA"}, {40, "NA"}, {41, ""}, {42, ""},
             {43, "NA"}, {44, "NA"}, {47, "NA"}, {48, "NA"}, {51, "NA"}, {52, "NA"}, {53, "NA"}, {55, "NA"},
             {56, ""}, {57, ""}, {58, "200.00"},
             {59, "35.00"},  // his voluntary contribution in place of the donations
             {60, " --------------"}})  // 15 characters in 32.015 mm
        supp[n] = text;
    ExpectBoxes(pages[1], supp);
}

// Fixed faults and options, one box each: the entertainment allowance
// follows its neighbours, no "()" without a postal code, a commencement
// before 1969 is blanked like any other year, a linked employee without a
// hire date prints none, the statement goes with the dialog's box.
TEST_F(Presealed, RulesOfSingleBoxes)
{
    struct Case {
        const char* what;
        std::vector<std::string> sql;
        std::function<void(printing::PrintChoices&)> choose;
        int box;
        std::string current, supplementary;
    };
    const std::vector<Case> cases = {
        {"entertainment of zero", {}, nullptr, 22, "NA", "NA"},
        {"entertainment", {"UPDATE IR8AR SET ENTERAMT = 99.5"}, nullptr, 22, "99.50", "NA"},
        {"company without a postal code", {"UPDATE PAYPARA1 SET CPOSTAL_CODE = NULL"}, nullptr, 70,
         "#20-01 Singapore", "#20-01 Singapore"},
        {"postal caption", {}, [](auto& c) { c.postalCode.checked = true; }, 12,
         "Singapore  POSTAL CODE (640012)", "Singapore  POSTAL CODE (640012)"},
        {"no postal code", {"UPDATE EMPLOYEE SET POSTAL_CODE = NULL WHERE EMP_NO = 'E004'"}, nullptr, 12,
         "Singapore", "Singapore"},
        {"hired in 1968", {"UPDATE EMPLOYEE SET HIRED_DATE = '1968-05-01' WHERE EMP_NO = 'E004'"}, nullptr, 13, "", ""},
        {"hired in 2012", {"UPDATE EMPLOYEE SET HIRED_DATE = '2012-05-01' WHERE EMP_NO = 'E004'"}, nullptr, 13, "", ""},
        {"linked employee without a hire date",
         {"INSERT INTO EMPMERGE (EMP_NO1, EMP_NO2) VALUES ('E003', 'E004')"}, nullptr, 13, "", ""},
        {"linked employee", {"INSERT INTO EMPMERGE (EMP_NO1, EMP_NO2, HIRED_DATE) VALUES ('E003', 'E004', '2013-01-02')"},
         nullptr, 13, "02/01/2013", "02/01/2013"},
        {"service years not wanted", {}, [](auto& c) { c.noServiceYears.checked = true; }, 41, "", ""},
        {"tax not borne", {"UPDATE IRDX8A SET INCOME_TAX = 'N'"}, nullptr, 54, "---", "---"},
        {"commission paid otherwise", {"UPDATE IR8APARA SET COMM_PAYMENT = 'O'"}, nullptr, 29, "", ""},
        {"identity number typed after a blank",
         {"UPDATE EMPLOYEE SET NEW_IC = ' S9012345A', INCOME_TAX_AC_NO = 'T-REF-1' WHERE EMP_NO = 'E004'"}, nullptr,
         4, "S9012345A", "S9012345A"},
        {"lower-case identity number",
         {"UPDATE EMPLOYEE SET NEW_IC = ' s9012345A', INCOME_TAX_AC_NO = 'T-REF-1' WHERE EMP_NO = 'E004'"}, nullptr,
         4, "T-REF-1", "T-REF-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::map<int, std::string>> pages;
        {
            db::TransactionScope undone(conn);  // each case on the fixture as it was
            for (const std::string& s : c.sql) Exec(s);
            printing::PrintChoices saved = choices;
            if (c.choose) c.choose(choices);
            pages = Boxes(Build());
            choices = saved;
        }
        ASSERT_EQ(pages.size(), 2u);
        EXPECT_EQ(pages[0].at(c.box), c.current);
        EXPECT_EQ(pages[1].at(c.box), c.supplementary);
    }

    choices.removeStatement.checked = true;
    for (const auto& page : Boxes(Build())) EXPECT_EQ(page.count(75), 0u);
    choices.removeStatement.checked = false;
    choices.supplementaryOnly = {true, true};
    choices.currentYearOnly = {true, true};  // both: the supplementary pages only
    const auto only = Boxes(Build());
    ASSERT_EQ(only.size(), 1u);
    EXPECT_EQ(only[0].at(2), "Supplementary");
    choices.supplementaryOnly = {true, false};  // a hidden box adds nothing
    ASSERT_EQ(Boxes(Build()).size(), 1u);
    EXPECT_EQ(Boxes(Build())[0].at(2), "");
}

// A word of the PDF with its box in millimetres.
struct Word {
    QString text;
    double xMin, yMin, xMax, yMax;
};

std::vector<std::vector<Word>> PdfWords(const std::string& pdf, const std::string& folder)
{
    const std::string html = folder + "/words.html";
    EXPECT_EQ(std::system(("pdftotext -bbox " + pdf + " " + html).c_str()), 0);
    QFile f(QString::fromStdString(html));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    std::vector<std::vector<Word>> pages;
    const double mm = 25.4 / 72;
    static const QRegularExpression re(
        R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    for (auto it = re.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0).startsWith("<page")) {
            pages.emplace_back();
            continue;
        }
        QString w = m.captured(5);
        w.replace("&amp;", "&").replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"");
        pages.back().push_back({w, m.captured(1).toDouble() * mm, m.captured(2).toDouble() * mm,
                                m.captured(3).toDouble() * mm, m.captured(4).toDouble() * mm});
    }
    return pages;
}

// Every value printed on the page stands where the table puts its box: its
// first word at the box's left edge (after its leading blanks) for a
// left-aligned box, its last word at the right edge (before its trailing
// blanks) for a right-aligned one, and its top at the box's top; to 0.3 mm.
void ExpectWordsAtTheirBoxes(const report::Page& page, const std::vector<Word>& words, QPointF offset)
{
    int checked = 0;
    for (const report::PageItem& it : page.items) {
        const QStringList parts = it.text.split(' ', Qt::SkipEmptyParts);
        if (parts.isEmpty()) continue;
        const printing::PresealedBox* box = nullptr;
        for (const printing::PresealedBox& b : printing::PresealedBoxes())
            if (it.name == b.name) box = &b;
        ASSERT_NE(box, nullptr) << it.name.toStdString();
        SCOPED_TRACE("box " + std::to_string(box->number) + " \"" + it.text.toStdString() + "\"");
        const double top = printing::kPresealedMarginTop + box->top + offset.y();
        const double left = printing::kPresealedMarginLeft + box->left + offset.x();
        const QString lead = it.text.left(it.text.indexOf(parts.first()));
        const QString trail = it.text.mid(it.text.lastIndexOf(parts.last()) + parts.last().size());
        bool found = false;
        // The run of words that is the box's text, on the box's line.
        for (size_t i = 0; i + parts.size() <= words.size() && !found; ++i) {
            bool same = true;
            for (qsizetype k = 0; k < parts.size() && same; ++k) same = words[i + k].text == parts[k];
            if (!same || std::abs(words[i].yMin - top) > 0.3) continue;
            const Word& first = words[i];
            const Word& last = words[i + parts.size() - 1];
            if (box->align == report::Align::Left)
                found = std::abs(first.xMin - (left + report::TextWidthMm(it.font, lead))) <= 0.3;
            else if (box->align == report::Align::Right)
                found = std::abs(last.xMax - (left + box->width - report::TextWidthMm(it.font, trail))) <= 0.3;
            else
                found = std::abs((first.xMin + last.xMax) / 2 - (left + box->width / 2)) <= 0.3;
        }
        EXPECT_TRUE(found);
        ++checked;
    }
    EXPECT_GT(checked, 40);
}

TEST_F(Presealed, EachValueStandsAtItsBoxInThePdfWithAndWithoutTheOffset)
{
    for (QPointF offset : {QPointF(0, 0), QPointF(2.5, -1.75)}) {
        SCOPED_TRACE("offset " + std::to_string(offset.x()) + ", " + std::to_string(offset.y()));
        choices.presealedOffsetX = offset.x();
        choices.presealedOffsetY = offset.y();
        const report::Document doc = Build();
        ASSERT_EQ(doc.pages.size(), 2u);
        EXPECT_NEAR(doc.setup.PaperMm().width(), 215.9, 0.05);  // Letter
        EXPECT_NEAR(doc.setup.PaperMm().height(), 279.4, 0.05);
        const std::string pdf = dir.folder() + "/presealed.pdf";
        report::WritePdf(doc, QString::fromStdString(pdf));
        const auto pages = PdfWords(pdf, dir.folder());
        ASSERT_EQ(pages.size(), 2u);
        for (size_t p = 0; p < 2; ++p) ExpectWordsAtTheirBoxes(doc.pages[p], pages[p], offset);
    }
}

TEST_F(Presealed, TheOffsetIsAnInstallationSettingOfMillimetres)
{
    const std::string ini = dir.folder() + "/ZEMRA.ini";
    std::string problem;
    EXPECT_EQ(printing::PresealedOffsetSetting(ini, &problem), QPointF(0, 0));  // no file: none
    std::ofstream(ini) << "[PATH]\nDIR=.\n[PRINT]\nPRESEALED_OFFSET_X=1.5\nPRESEALED_OFFSET_Y=-0.75\n";
    EXPECT_EQ(printing::PresealedOffsetSetting(ini, &problem), QPointF(1.5, -0.75));
    EXPECT_TRUE(problem.empty());
    std::ofstream(ini) << "[PRINT]\nPRESEALED_OFFSET_X=2cm\nPRESEALED_OFFSET_Y=35\n";
    EXPECT_EQ(printing::PresealedOffsetSetting(ini, &problem), QPointF(0, 0));
    EXPECT_NE(problem.find("PRESEALED_OFFSET_X (2cm)"), std::string::npos) << problem;
    EXPECT_NE(problem.find("PRESEALED_OFFSET_Y (35)"), std::string::npos) << problem;
}

// A value that cannot be read stops the print with its reason: no page of
// the stationery goes to the printer half filled.
TEST_F(Presealed, AnErrorWhileAPageIsLaidOutReachesTheRunAndNothingPrints)
{
    const std::string put = "UPDATE IR8AR SET GROSSWAGE = 1e20 WHERE EMPCODE = 'E004' AND TYPE = 'L'";
    if (testing_db::OnServer()) {
        // The server's money column holds no such amount in the first place.
        EXPECT_THROW(Exec(put), db::Error);
        return;
    }
    Exec(put);
    testing_run::RecordingReporter rec;
    printing::FormContext ctx{conn, state, choices, rec};
    try {
        printing::PrintIr8aPresealed(ctx);
        ADD_FAILURE() << "the pages were laid out over a value that cannot be read";
    } catch (const std::exception& e) {
        for (const char* part : {"IR8AR", "GROSSWAGE"})
            EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what();
    }
}

// The user ticks the stationery box and previews from the print dialog.
TEST_F(Presealed, PreviewFromThePrintDialog)
{
    report_pages::KeptReportForms kept;
    printing::RegisterPresealedForms();
    installed.reset();  // the real boxes
    TQrFormMenu* shown = nullptr;
    testing_ui::RealUser user;
    user.ClickAt("IR8A Form Print Dialog", OnBox("CheckBox1"))
        .Click("IR8A Form Print Dialog", "Preview")
        .PressKey("Grand Total Report", Qt::Key_Escape)
        .When([&shown] { return shown && !shown->Busy(); })
        .Click("IR8A Form Print Dialog", "Close");
    {
        auto d = std::make_unique<TQrFormMenu>(conn, state);
        shown = d.get();
        printing::SetUpForKind(*d, printing::kind::IR8A);
        d->PresealedSettingsFile = dir.folder() + "/none.ini";
        ui::ShowModal(*d);
        ASSERT_TRUE(d->LastRun());
        EXPECT_EQ(d->LastRun()->result, run::Result::Completed);
        EXPECT_TRUE(d->LastRun()->printed);
        EXPECT_TRUE(d->CheckBox1->isChecked());
    }
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
}

}  // namespace
