/*
 * Turns a benefit comma file or spreadsheet into lines of converted values, without touching the
 * database. ReadBenefitFileText loads a file whole, under a size limit. Parse splits each
 * non-blank line into columns with SplitShortLine or SplitDetailLine. It then converts the columns
 * its column table names through Convert, which records problems on the line instead of throwing.
 * ParseBenefitSheet reads a sheet's rows from row 2 down to the first empty column A, checking
 * days and units the same way.
 */
#include "shell/benefit_import_file.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/core/text.h"
#include "platform/sheet/sheet_reader.h"
#include "shell/text_helpers.h"

namespace shell {

namespace {

using K = BenefitValueKind;
// Column returns this for a column the line does not have, so a short line reads as trailing empty
// columns.
const std::string kNone;

// Always returns a value for the field. An empty column stays marked empty, so the importer clears
// the field. Text that does not convert is recorded on the line as a problem, naming line, column,
// field and text, while the value keeps its default.
BenefitValue Convert(BenefitLine& line, int column, const char* field, K kind)
{
    BenefitValue v;
    v.field = field;
    v.kind = kind;
    const std::string text = TrimBothStr(line.Column(column));
    if (text.empty()) return v;
    v.empty = false;
    auto problem = [&](const char* what) {
        line.problems.push_back("line " + std::to_string(line.lineNo) + ", column " +
                                                          std::to_string(column) + " (" + field + "): '" + text +
                                                          "' is not " + what);
    };
    switch (kind) {
    case K::Money: {
        const auto c = core::Currency::Parse(text);
        // Amounts are bounded at ±999,999,999,999 whole units and numbers at ±9,999,999,999; a
        // number is parsed as a currency and kept as a double.
        if (!c || *c > core::Currency::FromWhole(999999999999) || *c < -core::Currency::FromWhole(999999999999))
            problem("an amount");
        else
            v.money = *c;
        break;
    }
    case K::Number: {
        const auto c = core::Currency::Parse(text);
        if (!c || *c > core::Currency::FromWhole(9999999999) || *c < -core::Currency::FromWhole(9999999999))
            problem("a number");
        else
            v.number = c->toDouble();
        break;
    }
    case K::Integer: {
        errno = 0;
        char* end = nullptr;
        // The whole trimmed text must be read: "12a" leaves end at "a" and is refused, as is
        // 100000, outside ±99999.
        const long long n = std::strtoll(text.c_str(), &end, 10);
        if (*end || errno || n < -99999 || n > 99999) problem("a whole number");
        else v.integer = n;
        break;
    }
    case K::Date: {
        const auto d = core::Date::ParseDisplay(text);
        if (!d || d->isNull()) problem("a date (DD/MM/YYYY)");
        else v.date = *d;
        break;
    }
    case K::Text: v.text = text; break;
    }
    return v;
}

BenefitFile Parse(std::string_view content, bool detailed)
{
    BenefitFile file;
    // no counts every line, blank ones too, so lineNo is the line's own number in the file.
    int no = 0;
    for (std::string_view raw : core::Lines(content)) {
        ++no;
        const std::string text = core::AsUtf8(raw);
        if (TrimBothStr(text).empty()) continue;
        BenefitLine line;
        line.lineNo = no;
        line.columns = detailed ? SplitDetailLine(text, line.extraColumns) : SplitShortLine(text);
        // Column 1 holds the employee number in both layouts.
        line.empNo = TrimBothStr(line.Column(1));
        for (const BenefitColumn& c : detailed ? DetailFileColumns() : ShortFileColumns())
            line.values.push_back(Convert(line, c.column, c.field, c.kind));
        // Detailed only: columns 3 to 6 form the address when column 3 is given, and columns 7 and
        // 8 the occupation period. Each date is kept only when it converted.
        if (detailed) {
            if (!TrimBothStr(line.Column(3)).empty()) {
                std::vector<BenefitValue> address;
                const char* fields[] = {"ADDR1", "ADDR2", "ADDR3", "POSTAL"};
                for (int i = 0; i < 4; ++i) address.push_back(Convert(line, 3 + i, fields[i], K::Text));
                line.address = std::move(address);
            }
            const BenefitValue from = Convert(line, 7, "OCCP_FROM", K::Date);
            const BenefitValue to = Convert(line, 8, "OCCP_TO", K::Date);
            if (!from.empty && !from.date.isNull()) line.occupiedFrom = from.date;
            if (!to.empty && !to.date.isNull()) line.occupiedTo = to.date;
        }
        file.lines.push_back(std::move(line));
    }
    return file;
}

}  // namespace

// Columns are numbered from 1, as in the messages; 0, negatives and anything past the split give
// the empty kNone.
const std::string& BenefitLine::Column(int c) const
{
    if (c < 1 || size_t(c) > columns.size()) return kNone;
    return columns[size_t(c) - 1];
}

// Short layout: the 23 amounts take columns 2 to 24 in the listed order, then the remark column
// 25. The table is built once, on the first call.
const std::vector<BenefitColumn>& ShortFileColumns()
{
    static const std::vector<BenefitColumn> columns = [] {
        std::vector<BenefitColumn> v;
        const char* money[] = {"RESIDENCE_VALUE", "AVRENT_EMPLOYEE1", "AV/RENT_EMPLOYER", "PUBLICUTILITIES", "TEL",
                               "PAGER", "SUITCASE", "GOLFBAG", "CAMERA", "SERVANT", "DRIVER", "UPKEEP",
                               "TOTAL_BENEFIT", "INTEREST_PAYMENT1", "LIFE_INSURANCE1", "FREE_HOLIDAY1",
                               "EDUCATIOANL_EXPENSE1", "NON_MONETORY_AWARD1", "CLUD_FEE1", "ASSET_GAIN1",
                               "VEHICLE_COST1", "CAR_BENEFIT1", "OTHER_BENEFIT1"};
        int c = 2;
        for (const char* f : money) v.push_back({c++, f, K::Money});
        v.push_back({25, "BENEFIT_REMARK", K::Text});
        return v;
    }();
    return columns;
}

// Columns 3 to 8 are absent because Parse reads the address and period itself, and column 15 is
// not read. RESIDENCE_VALUE must stay first, since WriteLine writes values.front() on its own.
const std::vector<BenefitColumn>& DetailFileColumns()
{
    static const std::vector<BenefitColumn> columns = {
        {2, "RESIDENCE_VALUE", K::Money},
        {9, "OCCP_DAY", K::Number},
        {10, "NO_OF_DAY", K::Money},
        {11, "AV/RENT_EMPLOYER", K::Money},
        {12, "AVRENT_EMPLOYEE1", K::Money},
        {13, "TOTAL_OF_FURNITURE", K::Money},
        {14, "VALUE_OF_FURNITURE", K::Money},
        {16, "VALUE_SWIMMING", K::Number},
        {17, "UNIT_SWIMMING", K::Number},
        {18, "DAY_SWIMMING", K::Number},
        {19, "PUBLICUTILITIES", K::Money},
        {20, "TEL", K::Money},
        {21, "PAGER", K::Money},
        {22, "SUITCASE", K::Money},
        {23, "GOLFBAG", K::Money},
        {24, "CAMERA", K::Money},
        {25, "SERVANT", K::Money},
        {26, "DRIVER", K::Money},
        {27, "UPKEEP", K::Money},
        {29, "TOTAL_ACCUM", K::Money},
        {30, "PERSONSELF", K::Integer},
        {31, "DAYSELF", K::Integer},
        {32, "VALUESELF", K::Money},
        {33, "PERSONL3YEAROLD", K::Integer},
        {34, "PERSON3TO7YEAROLD", K::Integer},
        {35, "PERSON8TO20YEAROLD", K::Integer},
        {36, "DAYL3YEAROLD", K::Integer},
        {37, "DAY3TO7YEAROLD", K::Integer},
        {38, "DAY8TO20YEAROLD", K::Integer},
        {39, "VALUEL3YEAROLD", K::Money},
        {40, "VALUE3TO7YEAROLD", K::Money},
        {41, "VALUE8TO20YEAROLD", K::Money},
        {42, "2%BASE_SALARY", K::Money},
        {43, "COST_OF_HOME", K::Money},
        {44, "HOME_PASSAGE_SELF", K::Money},
        {45, "HOME_PASSAGE_WIFE", K::Money},
        {46, "HOME_PASSAGE_CHILD", K::Money},
        {47, "QHQ_STATUS", K::Text},
        {48, "INTEREST_PAYMENT1", K::Money},
        {49, "LIFE_INSURANCE1", K::Money},
        {50, "FREE_HOLIDAY1", K::Money},
        {51, "EDUCATIOANL_EXPENSE1", K::Money},
        {52, "NON_MONETORY_AWARD1", K::Money},
        {53, "CLUD_FEE1", K::Money},
        {54, "ASSET_GAIN1", K::Money},
        {55, "VEHICLE_COST1", K::Money},
        {56, "CAR_BENEFIT1", K::Money},
        {57, "BENEFIT_REMARK", K::Text},
        // Column 28 (other benefits) is replaced by column 58.
        {58, "OTHER_BENEFIT1", K::Money},
    };
    return columns;
}

// Splits on every comma with no quote handling, so 1,"a,b" gives three columns with the quotes
// kept. Reading stops at the comma that would open a column past kShortBenefitColumns. An empty
// line gives one empty column.
std::vector<std::string> SplitShortLine(std::string_view line)
{
    std::vector<std::string> out(1);
    for (char ch : line) {
        if (ch == ',') {
            if (out.size() == size_t(kShortBenefitColumns)) break;  // the rest is not read
            out.emplace_back();
        } else {
            out.back() += ch;
        }
    }
    return out;
}

// Double quotes are dropped everywhere, but a comma inside them still splits: "1,2",x gives 1, 2
// and x. extra is set when a comma follows the last allowed column.
std::vector<std::string> SplitDetailLine(std::string_view line, bool& extra)
{
    extra = false;
    std::vector<std::string> out(1);
    for (char ch : line) {
        if (ch == '"') continue;
        if (ch == ',') {
            if (out.size() == size_t(kDetailBenefitColumns)) {
                extra = true;  // told once for the line; the rest is not read
                break;
            }
            out.emplace_back();
        } else {
            out.back() += ch;
        }
    }
    return out;
}

BenefitFile ParseShortBenefitText(std::string_view content) { return Parse(content, false); }
BenefitFile ParseDetailBenefitText(std::string_view content) { return Parse(content, true); }

// The path must name a regular file no larger than kMaxBenefitFileBytes. It is read in binary, and
// the text is cut to the bytes actually read in case fewer arrive than the size reported.
std::string ReadBenefitFileText(const std::string& path)
{
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::is_regular_file(status)) throw std::runtime_error("Cannot read the file " + path);
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) throw std::runtime_error("Cannot read the file " + path);
    if (size > kMaxBenefitFileBytes) throw std::runtime_error("The file " + path + " is too large for a benefit file");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("Cannot read the file " + path);
    std::string text(size, '\0');
    in.read(text.data(), std::streamsize(size));
    text.resize(size_t(in.gcount()));
    return text;
}

