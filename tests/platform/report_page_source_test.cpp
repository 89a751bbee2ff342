// The pages a preview shows: kept in their compact form without losing a
// field of any item, a report laid out as its pages are asked for (the first
// page before the rest of the rows are read), pages that wait for the page
// count, and a layout that fails half-way.
#include <gtest/gtest.h>

#include <QLabel>

#include <memory>
#include <stdexcept>

#include "platform/report/page_source.h"
#include "platform/report/preview.h"
#include "platform/report/report.h"
#include "platform/ui/dialogs.h"
#include "tests/support/scripted_dialogs.h"
#include "ui_test_app.h"

using report::Align;
using report::Document;
using report::Page;
using report::PageItem;
using report::PageSource;

namespace {

// Compares every field of a page item. The rect is compared with exact equality, not within a
// tolerance, because a stored item must paint on the very same spot.
void ExpectSameItem(const PageItem& got, const PageItem& want, const std::string& where)
{
    SCOPED_TRACE(where);
    EXPECT_EQ(got.kind, want.kind);
    // Exactly the same place: a stored item must paint where the laid-out one did.
    EXPECT_EQ(got.rect.x(), want.rect.x());
    EXPECT_EQ(got.rect.y(), want.rect.y());
    EXPECT_EQ(got.rect.width(), want.rect.width());
    EXPECT_EQ(got.rect.height(), want.rect.height());
    EXPECT_EQ(got.text, want.text);
    EXPECT_TRUE(got.font == want.font);
    EXPECT_EQ(got.align, want.align);
    EXPECT_EQ(got.penWidth, want.penWidth);
    EXPECT_EQ(got.color, want.color);
    EXPECT_EQ(got.checked, want.checked);
    EXPECT_EQ(got.mark, want.mark);
    EXPECT_EQ(got.name, want.name);
}

// Checks the page count before reading any page. At(p) is read once per page and its item count is
// checked before the items themselves are compared.
void ExpectSamePages(PageSource& got, const Document& want)
{
    ASSERT_EQ(got.Count(), want.pages.size());
    for (size_t p = 0; p < want.pages.size(); ++p) {
        const Page page = got.At(p);
        ASSERT_EQ(page.items.size(), want.pages[p].items.size()) << "page " << p + 1;
        for (size_t i = 0; i < page.items.size(); ++i)
            ExpectSameItem(page.items[i], want.pages[p].items[i],
                           "page " + std::to_string(p + 1) + " item " + std::to_string(i));
    }
}

// Three pages of items that repeat from page to page, items that differ
// from each other in one field only, and texts of each kind: a caption at its
// place on every page, a value of the page's own, an empty one, the same
// text at another place.
Document Varied()
{
    Document doc;
    doc.name = "Varied";
    doc.setup.landscape = true;
    for (int p = 0; p < 3; ++p) {
        Page page;
        auto add = [&](PageItem it) { page.items.push_back(std::move(it)); };
        PageItem caption;
        caption.name = "Caption";
        // 0.1 + 0.2 is not exactly 0.3 in binary floating point, and 40.05 is not exact either. A
        // store that rounded the coordinates would fail the exact comparisons.
        caption.rect = QRectF(0.1 + 0.2, 10, 40.05, 4);
        caption.text = "Employee's Name";
        add(caption);
        PageItem value = caption;
        value.name = "Value";
        value.rect.translate(45, 0);
        // The one text that differs from page to page: "TAN 1", "TAN 2" and "TAN 3".
        value.text = QString("TAN %1").arg(p + 1);  // the page's own
        value.align = Align::Right;
        add(value);
        // Same place and alignment as the value but with no text, so the empty string has to
        // survive storage.
        PageItem empty = value;
        empty.text.clear();
        add(empty);
        PageItem moved = caption;  // the caption's text, elsewhere
        moved.rect.translate(0, 20);
        add(moved);
        using Change = void (*)(PageItem&);
        // Each copy of the caption differs from it in one field only. If that field were lost in
        // storage, the item would come back equal to the plain caption.
        for (Change change : {+[](PageItem& i) { i.font.underline = true; }, +[](PageItem& i) { i.font.italic = true; },
                              +[](PageItem& i) { i.font.strikeOut = true; }, +[](PageItem& i) { i.penWidth = 0.5; },
                              +[](PageItem& i) { i.align = Align::Center; },
                              +[](PageItem& i) { i.color = report::kWhite; }, +[](PageItem& i) { i.font.size = 8.5; },
                              +[](PageItem& i) { i.font.family = "Courier"; }}) {
            PageItem it = caption;
            change(it);
            add(it);
        }
        PageItem box;
        box.kind = PageItem::Kind::CheckBox;
        box.name = "Box";
        box.rect = QRectF(100, 30, 3, 3);
        // The box is checked on page 2 only, and page 3 uses the cross mark, so the checked state
        // and the mark each change between pages.
        box.checked = p % 2 == 1;
        box.mark = p == 2 ? report::CheckMark::Cross : report::CheckMark::Tick;
        add(box);
        PageItem fill;
        fill.kind = PageItem::Kind::Fill;
        fill.rect = QRectF(0, 50, 100, 5);
        fill.color = report::kGrey;
        add(fill);
        PageItem rule;
        rule.kind = PageItem::Kind::Line;
        // The line moves down 1 mm on each page, and the frame copies it with only its kind
        // changed.
        rule.rect = QRectF(0, 60 + p, 100, 0);
        rule.penWidth = 0.3;
        add(rule);
        PageItem frame = rule;
        frame.kind = PageItem::Kind::Rect;
        add(frame);
        doc.pages.push_back(std::move(page));
    }
    return doc;
}

}  // namespace

