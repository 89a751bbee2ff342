// Run by hand: cmake -S . -B build-bench -G Ninja -DYEAREND_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release
//              cmake --build build-bench --target preview_bench
//              QT_QPA_PLATFORM=offscreen build-bench/bench/preview_bench [employees]
// The print dialog's preview of Form IR8A for the whole large demo company
// (20,000 employees by default), as the user waits for it after the IR8A
// build: from the form's statement opened and its pages begun, through the
// preview window made and shown, until its first page is painted on screen.
// Prints that time and the process's resident memory then, beside the
// targets (the first page in under 2 s, under 300 MB); then the time until
// the last page shows (every page laid out) and the memory then. Three rounds
// in one process, medians of the times.
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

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

using bench::ResidentMb;
using bench::Seconds;

// The heap in use (allocated and not freed): unlike the resident size it
// does not hide what a round takes in memory the process had freed before.
double HeapMb()
{
    return static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0);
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
    bench::ProgramHeap(argc, argv);
    const int employees = argc > 1 ? std::stoi(argv[1]) : 20000;
    char tmpl[] = "/tmp/yearend-preview-bench-XXXXXX";
    const std::string root = ::mkdtemp(tmpl);

    // The company is written by a child process, so that the peak measured
    // is the user's process (build and preview) and not the demo generator's.
    auto t0 = std::chrono::steady_clock::now();
    if (const pid_t writer = ::fork(); writer == 0) {
        try {
            db::Connection w;
            const int inScope = bench::WriteLargeCompany(w, root, kCompany, employees, kUser);
            bench::SayWritten(employees, Seconds(t0), inScope, kUser);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "writing the demo company failed: %s\n", e.what());
            ::_exit(1);
        }
        ::_exit(0);
    } else {
        int status = 0;
        ::waitpid(writer, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
    }
    QApplication app(argc, argv);
    db::Connection c;
    c.SetConnectPath(shell::CompanyFolder(root, kCompany));
    c.Connect();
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
    std::printf("after the IR8A build: %.0f MB resident, peak so far %.0f MB\n", before, PeakMb());

    printing::PrintChoices choices;
    choices.reportKind = printing::kind::IR8A;
    choices.range = {"", "\x7f"};
    printing::FormContext ctx{c, state, choices, quiet};

    // The dialog's path: the form's statement opened and its pages handed to
    // the window output, which shows the preview window modally. A timer in
    // the window's event loop notes when the first page is on screen, then
    // goes to the last page (every page laid out) and closes the window.
    struct Round {
        double shown = -1, last = -1, withWindow = 0, allLaidOut = 0, heapBefore = 0, heapShown = 0, heapAll = 0;
        QString lastLabel;
    };
    auto round = [&] {
        Round r;
        QTimer watch;
        watch.setInterval(0);
        bool painted = false;
        r.heapBefore = HeapMb();
        const auto start = std::chrono::steady_clock::now();
        QObject::connect(&watch, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* preview = qobject_cast<report::PreviewWindow*>(w);
                if (!preview || !preview->isVisible() || !preview->PageImage->isVisible() ||
                    preview->PageImage->pixmap().isNull())
                    continue;
                if (!painted) {
                    painted = true;  // one more turn of the loop: the window's first paint
                    return;
                }
                if (r.shown < 0) {
                    r.shown = Seconds(start);
                    r.withWindow = ResidentMb();
                    r.heapShown = HeapMb();
                    return;
                }
                watch.stop();
                preview->ButtonLast->click();
                r.last = Seconds(start);
                r.allLaidOut = ResidentMb();
                r.heapAll = HeapMb();
                r.lastLabel = preview->LabelPage->text();
                preview->reject();
            }
        });
        watch.start();
        std::optional<printing::PrintedReport> printed = printing::PrintIr8aForm(ctx);
        if (!printed) return r;
        printing::WindowOutput window(nullptr);
        printing::PrintThenPreview(std::move(printed->pages), {printed->printerName, printed->previewCaption},
                                   printing::Output::Preview, window);
        return r;
    };

    constexpr int kRounds = 3;
    std::vector<double> shown, last;
    for (int i = 0; i < kRounds; ++i) {
        const Round r = round();
        if (r.shown < 0) {
            std::printf("nothing to print\n");
            return 1;
        }
        shown.push_back(r.shown);
        last.push_back(r.last);
        std::printf("round %d: first page painted after %.2f s, %.0f MB resident with the window shown (heap in use "
                    "%+.1f MB); last page (%s) after %.2f s, %.0f MB resident then (heap in use %+.1f MB)\n",
                    i + 1, r.shown, r.withWindow, r.heapShown - r.heapBefore, r.lastLabel.toStdString().c_str(), r.last,
                    r.allLaidOut, r.heapAll - r.heapBefore);
        bench::SayLoad("after the round");
    }
    std::sort(shown.begin(), shown.end());
    std::sort(last.begin(), last.end());
    std::printf("Form IR8A preview, %.0f MB resident before: first page painted after %.2f s (median of %d; target: "
                "under 2 s), every page laid out and the last shown after %.2f s; peak %.0f MB (target: under 300 "
                "MB with the window shown)\n",
                before, shown[kRounds / 2], kRounds, last[kRounds / 2], PeakMb());
    bench::SayLoad("at the end");
    std::filesystem::remove_all(root);
    return 0;
}
