#include "shell/write_rule.h"

#include <QAction>
#include <QEvent>
#include <QVariant>
#include <QWidget>

#include "shell/signin_state.h"

namespace shell {

namespace {

constexpr SharedWrite kSharedWrites[] = {
    // The main menu's commands whose every use writes: the user cannot start them.
    {"TFormMain", "SpeedButtonRecalcCpf", "the CPF records of the year"},
    {"TFormMain", "IncomeTaxFormat1", "employee rows and the submission files"},
    {"TFormMain", "CrimsonLogicFormat1", "employee rows and the submission files"},
    {"TFormMain", "ClearAllEIRASRecords1", "the stored forms of the year"},
    {"TFormMain", "EIR8AReport1", "the stored forms of the year"},
    {"TFormMain", "EAppendix8A1", "the stored forms of the year"},
    {"TFormMain", "EIR8SReport1", "the stored forms of the year"},
    {"TFormMain", "EAppendix8B1", "the stored forms of the year"},
    {"TFormMain", "EPayHistory1", "the stored forms of the year"},
    // The share import has no control of its own: F10 on the menu starts it.
    {"TFormMain", kShareImportCommand, "the employees' share option rows"},
    // Forms the user may open to look at: the controls that save.
    {"TFormVol", "BitBtn1", "the monthly voluntary CPF rates"},
    {"TFormVol", "BitBtn3", "the monthly voluntary CPF rates"},
    {"TFormIR8SS", "BitBtnInsert", "the IR8S months and refunds"},
    {"TFormIR8SS", "BitBtnSave", "the IR8S months and refunds"},
    {"TFormIR8SS", "BitBtnDelete", "the IR8S months and refunds"},
    {"TFormEmpRec", "BitBtnNew", "the employee's additional record"},
    {"TFormEmpRec", "BitBtnEdit", "the employee's additional record"},
    {"TFormEmpRec", "BitBtnDelete", "the employee's additional record"},
    {"TFormEmpRec", "BitBtnSave", "the employee's additional record"},
    {"TFormEmpRec", "BitBtnImport", "the employees' benefit lines"},
    {"TFormEmpRec", "BitBtnIRAS", "the employee's IR8A adjustment"},
    {"TFormEmpRec", "CheckBoxAddress", "the employee's additional record"},
    {"TFormShare", "BitBtn3", "the employee's share option rows"},
    {"TFormShare", "BitBtn5", "the employee's share option rows"},
    {"TFormShare", "BitBtn4", "the employee's share option rows"},
    {"TFormShare", "BitBtnReCal", "the employee's share option rows"},
    {"TFormGlobal", "BitBtnSave", "the year's global allowance"},
    {"TFormGlobal", "Button1", "every employee's global allowance"},
    {"TFormEmpLink", "BitBtnAdd", "the linked employees"},
    {"TFormEmpLink", "BitBtn3", "the linked employees"},
    {"TFormEmpLink", "BitBtn2", "the linked employees"},
    {"TFormMOSQ", "btn1", "the mosque fund split"},
    {"printing::TFormRPT", "Button1", "the stored forms of the year"},
    {"printing::TQRprnForm", "Preview", "the pay-history work table"},
    {"printing::TQRprnForm", "btnGenerate", "the pay-history work table and the stored forms of the year"},
    // The mail-out: sending mails the company's forms and passwords out, and
    // the passwords and the mail profile are shared by all users.
    {"TForm1", "mxBtnSendBySMTP", "mails to the employees"},
    {"TForm1", "mxBtnPasswordBySMTP", "mails to the employees"},
    {"TForm1", "IRASBySMTP1", "mails to the employees"},
    {"TForm1", "PasswordBySMTP1", "mails to the employees"},
    {"TForm1", "mxXPButton2", "mails the stored forms out"},
    {"TForm1", "mxBtnSendByExchange", "mails to the employees"},
    {"TForm1", "mxBtnPasswordByExchange", "mails to the employees"},
    {"TForm1", "IRASByExchangeServer1", "mails to the employees"},
    {"TForm1", "PasswordByExchangeServer1", "mails to the employees"},
    {"TForm1", "mxBtnSendByLotus", "mails to the employees"},
    {"TForm1", "mxBtnPasswordByLotus", "mails to the employees"},
    {"TForm1", "IRASByLotusNote1", "mails to the employees"},
    {"TForm1", "PasswordByLotusNotes1", "mails to the employees"},
    {"TForm1", "mxXPButton7", "the employees' mail passwords"},
    {"TForm1", "MailPassword1", "the employees' mail passwords"},
    {"TForm1", "mxXPButton8", "the employees' mail passwords"},
    {"TForm1", "GeneratePasswordforallemployees1", "the employees' mail passwords"},
    {"TfrmChgPass", "ButtonSave", "the employees' mail passwords"},
    {"TfrmChgPass", "Button1", "the employees' mail passwords"},
    {"TfrmUserProfile", "btnNew", "the mail profile"},
    {"TfrmUserProfile", "btnEdit", "the mail profile"},
    {"TfrmUserProfile", "btnSave", "the mail profile"},
    {"TfrmUserProfile", "btnDelete", "the mail profile"},
    {"TfrmUserProfile", "chk1", "the mail profile"},
    // The generator dialogs' Generate: the fix-up checks correct employee rows.
    {"TFormIRMenu", "BitBtn2", "employee rows and the submission files"},
    {"TFormGenerate", "BitBtn2", "employee rows and the submission files"},
    // Runs, refused at their start whoever starts them.
    {"run", "CPF recalculation", "the CPF records of the year"},
    {"run", "pay-history build", "the pay-history work table"},
    {"run", "mail-out", "mails to the employees"},
    {"run", "zipped forms", "mails the stored forms out"},
    {"run", "password generation", "the employees' mail passwords"},
    {"run", "mail profile passwords", "the mail profile"},
    {"run", "Appendix 8B PDF run", "the stored forms of the year"},
    {"run", "Income Tax Format run", "employee rows and the submission files"},
    {"run", "Crimson Logic Format run", "employee rows and the submission files"},
    {"run", "IR8A PDF run", "the stored forms of the year"},
    {"run", "IR8S PDF run", "the stored forms of the year"},
    {"run", "Appendix 8A PDF run", "the stored forms of the year"},
    {"run", "Pay history PDF run", "the stored forms of the year"},
};

// The dynamic properties the rule keeps on a control it holds.
constexpr const char* kHeld = "writeRuleHeld";
constexpr const char* kWasEnabled = "writeRuleWasEnabled";
constexpr const char* kWasTip = "writeRuleWasTip";

// Keeps a held widget disabled when its form enables it again (a form that
// enables its buttons as rows come and go knows nothing of the rule).
class Keeper : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::EnabledChange && HeldByWriteRule(*watched))
            if (auto* w = qobject_cast<QWidget*>(watched); w && w->isEnabled()) w->setEnabled(false);
        return false;
    }
};

