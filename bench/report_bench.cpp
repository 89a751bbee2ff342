// Run by hand: cmake -S . -B build-bench -G Ninja -DYEAREND_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release
//              cmake --build build-bench --target report_bench && build-bench/bench/report_bench [COUNT]
// Lays out and writes COUNT one-page PDFs (default 1000) of a form page as
// heavy as the year-end forms: about 200 texts in four fonts, a grid of
// rules, grey bars with white text, framed boxes, check boxes and struck-out
// choices; one report per employee, as a per-employee PDF run makes them.
// Prints the layout and PDF times and the PDFs written per second, in memory
// and as files.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>

#include "platform/report/format.h"
#include "platform/report/report.h"
#include "bench/bench_support.h"

namespace {

using core::Currency;
using report::Align;
using report::FontSpec;

using bench::Seconds;

// One employee's page: its figures change with the employee number.
struct FormPage {
    // Read by the text, check-box and strike-out callbacks each time the page is built, so setting
    // it before a Build changes that page's figures.
    int employee = 0;
    report::Report r;

    // The page's elements are added once here. Their callbacks capture this, so they read the
    // employee of the object they were made in.
    FormPage()
    {
        r.DocumentName = "IR8S";
        r.Page.margins = QMarginsF(5.08, 2.54, 2.54, 2.54);
        const FontSpec title{"Arial", 14, true};
        const FontSpec bold{"Arial", 8, true};
        const FontSpec plain{"Arial", 8};
        const FontSpec small{"Arial", 6.5};
        report::Band& d = r.Detail;
        d.height = 285;
        d.fixedHeight = true;
        d.printCount = 1;
        d.AddLabel("ppLabel95", {0, 0, 30, 8}, "2014", title);
        d.AddLabel("Title", {60, 0, 80, 8}, "FORM IR8S", title, Align::Center);
        d.AddRect("Frame1", {0, 9, 200, 12});
        d.AddLabel("ppLabel96", {2, 10, 196, 5},
                   "DETAILS OF EMPLOYER'S / EMPLOYEE'S CONTRIBUTION TO CPF FOR THE YEAR ENDED 31 DEC 2013", bold,
                   Align::Center);
        d.AddLabel("ppLabel98", {2, 15, 196, 5},
                   "Fill in this form, if applicable and give to your employee BY 1 MAR 2014 for the submission "
                   "with his Income Tax Return",
                   plain, Align::Center);
        d.AddText("Name", {0, 25, 120, 5}, [this] { return QString("EMPLOYEE NUMBER %1 BIN ABDULLAH").arg(employee); },
                  plain);
        // Odd employees get NRIC struck out and even ones FIN. For example, employee 3 gives 3 % 2
        // = 1, so NRIC is struck and FIN is not.
        d.AddLabel("NRIC", {130, 25, 20, 5}, "*NRIC ", plain).onPrint = [this](report::Element& e) {
            e.font.strikeOut = employee % 2;
        };
        d.AddLabel("FIN", {150, 25, 50, 5}, "FIN (Foreign Identification no.)", plain).onPrint =
            [this](report::Element& e) { e.font.strikeOut = !(employee % 2); };
        d.AddBar("SectionA", {0, 34, 200, 5}, "SECTION A :     Details of monthly wages and contributions", bold);
        static const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                              "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
        // Thirteen rows, the twelve months and a bold TOTAL at m = 12, each 6 down from the last:
        // y = 42 + 6 * 12 = 114 for the total.
        for (int m = 0; m < 13; ++m) {
            const double y = 42 + 6 * m;
            d.AddLabel(QString("Month%1").arg(m), {0, y, 15, 5}, m < 12 ? kMonths[m] : "TOTAL", m < 12 ? plain : bold);
            for (int c = 0; c < 6; ++c) {
                // Each cell is a sum of cents, shown as #,##0.00. For example, employee 2, m = 1,
                // c = 2 gives 14 + 100003 + 8222 = 108239 cents, shown as 1,082.39.
                d.AddText(QString("ppLabel%1").arg(5 + 12 * c + m), {18.0 + 30 * c, y, 28, 5},
                          [this, m, c] {
                              return report::FormatNumber(u"#,##0.00",
                                                          Currency::FromCents(employee * 7 + m * 100003 + c * 4111));
                          },
                          m < 12 ? plain : bold, Align::Right);
            }
            // Each rule sits 0.5 below its 5-high row.
            d.AddLine(QString("Rule%1").arg(m), {0, y + 5.5, 200, 0}, 0.1);
        }
        // Seven column rules at x = 16 + 30c, from 16 to 196, each 78 high from y = 41.
        for (int c = 0; c <= 6; ++c) d.AddLine(QString("Col%1").arg(c), {16.0 + 30 * c, 41, 0, 78}, 0.1);
        d.AddLabel("Approval", {0, 122, 150, 5}, "Has approval been given by CPF Board to make full contributions ?",
                   plain);
        // Employees with employee % 3 == 0 tick Yes, those with 1 tick No, and those with 2 tick
        // neither.
        d.AddCheckBox("Yes", {160, 122.5, 3.5, 3.5}, [this] { return employee % 3 == 0; });
        d.AddCheckBox("No", {180, 122.5, 3.5, 3.5}, [this] { return employee % 3 == 1; });
        d.AddBar("SectionC", {0, 132, 200, 5}, "SECTION C :  Details of Refund claimed on excess CPF contributions",
                 bold);
        for (int row = 0; row < 3; ++row)
            for (int c = 0; c < 9; ++c)
                d.AddText(QString("Refund%1_%2").arg(row).arg(c), {2.0 + 22 * c, 140.0 + 6 * row, 21, 5},
                          [] { return QString("0.00"); }, plain, Align::Right);
        // Forty small notes 2.8 apart. The last starts at 165 + 2.8 * 39 = 274.2 and ends at 277,
        // above the total's line at 278.
        for (int i = 0; i < 40; ++i)
            d.AddLabel(QString("Note%1").arg(i), {0, 165 + 2.8 * i, 200, 2.8},
                       "Please indicate the date refund was received. If the refund has not been received, please "
                       "indicate the date.",
                       small);
        d.AddLine("Total", {150, 278, 48, 0}).doubleLine = true;
    }
};

// A pipeline of one row: the report of one employee.
class OneRow : public report::Pipeline {
public:
    // First resets the flag, so each Build of the report sees exactly one row again. Next ends it
    // after that row.
    void First() override { done_ = false; }
    bool Eof() const override { return done_; }
    void Next() override { done_ = true; }

private:
    bool done_ = false;
};

}  // namespace

