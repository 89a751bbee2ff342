/*
 * Reads the first worksheet of a workbook file into SheetCells, a text per row and column: a zip
 * of XML parts is streamed with libzip and QXmlStreamReader, and any other file is read with
 * freexl. ReadXls and ReadFirstSheet open the file, start a separate reader program with
 * posix_spawn and pass it the file on descriptor 3. In that program ChildAnswer picks the reader
 * from the first two bytes and writes the cells, or the error, as a length-prefixed answer on its
 * standard output. The parent reads that answer under a wall-clock deadline and a size cap, reaps
 * the child and turns how it ended into a SheetError. It then decodes the answer, checking it
 * against the same bounds.
 */
#include "platform/sheet/sheet_reader.h"

#include <QString>
#include <QXmlStreamReader>

#include <zip.h>
#include <freexl.h>

#include <fcntl.h>
#include <spawn.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

// Handed to posix_spawn so that the reader program gets this process's environment.
extern char** environ;

namespace sheet {

namespace {

// What Text returns for a cell that was never stored; a static object, so the reference stays
// valid.
const std::string kEmpty;

// A plain decimal text for a number, as a person reads it in the cell.
std::string NumberText(double v)
{
    // An infinity or NaN gives an empty text, which SheetCells::Set then drops.
    if (!std::isfinite(v)) return {};
    // Whole numbers below 1e15 are printed without a fraction or exponent: 100.0 gives "100" and
    // -3.0 gives "-3".
    if (v == std::floor(v) && std::fabs(v) < 1e15) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.0f", v);
        return buf;
    }
    // Anything else keeps ten significant digits: 1.5 gives "1.5", 0.1+0.2 gives "0.3" and 1e15
    // gives "1e+15".
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}

// A number as the sheet stores it ("100", "1.5", "1.0000000000000001E-2"), made plain.
std::string StoredNumberText(const std::string& v)
{
    // Only a text with an exponent is parsed again; "100" and "1.5" come back as stored.
    if (v.find_first_of("eE") == std::string::npos) return v;
    char* end = nullptr;
    const double d = std::strtod(v.c_str(), &end);
    // A text that strtod does not consume to its end is not a number, so it is kept as it is.
    if (end == v.c_str() || *end) return v;
    return NumberText(d);
}

// A zip archive opened over bytes held in memory; its members are read whole with Read, or
// streamed with Stream.
class Archive {
public:
    explicit Archive(std::string_view bytes)
    {
        zip_error_t error;
        zip_error_init(&error);
        // With freep 0 the source does not free the bytes: they stay the caller's and must outlive
        // the Archive.
        zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
        if (!src) throw SheetError("not a workbook");
        zip_ = zip_open_from_source(src, ZIP_RDONLY, &error);
        zip_error_fini(&error);
        // The source is freed here only because no archive took it; once opened, zip_discard
        // releases both.
        if (!zip_) {
            zip_source_free(src);
            throw SheetError("not a workbook (no zip archive)");
        }
    }
    ~Archive()
    {
        if (zip_) zip_discard(zip_);
    }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    bool Has(const std::string& name) { return zip_name_locate(zip_, name.c_str(), 0) >= 0; }

    // The whole part, at most kMaxPartBytes of it.
    std::string Read(const std::string& name)
    {
        zip_file_t* f = zip_fopen(zip_, name.c_str(), 0);
        if (!f) throw SheetError("the workbook has no part " + name);
        std::string out;
        char buf[65536];
        for (;;) {
            const zip_int64_t n = zip_fread(f, buf, sizeof buf);
            if (n < 0) {
                zip_fclose(f);
                throw SheetError("the workbook part " + name + " cannot be read");
            }
            if (n == 0) break;
            // The cap is checked before each append, so a part of exactly kMaxPartBytes is still
            // accepted.
            if (out.size() + size_t(n) > kMaxPartBytes) {
                zip_fclose(f);
                throw SheetError("the workbook part " + name + " is too large");
            }
            out.append(buf, size_t(n));
        }
        zip_fclose(f);
        return out;
    }

