#include "platform/report/report.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <iterator>
#include <stdexcept>

#include "platform/db/dataset.h"
#include "platform/report/paint.h"
#include "platform/report/preview.h"
#include "platform/ui/modal.h"

namespace report {

Element& Band::AddLabel(const QString& name, const QRectF& rect, const QString& text, const FontSpec& font,
                        Align align)
{
    Element e;
    e.name = name;
    e.rect = rect;
    e.text = text;
    e.font = font;
    e.align = align;
    elements.push_back(std::move(e));
    return elements.back();
}

Element& Band::AddText(const QString& name, const QRectF& rect, std::function<QString()> getText,
                       const FontSpec& font, Align align)
{
    Element& e = AddLabel(name, rect, {}, font, align);
    e.getText = std::move(getText);
    return e;
}

Element& Band::AddVariable(const QString& name, const QRectF& rect, SystemVariable variable, const FontSpec& font,
                           Align align)
{
    Element& e = AddLabel(name, rect, {}, font, align);
    e.variable = variable;
    return e;
}

Element& Band::AddLine(const QString& name, const QRectF& rect, double penWidth)
{
    Element e;
    e.kind = Element::Kind::Line;
    e.name = name;
    e.rect = rect;
    e.penWidth = penWidth;
    elements.push_back(std::move(e));
    return elements.back();
}

Element& Band::AddRect(const QString& name, const QRectF& rect, double penWidth)
{
    Element& e = AddLine(name, rect, penWidth);
    e.kind = Element::Kind::Rect;
    return e;
}

Element& Band::AddFill(const QString& name, const QRectF& rect, QRgb color)
{
    Element& e = AddLine(name, rect);
    e.kind = Element::Kind::Fill;
    e.color = color;
    return e;
}

Element& Band::AddCheckBox(const QString& name, const QRectF& rect, std::function<bool()> checked)
{
    Element& e = AddLine(name, rect);
    e.kind = Element::Kind::CheckBox;
    e.checked = std::move(checked);
    return e;
}

Element& Band::AddBar(const QString& name, const QRectF& rect, const QString& text, FontSpec font, Align align,
                      QRgb shade, QRgb textColor)
{
    Element& e = AddLabel(name, rect, text, font, align);
    e.shade = shade;
    e.color = textColor;
    return e;
}

Element* Band::Find(const QString& name)
{
    for (Element& e : elements)
        if (e.name == name) return &e;
    return nullptr;
}

void DatasetPipeline::First()
{
    ds_.First();
}

bool DatasetPipeline::Eof() const
{
    return ds_.Eof();
}

void DatasetPipeline::Next()
{
    ds_.Next();
}

Report::Report() = default;
Report::~Report() = default;

Group& Report::AddGroup(const QString& name, std::function<QString()> key)
{
    Group& g = Groups.emplace_back();
    g.name = name;
    g.key = std::move(key);
    return g;
}

Total& Report::AddTotal(std::function<core::Currency()> value, const Group* group)
{
    Total& t = totals_.emplace_back();
    t.value_ = std::move(value);
    t.group_ = group;
    return t;
}

namespace {

// The left part of a text that fits the width.
QString CutToWidth(const FontSpec& font, const QString& text, double widthMm)
{
    if (TextWidthMm(font, text) <= widthMm) return text;
    int lo = 0, hi = static_cast<int>(text.size());
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (TextWidthMm(font, text.left(mid)) <= widthMm) lo = mid;
        else hi = mid - 1;
    }
    return text.left(lo);
}

// A band's items for the current row, placed at (left, top); its height after stretching.
struct PlacedBand {
    std::vector<PageItem> items;
    // Items whose text waits for the page count, with the variable they show.
    std::vector<std::pair<size_t, SystemVariable>> pageCounts;
    double height = 0;
};

constexpr double kDoubleLineGap = 0.6;  // mm between the two rules of a double line

void PlaceText(const Element& e, const QRectF& r, const PageItem& proto, bool fixed, const QDateTime& printed,
               int pageNo, PlacedBand& out)
{
    QString text = e.getText ? e.getText() : e.text;
    bool waitsForCount = false;
    switch (e.variable) {
    case SystemVariable::None: break;
    case SystemVariable::PrintDateTime: text = printed.toString("dd/MM/yyyy HH:mm:ss"); break;
    case SystemVariable::PrintDate: text = printed.toString("dd/MM/yyyy"); break;
    case SystemVariable::PageNo: text = QString::number(pageNo); break;
    case SystemVariable::PageSetDesc:
    case SystemVariable::PageNoDesc:
        waitsForCount = true;
        text = QString::number(pageNo);  // completed once the pages are counted
        break;
    }
    std::vector<QString> lines;
    double lh = r.height();
    if (e.wordWrap) {
        lh = LineHeightMm(e.font);
        lines = WrapText(e.font, text, r.width());
        if (fixed) {
            // A box of fixed size keeps the lines that fit it, and at least one.
            const size_t fit = std::max<size_t>(1, static_cast<size_t>((r.height() + 1e-6) / lh));
            if (lines.size() > fit) lines.resize(fit);
        }
    } else {
        // A left-aligned text is cut at its width, as the designer clips it;
        // an aligned amount or a growing box is never shortened.
        lines.push_back(e.align == Align::Left && !e.autoSize ? CutToWidth(e.font, text, r.width()) : text);
    }
    const double textHeight = e.wordWrap ? lh * static_cast<double>(lines.size()) : r.height();
    if (e.shade) {
        PageItem box = proto;
        box.kind = PageItem::Kind::Fill;
        box.color = *e.shade;
        box.rect = QRectF(r.left(), r.top(), r.width(), std::max(r.height(), textHeight));
        out.items.push_back(std::move(box));
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        PageItem line = proto;
        line.text = lines[i];
        if (e.wordWrap) line.rect = QRectF(r.left(), r.top() + lh * static_cast<double>(i), r.width(), lh);
        if (waitsForCount) out.pageCounts.emplace_back(out.items.size(), e.variable);
        out.items.push_back(std::move(line));
    }
    if (e.wordWrap && !fixed) out.height = std::max(out.height, e.rect.top() + textHeight);
}

PlacedBand PlaceBand(const Band& band, double left, double top, const QDateTime& printed, int pageNo)
{
    PlacedBand out;
    out.height = band.height;
    out.items.reserve(band.elements.size());
    Element copy;
    for (const Element& design : band.elements) {
        const Element* ep = &design;
        if (design.onPrint) {
            copy = design;
            design.onPrint(copy);
            ep = &copy;
        }
        const Element& e = *ep;
        if (!e.visible) continue;
        const QRectF r = e.rect.translated(left, top);
        PageItem item;
        item.name = e.name;
        item.rect = r;
        item.font = e.font;
        item.align = e.align;
        item.penWidth = e.penWidth;
        item.color = e.color;
        switch (e.kind) {
        case Element::Kind::Text: PlaceText(e, r, item, band.fixedHeight, printed, pageNo, out); break;
        case Element::Kind::Line:
            item.kind = PageItem::Kind::Line;
            if (e.doubleLine) {
                // The second rule beside the first: below a level line, right of an upright one.
                PageItem second = item;
                const bool upright = std::abs(r.width()) < std::abs(r.height());
                second.rect.translate(upright ? kDoubleLineGap : 0, upright ? 0 : kDoubleLineGap);
                out.items.push_back(std::move(item));
                out.items.push_back(std::move(second));
            } else {
                out.items.push_back(std::move(item));
            }
            break;
        case Element::Kind::Rect:
            if (e.shade) {
                PageItem inside = item;
                inside.kind = PageItem::Kind::Fill;
                inside.color = *e.shade;
                out.items.push_back(std::move(inside));
            }
            item.kind = PageItem::Kind::Rect;
            out.items.push_back(std::move(item));
            break;
        case Element::Kind::Fill: item.kind = PageItem::Kind::Fill; out.items.push_back(std::move(item)); break;
        case Element::Kind::CheckBox:
            item.kind = PageItem::Kind::CheckBox;
            item.checked = e.checked ? e.checked() : e.isChecked;
            item.mark = e.mark;
            out.items.push_back(std::move(item));
            break;
        }
    }
    return out;
}

}  // namespace

