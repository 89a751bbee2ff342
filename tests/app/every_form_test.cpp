// Every form of the program as a person first sees it, on the demo company at
// the form's own default size: the road from the company list through the
// sign-in to the main menu, then every command of the menu (each button, and
// each item of the menu a button pops up, F9's hidden items included), each
// message box on the way, and the forms that open from within others, each
// page of their tabs turned to. No caption, label, button, column title, cell
// in view or box title may be cut, every money column shows its amounts with
// two decimals, and a caption's "&" shows where the code means one (not read
// as a mnemonic mark, not doubled). Each window fits a 1,280 x 800 screen,
// Tab moves on through controls the user can see and use, and Esc closes it.
//
// New menu commands are covered as they are wired: the walk presses whatever
// the menu offers. A form that opens only from within another is listed in
// InnerForms() below.
//
// With YEAREND_FORM_PNG_DIR set, each window is also written there as a PNG to
// be looked at.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QLabel>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "../platform/test_db.h"
#include "computation/form_init.h"
#include "tests/support/demo_company.h"
#include "platform/report/preview.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/grab.h"
#include "platform/ui/modal.h"
#include "platform/ui/progress_window.h"
#include "mailout/form3.h"
#include "mailout/frm_chg_pass.h"
#include "mailout/frm_mail_msg.h"
#include "mailout/frm_user_profile.h"
#include "shell/form_calendar.h"
#include "shell/form_company.h"
#include "shell/form_import_share.h"
#include "shell/form_query_op.h"
#include "shell/form_login.h"
#include "shell/form_main.h"
#include "shell/form_msg.h"
#include "shell/sql_helpers.h"
#include "submission/form5.h"
#include "submission/form_code_setup.h"
#include "submission/form_code_setup_nat.h"
#include "submission/form_error_listing.h"
#include "submission/pre_generation_checks.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/text_fit.h"
#include "app/menu_commands.h"

namespace {

TFormCompany* FormCompany = nullptr;  // the program's company list

// The smallest screen the program is made for, and what its title bar and a
// task bar take of its height.
constexpr QSize kScreen(1280, 800);
constexpr int kTitleAndTaskBars = 70;

// Boxes are recorded and answered the safe way (No, Cancel), so that no
// command goes on to change the company; each is shown for real afterwards.
class RecordingDialogs : public ui::Dialogs {
public:
    ui::Answer Show(const ui::Box& box) override
    {
        boxes.push_back(box);
        if (qEnvironmentVariableIsSet("YEAREND_FORM_BOXES"))
            fprintf(stderr, "BOX during %s: %s\n", qPrintable(during), qPrintable(box.text));
        switch (box.buttons) {
        case ui::Buttons::Ok: return ui::Answer::Ok;
        case ui::Buttons::YesNo: return ui::Answer::No;
        default: return ui::Answer::Cancel;
        }
    }
    std::optional<QString> Input(const QString&, const QString&, const QString&) override { return std::nullopt; }