    // A part read piece by piece into an XML reader: no more of it is held
    // than the reader has not parsed yet.
    class Stream {
    public:
        Stream(Archive& a, const std::string& name) : name_(name)
        {
            // The file handle is the Stream's own and is closed by its destructor, also when a
            // Feed throws.
            f_ = zip_fopen(a.zip_, name.c_str(), 0);
            if (!f_) throw SheetError("the workbook has no part " + name);
        }
        ~Stream() { zip_fclose(f_); }
        Stream(const Stream&) = delete;
        Stream& operator=(const Stream&) = delete;
        // Adds the next piece to the reader; false at the end of the part.
        bool Feed(QXmlStreamReader& x)
        {
            char buf[65536];
            const zip_int64_t n = zip_fread(f_, buf, sizeof buf);
            if (n < 0) throw SheetError("the workbook part " + name_ + " cannot be read");
            if (n == 0) return false;
            // The count covers the whole part, so the cap holds for the sum of all pieces, not for
            // one piece.
            total_ += size_t(n);
            if (total_ > kMaxPartBytes) throw SheetError("the workbook part " + name_ + " is too large");
            x.addData(QByteArray(buf, qsizetype(n)));
            return true;
        }
        // The next token, with more of the part added while the reader runs out.
        QXmlStreamReader::TokenType Next(QXmlStreamReader& x)
        {
            for (;;) {
                const auto t = x.readNext();
                // A reader that has run out of data reports Invalid with
                // PrematureEndOfDocumentError; only in that case is another piece fed and the read
                // tried again. An empty new reader starts the same way, so the first call feeds
                // it.
                if (t != QXmlStreamReader::Invalid || x.error() != QXmlStreamReader::PrematureEndOfDocumentError) return t;
                // Once the part is exhausted the Invalid token is returned; Over then ends the
                // loop, and hasError reports the document as cut short.
                if (!Feed(x)) return t;
            }
        }

    private:
        std::string name_;
        zip_file_t* f_ = nullptr;
        size_t total_ = 0;
    };

private:
    zip_t* zip_ = nullptr;
};

// Whether a token ends the reading of a part.
bool Over(QXmlStreamReader::TokenType t) { return t == QXmlStreamReader::EndDocument || t == QXmlStreamReader::Invalid; }

// Parses a text held whole; used for the small parts fetched with Read.
QXmlStreamReader Xml(const std::string& text) { return QXmlStreamReader(QByteArray(text.data(), qsizetype(text.size()))); }

// The part of the first sheet named in the workbook and its relations.
std::string FirstSheetPart(Archive& zip)
{
    // Used when the workbook or its relations are missing, when no sheet has a relation id, or
    // when that id has no usable target.
    const std::string fallback = "xl/worksheets/sheet1.xml";
    if (!zip.Has("xl/workbook.xml") || !zip.Has("xl/_rels/workbook.xml.rels")) return fallback;
    QString id;
    {
        const std::string text = zip.Read("xl/workbook.xml");
        QXmlStreamReader x = Xml(text);
        while (!x.atEnd() && id.isEmpty()) {
            // The loop stops at the first sheet element carrying an attribute named id in a
            // namespace (r:id); a plain id attribute is skipped.
            if (x.readNext() != QXmlStreamReader::StartElement || x.name() != QLatin1String("sheet")) continue;
            for (const QXmlStreamAttribute& a : x.attributes())
                if (a.name() == QLatin1String("id") && !a.namespaceUri().isEmpty()) id = a.value().toString();
        }
    }
    if (id.isEmpty()) return fallback;
    const std::string text = zip.Read("xl/_rels/workbook.xml.rels");
    QXmlStreamReader x = Xml(text);
    while (!x.atEnd()) {
        if (x.readNext() != QXmlStreamReader::StartElement || x.name() != QLatin1String("Relationship")) continue;
        if (x.attributes().value("Id") != id) continue;
        std::string target = x.attributes().value("Target").toString().toStdString();
        if (target.empty()) return fallback;
        // Targets are resolved by hand: "/xl/worksheets/a.xml" gives "xl/worksheets/a.xml", and
        // "worksheets/a.xml" gives "xl/worksheets/a.xml".
        if (target[0] == '/') return target.substr(1);
        return "xl/" + target;
    }
    return fallback;
}

// The shared texts in order, one per si element, so a cell's index selects its text. The text runs
// of an item are joined: <si><r><t>ab</t></r><r><t>c</t></r></si> gives "abc".
std::vector<std::string> SharedStrings(Archive& zip)
{
    std::vector<std::string> out;
    if (!zip.Has("xl/sharedStrings.xml")) return out;
    Archive::Stream in(zip, "xl/sharedStrings.xml");
    QXmlStreamReader x;
    std::string current;
    int phonetic = 0;  // the reading aids of East Asian text are no part of the value
    bool inItem = false, inText = false;
    for (auto t = in.Next(x); !Over(t); t = in.Next(x)) {
        switch (t) {
        case QXmlStreamReader::StartElement:
            if (x.name() == QLatin1String("si")) {
                inItem = true;
                current.clear();
            } else if (x.name() == QLatin1String("rPh")) {
                // A counter, not a flag, so a nested rPh does not end the skipping early.
                ++phonetic;
            } else if (inItem && !phonetic && x.name() == QLatin1String("t")) {
                inText = true;
            }
            break;
        case QXmlStreamReader::Characters:
            if (inText) current += x.text().toString().toStdString();
            break;
        case QXmlStreamReader::EndElement:
            if (x.name() == QLatin1String("si") && inItem) {
                // An item with no t is still pushed as empty, so the indices of all later items
                // stay right.
                out.push_back(current);
                inItem = false;
            } else if (x.name() == QLatin1String("rPh") && phonetic > 0) {
                --phonetic;
            } else if (x.name() == QLatin1String("t")) {
                inText = false;
            }
            break;
        default: break;
        }
    }
    // This includes a part that ended before its document did.
    if (x.hasError()) throw SheetError("the shared texts are not well-formed XML: " + x.errorString().toStdString());
    return out;
}

}  // namespace

