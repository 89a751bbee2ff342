/*
 * Gives the root of a user's own files: the environment's absolute path, cleaned, or else the home
 * directory.
 */
#include "shell/user_files.h"

#include <QDir>
#include <QString>

namespace shell {

std::string UserFilesRoot()
{
    const QString root = qEnvironmentVariable(kUserFilesRootVariable);
    if (!root.isEmpty() && QDir::isAbsolutePath(root)) return QDir::cleanPath(root).toStdString();
    return QDir::homePath().toStdString();
}

}  // namespace shell
