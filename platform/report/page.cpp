#include "platform/report/page.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace report {

namespace {

// Metrics are taken at the resolution the PDF device paints at, without
// hinting, so that a line measured here is the line painted there.
constexpr double kMeasureDpi = 1200.0;
constexpr double kPxPerMm = kMeasureDpi / 25.4;

const QImage& MeasureDevice()
{
    static const QImage image = [] {
        QImage img(1, 1, QImage::Format_RGB32);
        const int dpm = static_cast<int>(std::lround(kMeasureDpi / 0.0254));
        img.setDotsPerMeterX(dpm);
        img.setDotsPerMeterY(dpm);
        return img;
    }();
    return image;
}

// Metrics of the fonts a report uses, made once: a long report measures
// thousands of texts in a handful of fonts. Reports are laid out on the
// user-interface thread only.
const QFontMetricsF& Metrics(const FontSpec& font)
{
    static std::vector<std::pair<FontSpec, std::unique_ptr<QFontMetricsF>>> cache;
    for (auto& [known, fm] : cache)
        if (known == font) return *fm;
    cache.emplace_back(font, std::make_unique<QFontMetricsF>(font.ToQFont(), &MeasureDevice()));
    return *cache.back().second;
}

}  // namespace

QFont FontSpec::ToQFont() const
{
    QFont f(family);
    f.setPointSizeF(size);
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    f.setStrikeOut(strikeOut);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(false);
    return f;
}

double TextWidthMm(const FontSpec& font, const QString& text)
{
    return Metrics(font).horizontalAdvance(text) / kPxPerMm;
}

double LineHeightMm(const FontSpec& font)
{
    return Metrics(font).lineSpacing() / kPxPerMm;
}

std::vector<QString> WrapText(const FontSpec& font, const QString& text, double widthMm)
{
    const QFontMetricsF& fm = Metrics(font);
    const double width = widthMm * kPxPerMm;
    auto fits = [&](const QString& s) { return fm.horizontalAdvance(s) <= width; };

    std::vector<QString> lines;
    for (const QString& paragraph : text.split('\n')) {
        QString para = paragraph;
        if (para.endsWith('\r')) para.chop(1);
        if (para.isEmpty() || fits(para)) {
            lines.push_back(para);
            continue;
        }
        int pos = 0;
        const int n = static_cast<int>(para.size());
        while (pos < n) {
            // The longest piece from pos that fits (at least one character).
            int lo = 1, hi = n - pos;
            while (lo < hi) {
                const int mid = (lo + hi + 1) / 2;
                if (fits(para.mid(pos, mid))) lo = mid;
                else hi = mid - 1;
            }
            int take = lo;
            if (pos + take < n) {
                // Break after the last blank of the piece, when there is one.
                const int blank = static_cast<int>(para.lastIndexOf(' ', pos + take));
                if (blank >= pos && blank < pos + take + 1 && blank > pos) take = blank - pos + 1;
            }
            QString line = para.mid(pos, take);
            while (line.endsWith(' ') && line.size() > 1) line.chop(1);
            lines.push_back(line);
            pos += take;
            // The blanks a break falls on start no line.
            while (pos < n && para.at(pos) == ' ') ++pos;
        }
    }
    return lines;
}

QString Page::Text() const
{
    std::vector<const PageItem*> texts;
    for (const PageItem& it : items)
        if (it.kind == PageItem::Kind::Text && !it.text.isEmpty()) texts.push_back(&it);
    std::stable_sort(texts.begin(), texts.end(), [](const PageItem* a, const PageItem* b) {
        if (std::abs(a->rect.top() - b->rect.top()) > 0.5) return a->rect.top() < b->rect.top();
        return a->rect.left() < b->rect.left();
    });
    QString out;
    double lineTop = -1e9;
    bool first = true;
    for (const PageItem* it : texts) {
        if (first) {
            lineTop = it->rect.top();
        } else if (std::abs(it->rect.top() - lineTop) > 0.5) {
            out += '\n';
            lineTop = it->rect.top();
        } else {
            out += ' ';
        }
        out += it->text;
        first = false;
    }
    return out;
}

std::vector<const PageItem*> Page::ItemsNamed(const QString& name) const
{
    std::vector<const PageItem*> found;
    for (const PageItem& it : items)
        if (it.name == name) found.push_back(&it);
    return found;
}

QPageSize::PageSizeId PageSetup::PaperByName(const QString& name)
{
    const QString n = name.trimmed().toLower();
    // "Letter 8 1/2 x 11 in" is the printer helpers' name when a paper cannot be read.
    if (n == "letter" || n == "8 1/2x11" || n == "8 1/2 x 11" || n == "letter 8 1/2 x 11 in") return QPageSize::Letter;
    if (n == "legal" || n == "8 1/2x14" || n == "8 1/2 x 14") return QPageSize::Legal;
    if (n == "a3") return QPageSize::A3;
    if (n == "a5") return QPageSize::A5;
    return QPageSize::A4;
}

QSizeF PageSetup::PaperMm() const
{
    QSizeF s = QPageSize(paper).size(QPageSize::Millimeter);
    return landscape ? s.transposed() : s;
}

QRectF PageSetup::PrintableMm() const
{
    const QSizeF s = PaperMm();
    return QRectF(margins.left(), margins.top(), s.width() - margins.left() - margins.right(),
                  s.height() - margins.top() - margins.bottom());
}

QString Document::Text() const
{
    QString out;
    for (size_t i = 0; i < pages.size(); ++i) {
        if (i) out += '\f';
        out += pages[i].Text();
    }
    return out;
}

}  // namespace report
