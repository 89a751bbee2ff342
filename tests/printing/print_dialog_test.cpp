// The year-end print dialog: what each report kind offers, the range and its
// check, the options each run copies, one run at a time, the company grand
// total and a per-employee PDF run through it, and what closing it removes.
// Scripted, and through the real event loop as a user works it.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "computation/user_work_rows.h"
#include "platform/db/query.h"
#include "platform/ui/modal.h"
#include "printing/form_ir8s.h"
#include "printing/qr_form_menu.h"
#include "printing/report_forms.h"
#include "shell/session.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/ir8a_fixture.h"
#include "tests/support/real_user.h"
#include "tests/support/signin_fixture.h"
#include "tests/support/report_pages.h"

namespace {

using ir8a_test::AddRow;
using ir8a_test::Txt;
using printing::Output;
using printing::RunStep;

// Pages sent to the output, in order, with what the dialog looked like then.
class RecordingOutput : public printing::ReportOutput {
public:
    struct Sent {
        std::string how;  // "preview" or "print"
        report::Document doc;
        std::string printer, caption;
    };
    std::vector<Sent> sent;
    std::function<void()> during;  // runs while the pages are "on screen"

    void Preview(report::PageSource pages, const printing::PreviewSettings& settings) override
    {
        sent.push_back({"preview", pages.TakeDocument(), settings.printerName, settings.caption});
        if (during) during();
    }
    bool Print(report::PageSource& pages, const std::string& printer) override
    {
        sent.push_back({"print", report_pages::Whole(pages), printer, {}});
        return true;
    }
    std::vector<std::string> Hows() const
    {
        std::vector<std::string> out;
        for (const Sent& s : sent) out.push_back(s.how);
        return out;
    }
};

// A per-employee form over the user's work rows, one page naming the employee.
class WorkRowForm : public printing::PdfForm {
public:
    WorkRowForm(db::Connection& c, const shell::TSignInState& s, int delayMs = 0) : c_(c), s_(s), delayMs_(delayMs) {}
    std::string Tag() const override { return "IR8S"; }
    printing::EIrasFormType Type() const override { return printing::EIrasFormType::IR8S; }
    std::vector<std::string> Employees() override
    {
        db::Query q(c_);
        q.SetSql("SELECT EMPCODE FROM IR8AR WHERE USERID = :U AND TYPE = 'C' ORDER BY EMPCODE");
        q.ParamByName("U").SetAsString(s_.LoginUserId);
        std::vector<std::string> out;
        for (q.Open(); !q.Eof(); q.Next()) out.push_back(q.Fields(0).AsString());
        return out;
    }
    std::optional<printing::RenderedForm> Render(const std::string& emp) override
    {
        if (delayMs_) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs_));
        report::Document doc;
        report::Page page;
        report::PageItem t;
        t.rect = QRectF(20, 20, 120, 10);
        t.text = QString::fromStdString("IR8S " + emp);
        page.items.push_back(t);
        doc.pages.push_back(page);
        return printing::RenderedForm{emp, doc};
    }

private:
    db::Connection& c_;
    const shell::TSignInState& s_;
    int delayMs_;
};

class PrintDialog : public ir8a_test::Ir8aFixture {
protected:
    void SetUp() override
    {
        Ir8aFixture::SetUp();
        testing_ui::App();
        state.ActiveCompanyName = "Fixture Pte Ltd";
    }
    // The dialog of a kind as the menu sets it up, shown (its show step ran).
    std::unique_ptr<TQrFormMenu> Open(int kind)
    {
        auto d = std::make_unique<TQrFormMenu>(conn, state);
        printing::SetUpForKind(*d, kind);
        d->SetOutput(&output);
        d->PdfOptions.tempRoot = dir.folder();
        d->show();
        return d;
    }
    void SetRange(TQrFormMenu& d, const char* first, const char* last)
    {
        d.wwDBLookupComboEmp1->setEditText(first);
        d.wwDBLookupComboEmp2->setEditText(last);
    }
    int64_t Count(const std::string& sql) { return Scalar(sql).asInteger(); }
    // The own visible flag of a control (a hidden group keeps its children's).
    static bool Offered(QWidget* w) { return !w->isHidden(); }

