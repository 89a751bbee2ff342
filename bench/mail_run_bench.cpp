// Run by hand: cmake -S . -B build-bench -G Ninja -DYEAREND_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release
//              cmake --build build-bench --target mail_run_bench
//              build-bench/bench/mail_run_bench [employees] [--rounds N] [--server-cpu N] [--server-own-session]
// The mail-out on the large demo company (20,000 employees by default): each
// employee has one stored form of the year (a one-page IR8A-sized PDF), a
// mail password and an address; every one of them is mailed his form,
// encrypted with his password, to the test SMTP server on 127.0.0.1 (one
// STARTTLS connection, signed in). Prints the mails a second and the
// encryption's share of the time, beside the floor: a minimal client
// (libcurl, one STARTTLS connection, signed in) sending the same mails, made
// and encrypted beforehand, to the same server; target: the run at least 0.9
// times the floor's rate. Floors and runs alternate (N runs, 3 by default, a
// floor before the first and after each), and the machine's load, the
// processor time of each pass, the test server's beside it, and the time the
// server sat idle a mail are printed: of that, the part it was ready to run
// and waited for a processor (a busy machine) and the rest, what it waited
// for its client; the summary compares the medians and the fastest passes. That server (a Python process) is what limits both
// rates: it is busy most of each pass and takes about the same processor time
// a mail in both, so the rates differ by the time it waits for its client.
// A first pass over a freshly started server has run 10 to 35 % slower than
// the passes after it: one pass of the floor warms it up, not counted.
// With --server-cpu N the test server runs on processor N alone and this
// process on every other: neither the floor's client nor the run then shares
// a processor with the server (as with a mail server on another computer).
// The test server is a child of this process, in its session: where the
// system shares the processor out by session (Linux's autogroups), on a busy
// machine the run's making ready of mails takes from the server's share,
// which the floor's client hardly does. With --server-own-session it runs in
// a session of its own, with a share of its own, as a mail server elsewhere
// has.
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include <sched.h>
#include <unistd.h>

#include <QApplication>

#include "bench/bench_support.h"
#include "mailout/mail_run.h"
#include "platform/db/query.h"
#include "platform/mail/mail_message.h"
#include "platform/mail/smtp_transport.h"
#include "platform/pdf/pdf_protection.h"
#include "platform/report/report.h"
#include "shell/signin_state.h"
#include "tests/support/smtp_test_server.h"

namespace {

constexpr const char* kCompany = "BIG";
constexpr const char* kUser = "BENCH";
using bench::Seconds;

std::string SampleForm()
{
    report::Document doc;
    doc.name = "form";
    report::Page page;
    for (int i = 0; i < 60; ++i) {
        report::PageItem item;
        item.rect = QRectF(15, 15 + i * 4, 180, 4);
        item.text = QString("Line %1 of the employee's Form IR8A: 12,345.67").arg(i);
        item.font.size = 9;
        page.items.push_back(item);
    }
    doc.pages.push_back(page);
    const QByteArray bytes = report::PdfBytes(doc);
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// The floor: the mails sent over one connection by libcurl alone, as a
// minimal client sends them: MAIL, RCPT and DATA each mail, the connection
// kept. Returns the seconds taken, or a negative figure when a mail failed.
double SendMinimal(const std::vector<std::string>& mimes, const std::string& address, int port,
                   const std::string& caFile, const char* user, const char* password)
{
    CURL* curl = curl_easy_init();
    if (!curl) return -1;
    const std::string url = "smtp://127.0.0.1:" + std::to_string(port);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_USERNAME, user);
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password);
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, "<payroll@example.com>");
    curl_slist* rcpt = curl_slist_append(nullptr, ("<" + address + ">").c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    struct Upload {
        const std::string* data;
        size_t at;
        static size_t Read(char* buf, size_t size, size_t n, void* self)
        {
            Upload& u = *static_cast<Upload*>(self);
            const size_t k = std::min(size * n, u.data->size() - u.at);
            std::memcpy(buf, u.data->data() + u.at, k);
            u.at += k;
            return k;
        }
    } upload{nullptr, 0};
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &Upload::Read);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    const auto t0 = std::chrono::steady_clock::now();
    bool ok = true;
    for (const std::string& mime : mimes) {
        upload = {&mime, 0};
        if (curl_easy_perform(curl) != CURLE_OK) {
            ok = false;
            break;
        }
    }
    const double s = Seconds(t0);
    curl_slist_free_all(rcpt);
    curl_easy_cleanup(curl);
    return ok ? s : -1;
}

