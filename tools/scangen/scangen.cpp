#include "tools/scangen/scangen.h"

#include "tools/scangen/jpeg_io.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace scangen {

namespace {

// splitmix64 and Box-Muller written out, so that a seed gives the same
// picture with every compiler and standard library.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) { }
    std::uint64_t next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    double uniform() { return double(next() >> 11) * 0x1.0p-53; }
    double uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    bool chance(double p) { return uniform() < p; }
    double gaussian()
    {
        if (hasSpare_) {
            hasSpare_ = false;
            return spare_;
        }
        const double u = 1.0 - uniform(); // in (0, 1]
        const double r = std::sqrt(-2.0 * std::log(u));
        const double t = 2.0 * std::numbers::pi * uniform();
        spare_ = r * std::sin(t);
        hasSpare_ = true;
        return r * std::cos(t);
    }

private:
    std::uint64_t state_;
    double spare_ = 0;
    bool hasSpare_ = false;
};

using Rgb = std::array<double, 3>;

// One piece of the object: an ellipse with a domed top or a box with a
// tilted flat top, both possibly turned. Heights are horizontal
// displacements of the projected lines, in pixels.
struct Shape {
    bool dome = true;
    double cx = 0, cy = 0, a = 1, b = 1, cosT = 1, sinT = 0;
    double h0 = 0, h1 = 0; // dome: h0 + h1 (1 - r^2)
    double tx = 0, ty = 0; // box: h0 + tx dx + ty dy
    double nx = 0, ny = 0; // box: the slant of its face for the shading
    Rgb albedo{};
};

// What the camera sees at a pixel: -1 for the background.
struct Surface {
    int id = -1;
    double h = 0;
    Rgb normal{0, 0, 1};
};

// A smooth piece's height above what it stands on: nothing at its outline.
double bump(const Shape &s, double u, double v)
{
    return s.dome ? s.h1 * (1 - (u * u + v * v)) : s.h1 * (1 - u * u) * (1 - v * v);
}

Surface surfaceAt(const std::vector<Shape> &shapes, bool stepped, double x, double y)
{
    Surface best;
    double sum = 0; // smooth pieces: the heights add up
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const Shape &s = shapes[i];
        const double dx = x - s.cx, dy = y - s.cy;
        const double u = (dx * s.cosT + dy * s.sinT) / s.a;
        const double v = (-dx * s.sinT + dy * s.cosT) / s.b;
        double h = 0;
        Rgb n{};
        if (s.dome) {
            const double r2 = u * u + v * v;
            if (r2 >= 1)
                continue;
            h = s.h0 + s.h1 * (1 - r2);
            n = {u * s.cosT - v * s.sinT, u * s.sinT + v * s.cosT, std::sqrt(1 - r2) + 0.3};
        } else {
            if (std::abs(u) >= 1 || std::abs(v) >= 1)
                continue;
            h = s.h0 + s.tx * dx + s.ty * dy;
            n = {s.nx, s.ny, 1};
        }
        if (!stepped) {
            // The last piece seen gives the colour and the outline.
            sum += bump(s, u, v);
            const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            best = {int(i), sum, {n[0] / len, n[1] / len, n[2] / len}};
            continue;
        }
        // Where pieces overlap the highest is seen: the height jumps at its outline.
        if (best.id < 0 || h > best.h) {
            const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            best = {int(i), h, {n[0] / len, n[1] / len, n[2] / len}};
        }
    }
    if (!stepped && best.id >= 0)
        best.h = sum;
    return best;
}

struct Line {
    double base = 0;  // its column on the background
    double width = 2; // band width
    double amplitude = 0;
    int top = 0, bottom = 0; // image rows it reaches
    double frequency = 0, phase = 0;
};

struct Background {
    Rgb base{};
    double slopeX = 0, slopeY = 0, scale = 1;
    std::array<double, 4> phases{};
};

Rgb backgroundAt(const Background &bg, double x, double y, double w, double h)
{
    const double fx = x / w - 0.5, fy = y / h - 0.5;
    const double t = 4.0 * std::sin(x * 0.013 * bg.scale + y * 0.004 * bg.scale + bg.phases[0])
        + 3.0 * std::sin(x * 0.003 * bg.scale - y * 0.011 * bg.scale + bg.phases[1])
        + 2.0 * std::sin(x * 0.041 * bg.scale + bg.phases[2]) * std::sin(y * 0.037 * bg.scale + bg.phases[3]);
    const double shade = bg.slopeX * fx + bg.slopeY * fy - 30.0 * (fx * fx + fy * fy) + t;
    return {bg.base[0] + shade, bg.base[1] + shade, bg.base[2] + shade * 1.1};
}

