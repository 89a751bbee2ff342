/*
 * Reads an .xlsx package back into a Workbook so that tests can check what was written. It opens
 * the zip with libzip, loads the workbook, shared-strings and styles parts, and walks each sheet's
 * XML into rows of cells that carry a value, a type, a font and a number format. ReadStyles turns
 * the fonts and cellXfs lists into one Style per style index, and each cell's "s" attribute picks
 * one of them. A missing package, workbook part or sheet part is reported in the Workbook's error
 * text.
 */
#include "tests/support/xlsx_reader.h"

#include <zip.h>

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

namespace xlsx_test {

namespace {

// The buffer is sized from the entry's stat and the entry is read whole. A missing entry, a failed
// open or a short read returns false.
bool ReadPart(zip_t* z, const char* name, QByteArray& out)
{
    zip_stat_t st;
    if (zip_stat(z, name, 0, &st) != 0) return false;
    zip_file_t* f = zip_fopen(z, name, 0);
    if (!f) return false;
    out.resize(static_cast<qsizetype>(st.size));
    const zip_int64_t n = zip_fread(f, out.data(), st.size);
    zip_fclose(f);
    return n == static_cast<zip_int64_t>(st.size);
}

// A missing attribute gives an empty string.
std::string Attr(const QXmlStreamReader& x, const char* name)
{
    return x.attributes().value(QString::fromLatin1(name)).toString().toStdString();
}

// "AB12" -> column 27, row 11 (both from 0).
void CellRef(const std::string& ref, int& row, int& col)
{
    col = 0;
    size_t i = 0;
    // The letters are read in base 26 with A as 1, so "AB" is 1*26+2 = 28, which becomes 27
    // counting from 0.
    for (; i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z'; ++i) col = col * 26 + (ref[i] - 'A' + 1);
    col -= 1;
    // stoi reads the row digits that follow the letters.
    row = std::stoi(ref.substr(i)) - 1;
}

// The font and number format that one cellXfs entry resolves to.
struct Style {
    std::string font;
    double size = 0;
    bool bold = false;
    std::string format = "General";
};

std::vector<Style> ReadStyles(const QByteArray& xml)
{
    struct Font {
        std::string name;
        double size = 0;
        bool bold = false;
    };
    std::vector<Font> fonts;
    // These are the built-in formats the reader knows by id. A numFmt element in the part adds to
    // them or replaces one.
    std::map<int, std::string> formats{{0, "General"}, {2, "0.00"}, {4, "#,##0.00"}, {14, "m/d/yyyy"}};
    std::vector<Style> styles;
    QXmlStreamReader x(xml);
    // inFonts and inXfs stop font and xf elements in other lists from being read. Each b, sz and
    // name applies to the most recent font.
    bool inFonts = false, inXfs = false;
    while (!x.atEnd()) {
        x.readNext();
        const QString n = x.name().toString();
        if (x.isStartElement()) {
            if (n == "fonts") inFonts = true;
            else if (n == "cellXfs") inXfs = true;
            else if (n == "numFmt") formats[std::stoi(Attr(x, "numFmtId"))] = Attr(x, "formatCode");
            else if (inFonts && n == "font") fonts.emplace_back();
            else if (inFonts && n == "b") fonts.back().bold = true;
            else if (inFonts && n == "sz") fonts.back().size = std::stod(Attr(x, "val"));
            else if (inFonts && n == "name") fonts.back().name = Attr(x, "val");
            else if (inXfs && n == "xf") {
                Style s;
                const int fontId = std::stoi(Attr(x, "fontId"));
                // A fontId outside the list leaves the style with no font name, size 0 and not
                // bold.
                if (fontId >= 0 && fontId < static_cast<int>(fonts.size())) {
                    s.font = fonts[fontId].name;
                    s.size = fonts[fontId].size;
                    s.bold = fonts[fontId].bold;
                }
                const std::string f = Attr(x, "numFmtId");
                // A missing numFmtId means id 0, "General". An id with no known format gives an
                // empty string, because operator[] inserts one.
                s.format = formats[f.empty() ? 0 : std::stoi(f)];
                // styles is indexed in cellXfs order, which is what a cell's s attribute counts
                // in.
                styles.push_back(s);
            }
        } else if (x.isEndElement()) {
            if (n == "fonts") inFonts = false;
            else if (n == "cellXfs") inXfs = false;
        }
    }
    return styles;
}

}  // namespace

const Cell& Sheet::At(size_t r, size_t c) const
{
    // A position past a short row or past the last row reads as a default Cell, so a test can ask
    // for any position.
    static const Cell empty;
    if (r >= rows.size() || c >= rows[r].size()) return empty;
    return rows[r][c];
}

Workbook ReadXlsx(const std::string& path)
{
    Workbook book;
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
    if (!z) {
        // libzip's error code is kept in the message.
        book.error = "not a zip package (libzip error " + std::to_string(err) + ")";
        return book;
    }
    QByteArray workbook, shared, stylesXml;
    if (!ReadPart(z, "xl/workbook.xml", workbook)) {
        zip_close(z);
        book.error = "no xl/workbook.xml";
        return book;
    }
    // Shared strings and styles are optional. A missing part leaves its buffer empty, which gives
    // no strings or no styles.
    ReadPart(z, "xl/sharedStrings.xml", shared);
    ReadPart(z, "xl/styles.xml", stylesXml);
    const std::vector<Style> styles = ReadStyles(stylesXml);

    std::vector<std::string> strings;
    {
        QXmlStreamReader x(shared);
        bool inSi = false;
        while (!x.atEnd()) {
            x.readNext();
            // A shared string may be split into several runs, each with its own t, and these are
            // joined in order.
            if (x.isStartElement() && x.name() == QLatin1String("si")) {
                inSi = true;
                strings.emplace_back();
            } else if (x.isEndElement() && x.name() == QLatin1String("si")) {
                inSi = false;
            } else if (inSi && x.isStartElement() && x.name() == QLatin1String("t")) {
                strings.back() += x.readElementText().toStdString();
            }
        }
    }

    // Sheets in workbook order; libxlsxwriter names their parts sheet1.xml, sheet2.xml, ...
    {
        QXmlStreamReader x(workbook);
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("sheet")) book.sheets.push_back({Attr(x, "name"), {}, {}});
        }
    }
    for (size_t i = 0; i < book.sheets.size(); ++i) {
        Sheet& sheet = book.sheets[i];
        QByteArray xml;
        const std::string part = "xl/worksheets/sheet" + std::to_string(i + 1) + ".xml";
        // A missing sheet part stops the reading, and the sheets before it keep their cells.
        if (!ReadPart(z, part.c_str(), xml)) {
            book.error = "no " + part;
            break;
        }
        QXmlStreamReader x(xml);
        Cell cell;
        int r = 0, c = 0;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("col")) {
                const int from = std::stoi(Attr(x, "min")), to = std::stoi(Attr(x, "max"));
                // Each column from min to max gets the width, stored at index k-1 so that columns
                // count from 0.
                for (int k = from; k <= to; ++k) sheet.columnWidths[k - 1] = std::stod(Attr(x, "width"));
            } else if (x.isStartElement() && x.name() == QLatin1String("c")) {
                CellRef(Attr(x, "r"), r, c);
                cell = Cell{};
                const std::string t = Attr(x, "t");
                // Shared, inline and formula strings all read as type 's', booleans as 'b', and
                // anything else as a number 'n'.
                cell.type = t == "s" || t == "inlineStr" || t == "str" ? 's' : t == "b" ? 'b' : 'n';
                const std::string s = Attr(x, "s");
                // A missing s means style 0, and with no styles part every cell takes Style's
                // defaults.
                const Style& st = styles.empty() ? Style{} : styles.at(s.empty() ? 0 : std::stoi(s));
                cell.font = st.font;
                cell.fontSize = st.size;
                cell.bold = st.bold;
                cell.numberFormat = st.format;
                const bool shared = t == "s";
                // The cell is read to its end tag. The last v or t inside gives the value, with a
                // shared-string index looked up in strings.
                while (!(x.isEndElement() && x.name() == QLatin1String("c")) && !x.atEnd()) {
                    x.readNext();
                    if (x.isStartElement() && (x.name() == QLatin1String("v") || x.name() == QLatin1String("t"))) {
                        const std::string v = x.readElementText().toStdString();
                        cell.value = shared ? strings.at(std::stoul(v)) : v;
                    }
                }
                // Rows and cells grow as needed to reach this cell, and cells that are never
                // written stay at their defaults.
                if (sheet.rows.size() <= static_cast<size_t>(r)) sheet.rows.resize(r + 1);
                if (sheet.rows[r].size() <= static_cast<size_t>(c)) sheet.rows[r].resize(c + 1);
                sheet.rows[r][c] = cell;
            }
        }
    }
    zip_close(z);
    return book;
}

}  // namespace xlsx_test