const std::string& SheetCells::Text(int row, int column) const
{
    const auto it = rows_.find(row);
    // Missing rows, columns below 1 and columns past the stored ones all read as empty. A
    // reference to a stored text holds only until Set changes that row.
    if (it == rows_.end() || column < 1 || size_t(column) > it->second.size()) return kEmpty;
    return it->second[size_t(column) - 1];
}

void SheetCells::Set(int row, int column, std::string text)
{
    // Empty texts are never stored, so an empty cell never overwrites an earlier one.
    if (row < 1 || column < 1 || text.empty()) return;
    std::vector<std::string>& r = rows_[row];
    // A row grows to the highest column set; the columns skipped in between stay empty strings.
    if (r.size() < size_t(column)) r.resize(size_t(column));
    r[size_t(column) - 1] = std::move(text);
}

// Uppercase letters, then digits. "AB12" gives column 1*26+2 = 28 and row 12. On failure row and
// column are left untouched.
bool ParseCellRef(std::string_view ref, int& row, int& column)
{
    size_t i = 0;
    long col = 0, r = 0;
    while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z') {
        col = col * 26 + (ref[i] - 'A' + 1);
        // 16384 is the last column; checking at each letter keeps col small, so it cannot
        // overflow.
        if (col > 16384) return false;
        ++i;
    }
    // At least one letter is needed, followed by at least one digit: "A" and "12" are both
    // refused.
    if (i == 0 || i == ref.size()) return false;
    for (; i < ref.size(); ++i) {
        if (ref[i] < '0' || ref[i] > '9') return false;
        r = r * 10 + (ref[i] - '0');
        if (r > kMaxRows) return false;
    }
    // "A0" is refused, since rows start at 1.
    if (r < 1) return false;
    row = int(r);
    column = int(col);
    return true;
}

SheetCells ReadXlsx(std::string_view bytes, int maxColumns) { return ReadXlsx(bytes, Bounds{maxColumns, 0}); }

