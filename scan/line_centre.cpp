#include "scan/line_centre.h"

#include <algorithm>
#include <array>

namespace scan {

namespace {

constexpr int kSideSpan = 4;                 // columns beside a band in which its sides' level is read
constexpr int kFootReach = 2;                // columns beyond a band's half height in which its feet are read
constexpr double kCutFraction = 0.1;         // of the band's height, above its higher side
constexpr int kBump = kLeastProfileRise / 2; // a rise on a band's side that ends it, in levels
constexpr int kChannels = 3;
constexpr int kLevels = 256; // above every level of one channel
// A ground whose feet differ by more than 1/kStepShare of the band's height
// steps under it; a band's top on each side is read over kTopSpan columns
// inside its half-height edge.
constexpr int kStepShare = 4;
constexpr int kTopSpan = 3;

// Integrals over [0, 1] of (a + (b - a) u - t)+ and of u times it: the
// levels between two columns joined by a straight line, above t.
struct Moments {
    double mass = 0, moment = 0;
};

Moments segment(double a, double b, double t)
{
    const double fa = a - t, fb = b - t;
    if (fa <= 0 && fb <= 0)
        return {};
    if (fa >= 0 && fb >= 0)
        return {(fa + fb) / 2, fa / 6 + fb / 3};
    const double u = fa / (fa - fb); // where the segment crosses t
    if (fa > 0)
        return {fa * u / 2, fa * u * u / 6};
    const double rest = 1 - u;
    return {fb * rest / 2, fb * rest / 2 * (u + 2 * rest / 3)};
}

// Levels read where they lie, with no copy: a span of ints, or one channel
// (or the sum of the three) of a picture row's pixels.
struct SpanLevels {
    std::span<const int> levels;
    int size() const { return int(levels.size()); }
    int operator()(int i) const { return levels[std::size_t(i)]; }
};

// Shift: of the channel in a pixel (16 red, 8 green, 0 blue); kBrightness
// for the sum of the three.
inline constexpr int kBrightness = -1;

template <int Shift>
struct RowLevels {
    const QRgb *pixels; // column 0 of the window
    int count;
    int size() const { return count; }
    int operator()(int i) const
    {
        const QRgb p = pixels[i];
        if constexpr (Shift == kBrightness)
            return int(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF));
        else
            return int((p >> Shift) & 0xFF);
    }
};

// The column of the lowest level of [from, to] (clamped to the levels), the
// rightmost of equals.
template <class Levels>
int lowest(const Levels &level, int from, int to)
{
    from = std::max(from, 0);
    to = std::min(to, level.size() - 1);
    int at = from;
    for (int i = from; i <= to; ++i)
        if (level(i) <= level(at))
            at = i;
    return at;
}

// Where a band starts, peaks and has fallen back by half its height.
struct Extent {
    int start = 0, peak = 0, fall = -1; // fall < 0: no band
};

// The band of the point at column `at`: it rises from its start, the lowest
// level of the kSideSpan columns up to the point, by at least leastRise and
// falls back by half its height within kCentreReach columns right of the
// point.
template <class Levels>
Extent findBand(const Levels &level, int at, int leastRise)
{
    Extent band;
    band.start = band.peak = lowest(level, at - kSideSpan, at);
    const int last = std::min(level.size() - 1, at + kCentreReach);
    for (int i = band.start; i <= last; ++i) {
        if (level(i) > level(band.peak))
            band.peak = i;
        const int height = level(band.peak) - level(band.start);
        if (i >= at && height >= leastRise && 2 * (level(i) - level(band.start)) <= height) {
            band.fall = i;
            break;
        }
    }
    return band;
}

// Where the ground steps under a band (an outline it crosses), the midpoint
// of its two half-height edges, each edge read against its own side's foot
// and top: a centre of mass above a ground from foot to foot would lean
// towards the higher side.
template <class Levels>
double midEdges(const Levels &level, int foot, int peak, int rightFoot)
{
    auto top = [&](int from, int to) {
        from = std::max(from, foot);
        to = std::min(to, rightFoot);
        int highest = level(from);
        for (int i = from; i <= to; ++i)
            highest = std::max(highest, level(i));
        return highest;
    };
    // Left edge: the last column from the foot below half the peak, then
    // below half its own side's top.
    int i = foot;
    double half = (level(foot) + level(peak)) / 2.0;
    while (i < peak && level(i + 1) <= half)
        ++i;
    half = (level(foot) + top(i + 1, i + kTopSpan)) / 2.0;
    while (i > foot && level(i) > half)
        --i;
    while (i < peak - 1 && level(i + 1) <= half)
        ++i;
    const double left = i + (half - level(i)) / double(std::max(1, level(i + 1) - level(i)));
    // Right edge, alike from the right foot.
    int j = rightFoot;
    half = (level(rightFoot) + level(peak)) / 2.0;
    while (j > peak && level(j - 1) <= half)
        --j;
    half = (level(rightFoot) + top(j - kTopSpan, j - 1)) / 2.0;
    while (j < rightFoot && level(j) > half)
        ++j;
    while (j > peak + 1 && level(j - 1) <= half)
        --j;
    const double right = j - (half - level(j)) / double(std::max(1, level(j - 1) - level(j)));
    return (left + right) / 2;
}

// The centre of the band `band` found in `level`, as a column of the
// window; `column` when it holds nothing above its ground.
template <class Levels>
double centreOf(const Levels &level, const Extent &band, double column, int leastRise)
{
    const int n = level.size();
    const int start = band.start, peak = band.peak, fall = band.fall;

    // The ground under the band: a straight line between its two feet, the
    // lowest levels just outside where it crosses half its height on each
    // side, read alike on both sides (the level may differ across an
    // outline; the glow around a line is symmetric).
    int rise = peak;
    while (rise > 0 && 2 * (level(rise) - level(start)) > level(peak) - level(start))
        --rise;
    const int foot = lowest(level, rise - kFootReach, rise);
    const int rightFoot = lowest(level, fall, fall + kFootReach);
    const double slope = double(level(rightFoot) - level(foot)) / double(rightFoot - foot);
    auto above = [&](int i) {
        return level(i) - (level(foot) + slope * (std::clamp(i, foot, rightFoot) - foot));
    };
    const double height = above(peak);
    if (height < leastRise)
        return column;
    if (kStepShare * std::abs(level(rightFoot) - level(foot))
        > level(peak) - std::min(level(foot), level(rightFoot)))
        return midEdges(level, foot, peak, rightFoot);
    const double cut = kCutFraction * height;

    // Out to where the band meets its cut, or, below half its height, to the
    // foot of something brighter beside it (an outline, another line).
    auto goesOn = [&](int from, int to) {
        return above(from) > cut && (above(to) <= above(from) + kBump || 2 * above(from) > height);
    };
    int left = peak, right = peak;
    while (left > 0 && goesOn(left, left - 1))
        --left;
    while (right < n - 1 && goesOn(right, right + 1))
        ++right;
    double mass = 0, moment = 0;
    for (int i = left; i < right; ++i) {
        const Moments m = segment(above(i), above(i + 1), cut);
        mass += m.mass;
        moment += m.moment + i * m.mass;
    }
    return mass > 0 ? moment / mass : column;
}

} // namespace

