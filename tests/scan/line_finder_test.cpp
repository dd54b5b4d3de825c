// The line finder on small pictures that each show one thing a photograph
// can hold: a wide soft line, a clipped line, an outline, a letter, two
// lines that touch, a break at a wall, and noise alone.

#include "scan/line_finder.h"
#include "scan/line_following.h"
#include "tools/scangen/scangen.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#ifdef __linux__
#include <sched.h>
#endif

namespace {

constexpr int kLargeur = 320, kHauteur = 240;

// A picture whose every pixel is given by `couleur(x, y)` as (r, g, b) levels.
QImage dessine(const std::function<std::array<double, 3>(int, int)> &couleur, int w = kLargeur,
               int h = kHauteur)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto c = couleur(x, y);
            auto niveau = [](double v) { return std::clamp(int(std::lround(v)), 0, 255); };
            img.setPixel(x, y, qRgb(niveau(c[0]), niveau(c[1]), niveau(c[2])));
        }
    return img;
}

// The light of a line centred on `centre` across a row: a raised cosine
// over `largeur` pixels, so that its steepest rise is gentle for wide lines.
double doux(double x, double centre, double largeur)
{
    const double d = std::abs(x - centre) / (largeur / 2);
    return d >= 1 ? 0 : 0.5 * (1 + std::cos(3.14159265358979 * d));
}

// Noise with a fixed seed, near Gaussian, of spread 1.
class Bruit {
public:
    double operator()()
    {
        double t = 0;
        for (int k = 0; k < 12; ++k) {
            etat_ = etat_ * 6364136223846793005ULL + 1442695040888963407ULL;
            t += double(etat_ >> 11) * 0x1.0p-53;
        }
        return t - 6;
    }

private:
    std::uint64_t etat_ = 12345;
};

std::vector<scan::LigneTrouvee> trouve(const QImage &image, int rangee = kHauteur / 2)
{
    return scan::trouve_lignes(platform::Bitmap::fromImage(image), rangee);
}

// Rows of `l` whose centre lies within `tolerance` of `attendu(y)`.
int rangees_justes(const scan::LigneTrouvee &l, const std::function<double(int)> &attendu, double tolerance)
{
    int n = 0;
    for (int y = l.haut; y <= l.bas(); ++y)
        n += l.at(y) >= 0 && std::abs(l.at(y) - attendu(y)) <= tolerance;
    return n;
}

// A wide soft line (22 pixels, rising at most 16 levels from one pixel to the
// next, in noise) is found on every row, within half a pixel of its centre.
TEST(LineFinder, WideSoftLineIsFoundAtItsCentre)
{
    Bruit bruit;
    const auto centre = [](int y) { return 150.3 + 0.05 * y; };
    const QImage img = dessine([&](int x, int y) {
        const double v = 30 + 2 * bruit() + 110 * doux(x, centre(y), 22);
        return std::array<double, 3>{v, 30 + 2 * bruit(), 30 + 2 * bruit()};
    });
    const auto lignes = trouve(img);
    ASSERT_EQ(lignes.size(), 1u);
    EXPECT_EQ(rangees_justes(lignes[0], centre, 0.5), kHauteur);
}

// A line clipped by the camera (a white core between red edges) is one line,
// centred on its core; also where the camera's compression leaves the red of
// the edges' inner pixels a little below the top.
TEST(LineFinder, ClippedCoreWithColouredEdgesIsOneLine)
{
    struct Cas {
        const char *nom;
        std::array<double, 3> bord_interieur; // the edges' pixels next to the core
    };
    const Cas cas[] = {{"clipped edges", {255, 60, 50}}, {"edges under the top", {226, 120, 110}}};
    const double centre = 100.5;
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        const QImage img = dessine([&](int x, int) {
            const double d = std::abs(x - centre);
            if (d <= 4)
                return std::array<double, 3>{255, 255, 255};
            if (d <= 5)
                return c.bord_interieur;
            if (d <= 7)
                return std::array<double, 3>{255, 60, 50};
            return std::array<double, 3>{35, 30, 30};
        });
        const auto lignes = trouve(img);
        ASSERT_EQ(lignes.size(), 1u);
        EXPECT_EQ(rangees_justes(
                      lignes[0], [&](int) { return centre; }, 0.1),
                  kHauteur);
    }
}

