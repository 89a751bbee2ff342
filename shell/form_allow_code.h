// The pay codes of the basis year and the IR8A tax line each one is reported
// on. Every code keeps its report column (RTABLE) and its ledger line (GLBODY)
// in step; the report column number comes from the shared TRNNO counter.
//
// Writes are short: a post or a delete begins its own transaction and commits
// or rolls back before it returns, so no user ever holds the company database
// locked while he types. The counter is read and advanced inside that
// transaction, so two users adding codes at once never get the same number.
#pragma once

#include <QDialog>
#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/query.h"
#include "shell/signin_state.h"

class QComboBox;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableView;
class QWidget;

namespace db {
class Connection;
}
namespace ui {
class DataGrid;
}

namespace shell {

// One entry of a pick list: what the user sees and what the column stores.
struct ListChoice {
    const char* caption;
    const char* stored;
};
// The tax lines, in the order offered; "63. Allowance - Other" stores 6 and
// "Undefined item" stores nothing.
const std::vector<ListChoice>& TaxLineChoices();
// The benefit-in-kind columns of IRDX8A a tax line 12 code can feed.
const std::vector<ListChoice>& BenefitChoices();
// The caption of a stored value, or the value itself when the list lacks it.
QString CaptionOf(const std::vector<ListChoice>& list, std::string_view stored);

// Community fund deduction codes: never deleted.
bool IsFundDeductionCode(std::string_view code);

}  // namespace shell

class TFormAllowCode : public QDialog {
    Q_OBJECT
public:
    // The connection (the session's company) and the state must outlive the form.
    TFormAllowCode(db::Connection& conn, shell::TSignInState& state, QWidget* parent = nullptr);
    ~TFormAllowCode() override;

    // The year's codes, live when the user may change them.
    db::Query wwTableAllowance;

    QWidget* Panel1;                    // search, order, fixed columns
    QLabel* LabelSearch;                // "Search Code :" / "Search Desc :"
    QLineEdit* wwIncrementalSearch1;
    QLabel* LabelSorted;
    QComboBox* wwKeyCombo1;             // order: ALLOW_CODE or DESC
    QLabel* LabelFixedCol;
    QSpinBox* SpinEdit1;                // the grid's fixed columns
    ui::DataGrid* wwDBGrid1;
    QGroupBox* GroupDetail;             // the current (or new) code
    QLineEdit* DBEditCode;              // ALLOW_CODE, editable only while inserting
    QLineEdit* DBEditDesc;              // DESC
    QComboBox* wwDBComboBox2;           // IS_TAX by tax line caption
    QComboBox* wwDBComboBoxBenefit;     // BFIELD by benefit caption
    QComboBox* wwDBLookupComboGL;       // GLCODE from GLCODE.ADT
    QLabel* LabelGLDesc;                // the account's description
    QPushButton* BtnSave;
    QPushButton* BtnCancel;
    QWidget* Panel2;                    // key help and Close
    QLabel* LabelKeys;
    QPushButton* BitBtn1;               // Close

    // Handlers, named as the widgets' events; the tests call them as the widgets would.
    void FormCreate();
    void FormShow();
    // Asks to save a pending change; the form may always close.
    bool FormCloseQuery();
    void wwTableAllowanceNewRecord(db::Dataset& ds);
    void wwTableAllowanceAfterInsert(db::Dataset& ds);
    void wwTableAllowanceBeforeEdit(db::Dataset& ds);
    void wwTableAllowanceBeforePost(db::Dataset& ds);
    void wwTableAllowanceAfterPost(db::Dataset& ds);
    void wwTableAllowanceAfterCancel(db::Dataset& ds);
    void wwTableAllowanceBeforeDelete(db::Dataset& ds);
    void wwTableAllowanceAfterDelete(db::Dataset& ds);
    void wwTableAllowanceAfterScroll(db::Dataset& ds);
    void wwDBGrid1KeyDown(QKeyEvent* event);
    // A double-click on a column whose field does not begin with "IS" adds a code.
    void wwDBGrid1DblClick(int column);
    void wwDBGrid1MouseDown(Qt::MouseButton button, int row);
    void wwKeyCombo1Change();
    void SpinEdit1Change(int fixedColumns);
    // The account typed or picked in the GL lookup.
    void wwDBLookupComboGLChange();
    // An account not in the lookup's list: looked up again after a refresh.
    bool wwDBLookupComboGLNotInList(const QString& account);

    // What the keys and buttons do. False when nothing was done (refused,
    // answered No, or the user may not change codes).
    bool AddCode();
    bool DeleteCode();
    bool PostCode();
    void CancelCode();

    bool CanModify() const { return canModify_; }
    bool NewCodeFlag() const { return newCodeFlag_; }
    int ReportColumnNo() const { return reportColumnNo_; }
    QTableView* FixedColumnView() const { return frozen_; }

    // Every way of closing (Close button, window close, Esc) ends here.
    void done(int r) override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildForm();
    void OpenCodes(const std::string& locateCode = {});
    void LoadPanel();
    void UpdateButtons();
    // A panel control changed a field: the row goes into edit first.
    void ControlChanged(const char* field, const QString& value);
    void FillGLAccounts();
    void ShowGLDescription(const std::string& account);
    void UpdateFrozenGeometry();
    bool OwnTransactionActive() const;
    void BeginOwnTransaction();
    void RollbackOwnTransaction();
    void CommitOwnTransaction();
    // After a failed write: the rows as the database holds them again.
    void RecoverAfterFailedWrite(const std::string& locateCode);
    void ShowPendingMessages();
    // The ledger line of the current code (after every post).
    void LedgerStep(db::Dataset& ds);

    shell::TSignInState& state_;
    db::Connection& conn_;
    std::string year_;
    bool canModify_ = false;
    bool newCodeFlag_ = false;
    int reportColumnNo_ = 0;
    std::optional<db::TransactionScope> ownTx_;  // from BeforePost/BeforeDelete to AfterPost/AfterDelete
    bool postingInsert_ = false;
    bool keepReportColumn_ = false;
    std::string editingCode_;      // ALLOW_CODE as it was before an edit
    std::string orderField_ = "ALLOW_CODE";
    std::vector<QString> pendingMessages_;  // shown once the transaction is over
    bool loading_ = false;
    bool closed_ = false;
    int observer_ = -1;
    QTableView* frozen_ = nullptr;
    int fixedColumns_ = 0;
};

// The menu command: creates the form, shows it modally and frees it.
void RunTaxLineSetup(db::Connection& conn, shell::TSignInState& state, QWidget* parent = nullptr);
