/*
 * Keeps one table of every command and run that writes shared data, indexed by Writer, and applies
 * it in two ways. ApplyWriteRule walks the table for the form's class and finds each listed
 * control among the form's children. For a view-only user it holds the control: its enabled state
 * and tooltip are saved in dynamic properties, it is disabled with kViewOnlyTip, and a watcher
 * disables it again whenever the form re-enables it. For other users it releases what was held and
 * restores the saved state. MayStart and ViewOnlyRefusal serve the handlers and runs that check
 * before they write.
 */
#include "shell/write_rule.h"

#include <QAction>
#include <QEvent>
#include <QVariant>
#include <QWidget>

#include <iterator>

#include "shell/signin_state.h"

namespace shell {

namespace {

// Row i must be the entry of Writer i, because EntryOf indexes this array directly. Owner and name
// are compared as text with a form's class name and a child's object name. An entry whose name is
// no object name, such as a run's or a keyboard command's, matters to ApplyWriteRule only if some
// child bears exactly that name.
constexpr SharedWrite kSharedWrites[] = {
    {Writer::MenuRecalcCpf, "TFormMain", "SpeedButtonRecalcCpf", "the CPF records of the year"},
    {Writer::MenuIncomeTaxFormat, "TFormMain", "IncomeTaxFormat1", "employee rows and the submission files"},
    {Writer::MenuCrimsonLogicFormat, "TFormMain", "CrimsonLogicFormat1", "employee rows and the submission files"},
    {Writer::MenuClearStoredForms, "TFormMain", "ClearAllEIRASRecords1", "the stored forms of the year"},
    {Writer::MenuStoreIR8A, "TFormMain", "EIR8AReport1", "the stored forms of the year"},
    {Writer::MenuStoreAppendix8A, "TFormMain", "EAppendix8A1", "the stored forms of the year"},
    {Writer::MenuStoreIR8S, "TFormMain", "EIR8SReport1", "the stored forms of the year"},
    {Writer::MenuStoreAppendix8B, "TFormMain", "EAppendix8B1", "the stored forms of the year"},
    {Writer::MenuStorePayHistory, "TFormMain", "EPayHistory1", "the stored forms of the year"},
    {Writer::MenuShareImport, "TFormMain", "F10 share import", "the employees' share option rows"},
    {Writer::ShareImportStart, "TFormImportShare", "Preview", "the employees' share option rows"},
    {Writer::VolSaveRates, "TFormVol", "BitBtn1", "the monthly voluntary CPF rates"},
    {Writer::VolSaveRatesAll, "TFormVol", "BitBtn3", "the monthly voluntary CPF rates"},
    {Writer::IR8SInsert, "TFormIR8SS", "BitBtnInsert", "the IR8S months and refunds"},
    {Writer::IR8SSave, "TFormIR8SS", "BitBtnSave", "the IR8S months and refunds"},
    {Writer::IR8SDelete, "TFormIR8SS", "BitBtnDelete", "the IR8S months and refunds"},
    {Writer::EmpRecNew, "TFormEmpRec", "BitBtnNew", "the employee's additional record"},
    {Writer::EmpRecEdit, "TFormEmpRec", "BitBtnEdit", "the employee's additional record"},
    {Writer::EmpRecDelete, "TFormEmpRec", "BitBtnDelete", "the employee's additional record"},
    {Writer::EmpRecSave, "TFormEmpRec", "BitBtnSave", "the employee's additional record"},
    {Writer::EmpRecImport, "TFormEmpRec", "BitBtnImport", "the employees' benefit lines"},
    {Writer::EmpRecAdjustment, "TFormEmpRec", "BitBtnIRAS", "the employee's IR8A adjustment"},
    {Writer::EmpRecAddress, "TFormEmpRec", "CheckBoxAddress", "the employee's additional record"},
    {Writer::ShareAdd, "TFormShare", "BitBtn3", "the employee's share option rows"},
    {Writer::ShareSave, "TFormShare", "BitBtn5", "the employee's share option rows"},
    {Writer::ShareDelete, "TFormShare", "BitBtn4", "the employee's share option rows"},
    {Writer::ShareRecalculate, "TFormShare", "BitBtnReCal", "the employee's share option rows"},
    {Writer::GlobalSave, "TFormGlobal", "BitBtnSave", "the year's global allowance"},
    {Writer::GlobalApplyToAll, "TFormGlobal", "Button1", "every employee's global allowance"},
    {Writer::EmpLinkAdd, "TFormEmpLink", "BitBtnAdd", "the linked employees"},
    {Writer::EmpLinkSave, "TFormEmpLink", "BitBtn3", "the linked employees"},
    {Writer::EmpLinkDelete, "TFormEmpLink", "BitBtn2", "the linked employees"},
    {Writer::MosqGenerate, "TFormMOSQ", "btn1", "the mosque fund split"},
    {Writer::MosqEdit, "TFormMOSQ", "mosque fund edit", "the mosque fund split"},
    {Writer::MosqDelete, "TFormMOSQ", "mosque fund row delete", "the mosque fund split"},
    {Writer::StoreAppendix8B, "printing::TFormRPT", "Button1", "the stored forms of the year"},
    {Writer::PayHistoryPreview, "printing::TQRprnForm", "Preview", "the pay-history work table"},
    {Writer::PayHistoryGenerate, "printing::TQRprnForm", "btnGenerate", "the pay-history work table and the stored forms of the year"},
    {Writer::PrintResidenceSetting, "TQrFormMenu", "residence value setting", "the company's option \"Auto Compute Residence Value\""},
    {Writer::IR8ABuildSharedRows, "TDataModule3", "IR8A build's shared rows",
     "the mosque fund split, the Appendix 8A figures and the linked employees' hire dates"},
    {Writer::MailSendBySmtp, "TForm1", "mxBtnSendBySMTP", "mails to the employees"},
    {Writer::MailPasswordsBySmtp, "TForm1", "mxBtnPasswordBySMTP", "mails to the employees"},
    {Writer::MailSendBySmtpItem, "TForm1", "IRASBySMTP1", "mails to the employees"},
    {Writer::MailPasswordsBySmtpItem, "TForm1", "PasswordBySMTP1", "mails to the employees"},
    {Writer::MailZippedForms, "TForm1", "mxXPButton2", "mails the stored forms out"},
    {Writer::MailSendByExchange, "TForm1", "mxBtnSendByExchange", "mails to the employees"},
    {Writer::MailPasswordsByExchange, "TForm1", "mxBtnPasswordByExchange", "mails to the employees"},
    {Writer::MailSendByExchangeItem, "TForm1", "IRASByExchangeServer1", "mails to the employees"},
    {Writer::MailPasswordsByExchangeItem, "TForm1", "PasswordByExchangeServer1", "mails to the employees"},
    {Writer::MailSendByLotus, "TForm1", "mxBtnSendByLotus", "mails to the employees"},
    {Writer::MailPasswordsByLotus, "TForm1", "mxBtnPasswordByLotus", "mails to the employees"},
    {Writer::MailSendByLotusItem, "TForm1", "IRASByLotusNote1", "mails to the employees"},
    {Writer::MailPasswordsByLotusItem, "TForm1", "PasswordByLotusNotes1", "mails to the employees"},
    {Writer::MailPasswordEdit, "TForm1", "mxXPButton7", "the employees' mail passwords"},
    {Writer::MailPasswordEditItem, "TForm1", "MailPassword1", "the employees' mail passwords"},
    {Writer::MailPasswordsGenerate, "TForm1", "mxXPButton8", "the employees' mail passwords"},
    {Writer::MailPasswordsGenerateItem, "TForm1", "GeneratePasswordforallemployees1", "the employees' mail passwords"},
    {Writer::MailPasswordSave, "TfrmChgPass", "ButtonSave", "the employees' mail passwords"},
    {Writer::MailPasswordSaveAll, "TfrmChgPass", "Button1", "the employees' mail passwords"},
    {Writer::MailProfileNew, "TfrmUserProfile", "btnNew", "the mail profile"},
    {Writer::MailProfileEdit, "TfrmUserProfile", "btnEdit", "the mail profile"},
    {Writer::MailProfileSave, "TfrmUserProfile", "btnSave", "the mail profile"},
    {Writer::MailProfileDelete, "TfrmUserProfile", "btnDelete", "the mail profile"},
    {Writer::MailProfileOption, "TfrmUserProfile", "chk1", "the mail profile"},
    {Writer::IncomeTaxFormatGenerate, "TFormIRMenu", "BitBtn2", "employee rows and the submission files"},
    {Writer::CrimsonLogicFormatGenerate, "TFormGenerate", "BitBtn2", "employee rows and the submission files"},
    {Writer::FixupGridEdit, "TFormCodeSetupNAT", "fix-up grid edit", "the employees' rows"},
    {Writer::NationalityCodeEdit, "TFormCodeSetup", "nationality code edit", "the nationality codes' IRAS codes"},
    {Writer::QuerySave, "TFormQuery", "BitBtnSave", "the saved employee queries", Who::Everyone},
    {Writer::QueryDelete, "TFormQuery", "BitBtnDelete", "the saved employee queries", Who::Everyone},
    {Writer::QueryLineDelete, "TFormQuery", "query line delete", "the saved employee queries", Who::Everyone},
    {Writer::RunCpfRecalculation, "run", "CPF recalculation", "the CPF records of the year"},
    {Writer::RunPayHistoryBuild, "run", "pay-history build", "the pay-history work table"},
    {Writer::RunMailOut, "run", "mail-out", "mails to the employees"},
    {Writer::RunZippedForms, "run", "zipped forms", "mails the stored forms out"},
    {Writer::RunPasswordGeneration, "run", "password generation", "the employees' mail passwords"},
    {Writer::RunMailProfilePasswords, "run", "mail profile passwords", "the mail profile"},
    {Writer::RunAppendix8BPdf, "run", "Appendix 8B PDF run", "the stored forms of the year"},
    {Writer::RunIncomeTaxFormat, "run", "Income Tax Format run", "employee rows and the submission files"},
    {Writer::RunCrimsonLogicFormat, "run", "Crimson Logic Format run", "employee rows and the submission files"},
    {Writer::RunIR8APdf, "run", "IR8A PDF run", "the stored forms of the year"},
    {Writer::RunIR8SPdf, "run", "IR8S PDF run", "the stored forms of the year"},
    {Writer::RunAppendix8APdf, "run", "Appendix 8A PDF run", "the stored forms of the year"},
    {Writer::RunPayHistoryPdf, "run", "Pay history PDF run", "the stored forms of the year"},
    {Writer::RunShareImport, "run", "share option import", "the employees' share option rows"},
};

// The table has one entry per writer, in the writer's order, so EntryOf is an index.
constexpr bool InWriterOrder()
{
    // A writer added to the enumeration without a row, or a row without a writer, changes the size
    // and fails here; Count_ stays last, so its value is the number of writers.
    if (std::size(kSharedWrites) != static_cast<size_t>(Writer::Count_)) return false;
    for (size_t i = 0; i < std::size(kSharedWrites); ++i)
        if (kSharedWrites[i].id != static_cast<Writer>(i)) return false;
    return true;
}
// Evaluated by the compiler: a table out of order stops the build instead of letting EntryOf
// return another writer's entry.
static_assert(InWriterOrder(), "kSharedWrites lists every Writer once, in the enumeration's order");

// The dynamic properties the rule keeps on a control it holds.
constexpr const char* kHeld = "writeRuleHeld";
// Both saved values are written on the first hold only, so a later hold cannot record the disabled
// state and the tooltip the rule set itself.
constexpr const char* kWasEnabled = "writeRuleWasEnabled";
constexpr const char* kWasTip = "writeRuleWasTip";

// Keeps a held widget disabled when its form enables it again (a form that
// enables its buttons as rows come and go knows nothing of the rule).
class Keeper : public QObject {
public:
    using QObject::QObject;
    // Installed on each held widget as its child, so it goes when the widget does. It returns
    // false in every case, so the widget and any other filters still see the event.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Release clears the held mark before it restores the enabled state, so this test lets the
        // restore through. The setEnabled(false) here raises another EnabledChange, which stops at
        // isEnabled() being false.
        if (event->type() == QEvent::EnabledChange && HeldByWriteRule(*watched))
            if (auto* w = qobject_cast<QWidget*>(watched); w && w->isEnabled()) w->setEnabled(false);
        return false;
    }
};

// An object that is neither a widget nor an action counts as enabled and has no tooltip.
// SetControl leaves such an object unchanged, so holding one only marks it.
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
    // Only the first hold records the state to restore.
    if (!HeldByWriteRule(control)) {
        control.setProperty(kWasEnabled, ControlEnabled(control));
        control.setProperty(kWasTip, ControlTip(control));
        control.setProperty(kHeld, true);
    }
    // The watcher is installed once per control, marked by writeRuleKept, so holds repeated for
    // one sign-in after another do not stack filters. It stays after a release and does nothing
    // while the control is not held.
    if (qobject_cast<QWidget*>(&control) && !control.property("writeRuleKept").toBool()) {
        control.installEventFilter(new Keeper(&control));
        control.setProperty("writeRuleKept", true);
    }
    // For an action, its changed signal, emitted when its properties change, is watched instead.
    // The connection's context is the action itself, so the connection ends with the action.
    if (auto* a = qobject_cast<QAction*>(&control); a && !control.property("writeRuleKept").toBool()) {
        QObject::connect(a, &QAction::changed, a, [a] {
            if (HeldByWriteRule(*a) && a->isEnabled()) a->setEnabled(false);
        });
        control.setProperty("writeRuleKept", true);
    }
    // Applied on every hold, first or repeated, so a control the form re-enabled between sign-ins
    // is disabled again and shows the view-only tip.
    SetControl(control, false, kViewOnlyTip);
}

