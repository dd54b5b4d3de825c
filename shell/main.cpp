/*
 * Creates the QApplication before the program's own object, which therefore goes first, and
 * returns Run's result as exit code.
 */
#include "shell/Application.h"
#include "shell/Main.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    shell::TApplication application;
    // For timing the start-up only (bench/startup.cpp).
    if (qEnvironmentVariableIsSet("TRAMIVO_QUIT_WHEN_SHOWN"))
        shell::quitWhenPainted(application.MainForm);
    return application.Run();
}
