#include "shell/Application.h"

#include "export/saveas.h"
#include "platform/textfile/textfile.h"
#include "platform/widgets/errorbox.h"
#include "shell/About.h"
#include "shell/Main.h"
#include "shell/single_instance.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>

namespace shell {

namespace {

// How often files handed over during a modal window look whether it is closed.
constexpr int kModalWatchMs = 100;

} // namespace

TApplication::TApplication()
{
    MainForm = new TMainForm;
    MainForm->show();
    QApplication::setApplicationName(QStringLiteral("Tramivo"));
    QApplication::setWindowIcon(MainForm->windowIcon());
    AboutBox = new TAboutBox(MainForm);
    TMainForm *form = MainForm;
    saveasbox = new exporting::Tsaveasbox([form] { return form->dernier_enfant.data(); }, MainForm);
    MainForm->setDialogs(AboutBox, saveasbox);
    modalWatch_.setInterval(kModalWatchMs);
    QObject::connect(&modalWatch_, &QTimer::timeout, MainForm, [this] { openHandedOverFiles(); });
    // A drop of many files follows the same rule as the command line.
    QObject::connect(MainForm, &TMainForm::filesDropped, MainForm,
                     [this](const QStringList &files) { openFiles(files); });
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

int TApplication::run()
{
    return QApplication::exec();
}

void TApplication::openFiles(const QStringList &files)
{
    QStringList failures;
    for (const QString &file : files.first(std::min(files.size(), kMaxFilesAtOnce))) {
        // A longer name names no file: refused before it costs anything.
        if (QFile::encodeName(file).size() >= PATH_MAX) {
            failures << platform::errorBoxText(platform::ioErrorMessage(ENAMETOOLONG));
            continue;
        }
        if (const std::optional<QString> failure =
                platform::handlerFailure([&] { MainForm->OpenScanWindow(file); }))
            failures << platform::errorBoxText(*failure);
    }
    if (files.size() > kMaxFilesAtOnce)
        failures << QStringLiteral("%1 fichiers n'ont pas été ouverts : %2 au plus à la fois.")
                        .arg(files.size() - kMaxFilesAtOnce)
                        .arg(kMaxFilesAtOnce);
    if (!failures.isEmpty())
        platform::showErrorBox(failures.join(QLatin1Char('\n')));
}

void TApplication::openHandedOverFiles()
{
    // A file opened now would become the target of the dialog that is up, or
    // open behind it; its error box would stack on the dialog.
    if (openingHandedOver_ || QApplication::activeModalWidget() || QApplication::activePopupWidget()) {
        if (!openingHandedOver_)
            modalWatch_.start();
        return;
    }
    modalWatch_.stop();
    openingHandedOver_ = true;
    while (!handedOver_.isEmpty() && !QApplication::activeModalWidget())
        openFiles(handedOver_.takeFirst());
    openingHandedOver_ = false;
    if (!handedOver_.isEmpty())
        modalWatch_.start();
    MainForm->raise();
    MainForm->activateWindow();
}

bool TApplication::listenForFiles(const QString &name)
{
    auto *server = new InstanceServer(MainForm);
    if (!server->listen(name)) {
        delete server;
        return false;
    }
    QObject::connect(server, &InstanceServer::filesReceived, MainForm, [this](const QStringList &files) {
        handedOver_.append(files);
        openHandedOverFiles();
    });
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