void Release(QObject& control)
{
    // A control that was never held keeps whatever the form gave it; its enabled state and tooltip
    // are not touched.
    if (!HeldByWriteRule(control)) return;
    control.setProperty(kHeld, false);
    // The mark goes first, or the watcher would see a held control become enabled and disable it
    // again. Example: a button held while enabled with the tip "Save" comes back enabled with
    // "Save".
    SetControl(control, control.property(kWasEnabled).toBool(), control.property(kWasTip).toString());
}

}  // namespace

std::span<const SharedWrite> SharedWrites() { return kSharedWrites; }

// w must be below Count_; the static_assert above guarantees that the index is the entry's
// position.
const SharedWrite& EntryOf(Writer w) { return kSharedWrites[static_cast<size_t>(w)]; }

// A linear scan of the whole table that returns the first entry with that owner and name. It
// returns null for any pair not listed, such as a run looked up with an owner other than "run".
const SharedWrite* FindSharedWrite(std::string_view owner, std::string_view name)
{
    for (const SharedWrite& w : kSharedWrites)
        if (w.owner == owner && w.name == name) return &w;
    return nullptr;
}

bool WritesSharedData(std::string_view owner, std::string_view name)
{
    const SharedWrite* w = FindSharedWrite(owner, name);
    // False both for unlisted controls and for entries marked Who::Everyone, such as the
    // saved-query buttons.
    return w && w->who == Who::Writers;
}

