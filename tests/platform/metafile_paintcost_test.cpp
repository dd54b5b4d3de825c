// How the loader estimates the painting a metafile asks for.
#include "platform/metafile/paintcost.h"
#include "platform/metafile/player.h"

#include <gtest/gtest.h>

using namespace platform::metafile;

namespace {

QPainterPath rectPath(double x, double y, double w, double h)
{
    QPainterPath path;
    path.addRect(x, y, w, h);
    return path;
}

} // namespace

TEST(PaintCost, CountsOnlyWhatCanShow)
{
    struct Case {
        const char *name;
        QPainterPath path;
        bool fill;
        std::optional<QRegion> clip;
        double lowest, highest; // pixels
    };
    QPainterPath zigzag;
    zigzag.moveTo(0, 0);
    for (int i = 1; i <= 1000; ++i)
        zigzag.lineTo((i % 2) * 100, i % 100);
    const Case cases[] = {
        // A fill: its visible area, and the rows its two sides cross.
        {"fill inside", rectPath(10, 10, 20, 30), true, std::nullopt, 660, 680},
        {"fill far beyond the picture", rectPath(-1e7, -1e7, 2e7, 2e7), true, std::nullopt, 10200, 10220},
        {"fill outside the clip", rectPath(0, 0, 100, 100), true, QRegion(0, 0, 10, 10), 300, 320},
        {"thin outline", rectPath(10, 10, 20, 30), false, std::nullopt, 100, 140},
        {"zigzag counted at most eight times its area", zigzag, false, std::nullopt, 79000, 82000},
    };
    for (const Case &c : cases) {
        PaintCostCanvas canvas(QSize(100, 100), 1e12);
        DrawMode mode;
        mode.clip = c.clip;
        FillStyle fill;
        StrokeStyle stroke;
        canvas.drawPath(c.path, Qt::OddEvenFill, c.fill ? &fill : nullptr, c.fill ? nullptr : &stroke, mode);
        EXPECT_GE(canvas.cost(), c.lowest) << c.name;
        EXPECT_LE(canvas.cost(), c.highest) << c.name;
    }
}

TEST(PaintCost, RefusesWhenTheBudgetIsSpent)
{
    PaintCostCanvas canvas(QSize(100, 100), 25000);
    const FillStyle fill;
    const DrawMode mode;
    canvas.drawPath(rectPath(0, 0, 100, 100), Qt::OddEvenFill, &fill, nullptr, mode);
    canvas.drawPath(rectPath(0, 0, 100, 100), Qt::OddEvenFill, &fill, nullptr, mode);
    try {
        canvas.drawPath(rectPath(0, 0, 100, 100), Qt::OddEvenFill, &fill, nullptr, mode);
        FAIL() << "a third whole fill is over the budget";
    } catch (const MetafileFailure &failure) {
        EXPECT_EQ(failure.fault, MetafileFault::TooLarge);
    }
}

TEST(PaintCost, TextAndImagesCountTheirArea)
{
    PaintCostCanvas canvas(QSize(100, 100), 1e12);
    TextRun run;
    run.text = QStringLiteral("abcd");
    run.font.setPixelSize(10);
    run.opaqueBox = QPolygonF(QRectF(0, 0, 50, 20));
    canvas.drawText(run, {});
    EXPECT_NEAR(canvas.cost(), 400 + 1000 + 16, 1);

    PaintCostCanvas images(QSize(100, 100), 1e12);
    QImage image(10, 10, QImage::Format_RGB32);
    // Stretched over the whole picture and far beyond: the picture's area
    // plus the pixels read.
    images.drawImage(image, QRectF(0, 0, 10, 10), QPolygonF({{0, 0}, {1e6, 0}, {0, 1e6}}), 0x00CC0020, {});
    EXPECT_NEAR(images.cost(), 10000 + 100 + 16, 1);
}

// Filling follows every edge down every row it crosses: a zigzag of a few
// hundred kilobytes over a tall picture costs far more than its area.
TEST(PaintCost, FillsCountTheRowsTheirEdgesCross)
{
    QPainterPath zigzag;
    zigzag.moveTo(0, 0);
    for (int i = 1; i <= 1000; ++i)
        zigzag.lineTo(i % 100, (i % 2) * 100);
    PaintCostCanvas canvas(QSize(100, 100), 1e12);
    const FillStyle fill;
    canvas.drawPath(zigzag, Qt::OddEvenFill, &fill, nullptr, {});
    EXPECT_GE(canvas.cost(), 1000 * 100);
    EXPECT_LE(canvas.cost(), 1000 * 100 + 10000 + 16);
}
