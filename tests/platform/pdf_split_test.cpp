// Cutting a PDF into parts: what is refused. That the parts a run stores
// show their forms as painted alone is tested with the run
// (tests/printing/pdf_store_test.cpp).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pdf/pdf_split.h"
#include "platform/report/report.h"
#include "ui_test_app.h"

namespace {

TEST(PdfSplit, PartsMustAddUpToThePagesOfAReadablePdf)
{
    testing_ui::App();
    report::Document doc;
    for (const char* t : {"one", "two", "three"}) {
        report::Page page;
        report::PageItem item;
        item.rect = QRectF(20, 20, 100, 10);
        item.text = t;
        page.items.push_back(item);
        doc.pages.push_back(page);
    }
    const QByteArray painted = report::PdfBytes(doc);
    const std::string pdf(painted.constData(), static_cast<size_t>(painted.size()));

    const std::vector<std::string> parts = pdf::SplitPdf(pdf, {2, 1});
    ASSERT_EQ(parts.size(), 2u);
    for (const std::string& part : parts) EXPECT_EQ(part.rfind("%PDF-", 0), 0u);

    struct Case {
        const char* name;
        std::string input;
        std::vector<int> counts;
    } refused[] = {
        {"too few pages asked for", pdf, {1, 1}},
        {"too many pages asked for", pdf, {2, 2}},
        {"an empty part", pdf, {3, 0}},
        {"not a PDF", "%PDF-1.4 nothing else", {1}},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(pdf::SplitPdf(c.input, c.counts), pdf::PdfSplitError);
    }
}

}  // namespace
