#pragma once
// The main window's commands on scan files (.tramivo): "Enregistrer le
// scan...", and opening one, which "Ouvrir", the command line and the
// hand-over to a running program all reach through OpenScanWindow.

#include <QString>

namespace shell {

inline constexpr const char *kScanSuffix = ".tramivo";
// The save dialog's filter, and the open dialog's own filter for scans.
extern const QString kScanFilter;

// Whether the name is a scan file's, by its extension in any letter case.
bool isScanFileName(const QString &fileName);

} // namespace shell