    std::vector<ui::Box> boxes;
    QString during;
};

class EveryForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_ui::App();
        testing_demo::CopyRoot(root.path());
        std::string ini = "[PATH]\nDIR=" + root.path() + "\n";
        if (testing_db::OnServer())
            ini = "[PATH]\nDIR=" + root.path().substr(std::string(db::kServerPrefix).size()) +
                  "\n[SETTING]\nSERVERTYPE=REMOTE\n";
        std::ofstream(program.path() + "/" + kSettingsFile) << ini;
        app::RegisterMenuCommands();
        pngDir = qEnvironmentVariable("YEAREND_FORM_PNG_DIR");
        if (!pngDir.isEmpty()) QDir().mkpath(pngDir);
    }
    void TearDown() override
    {
        delete FormCompany;
        FormCompany = nullptr;
    }

    // Looks at a window shown at its default size.
    void Look(QWidget& window)
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        const QString title = window.windowTitle();
        seen.push_back(title);
        // A label that shows a mnemonic names the box it leads to; without
        // one its Alt+letter does nothing.
        for (QLabel* l : window.findChildren<QLabel*>()) {
            const QString text = QString(l->text()).remove("&&");
            if (l->isVisibleTo(&window) && text.contains('&') && !l->buddy())
                ADD_FAILURE() << title.toStdString() << ": the label \"" << l->text().toStdString() << "\" has no box";
        }
        // On a 1,280 x 800 screen, below a title bar and above a task bar, the
        // whole window shows.
        if (window.isWindow() && !qobject_cast<QMenu*>(&window) && !(window.windowState() & Qt::WindowMaximized) &&
            (window.width() > kScreen.width() || window.height() > kScreen.height() - kTitleAndTaskBars))
            ADD_FAILURE() << title.toStdString() << " is " << window.width() << " x " << window.height()
                          << ": larger than a 1,280 x 800 screen shows";
        TabWalk(window);
        LookAtPage(window);
        // Every page of a form's tabs, as the user turns to it.
        for (QTabWidget* tabs : window.findChildren<QTabWidget*>()) {
            if (!tabs->isVisibleTo(&window)) continue;
            const int was = tabs->currentIndex();
            for (int i = 0; i < tabs->count(); ++i) {
                if (i == was || !tabs->isTabEnabled(i) || !tabs->isTabVisible(i)) continue;
                tabs->setCurrentIndex(i);
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                LookAtPage(window);
            }
            tabs->setCurrentIndex(was);
        }
        if (!pngDir.isEmpty()) {
            QString file = QString("%1-%2.png").arg(seen.size(), 3, 10, QChar('0')).arg(title);
            file.replace(QRegularExpression("[^A-Za-z0-9.-]+"), "_");
            ui::GrabToPng(window, pngDir + "/" + file);
        }
    }

    // Tab moves the focus on from control to control of the window, never to
    // one the user cannot see or use, and never out of the window.
    void TabWalk(QWidget& window)
    {
        QWidget* start = window.focusWidget();
        if (!start || qobject_cast<QMenu*>(&window)) return;
        int moves = 0;
        // In a grid Tab moves from cell to cell, as in the payroll's grids.
        const auto cell = [](QWidget* w) {
            auto* grid = qobject_cast<QAbstractItemView*>(w);
            return grid ? grid->currentIndex() : QModelIndex();
        };
        for (int i = 0; i < 12; ++i) {
            QWidget* at = window.focusWidget();
            const QModelIndex was = cell(at);
            QTest::keyClick(at, Qt::Key_Tab);
            QWidget* now = window.focusWidget();
            if (!now) {
                ADD_FAILURE() << window.windowTitle().toStdString() << ": Tab left the window";
                return;
            }
            if (now != at || cell(now) != was) ++moves;
            if (!now->isVisibleTo(&window) || !now->isEnabled())
                ADD_FAILURE() << window.windowTitle().toStdString() << ": Tab went to "
                              << now->objectName().toStdString() << ", which the user cannot see or use";
        }
        // A window of one control keeps it; otherwise Tab must move.
        int focusable = 0;
        for (QWidget* w : window.findChildren<QWidget*>())
            if (w->isVisibleTo(&window) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy())
                ++focusable;
        if (focusable > 1 && moves == 0)
            ADD_FAILURE() << window.windowTitle().toStdString() << ": Tab does not move the focus from "
                          << start->objectName().toStdString();
        start->setFocus(Qt::TabFocusReason);
    }

    // What shows of the window as it stands: no text cut, every amount an
    // amount, and every "&" of a caption as the code meant it.
    void LookAtPage(QWidget& window)
    {
        for (const testing_ui::Cut& c : testing_ui::CutTexts(window)) ADD_FAILURE() << c;
        for (const QString& m : testing_ui::MoneyCellsOutOfFormat(window)) ADD_FAILURE() << m.toStdString();
        for (const QString& m : testing_ui::LostAmpersands(window)) ADD_FAILURE() << m.toStdString();
        for (const testing_ui::Caption& c : testing_ui::Captions(window)) shownCaptions.insert(c.shown);
    }

    // The script of every modal form a command shows: looked at, then closed
    // as the user closes it (a form that refuses is closed all the same).
    ui::ScopedModalScript::Script LookAndClose()
    {
        return [this](QDialog& d) {
            Look(d);
            // Esc closes every form, as its close button does (a form with
            // unsaved work asks first; the recorded answer is No).
            QWidget* focus = d.focusWidget() ? d.focusWidget() : &d;
            QTest::keyClick(focus, Qt::Key_Escape);
            if (d.isVisible()) {
                notClosedByEsc.push_back(d.windowTitle());
                d.reject();
            }
            if (d.isVisible()) d.hide();
        };
    }

    // Presses the menu button or triggers the item, and looks at whatever
    // shows meanwhile: modal forms (each closed again) and windows left open.
    void Run(const QString& command, const std::function<void()>& press)
    {
        SCOPED_TRACE(command.toStdString());
        dialogs.during = command;
        ui::ScopedModalScript modal(std::vector<ui::ScopedModalScript::Script>(50, LookAndClose()));
        try {
            press();
        } catch (const std::exception& e) {
            ADD_FAILURE() << command.toStdString() << ": " << e.what();
        }
        QCoreApplication::processEvents();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w != FormCompany->FormMain.get() && !qobject_cast<QMenu*>(w)) {
                Look(*w);
                EscCloses(*w);
                w->close();
            }
    }

    // Each command of the menu: buttons in their order; a button that pops a
    // menu has each of its items run (submenus too).
    void WalkMenu(TFormMain& menu)
    {
        QKeyEvent f9(QEvent::KeyPress, Qt::Key_F9, Qt::NoModifier);
        QApplication::sendEvent(&menu, &f9);
        for (QPushButton* button : menu.findChildren<QPushButton*>()) {
            if (!button->isVisibleTo(&menu)) continue;
            EXPECT_TRUE(button->isEnabled() || !button->toolTip().isEmpty())
                << button->text().toStdString() << ": a disabled button says why";
            if (!button->isEnabled()) continue;
            QMenu* popup = nullptr;
            Run(button->text(), [&] {
                button->click();
                popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                if (popup) popup->close();
            });
            if (popup) {
                Look(*popup);
                WalkItems(*popup);
            }
        }
    }
    void WalkItems(QMenu& menu)
    {
        for (QAction* a : menu.actions()) {
            if (a->isSeparator() || !a->isVisible()) continue;
            if (a->menu()) {
                WalkItems(*a->menu());
                continue;
            }
            if (!a->isEnabled()) continue;
            Run(menu.title() + " / " + a->text(), [a] { a->trigger(); });
        }
    }

    // The forms that open only from within another form, on the signed-in company.
    void InnerForms(shell::Session& session)
    {
        for (submission::FixupCheck check : submission::kFixupChecks) {
            TFormCodeSetupNAT form(session.Company);
            submission::SetUpFixupForm(form, check, session.State);
            Show(form);
        }
        {
            TFormCodeSetup form(session.Company, session.State);
            Show(form);
        }
        {
            ui::ScopedModalScript preview(LookAndClose());
            submission::ShowErrorListing({"Employee E0023 DOB cannot be blank!",
                                          "Employee E0027 NRIC/Fin/Work Permit#/Passport# cannot be blank!"},
                                         core::Date::FromYmd(2014, 2, 14), "A4");
        }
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
            ui::ProgressWindow form(nullptr, true);
            form.progress().Show(100, "Processing employee 0001 TAN AH KOW");
            Look(form);
            form.progress().Close();
        }
        {
            TFormInit form;
            form.progress().Show(100, "Processing 201301 E 0001");
            Look(form);
            form.progress().Close();
        }
        if (TFormMsg* progress = FormCompany ? FormCompany->FormMsg.get() : nullptr) {
            progress->progress().Show(100, "Updating employee service rows");
            Look(*progress);
            progress->progress().Close();
        }
    }
    void Show(QDialog& form)
    {
        form.show();
        Look(form);
        EscCloses(form);
        form.hide();
    }
    // Esc closes a form as its close button does.
    void EscCloses(QWidget& window)
    {
        QWidget* focus = window.focusWidget() ? window.focusWidget() : &window;
        QTest::keyClick(focus, Qt::Key_Escape);
        if (window.isVisible()) notClosedByEsc.push_back(window.windowTitle());
    }

    // Each box the walk met, shown for real, and a short box of each kind
    // (a short text makes the narrowest box, whose caption is the first to be cut).
    void LookAtBoxes()
    {
        std::set<QString> done;
        std::vector<ui::Box> boxes = dialogs.boxes;
        for (ui::Icon icon : {ui::Icon::Information, ui::Icon::Warning, ui::Icon::Error, ui::Icon::Question})
            boxes.push_back({icon, icon == ui::Icon::Question ? ui::Buttons::YesNo : ui::Buttons::Ok, {}, "Success"});
        for (const ui::Box& box : boxes) {
            if (qEnvironmentVariableIsSet("YEAREND_FORM_BOXES")) fprintf(stderr, "BOX %s | %s\n", qPrintable(box.caption), qPrintable(box.text));
            const QString key = QString::number(int(box.icon)) + box.caption + '\x1f' + box.text;
            if (!done.insert(key).second) continue;
            const std::unique_ptr<QMessageBox> mb = ui::MakeMessageBox(box, nullptr);
            mb->show();
            Look(*mb);
            mb->hide();
        }
    }

    testing_db::TempDb root;
    testing_db::TempDir program;
    shell::Session session;
    RecordingDialogs dialogs;
    ui::ScopedDialogs installed{dialogs};
    QString pngDir;
    std::vector<QString> seen;
    std::vector<QString> notClosedByEsc;
    std::set<QString> shownCaptions;
};

}  // namespace

