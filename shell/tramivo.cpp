#include "shell/Application.h"
#include "shell/Main.h"
#include "shell/arguments.h"
#include "shell/single_instance.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTimer>
#include <QTranslator>

#include <cstdio>

int main(int argc, char *argv[])
{
    // --help and --version answer without a display.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const shell::CommandLine commandLine = shell::parseCommandLine(arguments, QDir::currentPath());
    switch (commandLine.action) {
    case shell::CommandLine::Action::Help:
    case shell::CommandLine::Action::Version:
        std::fputs(commandLine.text.toLocal8Bit().constData(), stdout);
        return 0;
    case shell::CommandLine::Action::Error:
        std::fputs(commandLine.text.toLocal8Bit().constData(), stderr);
        return 2;
    case shell::CommandLine::Action::Open:
        break;
    }
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QLatin1String(shell::kApplicationId));
    // "Open with" while the program runs: the running program opens the files.
    // Programs started together take turns here, so that one of them listens
    // and the others hand over to it.
    const QString socketName = shell::instanceSocketName();
    shell::StartLock startLock(socketName);
    if (!commandLine.files.isEmpty() && shell::handOverFiles(socketName, commandLine.files))
        return 0;

    // The program speaks French; so do Qt's own dialogs (file dialogs, message box buttons).
    QTranslator qtFrench;
    if (qtFrench.load(QStringLiteral("qtbase_fr"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtFrench);
    shell::TApplication application;
    application.listenForFiles(socketName);
    startLock.release();
    if (!commandLine.files.isEmpty())
        QTimer::singleShot(0, application.MainForm, [&] { application.openFiles(commandLine.files); });
    // For timing the start-up only (bench/startup.cpp).
    if (qEnvironmentVariableIsSet("TRAMIVO_QUIT_WHEN_SHOWN"))
        shell::quitWhenPainted(application.MainForm);
    return application.run();
}
