/*
 * Writes a database dataset to an .xlsx workbook with libxlsxwriter, one sheet row per dataset row
 * under a bold title row, and starts another sheet once a sheet holds maxRowsPerSheet rows, the
 * title row included. The file is first created with mode 0600 and closed. Book then owns the
 * libxlsxwriter workbook at that path and the formats shared by every cell. WriteDataset writes
 * each field by its type, keeps the widest text per column and sets the column widths when a sheet
 * ends. On any failure the workbook is closed, the file removed, and the returned outcome zeroed.
 */
#include "platform/sheet/xlsx_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/core/currency.h"
#include "platform/core/date.h"
#include "platform/db/dataset.h"

namespace sheet {

namespace {

// Characters, not bytes: the width a column needs for the text.
size_t Chars(const std::string& s)
{
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "é", two bytes, counts
    // as one.
    return static_cast<size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// "1,234.50": how wide a money cell shows.
size_t MoneyChars(core::Currency v)
{
    std::string s = v.toString2();
    // Takes the text to end in a point and two decimals. For "-1234.50" that is 8 - 3 - 1 = 4
    // digits, (4 - 1) / 3 = 1 separator, and a width of 9, as in "-1,234.50".
    const size_t digits = s.size() - 3 - (s[0] == '-' ? 1 : 0);
    return s.size() + (digits > 3 ? (digits - 1) / 3 : 0);
}

// Reads errno when called, so it must come before any call that may change errno.
std::string Failed(const char* what, const std::string& path)
{
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

class Book {
public:
    // When workbook_new fails the formats stay null and ok() is false. Every format gets the same
    // font from the options.
    Book(const std::string& path, const WriteOptions& o) : book_(workbook_new(path.c_str()))
    {
        if (!book_) return;
        auto font = [&](lxw_format* f) {
            format_set_font_name(f, o.fontName.c_str());
            format_set_font_size(f, o.fontSize);
            return f;
        };
        header = font(workbook_add_format(book_));
        format_set_bold(header);
        text = font(workbook_add_format(book_));
        money = font(workbook_add_format(book_));
        format_set_num_format(money, "#,##0.00");
        date = font(workbook_add_format(book_));
        format_set_num_format(date, "dd/mm/yyyy");
    }
    // A workbook never closed is still closed here, and so written.
    ~Book()
    {
        if (book_) workbook_close(book_);
    }
    bool ok() const { return book_ != nullptr; }
    lxw_worksheet* AddSheet() { return workbook_add_worksheet(book_, nullptr); }
    // Clears book_ before closing, so the destructor and a second Close do nothing more; a second
    // Close returns LXW_NO_ERROR.
    lxw_error Close()
    {
        lxw_workbook* b = book_;
        book_ = nullptr;
        return b ? workbook_close(b) : LXW_NO_ERROR;
    }

    lxw_format *header = nullptr, *text = nullptr, *money = nullptr, *date = nullptr;

private:
    lxw_workbook* book_;
};

}  // namespace

WriteOutcome WriteDataset(const std::string& path, db::Dataset& rows, const std::vector<std::string>& titles,
                          const WriteOptions& options)
{
    WriteOutcome out;
    const int columns = rows.FieldCount();
    if (static_cast<int>(titles.size()) != columns) {
        out.error = "the export has " + std::to_string(columns) + " columns but " + std::to_string(titles.size()) +
                    " titles";
        return out;
    }
    // The count includes the title row, so fewer than 2 would leave no room for data.
    if (options.maxRowsPerSheet < 2) {
        out.error = "a sheet must hold a header row and at least one row";
        return out;
    }

    // Created (or cut to nothing) private to the user before anything is
    // written, so that the salaries are never readable by others, and so that
    // a folder that cannot be written is told before the work is done.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        out.error = Failed("cannot create", path);
        return out;
    }
    // The mode given to open applies only to a new file; an existing file keeps its mode through
    // O_TRUNC, hence the fchmod.
    const bool privateFile = ::fchmod(fd, 0600) == 0;
    // Kept because close may change errno before Failed reports it.
    const int savedErrno = errno;
    ::close(fd);
    std::optional<Book> book;
    auto fail = [&](std::string why) {
        // libxlsxwriter has no way to drop a workbook: it is closed (and so
        // written) first, then removed.
        if (book) book->Close();
        std::remove(path.c_str());
        out.ok = false;
        out.rows = 0;
        out.sheets = 0;
        out.error = std::move(why);
        return out;
    };
    if (!privateFile) {
        errno = savedErrno;
        return fail(Failed("cannot make private", path));
    }

    book.emplace(path, options);
    if (!book->ok()) return fail("cannot start the workbook for " + path);

    lxw_worksheet* ws = nullptr;
    std::vector<size_t> widths;
    lxw_row_t row = 0;
    // Each width gets 2 characters of margin and is capped at 255, the largest width a column can
    // have.
    auto finishSheet = [&] {
        for (int c = 0; c < columns; ++c)
            worksheet_set_column(ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                                 static_cast<double>(std::min<size_t>(widths[c] + 2, 255)), nullptr);
    };
    auto startSheet = [&]() -> lxw_error {
        // The previous sheet's widths are applied before widths is reset for the new one.
        if (ws) finishSheet();
        ws = book->AddSheet();
        if (!ws) return LXW_ERROR_MEMORY_MALLOC_FAILED;
        ++out.sheets;
        widths.assign(columns, 0);
        row = 0;
        for (int c = 0; c < columns; ++c) {
            widths[c] = Chars(titles[c]);
            if (lxw_error e = worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), titles[c].c_str(), book->header))
                return e;
        }
        row = 1;
        return LXW_NO_ERROR;
    };

