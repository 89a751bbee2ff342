// One mail as the program sends it, and its form on the wire: a MIME message
// (plain UTF-8 text, multipart/mixed with base64 attachments when it has
// any, non-ASCII subjects and file names encoded as the mail standards say).
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace mail {

struct Attachment {
    std::string name;         // the file name the recipient sees (UTF-8, no folder)
    std::string data;         // the file's bytes
    std::string contentType;  // empty: taken from the name's extension
};

struct Message {
    std::string from;             // the sender's address
    std::vector<std::string> to;  // the recipients' addresses
    std::string subject;          // UTF-8
    std::string body;             // plain UTF-8 text
    std::vector<Attachment> attachments;
    // It carries a password: a transport that might send it unencrypted refuses it.
    bool confidential = false;
    // What goes on the wire when the message was made ready ahead of the
    // transport (BuildMime's text, see Prepare); empty: built as it is sent.
    std::string mime;
};

// A mail that cannot be built or sent, or a session that cannot go on; the
// text is for the user and never holds a password.
class MailError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// True for an address the envelope and the headers can carry as it is:
// local part "@" domain, printable ASCII without blanks, brackets, quotes,
// commas, semicolons or colons.
bool IsPlainAddress(std::string_view address);

// Fixed values for tests; empty ones are made (the current time, random names).
struct MimeOptions {
    std::string date;        // the Date header's value
    std::string messageId;   // without angle brackets
    std::string boundary;
};

// The message with its headers, lines ending CR LF. Throws MailError when an
// address is not a plain address, there is no recipient, or an attachment has
// no name or a name with control characters.
std::string BuildMime(const Message& message, const MimeOptions& options = {});

// Builds the message's MIME text into it, for a run that makes its mails
// ready on one thread and sends them on another: the sender then only sends.
// Throws as BuildMime does.
void Prepare(Message& message);

// The subject as a header value: as it is when it is short printable ASCII,
// else as UTF-8 encoded words, whole characters in each, folded onto lines.
std::string EncodeHeaderText(std::string_view text);

std::string Base64(std::string_view bytes, size_t lineLength = 76);

}  // namespace mail
