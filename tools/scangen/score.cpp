/*
 * Grades a table of detected line points against the known line bands of a scan, and writes that
 * truth out as tab-separated text. For each sampled row, score() compares the table's points with
 * the bands present there, then hands their sub-pixel centres to scoreCentres(), which pairs each
 * one with a band on its own. The signed errors and band widths it collects feed the mean, RMS,
 * percentile and width-range figures. Row correctness and centre accuracy are therefore separate
 * results: a row can be wrong while its points still add centre errors.
 */
#include "tools/scangen/scangen.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace scangen {

namespace {

constexpr double kTolerance = 5; // pixels between a point and its line's band
constexpr int kCentreDecimals = 3;

// Zero inside the band, otherwise the gap to the nearer edge: for a band from 10 to 14, both x = 7
// and x = 17 give 3.
double distanceToBand(double x, const Band &band)
{
    return std::max({0.0, band.left - x, x - band.right});
}

// Of the bands of `row` within kTolerance of x, the one whose centre is
// nearest to x; none if there is none.
const Band *nearestBand(const Scan &scan, int row, double x)
{
    const Band *best = nullptr;
    for (const LineTruth &line : scan.lines) {
        if (row < 0 || std::size_t(row) >= line.rows.size())
            continue;
        const Band &band = line.rows[std::size_t(row)];
        // Tolerance is measured from the edges but the choice is made by centre, so a band
        // containing x can lose. With bands 10 to 20 (centre 15) and 22 to 24 (centre 23), x = 20
        // picks the second, 3 away against 5. On a tie the earlier line stays.
        if (band.present && distanceToBand(x, band) <= kTolerance
            && (!best || std::abs(x - band.centre()) < std::abs(x - best->centre())))
            best = &band;
    }
    return best;
}

constexpr double kPercentile = 0.95;

} // namespace

// Errors keep their sign, so this shows bias: -2 and 2 average to 0, while rms() gives 2.
double CentreScore::mean() const
{
    return errors.empty() ? 0.0 : std::accumulate(errors.begin(), errors.end(), 0.0) / double(errors.size());
}

double CentreScore::rms() const
{
    if (errors.empty())
        return 0.0;
    const double sum =
        std::accumulate(errors.begin(), errors.end(), 0.0, [](double s, double e) { return s + e * e; });
    return std::sqrt(sum / double(errors.size()));
}

double CentreScore::p95() const
{
    if (errors.empty())
        return 0.0;
    std::vector<double> sizes(errors.size());
    std::transform(errors.begin(), errors.end(), sizes.begin(), [](double e) { return std::abs(e); });
    // Nearest-rank index: 30 errors give ceil(28.5) - 1 = 28. The early return for no errors keeps
    // the subtraction from wrapping below zero.
    const auto at = std::size_t(std::ceil(kPercentile * double(sizes.size()))) - 1;
    std::nth_element(sizes.begin(), sizes.begin() + std::ptrdiff_t(at), sizes.end());
    return sizes[at];
}

// The range is half-open, so adjoining ranges never count an error twice. It relies on errors and
// widths having matching indexes; the outside count is not carried over.
CentreScore CentreScore::ofWidths(double from, double to) const
{
    CentreScore part;
    for (std::size_t i = 0; i < errors.size(); ++i)
        if (widths[i] >= from && widths[i] < to) {
            part.errors.push_back(errors[i]);
            part.widths.push_back(widths[i]);
        }
    return part;
}

CentreScore scoreCentres(const Scan &scan, const std::vector<MeasuredPoint> &points)
{
    CentreScore result;
    for (const MeasuredPoint &p : points) {
        if (const Band *band = nearestBand(scan, p.row, p.centre)) {
            result.errors.push_back(p.centre - band->centre());
            result.widths.push_back(band->width());
        } else {
            // Points with no band in reach are only counted here, so they don't affect the error
            // figures.
            ++result.outside;
        }
    }
    return result;
}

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
    lastLine = std::min(lastLine, scan::kLignesMax);
    const int step = std::max(rowStep, 1);
    // Image row r is row r of the table.
    const int last = scan.object.bottom();
    std::vector<const Band *> expected;
    std::vector<int> kept;
    std::vector<MeasuredPoint> measured;
    for (int row = scan.object.top(); row <= last; row += step) {
        if (row < 1)
            continue;
        // Both lists are per row, while measured gathers points across all sampled rows.
        expected.clear();
        kept.clear();
        // The line range limits only the table side; bands of every scan line are expected.
        for (const LineTruth &line : scan.lines)
            if (std::size_t(row) < line.rows.size() && line.rows[std::size_t(row)].present)
                expected.push_back(&line.rows[std::size_t(row)]);
        // An x of 0 marks a line with no point in this row.
        for (int l = firstLine; l <= lastLine; ++l)
            if (const scan::point_ligne &p = table.at(l, row); p.x != 0) {
                kept.push_back(p.x);
                measured.push_back({row, p.centre});
            }
        bool right = kept.size() == expected.size();
        for (std::size_t i = 0; right && i < kept.size(); ++i)
            right = distanceToBand(kept[i], *expected[i]) <= kTolerance && (i == 0 || kept[i] > kept[i - 1]);
        result.rows.push_back({row, int(expected.size()), int(kept.size()), right});
    }
    result.centres = scoreCentres(scan, measured);
    return result;
}

QByteArray truthTsv(const Scan &scan)
{
    QByteArray out = "line\trow\tleft\tright\tcentre\n";
    for (std::size_t l = 0; l < scan.lines.size(); ++l) {
        const std::vector<Band> &rows = scan.lines[l].rows;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            if (!rows[r].present)
                continue;
            // Lines are numbered from 1, as in the table, while rows keep their index.
            out += QByteArray::number(qulonglong(l + 1)) + '\t' + QByteArray::number(qulonglong(r)) + '\t'
                + QByteArray::number(rows[r].left, 'f', 2) + '\t' + QByteArray::number(rows[r].right, 'f', 2)
                + '\t' + QByteArray::number(rows[r].centre(), 'f', kCentreDecimals) + '\n';
        }
    }
    return out;
}

} // namespace scangen
