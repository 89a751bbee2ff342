// The SMTP transport against a real server on 127.0.0.1 (aiosmtpd): mails
// arrive intact over one encrypted, signed-in connection; no password goes
// to a server that does not encrypt; refused recipients are reported one by
// one while the others get the mail; an unverifiable certificate stops the
// session unless verification is turned off.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/mail/smtp_transport.h"
#include "tests/platform/test_db.h"
#include "tests/support/smtp_test_server.h"

namespace {

using testing_mail::ServerMode;
using testing_mail::SmtpTestServer;

const char* kUser = "payroll";
const char* kPassword = "Smtp-s3cret";

mail::SmtpOptions Options(const SmtpTestServer& server, mail::SmtpSecurity security = mail::SmtpSecurity::StartTls)
{
    mail::SmtpOptions o;
    o.host = "127.0.0.1";
    o.port = server.port();
    o.security = security;
    o.userName = kUser;
    o.password = kPassword;
    o.caFile = server.certificate();
    return o;
}

mail::Message Mail(const std::string& to, const std::string& subject = "Your IR8A for 2013")
{
    mail::Message m;
    m.from = "payroll@example.com";
    m.to = {to};
    m.subject = subject;
    m.body = "Dear Tan,\nyour forms are attached.\n";
    return m;
}

std::string Hex(const std::string& bytes)
{
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toHex().toStdString();
}

// The options for a server that needs no sign-in.
mail::SmtpOptions Unsigned(const SmtpTestServer& server, mail::SmtpSecurity security)
{
    mail::SmtpOptions o = Options(server, security);
    o.userName.clear();
    o.password.clear();
    return o;
}

std::string OpenError(const mail::SmtpOptions& o)
{
    mail::SmtpTransport t(o);
    try {
        mail::MailSession s(t);
    } catch (const mail::MailError& e) {
        return e.what();
    }
    return "(no error)";
}

bool Has(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

}  // namespace

TEST(Smtp, MailsArriveIntactOverOneSignedInStartTlsConnection)
{
    testing_db::TempDir dir;
    SmtpTestServer server(dir.path(), {ServerMode::StartTls, kUser, kPassword, {}});

    std::string binary;
    for (int i = 0; i < 256; ++i) binary += static_cast<char>(i);
    std::string pdf = "%PDF-1.6\n" + std::string(100000, '\0') + binary + "\n%%EOF\n";
    mail::Message first = Mail("tan.ah.kow@example.com", "IR8A f\xc3\xbcr Tan \xe2\x80\x94 basis year 2013");
    first.body = "Dear Tan,\r\n.a line that starts with a dot\n..and two\n\nNa\xc3\xafve caf\xc3\xa9 totals.\n";
    first.attachments.push_back({"S1234567AIR8A.pdf", pdf, ""});
    first.attachments.push_back({"S1234567AIR8S.pdf", binary, ""});
    first.attachments.push_back({"Lohn \xc3\xbc \"quoted\".txt", "", ""});

    mail::SmtpTransport transport(Options(server));
    {
        mail::MailSession session(transport);
        const mail::SendOutcome a = session.Send(first);
        EXPECT_TRUE(a.accepted) << a.error;
        EXPECT_TRUE(a.DeliveredTo("tan.ah.kow@example.com"));
        EXPECT_TRUE(a.refused.empty());
        EXPECT_TRUE(session.Send(Mail("lim@example.com")).accepted);
        EXPECT_TRUE(session.Send(Mail("wong@example.com")).accepted);
    }

    const auto mails = server.Mails();
    ASSERT_EQ(mails.size(), 3u);
    const QJsonObject m = mails[0];
    EXPECT_EQ(m["mail_from"].toString(), "payroll@example.com");
    EXPECT_EQ(m["rcpt_tos"].toArray(), QJsonArray({"tan.ah.kow@example.com"}));
    EXPECT_EQ(m["to"].toString(), "tan.ah.kow@example.com");
    EXPECT_EQ(m["subject"].toString(), QString::fromUtf8("IR8A f\xc3\xbcr Tan \xe2\x80\x94 basis year 2013"));
    EXPECT_EQ(m["body"].toString(),
              QString::fromUtf8("Dear Tan,\n.a line that starts with a dot\n..and two\n\nNa\xc3\xafve caf\xc3\xa9 totals.\n"));
    EXPECT_EQ(m["content_type"].toString(), "multipart/mixed");
    EXPECT_TRUE(m["defects"].toArray().isEmpty()) << m["raw"].toString().left(2000).toStdString();
    const QJsonArray att = m["attachments"].toArray();
    ASSERT_EQ(att.size(), 3);
    EXPECT_EQ(att[0]["name"].toString(), "S1234567AIR8A.pdf");
    EXPECT_EQ(att[0]["content_type"].toString(), "application/pdf");
    EXPECT_EQ(att[0]["data_hex"].toString().toStdString(), Hex(pdf));
    EXPECT_EQ(att[1]["data_hex"].toString().toStdString(), Hex(binary));
    EXPECT_EQ(att[2]["name"].toString(), QString::fromUtf8("Lohn \xc3\xbc \"quoted\".txt"));
    EXPECT_EQ(att[2]["data_hex"].toString(), "");
    EXPECT_EQ(mails[2]["rcpt_tos"].toArray(), QJsonArray({"wong@example.com"}));
    EXPECT_EQ(mails[2]["body"].toString(), "Dear Tan,\nyour forms are attached.\n");

    // One connection for the whole session, encrypted before the sign-in.
    for (const QJsonObject& mail : mails) {
        EXPECT_TRUE(mail["tls"].toBool());
        EXPECT_EQ(mail["auth_user"].toString(), kUser);
        EXPECT_EQ(mail["connection"].toInt(), 1);
    }
    EXPECT_EQ(server.Events(), QStringList({"connect 1", "starttls 1", "auth 1 tls=yes"}));
}

// The caller's work given with a mail (a run records the mail before it
// there) runs once, before the mail's end goes: the server has not taken the
// mail yet. When that work fails, the mail is cut off before its end, the
// server takes nothing of it, the failure comes out as it was thrown, and the
// next mail goes on a new connection.
TEST(Smtp, WorkGivenWithAMailRunsBeforeItsEndAndItsFailureKeepsTheMailFromTheServer)
{
    testing_db::TempDir dir;
    SmtpTestServer server(dir.path(), {ServerMode::StartTls, kUser, kPassword, {}});
    mail::SmtpTransport transport(Options(server));
    mail::MailSession session(transport);

    std::vector<size_t> taken;  // the mails the server had taken, at each run of the work
    const mail::SendOutcome first =
        session.SendWhile(Mail("tan@example.com", "first"), [&] { taken.push_back(server.Mails().size()); });
    EXPECT_TRUE(first.accepted) << first.error;
    EXPECT_EQ(taken, std::vector<size_t>{0});

    EXPECT_THROW(
        try {
            session.SendWhile(Mail("lim@example.com", "second"), [&] {
                taken.push_back(server.Mails().size());
                throw std::runtime_error("the record could not be written");
            });
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "the record could not be written");
            throw;
        },
        std::runtime_error);
    EXPECT_EQ(taken, (std::vector<size_t>{0, 1}));

