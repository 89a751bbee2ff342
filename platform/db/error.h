#pragma once

#include <stdexcept>
#include <string>

namespace db {

// Every failure of the database layer: the message carries the engine's own
// text, so that the message box the user sees says what went wrong.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& msg, int engineCode = 0) : std::runtime_error(msg), code_(engineCode) {}
    int engineCode() const { return code_; }
    bool isBusy() const;  // the database was locked by another user past the busy timeout

private:
    int code_;
};

}  // namespace db
