// Toolbar values at their extremes: every click returns with a defined result.

#include "plain_scan.h"
#include "scan_pictures.h"

#include <gtest/gtest.h>
#include <limits>

using namespace scan_test;

namespace {

constexpr QRgb kRouge = 0xFFFF2020;
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// Black pictures: on any other background, column 0 rises from the black
// outside the picture and is a step.
TEST(Extremes, HugeZoneFindsTheFirstStepOfThePicture)
{
    QImage img = fond(300, 200, qRgb(0, 0, 0));
    img.setPixel(250, 30, kRouge);
    img.setPixel(20, 35, kRouge);
    Plateau p(img);
    p.reglages.Spinzone = 1000000000;
    p.tracer().select_zone(10, 190);
    EXPECT_EQ(p.tampon.pts_ligne[30], 250);
    EXPECT_EQ(p.tampon.pts_ligne[35], 0);

    p.tampon.vide();
    p.reglages.Spinzone = kMax;
    p.tracer().select_zone(kMax, kMax); // the zone reaches from (0, 0) far past the picture
    EXPECT_EQ(p.tampon.pts_ligne[30], 250);

    p.reglages.Spinzone = kMin;
    p.tampon.vide();
    p.tracer().select_zone(250, 30);
    EXPECT_EQ(p.tampon.pts_ligne[30], 0);
}

TEST(Extremes, HugeZoneWithoutAStepDoesNothing)
{
    Plateau p(fond(300, 200, qRgb(0, 0, 0)));
    p.reglages.Spinzone = 1000000000;
    p.tampon.fin = 9;
    p.tracer().select_zone(150, 100);
    EXPECT_EQ(p.tampon.fin, 9);
    EXPECT_EQ(p.y_courant, 0);
    // And without any picture at all.
    Plateau vide{QImage()};
    vide.reglages.Spinzone = 1000000000;
    vide.tampon.fin = 9;
    vide.tracer().select_zone(0, 0);
    EXPECT_EQ(vide.tampon.fin, 9);
    EXPECT_EQ(vide.y_courant, 0);
}

TEST(Extremes, HugeDistanceBridgesAnyGapAndStopsAtTheLastBufferRow)
{
    QImage img = fond(300, 200);
    ligne_verticale(img, 100, 20, 60, kRouge);
    img.setPixel(150, 120, kRouge); // 60 rows below, 50 columns aside
    Plateau p(img);
    p.reglages.SpinDistance = 1000000000;
    p.reglages.Spinzone = 0;
    p.tracer().select_zone(100, 20);
    EXPECT_EQ(p.tampon.pts_ligne[60], 100);
    EXPECT_EQ(p.tampon.pts_ligne[90], 125); // halfway between, interpolated
    EXPECT_EQ(p.tampon.pts_ligne[120], 150);
    EXPECT_EQ(p.tampon.fin, scan::kBufferRows);
    EXPECT_EQ(p.x_courant, 150);
    EXPECT_EQ(p.y_courant, 120);

    p.reglages.SpinDistance = kMax;
    p.tampon.vide();
    p.tracer().select_zone(100, 20);
    EXPECT_EQ(p.tampon.pts_ligne[120], 150);
    EXPECT_EQ(p.tampon.fin, scan::kBufferRows);
}

// A negative threshold makes a rise of 0 a step: on a uniform picture every
// band's first probe matches, and the trace walks down-left, three columns a
// row, past the picture's edges down to the last buffer row.
TEST(Extremes, NegativeThresholdTraceRunsToTheLastBufferRow)
{
    Plateau p(fond(300, 200));
    p.reglages.SpinLimite = -1;
    p.tracer().select_zone(50, 50); // zone of 3: its top-left corner (47, 47) is the step
    for (int r = 47; r <= scan::kBufferRows; ++r)
        ASSERT_EQ(p.tampon.pts_ligne[r], 44 - 3 * (r - 47)) << "row " << r;
    EXPECT_EQ(p.tampon.pts_ligne[46], 0);
    EXPECT_EQ(p.tampon.fin, scan::kBufferRows);
    EXPECT_EQ(p.x_courant, 44 - 3 * (scan::kBufferRows - 47));
    EXPECT_EQ(p.y_courant, scan::kBufferRows);
    EXPECT_EQ(p.travail.pixel(44, 47), scan::kMarqueRouge);
    EXPECT_EQ(p.travail.pixel(2, 61), scan::kMarqueRouge);
}

// With the zone reaching above the picture, its top-left corner lies outside
// and is the step; the walk down-left above the picture stores nothing.
class ZoneNegative : public ::testing::TestWithParam<std::int32_t> { };

TEST_P(ZoneNegative, TraceFromAboveThePicture)
{
    const std::int64_t r = GetParam();
    Plateau p(fond(300, 200));
    p.reglages.SpinLimite = -1;
    p.reglages.Spinzone = GetParam();
    p.tracer().select_zone(50, 50);
    // Step at (50 - r, 50 - r); after 1 + (r - 50) steps the trace is on row 0
    // at column 197 - 4r, then one row and three columns a step.
    for (int row = 1; row <= scan::kBufferRows; ++row) {
        const std::int64_t attendu = 197 - 4 * r - 3 * std::int64_t(row);
        ASSERT_EQ(p.tampon.pts_ligne[row], attendu < kMin ? 0 : attendu) << "row " << row;
    }
    EXPECT_EQ(p.tampon.fin, scan::kBufferRows);
    EXPECT_EQ(p.y_courant, scan::kBufferRows);
}

INSTANTIATE_TEST_SUITE_P(Rayons, ZoneNegative, ::testing::Values(51, 60, 1000, 1000000000, kMax));

TEST(Extremes, NegativeThresholdWithoutAPicture)
{
    Plateau p{QImage()};
    p.reglages.SpinLimite = kMin;
    p.reglages.SpinDistance = 1000000000;
    p.tracer().select_zone(0, 0); // step at the corner (-3, -3)
    EXPECT_EQ(p.tampon.pts_ligne[1], -18);
    EXPECT_EQ(p.tampon.pts_ligne[2048], -18 - 3 * 2047);
    EXPECT_EQ(p.tampon.fin, scan::kBufferRows);
}

TEST(Extremes, StartBelowTheBufferStoresNothing)
{
    Plateau p(fond(10, 10));
    bool continuer = true;
    p.x_courant = 5;
    p.y_courant = kMax;
    scan::Point64 courant{p.x_courant, p.y_courant};
    p.tracer().pas(scan::CanalRouge, courant, continuer);
    EXPECT_FALSE(continuer);
    EXPECT_EQ(p.tampon.fin, scan::kBufferRows);
    p.y_courant = kMin;
    p.tampon.fin = 3;
    p.reglages.SpinDistance = kMax;
    courant = {p.x_courant, p.y_courant};
    p.tracer().pas(scan::CanalRouge, courant, continuer);
    EXPECT_FALSE(continuer);
    EXPECT_EQ(p.tampon.fin, -1); // every band above the picture missed; the last on row -1
}

TEST(Extremes, DeepInterpolationFromFarAboveStaysInTheBuffer)
{
    Plateau p(fond(10, 10));
    bool continuer = false;
    // A match a billion rows below the current point fills only buffer rows.
    scan::Point64 courant{7, 5 - 1000000000};
    p.tracer().place_trouve(scan::CanalRouge, courant, 1000000000, 0, continuer);
    EXPECT_TRUE(continuer);
    EXPECT_EQ(p.tampon.pts_ligne[1], 7);
    EXPECT_EQ(p.tampon.pts_ligne[5], 7);
    EXPECT_EQ(p.tampon.pts_ligne[6], 0);
    EXPECT_EQ(courant.y, 5);
}

} // namespace
