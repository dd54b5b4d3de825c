// Recovery in the main window: every window's state handed to the recovery
// writer when it opens and at every operation (history_commands.cpp), and,
// at start, a bar offering the scans an earlier run left unsaved. The bar
// takes no input away: the user may go on and answer later, or never.

#include "export/saveas.h"

#include "platform/widgets/errorbox.h"
#include "scan/scan_photo.h"
#include "shell/Main.h"
#include "shell/scan_document.h"
#include <QCheckBox>

#include <QDateTime>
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

void TMainForm::createRecoveryBar()
{
    recovery_ = std::make_unique<scan::RecoveryWriter>(scan::defaultRecoveryFolder());
    scan::pruneRecoveryFolder(recovery_->folder(), QDateTime::currentDateTime());
    recoverable_ = scan::listRecoveryEntries(recovery_->folder());

    RecoveryBar = new QToolBar(QStringLiteral("Récupération"), this);
    RecoveryBar->setObjectName(QStringLiteral("RecoveryBar"));
    RecoveryBar->setMovable(false);
    RecoveryLabel = new QLabel(RecoveryBar);
    RecoveryBar->addWidget(RecoveryLabel);
    const auto button = [this](const QString &text, void (TMainForm::*handler)()) {
        QAction *action = RecoveryBar->addAction(text);
        action->setObjectName(text);
        connect(action, &QAction::triggered, this,
                [this, handler] { platform::runHandler([&] { (this->*handler)(); }); });
    };
    button(QStringLiteral("Rouvrir"), &TMainForm::RecoveryReopenClick);
    button(QStringLiteral("Ignorer"), &TMainForm::RecoveryIgnoreClick);
    addToolBarBreak();
    addToolBar(Qt::TopToolBarArea, RecoveryBar);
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
    const std::vector<scan::RecoveryEntry> entries = std::exchange(recoverable_, {});
    QStringList failures;
    for (const scan::RecoveryEntry &entry : entries) {
        if (const std::optional<QString> failure =
                platform::handlerFailure([&] { openScanFile(entry.fileName, true); }))
            failures << platform::errorBoxText(*failure);
        else
            scan::removeRecoveryEntry(entry.fileName); // kept again under its new window
    }
    if (!failures.isEmpty())
        platform::showErrorBox(failures.join(QLatin1Char('\n')));
}

void TMainForm::RecoveryIgnoreClick()
{
    RecoveryBar->hide();
    for (const scan::RecoveryEntry &entry : std::exchange(recoverable_, {}))
        scan::removeRecoveryEntry(entry.fileName);
}

} // namespace shell
