// The keys a person presses on the program's dialogs, through the window
// system on the demo company: Enter presses the dialog's default button, or
// the button that has the focus; the mnemonic a caption carries (Alt+letter)
// presses its button or moves to the box its label names.
//
// Each dialog is opened as the program opens it. The buttons are watched, not
// run: their clicked signal is taken over, so a key that reaches "Process" or
// "Generate" shows that it does without starting the run (what each button
// then does is tested with its form).
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QPushButton>

#include <functional>
#include <optional>

#include "app/menu_commands.h"
#include "mailout/frm_chg_pass.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/modal.h"
#include "printing/print_options.h"
#include "shell/form_check_iras.h"
#include "shell/form_main.h"
#include "shell/menu_commands.h"
#include "shell/service_rows.h"
#include "shell/session.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/demo_company.h"
#include "tests/support/real_user.h"
#include "tests/support/scripted_dialogs.h"

namespace {

QWidget* ShownWindow(const QString& titleStart)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle().startsWith(titleStart)) return w;
    return nullptr;
}

QWidget* Control(QWidget& window, const QString& nameOrCaption)
{
    for (QPushButton* b : window.findChildren<QPushButton*>())
        if (b->text() == nameOrCaption && b->isVisible()) return b;
    return window.findChild<QWidget*>(nameOrCaption);
}

class Keys : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_ui::App();
        testing_demo::CopyCompany(dir.path() + "/DEMO");
        testing_db::Connect(session.Company, dir.path() + "/DEMO", false);
        shell::TSignInState& s = session.State;
        s.LoginUserId = "PAYROLL1";
        s.ActiveCompanyCode = "DEMO";
        s.ActiveCompanyName = "Velmarin Demo Engineering Pte Ltd";
        s.HideWageMode = "N";
        shell::RebuildUserServiceTable(session.Company, s.LoginUserId, s.BasisYearNo);
        app::RegisterMenuCommands();
    }

    testing_db::TempDb dir;
    shell::Session session;
    ui::ScriptedDialogs boxes;  // a box on the way (a check's warning) is answered OK
    ui::ScopedDialogs installed{boxes};
};

}  // namespace

