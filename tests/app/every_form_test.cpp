// Every form of the program as a person first sees it, on the demo company at
// the form's own default size, on the walk of tests/support/form_walk: each
// window of the road to the main menu, of every command of the menu and of
// the forms that open from within others, each message box on the way, each
// page of their tabs turned to. No caption, label, button, column title, cell
// in view or box title may be cut, every money column shows its amounts with
// two decimals, and a caption's "&" shows where the code means one (not read
// as a mnemonic mark, not doubled). No two controls lie on one another or
// out of their box where a person sees them, and no label is squeezed below
// its text's size (tests/support/text_fit.h). Each
// window fits a 1,280 x 800 screen at 100 %, opens on it and on top, Tab
// moves on through controls the user can see and use, and Esc closes it;
// Enter presses its default button, with what a person sees come of it.
//
// With YEAREND_FORM_PNG_DIR set, each window is also written there as a PNG to
// be looked at.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>

#include <algorithm>
#include <memory>
#include <set>
#include <tuple>

#include "platform/ui/dialogs.h"
#include "shell/write_rule.h"
#include "platform/ui/grab.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/db_dump.h"
#include "tests/support/form_walk.h"
#include "tests/support/text_fit.h"

namespace {

// The smallest screen the program is made for, and what its title bar and a
// task bar take of its height.
constexpr QSize kScreen(1280, 800);
constexpr int kTitleAndTaskBars = 70;

class EveryForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Windows open where they would on the smallest screen the program is made for.
        ASSERT_EQ(testing_ui::AppOnScreen(kScreen), kScreen) << "run alone, as ctest runs each test, before any other test makes the application";
        pngDir = qEnvironmentVariable("YEAREND_FORM_PNG_DIR");
        if (!pngDir.isEmpty()) QDir().mkpath(pngDir);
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
        // whole window shows, and it opens on the screen.
        if (window.isWindow() && !qobject_cast<QMenu*>(&window) && !(window.windowState() & Qt::WindowMaximized) &&
            (window.width() > kScreen.width() || window.height() > kScreen.height() - kTitleAndTaskBars))
            ADD_FAILURE() << title.toStdString() << " is " << window.width() << " x " << window.height()
                          << ": larger than a 1,280 x 800 screen shows";
        if (window.isWindow() && !QRect(QPoint(0, 0), kScreen).contains(window.frameGeometry()))
            ADD_FAILURE() << title.toStdString() << " opens at " << window.x() << "," << window.y() << ", "
                          << window.frameGeometry().width() << " x " << window.frameGeometry().height()
                          << ": partly off a 1,280 x 800 screen";
        // The window a person has just opened is the one on top, taking his keys.
        if (window.isWindow() && !qobject_cast<QMenu*>(&window) && QApplication::activeWindow() != &window)
            ADD_FAILURE() << title.toStdString() << " is not on top: "
                          << (QApplication::activeWindow() ? QApplication::activeWindow()->windowTitle().toStdString()
                                                           : std::string("no window")) << " is";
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

    // What shows of the window as it stands: no text cut, no control over
    // another or out of its box, every amount an amount, every "&" of a
    // caption as the code meant it, and no label squeezed.
    void LookAtPage(QWidget& window)
    {
        for (const std::string& m : testing_ui::LooksWrong(window)) ADD_FAILURE() << m;
        for (const testing_ui::Caption& c : testing_ui::Captions(window)) shownCaptions.insert(c.shown);
    }

    // Each box the walk met, shown for real, and a short box of each kind
    // (a short text makes the narrowest box, whose caption is the first to be cut).
    void LookAtBoxes()
    {
        std::set<QString> done;
        std::vector<ui::Box> boxes;
        for (const testing_ui::WalkDialogs::Met& m : dialogs.boxes) boxes.push_back(m.box);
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

    testing_ui::WalkDialogs dialogs{testing_ui::WalkDialogs::Answer::Safe};
    QString pngDir;
    std::vector<QString> seen;
    std::set<QString> shownCaptions;
};

}  // namespace

TEST_F(EveryForm, ShowsEveryTextWholeAndEveryAmountAsAnAmount)
{
    testing_ui::FormWalk walk(dialogs, [this](QWidget& w, int) { Look(w); });
    ASSERT_TRUE(walk.Walk("ADMIN", "admin1"));
    LookAtBoxes();
    for (const QString& title : walk.NotClosedByEsc()) ADD_FAILURE() << title.toStdString() << " does not close with Esc";

    // The captions with an "&" of their own read with it.
    for (const char* caption : {"b) Bonus (non-contractual  & contractual)",
                                "Value of Furniture & fitting/Driver/Gardener "})
        EXPECT_TRUE(shownCaptions.count(caption)) << caption;

    // The walk got round the whole program, not only its first window.
    for (const char* title : {"Login Dialog", "Period Initialize", "FUND CONTRIBUTION - ADJUST MOSQ",
                              "CPF Variance Report", "Query Selection", "Quick Search By NRIC"})
        EXPECT_NE(std::find(seen.begin(), seen.end(), QString(title)), seen.end()) << title;
}

