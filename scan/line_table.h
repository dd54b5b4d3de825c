#pragma once
// The line table of a scan window: for each projected line, the column of its
// trace on each image row and the line's centre there. The commit fills it;
// the export reads it and numbers its points.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace scan {

inline constexpr int kLignesMax = 65535;  // lines 1..65535 of the line table
inline constexpr int kRangeesMax = 65535; // rows 1..65535: a picture has at most 65535 rows
// The extent the table and the buffer had before they covered the whole
// photograph: within it (pictures of at most 2048 rows, lines up to 500)
// everything is as it was then. The trace buffer still holds at least rows
// 1..2048, and as many more as the tallest picture traced has.
inline constexpr int kLineCount = 500;
inline constexpr int kTableRows = 2049;
inline constexpr int kBufferRows = 2048;

struct point_ligne {
    std::int32_t x = 0;      // column; 0 = no point on that row
    std::int32_t numero = 0; // vertex number given by the export
    double centre = 0;       // the line's centre on that row, to a fraction of a column
};
static_assert(sizeof(point_ligne) == 16);

// One line's entries: rows first..first + points.size() - 1.
struct LineBlock {
    int first = 0;
    std::vector<point_ligne> points;
};
// A line's entries as they were at one moment, shared by the table and the
// history (which keeps a line before and after an operation without copying
// it); null for a line with none. Nobody changes a block once shared.
using SharedLine = std::shared_ptr<const LineBlock>;

// Lines 1..65535 by rows 1..65535, all empty when created. Each line keeps
// the rows from the first to the last it was given, so the memory grows with
// the lines and rows used: 16 bytes a row. A copy of the table shares the
// lines' entries with it; a line is copied when one of them first writes it,
// or reads it through a table that is not const (which may be written):
// read through a const one.
class LineTable {
public:
    static bool contains(std::int64_t line, std::int64_t row)
    {
        return line >= 1 && line <= kLignesMax && row >= 1 && row <= kRangeesMax;
    }

    // The commit of one point: its column and its line's centre on the row.
    // Precondition: contains(line, row).
    void pose(int line, int row, std::int32_t x, double centre)
    {
        point_ligne &p = at(line, row);
        p.x = x;
        p.centre = centre;
    }
    // The centre of the point at (line, row); 0 where the row holds no point.
    double centre(int line, int row) const { return at(line, row).centre; }

    // The entry at (line, row), made (empty) if the line had none there.
    // Precondition: contains(line, row).
    point_ligne &at(int line, int row);
    // The entry at (line, row); an empty one where the line has none.
    const point_ligne &at(int line, int row) const
    {
        const point_ligne *p = find(line, row);
        return p ? *p : kEmpty;
    }
    // The entry at (line, row) if the line has one there, else nullptr.
    point_ligne *find(std::int64_t line, std::int64_t row)
    {
        const point_ligne *p = std::as_const(*this).find(line, row);
        return p ? &entries(int(line))[std::size_t(row - block(line)->first)] : nullptr;
    }
    const point_ligne *find(std::int64_t line, std::int64_t row) const
    {
        const LineBlock *l = block(line);
        if (!l)
            return nullptr;
        const std::int64_t k = row - l->first;
        return k >= 0 && k < std::int64_t(l->points.size()) ? &l->points[std::size_t(k)] : nullptr;
    }

    // The rows line `line` has entries for: first..last; last < first for none.
    int firstRow(int line) const;
    int lastRow(int line) const;
    // The last row any line has an entry for (0 for none).
    int lastRow() const;
    // The highest line holding a point (x not 0); 0 for none.
    int lastLine() const;
    // The number of lines that may have entries: none past it.
    int lineCount() const { return int(lines_.size()); }
    // Makes the entries of rows first..last of `line` at once, with no room
    // to spare, and gives them to be written: the entry of row r at
    // r - first (none when last < first). Precondition: contains(line,
    // first), contains(line, last).
    std::span<point_ligne> reserve(int line, int first, int last);
    // Empties line `line`.
    void clear(int line);
    // The bytes the entries take.
    std::size_t bytes() const;

    // Line `line`'s entries from its first row (firstRow(line)), to be read
    // (empty for a line with none), or written through a table that is not
    // const (a block the history shares is copied first; no block is made).
    std::span<const point_ligne> entries(int line) const
    {
        const LineBlock *l = block(line);
        return l ? std::span<const point_ligne>(l->points) : std::span<const point_ligne>();
    }
    std::span<point_ligne> entries(int line)
    {
        const LineBlock *l = block(line);
        if (!l || l->points.empty())
            return {};
        return own(line)->points;
    }

    // Line `line`'s entries as they are now, shared.
    SharedLine line(int line) const
    {
        return line >= 1 && line <= lineCount() ? lines_[std::size_t(line - 1)] : nullptr;
    }
    // Line `line` takes the entries `entries` (none for null), shared; they
    // were made as a LineBlock (a table writes a block it holds alone).
    // Precondition: 1 <= line <= kLignesMax.
    void setLine(int line, SharedLine entries);

private:
    // Line `line`'s block as it is, or null: the one look-up every reader
    // goes through.
    const LineBlock *block(std::int64_t line) const
    {
        return line >= 1 && line <= lineCount() ? lines_[std::size_t(line - 1)].get() : nullptr;
    }
    // Line `line`'s block, its own (copied first when shared) and made if it
    // had none. Precondition: 1 <= line <= kLignesMax.
    LineBlock *own(int line);

    static constexpr point_ligne kEmpty{};
    // Line n at n - 1, up to the highest line given an entry. A block is
    // written only while this table holds the one reference to it.
    std::vector<std::shared_ptr<LineBlock>> lines_;
};

} // namespace scan
