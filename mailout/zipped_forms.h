// The zipped forms by SMTP: the selected employees' stored IR8A, IR8S and
// Appendix 8A forms of the basis year, one archive per form ("IR8A.ZIP",
// "IR8S.ZIP", "APP8.ZIP"), each archive mailed to the mail profile's own
// address. Each entry is the employee's stored form encrypted with his own
// mail password and the installation's owner password, as his own mail
// carries it: no form leaves the machine unencrypted, and an employee
// without a password is left out and named.
//
// The archives are made fresh in the run's private folder (0700, locked
// while the run lives, removed on every way out, a killed run's swept by the
// next); plain forms exist there only until they are encrypted. Esc stops
// the run between two employees or two archive mails; the mails sent stay
// sent. The run writes no shared data.
#pragma once

#include <string>
#include <vector>

#include "mailout/mail_profile.h"
#include "mailout/mail_run.h"
#include "platform/mail/mail_transport.h"
#include "platform/run/reporter.h"

namespace db {
class Connection;
}
namespace shell {
struct TSignInState;
}

namespace mailout {

struct ZippedFormsOptions {
    std::vector<std::string> employees;  // the selected employee numbers, in the order selected
    std::string ownerPassword;           // the PDFs' owner password (the installation's setting)
    std::string tempRoot;                // where the run's private folder is made; empty: the system's temporary folder
    // The largest mail, as sent: an archive beyond it goes in numbered parts
    // ("IR8A-1.ZIP", "IR8A-2.ZIP", ...), each a whole archive of its own.
    long long partLimitBytes = 20LL * 1000 * 1000;
};

inline constexpr const char* kZippedFormsFolderPrefix = "yearend-zip";
inline constexpr const char* kZippedFormsSubject = "IRAS Document";

struct ZippedArchive {
    std::string name;     // "IR8A.ZIP", "IR8S.ZIP", "APP8.ZIP"; a part "IR8A-2.ZIP"
    int forms = 0;        // entries in it
    bool sent = false;    // the server accepted its mail
    std::string refusal;  // why not, when it was mailed and refused
    bool unencrypted = false;  // it crossed the network without encryption
    int part = 1, parts = 1;   // which part of its form's archive, of how many
};

struct ZippedFormsOutcome {
    run::Result result = run::Result::Completed;
    int selected = 0;
    std::vector<std::string> packed;   // employees with at least one form in an archive
    std::vector<MailSkip> skipped;     // employees left out, and why
    std::vector<ZippedArchive> archives;  // every part of the three, in order, once packed
    std::string error;
};

// The name of a form's entry: company code, form suffix, the whole employee
// number and the basis year twice ("ACME_IR8A_E-1_2013_2013.PDF"; without a
// company code "IR8A_E-1_2013_2013.PDF").
std::string ZippedFormEntryName(const std::string& companyCode, int type, const std::string& empNo,
                                const std::string& basisYear);

// The run. The profile must have passed CheckMailProfile.
ZippedFormsOutcome SendZippedForms(db::Connection& conn, const shell::TSignInState& state, const MailProfile& profile,
                                   mail::Transport& transport, const ZippedFormsOptions& options,
                                   run::Reporter& reporter);

// The final message: whose forms, the archives mailed with their counts, who was left out.
std::string DescribeZippedForms(const ZippedFormsOutcome& outcome, const MailProfile& profile,
                                const shell::TSignInState& state);

}  // namespace mailout
