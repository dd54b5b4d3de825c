#pragma once
// The command line: the pictures to open, or a request for the help or the
// version text.

#include <QString>
#include <QStringList>

namespace shell {

struct CommandLine {
    enum class Action {
        Open,    // start (or hand over) with `files`, possibly none
        Help,    // print `text` on standard output and exit
        Version, // print `text` on standard output and exit
        Error    // print `text` on standard error and exit with a failure
    };
    Action action = Action::Open;
    // Absolute, cleaned paths, in the order given, as the open dialog returns them.
    QStringList files;
    QString text;
};

// Reads the arguments after the program's name. Relative paths are taken
// from `currentDir`; file: URLs become local paths.
CommandLine parseCommandLine(const QStringList &arguments, const QString &currentDir);

} // namespace shell
