#include "shell/Main.h"

#include "export/saveas.h"
#include "platform/picture/load.h"
#include "platform/widgets/errorbox.h"
#include "platform/widgets/fontfit.h"
#include "platform/widgets/hints.h"
#include "platform/widgets/mnemonics.h"
#include "platform/widgets/opendialog.h"
#include "shell/About.h"
#include "shell/artwork.h"
#include "shell/scan_commands.h"
#include "ui_Main.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <malloc.h>

namespace shell {

const QString kPictureFilter =
    QStringLiteral("Tout (*.bmp;*.ico;*.emf;*.wmf)|*.bmp;*.ico;*.emf;*.wmf;*.jpg|Bitmaps (*.bmp)|*.bmp|"
                   "Icônes (*.ico)|*.ico|MétaFichiers améliorés (*.emf)|*.emf|MetaFichiers (*.wmf)|*.wmf|"
                   "images jpg|*.jpg|Scans Tramivo (*.tramivo)|*.tramivo");

namespace {

// The toolbar was laid out for a narrower font than the usual sans fonts of
// Linux desktops. Each label takes the size of its text and must end before
// the field to its right, and the cut button's caption must fit its width:
// the captions are condensed just as much as needed for that.
void fitCaptions(const QList<std::pair<QLabel *, QWidget *>> &labels, QRadioButton *cut)
{
    // How much of its text's width each caption has room for.
    double room = 1.0;
    // The tightest caption decides for all, so that they keep one common look. A label at x 10
    // needing 80 pixels, with its field at x 70, has room for 60 / 80 = 0.75 of its text.
    for (const auto &[label, next] : labels) {
        label->adjustSize();
        room = std::min(room, double(next->x() - label->x()) / label->width());
    }
    // What the size hint holds besides the text does not shrink with the font, so it is taken off
    // the button's width before the text is compared with the rest.
    const int indicator = cut->sizeHint().width() - cut->fontMetrics().horizontalAdvance(cut->text());
    room =
        std::min(room, double(cut->width() - indicator) / cut->fontMetrics().horizontalAdvance(cut->text()));
    // Room starts at 1.0 and is only lowered, so this means that everything fits and the font is
    // left alone.
    if (room >= 1.0)
        return;
    // Text widths follow the stretch closely; the last pixel may need a step more.
    QList<QWidget *> captions = {cut};
    for (const auto &label : labels)
        captions << label.first;
    // Measures with the font as it is at the call, hence the new adjustSize. right() is the last
    // pixel inside the label: one at x 10, 60 wide, ends at 69 and passes with its field at 70.
    auto fits = [&] {
        for (const auto &[label, next] : labels) {
            label->adjustSize();
            if (label->geometry().right() >= next->x())
                return false;
        }
        return cut->sizeHint().width() <= cut->width();
    };
    // The conversion cuts downwards, so a room of 0.756 gives 75 and not a width that is already
    // too large.
    platform::condenseUntilFits(captions, int(room * 100), 50, fits);
}

// An object without this property gives an empty string.
QString menuHint(const QObject *item)
{
    return item->property("hint").toString();
}

} // namespace

// The resources are registered before setupUi, so that whatever the form takes from :/forms can be
// found.
TMainForm::TMainForm(QWidget *parent) : QMainWindow(parent), ui(new Ui::TMainForm)
{
    registerFormResources();
    ui->setupUi(this);
    createActions();
    createMenus();
    createToolBar();
    createStatusBar();
    FormCreate();
}

// FormDestroy must come before destroyScanWindows: with the children still connected, each
// deletion would call back into scanWindowDestroyed. The children were also given toolbar_ and
// traceBuffer_, members that are gone by the time QWidget deletes its remaining children, so they
// cannot be left to it.
TMainForm::~TMainForm()
{
    // QWidget's destructor gives up the focus after this one has run.
    disconnect(qApp, &QApplication::focusChanged, this, &TMainForm::UpdateMenuItems);
    FormDestroy();
    // The scan windows read the toolbar while they go: they must go before it.
    destroyScanWindows();
    // Frees only the structure of pointers; the widgets belong to the window's child tree and go
    // with it.
    delete ui;
}

void TMainForm::createActions()
{
    FileOpenItem = ui->FileOpenItem;
    FileCloseItem = ui->FileCloseItem;
    FileSaveAsItem = ui->FileSaveAsItem;
    FileExitItem = ui->FileExitItem;
    WindowCascadeItem = ui->WindowCascadeItem;
    WindowTileItem = ui->WindowTileItem;
    WindowArrangeItem = ui->WindowArrangeItem;
    WindowMinimizeItem = ui->WindowMinimizeItem;
    HelpAboutItem = ui->HelpAboutItem;

    const QList<QAction *> items = {FileOpenItem,      FileCloseItem,      FileSaveAsItem,
                                    FileExitItem,      WindowCascadeItem,  WindowTileItem,
                                    WindowArrangeItem, WindowMinimizeItem, HelpAboutItem};
    for (QAction *item : items) {
        item->setShortcut(QKeySequence());
        platform::Hints::setHint(item, menuHint(item));
    }

    // Beside the historical items: saving a scan, and the usual shortcuts.
    FileSaveScanItem = new QAction(QStringLiteral("Enregistrer le scan..."), this);
    FileSaveScanItem->setObjectName(QStringLiteral("FileSaveScanItem"));
    platform::Hints::setHint(
        FileSaveScanItem,
        QStringLiteral("Enregistrer le travail de la fenêtre active dans un fichier de scan"));
    const std::pair<QAction *, QKeyCombination> shortcuts[] = {{FileOpenItem, Qt::CTRL | Qt::Key_O},
                                                               {FileCloseItem, Qt::CTRL | Qt::Key_W},
                                                               {FileSaveAsItem, Qt::CTRL | Qt::Key_E},
                                                               {FileSaveScanItem, Qt::CTRL | Qt::Key_S},
                                                               {FileExitItem, Qt::CTRL | Qt::Key_Q}};
    for (const auto &[item, key] : shortcuts)
        item->setShortcut(QKeySequence(key));
    platform::connectHandler(FileSaveScanItem, &QAction::triggered, this, &TMainForm::FileSaveScanItemClick);

    platform::connectHandler(FileOpenItem, &QAction::triggered, this, &TMainForm::FileOpenItemClick);
    platform::connectHandler(FileCloseItem, &QAction::triggered, this, &TMainForm::FileCloseItemClick);
    platform::connectHandler(FileSaveAsItem, &QAction::triggered, this, &TMainForm::FileSaveAsItemClick);
    platform::connectHandler(FileExitItem, &QAction::triggered, this, &TMainForm::FileExitItemClick);
    platform::connectHandler(WindowCascadeItem, &QAction::triggered, this,
                             &TMainForm::WindowCascadeItemClick);
    platform::connectHandler(WindowTileItem, &QAction::triggered, this, &TMainForm::WindowTileItemClick);
    platform::connectHandler(WindowArrangeItem, &QAction::triggered, this,
                             &TMainForm::WindowArrangeItemClick);
    platform::connectHandler(WindowMinimizeItem, &QAction::triggered, this,
                             &TMainForm::WindowMinimizeItemClick);
    platform::connectHandler(HelpAboutItem, &QAction::triggered, this, &TMainForm::HelpAboutItemClick);
}

void TMainForm::createMenus()
{
    MainMenu1 = ui->MainMenu1;
    File1 = ui->File1;
    Window1 = ui->Window1;
    Help1 = ui->Help1;
    QAction *afterSaveAs = File1->actions().value(File1->actions().indexOf(FileSaveAsItem) + 1);
    File1->insertAction(afterSaveAs, FileSaveScanItem);
    FileRecentMenu = new QMenu(QStringLiteral("Fichiers récents"), File1);
    FileRecentMenu->setObjectName(QStringLiteral("FileRecentMenu"));
    platform::Hints::setHint(FileRecentMenu->menuAction(),
                             QStringLiteral("Rouvrir un des derniers fichiers ouverts"));
    File1->insertMenu(afterSaveAs, FileRecentMenu);
    connect(FileRecentMenu, &QMenu::aboutToShow, this, &TMainForm::updateRecentMenu);
    createHistoryItems();
    createRecoveryBar();
    for (QMenu *menu : {File1, Window1, Help1}) {
        platform::Hints::setHint(menu->menuAction(), menuHint(menu));
        platform::Hints::instance().watchMenu(menu);
    }
    platform::assignMnemonics(MainMenu1);
    connect(Window1, &QMenu::aboutToShow, this, &TMainForm::updateWindowMenu);
}

void TMainForm::createToolBar()
{
    OpenBtn = ui->OpenBtn;
    SaveBtn = ui->SaveBtn;
    ExitBtn = ui->ExitBtn;
    toolbar_.SpinDistance = ui->SpinDistance;
    toolbar_.SpinLimite = ui->SpinLimite;
    toolbar_.SpinLigne = ui->SpinLigne;
    toolbar_.Spinzone = ui->Spinzone;
    toolbar_.boutoncut = ui->boutoncut;

    const QList<QWidget *> controls = {OpenBtn,       SaveBtn,      ui->SpinDistance, ui->SpinLimite,
                                       ui->SpinLigne, ui->Spinzone, ui->boutoncut,    ExitBtn};
    for (QWidget *control : controls)
        platform::Hints::setHint(control, control->property("hint").toString());
    for (QToolButton *button : {OpenBtn, SaveBtn, ExitBtn}) {
        try {
            button->setIcon(glyphIcon(button->property("glyph").toString()));
        } catch (const platform::Error &e) {
            qWarning("Glyph %s: %s", qPrintable(button->objectName()), e.what());
        }
    }
    fitCaptions({{ui->Label1, ui->SpinDistance},
                 {ui->Label2, ui->SpinLimite},
                 {ui->Label3, ui->SpinLigne},
                 {ui->Label4, ui->Spinzone}},
                ui->boutoncut);

    platform::connectHandler(OpenBtn, &QToolButton::clicked, this, &TMainForm::FileOpenItemClick);
    platform::connectHandler(SaveBtn, &QToolButton::clicked, this, &TMainForm::FileSaveItemClick);
    platform::connectHandler(ExitBtn, &QToolButton::clicked, this, &TMainForm::FileExitItemClick);
}

// Sets mdiArea_ and StatusBar, which FormCreate's connections and the hint display rely on.
void TMainForm::createStatusBar()
{
    StatusBar = ui->StatusBar;
    mdiArea_ = ui->ClientArea;
    mdiArea_->setBackground(palette().brush(QPalette::Dark)); // the workspace colour
}

void TMainForm::FormCreate()
{
    try {
        setWindowIcon(programIcon());
    } catch (const platform::Error &e) {
        qWarning("Icon: %s", e.what());
    }
    // The window system places the window; its size is the usual default
    // for a new main window, never below the design size.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QSize available = screen->availableGeometry().size();
        resize(std::max(612, available.width() * 3 / 4), std::max(299, available.height() * 3 / 4));
    }