// On lit paper in white light, the gaps between the dark strokes of a
// printed letter (three strokes, like an "m") are bright ridges as tall as
// the letter: not lines. The projected line beside it is.
TEST(LineFinder, GapsBetweenPrintedStrokesAreNotLines)
{
    Bruit bruit;
    const double centre = 240;
    const QImage img = dessine([&](int x, int y) {
        double v = 150 + 2 * bruit();
        const bool lettre = x >= 60 && x < 60 + 3 * 6 && y >= 60 && y < 180;
        if (lettre && (x - 60) % 6 < 3)
            v *= 0.3; // a stroke of ink three pixels wide, every six
        v += 90 * doux(x, centre, 6);
        return std::array<double, 3>{v, v, v};
    });
    const auto lignes = trouve(img);
    ASSERT_EQ(lignes.size(), 1u);
    EXPECT_EQ(rangees_justes(
                  lignes[0], [&](int) { return centre; }, 0.2),
              kHauteur);
}

// A printed word on lit paper between lines of a white pattern: wider than
// the ground a ridge is read against, so the gaps between its strokes rise
// as high as a line for the word's rows. Ragged strokes shake their gaps'
// centres, straight ones leave them where no line of the pattern can lie:
// either way only the projected lines are found.
TEST(LineFinder, WordPrintedBetweenWhiteLinesAddsNoLine)
{
    struct Cas {
        const char *nom;
        int frange; // how far a stroke's edge strays from row to row, in pixels
    };
    const Cas cas[] = {{"ragged strokes", 1}, {"straight strokes", 0}};
    constexpr double kPremiere = 40, kEspacement = 70;
    constexpr int kLignes = 4;
    constexpr int kMot = 124, kTraits = 6, kPasTrait = 7, kHautMot = 100, kRangeesMot = 24;
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        Bruit bruit;
        const QImage img = dessine([&](int x, int y) {
            double v = 150 + 2 * bruit();
            if (y >= kHautMot && y < kHautMot + kRangeesMot && x >= kMot && x < kMot + kTraits * kPasTrait) {
                // Each stroke's left edge strays by -frange..frange, row by row.
                const int trait = (x - kMot) / kPasTrait;
                const int ecart = c.frange * (((y * 7 + trait * 3) % 3) - 1);
                if ((x - kMot) % kPasTrait - ecart < 3)
                    v *= 0.3;
            }
            for (int l = 0; l < kLignes; ++l)
                v += 90 * doux(x, kPremiere + kEspacement * l, 6);
            return std::array<double, 3>{v, v, v};
        });
        const auto lignes = trouve(img);
        ASSERT_EQ(lignes.size(), std::size_t(kLignes));
        for (int l = 0; l < kLignes; ++l)
            EXPECT_EQ(rangees_justes(
                          lignes[std::size_t(l)], [&](int) { return kPremiere + kEspacement * l; }, 0.5),
                      kHauteur)
                << "line " << l + 1;
    }
}

// A printed stroke crossing half of a white line splits its ridge in two
// for the stroke's rows: still one line, at its centre away from the stroke.
TEST(LineFinder, LineCrossedByAStrokeIsOneLine)
{
    Bruit bruit;
    const double centre = 160;
    constexpr int kHaut = 100, kRangees = 24; // the stroke's rows
    const QImage img = dessine([&](int x, int y) {
        double v = 150 + 2 * bruit() + 90 * doux(x, centre, 10);
        if (y >= kHaut && y < kHaut + kRangees && x >= 158 + (y - kHaut) / 12 && x < 161 + (y - kHaut) / 12)
            v *= 0.3;
        return std::array<double, 3>{v, v, v};
    });
    const auto lignes = trouve(img);
    ASSERT_EQ(lignes.size(), 1u);
    EXPECT_GE(rangees_justes(
                  lignes[0], [&](int) { return centre; }, 1.0),
              kHauteur - kRangees - 6);
}

