// The windows of a submission run as the user sees them from the main menu on
// the demo company: each progress window can be read, none lies over another
// or over the main menu, and every box belongs to the window the user works in.
//
// With YEAREND_FORM_PNG_DIR set, the screen is written there as a PNG while
// the run's windows are up, to be looked at.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <map>

#include "app/menu_commands.h"
#include "platform/ui/modal.h"
#include "platform/ui/progress_window.h"
#include "shell/form_main.h"
#include "shell/menu_commands.h"
#include "shell/service_rows.h"
#include "shell/session.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/demo_company.h"
#include "tests/support/real_user.h"

namespace {

constexpr const char* kMenuTitle = "2014 YEAR END PROGRAM";

bool IsProgress(const QWidget* w) { return qobject_cast<const ui::ProgressWindow*>(w) != nullptr; }

// What a look at the screen found while the run went.
struct Seen {
    std::map<QString, QRect> progress;  // each progress window's frame, by title, while shown
    std::vector<std::string> overlaps;
    std::vector<std::string> boxOwners;  // "box text -> owner" where the owner is not the active modal window

    void Look(QWidget* mainMenu)
    {
        std::vector<QWidget*> shown;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && IsProgress(w)) shown.push_back(w);
        for (size_t i = 0; i < shown.size(); ++i) {
            const QRect r = shown[i]->frameGeometry();
            progress[shown[i]->windowTitle()] = r;
            if (const QScreen* screen = shown[i]->screen(); screen && !screen->availableGeometry().contains(r))
                Note(QString("%1 partly off the screen: %2,%3 %4x%5").arg(shown[i]->windowTitle()).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()));
            if (mainMenu && mainMenu->isVisible() && r.intersects(mainMenu->frameGeometry()))
                Note(shown[i]->windowTitle() + " over the main menu");
            for (size_t j = i + 1; j < shown.size(); ++j)
                if (r.intersects(shown[j]->frameGeometry()))
                    Note(shown[i]->windowTitle() + " over " + shown[j]->windowTitle());
        }
    }
    void Note(const QString& what)
    {
        const std::string s = what.toStdString();
        if (std::find(overlaps.begin(), overlaps.end(), s) == overlaps.end()) overlaps.push_back(s);
    }
};

}  // namespace

TEST(RunWindows, TheSubmissionRunsProgressWindowsLieApartAndBoxesBelongToTheWindowInUse)
{
    testing_ui::App();
    testing_db::TempDb dir;
    shell::Session session;
    testing_demo::CopyCompany(dir.path() + "/DEMO");
    testing_db::Connect(session.Company, dir.path() + "/DEMO", false);
    shell::TSignInState& s = session.State;
    s.LoginUserId = "PAYROLL1";
    s.ActiveCompanyCode = "DEMO";
    s.ActiveCompanyName = "Velmarin Demo Engineering Pte Ltd";
    s.HideWageMode = "N";
    shell::RebuildUserServiceTable(session.Company, s.LoginUserId, s.BasisYearNo);
    // What the user fixes before the files go, so that the checks let the run start.
    session.Company.ExecuteScript(
        "update CODE set N1CLAIM = '332' where CATEGORY = 'NAT' and CODE = 'BD';"
        "update CODE set N1CLAIM = '309' where CATEGORY = 'NAT' and CODE = 'MM';"
        "update EMPLOYEE set INCOME_TAX_AC_NO = 'G' || substr(EMP_NO, 2) || '000X' "
        "where NEW_IC is null and INCOME_TAX_AC_NO is null;"
        "update EMPLOYEE set POSTAL_CODE = 'IG1 4PX' where POSTAL_CODE is null");
    app::RegisterMenuCommands();

    struct Run {
        const char* what;
        shell::MenuCommands::Command command;
        QString dialog;
    } runs[] = {
        {"Income Tax Format", shell::RegisteredMenuCommands().IncomeTaxFormat, "IRAS Generator - Income Tax Format"},
        {"Crimson Logic Format", shell::RegisteredMenuCommands().CrimsonLogicFormat,
         "IRAS Generator - Crimson Logic Format"},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.what);
        TFormMain menu(session);
        Seen seen;
        QTimer watch;  // looks at the screen on every round of events while the run goes
        QImage screen;  // the last look at the screen while a progress window showed
        const QString pngDir = qEnvironmentVariable("YEAREND_FORM_PNG_DIR");
        QObject::connect(&watch, &QTimer::timeout, [&] {
            seen.Look(&menu);
            if (!pngDir.isEmpty()) {
                const QRect desk = QGuiApplication::primaryScreen()->geometry();
                QImage shot(desk.size(), QImage::Format_RGB32);
                shot.fill(Qt::darkGray);
                QPainter p(&shot);
                bool progress = false;
                // The menu first, the run's windows over it: as they stack.
                std::vector<QWidget*> shown;
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->isVisible()) shown.insert(w == &menu ? shown.begin() : shown.end(), w);
                for (QWidget* w : shown) {
                    progress = progress || IsProgress(w);
                    p.drawPixmap(w->geometry().topLeft(), w->grab());
                    p.setPen(Qt::black);
                    p.drawText(w->geometry().topLeft() + QPoint(4, -4), w->windowTitle());
                }
                if (progress) screen = shot;
            }
        });
        // Each box is looked at as it comes up and answered as the user would: OK.
        std::vector<QString> boxes;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || box->property("seen").toBool()) return;
            box->setProperty("seen", true);
            boxes.push_back(box->text());
            QWidget* owner = box->parentWidget() ? box->parentWidget()->window() : nullptr;
            if (!owner || !owner->isVisible())
                seen.boxOwners.push_back(box->text().left(40).toStdString() + " -> " +
                                         (owner ? owner->windowTitle().toStdString() : "no window"));
            if (QAbstractButton* ok = box->button(QMessageBox::Ok)) QTimer::singleShot(0, ok, [ok] { ok->click(); });
        });
        watch.start(0);

        bool ran = false;
        testing_ui::RealUser user;
        user.When([&] {
                if (!menu.isVisible()) return false;
                // As the menu's item does, once the menu's own loop runs.
                QTimer::singleShot(0, &menu, [&] { run.command(session, &menu); });
                return true;
            })
            .Click(run.dialog, "&Generate")
            .When([&] {
                // The run is over and its dialog back.
                QWidget* d = QApplication::activeModalWidget();
                if (!d || d->windowTitle() != run.dialog || seen.progress.empty()) return false;
                ran = true;
                return true;
            })
            .Click(run.dialog, "&Close")
            .When([&] {
                if (QApplication::activeModalWidget() != &menu) return false;
                menu.reject();
                return true;
            });
        ui::ShowModal(menu);
        watch.stop();
        if (!screen.isNull()) {
            QDir().mkpath(pngDir);
            screen.save(pngDir + "/run-windows-" + QString(run.what).replace(' ', '_') + ".png");
        }
        EXPECT_TRUE(ran);
        EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
        for (const std::string& o : seen.overlaps) ADD_FAILURE() << o;
        for (const std::string& o : seen.boxOwners) ADD_FAILURE() << "a box without a window in view: " << o;
        // The run's end was told, over the window the user is back in.
        ASSERT_FALSE(boxes.empty());
        EXPECT_TRUE(boxes.back().startsWith("-- COMPLETED PROCESS --")) << boxes.back().toStdString();
    }
}
