// One column value as it travels between the engine and the fields.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/currency.h"
#include "platform/core/date.h"
#include "platform/db/schema.h"

namespace db {

struct Value {
    enum class Kind : uint8_t { Null, Int, Real, Text, Blob };

    Kind kind = Kind::Null;
    int64_t i = 0;
    double d = 0;
    std::string s;  // text or blob bytes

    static Value Null() { return {}; }
    static Value Int(int64_t v) { Value r; r.kind = Kind::Int; r.i = v; return r; }
    static Value Real(double v) { Value r; r.kind = Kind::Real; r.d = v; return r; }
    static Value Text(std::string_view v) { Value r; r.kind = Kind::Text; r.s = v; return r; }
    static Value Blob(std::string_view v) { Value r; r.kind = Kind::Blob; r.s = v; return r; }
    static Value Money(core::Currency c) { return Real(c.toDouble()); }
    static Value Bool(bool b) { return Int(b ? 1 : 0); }
    static Value OfDate(core::Date dt) { return dt.isNull() ? Null() : Text(dt.toIso()); }

    bool isNull() const { return kind == Kind::Null; }
    bool operator==(const Value& o) const;

    // Reads, converted as the column's type asks. A NULL reads as empty text,
    // zero, no date or false. Text that is not a number raises db::Error.
    std::string asString(FieldType t) const;
    int64_t asInteger() const;
    double asFloat() const;
    core::Currency asCurrency() const;
    core::Date asDate() const;
    bool asBoolean() const;
};

// The form a value takes when it is stored in a column of the given type:
// text right-trimmed, cut to the column width and empty as NULL; money to four
// decimals; dates as "YYYY-MM-DD"; Booleans as 0/1.
Value ToStorage(const Value& v, FieldType t, int width);
// The same into `out`, whose text buffer is used again (bulk writes).
void StoreInto(const Value& v, FieldType t, int width, Value& out);
// Text, or money, stored into `out` as ToStorage stores Value::Text(s) or
// Value::Money(c), without making that value first.
void StoreTextInto(std::string_view s, FieldType t, int width, Value& out);
void StoreMoneyInto(core::Currency c, FieldType t, int width, Value& out);

// Field type from a declared column type of the schema ("VARCHAR(12)" ...).
FieldType FieldTypeFromDecl(std::string_view decl, int* width);

}  // namespace db
