// Mail through a message store (the Exchange path): a session that logs on,
// opens the default store, and per mail creates a message in the Outbox,
// attaches the files by value, writes the plain-text body, the subject and
// the message class, resolves the recipients as SMTP addresses, saves and
// submits it; one logoff ends the session.
//
// `ExchangeTransport` drives any such session in that order behind the
// program's `Transport`, so the runs only ever see a transport (the tests
// read that order from a recording session). `SmtpMessageStore` is
// the back end on a system without the mail system's client: it submits the
// same message (recipients, subject, body, attachments) by SMTP to the
// server the settings name; it keeps no copy in Sent Items, shows no
// address-book dialog and has no mailbox to browse.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/mail/mail_transport.h"

namespace mail {

// The values of the message-store interface the session is called with.
inline constexpr unsigned kMapiLogonUi = 0x1;
inline constexpr unsigned kMapiNewSession = 0x2;
inline constexpr unsigned kMapiExtended = 0x20;
inline constexpr unsigned kMapiUseDefault = 0x40;
inline constexpr int kMapiTo = 1;
inline constexpr int kMapiCc = 2;
inline constexpr int kMapiBcc = 3;

struct StoreRecipient {
    std::string address;          // also the display name
    std::string addressType = "SMTP";
    int type = kMapiTo;
};

// A failing call throws MailError with the store's own text.
class MessageStoreSession {
public:
    virtual ~MessageStoreSession() = default;
    // Starts the mail system and logs a new session on with these flags.
    virtual void Logon(unsigned flags) = 0;
    virtual void OpenDefaultMsgStore() = 0;
    // A new message in the store's Outbox, to be moved to Sent Items once sent.
    virtual void CreateOutboxMessage() = 0;
    // One attachment by value: its file name and its bytes.
    virtual void AttachFile(const std::string& name, const std::string& data) = 0;
    // The plain-text body, lines ending CR LF.
    virtual void WriteBody(const std::string& text) = 0;
    // The subject and the conversation topic.
    virtual void SetSubject(const std::string& subject) = 0;
    virtual void SetMessageClass(const std::string& messageClass) = 0;
    // Resolves the recipients and puts them on the message in place of any before.
    virtual void ResolveRecipients(const std::vector<StoreRecipient>& recipients) = 0;
    virtual void SaveChanges() = 0;
    virtual SendOutcome SubmitMessage() = 0;
    // Logs the store and the session off and ends the mail system; safe when not logged on.
    virtual void Logoff() noexcept = 0;
    // From another thread: the call under way ends at once (Transport::Stop).
    virtual void Stop() noexcept {}
};

// The program's transport over a message-store session: logs on once when
// opened (to the default profile), builds and submits one message per Send,
// and logs off once when closed.
class ExchangeTransport : public Transport {
public:
    explicit ExchangeTransport(MessageStoreSession& session) : session_(&session) {}
    void Open() override;
    SendOutcome Send(const Message& message) override;
    void Close() noexcept override;
    void Stop() noexcept override { session_->Stop(); }

    // The recipient text as the store resolves it: split at ";", trimmed,
    // sorted, names equal but for letter case once.
    static std::vector<std::string> SplitRecipientList(const std::vector<std::string>& to);

private:
    MessageStoreSession* session_;
    bool loggedOn_ = false;
};

// The back end without the mail system's client: the session is an SMTP
// session (Logon connects and signs in), the message is built in memory and
// SubmitMessage sends it from `sender`.
class SmtpMessageStore : public MessageStoreSession {
public:
    SmtpMessageStore(std::unique_ptr<Transport> smtp, std::string sender);
    ~SmtpMessageStore() override;

    void Logon(unsigned flags) override;
    void OpenDefaultMsgStore() override;
    void CreateOutboxMessage() override;
    void AttachFile(const std::string& name, const std::string& data) override;
    void WriteBody(const std::string& text) override;
    void SetSubject(const std::string& subject) override;
    void SetMessageClass(const std::string& messageClass) override;
    void ResolveRecipients(const std::vector<StoreRecipient>& recipients) override;
    void SaveChanges() override;
    SendOutcome SubmitMessage() override;
    void Logoff() noexcept override;
    void Stop() noexcept override { smtp_->Stop(); }

private:
    std::unique_ptr<Transport> smtp_;
    std::string sender_;
    Message message_;
    bool created_ = false;
};

}  // namespace mail
