/*
 * Drives a mail-database session through a fixed call order for each memo, and supplies a session
 * that turns that same call order into an SMTP mail. NotesTransport::Open initialises the session,
 * opens the server's directory and then the database. Each NotesTransport::Send builds a memo item
 * by item, saves it and sends it, and Close releases the session once. SmtpMailDatabase gathers
 * those calls into a Message: the SendTo and Subject items fill the recipients and subject, text
 * and new lines grow the body, and embedded objects become attachments. Its Send hands the Message
 * to its SMTP transport, and CreateDocument must come before its item, attachment and Send calls.
 */
#include "platform/mail/mail_database.h"

#include <cctype>

namespace mail {

namespace {

// Strips leading and trailing whitespace as isspace sees it, so an all-blank text gives "".
std::string Trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

// The body's lines; a last line end starts no further line.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    size_t from = 0;
    // For example, "a\r\nb\n" gives {"a","b"}, "a\n\nb" gives {"a","","b"}, and an empty text
    // gives no line at all.
    while (from < text.size()) {
        size_t nl = text.find('\n', from);
        if (nl == std::string::npos) nl = text.size();
        std::string line = text.substr(from, nl - from);
        // A CR before the LF is dropped, so CR LF text splits into the same lines as LF text.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(std::move(line));
        from = nl + 1;
    }
    return out;
}

}  // namespace

void NotesTransport::Open()
{
    // A second Open does nothing, so the session is initialised once until Close.
    if (open_) return;
    // Whatever the session took before a failure is released by Close.
    open_ = true;
    // An empty user name selects the password-only initialisation.
    if (account_.userName.empty())
        session_->Initialize(account_.password);
    else
        session_->InitializeUsingNotesUserName(account_.userName, account_.password);
    session_->GetDbDirectory(account_.serverName);
    session_->OpenDatabase(account_.dbName, true);
}

SendOutcome NotesTransport::Send(const Message& m)
{
    if (!open_) throw MailError("The mail session is not open.");
    std::string sendTo;
    // Each recipient is trimmed and joined with ", ", so {" a@x ", "b@y"} gives "a@x, b@y".
    // SmtpMailDatabase splits this list again on the commas.
    for (const std::string& r : m.to) sendTo += (sendTo.empty() ? "" : ", ") + Trim(r);
    session_->CreateDocument();
    session_->AppendItemValue("SendTo", sendTo);
    session_->AppendItemValue("Subject", m.subject);
    session_->CreateRichTextItem("Body");
    session_->CreateRichTextStyle();
    session_->SetNotesFont(kNotesFontCourier);
    session_->AppendStyle();
    // Every line, the last one included, is followed by one new line. SmtpMailDatabase therefore
    // receives a body "a\nb" as "a\nb\n".
    for (const std::string& line : Lines(m.body)) {
        session_->AppendText(line);
        session_->AddNewLine(1, false);
    }
    for (const Attachment& a : m.attachments) session_->EmbedObject(kEmbedAttachment, "", a.name, a.data, "Booking");
    // The memo is saved before it is sent.
    session_->Save(true, false, false);
    return session_->Send(false);
}

void NotesTransport::Close() noexcept
{
    if (!open_) return;
    // open_ is cleared before Release, so a repeated Close releases nothing a second time.
    open_ = false;
    session_->Release();
}

// --- SMTP back end ---

SmtpMailDatabase::SmtpMailDatabase(std::unique_ptr<Transport> smtp, std::string sender)
    : smtp_(std::move(smtp)), sender_(std::move(sender))
{
}

SmtpMailDatabase::~SmtpMailDatabase() { Release(); }

// The account signs in to the SMTP server, whose options the back end was made with.
void SmtpMailDatabase::Initialize(const std::string&) {}
void SmtpMailDatabase::InitializeUsingNotesUserName(const std::string&, const std::string&) {}
void SmtpMailDatabase::GetDbDirectory(const std::string&) {}
// Only OpenDatabase reaches the server: the SMTP transport connects and signs in here, and the
// calls before it have nothing to do.
void SmtpMailDatabase::OpenDatabase(const std::string&, bool) { smtp_->Open(); }
void SmtpMailDatabase::CreateDocument()
{
    // The memo is reset for each document, so nothing from the previous mail carries over. The
    // sender is the one this back end was made with.
    memo_ = {};
    memo_.from = sender_;
    created_ = true;
}
void SmtpMailDatabase::AppendItemValue(const std::string& item, const std::string& value)
{
    if (!created_) throw MailError("No memo was created.");
    // The list is split on commas, each piece is trimmed, and empty pieces are dropped: "a@x,
    // ,b@y," gives {"a@x","b@y"}. Items other than SendTo and Subject are ignored.
    if (item == "SendTo") {
        memo_.to.clear();
        size_t from = 0;
        for (;;) {
            const size_t comma = value.find(',', from);
            const std::string a = Trim(value.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
            if (!a.empty()) memo_.to.push_back(a);
            if (comma == std::string::npos) break;
            from = comma + 1;
        }
    } else if (item == "Subject") {
        memo_.subject = value;
    }
}
void SmtpMailDatabase::CreateRichTextItem(const std::string&) {}
void SmtpMailDatabase::CreateRichTextStyle() {}
void SmtpMailDatabase::SetNotesFont(int) {}
void SmtpMailDatabase::AppendStyle() {}
void SmtpMailDatabase::AppendText(const std::string& text) { memo_.body += text; }
// Appends count new lines, so a count of 0 appends nothing.
void SmtpMailDatabase::AddNewLine(int count, bool) { memo_.body += std::string(static_cast<size_t>(count), '\n'); }
void SmtpMailDatabase::EmbedObject(int, const std::string&, const std::string& fileName, const std::string& data,
                                   const std::string&)
{
    if (!created_) throw MailError("No memo was created.");
    // The content type is left empty, and BuildMime takes an empty type from the file name's
    // extension.
    memo_.attachments.push_back({fileName, data, {}});
}
void SmtpMailDatabase::Save(bool, bool, bool) {}  // no mail database here: nothing is kept
SendOutcome SmtpMailDatabase::Send(bool)
{
    if (!created_) throw MailError("No memo was created.");
    // created_ is cleared before the transport sends, so a second Send without a new
    // CreateDocument throws, even when this send throws.
    created_ = false;
    return smtp_->Send(memo_);
}
void SmtpMailDatabase::Release() noexcept
{
    // The destructor also comes here, so the SMTP transport is closed on every way out.
    if (smtp_) smtp_->Close();
}

}  // namespace mail