    const mail::SendOutcome third = session.Send(Mail("wong@example.com", "third"));
    EXPECT_TRUE(third.accepted) << third.error;
    const auto mails = server.Mails();
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[0]["subject"].toString(), "first");
    EXPECT_EQ(mails[1]["subject"].toString(), "third");
    EXPECT_EQ(mails[1]["connection"].toInt(), 2);
}

TEST(Smtp, NoPasswordGoesToAServerThatDoesNotEncrypt)
{
    testing_db::TempDir dir;
    // The server offers AUTH without TLS: whatever reached it would be in clear.
    SmtpTestServer server(dir.path(), {ServerMode::Plain, kUser, kPassword, {}});

    // Asked for STARTTLS, the transport finds none and stops before AUTH.
    const std::string startTls = OpenError(Options(server));
    EXPECT_TRUE(Has(startTls, "does not offer STARTTLS")) << startTls;
    // Not checking the server's certificate changes nothing of that.
    mail::SmtpOptions unchecked = Options(server);
    unchecked.verifyCertificate = false;
    const std::string startTlsUnchecked = OpenError(unchecked);
    EXPECT_TRUE(Has(startTlsUnchecked, "does not offer STARTTLS")) << startTlsUnchecked;
    // STARTTLS "if offered" is STARTTLS required for a sign-in.
    const std::string ifOffered = OpenError(Options(server, mail::SmtpSecurity::StartTlsIfOffered));
    EXPECT_TRUE(Has(ifOffered, "does not offer STARTTLS")) << ifOffered;
    // Told to use no encryption with a password, it does not even connect.
    const std::string none = OpenError(Options(server, mail::SmtpSecurity::None));
    EXPECT_TRUE(Has(none, "never sent over an unencrypted connection")) << none;
    for (const std::string& e : {startTls, startTlsUnchecked, ifOffered, none}) EXPECT_FALSE(Has(e, kPassword)) << e;

    EXPECT_EQ(server.Events(), QStringList({"connect 1", "connect 2", "connect 3"}));
    EXPECT_TRUE(server.Mails().empty());

    // A server that needs no sign-in may be used without encryption where
    // the options allow it; each outcome says so, and a mail with a password
    // is refused by such a transport before anything is sent.
    testing_db::TempDir dir2;
    SmtpTestServer relay(dir2.path(), {ServerMode::Plain, "", "", {}});
    for (const mail::SmtpSecurity security : {mail::SmtpSecurity::None, mail::SmtpSecurity::StartTlsIfOffered}) {
        mail::SmtpTransport t(Unsigned(relay, security));
        mail::MailSession s(t);
        const mail::SendOutcome sent = s.Send(Mail("lim@example.com"));
        EXPECT_TRUE(sent.accepted);
        EXPECT_TRUE(sent.unencrypted);
        mail::Message secret = Mail("tan@example.com", "Your password");
        secret.confidential = true;
        EXPECT_THROW(s.Send(secret), mail::MailError);
    }
    ASSERT_EQ(relay.Mails().size(), 2u);
    EXPECT_FALSE(relay.Mails()[0]["tls"].toBool());

    // Where the server offers STARTTLS, "if offered" takes it.
    testing_db::TempDir dir3;
    SmtpTestServer optional(dir3.path(), {ServerMode::StartTls, "", "", {}, true});
    mail::SmtpTransport t(Unsigned(optional, mail::SmtpSecurity::StartTlsIfOffered));
    mail::MailSession s(t);
    const mail::SendOutcome sent = s.Send(Mail("lim@example.com"));
    EXPECT_TRUE(sent.accepted);
    EXPECT_FALSE(sent.unencrypted);
    ASSERT_EQ(optional.Mails().size(), 1u);
    EXPECT_TRUE(optional.Mails()[0]["tls"].toBool());
}

