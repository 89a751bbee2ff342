// The report layer's groups, totals, page rules and styles, read back from
// the laid-out pages.
#include <gtest/gtest.h>

#include "platform/report/format.h"
#include "platform/report/report.h"
#include "report_rows.h"
#include "ui_test_app.h"

using core::Currency;
using report::Align;
using report::Document;
using report::FontSpec;
using report::PageItem;
using report::Report;
using testing_report::RowsPipeline;

namespace {

// One row of the test data: the company and department the groups break on, the employee the
// detail prints and the amount every total adds up.
struct Line {
    QString company, dept, emp;
    Currency amount;
};

// Formats with thousands separators and two decimals, so Currency::FromCents(2050) reads "20.50"
// and a sum of 13575 cents reads "135.75".
QString Amount(Currency c)
{
    return report::FormatNumber(u"#,##0.00", c);
}

// Returns the text of every item with the given name, in the order ItemsNamed gives them; an empty
// vector if the page has none.
std::vector<QString> Texts(const report::Page& page, const QString& name)
{
    std::vector<QString> out;
    for (const PageItem* it : page.ItemsNamed(name)) out.push_back(it->text);
    return out;
}

}  // namespace

// Both ways a layout finds its group breaks: a first pass over every row,
// and one row ahead on a pipeline that steps back, which is walked once.
class ReportGroupBreaks : public testing::TestWithParam<bool> {};
// The bool goes to RowsPipeline as its second argument: false names the suite FirstPass and true
// names it OneRowAhead. The first test checks that this is two passes over the rows against one.
INSTANTIATE_TEST_SUITE_P(Pipelines, ReportGroupBreaks, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "OneRowAhead" : "FirstPass"; });

// The footers read rows->emp and rows->dept, so they must be filled while the pipeline still
// stands on the group's last row, not on the row that broke it. In one-row-ahead mode, the break
// is found by peeking at the next row and stepping back.
TEST_P(ReportGroupBreaks, NestedGroupsBreakTogetherAndFootersReadTheirLastRow)
{
    testing_ui::App();
    // Row four keeps department D2 but changes company. A break in the outer group breaks the
    // inner one too, so "Dept D2" prints a second time and the first D2 footer counts only E3.
    RowsPipeline<Line> rows({
        {"C1", "D1", "E1", Currency::FromCents(1000)},
        {"C1", "D1", "E2", Currency::FromCents(2050)},
        {"C1", "D2", "E3", Currency::FromCents(525)},
        {"C2", "D2", "E4", Currency::FromCents(10000)},  // same department, new company: both break
        {"C2", "D2", "E5", Currency::FromCents(100)},
    }, GetParam());
    Report r;
    r.Data = &rows;
    // Groups nest in the order they are added: company is the outer group and dept is the inner
    // one.
    report::Group& company = r.AddGroup("ppGroup1", [&] { return rows->company; });
    report::Group& dept = r.AddGroup("ppGroup2", [&] { return rows->dept; });
    auto amount = [&] { return rows->amount; };
    // A total given a group starts again at each break of that group. The grand total, given none,
    // runs over the whole report, and the detail rows print its running value.
    const report::Total& byDept = r.AddTotal(amount, &dept);
    const report::Total& byCompany = r.AddTotal(amount, &company);
    const report::Total& grand = r.AddTotal(amount);

    company.header.height = 5;
    company.header.AddText("CoHead", {0, 0, 80, 5}, [&] { return "Company " + rows->company; });
    dept.header.height = 5;
    dept.header.AddText("DeptHead", {0, 0, 80, 5}, [&] { return "Dept " + rows->dept; });
    r.Detail.height = 5;
    // The detail shows the grand total after its own row is added: E1 prints 10.00, not 0.00.
    r.Detail.AddText("Row", {0, 0, 80, 5}, [&] { return rows->emp + " " + Amount(grand.Value()); });
    dept.footer.height = 5;
    // Count() is the number of rows the total has added since its last restart: 2 for D1, 1 for
    // the first D2.
    dept.footer.AddText("DeptFoot", {0, 0, 120, 5}, [&] {
        return QString("%1 last %2 sum %3 rows %4").arg(rows->dept, rows->emp, Amount(byDept.Value())).arg(byDept.Count());
    });
    company.footer.height = 5;
    company.footer.AddText("CoFoot", {0, 0, 80, 5},
                           [&] { return rows->company + " sum " + Amount(byCompany.Value()); });
    r.Summary.height = 5;
    r.Summary.AddText("Grand", {0, 0, 80, 5},
                      [&] { return QString("Grand %1 rows %2").arg(Amount(grand.Value())).arg(grand.Count()); });

    // Worked by hand: running grand sum 10.00, 30.50, 35.75, 135.75, 136.75;
    // D1 = 10.00 + 20.50; C1 = 30.50 + 5.25; the second D2 = 100.00 + 1.00.
    const QString expected =
        "Company C1\nDept D1\nE1 10.00\nE2 30.50\nD1 last E2 sum 30.50 rows 2\n"
        "Dept D2\nE3 35.75\nD2 last E3 sum 5.25 rows 1\nC1 sum 35.75\n"
        "Company C2\nDept D2\nE4 135.75\nE5 136.75\nD2 last E5 sum 101.00 rows 2\nC2 sum 101.00\n"
        "Grand 136.75 rows 5";
    const Document doc = r.Build();
    ASSERT_EQ(doc.pages.size(), 1u);
    EXPECT_EQ(doc.Text(), expected);
    // With the first pass, the rows are read twice: once to find the breaks and once to print
    // them.
    EXPECT_EQ(rows.passes(), GetParam() ? 1 : 2);
    // A second build starts every total afresh.
    EXPECT_EQ(r.Build().Text(), expected);
}

