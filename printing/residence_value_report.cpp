/*
 * Lays out the Residence Value Report once, in the constructor, and fills it at each preview from
 * the signed-in user's IRASDIAGNOSTIC rows. The query feeds the detail band through pipeline_, one
 * band per row. Print rebinds the user id and reopens the query before each preview.
 * RunResidenceValueReport first rebuilds the IR8A work rows with the dialog's options, so the
 * trail it shows is that build's.
 */
#include "printing/residence_value_report.h"

#include "platform/report/preview.h"
#include "shell/signin_state.h"

namespace printing {

using report::Align;
using report::FontSpec;

// Members are built in declaration order, so pipeline_ wraps a query that is already constructed.
ResidenceValueReport::ResidenceValueReport(db::Connection& conn, const shell::TSignInState& state)
    : wwTableIRASDiagnostic(conn), state_(state), pipeline_(wwTableIRASDiagnostic)
{
    // Each user's lines only: two users building at once keep their own trails.
    wwTableIRASDiagnostic.SetSql("SELECT SEQID, CONTENT FROM IRASDIAGNOSTIC WHERE USERID = :USERID ORDER BY SEQID");

    report::Report& r = ppReport1;
    r.DocumentName = "Residence Value Report";
    // Letter paper in portrait, previewed on screen (DeviceType Screen), so Print shows a preview
    // window.
    r.Page.paper = report::PageSetup::PaperByName("8 1/2x11");
    r.Page.landscape = false;
    r.PrinterName = "Default";
    r.DeviceType = report::Device::Screen;
    r.Data = &pipeline_;
    // Every preview window of this report opens maximised with its text search turned on.
    r.OnPreviewFormCreate = [](report::PreviewWindow& w) {
        w.setWindowState(w.windowState() | Qt::WindowMaximized);
        w.SetTextSearch(true);
    };

    // Positions use the printable page's units; the two page variables take its right-most 60
    // across, starting at width - 60.
    const double width = r.Page.PrintableMm().width();
    const FontSpec plain{"Arial", 8};
    report::Band& h = r.PageHeader;
    h.height = 14;
    h.AddLabel("ppLabel1", {0, 0, 120, 6}, "Residence Value Report", FontSpec{"Arial", 10, true, false, true});
    h.AddVariable("ppSystemVariable1", {width - 60, 0, 60, 4.5}, report::SystemVariable::PageSetDesc, plain,
                  Align::Right);
    h.AddVariable("ppSystemVariable2", {width - 60, 4.5, 60, 4.5}, report::SystemVariable::PrintDateTime, plain,
                  Align::Right);

    report::Band& d = r.Detail;
    d.height = 3.2;
    // The text is read from the query's current row each time a detail prints, so it follows the
    // pipeline through the rows in SEQID order.
    report::Element& content = d.AddText(
        "ppDBMemo1", {0, 0, width, 3.2},
        [this] { return QString::fromStdString(wwTableIRASDiagnostic.FieldByName("CONTENT").AsString()); },
        FontSpec{"Courier New", 7});
    // A CONTENT line wider than the page wraps within the element instead of being cut at the
    // right edge.
    content.wordWrap = true;
}

void ResidenceValueReport::Print(QWidget* parent)
{
    // The query is closed before the parameter is rebound, so Open runs afresh for the current
    // user and sees lines written by the latest build.
    wwTableIRASDiagnostic.Close();
    wwTableIRASDiagnostic.ParamByName("USERID").SetAsString(state_.LoginUserId);
    wwTableIRASDiagnostic.Open();
    ppReport1.Print(parent);
}

computation::BuildOutcome RunResidenceValueReport(db::Connection& conn, shell::TSignInState& state,
                                                  const ResidenceRunOptions& options, ResidenceValueReport& report,
                                                  run::Reporter& reporter, QWidget* parent)
{
    // Only these six options reach the build; every other BuildOptions field keeps its default.
    computation::BuildOptions build;
    build.ExcludeIR21 = options.ExcludeIR21;
    build.AutoResidence = options.AutoResidence;
    build.NoFundRounding = options.NoFundRounding;
    build.ZeroSubmission = options.ZeroSubmission;
    build.RoundDownDollar = options.RoundDownDollar;
    build.DialogRange = options.DialogRange;
    computation::BuildOutcome outcome;
    {
        // The data module lives only inside this block, so it is destroyed before the report reads
        // the diagnostic table.
        computation::TDataModule3 dm(conn, state, reporter);
        outcome = dm.GenerateIR8A(build);
    }
    // Any result other than Completed returns the outcome without a preview.
    if (outcome.result != computation::BuildResult::Completed) return outcome;
    report.Print(parent);
    return outcome;
}

}  // namespace printing