SheetCells ReadXlsx(std::string_view bytes, Bounds bounds)
{
    // The shared texts are read in full before the worksheet is streamed, since cells name them
    // only by index.
    Archive zip(bytes);
    const std::string part = FirstSheetPart(zip);
    if (!zip.Has(part)) throw SheetError("the workbook has no worksheet");
    const std::vector<std::string> shared = SharedStrings(zip);
    Archive::Stream in(zip, part);

    SheetCells cells;
    QXmlStreamReader x;
    int rowNo = 0, colNo = 0;
    // With a bound, the last row from untilEmptyAFrom on whose column A is
    // not empty; the row after it is read next or reading stops.
    int filledA = bounds.untilEmptyAFrom - 1;
    for (auto t = in.Next(x); !Over(t); t = in.Next(x)) {
        if (t != QXmlStreamReader::StartElement) continue;
        if (x.name() == QLatin1String("row")) {
            bool ok = false;
            const int r = x.attributes().value("r").toInt(&ok);
            // A row without a valid r is taken to follow the previous one.
            rowNo = ok && r >= 1 && r <= kMaxRows ? r : rowNo + 1;
            colNo = 0;
            continue;
        }
        if (x.name() != QLatin1String("c")) continue;
        // A cell without its own reference lies in the current row, one column past the cell
        // before it.
        int r = rowNo, c = colNo + 1;
        const QString ref = x.attributes().value("r").toString();
        if (!ref.isEmpty() && !ParseCellRef(ref.toStdString(), r, c)) throw SheetError("a cell reference is not valid");
        // A cell found before any row, with no reference of its own, has row 0 and is refused
        // here.
        if (r < 1 || r > kMaxRows) throw SheetError("a cell lies beyond the last row");
        colNo = c;
        const QString type = x.attributes().value("t").toString();
        std::string value, inlineText;
        bool hasValue = false;
        // The cell's children: <v>, <is><t>, <f>; their texts may come in pieces.
        enum { None, V, T } in_ = None;
        for (auto ct = in.Next(x); !Over(ct); ct = in.Next(x)) {
            if (ct == QXmlStreamReader::EndElement) {
                if (x.name() == QLatin1String("c")) break;
                // Any end tag ends the text being gathered. A <t> inside an <is> is added to
                // inlineText, including each run of rich text; the formula in <f> is never added,
                // so its cached <v> is what is kept.
                in_ = None;
            } else if (ct == QXmlStreamReader::StartElement) {
                if (x.name() == QLatin1String("v")) {
                    in_ = V;
                    hasValue = true;
                    // Only the last <v> of a cell is kept.
                    value.clear();
                } else if (x.name() == QLatin1String("t")) {
                    in_ = T;
                }
            } else if (ct == QXmlStreamReader::Characters) {
                if (in_ == V) value += x.text().toString().toStdString();
                else if (in_ == T) inlineText += x.text().toString().toStdString();
            }
        }
        std::string cell;
        if (type == QLatin1String("s")) {
            char* end = nullptr;
            // The index must be all digits and lie within the shared list: "3" with five shared
            // texts is valid, and "3x" or "7" throws.
            const long i = hasValue ? std::strtol(value.c_str(), &end, 10) : -1;
            if (!hasValue || *end || i < 0 || size_t(i) >= shared.size())
                throw SheetError("a cell names a shared text the workbook lacks");
            cell = shared[size_t(i)];
        } else if (type == QLatin1String("inlineStr")) {
            cell = inlineText;
        } else if (type == QLatin1String("b")) {
            // A boolean value is shown as TRUE or FALSE; any other stored value passes through
            // unchanged.
            cell = value == "1" ? "TRUE" : value == "0" ? "FALSE" : value;
        } else if (type == QLatin1String("str") || type == QLatin1String("e")) {
            cell = value;
        } else {
            // Cells with no type, with "n" or with any other type are taken as numbers; dates come
            // through this way as serial numbers.
            cell = StoredNumberText(value);
        }
        // For example, with untilEmptyAFrom 3, filledA starts at 2. Rows 1 and 2 are read freely.
        // Row 3 must then open with a filled A3, and later cells of row 3 pass. A missing row 4,
        // or a row 4 whose first cell is B4 or an empty A4, ends the reading.
        if (bounds.untilEmptyAFrom > 0 && r > filledA) {
            // The first cell of the next row must be a filled column A.
            if (r > filledA + 1 || c != 1 || cell.empty()) return cells;
            filledA = r;
        }
        // Columns past the bound are dropped only after the bound check, so column A still counts
        // toward it.
        if (c > bounds.maxColumns) continue;
        cells.Set(r, c, std::move(cell));
    }
    // An early return for an empty column A skips this check, so bad XML after that point is never
    // reported.
    if (x.hasError()) throw SheetError("the worksheet is not well-formed XML: " + x.errorString().toStdString());
    return cells;
}

