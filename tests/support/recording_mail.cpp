/*
 * Implements the recording doubles declared in the header. Every call first appends a text form of
 * itself to `calls`, so the log also holds a call that then throws. RecordingTransport keeps Send
 * behind a successful Open, applies BuildMime's checks and splits recipients by `refuse`. The two
 * sessions route calls through Call, which throws MailError with `failText` for the name in
 * `failCall`; they build one Message across calls, reset it when a new message or document starts,
 * and copy it out on SubmitMessage or Send.
 */
#include "tests/support/recording_mail.h"

#include <algorithm>
#include <cstdio>

namespace testing_mail {

namespace {

// Formats flags in upper-case hex with a 0x prefix, so 255 gives "0xFF"; snprintf truncates rather
// than overrun the buffer.
std::string Hex(unsigned v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", v);
    return buf;
}

const char* Bool(bool b) { return b ? "True" : "False"; }

}  // namespace

void RecordingTransport::Open()
{
    calls.push_back("open");
    // "open" is logged before the failure, and `open_` stays false, so a later Send throws too.
    if (!failOpen.empty()) throw mail::MailError(failOpen);
    open_ = true;
}

mail::SendOutcome RecordingTransport::Send(const mail::Message& message)
{
    calls.push_back("send");
    // Logged as "send" but never kept in `sent`.
    if (!open_) throw mail::MailError("The mail session is not open.");
    // Its result is dropped: a message it rejects throws here, before it reaches `sent`.
    mail::BuildMime(message);  // the same checks as on the wire
    sent.push_back(message);
    mail::SendOutcome out;
    // Example: to {a, b} with refuse {b} delivers a, refuses b with 550, and accepted is true.
    for (const std::string& r : message.to) {
        if (std::find(refuse.begin(), refuse.end(), r) != refuse.end())
            out.refused.push_back({r, 550, "Recipient address rejected"});
        else
            out.delivered.push_back(r);
    }
    // An empty `to` also ends here, as not accepted with the error text.
    out.accepted = !out.delivered.empty();
    if (!out.accepted) out.error = "Every recipient was refused.";
    return out;
}

void RecordingTransport::Close() noexcept
{
    // Logged directly, not through a failure hook: Close is noexcept.
    calls.push_back("close");
    open_ = false;
}

// `name` decides the failure and `text` is what gets logged, so the failing call is always in
// `calls`.
void RecordingMessageStore::Call(const std::string& name, const std::string& text)
{
    calls.push_back(text);
    if (!failCall.empty() && failCall == name) throw mail::MailError(failText);
}

void RecordingMessageStore::Logon(unsigned flags) { Call("Logon", "MAPILogonEx(" + Hex(flags) + ")"); }
void RecordingMessageStore::OpenDefaultMsgStore() { Call("OpenDefaultMsgStore", "OpenMsgStore(default)"); }
void RecordingMessageStore::CreateOutboxMessage()
{
    Call("CreateOutboxMessage", "CreateMessage(Outbox)");
    // Drops attachments, body and recipients left from the previous message.
    building_ = {};
}
void RecordingMessageStore::AttachFile(const std::string& name, const std::string& data)
{
    Call("AttachFile", "CreateAttach(" + name + ", ATTACH_BY_VALUE)");
    building_.attachments.push_back({name, data, {}});
}
void RecordingMessageStore::WriteBody(const std::string& text)
{
    Call("WriteBody", "PR_BODY=" + text);
    building_.body = text;
}
void RecordingMessageStore::SetSubject(const std::string& subject)
{
    Call("SetSubject", "PR_SUBJECT=" + subject);
    // Logged outside Call, so a failing SetSubject leaves only the PR_SUBJECT entry and the
    // subject unset.
    calls.push_back("PR_CONVERSATION_TOPIC=" + subject);
    building_.subject = subject;
}
void RecordingMessageStore::SetMessageClass(const std::string& messageClass)
{
    // Only logged; the message class is not kept in the built message.
    Call("SetMessageClass", "PR_MESSAGE_CLASS=" + messageClass);
}
void RecordingMessageStore::ResolveRecipients(const std::vector<mail::StoreRecipient>& recipients)
{
    std::string text;
    // `to` is replaced before Call, so it holds the new recipients even when ResolveRecipients
    // throws.
    building_.to.clear();
    for (const mail::StoreRecipient& r : recipients) {
        // Entries are space-separated as type:address/kind, for example "T:a/1 T:b/2".
        text += (text.empty() ? "" : " ") + r.addressType + ":" + r.address + "/" + std::to_string(r.type);
        building_.to.push_back(r.address);
    }
    Call("ResolveRecipients", "ResolveName(" + text + ")");
}
void RecordingMessageStore::SaveChanges() { Call("SaveChanges", "SaveChanges"); }
mail::SendOutcome RecordingMessageStore::SubmitMessage()
{
    Call("SubmitMessage", "SubmitMessage");
    submitted.push_back(building_);
    mail::SendOutcome out;
    out.accepted = true;
    // This path refuses no one: every resolved recipient counts as delivered.
    out.delivered = building_.to;
    return out;
}
void RecordingMessageStore::Logoff() noexcept { calls.push_back("Logoff"); }

void RecordingMailDatabase::Call(const std::string& name, const std::string& text)
{
    calls.push_back(text);
    if (!failCall.empty() && failCall == name) throw mail::MailError(failText);
}

// The password is never put into the log, only "***".
void RecordingMailDatabase::Initialize(const std::string&) { Call("Initialize", "Initialize(***)"); }
void RecordingMailDatabase::InitializeUsingNotesUserName(const std::string& userName, const std::string&)
{
    Call("InitializeUsingNotesUserName", "InitializeUsingNotesUserName(" + userName + ", ***)");
}
void RecordingMailDatabase::GetDbDirectory(const std::string& serverName)
{
    Call("GetDbDirectory", "GetDbDirectory(" + serverName + ")");
}
void RecordingMailDatabase::OpenDatabase(const std::string& dbName, bool failSilently)
{
    Call("OpenDatabase", "OpenDatabase(" + dbName + ", " + Bool(failSilently) + ")");
}
void RecordingMailDatabase::CreateDocument()
{
    Call("CreateDocument", "CreateDocument");
    memo_ = {};
}
void RecordingMailDatabase::AppendItemValue(const std::string& item, const std::string& value)
{
    Call("AppendItemValue", "AppendItemValue(" + item + ", " + value + ")");
    // Each SendTo replaces the recipients with that one value; items other than SendTo and Subject
    // are only logged.
    if (item == "SendTo") memo_.to = {value};
    if (item == "Subject") memo_.subject = value;
}
void RecordingMailDatabase::CreateRichTextItem(const std::string& name)
{
    Call("CreateRichTextItem", "CreateRichTextItem(" + name + ")");
}
void RecordingMailDatabase::CreateRichTextStyle() { Call("CreateRichTextStyle", "CreateRichTextStyle"); }
void RecordingMailDatabase::SetNotesFont(int font) { Call("SetNotesFont", "NotesFont=" + std::to_string(font)); }
void RecordingMailDatabase::AppendStyle() { Call("AppendStyle", "AppendStyle"); }
void RecordingMailDatabase::AppendText(const std::string& text)
{
    Call("AppendText", "AppendText(" + text + ")");
    memo_.body += text;
}
void RecordingMailDatabase::AddNewLine(int count, bool newParagraph)
{
    Call("AddNewLine", "AddNewLine(" + std::to_string(count) + ", " + Bool(newParagraph) + ")");
    // Appends `count` newlines, so 2 gives "\n\n"; `newParagraph` only shows in the log.
    memo_.body += std::string(static_cast<size_t>(count), '\n');
}
void RecordingMailDatabase::EmbedObject(int type, const std::string& className, const std::string& fileName,
                                        const std::string& data, const std::string& objectName)
{
    Call("EmbedObject", "EmbedObject(" + std::to_string(type) + ", \"" + className + "\", " + fileName + ", " +
                            objectName + ")");
    // The data is kept with the attachment but left out of the log; type, class and object name
    // are only logged.
    memo_.attachments.push_back({fileName, data, {}});
}
void RecordingMailDatabase::Save(bool force, bool makeResponse, bool markRead)
{
    Call("Save", std::string("Save(") + Bool(force) + ", " + Bool(makeResponse) + ", " + Bool(markRead) + ")");
}
mail::SendOutcome RecordingMailDatabase::Send(bool attachForm)
{
    Call("Send", std::string("Send(") + Bool(attachForm) + ")");
    // Records the memo as it stands, so calls after Send still change `memo_` but not `sent`.
    sent.push_back(memo_);
    mail::SendOutcome out;
    out.accepted = true;
    out.delivered = memo_.to;
    return out;
}
void RecordingMailDatabase::Release() noexcept { calls.push_back("Release"); }

}  // namespace testing_mail
