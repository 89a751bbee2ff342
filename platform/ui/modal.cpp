/*
 * ShowModal sends every modal dialog either to exec() or, while a ScopedModalScript lives, to that
 * script's next step. Each script object installs itself as current and restores the previous one
 * when destroyed, so nested objects must end in reverse order of creation.
 */
#include "platform/ui/modal.h"

#include "platform/ui/buttons.h"
#include "platform/ui/dialogs.h"

namespace ui {

namespace {
// The innermost live script, or null when none is active.
ScopedModalScript* g_script = nullptr;
}

int ShowModal(QDialog& dialog)
{
    EnterPressesFocusedButtons(dialog);
    KeepOnScreenWhenShownOrResized(dialog);
    if (g_script) return g_script->Run(dialog);
    return dialog.exec();
}

ScopedModalScript::ScopedModalScript(std::vector<Script> scripts)
    : scripts_(std::make_move_iterator(scripts.begin()), std::make_move_iterator(scripts.end())), previous_(g_script)
{
    g_script = this;
}

ScopedModalScript::~ScopedModalScript() { g_script = previous_; }

ScopedModalScript& ScopedModalScript::Then(Script s)
{
    scripts_.push_back(std::move(s));
    return *this;
}

int ScopedModalScript::Run(QDialog& dialog)
{
    shown_.push_back(dialog.windowTitle());
    // The title is recorded before the throw, so shown() also lists the dialog that had no script.
    if (scripts_.empty())
        throw UnexpectedModal("No script for the modal form \"" + dialog.windowTitle().toStdString() + "\"");
    Script script = std::move(scripts_.front());
    scripts_.pop_front();
    // A fresh result, as exec() starts with one.
    dialog.setResult(0);
    dialog.setModal(true);
    dialog.show();
    script(dialog);
    if (dialog.isVisible()) {
        // The dialog is hidden first, so a failing test does not leave it on screen.
        dialog.reject();
        throw UnexpectedModal("The script left the modal form \"" + dialog.windowTitle().toStdString() + "\" open");
    }
    return dialog.result();
}

}  // namespace ui
