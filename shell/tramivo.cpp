#include "shell/Application.h"
#include "shell/Main.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The program speaks French; so do Qt's own dialogs (file dialogs, message box buttons).
    QTranslator qtFrench;
    if (qtFrench.load(QStringLiteral("qtbase_fr"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtFrench);
    shell::TApplication application;
    // For timing the start-up only (bench/startup.cpp).
    if (qEnvironmentVariableIsSet("TRAMIVO_QUIT_WHEN_SHOWN"))
        shell::quitWhenPainted(application.MainForm);
    return application.Run();
}
