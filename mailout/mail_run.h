// The per-employee mail run: each selected employee gets one mail, through
// a transport opened once for the run (platform/mail).
//
// With the forms (Documents), the mail carries the employee's stored PDFs of
// the basis year (E_IRAS), each encrypted with his own mail password (E_PASS)
// as the user password and the installation's owner password. The plain
// PDFs are only ever written into a private folder of the run (mode 0700,
// locked while the run lives, removed on every way out; a killed run's
// folder is swept by the next), and each is gone once its mail is built. An
// employee without an address, without a password, without a stored form of
// the year, or whose PDF cannot be encrypted, gets no mail and is named in
// the outcome; one mailed without a Form IR8A of the year is named too. With
// the passwords (Passwords), the mail carries a text file with his password;
// an employee without a password gets no mail.
//
// An employee counts as mailed only once the server accepted his mail, and
// is then recorded in the company database at once (mailed_record.h): a run
// killed at any point leaves everyone it mailed recorded, and the next run
// mails those again only when the user says so; a record that cannot be
// written fails the run before the next mail goes (he is named as mailed).
// One the server refuses, or
// whose mail a failed connection cut off, is named and the run goes on. The
// transport's calls run on a worker while the window stays live: Esc stops
// the run at once, also in the middle of a mail (that mail is not sent);
// mails sent stay sent, and the final message names them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "mailout/mail_profile.h"
#include "platform/core/date.h"
#include "platform/mail/mail_transport.h"
#include "platform/run/reporter.h"

namespace db {
class Connection;
}
namespace shell {
struct TSignInState;
}

namespace mailout {

enum class MailMode { Documents, Passwords };

struct MailRunOptions {
    MailMode mode = MailMode::Documents;
    std::vector<std::string> employees;  // the selected employee numbers, in the order selected
    std::string ownerPassword;           // the PDFs' owner password (the installation's setting)
    std::string tempRoot;                // where private run folders left by killed runs are swept; empty: the system's temporary folder
    core::Date today;                    // for "$DATEFORMAT$"; no date: the computer's date
    // Put before the transport's own message when it cannot go on (empty: its message alone).
    std::string transportFailure = "Please check SMTP server configuration on your PC.";
    // Called with each mailed employee as his record is written, on the
    // thread that writes it (for tests).
    std::function<void(const std::string& empNo)> recorded{};
};

// The prefix of the private folders killed mail runs of older versions may
// have left (the run holds its forms in memory; it sweeps them).
inline constexpr const char* kMailRunFolderPrefix = "yearend-mail";

struct MailSkip {
    std::string empNo;
    std::string reason;  // "no e-mail address", "blank password", ...
};

struct MailRefusal {
    std::string empNo;
    std::string address;
    std::string reply;  // the server's answer
};

struct MailRunOutcome {
    run::Result result = run::Result::Completed;
    int selected = 0;
    std::vector<std::string> sent;     // employees whose mail the server accepted, in order
    std::vector<MailRefusal> refused;  // employees whose mail the server refused
    std::vector<MailSkip> skipped;     // employees who got no mail, and why
    int attachments = 0;               // files sent with the accepted mails
    int unencrypted = 0;               // accepted mails that crossed the network without encryption
    std::vector<std::string> withoutIr8a;  // mailed with forms, but no Form IR8A of the basis year among them
    std::string error;                 // why the run was refused or failed
};

// The final message's line on mails that went without encryption (empty when none did).
std::string UnencryptedNote(int mails);

// Why the profile's texts cannot go out with this kind of mail, or empty. A
// mail with the forms never names the password that opens them: its subject
// ("IRAS Subject") and body may not hold $MAIL_PASSWORD$. A password mail
// must carry the password: its body or its password file has to hold it.
std::string CheckMailTexts(const MailProfile& profile, MailMode mode);

// The run. The profile must have passed CheckMailProfile; texts that fail
// CheckMailTexts refuse it before the first mail. An empty body of the
// mails with the forms is asked about first.
MailRunOutcome RunMailOut(db::Connection& conn, const shell::TSignInState& state, const MailProfile& profile,
                          mail::Transport& transport, const MailRunOptions& options, run::Reporter& reporter);

// The final message: whose employees, who was mailed, refused and skipped,
// or where the run stopped or why it failed.
std::string DescribeMailRun(const MailRunOutcome& outcome, MailMode mode, const shell::TSignInState& state);

// A new mail password from the system's cryptographic generator: 12 letters
// and digits, without the ones easily taken for one another.
std::string GenerateMailPassword();

// Gives each of the user's own employees (EMPSERV.USERID) a new generated
// password, in one transaction; how many. A view-only user is refused
// (std::runtime_error).
int GenerateMailPasswords(db::Connection& conn, const shell::TSignInState& state);

}  // namespace mailout
