/*
 * Keeps each line's entries in a block that copies of the table and the history may share, and
 * gives the table a block of its own before a write. Writers reach their block through own() or
 * reserve(), while readers go through block() and copy nothing. A block covers one unbroken run of
 * rows, so a row's index is its distance from the block's first row.
 */
#include "scan/line_table.h"

#include <algorithm>
#include <atomic>

namespace scan {

LineBlock *LineTable::own(int line)
{
    if (std::size_t(line) > lines_.size())
        lines_.resize(std::size_t(line));
    std::shared_ptr<LineBlock> &l = lines_[std::size_t(line - 1)];
    // With other holders, the copy replaces only this table's pointer, so they keep reading the
    // entries as they were.
    if (!l)
        l = std::make_shared<LineBlock>();
    else if (l.use_count() > 1)
        l = std::make_shared<LineBlock>(*l);
    else // held alone: whoever shared it before is done reading it
        std::atomic_thread_fence(std::memory_order_acquire);
    return l.get();
}

point_ligne &LineTable::at(int line, int row)
{
    LineBlock &l = *own(line);
    if (l.points.empty()) {
        l.first = row;
        l.points.resize(1);
    } else if (row < l.first) {
        // With rows 10 to 12 held, row 7 puts three empty entries in front; the count needs the
        // old first, so that changes afterwards.
        l.points.insert(l.points.begin(), std::size_t(l.first - row), point_ligne{});
        l.first = row;
    } else if (row - l.first >= int(l.points.size())) {
        l.points.resize(std::size_t(row - l.first + 1));
    }
    return l.points[std::size_t(row - l.first)];
}

std::span<point_ligne> LineTable::reserve(int line, int first, int last)
{
    if (last < first)
        return {};
    const LineBlock *held = block(line);
    const bool empty = !held || held->points.empty();
    const int from = empty ? first : std::min(first, held->first);
    const int to = empty ? last : std::max(last, held->first + int(held->points.size()) - 1);
    LineBlock *l = nullptr;
    if (!empty && from == held->first && to - from + 1 == int(held->points.size())) {
        l = own(line);
    } else {
        // A new block leaves a shared one untouched. With rows 10 to 12 held and 8 to 11 wanted,
        // it covers 8 to 12 and the old entries land at index 2.
        auto grown = std::make_shared<LineBlock>();
        grown->first = from;
        grown->points.reserve(std::size_t(to - from + 1));
        grown->points.resize(std::size_t(to - from + 1));
        if (!empty)
            std::copy(held->points.begin(), held->points.end(), grown->points.begin() + (held->first - from));
        if (std::size_t(line) > lines_.size())
            lines_.resize(std::size_t(line));
        // Must follow the copy, since this may free the block held points to.
        lines_[std::size_t(line - 1)] = grown;
        l = grown.get();
    }
    return std::span(l->points).subspan(std::size_t(first - l->first), std::size_t(last - first + 1));
}

void LineTable::setLine(int line, SharedLine entries)
{
    if (!entries && line > lineCount())
        return;
    if (std::size_t(line) > lines_.size())
        lines_.resize(std::size_t(line));
    lines_[std::size_t(line - 1)] = std::const_pointer_cast<LineBlock>(std::move(entries));
}

int LineTable::firstRow(int line) const
{
    const LineBlock *l = block(line);
    // The 1 here and the 0 of lastRow() make a loop over an empty line run zero times.
    return l && !l->points.empty() ? l->first : 1;
}

int LineTable::lastRow(int line) const
{
    const LineBlock *l = block(line);
    return l && !l->points.empty() ? l->first + int(l->points.size()) - 1 : 0;
}

int LineTable::lastRow() const
{
    int last = 0;
    for (int line = 1; line <= lineCount(); ++line)
        last = std::max(last, lastRow(line));
    return last;
}

int LineTable::lastLine() const
{
    for (int line = lineCount(); line >= 1; --line) {
        const LineBlock *l = block(line);
        if (l
            && std::any_of(l->points.begin(), l->points.end(), [](const point_ligne &p) { return p.x != 0; }))
            return line;
    }
    return 0;
}

void LineTable::clear(int line)
{
    // The slot stays, so lineCount() does not shrink.
    if (line >= 1 && line <= lineCount())
        lines_[std::size_t(line - 1)].reset();
}

std::size_t LineTable::bytes() const
{
    std::size_t total = lines_.capacity() * sizeof(lines_[0]);
    for (const auto &l : lines_)
        if (l)
            total += sizeof(LineBlock) + l->points.capacity() * sizeof(point_ligne);
    return total;
}

} // namespace scan
