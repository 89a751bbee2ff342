// Run by hand: cmake -S . -B build-bench -G Ninja -DYEAREND_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release
//              cmake --build build-bench --target pdf_run_bench && build-bench/bench/pdf_run_bench [employees]
// The print dialog's runs on the large demo company (20,000 employees by
// default): the IR8A build, the company grand total laid out and written as
// a PDF, and a per-employee PDF run over the user's work rows rendered and
// stored in E_IRAS. No report form of its own is built yet beside the grand
// total, so the per-employee run renders a one-page form of the weight of
// the year-end forms (a framed page, about 60 captions and amounts read from
// the employee's work row). Prints the PDFs stored a second.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include <QApplication>

#include "computation/data_module3.h"
#include "demo/demo_data.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/report/format.h"
#include "platform/report/report.h"
#include "printing/form_total.h"
#include "printing/pdf_run.h"
#include "shell/data_root.h"
#include "shell/service_rows.h"
#include "shell/signin_state.h"

namespace {

constexpr const char* kCompany = "BIG";
constexpr const char* kUser = "BENCH";

double Seconds(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

const char* kColumns[] = {"GROSSWAGE", "BONUS",    "DIRECTORFEE", "COMMISSIONAMT", "PENSIONAMT", "TRANSAMT",
                          "ENTERAMT",  "OTHERAMT", "GRATUITYAMT", "RETIREAMT",     "VARIANCE",   "PROFIT",
                          "VALUEINKIND", "TOTAL",  "CPFEE",       "FUNDAMT",       "MOSQ",       "VOLEMPEE"};

// One employee's page from his current-year work row, read by key.
class WorkRowPage : public printing::PdfForm {
public:
    WorkRowPage(db::Connection& c, const shell::TSignInState& s) : c_(c), s_(s), row_(c)
    {
        std::string sql = "SELECT EMPCODE";
        for (const char* col : kColumns) sql += std::string(", ") + col;
        row_.SetSql(sql + " FROM IR8AR WHERE USERID = :U AND EMPCODE = :E AND TYPE = 'C'");
        r_.DocumentName = "IR8S";
        r_.Page.margins = QMarginsF(5.08, 2.54, 2.54, 2.54);
        report::Band& d = r_.Detail;
        d.height = 285;
        d.fixedHeight = true;
        d.AddLabel("Title", {60, 0, 80, 8}, "FORM IR8S", report::FontSpec{"Arial", 14, true},
                   report::Align::Center);
        d.AddRect("Frame", {0, 10, 200, 270});
        d.AddText("Emp", {2, 12, 100, 5}, [this] { return "Employee " + QString::fromStdString(emp_); });
        double y = 20;
        for (const char* col : kColumns) {
            d.AddLabel(QString("C") + col, {2, y, 90, 5}, QString(col) + " : ");
            d.AddText(QString("V") + col, {100, y, 40, 5},
                      [this, col] { return report::FormatNumber(u"#,##0.00", row_.FieldByName(col).AsCurrency()); },
                      report::FontSpec{"Arial", 8}, report::Align::Right);
            d.AddLine(QString("L") + col, {100, y + 5, 40, 0});
            y += 7;
        }
        for (int i = 0; i < 20; ++i)
            d.AddLabel(QString("N%1").arg(i), {2, y + i * 4.5, 196, 4},
                       "Note: amounts of the year ended 31 December 2013, as the employer's payroll records them.",
                       report::FontSpec{"Arial", 6.5});
    }
    std::string Tag() const override { return "IR8S"; }
    printing::EIrasFormType Type() const override { return printing::EIrasFormType::IR8S; }
    std::vector<std::string> Employees() override
    {
        db::Query q(c_);
        q.SetSql("SELECT EMPCODE FROM IR8AR WHERE USERID = :U AND TYPE = 'C' ORDER BY EMPCODE");
        q.ParamByName("U").SetAsString(s_.LoginUserId);
        std::vector<std::string> out;
        for (q.Open(); !q.Eof(); q.Next()) out.push_back(q.Fields(0).AsString());
        return out;
    }
    std::optional<printing::RenderedForm> Render(const std::string& emp) override
    {
        row_.Close();
        row_.ParamByName("U").SetAsString(s_.LoginUserId);
        row_.ParamByName("E").SetAsString(emp);
        row_.Open();
        if (row_.Eof()) {
            row_.Close();
            return std::nullopt;
        }
        emp_ = row_.FieldByName("EMPCODE").AsString();
        printing::RenderedForm f{emp_, r_.Build()};
        row_.Close();  // no read stays open for the store
        return f;
    }

private:
    db::Connection& c_;
    const shell::TSignInState& s_;
    db::Query row_;
    report::Report r_;
    std::string emp_;
};

// Notes when each employee starts and when the rendering ends (the progress
// closes before the PDFs are stored).
class TimingReporter : public run::QuietReporter {
public:
    std::vector<std::chrono::steady_clock::time_point> steps;
    std::chrono::steady_clock::time_point closed;
    bool StepProgress() override
    {
        steps.push_back(std::chrono::steady_clock::now());
        return true;
    }
    void CloseProgress() override { closed = std::chrono::steady_clock::now(); }
};

double Between(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int employees = argc > 1 ? std::stoi(argv[1]) : 20000;
    char tmpl[] = "/tmp/yearend-pdf-bench-XXXXXX";
    const std::string root = ::mkdtemp(tmpl);

    auto t0 = std::chrono::steady_clock::now();
    demo::WriteLargeCompany(root, kCompany, employees);
    db::Connection c;
    c.SetConnectPath(shell::CompanyFolder(root, kCompany));
    c.Connect();
    shell::SetCompanyConnection(&c);
    const shell::ServiceRowsResult service = shell::RebuildUserServiceTable(c, kUser, 2013);
    std::printf("large demo company of %d employees written in %.1f s; %d of the year in %s's scope\n", employees,
                Seconds(t0), service.written, kUser);

    shell::TSignInState state;
    state.LoginUserId = kUser;
    state.HideWageMode = "N";
    run::QuietReporter quiet;

    t0 = std::chrono::steady_clock::now();
    computation::BuildOutcome built;
    {
        computation::TDataModule3 dm(c, state, quiet);
        built = dm.GenerateIR8A({});
    }
    std::printf("IR8A build: %.2f s, %d work rows\n", Seconds(t0), built.IR8ACount);

    t0 = std::chrono::steady_clock::now();
    {
        printing::TFormTotal total(c, state, {"", "\x7f"});
        const QByteArray pdf = report::PdfBytes(total.Build());
        std::printf("grand total: sums read, laid out and written in %.3f s (%lld bytes)\n", Seconds(t0),
                    static_cast<long long>(pdf.size()));
    }

    for (int threads : {1, 4}) {
        WorkRowPage form(c, state);
        printing::PdfRunOptions o;
        o.paintThreads = threads;
        TimingReporter timing;
        t0 = std::chrono::steady_clock::now();
        const printing::PdfRunOutcome out = printing::RunPerEmployeePdfs(c, state, form, timing, o);
        const auto end = std::chrono::steady_clock::now();
        const double s = Seconds(t0);
        std::printf("per-employee PDF run, %d painting thread%s: %s in %.1f s: %.0f PDFs stored a second\n", threads,
                    threads == 1 ? "" : "s", printing::DescribePdfRun(out, "IR8S").c_str(), s, out.Stored() / s);
        const size_t n = timing.steps.size();
        if (n > 2000)
            std::printf("  rendered in %.1f s (first 1000: %.1f s, last 1000: %.1f s), stored in %.1f s\n",
                        Between(t0, timing.closed), Between(timing.steps[0], timing.steps[1000]),
                        Between(timing.steps[n - 1001], timing.steps[n - 1]), Between(timing.closed, end));
    }
    shell::SetCompanyConnection(nullptr);
    std::filesystem::remove_all(root);
    return 0;
}
