// The flags of a writer run and the error log its validation messages go to.
//
// ERRORLOG holds one row per message (USERID, MSG) and no key; a user's rows
// are the messages of his last run. The log deletes, appends and lists only
// the rows of the user it was made for.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "submission/field_encoding.h"

namespace db {
class Connection;
}

namespace submission {

// One set per run: each writer run keeps its own.
struct WriterFlags {
    bool GenErrorLogged = false;    // set by LogGenError; the run ends with the error listing
    bool IR8SWritten = false;       // an IR8S detail was written, so the IR8S file stays
    bool Appendix8ANeeded = false;  // some employee has benefits in kind
    bool GenStopped = false;        // the user answered Yes to the cancel question: the run keeps nothing

    // What a run's start clears; the other two are cleared by the run before their files.
    void ResetForRun()
    {
        GenStopped = false;
        GenErrorLogged = false;
    }
};

inline constexpr const char* kErrorListingTitle = "IRASLINE ERROR LISTING";
inline constexpr const char* kErrorListingCaption = "Error Report";
// ERRORLOG.MSG is 255 wide; a longer message is kept to its first 255 bytes.
inline constexpr std::size_t kErrorMessageWidth = 255;

class ErrorLog {
public:
    // userId is the signed-in user (LoginUserId); an empty one is refused
    // (std::invalid_argument): its rows could not be told from nobody's.
    ErrorLog(db::Connection& c, std::string userId, WriterFlags& flags);

    const std::string& UserId() const { return userId_; }

    // Start of a run: the user's rows of the last run go, no one else's.
    void ClearUserRows();

    // Appends the message for the user and sets GenErrorLogged. The flag is
    // set first, so a row that cannot be written still ends the run as failed;
    // the database error is thrown on.
    void LogGenError(std::string_view message);

    // The user's messages in the order they were logged: the rows of the error
    // listing (the listing itself is laid out by the report engine). In hold
    // mode, the held messages.
    std::vector<std::string> Messages() const;
    // At least one row of the user: what the generator dialog tests to delete
    // the run's files.
    bool HasEntries() const;

    // LogGenError as a sink for RecordLine; the log must outlive it.
    ErrorSink Sink();

    // The file the writers are on. Each message logged meanwhile starts with
    // the file's name, without its folder ("DEMO_IR8S.txt: Employee E0012 ..."),
    // so the listing tells which file a line is about: the same fault of an
    // employee is met once in every file. An empty path: messages of no file.
    void SetFile(const std::string& path);
    const std::string& FileName() const { return fileName_; }

    // ---- Hold mode ----------------------------------------------------------
    // A run that logs while it still reads (a query walked part-way) must not
    // write on the same connection. In hold mode the user's rows of the last
    // run and the new messages wait in memory; Flush writes both, in one short
    // transaction, once the run's reads are done. GenErrorLogged is set at
    // once, as ever.
    void Hold();
    bool Holding() const { return holding_; }
    // Deletes the user's rows and appends the held messages, in one
    // transaction; ends hold mode. The messages stay held when it throws.
    void Flush();
    // Drops the held messages without writing them (a stopped run); the
    // user's rows of the last run still go. Ends hold mode.
    void DropHeld();
    const std::vector<std::string>& Held() const { return held_; }

private:
    db::Connection& c_;
    std::string userId_;
    WriterFlags& flags_;
    bool holding_ = false;
    std::vector<std::string> held_;
    std::string fileName_;
};

// Names the file on the log while one file is written; the name before it
// comes back at the end of the scope.
class ErrorLogFile {
public:
    ErrorLogFile(ErrorLog& log, const std::string& path) : log_(log), was_(log.FileName()) { log.SetFile(path); }
    ~ErrorLogFile() { log_.SetFile(was_); }
    ErrorLogFile(const ErrorLogFile&) = delete;
    ErrorLogFile& operator=(const ErrorLogFile&) = delete;

private:
    ErrorLog& log_;
    std::string was_;
};

}  // namespace submission
