/*
 * Builds the "Period Initialize" dialog and hands its work to `computation::RecalculateCpf` or
 * `computation::ClearBasisYearBonus`. On every show it first checks that the basis year has a
 * PAYPARA1 row, and closes again if it has none. The option boxes start hidden, and F10 reveals
 * three of them. `Options()` turns the boxes' state into the `CpfRecalcOptions` a run receives.
 * "&Process" runs the recalculation with `FormInit` as the progress target, keeps the outcome for
 * `LastOutcome()`, previews the check report when a completed run left warnings, and then accepts.
 */
#include "computation/form_prd_init.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "computation/cpf_check_report.h"
#include "computation/form_init.h"
#include "platform/db/query.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/run_reporter.h"
#include "shell/signin_state.h"
#include "shell/sql_helpers.h"

TFormPrdInit::TFormPrdInit(db::Connection& conn, const shell::TSignInState& state, QWidget* parent)
    : QDialog(parent), conn_(conn), state_(state)
{
    setObjectName("FormPrdInit");
    setWindowTitle("Period Initialize");

    Panel1 = new QLabel("                                  Process Pay Transaction", this);
    Panel1->setObjectName("Panel1");
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    QFont bold = Panel1->font();
    bold.setBold(true);
    Panel1->setFont(bold);
    Label1 = new QLabel("This function will compute:", this);
    Label2 = new QLabel("1. Voluntary Contribution", this);
    Label3 = new QLabel("2. Supplementary Bonus", this);
    Label4 = new QLabel("3. CPF contribution", this);
    CheckBox1 = new QCheckBox("Recalculate Ordinary/Additional Wages ?", this);
    CheckBoxClear = new QCheckBox("Clear  Voluntary record ?", this);
    CheckBoxExclude = new QCheckBox("Excluding BONUSP  except for CPF Contribution ", this);
    CheckBoxCPFMax = new QCheckBox("Do not include BONUSP in the CPFMAX calculation?", this);
    // One table both names and hides the boxes here and sets their order in the layout below, so a
    // box added to it is handled in both places.
    const std::pair<QCheckBox*, const char*> boxes[] = {{CheckBox1, "CheckBox1"},
                                                         {CheckBoxClear, "CheckBoxClear"},
                                                         {CheckBoxExclude, "CheckBoxExclude"},
                                                         {CheckBoxCPFMax, "CheckBoxCPFMax"}};
    for (auto [box, name] : boxes) {
        box->setObjectName(name);
        // All four boxes start hidden; F10 later shows CheckBox1, CheckBoxClear and
        // CheckBoxExclude, so CheckBoxCPFMax stays hidden for the dialog's life.
        box->setVisible(false);
    }
    BitBtn1 = new QPushButton("&Process", this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setDefault(true);
    BitBtn3 = new QPushButton("&Cancel", this);
    BitBtn3->setObjectName("BitBtn3");
    // Process goes through `BitBtn1Click`, which decides whether the dialog closes; Cancel rejects
    // directly.
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn3, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Panel1);
    layout->addSpacing(8);
    for (QLabel* l : {Label1, Label2, Label3, Label4}) layout->addWidget(l);
    layout->addSpacing(8);
    for (auto [box, name] : boxes) layout->addWidget(box);
    layout->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn3);
    layout->addLayout(buttons);
    resize(453, 308);

    // Created once here and handed to the reporter of every run started from `BitBtn1Click`.
    FormInit = new TFormInit(this);
}

TFormPrdInit::~TFormPrdInit() = default;

computation::CpfRecalcOptions TFormPrdInit::Options() const
{
    // CheckBox1 and CheckBoxClear count only when they are visible and checked, so they stay off
    // until F10 has been pressed; CheckBoxExclude is read from its checked state alone.
    return {!CheckBox1->isHidden() && CheckBox1->isChecked(), !CheckBoxClear->isHidden() && CheckBoxClear->isChecked(),
            CheckBoxExclude->isChecked()};
}

void TFormPrdInit::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Runs on every show, not only the first, so the year check repeats each time the dialog is
    // reopened.
    FormShow();
}

void TFormPrdInit::FormShow()
{
    db::Query q(conn_);
    shell::ApplyTablePassword(q);
    q.SetSql("SELECT YEAR FROM PAYPARA1 WHERE YEAR = :YEAR");
    q.ParamByName("YEAR").SetAsString(state_.BasisYear);
    q.Open();
    if (q.Eof()) {
        ui::CurrentDialogs().Information("Database Year not defined ! ");
        // The reject is queued for the event loop instead of being called inside the show event,
        // so the dialog finishes showing before it closes.
        QTimer::singleShot(0, this, &QDialog::reject);
    }
}

void TFormPrdInit::keyPressEvent(QKeyEvent* event)
{
    // F10 and F11 are consumed here and never reach `QDialog`; every other key, Escape and Enter
    // included, keeps the base handling.
    if (event->key() == Qt::Key_F10 || event->key() == Qt::Key_F11) {
        FormKeyDown(event->key());
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFormPrdInit::FormKeyDown(int key)
{
    if (key == Qt::Key_F10) {
        for (QCheckBox* b : {CheckBox1, CheckBoxClear, CheckBoxExclude}) b->setVisible(true);
    } else if (key == Qt::Key_F11) {
        ui::QtReporter reporter(this);
        try {
            // Only a completed clear closes the dialog; any other result leaves it open, and an
            // exception is reported through the same reporter instead of leaving the key handler.
            if (computation::ClearBasisYearBonus(conn_, state_, reporter).result == run::Result::Completed) accept();
        } catch (const std::exception& e) {
            reporter.Error(e.what());
        }
    }
}

void TFormPrdInit::BitBtn1Click()
{
    {
        // The inner block destroys the reporter before the report is printed or the dialog
        // accepted.
        ui::QtReporter reporter(this, FormInit);
        outcome_ = computation::RecalculateCpf(conn_, state_, Options(), reporter);
    }
    // A check that refused the run leaves the dialog open to go to the parameters first.
    if (outcome_.result == run::Result::Refused) return;
    // The warning report is printed only after a completed run; other results except Refused close
    // the dialog with no report.
    if (outcome_.result == run::Result::Completed && !outcome_.warnings.empty()) {
        computation::TCpfCheckReport report(outcome_.warnings);
        report.ppReport1.Print(this);
    }
    accept();
}
