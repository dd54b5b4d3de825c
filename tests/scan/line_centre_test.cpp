// The centre of a line across a row, against profiles whose centre is known
// exactly: a band of light blurred by the lens, summed over each pixel's
// area, then rounded to levels and clipped at 255 as a camera does.

#include "scan/line_centre.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int kRow = 120;           // columns in a test row
constexpr double kBlur = 0.7;       // the lens's blur (Gaussian sigma, pixels)
constexpr int kSubSamples = 16;     // per pixel, for its area
constexpr double kTolerance = 0.05; // pixels, for unclipped profiles
constexpr double kClippedTolerance = 0.08;

// A box of light of the given width, blurred: the level at position u.
double blurredBox(double u, double centre, double width)
{
    const double s = kBlur * std::sqrt(2.0);
    return 0.5 * (std::erf((u - centre + width / 2) / s) - std::erf((u - centre - width / 2) / s));
}

// The light reaching pixel x, averaged over its area.
double pixelLight(int x, double centre, double width)
{
    double sum = 0;
    for (int k = 0; k < kSubSamples; ++k)
        sum += blurredBox(x - 0.5 + (k + 0.5) / kSubSamples, centre, width);
    return sum / kSubSamples;
}

struct Background {
    int left = 40, right = 40; // levels left and right of `step`
    double step = kRow;        // the column where an outline changes the level
    int rim = 0;               // columns before `step` darkened to rimLevel, as at an outline's edge
    int rimLevel = 0;
};

std::vector<int> row(double centre, double width, double amplitude, const Background &bg = {})
{
    std::vector<int> levels(kRow);
    for (int x = 0; x < kRow; ++x) {
        const double ground = x >= bg.step ? bg.right : x >= bg.step - bg.rim ? bg.rimLevel : bg.left;
        levels[std::size_t(x)] =
            int(std::clamp(std::lround(ground + amplitude * pixelLight(x, centre, width)), 0L, 255L));
    }
    return levels;
}

// The column a tracer's point would sit on: the band's first rising pixel.
int leftEdge(const std::vector<int> &levels, double centre)
{
    int x = int(std::floor(centre));
    while (x > 0 && levels[std::size_t(x - 1)] > levels[std::size_t(x - 2)] + 5)
        --x;
    return x;
}

// Where the tracer's point sits: on the band's left edge, on the step of an
// outline the trace runs along beside the band, or on a wide band's top 2
// pixels inside its right edge, raised by a little noise, where a trace runs
// along an outline at the band's right edge.
enum class Point { LeftEdge, OutlineStep, RightEdge };
constexpr int kNoise = scan::kLeastProfileRise + 1; // levels, on a RightEdge point

struct Case {
    const char *name;
    double width;
    double amplitude; // above 215 the top is clipped flat at 255
    Background background;
    double tolerance;
    Point point = Point::LeftEdge;
};

class Centre : public ::testing::TestWithParam<Case> { };

TEST_P(Centre, IsTheBandsCentreAtEverySubPixelPosition)
{
    const Case &c = GetParam();
    for (int tenth = 0; tenth < 10; ++tenth) {
        const double centre = 50 + tenth / 10.0 + 0.03;
        SCOPED_TRACE("centre " + std::to_string(centre));
        std::vector<int> levels = row(centre, c.width, c.amplitude, c.background);
        int point = leftEdge(levels, centre - c.width / 2);
        if (c.point == Point::OutlineStep)
            point = int(std::ceil(c.background.step));
        if (c.point == Point::RightEdge) {
            point = int(std::floor(centre + c.width / 2 - 2));
            levels[std::size_t(point)] += kNoise;
        }
        EXPECT_NEAR(scan::centre_profil(levels, 0, point), centre, c.tolerance);
        // The same band read from a window that starts elsewhere in the row.
        const std::vector<int> tail(levels.begin() + 20, levels.end());
        EXPECT_NEAR(scan::centre_profil(tail, 20, point), centre, c.tolerance);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, Centre,
    ::testing::Values(
        Case{"Width2", 2, 120, {}, kTolerance}, Case{"Width3", 3, 120, {}, kTolerance},
        Case{"Width5", 5, 100, {}, kTolerance}, Case{"Width8", 8, 90, {}, kTolerance},
        Case{"Width12", 12, 150, {}, kTolerance}, Case{"Width18", 18, 80, {}, kTolerance},
        Case{"Width25", 25, 120, {}, kTolerance}, Case{"Faint", 6, 25, {}, kTolerance},
        Case{"FlatTopWidth2", 2, 600, {}, kClippedTolerance},
        Case{"FlatTopWidth4", 4, 800, {}, kClippedTolerance},
        Case{"FlatTopWidth12", 12, 1000, {}, kClippedTolerance},
        Case{"FlatTopWidth25", 25, 2000, {}, kClippedTolerance},
        // An object's outline 3 pixels beyond the band's edge, brighter or
        // darker than the ground the line crosses.
        Case{"BrighterOutlineRight", 6, 120, {40, 130, 50.5 + 3 + 3}, kTolerance},
        Case{"DarkerOutlineRight", 6, 120, {110, 30, 50.5 + 3 + 3}, kTolerance},
        Case{"BrighterOutlineLeft", 6, 120, {130, 40, 50.5 - 3 - 3}, kTolerance},
        Case{"OutlineRightOfFlatTop", 10, 900, {40, 140, 50.5 + 5 + 3}, kClippedTolerance},
        // An outline under the band itself: the ground steps inside it.
        Case{"BrighterOutlineUnderBand", 10, 120, {40, 100, 50.5 + 1.5}, kTolerance},
        // A trace running along an outline beside the band, on its step: a
        // dark rim between them, or none, and the ground beyond brighter or
        // darker than the band's.
        Case{"BesideOutlineRim", 8, 120, {40, 90, 50.5 + 4 + 4, 3, 10}, kTolerance, Point::OutlineStep},
        Case{"BesideOutlineNarrowRim",
             3,
             150,
             {40, 70, 50.5 + 1.5 + 3, 1, 15},
             kTolerance,
             Point::OutlineStep},
        Case{"BesideWideBand", 20, 120, {40, 100, 50.5 + 10 + 5, 3, 10}, kTolerance, Point::OutlineStep},
        Case{"BesideBrighterStep", 6, 150, {40, 110, 50.5 + 3 + 4, 2, 20}, kTolerance, Point::OutlineStep},
        // A trace running along an outline at a wide band's right edge, its
        // point on the band's top.
        Case{"WideBandEnteredAtItsRightEdge", 20, 180, {}, kTolerance, Point::RightEdge},
        Case{"WideBandEnteredAboveAnOutline",
             16,
             150,
             {40, 110, 50.5 + 8 + 3, 2, 15},
             kTolerance,
             Point::RightEdge}),
    [](const ::testing::TestParamInfo<Case> &tried) { return tried.param.name; });

TEST(Centre, APointWithNoBandWithinReachKeepsItsColumn)
{
    struct Empty {
        const char *name;
        std::vector<int> levels;
        int point;
    };
    std::vector<int> outline(kRow, 40);
    std::fill(outline.begin() + 50, outline.end(), 160); // rises and stays up
    std::vector<int> far = row(50 + scan::kCentreReach + 8, 4, 150);
    std::vector<int> flat(kRow, 90);
    // A trace on an outline's step too far right of a band to lie beside it.
    std::vector<int> farLeft = row(50 - scan::kCentreReach / 3.0, 4, 150, {40, 160, 50});
    for (const Empty &e : {Empty{"outline", outline, 50}, Empty{"band too far", far, 50},
                           Empty{"flat", flat, 50}, Empty{"outside the row", flat, kRow + 3},
                           Empty{"before the row", flat, -2}, Empty{"band too far left", farLeft, 50}}) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(scan::centre_profil(e.levels, 0, e.point), double(e.point));
    }
}

