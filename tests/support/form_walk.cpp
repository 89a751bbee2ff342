/*
 * Drives the whole program through the real event loop so a test can visit every window. The
 * constructor copies the demo root into a folder of its own, writes a settings file naming that
 * folder, and points the user files variable at a private folder. Walk opens the company list,
 * signs in through a modal script, walks every menu button and popup item, then the inner forms.
 * Each command goes through Run, whose modal script visits and closes every form it shows. Boxes
 * go to WalkDialogs; dialogs with their own event loop go to the guard's timer.
 */
#include "tests/support/form_walk.h"

#include <QAbstractPrintDialog>
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include <set>

#include <fstream>

#include "app/menu_commands.h"
#include "computation/form_init.h"
#include "mailout/form3.h"
#include "mailout/frm_chg_pass.h"
#include "mailout/frm_mail_msg.h"
#include "mailout/frm_user_profile.h"
#include "platform/ui/modal.h"
#include "platform/ui/progress_window.h"
#include "shell/form_calendar.h"
#include "shell/form_company.h"
#include "shell/form_import_share.h"
#include "shell/form_login.h"
#include "shell/form_main.h"
#include "shell/form_msg.h"
#include "shell/form_query_op.h"
#include "shell/user_files.h"
#include "submission/form5.h"
#include "submission/form_code_setup.h"
#include "submission/form_code_setup_nat.h"
#include "submission/form_error_listing.h"
#include "submission/pre_generation_checks.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/demo_company.h"

#include <gtest/gtest.h>

namespace testing_ui {

// Each box is recorded with the command under way. Under Safe a YesNo box gets No and a
// YesNoCancel box gets Cancel; under GoOn both get Yes. An Ok box always gets Ok.
ui::Answer WalkDialogs::Show(const ui::Box& box)
{
    boxes.push_back({box, during});
    // Setting this environment variable traces every box to stderr while the walk runs.
    if (qEnvironmentVariableIsSet("YEAREND_FORM_BOXES"))
        fprintf(stderr, "BOX during %s: %s\n", qPrintable(during), qPrintable(box.text));
    const bool goOn = answer_ == Answer::GoOn;
    switch (box.buttons) {
    case ui::Buttons::Ok: return ui::Answer::Ok;
    case ui::Buttons::OkCancel: return goOn ? ui::Answer::Ok : ui::Answer::Cancel;
    case ui::Buttons::YesNo:
    case ui::Buttons::YesNoCancel: return goOn ? ui::Answer::Yes : (box.buttons == ui::Buttons::YesNo ? ui::Answer::No : ui::Answer::Cancel);
    }
    // Reached only by a Buttons value the switch does not name; it then gets Cancel.
    return ui::Answer::Cancel;
}

std::optional<QString> WalkDialogs::Input(const QString& caption, const QString&, const QString& value)
{
    // An input prompt is recorded as an OkCancel question box whose text is the offered value.
    boxes.push_back({{ui::Icon::Question, ui::Buttons::OkCancel, caption, value}, during});
    // Safe cancels the prompt. GoOn accepts the offered value, or "WALK" when it is empty, so a
    // required entry is never blank.
    if (answer_ == Answer::Safe) return std::nullopt;
    return value.isEmpty() ? QString("WALK") : value;
}

OwnLoopGuard::OwnLoopGuard()
{
    // With a zero interval the timer fires on every pass of whichever event loop is running,
    // including the inner loop of a file dialog or popup menu.
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            if (onMenu_)
                onMenu_(*menu);
            else
                menu->close();
            // A popup is handled alone in its tick; any dialog is left for the next tick.
            return;
        }
        QWidget* modal = QApplication::activeModalWidget();
        if (qobject_cast<QFileDialog*>(modal) || qobject_cast<QAbstractPrintDialog*>(modal) ||
            qobject_cast<QPageSetupDialog*>(modal) || qobject_cast<QMessageBox*>(modal)) {
            cancelled_.push_back(modal->windowTitle());
            // The title is kept before the reject, which ends the dialog as cancelled so nothing
            // is written or printed.
            static_cast<QDialog*>(modal)->reject();
        }
    });
}

