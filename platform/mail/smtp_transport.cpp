#include "platform/mail/smtp_transport.h"

#include <curl/curl.h>

#include <cctype>
#include <cstring>
#include <exception>
#include <mutex>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

namespace mail {

namespace {

void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A host name, IPv4 address or bracketed IPv6 address, and nothing that
// would change the meaning of the URL it goes into.
bool IsHost(const std::string& h)
{
    if (h.empty() || h.size() > 253) return false;
    if (h.front() == '[') {
        if (h.back() != ']' || h.size() < 4) return false;
        for (size_t i = 1; i + 1 < h.size(); ++i)
            if (!std::isxdigit(static_cast<unsigned char>(h[i])) && h[i] != ':' && h[i] != '.') return false;
        return true;
    }
    for (unsigned char c : h)
        if (!std::isalnum(c) && c != '.' && c != '-') return false;
    return true;
}

// What the SMTP conversation of one transfer said: the commands sent (only
// their verbs and envelope addresses, never what follows AUTH) and the reply
// to each.
struct Conversation {
    struct Exchange {
        std::string command;  // "MAIL", "RCPT", "DATA", ...
        int code = 0;
        std::string reply;
    };
    std::vector<Exchange> exchanges;
    std::string pendingReply;

    void Sent(const char* data, size_t size)
    {
        std::string line(data, size);
        size_t n = 0;
        while (n < line.size() && std::isalpha(static_cast<unsigned char>(line[n]))) ++n;
        std::string verb = line.substr(0, n);
        for (char& c : verb) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // A line that is no command is a sign-in answer (user name or
        // password in base64): only its place in the conversation is kept.
        static const char* const kVerbs[] = {"EHLO", "HELO", "STARTTLS", "AUTH", "MAIL", "RCPT",
                                             "DATA", "NOOP", "RSET", "QUIT"};
        bool known = false;
        for (const char* v : kVerbs) known = known || (verb == v && (n == line.size() || !std::isalnum(static_cast<unsigned char>(line[n]))));
        exchanges.push_back({known ? verb : std::string("?"), 0, {}});
    }

    void Received(const char* data, size_t size)
    {
        pendingReply.append(data, size);
        size_t eol;
        while ((eol = pendingReply.find('\n')) != std::string::npos) {
            std::string line = pendingReply.substr(0, eol);
            pendingReply.erase(0, eol + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // The last line of a reply: three digits and a blank.
            if (line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0])) && (line.size() == 3 || line[3] == ' ')) {
                for (auto it = exchanges.rbegin(); it != exchanges.rend(); ++it) {
                    if (it->code == 0) {
                        it->code = std::atoi(line.substr(0, 3).c_str());
                        it->reply = line.size() > 4 ? line.substr(4) : std::string();
                        break;
                    }
                }
            }
        }
    }

    bool Reached(const char* verb) const
    {
        for (const Exchange& e : exchanges)
            if (e.command == verb) return true;
        return false;
    }

    // The transfer opened a connection of its own (it greeted the server).
    bool Connected() const { return Reached("EHLO") || Reached("HELO"); }

    bool StartedTls() const
    {
        for (const Exchange& e : exchanges)
            if (e.command == "STARTTLS" && e.code == 220) return true;
        return false;
    }
};

int Debug(CURL*, curl_infotype type, char* data, size_t size, void* user)
{
    auto* c = static_cast<Conversation*>(user);
    if (type == CURLINFO_HEADER_OUT) c->Sent(data, size);
    else if (type == CURLINFO_HEADER_IN) c->Received(data, size);
    return 0;  // nothing is printed
}

size_t Discard(char*, size_t size, size_t nmemb, void*) { return size * nmemb; }

struct Upload {
    const std::string* data = nullptr;
    size_t offset = 0;
    const std::function<void()>* meanwhile = nullptr;  // the caller's work while the server answers
    bool ran = false;
    std::exception_ptr failed;  // what `meanwhile` threw: the mail is not ended

