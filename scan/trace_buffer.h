#pragma once
// The trace buffer: the line being traced, one column per image row. There
// is one for the whole program, owned by the main window and shared by every
// scan window, so a trace started in one window is committed by the next
// click in any of them.

#include "scan/line_table.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace scan {

struct TraceBuffer {
    // pts_ligne[r]: the trace's column on row r (index 0 unused), 0 for none;
    // rows 1..2048, and up to the last row of the tallest picture traced.
    std::vector<std::int32_t> pts_ligne = std::vector<std::int32_t>(kBufferRows + 1);
    // canaux[r]: the channel code of the step the point of row r followed,
    // read by the commit to measure the line's centre.
    std::vector<std::uint8_t> canaux = std::vector<std::uint8_t>(kBufferRows + 1);
    // The last row the trace covers.
    std::int32_t fin = 0;

    // The buffer's last row.
    std::int64_t derniere() const { return std::int64_t(pts_ligne.size()) - 1; }
    // Makes rows up to `rangee` (at most kRangeesMax) exist, as empty rows.
    void couvre(std::int64_t rangee)
    {
        const auto size = std::size_t(std::clamp<std::int64_t>(rangee, 0, kRangeesMax) + 1);
        if (size > pts_ligne.size()) {
            pts_ligne.resize(size);
            canaux.resize(size);
        }
    }
    // Empties every row.
    void vide() { std::fill(pts_ligne.begin(), pts_ligne.end(), 0); }
};

} // namespace scan