namespace detail {

SheetCells ReadXlsInThisProcess(const std::string& path, int maxColumns, int untilEmptyAFrom)
{
    const void* handle = nullptr;
    const int rc = freexl_open(path.c_str(), &handle);
    // unique_ptr calls its deleter only for a non-null handle, so freexl_close is never called on
    // a failed open.
    std::unique_ptr<const void, int (*)(const void*)> guard(handle, freexl_close);
    if (rc != FREEXL_OK || !handle) throw SheetError("not an Excel workbook (" + std::to_string(rc) + ")");
    // Worksheet 0 is the first sheet.
    if (freexl_select_active_worksheet(handle, 0) != FREEXL_OK) throw SheetError("the workbook has no worksheet");
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK)
        throw SheetError("the worksheet cannot be read");
    SheetCells cells;
    // freexl counts rows and columns from 0; only the first maxColumns columns are read.
    const unsigned short used = static_cast<unsigned short>(std::min<int>(columns, maxColumns));
    for (unsigned int r = 0; r < rows && r < unsigned(kMaxRows); ++r) {
        // With untilEmptyAFrom 3, the rows at indices 0 and 1 are read unchecked; from index 2
        // (row 3) on, each row must have a filled column A.
        if (untilEmptyAFrom > 0 && int(r) + 1 >= untilEmptyAFrom) {
            FreeXL_CellValue a;
            if (freexl_get_cell_value(handle, r, 0, &a) != FREEXL_OK) break;
            // Any number counts as filled, including 0; a text, date or time counts only when its
            // text is non-empty.
            const bool filled = a.type == FREEXL_CELL_INT || a.type == FREEXL_CELL_DOUBLE ||
                                ((a.type == FREEXL_CELL_TEXT || a.type == FREEXL_CELL_SST_TEXT ||
                                  a.type == FREEXL_CELL_DATE || a.type == FREEXL_CELL_DATETIME ||
                                  a.type == FREEXL_CELL_TIME) &&
                                 a.value.text_value && *a.value.text_value);
            if (!filled) break;
        }
        for (unsigned short c = 0; c < used; ++c) {
            FreeXL_CellValue v;
            // A cell that freexl cannot read is skipped; reading goes on with the next one.
            if (freexl_get_cell_value(handle, r, c, &v) != FREEXL_OK) continue;
            std::string text;
            switch (v.type) {
            case FREEXL_CELL_INT: text = std::to_string(v.value.int_value); break;
            case FREEXL_CELL_DOUBLE: text = NumberText(v.value.double_value); break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                if (v.value.text_value) text = v.value.text_value;
                break;
            default: break;
            }
            // Shifted to 1-based numbers, as ReadXlsx gives them; an empty text is dropped by Set.
            cells.Set(int(r) + 1, int(c) + 1, std::move(text));
        }
    }
    return cells;
}

namespace {

constexpr char kAnswerMagic[] = "XLS1";
// Each cell's text is cut at 1 MiB in the answer; an error message is cut at 4096 bytes.
constexpr size_t kMaxCellBytes = 1u << 20;
constexpr size_t kMaxErrorBytes = 4096;

// Little-endian order: 300 is written as the bytes 0x2C, 0x01, 0x00, 0x00.
void PutNumber(std::string& out, uint32_t n)
{
    for (int i = 0; i < 4; ++i) out.push_back(char((n >> (8 * i)) & 0xff));
}

// Reads the answer front to back; every step checks what is left.
class AnswerReader {
public:
    explicit AnswerReader(std::string_view bytes) : rest_(bytes) {}
    bool AtEnd() const { return rest_.empty(); }
    char Tag() { return Take(1)[0]; }
    uint32_t Number()
    {
        const std::string_view b = Take(4);
        uint32_t n = 0;
        // The four bytes are folded from the last to the first, which undoes PutNumber: 0x2C 0x01
        // 0x00 0x00 gives 300.
        for (int i = 3; i >= 0; --i) n = (n << 8) | uint8_t(b[size_t(i)]);
        return n;
    }
    std::string_view Take(size_t n)
    {
        // Every read goes through Take, so an answer that ends too soon throws instead of reading
        // past its end.
        if (rest_.size() < n) throw SheetError("the reader's answer is cut short");
        const std::string_view b = rest_.substr(0, n);
        rest_.remove_prefix(n);
        return b;
    }

private:
    std::string_view rest_;
};

}  // namespace