Layout& Layout::operator=(Layout&& other) noexcept
{
    if (this != &other) {
        if (handle_) handle_.destroy();
        handle_ = std::exchange(other.handle_, {});
    }
    return *this;
}

Layout::~Layout()
{
    if (handle_) handle_.destroy();
}

bool Layout::Next()
{
    if (Ended()) return false;
    handle_.resume();
    if (handle_.done() && handle_.promise().failure)
        std::rethrow_exception(std::exchange(handle_.promise().failure, nullptr));
    return !handle_.done();
}

namespace {

class DocumentSink : public PageSink {
public:
    explicit DocumentSink(Document& doc) : doc_(doc) {}
    void AddPage(Page&& page, bool) override { doc_.pages.push_back(std::move(page)); }
    void SetText(size_t page, size_t item, const QString& text) override { doc_.pages[page].items[item].text = text; }

private:
    Document& doc_;
};

}  // namespace

Document Report::Build()
{
    Document doc;
    doc.name = DocumentName;
    doc.setup = Page;
    DocumentSink sink(doc);
    Layout layout = LayOut(sink);
    while (layout.Next()) {
    }
    return doc;
}

// The pages go to the sink as they are finished: the current page is the
// only one held here, pageCount the pages begun so far.
Layout Report::LayOut(PageSink& sink)
{
    const QDateTime printed = PrintDateTime.isValid() ? PrintDateTime : QDateTime::currentDateTime();
    const QRectF area = Page.PrintableMm();
    const double left = area.left();
    const double footerHeight = PageFooter.visible ? PageFooter.height : 0;
    const double bodyBottom = area.bottom() - footerHeight;
    const size_t groupCount = Data ? Groups.size() : 0;

    // Each row must know the outermost group that starts before it and ends
    // after it. A pipeline that steps back is asked as the rows print, one
    // row ahead; any other is read once before, for the group values of every row.
    const bool lookAhead = groupCount && Data->StepsBack();
    const auto keysHere = [&](std::vector<QString>& k) {
        k.clear();
        for (const Group& g : Groups) k.push_back(g.key ? g.key() : QString());
    };
    const auto firstDifference = [&](const std::vector<QString>& a, const std::vector<QString>& b) {
        size_t level = 0;
        while (level < groupCount && a[level] == b[level]) ++level;
        return level;
    };
    std::vector<size_t> startsAt, endsAt;  // per row: the first group level that breaks; groupCount: none
    if (groupCount && !lookAhead) {
        std::vector<std::vector<QString>> keys;
        for (Data->First(); !Data->Eof(); Data->Next()) {
            std::vector<QString>& k = keys.emplace_back();
            k.reserve(groupCount);
            keysHere(k);
        }
        const size_t n = keys.size();
        startsAt.resize(n);
        endsAt.resize(n);
        for (size_t i = 0; i < n; ++i) {
            startsAt[i] = i == 0 ? 0 : firstDifference(keys[i - 1], keys[i]);
            endsAt[i] = i + 1 == n ? 0 : firstDifference(keys[i], keys[i + 1]);
        }
    }
    std::vector<QString> keysBefore, keysNow, keysAfter;  // the rows around the current one (look-ahead)

    for (Total& t : totals_) {
        t.sum_ = {};
        t.count_ = 0;
    }

    struct Pending {
        size_t page, item;
        SystemVariable variable;
    };
    std::vector<Pending> pendingCounts;
    double y = 0;
    bool pageHasBody = false;
    int detailsOnPage = 0;
    size_t openGroups = 0;  // groups whose header has printed and whose footer has not

    report::Page current;
    size_t pageCount = 0;
    auto put = [&](PlacedBand&& placed) {
        auto& items = current.items;
        for (const auto& [i, variable] : placed.pageCounts)
            pendingCounts.push_back({pageCount - 1, items.size() + i, variable});
        // A page's first band gives it its list; later ones are moved on in one
        // step each (a long report would otherwise grow a page item by item).
        if (items.empty()) items = std::move(placed.items);
        else items.insert(items.end(), std::make_move_iterator(placed.items.begin()),
                          std::make_move_iterator(placed.items.end()));
    };
    // The current page is finished: to the sink.
    auto finishPage = [&] {
        const bool waits = !pendingCounts.empty() && pendingCounts.back().page + 1 == pageCount;
        sink.AddPage(std::exchange(current, {}), waits);
    };
    auto startPage = [&] {
        if (pageCount) finishPage();
        ++pageCount;
        y = area.top();
        pageHasBody = false;
        detailsOnPage = 0;
        const int pageNo = static_cast<int>(pageCount);
        if (PageHeader.visible) {
            PlacedBand b = PlaceBand(PageHeader, left, y, printed, pageNo);
            y += b.height;
            put(std::move(b));
        }
        // The open groups' headers that ask to be repeated; they count as
        // heading, so a row that does not fit below them still goes here.
        for (size_t g = 0; g < openGroups; ++g)
            if (Groups[g].reprintHeader && Groups[g].header.visible) {
                PlacedBand b = PlaceBand(Groups[g].header, left, y, printed, pageNo);
                y += b.height;
                put(std::move(b));
            }
    };
    // A page footer that reads the data prints as it reads at the page's last
    // band: the data has moved on to the next page's row when the page ends.
    const bool footerReadsData =
        PageFooter.visible && std::any_of(PageFooter.elements.begin(), PageFooter.elements.end(),
                                          [](const Element& e) { return e.getText || e.onPrint || e.checked; });
    std::optional<PlacedBand> footerNow;
    auto endPage = [&] {
        if (!PageFooter.visible) return;
        put(footerNow ? std::move(*footerNow)
                      : PlaceBand(PageFooter, left, bodyBottom, printed, static_cast<int>(pageCount)));
        footerNow.reset();
    };
    auto newPage = [&] {
        endPage();
        startPage();
    };
    // A band goes on the current page when it fits, else on a new one; a
    // band taller than a whole page still goes on a page of its own.
    auto place = [&](const Band& band) {
        PlacedBand b = PlaceBand(band, left, y, printed, static_cast<int>(pageCount));
        if (y + b.height > bodyBottom + 1e-6 && pageHasBody) {
            newPage();
            b = PlaceBand(band, left, y, printed, static_cast<int>(pageCount));
        }
        y += b.height;
        // A band that prints nothing (an empty title) leaves the page free.
        if (b.height > 0 || !b.items.empty()) pageHasBody = true;
        put(std::move(b));
        if (footerReadsData)
            footerNow = PlaceBand(PageFooter, left, bodyBottom, printed, static_cast<int>(pageCount));
    };
    auto bodyBand = [&](const Band& band) {
        if (!band.visible) return;
        if (band.beforePrint && !band.beforePrint()) return;
        place(band);
    };
    auto detail = [&] {
        if (!Detail.visible) return;
        if (Detail.beforePrint && !Detail.beforePrint()) return;
        for (Total& t : totals_) {
            t.sum_ += t.value_ ? t.value_() : core::Currency();
            ++t.count_;
        }
        if (Detail.printCount > 0 && detailsOnPage >= Detail.printCount) newPage();
        place(Detail);
        ++detailsOnPage;
    };
    // Group headers go to the next page with their first row when the page
    // is full or they and the row would not fit.
    auto roomForHeaders = [&](size_t from) {
        if (!pageHasBody) return;
        if (Detail.printCount > 0 && detailsOnPage >= Detail.printCount) {
            newPage();
            return;
        }
        double need = Detail.visible ? Detail.height : 0;
        for (size_t g = from; g < groupCount; ++g)
            if (Groups[g].header.visible) need += Groups[g].header.height;
        if (y + need > bodyBottom + 1e-6) newPage();
    };

    // The first page's header and the title read the first row.
    if (Data) Data->First();
    startPage();
    bodyBand(Title);
    if (Data) {
        size_t row = 0;
        for (; !Data->Eof(); Data->Next(), ++row) {
            // Rows the first pass did not see (data that grew in between) open no group.
            size_t starts = row < startsAt.size() ? startsAt[row] : groupCount;
            size_t ends = row < endsAt.size() ? endsAt[row] : groupCount;
            if (lookAhead) {
                if (row == 0) keysHere(keysNow);
                else std::swap(keysNow, keysAfter);  // read one row ahead before this row printed
                starts = row == 0 ? 0 : firstDifference(keysBefore, keysNow);
            }
            if (groupCount) {
                openGroups = starts;
                bool fitted = false;
                for (size_t g = starts; g < groupCount; ++g) {
                    for (Total& t : totals_)
                        if (t.group_ == &Groups[g]) {
                            t.sum_ = {};
                            t.count_ = 0;
                        }
                    if (Groups[g].newPage && pageHasBody) newPage();
                    if (!fitted) roomForHeaders(g);
                    fitted = true;
                    bodyBand(Groups[g].header);
                    openGroups = g + 1;
                }
            }
            detail();
            if (lookAhead) {
                // The next row's group values; the footers below read this row.
                Data->Next();
                if (Data->Eof()) {
                    ends = 0;
                } else {
                    keysHere(keysAfter);
                    ends = firstDifference(keysNow, keysAfter);
                }
                Data->Prior();
                std::swap(keysBefore, keysNow);
            }
            if (groupCount) {
                for (size_t g = groupCount; g-- > ends;) {
                    bodyBand(Groups[g].footer);
                    openGroups = g;
                }
            }
            co_yield 0;
        }
    } else {
        detail();
    }
    openGroups = 0;
    bodyBand(Summary);
    endPage();
    finishPage();

    // The page count is known only now.
    const QString total = QString::number(pageCount);
    for (const Pending& p : pendingCounts) {
        const QString ofCount = QString("%1 of %2").arg(p.page + 1).arg(total);
        sink.SetText(p.page, p.item, p.variable == SystemVariable::PageSetDesc ? "Page " + ofCount : ofCount);
    }
}

