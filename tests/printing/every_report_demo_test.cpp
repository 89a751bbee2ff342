// Every report of the print dialog on the demo company, as a person reads the
// pages: no text runs off the page, past its own box or into another text.
// The printed reports go through the dialog's run step; the per-employee forms
// are rendered for each employee as their PDF runs would store them.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>

#include <string>
#include <vector>

#include "app/menu_commands.h"
#include "computation/data_module3.h"
#include "platform/report/paint.h"
#include "printing/print_run.h"
#include "printing/report_forms.h"
#include "printing/report_output.h"
#include "tests/support/demo_files_run.h"
#include "tests/support/report_fit.h"
#include "tests/support/report_pages.h"

namespace {

class Collected : public printing::ReportOutput {
public:
    std::vector<report::Document> docs;
    void Preview(report::PageSource pages, const printing::PreviewSettings&) override
    {
        docs.push_back(pages.TakeDocument());
    }
    bool Print(report::PageSource& pages, const std::string&) override
    {
        docs.push_back(report_pages::Whole(pages));
        return true;
    }
};

// With YEAREND_REPORT_PNG_DIR set, each report's first page is also written
// there as a PNG to be looked at.
void ExpectFits(const report::Document& doc, const std::string& what)
{
    EXPECT_FALSE(doc.pages.empty()) << what;
    if (const QString dir = qEnvironmentVariable("YEAREND_REPORT_PNG_DIR"); !dir.isEmpty() && !doc.pages.empty()) {
        QString file = QString::fromStdString(what);
        file.replace(QRegularExpression("[^A-Za-z0-9.-]+"), "_");
        report::RenderPageToPng(doc, 0, dir + "/" + file + ".png", 110);
    }
    for (const std::string& f : report_fit::Faults(doc)) ADD_FAILURE() << what << ", " << f;
}

TEST(EveryReportDemo, NoTextOfAnyPrintedReportOrFormIsCutOrRunsIntoAnother)
{
    report_pages::KeptReportForms kept;
    app::RegisterMenuCommands();
    testing_demo::DemoFilesRun demo;
    ASSERT_EQ(demo.WriteFiles(), run::Result::Completed);

    struct Printed {
        int kind;
        const char* what;
        bool presealed = false;
    };
    const Printed printed[] = {
        {printing::kind::IR8A, "Form IR8A"},
        {printing::kind::IR8S, "Form IR8S"},
        {printing::kind::Appendix8A, "Appendix 8A"},
        {printing::kind::Ir8aChecking, "IR8A Checking Report"},
        {printing::kind::GrandTotal, "Grand Total IR8A Checking Report"},
        {printing::kind::Medisave, "Employee Medisave Report"},
        {printing::kind::FormE, "FORM E"},
        {printing::kind::Ir8aLandscape, "IR8A Checking Report Landscape format"},
    };
    for (const Printed& p : printed) {
        SCOPED_TRACE(p.what);
        if (!printing::KindAvailable(p.kind)) continue;
        printing::PrintChoices choices;
        choices.reportKind = p.kind;
        choices.presealed.checked = p.presealed;
        choices.range = {"E0000", "E9999"};  // every demo employee
        Collected out;
        const printing::PrintRunOutcome run = printing::RunPrintStep(demo.conn, demo.state, choices, out, demo.reporter);
        ASSERT_EQ(run.result, run::Result::Completed) << p.what;
        ASSERT_FALSE(out.docs.empty()) << p.what;
        for (const report::Document& doc : out.docs) ExpectFits(doc, p.what);
    }

    // The per-employee forms, over the work rows of a build as their runs make it.
    printing::ReportForms& forms = printing::RegisteredReportForms();
    const std::pair<printing::ReportForms::Pdfs, const char*> pdfs[] = {
        {forms.Ir8aPdfs, "E - IR8A Report"},
        {forms.Ir8sPdfs, "E - IR8S Report"},
        {forms.Appendix8APdfs, "E - Appendix 8A"},
        {forms.Appendix8BPdfs, "E - Appendix 8B"},
    };
    for (const auto& [make, what] : pdfs) {
        SCOPED_TRACE(what);
        if (!make) continue;
        printing::PrintChoices choices;
        choices.range = {"E0000", "E9999"};
        printing::FormContext ctx{demo.conn, demo.state, choices, demo.reporter};
        std::unique_ptr<printing::PdfForm> form = make(ctx);
        ASSERT_TRUE(form) << what;
        int rendered = 0;
        for (const std::string& emp : form->Employees()) {
            std::optional<printing::RenderedForm> f = form->Render(emp);
            if (!f) continue;
            ++rendered;
            ExpectFits(f->doc, std::string(what) + " of " + emp);
        }
        EXPECT_GT(rendered, 0) << what;
    }
}

}  // namespace
