// Mail through a mail database (the Notes path): a session initialised with
// the account's password (and user name when there is one), the database
// directory of the server, the mail database opened; per mail a memo
// document with its "SendTo" and "Subject" items, a rich-text "Body" with
// one style, the body's lines, the files embedded, saved and then sent. The
// session and the database are released once.
//
// `NotesTransport` drives any such session in that order behind the
// program's `Transport` (the tests read that order from a recording session).
// `SmtpMailDatabase` is the back end on a system without the client: it
// sends the same memo (recipients, subject, body, attachments) by SMTP to
// the server the settings name; no copy is kept in the mail database.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/mail/mail_transport.h"

namespace mail {

// The values the memo is built with.
inline constexpr int kNotesFontCourier = 4;
inline constexpr int kEmbedAttachment = 1454;

struct NotesAccount {
    std::string serverName;  // empty: the local databases
    std::string dbName;      // the mail database file
    std::string userName;    // empty: the client's current ID
    std::string password;    // never logged or shown
};

// A failing call throws MailError with the mail system's own text.
class MailDatabaseSession {
public:
    virtual ~MailDatabaseSession() = default;
    virtual void Initialize(const std::string& password) = 0;
    virtual void InitializeUsingNotesUserName(const std::string& userName, const std::string& password) = 0;
    virtual void GetDbDirectory(const std::string& serverName) = 0;
    virtual void OpenDatabase(const std::string& dbName, bool failSilently) = 0;
    virtual void CreateDocument() = 0;
    virtual void AppendItemValue(const std::string& item, const std::string& value) = 0;
    virtual void CreateRichTextItem(const std::string& name) = 0;
    virtual void CreateRichTextStyle() = 0;
    virtual void SetNotesFont(int font) = 0;
    virtual void AppendStyle() = 0;
    virtual void AppendText(const std::string& text) = 0;
    virtual void AddNewLine(int count, bool newParagraph) = 0;
    // One file embedded in the body: its name, its bytes and the object's name.
    virtual void EmbedObject(int type, const std::string& className, const std::string& fileName,
                             const std::string& data, const std::string& objectName) = 0;
    virtual void Save(bool force, bool makeResponse, bool markRead) = 0;
    virtual SendOutcome Send(bool attachForm) = 0;
    // Releases the database, its directory and the session; safe when none is held.
    virtual void Release() noexcept = 0;
    // From another thread: the call under way ends at once (Transport::Stop).
    virtual void Stop() noexcept {}
};

// The program's transport over a mail-database session: opens the session
// and the mail database once, builds, saves and sends one memo per Send,
// and releases them once.
class NotesTransport : public Transport {
public:
    NotesTransport(MailDatabaseSession& session, NotesAccount account)
        : session_(&session), account_(std::move(account))
    {
    }
    void Open() override;
    SendOutcome Send(const Message& message) override;
    void Close() noexcept override;
    void Stop() noexcept override { session_->Stop(); }

private:
    MailDatabaseSession* session_;
    NotesAccount account_;
    bool open_ = false;
};

// The back end without the client: the database is an SMTP session
// (OpenDatabase connects and signs in), the memo is built in memory and Send
// mails it from `sender`.
class SmtpMailDatabase : public MailDatabaseSession {
public:
    SmtpMailDatabase(std::unique_ptr<Transport> smtp, std::string sender);
    ~SmtpMailDatabase() override;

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
    SendOutcome Send(bool attachForm) override;
    void Release() noexcept override;
    void Stop() noexcept override { smtp_->Stop(); }

private:
    std::unique_ptr<Transport> smtp_;
    std::string sender_;
    Message memo_;
    bool created_ = false;
};

}  // namespace mail