    report_pages::KeptReportForms kept;
    RecordingOutput output;
};

TEST_F(PrintDialog, EachKindOffersItsCaptionAndControls)
{
    struct Case {
        int kind;
        const char* caption;
        std::vector<const char*> shown, hidden;
    } cases[] = {
        {1, "IR8A Form Print Dialog",
         {"CheckBox1", "CheckBoxPostal", "CheckBoxIR8E", "btn1", "CheckBoxEmp", "wwDBComboBoxCPF", "Button1",
          "Preview", "GroupBox2", "GroupBox3"},
         {"btnPDF", "CheckBoxDos", "chkStatement"}},
        {2, "IR8S Form Print Dialog", {"CheckBox1", "Preview", "Button1"},
         {"chkIR8A", "CheckBoxSuppOnly", "GroupBox3", "CheckBoxEmp", "chkYRS", "CheckBoxPostal", "btn1"}},
        // The creator offers the postal code; the show step hides the whole group again.
        {3, "Appendix 8A Form Print Dialog", {"GroupBox3"}, {"GroupBox2", "CheckBoxPostal", "CheckBox1"}},
        {4, "IR8A Checking Report Print Dialog", {"CheckBoxPostal", "chkIR8A"}, {"GroupBox2", "CheckBox1"}},
        {5, "Grand Total IR8A Checking Report Print Dialog", {"GroupBox3", "Button1", "Preview"},
         {"wwDBComboBox1", "GroupBox2", "CheckBox1", "btnPDF"}},
        {100, "IR8A Checking Report Print Dialog", {"Button1"}, {"CheckBox1", "CheckBoxIR8E", "GroupBox2"}},
        {555, "IR8A Form Print Dialog", {"CheckBox1", "CheckBoxIR8E", "btnPDF", "wwDBComboBoxCPF"},
         {"Preview", "Button1", "btn1"}},
        {101, "IR8S Form Print Dialog", {"btnPDF"}, {"Preview", "Button1", "chkIR8A"}},
        {103, "Appendix 8B Form Print Dialog", {"btnPDF", "CheckBoxPostal"}, {"Preview", "Button1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        auto d = Open(c.kind);
        EXPECT_EQ(d->windowTitle(), c.caption);
        for (const char* n : c.shown) EXPECT_TRUE(Offered(d->findChild<QWidget*>(n))) << n;
        for (const char* n : c.hidden) EXPECT_FALSE(Offered(d->findChild<QWidget*>(n))) << n;
        EXPECT_EQ(d->PageControl1->currentWidget(), d->TabMain);
    }
    // Kind 50 keeps the IR8E heading checked though the user cannot reach it.
    auto medisave = Open(50);
    EXPECT_TRUE(medisave->Choices().ir8eHeading.checked);
    EXPECT_FALSE(medisave->Choices().ir8eHeading.visible);
}

TEST_F(PrintDialog, TheOptionBoxesFollowEachOther)
{
    auto d = Open(1);
    d->CheckBox1->click();  // presealed: the statement box comes
    EXPECT_TRUE(Offered(d->chkStatement));
    d->CheckBox1->click();
    EXPECT_FALSE(Offered(d->chkStatement));
    d->chk1->click();
    EXPECT_TRUE(Offered(d->edtIRAS) && Offered(d->LabelIRAS) && Offered(d->SpeedButton2));
    EXPECT_TRUE(d->edtIRAS->text().endsWith("/TEMP/IRAS.xlsx"));
    QTest::keyClick(d.get(), Qt::Key_F10);
    EXPECT_TRUE(Offered(d->chkCustomEA) && Offered(d->chkDept));

    auto checking = Open(4);
    checking->CheckBox1->click();
    EXPECT_FALSE(Offered(checking->chkStatement));  // only the IR8A form has the statement
    // The checking report exports nothing: its box cannot be ticked and says where the export is.
    EXPECT_FALSE(checking->chk1->isEnabled());
    EXPECT_FALSE(checking->chk1->isChecked());
    QTest::mouseClick(checking->chk1, Qt::LeftButton);
    EXPECT_FALSE(checking->chk1->isChecked());
    EXPECT_FALSE(checking->Choices().exportToExcel);
    EXPECT_EQ(checking->chk1->toolTip(), "The IRAS data is exported to Excel from the IR8A Form Print Dialog and the IR8A "
                                         "listings, not from this report.");
    EXPECT_TRUE(d->chk1->isEnabled()) << "the IR8A form exports";
}

TEST_F(PrintDialog, TheRangeIsTheUsersListAndIsChecked)
{
    auto d = Open(5);
    // The user's employees of the basis year, first and last.
    EXPECT_EQ(d->wwDBLookupComboEmp1->currentText(), "E001");
    EXPECT_EQ(d->wwDBLookupComboEmp2->currentText(), "E012");  // E013 is not his
    EXPECT_GT(d->wwDBLookupComboEmp1->count(), 5);

    struct Case {
        const char *first, *last;
        bool valid;
    } cases[] = {{"E9", "E10", false}, {"E10", "E9", true}, {"E003", "E003", true}, {"E001", "", false},
                 {"", "", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " to " + c.last);
        EXPECT_EQ(printing::RangeIsValid({c.first, c.last}), c.valid);
    }
    SetRange(*d, "E9", "E10");
    d->Button1Click(Output::Preview);
    EXPECT_EQ(boxes.texts().back(), "Invalid Employee No# range !");
    EXPECT_TRUE(output.sent.empty());
    EXPECT_FALSE(d->LastRun());
    EXPECT_TRUE(d->Button1->isEnabled());  // the buttons were not touched
}

TEST_F(PrintDialog, MarkedRowsReachTheRunInMarkingOrder)
{
    Exec("INSERT INTO CODE (CATEGORY, CODE, \"DESC\") VALUES ('DEP', 'FIN', 'Finance'), ('DEP', 'OPS', 'Operations'), "
         "('CST', 'C1', 'Centre one'), ('OCU', 'X', 'not a department')");
    auto d = Open(5);
    auto mark = [](ui::DataGrid* grid, std::initializer_list<const char*> codes) {
        auto& model = grid->gridModel();
        model.FetchAll();
        for (const char* code : codes)
            for (int row = 0; row < model.rowCount(); ++row)
                if (model.Text(row, 0) == code)
                    grid->selectionModel()->select(model.index(row, 0),
                                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    };
    EXPECT_EQ(d->wwDBGridDEP->gridModel().rowCount(), 2);  // the departments only
    mark(d->wwDBGrid1, {"E004", "E002"});
    mark(d->wwDBGridDEP, {"OPS"});
    const printing::PrintChoices c = d->Choices();
    EXPECT_EQ(c.employees, (std::vector<std::string>{"E004", "E002"}));
    EXPECT_EQ(c.departments, std::vector<std::string>{"OPS"});
    EXPECT_TRUE(c.costCentres.empty());
    EXPECT_EQ(c.range.first, "E001");

    // As a report's condition the codes are bound, a quote and all.
    db::Query q(conn);
    q.SetSql("SELECT EMP_NO FROM EMPLOYEE WHERE 1=1");
    printing::AddCodeListClause(q, "EMP_NO", {"E004", "E002", "X') OR ('1'='1"});
    printing::AddCodeListClause(q, "DEP", {});
    q.SqlAdd("ORDER BY EMP_NO");
    std::vector<std::string> rows;
    for (q.Open(); !q.Eof(); q.Next()) rows.push_back(q.Fields(0).AsString());
    EXPECT_EQ(rows, (std::vector<std::string>{"E002", "E004"}));
    EXPECT_THROW(printing::AddCodeListClause(q, "EMP_NO; DROP", {"x"}), std::invalid_argument);
}

TEST_F(PrintDialog, AUserWithoutEmployeesGetsAnEmptyRangeThatCoversNoOne)
{
    state.LoginUserId = "NOBODY";
    auto d = Open(5);
    EXPECT_EQ(d->wwDBLookupComboEmp1->currentText(), "");
    EXPECT_EQ(d->wwDBLookupComboEmp2->currentText(), "");
    d->Button1Click(Output::Preview);
    ASSERT_TRUE(d->LastRun());
    EXPECT_EQ(d->LastRun()->result, run::Result::Completed);
    EXPECT_EQ(d->lblLBL_IR8A->text(), "0");
    ASSERT_EQ(output.sent.size(), 1u);
    EXPECT_FALSE(output.sent[0].doc.Text().contains("GRAND TOTAL"));  // no current-year row, no band
}

TEST_F(PrintDialog, EachStepCopiesItsOptions)
{
    printing::PrintChoices c;
    c.range = {"E001", "E009"};
    c.excludeIR21 = false;
    c.autoResidence = true;
    c.noFundRounding = true;
    c.zeroSubmission = true;
    c.roundDownDollar = false;
    c.batch = "A";
    struct Case {
        int kind;
        RunStep step;
        bool excludeIR21, roundDown, batch, medisave, noGlobal;
    } cases[] = {
        {1, RunStep::Ir8aPrint, false, false, true, false, false},
        {50, RunStep::Ir8aPrint, false, false, true, true, false},
        {99, RunStep::Ir8aPrint, false, false, true, false, true},
        {5, RunStep::GrandTotal, false, false, true, false, false},
        // Appendix 8A, printed and stored, builds with the same options as the others.
        {3, RunStep::Appendix8APrint, false, false, true, false, false},
        {0, RunStep::Appendix8APrint, false, false, true, false, false},  // an unlisted kind prints Appendix 8A
        {102, RunStep::EAppendix8A, false, false, true, false, false},
        {555, RunStep::EIr8a, false, false, true, false, false},
        // So does IR8S, printed and stored.
        {2, RunStep::Ir8sPrint, false, false, true, false, false},
        {101, RunStep::EIr8s, false, false, true, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.kind);
        c.reportKind = k.kind;
        ASSERT_EQ(printing::StepOfKind(k.kind), k.step);
        const computation::BuildOptions o = printing::BuildOptionsFor(k.step, c);
        EXPECT_EQ(o.ExcludeIR21, k.excludeIR21);
        EXPECT_EQ(o.RoundDownDollar, k.roundDown);
        EXPECT_EQ(o.BatchInd == "A" && o.BatchFilter == "A", k.batch);
        EXPECT_EQ(o.MedisaveReport, k.medisave);
        EXPECT_EQ(o.NoGlobalAllowance, k.noGlobal);
        EXPECT_TRUE(o.AutoResidence && o.NoFundRounding && o.ZeroSubmission);
        ASSERT_TRUE(o.DialogRange);
        EXPECT_EQ(o.DialogRange->last, "E009");
    }
    const computation::BuildOptions r = printing::BuildOptionsFor(RunStep::ResidenceValue, c);
    EXPECT_TRUE(r.BatchInd.empty() && r.BatchFilter.empty());
}

TEST_F(PrintDialog, TheGrandTotalPreviewsOrPrintsThenPreviewsAndShowsTheCounts)
{
    auto d = Open(5);
    SetRange(*d, "E007", "E008");
    // While the pages are up, every run button is off and a second click starts nothing.
    output.during = [&] {
        EXPECT_TRUE(d->Busy());
        for (QPushButton* b : {d->Preview, d->Button1, d->btnPDF, d->btn1}) EXPECT_FALSE(b->isEnabled());
        d->Button1Click(Output::Preview);
    };
    d->Button1Click(Output::Preview);
    EXPECT_EQ(output.Hows(), std::vector<std::string>{"preview"});
    EXPECT_EQ(d->OutputKind, 'V');
    ASSERT_TRUE(d->LastRun());
    EXPECT_EQ(d->LastRun()->result, run::Result::Completed);
    EXPECT_EQ(output.sent[0].caption, "Grand Total Report");
    // E007 (9,000 salary, 1,800 CPF) is merged into his later number E008
    // (29,300 and 5,860): one current-year row of 38,300 and 7,660.
    const QString page = output.sent[0].doc.Text();
    EXPECT_TRUE(page.contains("38,300.00")) << page.toStdString();
    EXPECT_TRUE(page.contains("7,660.00"));
    EXPECT_EQ(d->lblLBL_IR8A->text(), "1");  // E007 is linked to E008: one row holds both
    EXPECT_EQ(d->lblLBL_IR8A_A->text(), "0");
    EXPECT_EQ(d->lblLBL_IR8IR21->text(), "0");
    EXPECT_FALSE(d->Busy());
    EXPECT_TRUE(d->Button1->isEnabled() && d->Preview->isEnabled());

    output.sent.clear();
    output.during = nullptr;
    d->Button1Click(Output::Print);
    EXPECT_EQ(output.Hows(), (std::vector<std::string>{"print", "preview"}));
    EXPECT_EQ(d->OutputKind, 'P');
}

TEST_F(PrintDialog, EnterPreviewsAndNeverPrints)
{
    auto d = Open(5);
    SetRange(*d, "E007", "E007");
    EXPECT_TRUE(d->Button1->isDefault());
    EXPECT_FALSE(d->Preview->isDefault() || d->Preview->autoDefault());
    d->chkZero->setFocus();
    QTest::keyClick(d->chkZero, Qt::Key_Return);
    EXPECT_EQ(output.Hows(), std::vector<std::string>{"preview"});
}

// A form with no employee to print in the selection says so, as the text
// mode does, and shows no empty preview.
TEST_F(PrintDialog, APreviewWithNobodyToPrintSaysSo)
{
    printing::RegisterIr8sForms();
    Exec("DELETE FROM YTDEMPL");
    Exec("DELETE FROM IR8S");
    auto d = Open(printing::kind::IR8S);
    SetRange(*d, "E003", "E004");
    d->Button1Click(Output::Preview);
    ASSERT_TRUE(d->LastRun());
    EXPECT_FALSE(d->LastRun()->printed);
    EXPECT_TRUE(output.sent.empty());
    ASSERT_FALSE(boxes.texts().empty());
    EXPECT_EQ(boxes.texts().back().toStdString(),
              "No employee of the selection has this report. Nothing was printed.\n"
              "Employer: Fixture Pte Ltd; employees E003 to E004.");
}

TEST_F(PrintDialog, AKindWithoutItsFormRunsNothingButTheResidenceReport)
{
    printing::RegisteredReportForms() = {};
    auto d = Open(1);
    EXPECT_FALSE(d->Preview->isEnabled());
    EXPECT_FALSE(d->Button1->isEnabled());
    EXPECT_TRUE(d->btn1->isEnabled());
    EXPECT_FALSE(printing::KindAvailable(1));
    EXPECT_TRUE(printing::KindAvailable(5));
    SetRange(*d, "E004", "E004");
    bool previewed = false;
    ui::ScopedModalScript modal([&](QDialog& w) {
        previewed = w.windowTitle() == "Residence Value Report";
        w.accept();
    });
    d->btn1Click();
    EXPECT_TRUE(previewed);
    EXPECT_EQ(d->lblLBL_IR8A->text(), "0");  // the residence report leaves the counts
}

TEST_F(PrintDialog, APdfRunThroughTheDialogStoresAndSaysWhatItDid)
{
    printing::RegisteredReportForms().Ir8sPdfs = [](printing::FormContext& ctx) {
        return std::make_unique<WorkRowForm>(ctx.conn, ctx.state);
    };
    auto d = Open(101);
    SetRange(*d, "E003", "E004");
    d->Button1Click(Output::Generate);
    ASSERT_TRUE(d->LastRun());
    EXPECT_EQ(d->LastRun()->result, run::Result::Completed);
    EXPECT_EQ(d->OutputKind, 'G');
    EXPECT_EQ(Count("SELECT COUNT(*) FROM E_IRAS WHERE TYPE = '2' AND YEAR = '2013'"), 2);
    EXPECT_EQ(boxes.texts().back(),
              "IR8S Done\n\n2 IR8S PDFs stored of 2 employees (2 new, 0 replaced).\n"
              "Employer: Fixture Pte Ltd; employees E003 to E004.");
}

TEST_F(PrintDialog, ClosingRemovesTheUsersWorkRowsOnlyAndKeepsTheResidenceChoice)
{
    // Another user's rows, written through his own connection.
    db::Connection other;
    testing_db::Connect(other, dir.path(), false);
    other.Execute("INSERT INTO IR8AR (USERID, EMPCODE, TYPE) VALUES ('U2', 'E001', 'C')");
    Exec("DELETE FROM PAYPARA");
    {
        auto d = Open(5);
        // A company without the option row gets one, set on.
        EXPECT_EQ(Count("SELECT COUNT(*) FROM PAYPARA WHERE COMPUTE_RESIDENCE = 'T'"), 1);
        EXPECT_TRUE(d->CheckBoxResident->isChecked());
        SetRange(*d, "E007", "E008");
        d->Button1Click(Output::Preview);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM IR8AR WHERE USERID = 'U1'"), 1);
        // The option is the company's: saved when a run starts with it changed.
        d->CheckBoxResident->click();
        EXPECT_EQ(Scalar("SELECT COMPUTE_RESIDENCE FROM PAYPARA").s, "T");
        d->Button1Click(Output::Preview);
        EXPECT_EQ(Scalar("SELECT COMPUTE_RESIDENCE FROM PAYPARA").s, "F");
        // Changed back and closed without a run: closing writes nothing.
        d->CheckBoxResident->click();
    }
    EXPECT_EQ(Count("SELECT COUNT(*) FROM IR8AR WHERE USERID = 'U1'"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM IR8AR WHERE USERID = 'U2'"), 1);
    EXPECT_EQ(Scalar("SELECT COMPUTE_RESIDENCE FROM PAYPARA").s, "F");
}

// A view-only user runs with the box as he sets it, and the company's option
// is left as it is: no row is added for him, nothing saved at a run or at close.
TEST_F(PrintDialog, AViewOnlyUsersResidenceBoxIsHisRunsOptionAndNeverSaved)
{
    state.ViewDataFlag = "T";
    for (const bool withRow : {false, true}) {
        SCOPED_TRACE(withRow);
        Exec("DELETE FROM PAYPARA");
        if (withRow) Exec("INSERT INTO PAYPARA (COMPUTE_RESIDENCE) VALUES ('T')");
        {
            auto d = Open(5);
            EXPECT_TRUE(d->CheckBoxResident->isChecked());
            d->CheckBoxResident->click();
            SetRange(*d, "E007", "E008");
            d->Button1Click(Output::Preview);
        }
        EXPECT_EQ(Count("SELECT COUNT(*) FROM PAYPARA"), withRow ? 1 : 0);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM PAYPARA WHERE COMPUTE_RESIDENCE = 'T'"), withRow ? 1 : 0);
    }
}

// The work rows' owner outside a dialog (the employee record's one-employee
// build): the rows of its build are there while it lives and go with it on
// every way out, another user's stay, and a failure to remove them is told.
TEST_F(PrintDialog, AWorkRowsOwnerKeepsItsBuildsRowsUntilItGoes)
{
    Exec("INSERT INTO IR8AR (USERID, EMPCODE, TYPE) VALUES ('U2', 'E001', 'C')");
    try {
        computation::UserWorkRows rows(conn, state);
        computation::BuildOptions o;
        o.MergeAndAdjust = false;
        o.DialogRange = computation::EmployeeRange{"E003", "E003"};
        computation::TDataModule3 dm(conn, state, reporter);
        ASSERT_EQ(dm.GenerateIR8A(o).result, run::Result::Completed);
        EXPECT_EQ(WorkEmployees(), std::vector<std::string>{"E003"});
        throw std::runtime_error("the reading failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(WorkEmployees().empty());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM IR8AR WHERE USERID = 'U2'"), 1);

    std::string told;
    {
        db::Connection none;  // never connected: the delete cannot run
        computation::UserWorkRows rows(none, state, [&told](const std::string& m) { told = m; });
    }
    EXPECT_FALSE(told.empty());
}

// ---- A user at the keyboard ------------------------------------------------------

class PrintDialogByHand : public PrintDialog {
protected:
    void SetUp() override
    {
        PrintDialog::SetUp();
        installed.reset();  // the real boxes
    }
};

TEST_F(PrintDialogByHand, PreviewOpensAndClosesAndTheDialogCloses)
{
    TQrFormMenu* shown = nullptr;  // the dialog once it exists
    testing_ui::RealUser user;
    user.Click("Grand Total IR8A Checking Report Print Dialog", "Preview")
        .PressKey("Grand Total Report", Qt::Key_Escape)
        .When([&shown] { return shown && !shown->Busy(); })
        .Click("Grand Total IR8A Checking Report Print Dialog", "Close");
    {
        auto d = std::make_unique<TQrFormMenu>(conn, state);
        shown = d.get();
        printing::SetUpForKind(*d, 5);
        ui::ShowModal(*d);
        ASSERT_TRUE(d->LastRun());
        EXPECT_EQ(d->LastRun()->result, run::Result::Completed);
    }
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    EXPECT_EQ(Count("SELECT COUNT(*) FROM IR8AR WHERE USERID = 'U1'"), 0);
}

TEST_F(PrintDialogByHand, EscDuringAPdfRunStopsItAndSaysNothingWasStored)
{
    Exec("INSERT INTO E_IRAS (EMPNO, YEAR, TYPE, USERID) VALUES ('E001', '2013', '2', 'U9')");
    printing::RegisteredReportForms().Ir8sPdfs = [](printing::FormContext& ctx) {
        return std::make_unique<WorkRowForm>(ctx.conn, ctx.state, 150);
    };
    TQrFormMenu* shown = nullptr;  // the dialog once it exists
    testing_ui::RealUser user;
    // Esc once the forms are being made (the build before them has its own progress).
    user.Click("IR8S Form Print Dialog", "Generate")
        .When(testing_ui::ProgressShows("Generating PDF file for: E00"))
        .PressKey("Progress Bar", Qt::Key_Escape)
        .Answer("Terminate processing ?", QMessageBox::Yes)
        .Answer("Stopped by the user after", QMessageBox::Ok)
        .When([&shown] { return shown && !shown->Busy(); })
        .Click("IR8S Form Print Dialog", "Close");
    {
        auto d = std::make_unique<TQrFormMenu>(conn, state);
        shown = d.get();
        printing::SetUpForKind(*d, 101);
        d->PdfOptions.tempRoot = dir.folder();
        ui::ShowModal(*d);
        ASSERT_TRUE(d->LastRun());
        EXPECT_EQ(d->LastRun()->result, run::Result::Stopped);
    }
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    bool told = false;
    for (const QString& b : user.Boxes()) told |= b.contains("no IR8S PDF was stored (0 stored)");
    EXPECT_TRUE(told) << user.Boxes().size() << " " << (user.Boxes().empty() ? std::string() : user.Boxes().back().toStdString());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM E_IRAS"), 1);
    EXPECT_EQ(Scalar("SELECT USERID FROM E_IRAS").s, "U9");
}

}  // namespace
