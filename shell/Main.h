#pragma once
// The main window: MDI frame with the toolbar of tracing parameters, the
// menus, the status line and the window commands.

#include "scan/Childwin.h"

#include <QMainWindow>
#include <QPointer>

class QMdiArea;

namespace exporting {
class Tsaveasbox;
}

namespace shell {

class TAboutBox;

class TMainForm : public QMainWindow {
    Q_OBJECT

public:
    explicit TMainForm(QWidget *parent = nullptr);
    ~TMainForm() override;

    // Creates a scan window and loads the picture into it; throws the loader's
    // failure (the window then stays, empty, captioned with the path).
    void OpenScanWindow(const QString &fileName);

    QPointer<scan::TMDIChild> dernier_enfant;

    QMdiArea *mdiArea() const { return mdiArea_; }
    scan::ToolbarControls toolbar() const { return toolbar_; }

private:
    QMdiArea *mdiArea_ = nullptr;
    scan::ToolbarControls toolbar_;
};

} // namespace shell
