/*
 * Turns the raw argument list into a CommandLine value without printing or exiting, which is left
 * to the caller. The desktop's session option is taken out first, then Qt's parser separates
 * options from file names. The outcome is settled in a fixed order: a parse error, the help, the
 * version, and last the files. Paths are resolved only in that last case, so the other three
 * return an empty file list.
 */
#include "shell/arguments.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#ifndef TRAMIVO_VERSION
// Must be a quoted string literal, because the version text joins it to its neighbours at compile
// time.
#define TRAMIVO_VERSION "0"
#endif

namespace shell {

namespace {

QString helpText()
{
    return QStringLiteral(
        "Utilisation : tramivo [options] [fichier...]\n"
        "Trace les lignes lumineuses projetées sur un objet photographié et les exporte en maillage 3D.\n"
        "\n"
        "Chaque fichier (bmp, ico, emf, wmf, jpg ou jpeg) s'ouvre dans sa propre fenêtre, dans l'ordre\n"
        "donné. Si Tramivo est déjà ouvert, les fichiers s'ouvrent dans le programme en cours.\n"
        "\n"
        "Options :\n"
        "  -h, --help      Affiche cette aide et quitte.\n"
        "  -v, --version   Affiche la version et quitte.\n");
}

QString absoluteFile(const QString &argument, const QDir &currentDir)
{
    // Desktop environments may hand over URLs rather than paths; a file of
    // that name is what the user means.
    if (argument.startsWith(QLatin1String("file:"))
        && !QFileInfo::exists(currentDir.absoluteFilePath(argument))) {
        const QUrl url(argument);
        if (url.isLocalFile())
            return QDir::cleanPath(url.toLocalFile());
    }
    return QDir::cleanPath(currentDir.absoluteFilePath(argument));
}

// Qt's own session option, which the desktop passes when it restores a
// session; QApplication reads it from the arguments it is given.
QStringList withoutSessionOption(const QStringList &arguments)
{
    QStringList rest;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == u"--") {
            // The "--" is copied too, so a file named -session after it still reaches the parser
            // as a file.
            rest += arguments.mid(i);
            break;
        }
        // The option goes together with its value: -session id a.jpg leaves a.jpg. As the last
        // argument it has no value and stays, and the parser rejects it as unknown.
        if ((argument == u"-session" || argument == u"--session") && i + 1 < arguments.size()) {
            ++i;
            continue;
        }
        rest << argument;
    }
    return rest;
}

} // namespace

CommandLine parseCommandLine(const QStringList &arguments, const QString &currentDir)
{
    QCommandLineParser parser;
    // The descriptions are empty because helpText() is written by hand; a new option has to be
    // added there too.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")}, QString());
    parser.addOption(help);
    parser.addOption(version);

    CommandLine result;
    // The parser skips the first argument, the program's name.
    if (!parser.parse(QStringList{QStringLiteral("tramivo")} + withoutSessionOption(arguments))) {
        // Empty when the failure is of another kind, such as --help=x, where the parser's own
        // message is used.
        const QStringList unknown = parser.unknownOptionNames();
        result.action = CommandLine::Action::Error;
        result.text = unknown.isEmpty()
            ? parser.errorText()
            : QStringLiteral("tramivo : option inconnue « %1 »").arg(unknown.first());
        result.text += QStringLiteral("\nEssayez « tramivo --help » pour plus d'informations.\n");
        return result;
    }
    if (parser.isSet(help)) {
        result.action = CommandLine::Action::Help;
        result.text = helpText();
        return result;
    }
    if (parser.isSet(version)) {
        result.action = CommandLine::Action::Version;
        result.text = QStringLiteral("Tramivo " TRAMIVO_VERSION "\n");
        return result;
    }
    const QDir dir(currentDir);
    for (const QString &argument : parser.positionalArguments())
        result.files.append(absoluteFile(argument, dir));
    return result;
}

} // namespace shell
