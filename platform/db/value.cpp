/*
 * Converts column values between the kinds the engine holds (null, integer, real, text, blob) and
 * the typed reads that fields ask for, and shapes values into the form a column of a given type
 * stores. The Value readers share the local parsing helpers, and any conversion that cannot parse
 * or does not fit throws db::Error. ToStorage is the general path to a stored value. StoreInto,
 * StoreTextInto and StoreMoneyInto write into an existing Value, taking direct routes when the
 * kind already matches the column and falling back to ToStorage otherwise. FieldTypeFromDecl maps
 * a declared schema type to a FieldType by its prefix.
 */
#include "platform/db/value.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/core/text.h"
#include "platform/db/error.h"

namespace db {

namespace {
// With 15 significant digits, 0.1 prints as "0.1" rather than "0.10000000000000001", and 1e20
// prints as "1e+20".
std::string FormatFloat(double d)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", d);
    return buf;
}

// Trailing blanks and leading spaces are dropped, and one '+' is skipped because from_chars
// rejects it. The whole rest must be digits: " +42 " gives 42, while "4 2" and "" fail.
bool ParseInt(std::string_view s, int64_t& out)
{
    s = core::RTrimBlanks(s);
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size() && !s.empty();
}

// A double as a whole number, halves away from zero; false when it does not fit.
bool WholeOf(double d, int64_t& out)
{
    // 2.5 rounds to 3 and -2.5 to -3.
    double r = std::round(d);
    // 9223372036854775808.0 is 2^63, so casting it would be out of range. The negated test also
    // rejects NaN, which fails both comparisons, and it rejects -2^63 itself.
    if (!(r > -9223372036854775808.0 && r < 9223372036854775808.0)) return false;
    out = static_cast<int64_t>(r);
    return true;
}

[[noreturn]] void DoesNotFit(const std::string& value, const char* what)
{
    throw Error(value + " does not fit " + what);
}

// strtod skips leading whitespace itself; only trailing spaces may follow the number. It also
// accepts forms such as "inf" and "nan", which the callers then test with isfinite.
bool ParseFloat(std::string_view s, double& out)
{
    std::string t(core::RTrimBlanks(s));
    if (t.empty()) return false;
    char* end = nullptr;
    out = std::strtod(t.c_str(), &end);
    while (end && *end == ' ') ++end;
    return end && *end == '\0';
}
}  // namespace

// Int and Real compare by numeric value, so Int 3 equals Real 3.0; asFloat throws there if the
// Real is infinite. Text and Blob with the same bytes are unequal because their kinds differ.
bool Value::operator==(const Value& o) const
{
    if (kind != o.kind) {
        if ((kind == Kind::Int || kind == Kind::Real) && (o.kind == Kind::Int || o.kind == Kind::Real))
            return asFloat() == o.asFloat();
        return false;
    }
    switch (kind) {
    case Kind::Null: return true;
    case Kind::Int: return i == o.i;
    case Kind::Real: return d == o.d;
    default: return s == o.s;
    }
}

// The type only changes the rendering: Int under Logical shows "True"/"False", Real under Currency
// shows its plain currency text, and Text under Date shows the parsed date's display form.
std::string Value::asString(FieldType t) const
{
    switch (kind) {
    case Kind::Null: return {};
    case Kind::Text:
    case Kind::Blob:
        if (t == FieldType::Date) return asDate().toDisplay();
        return s;
    case Kind::Int:
        if (t == FieldType::Logical) return i ? "True" : "False";
        return std::to_string(i);
    case Kind::Real:
        if (t == FieldType::Currency) return asCurrency().toPlainString();
        return FormatFloat(d);
    }
    return {};
}

// Text tries a whole number first, then a float rounded half away from zero, so "12.5" gives 13
// and "1e3" gives 1000. Blank text reads as 0.
int64_t Value::asInteger() const
{
    switch (kind) {
    case Kind::Null: return 0;
    case Kind::Int: return i;
    case Kind::Real: {
        int64_t v = 0;
        // Only values outside the 64-bit range fail; fractions are rounded, not refused.
        if (!WholeOf(d, v)) DoesNotFit(FormatFloat(d), "an integer value");
        return v;
    }
    default: {
        int64_t v = 0;
        if (core::RTrimBlanks(s).empty()) return 0;
        if (ParseInt(s, v)) return v;
        double f;
        if (ParseFloat(s, f)) {
            if (!WholeOf(f, v)) DoesNotFit("'" + s + "'", "an integer value");
            return v;
        }
        throw Error("'" + s + "' is not a valid integer value");
    }
    }
}

// Int converts exactly up to 2^53; larger values lose low digits.
double Value::asFloat() const
{
    switch (kind) {
    case Kind::Null: return 0;
    case Kind::Int: return static_cast<double>(i);
    case Kind::Real:
        // Infinity (1e400 as stored) is no figure to compute with.
        if (!std::isfinite(d)) DoesNotFit(FormatFloat(d), "a floating point value");
        return d;
    default: {
        double f = 0;
        if (core::RTrimBlanks(s).empty()) return 0;
        if (ParseFloat(s, f)) {
            if (!std::isfinite(f)) DoesNotFit("'" + s + "'", "a floating point value");
            return f;
        }
        throw Error("'" + s + "' is not a valid floating point value");
    }
    }
}

