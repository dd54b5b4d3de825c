#pragma once
// The application object: creates the three windows that live for the whole
// run, runs the event loop, and at the end destroys every window it owns,
// the most recently created first.

#include <QList>
#include <QStringList>
#include <QTimer>

class QWidget;

namespace exporting {
class Tsaveasbox;
}

namespace shell {

// The application id: the desktop entry, the icon, the metainfo and the
// hand-over socket are named after it.
inline constexpr char kApplicationId[] = "org.example.tramivo.Tramivo";

class TAboutBox;
class TMainForm;

// The most files one command line, hand-over or open command opens.
inline constexpr qsizetype kMaxFilesAtOnce = 20;

class TApplication {
public:
    // Start-up: the main window is created and shown, the application title
    // is set, then the about box and the export dialog are created hidden.
    // A QApplication must exist.
    TApplication();
    // Tear-down: the scan windows still open (newest first), saveasbox,
    // AboutBox and last the main window.
    ~TApplication();
    TApplication(const TApplication &) = delete;
    TApplication &operator=(const TApplication &) = delete;

    // Runs the event loop until the main window is closed.
    int run();

    // Opens each file in its scan window, in order, as the open dialog does;
    // the last becomes the current one. At most kMaxFilesAtOnce are opened;
    // the files that fail and the number left unopened are told in one
    // error box once the others are open.
    void openFiles(const QStringList &files);

    // Receives the files of later starts on the socket `name` (see
    // single_instance.h); false when another program already listens there.
    // Files handed over while a dialog or a message box is up wait until it
    // is closed, then open in the order they came.
    bool listenForFiles(const QString &name);

    TMainForm *MainForm = nullptr;
    TAboutBox *AboutBox = nullptr;
    exporting::Tsaveasbox *saveasbox = nullptr;

private:
    void openHandedOverFiles();

    QList<QStringList> handedOver_; // waiting for the modal window to close
    QTimer modalWatch_;
    bool openingHandedOver_ = false;
};

// Ends the event loop once the window has been shown and painted, and writes
// the moment of that paint (CLOCK_MONOTONIC, in milliseconds) on standard
// output as "painted_at_ms=<value>" (used to time the start-up).
void quitWhenPainted(QWidget *window);

} // namespace shell
