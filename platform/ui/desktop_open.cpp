#include "platform/ui/desktop_open.h"

#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace ui {

bool OpenWithDesktop(const std::string& path, std::string& error, const std::string& opener)
{
    const QString file = QString::fromStdString(path);
    if (!QFileInfo(file).isFile()) {
        error = "there is no file " + path;
        return false;
    }
    // The absolute name, so that a name beginning with "-" is never taken for an option.
    const QStringList arguments{QFileInfo(file).absoluteFilePath()};
    if (!QProcess::startDetached(QString::fromStdString(opener), arguments)) {
        error = "the desktop's opener (" + opener + ") could not be started";
        return false;
    }
    return true;
}

}  // namespace ui