// Beside an object's outline (dark on the left, lit on the right) and a
// printed letter (a small red mark), only the projected line is found.
TEST(LineFinder, OutlineAndLetterAreNotLines)
{
    const QImage img = dessine([&](int x, int y) {
        std::array<double, 3> c =
            x < 200 ? std::array<double, 3>{40, 40, 40} : std::array<double, 3>{190, 180, 170};
        if (std::abs(x - 120) <= 2)
            c = {230, 60, 50}; // the line
        if (x >= 60 && x <= 67 && y >= 100 && y <= 110)
            c = {200, 50, 50}; // a red letter
        if (x >= 250 && x <= 252 && y >= 30 && y <= 38)
            c = {250, 250, 250}; // a glint
        return c;
    });
    const auto lignes = trouve(img);
    ASSERT_EQ(lignes.size(), 1u);
    EXPECT_EQ(rangees_justes(
                  lignes[0], [](int) { return 120.0; }, 0.2),
              kHauteur);
}

// Two lines from two projectors come together until they touch, then part:
// where they cannot be told apart both end, so that no line holds points of
// the other.
TEST(LineFinder, LinesThatTouchAreNeverSwapped)
{
    // Line a goes right then left again, line b the other way: they touch
    // around the middle row.
    const auto a = [](int y) { return 100 + 48 * std::sin(3.14159265358979 * y / kHauteur); };
    const auto b = [](int y) { return 200 - 48 * std::sin(3.14159265358979 * y / kHauteur); };
    const QImage img = dessine([&](int x, int y) {
        const double v = 30 + 160 * std::max(doux(x, a(y), 5), doux(x, b(y), 5));
        return std::array<double, 3>{v, 30, 30};
    });
    const auto lignes = trouve(img, 10);
    ASSERT_GE(lignes.size(), 2u);
    for (const scan::LigneTrouvee &l : lignes) {
        int sur_a = 0, sur_b = 0;
        for (int y = l.haut; y <= l.bas(); ++y) {
            const float c = l.at(y);
            if (c < 0 || std::abs(a(y) - b(y)) < 8)
                continue; // where they touch, either may hold the band
            sur_a += std::abs(c - a(y)) < 2;
            sur_b += std::abs(c - b(y)) < 2;
        }
        EXPECT_TRUE(sur_a == 0 || sur_b == 0)
            << "a line holds " << sur_a << " points of one and " << sur_b << " of the other";
    }
    // Above the meeting, left to right.
    EXPECT_NEAR(lignes[0].at(10), a(10), 1);
    EXPECT_NEAR(lignes[1].at(10), b(10), 1);
}

// At a wall every line jumps sideways and hides for a few rows; below it,
// each piece goes on with the number of the line it continues.
TEST(LineFinder, BreakAtAWallKeepsEachLineItsNumber)
{
    const double colonnes[] = {60, 110, 160, 210, 260};
    const QImage img = dessine([&](int x, int y) {
        if (y >= 118 && y < 124)
            return std::array<double, 3>{20, 20, 20}; // the wall's shadow
        const double decalage = y >= 124 ? 14 : 0;
        double v = 30;
        for (double c : colonnes)
            v = std::max(v, 30 + 170 * doux(x, c + decalage, 6));
        return std::array<double, 3>{v, 30, 30};
    });
    const auto lignes = trouve(img, 20);
    ASSERT_EQ(lignes.size(), 5u);
    for (std::size_t l = 0; l < 5; ++l) {
        EXPECT_NEAR(lignes[l].at(60), colonnes[l], 0.5) << "line " << l + 1;
        EXPECT_NEAR(lignes[l].at(200), colonnes[l] + 14, 0.5) << "line " << l + 1;
    }
}

