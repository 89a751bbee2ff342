// "CPF Voluntary Report": picks an employee range, the year or one month and
// whether months without voluntary CPF are left out, then previews the report
// (computation/voluntary_cpf.h).
#pragma once

#include <QDialog>
#include <QString>

#include "computation/voluntary_cpf.h"
#include <memory>

class QCheckBox;
class QComboBox;
class QPushButton;
class QStandardItemModel;
class TDataModuleEmp;

namespace shell {
struct TSignInState;
}

class TFormVolRpt : public QDialog {
    Q_OBJECT
    Q_PROPERTY(QString REPORT MEMBER REPORT)
    Q_PROPERTY(QString ppLabelQuery MEMBER ppLabelQuery)
public:
    TFormVolRpt(db::Connection& conn, const shell::TSignInState& state, QWidget* parent = nullptr);
    ~TFormVolRpt() override;

    // The menu sets these before the form is shown: the company name heading
    // the report and its query label ("Query : " + the active query's code).
    QString REPORT;
    QString ppLabelQuery;

    QComboBox* wwDBLookupComboEmp1;
    QComboBox* wwDBLookupComboEmp2;
    QComboBox* wwDBComboBox1;  // the twelve months, then "DETAIL"
    QCheckBox* CheckBox1;      // "Print Employee with Voluntary Contribution ? "
    QPushButton* BitBtn2;      // "&Preview"
    QPushButton* BitBtn1;      // Close

    // The options the boxes stand for.
    computation::VoluntaryReportOptions Options() const;
    void FormCreate();
    void FormDestroy();
    // "&Preview": the report, or the range message with the focus on the first box.
    computation::VoluntaryReportOutcome BitBtn2Click();

private:
    db::Connection& conn_;
    const shell::TSignInState& state_;
    // The employee pickers' list (its wwTableEmp), from creation to destruction.
    std::unique_ptr<TDataModuleEmp> dataModuleEmp_;
    QStandardItemModel* list_;
};
