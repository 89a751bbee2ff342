// The submission file checker: a stretch of one line and that line's length,
// positions counted from 1 so that every character, the last one included,
// can be named; scripted and at the keyboard.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <QApplication>
#include <QMessageBox>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

#include "platform/ui/dialogs.h"
#include "shell/form_check_iras.h"
#include "tests/platform/test_db.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/real_user.h"
#include "tests/support/scripted_dialogs.h"

namespace {

class FileChecker : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_ui::App();
        // A header of 1200 characters, a detail whose last character is "Z", a short trailer.
        record = "0" + std::string(1198, ' ') + "Z";
        ASSERT_EQ(record.size(), 1200u);
        std::ofstream(file, std::ios::binary) << std::string(1200, 'H') << "\r\n" << record << "\r\n" << "2TRAILER\r\n";
        std::ofstream(empty, std::ios::binary) << "";
    }
    testing_db::TempDir dir;
    std::string file = dir.path() + "/IR8A.TXT";
    std::string empty = dir.path() + "/EMPTY.TXT";
    std::string record;
};

TEST_F(FileChecker, AStretchOfOneLineAndItsLength)
{
    struct Case {
        const char* name;
        int64_t line, start, end;
        std::string text;
        int64_t length;
    } cases[] = {
        {"the whole of a 1200-character line", 2, 1, 1200, record, 1200},
        {"its last character", 2, 1200, 1200, "Z", 1200},
        {"past the end of the line", 2, 1199, 5000, " Z", 1200},
        {"position 0 falls before the line", 3, 0, 2, "2T", 8},
        {"an end below the start", 3, 5, 4, "", 8},
        {"a line beyond the file: the last line's length", 9, 1, 10, "", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const shell::FileLineStretch got = shell::ReadFileLineStretch(file, c.line, c.start, c.end);
        EXPECT_EQ(got.text, c.text);
        EXPECT_EQ(got.recordLength, c.length);
    }
    EXPECT_EQ(shell::ReadFileLineStretch(empty, 1, 1, 10).recordLength, 0);
    EXPECT_THROW(shell::ReadFileLineStretch(dir.path() + "/NONE.TXT", 1, 1, 1), std::runtime_error);
    EXPECT_THROW(shell::ReadFileLineStretch(dir.path(), 1, 1, 1), std::runtime_error);
    // The file is read a piece at a time: a CR that ends one piece belongs
    // to the line break or to the line, as the next piece says.
    const int64_t piece = shell::kFileCheckPiece;
    const std::string pieces = dir.path() + "/PIECES.TXT";
    std::ofstream(pieces, std::ios::binary) << std::string(size_t(piece - 1), 'x') << "\r\n"
                                            << std::string(size_t(piece - 2), 'y') << "\rz\r\nend";
    EXPECT_EQ(shell::ReadFileLineStretch(pieces, 1, piece - 2, piece + 5).text, "xx");
    EXPECT_EQ(shell::ReadFileLineStretch(pieces, 1, 1, 1).recordLength, piece - 1);
    const shell::FileLineStretch cr = shell::ReadFileLineStretch(pieces, 2, piece - 2, piece + 5);
    EXPECT_EQ(cr.text, "y\rz");
    EXPECT_EQ(cr.recordLength, piece);
    EXPECT_EQ(shell::ReadFileLineStretch(pieces, 3, 1, 9).text, "end");
    EXPECT_EQ(shell::ReadWholeNumber(" 12 "), 12);
    for (const char* bad : {"", "1.5", "12a", "99999999999"}) EXPECT_THROW(shell::ReadWholeNumber(bad), std::runtime_error) << bad;
}

TEST_F(FileChecker, CheckShowsTheStretchOrTheConversionError)
{
    ui::ScriptedDialogs answers;
    ui::ScopedDialogs installed(answers);
    TFormCheckIRAS form;
    EXPECT_EQ(form.windowTitle(), "IRAS Checker Dialog");
    EXPECT_EQ(form.Edit3->text(), "0");
    EXPECT_EQ(form.Edit4->text(), "0");
    EXPECT_EQ(form.SpeedButton1->toolTip(), "Change Path");
    form.Edit1->setText(QString::fromStdString(file));
    form.Edit2->setText("2");
    form.Edit3->setText("1");
    form.Edit4->setText("1200");
    form.Button1->click();
    EXPECT_EQ(form.Edit5->text().toStdString(), record);
    EXPECT_EQ(form.Label5->text(), "Record Length : 1200");
    EXPECT_TRUE(answers.texts().empty());

    form.Edit4->setText("twelve");
    form.Button1->click();
    EXPECT_EQ(answers.texts(), (std::vector<QString>{"'twelve' is not a valid integer value"}));
    EXPECT_TRUE(form.Edit5->text().isEmpty());
}

// At the keyboard: the line number typed, "Check" clicked, the result read off the window.
TEST_F(FileChecker, AtTheKeyboard)
{
    TFormCheckIRAS form;
    form.Edit1->setText(QString::fromStdString(file));
    form.Edit3->setText("1195");
    form.Edit4->setText("1200");
    testing_ui::RealUser user;
    user.When([&] { return form.isVisible(); })
        .When([&] {
            form.Edit2->setFocus();
            return true;
        })
        .Type("IRAS Checker Dialog", "2")
        .Click("IRAS Checker Dialog", "Check")
        .When([&] { return !form.Edit5->text().isEmpty(); })
        .Click("IRAS Checker Dialog", "Close");
    form.exec();
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    EXPECT_EQ(form.Edit5->text(), "     Z");
    EXPECT_EQ(form.Label5->text(), "Record Length : 1200");
}

// A file of many gigabytes in one line (made sparse, so it costs no disk):
// "Check" reads it with the progress window, Esc asks and Yes stops it, the
// window stays usable and shows nothing found.
TEST_F(FileChecker, EscStopsTheCheckOfAHugeFile)
{
    const std::string huge = dir.path() + "/HUGE.TXT";
    const int64_t size = int64_t(32) << 30;
    {
        const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, size), 0);
        ::close(fd);
    }
    TFormCheckIRAS form;
    form.Edit1->setText(QString::fromStdString(huge));
    form.Edit2->setText("2");
    form.Edit3->setText("1");
    form.Edit4->setText("10");
    testing_ui::RealUser user;
    user.When([&] { return form.isVisible(); })
        .Click("IRAS Checker Dialog", "Check")
        .PressKey("Progress Bar", Qt::Key_Escape)
        .Answer("Terminate processing ?", QMessageBox::Yes)
        .When([&] { return form.LastCheck.result == run::Result::Stopped && QApplication::activeModalWidget() == &form; })
        .Click("IRAS Checker Dialog", "Close");
    form.exec();

    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    EXPECT_EQ(form.LastCheck.result, run::Result::Stopped);
    EXPECT_LT(form.LastCheck.bytesRead, size);
    EXPECT_TRUE(form.Edit5->text().isEmpty());
    EXPECT_EQ(form.Label5->text(), "Record length");
    EXPECT_EQ(user.Boxes(), std::vector<QString>{"Terminate processing ?"});
}

}  // namespace
