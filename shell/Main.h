#pragma once
// The main window: MDI frame with the toolbar of tracing parameters, the
// menus, the status line and the window commands. It creates a scan window
// for every photograph opened and remembers the newest one (dernier_enfant),
// which the export works on.

#include "scan/Childwin.h"
#include "scan/history.h"
#include "scan/recovery.h"
#include "shell/recent_files.h"

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMdiArea;
class QMenu;
class QMenuBar;
class QStatusBar;
class QToolButton;
class QToolBar;
class QLabel;

namespace Ui {
class TMainForm;
}

namespace exporting {
class Tsaveasbox;
}

namespace platform {
class PictureOpenDialog;
}

namespace shell {

class TAboutBox;

// The filter list of the picture-open dialog.
extern const QString kPictureFilter;

class TMainForm : public QMainWindow {
    Q_OBJECT

public:
    explicit TMainForm(QWidget *parent = nullptr);
    ~TMainForm() override;

    // Creates a scan window and loads the picture into it; throws the loader's
    // failure (the window then stays, empty, captioned with the path).
    void OpenScanWindow(const QString &fileName);

    // The newest scan window still open; the export works on it.
    QPointer<scan::TMDIChild> dernier_enfant;

    QMdiArea *mdiArea() const { return mdiArea_; }
    scan::ToolbarControls toolbar() const { return toolbar_; }
    // The program's one trace buffer, shared by every scan window.
    scan::TraceBuffer &traceBuffer() { return traceBuffer_; }

    // The dialogs that the commands show; they are created after the main
    // window and owned by the application.
    void setDialogs(TAboutBox *aboutBox, exporting::Tsaveasbox *saveasbox);

    // Replace the dialogs of scan files (tests): the save name, given the
    // proposed one, and the photograph of a scan file that is no longer
    // where it was, given the question; an empty name cancels.
    using ScanNameChooser = std::function<QString(const QString &proposed)>;
    using PhotoChooser = std::function<QString(const QString &question)>;
    void setScanNameChooser(ScanNameChooser chooser) { scanNameChooser_ = std::move(chooser); }
    void setPhotoChooser(PhotoChooser chooser) { photoChooser_ = std::move(chooser); }
    // Where every change to the traces is kept for recovery.
    scan::RecoveryWriter &recoveryWriter() { return *recovery_; }
    // The recovery bar's buttons.
    void RecoveryReopenClick();
    void RecoveryIgnoreClick();

    // The scan windows still open, oldest first.
    QList<scan::TMDIChild *> scanWindows() const;
    // Destroys the scan windows still open, newest first.
    void destroyScanWindows();

    // Components.
    QMenuBar *MainMenu1 = nullptr;
    QMenu *File1 = nullptr;
    QMenu *Window1 = nullptr;
    QMenu *Help1 = nullptr;
    QAction *FileOpenItem = nullptr;
    QAction *FileCloseItem = nullptr;
    QAction *FileSaveAsItem = nullptr;
    QAction *FileSaveScanItem = nullptr; // "Enregistrer le scan..."
    QMenu *FileRecentMenu = nullptr;     // "Fichiers récents"
    QAction *EditUndoItem = nullptr;     // "Annuler"
    QAction *EditRedoItem = nullptr;     // "Rétablir"
    QToolBar *RecoveryBar = nullptr;     // unsaved scans of an earlier run: "Rouvrir", "Ignorer"
    QLabel *RecoveryLabel = nullptr;
    QAction *FileExitItem = nullptr;
    QAction *WindowCascadeItem = nullptr;
    QAction *WindowTileItem = nullptr;
    QAction *WindowArrangeItem = nullptr;
    QAction *WindowMinimizeItem = nullptr;
    QAction *HelpAboutItem = nullptr;
    QToolButton *OpenBtn = nullptr;
    QToolButton *SaveBtn = nullptr;
    QToolButton *ExitBtn = nullptr;
    QStatusBar *StatusBar = nullptr;
    platform::PictureOpenDialog *OpenPictureDialog = nullptr; // made on first use