    setAcceptDrops(true); // photographs and scan files dropped from a file manager
    connect(&platform::Hints::instance(), &platform::Hints::hintChanged, this, &TMainForm::DisplayHint);
    connect(qApp, &QApplication::focusChanged, this, &TMainForm::UpdateMenuItems);
    connect(mdiArea_, &QMdiArea::subWindowActivated, this, &TMainForm::UpdateMenuItems);
    UpdateMenuItems();
}

void TMainForm::FormDestroy()
{
    // Nothing that happens while the window goes may reach its handlers.
    disconnect(qApp, nullptr, this, nullptr);
    disconnect(&platform::Hints::instance(), nullptr, this, nullptr);
    disconnect(mdiArea_, nullptr, this, nullptr);
    // This cuts the destroying signal of each child, which would otherwise change enfants_ while
    // destroyScanWindows walks through it. Entries whose window has gone are null and are passed
    // over.
    for (const QPointer<scan::TMDIChild> &child : enfants_)
        if (child)
            disconnect(child, nullptr, this, nullptr);
}

// Both are kept in QPointers: when the owner deletes a dialog the pointer turns null and its
// command does nothing.
void TMainForm::setDialogs(TAboutBox *aboutBox, exporting::Tsaveasbox *saveas)
{
    AboutBox = aboutBox;
    saveasbox = saveas;
}

