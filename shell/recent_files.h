#pragma once
// What ordinary use leaves for the next run, in the user's configuration
// folder ($XDG_CONFIG_HOME/tramivo/tramivo.conf): the files opened last, for
// "Fichier > Fichiers récents", and the folder the open dialog starts in.

#include <QString>
#include <QStringList>

namespace shell {

inline constexpr int kRecentFilesKept = 10;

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

private:
    QString settingsFile_;
};

} // namespace shell
