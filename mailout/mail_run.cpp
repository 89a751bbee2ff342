#include "mailout/mail_run.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include "platform/db/connection.h"
#include "platform/db/error.h"
#include "platform/db/query.h"
#include "platform/pdf/pdf_protection.h"
#include "mailout/mailed_record.h"
#include "mailout/stored_forms.h"
#include "platform/run/private_folder.h"
#include "platform/run/threads.h"
#include "shell/data_root.h"
#include "shell/signin_state.h"
#include "shell/sql_helpers.h"
#include "shell/write_rule.h"

namespace mailout {

namespace {

struct Employee {
    MailTagValues tags;
    std::string address;
};

// Each employee, when he is one of the user's: one statement for the run,
// each read ended before the next employee.
class EmployeeReader {
public:
    EmployeeReader(db::Connection& conn, const shell::TSignInState& state) : q_(conn)
    {
        SelectMailEmployees(q_, state,
                            "EMPLOYEE.EMP_NO, EMPLOYEE.EMP_NAME, EMPLOYEE.E_PASS, EMPLOYEE.EMAIL_AC_NO, EMPLOYEE.EMP_ALIAS,"
                            " EMPLOYEE.DEPARTMENT_CODE, EMPLOYEE.SEX_TITLE, EMPLOYEE.NEW_IC, EMPLOYEE.ADDR1,"
                            " EMPLOYEE.ADDR2, EMPLOYEE.ADDR3, EMPLOYEE.POSTAL_CODE");
        q_.SqlAdd("AND EMPLOYEE.EMP_NO = :EMPNO");
    }

    std::optional<Employee> Read(const std::string& empNo)
    {
        db::Query& q = q_;
        q.ParamByName("EMPNO").SetAsString(empNo);
        q.Open();
        std::optional<Employee> out;
        if (!q.Eof()) {
            auto text = [&q](const char* f) { return q.FieldByName(f).AsString(); };
            Employee& e = out.emplace();
            e.tags.empNo = text("EMP_NO");
            e.tags.empName = text("EMP_NAME");
            e.tags.password = text("E_PASS");
            e.address = text("EMAIL_AC_NO");
            e.tags.alias = text("EMP_ALIAS");
            e.tags.department = text("DEPARTMENT_CODE");
            e.tags.genderTitle = text("SEX_TITLE");
            e.tags.nric = text("NEW_IC");
            e.tags.address1 = text("ADDR1");
            e.tags.address2 = text("ADDR2");
            e.tags.address3 = text("ADDR3");
            e.tags.postalCode = text("POSTAL_CODE");
        }
        // No read is left open between employees: it would hold its snapshot.
        q.Close();
        return out;
    }

private:
    db::Query q_;
};

// The transport's calls go to a worker, so that a slow or silent mail server
// never holds the window: meanwhile this thread keeps it painted and hears
// Esc, and a stop the user confirms ends the call under way at once. One
// thread serves the whole run.
class SendingWorker {
public:
    SendingWorker(mail::Transport& transport, run::Reporter& reporter) : transport_(transport), reporter_(reporter) {}
    // Whether the user stopped the run while a call was under way.
    bool Stopped() const { return stopped_; }
    // Hears Esc; a stop the user confirms ends the call under way at once.
    // Whether the run is stopped.
    bool Listen()
    {
        if (!stopped_ && !reporter_.ListenForStop()) {
            stopped_ = true;
            transport_.Stop();
        }
        return stopped_;
    }
    // Ends the call under way at once, when the run cannot wait for it.
    void Abandon() { transport_.Stop(); }
    run::Worker& Thread() { return thread_; }

