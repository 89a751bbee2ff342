// Run by hand: cmake -S . -B build-bench -G Ninja -DYEAREND_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release
//              cmake --build build-bench --target preview_bench
//              QT_QPA_PLATFORM=offscreen build-bench/bench/preview_bench [employees]
// The print dialog's preview of Form IR8A for the whole large demo company
// (20,000 employees by default), as the user waits for it after the IR8A
// build: the form's statement read and every page laid out, the preview
// window made and shown, until its first page is painted on screen. Prints
// that time and the process's memory then (resident and peak), beside the
// targets: the first page in under 2 s, under 300 MB.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "computation/data_module3.h"
#include "platform/db/connection.h"
#include "platform/report/preview.h"
#include "printing/form_ir8a.h"
#include "printing/report_output.h"
#include "shell/signin_state.h"
#include "bench/bench_support.h"

namespace {

constexpr const char* kCompany = "BIG";
constexpr const char* kUser = "BENCH";

using bench::Seconds;

double ResidentMb()
{
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double PeakMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int employees = argc > 1 ? std::stoi(argv[1]) : 20000;
    char tmpl[] = "/tmp/yearend-preview-bench-XXXXXX";
    const std::string root = ::mkdtemp(tmpl);

    auto t0 = std::chrono::steady_clock::now();
    db::Connection c;
    const int inScope = bench::WriteLargeCompany(c, root, kCompany, employees, kUser);
    bench::SayWritten(employees, Seconds(t0), inScope, kUser);
    bench::SayLoad("at the start");

    shell::TSignInState state;
    state.LoginUserId = kUser;
    state.HideWageMode = "N";
    run::QuietReporter quiet;
    {
        computation::TDataModule3 dm(c, state, quiet);
        (void)dm.GenerateIR8A({});
    }
    const double before = ResidentMb();

    printing::PrintChoices choices;
    choices.reportKind = printing::kind::IR8A;
    choices.range = {"", "\x7f"};
    printing::FormContext ctx{c, state, choices, quiet};

    // The dialog's path: the form laid out, then handed to the window output,
    // which shows the preview window modally. A timer in the window's event
    // loop notes when the first page is on screen, pages to the last and
    // closes the window.
    double laidOut = 0, shown = -1, afterLayout = 0, withWindow = 0;
    size_t pages = 0;
    QString last;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* preview = qobject_cast<report::PreviewWindow*>(w);
            if (!preview || !preview->isVisible() || !preview->PageImage->isVisible() ||
                preview->PageImage->pixmap().isNull())
                continue;
            if (shown < 0) {
                shown = Seconds(t0);
                withWindow = ResidentMb();
                return;  // one more turn of the loop: the window's first paint
            }
            watch.stop();
            preview->ButtonLast->click();
            last = preview->LabelPage->text();
            preview->reject();
        }
    });
    watch.start();
    t0 = std::chrono::steady_clock::now();
    {
        std::optional<printing::PrintedReport> printed = printing::PrintIr8aForm(ctx);
        if (!printed) {
            std::printf("nothing to print\n");
            return 1;
        }
        laidOut = Seconds(t0);
        pages = printed->doc.pages.size();
        afterLayout = ResidentMb();
        printing::WindowOutput window(nullptr);
        printing::PrintThenPreview(std::move(printed->doc), printed->printerName, printed->previewCaption,
                                   printing::Output::Preview, window);
    }
    std::printf("Form IR8A preview of %zu pages: laid out in %.2f s, first page shown after %.2f s (target: under "
                "2 s)\n",
                pages, laidOut, shown);
    std::printf("memory: %.0f MB resident before, %.0f MB after the layout, %.0f MB with the window shown, peak "
                "%.0f MB (target: under 300 MB)\n",
                before, afterLayout, withWindow, PeakMb());
    std::printf("paged to the last: %s\n", last.toStdString().c_str());
    bench::SayLoad("at the end");
    std::filesystem::remove_all(root);
    return 0;
}
