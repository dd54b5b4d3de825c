// Recovery in the main window: every window's state handed to the recovery
// writer when it opens and at every operation (history_commands.cpp); at
// start, a bar offering the scans an earlier run left unsaved; and when a
// photograph opens again, a bar in its window offering the unsaved scans of
// that photograph, from an earlier run or a window closed in this one. The
// bars take no input away: the user may go on and answer later, or never.

#include "export/saveas.h"

#include "platform/widgets/errorbox.h"
#include "scan/scan_photo.h"
#include "shell/Main.h"
#include "shell/scan_document.h"
#include <QCheckBox>

#include <QBoxLayout>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QRadioButton>
#include <QToolBar>

namespace shell {

scan::RecoverySettings TMainForm::recoverySettings(const scan::TMDIChild *child) const
{
    const scan::ToolbarControls &t = toolbar_;
    scan::RecoverySettings s;
    s.toolbar = {t.SpinDistance->value(), t.SpinLimite->value(), t.SpinLigne->value(), t.Spinzone->value(),
                 t.boutoncut->isChecked()};
    if (saveasbox)
        s.exportValues = {saveasbox->SpinResol->value(), saveasbox->SpinDistlign->value(),
                          saveasbox->spinangle->value(), saveasbox->CheckCentres->isChecked()};
    s.zoom = child->zoom;
    return s;
}

void TMainForm::keepForRecovery(scan::TMDIChild *child, bool unsaved)
{
    if (!child || !child->Image_arriere_plan->hasBitmap())
        return; // no picture: nothing can be traced there
    const platform::Bitmap &picture = child->Image_arriere_plan->bitmap();
    const QString entry = recovery_->entryFileName(child->fenetre);
    const scan::PhotoIdentity photo = scan::identifyPhoto(
        photoFiles_.value(child), entry, std::uint32_t(picture.width()), std::uint32_t(picture.height()));
    const ScanParts parts{child, toolbar_, &traceBuffer_, bufferWindow_ == child->fenetre, saveasbox.data()};
    recovery_->open(child->fenetre, scanOfWindow(parts, photo), unsaved);
}

namespace {

// A bar of a label and two buttons, named after their texts, whose handlers
// run as every handler does.
QToolBar *recoveryBar(QWidget *parent, const QString &name, const std::function<void()> &reopen,
                      const std::function<void()> &ignore)
{
    auto *bar = new QToolBar(parent);
    bar->setObjectName(name);
    bar->setMovable(false);
    bar->addWidget(new QLabel(bar));
    const auto button = [bar](const QString &text, const std::function<void()> &handler) {
        QAction *action = bar->addAction(text);
        action->setObjectName(text);
        QObject::connect(action, &QAction::triggered, bar, [handler] { platform::runHandler(handler); });
    };
    button(QStringLiteral("Rouvrir"), reopen);
    button(QStringLiteral("Ignorer"), ignore);
    return bar;
}

// An entry whose photograph part reads but whose whole does not (damaged
// after it) is offered, and refused when reopened: it is set aside then, kept
// on disk but offered no more. One refused for another reason (a photograph
// the user did not find) is offered again.
void setAsideIfUnreadable(const QString &entry)
{
    if (QFile::exists(entry) && platform::handlerFailure([&] { scan::loadScanFile(entry); }))
        scan::setAsideRecoveryEntry(entry);
}

} // namespace

void TMainForm::createRecoveryBar()
{
    recovery_ = std::make_unique<scan::RecoveryWriter>(scan::defaultRecoveryFolder());
    scan::pruneRecoveryFolder(recovery_->folder(), QDateTime::currentDateTime());
    recoverable_ = scan::listRecoveryEntries(recovery_->folder());

    RecoveryBar = recoveryBar(
        this, QStringLiteral("RecoveryBar"), [this] { RecoveryReopenClick(); },
        [this] { RecoveryIgnoreClick(); });
    RecoveryBar->setWindowTitle(QStringLiteral("Récupération"));
    RecoveryLabel = RecoveryBar->findChild<QLabel *>();
    addToolBarBreak();
    addToolBar(Qt::TopToolBarArea, RecoveryBar);
    showRecoverableCount();
}

void TMainForm::showRecoverableCount()
{
    const qsizetype n = qsizetype(recoverable_.size());
    RecoveryLabel->setText(
        n == 1 ? QStringLiteral("Un scan non enregistré a été gardé lors d'une session précédente.")
               : QStringLiteral("%1 scans non enregistrés ont été gardés lors d'une session précédente.")
                     .arg(n));
    RecoveryBar->setVisible(n > 0);
}

void TMainForm::RecoveryReopenClick()
{
    RecoveryBar->hide();
    reopenEntries(std::exchange(recoverable_, {}));
}

void TMainForm::RecoveryIgnoreClick()
{
    RecoveryBar->hide();
    ignoreEntries(std::exchange(recoverable_, {}));
}

int TMainForm::reopenEntries(const std::vector<scan::RecoveryEntry> &entries)
{
    QStringList failures;
    int reopened = 0;
    for (const scan::RecoveryEntry &entry : entries) {
        if (!QFile::exists(entry.fileName))
            continue; // reopened or turned down from the other bar meanwhile
        const qsizetype windows = scanWindows().size();
        if (const std::optional<QString> failure =
                platform::handlerFailure([&] { openScanFile(entry.fileName, true); })) {
            failures << platform::errorBoxText(*failure);
            setAsideIfUnreadable(entry.fileName);
        } else if (scanWindows().size() == windows) {
            continue; // its photograph was not found: it stays, to be offered again
        } else {
            scan::removeRecoveryEntry(entry.fileName); // kept again under its new window
            ++reopened;
        }
    }
    forgetRecoverable(entries);
    if (!failures.isEmpty())
        platform::showErrorBox(failures.join(QLatin1Char('\n')));
    return reopened;
}

void TMainForm::ignoreEntries(const std::vector<scan::RecoveryEntry> &entries)
{
    for (const scan::RecoveryEntry &entry : entries)
        scan::removeRecoveryEntry(entry.fileName);
    forgetRecoverable(entries);
}

std::vector<scan::RecoveryEntry> TMainForm::recoveryEntriesOfPhoto(const QString &photo)
{
    std::vector<scan::RecoveryEntry> candidates = scan::listRecoveryEntries(recovery_->folder());
    if (!closedEntries_.isEmpty())
        recovery_->flush(); // the entries of closed windows are whole on disk
    for (const QString &closed : std::as_const(closedEntries_))
        if (QFile::exists(closed))
            candidates.push_back({closed, QFileInfo(closed).lastModified()});
    std::vector<scan::RecoveryEntry> found;
    std::optional<scan::PhotoIdentity> identity;
    for (const scan::RecoveryEntry &entry : candidates) {
        std::optional<scan::PhotoIdentity> kept;
        platform::handlerFailure(
            [&] { kept = scan::loadScanFilePhoto(entry.fileName); }); // unreadable: not offered
        if (!kept)
            continue;
        if (!identity) // hashed once, and only when there is an entry to compare with
            identity = scan::identifyPhoto(photo, photo, kept->width, kept->height);
        if (kept->size == identity->size && kept->sha256 == identity->sha256)
            found.push_back(entry);
    }
    return found;
}

void TMainForm::offerRecoveryInWindow(scan::TMDIChild *child)
{
    if (!child || !child->Image_arriere_plan->hasBitmap())
        return;
    std::vector<scan::RecoveryEntry> entries;
    // A photograph that cannot be read again for its digest is offered nothing.
    platform::handlerFailure([&] { entries = recoveryEntriesOfPhoto(photoFiles_.value(child)); });
    if (entries.empty())
        return;
    auto *layout = qobject_cast<QBoxLayout *>(child->widget()->layout());
    if (!layout)
        return;
    QPointer<scan::TMDIChild> window = child;
    QToolBar *bar = recoveryBar(
        child->widget(), QStringLiteral("WindowRecoveryBar"),
        [this, window, entries] {
            if (window)
                reopenInWindow(window, entries);
        },
        [this, entries] { ignoreEntries(entries); });
    const qsizetype n = qsizetype(entries.size());
    bar->findChild<QLabel *>()->setText(
        n == 1 ? QStringLiteral("Un scan non enregistré de cette photographie a été gardé.")
               : QStringLiteral("%1 scans non enregistrés de cette photographie ont été gardés.").arg(n));
    for (QAction *action : bar->actions())
        connect(action, &QAction::triggered, bar, &QWidget::hide);
    layout->insertWidget(0, bar);
}

// The scans open in windows of their own, as from the main window's bar; the
// window they were offered in goes when nothing was traced there.
void TMainForm::reopenInWindow(scan::TMDIChild *child, const std::vector<scan::RecoveryEntry> &entries)
{
    const int reopened = reopenEntries(entries);
    if (reopened > 0 && !tracedWindows_.contains(child->fenetre))
        child->close();
}

void TMainForm::forgetRecoverable(const std::vector<scan::RecoveryEntry> &entries)
{
    for (const scan::RecoveryEntry &entry : entries) {
        closedEntries_.removeAll(entry.fileName);
        std::erase_if(recoverable_,
                      [&](const scan::RecoveryEntry &e) { return e.fileName == entry.fileName; });
    }
    showRecoverableCount();
}

} // namespace shell