// enfants_ only grows at its end, so skipping the null entries leaves the order oldest first.
QList<scan::TMDIChild *> TMainForm::scanWindows() const
{
    QList<scan::TMDIChild *> windows;
    for (const QPointer<scan::TMDIChild> &child : enfants_)
        if (child)
            windows << child.data();
    return windows;
}

void TMainForm::destroyScanWindows()
{
    // Deleting null is harmless, so no test is needed. Counting down also keeps the index valid if
    // scanWindowDestroyed, when still connected, takes the last entry out during the delete.
    for (qsizetype i = enfants_.size() - 1; i >= 0; --i)
        delete enfants_[i].data();
    enfants_.clear();
}

// No timeout is given, so the text stays until the next hint; an empty hint blanks the line.
void TMainForm::DisplayHint(const QString &hint)
{
    StatusBar->showMessage(hint);
}

void TMainForm::UpdateMenuItems()
{
    const QList<QMdiSubWindow *> windows = mdiArea_->subWindowList();
    const bool any =
        std::any_of(windows.cbegin(), windows.cend(), [this](QMdiSubWindow *w) { return w != going_; });
    FileCloseItem->setEnabled(any);
    FileSaveAsItem->setEnabled(any);
    FileSaveScanItem->setEnabled(any);
    EditUndoItem->setEnabled(history_.nextUndo() != nullptr);
    EditRedoItem->setEnabled(history_.nextRedo() != nullptr);
    SaveBtn->setEnabled(any);
    WindowCascadeItem->setEnabled(any);
    WindowTileItem->setEnabled(any);
    WindowArrangeItem->setEnabled(any);
    WindowMinimizeItem->setEnabled(any);
}

