#pragma once
// One user operation of a scan window recorded as it runs, for the history:
// the table and the buffer as they were before, compared with them after;
// the marks noted by the tracer as it paints them.

#include "scan/history.h"
#include "scan/line_table.h"
#include "scan/trace_buffer.h"

#include <QString>

namespace scan {

class OperationCapture {
public:
    // Keeps the table's lines as they are, shared: the handler's first write
    // to a line gives the table a copy of it.
    OperationCapture(int window, QString name, const LineTable &lignes, const TraceBuffer &tampon,
                     const TraceScalars &before);
    // Where the tracer notes the marks it paints (TraceContext::marques).
    MarkLog *marques() { return &rec_.marques(); }
    // The operation: every line of the table and every row of the buffer
    // that differs, every mark, and the values after it. The buffer counts
    // as traced in this window when the operation changed it.
    Operation finish(const LineTable &lignes, const TraceBuffer &tampon, TraceScalars after);

private:
    OperationRecorder rec_;
    int window_;
    LineTable lignesAvant_;
    TraceBuffer tamponAvant_;
    std::int32_t finAvant_;
};

} // namespace scan
