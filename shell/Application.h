#pragma once
// The application object: creates the three windows that live for the whole
// run, runs the event loop, and at the end destroys every window it owns,
// the most recently created first.

#include <QStringList>

class QWidget;

namespace exporting {
class Tsaveasbox;
}

namespace shell {

class TAboutBox;
class TMainForm;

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
    int Run();

    // Opens each file in its scan window, in order, as the open dialog does;
    // the last becomes the current one. A file that fails shows its message
    // in the error box and the next one is opened.
    void OpenFiles(const QStringList &files);

    // Receives the files of later starts on the socket `name` (see
    // single_instance.h); false when another program already listens there.
    bool ListenForFiles(const QString &name);

    TMainForm *MainForm = nullptr;
    TAboutBox *AboutBox = nullptr;
    exporting::Tsaveasbox *saveasbox = nullptr;
};

// Ends the event loop once the window has been shown and painted, and writes
// the moment of that paint (CLOCK_MONOTONIC, in milliseconds) on standard
// output as "painted_at_ms=<value>" (used to time the start-up).
void quitWhenPainted(QWidget *window);

} // namespace shell
