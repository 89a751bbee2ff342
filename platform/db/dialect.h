// The SQL dialect step: statements are written in the payroll database's SQL
// (bracketed and file-name table identifiers, TOP n, EXTRACT, SQL_CHAR casts,
// US date literals); this turns them into what the engine runs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace db {

struct TranslatedSql {
    std::string sql;                      // engine SQL; parameters written ":NAME" in upper case
    std::vector<std::string> paramNames;  // distinct, upper case, in order of first use
};

TranslatedSql TranslateSql(std::string_view sql);

// The one function through which a value is written into SQL text as a literal.
std::string QuoteLiteral(std::string_view text);
// An identifier quoted for SQL ("2%BASE_SALARY" -> "\"2%BASE_SALARY\"").
std::string QuoteIdent(std::string_view name);

}  // namespace db