    // Runs `meanwhile` unless it ran; false when it failed.
    bool RunMeanwhile()
    {
        if (meanwhile && !ran) {
            ran = true;
            try {
                (*meanwhile)();
            } catch (...) {
                failed = std::current_exception();
            }
        }
        return !failed;
    }
};

size_t Read(char* buffer, size_t size, size_t nmemb, void* user)
{
    auto* u = static_cast<Upload*>(user);
    // The end of the data ends the mail: what the caller does meanwhile is done first.
    if (u->offset == u->data->size() && !u->RunMeanwhile()) return CURL_READFUNC_ABORT;
    const size_t n = std::min(size * nmemb, u->data->size() - u->offset);
    std::memcpy(buffer, u->data->data() + u->offset, n);
    u->offset += n;
    return n;
}

}  // namespace

// A stop from another thread: the multi handle is woken, and every socket of
// the transport is shut down, since libcurl waits for some replies (the one
// to the end of a mail) without looking at its multi handle.
struct SmtpTransport::Stopping {
    std::mutex m;
    bool stopped = false;
    CURLM* waking = nullptr;              // the multi handle of the transfer under way
    std::vector<curl_socket_t> sockets;  // open sockets, made and closed through the two below

    static curl_socket_t Open(void* user, curlsocktype, curl_sockaddr* a)
    {
        auto* s = static_cast<Stopping*>(user);
        std::lock_guard lock(s->m);
        if (s->stopped) return CURL_SOCKET_BAD;
        const curl_socket_t fd = ::socket(a->family, a->socktype | SOCK_CLOEXEC, a->protocol);
        if (fd != CURL_SOCKET_BAD) s->sockets.push_back(fd);
        return fd;
    }
    static int Close(void* user, curl_socket_t fd)
    {
        auto* s = static_cast<Stopping*>(user);
        {
            std::lock_guard lock(s->m);
            std::erase(s->sockets, fd);
        }
        return ::close(fd);
    }
    void Stop()
    {
        std::lock_guard lock(m);
        stopped = true;
        if (waking) curl_multi_wakeup(waking);
        // Shut down, not closed: the number stays the transport's until libcurl closes it.
        for (curl_socket_t fd : sockets) ::shutdown(fd, SHUT_RDWR);
    }
    bool Stopped()
    {
        std::lock_guard lock(m);
        return stopped;
    }
};

struct SmtpTransport::Impl {
    // The transfer runs in a multi handle of its own, which keeps the
    // connection between transfers and can be woken from another thread.
    CURLM* multi = nullptr;
    CURL* curl = nullptr;
    char error[CURL_ERROR_SIZE] = {};
    Conversation conversation;
    // A failed transaction may leave the server mid-way: the next mail starts afresh.
    bool freshConnection = false;
    bool implicitTls = false;
    bool tlsRequired = false;  // every connection is encrypted or not made
    bool encrypted = false;    // the connection the last transfer used

    // After a transfer: a new connection says whether it was encrypted.
    void NoteConnection()
    {
        if (conversation.Connected()) encrypted = implicitTls || conversation.StartedTls();
    }

    ~Impl()
    {
        if (curl) curl_easy_cleanup(curl);
        if (multi) curl_multi_cleanup(multi);
    }

    void Set(CURLoption option, long value)
    {
        if (curl_easy_setopt(curl, option, value) != CURLE_OK) throw MailError("The mail library refused a setting.");
    }
    void Set(CURLoption option, const char* value)
    {
        if (curl_easy_setopt(curl, option, value) != CURLE_OK) throw MailError("The mail library refused a setting.");
    }
    template <typename T>
    void SetPtr(CURLoption option, T value)
    {
        if (curl_easy_setopt(curl, option, value) != CURLE_OK) throw MailError("The mail library refused a setting.");
    }

    std::string Why(CURLcode code) const
    {
        return error[0] ? std::string(error) : std::string(curl_easy_strerror(code));
    }
};

SmtpTransport::SmtpTransport(SmtpOptions options)
    : options_(std::move(options)), stopping_(std::make_unique<Stopping>())
{
}

SmtpTransport::~SmtpTransport() { Close(); }

