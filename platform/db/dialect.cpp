/*
 * Rewrites the program's SQL text for one of two dialects. Tokenize splits the text into typed
 * tokens, keeping spaces and comments so the layout survives. TranslateSql then walks the tokens
 * once, copying most through and rewriting some: quoted names lose a .ADT suffix, :name parameters
 * become $n or :NAME, SQL_ type words become native types, TOP n becomes a LIMIT, and EXTRACT
 * becomes a cast. A US date literal compared with a date column is rewritten as an ISO date. A
 * stack of Level records follows parenthesis nesting, holding what closes each level and its
 * pending TOP limit. For the server, each level also tracks the ORDER BY items that need a NULLS
 * order and any FROM subquery that needs a name.
 */
#include "platform/db/dialect.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>

#include "platform/core/date.h"
#include "platform/core/text.h"
#include "platform/db/error.h"

namespace db {

namespace {

// QIdent is a "double-quoted" name and BIdent a [bracketed] one.
enum class Tok { Space, Comment, String, QIdent, BIdent, Param, Number, Ident, Punct };

// For String, QIdent and BIdent the text is the body without its quotes, with doubled quotes
// collapsed. For Param it is the name without its colon. For every other kind it is the exact
// slice of the source.
struct Token {
    Tok kind;
    std::string text;
};

// '#' and '@' may start a name, but only '#' and '$' may continue one. A parameter must start with
// a letter or underscore, so ":1" stays two Punct tokens.
bool IdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '#' || c == '@'; }
bool ParamStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#'; }

std::vector<Token> Tokenize(std::string_view s)
{
    std::vector<Token> out;
    size_t i = 0, n = s.size();
    while (i < n) {
        char c = s[i];
        size_t st = i;
        if (std::isspace(static_cast<unsigned char>(c))) {
            while (i < n && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
            out.push_back({Tok::Space, std::string(s.substr(st, i - st))});
        } else if (c == '-' && i + 1 < n && s[i + 1] == '-') {
            while (i < n && s[i] != '\n') ++i;
            out.push_back({Tok::Comment, std::string(s.substr(st, i - st))});
        } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            // An unclosed block comment runs to the end of the text rather than failing.
            size_t e = s.find("*/", i + 2);
            i = e == std::string_view::npos ? n : e + 2;
            out.push_back({Tok::Comment, std::string(s.substr(st, i - st))});
        } else if (c == '\'' || c == '"' || c == '[') {
            char close = c == '[' ? ']' : c;
            std::string body;
            ++i;
            bool closed = false;
            while (i < n) {
                if (s[i] == close) {
                    // Inside quotes, a doubled quote is one literal quote: 'O''Brien' gives the
                    // body O'Brien. Brackets have no escape, so the first ']' closes the name.
                    if (close != ']' && i + 1 < n && s[i + 1] == close) { body += close; i += 2; continue; }
                    ++i;
                    closed = true;
                    break;
                }
                body += s[i++];
            }
            if (!closed) throw Error("Unterminated " + std::string(c == '\'' ? "string literal" : "identifier") +
                                     " in SQL statement");
            out.push_back({c == '\'' ? Tok::String : c == '"' ? Tok::QIdent : Tok::BIdent, body});
        } else if (c == ':' && i + 1 < n && ParamStart(s[i + 1])) {
            // Skips the colon and the first name character; the token keeps the name only, so
            // ":emp_no" gives Param "emp_no".
            i += 2;
            while (i < n && IdentChar(s[i])) ++i;
            out.push_back({Tok::Param, std::string(s.substr(st + 1, i - st - 1))});
        } else if (std::isdigit(static_cast<unsigned char>(c)) || (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            while (i < n && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '.' || s[i] == '_' || s[i] == '%')) ++i;
            // A column like 2%BASE_SALARY or 8A6D3_DAY written bare starts with a digit.
            std::string t(s.substr(st, i - st));
            bool ident = false;
            // A digit-led run containing a letter, '_' or '%' is a name, unless it is only digits,
            // dots and e/E. So "1e5" and "12.5" are numbers, while "8A6D3_DAY" and "2%BASE_SALARY"
            // are names.
            for (char ch : t) if (std::isalpha(static_cast<unsigned char>(ch)) || ch == '_' || ch == '%') ident = true;
            bool exponent = t.size() > 1 && (t.find_first_of("eE") != std::string::npos) &&
                            t.find_first_not_of("0123456789.eE") == std::string::npos;
            out.push_back({ident && !exponent ? Tok::Ident : Tok::Number, t});
        } else if (IdentStart(c)) {
            // The first character is taken whatever it is: '@' may start a name but not continue one.
            ++i;
            while (i < n && IdentChar(s[i])) ++i;
            out.push_back({Tok::Ident, std::string(s.substr(st, i - st))});
        } else {
            // Two-character operators stay together so the date-literal rule can see them.
            if (i + 1 < n && ((c == '<' && (s[i + 1] == '=' || s[i + 1] == '>')) || (c == '>' && s[i + 1] == '=') ||
                              (c == '!' && s[i + 1] == '=') || (c == '|' && s[i + 1] == '|'))) {
                i += 2;
            } else {
                ++i;
            }
            // Every other character, such as '.', ',', '(' or ';', is a one-character Punct token.
            out.push_back({Tok::Punct, std::string(s.substr(st, i - st))});
        }
    }
    return out;
}

// The .ADT suffix is matched without regard to case: "employee.adt" gives "employee". A name that
// is exactly ".ADT" is kept as it is.
std::string StripFileExt(std::string_view name)
{
    std::string u = core::Upper(name);
    if (u.size() > 4 && u.compare(u.size() - 4, 4, ".ADT") == 0) return std::string(name.substr(0, name.size() - 4));
    return std::string(name);
}

// Maps SQL_ type words to native types. The embedded engine gets TEXT for dates and timestamps and
// REAL for numerics. nullptr means the word is not a type word and passes through unchanged.
const char* CastType(const std::string& upper, Dialect d)
{
    const bool server = d == Dialect::Server;
    if (upper == "SQL_CHAR" || upper == "SQL_VARCHAR" || upper == "SQL_LONGVARCHAR" || upper == "SQL_CICHAR" ||
        upper == "SQL_TIME")
        return "TEXT";
    if (upper == "SQL_DATE") return server ? "DATE" : "TEXT";
    if (upper == "SQL_TIMESTAMP") return server ? "TIMESTAMP(0)" : "TEXT";
    if (upper == "SQL_INTEGER" || upper == "SQL_SMALLINT" || upper == "SQL_BIT") return "INTEGER";
    if (upper == "SQL_NUMERIC" || upper == "SQL_DOUBLE" || upper == "SQL_FLOAT" || upper == "SQL_MONEY" ||
        upper == "SQL_DECIMAL" || upper == "SQL_REAL")
        return server ? "DOUBLE PRECISION" : "REAL";
    return nullptr;
}

std::string Lower(std::string_view s)
{
    std::string r(s);
    for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

// One Level per open parenthesis, plus the outermost. closer is written when the level's ')'
// arrives: ")" normally, or ") AS INTEGER)" for an EXTRACT rewrite. limit is a TOP count, with -1
// meaning none.
struct Level {
    std::string closer = ")";
    int64_t limit = -1;
    // Inside an ORDER BY list (server): where the current item's text ends in
    // the output, its last word, and whether it says NULLS itself.
    bool inOrder = false;
    size_t itemEnd = std::string::npos;
    std::string last{};
    bool hasNulls = false;
    // A subquery in FROM (server): it needs a name there.
    bool derived = false;
    std::string clause{};  // the last clause keyword at this level (FROM, WHERE ...)
};

// Recorded as Level::clause, so a comma can be told to separate FROM items.
bool IsClauseWord(const std::string& u)
{
    static const char* const kWords[] = {"SELECT", "FROM", "WHERE", "GROUP", "HAVING", "ORDER", "JOIN", "ON",
                                         "SET", "VALUES", "UNION", "EXCEPT", "INTERSECT", "LIMIT", "INTO"};
    for (const char* w : kWords)
        if (u == w) return true;
    return false;
}

// Words that may follow a subquery in FROM and are not its name.
bool FollowsFromItem(const std::string& u)
{
    static const char* const kWords[] = {"WHERE", "GROUP", "HAVING", "ORDER", "JOIN", "INNER", "LEFT", "RIGHT",
                                         "FULL", "CROSS", "NATURAL", "ON", "UNION", "EXCEPT", "INTERSECT", "LIMIT",
                                         "OFFSET", "WINDOW", "FETCH", "FOR", "USING"};
    for (const char* w : kWords)
        if (u == w) return true;
    return false;
}

bool IsComparison(const Token* t)
{
    return t && t->kind == Tok::Punct &&
           (t->text == "=" || t->text == "<" || t->text == ">" || t->text == "<=" || t->text == ">=" ||
            t->text == "<>" || t->text == "!=");
}

bool IsColumnRef(const Token* t)
{
    return t && (t->kind == Tok::Ident || t->kind == Tok::QIdent || t->kind == Tok::BIdent);
}

// "MM/DD/YYYY": two digits, slash, two digits, slash, four digits.
bool UsDateShape(std::string_view t)
{
    if (t.size() != 10 || t[2] != '/' || t[5] != '/') return false;
    for (size_t i : {0, 1, 3, 4, 6, 7, 8, 9})
        if (t[i] < '0' || t[i] > '9') return false;
    return true;
}

}  // namespace

// Each single quote is doubled: O'Brien becomes 'O''Brien'.
std::string QuoteLiteral(std::string_view text)
{
    // SQL text ends at a NUL byte in one engine and refuses it in the other.
    if (text.find('\0') != std::string_view::npos) throw Error("A NUL byte cannot be written into an SQL statement");
    std::string r = "'";
    for (char c : text) {
        if (c == '\'') r += '\'';
        r += c;
    }
    r += '\'';
    return r;
}

// Each double quote is doubled: a"b becomes "a""b".
std::string QuoteIdent(std::string_view name)
{
    std::string r = "\"";
    for (char c : name) {
        if (c == '"') r += '"';
        r += c;
    }
    r += '"';
    return r;
}

TranslatedSql TranslateSql(std::string_view sql, const DateColumnTest& isDateColumn, Dialect dialect)
{
    const bool server = dialect == Dialect::Server;
    std::vector<Token> toks = Tokenize(sql);
    TranslatedSql out;
    // The outermost level is never popped, because ')' pops only while more than one level is
    // open. A stray ')' is copied as written.
    std::vector<Level> levels(1);
    std::string& o = out.sql;
    o.reserve(sql.size() + 16);

    // Returns the back-th significant token before i, skipping spaces and comments; back 1 is the
    // one just before.
    auto prevSig = [&](size_t i, int back) -> const Token* {
        for (size_t j = i; j-- > 0;) {
            if (toks[j].kind == Tok::Space || toks[j].kind == Tok::Comment) continue;
            if (--back == 0) return &toks[j];
        }
        return nullptr;
    };
    auto nextSig = [&](size_t i) -> size_t {
        for (size_t j = i + 1; j < toks.size(); ++j)
            if (toks[j].kind != Tok::Space && toks[j].kind != Tok::Comment) return j;
        return toks.size();
    };
    auto isIdent = [](const Token* t, const char* word) {
        return t && t->kind == Tok::Ident && core::IEquals(t->text, word);
    };
    // Steps forward ahead significant tokens from i; ahead 1 is the next significant token.
    auto sigAfter = [&](size_t i, int ahead) -> const Token* {
        size_t j = i;
        while (ahead-- > 0 && j < toks.size()) j = nextSig(j);
        return j < toks.size() ? &toks[j] : nullptr;
    };
    // The column a literal at i is compared with: "COL op lit", "lit op COL",
    // "COL [NOT] BETWEEN lit AND lit".
    auto comparedColumn = [&](size_t i) -> const Token* {
        const Token* p = prevSig(i, 1);
        if (IsComparison(p)) return IsColumnRef(prevSig(i, 2)) ? prevSig(i, 2) : nullptr;
        if (IsComparison(sigAfter(i, 1))) {
            // "lit op T.COL": the column is the last part of a qualified name.
            int k = 2;
            while (IsColumnRef(sigAfter(i, k)) && sigAfter(i, k + 1) && sigAfter(i, k + 1)->text == "." &&
                   IsColumnRef(sigAfter(i, k + 2)))
                k += 2;
            return IsColumnRef(sigAfter(i, k)) ? sigAfter(i, k) : nullptr;
        }
        int back = 0;
        if (isIdent(p, "BETWEEN")) back = 2;
        else if (isIdent(p, "AND") && prevSig(i, 2) && prevSig(i, 2)->kind == Tok::String && isIdent(prevSig(i, 3), "BETWEEN"))
            back = 4;
        if (!back) return nullptr;
        if (isIdent(prevSig(i, back), "NOT")) ++back;
        return IsColumnRef(prevSig(i, back)) ? prevSig(i, back) : nullptr;
    };
    // The tables the statement may name: every identifier is asked about.
    std::vector<std::string> names;
    bool namesRead = false;
    // Table names are gathered only when a date-shaped literal first needs them. Every name token
    // is offered as a table, keywords and column names included, uppercased and without .ADT. The
    // test is then asked about each one until one says the column is a date.
    auto isDate = [&](const std::string& column) {
        if (!isDateColumn) return false;
        if (!namesRead) {
            namesRead = true;
            for (const Token& t : toks) {
                if (!IsColumnRef(&t)) continue;
                std::string n = core::Upper(StripFileExt(t.text));
                if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
            }
        }
        for (const std::string& table : names)
            if (isDateColumn(table, column)) return true;
        return false;
    };
    // The server sorts NULL after every value unless told otherwise; the
    // embedded engine (and the payroll database) sort it first.
    auto closeOrderItem = [&](Level& l) {
        if (l.itemEnd != std::string::npos && !l.hasNulls)
            o.insert(l.itemEnd, l.last == "DESC" ? " NULLS LAST" : " NULLS FIRST");
        l.itemEnd = std::string::npos;
        l.hasNulls = false;
        l.last.clear();
    };
    // The server gets names lowercased and quoted: [Emp No] becomes "emp no". The embedded engine
    // keeps the case.
    auto ident = [&](std::string_view name) { return QuoteIdent(server ? Lower(name) : std::string(name)); };
    int derivedCount = 0;

    for (size_t i = 0; i < toks.size(); ++i) {
        const Token& t = toks[i];
        const bool significant = t.kind != Tok::Space && t.kind != Tok::Comment;
        // An item's end is detected before the token is written, so the NULLS text goes ahead of
        // the comma, the ')' or the keyword. A comma starts the next item, while ';', ')' or one
        // of these keywords ends the list.
        if (server && significant && levels.back().inOrder) {
            Level& l = levels.back();
            const std::string u = t.kind == Tok::Ident ? core::Upper(t.text) : std::string();
            if (t.kind == Tok::Punct && (t.text == "," || t.text == ";" || t.text == ")")) {
                closeOrderItem(l);
                if (t.text != ",") l.inOrder = false;
            } else if (u == "LIMIT" || u == "OFFSET" || u == "UNION" || u == "EXCEPT" || u == "INTERSECT" ||
                       u == "FETCH" || u == "FOR") {
                closeOrderItem(l);
                l.inOrder = false;
            }
        }
        switch (t.kind) {
        case Tok::Space:
        case Tok::Comment:
        case Tok::Number: o += t.text; break;
        case Tok::String: {
            // A US date literal compared with a date column: the engine keeps ISO
            // dates. Compared with anything else it is text and stays as written.
            if (UsDateShape(t.text)) {
                const Token* col = comparedColumn(i);
                // The column's text is passed without .ADT but in its written case.
                if (col && isDate(StripFileExt(col->text))) {
                    auto d = core::Date::ParseUs(t.text);
                    if (!d) throw Error("'" + t.text + "' is not a valid date (MM/DD/YYYY) in the SQL statement");
                    o += QuoteLiteral(d->toIso());
                    break;
                }
            }
            // Every other literal is quoted again, so a NUL byte in it is refused here.
            o += QuoteLiteral(t.text);
            break;
        }
        case Tok::QIdent:
        case Tok::BIdent: o += ident(StripFileExt(t.text)); break;
        case Tok::Param: {
            // Names are uppercased and numbered in first-seen order, so ":a ... :b ... :A" gives
            // paramNames {A, B}. The server text then reads "$1 ... $2 ... $1".
            std::string name = core::Upper(t.text);
            size_t pos = 0;
            while (pos < out.paramNames.size() && out.paramNames[pos] != name) ++pos;
            if (pos == out.paramNames.size()) out.paramNames.push_back(name);
            if (server) {
                o += '$';
                o += std::to_string(pos + 1);
            } else {
                o += ':';
                o += name;
            }
            break;
        }
        case Tok::Ident: {
            std::string u = core::Upper(t.text);
            // employee.ADT written bare: the table name without its file extension.
            if (i + 2 < toks.size() && toks[i + 1].kind == Tok::Punct && toks[i + 1].text == "." &&
                toks[i + 2].kind == Tok::Ident && core::IEquals(toks[i + 2].text, "ADT")) {
                o += t.text;
                i += 2;
                break;
            }
            if (u == "TOP") {
                const Token* p = prevSig(i, 1);
                bool afterSelect = isIdent(p, "SELECT") || (isIdent(p, "DISTINCT") && isIdent(prevSig(i, 2), "SELECT"));
                size_t j = nextSig(i);
                // TOP counts only after SELECT or SELECT DISTINCT and before a number token;
                // otherwise the word is written unchanged. TOP, its number and one following blank
                // are dropped, and the count is written as LIMIT when the level closes. "1.5" or
                // "1e3" stops from_chars early and is refused.
                if (afterSelect && j < toks.size() && toks[j].kind == Tok::Number) {
                    const std::string& num = toks[j].text;
                    int64_t limit = -1;
                    auto [end, ec] = std::from_chars(num.data(), num.data() + num.size(), limit);
                    if (ec != std::errc() || end != num.data() + num.size() || limit < 0)
                        throw Error("TOP needs a whole number of rows, not " + num);
                    levels.back().limit = limit;
                    i = j;
                    // drop the blank that followed the number
                    if (i + 1 < toks.size() && toks[i + 1].kind == Tok::Space) ++i;
                    break;
                }
            }
            if (u == "EXTRACT") {
                size_t j = nextSig(i);
                if (j < toks.size() && toks[j].text == "(") {
                    size_t k = nextSig(j);
                    size_t f = nextSig(k);
                    if (k < toks.size() && f < toks.size() && isIdent(&toks[f], "FROM")) {
                        std::string unit = core::Upper(toks[k].text);
                        const char* fmt = unit == "YEAR" ? "%Y" : unit == "MONTH" ? "%m" : unit == "DAY" ? "%d" : nullptr;
                        if (!fmt) throw Error("EXTRACT of " + toks[k].text + " is not supported");
                        // The '(' after EXTRACT opens no level of its own; the cast level stands
                        // in for it, and i jumps to FROM. "EXTRACT(year FROM x)" becomes
                        // "CAST(EXTRACT(YEAR FROM x) AS INTEGER)" for the server and
                        // "CAST(strftime('%Y', x) AS INTEGER)" for the embedded engine.
                        if (server) {
                            o += "CAST(EXTRACT(" + unit + " FROM";
                        } else {
                            o += "CAST(strftime('";
                            o += fmt;
                            o += "',";
                        }
                        Level cast;
                        cast.closer = ") AS INTEGER)";
                        levels.push_back(std::move(cast));
                        i = f;
                        break;
                    }
                }
            }
            // Any name spelled as one of CastType's words is replaced wherever it stands.
            if (const char* ct = CastType(u, dialect)) { o += ct; break; }
            // A column such as 2%BASE_SALARY written bare.
            if (server && (std::isdigit(static_cast<unsigned char>(t.text[0])) || t.text.find('%') != std::string::npos)) {
                o += ident(t.text);
                break;
            }
            o += t.text;
            break;
        }
        case Tok::Punct:
            if (t.text == "(") {
                Level inner;
                // A level is a FROM subquery when it opens on SELECT right after FROM, after JOIN,
                // or after a comma while the enclosing level's last clause word is FROM.
                if (server) {
                    const Token* p = prevSig(i, 1);
                    const size_t n = nextSig(i);
                    const bool select = n < toks.size() && isIdent(&toks[n], "SELECT");
                    const bool fromItem = isIdent(p, "FROM") || isIdent(p, "JOIN") ||
                                          (p && p->kind == Tok::Punct && p->text == "," && levels.back().clause == "FROM");
                    inner.derived = select && fromItem;
                }
                levels.push_back(std::move(inner));
                o += '(';
            } else if (t.text == ")" && levels.size() > 1) {
                Level l = levels.back();
                levels.pop_back();
                // A TOP limit inside a subquery goes just before the subquery's closer.
                if (l.limit >= 0) o += " LIMIT " + std::to_string(l.limit);
                o += l.closer;
                if (l.derived) {
                    const size_t n = nextSig(i);
                    // A following AS, or any name not in FollowsFromItem, counts as the subquery's
                    // name. "FROM (SELECT ...) WHERE" becomes "FROM (SELECT ...) AS DERIVED1
                    // WHERE".
                    const bool named = n < toks.size() && (toks[n].kind == Tok::QIdent || toks[n].kind == Tok::BIdent ||
                                                           (toks[n].kind == Tok::Ident &&
                                                            !FollowsFromItem(core::Upper(toks[n].text))));
                    if (!named) o += " AS DERIVED" + std::to_string(++derivedCount);
                }
            } else {
                o += t.text;
            }
            break;
        }
        // This runs after the token is written, so itemEnd is the output length after it. When ')'
        // has just popped a level, the update goes to the enclosing level. Thus in ORDER BY
        // COALESCE(A, B) the inner commas leave the item whole, and the item ends after its ')'.
        if (server && significant) {
            Level& l = levels.back();
            if (t.kind == Tok::Ident && IsClauseWord(core::Upper(t.text))) l.clause = core::Upper(t.text);
            if (l.inOrder && !(t.kind == Tok::Punct && t.text == ",")) {
                l.itemEnd = o.size();
                l.last = t.kind == Tok::Ident ? core::Upper(t.text) : std::string();
                if (l.last == "NULLS") l.hasNulls = true;
            }
            if (isIdent(&t, "BY") && isIdent(prevSig(i, 1), "ORDER")) {
                l.inOrder = true;
                l.itemEnd = std::string::npos;
                l.hasNulls = false;
            }
        }
    }
    // An ORDER BY list still open at the end of the text gets its NULLS order here.
    for (size_t k = levels.size(); k-- > 0;)
        if (levels[k].inOrder) closeOrderItem(levels[k]);
    // Trailing blanks and semicolons are trimmed so the limit stays in the statement: "SELECT TOP
    // 3 * FROM T;" becomes "SELECT * FROM T LIMIT 3".
    if (levels.front().limit >= 0) {
        while (!o.empty() && (std::isspace(static_cast<unsigned char>(o.back())) || o.back() == ';')) o.pop_back();
        o += " LIMIT " + std::to_string(levels.front().limit);
    }
    return out;
}

}  // namespace db
