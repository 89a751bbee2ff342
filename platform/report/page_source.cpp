#include "platform/report/page_source.h"

#include <QHash>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include <cstring>
#include <limits>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "platform/report/paint.h"
#include "platform/ui/modal.h"

namespace report {

namespace {

// Every field of an item but its text, compared exactly: the stored item must
// paint as the laid-out one did.
bool SameShape(const PageItem& a, const PageItem& b)
{
    return a.kind == b.kind && a.rect.x() == b.rect.x() && a.rect.y() == b.rect.y() &&
           a.rect.width() == b.rect.width() && a.rect.height() == b.rect.height() && a.font == b.font &&
           a.align == b.align && a.penWidth == b.penWidth && a.color == b.color && a.checked == b.checked &&
           a.mark == b.mark && a.name == b.name;
}

struct ShapeHash {
    size_t operator()(const PageItem& i) const
    {
        return qHashMulti(0, static_cast<int>(i.kind), i.rect.x(), i.rect.y(), i.rect.width(), i.rect.height(),
                          i.name, i.font.family, i.font.size, i.font.bold, i.font.strikeOut, i.color, i.checked);
    }
};

struct ShapeEqual {
    bool operator()(const PageItem& a, const PageItem& b) const { return SameShape(a, b); }
};

struct TextHash {
    size_t operator()(const QString& s) const { return qHash(s); }
};

constexpr uint32_t kOwnText = 0x80000000u;  // a text of the page's own, else one of the shared ones

}  // namespace

// Items less their texts, and the texts that recur at their place, are kept
// once; a page is a list of (shape, text) numbers and the blob of its own texts.
class PageSource::Store : public PageSink {
public:
    QString name;
    PageSetup setup;

    size_t Size() const { return pages_.size(); }
    size_t FirstWaiting() const { return firstWaiting_; }

    void AddPage(Page&& page, bool waitsForCount) override
    {
        if (waitsForCount && firstWaiting_ == kNone) firstWaiting_ = pages_.size();
        Stored& out = pages_.emplace_back();
        const size_t n = page.items.size();
        out.refs.resize(2 * n);
        std::vector<uint32_t> ownEnds;
        for (size_t i = 0; i < n; ++i) {
            PageItem& item = page.items[i];
            QString text = std::move(item.text);
            item.text = QString();
            out.refs[2 * i] = ShapeOf(item, i);
            out.refs[2 * i + 1] = TextOf(text, i, out, ownEnds);
            if (i < lastTexts_.size()) lastTexts_[i] = std::move(text);
            else lastTexts_.push_back(std::move(text));
        }
        lastShapes_.assign(out.refs.begin(), out.refs.end());
        out.ownEnds = std::move(ownEnds);
        out.own.squeeze();
        out.ownEnds.shrink_to_fit();
    }

    void SetText(size_t page, size_t item, const QString& text) override
    {
        pages_[page].refs[2 * item + 1] = Shared(text);
    }

    Page At(size_t index) const
    {
        const Stored& s = pages_[index];
        Page page;
        const size_t n = s.refs.size() / 2;
        page.items.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            PageItem& item = page.items.emplace_back(shapes_[s.refs[2 * i]]);
            const uint32_t t = s.refs[2 * i + 1];
            if (t & kOwnText) {
                const uint32_t k = t & ~kOwnText;
                const uint32_t from = k ? s.ownEnds[k - 1] : 0;
                item.text = s.own.mid(from, s.ownEnds[k] - from);
            } else {
                item.text = texts_[t];
            }
        }
        return page;
    }

    // Once every page is in, nothing more is looked up.
    void Seal()
    {
        shapeIndex_ = {};
        textIndex_ = {};
        lastShapes_ = {};
        lastTexts_ = {};
    }

private:
    static constexpr size_t kNone = std::numeric_limits<size_t>::max();

    struct Stored {
        std::vector<uint32_t> refs;     // per item: its shape, then its text
        QString own;                    // the page's own texts, one after another
        std::vector<uint32_t> ownEnds;  // where each of them ends in `own`
    };

    uint32_t ShapeOf(const PageItem& item, size_t position)
    {
        // Most items are the item at the same place on the page before.
        if (2 * position < lastShapes_.size()) {
            const uint32_t before = lastShapes_[2 * position];
            if (SameShape(shapes_[before], item)) return before;
        }
        auto [it, added] = shapeIndex_.try_emplace(item, static_cast<uint32_t>(shapes_.size()));
        if (added) shapes_.push_back(item);
        return it->second;
    }

