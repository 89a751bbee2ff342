// Run by hand: cmake -S . -B build-bench -G Ninja -DYEAREND_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release
//              cmake --build build-bench --target mail_run_bench && build-bench/bench/mail_run_bench [employees]
// The mail-out on the large demo company (20,000 employees by default): each
// employee has one stored form of the year (a one-page IR8A-sized PDF), a
// mail password and an address; every one of them is mailed his form,
// encrypted with his password, to the test SMTP server on 127.0.0.1 (one
// STARTTLS connection, signed in). Prints the mails a second (target: at
// least 50) and the encryption's share of the time.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include <QApplication>

#include "bench/bench_support.h"
#include "mailout/mail_run.h"
#include "platform/db/query.h"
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

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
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
    const int rounds = 500;
    for (int i = 0; i < rounds; ++i) pdf::ProtectPdf(pdf, {"Pw-" + std::to_string(i), "Owner-pw.1", {}});
    const double perEncryption = Seconds(t0) / rounds;

    testing_mail::SmtpTestServer server(root, {testing_mail::ServerMode::StartTls, "bench", "Bench-pw-1", {}});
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
    run::QuietReporter quiet;
    t0 = std::chrono::steady_clock::now();
    const mailout::MailRunOutcome out = mailout::RunMailOut(c, state, profile, transport, options, quiet);
    const double s = Seconds(t0);
    std::printf("mail-out: %zu of %d mailed in %.1f s: %.0f mails a second (target: at least 50)\n", out.sent.size(),
                out.selected, s, out.sent.size() / s);
    std::printf("encryption: %.2f ms a form, %.0f%% of the run\n", perEncryption * 1000,
                100.0 * perEncryption * static_cast<double>(out.sent.size()) / s);
    std::filesystem::remove_all(root);
    return out.result == run::Result::Completed ? 0 : 1;
}