TEST(Centre, ThePointsOwnBandIsMeasuredNotItsNeighbour)
{
    // Two bands 15 pixels apart, the right one much brighter: each point
    // gets the centre of the band it starts.
    std::vector<int> levels = row(40.3, 4, 90);
    const std::vector<int> right = row(40.3 + 4 + 15, 6, 200);
    for (int x = 0; x < kRow; ++x)
        levels[std::size_t(x)] = std::min(255, levels[std::size_t(x)] + right[std::size_t(x)] - 40);
    EXPECT_NEAR(scan::centre_profil(levels, 0, leftEdge(levels, 38.3)), 40.3, kTolerance);
    EXPECT_NEAR(scan::centre_profil(levels, 0, leftEdge(levels, 56.3)), 59.3, kTolerance);
}

// A picture row of one line in colour: the laser's tint on every channel,
// clipped, over a grey ground.
QImage colourRow(double centre, double width, const double (&tint)[3], double amplitude)
{
    QImage img(kRow, 3, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < kRow; ++x) {
            int c[3];
            for (int k = 0; k < 3; ++k)
                c[k] = int(std::clamp(std::lround(40 + tint[k] * amplitude * pixelLight(x, centre, width)),
                                      0L, 255L));
            img.setPixel(x, y, qRgb(c[0], c[1], c[2]));
        }
    return img;
}

TEST(Centre, IsReadInTheLinesChannelOrInBrightnessWhereAllThreeRise)
{
    struct Colour {
        const char *name;
        scan::Canal canal;
        double tint[3];
        double amplitude;
        double tolerance;
    };
    for (const Colour &c : {
             Colour{"red", scan::CanalRouge, {1, 0.12, 0.08}, 150, kTolerance},
             Colour{"green", scan::CanalVert, {0.2, 1, 0.3}, 150, kTolerance},
             Colour{"white", scan::CanalBleu, {1, 0.97, 0.94}, 150, kTolerance},
             // A white core at 255 with the laser's red around it: the red
             // channel is flat over the whole band, brightness is not.
             Colour{"saturated red", scan::CanalRouge, {1, 0.45, 0.4}, 1400, kClippedTolerance},
             Colour{"saturated blue", scan::CanalBleu, {0.4, 0.5, 1}, 1400, kClippedTolerance},
         }) {
        for (int tenth = 0; tenth < 10; tenth += 3) {
            const double centre = 60 + tenth / 10.0;
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(centre));
            const QImage img = colourRow(centre, 7, c.tint, c.amplitude);
            int x = int(centre) - 6;
            while (scan::niveau(c.canal, img.pixel(x + 1, 1)) - scan::niveau(c.canal, img.pixel(x, 1)) < 10)
                ++x;
            EXPECT_NEAR(scan::centre_du_point(img, c.canal, x + 1, 1), centre, c.tolerance);
        }
    }
    // Outside the picture, or with no channel, the column stays.
    const QImage img = colourRow(60, 7, {1, 0, 0}, 150);
    EXPECT_EQ(scan::centre_du_point(img, scan::CanalRouge, 57, 3), 57.0);
    EXPECT_EQ(scan::centre_du_point(img, scan::CanalRouge, -1, 1), -1.0);
    EXPECT_EQ(scan::centre_du_point(img, scan::CanalAucun, 57, 1), 57.0);
}

} // namespace
