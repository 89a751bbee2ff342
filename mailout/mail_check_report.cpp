/*
 * Prints the employees a mail run reached. A single query of the user's employees, ordered by
 * EMP_NO, feeds the report through SentPipeline, which steps over every row whose EMP_NO is not in
 * the sent list. The constructor builds the query and the three bands once. Print gives the
 * pipeline the sent numbers, reopens the query so the rows are read afresh, prints to the report's
 * device and closes the query again.
 */
#include "mailout/mail_check_report.h"

#include <algorithm>

#include "mailout/stored_forms.h"
#include "platform/report/preview.h"
#include "platform/ui/qt_text.h"
#include "shell/signin_state.h"

namespace mailout {

using report::FontSpec;
using ui::Q;

// The rows of the dataset whose employee was mailed: one statement for the
// user's employees, the mailed ones picked as it is walked, so a run of
// thousands needs neither a statement per employee nor a list of thousands
// of parameters.
class MailCheckingReport::SentPipeline : public report::Pipeline {
public:
    explicit SentPipeline(db::Dataset& ds) : ds_(ds) {}
    // The list is sorted and duplicates are removed so Skip can test each row with a binary
    // search: m rows checked against n mailed numbers cost about m log n comparisons.
    void SetSent(std::vector<std::string> sent)
    {
        sent_ = std::move(sent);
        std::sort(sent_.begin(), sent_.end());
        sent_.erase(std::unique(sent_.begin(), sent_.end()), sent_.end());
    }
    void First() override
    {
        ds_.First();
        Skip();
    }
    bool Eof() const override { return ds_.Eof(); }
    void Next() override
    {
        ds_.Next();
        Skip();
    }

private:
    // Leaves the dataset on the next mailed row or at its end. First and Next both end here, so
    // the report never sees an unmailed row. EMP_NO is compared as text, exactly as the sent list
    // holds it.
    void Skip()
    {
        while (!ds_.Eof() && !std::binary_search(sent_.begin(), sent_.end(), ds_.FieldByName("EMP_NO").AsString()))
            ds_.Next();
    }
    db::Dataset& ds_;
    std::vector<std::string> sent_;
};

MailCheckingReport::MailCheckingReport(db::Connection& conn, const shell::TSignInState& state)
    : wwTable3(conn), state_(state), pipeline_(std::make_unique<SentPipeline>(wwTable3))
{
    SelectMailEmployees(wwTable3, state_, "EMPLOYEE.EMP_NO, EMPLOYEE.EMP_NAME, EMPLOYEE.EMAIL_AC_NO");
    wwTable3.SqlAdd("ORDER BY EMPLOYEE.EMP_NO");

    report::Report& r = ppReport2;
    r.DocumentName = kCaption;
    r.Page.paper = report::PageSetup::PaperByName("8 1/2x11");
    r.Page.landscape = false;
    r.Page.margins = {6.35, 6.35, 6.35, 6.35};
    r.PrinterName = "Default";
    r.DeviceType = report::Device::Screen;
    r.Data = pipeline_.get();
    r.OnPreviewFormCreate = [](report::PreviewWindow& w) {
        w.setWindowTitle(kCaption);
        w.setWindowState(w.windowState() | Qt::WindowMaximized);
        w.SetZoom(73);
    };

    // The columns sit 2 mm apart: the number runs from 0 to 35 mm, the name from 37 to 117 mm, and
    // the address takes whatever is left from 119 mm to the printable width.
    const double W = r.Page.PrintableMm().width();
    const FontSpec ten{"Arial", 10};
    // Columns: number, name, address.
    const double noX = 0, noW = 35, nameX = 37, nameW = 80, mailX = 119, mailW = W - 119;

    report::Band& h = r.PageHeader;
    // The 27 mm hold the company line (0–9), the title (10–16), the column captions (19–24) and
    // the rule at 25.
    h.height = 27;
    h.AddText("ppLabelCompany", {0, 0, W, 9}, [this] { return Q(state_.ActiveCompanyName); },
              FontSpec{"Arial", 18, true});
    // The year the forms were mailed for: the basis year of the session.
    h.AddText("ppLabelTitle", {0, 10, W, 6}, [this] {
        return Q("Mail IRAS Form " + state_.BasisYear + " successful send out employee listing");
    }, FontSpec{"Arial", 12});
    h.AddLabel("ppLabelEmpNo", {noX, 19, noW, 5}, "Employee No", ten);
    h.AddLabel("ppLabelEmpName", {nameX, 19, nameW, 5}, "Employee Name", ten);
    h.AddLabel("ppLabelEmail", {mailX, 19, mailW, 5}, "Email Address", ten);
    h.AddLine("ppLineHead", {0, 25, W, 0});

    report::Band& d = r.Detail;
    d.height = 5;
    d.AddText("emp_no", {noX, 0, noW, 5}, [this] { return Q(wwTable3.FieldByName("EMP_NO").AsString()); }, ten);
    d.AddText("emp_name", {nameX, 0, nameW, 5}, [this] { return Q(wwTable3.FieldByName("EMP_NAME").AsString()); }, ten);
    d.AddText("email_ac_no", {mailX, 0, mailW, 5}, [this] { return Q(wwTable3.FieldByName("EMAIL_AC_NO").AsString()); },
              ten);

    report::Band& f = r.PageFooter;
    f.height = 6;
    f.AddVariable("ppSystemVariablePage", {0, 1, W, 4.5}, report::SystemVariable::PageSetDesc, FontSpec{"Arial", 8},
                  report::Align::Right);
}

MailCheckingReport::~MailCheckingReport() = default;

void MailCheckingReport::Print(const std::vector<std::string>& sent, QWidget* parent)
{
    // An empty list prints nothing, not even an empty page.
    if (sent.empty()) return;
    pipeline_->SetSent(sent);
    // The sent list is set before this reopen, so the walk that printing starts already filters by
    // it, and each print reads the employees afresh.
    wwTable3.Close();
    wwTable3.Open();
    ppReport2.Print(parent);
    wwTable3.Close();
}

}  // namespace mailout