    // Event handlers.
    void DisplayHint(const QString &hint);
    void UpdateMenuItems();
    void FileOpenItemClick();
    void FileCloseItemClick();
    void FileSaveAsItemClick();
    void FileSaveItemClick();
    void FileSaveScanItemClick();
    void EditUndoItemClick();
    void EditRedoItemClick();
    void FileExitItemClick();
    void WindowCascadeItemClick();
    void WindowTileItemClick();
    void WindowArrangeItemClick();
    void WindowMinimizeItemClick();
    void HelpAboutItemClick();

signals:
    // Files dropped on the window, given once the drop is over.
    void filesDropped(const QStringList &files);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void createActions();
    void createMenus();
    void createToolBar();
    void createStatusBar();
    void FormCreate();
    void FormDestroy();

    void updateWindowMenu();
    void openPictureWindow(const QString &fileName);
    // A recovery entry opens as a scan file that is the user's own neither
    // to save to nor to list among the recent files.
    void openScanFile(const QString &fileName, bool recovered = false);
    void keepForRecovery(scan::TMDIChild *child, bool unsaved);
    scan::RecoverySettings recoverySettings(const scan::TMDIChild *child) const;
    void createRecoveryBar();
    void showRecoverableCount();
    // Opening a photograph again offers, in a bar of its window, the unsaved
    // scans of it that an ended program or a closed window left.
    void offerRecoveryInWindow(scan::TMDIChild *child);
    std::vector<scan::RecoveryEntry> recoveryEntriesOfPhoto(const QString &photo);
    void reopenInWindow(scan::TMDIChild *child, const std::vector<scan::RecoveryEntry> &entries);
    // Opens the entries, each in a window, and gives how many opened; the
    // failures are told in one box.
    int reopenEntries(const std::vector<scan::RecoveryEntry> &entries);
    void ignoreEntries(const std::vector<scan::RecoveryEntry> &entries);
    void forgetRecoverable(const std::vector<scan::RecoveryEntry> &entries);
    QString askForPhoto(const QString &question);
    scan::TMDIChild *activeScanWindow() const;
    void updateRecentMenu();
    void createHistoryItems();
    void operationMade(std::shared_ptr<const scan::Operation> op);
    void applyHistory(std::shared_ptr<const scan::Operation> op, scan::Direction direction);
    scan::TMDIChild *windowNumbered(int fenetre) const;
    void scanWindowDestroyed(QObject *window);

    Ui::TMainForm *ui = nullptr;
    QMdiArea *mdiArea_ = nullptr;
    scan::ToolbarControls toolbar_;
    scan::TraceBuffer traceBuffer_;
    QList<QPointer<scan::TMDIChild>> enfants_; // creation order
    QList<QAction *> windowListActions_;
    QObject *going_ = nullptr; // a scan window being destroyed
    // A scan window being closed and the one active before it.
    QObject *closing_ = nullptr;
    QPointer<QMdiSubWindow> activeBefore_;
    // Per scan window: its photograph's file and the scan file it was last
    // saved to or opened from; the window the buffer was last traced in.
    QHash<QObject *, QString> photoFiles_, scanFiles_;
    scan::History history_;
    std::unique_ptr<scan::RecoveryWriter> recovery_;
    std::vector<scan::RecoveryEntry> recoverable_;
    QStringList closedEntries_; // where this run's closed windows left their traces
    QSet<int> tracedWindows_;   // windows an operation was made in
    int nextWindowNumber_ = 1;
    int bufferWindow_ = 0; // the number of the window the buffer was last traced in
    RecentFiles recent_{defaultSettingsFile()};
    ScanNameChooser scanNameChooser_;
    PhotoChooser photoChooser_;
    QPointer<TAboutBox> AboutBox;
    QPointer<exporting::Tsaveasbox> saveasbox;
};

} // namespace shell