void TMainForm::FileOpenItemClick()
{
    if (!OpenPictureDialog) {
        OpenPictureDialog = new platform::PictureOpenDialog(this);
        OpenPictureDialog->setFilterString(kPictureFilter);
    }
    OpenPictureDialog->selectNameFilter(OpenPictureDialog->nameFilters().value(0));
    if (const QString folder = recent_.lastFolder(); !folder.isEmpty())
        OpenPictureDialog->setDirectory(folder); // where the user opened or saved last, in this run or before
    if (OpenPictureDialog->exec() != QDialog::Accepted)
        return;
    const QStringList files = OpenPictureDialog->selectedFiles();
    if (!files.isEmpty())
        OpenScanWindow(files.first());
}

void TMainForm::OpenScanWindow(const QString &fileName)
{
    if (isScanFileName(fileName)) {
        openScanFile(fileName);
    } else {
        openPictureWindow(fileName);
        recent_.add(fileName);
        keepForRecovery(dernier_enfant.data(), false);
        offerRecoveryInWindow(dernier_enfant.data());
    }
}

void TMainForm::openPictureWindow(const QString &fileName)
{
    auto *child = new scan::TMDIChild(toolbar_, traceBuffer_);
    enfants_.append(child);
    connect(child, &scan::TMDIChild::destroying, this, &TMainForm::scanWindowDestroyed);
    child->installEventFilter(this);
    mdiArea_->addSubWindow(child);
    child->showMaximized();
    dernier_enfant = child;
    child->setWindowTitle(fileName);
    photoFiles_.insert(child, QFileInfo(fileName).absoluteFilePath());
    child->fenetre = nextWindowNumber_++;
    child->fenetre_tampon = &bufferWindow_;
    connect(child, &scan::TMDIChild::operationMade, this, &TMainForm::operationMade);
    // Undo and redo at the end of the window's popup menu too, behind a separator.
    child->PopupMenu1->addSeparator();
    child->PopupMenu1->addActions({EditUndoItem, EditRedoItem});

    const std::unique_ptr<platform::Picture> picture = platform::loadPicture(fileName);
    child->showPicture(*picture);
}

