#include "scan/line_table.h"

#include <algorithm>

namespace scan {

point_ligne &LineTable::at(int line, int row)
{
    if (std::size_t(line) > lines_.size())
        lines_.resize(std::size_t(line));
    Line &l = lines_[std::size_t(line - 1)];
    if (l.points.empty()) {
        l.first = row;
        l.points.resize(1);
    } else if (row < l.first) {
        l.points.insert(l.points.begin(), std::size_t(l.first - row), point_ligne{});
        l.first = row;
    } else if (row - l.first >= int(l.points.size())) {
        l.points.resize(std::size_t(row - l.first + 1));
    }
    return l.points[std::size_t(row - l.first)];
}

void LineTable::reserve(int line, int first, int last)
{
    if (last < first)
        return;
    if (std::size_t(line) > lines_.size())
        lines_.resize(std::size_t(line));
    Line &l = lines_[std::size_t(line - 1)];
    const int from = l.points.empty() ? first : std::min(first, l.first);
    const int to = l.points.empty() ? last : std::max(last, l.first + int(l.points.size()) - 1);
    if (!l.points.empty() && from == l.first && to - from + 1 == int(l.points.size()))
        return;
    std::vector<point_ligne> points;
    points.reserve(std::size_t(to - from + 1));
    points.resize(std::size_t(to - from + 1));
    if (!l.points.empty())
        std::copy(l.points.begin(), l.points.end(), points.begin() + (l.first - from));
    l.first = from;
    l.points = std::move(points);
}

int LineTable::firstRow(int line) const
{
    return line >= 1 && std::size_t(line) <= lines_.size() ? lines_[std::size_t(line - 1)].first : 1;
}

int LineTable::lastRow(int line) const
{
    if (line < 1 || std::size_t(line) > lines_.size())
        return 0;
    const Line &l = lines_[std::size_t(line - 1)];
    return l.points.empty() ? 0 : l.first + int(l.points.size()) - 1;
}

int LineTable::lastRow() const
{
    int last = 0;
    for (int line = 1; line <= int(lines_.size()); ++line)
        last = std::max(last, lastRow(line));
    return last;
}

int LineTable::lastLine() const
{
    for (int line = int(lines_.size()); line >= 1; --line) {
        const std::vector<point_ligne> &points = lines_[std::size_t(line - 1)].points;
        if (std::any_of(points.begin(), points.end(), [](const point_ligne &p) { return p.x != 0; }))
            return line;
    }
    return 0;
}

void LineTable::clear(int line)
{
    if (line >= 1 && std::size_t(line) <= lines_.size())
        lines_[std::size_t(line - 1)] = Line{};
}

std::size_t LineTable::bytes() const
{
    std::size_t total = lines_.capacity() * sizeof(Line);
    for (const Line &l : lines_)
        total += l.points.capacity() * sizeof(point_ligne);
    return total;
}

} // namespace scan
