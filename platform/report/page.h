// What a report is once laid out: a list of pages, each a list of items at
// fixed positions. The same pages are painted on a PDF writer, a printer or
// the preview window, and tests read them back as text.
//
// Positions and sizes are millimetres from the top-left corner of the paper.
#pragma once

#include <QColor>
#include <QMarginsF>
#include <QPageSize>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <vector>

class QFont;

namespace report {

enum class Align { Left, Center, Right };

struct FontSpec {
    QString family = "Arial";
    double size = 8;  // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;  // a choice that does not apply, crossed through

    QFont ToQFont() const;
    bool operator==(const FontSpec&) const = default;
};

// The grey of shaded boxes and bars on the forms.
inline constexpr QRgb kGrey = 0xffc0c0c0;
inline constexpr QRgb kBlack = 0xff000000;
inline constexpr QRgb kWhite = 0xffffffff;

enum class CheckMark { Tick, Cross };

struct PageItem {
    enum class Kind { Text, Line, Rect, Fill, CheckBox };
    Kind kind = Kind::Text;
    QRectF rect;  // a line runs from the top-left to the bottom-right corner
    QString text;
    FontSpec font;
    Align align = Align::Left;
    double penWidth = 0.2;  // mm
    QRgb color = kBlack;    // text, line and frame colour; the colour of a filled box
    bool checked = false;   // check boxes
    CheckMark mark = CheckMark::Tick;
    QString name;           // the element that made it, for tests and look-ups
};

struct Page {
    std::vector<PageItem> items;

    // The page's texts in reading order (top to bottom, then left to right),
    // items of one line separated by a blank, lines by "\n".
    QString Text() const;
    // The text items an element made on this page, in order.
    std::vector<const PageItem*> ItemsNamed(const QString& name) const;
};

struct PageSetup {
    QPageSize::PageSizeId paper = QPageSize::A4;
    bool landscape = false;
    QMarginsF margins{6.35, 6.35, 6.35, 6.35};  // left, top, right, bottom

    // The paper named as the report designer names it: "A4", "Letter", "8 1/2x11", "Legal".
    // An unknown name keeps A4.
    static QPageSize::PageSizeId PaperByName(const QString& name);
    QSizeF PaperMm() const;      // oriented
    QRectF PrintableMm() const;  // the paper less the margins
};

struct Document {
    QString name;  // the document name a printer queue or PDF shows
    PageSetup setup;
    std::vector<Page> pages;

    QString Text() const;  // every page's text, pages separated by "\f"
};

// Width of a text in the font, in millimetres, as it is painted.
double TextWidthMm(const FontSpec& font, const QString& text);
// Height of one line of the font, in millimetres.
double LineHeightMm(const FontSpec& font);

// The text broken into lines no wider than the width: at blanks where it can,
// inside a word that is wider than a line by itself. Line breaks in the text
// are kept; an empty text gives one empty line.
std::vector<QString> WrapText(const FontSpec& font, const QString& text, double widthMm);

}  // namespace report