// The group has newPage set, so E2 starts page 3. Detail printCount 2 stops E1 after two rows, and
// reprintHeader repeats "Employee E1" on page 2 before its third row.
TEST_P(ReportGroupBreaks, GroupsOnNewPagesRepeatTheirHeaderAndCountPages)
{
    testing_ui::App();
    RowsPipeline<Line> rows({
        {"", "", "E1", Currency::FromWhole(1)},
        {"", "", "E1", Currency::FromWhole(2)},
        {"", "", "E1", Currency::FromWhole(3)},
        {"", "", "E2", Currency::FromWhole(4)},
    }, GetParam());
    Report r;
    r.Data = &rows;
    r.PageHeader.height = 6;
    // PageNoDesc prints "n of m", so every page's text waits for the final page count of 3.
    r.PageHeader.AddVariable("PageNo", {150, 0, 40, 5}, report::SystemVariable::PageNoDesc, {}, Align::Right);
    report::Group& emp = r.AddGroup("ppGroup1", [&] { return rows->emp; });
    emp.newPage = true;
    emp.reprintHeader = true;
    // Resets at each employee break: E1 sums 1 + 2 + 3 = 6 across two pages, and E2 restarts at 4.
    const report::Total& sum = r.AddTotal([&] { return rows->amount; }, &emp);
    emp.header.height = 5;
    emp.header.AddText("Head", {0, 0, 80, 5}, [&] { return "Employee " + rows->emp; });
    emp.footer.height = 5;
    emp.footer.AddText("Foot", {0, 0, 80, 5}, [&] { return rows->emp + " total " + Amount(sum.Value()); });
    r.Detail.height = 5;
    // At most two detail rows a page. This page break is what makes the group header print again.
    r.Detail.printCount = 2;
    r.Detail.AddText("Row", {0, 0, 80, 5}, [&] { return Amount(rows->amount); });

    const Document doc = r.Build();
    ASSERT_EQ(doc.pages.size(), 3u);
    EXPECT_EQ(doc.pages[0].Text(), "1 of 3\nEmployee E1\n1.00\n2.00");
    EXPECT_EQ(doc.pages[1].Text(), "2 of 3\nEmployee E1\n3.00\nE1 total 6.00");
    EXPECT_EQ(doc.pages[2].Text(), "3 of 3\nEmployee E2\n4.00\nE2 total 4.00");
    // The repeated header sits where a header goes: right under the page header.
    EXPECT_NEAR(doc.pages[1].ItemsNamed("Head")[0]->rect.top(), 6.35 + 6, 1e-6);
}

