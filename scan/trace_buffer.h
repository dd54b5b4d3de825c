#pragma once
// The trace buffer: the line being traced, one column per image row. There
// is one for the whole program, owned by the main window and shared by every
// scan window, so a trace started in one window is committed by the next
// click in any of them.

#include "scan/line_table.h"

#include <array>
#include <cstdint>

namespace scan {

struct TraceBuffer {
    // pts_ligne[r]: the trace's column on row r (1..2048; index 0 unused),
    // 0 for none.
    std::array<std::int32_t, kBufferRows + 1> pts_ligne{};
    // The last row the trace covers.
    std::int32_t fin = 0;
};

} // namespace scan
