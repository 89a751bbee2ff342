// What the tests of the submission files build their expected lines from:
// amounts from text, blanks, a field padded to its width, a line with its
// CR LF, and the log a writer's findings go to.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/core/currency.h"
#include "submission/field_encoding.h"

namespace segment_test {

inline core::Currency Cur(const char* text) { return *core::Currency::Parse(text); }
// n blanks.
inline std::string B(int n) { return std::string(static_cast<std::size_t>(n), ' '); }
// The record line as the file holds it.
inline std::string L(const std::string& s) { return s + "\r\n"; }
// The text padded with blanks to the field's width.
inline std::string P(const std::string& s, int width) { return s + B(width - static_cast<int>(s.size())); }

// The findings a writer logs, in order.
struct Logged {
    std::vector<std::string> messages;
    submission::ErrorSink Sink()
    {
        return [this](const std::string& m) { messages.push_back(m); };
    }
};

}  // namespace segment_test