// A group header must never be left as the last thing on a page whose next row moves to the
// following page.
TEST(ReportGroups, AGroupHeaderGoesToTheNextPageWithItsFirstRow)
{
    testing_ui::App();
    // A full page by count: three rows of D1 fill page 1; D2's header must
    // not stay behind at its foot.
    {
        RowsPipeline<Line> rows({{"", "D1", "a", {}}, {"", "D1", "b", {}}, {"", "D1", "c", {}}, {"", "D2", "d", {}}, {"", "D2", "e", {}}});
        Report r;
        r.Data = &rows;
        report::Group& g = r.AddGroup("ppGroup1", [&] { return rows->dept; });
        g.header.height = 5;
        g.header.AddText("Head", {0, 0, 80, 5}, [&] { return rows->dept; });
        g.footer.height = 5;
        g.footer.AddText("Foot", {0, 0, 80, 5}, [&] { return "end " + rows->dept; });
        r.Detail.height = 5;
        // Three rows a page: a, b and c fill page 1. D1's footer still prints there, and D2's
        // header moves with d.
        r.Detail.printCount = 3;
        r.Detail.AddText("Row", {0, 0, 80, 5}, [&] { return rows->emp; });
        const Document doc = r.Build();
        ASSERT_EQ(doc.pages.size(), 2u);
        EXPECT_EQ(doc.pages[0].Text(), "D1\na\nb\nc\nend D1");
        EXPECT_EQ(doc.pages[1].Text(), "D2\nd\ne\nend D2");
    }
    // A full page by height: A4 holds 284.3 mm; 2 x (10 + 120) = 260 leaves
    // room for the third header but not for it and its 120 mm row.
    {
        RowsPipeline<Line> rows({{"", "D1", "a", {}}, {"", "D2", "b", {}}, {"", "D3", "c", {}}});
        Report r;
        r.Data = &rows;
        report::Group& g = r.AddGroup("ppGroup1", [&] { return rows->dept; });
        g.header.height = 10;
        g.header.AddText("Head", {0, 0, 80, 5}, [&] { return rows->dept; });
        // Page 1 takes D1's header and row plus D2's header and row: 2 × (10 + 120) = 260 mm. D3's
        // 10 mm header would still fit but its row would not, so both go to page 2.
        r.Detail.height = 120;
        r.Detail.AddText("Row", {0, 0, 80, 5}, [&] { return rows->emp; });
        const Document doc = r.Build();
        ASSERT_EQ(doc.pages.size(), 2u);
        EXPECT_EQ(doc.pages[0].Text(), "D1\na\nD2\nb");
        EXPECT_EQ(doc.pages[1].Text(), "D3\nc");
    }
}

// A fixed-height detail of 250 mm with one row a page lays out like a form: each element keeps its
// offset inside the band, whatever the text in it.
TEST(ReportGroups, FormPagesOfFixedHeightOnePerRow)
{
    testing_ui::App();
    RowsPipeline<Line> rows({{"", "", "E1", {}}, {"", "", "E2", {}}, {"", "", "E3", {}}});
    Report r;
    r.Data = &rows;
    // QMarginsF takes left, top, right, bottom, so the band starts 2.54 mm down the page.
    r.Page.margins = QMarginsF(5.08, 2.54, 2.54, 2.54);
    r.Detail.height = 250;
    r.Detail.fixedHeight = true;
    r.Detail.printCount = 1;
    r.Detail.AddText("Emp", {0, 0, 40, 5}, [&] { return rows->emp; });
    const FontSpec mono{"Courier New", 9};
    // A remark box two lines high: five lines of text keep the two that fit.
    report::Element& remark = r.Detail.AddText("Remark", {20, 200, 40, 2 * report::LineHeightMm(mono)},
                                               [] { return QString("one two three four five six seven eight nine ten"); },
                                               mono);
    remark.wordWrap = true;
    r.Detail.AddLabel("Last", {0, 245, 40, 5}, "end of form");
    r.PageFooter.height = 5;
    r.PageFooter.AddText("Foot", {0, 0, 40, 5}, [&] { return "page of " + rows->emp; });

    const Document doc = r.Build();
    ASSERT_EQ(doc.pages.size(), 3u);
    for (size_t p = 0; p < 3; ++p) {
        SCOPED_TRACE(p);
        const report::Page& page = doc.pages[p];
        EXPECT_EQ(Texts(page, "Emp"), std::vector<QString>{QString("E%1").arg(p + 1)});
        const auto lines = Texts(page, "Remark");
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_TRUE(lines[0].startsWith("one two"));
        // The label at offset 245 lands at the top margin plus 245: the fixed band neither grows
        // nor shrinks around the wrapped remark.
        EXPECT_EQ(page.ItemsNamed("Last")[0]->rect.top(), 2.54 + 245);
        // The footer reads the page's own row, at the foot of the paper.
        EXPECT_EQ(Texts(page, "Foot"), std::vector<QString>{QString("page of E%1").arg(p + 1)});
        // The page footer sits at the bottom of the paper: 297 mm of A4, less the 2.54 mm bottom
        // margin, less its 5 mm height.
        EXPECT_NEAR(page.ItemsNamed("Foot")[0]->rect.top(), 297 - 2.54 - 5, 1e-6);
    }
}

