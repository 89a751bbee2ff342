#include "mailout/zipped_forms.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

#include "platform/archive/zip_writer.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "mailout/stored_forms.h"
#include "platform/pdf/pdf_protection.h"
#include "platform/run/private_folder.h"
#include "shell/signin_state.h"
#include "shell/sql_helpers.h"
#include "shell/write_rule.h"

namespace mailout {

namespace {

struct Kind {
    int type;
    const char* archive;
};
constexpr std::array<Kind, 3> kKinds{{{1, "IR8A.ZIP"}, {2, "IR8S.ZIP"}, {3, "APP8.ZIP"}}};

struct Employee {
    std::string companyCode;
    std::string password;
};

std::optional<Employee> ReadEmployee(db::Connection& conn, const shell::TSignInState& state, const std::string& empNo)
{
    db::Query q(conn);
    SelectMailEmployees(q, state, "EMPLOYEE.COMPANY_CODE, EMPLOYEE.E_PASS");
    q.SqlAdd("AND EMPLOYEE.EMP_NO = :EMPNO");
    q.ParamByName("EMPNO").SetAsString(empNo);
    q.Open();
    if (q.Eof()) return std::nullopt;
    return Employee{q.FieldByName("COMPANY_CODE").AsString(), q.FieldByName("E_PASS").AsString()};
}

// The employee's stored IR8A, IR8S and Appendix 8A forms of the basis year.
std::vector<StoredForm> ReadZippedForms(db::Connection& conn, const shell::TSignInState& state, const std::string& empNo)
{
    std::vector<StoredForm> out = ReadStoredForms(conn, state, empNo);
    std::erase_if(out, [](const StoredForm& f) { return f.type < 1 || f.type > 3; });
    return out;
}

// Letters, digits, "-" and "_" only (may be empty).
bool PlainCode(const std::string& s)
{
    for (unsigned char c : s)
        if (!std::isalnum(c) && c != '-' && c != '_') return false;
    return true;
}

// A name an archive entry can carry as it is: no folder, no control character.
bool PlainNumber(const std::string& s)
{
    if (s.empty()) return false;
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':') return false;
    return true;
}

// One form's archives: numbered parts, each closed once the next form
// would take it past the budget. The encrypted forms a closed part holds
// are removed with it written, so the disk holds one open part's forms.
struct Parts {
    std::string folder, name;
    std::unique_ptr<archive::ZipWriter> zip;
    std::vector<std::string> sources;  // the open part's files
    long long bytes = 0;               // what the open part will take, about
    std::vector<std::string> files;    // the closed parts, in order
    std::vector<int> entries;

    void Start(const std::string& f, const std::string& n)
    {
        folder = f;
        name = n;
        Open();
    }
    void Open()
    {
        zip = std::make_unique<archive::ZipWriter>(folder + "/" + name + "." + std::to_string(files.size() + 1));
        bytes = 22;  // the archive's end record
    }
    void Close()
    {
        zip->Close();
        files.push_back(zip->Path());
        entries.push_back(zip->Entries());
        zip.reset();
        for (const std::string& s : sources) std::filesystem::remove(s);
        sources.clear();
    }
    void Add(const std::string& entry, const std::string& path, long long budget)
    {
        // A deflated PDF that is already compressed and encrypted hardly
        // shrinks: its size stands for what it takes, with its two headers.
        const long long size = static_cast<long long>(std::filesystem::file_size(path)) + 128 +
                               2 * static_cast<long long>(entry.size());
        if (zip->Entries() > 0 && bytes + size > budget) {
            Close();
            Open();
        }
        zip->AddFile(entry, path);
        sources.push_back(path);
        bytes += size;
    }
    void Finish() { Close(); }
};

// "IR8A.ZIP" when it is the one part, else "IR8A-2.ZIP".
std::string PartName(const std::string& archive, size_t part, size_t parts)
{
    if (parts == 1) return archive;
    const size_t dot = archive.rfind('.');
    return archive.substr(0, dot) + "-" + std::to_string(part) + archive.substr(dot);
}

}  // namespace

std::string ZippedFormEntryName(const std::string& companyCode, int type, const std::string& empNo,
                                const std::string& basisYear)
{
    // Without a company code the name starts at the form, not at a lone "_".
    return (companyCode.empty() ? "" : companyCode + "_") + FormTypeSuffix(type) + "_" + empNo + "_" + basisYear +
           "_" + basisYear + ".PDF";
}

