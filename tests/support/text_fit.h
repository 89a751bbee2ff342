// What a person sees of a window: whether each caption, label, button, tab,
// column title and cell shows its whole text in the space the widget gives
// it, and whether the amounts of money columns read as amounts.
//
//   for (const testing_ui::Cut& c : testing_ui::CutTexts(form)) ADD_FAILURE() << c;
#pragma once

#include <QString>

#include <ostream>
#include <string>
#include <vector>

class QWidget;

namespace testing_ui {

struct Cut {
    QString window;  // the window's title
    QString where;   // the widget (object name or class) and what of it
    QString text;    // the text as it should show
    int needed = 0;  // pixels the text needs
    int room = 0;    // pixels the widget gives it
};
std::ostream& operator<<(std::ostream& os, const Cut& c);

// Every visible text of the window and its children that does not fit: window
// title (with room for a title bar's icon and buttons), labels, buttons, check
// and radio boxes, group box titles, the items of drop-down boxes, tabs,
// column titles of grids and the cells of the rows they have read.
std::vector<Cut> CutTexts(QWidget& window);

// Cells of the grids' money columns (their dataset's field is a currency) that
// do not read as an amount of two decimals ("1234.50", or with
// thousands separators "1,234.50"; a minus in front; blank for no value).
std::vector<QString> MoneyCellsOutOfFormat(QWidget& window);

// What a person sees wrong of the window as it stands: every cut text,
// overlapping control, money cell out of format, lost "&" and squeezed
// label, each as a line. The walk of every form and the tests of single
// forms read this.
std::vector<std::string> LooksWrong(QWidget& window);

// Fails the test for each thing LooksWrong finds in the window as it shows
// (it must be shown: one never shown has not been laid out).
// With YEAREND_FORM_PNG_DIR set, the window is also written there as
// <name>.png to be looked at.
void ExpectLooksRight(QWidget& window, const QString& name);

// What a person reads of each caption, label, button, check box, group box
// title, tab, menu item, column title and drop-down item the window shows,
// beside the text the code set. Buttons, tabs, menu items, group box titles
// and labels that name a box read a single "&" as the mark of the letter
// after it and show "&&" as "&"; the others show the text as set.
struct Caption {
    QString where;  // the widget (object name or class) and what of it
    QString set;    // the text the code set
    QString shown;  // what a person reads
    bool mnemonic = false;  // whether the widget reads "&" as a mnemonic mark
};
std::vector<Caption> Captions(QWidget& window);

// The captions whose "&" a person does not see as the code meant it: a mark
// before a space or a sign (no letter to underline, so the "&" of
// "Bonus (non-contractual & contractual)" is lost and the space underlined),
// or "&&" where no mark is read (shown doubled). Each as a line naming the
// window, the widget, the text set and the text shown.
std::vector<QString> LostAmpersands(QWidget& window);

// Where the window's controls lie on one another as a person sees them: each
// pair of controls side by side in one container whose shown parts cross, and
// each control whose shown part reaches out of the container that shows it
// (so part of it is hidden). A plain label shows its text where its alignment
// puts it (the rest of its box is empty); any other control shows whole.
// The parts complex widgets are made of (a grid's scroll bars, a drop-down's
// button) are not controls of their own here.
std::vector<QString> OverlappingControls(QWidget& window);

// Labels narrower or lower than their size hint: a label whose layout gives
// it less room than its text asks for shows that text cut.
std::vector<QString> SqueezedLabels(QWidget& window);

// The width a title bar needs to show the title whole: the title in the
// system's bold title font, the window icon and three buttons.
int TitleBarWidth(const QString& title);

}  // namespace testing_ui