void TMainForm::scanWindowDestroyed(QObject *window)
{
    // The window is being destroyed; references to it still hold.
    if (auto *closing = qobject_cast<scan::TMDIChild *>(window)) { // still whole, see TMDIChild::destroying
        history_.forgetWindow(closing->fenetre);
        recovery_->close(closing->fenetre); // unsaved traces stay for the next start
        closedEntries_.append(recovery_->entryFileName(closing->fenetre));
    }
    enfants_.removeIf([window](const QPointer<scan::TMDIChild> &child) { return !child || child == window; });
    // The export goes on with the newest window still open.
    if (!dernier_enfant || dernier_enfant == window)
        dernier_enfant = enfants_.isEmpty() ? nullptr : enfants_.last().data();
    going_ = window;
    UpdateMenuItems();
    going_ = nullptr;
    // The window the user was in before this one becomes active again, as
    // in every program of several windows (Qt would pick the oldest).
    QPointer<QMdiSubWindow> before;
    if (window == closing_)
        before = activeBefore_;
    closing_ = nullptr;
    activeBefore_ = nullptr;
    QTimer::singleShot(0, this, [this, before] {
        if (before)
            mdiArea_->setActiveSubWindow(before);
        // The window's line table and bitmaps are freed by now: the
        // allocator keeps such blocks for later unless asked to give them back.
        malloc_trim(0);
    });
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Close && watched == mdiArea_->activeSubWindow()) {
        // Asked before the window goes, while the history still holds it last.
        const QList<QMdiSubWindow *> history = mdiArea_->subWindowList(QMdiArea::ActivationHistoryOrder);
        closing_ = watched;
        activeBefore_ = nullptr;
        for (auto it = history.crbegin(); it != history.crend() && !activeBefore_; ++it)
            if (*it != watched && !(*it)->isHidden())
                activeBefore_ = *it;
    }
    return QMainWindow::eventFilter(watched, event);
}

