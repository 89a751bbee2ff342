// Test doubles of the mail layer: a transport and the two mail-system
// sessions that keep every call and message instead of sending, refuse or
// fail on request, and never record a password. They live here, not in the
// program: its every road to a server is a real transport.
#pragma once

#include <string>
#include <vector>

#include "platform/mail/mail_database.h"
#include "platform/mail/mail_transport.h"
#include "platform/mail/message_store.h"

namespace testing_mail {

// A transport for tests: keeps every call and message, refuses the
// recipients it is told to, and can be told to fail when opened.
class RecordingTransport : public mail::Transport {
public:
    std::vector<std::string> calls;  // "open", "send", "close" in order
    std::vector<mail::Message> sent;       // every message given to Send
    std::vector<std::string> refuse; // recipients answered with 550
    std::string failOpen;            // when set: Open throws MailError with this text

    void Open() override;
    mail::SendOutcome Send(const mail::Message& message) override;
    void Close() noexcept override;
    bool IsOpen() const { return open_; }

private:
    bool open_ = false;
};

// A message-store session (the Exchange path) that keeps every call with its
// arguments in `calls` (never a password), the messages submitted in
// `submitted`, and throws on the call named in `failCall`.
class RecordingMessageStore : public mail::MessageStoreSession {
public:
    std::vector<std::string> calls;
    std::vector<mail::Message> submitted;
    std::string failCall;  // the name of a call ("Logon", "SubmitMessage", ...) that throws
    std::string failText = "The MAPI Error!";

    void Logon(unsigned flags) override;
    void OpenDefaultMsgStore() override;
    void CreateOutboxMessage() override;
    void AttachFile(const std::string& name, const std::string& data) override;
    void WriteBody(const std::string& text) override;
    void SetSubject(const std::string& subject) override;
    void SetMessageClass(const std::string& messageClass) override;
    void ResolveRecipients(const std::vector<mail::StoreRecipient>& recipients) override;
    void SaveChanges() override;
    mail::SendOutcome SubmitMessage() override;
    void Logoff() noexcept override;

private:
    void Call(const std::string& name, const std::string& text);
    mail::Message building_;
};

// A mail-database session (the Notes path) that keeps every call with its
// arguments (a password as "***"), the memos sent, and throws on the call
// named in `failCall`.
class RecordingMailDatabase : public mail::MailDatabaseSession {
public:
    std::vector<std::string> calls;
    std::vector<mail::Message> sent;
    std::string failCall;  // the name of a call ("OpenDatabase", "Send", ...) that throws
    std::string failText = "Notes error: File does not exist";

    void Initialize(const std::string& password) override;
    void InitializeUsingNotesUserName(const std::string& userName, const std::string& password) override;
    void GetDbDirectory(const std::string& serverName) override;
    void OpenDatabase(const std::string& dbName, bool failSilently) override;
    void CreateDocument() override;
    void AppendItemValue(const std::string& item, const std::string& value) override;
    void CreateRichTextItem(const std::string& name) override;
    void CreateRichTextStyle() override;
    void SetNotesFont(int font) override;
    void AppendStyle() override;
    void AppendText(const std::string& text) override;
    void AddNewLine(int count, bool newParagraph) override;
    void EmbedObject(int type, const std::string& className, const std::string& fileName, const std::string& data,
                     const std::string& objectName) override;
    void Save(bool force, bool makeResponse, bool markRead) override;
    mail::SendOutcome Send(bool attachForm) override;
    void Release() noexcept override;

private:
    void Call(const std::string& name, const std::string& text);
    mail::Message memo_;
};

}  // namespace testing_mail
