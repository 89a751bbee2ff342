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
        Busy,   // another user held the database past the busy timeout
        Stale,  // a write on a read snapshot older than another user's commit
        Lost,   // the connection to the database server is gone (the server stopped or restarted)
    };
    explicit Error(const std::string& msg, Kind kind = Kind::Other) : std::runtime_error(msg), kind_(kind) {}
    // The same failure told with more context.
    Error(const std::string& msg, const Error& cause) : std::runtime_error(msg), kind_(cause.kind_) {}
    Kind kind() const { return kind_; }
    bool isBusy() const { return kind_ == Kind::Busy || kind_ == Kind::Stale; }
    bool isStale() const { return kind_ == Kind::Stale; }
    bool isLost() const { return kind_ == Kind::Lost; }

private:
    Kind kind_;
};

}  // namespace db
