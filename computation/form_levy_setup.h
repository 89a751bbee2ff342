// "Employee Fund Class": the user's employees of the CPF-paying classes still
// employed in the basis year, with the class the payroll paid under
// (FUND_LEVY) and the class that actually applies (CATEGORY), which the user
// sets to one of the year's classes of FW_LEVY. Only CATEGORY is ever written.
#pragma once

#include <QDialog>

#include <set>
#include <string>

#include "platform/db/query.h"

class QPushButton;
class QStandardItemModel;

namespace shell {
struct TSignInState;
}
namespace ui {
class DataGrid;
}

class TFormLEvySetup : public QDialog {
    Q_OBJECT
public:
    TFormLEvySetup(db::Connection& conn, const shell::TSignInState& state, QWidget* parent = nullptr);
    ~TFormLEvySetup() override;

    db::Query adsqryEMP;    // live; the grid writes CATEGORY through it
    db::Query wwTablelEVY;  // the year's classes: CLASS, DESC, CATEGORY
    ui::DataGrid* wwDBGrid1;
    QPushButton* BitBtnClose;

    void FormCreate();
    // A class typed that is not one of the year's: "Invalid Class Code !"
    // (thrown; the row is not posted). An empty class is taken.
    void wwDBLookupCombo1NotInList(const std::string& typed) const;

private:
    const shell::TSignInState& state_;
    QStandardItemModel* classes_;
    std::set<std::string> classCodes_;
};