bool ControlEnabled(const QObject& o)
{
    if (auto* w = qobject_cast<const QWidget*>(&o)) return w->isEnabled();
    if (auto* a = qobject_cast<const QAction*>(&o)) return a->isEnabled();
    return true;
}

QString ControlTip(const QObject& o)
{
    if (auto* w = qobject_cast<const QWidget*>(&o)) return w->toolTip();
    if (auto* a = qobject_cast<const QAction*>(&o)) return a->toolTip();
    return {};
}

void SetControl(QObject& o, bool enabled, const QString& tip)
{
    if (auto* w = qobject_cast<QWidget*>(&o)) {
        w->setEnabled(enabled);
        w->setToolTip(tip);
    } else if (auto* a = qobject_cast<QAction*>(&o)) {
        a->setEnabled(enabled);
        a->setToolTip(tip);
    }
}

void Hold(QObject& control)
{
    if (!HeldByWriteRule(control)) {
        control.setProperty(kWasEnabled, ControlEnabled(control));
        control.setProperty(kWasTip, ControlTip(control));
        control.setProperty(kHeld, true);
    }
    if (qobject_cast<QWidget*>(&control) && !control.property("writeRuleKept").toBool()) {
        control.installEventFilter(new Keeper(&control));
        control.setProperty("writeRuleKept", true);
    }
    if (auto* a = qobject_cast<QAction*>(&control); a && !control.property("writeRuleKept").toBool()) {
        QObject::connect(a, &QAction::changed, a, [a] {
            if (HeldByWriteRule(*a) && a->isEnabled()) a->setEnabled(false);
        });
        control.setProperty("writeRuleKept", true);
    }
    SetControl(control, false, kViewOnlyTip);
}

void Release(QObject& control)
{
    if (!HeldByWriteRule(control)) return;
    control.setProperty(kHeld, false);
    SetControl(control, control.property(kWasEnabled).toBool(), control.property(kWasTip).toString());
}

}  // namespace

std::span<const SharedWrite> SharedWrites() { return kSharedWrites; }

bool WritesSharedData(std::string_view owner, std::string_view name)
{
    for (const SharedWrite& w : kSharedWrites)
        if (w.owner == owner && w.name == name) return true;
    return false;
}

bool MayStart(const TSignInState& state, std::string_view owner, std::string_view name)
{
    return !state.ViewOnly() || !WritesSharedData(owner, name);
}

std::string ViewOnlyRefusal(std::string_view run)
{
    std::string what;
    for (const SharedWrite& w : kSharedWrites)
        if (w.name == run) what = w.what;
    return "Your user ID may view the data only: the " + std::string(run) + " writes " +
           (what.empty() ? std::string("data all users share") : what) + " and was not started.";
}

void ApplyWriteRule(QWidget& form, const TSignInState& state)
{
    const std::string_view owner = form.metaObject()->className();
    for (const SharedWrite& w : kSharedWrites) {
        if (w.owner != owner) continue;
        QObject* control = form.findChild<QObject*>(QString::fromUtf8(w.name.data(), static_cast<qsizetype>(w.name.size())));
        if (!control) continue;
        if (state.ViewOnly()) Hold(*control);
        else Release(*control);
    }
}

bool HeldByWriteRule(const QObject& control) { return control.property(kHeld).toBool(); }

}  // namespace shell
