#pragma once
// The user's folders for what a program keeps between runs, as the XDG base
// directory rules name them: the variable's value when it is an absolute
// path, otherwise the default below the home folder.

#include <QString>

namespace platform {

// For instance userFolder("XDG_STATE_HOME", ".local/state") + "/tramivo".
QString userFolder(const char *variable, const QString &underHome);

} // namespace platform