// The looks the walk takes, on a small window with the faults they catch, and
// on the same controls in a layout, which has none.
TEST(LookOfAWindow, FindsControlsOnOneAnotherOrOutOfTheirBoxAndSqueezedLabels)
{
    testing_ui::App();
    const auto make = [](QWidget& w) {
        auto* a = new QPushButton("Save", &w);
        a->setObjectName("a");
        auto* b = new QPushButton("Delete", &w);
        b->setObjectName("b");
        auto* edit = new QLineEdit(&w);
        edit->setObjectName("edit");
        auto* label = new QLabel("Employee's contribution to the fund", &w);
        label->setObjectName("label");
        return std::tuple{a, b, edit, label};
    };
    QDialog placed;
    placed.setWindowTitle("Placed");
    auto [a, b, edit, label] = make(placed);
    placed.resize(300, 100);
    a->setGeometry(10, 10, 80, 30);
    b->setGeometry(60, 20, 80, 30);
    edit->setGeometry(250, 50, 100, 20);
    label->setGeometry(10, 60, 60, 20);
    placed.show();
    EXPECT_EQ(testing_ui::OverlappingControls(placed),
              (std::vector<QString>{"\"Placed\" a and b overlap in QDialog",
                                    "\"Placed\" edit reaches out of QDialog (250,50 100 x 20 in 300 x 100)"}));
    const std::vector<QString> squeezed = testing_ui::SqueezedLabels(placed);
    ASSERT_EQ(squeezed.size(), 1u);
    EXPECT_TRUE(squeezed[0].startsWith("\"Placed\" the label label \"Employee's contribution to the fund\" is 60 x 20"))
        << squeezed[0].toStdString();

    QDialog laidOut;
    auto [a2, b2, edit2, label2] = make(laidOut);
    auto* layout = new QVBoxLayout(&laidOut);
    for (QWidget* w : std::initializer_list<QWidget*>{a2, b2, edit2, label2}) layout->addWidget(w);
    laidOut.show();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(testing_ui::OverlappingControls(laidOut), std::vector<QString>{});
    EXPECT_EQ(testing_ui::SqueezedLabels(laidOut), std::vector<QString>{});
}

// Enter on the default button of each form that has one, on a copy of the
// demo company where the writers may write, answering every box the way that
// goes on (Yes, OK): the button is pressed, and the form closes or what it
// brings up is on top (and is closed in turn); the walk goes round to the
// end. What the company shares changes only by a command on the list of
// writers, or by the IR8A build behind every preview, and the commands that
// store the year's forms store them.
TEST_F(EveryForm, EnterPressesEachFormsDefaultButton)
{
    // The saved employee queries each user keeps, and the IR8A build's shared rows.
    const std::vector<std::string> kept = {"QUERYHD", "QUERY", "PQUERY", "CQUERY"};
    const std::set<std::string> ir8aBuild = {"CONTR_FUND", "IRDX8A", "EMPMERGE"};
    testing_ui::WalkDialogs goOn(testing_ui::WalkDialogs::Answer::GoOn);
    std::vector<testing_ui::FormWalk::Enter> presses;
    std::set<QString> stored;  // the menu controls whose command stored forms
    testing_ui::FormWalk* walking = nullptr;
    testing_ui::FormWalk walk(goOn, [&](QWidget& w, int depth) {
        if (depth > 1 || w.inherits("TFormCompany") || w.inherits("TFormLogin") || w.inherits("TFormMain")) return;
        QPushButton* button = testing_ui::DefaultButton(w);
        if (!button) return;
        const std::string form = w.metaObject()->className(), name = button->objectName().toStdString();
        const QString command = walking->CommandControl();
        db::Connection& company = walking->Session().Company;
        const testing_db::TableRows before = testing_db::DumpShared(company, "ADMIN", kept);
        const std::optional<testing_ui::FormWalk::Enter> enter = walking->PressEnter(w);
        ASSERT_TRUE(enter);
        presses.push_back(*enter);
        const std::vector<std::string> changed =
            testing_db::ChangedTables(before, testing_db::DumpShared(company, "ADMIN", kept));
        const bool writer = shell::FindSharedWrite(form, name) ||
                            shell::FindSharedWrite("TFormMain", command.toStdString());
        for (const std::string& table : changed) {
            if (!writer && !ir8aBuild.count(table))
                ADD_FAILURE() << enter->form.toStdString() << ": Enter on " << enter->button.toStdString()
                              << " changed " << table << ", though no writer";
            if (table == "E_IRAS") stored.insert(command);
        }
    });
    walking = &walk;
    ASSERT_TRUE(walk.Walk("ADMIN", "admin1"));

    for (const testing_ui::FormWalk::Enter& e : presses) {
        SCOPED_TRACE(e.form.toStdString() + ": Enter on " + e.button.toStdString());
        EXPECT_TRUE(e.pressed) << "Enter did not press the default button";
        EXPECT_TRUE(e.closed || !e.opened.empty()) << "nothing came of it";
        EXPECT_FALSE(e.hidden) << "what it brought up is not on top: " << QStringList(e.opened.begin(), e.opened.end()).join(" | ").toStdString();
    }
    // The walk pressed Enter in the forms that start the year's runs.
    for (const char* title : {"Period Initialize", "IR8A Form Print Dialog", "IRAS Generator - Income Tax Format",
                              "Reports  Parameter", "Query Selection", "Change Password"})
        EXPECT_TRUE(std::any_of(presses.begin(), presses.end(), [&](const auto& e) { return e.form == title; })) << title;
    EXPECT_EQ(stored, (std::set<QString>{"EIR8AReport1", "EIR8SReport1", "EAppendix8A1", "EAppendix8B1", "EPayHistory1"}));
}