Rgb tintOf(Laser laser)
{
    switch (laser) {
    case Laser::Red:
        return {1.0, 0.12, 0.08};
    case Laser::Green:
        return {0.2, 1.0, 0.3};
    case Laser::Blue:
        return {0.1, 0.25, 1.0};
    case Laser::White:
        break;
    }
    return {1.0, 0.97, 0.94};
}

// The laser's profile across a line: flat on its core, falling to half at
// the band's edges and to nothing 1 pixel further.
double profile(double d, double width)
{
    const double core = std::max(0.0, width / 2 - 1);
    const double a = std::abs(d);
    if (a <= core)
        return 1;
    if (a >= core + 2)
        return 0;
    return 0.5 * (1 + std::cos(std::numbers::pi * (a - core) / 2));
}

constexpr double kGlow = 0.08; // scattered light around a line, relative to its peak
// An overexposed line: its light this many times what its channel holds,
// and a white core 0.6 of its width with this many times the light again.
constexpr double kOverexposure = 3.0;
constexpr double kWhiteCore = 4.0;
constexpr double kCoreShare = 0.6;
constexpr double kSpeckle = 0.08; // how much a line's brightness wanders along it

struct Scene {
    std::vector<Shape> shapes;
    std::vector<Line> lines; // left to right
    Background background;
    Rgb tint{};
};

Scene makeScene(const Options &o, Random &rnd)
{
    Scene scene;
    const double w = o.width, h = o.height;
    scene.tint = tintOf(o.laser);
    scene.background.base = {rnd.uniform(30, 46), rnd.uniform(30, 44), rnd.uniform(32, 50)};
    scene.background.slopeX = rnd.uniform(-18, 18);
    scene.background.slopeY = rnd.uniform(-14, 14);
    scene.background.scale = 1600.0 / std::max(w, 1.0);
    for (double &p : scene.background.phases)
        p = rnd.uniform(0, 2 * std::numbers::pi);

    // Lines evenly spread with a little jitter. Their spacing bounds how
    // steep the surface may be, so that neighbouring bands keep minGap apart:
    // a slope s brings bands closer by a factor 1 + s at most.
    const int count = std::max(0, o.lineCount);
    const double margin = std::max(8.0, 0.03 * w);
    const double spacing = count > 0 ? (w - 2 * margin) / count : w;
    const double leastSpacing = 0.9 * spacing;
    const double maxWidth =
        std::max(double(o.minWidth), std::min(double(o.maxWidth), leastSpacing - o.minGap));
    const double minWidth = std::min(double(o.minWidth), maxWidth);
    const double slope = std::clamp(leastSpacing / (o.minGap + maxWidth) - 1, 0.0, 0.45);

    double minTint = 1;
    for (double t : scene.tint)
        if (o.laser == Laser::White || t >= 1)
            minTint = std::min(minTint, t);
    // Brighter than minContrast in its channel(s) even where it is dimmest;
    // a 2-pixel line centred between two pixels shows 0.85 of its peak.
    const double leastAmplitude = 1.02 * o.minContrast / (minTint * (1 - kSpeckle) * 0.85);
    for (int i = 0; i < count; ++i) {
        Line line;
        line.base = margin + (i + 0.5 + rnd.uniform(-0.05, 0.05)) * spacing;
        line.width = rnd.uniform(minWidth, maxWidth);
        line.amplitude = rnd.uniform(leastAmplitude, leastAmplitude + 80);
        // Drawn in both modes, so that the rest of the scene does not depend on it.
        const int top = rnd.chance(0.3) ? int(rnd.uniform(0, 0.08 * h)) : 0;
        const int bottom = rnd.chance(0.3) ? int(rnd.uniform(0.92 * h, h)) : o.height - 1;
        line.top = o.shortLines ? top : 0;
        line.bottom = o.shortLines ? bottom : o.height - 1;
        line.frequency = rnd.uniform(0.005, 0.04);
        line.phase = rnd.uniform(0, 2 * std::numbers::pi);
        scene.lines.push_back(line);
    }

    // The object: a large piece and a few smaller ones standing on it.
    // Dark enough that a line still rises minContrast above the brightest part.
    const Rgb albedo{rnd.uniform(105, 150), rnd.uniform(95, 140), rnd.uniform(80, 125)};
    const int pieces = 3 + int(rnd.uniform(0, 3));
    double base = 0;
    Shape first;
    for (int i = 0; i < pieces; ++i) {
        Shape s;
        s.dome = rnd.chance(0.5);
        if (i == 0) {
            s.cx = w * rnd.uniform(0.42, 0.58);
            s.cy = h * rnd.uniform(0.45, 0.55);
            s.a = w * rnd.uniform(0.16, 0.24);
            s.b = h * rnd.uniform(0.24, 0.32);
        } else {
            s.cx = first.cx + first.a * rnd.uniform(-0.8, 0.8);
            s.cy = first.cy + first.b * rnd.uniform(-0.8, 0.8);
            s.a = first.a * rnd.uniform(0.25, 0.55);
            s.b = first.b * rnd.uniform(0.25, 0.55);
        }
        const double turn = rnd.uniform(-0.35, 0.35);
        s.cosT = std::cos(turn);
        s.sinT = std::sin(turn);
        const double reach = std::hypot(s.a, s.b);
        // The smaller pieces stand a little above the middle of the large one,
        // so that they hide only a few lines beside them.
        s.h0 = i == 0 ? spacing * rnd.uniform(0.35, 1.0) : base + spacing * rnd.uniform(0.3, 0.8);
        if (s.dome) {
            // The steepest slope of h1 (1 - r^2) is 2 h1 / min(a, b).
            s.h1 = std::min(slope * std::min(s.a, s.b) / 2, spacing) * rnd.uniform(0.6, 1.0);
        } else {
            const double tilt = std::min(slope, 0.5 * spacing / reach);
            s.tx = tilt * rnd.uniform(-0.8, 0.8);
            s.ty = tilt * rnd.uniform(-0.8, 0.8);
            s.h0 += (std::abs(s.tx) + std::abs(s.ty)) * reach;
            s.nx = rnd.uniform(-0.35, 0.35);
            s.ny = rnd.uniform(-0.35, 0.35);
        }
        if (i == 0)
            base = s.h0 + 0.5 * s.h1;
        const double shade = rnd.uniform(0.85, 1.05);
        s.albedo = {albedo[0] * shade, albedo[1] * shade, albedo[2] * shade};
        if (i == 0)
            first = s;
        scene.shapes.push_back(s);
    }
    if (!o.steppedObject) {
        // Smooth pieces add their slopes where they overlap: the large one
        // takes half of what the spacing allows, each smaller one a quarter,
        // since rarely more than two of them overlap. The steepest slope of
        // a dome or a cushion of height h1 is 2 h1 / min(a, b).
        for (std::size_t i = 0; i < scene.shapes.size(); ++i) {
            Shape &s = scene.shapes[i];
            const double share = i == 0 ? 0.5 : 0.25;
            s.h0 = 0;
            s.h1 = 0.9 * share * slope * std::min(s.a, s.b) / 2;
        }
    }
    return scene;
}

