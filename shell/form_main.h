// The main menu window over the session's sign-in state: created once by the
// company form before the first sign-in, shown modally for each sign-in,
// reused for every later company of the run.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <string>
#include <vector>

#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/ui/grid.h"
#include "shell/session.h"
#include "shell/signin_state.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStatusBar;

// A pick list over a dataset: the grid and OK/Cancel. The chosen row is the
// dataset's current record when the dialog is accepted.
class TLookupDialog : public QDialog {
    Q_OBJECT
public:
    explicit TLookupDialog(QWidget* parent = nullptr);

    ui::DataGrid* Grid;
    QPushButton* ButtonOk;
    QPushButton* ButtonCancel;

    // Shows the dataset with the columns; the dataset is not owned.
    void SetLookup(db::Dataset* ds, std::vector<ui::GridColumn> columns);
    db::Dataset* LookupDataset() const { return Grid->dataset(); }
    // Browsing only: no OK button, Cancel reads "Close".
    void SetBrowseOnly(bool on);
    // Shows it modally; true when a row was chosen with OK.
    bool Execute();
};

class TFormMain : public QDialog {
    Q_OBJECT
public:
    // Works on the session's company connection and state; runs the create step.
    explicit TFormMain(shell::Session& session, QWidget* parent = nullptr);
    ~TFormMain() override;

    // ---- Datasets, all on the company connection
    db::Table TableCoSetup;    // PAYPARA1 by YEAR, kept on the basis-year row
    db::Table TableEmp;        // EMPLOYEE by EMP_NO
    db::Table wwTableGroup;    // PGRP_HDR by PAY_GROUP;YEAR, read-only
    db::Table wwTableGrpTrx;   // PGRP_TRX by PAY_GROUP;PERIOD
    db::Table wwQueryTable2;   // QUERY: saved query lines by CODE;ID
    db::Table wwTableQuery;    // QUERYHD by CODE (PAYPARA2 while Select Company runs)
    db::Table adstblCUSTOM;    // CUSTOM
    db::Table TableTrxPros;    // EMP_PROS by EMP_CODE;PAY_EFFECTIVE_DATE;ID
    db::Query wwTablePara;     // SELECT * FROM IR8APARA
    db::Query adsqrySetting;   // the CUSTOM look-up
    db::Query wwQueryEmp;      // the employee count; rows filtered by EmployedInYear
    db::Query AdsQueryEmp;     // quick search
    db::Query AdsQueryDelEmptyE_IRASRec;
    db::Query AdsQueryClearEIRAS;

    // ---- Controls
    QLineEdit* EditPeriod;  // hidden: BasisYear + "12"
    QLineEdit* EditCycle;   // hidden: "E"
    QStatusBar* StatusBar1;
    QLabel* LabelCompulsory;
    TLookupDialog* wwLookupDialog1;  // saved queries, sub-companies
    TLookupDialog* wwLookupDialog2;  // quick search

    // Speed buttons, in their numbering; six open a popup menu.
    QPushButton* SpeedButtonTaxLine;      // "1.) Tax Line Setup"
    QPushButton* SpeedButtonSettings;     // "2.) IRAS Settings" (popup)
    QPushButton* SpeedButtonRecalcCpf;    // "3.) Recalculate CPF *"
    QPushButton* SpeedButtonIR8A;         // "4.) IR8A Report" (popup)
    QPushButton* SpeedButtonSubmission;   // "5.) e-Submission" (popup)
    QPushButton* SpeedButtonAppendix8A;   // "Appendix 8A"
    QPushButton* SpeedButtonIR8S;         // "IR8S Report"
    QPushButton* SpeedButtonModifyIR8S;   // "Modify IR8S "
    QPushButton* SpeedButtonMosq;         // "MOSQ Setup"
    QPushButton* SpeedButtonExcessCpf;    // "CPF Excess/Short"
    QPushButton* SpeedButtonBenefits;     // "Benefits In Kind"
    QPushButton* SpeedButton8;            // "Shares Option" (the Appendix 8B command knows its caller by this name)
    QPushButton* SpeedButtonGlobal;       // "Global Allowance"
    QPushButton* SpeedButtonVoluntary;    // "Voluntary CPF Setup" (popup)
    QPushButton* SpeedButtonReports;      // "Reports" (popup)
    QPushButton* SpeedButtonQuery;        // "&Query" (popup)

