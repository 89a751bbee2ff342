// The pages the preview window shows and prints: a document laid out
// already, or a report laid out as its pages are asked for, so that the
// first page of a whole company's forms shows at once while the rest follow.
//
// Pages are kept in a compact form: the items of a report repeat from page to
// page (the same box, caption or rule at the same place), so each distinct
// item less its text is kept once, each text that recurs at its place once,
// and a page holds two numbers an item and the texts of its own. A page is
// made whole again (report::Page) when it is shown, searched or printed.
#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/report/page.h"
#include "platform/report/report.h"

class QPrinter;
class QWidget;

namespace report {

// A report whose layout failed behind its preview, after its first pages
// were shown; the preview window has told the user why.
class LayoutFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class PageSource {
public:
    PageSource();
    // A document laid out already (implicit: a laid-out report is handed on as it is).
    PageSource(Document doc);  // NOLINT(google-explicit-constructor)
    // The report laid out as its pages are asked for. `keep` holds what the
    // report reads while it is laid out (the form that owns it and its data);
    // it is let go once the last page is laid out or the source is destroyed.
    static PageSource LaidOutOnDemand(Report& report, std::shared_ptr<void> keep);

    PageSource(PageSource&&) noexcept;
    PageSource& operator=(PageSource&&) noexcept;
    ~PageSource();

    const QString& Name() const;
    const PageSetup& Setup() const;

    // The pages that can be shown now: laid out, and their page numbers
    // final ("Page n of m" waits for the last page).
    size_t Count() const;
    // Every page laid out (or the layout failed: see Failure).
    bool Complete() const;
    // Why the layout stopped short; empty when it did not.
    const std::string& Failure() const;

    // Lays out rows for about the given time; false once every page is laid out.
    // A failure of the layout ends it: it is kept in Failure() and thrown.
    bool LayOutFor(std::chrono::milliseconds budget);
    // Lays out until page `index` can be shown or the report ends; false when
    // the report has no such page. Throws as LayOutFor.
    bool Reach(size_t index);
    // Every page; throws as LayOutFor.
    void LayOutAll();

    // Page `index` (below Count()), whole.
    Page At(size_t index) const;
    // Every page as a document (laid out to the end first), the source left empty.
    Document TakeDocument();

private:
    class Store;
    struct Pending;
    bool Step();  // the next row; false once the layout has ended
    void End();

    std::unique_ptr<Store> store_;
    std::unique_ptr<Pending> pending_;
    std::string failure_;
};

// Printing the pages of a source: laid out to the end first, then as
// PrintOnPrinter does for a document.
bool PrintOnPrinter(PageSource& pages, const QString& printerName, bool showDialog, QWidget* parent);
void PrintDocument(PageSource& pages, QPrinter& printer);

}  // namespace report