    // Runs `call` on the worker's thread (on this one when the system has
    // none to give) and waits for it; its failure comes back here.
    template <class F>
    void Run(F&& call)
    {
        if (thread_.Begin(std::forward<F>(call))) {
            try {
                while (!thread_.WaitFor(std::chrono::milliseconds(50))) Listen();
            } catch (...) {
                transport_.Stop();  // the call is not waited for past this failure
                try {
                    thread_.Finish();
                } catch (...) {
                }
                throw;
            }
        }
        thread_.Finish();
    }

private:
    mail::Transport& transport_;
    run::Reporter& reporter_;
    run::Worker thread_;
    bool stopped_ = false;
};

// While it lives, the calling thread is scheduled as batch work: woken, it
// waits for its turn rather than taking the processor from the thread that
// has it (a mail server on this computer, the sending thread). Its policy is
// put back on every way out; where the system refuses, nothing changes.
class BatchScheduling {
public:
    BatchScheduling()
    {
        const sched_param none{};
        set_ = ::sched_getscheduler(0) == SCHED_OTHER && ::sched_setscheduler(0, SCHED_BATCH, &none) == 0;
    }
    ~BatchScheduling()
    {
        const sched_param none{};
        if (set_) ::sched_setscheduler(0, SCHED_OTHER, &none);
    }
    BatchScheduling(const BatchScheduling&) = delete;
    BatchScheduling& operator=(const BatchScheduling&) = delete;

private:
    bool set_ = false;
};

std::string RefusalText(const mail::SendOutcome& o)
{
    if (!o.refused.empty()) {
        const mail::RecipientRefusal& r = o.refused.front();
        return (r.code ? std::to_string(r.code) + " " : std::string()) + r.reply;
    }
    return o.error.empty() ? "not accepted" : o.error;
}

}  // namespace

namespace {

// The profile's texts as the profile form names them.
constexpr const char* kFormsSubject = "\"IRAS Subject\"";
constexpr const char* kFormsBody = "\"Body Messages of IRAS Email (PDF)\"";
constexpr const char* kPasswordBody = "\"Body Messages of Password Sending\"";
constexpr const char* kPasswordFile = "\"Body Messages of Password File\"";

bool Blank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

}  // namespace

std::string CheckMailTexts(const MailProfile& p, MailMode mode)
{
    const std::string tag(kMailPasswordTag);
    if (mode == MailMode::Documents) {
        for (const auto& [field, text] : {std::pair{kFormsSubject, &p.desc1}, std::pair{kFormsBody, &p.memo}})
            if (HasSubstring(*text, tag))
                return std::string("The mail profile's ") + field + " holds " + tag +
                       ": a mail with the forms must never carry the password that opens them. Take the tag out "
                       "(User Profile) and send the passwords by their own mail. Nothing was sent.";
        return {};
    }
    if (HasSubstring(p.memo2, tag) || HasSubstring(p.memo3, tag)) return {};
    const std::string why = Blank(p.memo2) && Blank(p.memo3)
                                ? std::string("The mail profile's ") + kPasswordBody + " and " + kPasswordFile +
                                      " are empty"
                                : std::string("Neither ") + kPasswordBody + " nor " + kPasswordFile +
                                      " of the mail profile holds " + tag;
    return why + ": the password mails would not carry the employees' passwords. Put " + tag +
           " into one of them (User Profile). Nothing was sent.";
}

MailRunOutcome RunMailOut(db::Connection& conn, const shell::TSignInState& state, const MailProfile& profile,
                          mail::Transport& transport, const MailRunOptions& options, run::Reporter& reporter)
{
    MailRunOutcome out;
    out.selected = static_cast<int>(options.employees.size());
    const bool documents = options.mode == MailMode::Documents;
    if (!shell::MayStart(state, shell::Writer::RunMailOut)) {
        out.result = run::Result::Refused;
        out.error = shell::ViewOnlyRefusal(shell::Writer::RunMailOut);
        return out;
    }
    if (documents && options.ownerPassword.empty()) {
        out.result = run::Result::Refused;
        out.error = "No owner password for the PDFs is set (PdfOwnerPassword in secrets.ini): nothing was sent.";
        return out;
    }
    if (std::string why = CheckMailTexts(profile, options.mode); !why.empty()) {
        out.result = run::Result::Refused;
        out.error = std::move(why);
        return out;
    }
    if (documents && Blank(profile.memo) &&
        !reporter.Confirm(std::string("The mail profile's ") + kFormsBody +
                              " is empty: the employees would get their forms without a word. Send them anyway?",
                          true)) {
        out.result = run::Result::Refused;
        out.error = std::string("Nothing was sent: the mail profile's ") + kFormsBody + " is empty.";
        return out;
    }
    const core::Date today = options.today.isNull() ? core::Date::Today() : options.today;
    std::string subject = documents ? profile.desc1 : profile.desc2;
    if (subject.empty()) subject = documents ? "Mail IRAS" : "IRAS Password";

    const MailedKind kind = documents ? MailedKind::Forms : MailedKind::Password;
    SendingWorker worker(transport, reporter);
    try {
        // The forms are encrypted in memory: nothing of them is written to
        // disk. A folder a killed run of an older program left is still swept.
        run::SweepRunFolders(options.tempRoot, kMailRunFolderPrefix);
        // Who had this mail from an earlier run, one that was killed or
        // stopped included, has it again only when the user says so.
        EnsureMailedTable(conn);
        std::vector<std::string> employees = options.employees;
        {
            const std::set<std::string> before = MailedBefore(conn, state.BasisYear, kind);
            std::vector<std::string> again;
            for (const std::string& e : employees)
                if (before.count(e) && std::find(again.begin(), again.end(), e) == again.end()) again.push_back(e);
            if (!again.empty() &&
                !reporter.Confirm(std::to_string(again.size()) + " of the selected employees had this mail (" +
                                  (documents ? "IRAS forms of " + state.BasisYear : "mail password of " + state.BasisYear) +
                                  ") from an earlier run: " + Names(again) + ".\r\nMail them again?")) {
                for (const std::string& e : again) out.skipped.push_back({e, "mailed by an earlier run"});
                std::erase_if(employees, [&before](const std::string& e) { return before.count(e) > 0; });
            }
        }
        run::ProgressScope progress(reporter, out.selected, "Sending");
        std::optional<mail::MailSession> session;
        worker.Run([&] { session.emplace(transport); });
        // One employee's mail, made ready to send.
        struct Ready {
            std::string empNo;
            Employee emp;
            mail::Message m;
            bool hasIr8a = false;
        };
        size_t next = 0;
        bool stopping = false;
        EmployeeReader employeeReader(conn, state);
        // Each form encrypted in memory: AES-128 (revision 4), the employee's
        // password, the owner password, printing allowed and nothing else.
        const pdf::PdfSealer sealer(options.ownerPassword);
        StoredFormReader formReader(conn, state);
        // The next employee's mail, those who get none passed over (and
        // noted); none when the run is to stop or nobody is left.
        const auto prepareNext = [&]() -> std::optional<Ready> {
            while (next < employees.size()) {
                if (worker.Stopped() || !reporter.StepProgress()) {
                    stopping = true;
                    return std::nullopt;
                }
                const std::string& empNo = employees[next++];
                reporter.ProgressMessage("Sending To Employee(" + empNo + ")");
                std::optional<Employee> emp = employeeReader.Read(empNo);
                if (!emp) {
                    out.skipped.push_back({empNo, "not found among the user's employees"});
                    continue;
                }
                if (emp->address.empty() || !mail::IsPlainAddress(emp->address)) {
                    out.skipped.push_back({empNo, emp->address.empty() ? "no e-mail address" : "an e-mail address that cannot be used"});
                    continue;
                }
                // Without a password a forms mail cannot be opened and a password mail says nothing.
                if (emp->tags.password.empty()) {
                    out.skipped.push_back({empNo, "blank password"});
                    continue;
                }
                // The password is put only into the mail that exists to carry it.
                MailTagValues tags = emp->tags;
                if (documents) tags.password.clear();
                Ready r{empNo, std::move(*emp), {}, false};
                mail::Message& m = r.m;
                m.from = profile.email;
                m.to = {r.emp.address};
                m.subject = ReplaceMailTags(subject, tags, today);
                if (documents) {
                    const std::vector<StoredForm> forms = formReader.Read(empNo);
                    if (forms.empty()) {
                        out.skipped.push_back({empNo, "no stored form of " + state.BasisYear});
                        continue;
                    }
                    m.body = ExpandMailText(profile.memo, tags, today);
                    std::string failed;
                    for (const StoredForm& f : forms) {
                        r.hasIr8a |= f.type == 1;  // "1" IR8A
                        std::string name = AlnumOnly(empNo) + FormTypeSuffix(f.type) + ".pdf";
                        const auto taken = [&m](const std::string& n) {
                            return std::any_of(m.attachments.begin(), m.attachments.end(),
                                               [&n](const mail::Attachment& a) { return a.name == n; });
                        };
                        for (int n = 2; taken(name); ++n)
                            name = AlnumOnly(empNo) + FormTypeSuffix(f.type) + "-" + std::to_string(n) + ".pdf";
                        try {
                            m.attachments.push_back({name, sealer.Protect(f.pdf, r.emp.tags.password),
                                                     "application/pdf"});
                        } catch (const std::exception& e) {
                            failed = e.what();
                            break;
                        }
                    }
                    if (!failed.empty()) {
                        out.skipped.push_back({empNo, "the PDF could not be encrypted (" + failed + ")"});
                        continue;
                    }
                } else {
                    m.confidential = true;
                    m.body = ExpandMailText(profile.memo2, tags, today);
                    m.attachments.push_back({empNo + state.BasisYear + ".txt",
                                             ExpandMailText(profile.memo3, tags, today, "\r\n"), "text/plain"});
                }
                // Its text on the wire is built here, not between two mails on the sending thread.
                mail::Prepare(m);
                return r;
            }
            return std::nullopt;
        };
        // The worker sends the mails made ready in turn, and records each
        // the server took, on a connection of its own, before the next mail's
        // end goes: killed at any point, the run has mailed nobody in vain.
        // This thread meanwhile makes the next mail ready, takes in what was
        // sent and hears Esc, so the worker waits for the mail server alone.
        // Where the database server will have no session more (its limit of
        // connections reached), each mail is sent and recorded in turn on
        // this thread, on the run's own connection, as without a worker.
        std::unique_ptr<db::Connection> recorderConnection;
        try {
            recorderConnection = conn.ConnectSibling();
        } catch (const db::Error&) {
            if (!conn.IsServer()) throw;
        }
        MailedRecorder recorder(recorderConnection ? *recorderConnection : conn, state.BasisYear, kind,
                                state.LoginUserId);
        const auto record = [&](const Ready& r) {
            recorder.Record(r.empNo, r.emp.address);
            if (options.recorded) options.recorded(r.empNo);
        };
        struct Sent {
            Ready mail;
            mail::SendOutcome outcome;
            std::exception_ptr unrecorded;  // the server took it; the record failed
        };
        // Without a worker: each mail sent and recorded in turn on this thread.
        const auto sendAndRecord = [&](Ready& r) {
            Sent s;
            s.outcome = session->Send(r.m);
            if (s.outcome.accepted && s.outcome.DeliveredTo(r.emp.address)) {
                try {
                    record(r);
                } catch (...) {
                    s.unrecorded = std::current_exception();
                }
            }
            s.mail = std::move(r);
            return s;
        };
        const auto takeIn = [&](const Sent& s) {
            const std::string& empNo = s.mail.empNo;
            const Employee& emp = s.mail.emp;
            const mail::SendOutcome& sent = s.outcome;
            if (sent.accepted && sent.DeliveredTo(emp.address)) {
                // He has his mail, whether or not its record could be written.
                out.sent.push_back(empNo);
                if (documents && !s.mail.hasIr8a) out.withoutIr8a.push_back(empNo);
                out.attachments += static_cast<int>(s.mail.m.attachments.size());
                if (sent.unencrypted) ++out.unencrypted;
            } else if (sent.connectionFailed) {
                out.skipped.push_back({empNo, sent.error});
                reporter.Notice("connection", run::Severity::Warning,
                                "The mail to " + empNo + " (" + emp.address + ") was not sent: " + sent.error + ".");
            } else {
                out.refused.push_back({empNo, emp.address, RefusalText(sent)});
                reporter.Notice("refused", run::Severity::Warning,
                                "The mail server refused the mail to " + empNo + " (" + emp.address + "): " +
                                    RefusalText(sent));
            }
        };
        // Between this thread and the worker. A few mails are made ready
        // ahead, so that the worker need not wait for this thread when it is
        // slow to get its turn on a busy computer. The first of them counts as
        // under way: a stop or failure met while the next is made ready lets
        // it go and drops the others, so that no later mail goes.
        constexpr size_t kReadyAhead = 3;
        struct Line {
            std::mutex m;
            std::condition_variable cv;
            std::deque<Ready> waiting;     // made ready, not yet taken up, in order
            std::deque<Sent> sent;         // sent, not yet taken in
            bool last = false;             // nothing more will be made ready
            bool halt = false;             // nothing more goes, none of those waiting either
            bool ended = false;            // the worker is done
            std::exception_ptr failed;     // why it ended early: the transport cannot go on
        } line;
        // The worker records a mail the server took while the server answers
        // the next mail's first command: the record costs the server no
        // waiting, and it is written before the next mail's end goes (a
        // record that fails keeps that mail from the server). With no next
        // mail ready at once, it is recorded before the worker waits.
        const auto sending = [&] {
            std::optional<Sent> unrecordedYet;  // taken by the server, its record not yet written
            // Records it and hands it to this thread; false when its record failed.
            const auto recordTaken = [&]() -> bool {
                if (!unrecordedYet) return true;
                Sent s = std::move(*unrecordedYet);
                unrecordedYet.reset();
                try {
                    record(s.mail);
                } catch (...) {
                    s.unrecorded = std::current_exception();
                }
                const bool recorded = s.unrecorded == nullptr;
                {
                    std::lock_guard lock(line.m);
                    line.sent.push_back(std::move(s));
                }
                line.cv.notify_all();
                return recorded;
            };
            struct RecordFailed {};  // ends the next mail before its end goes
            try {
                for (;;) {
                    Ready r;
                    bool taken = false;
                    {
                        std::unique_lock lock(line.m);
                        if (!unrecordedYet)
                            line.cv.wait(lock, [&] { return line.halt || line.last || !line.waiting.empty(); });
                        if (!line.halt && !line.waiting.empty()) {
                            r = std::move(line.waiting.front());
                            line.waiting.pop_front();
                            taken = true;
                        }
                    }
                    if (!taken) {
                        if (unrecordedYet) {
                            if (!recordTaken()) break;  // nothing more goes: the run fails
                            continue;
                        }
                        break;
                    }
                    bool recordFailed = false;
                    Sent s;
                    try {
                        s.outcome = session->SendWhile(r.m, [&] {
                            if (!recordTaken()) {
                                recordFailed = true;
                                throw RecordFailed{};
                            }
                        });
                    } catch (...) {
                        if (recordFailed) break;  // this mail did not go: the run fails
                        recordTaken();  // the mail before went, whatever became of this one
                        throw;
                    }
                    // Not asked for when the server refused the mail or the connection failed before its data.
                    if (!recordTaken()) break;
                    s.mail = std::move(r);
                    if (s.outcome.accepted && s.outcome.DeliveredTo(s.mail.emp.address)) {
                        unrecordedYet = std::move(s);
                    } else {
                        {
                            std::lock_guard lock(line.m);
                            line.sent.push_back(std::move(s));
                        }
                        line.cv.notify_all();
                    }
                }
                recordTaken();
            } catch (...) {
                {
                    std::lock_guard lock(line.m);
                    line.failed = std::current_exception();
                }
                try {
                    recordTaken();
                } catch (...) {
                }
            }
            {
                std::lock_guard lock(line.m);
                line.ended = true;
            }
            line.cv.notify_all();
        };
        const auto tell = [&line](bool Line::*what) {
            {
                std::lock_guard lock(line.m);
                line.*what = true;
            }
            line.cv.notify_all();
        };
        // The worker ends on every way out: what it uses is here. A failure
        // here does not wait for a silent server.
        struct EndSending {
            SendingWorker& worker;
            const std::function<void()> halt;
            ~EndSending()
            {
                halt();
                if (std::uncaught_exceptions()) worker.Abandon();
                try {
                    worker.Thread().Finish();
                } catch (...) {
                }
            }
        } endSending{worker, [&] { tell(&Line::halt); }};
        const bool threaded = recorderConnection && worker.Thread().Begin(sending);
        const BatchScheduling batch;
        bool preparing = true;
        std::exception_ptr failedPreparing, unrecorded;
        for (;;) {
            std::deque<Sent> got;
            bool ended = false, room = false;
            {
                std::lock_guard lock(line.m);
                got.swap(line.sent);
                ended = line.ended;
                room = line.waiting.size() < kReadyAhead;
            }
            for (const Sent& s : got) {
                takeIn(s);
                if (s.unrecorded && !unrecorded) unrecorded = s.unrecorded;
            }
            if (ended) break;
            if (threaded && worker.Listen()) {
                stopping = true;
                preparing = false;
                tell(&Line::halt);
            }
            if (unrecorded) preparing = false;
            if (preparing && room) {
                std::optional<Ready> r;
                try {
                    r = prepareNext();
                } catch (...) {
                    failedPreparing = std::current_exception();
                }
                if (!r) {
                    preparing = false;
                    std::deque<Ready> dropped;  // freed outside the lock
                    {
                        std::lock_guard lock(line.m);
                        if ((stopping || failedPreparing) && line.waiting.size() > 1) {
                            dropped.assign(std::make_move_iterator(line.waiting.begin() + 1),
                                           std::make_move_iterator(line.waiting.end()));
                            line.waiting.erase(line.waiting.begin() + 1, line.waiting.end());
                        }
                        line.last = true;
                    }
                    line.cv.notify_all();
                } else if (threaded) {
                    {
                        std::lock_guard lock(line.m);
                        line.waiting.push_back(std::move(*r));
                    }
                    line.cv.notify_all();
                } else if (!reporter.ListenForStop()) {
                    // A stop asked for since this mail was made ready comes before it.
                    stopping = true;
                    preparing = false;
                } else {
                    Sent s = sendAndRecord(*r);
                    takeIn(s);
                    if (s.unrecorded) unrecorded = s.unrecorded;
                }
                continue;
            }
            if (!threaded) break;
            std::unique_lock lock(line.m);
            line.cv.wait_for(lock, std::chrono::milliseconds(50), [&] {
                return !line.sent.empty() || line.ended || (preparing && line.waiting.size() < kReadyAhead);
            });
        }
        std::exception_ptr failed;
        {
            std::lock_guard lock(line.m);
            failed = line.failed;
        }
        // The transport's failure first, then the record's, then what failed
        // while the last mail was made ready: each after the mails sent are in.
        if (failed) std::rethrow_exception(failed);
        if (unrecorded) std::rethrow_exception(unrecorded);
        if (failedPreparing) std::rethrow_exception(failedPreparing);
        if (stopping) out.result = run::Result::Stopped;
    } catch (const mail::MailError& e) {
        if (worker.Stopped()) {
            // The user's stop ended the call under way: the mail it carried
            // was not sent, those before it were.
            out.result = run::Result::Stopped;
        } else {
            out.result = run::Result::Failed;
            out.error = options.transportFailure.empty() ? std::string(e.what())
                                                         : options.transportFailure + " " + e.what();
        }
    } catch (const std::exception& e) {
        out.result = run::Result::Failed;
        out.error = e.what();
    }
    return out;
}

std::string DescribeMailRun(const MailRunOutcome& o, MailMode mode, const shell::TSignInState& state)
{
    const std::string what = mode == MailMode::Documents ? "IRAS forms of " + state.BasisYear : "Mail passwords";
    if (o.result == run::Result::Refused) return o.error;
    std::string s;
    switch (o.result) {
    case run::Result::Completed:
        s = mode == MailMode::Documents ? "IRAS Sending completed." : "Password Sending completed.";
        break;
    case run::Result::Stopped: s = "Stopped by the user."; break;
    case run::Result::Failed:
    case run::Result::ErrorsLogged: s = "The mail run failed: " + o.error; break;
    case run::Result::Refused: break;
    }
    const std::string employer = shell::RunEmployer(state);
    s += "\n" + what + " (" + (employer.empty() ? "" : employer + ", ") + shell::RunSelection(state) + "): " +
         std::to_string(o.sent.size()) + " of " + std::to_string(o.selected) + " selected employees mailed";
    s += ", " + std::to_string(o.refused.size()) + " refused by the mail server, " + std::to_string(o.skipped.size()) +
         " not mailed.";
    if (!o.sent.empty()) s += "\nMailed: " + Names(o.sent) + ".";
    if (!o.refused.empty()) {
        std::vector<std::string> r;
        for (const MailRefusal& x : o.refused) r.push_back(x.empNo + " (" + x.address + ": " + x.reply + ")");
        s += "\nRefused: " + Names(r) + ".";
    }
    if (!o.skipped.empty()) {
        std::vector<std::string> r;
        for (const MailSkip& x : o.skipped) r.push_back(x.empNo + " (" + x.reason + ")");
        s += "\nNot mailed: " + Names(r) + ".";
    }
    if (!o.withoutIr8a.empty())
        s += "\nMailed without a Form IR8A of " + state.BasisYear + " (none stored): " + Names(o.withoutIr8a) + ".";
    return s + UnencryptedNote(o.unencrypted);
}

std::string UnencryptedNote(int mails)
{
    if (mails == 0) return {};
    return "\n" + std::to_string(mails) + (mails == 1 ? " mail" : " mails") +
           " went to the mail server unencrypted: it offers no STARTTLS, and the settings let forms go without it "
           "(Setting > Send Forms Unencrypted To A Server Without Encryption).";
}

std::string GenerateMailPassword() { return shell::RandomPassword(12); }

int GenerateMailPasswords(db::Connection& conn, const shell::TSignInState& state)
{
    if (!shell::MayStart(state, shell::Writer::RunPasswordGeneration))
        throw std::runtime_error(shell::ViewOnlyRefusal(shell::Writer::RunPasswordGeneration));
    std::vector<std::string> employees;
    {
        db::Query q(conn);
        SelectMailEmployees(q, state, "DISTINCT EMPLOYEE.EMP_NO");
        q.SqlAdd("ORDER BY EMPLOYEE.EMP_NO");
        q.Open();
        for (; !q.Eof(); q.Next()) employees.push_back(q.Fields(0).AsString());
    }
    db::TransactionScope tx(conn);
    db::Query u(conn);
    u.SetSql("UPDATE EMPLOYEE SET E_PASS = :PASS WHERE EMP_NO = :EMPNO");
    shell::ApplyTablePassword(u);
    for (const std::string& e : employees) {
        u.ParamByName("PASS").SetAsString(GenerateMailPassword());
        u.ParamByName("EMPNO").SetAsString(e);
        u.ExecSQL();
    }
    tx.Commit();
    return static_cast<int>(employees.size());
}

}  // namespace mailout
