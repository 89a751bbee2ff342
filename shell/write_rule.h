// Who may write data that all users of a company share: one rule and one list.
//
// A view-only user (TSignInState::ViewOnly, "T" in the payroll system's user
// table) looks at everything and writes nothing that other users share: not
// the year's parameters, not employee rows, not the CPF records, not the
// stored forms. Every command and run that writes is an entry of the closed
// list below (Writer), and the list is applied in one place: a form (the
// main menu included) calls ApplyWriteRule once its controls exist, and each
// control on the list is disabled for such a user with kViewOnlyTip and kept
// so; a handler or run asks MayStart with its entry before it writes and
// refuses. There is no way to ask for a writer the list does not name. The
// few writes each user keeps for himself (his saved employee queries) are
// entries too, marked Who::Everyone.
#pragma once

#include <span>
#include <string>
#include <string_view>

class QObject;
class QWidget;

namespace shell {

struct TSignInState;

// Every command and run that writes data all users share, one entry each.
// The list is closed: a run or control names its entry here, so a writer
// that is not on the list cannot ask to start, and the compiler checks the
// name. Keep the order of the table in write_rule.cpp.
enum class Writer : unsigned char {
    // The main menu: every use writes.
    MenuRecalcCpf,
    MenuIncomeTaxFormat,
    MenuCrimsonLogicFormat,
    MenuClearStoredForms,
    MenuStoreIR8A,
    MenuStoreAppendix8A,
    MenuStoreIR8S,
    MenuStoreAppendix8B,
    MenuStorePayHistory,
    MenuShareImport,  // F10: no control of its own
    ShareImportStart,  // the share import form's Import
    // Forms a view-only user may open to look at: the controls that save.
    VolSaveRates,
    VolSaveRatesAll,
    IR8SInsert,
    IR8SSave,
    IR8SDelete,
    EmpRecNew,
    EmpRecEdit,
    EmpRecDelete,
    EmpRecSave,
    EmpRecImport,
    EmpRecAdjustment,
    EmpRecAddress,
    ShareAdd,
    ShareSave,
    ShareDelete,
    ShareRecalculate,
    GlobalSave,
    GlobalApplyToAll,
    EmpLinkAdd,
    EmpLinkSave,
    EmpLinkDelete,
    MosqGenerate,
    MosqEdit,    // typing in the grid
    MosqDelete,  // F4 or the right-click menu on the grid
    StoreAppendix8B,
    PayHistoryPreview,
    PayHistoryGenerate,
    PrintResidenceSetting,  // saved when a run starts, not by a control
    IR8ABuildSharedRows,    // the IR8A build behind every preview: left unwritten, not refused
    // The mail-out.
    MailSendBySmtp,
    MailPasswordsBySmtp,
    MailSendBySmtpItem,
    MailPasswordsBySmtpItem,
    MailZippedForms,
    MailSendByExchange,
    MailPasswordsByExchange,
    MailSendByExchangeItem,
    MailPasswordsByExchangeItem,
    MailSendByLotus,
    MailPasswordsByLotus,
    MailSendByLotusItem,
    MailPasswordsByLotusItem,
    MailPasswordEdit,
    MailPasswordEditItem,
    MailPasswordsGenerate,
    MailPasswordsGenerateItem,
    MailPasswordSave,
    MailPasswordSaveAll,
    MailProfileNew,
    MailProfileEdit,
    MailProfileSave,
    MailProfileDelete,
    MailProfileOption,
    // The generator dialogs' Generate: the fix-up checks correct employee rows.
    IncomeTaxFormatGenerate,
    CrimsonLogicFormatGenerate,
    FixupGridEdit,          // typing in a fix-up grid of those checks
    NationalityCodeEdit,    // typing in the nationality code set-up grid
    // Saved employee queries: every user keeps them, view-only users too.
    QuerySave,
    QueryDelete,
    QueryLineDelete,
    // Runs, refused at their start whoever starts them.
    RunCpfRecalculation,
    RunPayHistoryBuild,
    RunMailOut,
    RunZippedForms,
    RunPasswordGeneration,
    RunMailProfilePasswords,
    RunAppendix8BPdf,
    RunIncomeTaxFormat,
    RunCrimsonLogicFormat,
    RunIR8APdf,
    RunIR8SPdf,
    RunAppendix8APdf,
    RunPayHistoryPdf,
    RunShareImport,
    Count_
};

// Who may start an entry.
enum class Who : unsigned char {
    Writers,   // not a view-only user
    Everyone,  // each user keeps his own; the rule lets a view-only user too
};

struct SharedWrite {
    Writer id;
    // The form whose control starts the write, by its class name
    // ("TFormMain": the main menu), or "run" for a run's own start.
    std::string_view owner;
    // The control's object name, or the run's name.
    std::string_view name;
    // What it writes, for the refusal.
    std::string_view what;
    Who who = Who::Writers;
};

// The list of every command and run that writes shared data.
std::span<const SharedWrite> SharedWrites();
const SharedWrite& EntryOf(Writer w);

// The entry of a form's control (or of a run by its name), or null: for
// tests that classify the controls they find.
const SharedWrite* FindSharedWrite(std::string_view owner, std::string_view name);
// Whether a form's control, or a run ("run"), is on the list as a writer a
// view-only user may not start.
bool WritesSharedData(std::string_view owner, std::string_view name);

// Whether the signed-in user may start the entry.
bool MayStart(const TSignInState& state, Writer w);

// The message of an entry a view-only user started.
std::string ViewOnlyRefusal(Writer w);

// The rule on a form's controls of the list (found by object name among the
// form's children, widgets and actions alike): for a view-only user each is
// disabled with kViewOnlyTip and stays disabled whatever the form does
// later; for any other user a control the rule held gets back its enabled
// state and tooltip. Called when the controls exist, and again by a form
// that serves one sign-in after another (the main menu).
void ApplyWriteRule(QWidget& form, const TSignInState& state);

// Whether the rule holds the control disabled (for a view-only user).
bool HeldByWriteRule(const QObject& control);

}  // namespace shell
