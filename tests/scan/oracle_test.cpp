// The tracer's zone search and trace against a plain probe-by-probe version
// of the same rules, on small random pictures with every kind of toolbar
// value: the tracer's searches skip what cannot hold a step and test pixels
// four at a time, and must give exactly the same buffer, fin, current point
// and marks.

#include "plain_scan.h"

#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

using scan_test::Plateau;

namespace {

// One probe at a time, every probe through detect_difference.
class Literal {
public:
    Literal(Plateau &p, QImage marques) : marques_(std::move(marques)), p_(p) { }

    QImage marques_;
    std::vector<std::int32_t> tampon = std::vector<std::int32_t>(scan::kBufferRows + 1);
    std::int32_t fin = 0;
    std::int64_t x = 0, y = 0;

    // Rows are scanned top down and columns left to right, and the first differing pixel fixes the
    // channel for the whole trace. A negative zone makes no probe and leaves the state as it was.
    void select_zone(std::int64_t cx, std::int64_t cy)
    {
        const std::int64_t r = p_.reglages.zone();
        for (std::int64_t v = cy - r; v <= cy + r; ++v)
            for (std::int64_t u = cx - r; u <= cx + r; ++u) {
                const scan::Canal c = probe(u, v);
                if (c != scan::CanalAucun) {
                    x = u;
                    // Starting one row above the hit makes its row the first that triangle probes:
                    // a hit at row 20 gives y = 19, and i = 1 looks at row 20 again.
                    y = v - 1;
                    bool continuer = true;
                    while (continuer)
                        triangle(c, continuer);
                    return;
                }
            }
    }

private:
    // Looks for the next point in a triangle widening downwards: columns -3 to 3 at i = 1, -4 to 4
    // at i = 2. The leftmost match on the nearest row wins; a pixel of another channel counts as a
    // miss.
    void triangle(scan::Canal canal, bool &continuer)
    {
        continuer = true;
        const std::int64_t x0 = x, y0 = y;
        scan::Canal trouve = scan::CanalAucun;
        std::int64_t i = 1;
        for (; trouve != canal && i <= p_.reglages.distance() && y0 + i <= scan::kBufferRows; ++i)
            for (std::int64_t j = -(i + 2); j <= i + 2 && trouve != canal; ++j) {
                trouve = probe(x0 + j, y0 + i);
                cree_pts(trouve, canal, i, j, x0, y0, continuer);
            }
        // A hit on the first row still runs ++i, so i == 1 means that no row was probed: either
        // the distance is below 1, and fin keeps its value, or the buffer has no row left below.
        if (i == 1) {
            continuer = false;
            if (p_.reglages.distance() >= 1)
                fin = scan::kBufferRows;
        }
    }

    // Runs after each probe, misses included, so the last one decides. From y0 = 100 with distance
    // 5 and no match, fin ends at 105; a hit after misses sets continuer back to true but leaves
    // fin as they set it.
    void cree_pts(scan::Canal trouve, scan::Canal canal, std::int64_t i, std::int64_t j, std::int64_t x0,
                  std::int64_t y0, bool &continuer)
    {
        if (trouve != canal) {
            continuer = false;
            fin = std::int32_t(y0 + i);
            return;
        }
        const platform::Colour marque = canal == scan::CanalRouge ? scan::kMarqueRouge
            : canal == scan::CanalVert                            ? scan::kMarqueVert
                                                                  : scan::kMarqueBleu;
        // Fills the rows skipped between the two points along a straight line. In the default
        // rounding mode halves go to the even column: for i = 2 and k = 1, j = 3 gives 1.5, so 2,
        // and j = 1 gives 0.5, so 0.
        for (std::int64_t k = 1; k < i; ++k)
            place(x0 + std::int64_t(std::nearbyint(static_cast<long double>(j) / i * k)), y0 + k, marque);
        place(x0 + j, y0 + i, marque);
        x = x0 + j;
        y = y0 + i;
        continuer = true;
    }

