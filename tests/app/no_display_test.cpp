// The program started where there is no window system: it says what it needs
// and how to run it under a virtual display, and ends with status 1 instead
// of aborting in Qt's platform start-up.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

namespace {

struct Started {
    QProcess::ExitStatus status;
    int code;
    QString err;
};

Started Start(const std::vector<std::pair<QString, QString>>& set)
{
    QProcessEnvironment env;  // nothing of the test's own display
    env.insert("PATH", qEnvironmentVariable("PATH"));
    env.insert("HOME", qEnvironmentVariable("HOME"));
    for (const auto& [name, value] : set) env.insert(name, value);
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(YEAREND_APP_PATH), {});
    EXPECT_TRUE(p.waitForFinished(30000));
    return {p.exitStatus(), p.exitCode(), QString::fromLocal8Bit(p.readAllStandardError())};
}

TEST(NoDisplay, TheProgramSaysItNeedsADisplayAndEndsCleanly)
{
    struct Case {
        const char* what;
        std::vector<std::pair<QString, QString>> env;
    } cases[] = {
        {"no display named", {}},
        // A display named that is not there: Qt's own start-up fails.
        {"a display that is not there", {{"DISPLAY", ":9997"}, {"XAUTHORITY", "/nonexistent"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Started s = Start(c.env);
        EXPECT_EQ(s.status, QProcess::NormalExit) << s.err.toStdString();
        EXPECT_EQ(s.code, 1) << s.err.toStdString();
        EXPECT_TRUE(s.err.contains("velmarin: no display to show its windows on.")) << s.err.toStdString();
        EXPECT_TRUE(s.err.contains("xvfb-run -a build/velmarin")) << s.err.toStdString();
    }
}

}  // namespace
