// A user from whom some employees' wages are hidden sees none of those
// employees anywhere: every output the program makes for him is searched for
// a hidden employee's number and NRIC. The same outputs made for a user who
// sees every wage name them, so the search is known to find them.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/menu_commands.h"
#include "computation/form_ir8s.h"
#include "computation/form_vol.h"
#include "computation/pay_history_run.h"
#include "mailout/form1.h"
#include "platform/db/query.h"
#include "printing/ir8a_export.h"
#include "printing/payhistory/qr_form_emp_ytd1.h"
#include "printing/print_run.h"
#include "printing/report_forms.h"
#include "printing/report_output.h"
#include "shell/form_emp_rec.h"
#include "shell/form_share.h"
#include "tests/support/demo_files_run.h"
#include "tests/support/report_pages.h"
#include "tests/support/xlsx_reader.h"

namespace {

namespace fs = std::filesystem;

class Collected : public printing::ReportOutput {
public:
    std::string text;
    void Preview(report::PageSource pages, const printing::PreviewSettings&) override { Add(pages.TakeDocument()); }
    bool Print(report::PageSource& pages, const std::string&) override
    {
        Add(report_pages::Whole(pages));
        return true;
    }
    void Add(const report::Document& doc)
    {
        for (const report::Page& p : doc.pages)
            for (const report::PageItem& it : p.items)
                if (it.kind == report::PageItem::Kind::Text) text += it.text.toStdString() + "\n";
    }
};

std::string ReadFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every text a window shows in its lists, grids, boxes and labels, once it is up.
std::string WindowText(QWidget& w)
{
    w.show();
    QCoreApplication::processEvents();
    std::string out;
    for (QComboBox* c : w.findChildren<QComboBox*>()) {
        out += c->currentText().toStdString() + "\n";
        for (int i = 0; i < c->count(); ++i) out += c->itemText(i).toStdString() + "\n";
    }
    for (QLineEdit* e : w.findChildren<QLineEdit*>()) out += e->text().toStdString() + "\n";
    for (QLabel* l : w.findChildren<QLabel*>()) out += l->text().toStdString() + "\n";
    for (QAbstractItemModel* m : w.findChildren<QAbstractItemModel*>()) {
        while (m->canFetchMore({})) m->fetchMore({});
        for (int r = 0; r < m->rowCount(); ++r)
            for (int c = 0; c < m->columnCount(); ++c) out += m->index(r, c).data().toString().toStdString() + "\n";
    }
    w.hide();
    return out;
}

// Each output of the program for the demo's user PAYROLL1 in the wage mode
// given, by name, as the text it shows or writes.
std::map<std::string, std::string> Outputs(const std::string& hideWageMode)
{
    std::map<std::string, std::string> out;
    testing_demo::DemoFilesRun demo;
    demo.state.HideWageMode = hideWageMode;
    EXPECT_EQ(demo.WriteFiles(), run::Result::Completed);
    for (const auto& e : fs::directory_iterator(fs::path(demo.files.ir8aFile).parent_path()))
        out["submission files"] += ReadFile(e.path());

    for (const int kind : {printing::kind::IR8A, printing::kind::IR8S, printing::kind::Appendix8A,
                           printing::kind::Ir8aChecking, printing::kind::GrandTotal, printing::kind::Ir8aLandscape}) {
        if (!printing::KindAvailable(kind)) continue;
        printing::PrintChoices choices;
        choices.reportKind = kind;
        choices.range = {"E0000", "E9999"};
        Collected pages;
        printing::RunPrintStep(demo.conn, demo.state, choices, pages, demo.reporter);
        // The company's grand total names no employee: its sums are checked by
        // its own tests, over the same work rows as the rest.
        if (kind != printing::kind::GrandTotal) out["report " + std::to_string(kind)] = pages.text;
    }
    // The per-employee forms the PDF runs store, over the last build's work rows.
    printing::ReportForms& forms = printing::RegisteredReportForms();
    for (const auto& [make, what] : {std::pair{forms.Ir8aPdfs, "IR8A PDFs"}, std::pair{forms.Ir8sPdfs, "IR8S PDFs"},
                                     std::pair{forms.Appendix8APdfs, "Appendix 8A PDFs"},
                                     std::pair{forms.Appendix8BPdfs, "Appendix 8B PDFs"}}) {
        if (!make) continue;
        printing::PrintChoices choices;
        choices.range = {"E0000", "E9999"};
        printing::FormContext ctx{demo.conn, demo.state, choices, demo.reporter};
        std::string& text = out[what];
        std::unique_ptr<printing::PdfForm> form = make(ctx);
        for (const std::string& emp : form->Employees())
            if (std::optional<printing::RenderedForm> f = form->Render(emp)) {
                Collected pages;
                pages.Add(f->doc);
                text += f->empNo + "\n" + pages.text;
            }
    }
    {
        printing::Ir8aExportOptions options;
        options.fileName = demo.dir.folder() + "/IRAS.xlsx";
        const printing::Ir8aExportOutcome export_ =
            printing::ExportIr8aData(demo.conn, demo.state, options, nullptr, demo.reporter);
        std::string& text = out["export"];
        for (const xlsx_test::Sheet& s : xlsx_test::ReadXlsx(export_.fileName).sheets)
            for (const auto& row : s.rows)
                for (const xlsx_test::Cell& c : row) text += c.value + "\n";
    }
    {
        computation::TDM_Report run(demo.conn, demo.state, demo.reporter);
        run.PreparePayHistory({"201301", "201312", "E0000", "E9999"});
        printing::PayHistoryReportChoices choices;
        choices.fromPeriod = "201301";
        choices.toPeriod = "201312";
        choices.firstEmp = "E0000";
        choices.lastEmp = "E9999";
        printing::TQRFormEmpYTD1 report(demo.conn, demo.state, choices);
        Collected pages;
        report.PrintPayHistory(pages, demo.reporter);
        out["pay history"] = pages.text;
        std::string& pdfs = out["pay history PDFs"];
        for (const std::string& emp : report.PdfEmployees())
            if (report.PrepareEmployeeReportQuery(emp)) pdfs += emp + "\n";
    }
    // The entry forms and the mail-out list, as they open.
    {
        TFormShare f(demo.conn, demo.state);
        out["Shares Option"] = WindowText(f);
    }
    {
        TFormEmpRec f(demo.conn, demo.state);
        out["Benefits In Kind"] = WindowText(f);
    }
    {
        TFormIR8SS f(demo.conn, demo.state);
        out["Modify IR8S"] = WindowText(f);
    }
    {
        TFormVol f(demo.conn, demo.state);
        out["Voluntary CPF"] = WindowText(f);
    }
    {
        // Every employee has stored forms of the year, as after the PDF runs.
        demo.conn.Execute("INSERT INTO E_IRAS (EMPNO, YEAR, TYPE, USERID, REPORT) "
                          "SELECT EMP_NO, '2013', '1', 'PAYROLL1', 'x' FROM EMPLOYEE WHERE EMAIL_AC_NO IS NOT NULL");
        TForm1 f(demo.conn, demo.state);
        out["mail-out list"] = WindowText(f);
    }
    return out;
}

}  // namespace

