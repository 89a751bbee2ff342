// Reading the report forms' pages in tests: each page's text cells by the
// element that printed them, what a person reads of a stored PDF, and the
// print dialog's registry of report forms kept for a test that enters its own.
#pragma once

#include <gtest/gtest.h>

#include <QString>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/report/page.h"
#include "platform/report/page_source.h"
#include "printing/report_forms.h"

namespace report_pages {

// What a person reads of a stored PDF, as pdftotext -layout lays it out
// (pages separated by "\f"); the PDF and its text are left in the folder
// under the name.
inline QString PdfText(const std::string& pdf, const std::string& folder, const std::string& name)
{
    const std::string file = folder + "/" + name + ".pdf", txt = folder + "/" + name + ".txt";
    std::ofstream(file, std::ios::binary) << pdf;
    EXPECT_EQ(std::system(("pdftotext -layout " + file + " " + txt).c_str()), 0) << file;
    std::ifstream in(txt);
    return QString::fromStdString(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

// Every page of a source as a document, the source left as it was (laid out to the end).
inline report::Document Whole(report::PageSource& pages)
{
    pages.LayOutAll();
    report::Document doc;
    doc.name = pages.Name();
    doc.setup = pages.Setup();
    for (size_t i = 0; i < pages.Count(); ++i) doc.pages.push_back(pages.At(i));
    return doc;
}

struct Cell {
    std::string text;
    bool struck = false;
};
using Cells = std::map<std::string, Cell>;

// Each page's text cells; a page without a text (a form's empty page) is left out.
inline std::vector<Cells> Pages(const report::Document& doc)
{
    std::vector<Cells> out;
    for (const report::Page& p : doc.pages) {
        Cells c;
        for (const report::PageItem& it : p.items)
            if (it.kind == report::PageItem::Kind::Text) c[it.name.toStdString()] = {it.text.toStdString(), it.font.strikeOut};
        if (!c.empty()) out.push_back(c);
    }
    return out;
}

// Each named cell is on the page with the text given.
inline void Expect(const Cells& page, const std::vector<std::pair<std::string, std::string>>& want)
{
    for (const auto& [name, text] : want) {
        auto it = page.find(name);
        ASSERT_NE(it, page.end()) << name;
        EXPECT_EQ(it->second.text, text) << name;
    }
}

inline bool Struck(const Cells& page, const std::string& name) { return page.at(name).struck; }

// The registry as the test found it, put back when the test ends.
class KeptReportForms {
public:
    KeptReportForms() : saved_(printing::RegisteredReportForms()) {}
    ~KeptReportForms() { printing::RegisteredReportForms() = saved_; }
    KeptReportForms(const KeptReportForms&) = delete;
    KeptReportForms& operator=(const KeptReportForms&) = delete;

private:
    printing::ReportForms saved_;
};

}  // namespace report_pages
