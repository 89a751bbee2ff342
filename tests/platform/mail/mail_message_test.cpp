// The mail layer without a server: what the message builder refuses, that a
// subject cannot start a header of its own, and the session's open/close on
// every way out. What a real server makes of the messages is in smtp_test.cpp.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/mail/mail_message.h"
#include "platform/mail/mail_transport.h"
#include "tests/support/recording_mail.h"

namespace {

// Every refusal case starts from this message, which BuildMime accepts, and changes one thing.
mail::Message Sample()
{
    mail::Message m;
    m.from = "payroll@example.com";
    m.to = {"tan.ah.kow@example.com"};
    m.subject = "Your IR8A";
    m.body = "Dear Sir,\nattached.\n";
    return m;
}

// Only MailError is caught, so any other exception fails the test. A message that builds returns
// the marker text.
std::string ErrorOf(const mail::Message& m)
{
    try {
        mail::BuildMime(m);
    } catch (const mail::MailError& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace

TEST(MailMessage, AddressesAndAttachmentNamesThatCannotTravelAreRefused)
{
    struct Case {
        const char* what;
        void (*change)(mail::Message&);
    } cases[] = {
        {"no recipient", [](mail::Message& m) { m.to.clear(); }},
        {"empty recipient", [](mail::Message& m) { m.to = {""}; }},
        {"no at sign", [](mail::Message& m) { m.to = {"tan.example.com"}; }},
        {"two at signs", [](mail::Message& m) { m.to = {"tan@x@example.com"}; }},
        {"header in the address", [](mail::Message& m) { m.to = {"tan@example.com\r\nBcc: all@example.com"}; }},
        {"brackets", [](mail::Message& m) { m.to = {"<tan@example.com>"}; }},
        {"blank", [](mail::Message& m) { m.from = "pay roll@example.com"; }},
        {"list in one", [](mail::Message& m) { m.to = {"a@example.com,b@example.com"}; }},
        {"unnamed attachment", [](mail::Message& m) { m.attachments.push_back({"", "x", ""}); }},
        {"folder in the name", [](mail::Message& m) { m.attachments.push_back({"../x.pdf", "x", ""}); }},
        {"line break in the name", [](mail::Message& m) { m.attachments.push_back({"a\r\nb.pdf", "x", ""}); }},
        {"line break in the type", [](mail::Message& m) { m.attachments.push_back({"a.pdf", "x", "text/plain\r\nX: y"}); }},
    };
    // SCOPED_TRACE attaches the case's label to any failure inside the loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mail::Message m = Sample();
        c.change(m);
        EXPECT_NE(ErrorOf(m), "(no error)");
    }
    EXPECT_EQ(ErrorOf(Sample()), "(no error)");
}

TEST(MailMessage, ALineBreakInTheSubjectStartsNoHeaderAndLongOrNonAsciiSubjectsAreEncodedWords)
{
    mail::Message m = Sample();
    m.subject = "IR8A\r\nBcc: everyone@example.com";
    // The second argument fixes the values BuildMime would otherwise choose, which makes its
    // output comparable.
    const std::string mime = mail::BuildMime(m, {"Mon, 1 Jan 2024 00:00:00 +0000", "id@example.com", "b"});
    EXPECT_EQ(mime.find("\r\nBcc:"), std::string::npos) << mime;
    // The CR and the LF each become a space. "IR8A\r\nBcc" therefore arrives as "IR8A  Bcc" on the
    // Subject line itself.
    EXPECT_NE(mime.find("Subject: IR8A  Bcc: everyone@example.com\r\n"), std::string::npos) << mime;

    // Each encoded word stays within 75 characters and splits no character.
    const std::string text = "Lohnsteuerbescheinigung f\xc3\xbcr Herrn M\xc3\xbcller \xe2\x80\x94 " + std::string(60, 'x');
    const std::string encoded = mail::EncodeHeaderText(text);
    size_t start = 0;
    int words = 0;
    // Encoded words are joined by CRLF plus a space. Each piece is cut at that separator, and the
    // scan then skips its 3 characters.
    while (start < encoded.size()) {
        size_t end = encoded.find("\r\n ", start);
        if (end == std::string::npos) end = encoded.size();
        const std::string word = encoded.substr(start, end - start);
        EXPECT_LE(word.size(), 75u) << word;
        EXPECT_EQ(word.rfind("=?UTF-8?B?", 0), 0u) << word;
        ++words;
        start = end + 3;
    }
    // The umlauts, the dash and 60 extra x's make the text too long for fewer than three words.
    EXPECT_GE(words, 3);
    // A line length of 0 means no line breaks. The 5 bytes fill one group of 3 and one partial
    // group of 2, giving 8 characters ending in one '='.
    EXPECT_EQ(mail::Base64(std::string("\xff\x00\x01" "ab", 5), 0), "/wABYWI=");
}

TEST(MailMessage, Base64BreaksItsLinesAtTheLengthGivenAndEndsWithoutALineEnd)
{
    const std::string a57(57, 'a');
    // 57 bytes are 19 groups of 3, and each "aaa" encodes to "YWFh", so the result is exactly one
    // 76-character line.
    const std::string line76 = [] {
        std::string s;
        for (int i = 0; i < 19; ++i) s += "YWFh";
        return s;
    }();
    const struct Case {
        std::string bytes;
        size_t lineLength;
        std::string base64;
    } cases[] = {
        {"", 76, ""},
        {"f", 76, "Zg=="},
        {"fo", 76, "Zm8="},
        {"foo", 76, "Zm9v"},
        {"foobar", 0, "Zm9vYmFy"},
        {"foobar", 6, "Zm9vYm\r\nFy"},
        {"foob", 3, "Zm9\r\nvYg\r\n=="},
        {"foobarba", 8, "Zm9vYmFy\r\nYmE="},            // whole groups a line, a short group after
        {"foobarbazqux", 4, "Zm9v\r\nYmFy\r\nYmF6\r\ncXV4"},
        {a57, 76, line76},                      // 76 characters: one whole line
        {a57 + "a", 76, line76 + "\r\nYQ=="},  // the 77th starts a line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        EXPECT_EQ(mail::Base64(c.bytes, c.lineLength), c.base64);
    }
}

// The session opens the transport when built and closes it once when destroyed.
// RecordingTransport's call log shows this on normal exit, on an exception, after a failed open
// and after an explicit Close.
TEST(MailSession, ClosesOnceOnEveryWayOut)
{
    {  // a normal run
        testing_mail::RecordingTransport t;
        {
            mail::MailSession s(t);
            s.Send(Sample());
            s.Send(Sample());
        }
        EXPECT_EQ(t.calls, (std::vector<std::string>{"open", "send", "send", "close"}));
    }
    {  // a run that fails half-way
        testing_mail::RecordingTransport t;
        try {
            mail::MailSession s(t);
            s.Send(Sample());
            throw std::runtime_error("the database went away");
        } catch (const std::runtime_error&) {
        }
        // The exception unwinds the session, which records one close after the single send.
        EXPECT_EQ(t.calls, (std::vector<std::string>{"open", "send", "close"}));
        EXPECT_FALSE(t.IsOpen());
    }
    {  // a transport that cannot open is still closed, and nothing is sent
        testing_mail::RecordingTransport t;
        t.failOpen = "no server";
        // The constructor throws after a failed open, yet close is still recorded and send never
        // is.
        EXPECT_THROW(mail::MailSession s(t), mail::MailError);
        EXPECT_EQ(t.calls, (std::vector<std::string>{"open", "close"}));
    }
    {  // closed early: the end closes nothing more, and a send is refused
        testing_mail::RecordingTransport t;
        mail::MailSession s(t);
        s.Close();
        // After Close, Send throws. Destruction then adds no second close.
        EXPECT_THROW(s.Send(Sample()), mail::MailError);
        EXPECT_EQ(t.calls, (std::vector<std::string>{"open", "close"}));
    }
    {  // the recording transport refuses a recipient as a server does
        testing_mail::RecordingTransport t;
        t.refuse = {"gone@example.com"};
        mail::MailSession s(t);
        mail::Message m = Sample();
        m.to = {"a@example.com", "gone@example.com"};
        // A refused address is listed in refused, and the rest still count as delivered.
        const mail::SendOutcome o = s.Send(m);
        EXPECT_TRUE(o.DeliveredTo("a@example.com"));
        ASSERT_EQ(o.refused.size(), 1u);
        EXPECT_EQ(o.refused[0].address, "gone@example.com");
    }
}