bool MayStart(const TSignInState& state, Writer w)
{
    // A user who is not view-only may start every entry; a view-only user may start only the
    // Who::Everyone ones. Example: for a view-only user QuerySave is allowed and RunMailOut is
    // refused.
    return !state.ViewOnly() || EntryOf(w).who == Who::Everyone;
}

std::string ViewOnlyRefusal(Writer w)
{
    const SharedWrite& e = EntryOf(w);
    // Built from the entry's name and what. Example: RunMailOut gives "Your user ID may view the
    // data only: the mail-out writes mails to the employees and was not started."
    return "Your user ID may view the data only: the " + std::string(e.name) + " writes " + std::string(e.what) +
           " and was not started.";
}

void ApplyWriteRule(QWidget& form, const TSignInState& state)
{
    // The most derived class's name as Qt's meta-object gives it, namespace included, so entries
    // for classes in a namespace must carry it, as the printing forms' entries do.
    const std::string_view owner = form.metaObject()->className();
    for (const SharedWrite& w : kSharedWrites) {
        // Who::Everyone entries are skipped, so neither holding nor releasing touches the
        // saved-query controls.
        if (w.owner != owner || w.who != Who::Writers) continue;
        // Searched through all descendants by object name, widgets and actions alike; the first
        // match is taken.
        QObject* control = form.findChild<QObject*>(QString::fromUtf8(w.name.data(), static_cast<qsizetype>(w.name.size())));
        // A listed control that the form has not made is skipped.
        if (!control) continue;
        // One call serves both kinds of sign-in: a form reused after a view-only sign-in gets its
        // controls back when a writer signs in.
        if (state.ViewOnly()) Hold(*control);
        else Release(*control);
    }
}

// False for a control that was never held, since an unset property converts to false.
bool HeldByWriteRule(const QObject& control) { return control.property(kHeld).toBool(); }

}  // namespace shell
