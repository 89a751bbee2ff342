// How a run sends mail, whatever carries it: a transport is opened once per
// run, sends any number of messages and is closed once, on every way out
// (MailSession does that). A recipient the server refuses is reported with
// the message's outcome and the run goes on; a transport that cannot go on
// (no connection, refused sign-in, unsafe connection) throws MailError.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/mail/mail_message.h"

namespace mail {

struct RecipientRefusal {
    std::string address;
    int code = 0;       // the server's reply code, 0 when there was none
    std::string reply;  // the server's reply text
};

struct SendOutcome {
    bool accepted = false;                  // the server took the message for delivery
    std::vector<std::string> delivered;     // recipients it took it for
    std::vector<RecipientRefusal> refused;  // recipients it refused
    std::string error;                      // why nothing was taken, when not accepted
    // Not a refusal: the connection failed before the server took the mail
    // (`error` names how); nobody got it, and the next mail connects afresh.
    bool connectionFailed = false;
    bool unencrypted = false;               // it crossed the network without encryption


    bool DeliveredTo(const std::string& address) const;
};

// What a call stopped by Transport::Stop throws.
inline constexpr const char* kStoppedText = "Stopped by the user: the mail under way was not finished.";

class Transport {
public:
    virtual ~Transport() = default;
    // Connects and signs in (throws MailError when it cannot).
    virtual void Open() = 0;
    // Sends one message on the open transport. A message the server refuses
    // comes back as an outcome; a transport that cannot go on throws MailError.
    virtual SendOutcome Send(const Message& message) = 0;
    // Sends the message as Send does, and runs `meanwhile` at most once on
    // the way: while the server answers the message's first command where the
    // transport can, and always before the message's end goes, so that the
    // caller's work for the mail before (its record) keeps the server from
    // nothing. When `meanwhile` throws, the message is not ended (the server
    // takes nothing of it) and its exception comes out of this call. It does
    // not run when the call fails or is stopped before; the caller sees to
    // that. This one runs it first, then sends.
    virtual SendOutcome SendWhile(const Message& message, const std::function<void()>& meanwhile)
    {
        meanwhile();
        return Send(message);
    }
    // Ends the session; safe to call when not open.
    virtual void Close() noexcept = 0;
    // From another thread: an Open or Send under way ends at once and throws
    // MailError, and so does every later one. A transport that cannot be
    // interrupted ends its call as it would.
    virtual void Stop() noexcept {}
};

// One run's session: opens the transport when made, closes it when it ends.
class MailSession {
public:
    explicit MailSession(Transport& transport);
    ~MailSession();
    MailSession(const MailSession&) = delete;
    MailSession& operator=(const MailSession&) = delete;

    SendOutcome Send(const Message& message);
    SendOutcome SendWhile(const Message& message, const std::function<void()>& meanwhile);
    void Close() noexcept;  // early end; the destructor then does nothing

private:
    Transport* transport_;
};

}  // namespace mail
