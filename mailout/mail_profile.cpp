/*
 * Reads the single mail profile and keeps its two passwords in the user's secret settings, under
 * keys built from the account each one signs in to. It also turns the profile into SMTP connection
 * options and expands the tags of the message texts. The key and options helpers take a profile as
 * ReadMailProfile returns it, because the keys are made from the NAME/IP and Lotus user/server
 * fields it reads. ExpandMailText splits a text into lines and hands each line to ReplaceMailTags.
 */
#include "mailout/mail_profile.h"

#include <array>
#include <cctype>
#include <cstring>

#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "shell/data_root.h"
#include "shell/write_rule.h"

namespace mailout {

std::optional<MailProfile> ReadMailProfile(db::Connection& conn)
{
    db::Query q(conn);
    q.SetSql("SELECT * FROM EMAILPROFILE");
    q.Open();
    // Only the first row is read. An empty table gives no profile, which CheckMailProfile reports
    // as "Please define user profile.".
    if (q.Eof()) return std::nullopt;
    auto text = [&q](const char* field) { return q.FieldByName(field).AsString(); };
    MailProfile p;
    p.userId = text("USERID");
    p.ip = text("IP");
    p.name = text("NAME");
    p.email = text("EMAIL");
    p.pwd = text("PWD");
    p.dataPath = text("DATAPATH");
    p.protocal = text("PROTOCAL");
    p.desc1 = text("DESC1");
    p.desc2 = text("DESC2");
    p.memo = text("MEMO");
    p.memo2 = text("MEMO2");
    p.memo3 = text("MEMO3");
    p.loginRequired = text("LOGIN_REQUIRED");
    // An empty LOGIN_REQUIRED counts as no sign-in: only the exact text "TRUE" makes SmtpOptionsOf
    // and MissingSmtpPassword expect a password.
    if (p.loginRequired.empty()) p.loginRequired = "FALSE";
    p.lotusServerName = text("LOTUS_SERVER_NAME");
    p.lotusUserName = text("LOTUS_USER_NAME");
    p.lotusPassword = text("LOTUS_PASSWORD");
    p.lotusFileName = text("LOTUS_FILE_NAME");
    p.clientEmail = text("CLIENT_EMAIL");
    p.tempFolder = text("TEMPFOLDER");
    // The key is built from NAME and IP (and from LOTUS_USER_NAME and LOTUS_SERVER_NAME below), so
    // these look-ups must follow the reads of those fields. A password still in the table wins
    // over the stored one.
    if (p.pwd.empty()) p.pwd = shell::Secrets().Get(SmtpPasswordKey(p));
    if (p.lotusPassword.empty()) p.lotusPassword = shell::Secrets().Get(LotusPasswordKey(p));
    return p;
}

namespace {

// A settings key naming an account: what cannot stand in a key becomes "_".
std::string AccountKey(const char* kind, const std::string& user, const std::string& server)
{
    std::string key = std::string(kind) + "[";
    for (char c : user + "@" + server)
        key += (std::isalnum(static_cast<unsigned char>(c)) || std::strchr("@.:_-", c)) ? c : '_';
    return key + "]";
}

}  // namespace

std::string SmtpPasswordKey(const MailProfile& p) { return AccountKey("SmtpPassword", p.name, p.ip); }
std::string LotusPasswordKey(const MailProfile& p)
{
    return AccountKey("LotusPassword", p.lotusUserName, p.lotusServerName);
}

void KeepSmtpPassword(const MailProfile& p, const std::string& password)
{
    shell::Secrets().SetUserValue(SmtpPasswordKey(p), password);
}

void KeepLotusPassword(const MailProfile& p, const std::string& password)
{
    shell::Secrets().SetUserValue(LotusPasswordKey(p), password);
}

bool MoveMailPasswordsOutOfTable(db::Connection& conn, const shell::TSignInState& state)
{
    if (!shell::MayStart(state, shell::Writer::RunMailProfilePasswords)) return false;
    bool moved = false;
    const std::pair<const char*, void (*)(const MailProfile&, const std::string&)> columns[] = {
        {"PWD", &KeepSmtpPassword}, {"LOTUS_PASSWORD", &KeepLotusPassword}};
    for (const auto& [column, keep] : columns) {
        std::string clear;
        std::optional<MailProfile> p;
        {
            db::Query q(conn);
            // One column at a time, PWD first and then LOTUS_PASSWORD. The query sits in its own
            // block so it is closed before the UPDATE below runs.
            q.SetSql(std::string("SELECT ") + column + " FROM EMAILPROFILE");
            q.Open();
            if (q.Eof()) return moved;
            clear = q.Fields(0).AsString();
        }
        if (clear.empty()) continue;
        // Read for NAME/IP and the Lotus user/server, which name the key the password is kept
        // under.
        p = ReadMailProfile(conn);
        // Kept in the user's file first: a failure there leaves it in the table.
        keep(*p, clear);
        // Clears the column in every row of the table, not only in the first row that was read.
        conn.Execute(std::string("UPDATE EMAILPROFILE SET ") + column + " = NULL");
        moved = true;
    }
    return moved;
}

std::string MissingSmtpPassword(const MailProfile& p)
{
    if (p.loginRequired != "TRUE" || !p.pwd.empty()) return {};
    return "The SMTP password is not set for you. Enter it in User Profile: it is kept in your own settings, not "
           "in the company database.";
}

std::string CheckMailProfile(const std::optional<MailProfile>& p)
{
    // The fields are checked in this order and only the first missing one is named, so a profile
    // lacking both USERID and NAME reports USER ID.
    if (!p) return "Please define user profile.";
    if (p->userId.empty()) return "Please define USER ID in user profile.";
    if (p->name.empty()) return "Please define USER NAME in user profile.";
    if (p->ip.empty()) return "Please define IP in user profile.";
    if (p->email.empty()) return "Please define EMAIL ACCOUNT in user profile.";
    if (p->dataPath.empty()) return "Please define DATA PATH in user profile.";
    return {};
}

namespace {

// "host", "host:port" or "[v6]:port" into the options' host and port.
void SetServer(mail::SmtpOptions& o, const std::string& ip)
{
    // Examples: "smtp.host" leaves the port untouched; "smtp.host:587" gives host "smtp.host" and
    // port 587; "[::1]:25" gives host "[::1]", brackets kept, and port 25; "::1" has two colons
    // and stays whole as the host.
    o.host = ip;
    // "host:port" or "[v6]:port"; a bare IPv6 address has more than one colon.
    size_t colon = std::string::npos;
    if (!ip.empty() && ip.front() == '[') {
        const size_t close = ip.find("]:");
        if (close != std::string::npos) colon = close + 1;
    } else if (ip.find(':') != std::string::npos && ip.find(':') == ip.rfind(':')) {
        colon = ip.find(':');
    }
    if (colon != std::string::npos) {
        o.host = ip.substr(0, colon);
        const std::string port = ip.substr(colon + 1);
        // Up to five digits only: "587" gives 587, while "", "58a" or "123456" give -1. Five
        // digits can still exceed 65535, as "99999" does.
        bool digits = !port.empty() && port.size() <= 5;
        for (char c : port) digits = digits && c >= '0' && c <= '9';
        o.port = digits ? std::stoi(port) : -1;  // the transport refuses a port out of range
    }
}

mail::SmtpOptions SignedIn(const std::string& server, const std::string& user, const std::string& password)
{
    mail::SmtpOptions o;
    SetServer(o, server);
    o.security = mail::SmtpSecurity::StartTls;
    o.userName = user;
    o.password = password;
    return o;
}

}  // namespace

mail::SmtpOptions ExchangeSmtpOptionsOf(const MailProfile& p, const std::string& exchangeServer)
{
    return SignedIn(exchangeServer.empty() ? p.ip : exchangeServer, p.name, p.pwd);
}

mail::SmtpOptions LotusSmtpOptionsOf(const MailProfile& p)
{
    return SignedIn(p.lotusServerName.empty() ? p.ip : p.lotusServerName,
                    p.lotusUserName.empty() ? p.email : p.lotusUserName, p.lotusPassword);
}

mail::SmtpOptions SmtpOptionsOf(const MailProfile& p, bool clearAllowed)
{
    // An exact, case-sensitive match, so "true" and "FALSE" both take the path without sign-in
    // below.
    if (p.loginRequired == "TRUE") return SignedIn(p.ip, p.name, p.pwd);
    mail::SmtpOptions o;
    SetServer(o, p.ip);
    // A relay that takes mail without sign-in listens on 25, and is asked for STARTTLS all the same.
    if (o.port == 0) o.port = 25;
    o.security = clearAllowed ? mail::SmtpSecurity::StartTlsIfOffered : mail::SmtpSecurity::StartTls;
    return o;
}

std::string SqlReplace(std::string_view source, std::string_view oldText, std::string_view newText)
{
    // Replacement runs left to right without overlap, and inserted text is not searched again:
    // "aaa" with "aa" replaced by "x" gives "xa", and "a" replaced by "aa" stops after one step.
    if (oldText.empty()) return std::string(source);
    std::string out;
    size_t from = 0;
    for (size_t at = source.find(oldText); at != std::string_view::npos; at = source.find(oldText, from)) {
        out.append(source.substr(from, at - from));
        out.append(newText);
        from = at + oldText.size();
    }
    out.append(source.substr(from));
    return out;
}

bool HasSubstring(std::string_view text, std::string_view part)
{
    // The empty check is needed because finding an empty string succeeds at position 0.
    return !part.empty() && text.find(part) != std::string_view::npos;
}

namespace {

std::string LongDate(core::Date d)
{
    static const std::array<const char*, 12> months{"January", "February", "March",     "April",   "May",      "June",
                                                    "July",    "August",   "September", "October", "November", "December"};
    // A null date gives an empty text for $DATEFORMAT$. Otherwise the day is padded to two digits
    // and the month indexed from 1, so 5 December 2013 gives "05 December 2013".
    if (d.isNull()) return {};
    const int day = d.day();
    return std::string(day < 10 ? "0" : "") + std::to_string(day) + " " + months[static_cast<size_t>(d.month() - 1)] +
           " " + std::to_string(d.year());
}

}  // namespace

std::string ReplaceMailTags(std::string_view line, const MailTagValues& v, core::Date today)
{
    const std::string date = LongDate(today);
    const std::pair<std::string_view, const std::string*> tags[] = {
        {kMailPasswordTag, &v.password}, {"$EMPLOYEE_NAME$", &v.empName},   {"$EMPLOYEE_NO$", &v.empNo},
        {"$ALIAS$", &v.alias},           {"$DEPARTMENT$", &v.department},   {"$GENDER_TITLE$", &v.genderTitle},
        {"$NRIC$", &v.nric},             {"$ADDRESS1$", &v.address1},       {"$ADDRESS2$", &v.address2},
        {"$ADDRESS3$", &v.address3},     {"$POSTAL_CODE$", &v.postalCode},  {"$DATEFORMAT$", &date},
    };
    // One pass over the template: a value goes into the result as it is and
    // is never read for tags, so an employee's name that holds a tag's text
    // cannot bring in his password or anything else.
    std::string out;
    size_t from = 0;
    for (size_t at = line.find('$'); at != std::string_view::npos; at = line.find('$', at + 1)) {
        // Skips a '$' inside a tag just replaced. In "Dear $EMPLOYEE_NAME$," the tag at 5 is
        // replaced and from moves to 20, so the tag's closing '$' at 19 is skipped here.
        if (at < from) continue;
        // Tags are tried in list order and the first one that starts here wins. A '$' that starts
        // no tag stays in the text as it is.
        for (const auto& [tag, value] : tags) {
            if (line.substr(at, tag.size()) != tag) continue;
            out.append(line.substr(from, at - from));
            out.append(*value);
            from = at + tag.size();
            break;
        }
    }
    out.append(line.substr(from));
    return out;
}

std::string ExpandMailText(std::string_view text, const MailTagValues& values, core::Date today, std::string_view eol)
{
    std::string out;
    size_t from = 0;
    // Splits on "\n" and drops one "\r" before it, so CRLF and LF texts come out alike, and every
    // line ends with eol. A final newline adds no empty line: "a\nb\n" and "a\nb" both give two
    // lines, and an empty text gives an empty result.
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        const bool last = end == std::string_view::npos;
        if (last) end = text.size();
        std::string_view line = text.substr(from, end - from);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out += ReplaceMailTags(line, values, today);
        out += eol;
        from = end + 1;
    }
    return out;
}

std::string AlnumOnly(std::string_view text)
{
    std::string out;
    for (char c : text)
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) out += c;
    return out;
}

std::string FormTypeSuffix(int type)
{
    switch (type) {
    case 1: return "IR8A";
    case 2: return "IR8S";
    case 3: return "AP8A";
    case 4: return "PAYHIS";
    case 5: return "AP8B";
    default: return {};
    }
}

}  // namespace mailout