TEST_F(EveryForm, ShowsEveryTextWholeAndEveryAmountAsAnAmount)
{
    FormCompany = new TFormCompany(session, program.path());
    FormCompany->show();
    Look(*FormCompany);
    ASSERT_TRUE(FormCompany->TableMCompany.Locate("COMPANY_CODE", {db::Value::Text("DEMO")}));

    bool walked = false;
    {
        ui::ScopedModalScript road({
            [&](QDialog& d) {
                auto& login = dynamic_cast<TFormLogin&>(d);
                Look(login);
                login.EditUser->setText("ADMIN");
                login.EditPwd->setText("admin1");
                login.BitBtn1->click();
            },
            [&](QDialog& d) {
                auto& menu = dynamic_cast<TFormMain&>(d);
                Look(menu);
                WalkMenu(menu);
                InnerForms(session);
                walked = true;
                menu.reject();
            },
        });
        FormCompany->BitBtn3Click();
    }
    ASSERT_TRUE(walked);
    LookAtBoxes();
    for (const QString& title : notClosedByEsc) ADD_FAILURE() << title.toStdString() << " does not close with Esc";

    // The captions with an "&" of their own read with it.
    for (const char* caption : {"b) Bonus (non-contractual  & contractual)",
                                "Value of Furniture & fitting/Driver/Gardener "})
        EXPECT_TRUE(shownCaptions.count(caption)) << caption;

    // The walk got round the whole program, not only its first window.
    for (const char* title : {"Login Dialog", "Period Initialize", "FUND CONTRIBUTION - ADJUST MOSQ",
                              "CPF Variance Report", "Query Selection", "Quick Search By NRIC"})
        EXPECT_NE(std::find(seen.begin(), seen.end(), QString(title)), seen.end()) << title;
}