namespace {

// Each part of the three archives, with the file that holds it, in the order they are mailed.
using PartFiles = std::vector<std::pair<ZippedArchive, std::string>>;

// One employee's forms, each encrypted with his password, into the archives
// of their form: all of them or, with a reason in `out.skipped`, none.
void PackEmployee(db::Connection& conn, const shell::TSignInState& state, const pdf::PdfSealer& sealer,
                  const std::string& empNo, run::PrivateRunFolder& folder, int& fileNo, std::array<Parts, 3>& parts,
                  long long budget, ZippedFormsOutcome& out)
{
    const std::optional<Employee> emp = ReadEmployee(conn, state, empNo);
    if (!emp) {
        out.skipped.push_back({empNo, "not found among the user's employees"});
        return;
    }
    if (!PlainNumber(empNo) || !PlainCode(emp->companyCode)) {
        out.skipped.push_back({empNo, "an employee number or company code that cannot name a file"});
        return;
    }
    const std::vector<StoredForm> forms = ReadZippedForms(conn, state, empNo);
    if (forms.empty()) {
        out.skipped.push_back({empNo, "no stored IR8A, IR8S or Appendix 8A form of " + state.BasisYear});
        return;
    }
    if (emp->password.empty()) {
        out.skipped.push_back({empNo, "blank password"});
        return;
    }
    // Encrypt every form first: an employee goes into the archives whole or not at all.
    std::vector<std::pair<int, std::string>> encrypted;
    std::string failed;
    for (const StoredForm& f : forms) {
        std::string path;
        try {
            // Encrypted in memory: only the protected form is written.
            path = folder.WriteFile("form-" + std::to_string(++fileNo) + ".pdf",
                                    sealer.Protect(f.pdf, emp->password));
            encrypted.emplace_back(f.type, path);
        } catch (const std::exception& e) {
            failed = e.what();
            if (!path.empty()) std::filesystem::remove(path);
            break;
        }
    }
    if (!failed.empty()) {
        for (const auto& [type, path] : encrypted) std::filesystem::remove(path);
        out.skipped.push_back({empNo, "the PDF could not be encrypted (" + failed + ")"});
        return;
    }
    for (const auto& [type, path] : encrypted)
        parts[static_cast<size_t>(type - 1)].Add(ZippedFormEntryName(emp->companyCode, type, empNo, state.BasisYear),
                                                  path, budget);
    out.packed.push_back(empNo);
}

// Packs the selected employees' forms into closed archive parts, each below
// the budget; false when the user stopped it.
bool PackZippedForms(db::Connection& conn, const shell::TSignInState& state, const ZippedFormsOptions& options,
                     run::PrivateRunFolder& folder, long long budget, std::array<Parts, 3>& parts,
                     run::Reporter& reporter, ZippedFormsOutcome& out, PartFiles& files)
{
    for (size_t k = 0; k < kKinds.size(); ++k) parts[k].Start(folder.path(), kKinds[k].archive);
    int fileNo = 0;
    // AES-128, the owner password set, printing allowed and nothing else.
    const pdf::PdfSealer sealer(options.ownerPassword);
    for (const std::string& empNo : options.employees) {
        if (!reporter.StepProgress()) return false;
        reporter.ProgressMessage("Process Employee(" + empNo + ")");
        PackEmployee(conn, state, sealer, empNo, folder, fileNo, parts, budget, out);
    }
    reporter.ProgressMessage("Process Completed");
    for (Parts& p : parts) p.Finish();
    for (size_t k = 0; k < kKinds.size(); ++k) {
        const size_t n = parts[k].files.size();
        for (size_t i = 0; i < n; ++i) {
            ZippedArchive a{PartName(kKinds[k].archive, i + 1, n), parts[k].entries[i], false, {}};
            a.part = static_cast<int>(i + 1);
            a.parts = static_cast<int>(n);
            files.emplace_back(a, parts[k].files[i]);
        }
    }
    return true;
}

// The mail of one part, to the profile's own address: its body the profile's
// text as stored (no employee's values belong in it), the part read into
// memory alone and its file removed.
mail::Message PartMessage(const MailProfile& profile, const ZippedArchive& a, const std::string& path)
{
    mail::Message m;
    m.from = profile.email;
    m.to = {profile.email};
    m.subject = a.parts == 1 ? std::string(kZippedFormsSubject)
                             : std::string(kZippedFormsSubject) + " (" + a.name + ", part " + std::to_string(a.part) +
                                   " of " + std::to_string(a.parts) + ")";
    m.body = profile.memo;
    m.attachments.push_back({a.name, ReadFileBytes(path), "application/zip"});
    std::filesystem::remove(path);
    return m;
}

// Mails the packed parts in order, each refusal told and the next still
// mailed; false when the user stopped it.
bool MailZippedParts(const MailProfile& profile, mail::Transport& transport, const PartFiles& files,
                     run::Reporter& reporter, ZippedFormsOutcome& out)
{
    for (const auto& [a, file] : files) out.archives.push_back(a);
    // The session is opened once the archives are ready, so that it
    // does not idle through the encryption of a large company.
    mail::MailSession session(transport);
    for (size_t i = 0; i < files.size(); ++i) {
        if (!reporter.StepProgress()) return false;
        ZippedArchive& a = out.archives[i];
        reporter.ProgressMessage(std::string("Sending ") + a.name);
        const mail::SendOutcome sent = session.Send(PartMessage(profile, a, files[i].second));
        a.sent = sent.accepted && sent.DeliveredTo(profile.email);
        a.unencrypted = a.sent && sent.unencrypted;
        if (!a.sent) {
            if (!sent.error.empty())
                a.refusal = sent.error;
            else if (!sent.refused.empty() && (sent.refused.front().code || !sent.refused.front().reply.empty()))
                a.refusal = std::to_string(sent.refused.front().code) + " " + sent.refused.front().reply;
            else
                a.refusal = "not accepted";
            reporter.Notice("refused", run::Severity::Warning,
                            "The mail server refused " + a.name + " to " + profile.email + ": " + a.refusal);
        }
    }
    return true;
}

}  // namespace