void Report::Print(QWidget* parent)
{
    last_ = Build();
    switch (DeviceType) {
    case Device::Screen: {
        // The pages go to the window and come back when it closes: a long
        // report is never held twice.
        PreviewWindow preview(std::move(last_), PrinterName, parent);
        preview.setWindowState(preview.windowState() | Qt::WindowMaximized);
        if (OnPreviewFormCreate) OnPreviewFormCreate(preview);
        ui::ShowModal(preview);
        last_ = preview.TakeDocument();
        break;
    }
    case Device::Printer: PrintOnPrinter(last_, PrinterName, ShowPrintDialog, parent); break;
    case Device::PdfFile:
        if (TextFileName.isEmpty()) throw std::runtime_error("No file name was given for the PDF file.");
        WritePdf(last_, TextFileName);
        break;
    }
}

namespace {

// Paints the document on a PDF writer; false when the writer cannot take it.
bool PaintPdf(QPdfWriter& writer, const Document& doc)
{
    constexpr int kDpi = 1200;
    writer.setResolution(kDpi);
    writer.setPageSize(QPageSize(doc.setup.paper));
    writer.setPageOrientation(doc.setup.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    writer.setTitle(doc.name);
    writer.setCreator("Velmarin year-end");
    QPainter painter;
    if (!painter.begin(&writer)) return false;
    for (size_t i = 0; i < doc.pages.size(); ++i) {
        if (i && !writer.newPage()) {
            painter.end();
            return false;
        }
        PaintPage(painter, doc.pages[i], kDpi);
    }
    return painter.end();
}

}  // namespace

void WritePdf(const Document& doc, const QString& path)
{
    bool painted;
    {
        QPdfWriter writer(path);
        painted = PaintPdf(writer, doc);
    }
    QFile f(path);
    if (!painted || !f.exists() || f.size() == 0)
        throw std::runtime_error("The PDF file cannot be written: " + path.toStdString());
}

QByteArray PdfBytes(const Document& doc)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    bool painted;
    {
        QPdfWriter writer(&buffer);
        painted = PaintPdf(writer, doc);
    }
    if (!painted || buffer.data().isEmpty()) throw std::runtime_error("The PDF cannot be made.");
    return buffer.data();
}

