#pragma once

#include <stdexcept>
#include <string>

namespace db {

// Every failure of the database layer: the message carries the engine's own
// text, so that the message box the user sees says what went wrong.
class Error : public std::runtime_error {
public:
    enum class Kind {
        Other,
        Busy,  // another user held the database past the busy timeout
    };
    explicit Error(const std::string& msg, Kind kind = Kind::Other) : std::runtime_error(msg), kind_(kind) {}
    // The same failure told with more context.
    Error(const std::string& msg, const Error& cause) : std::runtime_error(msg), kind_(cause.kind_) {}
    Kind kind() const { return kind_; }
    bool isBusy() const { return kind_ == Kind::Busy; }

private:
    Kind kind_;
};

}  // namespace db
