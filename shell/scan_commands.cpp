/*
 * Carries a window's work to a scan file and back, and fills the menu of recent files. Saving
 * picks a target window, settles the file name, then passes the state gathered by scanOfWindow to
 * scan::saveScanFile. Opening runs the other way: the file is loaded and checked, its photograph
 * found or asked for, a window opened on that photograph and restoreScan applied to it. Both
 * record the path in scanFiles_ under the window, and the next save proposes it again.
 */
#include "shell/scan_commands.h"

#include "export/saveas.h"
#include "platform/codecs/error.h"
#include "platform/widgets/errorbox.h"
#include "platform/widgets/opendialog.h"
#include "scan/scan_photo.h"
#include "scan/scan_state.h"
#include "shell/Main.h"
#include "shell/scan_document.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMdiArea>
#include <QMenu>
#include <QMessageBox>

namespace shell {

const QString kScanFilter = QStringLiteral("Scans Tramivo (*.tramivo)");

bool isScanFileName(const QString &fileName)
{
    return fileName.endsWith(QLatin1String(kScanSuffix), Qt::CaseInsensitive);
}

scan::TMDIChild *TMainForm::activeScanWindow() const
{
    // The cast gives null when no subwindow is active or the active one is of another type. The
    // fallback can be null as well, so callers must check the result.
    if (auto *child = qobject_cast<scan::TMDIChild *>(mdiArea_->currentSubWindow()))
        return child;
    return dernier_enfant.data();
}

void TMainForm::FileSaveScanItemClick()
{
    scan::TMDIChild *child = activeScanWindow();
    if (!child || !child->Image_arriere_plan->hasBitmap())
        return; // no picture, nothing traced
    const QString photo = photoFiles_.value(child);
    QString proposed = scanFiles_.value(child);
    if (proposed.isEmpty()) { // in the folder of the last scan saved, else beside the photograph
        const QFileInfo info(photo);
        QString folder = recent_.saveFolder(kScanDialog);
        if (folder.isEmpty() || !QDir(folder).exists())
            folder = info.absolutePath();
        // completeBaseName drops only the last extension: "bone.v2.bmp" is proposed as
        // "bone.v2.tramivo".
        proposed = QDir(folder).filePath(info.completeBaseName() + QLatin1String(kScanSuffix));
    }
    QString name = scanNameChooser_
        ? scanNameChooser_(proposed)
        : QFileDialog::getSaveFileName(this, QStringLiteral("Enregistrer le scan"), proposed, kScanFilter);
    if (name.isEmpty())
        return;
    if (!isScanFileName(name))
        name += QLatin1String(kScanSuffix);
    const platform::Bitmap &picture = child->Image_arriere_plan->bitmap();
    const scan::PhotoIdentity identity =
        scan::identifyPhoto(photo, name, std::uint32_t(picture.width()), std::uint32_t(picture.height()));
    // The trace buffer is shared, so it goes into the file only if bufferWindow_ says that it
    // belongs to this window.
    const ScanParts parts{child, toolbar_, &traceBuffer_, bufferWindow_ == child->fenetre, saveasbox.data()};
    // Must come before the bookkeeping: an exception here skips the lines below, and the recovery
    // entry is not discarded for a save that failed.
    scan::saveScanFile(scanOfWindow(parts, identity), name);
    scanFiles_.insert(child, QFileInfo(name).absoluteFilePath());
    recent_.add(name);
    recent_.keepSaveFolder(kScanDialog, name);
    recovery_->discard(child->fenetre); // the work is in the user's file now
}

QString TMainForm::askForPhoto(const QString &question)
{
    // A chooser that has been set replaces both the message and the dialog. An empty answer means
    // that the user gave up, and openScanFile then returns without opening anything.
    if (photoChooser_)
        return photoChooser_(question);
    QMessageBox::information(this, QStringLiteral("Tramivo"), question);
    platform::PictureOpenDialog dialog(this);
    dialog.setFilterString(kPictureFilter);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

// Nothing changes before the file, its tables and its photograph are known
// good: a refused scan file leaves the program as it was.
void TMainForm::openScanFile(const QString &fileName, bool recovered)
{
    const scan::ScanFile saved = scan::loadScanFile(fileName);
    // restoreScan relies on this check, which has to come before a window is opened.
    if (!scan::fitsTables(saved))
        throw platform::Error(scan::tablesTooSmallMessage());
    QString photo = scan::findPhoto(saved.photo, fileName).value_or(QString());
    if (photo.isEmpty()) {
        photo = askForPhoto(scan::photoMissingMessage(saved.photo));
        if (photo.isEmpty())
            return;
        // A photograph picked by hand must match the identity stored in the scan, or the traces
        // would lie over another picture.
        if (!scan::isSamePhoto(saved.photo, photo))
            throw platform::Error(scan::photoDiffersMessage(photo));
    }
    openPictureWindow(photo);
    // The new window is picked up from dernier_enfant, so nothing may open another one in between.
    scan::TMDIChild *child = dernier_enfant.data();
    const ScanParts parts{child, toolbar_, &traceBuffer_, false, saveasbox.data()};
    restoreScan(parts, saved);
    // Without a trace in the file, restoreScan leaves the buffer alone, so its owner stays
    // unchanged too.
    if (saved.tampon)
        bufferWindow_ = child->fenetre; // the trace goes on there, as one made there would
    // A recovered file does not become the window's own file: its path is neither proposed by the
    // next save nor listed among the recent ones.
    if (!recovered) {
        child->setWindowTitle(fileName);
        scanFiles_.insert(child, QFileInfo(fileName).absoluteFilePath());
        recent_.add(fileName);
    }
    keepForRecovery(child, recovered);
}

void TMainForm::updateRecentMenu()
{
    FileRecentMenu->clear();
    const QStringList files = recent_.files();
    if (files.isEmpty())
        FileRecentMenu->addAction(QStringLiteral("(aucun)"))->setEnabled(false);
    for (qsizetype i = 0; i < files.size(); ++i) {
        // "&1" ... "&9", then "1&0", as desktop programs number them.
        const QString number = i < 9 ? QStringLiteral("&%1").arg(i + 1) : QStringLiteral("1&0");
        QString text = QDir::toNativeSeparators(files[i]);
        // A single "&" would mark a shortcut letter, so "R&D" is written "R&&D" to show as it is.
        // The number is added afterwards and keeps its own mark.
        text.replace(QLatin1Char('&'), QStringLiteral("&&"));
        const QString &file = files[i];
        // The lambda holds its own copy of the path, because the list is gone by the time the
        // entry is chosen.
        connect(FileRecentMenu->addAction(number + QLatin1Char(' ') + text), &QAction::triggered, this,
                [this, file] { platform::runHandler([&] { OpenScanWindow(file); }); });
    }
}

} // namespace shell
