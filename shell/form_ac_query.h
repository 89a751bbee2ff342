// The ad-hoc query: the user marks codes of one kind (employees,
// departments, cost centres ...) and "Use Query" makes them the current
// employee selection, an IN condition in QueryFilterSql with the query code
// "AD-HOC". Nothing is stored.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "platform/db/query.h"
#include "shell/signin_state.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace ui {
class DataGrid;
}

namespace shell {

// One kind the picker offers.
struct AdhocKind {
    const char* caption;  // "Department"
    const char* kind;     // "DEP": the CODE category, or EMP_NO, EMP_NAME, FUND, PAY_TYPE
    const char* column;   // " EMPSERV.DEPARTMENT IN ("
};
// In the picker's order.
const std::vector<AdhocKind>& AdhocKinds();

// The condition of codes marked under a kind: "and " (or "and not " with the
// exclusion) + the kind's column + the codes, each quoted, separated by
// commas + ")". Empty when no code is given.
std::string AdhocQueryClause(const AdhocKind& kind, const std::vector<std::string>& codes, bool exclude);

// What the selection is, for the messages that name it: the kind's caption and
// the first three codes ("Department FIN, PRD"; "Employee# not E1, E2, E3 and
// 2 more" with the exclusion).
std::string AdhocQueryDescription(const AdhocKind& kind, const std::vector<std::string>& codes, bool exclude);

}  // namespace shell

class TFormACQuery : public QDialog {
    Q_OBJECT
public:
    TFormACQuery(db::Connection& conn, shell::TSignInState& state, QWidget* parent = nullptr);
    ~TFormACQuery() override;

    static constexpr int kApplied = 99;  // the tag when "Use Query" set a condition

    // The codes of the chosen kind: Code1, Code2 and the check-box column Selected.
    db::Query AdsQuery1;

    QComboBox* wwDBComboBoxField;  // "Query Field"
    QLineEdit* EditSearch;         // "Search": incremental on Code1
    ui::DataGrid* wwDBGrid1;
    QCheckBox* CheckBoxExclude;    // "Apply Exclusion?"
    QPushButton* BitBtn1;          // "Use Query"
    QPushButton* BitBtn2;          // "Close"

    std::string AdhocClause;
    int Tag() const { return tag_; }

    // Rebuilds and opens the list for the chosen kind.
    void wwDBComboBoxFieldChange();
    void BitBtn1Click();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const shell::AdhocKind& Kind() const;
    void ToggleMark(int row);

    shell::TSignInState& state_;
    int tag_ = 0;
};
