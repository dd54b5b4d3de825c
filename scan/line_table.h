#pragma once
// The line table of a scan window: for each projected line, the column of its
// trace on each image row. The commit fills it; the export reads it and
// numbers its points.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace scan {

inline constexpr int kLineCount = 500;   // lines 1..500 of the line table
inline constexpr int kTableRows = 2049;  // rows 1..2049 of the line table
inline constexpr int kBufferRows = 2048; // rows 1..2048 of the trace buffer

struct point_ligne {
    std::int32_t x = 0;      // column; 0 = no point on that row
    std::int32_t numero = 0; // vertex number given by the export
};

// Lines 1..500 by rows 1..2049, all zero when created.
class LineTable {
public:
    LineTable() : slots_(std::size_t(kLineCount) * kTableRows) { }
    static bool contains(std::int64_t line, std::int64_t row)
    {
        return line >= 1 && line <= kLineCount && row >= 1 && row <= kTableRows;
    }
    // Precondition: contains(line, row).
    point_ligne &at(int line, int row) { return slots_[std::size_t(line - 1) * kTableRows + (row - 1)]; }
    const point_ligne &at(int line, int row) const
    {
        return slots_[std::size_t(line - 1) * kTableRows + (row - 1)];
    }

private:
    std::vector<point_ligne> slots_;
};

} // namespace scan