TEST(Smtp, ARefusedRecipientIsReportedAndTheOthersGetTheMail)
{
    testing_db::TempDir dir;
    SmtpTestServer server(dir.path(), {ServerMode::StartTls, kUser, kPassword, {"gone@example.com"}});
    mail::SmtpTransport transport(Options(server));
    mail::MailSession session(transport);

    mail::Message both = Mail("a@example.com");
    both.to = {"a@example.com", "gone@example.com", "b@example.com"};
    const mail::SendOutcome o = session.Send(both);
    EXPECT_TRUE(o.accepted);
    EXPECT_EQ(o.delivered, (std::vector<std::string>{"a@example.com", "b@example.com"}));
    ASSERT_EQ(o.refused.size(), 1u);
    EXPECT_EQ(o.refused[0].address, "gone@example.com");
    EXPECT_EQ(o.refused[0].code, 550);
    EXPECT_TRUE(Has(o.refused[0].reply, "Recipient address rejected")) << o.refused[0].reply;

    // An employee whose only address is refused gets nothing; the session goes on.
    const mail::SendOutcome gone = session.Send(Mail("gone@example.com"));
    EXPECT_FALSE(gone.accepted);
    EXPECT_FALSE(gone.DeliveredTo("gone@example.com"));
    ASSERT_EQ(gone.refused.size(), 1u);
    EXPECT_EQ(gone.refused[0].code, 550);
    EXPECT_FALSE(gone.error.empty());
    const mail::SendOutcome next = session.Send(Mail("c@example.com"));
    EXPECT_TRUE(next.accepted) << next.error;

    const auto mails = server.Mails();
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[0]["rcpt_tos"].toArray(), QJsonArray({"a@example.com", "b@example.com"}));
    EXPECT_EQ(mails[1]["rcpt_tos"].toArray(), QJsonArray({"c@example.com"}));
}

