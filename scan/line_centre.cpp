#include "scan/line_centre.h"

#include <algorithm>
#include <array>
#include <utility>

namespace scan {

namespace {

constexpr int kSideSpan = 4;                 // columns beside a band in which its sides' level is read
constexpr int kFootReach = 2;                // columns beyond a band's half height in which its feet are read
constexpr double kCutFraction = 0.1;         // of the band's height, above its higher side
constexpr int kBump = kLeastProfileRise / 2; // a rise on a band's side that ends it, in levels
constexpr int kChannels = 3;
constexpr int kLevels = 256;                  // above every level of one channel
constexpr int kClipped = kLevels - 1 - kBump; // near the camera's clipping, where a bump holds no edge
// A ground whose feet differ by more than 1/kStepShare of the band's height
// steps under it; a band's top on each side is read over kTopSpan columns
// inside its half-height edge.
constexpr int kStepShare = 4;
constexpr int kTopSpan = 3;
// Columns between a point and the half-height edge of a band it lies just
// right of, beside it on an outline: within a band's foot (kSideSpan and
// kFootReach).
constexpr int kBesideReach = kSideSpan + kFootReach;
constexpr int kBesideShare = 3; // times the least rise of a band, for one beside a point

constexpr double kThird = 1.0 / 3, kSixth = 1.0 / 6;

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

// The band of the point at column `at` that starts at column `start`: it
// rises from there by at least leastRise and falls back by half its height
// within kCentreReach columns right of the point.
template <class Levels>
Extent findBandFrom(const Levels &level, int start, int at, int leastRise)
{
    Extent band;
    band.start = band.peak = start;
    const int base = level(start);
    int top = base;
    const int last = std::min(level.size() - 1, at + kCentreReach);
    for (int i = start; i <= last; ++i) {
        const int here = level(i);
        if (here > top) {
            top = here;
            band.peak = i;
        }
        if (i >= at && top - base >= leastRise && 2 * (here - base) <= top - base) {
            band.fall = i;
            break;
        }
    }
    return band;
}

// The band of the point at column `at`: it starts at the lowest level of
// the kSideSpan columns up to the point.
template <class Levels>
Extent findBand(const Levels &level, int at, int leastRise)
{
    return findBandFrom(level, lowest(level, at - kSideSpan, at), at, leastRise);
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

// The ground's level at a band's two feet. A foot in a dip deeper than
// kBump below the other foot, out of which the level rises back to the
// other foot's within kSideSpan columns beyond it, lies in a dark rim beside
// the band (an outline's edge), not on the ground under it: the ground is
// the other foot's level on both sides.
template <class Levels>
std::pair<int, int> groundOf(const Levels &level, int foot, int rightFoot)
{
    auto highest = [&](int from, int to) {
        from = std::max(from, 0);
        to = std::min(to, level.size() - 1);
        int h = 0;
        for (int i = from; i <= to; ++i)
            h = std::max(h, level(i));
        return h;
    };
    const int left = level(foot), right = level(rightFoot);
    if (left - right > kBump && highest(rightFoot + 1, rightFoot + kSideSpan) >= left)
        return {left, left};
    if (right - left > kBump && highest(foot - kSideSpan, foot - 1) >= right)
        return {right, right};
    return {left, right};
}

// The centre of mass of a band whose level above its ground at column i is
// above(i), `height` at its peak, cut at a tenth of that height: out to
// where it meets its cut, or, below half its height, to the foot of
// something brighter beside it (an outline, another line); `column` when it
// holds nothing above the cut.
template <class Above>
double massCentre(const Above &above, int n, int peak, double height, double column)
{
    const double cut = kCutFraction * height;
    auto goesOn = [&](int from, int to) {
        return above(from) > cut && (above(to) <= above(from) + kBump || 2 * above(from) > height);
    };
    int left = peak, right = peak;
    while (left > 0 && goesOn(left, left - 1))
        --left;
    while (right < n - 1 && goesOn(right, right + 1))
        ++right;
    // Every column strictly between left and right stands above the cut, so
    // only the two end segments can cross it. Their parts, over a common
    // denominator, leave one division for the whole band; moments are taken
    // about the peak, so that a symmetric band is centred on it exactly.
    double mass = 0, moment = 0;        // of the segments wholly above the cut
    double rising = 0, falling = 0;     // above the cut where the end segments cross it
    double leftSpan = 1, rightSpan = 1; // level changes across those segments
    for (int i = left; i < right; ++i) {
        const double a = above(i) - cut, b = above(i + 1) - cut;
        if (a >= 0 && b >= 0) {
            mass += (a + b) / 2;
            moment += a * kSixth + b * kThird + (i - peak) * (a + b) / 2;
        } else if (a < 0 && b > 0) {
            rising = b; // i == left
            leftSpan = b - a;
        } else if (a > 0 && b < 0) {
            falling = a; // i == right - 1
            rightSpan = a - b;
        }
    }
    // The rising end's part lies b / 3d left of column left + 1, the
    // falling end's a / 3e right of column right - 1.
    const double d = leftSpan, e = rightSpan, d2 = d * d, e2 = e * e;
    const double b2 = rising * rising, a2 = falling * falling;
    const double massTimes = 6 * d2 * e2 * mass + 3 * b2 * d * e2 + 3 * a2 * e * d2;
    const double momentTimes = 6 * d2 * e2 * moment + 3 * b2 * (left + 1 - peak) * d * e2
        + 3 * a2 * (right - 1 - peak) * e * d2 + (a2 * falling * d2 - b2 * rising * e2);
    return massTimes > 0 ? peak + momentTimes / massTimes : column;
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
    const std::pair<int, int> grounds = groundOf(level, foot, rightFoot);
    const int ground = grounds.first, rightGround = grounds.second;
    const auto measure = [&](const auto &above) {
        const double height = above(peak);
        if (height < leastRise)
            return column;
        if (kStepShare * std::abs(rightGround - ground) > level(peak) - std::min(ground, rightGround))
            return midEdges(level, foot, peak, rightFoot);
        return massCentre(above, n, peak, height, column);
    };
    // A level ground, the common case, in whole levels.
    if (rightGround == ground)
        return measure([&](int i) { return level(i) - ground; });
    const double slope = double(rightGround - ground) / double(rightFoot - foot);
    return measure(
        [&](int i) { return level(i) - (ground + slope * (std::clamp(i, foot, rightFoot) - foot)); });
}

// The ground's level just beyond where a band falls back.
template <class Levels>
int beyondFall(const Levels &level, const Extent &b)
{
    return level(lowest(level, b.fall, b.fall + kFootReach));
}

// Whether the point at `at` lies on the falling edge of a wider band, as
// where a trace runs along an outline at the band's right edge: the band
// `b` found from it falls back within kFootReach columns of it, and its
// start stands higher above the ground beyond its fall than it rises itself
// (a bump of noise on the wider band's top). A bump on a top near `clipped`
// (an overexposed patch) is no sign of an edge.
template <class Levels>
bool onWiderEdge(const Levels &level, const Extent &b, int at, int clipped)
{
    const int bump = level(b.peak) - level(b.start);
    return b.fall - at <= kFootReach && level(b.peak) < clipped
        && level(b.start) - beyondFall(level, b) > bump;
}

// Levels read from the right: column i is column size() - 1 - i of `level`.
template <class Levels>
struct Mirrored {
    Levels level;
    int size() const { return level.size(); }
    int operator()(int i) const { return level(level.size() - 1 - i); }
};

// The channel a band is measured in and the band found in it.
struct Choice {
    int channel = -1; // kChannels: brightness; < 0: no band
    Extent band;
    int rise = 0; // the least rise it was looked for with, in one channel
};

// The four ways of reading a row's levels, for code that picks one by its
// channel (kChannels: brightness).
template <class Red, class Green, class Blue, class Bright>
struct Channels {
    static constexpr bool kSingle = false;
    Red red;
    Green green;
    Blue blue;
    Bright brightness;

    template <class F>
    auto on(int channel, F f) const
    {
        switch (channel) {
        case CanalRouge:
            return f(red);
        case CanalVert:
            return f(green);
        case CanalBleu:
            return f(blue);
        default:
            return f(brightness);
        }
    }
};

// One channel's levels, read the same way as Channels.
template <class Levels>
struct OneChannel {
    static constexpr bool kSingle = true;
    Levels level;

    template <class F>
    auto on(int /*channel*/, F f) const
    {
        return f(level);
    }
};

// Of the bands found in each channel from column at[k] (brightness from
// at[kChannels]), rising by at least `rise` in one channel, the one the line
// is measured in: the line's own channel is the one whose band is highest (a
// step's code is the detector's priority channel, not the line's colour: a
// green line's step is coded red where red rises enough too), `canal` among
// equals; brightness where every channel holds a band at least half as high
// (a white laser, a saturated core); an outline raises them all but does not
// fall back. With `skipFlat`, a channel that has not begun to rise by the
// column after its own, from its lowest level of the kSideSpan columns up to
// it, holds no band starting there: it is not looked into further.
template <class C>
Choice chooseChannel(const C &levels, Canal canal, const std::array<int, kChannels + 1> &at, int rise,
                     bool skipFlat)
{
    std::array<Extent, kChannels> bands;
    std::array<int, kChannels> height{};
    const auto look = [&](const auto &level, std::size_t k) {
        const int from = at[k];
        const int start = lowest(level, from - kSideSpan, from);
        if (skipFlat
            && std::max(level(from), level(std::min(from + 1, level.size() - 1))) - level(start) < kBump)
            return;
        const Extent &b = bands[k] = findBandFrom(level, start, from, rise);
        if (b.fall < 0)
            return;
        // A bump on the falling edge of a wider band stands as high as that band.
        height[k] = onWiderEdge(level, b, from, kClipped) ? level(b.peak) - beyondFall(level, b)
                                                          : level(b.peak) - level(b.start);
    };
    look(levels.red, CanalRouge);
    look(levels.green, CanalVert);
    look(levels.blue, CanalBleu);
    const int highest = *std::max_element(height.begin(), height.end());
    if (highest == 0)
        return {};
    if (std::all_of(height.begin(), height.end(), [&](int h) { return 2 * h >= highest; })) {
        const Extent band = findBand(levels.brightness, at[kChannels], kChannels * rise);
        return band.fall < 0 ? Choice{} : Choice{kChannels, band, rise};
    }
    const auto coded = std::size_t(std::clamp(int(canal), 0, kChannels - 1));
    const auto own = height[coded] == highest
        ? coded
        : std::size_t(std::max_element(height.begin(), height.end()) - height.begin());
    return {int(own), bands[own], rise};
}

// The band the line is measured in: in the one channel there is, or chosen
// among the channels.
template <class C>
Choice choose(const C &levels, Canal canal, const std::array<int, kChannels + 1> &at, int rise, bool skipFlat)
{
    if constexpr (C::kSingle) {
        const Extent band = findBand(levels.level, at[0], rise);
        return band.fall < 0 ? Choice{} : Choice{0, band, rise};
    } else
        return chooseChannel(levels, canal, at, rise, skipFlat);
}

// The centre of `choice`'s band, as a column of the levels; `at` where it
// holds nothing above its ground.
template <class C>
double centreOfChoice(const C &levels, const Choice &choice, int at)
{
    const int rise = choice.channel == kChannels ? kChannels * choice.rise : choice.rise;
    return levels.on(choice.channel,
                     [&](const auto &level) { return centreOf(level, choice.band, at, rise); });
}

// A band that ends at most kBesideReach columns before the point at `at`,
// on levels read from the right (the point beside it, on the far side of a
// dip): each channel's band is looked for from its lowest level between the
// point and that reach, and must rise by kBesideShare times `rise`, well
// above the noise of a dark rim.
template <class C>
Choice beside(const C &levels, Canal canal, int at, int rise)
{
    std::array<int, kChannels + 1> from{};
    for (int k = 0; k <= kChannels; ++k)
        from[std::size_t(k)] =
            levels.on(k, [&](const auto &level) { return lowest(level, at, at + kBesideReach); });
    const Choice choice = choose(levels, canal, from, kBesideShare * rise, false);
    // A band on both sides of the point is not beside it, nor one no
    // brighter than the ground the point lies on (a strip of ground between
    // two dark rims).
    if (choice.channel < 0 || choice.band.start < at
        || levels.on(choice.channel, [&](const auto &level) { return level(choice.band.peak) <= level(at); }))
        return {};
    // The band's edge facing the point, where it crosses half its height.
    const int edge = levels.on(choice.channel, [&](const auto &level) {
        const Extent &b = choice.band;
        int i = b.start;
        while (i < b.peak && 2 * (level(i) - level(b.start)) <= level(b.peak) - level(b.start))
            ++i;
        return i;
    });
    return edge - at > kBesideReach ? Choice{} : choice;
}

// Whether levels just left of the point at `at` rise above the peak of the
// band `choice` found from it: the point sits at the foot of a brighter band
// that it may lie beside.
template <class C>
bool brighterJustLeft(const C &levels, const Choice &choice, int at)
{
    return levels.on(choice.channel, [&](const auto &level) {
        const int peak = level(choice.band.peak);
        for (int i = std::max(0, at - kBesideReach); i < at; ++i)
            if (level(i) > peak)
                return true;
        return false;
    });
}

// The centre of the point at `at`, as a column of the levels (`back`: the
// same levels read from the right); `at` where it has no band.
template <class C, class Back>
double centreAt(const C &levels, const Back &back, Canal canal, int at, int rise)
{
    const Choice own = choose(levels, canal, {at, at, at, at}, rise, true);
    const int n = levels.on(0, [](const auto &level) { return level.size(); });
    const int atBack = n - 1 - at;
    if (own.channel >= 0 && levels.on(own.channel, [&](const auto &level) {
            return onWiderEdge(level, own.band, at,
                               own.channel == kChannels ? kChannels * kClipped : kClipped);
        })) {
        // The point is on the falling edge of a wider band: that band, read
        // from the right from beyond its edge.
        const int from = n - 1 - own.band.fall;
        const int least = own.channel == kChannels ? kChannels * rise : rise;
        const Choice wider{
            own.channel,
            back.on(own.channel, [&](const auto &level) { return findBand(level, from, least); }), rise};
        if (wider.band.fall > atBack)
            return n - 1 - centreOfChoice(back, wider, from);
    }
    if (own.channel >= 0 && !brighterJustLeft(levels, own, at))
        return centreOfChoice(levels, own, at);
    // A trace that runs along an outline just right of its line, on no band
    // of its own or at the foot of a brighter one: the band it lies beside,
    // read from the right.
    if (const Choice other = beside(back, canal, atBack, rise); other.channel >= 0)
        return n - 1 - centreOfChoice(back, other, atBack);
    return own.channel >= 0 ? centreOfChoice(levels, own, at) : at;
}

} // namespace

double centre_profil(std::span<const int> levels, int first, int column, int leastRise)
{
    const int at = column - first;
    if (at < 0 || at >= int(levels.size()))
        return column;
    const OneChannel<SpanLevels> one{{levels}};
    const OneChannel<Mirrored<SpanLevels>> back{{one.level}};
    return first + centreAt(one, back, CanalRouge, at, leastRise);
}

double centre_du_point(const QImage &reference, Canal canal, int x, int y)
{
    if (y < 0 || y >= reference.height())
        return x;
    return centre_sur_rangee(reinterpret_cast<const QRgb *>(reference.constScanLine(y)), reference.width(),
                             canal, x);
}

[[gnu::flatten]] double centre_sur_rangee(const QRgb *pixels, int width, Canal canal, int x)
{
    if (canal == CanalAucun || x < 0 || x >= width)
        return x;
    const int first = std::max(0, x - kBesideReach - kCentreReach - kSideSpan);
    const int last = std::min(width - 1, x + kCentreReach + kSideSpan);
    const QRgb *row = pixels + first;
    const int count = last - first + 1, at = x - first;
    const Channels<RowLevels<16>, RowLevels<8>, RowLevels<0>, RowLevels<kBrightness>> levels{
        {row, count}, {row, count}, {row, count}, {row, count}};
    const Channels<Mirrored<RowLevels<16>>, Mirrored<RowLevels<8>>, Mirrored<RowLevels<0>>,
                   Mirrored<RowLevels<kBrightness>>>
        back{{levels.red}, {levels.green}, {levels.blue}, {levels.brightness}};
    return first + centreAt(levels, back, canal, at, kLeastProfileRise);
}

} // namespace scan