QPushButton* DefaultButton(QWidget& form)
{
    // Returns the first match in findChildren order. isVisibleTo lets the form be checked before
    // it is shown.
    for (QPushButton* b : form.findChildren<QPushButton*>())
        if (b->isDefault() && b->isVisibleTo(&form) && b->isEnabled()) return b;
    return nullptr;
}

FormWalk::FormWalk(WalkDialogs& dialogs, Visit visit) : dialogs_(dialogs), installed_(dialogs), visit_(std::move(visit))
{
    testing_ui::App();
    testing_demo::CopyRoot(root_.path());
    std::string ini = "[PATH]\nDIR=" + root_.path() + "\n";
    // On the server the prefix is stripped from the root, and the remote server type is set.
    if (testing_db::OnServer())
        ini = "[PATH]\nDIR=" + root_.path().substr(std::string(db::kServerPrefix).size()) +
              "\n[SETTING]\nSERVERTYPE=REMOTE\n";
    std::ofstream(program_.path() + "/" + kSettingsFile) << ini;
    app::RegisterMenuCommands();
    // The old value is kept so the destructor can put it back.
    filesWere_ = qgetenv(shell::kUserFilesRootVariable);
    qputenv(shell::kUserFilesRootVariable, QByteArray::fromStdString(files_.path()));
}

FormWalk::~FormWalk() { qputenv(shell::kUserFilesRootVariable, filesWere_); }

void FormWalk::See(QWidget& window)
{
    // Pending layout requests are flushed so the visit sees the window's final geometry.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    seen_.push_back(window.windowTitle());
    // What Enter brought up is the window on top, taking the user's keys.
    if (enter_ && window.isWindow() && QApplication::activeWindow() != &window) enter_->hidden = true;
    visit_(window, depth_);
}

std::optional<FormWalk::Enter> FormWalk::PressEnter(QWidget& form)
{
    QPushButton* button = DefaultButton(form);
    // While an Enter is under way, a visit that calls PressEnter again gets nothing.
    if (!button || enter_) return std::nullopt;
    Enter enter;
    enter.form = form.windowTitle();
    enter.button = button->text();
    // Points at a local, and is cleared before returning.
    enter_ = &enter;
    // These counts, and the set of visible windows, mark where the windows, boxes and cancelled
    // dialogs that Enter brought begin.
    const size_t seenWere = seen_.size(), boxesWere = dialogs_.boxes.size(), cancelledWere = guard_.Cancelled().size();
    std::set<QWidget*> shownWere;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) shownWere.insert(w);
    const QMetaObject::Connection pressed = QObject::connect(button, &QPushButton::clicked, [&] { enter.pressed = true; });

    // Enter where the user is as the form opens (a grid of a form with a
    // default button leaves Enter to it); another button, or a text box of
    // many lines, takes Enter for itself, so there the user moves to the button first.
    QWidget* at = form.focusWidget() ? form.focusWidget() : &form;
    if ((qobject_cast<QPushButton*>(at) && at != button) || qobject_cast<QTextEdit*>(at) ||
        qobject_cast<QPlainTextEdit*>(at)) {
        button->setFocus(Qt::TabFocusReason);
        at = button;
    }
    // Becomes null if Enter destroys the form, which then counts as closed.
    QPointer<QWidget> shown(&form);
    const auto newWindows = [&] {
        std::vector<QWidget*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && !shownWere.count(w) && !qobject_cast<QMenu*>(w) && w != shown) out.push_back(w);
        return out;
    };
    QTest::keyClick(at, Qt::Key_Return);
    // A command may go on from the event loop (a run posted, a window shown later).
    // (What Enter did is read from what came of it, the wait's give-up included.)
    [[maybe_unused]] const bool cameOfIt = QTest::qWaitFor(
        [&] {
            // The wait ends at the first sign of a result or after kEnterGiveUpMs (20000 ms),
            // whichever comes first.
            return !shown || !shown->isVisible() || seen_.size() > seenWere || dialogs_.boxes.size() > boxesWere ||
                   guard_.Cancelled().size() > cancelledWere || !newWindows().empty();
        },
        kEnterGiveUpMs);
    // The handler holds a reference to the local `enter`, so it is cut before the function
    // returns.
    QObject::disconnect(pressed);
    // Windows that came up modelessly are visited and closed, as those a command leaves.
    for (QWidget* w : newWindows()) {
        SeeShown(*w);
        EscCloses(*w);
        w->close();
    }
    enter_ = nullptr;
    enter.closed = !shown || !shown->isVisible();
    // Seen windows come first, then boxes, then cancelled dialogs, so the order holds within each
    // kind only.
    enter.opened.assign(seen_.begin() + static_cast<std::ptrdiff_t>(seenWere), seen_.end());
    for (size_t i = boxesWere; i < dialogs_.boxes.size(); ++i) enter.opened.push_back("box: " + dialogs_.boxes[i].box.text);
    for (size_t i = cancelledWere; i < guard_.Cancelled().size(); ++i) enter.opened.push_back("dialog: " + guard_.Cancelled()[i]);
    return enter;
}