void SetUpPrinter(QPrinter& printer, const Document& doc, const QString& printerName)
{
    SetUpPrinter(printer, doc.name, doc.setup, printerName);
}

void SetUpPrinter(QPrinter& printer, const QString& documentName, const PageSetup& setup, const QString& printerName)
{
    const QString name = printerName.trimmed();
    if (!name.isEmpty() && name.compare("Default", Qt::CaseInsensitive) != 0) printer.setPrinterName(name);
    else if (printer.outputFormat() == QPrinter::NativeFormat)
        printer.setPrinterName(QPrinterInfo::defaultPrinterName());
    printer.setPageSize(QPageSize(setup.paper));
    printer.setPageOrientation(setup.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setDocName(documentName);
    printer.setFullPage(true);
}

bool PrintOnPrinter(const Document& doc, const QString& printerName, bool showDialog, QWidget* parent)
{
    QPrinter printer(QPrinter::HighResolution);
    SetUpPrinter(printer, doc, printerName);
    if (showDialog) {
        QPrintDialog dialog(&printer, parent);
        dialog.setMinMax(1, static_cast<int>(doc.pages.size()));
        if (ui::ShowModal(dialog) != QDialog::Accepted) return false;
    }
    PrintDocument(doc, printer);
    return true;
}

void PrintDocument(const Document& doc, QPrinter& printer)
{
    PrintPages(printer, doc.pages.size(), [&](size_t i) { return doc.pages[i]; });
}

void PrintPages(QPrinter& printer, size_t count, const std::function<Page(size_t)>& page)
{
    if (!printer.isValid()) throw std::runtime_error("No printer is available.");
    printer.setFullPage(true);
    const int pages = static_cast<int>(count);
    int from = printer.fromPage() > 0 ? printer.fromPage() : 1;
    int to = printer.toPage() > 0 ? std::min(printer.toPage(), pages) : pages;
    QPainter painter;
    if (!painter.begin(&printer)) throw std::runtime_error("The printer cannot be started.");
    for (int n = from; n <= to; ++n) {
        if (n > from && !printer.newPage()) {
            painter.end();
            throw std::runtime_error("The printer stopped.");
        }
        PaintPage(painter, page(static_cast<size_t>(n - 1)), printer.resolution());
    }
    painter.end();
}

}  // namespace report
