/*
 * Builds the main window first, since the about box, the export dialog and the socket server are
 * all handed it, and deletes it last. File names take one path, OpenFiles, whether a caller passes
 * them or a later start sends them through the server. A separate event filter ends the event loop
 * after a window's first paint.
 */
#include "shell/Application.h"

#include "export/saveas.h"
#include "platform/widgets/errorbox.h"
#include "shell/About.h"
#include "shell/Main.h"
#include "shell/single_instance.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <cstdio>
#include <ctime>

namespace shell {

TApplication::TApplication()
{
    MainForm = new TMainForm;
    MainForm->show();
    QApplication::setApplicationName(QStringLiteral("Tramivo"));
    QApplication::setWindowIcon(MainForm->windowIcon());
    AboutBox = new TAboutBox(MainForm);
    TMainForm *form = MainForm;
    // A function rather than a pointer, so each call reads dernier_enfant as it stands then.
    saveasbox = new exporting::Tsaveasbox([form] { return form->dernier_enfant.data(); }, MainForm);
    MainForm->setDialogs(AboutBox, saveasbox);
}

TApplication::~TApplication()
{
    MainForm->destroyScanWindows();
    // Deleting a child widget detaches it from its parent, so the main window's destructor does
    // not delete it again.
    delete saveasbox;
    delete AboutBox;
    delete MainForm;
}

int TApplication::Run()
{
    return QApplication::exec();
}

void TApplication::OpenFiles(const QStringList &files)
{
    for (const QString &file : files)
        platform::runHandler([&] { MainForm->OpenScanWindow(file); });
}

bool TApplication::ListenForFiles(const QString &name)
{
    auto *server = new InstanceServer(MainForm);
    if (!server->listen(name)) {
        delete server;
        return false;
    }
    // Queued: the sender has its answer before an error box may wait here.
    QObject::connect(
        server, &InstanceServer::filesReceived, MainForm,
        [this](const QStringList &files) {
            OpenFiles(files);
            MainForm->raise();
            MainForm->activateWindow();
        },
        Qt::QueuedConnection);
    return true;
}

namespace {

class PaintWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            // The moment of the first paint, for whoever times the start-up.
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            // For example, 12 s and 345678900 ns print as 12345.679.
            std::printf("painted_at_ms=%.3f\n", double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6);
            std::fflush(stdout);
            // Quit after this paint has been flushed to the screen.
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            // One paint is enough: a second would print again. Deletion is deferred because this
            // object's own method is still running.
            watched->removeEventFilter(this);
            deleteLater();
        }
        // False lets the paint event go on to the window.
        return false;
    }
};

} // namespace

void quitWhenPainted(QWidget *window)
{
    window->installEventFilter(new PaintWatcher(window));
}

} // namespace shell