ZippedFormsOutcome SendZippedForms(db::Connection& conn, const shell::TSignInState& state, const MailProfile& profile,
                                   mail::Transport& transport, const ZippedFormsOptions& options,
                                   run::Reporter& reporter)
{
    ZippedFormsOutcome out;
    out.selected = static_cast<int>(options.employees.size());
    if (!shell::MayStart(state, shell::Writer::RunZippedForms)) {
        out.result = run::Result::Refused;
        out.error = shell::ViewOnlyRefusal(shell::Writer::RunZippedForms);
        return out;
    }
    if (options.ownerPassword.empty()) {
        out.result = run::Result::Refused;
        out.error = "No owner password for the PDFs is set (PdfOwnerPassword in secrets.ini): nothing was sent.";
        return out;
    }
    // Its body is the forms mails' text: it may not hold the password tag either.
    if (std::string why = CheckMailTexts(profile, MailMode::Documents); !why.empty()) {
        out.result = run::Result::Refused;
        out.error = std::move(why);
        return out;
    }
    try {
        run::PrivateRunFolder folder(options.tempRoot, kZippedFormsFolderPrefix);
        // The archive bytes a mail of the limit carries: base64 takes 78
        // characters a line for 57 bytes, besides the headers and the text.
        const long long overhead = 8 * 1024 + 2 * static_cast<long long>(profile.memo.size());
        const long long budget = std::max<long long>(1, (options.partLimitBytes - overhead) / 78 * 57);
        std::array<Parts, 3> parts;
        {
            run::ProgressScope progress(reporter, out.selected + static_cast<int>(kKinds.size()), "Zipping");
            PartFiles files;
            const bool done = PackZippedForms(conn, state, options, folder, budget, parts, reporter, out, files) &&
                              MailZippedParts(profile, transport, files, reporter, out);
            if (!done) out.result = run::Result::Stopped;
        }
        // The writers hold the encrypted files until they are closed or discarded.
        for (Parts& p : parts) p.zip.reset();
    } catch (const std::exception& e) {
        out.result = run::Result::Failed;
        out.error = e.what();
    }
    return out;
}

std::string DescribeZippedForms(const ZippedFormsOutcome& o, const MailProfile& profile,
                                const shell::TSignInState& state)
{
    if (o.result == run::Result::Refused) return o.error;
    std::string s;
    switch (o.result) {
    case run::Result::Completed: s = "IRAS Sending completed."; break;
    case run::Result::Stopped: s = "Stopped by the user."; break;
    case run::Result::Failed: s = "The zipped forms run failed: " + o.error; break;
    default: break;
    }
    const std::string employer = shell::RunEmployer(state);
    s += "\nZipped IRAS forms of " + state.BasisYear + " (" + (employer.empty() ? "" : employer + ", ") +
         shell::RunSelection(state) + "): " + std::to_string(o.packed.size()) + " of " + std::to_string(o.selected) +
         " selected employees packed, " + std::to_string(o.skipped.size()) + " left out.";
    for (const ZippedArchive& a : o.archives)
        s += "\n" + a.name + " (" + std::to_string(a.forms) + (a.forms == 1 ? " form" : " forms") +
             (a.parts > 1 ? ", part " + std::to_string(a.part) + " of " + std::to_string(a.parts) : std::string()) +
             ") " +
             (a.sent ? "mailed to " + profile.email : a.refusal.empty() ? "not mailed" : "refused: " + a.refusal) + ".";
    if (o.archives.empty())
        for (const Kind& k : kKinds) s += std::string("\n") + k.archive + " not mailed.";
    if (!o.skipped.empty()) {
        std::vector<std::string> r;
        for (const MailSkip& x : o.skipped) r.push_back(x.empNo + " (" + x.reason + ")");
        s += "\nLeft out: " + Names(r) + ".";
    }
    int unencrypted = 0;
    for (const ZippedArchive& a : o.archives) unencrypted += a.unencrypted ? 1 : 0;
    return s + UnencryptedNote(unencrypted);
}

}  // namespace mailout
