/*
 * Drives a message-store session for each mail, and supplies a session that turns the same calls
 * into an SMTP send. ExchangeTransport logs on and opens the default store once. Each Send splits
 * and deduplicates the recipients, checks the subject and recipients, then creates, fills, saves
 * and submits an outbox message; Close logs off once. SmtpMessageStore gathers those calls into a
 * Message: Logon opens its SMTP transport, the fill calls set the attachments, body, subject and
 * recipients, and SubmitMessage sends it. CreateOutboxMessage must come before AttachFile and
 * SubmitMessage there.
 */
#include "platform/mail/message_store.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace mail {

namespace {

std::string Trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

std::string Lower(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Lines ending CR LF, whatever they ended with.
std::string CrLfLines(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A CR LF pair stays a single line end: "a\rb\nc\r\n" becomes "a\r\nb\r\nc\r\n".
        if (c == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += "\r\n";
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::vector<std::string> ExchangeTransport::SplitRecipientList(const std::vector<std::string>& to)
{
    std::vector<std::string> names;
    for (const std::string& text : to) {
        size_t from = 0;
        for (;;) {
            // Example: {"b@x; A@x", "a@x;"} splits into b@x, A@x and a@x, sorts case-insensitively
            // to A@x, a@x, b@x, and deduplicates to A@x, b@x.
            const size_t semi = text.find(';', from);
            const std::string part = Trim(text.substr(from, semi == std::string::npos ? std::string::npos : semi - from));
            // An empty name (";;" or a trailing ";") is nobody: it is not passed on.
            if (!part.empty()) names.push_back(part);
            if (semi == std::string::npos) break;
            from = semi + 1;
        }
    }
    // The stable sort keeps names that are equal apart from case in input order, so the first
    // spelling given is the one that survives.
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return Lower(a) < Lower(b); });
    // unique removes only adjacent duplicates, which is why the names are sorted first.
    names.erase(std::unique(names.begin(), names.end(),
                            [](const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }),
                names.end());
    return names;
}

void ExchangeTransport::Open()
{
    if (loggedOn_) return;
    // loggedOn_ is set after Logon succeeds but before the store is opened, so when
    // OpenDefaultMsgStore fails, Close still logs off.
    session_->Logon(kMapiUseDefault | kMapiExtended | kMapiNewSession);
    loggedOn_ = true;
    session_->OpenDefaultMsgStore();
}

SendOutcome ExchangeTransport::Send(const Message& m)
{
    if (!loggedOn_) throw MailError("The mail session is not open.");
    SendOutcome out;
    const std::vector<std::string> names = SplitRecipientList(m.to);
    // The subject is checked before the recipients. Either one missing is returned as an outcome
    // that is not accepted and carries an error, not thrown, and no message is created.
    if (Trim(m.subject).empty()) {
        out.error = "Subject is missing!";
        return out;
    }
    if (names.empty()) {
        out.error = "Recipient To is missing!";
        return out;
    }
    session_->CreateOutboxMessage();
    // Attachments, the body with CR LF line ends, the trimmed subject and the class are all set
    // before the recipients are resolved and the message is saved and submitted.
    for (const Attachment& a : m.attachments) session_->AttachFile(a.name, a.data);
    session_->WriteBody(CrLfLines(m.body));
    session_->SetSubject(Trim(m.subject));
    session_->SetMessageClass("IPM.Note");
    std::vector<StoreRecipient> recipients;
    // Every name goes as a To recipient with the address type "SMTP".
    for (const std::string& n : names) recipients.push_back({n, "SMTP", kMapiTo});
    session_->ResolveRecipients(recipients);
    session_->SaveChanges();
    return session_->SubmitMessage();
}

void ExchangeTransport::Close() noexcept
{
    if (!loggedOn_) return;
    loggedOn_ = false;
    session_->Logoff();
}

// --- SMTP back end ---

SmtpMessageStore::SmtpMessageStore(std::unique_ptr<Transport> smtp, std::string sender)
    : smtp_(std::move(smtp)), sender_(std::move(sender))
{
}

SmtpMessageStore::~SmtpMessageStore() { Logoff(); }

// Connects and signs in the SMTP transport; the flags are ignored.
void SmtpMessageStore::Logon(unsigned) { smtp_->Open(); }
void SmtpMessageStore::OpenDefaultMsgStore() {}  // no store here: the server keeps nothing for us
void SmtpMessageStore::CreateOutboxMessage()
{
    // The message is reset for each mail, and its sender is the one this store was made with.
    message_ = {};
    message_.from = sender_;
    created_ = true;
}
void SmtpMessageStore::AttachFile(const std::string& name, const std::string& data)
{
    if (!created_) throw MailError("No message was created.");
    message_.attachments.push_back({name, data, {}});
}
void SmtpMessageStore::WriteBody(const std::string& text) { message_.body = text; }
void SmtpMessageStore::SetSubject(const std::string& subject) { message_.subject = subject; }
void SmtpMessageStore::SetMessageClass(const std::string&) {}
void SmtpMessageStore::ResolveRecipients(const std::vector<StoreRecipient>& recipients)
{
    message_.to.clear();
    for (const StoreRecipient& r : recipients) {
        // A name that is not a plain address makes the whole resolution throw; recipients added
        // before it stay in message_.to.
        if (!IsPlainAddress(r.address))
            throw MailError("\"" + r.address + "\" is not an address this server can resolve.");
        message_.to.push_back(r.address);
    }
}
void SmtpMessageStore::SaveChanges() {}
SendOutcome SmtpMessageStore::SubmitMessage()
{
    if (!created_) throw MailError("No message was created.");
    // created_ is cleared before the send, so submitting again without a new CreateOutboxMessage
    // throws.
    created_ = false;
    return smtp_->Send(message_);
}
void SmtpMessageStore::Logoff() noexcept
{
    // The destructor also comes here, so the SMTP transport is closed on every way out.
    if (smtp_) smtp_->Close();
}

}  // namespace mail