bool FormWalk::Walk(const QString& user, const QString& password, const std::function<void(shell::Session&)>& atMenu,
                    const std::function<void(shell::Session&)>& beforeLeaving)
{
    guard_.Watch(true);
    // The deleter turns the guard off on every return, including the early false one.
    const std::unique_ptr<OwnLoopGuard, void (*)(OwnLoopGuard*)> off(&guard_, [](OwnLoopGuard* g) { g->Watch(false); });
    company_ = std::make_unique<TFormCompany>(session_, program_.path());
    company_->show();
    See(*company_);
    // The walk needs the DEMO row current before signing in; without it no menu is reached.
    if (!company_->TableMCompany.Locate("COMPANY_CODE", {db::Value::Text("DEMO")})) return false;

    bool walked = false;
    {
        // Steps are used in order: the first modal form is the sign-in, the second the main menu.
        ui::ScopedModalScript road({
            [&](QDialog& d) {
                auto& login = dynamic_cast<TFormLogin&>(d);
                See(login);
                login.EditUser->setText(user);
                login.EditPwd->setText(password);
                login.BitBtn1->click();
            },
            [&](QDialog& d) {
                auto& menu = dynamic_cast<TFormMain&>(d);
                See(menu);
                if (atMenu) atMenu(session_);
                WalkMenu(menu);
                InnerForms();
                if (beforeLeaving) beforeLeaving(session_);
                walked = true;
                // Rejecting the menu ends its modal loop, so BitBtn3Click returns and the script's
                // scope closes.
                menu.reject();
            },
        });
        company_->BitBtn3Click();
    }
    return walked;
}

void FormWalk::Run(const QString& command, const std::function<void()>& press)
{
    SCOPED_TRACE(command.toStdString());
    // Tags every box raised from here on with this command.
    dialogs_.during = command;
    // Every modal form the command shows, and those they show in turn: seen,
    // then closed as the user closes it (a form that refuses is closed all the same).
    const ui::ScopedModalScript::Script seeAndClose = [this](QDialog& d) {
        // With depth_ at -1 during press, a form the command shows is visited at 0. A form shown
        // from inside that visit increments again, to 1.
        ++depth_;
        See(d);
        --depth_;
        // Esc closes every form, as its close button does (a form with
        // unsaved work asks first).
        if (d.isVisible()) {
            QWidget* focus = d.focusWidget() ? d.focusWidget() : &d;
            // Esc is tried first, as the user would. A reject is the fallback, recorded, and a
            // hide is the last resort.
            QTest::keyClick(focus, Qt::Key_Escape);
        }
        if (d.isVisible()) {
            notClosedByEsc_.push_back(d.windowTitle());
            d.reject();
        }
        if (d.isVisible()) d.hide();
    };
    // One step is used per modal form shown while the command runs, up to 200.
    ui::ScopedModalScript modal(std::vector<ui::ScopedModalScript::Script>(200, seeAndClose));
    // A form shown from a command is at depth 0, one shown from that form at 1.
    depth_ = -1;
    try {
        press();
    } catch (const std::exception& e) {
        // An exception becomes a test failure, and the walk goes on to the next command.
        ADD_FAILURE() << command.toStdString() << ": " << e.what();
    }
    depth_ = 0;
    QCoreApplication::processEvents();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w != company_->FormMain.get() && w != company_.get() && !qobject_cast<QMenu*>(w)) {
            See(*w);
            EscCloses(*w);
            w->close();
        }
    if (after_) after_(command);
}