// A source built from a finished document is complete from the start. TakeDocument hands the pages
// back, and a new source built from them still matches the original.
TEST(PageSource, KeepsEveryFieldOfEveryItem)
{
    const Document doc = Varied();
    PageSource pages(doc);
    EXPECT_TRUE(pages.Complete());
    EXPECT_EQ(pages.Name(), "Varied");
    EXPECT_TRUE(pages.Setup().landscape);
    ExpectSamePages(pages, doc);
    const Document back = pages.TakeDocument();
    PageSource again(back);
    ExpectSamePages(again, doc);
}

namespace {

// Rows 1..n, a page each, counting the rows the layout has read.
struct OnePagePerRow {
    // A pipeline over the row numbers 1 to n. The row number is itself the data the detail text
    // reads.
    class Rows : public report::Pipeline {
    public:
        explicit Rows(int n) : n_(n) {}
        void First() override { row = 1; }
        bool Eof() const override { return row > n_; }
        void Next() override { ++row; }
        int row = 1;
        int failAt = 0;  // the row whose text cannot be read; 0: none

    private:
        int n_;
    };

    Rows rows;
    report::Report r;
    // With pageCount, each page's footer prints PageSetDesc ("Page 1 of 30"), so no page can be
    // finished before the last one is known.
    explicit OnePagePerRow(int n, bool pageCount = false) : rows(n)
    {
        testing_ui::App();
        r.DocumentName = "Forms";
        r.PrintDateTime = QDateTime(QDate(2014, 2, 27), QTime(9, 5, 7));
        r.Detail.height = 20;
        r.Detail.printCount = 1;
        r.Detail.AddLabel("Caption", {0, 0, 40, 5}, "Employee No.");
        // Throws while the pipeline stands on failAt. The message becomes the layout's failure.
        r.Detail.AddText("Row", {45, 0, 30, 5}, [this] {
            if (rows.row == rows.failAt) throw std::runtime_error("The statement could not be read.");
            // The row number padded to four digits: row 1 becomes E0001 and row 200 becomes E0200.
            return QString("E%1").arg(rows.row, 4, 10, QChar('0'));
        });
        if (pageCount) {
            r.PageFooter.height = 8;
            r.PageFooter.AddVariable("PageDesc", {150, 2, 47, 5}, report::SystemVariable::PageSetDesc, {},
                                     Align::Right);
        }
        r.Data = &rows;
    }
};

}  // namespace

// Builds the same report in full first, to compare against the pages laid out on demand.
TEST(PageSource, LaysOutTheFirstPageBeforeReadingTheRestAndEndsAsBuildDoes)
{
    constexpr int kRows = 200;
    const Document built = OnePagePerRow(kRows).r.Build();
    ASSERT_EQ(built.pages.size(), static_cast<size_t>(kRows));

    auto listing = std::make_shared<OnePagePerRow>(kRows);
    std::weak_ptr<OnePagePerRow> held = listing;
    // The source keeps the shared owner alive. Once listing is reset, the source is its only
    // owner, so l stays valid only while held has not expired.
    PageSource pages = PageSource::LaidOutOnDemand(listing->r, listing);
    OnePagePerRow& l = *listing;
    listing.reset();
    // No page has been laid out before the first Reach.
    EXPECT_EQ(pages.Count(), 0u);
    ASSERT_TRUE(pages.Reach(0));
    EXPECT_GE(pages.Count(), 1u);
    // At most two rows read: the first, plus possibly one read ahead to find where the page ends.
    EXPECT_LE(l.rows.row, 2) << "the first page needs the first row only";
    EXPECT_FALSE(pages.Complete());
    EXPECT_EQ(pages.At(0).Text(), "Employee No. E0001");

    ASSERT_TRUE(pages.Reach(99));
    EXPECT_GE(pages.Count(), 100u);
    EXPECT_LE(l.rows.row, 101);
    EXPECT_FALSE(held.expired()) << "the report is kept while pages are still to come";

    // The pages are numbered from 0, so index kRows is one past the last. Asking for it lays out
    // the rest and returns false.
    EXPECT_FALSE(pages.Reach(kRows)) << "there is no page after the last";
    EXPECT_TRUE(pages.Complete());
    EXPECT_TRUE(held.expired()) << "the report is let go with the last page";
    EXPECT_TRUE(pages.Failure().empty());
    ExpectSamePages(pages, built);

    // A preview closed early lets the report go with its unfinished layout.
    auto early = std::make_shared<OnePagePerRow>(kRows);
    std::weak_ptr<OnePagePerRow> heldEarly = early;
    {
        PageSource part = PageSource::LaidOutOnDemand(early->r, early);
        early.reset();
        ASSERT_TRUE(part.Reach(3));
        EXPECT_FALSE(heldEarly.expired());
    }
    EXPECT_TRUE(heldEarly.expired());
}

