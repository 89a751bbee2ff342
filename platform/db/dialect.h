// The SQL dialect step: statements are written in the payroll database's SQL
// (bracketed and file-name table identifiers, TOP n, EXTRACT, SQL_CHAR casts,
// US date literals); this turns them into what the engine runs.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace db {

// The two engines: the embedded file engine and the database server.
enum class Dialect { Embedded, Server };

struct TranslatedSql {
    // Engine SQL. Parameters are written ":NAME" in upper case for the embedded
    // engine and "$n" for the server, n being the position in paramNames + 1.
    std::string sql;
    std::vector<std::string> paramNames;  // distinct, upper case, in order of first use
};

// Whether a column of a table is a date column. The dialect step asks it for the
// tables a statement names, to decide where a 'MM/DD/YYYY' literal is a date.
using DateColumnTest = std::function<bool(std::string_view table, std::string_view column)>;

// Throws db::Error for text it cannot translate: an unterminated literal, TOP
// without a whole number, an impossible US date compared with a date column.
TranslatedSql TranslateSql(std::string_view sql, const DateColumnTest& isDateColumn = {},
                           Dialect dialect = Dialect::Embedded);

// The one function through which a value is written into SQL text as a literal
// (db::Error for text holding a NUL byte).
std::string QuoteLiteral(std::string_view text);
// An identifier quoted for SQL ("2%BASE_SALARY" -> "\"2%BASE_SALARY\"").
// Identifiers are case-insensitive: the dialect step folds quoted names for the
// server, which keeps its names in lower case.
std::string QuoteIdent(std::string_view name);

}  // namespace db