// "$1,250.00" becomes "1250.00"; an empty cell becomes "0", so a blank days or units cell reads as
// zero, not as a problem.
std::string CellAmountText(std::string_view cell)
{
    std::string rest;
    for (char ch : cell)
        if (ch != '$' && ch != ',') rest += ch;
    rest = TrimBothStr(rest);
    return rest.empty() ? "0" : rest;
}

// Apostrophes in column A are removed before trimming, so a cell typed as '0012 reads as 0012. The
// first row whose column A is then empty ends the list.
std::vector<SheetBenefitRow> ParseBenefitSheet(const sheet::SheetCells& cells)
{
    std::vector<SheetBenefitRow> rows;
    for (int r = 2;; ++r) {
        std::string a;
        for (char ch : cells.Text(r, 1))
            if (ch != '\'') a += ch;
        a = TrimBothStr(a);
        if (a.empty()) break;
        SheetBenefitRow row;
        row.row = r;
        row.empNo = a;
        row.code = TrimBothStr(cells.Text(r, 2));
        auto amount = [&](int column, const char* what, core::Currency& into) {
            const std::string text = CellAmountText(TrimBothStr(cells.Text(r, column)));
            const auto c = core::Currency::Parse(text);
            // Days and units are bounded at ±99,999,999; the message names the column by letter,
            // column 3 as C and 4 as D.
            if (!c || *c > core::Currency::FromWhole(99999999) || *c < -core::Currency::FromWhole(99999999))
                row.problems.push_back("row " + std::to_string(r) + ", column " + std::string(1, char('A' + column - 1)) +
                                       " (" + what + "): '" + text + "' is not a number");
            else
                into = *c;
        };
        amount(3, "days", row.day);
        amount(4, "units", row.unit);
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace shell
