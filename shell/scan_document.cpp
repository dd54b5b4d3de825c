/*
 * Translates between a live window with its surrounding controls and the plain values of a
 * ScanFile, without touching the disk. The two functions mirror each other, so a value added to
 * one needs its counterpart in the other. Restoring also changes the toolbar, trace buffer and
 * export dialog reached through ScanParts, not just the window.
 */
#include "shell/scan_document.h"

#include "export/saveas.h"

#include "scan/scan_state.h"
#include <QCheckBox>

#include <QRadioButton>

namespace shell {

scan::ScanFile scanOfWindow(const ScanParts &parts, const scan::PhotoIdentity &photo)
{
    scan::ScanFile s;
    s.photo = photo;
    s.lignes = scan::pointsOf(parts.window->lignes);
    s.ligne_courante = parts.window->ligne_courante;
    // Otherwise tampon stays empty, which restoreScan takes as leaving the current buffer
    // untouched.
    if (parts.tamponTracedHere)
        s.tampon = scan::savedBuffer(*parts.tampon);
    const scan::ToolbarControls &t = parts.toolbar;
    // Filled by position, so the order must follow the fields of the struct.
    s.toolbar = {t.SpinDistance->value(), t.SpinLimite->value(), t.SpinLigne->value(), t.Spinzone->value(),
                 t.boutoncut->isChecked()};
    // Without a dialog, exportValues keeps the defaults of ScanFile.
    if (parts.dialog)
        s.exportValues = {parts.dialog->SpinResol->value(), parts.dialog->SpinDistlign->value(),
                          parts.dialog->spinangle->value(), parts.dialog->CheckCentres->isChecked()};
    s.zoom = parts.window->zoom;
    return s;
}

void restoreScan(const ScanParts &parts, const scan::ScanFile &s)
{
    scan::TMDIChild &w = *parts.window;
    scan::fillTable(w.lignes, s.lignes);
    w.ligne_courante = s.ligne_courante;
    if (s.tampon)
        scan::fillBuffer(*parts.tampon, *s.tampon);
    // The marks are drawn from the saved values, then the image is invalidated to show them.
    scan::paintMarks(w.Image1->canvas(), s.lignes, s.tampon);
    w.Image1->invalidate();
    // Set before Rescale, so that the window is rescaled with the saved zoom already in place.
    w.zoom = s.zoom;
    w.Rescale();
    const scan::ToolbarControls &t = parts.toolbar;
    t.SpinDistance->setValue(s.toolbar.distance);
    t.SpinLimite->setValue(s.toolbar.limite);
    t.SpinLigne->setValue(s.toolbar.ligne);
    t.Spinzone->setValue(s.toolbar.zone);
    t.boutoncut->setChecked(s.toolbar.coupe);
    if (parts.dialog) {
        parts.dialog->SpinResol->setValue(s.exportValues.resol);
        parts.dialog->SpinDistlign->setValue(s.exportValues.distlign);
        parts.dialog->spinangle->setValue(s.exportValues.angle);
        parts.dialog->CheckCentres->setChecked(s.exportValues.centres);
    }
}

} // namespace shell
