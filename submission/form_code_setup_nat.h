// The grid dialog of the employee fix-up checks before a submission run: one
// editable grid over the employees that fail a check, with a lookup editor
// for the national code and a drop-down for the gender. Each check creates
// the form anew, sets its caption, label, statement and columns, shows it
// when rows fail, and releases it (see pre_generation_checks.h).
#pragma once

#include <QDialog>
#include <QString>

#include <string>
#include <vector>

#include "platform/db/query.h"
#include "platform/db/table.h"
#include "shell/signin_state.h"
#include "submission/pre_generation_checks.h"

class QLabel;
class QPushButton;
class QStandardItemModel;
class QStyledItemDelegate;

namespace ui {
class DataGrid;
struct GridColumn;
}  // namespace ui

class TFormCodeSetupNAT : public QDialog {
    Q_OBJECT
public:
    // Runs the create step (FormCreate) at once.
    explicit TFormCodeSetupNAT(db::Connection& conn, QWidget* parent = nullptr);
    ~TFormCodeSetupNAT() override;

    // The employees of the check, live: what the grid edits is posted to EMPLOYEE.
    db::Query AdsQueryEmp;
    // The nationality codes (CODE rows of category NAT) the lookup editor offers.
    db::Query wwTableCode;

    QLabel* Label1;
    ui::DataGrid* wwDBGrid1;
    QStyledItemDelegate* wwDBLookupComboDlg2;  // "Lookup": the national code editor
    QStyledItemDelegate* wwCbGender;           // "FEMALE" stores F, "MALE" stores M
    QPushButton* BitBtn1;                      // "Close"

    // Opens wwTableCode and hands the table password to AdsQueryEmp.
    void FormCreate();
    // A row left in edit: asks "Save changes ?"; Yes posts, No cancels. A post
    // the checks refuse shows why, puts the row back as stored and keeps the
    // form open (false), so the user sees what was not taken.
    bool FormCloseQuery();

    // The grid's columns; a column whose field is given an editor here uses it
    // (the lookup box or the gender box), every other is a plain cell.
    void SetColumns(std::vector<ui::GridColumn> columns);
    void AttachEditor(const std::string& field, QStyledItemDelegate* editor);

    // The check of a national code typed or picked in the lookup editor: a
    // code of category NAT, found by key. Throws db::Error with the message
    // the user sees. An empty code passes (the check lists the row again).
    void CheckNationalCode(db::Dataset& ds);
    // What a text typed or picked in the lookup editor stands for: a listed
    // code (any case), the code at the front of a picked "code  description"
    // line, or the one code whose description it is. Anything else comes back
    // trimmed, for the check to refuse.
    std::string ResolveNationalCode(const QString& typed) const;
    // The codes as the lookup editor lists them: code, description, and the
    // line typing searches.
    QStandardItemModel& LookupList() { return *lookupList_; }

    // The stored gender code of an item text of the gender box and back
    // ("FEMALE" <-> "F", "MALE" <-> "M"); anything else gives an empty text.
    static QString GenderCode(const QString& item);
    static QString GenderItem(const QString& code);

public slots:
    void reject() override;

private:
    void ReadCodes();

    db::Table codeByKey_;  // CODE on CATEGORY;CODE, for the keyed check
    QStandardItemModel* lookupList_;
};

namespace submission {

// Sets the form up for the check: caption, instruction, editors, statement and
// its parameters, grid columns. Opens the query; throws db::Error when it fails.
void SetUpFixupForm(TFormCodeSetupNAT& form, FixupCheck check, const shell::TSignInState& state);

// The checks' grids: the nationality code set-up window (TFormCodeSetup) and,
// for each check with failing employees, this form, modal (parent only places it).
class GridFixups : public PreGenerationFixups {
public:
    GridFixups(db::Connection& conn, const shell::TSignInState& state, QWidget* parent);
    bool NationalityCodes() override;
    void Fix(FixupCheck check) override;

private:
    db::Connection& conn_;
    const shell::TSignInState& state_;
    QWidget* parent_;
};

// One check, or all of them, with the grids on the company's connection; the
// nationality set-up's outcome is given. Messages as real boxes.
bool RunFixupCheck(db::Connection& conn, FixupCheck check, const shell::TSignInState& state,
                   QWidget* parent = nullptr);
bool RunPreGenerationChecks(db::Connection& conn, const shell::TSignInState& state, QWidget* parent = nullptr,
                            bool nationalityCodesOk = true);

}  // namespace submission
