// One QApplication for every widget test of a test binary, on the offscreen
// platform unless the environment names another.
#pragma once

#include <QApplication>
#include <QByteArray>
#include <QScreen>
#include <QSize>
#include <QTemporaryFile>

namespace testing_ui {

inline QApplication& App()
{
    static int argc = 1;
    static char name[] = "yearend-tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);  // left for process exit: widgets of static lifetime may outlive main
    }();
    return *app;
}

// The application on the offscreen platform with one screen of this size at
// 100 % (96 dots per inch, one device pixel per pixel), for a test that looks
// at where windows lie on a screen. It takes effect only when called before
// the application exists; the size of the screen the application has is
// returned, for the test to check.
inline QSize AppOnScreen(QSize size)
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!QApplication::instance() && (platform.isEmpty() || platform == "offscreen")) {
        static QTemporaryFile config;  // removed at exit
        if (config.open()) {
            config.write(QString(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": %1, "height": %2, )"
                                 R"("logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                             .arg(size.width())
                             .arg(size.height())
                             .toUtf8());
            config.flush();
            qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toLocal8Bit());
        }
    }
    App();
    return QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->size() : QSize();
}

}  // namespace testing_ui
