// The colour-step detector and the zone search around a click.

#include "plain_scan.h"
#include "scan_pictures.h"

#include <gtest/gtest.h>
#include <limits>

using namespace scan_test;
using scan::Canal;

namespace {

struct CasDetecteur {
    const char *nom;
    QRgb gauche;
    QRgb pixel;
    int limite;
    Canal attendu;
};

class Detecteur : public ::testing::TestWithParam<CasDetecteur> { };

TEST_P(Detecteur, GivesTheChannelOfTheStrongestPriorityRise)
{
    const CasDetecteur &c = GetParam();
    QImage img = fond(4, 1);
    img.setPixel(1, 0, c.gauche);
    img.setPixel(2, 0, c.pixel);
    Plateau p(img);
    p.reglages.SpinLimite = c.limite;
    EXPECT_EQ(p.tracer().detect_difference(2, 0), c.attendu);
}

INSTANTIATE_TEST_SUITE_P(
    Cas, Detecteur,
    ::testing::Values(
        CasDetecteur{"RedRiseEqualToThresholdIsNoStep", qRgb(50, 50, 50), qRgb(70, 50, 50), 10,
                     scan::CanalAucun},
        CasDetecteur{"RedRiseAboveThreshold", qRgb(50, 50, 50), qRgb(71, 50, 50), 10, scan::CanalRouge},
        CasDetecteur{"GreenRiseEqualToThreshold", qRgb(50, 50, 50), qRgb(50, 70, 50), 10, scan::CanalAucun},
        CasDetecteur{"GreenRiseAboveThreshold", qRgb(50, 50, 50), qRgb(50, 71, 50), 10, scan::CanalVert},
        CasDetecteur{"BlueOnly", qRgb(50, 50, 50), qRgb(50, 50, 200), 10, scan::CanalBleu},
        CasDetecteur{"AllThreeRiseRedWins", qRgb(0, 0, 0), qRgb(255, 255, 255), 10, scan::CanalRouge},
        CasDetecteur{"GreenAndBlueGreenWins", qRgb(0, 0, 0), qRgb(0, 255, 255), 10, scan::CanalVert},
        CasDetecteur{"RedAndBlueRedWins", qRgb(0, 0, 0), qRgb(255, 0, 255), 10, scan::CanalRouge},
        CasDetecteur{"FallOfTwoHundredFiftyFiveIsNoStep", qRgb(255, 255, 255), qRgb(0, 0, 0), 10,
                     scan::CanalAucun},
        CasDetecteur{"FallInRedDoesNotHideGreenRise", qRgb(255, 0, 0), qRgb(0, 200, 0), 10, scan::CanalVert},
        CasDetecteur{"HigherLimitUsedAsTyped", qRgb(0, 0, 0), qRgb(250, 0, 0), 150, scan::CanalAucun},
        CasDetecteur{"ZeroLimitCountsAnyRise", qRgb(10, 10, 10), qRgb(11, 10, 10), 0, scan::CanalRouge},
        CasDetecteur{"ZeroLimitNoRiseNoStep", qRgb(10, 10, 10), qRgb(10, 10, 10), 0, scan::CanalAucun},
        CasDetecteur{"NegativeLimitCountsEqualPixels", qRgb(10, 10, 10), qRgb(10, 10, 10), -1,
                     scan::CanalRouge},
        CasDetecteur{"NegativeLimitSmallFallCounts", qRgb(10, 10, 10), qRgb(9, 10, 10), -1, scan::CanalRouge},
        CasDetecteur{"NegativeLimitFallBeyondItIsNoStep", qRgb(10, 10, 10), qRgb(7, 7, 7), -1,
                     scan::CanalAucun}),
    [](const ::testing::TestParamInfo<CasDetecteur> &cas) { return std::string(cas.param.nom); });

TEST(Detection, PixelsOutsideThePictureReadBlack)
{
    QImage img = fond(3, 2, qRgb(40, 0, 0));
    img.setPixel(2, 1, qRgb(0, 0, 0));
    Plateau p(img);
    const scan::Tracer t = p.tracer();
    // Column 0: its left neighbour is outside and black, so red 40 > 20 is a step.
    EXPECT_EQ(t.detect_difference(0, 0), scan::CanalRouge);
    p.reglages.SpinLimite = 20; // T = 40: a rise of 40 is no step
    EXPECT_EQ(t.detect_difference(0, 0), scan::CanalAucun);
    p.reglages.SpinLimite = 10;
    // Both pixels outside: no rise at all, for any threshold of 0 or more.
    EXPECT_EQ(t.detect_difference(-5, 0), scan::CanalAucun);
    EXPECT_EQ(t.detect_difference(1, 7), scan::CanalAucun);
    // Right of the last column: a fall to black.
    EXPECT_EQ(t.detect_difference(3, 0), scan::CanalAucun);
    // Extreme coordinates do not wrap.
    EXPECT_EQ(t.detect_difference(std::numeric_limits<std::int32_t>::min(), 0), scan::CanalAucun);
    EXPECT_EQ(t.detect_difference(std::numeric_limits<std::int32_t>::max(), 1), scan::CanalAucun);
}

TEST(Detection, ThresholdIsReadAtEveryCall)
{
    QImage img = fond(2, 1, qRgb(0, 0, 0));
    img.setPixel(1, 0, qRgb(21, 0, 0));
    Plateau p(img);
    const scan::Tracer t = p.tracer(); // one tracer: the value is not kept from an earlier call
    EXPECT_EQ(t.detect_difference(1, 0), scan::CanalRouge);
    p.reglages.SpinLimite = 11;
    EXPECT_EQ(t.detect_difference(1, 0), scan::CanalAucun);
    p.reglages.SpinLimite = 1; // T = 2
    EXPECT_EQ(t.detect_difference(1, 0), scan::CanalRouge);
}

TEST(Detection, DetectorReadsTheReferenceImageOnly)
{
    QImage img = fond(10, 10);
    img.setPixel(5, 5, qRgb(255, 32, 32));
    Plateau p(img);
    // Marks on the working bitmap change nothing.
    p.travail.setPixel(5, 5, 0);
    p.travail.setPixel(7, 5, 0xFFFFFF);
    EXPECT_EQ(p.tracer().detect_difference(5, 5), scan::CanalRouge);
    EXPECT_EQ(p.tracer().detect_difference(7, 5), scan::CanalAucun);
}

// An isolated step pixel gives a one-point trace on its own row, which shows
// where the zone search found its step.
QImage avec_marches(std::initializer_list<QPoint> marches)
{
    QImage img = fond(100, 100);
    for (const QPoint &pt : marches)
        img.setPixel(pt, qRgb(255, 32, 32));
    return img;
}

TEST(Zone, TopRowWinsOverLeftColumn)
{
    Plateau p(avec_marches({{53, 47}, {47, 48}}));
    p.tracer().select_zone(50, 50);
    EXPECT_EQ(p.tampon.pts_ligne[47], 53);
    EXPECT_EQ(p.tampon.pts_ligne[48], 0);
}

TEST(Zone, LeftMostWithinTheTopRow)
{
    Plateau p(avec_marches({{52, 49}, {48, 49}}));
    p.tracer().select_zone(50, 50);
    EXPECT_EQ(p.tampon.pts_ligne[49], 48);
}

TEST(Zone, ZoneSizeIsReadFromTheSettings)
{
    Plateau p(avec_marches({{54, 50}}));
    p.tracer().select_zone(50, 50); // r = 3: column 54 is outside the zone
    EXPECT_EQ(p.tampon.pts_ligne[50], 0);
    p.reglages.Spinzone = 4;
    p.tracer().select_zone(50, 50);
    EXPECT_EQ(p.tampon.pts_ligne[50], 54);
}

TEST(Zone, ZeroRadiusTestsOnlyTheClickedPixel)
{
    Plateau p(avec_marches({{50, 50}}));
    p.reglages.Spinzone = 0;
    p.tracer().select_zone(51, 50);
    EXPECT_EQ(p.tampon.pts_ligne[50], 0);
    p.tracer().select_zone(50, 50);
    EXPECT_EQ(p.tampon.pts_ligne[50], 50);
}

TEST(Zone, NegativeRadiusTestsNothing)
{
    Plateau p(avec_marches({{50, 50}}));
    p.reglages.Spinzone = -1;
    p.tracer().select_zone(50, 50);
    EXPECT_EQ(p.tampon.pts_ligne[50], 0);
    EXPECT_EQ(p.y_courant, 0);
}

TEST(Zone, TraceStartsAtTheLeftMostStepOfItsBand)
{
    // The zone finds (50, 50); the tracer's first band on that row reaches
    // three columns further left and takes the step there.
    Plateau p(avec_marches({{50, 50}, {47, 50}}));
    p.reglages.Spinzone = 0;
    p.tracer().select_zone(50, 50);
    EXPECT_EQ(p.tampon.pts_ligne[50], 47);
}

TEST(Zone, NoStepChangesNothing)
{
    Plateau p(avec_marches({}));
    p.tampon.pts_ligne[60] = 12;
    p.tampon.fin = 70;
    const QImage avant = p.travail.image();
    p.tracer().select_zone(50, 50);
    EXPECT_EQ(p.tampon.pts_ligne[60], 12);
    EXPECT_EQ(p.tampon.fin, 70);
    EXPECT_EQ(p.travail.image(), avant);
}

TEST(Zone, StepOnColumnZeroIsFound)
{
    QImage img = fond(30, 30, qRgb(0, 0, 0));
    img.setPixel(0, 10, qRgb(100, 0, 0));
    Plateau p(img);
    p.tracer().select_zone(2, 10);
    // Found and painted, but column 0 is stored as "no point".
    EXPECT_EQ(p.x_courant, 0);
    EXPECT_EQ(p.y_courant, 10);
    EXPECT_EQ(p.tampon.pts_ligne[10], 0);
    EXPECT_EQ(p.travail.pixel(0, 10), scan::kMarqueRouge);
}

} // namespace
