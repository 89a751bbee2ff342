#include "platform/db/dialect.h"

#include <cctype>

#include "platform/core/date.h"
#include "platform/core/text.h"
#include "platform/db/error.h"

namespace db {

namespace {

enum class Tok { Space, Comment, String, QIdent, BIdent, Param, Number, Ident, Punct };

struct Token {
    Tok kind;
    std::string text;
};

bool IdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '#' || c == '@'; }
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
        } else if (c == ':' && i + 1 < n && IdentStart(s[i + 1])) {
            ++i;
            while (i < n && IdentChar(s[i])) ++i;
            out.push_back({Tok::Param, std::string(s.substr(st + 1, i - st - 1))});
        } else if (std::isdigit(static_cast<unsigned char>(c)) || (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            while (i < n && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '.' || s[i] == '_' || s[i] == '%')) ++i;
            // A column like 2%BASE_SALARY or 8A6D3_DAY written bare starts with a digit.
            std::string t(s.substr(st, i - st));
            bool ident = false;
            for (char ch : t) if (std::isalpha(static_cast<unsigned char>(ch)) || ch == '_' || ch == '%') ident = true;
            bool exponent = t.size() > 1 && (t.find_first_of("eE") != std::string::npos) &&
                            t.find_first_not_of("0123456789.eE") == std::string::npos;
            out.push_back({ident && !exponent ? Tok::Ident : Tok::Number, t});
        } else if (IdentStart(c)) {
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
            out.push_back({Tok::Punct, std::string(s.substr(st, i - st))});
        }
    }
    return out;
}

std::string StripFileExt(std::string_view name)
{
    std::string u = core::Upper(name);
    if (u.size() > 4 && u.compare(u.size() - 4, 4, ".ADT") == 0) return std::string(name.substr(0, name.size() - 4));
    return std::string(name);
}

const char* CastType(const std::string& upper)
{
    if (upper == "SQL_CHAR" || upper == "SQL_VARCHAR" || upper == "SQL_LONGVARCHAR" || upper == "SQL_CICHAR" ||
        upper == "SQL_DATE" || upper == "SQL_TIMESTAMP" || upper == "SQL_TIME")
        return "TEXT";
    if (upper == "SQL_INTEGER" || upper == "SQL_SMALLINT" || upper == "SQL_BIT") return "INTEGER";
    if (upper == "SQL_NUMERIC" || upper == "SQL_DOUBLE" || upper == "SQL_FLOAT" || upper == "SQL_MONEY" ||
        upper == "SQL_DECIMAL" || upper == "SQL_REAL")
        return "REAL";
    return nullptr;
}

struct Level {
    std::string closer = ")";
    long limit = -1;
};

}  // namespace

std::string QuoteLiteral(std::string_view text)
{
    std::string r = "'";
    for (char c : text) {
        if (c == '\'') r += '\'';
        r += c;
    }
    r += '\'';
    return r;
}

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

TranslatedSql TranslateSql(std::string_view sql)
{
    std::vector<Token> toks = Tokenize(sql);
    TranslatedSql out;
    std::vector<Level> levels(1);
    std::string& o = out.sql;
    o.reserve(sql.size() + 16);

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

    for (size_t i = 0; i < toks.size(); ++i) {
        const Token& t = toks[i];
        switch (t.kind) {
        case Tok::Space:
        case Tok::Comment:
        case Tok::Number: o += t.text; break;
        case Tok::String: {
            // A US date literal compared with a date column: the engine keeps ISO dates.
            const Token* p = prevSig(i, 1);
            bool compared = p && ((p->kind == Tok::Punct && (p->text == "=" || p->text == "<" || p->text == ">" ||
                                                             p->text == "<=" || p->text == ">=" || p->text == "<>" ||
                                                             p->text == "!=")) ||
                                  isIdent(p, "BETWEEN") || isIdent(p, "AND"));
            if (compared) {
                if (auto d = core::Date::ParseUs(t.text)) { o += QuoteLiteral(d->toIso()); break; }
            }
            o += QuoteLiteral(t.text);
            break;
        }
        case Tok::QIdent:
        case Tok::BIdent: o += QuoteIdent(StripFileExt(t.text)); break;
        case Tok::Param: {
            std::string name = core::Upper(t.text);
            bool seen = false;
            for (auto& pn : out.paramNames) seen = seen || pn == name;
            if (!seen) out.paramNames.push_back(name);
            o += ':';
            o += name;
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
                if (afterSelect && j < toks.size() && toks[j].kind == Tok::Number) {
                    levels.back().limit = std::stol(toks[j].text);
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
                        o += "CAST(strftime('";
                        o += fmt;
                        o += "',";
                        levels.push_back(Level{") AS INTEGER)", -1});
                        i = f;
                        break;
                    }
                }
            }
            if (const char* ct = CastType(u)) { o += ct; break; }
            o += t.text;
            break;
        }
        case Tok::Punct:
            if (t.text == "(") {
                levels.push_back(Level{});
                o += '(';
            } else if (t.text == ")" && levels.size() > 1) {
                Level l = levels.back();
                levels.pop_back();
                if (l.limit >= 0) o += " LIMIT " + std::to_string(l.limit);
                o += l.closer;
            } else {
                o += t.text;
            }
            break;
        }
    }
    if (levels.front().limit >= 0) {
        while (!o.empty() && (std::isspace(static_cast<unsigned char>(o.back())) || o.back() == ';')) o.pop_back();
        o += " LIMIT " + std::to_string(levels.front().limit);
    }
    return out;
}

}  // namespace db
