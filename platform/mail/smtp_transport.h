// Mail by SMTP (libcurl): one connection per session where the server keeps
// it open, encrypted by STARTTLS or from the first byte, the server's
// certificate verified unless the options say otherwise, and a password only
// ever sent over an encrypted connection.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/mail/mail_transport.h"

namespace mail {

enum class SmtpSecurity {
    StartTls,     // plain connection upgraded by STARTTLS; refused when the server does not offer it
    ImplicitTls,  // TLS from the first byte ("smtps")
    // STARTTLS when the server offers it, else no encryption: only for a
    // server that needs no sign-in, and only for mail that may cross the
    // network readable (each outcome says whether it did).
    StartTlsIfOffered,
    None,  // no encryption: only for a server that needs no sign-in
};

struct SmtpOptions {
    std::string host;  // name or address; an IPv6 address in brackets
    int port = 0;      // 0: 587 for STARTTLS, 465 for TLS, 25 when it may go without
    SmtpSecurity security = SmtpSecurity::StartTls;
    std::string userName;  // empty: the server is not signed in to
    std::string password;
    bool verifyCertificate = true;  // off only where the user accepted the risk
    std::string caFile;             // certificates trusted besides the system's
    long connectTimeoutSeconds = 30;  // to connect, encrypt and be greeted
    long stallTimeoutSeconds = 120;   // a server that sends nothing for this long is given up
};

class SmtpTransport : public Transport {
public:
    explicit SmtpTransport(SmtpOptions options);
    ~SmtpTransport() override;

    // Refuses to sign in over an unencrypted connection before connecting;
    // then connects, encrypts, signs in and checks the server answers.
    void Open() override;
    SendOutcome Send(const Message& message) override;
    // Runs `meanwhile` once the mail's first command is on its way (when the
    // connection is kept, MAIL FROM), while the server answers it.
    SendOutcome SendWhile(const Message& message, const std::function<void()>& meanwhile) override;
    void Close() noexcept override;
    void Stop() noexcept override;

private:
    struct Impl;
    struct Stopping;
    // Runs the transfer set up on `c`, until it ends or Stop is called.
    // `firstStepDone`, when given, is called once the transfer's first step
    // is done and it waits for the server; false ends the transfer there.
    int Perform(Impl& c, const std::function<bool()>& firstStepDone = {});

    SmtpOptions options_;
    // What Stop needs to end the transfer under way, whichever thread it runs on.
    std::unique_ptr<Stopping> stopping_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace mail
