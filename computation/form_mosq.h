// The mosque-fund split per employee and year (CONTR_FUND): a grid to
// correct a row by hand and mark it "T" so that the next generation keeps it,
// and "Generate" to rebuild the other rows from the payroll deductions.
#pragma once

#include <QDialog>

#include <memory>
#include <string>
#include <unordered_map>

#include "platform/core/currency.h"

class QLabel;
class QPushButton;
class QKeyEvent;
class QMouseEvent;

namespace db {
class Connection;
class Dataset;
class Query;
class Table;
}  // namespace db
namespace shell {
struct TSignInState;
}
namespace ui {
class DataGrid;
}

class TFormMOSQ : public QDialog {
    Q_OBJECT
public:
    // Works on the given company connection with the given sign-in state; both
    // must outlive the form.
    TFormMOSQ(db::Connection& conn, const shell::TSignInState& state, QWidget* parent = nullptr);
    ~TFormMOSQ() override;

    ui::DataGrid* wwDBGrid1;
    QLabel* LabelHint;
    QPushButton* BitBtnFirst;
    QPushButton* BitBtnPrev;
    QPushButton* BitBtnNext;
    QPushButton* BitBtnLast;
    QPushButton* btn1;  // "Generate"
    QPushButton* BitBtnClose;

    db::Table& AdsTableMOSQ() { return *tableMosq_; }
    db::Query& AdsQueryEmp() { return *queryEmp_; }

    // Rebuilds the year's rows (computation::GenerateMosqFund) and shows them.
    // Throws what the generation throws.
    void GenerateMosqFund();

    void FormCreate();
    // "Generate": the generation with its error shown in a box.
    void btn1Click();
    // The four navigation buttons, told apart by the sender's name.
    void BitBtnFirstClick(QObject* sender);
    // F4 or the right mouse button: delete the current row after a confirmation.
    void DeleteCurrentRow();
    void wwDBGrid1KeyDown(QKeyEvent* event);
    void wwDBGrid1MouseDown(QMouseEvent* event);
    void AdsTableMOSQCODE1_AMTValidate(db::Dataset& ds);
    void AdsTableMOSQCODE2_AMTValidate(db::Dataset& ds);
    void AdsTableMOSQCalcFields(db::Dataset& ds);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ReloadGrid();

    db::Connection& conn_;
    const shell::TSignInState& state_;
    std::unique_ptr<db::Table> tableMosq_;
    std::unique_ptr<db::Query> queryEmp_;
    // The amounts as they were when the row went into edit: tells which one the user changed.
    core::Currency editCode1_, editCode2_;
    std::unordered_map<std::string, std::string> names_;  // AdsQueryEmp by EMP_NO
};
