// A real SMTP server on 127.0.0.1 for the mail tests: tests/support/
// smtp_test_server.py run by the system's Python 3 (aiosmtpd), in a folder of
// the test's own. The constructor returns once the server has said it listens
// (the line "READY <port>"); the destructor stops it. Mails it accepted are
// read back from its store as JSON objects.
#pragma once

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <csignal>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/prctl.h>
#include <unistd.h>

namespace testing_mail {

enum class ServerMode { StartTls, ImplicitTls, Plain };

// A self-signed certificate for localhost and 127.0.0.1 with its key, made in
// `folder` by the openssl tool; the certificate file's path.
inline std::string MakeSelfSignedCertificate(const std::string& folder)
{
    const QString dir = QString::fromStdString(folder);
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                        "-keyout", dir + "/key.pem", "-out", dir + "/cert.pem", "-days", "2", "-subj",
                        "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"});
    p.waitForFinished(-1);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error("openssl could not make the certificate: " + p.readAll().toStdString());
    return folder + "/cert.pem";
}

struct ServerOptions {
    ServerMode mode = ServerMode::StartTls;
    std::string user;      // empty: no authentication
    std::string password;
    std::vector<std::string> refuse;  // recipients answered with 550
    bool optionalTls = false;         // StartTls mode: mail is also taken without STARTTLS
    long long sizeLimit = 0;          // the largest message taken; 0: the server's default (32 MiB)
    int stallAt = 0;                  // the mail (from 1) whose end of data is never answered; 0: none
    int dropAt = 0;                   // the mail (from 1) at whose end of data the connection is cut; 0: none
    // Runs in a session of its own, so that the system schedules it apart
    // from this process (its processor share is not this process's), as a
    // mail server on another computer would be; it is ended when the thread
    // that started it ends. For benchmarks.
    bool ownSession = false;
};

class SmtpTestServer {
public:
    // `folder`: a private folder of the test; the certificate is made there
    // unless the mode is Plain.
    SmtpTestServer(const std::string& folder, const ServerOptions& o) : folder_(folder)
    {
        store_ = folder + "/received";
        QDir().mkpath(QString::fromStdString(store_));
        QStringList args{QString(YEAREND_TEST_SOURCE_DIR) + "/support/smtp_test_server.py", "--store",
                         QString::fromStdString(store_)};
        args << "--mode" << (o.mode == ServerMode::StartTls ? "starttls" : o.mode == ServerMode::ImplicitTls ? "implicit" : "plain");
        if (o.mode != ServerMode::Plain) {
            cert_ = MakeSelfSignedCertificate(folder);
            args << "--cert" << QString::fromStdString(cert_) << "--key" << QString::fromStdString(folder + "/key.pem");
        }
        if (!o.user.empty()) args << "--user" << QString::fromStdString(o.user) << "--password" << QString::fromStdString(o.password);
        for (const std::string& r : o.refuse) args << "--refuse" << QString::fromStdString(r);
        if (o.optionalTls) args << "--optional-tls";
        if (o.sizeLimit > 0) args << "--size-limit" << QString::number(o.sizeLimit);
        if (o.stallAt > 0) args << "--stall-at" << QString::number(o.stallAt);
        if (o.dropAt > 0) args << "--drop-at" << QString::number(o.dropAt);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (o.ownSession)
            process_.setChildProcessModifier([] {
                ::setsid();
                ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            });
        process_.start("/usr/bin/python3", args);
        if (!process_.waitForStarted(-1)) throw std::runtime_error("the SMTP test server did not start");
        // Its first line says it listens: wait for that line, or for its end.
        QByteArray line;
        while (!line.endsWith('\n')) {
            if (!process_.canReadLine() && !process_.waitForReadyRead(-1))
                throw std::runtime_error("the SMTP test server ended before it listened");
            line += process_.readLine();
        }
        if (!line.startsWith("READY ")) throw std::runtime_error("the SMTP test server said: " + line.toStdString());
        port_ = line.mid(6).trimmed().toInt();
    }

    ~SmtpTestServer()
    {
        process_.terminate();
        process_.waitForFinished(-1);
    }

    SmtpTestServer(const SmtpTestServer&) = delete;
    SmtpTestServer& operator=(const SmtpTestServer&) = delete;

    int port() const { return port_; }
    // The server's process (for a benchmark's reading of its processor time).
    qint64 processId() const { return process_.processId(); }

    // Waits until the server hangs on the mail given as stallAt (it has taken
    // that mail's data and will never answer it); false when it ended first.
    bool WaitForStall()
    {
        while (!Stalled())
            if (process_.state() == QProcess::NotRunning || !process_.waitForReadyRead(-1)) return false;
        return true;
    }
    // Whether it hangs already, without waiting (for a test's event loop,
    // which reads the server's output as it comes).
    bool Stalled()
    {
        while (!stalled_ && process_.canReadLine()) stalled_ = process_.readLine().startsWith("STALLED ");
        return stalled_;
    }
    const std::string& certificate() const { return cert_; }

    // The mails accepted so far, in the order of arrival.
    std::vector<QJsonObject> Mails() const
    {
        std::vector<QJsonObject> out;
        const QDir dir(QString::fromStdString(store_));
        for (const QString& name : dir.entryList({"mail-*.json"}, QDir::Files, QDir::Name)) {
            QFile f(dir.filePath(name));
            f.open(QIODevice::ReadOnly);
            out.push_back(QJsonDocument::fromJson(f.readAll()).object());
        }
        return out;
    }

    // The lines of events.log ("connect N", "starttls N", "auth N tls=yes").
    QStringList Events() const
    {
        QFile f(QString::fromStdString(store_ + "/events.log"));
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }

private:
    std::string folder_;
    std::string store_;
    std::string cert_;
    int port_ = 0;
    bool stalled_ = false;
    QProcess process_;
};

}  // namespace testing_mail