// On an object the lines shift sideways together by more than half their
// spacing, so each lands nearer its right neighbour's place than its own;
// the line in the wall's shadow changes with the rows along the rounded rim.
// Each piece on the object still carries its own line's number (the lines
// keep their widths), and no line is made of a piece that belongs to one.
TEST(LineFinder, LinesShiftedAtAWallByMoreThanHalfTheirSpacingKeepTheirNumbers)
{
    constexpr int kCote = 360;
    constexpr double kDecalage = 28; // of a spacing of 40
    const double bases[] = {40, 80, 120, 160, 200, 240, 280, 320};
    const double largeurs[] = {5, 11, 4, 9, 3, 10, 6, 8};
    // Where line l is on row y: shifted on the object (a disc), hidden
    // where the object covers the place it would have off it.
    auto colonne = [&](std::size_t l, int y) {
        const double centre = 180, rayon = 110, t = (y - centre) / rayon;
        const double demi = std::abs(t) < 1 ? rayon * std::sqrt(1 - t * t) : -1;
        auto sur_objet = [&](double x) { return std::abs(x - centre) <= demi; };
        if (sur_objet(bases[l] + kDecalage))
            return bases[l] + kDecalage;
        return sur_objet(bases[l]) ? -1.0 : bases[l];
    };
    const QImage img = dessine(
        [&](int x, int y) {
            double v = 30;
            for (std::size_t l = 0; l < 8; ++l)
                if (const double c = colonne(l, y); c >= 0)
                    v = std::max(v, 30 + 170 * doux(x, c, largeurs[l]));
            return std::array<double, 3>{v, 30, 30};
        },
        kCote, kCote);
    const auto lignes = trouve(img, 10);
    ASSERT_EQ(lignes.size(), 8u);
    for (const int y : {10, 100, 180, 260, 350})
        for (std::size_t l = 0; l < 8; ++l) {
            if (colonne(l, y) < 0) {
                EXPECT_LT(lignes[l].at(y), 0) << "line " << l + 1 << ", row " << y;
                continue;
            }
            EXPECT_NEAR(lignes[l].at(y), colonne(l, y), 0.5) << "line " << l + 1 << ", row " << y;
        }
}

// Below a wall's rim a line fades out and, two rows lower, another line's
// ridge begins within a column of it: the piece goes on across the gap
// only with a ridge like it in width or in brightness.
TEST(LineFinder, AcrossAGapAPieceGoesOnOnlyWithARidgeLikeIt)
{
    struct Cas {
        const char *nom;
        std::int16_t demi_largeur; // of the ridge below the gap
        float contraste;           // of the ridge below the gap
        std::size_t morceaux;      // pieces found
    };
    // Above the gap: 11 columns wide, 150 levels high.
    const Cas cas[] = {
        {"the same line again", 5, 150, 1},
        {"as bright, narrower (a ridge split by a mark)", 2, 140, 1},
        {"as wide, fainter (a shadow)", 5, 60, 1},
        {"narrower and fainter: another line", 2, 60, 2},
        {"wider and brighter: another line", 10, 250, 2},
    };
    constexpr int kAvant = 50, kTrou = 2, kApres = 50;
    for (const Cas &c : cas) {
        std::vector<std::vector<scan::Crete>> cretes(kAvant + kTrou + kApres);
        for (int y = 0; y < kAvant; ++y)
            cretes[std::size_t(y)] = {{100.0f, 150.0f, 95, 105}};
        for (int y = kAvant + kTrou; y < int(cretes.size()); ++y)
            cretes[std::size_t(y)] = {{101.0f, c.contraste, std::int16_t(101 - c.demi_largeur),
                                       std::int16_t(101 + c.demi_largeur)}};
        EXPECT_EQ(scan::suit_cretes(cretes, 8).size(), c.morceaux) << c.nom;
    }
}

