#include "shell/Main.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    shell::TMainForm mainForm;
    mainForm.show();
    return app.exec();
}
