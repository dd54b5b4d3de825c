// The line tracer, its interpolation, and the commit into the line table.

#include "plain_scan.h"
#include "scan_pictures.h"

#include <gtest/gtest.h>
#include <limits>
#include <vector>

using namespace scan_test;

namespace {

constexpr QRgb kRouge = 0xFFFF2020; // a red rise of 223 over the background
constexpr QRgb kVert = 0xFF20FF20;

// A 200 x 200 picture with step pixels at the given points.
QImage points(std::initializer_list<QPoint> pts, QRgb couleur = kRouge)
{
    QImage img = fond(200, 200);
    for (const QPoint &pt : pts)
        img.setPixel(pt, couleur);
    return img;
}

// Starts a trace on the step at (x, y) exactly.
void trace_depuis(Plateau &p, int x, int y)
{
    p.reglages.Spinzone = 0;
    p.tracer().select_zone(x, y);
}

// "Ligne suivante".
void ligne_suivante(Plateau &p)
{
    p.reglages.setLigne(std::int64_t(p.reglages.ligne()) + 1);
}

std::vector<int> colonnes(const Plateau &p, int r1, int r2)
{
    std::vector<int> v;
    for (int r = r1; r <= r2; ++r)
        v.push_back(p.tampon.pts_ligne[r]);
    return v;
}

TEST(Tracer, VerticalLineIsMarkedOnEveryRow)
{
    QImage img = fond(200, 200);
    ligne_verticale(img, 100, 50, 150, kRouge);
    Plateau p(img);
    p.tracer().select_zone(101, 52); // zone of 3: the top-most step is (100, 50)
    for (int r = 50; r <= 150; ++r) {
        ASSERT_EQ(p.tampon.pts_ligne[r], 100) << "row " << r;
        ASSERT_EQ(p.travail.pixel(100, r), scan::kMarqueRouge) << "row " << r;
    }
    EXPECT_EQ(p.tampon.pts_ligne[49], 0);
    EXPECT_EQ(p.tampon.pts_ligne[151], 0);
    EXPECT_EQ(p.travail.pixel(100, 151), platform::colourFromRgb32(kFond));
    EXPECT_EQ(p.tampon.fin, 155); // last point + distance
    EXPECT_EQ(p.x_courant, 100);
    EXPECT_EQ(p.y_courant, 150);
    // Marks reach the working bitmap only.
    EXPECT_EQ(p.reference.pixel(100, 60), platform::colourFromRgb32(kRouge));
}

TEST(Tracer, MarkColourFollowsTheChannel)
{
    QImage img = fond(200, 200);
    ligne_verticale(img, 40, 10, 20, kRouge);
    ligne_verticale(img, 80, 10, 20, kVert);
    ligne_verticale(img, 120, 10, 20, qRgb(32, 32, 255));
    Plateau p(img);
    trace_depuis(p, 40, 10);
    EXPECT_EQ(p.travail.pixel(40, 15), valeur(0, 128, 0));
    trace_depuis(p, 80, 10);
    EXPECT_EQ(p.travail.pixel(80, 15), valeur(0, 0, 255));
    trace_depuis(p, 120, 10);
    EXPECT_EQ(p.travail.pixel(120, 15), valeur(255, 0, 0));
}

TEST(Tracer, StepOfAnotherChannelCountsAsNone)
{
    QImage img = fond(200, 200);
    ligne_verticale(img, 100, 50, 60, kRouge);
    ligne_verticale(img, 100, 61, 70, kVert); // the line turns green
    Plateau p(img);
    trace_depuis(p, 100, 50);
    EXPECT_EQ(p.tampon.pts_ligne[60], 100);
    EXPECT_EQ(p.tampon.pts_ligne[61], 0);
    EXPECT_EQ(p.tampon.fin, 65);
}

// A vertical line with a gap of g rows; the distance is 5.
class Pont : public ::testing::TestWithParam<int> { };

TEST_P(Pont, GapShorterThanTheDistanceIsBridged)
{
    const int g = GetParam();
    QImage img = fond(200, 200);
    ligne_verticale(img, 100, 50, 100, kRouge);
    ligne_verticale(img, 100, 101 + g, 150, kRouge);
    Plateau p(img);
    trace_depuis(p, 100, 50);
    if (g < 5) {
        for (int r = 101; r <= 150; ++r)
            ASSERT_EQ(p.tampon.pts_ligne[r], 100) << "row " << r;
        EXPECT_EQ(p.tampon.fin, 155);
    } else {
        EXPECT_EQ(p.tampon.pts_ligne[101 + g], 0);
        EXPECT_EQ(p.tampon.fin, 105);
        EXPECT_EQ(p.y_courant, 100);
    }
}

INSTANTIATE_TEST_SUITE_P(Ecarts, Pont, ::testing::Values(1, 4, 5, 6));

TEST(Tracer, DistanceIsReadFromTheSettings)
{
    QImage img = fond(200, 200);
    ligne_verticale(img, 100, 50, 100, kRouge);
    ligne_verticale(img, 100, 108, 150, kRouge); // gap of 7
    Plateau p(img);
    p.reglages.SpinDistance = 8;
    trace_depuis(p, 100, 50);
    EXPECT_EQ(p.tampon.pts_ligne[104], 100);
    EXPECT_EQ(p.tampon.fin, 158);
}

TEST(Tracer, InterpolationExampleAtDepthThree)
{
    Plateau p(points({{100, 50}, {102, 53}}));
    trace_depuis(p, 100, 50);
    EXPECT_EQ(colonnes(p, 50, 53), (std::vector<int>{100, 101, 101, 102}));
    EXPECT_EQ(p.travail.pixel(101, 51), scan::kMarqueRouge);
    EXPECT_EQ(p.travail.pixel(101, 52), scan::kMarqueRouge);
    EXPECT_EQ(p.tampon.fin, 58);
}

struct CasDemi {
    int j;
    int attendu; // column of the skipped row, relative to x0
};

class DemiPair : public ::testing::TestWithParam<CasDemi> { };

TEST_P(DemiPair, HalvesGoToTheEvenNeighbour)
{
    const CasDemi c = GetParam();
    Plateau p(points({{100, 50}, {100 + c.j, 52}}));
    trace_depuis(p, 100, 50);
    EXPECT_EQ(p.tampon.pts_ligne[51], 100 + c.attendu);
    EXPECT_EQ(p.tampon.pts_ligne[52], 100 + c.j);
}

INSTANTIATE_TEST_SUITE_P(Profondeur2, DemiPair,
                         ::testing::Values(CasDemi{1, 0}, CasDemi{-1, 0}, CasDemi{3, 2}, CasDemi{-3, -2},
                                           CasDemi{4, 2}, CasDemi{-4, -2}, CasDemi{2, 1}));

// Rounding the extended-precision quotient times k equals rounding the exact
// fraction j * k / i, half to even, for every depth up to 27.
TEST(Tracer, InterpolationMatchesExactRoundingUpToDepth27)
{
    Plateau p(fond(200, 200));
    for (int i = 2; i <= 27; ++i) {
        for (int j = -(i + 2); j <= i + 2; ++j) {
            p.tampon.vide();
            bool continuer = false;
            scan::Point64 courant{100, 10};
            p.tracer().place_trouve(scan::CanalRouge, courant, i, j, continuer);
            ASSERT_TRUE(continuer);
            for (int k = 1; k < i; ++k) {
                // Exact: n = j*k, nearest integer to n / i with ties to even.
                const int n = j * k;
                int q = (n >= 0 ? n : n - (i - 1)) / i; // floor
                const int reste2 = 2 * (n - q * i);
                if (reste2 > i || (reste2 == i && q % 2 != 0))
                    ++q;
                ASSERT_EQ(p.tampon.pts_ligne[10 + k], 100 + q) << "i=" << i << " j=" << j << " k=" << k;
            }
            ASSERT_EQ(p.tampon.pts_ligne[10 + i], 100 + j);
            ASSERT_EQ(courant.x, 100 + j);
            ASSERT_EQ(courant.y, 10 + i);
        }
    }
}

TEST(Tracer, MissedProbeLeavesFinOnItsRow)
{
    // A step of another channel in the band misses like no step at all.
    QImage img = fond(200, 200);
    img.setPixel(100, 78, kVert);
    Plateau p(img);
    p.reglages.SpinDistance = 1;
    bool continuer = true;
    scan::Point64 courant{100, 76};
    p.tracer().pas(scan::CanalRouge, courant, continuer);
    EXPECT_FALSE(continuer);
    EXPECT_EQ(p.tampon.fin, 77);
    courant = {100, 77};
    continuer = true;
    p.tracer().pas(scan::CanalRouge, courant, continuer);
    EXPECT_FALSE(continuer);
    EXPECT_EQ(p.tampon.fin, 78);
    EXPECT_EQ(p.tampon.pts_ligne[78], 0);
}

TEST(Tracer, BandAtDepthOneIsSevenColumnsWide)
{
    // (104, 51) lies outside the depth-1 band 97..103; depth 2 reaches 104.
    Plateau p(points({{100, 50}, {104, 51}, {104, 52}}));
    trace_depuis(p, 100, 50);
    EXPECT_EQ(p.tampon.pts_ligne[51], 102); // interpolated, not the step at 104
    EXPECT_EQ(p.tampon.pts_ligne[52], 104);

    Plateau gauche(points({{100, 50}, {97, 51}}));
    trace_depuis(gauche, 100, 50);
    EXPECT_EQ(gauche.tampon.pts_ligne[51], 97); // the band's left-most column
}

TEST(Tracer, BandAtDepthTwoIsNineColumnsWide)
{
    Plateau p(points({{100, 50}, {105, 52}, {105, 53}}));
    trace_depuis(p, 100, 50);
    // 105 is outside the depth-2 band 96..104; at depth 3 (95..105) row 53 matches.
    EXPECT_EQ(p.tampon.pts_ligne[52], 103);
    EXPECT_EQ(p.tampon.pts_ligne[53], 105);

    Plateau gauche(points({{100, 50}, {96, 52}}));
    trace_depuis(gauche, 100, 50);
    EXPECT_EQ(gauche.tampon.pts_ligne[51], 98);
    EXPECT_EQ(gauche.tampon.pts_ligne[52], 96);
}

TEST(Tracer, ShallowestDepthWins)
{
    // A match at depth 2 straight below is passed over for one at depth 1.
    Plateau p(points({{100, 50}, {103, 51}, {100, 52}}));
    trace_depuis(p, 100, 50);
    EXPECT_EQ(p.tampon.pts_ligne[51], 103);
}

TEST(Tracer, LeftMostOfTwoLinesIsTaken)
{
    QImage img = fond(200, 200);
    ligne_verticale(img, 100, 50, 150, kRouge);
    ligne_verticale(img, 102, 50, 150, kRouge);
    Plateau p(img);
    trace_depuis(p, 102, 50);
    for (int r = 50; r <= 150; ++r)
        ASSERT_EQ(p.tampon.pts_ligne[r], 100) << "row " << r;
}

TEST(Tracer, RetracePaintsOldPointsBlack)
{
    QImage img = fond(200, 200);
    ligne_verticale(img, 100, 50, 150, kRouge);
    ligne_verticale(img, 130, 60, 140, kRouge);
    Plateau p(img);
    trace_depuis(p, 130, 60);
    trace_depuis(p, 100, 50); // same line number: no commit, rows replaced
    EXPECT_EQ(p.travail.pixel(130, 60), 0u);
    EXPECT_EQ(p.travail.pixel(130, 140), 0u);
    EXPECT_EQ(p.travail.pixel(100, 100), scan::kMarqueRouge);
    EXPECT_EQ(p.tampon.pts_ligne[100], 100);
    for (int r = 1; r <= scan::kLineCount; ++r)
        ASSERT_EQ(p.lignes.at(r, 100).x, 0);
    // Tracing the same line again repaints it in its own colour.
    trace_depuis(p, 100, 50);
    EXPECT_EQ(p.travail.pixel(100, 100), scan::kMarqueRouge);
}

// Three lines: A at column 40 (rows 50..150), B at 80 (60..140), C at 120 (70..130).
QImage trois_lignes()
{
    QImage img = fond(200, 200);
    ligne_verticale(img, 40, 50, 150, kRouge);
    ligne_verticale(img, 80, 60, 140, kRouge);
    ligne_verticale(img, 120, 70, 130, kRouge);
    return img;
}

class Commit : public ::testing::Test {
protected:
    Plateau p{trois_lignes()};
};

TEST_F(Commit, OnlyALineChangeCommits)
{
    trace_depuis(p, 40, 50);
    trace_depuis(p, 80, 60); // same line: nothing filed
    for (int r = 1; r <= scan::kTableRows; ++r)
        ASSERT_EQ(p.lignes.at(1, r).x, 0);
    EXPECT_EQ(p.ligne_courante, 1);

    ligne_suivante(p);
    EXPECT_EQ(p.reglages.ligne(), 2);
    EXPECT_EQ(p.lignes.at(1, 100).x, 0); // changing the line alone files nothing

    trace_depuis(p, 120, 70);
    EXPECT_EQ(p.ligne_courante, 2);
    // Rows 50..59 and 141..150 kept line A's points, rows 60..140 line B's;
    // the commit goes down to fin = 145, B's last row + the distance.
    EXPECT_EQ(p.lignes.at(1, 50).x, 40);
    EXPECT_EQ(p.lignes.at(1, 100).x, 80);
    EXPECT_EQ(p.lignes.at(1, 145).x, 40);
    EXPECT_EQ(p.lignes.at(1, 146).x, 0);
    EXPECT_EQ(p.lignes.at(1, 49).x, 0);
    EXPECT_EQ(p.tampon.pts_ligne[148], 40); // below fin: neither filed nor cleared
    EXPECT_EQ(p.travail.pixel(40, 148), scan::kMarqueRouge);
    EXPECT_EQ(p.travail.pixel(80, 100), scan::kMarqueValide);
    EXPECT_EQ(p.travail.pixel(40, 55), scan::kMarqueValide);
    EXPECT_EQ(p.travail.pixel(40, 100), 0u); // replaced before the commit
    // The buffer then holds only the new trace.
    EXPECT_EQ(p.tampon.pts_ligne[55], 0);
    EXPECT_EQ(p.tampon.pts_ligne[100], 120);
    EXPECT_EQ(p.tampon.pts_ligne[135], 0);
    EXPECT_EQ(p.travail.pixel(120, 100), scan::kMarqueRouge);
    for (int r = 1; r <= scan::kTableRows; ++r)
        ASSERT_EQ(p.lignes.at(2, r).x, 0);
}

TEST_F(Commit, SkippedLineNumberStaysEmpty)
{
    trace_depuis(p, 40, 50);
    ligne_suivante(p);
    ligne_suivante(p);
    trace_depuis(p, 80, 60);
    EXPECT_EQ(p.lignes.at(1, 100).x, 40);
    for (int r = 1; r <= scan::kTableRows; ++r)
        ASSERT_EQ(p.lignes.at(2, r).x, 0);
    EXPECT_EQ(p.ligne_courante, 3);
}

TEST_F(Commit, NothingCommittedWhileFinIsZeroOrLess)
{
    for (int f : {0, -20}) {
        p.tampon.vide();
        p.tampon.pts_ligne[10] = 77;
        p.tampon.fin = f;
        p.reglages.SpinLigne = p.ligne_courante + 1;
        trace_depuis(p, 120, 70);
        EXPECT_EQ(p.lignes.at(p.ligne_courante - 1, 10).x, 0);
        EXPECT_EQ(p.tampon.pts_ligne[10], 77); // no row cleared either
    }
}

TEST_F(Commit, CommitStopsAtFin)
{
    p.tampon.pts_ligne[30] = 11;
    p.tampon.pts_ligne[31] = 12;
    p.tampon.fin = 30;
    ligne_suivante(p);
    trace_depuis(p, 120, 70);
    EXPECT_EQ(p.lignes.at(1, 30).x, 11);
    EXPECT_EQ(p.lignes.at(1, 31).x, 0);
    EXPECT_EQ(p.tampon.pts_ligne[30], 0);
    EXPECT_EQ(p.tampon.pts_ligne[31], 12);
}

TEST(Tracer, PointOnColumnZeroIsNeverCommitted)
{
    QImage img = fond(200, 200, qRgb(0, 0, 0));
    ligne_verticale(img, 0, 20, 40, qRgb(200, 0, 0));
    ligne_verticale(img, 100, 20, 40, qRgb(200, 0, 0));
    Plateau z(img);
    trace_depuis(z, 0, 20);
    EXPECT_EQ(z.tampon.pts_ligne[30], 0);
    EXPECT_EQ(z.x_courant, 0);
    EXPECT_EQ(z.y_courant, 40);
    EXPECT_EQ(z.travail.pixel(0, 30), scan::kMarqueRouge); // painted all the same
    ligne_suivante(z);
    trace_depuis(z, 100, 20);
    EXPECT_EQ(z.lignes.at(1, 30).x, 0);
    EXPECT_EQ(z.travail.pixel(0, 30), scan::kMarqueRouge); // not committed, not white
}

class HorsTable : public Commit, public ::testing::WithParamInterface<std::int32_t> { };

TEST_P(HorsTable, LineNumberOutsideTheTableKeepsNothing)
{
    const std::int32_t numero = GetParam();
    p.reglages.SpinLigne = numero;
    trace_depuis(p, 40, 50); // commits the empty buffer under 1
    EXPECT_EQ(p.ligne_courante, numero);
    p.reglages.SpinLigne = 1;
    trace_depuis(p, 80, 60);
    // Nothing filed anywhere; the buffer was cleared as after any commit.
    for (int l = 1; l <= scan::kLineCount; ++l)
        for (int r = 1; r <= scan::kTableRows; ++r)
            ASSERT_EQ(p.lignes.at(l, r).x, 0) << "line " << l << " row " << r;
    EXPECT_EQ(p.tampon.pts_ligne[55], 0);
    EXPECT_EQ(p.tampon.pts_ligne[145], 0);
    EXPECT_EQ(p.travail.pixel(40, 55), scan::kMarqueRouge); // not white: not kept
    EXPECT_EQ(p.ligne_courante, 1);
}

INSTANTIATE_TEST_SUITE_P(Numeros, HorsTable,
                         ::testing::Values(0, -7, scan::kLignesMax + 1,
                                           std::numeric_limits<std::int32_t>::max(),
                                           std::numeric_limits<std::int32_t>::min()));

TEST_F(Commit, LastLineOfTheTableIsKept)
{
    p.reglages.SpinLigne = 500;
    trace_depuis(p, 40, 50);
    p.reglages.SpinLigne = 1;
    trace_depuis(p, 80, 60);
    EXPECT_EQ(p.lignes.at(500, 100).x, 40);
}

TEST(Tracer, DistanceBelowOneEndsTheTraceAtOnce)
{
    QImage img = fond(200, 200);
    ligne_verticale(img, 100, 50, 150, kRouge);
    Plateau p(img);
    for (int d : {0, -3}) {
        p.tampon.fin = 42;
        p.reglages.SpinDistance = d;
        trace_depuis(p, 100, 50);
        EXPECT_EQ(p.tampon.pts_ligne[50], 0);
        EXPECT_EQ(p.travail.pixel(100, 50), platform::colourFromRgb32(kRouge));
        EXPECT_EQ(p.tampon.fin, 42);
        EXPECT_EQ(p.x_courant, 100);
        EXPECT_EQ(p.y_courant, 49);
    }
}

TEST(Tracer, PointOnRowZeroIsPaintedButNotStored)
{
    QImage img = fond(200, 200);
    ligne_verticale(img, 100, 0, 30, kRouge);
    Plateau p(img);
    p.tracer().select_zone(100, 1);
    EXPECT_EQ(p.travail.pixel(100, 0), scan::kMarqueRouge);
    EXPECT_EQ(p.tampon.pts_ligne[0], 0);
    EXPECT_EQ(p.tampon.pts_ligne[1], 100);
    EXPECT_EQ(p.tampon.pts_ligne[30], 100);
}

// Rows past 2048 are like any other: the buffer grows to the picture's last
// row, the trace stops there, and the commit keeps every row with its centre.
TEST(Tracer, TraceGoesOnToThePicturesLastRow)
{
    QImage img = fond(60, 4100);
    ligne_verticale(img, 30, 2000, 4099, kRouge);
    Plateau p(img);
    trace_depuis(p, 30, 2000);
    ASSERT_EQ(p.tampon.derniere(), 4099);
    EXPECT_EQ(p.tampon.pts_ligne[scan::kBufferRows + 1], 30);
    EXPECT_EQ(p.tampon.pts_ligne[4099], 30);
    EXPECT_EQ(p.y_courant, 4099);
    EXPECT_EQ(p.tampon.fin, 4099);
    ligne_suivante(p);
    trace_depuis(p, 30, 2000);
    EXPECT_EQ(p.lignes.at(1, 2049).x, 30);
    EXPECT_EQ(p.lignes.at(1, 4099).x, 30);
    // A one-pixel line is its own centre.
    EXPECT_EQ(p.lignes.centre(1, 4099), 30.0);
    // The table holds the rows the line was given, 16 bytes each.
    EXPECT_EQ(p.lignes.firstRow(1), 2000);
    EXPECT_EQ(p.lignes.lastRow(1), 4099);
    EXPECT_LE(p.lignes.bytes(), 2100 * sizeof(scan::point_ligne) + 64);
}

TEST(Tracer, ThresholdAppliesToTheTracerToo)
{
    QImage img = fond(200, 200);
    ligne_verticale(img, 100, 50, 80, qRgb(80, 32, 32));  // red rise 48
    ligne_verticale(img, 100, 81, 120, qRgb(60, 32, 32)); // red rise 28
    Plateau p(img);
    trace_depuis(p, 100, 50);
    EXPECT_EQ(p.tampon.pts_ligne[120], 100);
    p.tampon.vide();
    p.reglages.SpinLimite = 15; // T = 30
    trace_depuis(p, 100, 50);
    EXPECT_EQ(p.tampon.pts_ligne[80], 100);
    EXPECT_EQ(p.tampon.pts_ligne[81], 0);
}

} // namespace
