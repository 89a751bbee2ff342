#include "platform/sheet/sheet_reader.h"

#include <QString>
#include <QXmlStreamReader>

#include <zip.h>
#include <freexl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

namespace sheet {

namespace {

const std::string kEmpty;

// A plain decimal text for a number, as a person reads it in the cell.
std::string NumberText(double v)
{
    if (!std::isfinite(v)) return {};
    if (v == std::floor(v) && std::fabs(v) < 1e15) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.0f", v);
        return buf;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}

// A number as the sheet stores it ("100", "1.5", "1.0000000000000001E-2"), made plain.
std::string StoredNumberText(const std::string& v)
{
    if (v.find_first_of("eE") == std::string::npos) return v;
    char* end = nullptr;
    const double d = std::strtod(v.c_str(), &end);
    if (end == v.c_str() || *end) return v;
    return NumberText(d);
}

class Archive {
public:
    explicit Archive(std::string_view bytes)
    {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
        if (!src) throw SheetError("not a workbook");
        zip_ = zip_open_from_source(src, ZIP_RDONLY, &error);
        zip_error_fini(&error);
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
            if (out.size() + size_t(n) > kMaxPartBytes) {
                zip_fclose(f);
                throw SheetError("the workbook part " + name + " is too large");
            }
            out.append(buf, size_t(n));
        }
        zip_fclose(f);
        return out;
    }

private:
    zip_t* zip_ = nullptr;
};

QXmlStreamReader Xml(const std::string& text) { return QXmlStreamReader(QByteArray(text.data(), qsizetype(text.size()))); }

// The part of the first sheet named in the workbook and its relations.
std::string FirstSheetPart(Archive& zip)
{
    const std::string fallback = "xl/worksheets/sheet1.xml";
    if (!zip.Has("xl/workbook.xml") || !zip.Has("xl/_rels/workbook.xml.rels")) return fallback;
    QString id;
    {
        const std::string text = zip.Read("xl/workbook.xml");
        QXmlStreamReader x = Xml(text);
        while (!x.atEnd() && id.isEmpty()) {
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
        if (target[0] == '/') return target.substr(1);
        return "xl/" + target;
    }
    return fallback;
}

std::vector<std::string> SharedStrings(Archive& zip)
{
    std::vector<std::string> out;
    if (!zip.Has("xl/sharedStrings.xml")) return out;
    const std::string text = zip.Read("xl/sharedStrings.xml");
    QXmlStreamReader x = Xml(text);
    std::string current;
    int phonetic = 0;  // the reading aids of East Asian text are no part of the value
    bool inItem = false;
    while (!x.atEnd()) {
        switch (x.readNext()) {
        case QXmlStreamReader::StartElement:
            if (x.name() == QLatin1String("si")) {
                inItem = true;
                current.clear();
            } else if (x.name() == QLatin1String("rPh")) {
                ++phonetic;
            } else if (inItem && !phonetic && x.name() == QLatin1String("t")) {
                current += x.readElementText(QXmlStreamReader::IncludeChildElements).toStdString();
            }
            break;
        case QXmlStreamReader::EndElement:
            if (x.name() == QLatin1String("si") && inItem) {
                out.push_back(current);
                inItem = false;
            } else if (x.name() == QLatin1String("rPh") && phonetic > 0) {
                --phonetic;
            }
            break;
        default: break;
        }
    }
    return out;
}

}  // namespace

const std::string& SheetCells::Text(int row, int column) const
{
    const auto it = rows_.find(row);
    if (it == rows_.end() || column < 1 || size_t(column) > it->second.size()) return kEmpty;
    return it->second[size_t(column) - 1];
}

void SheetCells::Set(int row, int column, std::string text)
{
    if (row < 1 || column < 1 || text.empty()) return;
    std::vector<std::string>& r = rows_[row];
    if (r.size() < size_t(column)) r.resize(size_t(column));
    r[size_t(column) - 1] = std::move(text);
}

bool ParseCellRef(std::string_view ref, int& row, int& column)
{
    size_t i = 0;
    long col = 0, r = 0;
    while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z') {
        col = col * 26 + (ref[i] - 'A' + 1);
        if (col > 16384) return false;
        ++i;
    }
    if (i == 0 || i == ref.size()) return false;
    for (; i < ref.size(); ++i) {
        if (ref[i] < '0' || ref[i] > '9') return false;
        r = r * 10 + (ref[i] - '0');
        if (r > kMaxRows) return false;
    }
    if (r < 1) return false;
    row = int(r);
    column = int(col);
    return true;
}