// A line is seen at x where x - h(x) equals its base column; within one
// piece x - h(x) increases (slopes stay below 1), so each piece holds at
// most one such x. Where several pieces hold one the highest is seen; where
// none does (beyond a downward step) the line is in the object's shadow.
void findLines(const Scene &scene, bool stepped, const std::vector<Surface> &row, std::vector<double> &column,
               std::vector<double> &height)
{
    const std::size_t n = scene.lines.size();
    column.assign(n, -1);
    height.assign(n, 0);
    for (std::size_t x = 0; x + 1 < row.size(); ++x) {
        // Smooth heights are continuous across outlines too.
        if (stepped && row[x].id != row[x + 1].id)
            continue;
        const double lo = double(x) - row[x].h, hi = double(x + 1) - row[x + 1].h;
        auto it = std::lower_bound(scene.lines.begin(), scene.lines.end(), lo,
                                   [](const Line &l, double value) { return l.base < value; });
        for (; it != scene.lines.end() && it->base < hi; ++it) {
            const std::size_t i = std::size_t(it - scene.lines.begin());
            const double t = (it->base - lo) / (hi - lo);
            const double hx = row[x].h + t * (row[x + 1].h - row[x].h);
            if (column[i] < 0 || hx > height[i]) {
                column[i] = double(x) + t;
                height[i] = hx;
            }
        }
    }
}

// Beyond a downward step the lines come closer (the camera sees the step's
// face edge on). Of two bands nearer than minGap the lower one is taken as
// hidden in the step's shadow, so that bands never touch.
void keepApart(const Scene &scene, double minGap, std::vector<double> &column,
               const std::vector<double> &height)
{
    std::vector<std::size_t> kept;
    auto edge = [&](std::size_t i, double side) { return column[i] + side * scene.lines[i].width / 2; };
    for (std::size_t i = 0; i < column.size(); ++i) {
        if (column[i] < 0)
            continue;
        while (!kept.empty() && edge(i, -1) - edge(kept.back(), 1) < minGap) {
            if (height[i] <= height[kept.back()]) {
                column[i] = -1;
                break;
            }
            column[kept.back()] = -1;
            kept.pop_back();
        }
        if (column[i] >= 0)
            kept.push_back(i);
    }
}