// PageSetDesc needs the final count, so reaching page 0 already lays out all 30 pages.
TEST(PageSource, PagesThatShowThePageCountWaitForTheLastPage)
{
    constexpr int kRows = 30;
    const Document built = OnePagePerRow(kRows, true).r.Build();
    auto listing = std::make_shared<OnePagePerRow>(kRows, true);
    PageSource pages = PageSource::LaidOutOnDemand(listing->r, listing);
    ASSERT_TRUE(pages.Reach(0));
    EXPECT_TRUE(pages.Complete()) << "page 1 of how many is known only at the end";
    EXPECT_EQ(pages.At(0).ItemsNamed("PageDesc").at(0)->text, "Page 1 of 30");
    EXPECT_EQ(pages.At(29).ItemsNamed("PageDesc").at(0)->text, "Page 30 of 30");
    ExpectSamePages(pages, built);
}

// With failAt set to 5, pages 1 to 4 are laid out and row 5 throws.
TEST(PageSource, AFailedLayoutKeepsItsPagesAndRefusesTheRest)
{
    auto listing = std::make_shared<OnePagePerRow>(50);
    listing->rows.failAt = 5;
    std::weak_ptr<OnePagePerRow> held = listing;
    PageSource pages = PageSource::LaidOutOnDemand(listing->r, listing);
    listing.reset();
    ASSERT_TRUE(pages.Reach(2));
    // The layout's own exception is rethrown to the caller of Reach. The source then marks itself
    // complete and releases the report.
    EXPECT_THROW(pages.Reach(10), std::runtime_error);
    EXPECT_EQ(pages.Failure(), "The statement could not be read.");
    EXPECT_TRUE(pages.Complete());
    EXPECT_TRUE(held.expired());
    EXPECT_EQ(pages.Count(), 4u) << "rows 1 to 4 were laid out";
    EXPECT_EQ(pages.At(3).Text(), "Employee No. E0004");
    // Once layout has failed, LayOutAll and TakeDocument throw instead of handing over four pages
    // as if they were the whole report.
    EXPECT_THROW(pages.LayOutAll(), std::runtime_error) << "never printed as if it were whole";
    EXPECT_THROW(pages.TakeDocument(), std::runtime_error);
}

TEST(PageSource, ThePreviewSaysWhenTheRestOfItsPagesFailed)
{
    auto listing = std::make_shared<OnePagePerRow>(50);
    listing->rows.failAt = 5;
    // The preview opens on page 0, which is laid out before the failing row is reached.
    report::PreviewWindow w(PageSource::LaidOutOnDemand(listing->r, listing), "Default");
    listing.reset();
    EXPECT_EQ(w.CurrentPage(), 0);
    ui::ScriptedDialogs boxes;
    // Routes message boxes to the scripted dialogs for this scope, so their texts are recorded and
    // can be checked.
    ui::ScopedDialogs installed{boxes};
    // Going to the last page hits the failure: the message is shown once and the preview stays on
    // the last good page, index 3.
    w.ShowLastPage();
    EXPECT_EQ(boxes.texts(), std::vector<QString>{"The statement could not be read."});
    EXPECT_EQ(w.CurrentPage(), 3);
    EXPECT_EQ(w.LabelPage->text(), "Page 4 of 4 (the rest could not be laid out)");
    // Printing reports the same failure again and never reaches a print dialog.
    w.PrintClick();  // refused: the same reason, no print dialog
    const QString reason = "The statement could not be read.";
    EXPECT_EQ(boxes.texts(), (std::vector<QString>{reason, reason}));
}
