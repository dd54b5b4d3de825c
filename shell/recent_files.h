#pragma once
// What ordinary use leaves for the next run, in the user's configuration
// folder ($XDG_CONFIG_HOME/tramivo/tramivo.conf): the files opened last, for
// "Fichier > Fichiers récents", the folder the open dialog starts in, and
// those the save dialogs start in.

#include <QString>
#include <QStringList>

namespace shell {

inline constexpr int kRecentFilesKept = 10;
// The save dialogs whose folders are kept: the export's and the scan's.
inline constexpr const char *kExportDialog = "export";
inline constexpr const char *kScanDialog = "scan";

// $XDG_CONFIG_HOME/tramivo/tramivo.conf, or ~/.config/tramivo/tramivo.conf.
QString defaultSettingsFile();

class RecentFiles {
public:
    explicit RecentFiles(QString settingsFile);

    // Newest first, at most kRecentFilesKept, each once.
    QStringList files() const;
    // A file opened or saved: first in the list, and its folder the last one.
    void add(const QString &file);
    // The folder of the last file added, or empty.
    QString lastFolder() const;
    // The folder of the last file saved from the save dialog named
    // `dialog`, or empty (each save dialog has its own).
    QString saveFolder(const char *dialog) const;
    void keepSaveFolder(const char *dialog, const QString &file);

private:
    QString settingsFile_;
};

} // namespace shell
