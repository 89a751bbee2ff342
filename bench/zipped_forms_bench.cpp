// Run by hand: cmake -S . -B build-bench -G Ninja -DYEAREND_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release
//              cmake --build build-bench --target zipped_forms_bench && build-bench/bench/zipped_forms_bench [employees]
// The zipped forms on the large demo company (20,000 employees by default):
// each employee has a stored IR8A of the year, every second one an IR8S as
// well, and a mail password; all are packed, each form encrypted with its
// employee's password, into the three archives, which are mailed to the
// test SMTP server on 127.0.0.1 (one STARTTLS connection, signed in), which
// takes no mail over 32 MB: an archive beyond the shipped 20 MB part size
// goes in parts, and the bench fails unless the server took every one.
// Prints the employees packed a second beside the per-employee mail-out's
// target (50 a second; the zipped run has none of its own) and the size of
// the archives.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include <QApplication>

#include "bench/bench_support.h"
#include "mailout/zipped_forms.h"
#include "platform/db/query.h"
#include "platform/mail/smtp_transport.h"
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
    bench::ProgramHeap(argc, argv);
    QApplication app(argc, argv);
    const int employees = argc > 1 ? std::stoi(argv[1]) : 20000;
    char tmpl[] = "/tmp/yearend-zip-bench-XXXXXX";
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
    size_t forms = 0;
    {
        db::TransactionScope tx(c);
        c.Execute("UPDATE EMPLOYEE SET E_PASS = 'Pw-' || EMP_NO");
        c.Execute("DELETE FROM E_IRAS");
        for (size_t i = 0; i < list.size(); ++i)
            for (const char* type : {"1", "2"}) {
                if (type[0] == '2' && i % 2) continue;
                c.Execute("INSERT INTO E_IRAS (EMPNO, [YEAR], [TYPE], USERID, REPORT) VALUES (:E, '2013', :T, :U, :R)",
                          {{"E", db::Value::Text(list[i])}, {"T", db::Value::Text(type)}, {"U", db::Value::Text(kUser)},
                           {"R", db::Value::Blob(pdf)}});
                ++forms;
            }
        tx.Commit();
    }
    std::printf("%zu employees, %zu stored forms of %lld bytes\n", list.size(), forms, static_cast<long long>(pdf.size()));

    testing_mail::SmtpTestServer server(root, {testing_mail::ServerMode::StartTls, "bench", "Bench-pw-1", {}});
    mailout::MailProfile profile;
    profile.userId = "ADMIN";
    profile.ip = "127.0.0.1";
    profile.name = "bench";
    profile.pwd = "Bench-pw-1";
    profile.email = "payroll@example.com";
    profile.dataPath = root;
    profile.loginRequired = "TRUE";
    profile.memo = "The IRAS forms of 2013.";
    mail::SmtpOptions o = mailout::SmtpOptionsOf(profile);
    o.port = server.port();
    o.caFile = server.certificate();
    mail::SmtpTransport transport(o);

    shell::TSignInState state;
    state.BasisYear = "2013";
    state.LoginUserId = kUser;
    state.HideWageMode = "N";
    mailout::ZippedFormsOptions options;
    options.employees = list;
    options.ownerPassword = "Owner-pw.1";
    options.tempRoot = root;
    run::QuietReporter quiet;
    t0 = std::chrono::steady_clock::now();
    const mailout::ZippedFormsOutcome out = mailout::SendZippedForms(c, state, profile, transport, options, quiet);
    const double s = Seconds(t0);
    std::printf("zipped forms: %zu of %d employees packed in %.1f s: %.0f employees a second "
                "(no target of its own; the per-employee mail-out's is 50 a second)\n",
                out.packed.size(), out.selected, s, out.packed.size() / s);
    bool allSent = true;
    for (const mailout::ZippedArchive& a : out.archives) {
        std::printf("  %s: %d forms, part %d of %d, %s\n", a.name.c_str(), a.forms, a.part, a.parts,
                    a.sent ? "mailed" : a.refusal.c_str());
        allSent = allSent && a.sent;
    }
    std::filesystem::remove_all(root);
    return out.result == run::Result::Completed && allSent ? 0 : 1;
}
