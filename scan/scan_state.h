#pragma once
// A scan window's table and the trace buffer as a scan file holds them, and
// back; the marks a reopened scan shows on its working image.

#include "platform/codecs/bitmap.h"
#include "scan/line_table.h"
#include "scan/scan_file.h"
#include "scan/trace_buffer.h"

#include <QString>
#include <optional>
#include <vector>

namespace scan {

// The table's points, with their centres, in line and row order.
std::vector<TablePoint> pointsOf(const LineTable &lignes);
// The buffer's points with their steps' channels, and its fin.
SavedBuffer savedBuffer(const TraceBuffer &tampon);

// Whether every point of the scan has a place in this program's table and
// buffer; the message when one has not.
bool fitsTables(const ScanFile &scan);
QString tablesTooSmallMessage();

// Precondition: fitsTables. The table is empty when called.
void fillTable(LineTable &lignes, const std::vector<TablePoint> &points);
// The whole buffer is replaced, as a trace covering those rows would.
void fillBuffer(TraceBuffer &tampon, const SavedBuffer &saved);

// The committed points painted white, the buffer's in its step's colour (a
// red step's when not known), as tracing them had.
void paintMarks(platform::Bitmap &travail, const std::vector<TablePoint> &points,
                const std::optional<SavedBuffer> &tampon);

} // namespace scan