SheetCells ReadXlsx(std::string_view bytes, int maxColumns)
{
    Archive zip(bytes);
    const std::string part = FirstSheetPart(zip);
    if (!zip.Has(part)) throw SheetError("the workbook has no worksheet");
    const std::vector<std::string> shared = SharedStrings(zip);
    const std::string text = zip.Read(part);

    SheetCells cells;
    QXmlStreamReader x = Xml(text);
    int rowNo = 0, colNo = 0;
    while (!x.atEnd()) {
        if (x.readNext() != QXmlStreamReader::StartElement) continue;
        if (x.name() == QLatin1String("row")) {
            bool ok = false;
            const int r = x.attributes().value("r").toInt(&ok);
            rowNo = ok && r >= 1 && r <= kMaxRows ? r : rowNo + 1;
            colNo = 0;
            continue;
        }
        if (x.name() != QLatin1String("c")) continue;
        int r = rowNo, c = colNo + 1;
        const QString ref = x.attributes().value("r").toString();
        if (!ref.isEmpty() && !ParseCellRef(ref.toStdString(), r, c)) throw SheetError("a cell reference is not valid");
        if (r < 1 || r > kMaxRows) throw SheetError("a cell lies beyond the last row");
        colNo = c;
        const QString type = x.attributes().value("t").toString();
        std::string value, inlineText;
        bool hasValue = false;
        // The cell's children: <v>, <is><t>, <f>.
        while (!x.atEnd()) {
            const auto token = x.readNext();
            if (token == QXmlStreamReader::EndElement && x.name() == QLatin1String("c")) break;
            if (token != QXmlStreamReader::StartElement) continue;
            if (x.name() == QLatin1String("v")) {
                value = x.readElementText(QXmlStreamReader::IncludeChildElements).toStdString();
                hasValue = true;
            } else if (x.name() == QLatin1String("t")) {
                inlineText += x.readElementText(QXmlStreamReader::IncludeChildElements).toStdString();
            }
        }
        if (c > maxColumns) continue;
        std::string cell;
        if (type == QLatin1String("s")) {
            char* end = nullptr;
            const long i = hasValue ? std::strtol(value.c_str(), &end, 10) : -1;
            if (!hasValue || *end || i < 0 || size_t(i) >= shared.size())
                throw SheetError("a cell names a shared text the workbook lacks");
            cell = shared[size_t(i)];
        } else if (type == QLatin1String("inlineStr")) {
            cell = inlineText;
        } else if (type == QLatin1String("b")) {
            cell = value == "1" ? "TRUE" : value == "0" ? "FALSE" : value;
        } else if (type == QLatin1String("str") || type == QLatin1String("e")) {
            cell = value;
        } else {
            cell = StoredNumberText(value);
        }
        cells.Set(r, c, std::move(cell));
    }
    if (x.hasError()) throw SheetError("the worksheet is not well-formed XML: " + x.errorString().toStdString());
    return cells;
}

SheetCells ReadXls(const std::string& path, int maxColumns)
{
    const void* handle = nullptr;
    const int rc = freexl_open(path.c_str(), &handle);
    std::unique_ptr<const void, int (*)(const void*)> guard(handle, freexl_close);
    if (rc != FREEXL_OK || !handle) throw SheetError("not an Excel workbook (" + std::to_string(rc) + ")");
    if (freexl_select_active_worksheet(handle, 0) != FREEXL_OK) throw SheetError("the workbook has no worksheet");
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK)
        throw SheetError("the worksheet cannot be read");
    SheetCells cells;
    const unsigned short used = static_cast<unsigned short>(std::min<int>(columns, maxColumns));
    for (unsigned int r = 0; r < rows && r < unsigned(kMaxRows); ++r) {
        for (unsigned short c = 0; c < used; ++c) {
            FreeXL_CellValue v;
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
            cells.Set(int(r) + 1, int(c) + 1, std::move(text));
        }
    }
    return cells;
}

SheetCells ReadFirstSheet(const std::string& path, int maxColumns)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw SheetError("cannot open " + path);
    char magic[4] = {};
    in.read(magic, 4);
    if (in.gcount() == 4 && magic[0] == 'P' && magic[1] == 'K') {
        in.seekg(0, std::ios::end);
        const std::streamoff size = in.tellg();
        if (size < 0 || size_t(size) > kMaxFileBytes) throw SheetError(path + " is too large for a workbook");
        std::string bytes(size_t(size), '\0');
        in.seekg(0);
        in.read(bytes.data(), size);
        try {
            return ReadXlsx(bytes, maxColumns);
        } catch (const SheetError& e) {
            throw SheetError(path + ": " + e.what());
        }
    }
    in.close();
    try {
        return ReadXls(path, maxColumns);
    } catch (const SheetError& e) {
        throw SheetError(path + ": " + e.what());
    }
}

}  // namespace sheet
