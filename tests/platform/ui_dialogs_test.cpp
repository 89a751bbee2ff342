// The message-box service and the modal runner as tests use them.
#include <gtest/gtest-spi.h>
#include <exception>
#include <type_traits>
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/dialogs.h"
#include "platform/ui/modal.h"
#include "tests/support/scripted_dialogs.h"
#include "ui_test_app.h"

using ui::Answer;
using ui::Icon;

TEST(UiDialogs, ScriptedResponderRecordsEveryBoxAndAnswersInOrder)
{
    ui::ScriptedDialogs script;
    // Two box answers and two inputs are queued and taken in the order the boxes come: No for the
    // Confirm, "2014" for the first Input, Cancel for ConfirmCancel and no text for the second
    // Input; the OK-only boxes take none, so six boxes use up exactly four replies and pending()
    // ends at zero.
    script.Reply(Answer::No).ReplyInput(QString("2014")).Reply(Answer::Cancel).ReplyInput(std::nullopt);
    // While this object lives, CurrentDialogs() returns the script, so the calls below reach it
    // and no real box is shown.
    ui::ScopedDialogs installed(script);
    ui::Dialogs& d = ui::CurrentDialogs();

    d.Information("Saved.");  // an OK box needs no scripted answer
    EXPECT_FALSE(d.Confirm("Delete record ?"));
    EXPECT_EQ(d.Input("Year", "Enter the year", "2013"), std::optional<QString>("2014"));
    EXPECT_EQ(d.ConfirmCancel("Save changes ?", "Employee", Icon::Warning), Answer::Cancel);
    EXPECT_EQ(d.Input("Year", "Enter the year", "2013"), std::nullopt);
    d.Error("Cannot open file", "Import");
    EXPECT_EQ(script.pending(), 0u);

    // asked() holds every box in the order shown, including the OK-only boxes that took no reply,
    // hence six entries.
    const auto& a = script.asked();
    ASSERT_EQ(a.size(), 6u);
    struct Want {
        bool input;
        Icon icon;
        ui::Buttons buttons;
        const char* caption;
        const char* text;
    };
    // Boxes given no caption get "Information" or "Confirm"; a caption passed to ConfirmCancel or
    // Error replaces it; both inputs use the Question icon with OK and Cancel.
    const Want want[] = {
        {false, Icon::Information, ui::Buttons::Ok, "Information", "Saved."},
        {false, Icon::Question, ui::Buttons::YesNo, "Confirm", "Delete record ?"},
        {true, Icon::Question, ui::Buttons::OkCancel, "Year", "Enter the year"},
        {false, Icon::Warning, ui::Buttons::YesNoCancel, "Employee", "Save changes ?"},
        {true, Icon::Question, ui::Buttons::OkCancel, "Year", "Enter the year"},
        {false, Icon::Error, ui::Buttons::Ok, "Import", "Cannot open file"},
    };
    for (size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a[i].input, want[i].input);
        EXPECT_EQ(a[i].icon, want[i].icon);
        EXPECT_EQ(a[i].buttons, want[i].buttons);
        EXPECT_EQ(a[i].caption, want[i].caption);
        EXPECT_EQ(a[i].text, want[i].text);
    }
    // The default text the first Input passed is kept with its record.
    EXPECT_EQ(a[2].defaultText, "2013");
}

// The box a test did not script fails the test with the box's text and unwinds
// it with a signal the program's own failure handlers do not take.
TEST(UiDialogs, UnscriptedOrMismatchedBoxFailsTheTestAndThrows)
{
    // UnexpectedDialog does not derive from std::exception, so a catch of std::exception in
    // program code cannot swallow it; this is checked at compile time.
    static_assert(!std::is_base_of_v<std::exception, ui::UnexpectedDialog>);
    ui::ScriptedDialogs script;
    ui::ScopedDialogs installed(script);
    // The statement must both throw and report a non-fatal failure whose message contains the
    // given text.
    EXPECT_NONFATAL_FAILURE(EXPECT_THROW(ui::CurrentDialogs().Confirm("Terminate processing ?"), ui::UnexpectedDialog),
                            "No scripted answer for the box \"Terminate processing ?\"");
    EXPECT_NONFATAL_FAILURE(EXPECT_THROW(ui::CurrentDialogs().Input("c", "p", ""), ui::UnexpectedDialog),
                            "No scripted input for the box \"p\"");
    // The queued reply is an input, which does not fit a yes/no box, so the Confirm below fails as
    // if nothing had been scripted.
    script.ReplyInput(QString("x"));
    // An input was scripted.
    EXPECT_NONFATAL_FAILURE(EXPECT_THROW(ui::CurrentDialogs().Confirm("Yes or no ?"), ui::UnexpectedDialog),
                            "No scripted answer");
    // other is installed over script; its OK answer fits no button of a yes/no box, so the failure
    // names the missing button.
    ui::ScriptedDialogs other;
    other.Reply(Answer::Ok);
    ui::ScopedDialogs inner(other);
    // No OK button on it.
    EXPECT_NONFATAL_FAILURE(EXPECT_THROW(ui::CurrentDialogs().Confirm("Yes or no ?"), ui::UnexpectedDialog),
                            "has no button on the box");
    // A handler for the program's failures lets it through.
    bool programHandlerTookIt = false;
    // The inner catch stands for a program's failure handler; UnexpectedDialog passes it and
    // reaches the outer catch, so the failure is still reported and the flag stays false.
    EXPECT_NONFATAL_FAILURE(
        {
            try {
                try {
                    ui::CurrentDialogs().Confirm("Again ?");
                } catch (const std::exception&) {
                    programHandlerTookIt = true;
                }
            } catch (const ui::UnexpectedDialog&) {
            }
        },
        "No scripted answer");
    EXPECT_FALSE(programHandlerTookIt);
}