TEST_F(Keys, EnterAndMnemonicsReachTheButtonOrBoxTheyName)
{
    shell::MenuCommands& menu = shell::RegisteredMenuCommands();
    const auto command = [&](const shell::MenuCommands::Command& c) {
        return [&, c](QWidget* parent) { c(session, parent); };
    };
    const auto print = [&](int kind) { return [&, kind](QWidget* parent) { menu.PrintDialog(session, parent, kind); }; };
    const QString printDialog = "IR8A Form Print Dialog";
    const QString crimson = "IRAS Generator - Crimson Logic Format";

    struct Row {
        const char* what;
        std::function<void(QWidget* parent)> open;
        QString title;  // how the window's title starts
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString focus;   // the control given the focus first (its name or caption); empty: as the form opens
        QString expect;  // the button pressed, or "focus:" + the control that gets the focus
    };
    const Row rows[] = {
        // Enter, with the focus where the form puts it.
        {"recalculation", command(menu.RecalculateCpf), "Period Initialize", Qt::Key_Return, {}, "", "&Process"},
        {"IR8A print", print(printing::kind::IR8A), printDialog, Qt::Key_Return, {}, "", "Pre&view"},
        {"E - IR8A", print(printing::kind::EIR8A), printDialog, Qt::Key_Return, {}, "", "&Generate"},
        {"Income Tax Format", command(menu.IncomeTaxFormat), "IRAS Generator - Income Tax Format", Qt::Key_Return,
         {}, "", "&Generate"},
        {"Crimson Logic", command(menu.CrimsonLogicFormat), crimson, Qt::Key_Enter, Qt::KeypadModifier, "",
         "&Generate"},
        {"voluntary report", command(menu.VoluntaryReport), "CPF Voluntary Report", Qt::Key_Return, {}, "",
         "&Preview"},
        {"pay history", command(menu.PayHistory), "Reports  Parameter", Qt::Key_Return, {}, "", "P&rocess"},
        {"Appendix 8B report", command(menu.Appendix8BReport), "Report Printing", Qt::Key_Return, {}, "",
         "&Preview"},
        {"file checker", [](QWidget* parent) { TFormCheckIRAS f(parent); ui::ShowModal(f); }, "IRAS Checker Dialog",
         Qt::Key_Return, {}, "", "Check"},
        {"mail passwords",
         [&](QWidget* parent) {
             TfrmChgPass f(session.Company, session.State, parent);
             ui::ShowModal(f);
         },
         "Change Password", Qt::Key_Return, {}, "EditPassword", "&Set Password"},
        // Enter on a button with the focus presses that one, not the default.
        {"Close focused", print(printing::kind::IR8A), printDialog, Qt::Key_Return, {}, "&Close", "&Close"},
        {"Print focused", print(printing::kind::IR8A), printDialog, Qt::Key_Return, {}, "&Print", "&Print"},
        {"main menu button",
         [&](QWidget*) {
             TFormMain main(session);
             ui::ShowModal(main);
         },
         "2014 YEAR END PROGRAM", Qt::Key_Return, {}, "SpeedButtonMosq", "MOSQ Setup"},
        // Mnemonics: buttons, and labels that name their box.
        {"Alt+V", print(printing::kind::IR8A), printDialog, Qt::Key_V, Qt::AltModifier, "", "Pre&view"},
        {"Alt+P", print(printing::kind::IR8A), printDialog, Qt::Key_P, Qt::AltModifier, "", "&Print"},
        {"Alt+P process", command(menu.RecalculateCpf), "Period Initialize", Qt::Key_P, Qt::AltModifier, "",
         "&Process"},
        {"Alt+X", command(menu.PayHistory), "Reports  Parameter", Qt::Key_X, Qt::AltModifier, "", "E&xit"},
        {"Alt+B", command(menu.CrimsonLogicFormat), crimson, Qt::Key_B, Qt::AltModifier, "",
         "focus:wwDBComboBoxBATCH"},
        {"Alt+F", command(menu.CrimsonLogicFormat), crimson, Qt::Key_F, Qt::AltModifier, "", "focus:wwDBComboBoxCPF"},
        {"Alt+G", command(menu.CrimsonLogicFormat), crimson, Qt::Key_G, Qt::AltModifier, "", "&Generate"},
    };

    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QPointer<QWidget> window;
        QString pressed, focused;
        bool ready = false;
        testing_ui::RealUser user;
        user.When([&] {
                window = ShownWindow(row.title);
                if (!window || QApplication::activeModalWidget() != window) return false;
                if (!row.focus.isEmpty()) {
                    QWidget* f = Control(*window, row.focus);
                    if (!f) return false;
                    f->setFocus(Qt::TabFocusReason);
                }
                // Every button reports its press instead of running its command.
                for (QPushButton* b : window->findChildren<QPushButton*>()) {
                    QObject::disconnect(b, &QPushButton::clicked, nullptr, nullptr);
                    QObject::connect(b, &QPushButton::clicked, b, [&pressed, b] { pressed = b->text(); });
                }
                ready = true;
                return true;
            })
            .When([&] {
                testing_ui::KeyThroughWindow(window, row.key, row.modifiers);
                return true;
            })
            // A mnemonic clicks its button a moment after the key, as a click shows pressed first.
            .When([&] { return !pressed.isEmpty() || row.expect.startsWith("focus:") || row.key == Qt::Key_Return ||
                               row.key == Qt::Key_Enter; })
            .When([&] {
                if (window) {
                    if (QWidget* f = window->focusWidget()) focused = f->objectName();
                    if (auto* d = qobject_cast<QDialog*>(window.data())) d->reject();
                }
                return true;
            });
        row.open(nullptr);
        EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
        ASSERT_TRUE(ready);
        if (row.expect.startsWith("focus:")) {
            EXPECT_EQ(focused.toStdString(), row.expect.mid(6).toStdString());
            EXPECT_EQ(pressed.toStdString(), "");
        } else {
            EXPECT_EQ(pressed.toStdString(), row.expect.toStdString());
        }
    }
}
