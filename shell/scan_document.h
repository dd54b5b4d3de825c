#pragma once
// A scan window's work and the shared values around it, as a scan file
// holds them: what "Enregistrer le scan..." writes and opening a scan file
// puts back.

#include "scan/Childwin.h"
#include "scan/scan_file.h"
#include "scan/trace_buffer.h"

namespace exporting {
class Tsaveasbox;
}

namespace shell {

// Everything a scan file reads or sets: the window, the toolbar, the
// program's trace buffer and the export dialog.
struct ScanParts {
    scan::TMDIChild *window = nullptr;
    scan::ToolbarControls toolbar;
    scan::TraceBuffer *tampon = nullptr;
    bool tamponTracedHere = false; // the buffer was last traced in this window
    exporting::Tsaveasbox *dialog = nullptr;
};

scan::ScanFile scanOfWindow(const ScanParts &parts, const scan::PhotoIdentity &photo);

// Puts the saved state into a window just opened on the scan's photograph:
// its table, ligne_courante and view scale, the marks; the buffer when the
// file has one, the toolbar and the export dialog's fields.
// Precondition: scan::fitsTables(scan).
void restoreScan(const ScanParts &parts, const scan::ScanFile &scan);

} // namespace shell
