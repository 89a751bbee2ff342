// The year parameters: the employer's answers for one basis year (row YEAR =
// the basis year of IR8APARA) and the year-independent options of the
// reference row "9998". Showing the form creates and defaults the year's row
// and normalises the marks of the other-allowance pay codes; closing it checks
// the row.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/query.h"
#include "platform/db/table.h"
#include "shell/signin_state.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;

namespace shell {
// The reference row of IR8APARA that holds the year-independent options.
inline constexpr const char* ReferenceParaYear = "9998";
}  // namespace shell

class TFormParam : public QDialog {
    Q_OBJECT
public:
    // The connection (the session's company) and the state must outlive the form.
    TFormParam(db::Connection& conn, shell::TSignInState& state, QWidget* parent = nullptr);
    ~TFormParam() override;

    // Datasets of the company connection.
    db::Table wwTablePara;     // IR8APARA by YEAR; sits on the basis year's row once shown
    db::Query wwQueryRef;      // the reference row "9998"
    db::Query wwQueryAllow;    // the year's pay codes, filtered to the other-allowance tax line
    db::Query wwQueryNSP;      // the year's pay codes, for the NS pay look-ups

    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    QGroupBox* GroupBox1;  // company information
    QGroupBox* GroupBox2;  // supplementary form
    QGroupBox* GroupBox3;  // BONUSP
    QGroupBox* GroupBox4;  // other parameters
    QGroupBox* GroupBox5;  // income tax and declarant

    QLabel* Label1;                  // type of organisation
    QComboBox* wwDBComboBox1;        // COMPANY_TYPE
    QLabel* Label2;                  // item 1
    QComboBox* wwDBComboBox4;        // COMM_PAYMENT
    QLabel* Label3;                  // payer's ID type
    QComboBox* wwDBComboBox2;        // PAYER_ID
    QWidget* PanelCommPeriod;        // hidden commission period pickers
    QLabel* Label4;
    QComboBox* wwDBComboBox5;        // COMM_PERIOD1
    QLabel* Label5;
    QComboBox* wwDBComboBox6;        // COMM_PERIOD2
    QWidget* PanelBonusPeriod;       // hidden bonus period pickers
    QLabel* Label6;
    QComboBox* wwDBComboBox7;        // BONUS_FROM
    QLabel* Label7;
    QComboBox* wwDBComboBox8;        // BONUS_TO
    QLabel* Label8;                  // item 2
    QLineEdit* wwDBDateTimePicker1;  // 1998_BONUS_DECLARED
    QLabel* Label9;                  // director fee approval
    QLineEdit* wwDBDateTimePicker2;  // DIRECTOR_APPROVAL

    QCheckBox* DBCheckBox4;          // item 3: PAID_1997_1998
    QLabel* Label10;                 // item 3's period label
    QComboBox* wwDBComboBox3;        // BONUS_PERIOD
    QLabel* Label11;
    QLineEdit* wwDBDateTimePicker3;  // 1997_BONUS_DECLARED
    QCheckBox* DBCheckBox5;          // INCLUDE1

    QCheckBox* DBCheckBox1;          // item 4: BONUS_PAID_1999
    QCheckBox* DBCheckBox2;          // INCLUDE2 of the year row
    QCheckBox* DBCheckBox3;          // INCLUDE2 of the reference row

    QCheckBox* DBCheckBox6;          // IS_CONVERTED
    QLabel* Label12;                 // " up to Period"
    QComboBox* wwDBComboBox9;        // CONVERTPERIOD
    QLabel* Label13;
    QComboBox* wwDBLookupCombo1;     // NSP1
    QLabel* Label14;
    QComboBox* wwDBLookupCombo2;     // NSP2
    QLabel* Label15;
    QLineEdit* wwDBDateTimePicker4;  // ERIS_DATE

    QCheckBox* DBCheckBox7;          // INCOME_TAX
    QLabel* Label16;
    QLineEdit* DBEdit1;              // AUTHORISED_PERSON
    QLabel* Label17;
    QLineEdit* DBEdit2;              // DESIGNATION
    QLabel* Label18;
    QLineEdit* DBEdit3;              // EMAIL_ADDR
    QPushButton* BitBtn1;            // Close

    // Handlers; the tests call them directly as the widgets would.
    void FormShow();
    // The checks on close; false keeps the form open.
    bool FormCloseQuery();
    void wwDBComboBox3CloseUp();
    void DBCheckBox4Click();
    void DBCheckBox1Click();
    void wwTableParaBeforePost(db::Dataset& ds);
    void GTForm1GTOnKeyDown(int key);

    // What the item-5 question's "No" does to end the program. The default
    // leaves every event loop, the main one included; the caller also sees
    // TerminateRequested() and must not carry on with the menu.
    std::function<void()> OnTerminateApplication;
    bool TerminateRequested() const { return terminateRequested_; }

    // Shows the widgets' values again from the rows (after a handler changed fields).
    void LoadControls();

    // Every way of closing (Close button, window close, Esc) ends here.
    void done(int r) override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Binding;
    enum class Kind { Flag, List, Text, Date };

    void BuildForm();
    void SetCaptions();
    void PlaceItem2(bool compact);
    void ShowHiddenItems(bool on);
    void FillPeriodLists();
    void FillNspLookups();
    void EnsureReferenceRow();
    void EnsureYearRow(const std::string& companyType, const std::string& payerId);
    void FillDefaults();
    void NormaliseOtherAllowanceMarks();

    void Bind(QWidget* w, db::Dataset& ds, std::string field, Kind kind);
    void ControlChanged(QWidget* w);
    void FlushDateEdits();
    void WriteDateEdit(QLineEdit* e);
    void Guarded(const std::function<void()>& fn);

    shell::TSignInState& state_;
    std::vector<std::unique_ptr<Binding>> bindings_;
    QGridLayout* grid1_ = nullptr;
    int item2Row_ = 0, compactRow_ = 0;
    bool loading_ = false;
    bool shown_ = false;
    bool showFailed_ = false;
    bool terminateRequested_ = false;
};