// onPrint runs once for each printed copy of an element, for each row, and can change its font,
// its visibility or nothing.
TEST(ReportStyles, PrintHandlersStrikeOutTickAndHidePerRow)
{
    testing_ui::App();
    struct Person {
        QString name;
        bool resident, hasRemark;
    };
    RowsPipeline<Person> rows({{"TAN", true, false}, {"RAJ", false, true}, {"LIM", true, false}});
    Report r;
    r.Data = &rows;
    r.Detail.height = 6;
    // "CPF" is struck out where it does not apply; the design stays plain.
    report::Element& fund = r.Detail.AddLabel("Fund", {0, 0, 15, 5}, "CPF");
    // Sets strikeOut on every row, for or against. For RAJ, the only non-resident, it is true.
    fund.onPrint = [&](report::Element& e) { e.font.strikeOut = !rows->resident; };
    report::Element& remark = r.Detail.AddLabel("Remark", {20, 0, 30, 5}, "see note");
    // An invisible element puts no item on the page at all, so only RAJ's remark is there, at the
    // top of the second 6 mm row.
    remark.onPrint = [&](report::Element& e) { e.visible = rows->hasRemark; };
    r.Detail.AddCheckBox("Resident", {60, 1, 3.5, 3.5}, [&] { return rows->resident; });
    // With no value function, the box is checked or not by isChecked alone, the same on every row.
    report::Element& fixedBox = r.Detail.AddCheckBox("Fixed", {70, 1, 3.5, 3.5}, nullptr);
    fixedBox.isChecked = true;
    fixedBox.mark = report::CheckMark::Cross;
    r.Summary.height = 20;
    // A bar lays out as two items with the same rect: a grey fill, then white text over it.
    r.Summary.AddBar("Bar", {0, 0, 100, 6}, "GRAND TOTAL", {"Arial", 9, true}, Align::Center);
    r.Summary.AddLine("Rule", {0, 10, 100, 0}).doubleLine = true;
    r.Summary.AddRect("Frame", {0, 12, 100, 6}).shade = report::kGrey;

    const Document doc = r.Build();
    ASSERT_EQ(doc.pages.size(), 1u);
    const report::Page& page = doc.pages[0];
    const auto funds = page.ItemsNamed("Fund");
    ASSERT_EQ(funds.size(), 3u);
    EXPECT_FALSE(funds[0]->font.strikeOut);
    EXPECT_TRUE(funds[1]->font.strikeOut);
    EXPECT_FALSE(funds[2]->font.strikeOut);  // the handler works on a copy: nothing carries over
    // elements[0] is the "Fund" label because it was the first one added to the detail band.
    EXPECT_FALSE(r.Detail.elements[0].font.strikeOut);  // the design element (later additions moved it)
    ASSERT_EQ(page.ItemsNamed("Remark").size(), 1u);
    EXPECT_NEAR(page.ItemsNamed("Remark")[0]->rect.top(), 6.35 + 6, 1e-6);  // the second row's
    const auto ticks = page.ItemsNamed("Resident");
    ASSERT_EQ(ticks.size(), 3u);
    EXPECT_TRUE(ticks[0]->checked);
    EXPECT_FALSE(ticks[1]->checked);
    EXPECT_EQ(ticks[0]->kind, PageItem::Kind::CheckBox);
    EXPECT_TRUE(page.ItemsNamed("Fixed")[0]->checked);
    EXPECT_EQ(page.ItemsNamed("Fixed")[0]->mark, report::CheckMark::Cross);

    // The bar: a grey box first, the white text over it.
    const auto bar = page.ItemsNamed("Bar");
    ASSERT_EQ(bar.size(), 2u);
    EXPECT_EQ(bar[0]->kind, PageItem::Kind::Fill);
    EXPECT_EQ(bar[0]->color, report::kGrey);
    EXPECT_EQ(bar[0]->rect, bar[1]->rect);
    EXPECT_EQ(bar[1]->kind, PageItem::Kind::Text);
    EXPECT_EQ(bar[1]->color, report::kWhite);
    EXPECT_EQ(bar[1]->text, "GRAND TOTAL");
    // The double rule: two level lines 0.6 mm apart.
    const auto rule = page.ItemsNamed("Rule");
    ASSERT_EQ(rule.size(), 2u);
    EXPECT_NEAR(rule[1]->rect.top() - rule[0]->rect.top(), 0.6, 1e-9);
    EXPECT_EQ(rule[1]->rect.width(), 100);
    // A shaded frame: its inside filled, then its border.
    const auto frame = page.ItemsNamed("Frame");
    ASSERT_EQ(frame.size(), 2u);
    EXPECT_EQ(frame[0]->kind, PageItem::Kind::Fill);
    EXPECT_EQ(frame[1]->kind, PageItem::Kind::Rect);
}