int main(int argc, char** argv)
{
    bench::ProgramHeap(argc, argv);
    // The platform is chosen when QApplication is made, so the offscreen default must be set
    // before it. A value the caller already gave is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // At least 1, so the later divisions by count never divide by zero. A non-numeric argument
    // gives atoi's 0, which becomes 1.
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    char tmpl[] = "/tmp/yearend-report-bench-XXXXXX";
    const std::filesystem::path dir = ::mkdtemp(tmpl);

    FormPage form;
    OneRow row;
    // The report keeps a pointer to row, so row must outlive every Build below.
    form.r.Data = &row;
    (void)report::PdfBytes(form.r.Build());  // fonts found and measured once, as in a run

    double layout = 0, pdf = 0;
    size_t bytes = 0;
    auto t0 = std::chrono::steady_clock::now();
    // Layout and PDF painting are timed apart. bytes is kept as the one-thread total that the
    // threaded run is checked against.
    for (int i = 0; i < count; ++i) {
        form.employee = i + 1;
        auto t = std::chrono::steady_clock::now();
        const report::Document doc = form.r.Build();
        layout += Seconds(t);
        t = std::chrono::steady_clock::now();
        bytes += static_cast<size_t>(report::PdfBytes(doc).size());
        pdf += Seconds(t);
    }
    const double inMemory = Seconds(t0);

    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        form.employee = i + 1;
        const QString file = QString::fromStdString(dir.string()) + QString("/E%1IR8S2013.pdf").arg(i);
        report::WritePdf(form.r.Build(), file);
        // Each file is removed as soon as it is written, so the folder holds at most one PDF at a
        // time.
        std::filesystem::remove(file.toStdString());
    }
    const double toFiles = Seconds(t0);
    std::filesystem::remove_all(dir);

    // Laid out here, painted to PDF by worker threads.
    constexpr int kThreads = 4;
    // Every page is laid out here on the main thread before any worker starts, so the workers only
    // paint.
    std::vector<report::Document> docs;
    docs.reserve(static_cast<size_t>(count));
    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        form.employee = i + 1;
        docs.push_back(form.r.Build());
    }
    std::vector<std::thread> workers;
    std::vector<size_t> sizes(kThreads);
    // Thread w takes documents w, w + 4, w + 8 and so on. With 10 documents, thread 1 gets 1, 5
    // and 9. Each thread adds only to its own slot of sizes, and docs is not changed while they
    // run.
    for (int w = 0; w < kThreads; ++w)
        workers.emplace_back([&, w] {
            for (size_t i = static_cast<size_t>(w); i < docs.size(); i += kThreads)
                sizes[static_cast<size_t>(w)] += static_cast<size_t>(report::PdfBytes(docs[i]).size());
        });
    for (std::thread& t : workers) t.join();
    // This figure includes the layout of every page as well as the painting.
    const double threaded = Seconds(t0);
    size_t threadedBytes = 0;
    for (size_t n : sizes) threadedBytes += n;

    // The item count comes from one more Build, made with the last employee number set by the loop
    // above.
    std::printf("one-page form PDFs: %d, %zu items a page, %.1f KB each\n", count,
                form.r.Build().pages.at(0).items.size(), bytes / 1024.0 / count);
    std::printf("  layout %.2f ms a page, PDF %.2f ms a page\n", 1000 * layout / count, 1000 * pdf / count);
    std::printf("  in memory: %.2f s, %.0f PDFs a second\n", inMemory, count / inMemory);
    std::printf("  as files:  %.2f s, %.0f PDFs a second\n", toFiles, count / toFiles);
    std::printf("  in memory, painted by %d threads: %.2f s, %.0f PDFs a second (%s bytes as one thread)\n",
                kThreads, threaded, count / threaded, threadedBytes == bytes ? "same" : "NOT the same");
    return 0;
}