core::Currency Value::asCurrency() const
{
    switch (kind) {
    case Kind::Null: return {};
    case Kind::Int:
        // DoesNotFit is [[noreturn]], so neither this case nor the Real case falls through to the
        // next.
        if (auto c = core::Currency::TryFromWhole(i)) return *c;
        DoesNotFit(std::to_string(i), "a currency value");
    case Kind::Real:
        if (auto c = core::Currency::TryFromDouble(d)) return *c;
        DoesNotFit(FormatFloat(d), "a currency value");
    default: {
        if (core::RTrimBlanks(s).empty()) return {};
        if (auto c = core::Currency::Parse(s)) return *c;
        throw Error("'" + s + "' is not a valid currency value");
    }
    }
}

// Int holds the stored day serial directly. Text is tried first in ISO form and then in display
// form.
core::Date Value::asDate() const
{
    switch (kind) {
    case Kind::Null: return {};
    case Kind::Int:
        if (auto dt = core::Date::FromStoredSerial(i)) return *dt;
        DoesNotFit(std::to_string(i), "a date");
    case Kind::Real: {
        // The day count; a time of day is dropped.
        double day = std::floor(d);
        // This bound keeps the cast to int64_t defined before FromStoredSerial judges the day.
        if (day > -1e9 && day < 1e9) {
            if (auto dt = core::Date::FromStoredSerial(static_cast<int64_t>(day))) return *dt;
        }
        DoesNotFit(FormatFloat(d), "a date");
    }
    default: {
        if (core::RTrimBlanks(s).empty()) return {};
        if (auto dt = core::Date::ParseIso(s)) return *dt;
        if (auto dt = core::Date::ParseDisplay(s)) return *dt;
        throw Error("'" + s + "' is not a valid date");
    }
    }
}

// Never throws. Text counts as true only for T, TRUE, Y, YES or 1, in any case and with trailing
// blanks, so "0", "no" and " yes" (with a leading space) are all false.
bool Value::asBoolean() const
{
    switch (kind) {
    case Kind::Null: return false;
    case Kind::Int: return i != 0;
    case Kind::Real: return d != 0;
    default: {
        std::string u = core::Upper(core::RTrimBlanks(s));
        return u == "T" || u == "TRUE" || u == "Y" || u == "YES" || u == "1";
    }
    }
}

Value ToStorage(const Value& v, FieldType t, int width)
{
    if (v.isNull()) return v;
    switch (t) {
    case FieldType::Text: {
        std::string_view s;
        std::string tmp;
        if (v.kind == Value::Kind::Text || v.kind == Value::Kind::Blob) s = v.s;
        else { tmp = v.asString(t); s = tmp; }
        // The width counts characters: a name in any script is cut whole.
        if (width > 0 && s.size() > static_cast<size_t>(width)) s = s.substr(0, core::Utf8PrefixBytes(s, width));
        s = core::RTrimBlanks(s);
        return s.empty() ? Value::Null() : Value::Text(s);
    }
    case FieldType::Memo: {
        // Memo text is neither cut nor trimmed; only empty text becomes NULL.
        std::string s = v.kind == Value::Kind::Text ? v.s : v.asString(t);
        return s.empty() ? Value::Null() : Value::Text(s);
    }
    case FieldType::Integer:
    case FieldType::AutoInc:
        // Blank text stores as NULL, whereas asInteger would read it as 0. The same holds for each
        // numeric and date case below.
        if (v.kind == Value::Kind::Text && core::RTrimBlanks(v.s).empty()) return Value::Null();
        return Value::Int(v.asInteger());
    case FieldType::Float:
        if (v.kind == Value::Kind::Text && core::RTrimBlanks(v.s).empty()) return Value::Null();
        return Value::Real(v.asFloat());
    case FieldType::Currency:
        if (v.kind == Value::Kind::Text && core::RTrimBlanks(v.s).empty()) return Value::Null();
        return Value::Money(v.asCurrency());
    case FieldType::Date: {
        if (v.kind == Value::Kind::Text && core::RTrimBlanks(v.s).empty()) return Value::Null();
        return Value::OfDate(v.asDate());
    }
    case FieldType::DateTime: {
        if (v.kind == Value::Kind::Text) {
            std::string_view s = core::RTrimBlanks(v.s);
            if (s.empty()) return Value::Null();
            // Text that Date::ParseIso accepts is kept as given, trimmed. Any other value goes
            // through asDate and gains a midnight time.
            if (core::Date::ParseIso(s)) return Value::Text(s);
        }
        core::Date dt = v.asDate();
        return dt.isNull() ? Value::Null() : Value::Text(dt.toIso() + " 00:00:00");
    }
    case FieldType::Logical: return Value::Bool(v.asBoolean());
    case FieldType::Blob:
        // Empty bytes become NULL unless the value is a number.
        if (v.s.empty() && v.kind != Value::Kind::Int && v.kind != Value::Kind::Real) return Value::Null();
        return Value::Blob(v.s);
    }
    return v;
}