    if (lxw_error e = startSheet()) return fail(std::string("cannot write the header: ") + lxw_strerror(e));
    for (rows.First(); !rows.Eof(); rows.Next()) {
        // row counts the title row. With maxRowsPerSheet 3, a sheet holds the title and 2 data
        // rows, and the third data row starts sheet 2.
        if (static_cast<int>(row) >= options.maxRowsPerSheet)
            if (lxw_error e = startSheet()) return fail(std::string("cannot start a sheet: ") + lxw_strerror(e));
        for (int c = 0; c < columns; ++c) {
            db::Field& f = rows.Fields(c);
            if (f.IsNull()) continue;
            const auto col = static_cast<lxw_col_t>(c);
            lxw_error e = LXW_NO_ERROR;
            size_t width = 0;
            switch (f.DataType()) {
            case db::FieldType::Currency: {
                const core::Currency v = f.AsCurrency();
                e = worksheet_write_number(ws, row, col, v.toDouble(), book->money);
                width = MoneyChars(v);
                break;
            }
            case db::FieldType::Integer:
            case db::FieldType::AutoInc:
            case db::FieldType::Float: {
                const double v = f.AsFloat();
                // Numbers get only the font, with no number format of their own.
                e = worksheet_write_number(ws, row, col, v, book->text);
                char buf[32];
                std::snprintf(buf, sizeof buf, "%g", v);
                width = std::strlen(buf);
                break;
            }
            case db::FieldType::Date:
            case db::FieldType::DateTime: {
                const core::Date d = f.AsDate();
                // Inside the switch, continue moves to the next column, so a null date leaves the
                // cell empty and its width unchanged.
                if (d.isNull()) continue;
                lxw_datetime dt{d.year(), d.month(), d.day(), 0, 0, 0};
                e = worksheet_write_datetime(ws, row, col, &dt, book->date);
                width = 10;
                break;
            }
            case db::FieldType::Logical:
                e = worksheet_write_boolean(ws, row, col, f.AsBoolean(), book->text);
                width = 5;
                break;
            case db::FieldType::Blob:
                continue;  // no cell for binary data
            default: {
                const std::string s = f.AsString();
                e = worksheet_write_string(ws, row, col, s.c_str(), book->text);
                width = Chars(s);
                break;
            }
            }
            // out.rows + 1 is the row's number from 1 across all sheets, not its place in the
            // current sheet.
            if (e != LXW_NO_ERROR)
                return fail("cannot write " + titles[c] + " of row " + std::to_string(out.rows + 1) + ": " +
                            lxw_strerror(e));
            widths[c] = std::max(widths[c], width);
        }
        ++row;
        ++out.rows;
    }
    finishSheet();
    // Cleared so that only an errno set while closing is added to the message.
    errno = 0;
    if (lxw_error e = book->Close()) {
        std::string why = std::string("cannot write ") + path + ": " + lxw_strerror(e);
        if (errno) why += std::string(" (") + std::strerror(errno) + ")";
        return fail(why);
    }
    out.ok = true;
    return out;
}

}  // namespace sheet
