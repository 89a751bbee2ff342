// The SQL dialect step: statements are written in the payroll database's SQL
// (bracketed and file-name table identifiers, TOP n, EXTRACT, SQL_CHAR casts,
// US date literals); this turns them into what the engine runs.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace db {

struct TranslatedSql {
    std::string sql;                      // engine SQL; parameters written ":NAME" in upper case
    std::vector<std::string> paramNames;  // distinct, upper case, in order of first use
};

// Whether a column of a table is a date column. The dialect step asks it for the
// tables a statement names, to decide where a 'MM/DD/YYYY' literal is a date.
using DateColumnTest = std::function<bool(std::string_view table, std::string_view column)>;

// Throws db::Error for text it cannot translate: an unterminated literal, TOP
// without a whole number, an impossible US date compared with a date column.
TranslatedSql TranslateSql(std::string_view sql, const DateColumnTest& isDateColumn = {});

// The one function through which a value is written into SQL text as a literal
// (db::Error for text holding a NUL byte).
std::string QuoteLiteral(std::string_view text);
// An identifier quoted for SQL ("2%BASE_SALARY" -> "\"2%BASE_SALARY\"").
std::string QuoteIdent(std::string_view name);

}  // namespace db
