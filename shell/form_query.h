// The query generator: saved employee selections (QUERYHD heads and their
// QUERY lines) made, edited, tested, previewed and deleted; on closing, the
// edited query may become the current selection of the sign-in state.
//
// A line is an optional "(", a field of the field catalogue (RTABLE rows of
// EMPLOYEE and EMPSERV), one of seven operators, a value, an optional ")" and
// the relation to the next line. Lines are checked as they are stored and as
// a whole when the query is tested, and turned into SQL only by
// shell::BuildQueryClause.
#pragma once

#include <QDialog>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/query.h"
#include "platform/db/table.h"
#include "shell/data_module_emp.h"
#include "shell/signin_state.h"

class QLineEdit;
class QPushButton;
class QToolButton;

namespace ui {
class DataGrid;
}

namespace shell {

// Codes no saved query may take and the query list never shows: "ALL" (no
// selection), the built-in "TERM", "HIRE" and "CONF", and "ACTIVE".
bool IsReservedQueryCode(std::string_view code);

// A field of the catalogue a query line can test.
struct CatalogueField {
    int no = 0;           // NO2
    std::string heading;  // HEADING: the line's DESCRIPTION
    std::string field;    // FIELD: the EMPLOYEE or EMPSERV column
    std::string type;     // TYPE1: "D" date, "N"/"I" number, else text
};
// The catalogue row of a number, or of a field name; nothing when there is none.
std::optional<CatalogueField> FindCatalogueField(db::Connection& c, int no);
std::optional<CatalogueField> FindCatalogueField(db::Connection& c, std::string_view field);

// Why one line may not be stored, or empty text: a line that names a field
// must name a catalogue field; the operator is one of the seven (or not yet
// chosen), the relation AND, OR or none, the brackets "(" and ")" or none.
std::string CheckQueryLine(db::Connection& c, db::Dataset& line);
// Why the code's lines may not be used as a query, or empty text: every line
// that names a field passes CheckQueryLine and has an operator, and the
// brackets balance.
std::string CheckQueryLines(db::Connection& c, std::string_view code);

// Where a line's value is picked from.
struct ValuePicker {
    enum class Kind { None, Calendar, List, PayGroup, FundLevy, Bank, EmployeeByNo, EmployeeByName, Code };
    Kind kind = Kind::None;
    std::string category;  // LIST TYPE or CODE CATEGORY
};
ValuePicker ValuePickerFor(std::string_view type, std::string_view field);

}  // namespace shell

class TFormQuery : public QDialog {
    Q_OBJECT
public:
    TFormQuery(db::Connection& conn, shell::TSignInState& state, QWidget* parent = nullptr);
    ~TFormQuery() override;

    // ---- Datasets
    db::Table wwTableHd;       // QUERYHD by CODE
    db::Table wwTableQuery;    // QUERY: the current code's lines by ID
    db::Query wwQueryField;    // the field catalogue by NO2
    db::Query AdsQueryEmp;     // the test of the built condition
    db::Query AdsQueryList;    // the employees of the preview
    db::Table wwTableGrpTrx;   // PGRP_TRX: the employment windows of the preview and pickers

    // ---- Controls
    ui::DataGrid* wwDBGridField;       // the catalogue: "No", "HEADING"
    QLineEdit* wwDBLookupCombo1;       // "Query Name :"
    QToolButton* ButtonLookupCode;     // its button: the list of saved queries
    QLineEdit* EditDescription;        // "Description :"
    ui::DataGrid* wwDBGrid1;           // the lines
    QPushButton* BitBtnNew;            // "&New"
    QPushButton* BitBtnDelete;         // "&Delete "
    QPushButton* BitBtnSave;           // "&Save "
    QPushButton* BitBtnCancel;         // "&Cancel "
    QPushButton* BitBtnPreview;        // "Preview"
    QPushButton* BitBtnClose;          // "&Close"

    // ---- Steps and commands
    void FormShow();
    // Asks about a line being edited, tests the query, offers to use it; false keeps the form open.
    bool FormCloseQuery();
    void BitBtnNewClick();
    void BitBtnSaveClick();
    void BitBtnCancelClick();
    void BitBtnDeleteClick();
    void BitBtnPreviewClick();
    void BitBtnCloseClick();
    // Leaving the code picker: a new code is stored, an existing one shown.
    void wwDBLookupCombo1Exit();
    // The picker's button: chooses among the saved queries.
    void ButtonLookupCodeClick();
    void EditDescriptionExit();
    // Test of the current query (deletes its empty lines first); false, with
    // the message shown, when it cannot be used.
    bool ValidateQuery();
    // The value picker of the current line.
    void ChooseLineValue();
    // The catalogue picker for the current line.
    void ChooseLineField();
    // Fills the current line from the catalogue row of the number and posts
    // it; false (with the reason shown) when there is none or it is refused.
    bool TakeField(int no);
    // "Are you sure to delete this Line ?", then deletes the current line.
    void DeleteLine();
    // Appends an empty line after the last one and moves to its "NO" cell.
    void AppendLine();

    // Whether the lines grid takes input: the picker holds the stored current code.
    bool LinesEnabled() const;
    // Whether closing made the edited query the current selection.
    bool QueryUsed() const { return used_; }
    // The code whose lines the grid shows; empty when none.
    const std::string& CurrentCode() const { return code_; }

    // Closing by any way (Esc, the close box, "&Close") runs FormCloseQuery first.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildForm();
    void ShowQuery(const std::string& code);  // heads and lines of the code, or none
    void UpdateControls();
    bool HeaderPending() const;
    bool LinePending() const;
    void CancelPending();
    void wwDBGrid1KeyDown(QKeyEvent* event);
    void OnRelationChosen(const QModelIndex& cell);
    // The employee statement of the test and the preview with the built clause.
    void SetTestSql(db::Query& q, const std::string& columns, const std::string& clause, bool userFilter);
    std::optional<std::string> PickValue(const shell::ValuePicker& picker);
    std::optional<std::string> PickEmployee(bool byName);

    db::Connection& conn_;
    shell::TSignInState& state_;
    shell::PayGroupWindows windows_;
    std::string code_;       // the stored head the grid shows
    bool closing_ = false;
    bool used_ = false;
    bool opened_ = false;
};