// The answer is the magic, then 'C' row column length text for each cell, then 'Z' and the count
// of cells.
std::string EncodeXlsAnswer(const SheetCells& cells)
{
    std::string out = kAnswerMagic;
    uint32_t count = 0;
    cells.ForEach([&](int row, int column, const std::string& text) {
        out.push_back('C');
        PutNumber(out, uint32_t(row));
        PutNumber(out, uint32_t(column));
        // The length written is the cut one, so it always matches the bytes appended after it.
        PutNumber(out, uint32_t(std::min(text.size(), kMaxCellBytes)));
        out.append(text, 0, kMaxCellBytes);
        ++count;
    });
    out.push_back('Z');
    PutNumber(out, count);
    return out;
}

// An error answer is the magic, 'E', the length and the message, then 'Z' with a count of 0.
std::string EncodeXlsError(const std::string& message)
{
    std::string out = kAnswerMagic;
    out.push_back('E');
    PutNumber(out, uint32_t(std::min(message.size(), kMaxErrorBytes)));
    out.append(message, 0, kMaxErrorBytes);
    out.push_back('Z');
    PutNumber(out, 0);
    return out;
}

SheetCells DecodeXlsAnswer(std::string_view answer, int maxColumns)
{
    AnswerReader in(answer);
    if (answer.size() < 4 || in.Take(4) != kAnswerMagic) throw SheetError("the reader's answer is not one");
    SheetCells cells;
    uint32_t count = 0;
    for (;;) {
        const char tag = in.Tag();
        if (tag == 'C') {
            const uint32_t row = in.Number(), column = in.Number(), length = in.Number();
            // The column bound is the one the child was started with, so a larger column means the
            // answer is broken. Empty texts are refused as well.
            if (row < 1 || row > uint32_t(kMaxRows) || column < 1 || column > uint32_t(maxColumns) ||
                length == 0 || length > kMaxCellBytes)
                throw SheetError("the reader's answer holds a cell out of bounds");
            cells.Set(int(row), int(column), std::string(in.Take(length)));
            ++count;
        } else if (tag == 'E') {
            const uint32_t length = in.Number();
            if (length > kMaxErrorBytes) throw SheetError("the reader's answer is not one");
            const std::string message(in.Take(length));
            // Nothing may follow the error record; only then does the child's message itself reach
            // the caller.
            if (in.Tag() != 'Z' || in.Number() != 0 || !in.AtEnd()) throw SheetError("the reader's answer is not one");
            throw SheetError(message);
        } else if (tag == 'Z') {
            // The count must match the cells read and the answer must end here, so a truncated or
            // padded answer is refused.
            if (in.Number() != count || !in.AtEnd()) throw SheetError("the reader's answer is not one");
            return cells;
        } else {
            throw SheetError("the reader's answer is not one");
        }
    }
}

}  // namespace detail

namespace {

// A descriptor closed on every path.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { Close(); }
    // The move leaves -1 behind, so only one object ever closes the descriptor.
    Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return fd_; }
    void Close()
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// The file, opened without waiting (a named pipe would block) and refused
// unless it is a plain file of a workbook's size.
Fd OpenWorkbook(const std::string& path)
{
    // O_CLOEXEC keeps the file out of any other program this process starts; it reaches the reader
    // only through the copy made for it.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.Get() < 0) throw SheetError("cannot open " + path);
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) throw SheetError(path + " is not a file");
    // Checked before any byte is read; ChildAnswer checks the size again as it reads.
    if (st.st_size < 0 || uint64_t(st.st_size) > kMaxFileBytes) throw SheetError(path + " is too large for a workbook");
    return fd;
}

std::string Unreadable(const std::string& why) { return "the workbook could not be read: " + why; }

// Rounds down to whole MiB: 1.5 MiB is shown as "1 MB".
std::string Megabytes(size_t bytes) { return std::to_string(bytes >> 20) + " MB"; }

