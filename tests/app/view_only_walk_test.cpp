// A view-only user goes round the whole program and tries everything a form
// offers, through the real event loop: on the walk of tests/support/form_walk,
// in each form the menu's commands open he types into every box and grid
// cell, ticks every box, presses F1 to F12, Insert and Delete on every grid,
// chooses every item of every right-click menu and presses every button but
// the one that closes it, answering each box the way that goes on (Yes, OK).
// After each command the company's database is as it was, but for the rows
// he keeps for himself (his work rows, and his saved employee queries, which
// every user keeps).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTest>

#include <map>
#include <string>
#include <vector>

#include "tests/platform/ui_test_app.h"
#include "tests/support/db_dump.h"
#include "tests/support/form_walk.h"

namespace {

// The windows of the road and the menu itself: the walk goes round those.
bool RoadOrMenu(const QWidget& w)
{
    const std::string cls = w.metaObject()->className();
    return cls == "TFormCompany" || cls == "TFormLogin" || cls == "TFormMain" || qobject_cast<const QMenu*>(&w) ||
           qobject_cast<const QMessageBox*>(&w);
}

QString Plain(const QAbstractButton& b) { return QString(b.text()).remove('&').trimmed().toLower(); }

// A button that closes its window without doing anything: left for Esc.
bool OnlyCloses(const QAbstractButton& b)
{
    const QString text = Plain(b);
    return text == "close" || text == "exit" || text == "cancel" || text == "quit" || text == "back";
}

// A button that does its work and closes the window: pressed last.
bool ClosesAfter(const QAbstractButton& b)
{
    const QString text = Plain(b);
    return text == "ok" || text == "done";
}

// Everything a form offers, tried as a person would.
class Tryer {
public:
    // A right-click menu has the item `pick` chosen (the walk's guard hands it over).
    void Menu(QMenu& menu)
    {
        int usable = 0;
        for (QAction* a : menu.actions()) usable += !a->isSeparator() && a->isEnabled() && a->isVisible();
        menuItems_ = usable;
        if (pick_ < usable) {
            for (int i = 0; i <= pick_; ++i) QTest::keyClick(&menu, Qt::Key_Down);
            QTest::keyClick(&menu, Qt::Key_Return);
        } else {
            menu.close();
        }
    }

    void Try(QWidget& window)
    {
        QPointer<QWidget> w(&window);
        const auto open = [&] { return w && w->isVisible(); };
        for (QLineEdit* e : window.findChildren<QLineEdit*>())
            if (open() && e->isVisibleTo(&window) && e->isEnabled() && !e->isReadOnly()) QTest::keyClicks(e, "1");
        for (QAbstractItemView* grid : window.findChildren<QAbstractItemView*>()) {
            if (!open()) return;
            if (!grid->isVisibleTo(&window) || !grid->model() || grid->model()->rowCount() == 0) continue;
            TryGrid(*grid, open);
        }
        for (QAction* a : window.findChildren<QAction*>())
            if (open() && a->isEnabled() && !a->menu() && !a->isSeparator()) a->trigger();
        std::vector<QPointer<QAbstractButton>> buttons, last;
        for (QAbstractButton* b : window.findChildren<QAbstractButton*>())
            if (!OnlyCloses(*b)) (ClosesAfter(*b) ? last : buttons).emplace_back(b);
        buttons.insert(buttons.end(), last.begin(), last.end());
        for (const QPointer<QAbstractButton>& b : buttons)
            if (open() && b && b->isVisibleTo(&window) && b->isEnabled()) b->click();
    }

private:
    template <class Open>
    void TryGrid(QAbstractItemView& grid, const Open& open)
    {
        QPointer<QAbstractItemView> g(&grid);
        const auto here = [&] { return open() && g && g->isVisible(); };
        QAbstractItemModel& model = *grid.model();
        // Each cell of the first row: typed into and stored with Enter.
        for (int col = 0; col < model.columnCount() && here(); ++col) {
            grid.setCurrentIndex(model.index(0, col));
            grid.setFocus();
            QTest::keyClick(&grid, Qt::Key_1);
            if (here()) QTest::keyClick(g->focusWidget() ? g->focusWidget() : g.data(), Qt::Key_Return);
        }
        // The keys a payroll grid answers to.
        for (Qt::Key key : {Qt::Key_F1, Qt::Key_F2, Qt::Key_F3, Qt::Key_F4, Qt::Key_F5, Qt::Key_F6, Qt::Key_F7,
                            Qt::Key_F8, Qt::Key_F9, Qt::Key_F10, Qt::Key_F11, Qt::Key_F12, Qt::Key_Insert,
                            Qt::Key_Delete}) {
            if (!here()) return;
            g->setCurrentIndex(g->model()->index(0, 0));
            QTest::keyClick(g, key);
            if (here()) QTest::keyClick(g, key, Qt::ControlModifier);
        }
        // Each item of its right-click menu.
        for (pick_ = 0; here(); ++pick_) {
            menuItems_ = 0;
            const QPoint at = g->visualRect(g->model()->index(0, 0)).center();
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, g->viewport()->mapToGlobal(at));
            QApplication::sendEvent(g->viewport(), &event);
            if (pick_ + 1 >= menuItems_) break;
        }
        pick_ = 0;
    }

    int pick_ = 0;
    int menuItems_ = 0;
};

}  // namespace

TEST(ViewOnlyWalk, NothingAViewOnlyUserDoesInAnyFormChangesWhatOtherUsersShare)
{
    testing_ui::App();
    testing_ui::WalkDialogs dialogs(testing_ui::WalkDialogs::Answer::GoOn);
    Tryer tryer;
    testing_ui::FormWalk walk(dialogs, [&](QWidget& w, int depth) {
        // The forms the menu opens, and those they open in turn.
        if (!RoadOrMenu(w) && depth <= 1) tryer.Try(w);
    });
    walk.Guard().OnMenu([&](QMenu& menu) { tryer.Menu(menu); });
    // The saved employee queries every user keeps, a view-only one too.
    const std::vector<std::string> kept = {"QUERYHD", "QUERY", "PQUERY", "CQUERY"};
    db::Connection* company = nullptr;
    testing_db::TableRows before;
    std::map<QString, std::vector<std::string>> changed;  // command -> tables
    int commands = 0;
    walk.AfterEachCommand([&](const QString& command) {
        ++commands;
        testing_db::TableRows now = testing_db::DumpShared(*company, "VIEWER", kept);
        const std::vector<std::string> tables = testing_db::ChangedTables(before, now);
        if (!tables.empty()) changed[command] = tables;
        before = std::move(now);
    });
    ASSERT_TRUE(walk.Walk("VIEWER", "view1", [&](shell::Session& s) {
        ASSERT_TRUE(s.State.ViewOnly());
        company = &s.Company;
        before = testing_db::DumpShared(s.Company, "VIEWER", kept);
    }));
    for (const auto& [command, tables] : changed)
        ADD_FAILURE() << command.toStdString() << " changed " << ::testing::PrintToString(tables);
    EXPECT_GT(commands, 20);
    // The walk got into the forms that hold controls that write.
    for (const char* title : {"Additional Employee record", "Stock Option Data Entry", "IR8S FORM",
                              "FUND CONTRIBUTION - ADJUST MOSQ", "Query Selection"})
        EXPECT_NE(std::find(walk.Seen().begin(), walk.Seen().end(), QString(title)), walk.Seen().end()) << title;
}