void FormWalk::WalkMenu(TFormMain& menu)
{
    QKeyEvent f9(QEvent::KeyPress, Qt::Key_F9, Qt::NoModifier);
    // F9 is sent first so its hidden buttons are visible when the buttons are listed.
    QApplication::sendEvent(&menu, &f9);
    for (QPushButton* button : menu.findChildren<QPushButton*>()) {
        if (!button->isVisibleTo(&menu)) continue;
        // A disabled button must carry a tooltip saying why.
        EXPECT_TRUE(button->isEnabled() || !button->toolTip().isEmpty())
            << button->text().toStdString() << ": a disabled button says why";
        if (!button->isEnabled()) continue;
        QMenu* popup = nullptr;
        commandControl_ = button->objectName();
        Run(button->text(), [&] {
            button->click();
            popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // The popup is closed inside press so Run does not treat it as a leftover window; it
            // is then walked item by item.
            if (popup) popup->close();
        });
        if (popup) {
            See(*popup);
            WalkItems(*popup);
        }
    }
}

void FormWalk::WalkItems(QMenu& menu)
{
    for (QAction* a : menu.actions()) {
        if (a->isSeparator() || !a->isVisible()) continue;
        if (a->menu()) {
            // Submenus are walked recursively; disabled items are passed over without a check.
            WalkItems(*a->menu());
            continue;
        }
        if (!a->isEnabled()) continue;
        commandControl_ = a->objectName();
        // A command is named "menu title / item text", as in "File / Export".
        Run(menu.title() + " / " + a->text(), [a] { a->trigger(); });
    }
}

void FormWalk::InnerForms()
{
    shell::Session& session = session_;
    commandControl_.clear();
    // All of these run as one command, so their modal forms share one script and no control name.
    Run("the forms opened from within others", [&] {
        // One NAT code form is shown for each fixup check, set up for that check.
        for (submission::FixupCheck check : submission::kFixupChecks) {
            TFormCodeSetupNAT form(session.Company);
            submission::SetUpFixupForm(form, check, session.State);
            Show(form);
        }
        {
            TFormCodeSetup form(session.Company, session.State);
            Show(form);
        }
        submission::ShowErrorListing({"Employee E0023 DOB cannot be blank!",
                                      "Employee E0027 NRIC/Fin/Work Permit#/Passport# cannot be blank!"},
                                     core::Date::FromYmd(2014, 2, 14), "A4");
        {
            TForm5 form;
            Show(form);
        }
        // The mail-out form's own dialogs, the query's, and the share import (F10).
        {
            TfrmUserProfile form(session.Company, session.State);
            Show(form);
        }
        {
            TfrmChgPass form(session.Company, session.State);
            Show(form);
        }
        {
            TfrmMailMsg form;
            Show(form);
        }
        {
            TForm3 form;
            Show(form);
        }
        {
            TFormQueryOp form;
            Show(form);
        }
        {
            TFormCalendar form;
            Show(form);
        }
        {
            TFormImportShare form(session.Company, session.State);
            Show(form);
        }
        {
            // Progress windows are given sample text, visited while shown, then closed.
            ui::ProgressWindow form(nullptr, true);
            form.progress().Show(100, "Processing employee 0001 TAN AH KOW");
            SeeShown(form);
            form.progress().Close();
        }
        {
            TFormInit form;
            form.progress().Show(100, "Processing 201301 E 0001");
            SeeShown(form);
            form.progress().Close();
        }
        // Skipped when the company list has no message form.
        if (TFormMsg* progress = company_->FormMsg.get()) {
            progress->progress().Show(100, "Updating employee service rows");
            SeeShown(*progress);
            progress->progress().Close();
        }
    });
}

void FormWalk::SeeShown(QWidget& window)
{
    // A window a command shows is visited one level below the current depth.
    ++depth_;
    See(window);
    --depth_;
}

void FormWalk::Show(QDialog& form)
{
    form.show();
    SeeShown(form);
    EscCloses(form);
    // The form lives on the caller's stack, so it is hidden in case Esc left it up.
    form.hide();
}

void FormWalk::EscCloses(QWidget& window)
{
    // A window already closed is not counted as left open by Esc.
    if (!window.isVisible()) return;
    QWidget* focus = window.focusWidget() ? window.focusWidget() : &window;
    QTest::keyClick(focus, Qt::Key_Escape);
    if (window.isVisible()) notClosedByEsc_.push_back(window.windowTitle());
}

}  // namespace testing_ui