// An object standing in front of the lines for most of a tall picture:
// on it they all shift sideways together, and the middle two fall in its
// shadow from its top rim to its bottom rim, which runs aslant. Below the
// object each line is back at its column, with the number it had above;
// the lines hidden all along are no new lines.
TEST(LineFinder, LinesHiddenBehindAnObjectKeepTheirNumbersBelowIt)
{
    constexpr int kHaut = 240, kPicture = 1200;
    constexpr double kDecalage = 14; // the shift on the object
    const double colonnes[] = {60, 110, 160, 210, 260};
    auto sur_objet = [](std::size_t l, int y) { return y >= kHaut && y < 1040 + 20 * int(l); };
    auto cachee = [](std::size_t l) { return l == 2 || l == 3; };
    const QImage img = dessine(
        [&](int x, int y) {
            double v = 30;
            for (std::size_t l = 0; l < 5; ++l)
                if (!sur_objet(l, y))
                    v = std::max(v, 30 + 170 * doux(x, colonnes[l], 6));
                else if (!cachee(l))
                    v = std::max(v, 30 + 170 * doux(x, colonnes[l] + kDecalage, 6));
            return std::array<double, 3>{v, 30, 30};
        },
        kLargeur, kPicture);
    const auto lignes = trouve(img, 20);
    ASSERT_EQ(lignes.size(), 5u);
    for (const int y : {100, 600, 1160})
        for (std::size_t l = 0; l < 5; ++l) {
            if (sur_objet(l, y) && cachee(l)) {
                EXPECT_LT(lignes[l].at(y), 0) << "line " << l + 1 << ", row " << y;
                continue;
            }
            EXPECT_NEAR(lignes[l].at(y), colonnes[l] + (sur_objet(l, y) ? kDecalage : 0), 0.5)
                << "line " << l + 1 << ", row " << y;
        }
}

// Noise alone, at several strengths, on a dark and on a mid-grey ground:
// no line.
TEST(LineFinder, NoiseAloneHoldsNoLine)
{
    for (const double fond : {20.0, 128.0})
        for (const double sigma : {10.0, 30.0, 60.0}) {
            Bruit bruit;
            const QImage img = dessine(
                [&](int, int) {
                    return std::array<double, 3>{fond + sigma * bruit(), fond + sigma * bruit(),
                                                 fond + sigma * bruit()};
                },
                1600, 1200);
            EXPECT_TRUE(trouve(img, 600).empty()) << "ground " << fond << ", noise " << sigma;
        }
}

// Pictures too small to hold a line, or empty, give none and do not fail.
TEST(LineFinder, TinyPictures)
{
    for (const QSize s : {QSize(1, 1), QSize(2, 40), QSize(40, 1), QSize(3, 3)})
        EXPECT_TRUE(trouve(dessine(
                               [](int, int) {
                                   return std::array<double, 3>{200, 30, 30};
                               },
                               s.width(), s.height()),
                           0)
                        .empty());
    EXPECT_TRUE(scan::trouve_lignes(platform::Bitmap(), 0).empty());
}

// Rows are read on every core and followed while the rows below are still
// read: the lines are those found on one core, however the threads run.
TEST(LineFinder, LinesDoNotDependOnTheThreads)
{
#ifdef __linux__
    cpu_set_t tous;
    ASSERT_EQ(sched_getaffinity(0, sizeof tous, &tous), 0);
    if (CPU_COUNT(&tous) < 2)
        GTEST_SKIP() << "one processor";
    scangen::Options o;
    o.steppedObject = true; // pieces that end, break and start again
    o.shortLines = true;
    const platform::Bitmap image = platform::Bitmap::fromImage(scangen::generate(o).image);
    cpu_set_t un;
    CPU_ZERO(&un);
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &tous)) {
            CPU_SET(c, &un);
            break;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof un, &un), 0);
    const auto seul = scan::trouve_lignes(image, 3);
    ASSERT_EQ(sched_setaffinity(0, sizeof tous, &tous), 0);
    ASSERT_GT(seul.size(), 20u);
    for (int essai = 0; essai < 4; ++essai) {
        const auto lignes = scan::trouve_lignes(image, 3);
        ASSERT_EQ(lignes.size(), seul.size());
        for (std::size_t i = 0; i < lignes.size(); ++i) {
            EXPECT_EQ(lignes[i].haut, seul[i].haut) << "line " << i;
            EXPECT_EQ(lignes[i].centres, seul[i].centres) << "line " << i;
        }
    }
#else
    GTEST_SKIP() << "threads pinned only on Linux";
#endif
}

} // namespace