// ScopedDialogs nest like a stack: each puts back, when it goes, the service that was current when
// it was made.
TEST(UiDialogs, ScopedServiceRestoresThePreviousOne)
{
    ui::Dialogs* real = &ui::CurrentDialogs();
    ui::ScriptedDialogs outer, inner;
    {
        ui::ScopedDialogs a(outer);
        {
            ui::ScopedDialogs b(inner);
            ui::CurrentDialogs().Information("to inner");
        }
        ui::CurrentDialogs().Information("to outer");
    }
    EXPECT_EQ(&ui::CurrentDialogs(), real);
    // Each script saw only the box sent while it was the innermost one.
    EXPECT_EQ(inner.texts(), std::vector<QString>{"to inner"});
    EXPECT_EQ(outer.texts(), std::vector<QString>{"to outer"});
}

namespace {

// A small dialog with an edit box and OK/Cancel, as the program's forms are built.
struct AskName : QDialog {
    QLineEdit* Edit1 = new QLineEdit(this);
    QDialogButtonBox* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Set by showEvent, so the test can tell that ShowModal really showed the form before running
    // the script.
    bool shownOnce = false;
    AskName()
    {
        setWindowTitle("Name");
        auto* l = new QVBoxLayout(this);
        l->addWidget(Edit1);
        l->addWidget(Buttons);
        connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    }
    void showEvent(QShowEvent* e) override
    {
        QDialog::showEvent(e);
        shownOnce = true;
    }
};

}  // namespace

TEST(UiModal, ScriptDrivesTheShownFormAndItsResultIsReturned)
{
    testing_ui::App();
    AskName dlg;
    // Each step runs on the form that one ShowModal call shows, in order; Then queues the next
    // step, so the first call is accepted after typing and the second is cancelled.
    ui::ScopedModalScript script([](QDialog& d) {
        auto& f = static_cast<AskName&>(d);
        EXPECT_TRUE(f.isVisible());
        EXPECT_TRUE(f.isModal());
        f.Edit1->setText("TAN");
        f.Buttons->button(QDialogButtonBox::Ok)->click();
    });
    script.Then([](QDialog& d) { static_cast<AskName&>(d).Buttons->button(QDialogButtonBox::Cancel)->click(); });

    // ShowModal returns the form's result once a step has closed it, and the form is hidden again
    // afterwards.
    EXPECT_EQ(ui::ShowModal(dlg), QDialog::Accepted);
    EXPECT_TRUE(dlg.shownOnce);
    EXPECT_EQ(dlg.Edit1->text(), "TAN");
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(ui::ShowModal(dlg), QDialog::Rejected);
    // shown() keeps the window title of every form shown, one entry per call.
    EXPECT_EQ(script.shown(), (std::vector<QString>{"Name", "Name"}));
}

TEST(UiModal, UnscriptedFormOrFormLeftOpenThrows)
{
    testing_ui::App();
    AskName dlg;
    // The step returns with the form still open: ShowModal throws but still hides the form, and
    // the second call, with no step left, throws as well.
    ui::ScopedModalScript script([](QDialog&) {});  // forgets to close it
    EXPECT_THROW(ui::ShowModal(dlg), ui::UnexpectedModal);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_THROW(ui::ShowModal(dlg), ui::UnexpectedModal);  // no script left
}

namespace {

// A form that fills itself as it shows, and grows then: placed near the
// screen's right and bottom edges, it grows past them.
class GrowsAsItShows : public QDialog {
public:
    // The resize comes after the base class's showEvent, so the form is already being shown at 100
    // x 100 when it grows to 500 x 300.
    void showEvent(QShowEvent* e) override
    {
        QDialog::showEvent(e);
        resize(500, 300);
    }
};

}  // namespace

TEST(UiModal, AFormThatGrowsAsItShowsStaysOnTheScreen)
{
    testing_ui::App();
    GrowsAsItShows form;
    const QRect desk = form.screen()->availableGeometry();
    form.resize(100, 100);
    // Placed 150 pixels in from the right and bottom edges, the 100 x 100 form fits, but at 500 x
    // 300 it would stand 350 and 150 pixels past them unless ShowModal moves it.
    form.move(desk.right() - 150, desk.bottom() - 150);
    QRect shown;
    ui::ScopedModalScript script([&](QDialog& d) {
        // Lets the pending resize and any move take effect before the frame geometry is read.
        QCoreApplication::processEvents();
        shown = d.frameGeometry();
        d.reject();
    });
    ui::ShowModal(form);
    // The expected size is 500 x 300 plus the window frame's margins, taken as the frame size
    // minus the client size.
    EXPECT_EQ(shown.size(), QSize(500, 300) + (form.frameGeometry().size() - form.size()));
    EXPECT_TRUE(desk.contains(shown)) << shown.x() << "," << shown.y() << " " << shown.width() << " x "
                                      << shown.height() << " on a screen of " << desk.width() << " x " << desk.height();
}