TEST(Smtp, AnUnverifiableCertificateOrAWrongPasswordStopsTheSession)
{
    for (ServerMode mode : {ServerMode::StartTls, ServerMode::ImplicitTls}) {
        SCOPED_TRACE(mode == ServerMode::StartTls ? "STARTTLS" : "TLS");
        testing_db::TempDir dir;
        SmtpTestServer server(dir.path(), {mode, kUser, kPassword, {}});
        const mail::SmtpSecurity security =
            mode == ServerMode::StartTls ? mail::SmtpSecurity::StartTls : mail::SmtpSecurity::ImplicitTls;

        // The self-signed certificate is not trusted by the system.
        mail::SmtpOptions untrusted = Options(server, security);
        untrusted.caFile.clear();
        const std::string e = OpenError(untrusted);
        EXPECT_TRUE(Has(e, "certificate")) << e;
        EXPECT_TRUE(server.Events().filter("auth").isEmpty());

        // Verification turned off: the same server is used.
        untrusted.verifyCertificate = false;
        {
            mail::SmtpTransport t(untrusted);
            mail::MailSession s(t);
            EXPECT_TRUE(s.Send(Mail("lim@example.com")).accepted);
        }
        // A wrong password: refused, and the message does not repeat it.
        mail::SmtpOptions wrong = Options(server, security);
        wrong.password = "not-the-password";
        const std::string denied = OpenError(wrong);
        EXPECT_TRUE(Has(denied, "refused the user name or password")) << denied;
        EXPECT_FALSE(Has(denied, "not-the-password"));
        // Trusted through the given certificate file.
        {
            mail::SmtpTransport t(Options(server, security));
            mail::MailSession s(t);
            EXPECT_TRUE(s.Send(Mail("wong@example.com")).accepted);
        }
        const auto mails = server.Mails();
        ASSERT_EQ(mails.size(), 2u);
        EXPECT_EQ(mails[1]["rcpt_tos"].toArray(), QJsonArray({"wong@example.com"}));
    }
}

TEST(Smtp, AServerNameThatWouldChangeTheAddressIsRefusedBeforeConnecting)
{
    for (const char* host : {"", "mail.example.com/x", "user@mail.example.com", "mail example.com",
                             "mail.example.com:25", "mail.example.com\r\nRCPT", "[::1", "[not:hex]"}) {
        SCOPED_TRACE(host);
        mail::SmtpOptions o;
        o.host = host;
        o.userName = kUser;
        o.password = kPassword;
        const std::string e = OpenError(o);
        EXPECT_TRUE(Has(e, "is not a valid server name")) << e;
    }
    mail::SmtpOptions badPort;
    badPort.host = "127.0.0.1";
    badPort.port = 70000;
    EXPECT_TRUE(Has(OpenError(badPort), "port is not valid"));
}