// Runs the child program on the open file and returns its answer's cells.
// The child is a program started afresh (posix_spawn), never a fork of this
// threaded one: it holds nothing of this process but the workbook and the
// pipe, and sets its own limits before it reads a byte.
SheetCells ReadThroughChild(const Fd& file, Bounds bounds, ReaderLimits limits)
{
    using Clock = std::chrono::steady_clock;
    const std::string program = ReaderProgram();
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0) throw SheetError(Unreadable(std::string("no pipe for its reader: ") + std::strerror(errno)));
    Fd readEnd(p[0]), writeEnd(p[1]);
    // The child finds the workbook on descriptor 3 and answers on 1; the
    // descriptors moved there must not be those numbers already.
    Fd fileCopy(::fcntl(file.Get(), F_DUPFD_CLOEXEC, 10));
    Fd pipeCopy(::fcntl(writeEnd.Get(), F_DUPFD_CLOEXEC, 10));
    // The parent's own write end is closed at once, and its copy right after the spawn. Once the
    // child exits, no write end is left open, so read sees the end of the pipe.
    if (fileCopy.Get() < 0 || pipeCopy.Get() < 0) throw SheetError(Unreadable("no descriptor for its reader"));
    writeEnd.Close();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, standard input is /dev/null, standard output is the pipe and descriptor 3 is
    // the workbook; everything from 4 up is closed. Standard error is passed on as it is.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeCopy.Get(), 1);
    posix_spawn_file_actions_adddup2(&actions, fileCopy.Get(), 3);
    posix_spawn_file_actions_addclosefrom_np(&actions, 4);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // Blocked and ignored signals carry over through exec, so the child starts with none blocked
    // and every signal at its default action.
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // The seconds are one more than the time limit rounded up: 2500 ms gives ceil 3 s, then 4.
    const std::string columns = std::to_string(bounds.maxColumns), until = std::to_string(bounds.untilEmptyAFrom),
                      memory = std::to_string(limits.memoryBytes),
                      seconds = std::to_string(std::chrono::ceil<std::chrono::seconds>(limits.time).count() + 1),
                      parent = std::to_string(::getpid());
    std::vector<char*> argv;
    for (const std::string* a : {&program, &columns, &until, &memory, &seconds, &parent})
        argv.push_back(const_cast<char*>(a->c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn returns an error number rather than setting errno, so strerror is given that
    // number.
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    pipeCopy.Close();
    fileCopy.Close();
    if (spawned != 0)
        throw SheetError(Unreadable("its reader " + program + " could not be started: " + std::strerror(spawned)));

    // The deadline is wall-clock time and covers both reading the answer and waiting for the child
    // to end.
    const Clock::time_point deadline = Clock::now() + limits.time;
    std::string answer;
    bool late = false, tooLong = false;
    char buf[65536];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            late = true;
            break;
        }
        pollfd pfd{readEnd.Get(), POLLIN, 0};
        // Each wait is capped at one second, so the deadline is checked again at least that often.
        const int ready = ::poll(&pfd, 1, int(std::min<long long>(left, 1000)));
        // A failing poll or read ends the loop with the answer as it stands; the checks on how the
        // child ended, and then the decoding, judge what was received.
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        const ssize_t n = ::read(readEnd.Get(), buf, sizeof buf);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;
        if (answer.size() + size_t(n) > kMaxPartBytes) {
            tooLong = true;
            break;
        }
        answer.append(buf, size_t(n));
    }
    // With the read end closed, a child that is still writing fails on the pipe instead of
    // blocking when it is full.
    readEnd.Close();

    // The child has closed its end (it is ending) or is to be stopped.
    int status = 0;
    for (;;) {
        // SIGKILL is sent again on each pass, so a wait cut short by EINTR still ends in a killed,
        // reaped child.
        if (late || tooLong) ::kill(pid, SIGKILL);
        const pid_t r = ::waitpid(pid, &status, late || tooLong ? 0 : WNOHANG);
        if (r == pid) break;
        if (r < 0 && errno != EINTR) throw SheetError(Unreadable("its reader ended unseen"));
        // A child that has not ended by the deadline is marked late; the next pass kills it and
        // waits without WNOHANG.
        if (r == 0 && Clock::now() >= deadline) late = true;
        if (r == 0 && !late) ::usleep(1000);
    }
    // Its own CPU limit ends it with SIGXCPU (or SIGKILL past the hard limit).
    if (late || (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU)) {
        // The limit is given in seconds through NumberText: 2500 ms shows as "2.5" and 2000 ms as
        // "2".
        const auto secs = std::chrono::duration_cast<std::chrono::duration<double>>(limits.time).count();
        throw SheetError(Unreadable("its reader took longer than " + NumberText(secs) + " s and was stopped"));
    }
    if (tooLong) throw SheetError(Unreadable("its reader's answer is too large"));
    // The reader program exits with this status when it runs out of its memory limit.
    if (WIFEXITED(status) && WEXITSTATUS(status) == kChildOutOfMemory)
        throw SheetError(Unreadable("its reader needed more than " + Megabytes(limits.memoryBytes) +
                                    " of memory and was stopped"));
    // Checked after SIGXCPU, so a CPU limit is reported as taking too long rather than as a crash.
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        const char* name = ::strsignal(sig);
        throw SheetError(Unreadable("its reader crashed (signal " + std::to_string(sig) + (name ? std::string(", ") + name : "") + ")"));
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw SheetError(Unreadable("its reader failed (status " + std::to_string(WEXITSTATUS(status)) + ")"));
    // The answer is decoded only after a clean exit with status 0.
    return detail::DecodeXlsAnswer(answer, bounds.maxColumns);
}

}  // namespace