    void place(std::int64_t c, std::int64_t r, platform::Colour marque)
    {
        if (r < 0 || r > scan::kBufferRows)
            return;
        if (r > 0) {
            // The old mark goes before the new one is painted; in the other order a point placed
            // again on the same column would vanish. A stored 0 means an empty row.
            if (tampon[r] != 0)
                peint(tampon[r], r, 0);
            tampon[r] = std::int32_t(c);
        }
        peint(c, r, marque);
    }

    void peint(std::int64_t c, std::int64_t r, platform::Colour marque)
    {
        // Columns outside the picture are still kept in the buffer, just not painted.
        if (c >= 0 && r >= 0 && c < marques_.width() && r < marques_.height())
            marques_.setPixel(int(c), int(r), platform::rgb32FromColour(marque));
    }

    scan::Canal probe(std::int64_t u, std::int64_t v)
    {
        return p_.tracer().detect_difference(std::int32_t(u), std::int32_t(v));
    }

    Plateau &p_;
};

QImage image_au_hasard(std::mt19937 &alea, int w, int h)
{
    const QRgb palette[] = {qRgb(0, 0, 0),     qRgb(20, 20, 20),  qRgb(255, 30, 30), qRgb(30, 255, 30),
                            qRgb(30, 30, 255), qRgb(200, 200, 0), qRgb(25, 18, 22),  qRgb(255, 255, 255)};
    std::uniform_int_distribution<int> choix(0, 15);
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Draws 8 to 15 fall back on the first two entries, which so take 10 of the 16 values.
            const int c = choix(alea);
            img.setPixel(x, y, c < 8 ? palette[c] : palette[c % 2]); // mostly dark
        }
    return img;
}

TEST(Oracle, SameResultsAsProbingEveryPosition)
{
    std::mt19937 alea(20240611);
    const int limites[] = {-3, -1, 0, 1, 5, 10, 60, 130};
    const int zones[] = {-1, 0, 1, 3, 8, 45};
    const int distances[] = {-1, 0, 1, 2, 5, 9};
    int traces = 0, negatives = 0;
    for (int n = 0; n < 200; ++n) {
        const int largeur = 5 + int(alea() % 40), hauteur = 5 + int(alea() % 30);
        Plateau p(image_au_hasard(alea, largeur, hauteur));
        // Both sides start from the same pixels, and ref lives through the three clicks, so later
        // traces run over the buffer and marks of earlier ones.
        Literal ref(p, p.travail.image().copy());
        for (int clic = 0; clic < 3; ++clic) {
            p.reglages.SpinLimite = limites[alea() % std::size(limites)];
            p.reglages.Spinzone = zones[alea() % std::size(zones)];
            p.reglages.SpinDistance = distances[alea() % std::size(distances)];
            const int cx = int(alea() % (largeur + 10)) - 5, cy = int(alea() % (hauteur + 10)) - 5;
            SCOPED_TRACE(::testing::Message()
                         << "case " << n << " click " << clic << " at " << cx << "," << cy << " limite "
                         << p.reglages.SpinLimite << " zone " << p.reglages.Spinzone << " distance "
                         << p.reglages.SpinDistance << " picture " << largeur << "x" << hauteur);
            const auto avant = p.tampon.pts_ligne;
            p.tracer().select_zone(cx, cy);
            ref.select_zone(cx, cy);
            ASSERT_EQ(p.tampon.pts_ligne, ref.tampon);
            ASSERT_EQ(p.tampon.fin, ref.fin);
            ASSERT_EQ(p.x_courant, ref.x);
            ASSERT_EQ(p.y_courant, ref.y);
            ASSERT_EQ(p.travail.image(), ref.marques_);
            // Counts the clicks, out of 600, that changed the buffer, since two sides that trace
            // nothing would also agree.
            if (p.tampon.pts_ligne != avant) {
                ++traces;
                negatives += p.reglages.SpinLimite < 0;
            }
        }
    }
    // The draw must have given plenty of real traces, some with a negative threshold.
    EXPECT_GT(traces, 150);
    EXPECT_GT(negatives, 30);
}

} // namespace