int SmtpTransport::Perform(Impl& c, const std::function<bool()>& firstStepDone)
{
    Stopping& stop = *stopping_;
    {
        std::lock_guard lock(stop.m);
        if (stop.stopped) return CURLE_ABORTED_BY_CALLBACK;
        stop.waking = c.multi;
    }
    struct Done {
        Stopping& stop;
        ~Done()
        {
            std::lock_guard lock(stop.m);
            stop.waking = nullptr;
        }
    } done{stop};
    if (curl_multi_add_handle(c.multi, c.curl) != CURLM_OK) return CURLE_FAILED_INIT;
    CURLcode result = CURLE_OK;
    bool first = true;
    for (bool ended = false; !ended;) {
        int running = 0;
        if (curl_multi_perform(c.multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        int left = 0;
        while (CURLMsg* m = curl_multi_info_read(c.multi, &left))
            if (m->msg == CURLMSG_DONE && m->easy_handle == c.curl) {
                result = m->data.result;
                ended = true;
            }
        if (ended) break;
        if (running == 0) {
            result = CURLE_FAILED_INIT;  // ended without saying how: never seen
            break;
        }
        if (stop.Stopped()) break;
        if (first) {
            first = false;
            if (firstStepDone && !firstStepDone()) {
                result = CURLE_ABORTED_BY_CALLBACK;
                break;
            }
        }
        // Woken by the transfer or by Stop; the time-outs are the transfer's own.
        if (curl_multi_poll(c.multi, nullptr, 0, 1000, nullptr) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
    }
    // Taken off mid-way, the connection is closed, not kept for the next mail.
    curl_multi_remove_handle(c.multi, c.curl);
    // A transfer the stop cut off fails however libcurl saw it end; one that
    // ended well before it stands.
    if (result != CURLE_OK && stop.Stopped()) result = CURLE_ABORTED_BY_CALLBACK;
    return result;
}

void SmtpTransport::Stop() noexcept { stopping_->Stop(); }

void SmtpTransport::Open()
{
    Close();
    const bool signsIn = !options_.userName.empty() || !options_.password.empty();
    if (signsIn && options_.security == SmtpSecurity::None)
        throw MailError("The mail server is signed in to with a password, which is never sent over an unencrypted "
                        "connection: choose STARTTLS or TLS for it.");
    if (!IsHost(options_.host)) throw MailError("The mail server \"" + options_.host + "\" is not a valid server name.");
    if (options_.port < 0 || options_.port > 65535) throw MailError("The mail server's port is not valid.");
    // A server signed in to gets nothing unencrypted, whatever the options allow.
    const bool tlsRequired = options_.security == SmtpSecurity::StartTls ||
                             (signsIn && options_.security == SmtpSecurity::StartTlsIfOffered);
    const int port = options_.port ? options_.port
                     : options_.security == SmtpSecurity::ImplicitTls ? 465
                     : options_.security == SmtpSecurity::StartTls   ? 587
                                                                       : 25;
    const std::string url = std::string(options_.security == SmtpSecurity::ImplicitTls ? "smtps://" : "smtp://") +
                            options_.host + ":" + std::to_string(port);

    GlobalInit();
    auto impl = std::make_unique<Impl>();
    impl->multi = curl_multi_init();
    impl->curl = curl_easy_init();
    if (!impl->curl || !impl->multi) throw MailError("The mail library cannot start.");
    Impl& c = *impl;
    c.SetPtr(CURLOPT_ERRORBUFFER, c.error);
    c.Set(CURLOPT_URL, url.c_str());
    c.Set(CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    c.Set(CURLOPT_NOSIGNAL, 1L);
    c.SetPtr(CURLOPT_OPENSOCKETFUNCTION, &Stopping::Open);
    c.SetPtr(CURLOPT_OPENSOCKETDATA, stopping_.get());
    c.SetPtr(CURLOPT_CLOSESOCKETFUNCTION, &Stopping::Close);
    c.SetPtr(CURLOPT_CLOSESOCKETDATA, stopping_.get());
    c.Set(CURLOPT_CONNECTTIMEOUT, options_.connectTimeoutSeconds);
    c.Set(CURLOPT_LOW_SPEED_LIMIT, 1L);
    c.Set(CURLOPT_LOW_SPEED_TIME, options_.stallTimeoutSeconds);
    // A reply the server keeps back (to the end of a mail, say) is waited for as long.
    c.Set(CURLOPT_SERVER_RESPONSE_TIMEOUT, options_.stallTimeoutSeconds);
    // STARTTLS is required unless the options let the mail go without: a
    // server (or whoever sits between) that does not offer it then gets
    // neither the password nor the mail.
    c.implicitTls = options_.security == SmtpSecurity::ImplicitTls;
    c.tlsRequired = c.implicitTls || tlsRequired;
    c.Set(CURLOPT_USE_SSL, options_.security == SmtpSecurity::None ? static_cast<long>(CURLUSESSL_NONE)
                           : c.implicitTls || tlsRequired          ? static_cast<long>(CURLUSESSL_ALL)
                                                                   : static_cast<long>(CURLUSESSL_TRY));
    c.Set(CURLOPT_SSL_VERIFYPEER, options_.verifyCertificate ? 1L : 0L);
    c.Set(CURLOPT_SSL_VERIFYHOST, options_.verifyCertificate ? 2L : 0L);
    if (!options_.caFile.empty()) c.Set(CURLOPT_CAINFO, options_.caFile.c_str());
    if (signsIn) {
        c.Set(CURLOPT_USERNAME, options_.userName.c_str());
        c.Set(CURLOPT_PASSWORD, options_.password.c_str());
    }
    c.Set(CURLOPT_MAIL_RCPT_ALLLOWFAILS, 1L);
    // The conversation is read for the replies to each command; nothing of it
    // is printed or kept beyond the commands' verbs and the replies.
    c.SetPtr(CURLOPT_DEBUGFUNCTION, &Debug);
    c.SetPtr(CURLOPT_DEBUGDATA, &c.conversation);
    c.Set(CURLOPT_VERBOSE, 1L);
    c.SetPtr(CURLOPT_WRITEFUNCTION, &Discard);

    // Connect, encrypt, sign in, and see the server answer.
    c.Set(CURLOPT_CUSTOMREQUEST, "NOOP");
    c.conversation = {};
    const CURLcode rc = static_cast<CURLcode>(Perform(c));
    if (rc == CURLE_ABORTED_BY_CALLBACK) throw MailError(kStoppedText);
    if (rc != CURLE_OK) {
        std::string why = c.Why(rc);
        if (rc == CURLE_USE_SSL_FAILED)
            why = "the server does not offer STARTTLS, and this mail only goes to it encrypted: nothing was sent "
                  "to it (" + why + ")";
        else if (rc == CURLE_PEER_FAILED_VERIFICATION || rc == CURLE_SSL_CACERT_BADFILE)
            why = "its certificate could not be verified (" + why + ")";
        else if (rc == CURLE_LOGIN_DENIED)
            why = "it refused the user name or password";
        else if (rc == CURLE_OPERATION_TIMEDOUT)
            why = "it did not answer within " + std::to_string(options_.connectTimeoutSeconds) + " seconds (" + why + ")";
        throw MailError("Cannot open the mail server " + options_.host + ": " + why + ".");
    }
    c.NoteConnection();
    c.Set(CURLOPT_CUSTOMREQUEST, static_cast<const char*>(nullptr));
    impl_ = std::move(impl);
}

SendOutcome SmtpTransport::Send(const Message& message)
{
    const std::function<void()> nothing = [] {};
    return SendWhile(message, nothing);
}

SendOutcome SmtpTransport::SendWhile(const Message& message, const std::function<void()>& meanwhile)
{
    if (!impl_) throw MailError("The mail session is not open.");
    Impl& c = *impl_;
    // Checked before anything is sent: a connection that may fall back to
    // plain text could do so on any reconnection.
    if (message.confidential && !c.tlsRequired)
        throw MailError("A mail with a password is only sent over a connection that is always encrypted, and this "
                        "one may not be: nothing was sent.");
    std::string built;
    const std::string& mime = message.mime.empty() ? (built = BuildMime(message)) : message.mime;

    curl_slist* recipients = nullptr;
    struct FreeList {
        curl_slist*& list;
        ~FreeList() { curl_slist_free_all(list); }
    } freeList{recipients};
    for (const std::string& r : message.to) {
        curl_slist* more = curl_slist_append(recipients, ("<" + r + ">").c_str());
        if (!more) throw MailError("Out of memory building the mail.");
        recipients = more;
    }
    Upload upload;
    upload.data = &mime;
    upload.meanwhile = &meanwhile;
    c.error[0] = '\0';
    c.conversation = {};
    c.Set(CURLOPT_MAIL_FROM, ("<" + message.from + ">").c_str());
    c.SetPtr(CURLOPT_MAIL_RCPT, recipients);
    c.Set(CURLOPT_UPLOAD, 1L);
    c.SetPtr(CURLOPT_READFUNCTION, &Read);
    c.SetPtr(CURLOPT_READDATA, &upload);
    c.Set(CURLOPT_FRESH_CONNECT, c.freshConnection ? 1L : 0L);
    // The caller's work runs once the mail's first command has gone, while
    // the server answers it (and in any case before the mail's end).
    const CURLcode rc = static_cast<CURLcode>(Perform(c, [&upload] { return upload.RunMeanwhile(); }));
    c.SetPtr(CURLOPT_MAIL_RCPT, static_cast<curl_slist*>(nullptr));
    c.freshConnection = false;
    c.NoteConnection();
    if (upload.failed) {
        // Cut off before its end, the mail is taken by nobody; its connection
        // was closed, and the next mail connects afresh.
        c.freshConnection = true;
        std::rethrow_exception(upload.failed);
    }
    // Whether the server had taken the mail is not known: it counts as not sent.
    if (rc == CURLE_ABORTED_BY_CALLBACK) throw MailError(kStoppedText);

    SendOutcome out;
    out.unencrypted = !c.encrypted;
    size_t rcpt = 0;
    for (const Conversation::Exchange& e : c.conversation.exchanges) {
        if (e.command != "RCPT" || rcpt >= message.to.size()) continue;
        const std::string& address = message.to[rcpt++];
        if (e.code >= 200 && e.code < 300)
            out.delivered.push_back(address);
        else
            out.refused.push_back({address, e.code, e.reply});
    }
    if (rc == CURLE_OK) {
        out.accepted = true;
        return out;
    }
    // The transfer did not get as far as the envelope: the connection, its
    // encryption or the sign-in failed, and the session cannot go on.
    if (!c.conversation.Reached("MAIL")) throw MailError("The mail server " + options_.host + " failed: " + c.Why(rc) + ".");
    // The message was not taken: no recipient gets it.
    c.freshConnection = true;
    int code = 0;
    std::string reply;
    for (auto it = c.conversation.exchanges.rbegin(); it != c.conversation.exchanges.rend(); ++it)
        if (it->code >= 400 && it->command != "RCPT") {
            code = it->code;
            reply = it->reply;
            break;
        }
    if (!code && out.refused.empty()) {
        // No refusal: the connection failed or went silent before the server
        // had taken the mail. The next mail connects afresh.
        out.connectionFailed = true;
        out.error = "the connection to the mail server " + options_.host + " failed before it took the mail: " +
                    (rc == CURLE_OPERATION_TIMEDOUT
                         ? "no answer within " + std::to_string(options_.stallTimeoutSeconds) + " seconds (" + c.Why(rc) + ")"
                         : c.Why(rc));
        out.refused.clear();
        out.delivered.clear();
        return out;
    }
    out.error = code ? std::to_string(code) + " " + reply : c.Why(rc);
    for (const std::string& address : out.delivered) out.refused.push_back({address, code, reply});
    for (size_t i = rcpt; i < message.to.size(); ++i) out.refused.push_back({message.to[i], code, reply});
    out.delivered.clear();
    return out;
}

void SmtpTransport::Close() noexcept
{
    // Ending the handle sends QUIT on the connection it keeps.
    impl_.reset();
}

}  // namespace mail
