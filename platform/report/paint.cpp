/*
 * Paints the items of a laid-out page on a QPainter, turning millimetre rectangles into device
 * pixels at a given resolution, less an optional paper offset. RenderPage makes a white image the
 * size of the oriented paper, gives it the same resolution and calls PaintPage only when the page
 * has items. The document overload and the PNG writer both go through it. Fonts are built from
 * their FontSpec once for each thread and reused on every later page.
 */
#include "platform/report/paint.h"

#include <QPainter>
#include <QPen>

#include <cmath>
#include <memory>
#include <utility>

namespace report {

namespace {

// Fonts made once: a run of thousands of one-page PDFs paints the same
// handful of fonts on every page. One cache a thread, so that pages may be
// painted to PDF off the user-interface thread.
const QFont& CachedFont(const FontSpec& spec)
{
    // A plain list searched in order is enough for the few fonts a report uses. Each QFont is held
    // by a unique_ptr, so the references handed out stay valid as the vector grows.
    thread_local std::vector<std::pair<FontSpec, std::unique_ptr<QFont>>> cache;
    for (auto& [known, font] : cache)
        if (known == spec) return *font;
    cache.emplace_back(spec, std::make_unique<QFont>(spec.ToQFont()));
    return *cache.back().second;
}

}  // namespace

void PaintPage(QPainter& painter, const Page& page, double dpi, QPointF offsetMm)
{
    // Device pixels per millimetre: at 96 dpi k is about 3.78, so a 10 mm box is about 37.8 px.
    const double k = dpi / 25.4;
    auto toDevice = [&](const QRectF& r) {
        // The offset is taken off in millimetres before scaling, so the paper's corner lands at
        // the device origin less the offset.
        return QRectF((r.left() - offsetMm.x()) * k, (r.top() - offsetMm.y()) * k, r.width() * k, r.height() * k);
    };
    painter.save();
    // The font last set, so setFont runs only when a text's font differs from the text before it;
    // it points into the page, which outlives the loop.
    const FontSpec* current = nullptr;
    for (const PageItem& it : page.items) {
        const QRectF r = toDevice(it.rect);
        QPen pen{QColor::fromRgba(it.color)};
        // At least one device pixel: a 0.2 mm pen at 96 dpi is about 0.76 px and is drawn 1 px
        // wide.
        pen.setWidthF(std::max(1.0, it.penWidth * k));
        switch (it.kind) {
        case PageItem::Kind::Text: {
            painter.setPen(QColor::fromRgba(it.color));
            if (!current || !(*current == it.font)) {
                painter.setFont(CachedFont(it.font));
                current = &it.font;
            }
            const int h = it.align == Align::Right    ? Qt::AlignRight
                          : it.align == Align::Center ? Qt::AlignHCenter
                                                      : Qt::AlignLeft;
            // Texts are laid out one line to an item; the rectangle only
            // places them, it never clips or wraps them again.
            painter.drawText(r, h | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip, it.text);
            break;
        }
        case PageItem::Kind::Line:
            painter.setPen(pen);
            // A line runs corner to corner of its rectangle, as PageItem defines it.
            painter.drawLine(r.topLeft(), r.bottomRight());
            break;
        case PageItem::Kind::Rect:
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(r);
            break;
        case PageItem::Kind::Fill:
            // No pen, so the filled box covers exactly its rectangle with no frame around it.
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor::fromRgba(it.color));
            painter.drawRect(r);
            break;
        case PageItem::Kind::CheckBox:
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(r);
            if (it.checked) {
                if (it.mark == CheckMark::Cross) {
                    painter.drawLine(r.topLeft(), r.bottomRight());
                    painter.drawLine(r.topRight(), r.bottomLeft());
                } else {
                    // A tick: down from the left middle, then up to the top right.
                    QPen tick = pen;
                    // The tick is one and a half times the frame pen, again never under one pixel.
                    tick.setWidthF(std::max(1.0, 1.5 * it.penWidth * k));
                    painter.setPen(tick);
                    // The three points of the tick are fractions of the box, so the mark scales
                    // with any box size.
                    const QPointF a(r.left() + 0.2 * r.width(), r.top() + 0.55 * r.height());
                    const QPointF b(r.left() + 0.42 * r.width(), r.top() + 0.8 * r.height());
                    const QPointF c(r.left() + 0.82 * r.width(), r.top() + 0.2 * r.height());
                    painter.drawLine(a, b);
                    painter.drawLine(b, c);
                }
            }
            break;
        }
    }
    painter.restore();
}

QImage RenderPage(const Document& doc, size_t pageIndex, double dpi)
{
    // An index past the last page gives a blank sheet of the document's paper instead of failing.
    static const Page blank;
    return RenderPage(pageIndex < doc.pages.size() ? doc.pages[pageIndex] : blank, doc.setup, dpi);
}

QImage RenderPage(const Page& page, const PageSetup& setup, double dpi)
{
    const QSizeF mm = setup.PaperMm();
    const double k = dpi / 25.4;
    // The image is the paper at the resolution, rounded: A4 portrait at 96 dpi is 210 × 3.78 ≈ 794
    // px wide.
    QImage img(static_cast<int>(std::lround(mm.width() * k)), static_cast<int>(std::lround(mm.height() * k)),
               QImage::Format_RGB32);
    // Dots per metre, so that the image reports the requested dpi: 96 / 0.0254 ≈ 3780.
    const int dpm = static_cast<int>(std::lround(dpi / 0.0254));
    img.setDotsPerMeterX(dpm);
    img.setDotsPerMeterY(dpm);
    img.fill(Qt::white);
    // An empty page stays plain white and no painter is opened.
    if (!page.items.empty()) {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        PaintPage(p, page, dpi);
    }
    return img;
}

bool RenderPageToPng(const Document& doc, size_t pageIndex, const QString& path, double dpi)
{
    return RenderPage(doc, pageIndex, dpi).save(path, "PNG");
}

}  // namespace report