// Only Text and Memo are handled here. Text is cut to the width and right-trimmed, and Memo is
// kept whole. assign reuses out.s's buffer rather than building a new string.
void StoreTextInto(std::string_view s, FieldType t, int width, Value& out)
{
    if (t != FieldType::Text && t != FieldType::Memo) {
        out = ToStorage(Value::Text(s), t, width);
        return;
    }
    if (t == FieldType::Text) {
        if (width > 0 && s.size() > static_cast<size_t>(width)) s = s.substr(0, core::Utf8PrefixBytes(s, width));
        s = core::RTrimBlanks(s);
    }
    if (s.empty()) {
        out.kind = Value::Kind::Null;
        return;
    }
    out.kind = Value::Kind::Text;
    out.s.assign(s.data(), s.size());
}

void StoreMoneyInto(core::Currency c, FieldType t, int width, Value& out)
{
    // A Currency column keeps money as its double, as Value::Money makes it.
    if (t == FieldType::Currency || t == FieldType::Float) {
        // The double is written directly, skipping the Money value that ToStorage would build.
        out.kind = Value::Kind::Real;
        out.d = c.toDouble();
        return;
    }
    out = ToStorage(Value::Money(c), t, width);
}

void StoreInto(const Value& v, FieldType t, int width, Value& out)
{
    // The direct routes below write out's fields while reading v's. When both are the same object,
    // a copy goes through ToStorage instead.
    if (&v == &out) {
        out = ToStorage(Value(v), t, width);
        return;
    }
    switch (v.kind) {
    case Value::Kind::Null: out.kind = Value::Kind::Null; return;
    case Value::Kind::Text:
        if (t == FieldType::Text || t == FieldType::Memo) return StoreTextInto(v.s, t, width, out);
        break;
    case Value::Kind::Real:
        if (t == FieldType::Float || t == FieldType::Currency) {
            // Into a Currency column the double passes through asCurrency, so it takes the
            // currency's rounding before it is stored.
            const double d = t == FieldType::Currency ? v.asCurrency().toDouble() : v.d;
            out.kind = Value::Kind::Real;
            out.d = d;
            return;
        }
        break;
    case Value::Kind::Int:
        if (t == FieldType::Integer || t == FieldType::AutoInc) {
            out.kind = Value::Kind::Int;
            out.i = v.i;
            return;
        }
        break;
    case Value::Kind::Blob:
        // Empty blob bytes store as NULL, as they do in ToStorage.
        if (t == FieldType::Blob) {
            if (v.s.empty()) {
                out.kind = Value::Kind::Null;
            } else {
                out.kind = Value::Kind::Blob;
                out.s.assign(v.s);
            }
            return;
        }
        break;
    }
    out = ToStorage(v, t, width);
}

FieldType FieldTypeFromDecl(std::string_view decl, int* width)
{
    // Prefixes are tested in order, so "INTEGER PRIMARY KEY AUTOINCREMENT" must come before "INT".
    // "CHARACTER" matches "CHAR" and reads as Text.
    std::string u = core::Upper(decl);
    if (width) *width = 0;
    auto starts = [&](std::string_view p) { return u.rfind(p, 0) == 0; };
    if (starts("VARCHAR") || starts("CHAR")) {
        auto p = u.find('(');
        // "VARCHAR(12)" gives width 12; "CHAR" without parentheses keeps width 0, meaning no cut.
        if (width && p != std::string::npos) *width = std::atoi(u.c_str() + p + 1);
        return FieldType::Text;
    }
    if (starts("TEXT") || starts("MEMO") || starts("CLOB")) return FieldType::Memo;
    if (starts("INTEGER PRIMARY KEY AUTOINCREMENT") || starts("AUTOINC")) return FieldType::AutoInc;
    if (starts("INT") || starts("BIGINT") || starts("SMALLINT")) return FieldType::Integer;
    if (starts("DOUBLE") || starts("REAL") || starts("FLOAT") || starts("NUMERIC")) return FieldType::Float;
    if (starts("CURRENCY") || starts("MONEY")) return FieldType::Currency;
    // Only the exact declaration "DATETIME" gives DateTime; every other type starting with DATE is
    // a plain Date.
    if (starts("DATE")) return u == "DATETIME" ? FieldType::DateTime : FieldType::Date;
    if (starts("TIMESTAMP")) return FieldType::DateTime;
    if (starts("LOGICAL") || starts("BOOL")) return FieldType::Logical;
    if (starts("BLOB")) return FieldType::Blob;
    return FieldType::Memo;  // expressions and untyped columns read as text
}

}  // namespace db
