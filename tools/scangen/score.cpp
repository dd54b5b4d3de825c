/*
 * Measures a line table against the known bands of a scan, and writes those bands out as text. For
 * each sampled row, score() gathers the bands present and the table's points into two lists and
 * pairs them by index, so one extra or lacking point makes the whole row wrong. The row results it
 * stores are what right() and fraction() count.
 */
#include "tools/scangen/scangen.h"

#include <algorithm>
#include <cmath>

namespace scangen {

namespace {

constexpr double kTolerance = 5; // pixels between a point and its line's band

// Zero inside the band: for a band from 10 to 14, x = 12 gives 0 and x = 17 gives 3.
double distanceToBand(double x, const Band &band)
{
    return std::max({0.0, band.left - x, x - band.right});
}

} // namespace

int Score::right() const
{
    return int(std::count_if(rows.begin(), rows.end(), [](const RowScore &r) { return r.right; }));
}

double Score::fraction() const
{
    return rows.empty() ? 0.0 : double(right()) / double(rows.size());
}

Score score(const Scan &scan, const scan::LineTable &table, int firstLine, int lastLine, int rowStep)
{
    Score result;
    if (scan.object.isEmpty())
        return result;
    firstLine = std::max(firstLine, 1);
    lastLine = std::min(lastLine, scan::kLineCount);
    // A step of 0 would keep the loop on the same row for ever.
    const int step = std::max(rowStep, 1);
    // Image row r is row r of the table; rows beyond the table are not scored.
    const int last = std::min(scan.object.bottom(), scan::kTableRows);
    std::vector<const Band *> expected;
    std::vector<int> kept;
    for (int row = scan.object.top(); row <= last; row += step) {
        // Sampling stays in phase with the object's top: from top 0 with step 5, the first row
        // scored is 5.
        if (row < 1)
            continue;
        expected.clear();
        kept.clear();
        for (const LineTruth &line : scan.lines)
            if (std::size_t(row) < line.rows.size() && line.rows[std::size_t(row)].present)
                expected.push_back(&line.rows[std::size_t(row)]);
        // An x of 0 in the table counts as no point.
        for (int l = firstLine; l <= lastLine; ++l)
            if (const int x = table.at(l, row).x; x != 0)
                kept.push_back(x);
        // A row with no bands and no points counts as right.
        bool right = kept.size() == expected.size();
        // Points must strictly increase, so two in the same column fail even when both are within
        // tolerance.
        for (std::size_t i = 0; right && i < kept.size(); ++i)
            right = distanceToBand(kept[i], *expected[i]) <= kTolerance && (i == 0 || kept[i] > kept[i - 1]);
        result.rows.push_back({row, int(expected.size()), int(kept.size()), right});
    }
    return result;
}

QByteArray truthTsv(const Scan &scan)
{
    QByteArray out = "line\trow\tleft\tright\n";
    for (std::size_t l = 0; l < scan.lines.size(); ++l) {
        const std::vector<Band> &rows = scan.lines[l].rows;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            if (!rows[r].present)
                continue;
            // Lines are numbered from 1, but rows keep their index from 0.
            out += QByteArray::number(qulonglong(l + 1)) + '\t' + QByteArray::number(qulonglong(r)) + '\t'
                + QByteArray::number(rows[r].left, 'f', 2) + '\t' + QByteArray::number(rows[r].right, 'f', 2)
                + '\n';
        }
    }
    return out;
}

} // namespace scangen
