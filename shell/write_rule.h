// Who may write data that all users of a company share: one rule and one list.
//
// A view-only user (TSignInState::ViewOnly, "T" in the payroll system's user
// table) looks at everything and writes nothing that other users share: not
// the year's parameters, not employee rows, not the CPF records, not the
// stored forms. Every command and run that does is on the list below, and
// the list is applied in one place: a form (the main menu included) calls
// ApplyWriteRule once its controls exist, and each control on the list is
// disabled for such a user with kViewOnlyTip and kept so; a run on the list
// asks MayStart at its start and refuses. A new command that writes goes on
// the list; the menu's table test fails for a control of the menu the list
// does not classify.
#pragma once

#include <span>
#include <string>
#include <string_view>

class QObject;
class QWidget;

namespace shell {

struct TSignInState;

struct SharedWrite {
    // The form whose control starts the write, by its class name
    // ("TFormMain": the main menu), or "run" for a run's own start.
    std::string_view owner;
    // The control's object name, or the run's name.
    std::string_view name;
    // What it writes, for the refusal.
    std::string_view what;
};

// The list of every command and run that writes shared data.
std::span<const SharedWrite> SharedWrites();

// Whether a form's control, or a run ("run"), is on the list.
bool WritesSharedData(std::string_view owner, std::string_view name);

// Whether the signed-in user may start a command or run of the list (one
// that is not on it he may always start).
bool MayStart(const TSignInState& state, std::string_view owner, std::string_view name);

// The message of a run or command of the list that a view-only user started.
std::string ViewOnlyRefusal(std::string_view run);

// The menu's share import, started by F10 (no control of its own).
inline constexpr std::string_view kShareImportCommand = "F10 share import";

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
