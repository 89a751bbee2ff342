// A value as an engine holds it, read without making a Value.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/db/value.h"

namespace db {

// Text and bytes are a view into the engine's row, valid until it moves on.
// Only the member of its kind is meaningful.
struct ValueView {
    Value::Kind kind = Value::Kind::Null;
    int64_t i = 0;
    double d = 0;
    std::string_view s;
};

}  // namespace db
