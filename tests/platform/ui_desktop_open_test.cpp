// The desktop's opener: started with the file name as its one argument and
// no shell, so blanks and shell characters in a name stay part of the name;
// a missing file or an opener that cannot start is told, never taken for done.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <fstream>

#include "platform/ui/desktop_open.h"
#include "tests/platform/ui_test_app.h"

namespace {

std::string ReadWhenThere(const std::string& path)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000) {
        std::ifstream in(path);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (text.find("end\n") != std::string::npos) return text;
        QThread::msleep(20);
    }
    return {};
}

TEST(DesktopOpener, HandsTheNameOverAsOneArgumentWithoutAShell)
{
    testing_ui::App();
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const std::string root = tmp.path().toStdString();
    // A stand-in opener that writes down what it was given.
    const std::string opener = root + "/opener", record = root + "/args.txt";
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" end > '" << record << "'\n";
    QFile::setPermissions(QString::fromStdString(opener), QFile::ReadOwner | QFile::ExeOwner);

    const std::string file = root + "/IRAS 2013; touch pwned $(touch pwned2).xlsx";
    std::ofstream(file) << "x";
    std::string error;
    ASSERT_TRUE(ui::OpenWithDesktop(file, error, opener)) << error;
    EXPECT_EQ(ReadWhenThere(record), "1\n" + file + "\nend\n");
    EXPECT_FALSE(QFile::exists(QDir::current().filePath("pwned")));
    EXPECT_FALSE(QFile::exists(QDir::current().filePath("pwned2")));
}

TEST(DesktopOpener, AMissingFileOrOpenerIsTold)
{
    testing_ui::App();
    QTemporaryDir tmp;
    const std::string file = tmp.path().toStdString() + "/IRAS.xlsx";
    std::string error;
    EXPECT_FALSE(ui::OpenWithDesktop(file, error, "/bin/true"));
    EXPECT_NE(error.find("no file"), std::string::npos) << error;

    std::ofstream(file) << "x";
    error.clear();
    EXPECT_FALSE(ui::OpenWithDesktop(file, error, tmp.path().toStdString() + "/no-such-opener"));
    EXPECT_NE(error.find("could not be started"), std::string::npos) << error;
}

}  // namespace
