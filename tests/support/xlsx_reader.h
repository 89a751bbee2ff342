// Reads an .xlsx workbook back for the tests: each sheet's name and cells as
// the file holds them (text, the number's text, "1"/"0" for Booleans), with
// each cell's font and number format from the styles. libzip opens the
// package, Qt's XML stream reader reads the parts.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace xlsx_test {

struct Cell {
    std::string value;   // shared or inline string, or the number as written
    char type = 'n';     // 's' text, 'n' number, 'b' Boolean
    std::string font;    // font name of the cell's style
    double fontSize = 0;
    bool bold = false;
    std::string numberFormat;  // the format code ("General" when none)
};

struct Sheet {
    std::string name;
    // rows[r][c]: row and column from 0; a missing cell is an empty Cell.
    std::vector<std::vector<Cell>> rows;
    std::map<int, double> columnWidths;  // column from 0 -> width in characters
    const Cell& At(size_t r, size_t c) const;
};

struct Workbook {
    std::vector<Sheet> sheets;
    std::string error;  // why the file could not be read; empty when it was
};

Workbook ReadXlsx(const std::string& path);

}  // namespace xlsx_test