    QMenu* PopupSettings;
    QAction* Parameters1;
    QAction* LinkedEmployeeSetup1;
    QMenu* PopupIR8A;
    QAction* IR8AReport1;
    QAction* IR8ACheckingReport1;
    QAction* GrandTotalIR8ACheckingReport1;
    QAction* FORME1;
    QAction* EmployeeMedisaveReport1;
    QAction* IR8ACheckingReportLandscape1;
    QMenu* EIRAS1;  // "E- IRAS (For Email / Web Report)"
    QAction* EIR8AReport1;
    QAction* EIR8SReport1;
    QAction* EAppendix8A1;
    QAction* EAppendix8B1;
    QAction* EPayHistory1;
    QAction* MailEIRAS1;
    QAction* ClearAllEIRASRecords1;
    QMenu* PopupSubmission;
    QAction* IncomeTaxFormat1;
    QAction* CrimsonLogicFormat1;
    QAction* IRASFileChecker1;
    QMenu* PopupVoluntary;
    QAction* Singaporean1;
    QAction* PR1;
    QMenu* PopupReports;
    QAction* VoluntaryReport1;
    QAction* PayHistory1;
    QAction* STOCKRPT;  // "Appendix 8B Report"
    QAction* ModifyBonusRecord1;
    QMenu* PopupQuery;
    QAction* QueryExpert1;
    QAction* QuerySelection1;
    QAction* AdhocQuery1;
    QAction* SelectCompany1;
    QAction* QuickSearchByNRIC1;

    // ---- Steps and commands
    void FormCreate();
    void FormShow();
    void ShowEmployeeCount();
    bool EmployedInYear(db::Dataset& row) const;
    void CalcPopupPos();
    void QueryClick();
    void SelectCompany1Click();
    void QuickSearchByNRIC1Click();
    // "Query Expert": the query generator; the count is refreshed afterwards
    // whatever happened there.
    void QueryExpert1Click();
    // "Adhoc Query": the count is refreshed when the dialog set a selection.
    void AdhocQuery1Click();
    // "Parameters": the linked-employee generation (when there are no links
    // yet), then the parameter form. False when the user chose to end the
    // program there. A test may stand in for both with ParametersCommand.
    bool Parameters1Click();
    std::function<void()> ParametersCommand;
    // "Linked Employee Setup".
    void LinkedEmployeeSetup1Click();
    // "CPF Excess/Short": previews the CPF adjustment listing. The button is
    // disabled while it runs, so it cannot be started twice.
    void SpeedButtonExcessCpfClick();
    // The print dialog of a report kind (app/ registers it); after the
    // E-IRAS kinds the stored forms without an employee number are deleted.
    void PrintDialogClick(int reportKind);
    // "E - Pay History" (app/ registers it); the stored forms without an
    // employee number are deleted afterwards.
    void EPayHistory1Click();
    // AdsQueryDelEmptyE_IRASRec: deletes the stored forms without an employee number; their count.
    int DeleteEmptyEIrasRows();
    // "Clear All E-IRAS Records": the basis year's stored forms of the
    // user's employees, after a question that gives their count; the count deleted.
    int ClearAllEIRASRecords1Click();
    // F9 shows the hidden menu items; F10 opens the share option import.
    void GTForm1GTOnKeyDown(int key);
    // "Appendix 8B Report" and "Shares Option": the caller's name decides
    // ("SpeedButton8" opens the share option entry).
    void Appendix8BCommand(QObject* caller);
    void IRASFileChecker1Click();  // "5.) e-Submission" -> "IRAS File Checker"
    void BenefitsInKindClick();    // "Benefits In Kind": the employee's additional record
    void GlobalAllowanceClick();   // "Global Allowance"
    void ImportShareOption();      // F10

    // A button whose menu has no command that works is disabled, and so is
    // every menu item whose command is not built yet: each says so in its
    // tooltip. Runs again whenever an item changes (F9 shows two).
    void UpdateMenuButtons();
    static constexpr const char* kNotBuiltTip = "Not available in this version yet";

    // The text of a status bar panel (0 user, 1 employee count, 2 query).
    QString PanelText(int panel) const;
    // Closes every dataset of the form: the company connection is about to be
    // pointed at another company. Each dataset opens again where it is used.
    void CloseDatasets();
    // Pops a button's menu where the menu buttons pop theirs.
    void PopupFromButton(QPushButton* button, QMenu* menu);

    // The sign-in state (the session's) that the menu shows and sets.
    shell::TSignInState& State() { return state_; }
    shell::Session& Session() { return session_; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildForm();
    void SetPanelText(int panel, const QString& text);
    // Reports an error of a command the way the application reports any error.
    void Guarded(const std::function<void()>& fn);
    // The basis-year row of PAYPARA1 (opened when closed); false when there is none.
    bool LocateCompanyYear();

    // Runs a command app/ registered (see shell/menu_commands.h).
    void RunRegistered(const std::function<void(shell::Session&, QWidget*)>& command);

    shell::Session& session_;
    shell::TSignInState& state_;
    std::vector<QLabel*> panels_;
    std::vector<std::pair<QPushButton*, QMenu*>> popups_;
    bool updatingButtons_ = false;
};
