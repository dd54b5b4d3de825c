/*
 * Dirties a scan's picture with surface texture, ink strokes, a lamp's glow and small highlights,
 * then passes it through JPEG again. Texture and ink first build up one reflectance factor per
 * pixel, which scales the picture before the lamp's light is added; highlights go on top. One
 * seeded generator feeds the random steps in turn, so switching one on or reordering draws changes
 * those that follow. The scan's line truth and object are left as they were.
 */
#include "tools/scangen/clutter.h"

#include "tools/scangen/jpeg_io.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace scangen {

namespace {

// splitmix64, written out so that a seed gives the same clutter everywhere.
class Hasard {
public:
    explicit Hasard(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ULL + 0x1234567) { }
    double uniform(double lo = 0, double hi = 1)
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        // The top 53 bits fill a double's mantissa exactly, so the factor lies in [0, 1) and hi is
        // excluded, rounding aside.
        return lo + (hi - lo) * double((z ^ (z >> 31)) >> 11) * 0x1.0p-53;
    }

private:
    std::uint64_t state_;
};

constexpr int kMaille = 12;       // pixels between the texture's knots
constexpr double kTexture = 0.25; // how far the surface's colour strays from its mean
constexpr double kEncre = 0.3;    // what printed ink leaves of the light
constexpr int kLettresParMegapixel = 400;
constexpr int kRefletsParMegapixel = 40;
const double kTeinteLampe[3] = {1.0, 0.9, 0.7}; // a warm lamp

// A smooth random field in [-1, 1], from random values on a grid.
class Champ {
public:
    // Two knots beyond w / 12 leave a right-hand neighbour for the last pixel: with w = 481, x =
    // 480 falls on knot 40 and reads knot 41, the last of 42.
    Champ(int w, int h, Hasard &hasard) : nx_(w / kMaille + 2), valeurs_(std::size_t(nx_ * (h / kMaille + 2)))
    {
        for (double &v : valeurs_)
            v = hasard.uniform(-1, 1);
    }
    double at(int x, int y) const
    {
        const double fx = double(x) / kMaille, fy = double(y) / kMaille;
        const int ix = int(fx), iy = int(fy);
        const double tx = fx - ix, ty = fy - iy;
        auto v = [&](int i, int j) { return valeurs_[std::size_t(j * nx_ + i)]; };
        // Bilinear blend of the four surrounding knots: x = 15 gives fx = 1.25, so knot 1 weighs
        // 0.75 and knot 2 weighs 0.25.
        return (v(ix, iy) * (1 - tx) + v(ix + 1, iy) * tx) * (1 - ty)
            + (v(ix, iy + 1) * (1 - tx) + v(ix + 1, iy + 1) * tx) * ty;
    }

private:
    // Declared before valeurs_, whose initializer uses it.
    int nx_;
    std::vector<double> valeurs_;
};

} // namespace

void addClutter(Scan &scan, const Clutter &c, int jpegQuality, bool subsample420)
{
    QImage img = scan.image.convertToFormat(QImage::Format_RGB32);
    const int w = img.width(), h = img.height();
    if (w < 1 || h < 1)
        return;
    Hasard hasard(c.seed);
    // How much of the light each pixel's surface sends back.
    std::vector<double> albedo(std::size_t(w) * std::size_t(h), 1.0);
    // The weights 0.7 (smooth) and 0.3 (per-pixel grain) sum to 1, which keeps the factor within
    // 0.75 to 1.25.
    if (c.texture) {
        const Champ champ(w, h, hasard);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                albedo[std::size_t(y) * std::size_t(w) + std::size_t(x)] *=
                    1 + kTexture * (0.7 * champ.at(x, y) + 0.3 * hasard.uniform(-1, 1));
    }
    const double megapixels = double(w) * double(h) / 1e6;
    // The count follows the area: 480 x 360 is 0.1728 megapixels, hence 69 letters.
    if (c.print) {
        // Letters as a few strokes each, 2-4 pixels thick, 8-24 tall.
        for (int n = int(kLettresParMegapixel * megapixels); n > 0; --n) {
            const int x0 = int(hasard.uniform(0, w)), y0 = int(hasard.uniform(0, h));
            const int haut = int(hasard.uniform(8, 24)), epais = int(hasard.uniform(2, 5));
            const int traits = 1 + int(hasard.uniform(0, 3));
            for (int t = 0; t < traits; ++t) {
                const double pente = hasard.uniform(-0.6, 0.6), dx = hasard.uniform(0, haut * 0.6);
                for (int y = y0; y < std::min(h, y0 + haut); ++y)
                    for (int e = 0; e < epais; ++e) {
                        // Each row shifts the stroke by its slope. Where strokes overlap the ink
                        // multiplies, 0.3 then 0.09.
                        const int x = x0 + int(dx + pente * (y - y0)) + e;
                        if (x >= 0 && x < w)
                            albedo[std::size_t(y) * std::size_t(w) + std::size_t(x)] *= kEncre;
                    }
            }
        }
    }
    for (int y = 0; y < h; ++y) {
        auto *ligne = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const double a = albedo[std::size_t(y) * std::size_t(w) + std::size_t(x)];
            // Full strength at the top left corner, half at the centre, fading towards zero at the
            // bottom right.
            const double lampe = c.lamp * (1 - std::hypot(double(x) / w, double(y) / h) / std::sqrt(2.0));
            const QRgb p = ligne[x];
            const double rgb[3] = {double(qRed(p)), double(qGreen(p)), double(qBlue(p))};
            int out[3];
            // The lamp is added after the reflectance, so it also lifts the ink: red 100 under ink
            // with 40 of lamp gives 30 + 40 = 70.
            for (int k = 0; k < 3; ++k)
                out[k] = std::clamp(int(std::lround(rgb[k] * a + lampe * kTeinteLampe[k])), 0, 255);
            ligne[x] = qRgb(out[0], out[1], out[2]);
        }
    }
    if (c.glints) {
        // Round highlights of 2-6 pixels, white to the core.
        for (int n = int(kRefletsParMegapixel * megapixels); n > 0; --n) {
            const double cx = hasard.uniform(0, w), cy = hasard.uniform(0, h), r = hasard.uniform(1, 3);
            // The box stops at three radii, where the Gaussian is down to 255 * exp(-4.5), under 3
            // levels.
            for (int y = std::max(0, int(cy - 3 * r)); y < std::min(h, int(cy + 3 * r) + 1); ++y) {
                auto *ligne = reinterpret_cast<QRgb *>(img.scanLine(y));
                for (int x = std::max(0, int(cx - 3 * r)); x < std::min(w, int(cx + 3 * r) + 1); ++x) {
                    const double d2 = ((x - cx) * (x - cx) + (y - cy) * (y - cy)) / (r * r);
                    const double lumiere = 255 * std::exp(-0.5 * d2);
                    const QRgb p = ligne[x];
                    ligne[x] =
                        qRgb(std::min(255, int(qRed(p) + lumiere)), std::min(255, int(qGreen(p) + lumiere)),
                             std::min(255, int(qBlue(p) + lumiere)));
                }
            }
        }
    }
    scan.jpeg = encodeJpeg(img, jpegQuality, subsample420);
    // Decoded from the new bytes so that the image carries the same compression losses as the
    // JPEG.
    scan.image = decodeJpeg(scan.jpeg);
}

} // namespace scangen