TEST(HiddenWages, NoOutputForAUserWhoseWagesAreHiddenNamesAHiddenEmployee)
{
    report_pages::KeptReportForms kept;
    app::RegisterMenuCommands();
    // The demo's hidden employees, by number and NRIC.
    std::vector<std::string> hidden;
    {
        testing_demo::DemoFilesRun demo;
        db::Query q(demo.conn);
        q.SetSql("SELECT EMP_NO, NEW_IC FROM EMPLOYEE WHERE HIDE_WAGE = 'T'");
        for (q.Open(); !q.Eof(); q.Next())
            for (int i = 0; i < 2; ++i)
                if (!q.Fields(i).AsString().empty()) hidden.push_back(q.Fields(i).AsString());
    }
    ASSERT_FALSE(hidden.empty());
    const auto names = [&](const std::string& text) {
        for (const std::string& id : hidden)
            if (text.find(id) != std::string::npos) return id;
        return std::string();
    };

    const auto seen = Outputs("N");
    const auto shown = Outputs("T");
    for (const auto& [what, text] : shown) EXPECT_EQ(names(text), "") << what << ": shown to a user from whom the wages are hidden";
    for (const auto& [what, text] : seen)
        EXPECT_FALSE(names(text).empty()) << what << ": a user who sees every wage finds no hidden employee here";
}
