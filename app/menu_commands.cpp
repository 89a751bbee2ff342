/*
 * Fills the shell's registry of main-menu commands with lambdas, so the shell reaches these
 * subsystems only through the registry. RegisterMenuCommands first registers the printing forms,
 * then gives each command a lambda that takes the session and the menu widget. Most of these build
 * a form on the session's company connection and sign-in state, show it modally and destroy it
 * when the lambda returns. The rest hand the session to a printing, report or submission function.
 * BuildOneEmployee instead takes a bare connection and state, and returns figures to its caller.
 */
#include "app/menu_commands.h"

#include "computation/form_bonus.h"
#include "computation/form_ir8s.h"
#include "computation/form_levy_setup.h"
#include "computation/form_mosq.h"
#include "computation/form_prd_init.h"
#include "computation/form_variance.h"
#include "computation/form_vol.h"
#include "computation/form_vol_rpt.h"
#include "computation/data_module3.h"
#include "computation/user_work_rows.h"
#include "mailout/form1.h"
#include "platform/db/query.h"
#include "platform/ui/modal.h"
#include "platform/ui/run_reporter.h"
#include "printing/form_appendix.h"
#include "printing/form_appendix8b.h"
#include "printing/form_ir8a.h"
#include "printing/form_ir8achk.h"
#include "printing/form_irblk.h"
#include "printing/ir8a_dos.h"
#include "printing/form_ir8s.h"
#include "printing/form_rpt.h"
#include "printing/payhistory/qr_prn_form.h"
#include "printing/qr_form_menu.h"
#include "printing/report_forms.h"
#include "shell/ir8a_adjustment.h"
#include "shell/menu_commands.h"
#include "shell/session.h"
#include "shell/sql_helpers.h"
#include "submission/form_generate.h"
#include "submission/form_ir_menu.h"

namespace app {

namespace {

// The company of the basis year's PAYPARA1 row: the listing's heading.
std::string CompanyOfTheYear(shell::Session& s)
{
    // The heading is read again at each ExcessCpf run, so a changed PAYPARA1 row shows at the next
    // run. ApplyTablePassword is called on the query before its parameter is set and it opens.
    db::Query q(s.Company);
    q.SetSql("SELECT COMPANY FROM PAYPARA1 WHERE YEAR = :YEAR");
    shell::ApplyTablePassword(q);
    q.ParamByName("YEAR").SetAsString(s.State.BasisYear);
    q.Open();
    // Eof straight after Open means the basis year has no PAYPARA1 row; the heading is then an
    // empty string, not an error. With several rows, only the first row's COMPANY is used.
    return q.Eof() ? std::string() : q.Fields(0).AsString();
}

}  // namespace

void RegisterMenuCommands()
{
    shell::MenuCommands& c = shell::RegisteredMenuCommands();
    printing::RegisterIr8aForms();
    printing::RegisterPresealedForms();
    printing::RegisterIr8aDos();
    printing::RegisterIr8aCheckingReport();
    printing::RegisterAppendix8AForms();
    printing::RegisterIr8sForms();
    printing::RegisterAppendix8BForms();
    c.RecalculateCpf = [](shell::Session& s, QWidget* menu) {
        TFormPrdInit form(s.Company, s.State, menu);
        // The start period is the basis year followed by "01": basis year "2013" gives "201301".
        form.SetStartPeriod(s.State.BasisYear + "01");
        form.SetStartCycle("E");
        ui::ShowModal(form);
    };
    c.MosqSetup = [](shell::Session& s, QWidget* menu) {
        TFormMOSQ form(s.Company, s.State, menu);
        ui::ShowModal(form);
    };
    c.ExcessCpf = [](shell::Session& s, QWidget* menu) {
        ui::QtReporter reporter(menu);
        computation::RunExcessCpfReport(s.Company, s.State, {CompanyOfTheYear(s)}, reporter, menu);
    };
    c.IncomeTaxFormat = [](shell::Session& s, QWidget*) { ShowIncomeTaxFormat(s.Company, s.State); };
    c.CrimsonLogicFormat = [](shell::Session& s, QWidget* menu) { ShowCrimsonLogicFormat(s.Company, s.State, menu); };
    c.ModifyIR8S = [](shell::Session& s, QWidget* menu) {
        TFormIR8SS form(s.Company, s.State, menu);
        ui::ShowModal(form);
    };
    c.VoluntarySetup = [](shell::Session& s, QWidget* menu) {
        TFormVol form(s.Company, s.State, menu);
        ui::ShowModal(form);
    };
    c.FundClassSetup = [](shell::Session& s, QWidget* menu) {
        TFormLEvySetup form(s.Company, s.State, menu);
        ui::ShowModal(form);
    };
    c.VoluntaryReport = [](shell::Session& s, QWidget* menu) {
        TFormVolRpt form(s.Company, s.State, menu);
        form.REPORT = QString::fromStdString(s.State.ActiveCompanyName);
        // The label joins the fixed prefix and the active query code: code "Q1" gives "Query :
        // Q1".
        form.ppLabelQuery = "Query : " + QString::fromStdString(s.State.ActiveQueryCode);
        ui::ShowModal(form);
    };
    c.PrintDialog = [](shell::Session& s, QWidget* menu, int reportKind) {
        printing::ShowPrintDialog(s, reportKind, menu);
    };
    // Depends on the report kind alone; no session is passed, so the answer is the same for every
    // sign-in.
    c.PrintKindAvailable = [](int reportKind) { return printing::KindAvailable(reportKind); };
    c.BuildOneEmployee = [](db::Connection& conn, shell::TSignInState& state, const std::string& empNo,
                            QWidget* parent) -> std::optional<shell::WorkFigures> {
        ui::QtReporter reporter(parent);
        // The build's work rows are read here and go, on every way out of
        // this scope, with their owner (after the build has closed its datasets).
        computation::UserWorkRows workRows(conn, state, [&reporter](const std::string& m) { reporter.Error(m); });
        // The build covers one employee, the range running from empNo to empNo, with merging and
        // adjusting off.
        computation::BuildOptions options;
        options.MergeAndAdjust = false;
        options.DialogRange = computation::EmployeeRange{empNo, empNo};
        // Declared after workRows, so C++ destroys it first, which is the order the comment above
        // needs.
        computation::TDataModule3 build(conn, state, reporter);
        // CreationFailed is tested first, so GenerateIR8A never runs on a build that failed to
        // create. Any result other than Completed also gives nullopt, so figures are read only
        // after a completed build.
        if (build.CreationFailed() || build.GenerateIR8A(options).result != run::Result::Completed) return std::nullopt;
        return shell::ReadWorkFigures(conn, state, empNo);
    };
    c.Appendix8BReport = [](shell::Session& s, QWidget* menu) {
        printing::TFormRPT form(s.Company, s.State, menu);
        ui::ShowModal(form);
    };
    c.PayHistory = [](shell::Session& s, QWidget*) {
        printing::ShowPayHistoryDialog(s, nullptr);  // no owner, as the menu makes it
    };
    c.EPayHistory = [](shell::Session& s, QWidget* menu) { printing::ShowEPayHistoryDialog(s, menu); };
    c.MailEIras = [](shell::Session& s, QWidget*) {
        TForm1 form(s.Company, s.State, nullptr);  // no owner, as the menu makes it
        ui::ShowModal(form);
    };
    c.BonusRecord = [](shell::Session& s, QWidget* menu) {
        TFormBonus1 form(s.Company, s.State, menu);
        ui::ShowModal(form);
    };
}

}  // namespace app
