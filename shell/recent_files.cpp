/*
 * Keeps the recent files and the dialogs' folders in an INI file. The object holds only the path:
 * each call opens its own short-lived QSettings, so reads see what earlier calls stored, and
 * writes are flushed when that QSettings is destroyed.
 */
#include "shell/recent_files.h"

#include "platform/textfile/user_folders.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace shell {

namespace {

// These keys are the stored format; renaming one loses what users already have.
const QString kFilesKey = QStringLiteral("recent/files");
const QString kFolderKey = QStringLiteral("recent/folder");
const QString kSaveFolderGroup = QStringLiteral("saveFolders/");

} // namespace

QString defaultSettingsFile()
{
    return platform::userFolder("XDG_CONFIG_HOME", QStringLiteral(".config"))
        + QStringLiteral("/tramivo/tramivo.conf");
}

RecentFiles::RecentFiles(QString settingsFile) : settingsFile_(std::move(settingsFile)) { }

QStringList RecentFiles::files() const
{
    // The limit is applied on reading too, in case the file holds a longer list.
    return QSettings(settingsFile_, QSettings::IniFormat)
        .value(kFilesKey)
        .toStringList()
        .mid(0, kRecentFilesKept);
}

void RecentFiles::add(const QString &file)
{
    const QString path = QFileInfo(file).absoluteFilePath();
    QStringList list = files();
    // Removing before prepending keeps entries unique: adding c to a, b, c gives c, a, b.
    list.removeAll(path);
    list.prepend(path);
    QSettings settings(settingsFile_, QSettings::IniFormat);
    // With ten files kept, an eleventh pushes out the oldest.
    settings.setValue(kFilesKey, list.mid(0, kRecentFilesKept));
    settings.setValue(kFolderKey, QFileInfo(path).absolutePath());
}

QString RecentFiles::lastFolder() const
{
    return QSettings(settingsFile_, QSettings::IniFormat).value(kFolderKey).toString();
}

QString RecentFiles::saveFolder(const char *dialog) const
{
    return QSettings(settingsFile_, QSettings::IniFormat)
        .value(kSaveFolderGroup + QLatin1String(dialog))
        .toString();
}

void RecentFiles::keepSaveFolder(const char *dialog, const QString &file)
{
    QSettings(settingsFile_, QSettings::IniFormat)
        .setValue(kSaveFolderGroup + QLatin1String(dialog), QFileInfo(file).absolutePath());
}

} // namespace shell