// The processor time of another process of this machine (the test server).
double ProcessCpuSeconds(long long pid)
{
    std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!f) return 0;
    char buf[1024];
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = '\0';
    // The fields after the name: state, then utime and stime as the 12th and 13th.
    const char* p = std::strrchr(buf, ')');
    unsigned long long user = 0, system = 0;
    if (!p || std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user, &system) != 2) return 0;
    return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Seconds the threads of another process of this machine (the test server)
// have spent ready to run but waiting for a processor, or 0 where the system
// does not say.
double ProcessRunQueueSeconds(long long pid)
{
    double out = 0;
    std::error_code ec;
    for (const auto& t : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::FILE* f = std::fopen((t.path() / "schedstat").c_str(), "r");
        if (!f) continue;
        unsigned long long running = 0, waiting = 0;
        if (std::fscanf(f, "%llu %llu", &running, &waiting) == 2) out += static_cast<double>(waiting) / 1e9;
        std::fclose(f);
    }
    return out;
}

// Keeps the process `pid` (0: this one, and the threads it starts from now
// on) on the processors given, or off them; false when the system refuses.
bool PinTo(long long pid, int cpu, bool only)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    const long cpus = ::sysconf(_SC_NPROCESSORS_ONLN);
    for (int c = 0; c < cpus; ++c)
        if ((c == cpu) == only) CPU_SET(c, &set);
    return ::sched_setaffinity(static_cast<pid_t>(pid), sizeof set, &set) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    bench::ProgramHeap(argc, argv);
    const std::string serverCpuText = bench::TakeOption(argc, argv, "--server-cpu");
    const bool serverOwnSession = bench::TakeFlag(argc, argv, "--server-own-session");
    const int serverCpu = serverCpuText.empty() ? -1 : std::stoi(serverCpuText);
    if (serverCpu >= 0 && !PinTo(0, serverCpu, false)) {
        std::printf("this process cannot be kept off processor %d\n", serverCpu);
        return 1;
    }
    QApplication app(argc, argv);
    const std::string roundsText = bench::TakeOption(argc, argv, "--rounds");
    const int rounds = std::max(1, roundsText.empty() ? 3 : std::stoi(roundsText));
    const int employees = argc > 1 ? std::stoi(argv[1]) : 20000;
    char tmpl[] = "/tmp/yearend-mail-bench-XXXXXX";
    const std::string root = ::mkdtemp(tmpl);

    auto t0 = std::chrono::steady_clock::now();
    db::Connection c;
    const int inScope = bench::WriteLargeCompany(c, root, kCompany, employees, kUser);
    bench::SayWritten(employees, Seconds(t0), inScope, kUser);

    const std::string pdf = SampleForm();
    std::vector<std::string> list;
    {
        db::Query q(c);
        q.SetSql("SELECT DISTINCT EMP_NO FROM EMPSERV WHERE USERID = :U ORDER BY EMP_NO");
        q.ParamByName("U").SetAsString(kUser);
        q.Open();
        for (; !q.Eof(); q.Next()) list.push_back(q.Fields(0).AsString());
    }
    {
        db::TransactionScope tx(c);
        c.Execute("UPDATE EMPLOYEE SET EMAIL_AC_NO = 'staff@example.com', E_PASS = 'Pw-' || EMP_NO");
        c.Execute("DELETE FROM E_IRAS");
        for (const std::string& e : list)
            c.Execute("INSERT INTO E_IRAS (EMPNO, [YEAR], [TYPE], USERID, REPORT) VALUES (:E, '2013', '1', :U, :R)",
                      {{"E", db::Value::Text(e)}, {"U", db::Value::Text(kUser)}, {"R", db::Value::Blob(pdf)}});
        tx.Commit();
    }
    std::printf("%zu employees with a stored form of %lld bytes, an address and a password\n", list.size(),
                static_cast<long long>(pdf.size()));

    // The encryption alone, on the same form.
    t0 = std::chrono::steady_clock::now();
    const int encryptions = 500;
    for (int i = 0; i < encryptions; ++i) pdf::ProtectPdf(pdf, {"Pw-" + std::to_string(i), "Owner-pw.1", {}});
    const double perEncryption = Seconds(t0) / encryptions;

    testing_mail::ServerOptions serverOptions{testing_mail::ServerMode::StartTls, "bench", "Bench-pw-1", {}};
    serverOptions.ownSession = serverOwnSession;
    testing_mail::SmtpTestServer server(root, serverOptions);
    std::printf("the test server in %s\n", serverOwnSession ? "a session of its own" : "this process's session");
    if (serverCpu >= 0) {
        if (!PinTo(server.processId(), serverCpu, true)) {
            std::printf("the test server cannot be kept on processor %d\n", serverCpu);
            return 1;
        }
        std::printf("the test server on processor %d alone, this process on the others\n", serverCpu);
    }
    // The floor's mails: each employee's form encrypted with his password, in
    // a mail of the same subject, text and attachment as the run's.
    std::vector<std::string> mimes;
    for (const std::string& e : list) {
        mail::Message m;
        m.from = "payroll@example.com";
        m.to = {"staff@example.com"};
        m.subject = "Your IR8A for 2013";
        m.body = "Dear EMPLOYEE " + e + ",\nyour Form IR8A is attached; it opens with your mail password.";
        // Named as the run names an IR8A, so that both send mails of the same length.
        m.attachments.push_back({mailout::AlnumOnly(e) + mailout::FormTypeSuffix(1) + ".pdf",
                                 pdf::ProtectPdf(pdf, {"Pw-" + e, "Owner-pw.1", {}}), "application/pdf"});
        mimes.push_back(mail::BuildMime(m));
    }
    // One pass's figures; the server's idle time is the pass's wall time
    // less the server's processor time: what it spent waiting for its client.
    struct Pass {
        double seconds = 0, cpu = 0, serverCpu = 0, serverQueued = 0;
        bench::Disturbances met;
        size_t mails = 0;
        double Rate() const { return seconds > 0 ? static_cast<double>(mails) / seconds : 0; }
        double IdleMs() const { return mails ? (seconds - serverCpu) * 1000 / static_cast<double>(mails) : 0; }
        // Of that idle time, what it spent ready to run, waiting for a processor.
        double QueuedMs() const { return mails ? serverQueued * 1000 / static_cast<double>(mails) : 0; }
        double ServerCpuMs() const { return mails ? serverCpu * 1000 / static_cast<double>(mails) : 0; }
        // The rest: what it spent waiting for its client.
        double ClientWaitMs() const { return IdleMs() - QueuedMs(); }
    };
    const std::string received = root + "/received";
    // The server's store of the last pass's mails, emptied untimed so that the disk holds one pass at most.
    const auto emptyStore = [&] {
        for (const auto& f : std::filesystem::directory_iterator(received))
            if (f.path().filename().string().rfind("mail-", 0) == 0) std::filesystem::remove(f.path());
    };
    const auto say = [](const char* what, const Pass& p) {
        std::printf("%s: %zu mails in %.2f s: %.0f mails a second; processor %.2f s, the server's %.2f s, "
                    "the server idle %.3f ms a mail (%.3f of it waiting for a processor); %.1f page faults a mail, "
                    "preempted %ld times\n",
                    what, p.mails, p.seconds, p.Rate(), p.cpu, p.serverCpu, p.IdleMs(), p.QueuedMs(),
                    p.mails ? static_cast<double>(p.met.faults) / static_cast<double>(p.mails) : 0.0, p.met.preempted);
        std::fflush(stdout);
    };
    const auto floor = [&](const char* when) {
        emptyStore();
        bench::SayLoad(when);
        Pass p;
        const double cpu0 = bench::CpuSeconds();
        const bench::Disturbances met0 = bench::Disturbances::Now();
        const double server0 = ProcessCpuSeconds(server.processId());
        const double queued0 = ProcessRunQueueSeconds(server.processId());
        const double s = SendMinimal(mimes, "staff@example.com", server.port(), server.certificate(), "bench", "Bench-pw-1");
        p.cpu = bench::CpuSeconds() - cpu0;
        p.met = bench::Disturbances::Now() - met0;
        p.serverCpu = ProcessCpuSeconds(server.processId()) - server0;
        p.serverQueued = ProcessRunQueueSeconds(server.processId()) - queued0;
        if (s < 0) {
            std::printf("floor (%s): a mail failed\n", when);
            return p;
        }
        p.seconds = s;
        p.mails = mimes.size();
        say("floor, a minimal client", p);
        return p;
    };
    mailout::MailProfile profile;
    profile.userId = "ADMIN";
    profile.ip = "127.0.0.1";
    profile.name = "bench";
    profile.pwd = "Bench-pw-1";
    profile.email = "payroll@example.com";
    profile.dataPath = root;
    profile.loginRequired = "TRUE";
    profile.desc1 = "Your IR8A for 2013";
    profile.memo = "Dear $EMPLOYEE_NAME$,\nyour Form IR8A is attached; it opens with your mail password.";
    mail::SmtpOptions o = mailout::SmtpOptionsOf(profile);
    o.port = server.port();
    o.caFile = server.certificate();
    mail::SmtpTransport transport(o);

    shell::TSignInState state;
    state.LoginUserId = kUser;
    state.HideWageMode = "N";
    mailout::MailRunOptions options;
    options.employees = list;
    options.ownerPassword = "Owner-pw.1";
    options.tempRoot = root;
    bool completed = true;
    const auto mailOut = [&] {
        emptyStore();
        // Every employee is mailed afresh: nobody is on record from the run before.
        if (c.TableExists("MAILSENT")) c.Execute("DELETE FROM MAILSENT");
        run::QuietReporter quiet;
        bench::SayLoad("before the run");
        Pass p;
        const auto t0 = std::chrono::steady_clock::now();
        const double cpu0 = bench::CpuSeconds();
        const bench::Disturbances met0 = bench::Disturbances::Now();
        const double server0 = ProcessCpuSeconds(server.processId());
        const double queued0 = ProcessRunQueueSeconds(server.processId());
        const mailout::MailRunOutcome out = mailout::RunMailOut(c, state, profile, transport, options, quiet);
        p.seconds = Seconds(t0);
        p.cpu = bench::CpuSeconds() - cpu0;
        p.met = bench::Disturbances::Now() - met0;
        p.serverCpu = ProcessCpuSeconds(server.processId()) - server0;
        p.serverQueued = ProcessRunQueueSeconds(server.processId()) - queued0;
        p.mails = out.sent.size();
        completed = completed && out.result == run::Result::Completed && out.sent.size() == list.size();
        say(("mail-out (" + std::to_string(out.sent.size()) + " of " + std::to_string(out.selected) + " mailed)").c_str(), p);
        return p;
    };

    // Floors and runs alternate, a floor before the first run and after each.
    floor("warming the server up, not counted");
    std::vector<Pass> floors{floor("before the first run")}, runs;
    for (int r = 0; r < rounds; ++r) {
        std::printf("-- round %d of %d\n", r + 1, rounds);
        runs.push_back(mailOut());
        floors.push_back(floor("after the run"));
        const double before = floors[floors.size() - 2].Rate(), after = floors.back().Rate();
        std::printf("the run's rate over the floor's: %.2f before, %.2f after (target: at least 0.9)\n",
                    before > 0 ? runs.back().Rate() / before : 0, after > 0 ? runs.back().Rate() / after : 0);
    }
    const auto figures = [](const std::vector<Pass>& v, double (Pass::*f)() const) {
        std::vector<double> out;
        for (const Pass& p : v) out.push_back((p.*f)());
        return out;
    };
    const std::vector<double> floorRates = figures(floors, &Pass::Rate), runRates = figures(runs, &Pass::Rate);
    std::vector<double> runCpu;
    for (const Pass& p : runs) runCpu.push_back(p.cpu);
    const double fastestFloor = *std::max_element(floorRates.begin(), floorRates.end());
    const double fastestRun = *std::max_element(runRates.begin(), runRates.end());
    std::printf("%d runs, %zu floors: rates (mails a second) median %.0f against %.0f: %.2f; fastest %.0f against "
                "%.0f: %.2f (target: at least 0.9)\n",
                rounds, floors.size(), bench::Median(runRates), bench::Median(floorRates),
                bench::Median(floorRates) > 0 ? bench::Median(runRates) / bench::Median(floorRates) : 0, fastestRun,
                fastestFloor, fastestFloor > 0 ? fastestRun / fastestFloor : 0);
    std::printf("the server idle a mail, median: %.3f ms in the runs, %.3f ms in the floors; of it waiting for its "
                "client %.3f and %.3f ms; its processor a mail %.3f and %.3f ms; the run's processor, median %.2f s\n",
                bench::Median(figures(runs, &Pass::IdleMs)), bench::Median(figures(floors, &Pass::IdleMs)),
                bench::Median(figures(runs, &Pass::ClientWaitMs)), bench::Median(figures(floors, &Pass::ClientWaitMs)),
                bench::Median(figures(runs, &Pass::ServerCpuMs)), bench::Median(figures(floors, &Pass::ServerCpuMs)),
                bench::Median(runCpu));
    std::printf("encryption: %.2f ms a form, %.0f%% of the run at its median rate\n", perEncryption * 1000,
                100.0 * perEncryption * bench::Median(runRates));
    std::filesystem::remove_all(root);
    return completed ? 0 : 1;
}