std::uint8_t toLevel(double v)
{
    return std::uint8_t(std::lround(std::clamp(v, 0.0, 255.0)));
}

} // namespace

Scan generate(const Options &o)
{
    Scan scan;
    const int w = std::max(1, o.width), h = std::max(1, o.height);
    Random rnd(0x5CA9u ^ (std::uint64_t(o.seed) << 20));
    Random noise(std::uint64_t(o.seed) * 0x2545F4914F6CDD1DULL + 7);
    const Scene scene = makeScene(o, rnd);
    const Rgb lightDir{-0.45 / 0.9975, -0.55 / 0.9975, 0.70 / 0.9975};

    scan.lines.assign(scene.lines.size(), LineTruth{std::vector<Band>(static_cast<std::size_t>(h))});
    QImage picture(w, h, QImage::Format_RGB888);
    const auto width = static_cast<std::size_t>(w);
    std::vector<Surface> row(width), above(width);
    std::vector<double> column, height;
    std::vector<Rgb> colour(width);
    int objLeft = w, objRight = -1, objTop = h, objBottom = -1;

    for (int y = 0; y < h; ++y) {
        std::swap(row, above);
        for (int x = 0; x < w; ++x) {
            row[std::size_t(x)] = surfaceAt(scene.shapes, o.steppedObject, x, y);
            if (row[std::size_t(x)].id >= 0) {
                objLeft = std::min(objLeft, x);
                objRight = std::max(objRight, x);
                objTop = std::min(objTop, y);
                objBottom = std::max(objBottom, y);
            }
        }
        for (int x = 0; x < w; ++x) {
            const Surface &s = row[std::size_t(x)];
            Rgb &c = colour[std::size_t(x)];
            if (s.id < 0) {
                c = backgroundAt(scene.background, x, y, w, h);
                continue;
            }
            const double lambert = std::max(
                0.0, s.normal[0] * lightDir[0] + s.normal[1] * lightDir[1] + s.normal[2] * lightDir[2]);
            double shade = 0.25 + 0.85 * lambert;
            // A dark rim where the surface changes: the outlines a camera sees.
            const bool rim =
                (x > 0 && row[std::size_t(x - 1)].id != s.id) || (y > 0 && above[std::size_t(x)].id != s.id);
            if (rim)
                shade *= 0.55;
            for (std::size_t k = 0; k < 3; ++k)
                c[k] = scene.shapes[std::size_t(s.id)].albedo[k] * shade;
        }

        findLines(scene, o.steppedObject, row, column, height);
        for (std::size_t i = 0; i < scene.lines.size(); ++i)
            if (y < scene.lines[i].top || y > scene.lines[i].bottom)
                column[i] = -1;
        keepApart(scene, o.minGap, column, height);
        for (std::size_t i = 0; i < scene.lines.size(); ++i) {
            const Line &line = scene.lines[i];
            const double centre = column[i];
            if (centre < 0)
                continue;
            scan.lines[i].rows[std::size_t(y)] = {centre - line.width / 2, centre + line.width / 2, true};
            const double peak =
                line.amplitude * (1 - kSpeckle * 0.5 * (1 + std::sin(y * line.frequency + line.phase)));
            const double glowSigma = 0.6 * line.width + 1;
            const double reach = line.width / 2 + 3 * glowSigma;
            const int from = std::max(0, int(std::floor(centre - reach)));
            const int to = std::min(w - 1, int(std::ceil(centre + reach)));
            for (int x = from; x <= to; ++x) {
                const double d = x - centre;
                const double e = std::max(0.0, std::abs(d) - line.width / 2) / glowSigma;
                const double light = peak * (profile(d, line.width) + kGlow * std::exp(-0.5 * e * e));
                const double gain = o.saturated ? kOverexposure : 1.0;
                const double core =
                    o.saturated ? kWhiteCore * peak * profile(d, kCoreShare * line.width) : 0.0;
                for (std::size_t k = 0; k < 3; ++k)
                    colour[std::size_t(x)][k] += gain * light * scene.tint[k] + core;
            }
        }

        std::uint8_t *out = picture.scanLine(y);
        for (int x = 0; x < w; ++x)
            for (std::size_t k = 0; k < 3; ++k)
                *out++ = toLevel(colour[std::size_t(x)][k] + o.noiseSigma * noise.gaussian());
    }

    if (objRight >= 0)
        scan.object = QRect(QPoint(objLeft, objTop), QPoint(objRight, objBottom));
    scan.jpeg = encodeJpeg(picture, o.jpegQuality, o.subsample420);
    scan.image = decodeJpeg(scan.jpeg);
    return scan;
}

} // namespace scangen
