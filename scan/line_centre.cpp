#include "scan/line_centre.h"

#include <algorithm>
#include <array>

namespace scan {

namespace {

constexpr int kSideSpan = 4;          // columns beside a band in which its sides' level is read
constexpr int kLeastRise = 10;        // levels a band must rise above its sides, per channel
constexpr double kCutFraction = 0.1;  // of the band's height, above its higher side
constexpr int kBump = kLeastRise / 2; // a rise on a band's side that ends it, in levels
constexpr int kChannels = 3;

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

// The column of the lowest level of [from, to] (clamped to the levels), the
// rightmost of equals.
int lowest(std::span<const int> levels, int from, int to)
{
    from = std::max(from, 0);
    to = std::min(to, int(levels.size()) - 1);
    int at = from;
    for (int i = from; i <= to; ++i)
        if (levels[std::size_t(i)] <= levels[std::size_t(at)])
            at = i;
    return at;
}

} // namespace

double bandCentre(std::span<const int> levels, int first, int column)
{
    const int n = int(levels.size());
    const int at = column - first;
    if (at < 0 || at >= n)
        return column;
    auto level = [&](int i) { return levels[std::size_t(i)]; };
    // The band rises from the foot of its left side, its lowest level just
    // left of the point; its peak, and the column where it has fallen back
    // by half.
    const int foot = lowest(levels, at - kSideSpan, at);
    const int leftSide = level(foot);
    int peak = foot, fall = -1;
    const int last = std::min(n - 1, at + kCentreReach);
    for (int i = peak; i <= last; ++i) {
        if (level(i) > level(peak))
            peak = i;
        const int height = level(peak) - leftSide;
        if (height >= kLeastRise && 2 * (level(i) - leftSide) <= height) {
            fall = i;
            break;
        }
    }
    if (fall < 0)
        return column;
    const int base = std::max(leftSide, level(lowest(levels, fall, fall + kSideSpan)));
    const int height = level(peak) - base;
    if (height < kLeastRise)
        return column;
    const double cut = base + kCutFraction * height;

    // Out to where the band meets its cut, or to the foot of something
    // brighter beside it (an outline, another line).
    int left = peak, right = peak;
    while (left > 0 && level(left) > cut && level(left - 1) <= level(left) + kBump)
        --left;
    while (right < n - 1 && level(right) > cut && level(right + 1) <= level(right) + kBump)
        ++right;
    double mass = 0, moment = 0;
    for (int i = left; i < right; ++i) {
        const Moments m = segment(level(i), level(i + 1), cut);
        mass += m.mass;
        moment += m.moment + i * m.mass;
    }
    return mass > 0 ? first + moment / mass : column;
}

double pointCentre(const QImage &reference, Canal canal, int x, int y)
{
    if (canal == CanalAucun || y < 0 || y >= reference.height() || x < 0 || x >= reference.width())
        return x;
    const int first = std::max(0, x - 2 * kSideSpan);
    const int last = std::min(reference.width() - 1, x + kCentreReach + kSideSpan);
    const auto *row = reinterpret_cast<const QRgb *>(reference.constScanLine(y));

    constexpr int kWindow = 3 * kSideSpan + kCentreReach + 1;
    std::array<std::array<int, kWindow>, kChannels> channel{};
    const int count = last - first + 1;
    for (int i = 0; i < count; ++i)
        for (int k = 0; k < kChannels; ++k)
            channel[std::size_t(k)][std::size_t(i)] = niveau(Canal(k), row[first + i]);

    // The rise of each channel from the point's left to the window's top.
    std::array<int, kChannels> rise{};
    for (int k = 0; k < kChannels; ++k) {
        const std::span<const int> c(channel[std::size_t(k)].data(), std::size_t(count));
        const int foot = lowest(c, x - first - kSideSpan, x - first);
        rise[std::size_t(k)] = *std::max_element(c.begin() + foot, c.end()) - c[std::size_t(foot)];
    }
    const int own = rise[std::size_t(canal)];
    const bool allThree =
        own >= kLeastRise && std::all_of(rise.begin(), rise.end(), [&](int r) { return 2 * r >= own; });
    if (!allThree)
        return bandCentre(std::span<const int>(channel[std::size_t(canal)].data(), std::size_t(count)), first,
                          x);
    std::array<int, kWindow> brightness{};
    for (int i = 0; i < count; ++i)
        brightness[std::size_t(i)] =
            channel[0][std::size_t(i)] + channel[1][std::size_t(i)] + channel[2][std::size_t(i)];
    return bandCentre(std::span<const int>(brightness.data(), std::size_t(count)), first, x);
}

} // namespace scan
