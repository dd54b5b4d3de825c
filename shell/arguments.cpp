/*
 * Turns the arguments into one CommandLine: an action with either a text to print or the files to
 * open. Nothing is printed and the program is not ended here; that is left to the caller. A parse
 * error comes before everything else, then help, then version, and only without these are the
 * files collected.
 */
#include "shell/arguments.h"

#include <QCommandLineParser>
#include <QDir>
#include <QUrl>

#ifndef TRAMIVO_VERSION
// Used when the build defines no version. It must be a string literal, because it is joined to the
// text around it at compile time.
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
    // Desktop environments may hand over URLs rather than paths.
    if (argument.startsWith(QLatin1String("file:"))) {
        const QUrl url(argument);
        if (url.isLocalFile())
            return QDir::cleanPath(url.toLocalFile());
    }
    return QDir::cleanPath(currentDir.absoluteFilePath(argument));
}

} // namespace

CommandLine parseCommandLine(const QStringList &arguments, const QString &currentDir)
{
    // parse() reports failure by its result, whereas process() would print and exit by itself.
    QCommandLineParser parser;
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")}, QString());
    parser.addOption(help);
    parser.addOption(version);

    CommandLine result;
    // The parser skips the first argument, the program's name.
    if (!parser.parse(QStringList{QStringLiteral("tramivo")} + arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        result.action = CommandLine::Action::Error;
        // The list is empty for other errors, such as a value given to a flag in --help=x; the
        // parser's own message is used then.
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
    // Arguments after a bare -- count as positional, so a file name starting with a dash can be
    // given.
    for (const QString &argument : parser.positionalArguments())
        result.files.append(absoluteFile(argument, dir));
    return result;
}

} // namespace shell
