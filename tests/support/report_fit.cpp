/*
 * Checks a laid-out report document for text a reader would see cut off or clashing. Ink estimates
 * each text's painted rectangle from its box, alignment, measured width and one line height.
 * Faults walks each page, tests every non-blank text against the printable area and its own box,
 * then every pair of texts for overlap, all with kHair tolerance, naming each fault by 1-based
 * page, element and text.
 */
#include "tests/support/report_fit.h"

namespace report_fit {

namespace {

constexpr double kHair = 0.3;  // mm: what the eye does not see

std::string Named(const report::PageItem& it)
{
    // An empty element name shows as "(unnamed)".
    return (it.name.isEmpty() ? std::string("(unnamed)") : it.name.toStdString()) + " \"" + it.text.toStdString() + "\"";
}

}  // namespace

QRectF Ink(const report::PageItem& it)
{
    const double w = report::TextWidthMm(it.font, it.text), h = report::LineHeightMm(it.font);
    const QRectF& r = it.rect;
    // Example: right-aligned in a box whose right edge is 100 mm, a 30 mm text starts at 70 mm;
    // the width may exceed the box.
    const double x = it.align == report::Align::Right    ? r.right() - w
                     : it.align == report::Align::Center ? r.center().x() - w / 2
                                                         : r.left();
    return {x, r.top(), w, h};
}

std::vector<std::string> Faults(const report::Document& doc)
{
    std::vector<std::string> out;
    const QRectF area = doc.setup.PrintableMm();
    for (size_t p = 0; p < doc.pages.size(); ++p) {
        const std::string page = "page " + std::to_string(p + 1) + ": ";
        std::vector<const report::PageItem*> texts;
        for (const report::PageItem& it : doc.pages[p].items)
            if (it.kind == report::PageItem::Kind::Text && !it.text.trimmed().isEmpty()) texts.push_back(&it);
        for (const report::PageItem* t : texts) {
            // Blanks at either end take room but show nothing.
            report::PageItem shown = *t;
            shown.text = t->text.trimmed();
            // The page check uses the untrimmed text, since blanks shift where aligned text lands;
            // only left, right and bottom are tested.
            const QRectF ink = Ink(*t);
            if (ink.left() < area.left() - kHair || ink.right() > area.right() + kHair ||
                ink.bottom() > area.bottom() + kHair)
                out.push_back(page + Named(*t) + " runs off the page");
            // Example: a 20 mm box takes trimmed text up to 20.3 mm; 20.4 mm is reported as cut.
            if (report::TextWidthMm(t->font, shown.text) > t->rect.width() + kHair)
                out.push_back(page + Named(*t) + " is cut at its box (" +
                              std::to_string(report::TextWidthMm(t->font, shown.text)) + " mm in " +
                              std::to_string(t->rect.width()) + " mm)");
        }
        // Each unordered pair is compared once.
        for (size_t i = 0; i < texts.size(); ++i)
            for (size_t j = i + 1; j < texts.size(); ++j) {
                // What shows of each: the blanks at the ends are no ink.
                auto inked = [](const report::PageItem& it) {
                    QRectF r = Ink(it);
                    const QString& s = it.text;
                    int lead = 0, trail = 0;
                    while (lead < s.size() && s[lead] == ' ') ++lead;
                    while (trail < s.size() - lead && s[s.size() - 1 - trail] == ' ') ++trail;
                    const double blank = report::TextWidthMm(it.font, " ");
                    // Example: two leading blanks of 1.5 mm move the left edge in by 3 mm.
                    return r.adjusted(lead * blank, 0, -trail * blank, 0);
                };
                const QRectF both = inked(*texts[i]).intersected(inked(*texts[j]));
                // Texts that only touch, or lines that merely abut, stay below both limits and are
                // not reported.
                if (both.width() > kHair && both.height() > 0.5)
                    out.push_back(page + Named(*texts[i]) + " and " + Named(*texts[j]) + " overlap");
            }
    }
    return out;
}

}  // namespace report_fit
