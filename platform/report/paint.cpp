#include "platform/report/paint.h"

#include <QPainter>
#include <QPen>

#include <cmath>

namespace report {

void PaintPage(QPainter& painter, const Page& page, double dpi, QPointF offsetMm)
{
    const double k = dpi / 25.4;
    auto toDevice = [&](const QRectF& r) {
        return QRectF((r.left() - offsetMm.x()) * k, (r.top() - offsetMm.y()) * k, r.width() * k, r.height() * k);
    };
    painter.save();
    for (const PageItem& it : page.items) {
        const QRectF r = toDevice(it.rect);
        QPen pen(Qt::black);
        pen.setWidthF(std::max(1.0, it.penWidth * k));
        switch (it.kind) {
        case PageItem::Kind::Text: {
            painter.setPen(Qt::black);
            painter.setFont(it.font.ToQFont());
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
            painter.drawLine(r.topLeft(), r.bottomRight());
            break;
        case PageItem::Kind::Rect:
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(r);
            break;
        case PageItem::Kind::Fill:
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::black);
            painter.drawRect(r);
            break;
        case PageItem::Kind::CheckBox:
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(r);
            if (it.checked) {
                painter.drawLine(r.topLeft(), r.bottomRight());
                painter.drawLine(r.topRight(), r.bottomLeft());
            }
            break;
        }
    }
    painter.restore();
}

QImage RenderPage(const Document& doc, size_t pageIndex, double dpi)
{
    const QSizeF mm = doc.setup.PaperMm();
    const double k = dpi / 25.4;
    QImage img(static_cast<int>(std::lround(mm.width() * k)), static_cast<int>(std::lround(mm.height() * k)),
               QImage::Format_RGB32);
    const int dpm = static_cast<int>(std::lround(dpi / 0.0254));
    img.setDotsPerMeterX(dpm);
    img.setDotsPerMeterY(dpm);
    img.fill(Qt::white);
    if (pageIndex < doc.pages.size()) {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        PaintPage(p, doc.pages[pageIndex], dpi);
    }
    return img;
}

bool RenderPageToPng(const Document& doc, size_t pageIndex, const QString& path, double dpi)
{
    return RenderPage(doc, pageIndex, dpi).save(path, "PNG");
}

}  // namespace report
