/*
 * Computes a per-user folder path without creating the folder.
 */
#include "platform/textfile/user_folders.h"

#include <QDir>

namespace platform {

QString userFolder(const char *variable, const QString &underHome)
{
    const QString value = qEnvironmentVariable(variable);
    // A relative value would depend on the working directory, so it counts as unset.
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return value;
    return QDir::homePath() + QLatin1Char('/') + underHome;
}

} // namespace platform