double centre_profil(std::span<const int> levels, int first, int column, int leastRise)
{
    const SpanLevels level{levels};
    const int at = column - first;
    if (at < 0 || at >= level.size())
        return column;
    const Extent band = findBand(level, at, leastRise);
    return band.fall < 0 ? column : first + centreOf(level, band, at, leastRise);
}

double centre_du_point(const QImage &reference, Canal canal, int x, int y)
{
    if (y < 0 || y >= reference.height())
        return x;
    return centre_sur_rangee(reinterpret_cast<const QRgb *>(reference.constScanLine(y)), reference.width(),
                             canal, x);
}

double centre_sur_rangee(const QRgb *pixels, int width, Canal canal, int x)
{
    if (canal == CanalAucun || x < 0 || x >= width)
        return x;
    const int first = std::max(0, x - 2 * kSideSpan);
    const int last = std::min(width - 1, x + kCentreReach + kSideSpan);
    const QRgb *row = pixels + first;
    const int count = last - first + 1, at = x - first;

    // The line's own channel is the one whose band is highest: a step's code
    // is the detector's priority channel, not the line's colour (a green
    // line's step is coded red where red rises enough too). Brightness where
    // every channel holds a band at least half as high (a white laser, a
    // saturated core); an outline raises them all but does not fall back.
    std::array<Extent, kChannels> bands;
    std::array<int, kChannels> height{};
    // A channel that has not begun to rise by the point, from its lowest
    // level of the kSideSpan columns up to it, holds no band starting there:
    // it is not looked into further. Those pixels are read once for all three.
    std::array<int, kChannels> floor{};
    floor.fill(kLevels);
    for (int i = std::max(0, at - kSideSpan); i <= at; ++i)
        for (std::size_t k = 0; k < kChannels; ++k)
            floor[k] = std::min(floor[k], niveau(Canal(k), row[i]));
    const QRgb next = row[std::min(at + 1, count - 1)];
    const auto look = [&](auto level, int k) {
        if (niveau(Canal(k), next) - floor[std::size_t(k)] < kBump)
            return;
        const Extent b = findBand(level, at, kLeastProfileRise);
        bands[std::size_t(k)] = b;
        height[std::size_t(k)] = b.fall < 0 ? 0 : level(b.peak) - level(b.start);
    };
    const RowLevels<16> red{row, count};
    const RowLevels<8> green{row, count};
    const RowLevels<0> blue{row, count};
    look(red, CanalRouge);
    look(green, CanalVert);
    look(blue, CanalBleu);
    const int highest = *std::max_element(height.begin(), height.end());
    if (highest == 0)
        return x;
    const int own = height[std::size_t(canal)] == highest
        ? int(canal)
        : int(std::max_element(height.begin(), height.end()) - height.begin());
    const bool allThree = std::all_of(height.begin(), height.end(), [&](int h) { return 2 * h >= highest; });
    if (!allThree) {
        const Extent &b = bands[std::size_t(own)];
        const double c = own == CanalRouge ? centreOf(red, b, at, kLeastProfileRise)
            : own == CanalVert             ? centreOf(green, b, at, kLeastProfileRise)
                                           : centreOf(blue, b, at, kLeastProfileRise);
        return first + c;
    }
    const RowLevels<kBrightness> brightness{row, count};
    const Extent band = findBand(brightness, at, kChannels * kLeastProfileRise);
    return band.fall < 0 ? x : first + centreOf(brightness, band, at, kChannels * kLeastProfileRise);
}

} // namespace scan
