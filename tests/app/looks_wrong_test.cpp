// The check every form is held to (tests/support/text_fit): it finds a
// control a person sees over another, and passes the same controls side by
// side, whether a layout or the form placed them.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include "tests/platform/ui_test_app.h"
#include "tests/support/text_fit.h"

namespace {

TEST(LooksWrong, FindsControlsOverOneAnotherAndNothingInControlsSideBySide)
{
    testing_ui::App();
    struct Case {
        const char* what;
        QRect label, edit;  // placed by hand in a group box
        Qt::Alignment align;
        size_t overlaps;
    } cases[] = {
        {"side by side", {10, 20, 60, 20}, {80, 20, 100, 20}, Qt::AlignLeft | Qt::AlignVCenter, 0},
        {"the label's text under the box", {10, 20, 60, 20}, {40, 20, 100, 20}, Qt::AlignLeft | Qt::AlignVCenter, 1},
        // A label's box wider than its text is no fault: its text ends before the box begins.
        {"a wide label, its text clear of the box", {10, 20, 200, 20}, {120, 20, 80, 20}, Qt::AlignLeft | Qt::AlignVCenter, 0},
        {"a wide label, its text right-aligned under the box", {10, 20, 200, 20}, {120, 20, 80, 20},
         Qt::AlignRight | Qt::AlignVCenter, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDialog form;
        form.setWindowTitle("Placed");
        form.resize(300, 120);
        auto* group = new QGroupBox("Employee", &form);
        group->setGeometry(5, 5, 290, 100);
        auto* label = new QLabel("Name", group);
        label->setObjectName("LabelName");
        label->setGeometry(c.label);
        label->setAlignment(c.align);
        auto* edit = new QLineEdit(group);
        edit->setObjectName("EditName");
        edit->setGeometry(c.edit);
        form.show();
        const std::vector<QString> found = testing_ui::OverlappingControls(form);
        ASSERT_EQ(found.size(), c.overlaps);
        if (c.overlaps) {
            EXPECT_TRUE(found[0].contains("LabelName") && found[0].contains("EditName")) << found[0].toStdString();
        }
        EXPECT_EQ(testing_ui::LooksWrong(form).size(), c.overlaps);
    }

    // A layout never lays controls over one another.
    QDialog form;
    form.setWindowTitle("Laid out");
    auto* row = new QHBoxLayout(&form);
    row->addWidget(new QLabel("Name"));
    row->addWidget(new QLineEdit);
    row->addWidget(new QCheckBox("Resident"));
    form.show();
    EXPECT_TRUE(testing_ui::LooksWrong(form).empty());
}

}  // namespace