namespace {

// The local files a drag carries.
QStringList droppedFiles(const QMimeData *data)
{
    QStringList files;
    for (const QUrl &url : data->urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    return files;
}

} // namespace

void TMainForm::dragEnterEvent(QDragEnterEvent *event)
{
    if (!droppedFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent *event)
{
    const QStringList files = droppedFiles(event->mimeData());
    if (files.isEmpty())
        return;
    event->acceptProposedAction();
    // Opened once the drop is over: an error box must not hold the other
    // program's drag.
    QTimer::singleShot(0, this, [this, files] { emit filesDropped(files); });
}

void TMainForm::FileCloseItemClick()
{
    // With no window open the cast yields null and nothing happens.
    if (auto *child = qobject_cast<scan::TMDIChild *>(mdiArea_->currentSubWindow()))
        child->close();
}

void TMainForm::FileSaveAsItemClick()
{
    if (!saveasbox)
        return;
    saveasbox->setStartFolder(recent_.saveFolder(kExportDialog));
    saveasbox->exec();
    if (const QString name = saveasbox->saveFileName(); !name.isEmpty())
        recent_.keepSaveFolder(kExportDialog, name); // where the next run's first export starts
}

void TMainForm::FileSaveItemClick()
{
    FileSaveAsItemClick();
}

void TMainForm::FileExitItemClick()
{
    close();
}

void TMainForm::WindowCascadeItemClick()
{
    mdiArea_->cascadeSubWindows();
}

// WindowArrangeItemClick runs first because the positions of the icons decide how much height is
// left for the tiles.
void TMainForm::WindowTileItemClick()
{
    // Horizontal tiling: the windows one above the other, each the full width
    // of the client area, the most recently active at the top; the icons of
    // minimised windows keep their row at the bottom.
    WindowArrangeItemClick();
    QRect area = mdiArea_->viewport()->rect();
    QList<QMdiSubWindow *> windows;
    // The history lists the most recently activated window last, so it is read backwards.
    const QList<QMdiSubWindow *> history = mdiArea_->subWindowList(QMdiArea::ActivationHistoryOrder);
    for (auto it = history.crbegin(); it != history.crend(); ++it) {
        QMdiSubWindow *window = *it;
        if (window->isHidden())
            continue;
        // The highest icon sets the limit: with an area from 0 to 599 and an icon at 570, the
        // bottom becomes 569 and 570 rows remain.
        if (window->isMinimized())
            area.setBottom(std::min(area.bottom(), window->geometry().top() - 1));
        else
            windows << window;
    }
    const int n = int(windows.size());
    // Both edges come from the same formula, so the tiles meet without gaps and the remainder is
    // spread. A height of 500 for three windows gives edges 0, 166, 333 and 500. With no windows
    // the loop, and its division by n, is never entered.
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow *window = windows[i];
        // Leaves the maximised state first, so that the tile's geometry applies to a normal
        // window.
        if (window->isMaximized())
            window->showNormal();
        const int top = area.top() + area.height() * i / n;
        const int bottom = area.top() + area.height() * (i + 1) / n;
        window->setGeometry(area.left(), top, area.width(), bottom - top);
    }
}

void TMainForm::WindowArrangeItemClick()
{
    // The minimised windows in a row along the bottom of the client area,
    // starting a new row above when one is full.
    const QRect area = mdiArea_->viewport()->rect();
    int x = area.left();
    // One past the last pixel, since QRect's bottom() is inside the rectangle; a window of height
    // h then starts at rowBottom - h.
    int rowBottom = area.bottom() + 1;
    int rowHeight = 0;
    for (QMdiSubWindow *window : mdiArea_->subWindowList(QMdiArea::CreationOrder)) {
        if (window->isHidden() || !window->isMinimized())
            continue;
        const QSize size = window->size();
        // In an area 500 wide, icons 200 wide go to x 0 and 200; the third would end at 600 and
        // starts a new row. The first test keeps a window wider than the area from opening another
        // row when it already stands at the left edge.
        if (x > area.left() && x + size.width() > area.right() + 1) {
            x = area.left();
            rowBottom -= rowHeight;
            rowHeight = 0;
        }
        window->move(x, rowBottom - size.height());
        x += size.width();
        // The tallest window of the row decides how far up the next row begins.
        rowHeight = std::max(rowHeight, size.height());
    }
}

void TMainForm::WindowMinimizeItemClick()
{
    // Most recently focused first; minimised from the end, so that the most
    // recently focused window goes last.
    QList<QMdiSubWindow *> windows = mdiArea_->subWindowList(QMdiArea::ActivationHistoryOrder);
    std::reverse(windows.begin(), windows.end());
    // Minimising makes other windows active, which runs more code; a window that disappears
    // meanwhile turns null here and is skipped.
    QList<QPointer<QMdiSubWindow>> order(windows.cbegin(), windows.cend());
    // Qt would maximise again each window that it activates in place of a
    // maximised one being minimised.
    const bool maximiseOnActivation = !mdiArea_->testOption(QMdiArea::DontMaximizeSubWindowOnActivation);
    mdiArea_->setOption(QMdiArea::DontMaximizeSubWindowOnActivation, true);
    // If A, B and C were activated in that order, the list is now C, B, A, and walking from its
    // end minimises A, B and then C.
    for (qsizetype i = order.size() - 1; i >= 0; --i)
        if (order[i])
            order[i]->showMinimized();
    // The flag holds the opposite of the option, so negating it puts back the value found at the
    // start.
    mdiArea_->setOption(QMdiArea::DontMaximizeSubWindowOnActivation, !maximiseOnActivation);
}

void TMainForm::HelpAboutItemClick()
{
    if (AboutBox)
        AboutBox->exec();
}

void TMainForm::updateWindowMenu()
{
    // These are the entries added at the last opening; the menu's fixed items are not in this
    // list.
    for (QAction *action : std::as_const(windowListActions_)) {
        Window1->removeAction(action);
        delete action;
    }
    windowListActions_.clear();
    const QList<QMdiSubWindow *> windows = mdiArea_->subWindowList(QMdiArea::CreationOrder);
    // Without windows the menu ends at its fixed items, with no separator dangling below them.
    if (windows.isEmpty())
        return;
    windowListActions_ << Window1->addSeparator();
    for (qsizetype i = 0; i < windows.size(); ++i) {
        QMdiSubWindow *window = windows[i];
        QString caption = window->windowTitle();
        // A single & would be taken as a mnemonic mark: A&B.bmp has to be passed as A&&B.bmp to
        // show as written.
        caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
        const QString number = QString::number(i + 1);
        // Only 1 to 9 get a mnemonic, as &10 would claim the key 1 a second time. Both values go
        // into one arg call, so a %1 within a path is not replaced in turn.
        const QString text = i < 9 ? QStringLiteral("&%1 %2").arg(number, caption)
                                   : QStringLiteral("%1 %2").arg(number, caption);
        QAction *action = Window1->addAction(text);
        action->setCheckable(true);
        action->setChecked(window == mdiArea_->currentSubWindow());
        // The window may be gone when the entry is chosen. The test matters because
        // setActiveSubWindow with null would deactivate the current window.
        const QPointer<QMdiSubWindow> target(window);
        connect(action, &QAction::triggered, this, [this, target] {
            platform::runHandler([&] {
                if (target)
                    mdiArea_->setActiveSubWindow(target);
            });
        });
        windowListActions_ << action;
    }
}

} // namespace shell
