/*
 * Writes a user's validation messages to ERRORLOG, either at once or, in hold mode, into memory
 * until Flush replaces the user's old rows with them in one transaction. Every message also sets
 * the run's GenErrorLogged flag, and it starts with the current file's name when one is set.
 */
#include "submission/error_log.h"

#include <stdexcept>

#include "platform/db/connection.h"
#include "platform/db/query.h"

namespace submission {

namespace {

// Cut to the column, never inside a UTF-8 sequence.
std::string FitMessage(std::string_view message)
{
    if (message.size() <= kErrorMessageWidth) return std::string(message);
    // Steps back over UTF-8 continuation bytes so the cut falls before a character's lead byte.
    // Example: a two-byte character at bytes 254 and 255 makes byte 255 a continuation byte, so
    // 254 bytes are kept.
    std::size_t n = kErrorMessageWidth;
    while (n > 0 && (static_cast<unsigned char>(message[n]) & 0xC0) == 0x80) --n;
    return std::string(message.substr(0, n));
}

}  // namespace

ErrorLog::ErrorLog(db::Connection& c, std::string userId, WriterFlags& flags)
    : c_(c), userId_(std::move(userId)), flags_(flags)
{
    if (userId_.empty()) throw std::invalid_argument("error log without a signed-in user");
}

void ErrorLog::ClearUserRows()
{
    db::Query q(c_);
    q.SetSql("DELETE FROM ERRORLOG WHERE USERID=:USERID");
    q.ParamByName("USERID").SetAsString(userId_);
    q.ExecSQL();
}

void ErrorLog::SetFile(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    // Only '/' separates folders: "out/DEMO_IR8S.txt" keeps "DEMO_IR8S.txt", and a path without
    // one is kept whole.
    fileName_ = slash == std::string::npos ? path : path.substr(slash + 1);
}

void ErrorLog::LogGenError(std::string_view message)
{
    flags_.GenErrorLogged = true;
    const std::string text = fileName_.empty() ? std::string(message) : fileName_ + ": " + std::string(message);
    // Held messages are fitted now, because Flush writes them as they are.
    if (holding_) {
        held_.push_back(FitMessage(text));
        return;
    }
    db::Query q(c_);
    q.SetSql("INSERT INTO ERRORLOG (USERID, MSG) VALUES (:USERID, :MSG)");
    q.ParamByName("USERID").SetAsString(userId_);
    q.ParamByName("MSG").SetAsString(FitMessage(text));
    q.ExecSQL();
}

std::vector<std::string> ErrorLog::Messages() const
{
    if (holding_) return held_;
    // The table has no key: the order of insertion is the row id's.
    db::Query q(c_);
    q.SetSql("SELECT MSG FROM ERRORLOG WHERE USERID=:USERID ORDER BY rowid");
    q.ParamByName("USERID").SetAsString(userId_);
    q.Open();
    std::vector<std::string> out;
    for (; !q.Eof(); q.Next()) out.push_back(q.FieldByName("MSG").AsString());
    return out;
}

bool ErrorLog::HasEntries() const
{
    if (holding_) return !held_.empty();
    db::Query q(c_);
    q.SetSql("SELECT COUNT(*) AS N FROM ERRORLOG WHERE USERID=:USERID");
    q.ParamByName("USERID").SetAsString(userId_);
    q.Open();
    return q.FieldByName("N").AsInteger() > 0;
}

void ErrorLog::Hold() { holding_ = true; }

void ErrorLog::Flush()
{
    if (!holding_) return;
    db::TransactionScope tx(c_);
    holding_ = false;
    try {
        ClearUserRows();
        for (const std::string& m : held_) {
            db::Query q(c_);
            q.SetSql("INSERT INTO ERRORLOG (USERID, MSG) VALUES (:USERID, :MSG)");
            q.ParamByName("USERID").SetAsString(userId_);
            q.ParamByName("MSG").SetAsString(m);
            q.ExecSQL();
        }
        tx.Commit();
    } catch (...) {
        // On failure, hold mode and the held messages stay, so Flush can be called again; the
        // messages are cleared only after the commit.
        holding_ = true;
        throw;
    }
    held_.clear();
}

void ErrorLog::DropHeld()
{
    held_.clear();
    // Outside hold mode, Flush returns at once, so the user's old rows stay.
    Flush();
}

ErrorSink ErrorLog::Sink()
{
    return [this](const std::string& message) { LogGenError(message); };
}

}  // namespace submission