std::string ReaderProgram()
{
    std::string folder = ".";
    char exe[4096];
    // The directory of the running executable, from /proc/self/exe; "." when that link cannot be
    // read.
    if (const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1); n > 0) {
        folder.assign(exe, size_t(n));
        folder.erase(folder.rfind('/'));
    }
    const std::string beside = folder + "/" + kReaderProgramName;
    // A reader program beside the executable is used when it can be executed; otherwise a path
    // fixed at build time is used.
    if (::access(beside.c_str(), X_OK) == 0) return beside;
#ifdef YEAREND_SHEET_READER_BUILT
    return YEAREND_SHEET_READER_BUILT;
#else
    // Without a build-time path, the beside path is returned anyway, and a failed spawn then names
    // it.
    return beside;
#endif
}

namespace detail {

std::string ChildAnswer(int file, Bounds bounds)
{
    try {
        char magic[2] = {};
        // A zip file starts with "PK"; any other file, including one shorter than two bytes, is
        // read with freexl.
        if (::pread(file, magic, 2, 0) == 2 && magic[0] == 'P' && magic[1] == 'K') {
            std::string bytes;
            char buf[65536];
            for (off_t at = 0;;) {
                // pread reads from explicit offsets, so the descriptor's own file position plays
                // no part.
                const ssize_t n = ::pread(file, buf, sizeof buf, at);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) throw SheetError("the file cannot be read");
                if (n == 0) break;
                if (bytes.size() + size_t(n) > kMaxFileBytes) throw SheetError("the file is too large for a workbook");
                bytes.append(buf, size_t(n));
                at += n;
            }
            return EncodeXlsAnswer(ReadXlsx(bytes, bounds));
        }
        // freexl opens files only by path, so the descriptor is reached through its /proc link.
        char path[64];
        std::snprintf(path, sizeof path, "/proc/self/fd/%d", file);
        return EncodeXlsAnswer(ReadXlsInThisProcess(path, bounds.maxColumns, bounds.untilEmptyAFrom));
    } catch (const SheetError& e) {
        return EncodeXlsError(e.what());
    }
}

}  // namespace detail

SheetCells ReadXls(const std::string& path, int maxColumns, std::chrono::milliseconds timeLimit)
{
    const Fd fd = OpenWorkbook(path);
    // Both kinds of workbook go through the child. Errors are not prefixed with the path here,
    // unlike in ReadFirstSheet.
    return ReadThroughChild(fd, Bounds{maxColumns, 0}, ReaderLimits{timeLimit, kReaderMemoryBytes});
}

SheetCells ReadFirstSheet(const std::string& path, int maxColumns) { return ReadFirstSheet(path, Bounds{maxColumns, 0}); }

SheetCells ReadFirstSheet(const std::string& path, Bounds bounds, ReaderLimits limits)
{
    // An error from opening the file already names the path, so only the errors of the child's
    // reading are prefixed with it.
    const Fd fd = OpenWorkbook(path);
    try {
        return ReadThroughChild(fd, bounds, limits);
    } catch (const SheetError& e) {
        throw SheetError(path + ": " + e.what());
    }
}

}  // namespace sheet
