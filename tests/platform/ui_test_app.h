// One QApplication for every widget test of a test binary, on the offscreen
// platform unless the environment names another.
#pragma once

#include <QApplication>
#include <QByteArray>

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

}  // namespace testing_ui