    // A text is shared once it is seen at the same place on two pages running
    // (captions, and values that repeat); other texts stay with their page.
    uint32_t TextOf(const QString& text, size_t position, Stored& page, std::vector<uint32_t>& ownEnds)
    {
        if (text.isEmpty()) return 0;  // the first shared text is the empty one
        auto known = textIndex_.find(text);
        if (known != textIndex_.end()) return known->second;
        if (position < lastTexts_.size() && lastTexts_[position] == text) return Shared(text);
        page.own += text;
        ownEnds.push_back(static_cast<uint32_t>(page.own.size()));
        return kOwnText | static_cast<uint32_t>(ownEnds.size() - 1);
    }

    uint32_t Shared(const QString& text)
    {
        auto [it, added] = textIndex_.try_emplace(text, static_cast<uint32_t>(texts_.size()));
        if (added) texts_.push_back(text);
        return it->second;
    }

    std::vector<Stored> pages_;
    std::vector<PageItem> shapes_;
    std::vector<QString> texts_{QString()};
    std::unordered_map<PageItem, uint32_t, ShapeHash, ShapeEqual> shapeIndex_;
    std::unordered_map<QString, uint32_t, TextHash> textIndex_{{QString(), 0}};
    std::vector<uint32_t> lastShapes_;
    std::vector<QString> lastTexts_;
    size_t firstWaiting_ = kNone;
};

// A report still being laid out. The layout goes before what it reads, so
// that it is destroyed first.
struct PageSource::Pending {
    std::shared_ptr<void> keep;
    Layout layout;
};

PageSource::PageSource() : store_(std::make_unique<Store>()) {}

PageSource::PageSource(Document doc) : store_(std::make_unique<Store>())
{
    store_->name = std::move(doc.name);
    store_->setup = doc.setup;
    for (Page& page : doc.pages) {
        store_->AddPage(std::move(page), false);
        page = Page();
    }
    store_->Seal();
}

PageSource PageSource::LaidOutOnDemand(Report& report, std::shared_ptr<void> keep)
{
    PageSource out;
    out.store_->name = report.DocumentName;
    out.store_->setup = report.Page;
    out.pending_ = std::make_unique<Pending>();
    out.pending_->keep = std::move(keep);
    out.pending_->layout = report.LayOut(*out.store_);
    return out;
}

PageSource::PageSource(PageSource&&) noexcept = default;
PageSource& PageSource::operator=(PageSource&&) noexcept = default;

PageSource::~PageSource()
{
    // The layout before the report it lays out, then what it reads.
    if (pending_) pending_->layout = Layout();
}

const QString& PageSource::Name() const { return store_->name; }
const PageSetup& PageSource::Setup() const { return store_->setup; }

size_t PageSource::Count() const
{
    if (Complete()) return store_->Size();
    return std::min(store_->Size(), store_->FirstWaiting());
}

bool PageSource::Complete() const { return !pending_; }

const std::string& PageSource::Failure() const { return failure_; }

bool PageSource::Step()
{
    bool more = false;
    try {
        more = pending_->layout.Next();
    } catch (const std::exception& e) {
        failure_ = e.what();
        End();
        throw;
    } catch (...) {
        failure_ = "The report could not be laid out.";
        End();
        throw;
    }
    if (!more) End();
    return more;
}

void PageSource::End()
{
    if (!pending_) return;
    pending_->layout = Layout();
    pending_.reset();
    store_->Seal();
}

bool PageSource::LayOutFor(std::chrono::milliseconds budget)
{
    const auto until = std::chrono::steady_clock::now() + budget;
    while (pending_ && Step())
        if (std::chrono::steady_clock::now() >= until) break;
    return pending_ != nullptr;
}

bool PageSource::Reach(size_t index)
{
    while (pending_ && index >= Count()) Step();
    return index < Count();
}

void PageSource::LayOutAll()
{
    while (pending_) Step();
    if (!failure_.empty()) throw std::runtime_error(failure_);
}

Page PageSource::At(size_t index) const { return store_->At(index); }

Document PageSource::TakeDocument()
{
    LayOutAll();
    Document doc;
    doc.name = store_->name;
    doc.setup = store_->setup;
    doc.pages.reserve(store_->Size());
    for (size_t i = 0; i < store_->Size(); ++i) doc.pages.push_back(store_->At(i));
    store_ = std::make_unique<Store>();
    return doc;
}

bool PrintOnPrinter(PageSource& pages, const QString& printerName, bool showDialog, QWidget* parent)
{
    pages.LayOutAll();
    QPrinter printer(QPrinter::HighResolution);
    SetUpPrinter(printer, pages.Name(), pages.Setup(), printerName);
    if (showDialog) {
        QPrintDialog dialog(&printer, parent);
        dialog.setMinMax(1, static_cast<int>(pages.Count()));
        if (ui::ShowModal(dialog) != QDialog::Accepted) return false;
    }
    PrintDocument(pages, printer);
    return true;
}

void PrintDocument(PageSource& pages, QPrinter& printer)
{
    pages.LayOutAll();
    PrintPages(printer, pages.Count(), [&](size_t i) { return pages.At(i); });
}

}  // namespace report
