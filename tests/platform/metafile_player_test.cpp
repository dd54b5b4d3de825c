// The device context machine behind both metafile readers, and the painter
// that draws what it resolves.
#include "platform/metafile/paintercanvas.h"
#include "platform/metafile/player.h"
#include "support/recording_canvas.h"

#include <gtest/gtest.h>

#include <QImage>
#include <set>

using namespace platform::metafile;
using testing_support::RecordingCanvas;

namespace {

// The high bit marks a stock object and the rest picks which one. Without the bit the same number
// is a slot of the object table, so 5 and kStock | 5 name different objects. The tests below use 0
// as a white brush, 4 as a black brush and 7 as a black pen.
constexpr std::uint32_t kStock = 0x80000000u;
constexpr std::uint32_t kNullBrush = kStock | 5;
constexpr std::uint32_t kNullPen = kStock | 8;

// Takes the four edges, where QRectF's own constructor from numbers takes a width and a height.
// The edges may run backwards: box(20, 0, 10, 10) has a width of -10, and the mirrored bitmap
// below depends on getting it unsorted.
QRectF box(double l, double t, double r, double b)
{
    return QRectF(QPointF(l, t), QPointF(r, b));
}

// Measures the outline alone: the pen's width travels separately in the stroke and does not widen
// these bounds. Check the number of paths first, so that a missing one ends the test with a clear
// message.
QRectF drawnBounds(const RecordingCanvas &canvas, std::size_t i = 0)
{
    return canvas.paths.at(i).path.boundingRect();
}

// The style is one word of flags, so a caller can join a dash pattern, an end cap and a join with
// |, as PenWidthFollowsTheMapping does.
LogPen pen(QRgb colour, double width = 0, std::uint32_t style = penstyle::kSolid)
{
    LogPen p;
    p.colour = colour;
    p.width = width;
    p.style = style;
    return p;
}

LogBrush brush(QRgb colour)
{
    LogBrush b;
    b.colour = colour;
    return b;
}

} // namespace

// --- Mapping ---

struct MappingCase {
    const char *name;
    // A plain function pointer, so the lambdas in the table must not capture anything. Whatever a
    // case needs has to be written inside its own body.
    void (*setUp)(Player &);
    // In the units of the mapping that setUp has chosen, so the same numbers mean different sizes
    // from case to case.
    QRectF logical;
    QRectF expected; // picture pixels, after the right/bottom edge is left out
};

class Mapping : public testing::TestWithParam<MappingCase> { };

// The set-up has to run before the rectangle, because the expected pixels follow from the mapping
// in force at the moment of drawing. The small tolerance absorbs rounding in the floating-point
// scales.
TEST_P(Mapping, RectangleLandsWhereTheMappingSays)
{
    RecordingCanvas canvas;
    Player player(canvas);
    GetParam().setUp(player);
    player.rectangle(GetParam().logical);
    ASSERT_EQ(canvas.paths.size(), 1u);
    const QRectF got = drawnBounds(canvas);
    const QRectF want = GetParam().expected;
    EXPECT_NEAR(got.left(), want.left(), 1e-6);
    EXPECT_NEAR(got.top(), want.top(), 1e-6);
    EXPECT_NEAR(got.right(), want.right(), 1e-6);
    EXPECT_NEAR(got.bottom(), want.bottom(), 1e-6);
}

// For each expected box, map the logical edges, put them in ascending order, then take one picture
// pixel off the right and the bottom. In one-to-one mapping the box 2, 3, 12, 8 therefore ends at
// 11 and 7.
INSTANTIATE_TEST_SUITE_P(
    Player, Mapping,
    testing::Values(MappingCase{"TextModeIsOneToOne", [](Player &) {}, box(2, 3, 12, 8), box(2, 3, 11, 7)},
                    MappingCase{"TextModeOriginsShift",
                                [](Player &p) {
                                    // A point loses the window origin and gains the viewport
                                    // origin. The left edge becomes 10 - 10 + 1 = 1, and the
                                    // bottom 20 - 10 + 2 = 12, which is 11 without its last pixel.
                                    p.setWindowOrg({10, 10});
                                    p.setViewportOrg({1, 2});
                                },
                                box(10, 10, 20, 20), box(1, 2, 10, 11)},
                    MappingCase{"AnisotropicScalesEachAxis",
                                [](Player &p) {
                                    p.setMapMode(MapMode::Anisotropic);
                                    // Horizontally 100 pixels stand for 1000 units and vertically
                                    // 100 for 100. The right edge 1000 thus lands on 100 and the
                                    // bottom 50 stays 50, before each gives up its pixel.
                                    p.setWindowExt({1000, 100});
                                    p.setViewportExt({100, 100});
                                },
                                box(0, 0, 1000, 50), box(0, 0, 99, 49)},
                    MappingCase{"IsotropicKeepsTheAspect",
                                [](Player &p) {
                                    p.setMapMode(MapMode::Isotropic);
                                    // The axes ask for scales of 2 and 0.5. Keeping the aspect
                                    // means using the smaller for both, so 100 units become 50
                                    // pixels either way and the box still fits the viewport.
                                    p.setWindowExt({100, 100});
                                    p.setViewportExt({200, 50});
                                },
                                box(0, 0, 100, 100), box(0, 0, 49, 49)},
                    MappingCase{"NegativeExtentFlips",
                                [](Player &p) {
                                    p.setMapMode(MapMode::Anisotropic);
                                    // The vertical scale is -1 from an origin of 100, so 0 lands
                                    // on 100 and 50 on 50. The edges change places, and the pixel
                                    // comes off the lower one on screen: 50 to 99, not 51 to 100.
                                    p.setWindowExt({100, -100});
                                    p.setViewportExt({100, 100});
                                    p.setViewportOrg({0, 100});
                                },
                                box(0, 0, 50, 50), box(0, 50, 49, 99)},
                    MappingCase{"LoMetricCountsTenthsOfMillimetresUpwards",
                                [](Player &p) {
                                    // Ten pixels to the millimetre make a tenth of a millimetre
                                    // exactly one pixel. Since this mode counts upwards, -50 lies
                                    // 50 pixels below the origin.
                                    p.setDeviceResolution(10, 10);
                                    p.setMapMode(MapMode::LoMetric);
                                },
                                box(0, 0, 100, -50), box(0, 0, 99, 49)},
                    MappingCase{"ZeroExtentsAreRefused",
                                [](Player &p) {
                                    p.setMapMode(MapMode::Anisotropic);
                                    // A zero on one axis must void the whole call. If the 10
                                    // beside it were still taken, that axis would be scaled by
                                    // ten, but the box comes out one-to-one.
                                    p.setWindowExt({0, 10});
                                    p.setViewportExt({10, 0});
                                },
                                box(1, 1, 5, 5), box(1, 1, 4, 4)},
                    MappingCase{"ScaledWindowExtent",
                                [](Player &p) {
                                    p.setMapMode(MapMode::Anisotropic);
                                    p.setWindowExt({10, 10});
                                    p.setViewportExt({10, 10});
                                    // The arguments are a multiplier and a divisor for each axis.
                                    // The window extent grows to 10 * 2 / 1 = 20 while the
                                    // viewport stays at 10, which halves everything: 20 becomes
                                    // 10, then 9.
                                    p.scaleWindowExt(2, 1, 2, 1);
                                    p.scaleViewportExt(1, 0, 1, 0); // refused: no division by zero
                                },
                                box(0, 0, 20, 20), box(0, 0, 9, 9)},
                    MappingCase{"WorldTransformThenDeviceToPicture",
                                [](Player &p) {
                                    // The order shows in the left edge: 0 is first moved to 5 and
                                    // then doubled to 10, where the reverse order would give 5.
                                    // The right edge is (10 + 5) * 2 = 30, and 29 shows that the
                                    // pixel is taken off after the doubling.
                                    p.setDeviceToPicture(QTransform::fromScale(2, 2));
                                    p.setWorldTransform(QTransform::fromTranslate(5, 0));
                                    // Set would replace the shift by 5 if this matrix were
                                    // accepted. A single value that is not a number spoils it, so
                                    // the earlier transform has to stay in force.
                                    p.modifyWorldTransform(QTransform(std::nan(""), 0, 0, 1, 0, 0),
                                                           WorldTransformMode::Set); // refused
                                },
                                box(0, 0, 10, 10), box(10, 0, 29, 19)}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

TEST(Player, FarAwayCoordinatesAreKeptWithinReach)
{
    RecordingCanvas canvas;
    Player player(canvas);
    // Ten units now mean 10,000,000,000 pixels. The polygon is expected to be drawn all the same,
    // with its points pulled in to within 4,194,304 pixels of the origin instead of being dropped.
    player.setWorldTransform(QTransform::fromScale(1e9, 1e9));
    const QPointF points[] = {{-10, -10}, {10, -10}, {10, 10}};
    player.polygon(points);
    ASSERT_EQ(canvas.paths.size(), 1u);
    const QRectF r = drawnBounds(canvas);
    EXPECT_GE(r.left(), -double(1 << 22));
    EXPECT_LE(r.right(), double(1 << 22));
}

// --- Device context, objects ---

TEST(Player, RestoreDcBringsBackPenMappingAndClip)
{
    RecordingCanvas canvas;
    Player player(canvas);
    player.addObject(pen(qRgb(255, 0, 0)));
    player.selectObject(0);
    player.saveDC(); // level 1: red pen, 1:1
    player.addObject(pen(qRgb(0, 0, 255)));
    player.selectObject(1);
    player.setViewportOrg({100, 0});
    player.intersectClipRect(box(0, 0, 5, 5));
    player.saveDC(); // level 2: blue, shifted, clipped
    player.setViewportOrg({200, 0});

    // A negative number counts back from the newest save, so this returns to level 2: blue,
    // shifted by 100, clipped. A positive one, as in the next restore, names the level itself.
    player.restoreDC(-1);
    player.lineTo({10, 0});
    player.restoreDC(1);
    player.lineTo({10, 0});
    player.restoreDC(-1); // nothing saved any more: ignored
    player.restoreDC(0);
    // Starts and ends at the same point, because the line before it stopped at 10, 0. A line
    // without length is still recorded, which gives a third path whose colour proves that the two
    // idle restores changed nothing.
    player.lineTo({10, 0});

    ASSERT_EQ(canvas.paths.size(), 3u);
    EXPECT_EQ(canvas.paths[0].stroke->colour, QColor(0, 0, 255));
    EXPECT_EQ(drawnBounds(canvas, 0).left(), 100);
    ASSERT_TRUE(canvas.paths[0].mode.clip.has_value());
    EXPECT_EQ(canvas.paths[1].stroke->colour, QColor(255, 0, 0));
    // Also shows that the current position is saved. The first line left it at 10, so without
    // restoring it this line would begin at 10, not 0.
    EXPECT_EQ(drawnBounds(canvas, 1).left(), 0);
    EXPECT_FALSE(canvas.paths[1].mode.clip.has_value());
    EXPECT_EQ(canvas.paths[2].stroke->colour, QColor(255, 0, 0));
}

TEST(Player, ObjectsTakeTheLowestFreeSlot)
{
    RecordingCanvas canvas;
    Player player(canvas);
    player.addObject(pen(qRgb(1, 0, 0))); // 0
    player.addObject(pen(qRgb(2, 0, 0))); // 1
    player.addObject(pen(qRgb(3, 0, 0))); // 2
    // Slot 1 is freed before slot 0 on purpose. A table that refilled its gaps in the order they
    // were freed would put the next pen in slot 1 and fail here.
    player.deleteObject(1);
    player.deleteObject(0);
    player.addObject(pen(qRgb(4, 0, 0)));   // takes 0
    player.addObject(pen(qRgb(5, 0, 0)));   // takes 1
    // Pens and brushes share one numbering. With 0 to 2 occupied again, the brush extends the
    // table. Later selections name a slot by number alone, so a different choice here would make
    // them pick the wrong object.
    player.addObject(brush(qRgb(6, 0, 0))); // takes 3
    // Pairs of a slot and the red value of the pen expected in it. The red channel serves as a
    // name tag, since the canvas sees colours and not slots.
    const std::pair<std::uint32_t, int> expected[] = {{0, 4}, {1, 5}, {2, 3}};
    for (const auto &[slot, red] : expected) {
        player.selectObject(slot);
        player.lineTo({1, 1});
        EXPECT_EQ(canvas.paths.back().stroke->colour.red(), red) << "slot " << slot;
    }
    player.selectObject(3);
    player.rectangle(box(0, 0, 4, 4));
    EXPECT_EQ(canvas.paths.back().fill->colour.red(), 6);
}

TEST(Player, StockAndMissingObjects)
{
    RecordingCanvas canvas;
    Player player(canvas);
    player.selectObject(kNullBrush);
    player.rectangle(box(0, 0, 4, 4));
    ASSERT_EQ(canvas.paths.size(), 1u);
    EXPECT_FALSE(canvas.paths[0].fill.has_value());
    EXPECT_TRUE(canvas.paths[0].stroke.has_value());

    player.selectObject(kNullPen);
    player.rectangle(box(0, 0, 4, 4)); // neither pen nor brush: nothing drawn
    // The count has to stay at one: a shape with nothing to fill or outline it must not reach the
    // canvas as an empty path.
    EXPECT_EQ(canvas.paths.size(), 1u);

    // Both kinds are set to known objects before the two useless selections. An unknown number
    // must leave them alone, so the ellipse has to come out black in fill and outline.
    player.selectObject(kStock | 4);  // black brush
    player.selectObject(kStock | 7);  // black pen
    player.selectObject(kStock | 99); // no such stock object: ignored
    player.selectObject(12345);       // never created: ignored
    player.ellipse(box(0, 0, 4, 4));
    ASSERT_EQ(canvas.paths.size(), 2u);
    EXPECT_EQ(canvas.paths[1].fill->colour, QColor(Qt::black));
    EXPECT_EQ(canvas.paths[1].stroke->colour, QColor(Qt::black));
}

TEST(Player, PenWidthFollowsTheMapping)
{
    RecordingCanvas canvas;
    Player player(canvas);
    player.setMapMode(MapMode::Anisotropic);
    player.setWindowExt({10, 10});
    player.setViewportExt({40, 40});
    // The pen's width is in logical units. Ten units cover 40 pixels, so a width of 2 becomes 8.
    // The dash, cap and join have to be told apart again from the one style word.
    player.addObject(pen(qRgb(0, 0, 0), 2, penstyle::kDash | penstyle::kEndCapFlat | penstyle::kJoinMiter));
    player.selectObject(0);
    player.lineTo({5, 5});
    ASSERT_EQ(canvas.paths.size(), 1u);
    EXPECT_DOUBLE_EQ(canvas.paths[0].stroke->width, 8);
    EXPECT_EQ(canvas.paths[0].stroke->dash, LineDash::Dash);
    EXPECT_EQ(canvas.paths[0].stroke->cap, Qt::FlatCap);
    EXPECT_EQ(canvas.paths[0].stroke->join, Qt::MiterJoin);
}

// --- Paths and arcs ---

TEST(Player, PathIsDrawnOnlyWhenFilledOrStroked)
{
    RecordingCanvas canvas;
    Player player(canvas);
    player.beginPath();
    player.moveTo({0, 0});
    player.lineTo({10, 0});
    player.lineTo({10, 10});
    player.closeFigure();
    // While a path is open, shapes are added to it just as lines are, and none of them reaches the
    // canvas.
    player.rectangle(box(20, 20, 30, 30));
    player.endPath();
    EXPECT_TRUE(canvas.paths.empty());
    player.strokeAndFillPath();
    ASSERT_EQ(canvas.paths.size(), 1u);
    EXPECT_TRUE(canvas.paths[0].fill.has_value());
    EXPECT_TRUE(canvas.paths[0].stroke.has_value());
    // The triangle covers 0 to 10 and the rectangle 20 to 29, since a rectangle loses its last
    // pixel inside a path too. The single path spans both.
    EXPECT_EQ(drawnBounds(canvas), box(0, 0, 29, 29));
    player.fillPath(); // the path is used up
    EXPECT_EQ(canvas.paths.size(), 1u);
}

TEST(Player, ClipPathBecomesTheClipRegion)
{
    RecordingCanvas canvas;
    Player player(canvas);
    player.beginPath();
    // Drawn as a rectangle, 11 units leave an outline from 0 to 10. The region made of it is 10
    // pixels wide and holds the pixels 0 to 9.
    player.rectangle(box(0, 0, 11, 11));
    player.endPath();
    player.selectClipPath(ClipCombine::Copy);
    player.lineTo({100, 100});
    ASSERT_EQ(canvas.paths.size(), 1u);
    ASSERT_TRUE(canvas.paths[0].mode.clip.has_value());
    EXPECT_EQ(canvas.paths[0].mode.clip->boundingRect(), QRect(0, 0, 10, 10));
}

TEST(Player, ArcsGoCounterClockwiseUnlessToldOtherwise)
{
    // From the right-hand end of a circle to its top: a quarter arc
    // counter-clockwise, three quarters clockwise.
    for (const bool clockwise : {false, true}) {
        RecordingCanvas canvas;
        Player player(canvas);
        player.setArcDirectionClockwise(clockwise);
        // After the box come the start point and the end point. Both runs use the same two, so the
        // direction alone decides which part of the circle is drawn, and the left edge of the
        // bounds tells them apart.
        player.arc(box(0, 0, 100, 100), {100, 50}, {50, 0});
        ASSERT_EQ(canvas.paths.size(), 1u);
        const QRectF r = drawnBounds(canvas);
        if (clockwise)
            EXPECT_NEAR(r.left(), 0, 1) << "three quarters reach the left side";
        else
            EXPECT_NEAR(r.left(), 50, 1) << "a quarter stays in the top-right";
    }
}

TEST(Player, PieAndChordAreClosedShapes)
{
    RecordingCanvas canvas;
    Player player(canvas);
    player.pie(box(0, 0, 100, 100), {100, 50}, {50, 0});
    player.chord(box(0, 0, 100, 100), {100, 50}, {50, 0});
    ASSERT_EQ(canvas.paths.size(), 2u);
    // The point 60, 40 lies between the centre and the straight line from 100, 50 to 50, 0. The
    // pie includes the centre and so contains it, while the chord has that line as its edge and
    // does not. The point 80, 20 is beyond the line but still inside the circle, so the chord
    // holds it.
    EXPECT_TRUE(canvas.paths[0].path.contains(QPointF(60, 40)));
    EXPECT_TRUE(canvas.paths[0].fill.has_value());
    EXPECT_FALSE(canvas.paths[1].path.contains(QPointF(60, 40))) << "the chord cuts the corner off";
    EXPECT_TRUE(canvas.paths[1].path.contains(QPointF(80, 20)));
}

// --- Clipping ---

TEST(Player, ClipRectanglesCombine)
{
    RecordingCanvas canvas;
    Player player(canvas);
    player.intersectClipRect(box(0, 0, 100, 100));
    // Clip rectangles, unlike drawn ones, keep their full size. Cutting the columns 0 to 49 out of
    // 0 to 99 leaves a region 50 pixels wide that starts at 50.
    player.excludeClipRect(box(0, 0, 50, 100));
    player.lineTo({1, 1});
    ASSERT_TRUE(canvas.paths[0].mode.clip.has_value());
    EXPECT_EQ(canvas.paths[0].mode.clip->boundingRect(), QRect(50, 0, 50, 100));

    player.offsetClipRegion({5, 5});
    player.lineTo({1, 1});
    EXPECT_EQ(canvas.paths[1].mode.clip->boundingRect(), QRect(55, 5, 50, 100));

    // Having no region means drawing without a clip. That is a different state from an empty
    // region, which would hide everything, so the canvas must receive no clip at all.
    player.selectClipRegion(std::nullopt, ClipCombine::Copy);
    player.lineTo({1, 1});
    EXPECT_FALSE(canvas.paths[2].mode.clip.has_value());
}

// --- Text ---

TEST(Player, TextAlignmentAndCurrentPosition)
{
    RecordingCanvas canvas;
    Player player(canvas);
    LogFont font;
    // A negative height gives the size of the letters without its sign, so the font is expected at
    // 20 pixels.
    font.height = -20;
    player.addObject(font);
    player.selectObject(0);
    player.setBackgroundMode(false);
    // With given advances the width of the text is 30 whatever font the machine has, which is what
    // makes the positions below exact: right-aligned at 100, the run starts at 70.
    const double advances[] = {10, 10, 10};

    player.setTextAlign(textalign::kRight | textalign::kBaseline);
    player.textOut({100, 50}, QStringLiteral("abc"), advances, {});
    ASSERT_EQ(canvas.texts.size(), 1u);
    EXPECT_DOUBLE_EQ(canvas.texts[0].run.origin.x(), 70);
    EXPECT_DOUBLE_EQ(canvas.texts[0].run.origin.y(), 50);
    EXPECT_EQ(canvas.texts[0].run.font.pixelSize(), 20);
    EXPECT_FALSE(canvas.texts[0].run.opaqueBox.has_value());

    // From here the text starts at the current position and the point passed in is ignored, hence
    // the absurd 999. Each run then moves the position by its width: the first starts at 5, the
    // second at 5 + 30 = 35.
    player.setTextAlign(textalign::kUpdateCp | textalign::kBaseline);
    player.moveTo({5, 5});
    player.textOut({999, 999}, QStringLiteral("abc"), advances, {});
    player.textOut({999, 999}, QStringLiteral("abc"), advances, {});
    ASSERT_EQ(canvas.texts.size(), 3u);
    EXPECT_DOUBLE_EQ(canvas.texts[1].run.origin.x(), 5);
    EXPECT_DOUBLE_EQ(canvas.texts[2].run.origin.x(), 35);
}

TEST(Player, OpaqueTextFillsItsRectangle)
{
    RecordingCanvas canvas;
    Player player(canvas);
    player.setBackgroundColour(qRgb(0, 255, 0));
    TextOptions options;
    // The filled box has to be this rectangle and not the extent of the single letter. Filling and
    // clipping are separate options, and the checks below look at both.
    options.rect = box(0, 0, 40, 20);
    options.opaque = true;
    options.clipped = true;
    player.textOut({0, 0}, QStringLiteral("x"), {}, options);
    ASSERT_EQ(canvas.texts.size(), 1u);
    ASSERT_TRUE(canvas.texts[0].run.opaqueBox.has_value());
    EXPECT_EQ(canvas.texts[0].run.opaqueBox->boundingRect(), box(0, 0, 40, 20));
    EXPECT_EQ(canvas.texts[0].mode.background, QColor(0, 255, 0));
    ASSERT_TRUE(canvas.texts[0].mode.clip.has_value());
    EXPECT_EQ(canvas.texts[0].mode.clip->boundingRect(), QRect(0, 0, 40, 20));
}

TEST(Player, TextFollowsEscapementAndRotation)
{
    RecordingCanvas canvas;
    Player player(canvas);
    LogFont font;
    // Escapement counts tenths of a degree, so 900 is a quarter turn.
    font.escapement = 900;
    player.addObject(font);
    player.selectObject(0);
    player.textOut({0, 0}, QStringLiteral("up"), {}, {});
    player.setWorldTransform(QTransform().rotate(-90)); // y grows downwards: counter-clockwise on screen
    player.textOut({0, 0}, QStringLiteral("up"), {}, {});
    ASSERT_EQ(canvas.texts.size(), 2u);
    EXPECT_DOUBLE_EQ(canvas.texts[0].run.angle, 90);
    // The font's own 90 degrees and the 90 of the world transform add up. The angle of the
    // transform has to be recovered from its matrix, so this comparison allows for rounding where
    // the first does not.
    EXPECT_NEAR(canvas.texts[1].run.angle, 180, 1e-9);
}

// --- Drawing with the painter ---

namespace {

QImage whitePicture(int w, int h)
{
    // A new QImage holds undefined pixels, so the fill is needed. In this format a pixel reads
    // back with an alpha of 255, which keeps comparisons with qRgb values exact.
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// Looks at the whole picture instead of sample points, so a single blended pixel anywhere appears
// as an extra colour.
std::set<QRgb> coloursOf(const QImage &image)
{
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    return colours;
}

} // namespace

TEST(PainterCanvas, RectangleLeavesOutItsRightAndBottomEdges)
{
    QImage image = whitePicture(20, 20);
    {
        // The block ends the player and the canvas before the picture is examined, so that nothing
        // is still painting on it. The other painter tests are laid out the same way.
        PainterCanvas canvas(image, {0, 0}, image.size());
        Player player(canvas);
        player.selectObject(kStock | 4); // black brush
        player.rectangle(box(2, 2, 12, 12));
    }
    for (int i = 0; i < 20; ++i) {
        // The edges 2 and 12 enclose ten pixels, 2 to 11. Row 5 and column 5 both pass through the
        // square, so one loop checks all four sides.
        const bool inside = i >= 2 && i <= 11;
        EXPECT_EQ(image.pixel(i, 5) == qRgb(0, 0, 0), inside) << "column " << i;
        EXPECT_EQ(image.pixel(5, i) == qRgb(0, 0, 0), inside) << "row " << i;
    }
}

TEST(PainterCanvas, DrawsWithoutAntiAliasing)
{
    QImage image = whitePicture(64, 64);
    {
        PainterCanvas canvas(image, {0, 0}, image.size());
        Player player(canvas);
        player.addObject(brush(qRgb(255, 0, 0)));
        player.addObject(pen(qRgb(0, 0, 255), 3));
        player.addObject([] {
            LogFont f;
            f.height = -24;
            return f;
        }());
        player.selectObject(0);
        player.selectObject(1);
        player.selectObject(2);
        player.setBackgroundMode(false);
        player.ellipse(box(3, 3, 60, 41));
        // Slanted edges, like the curve of the ellipse and the letters, are where smoothing would
        // produce mixed colours. The set below therefore allows nothing but the ground, the brush,
        // the pen and the text.
        const QPointF triangle[] = {{0, 63}, {63, 45}, {30, 50}};
        player.polygon(triangle);
        player.textOut({5, 40}, QStringLiteral("Ag"), {}, {});
    }
    const std::set<QRgb> expected = {qRgb(255, 255, 255), qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(0, 0, 0)};
    for (const QRgb c : coloursOf(image))
        EXPECT_TRUE(expected.count(c)) << std::hex << c;
}

TEST(PainterCanvas, XorTwiceRestoresThePicture)
{
    QImage image = whitePicture(30, 30);
    {
        PainterCanvas canvas(image, {0, 0}, image.size());
        Player player(canvas);
        player.addObject(brush(qRgb(0, 128, 255)));
        player.selectObject(0);
        player.selectObject(kNullPen);
        player.selectObject(kStock | 4);
        player.rectangle(box(10, 10, 20, 20)); // black square
        player.addObject(brush(qRgb(0, 128, 255)));
        player.selectObject(1);
        // The mode is passed as a bare number, hence the cast. It applies to what is drawn from
        // now on, so the black square above was painted plainly.
        player.setRop2(static_cast<std::uint32_t>(RasterOp::XorPen));
        player.ellipse(box(0, 0, 30, 30));
    }
    EXPECT_EQ(image.pixel(15, 15), qRgb(0, 128, 255)) << "black xor colour";
    // White has all bits set, so xor inverts the colour: 255 - 0, 255 - 128 and 255 - 255 give
    // 255, 127 and 0. Black has none set and takes on the colour unchanged.
    EXPECT_EQ(image.pixel(15, 3), qRgb(255, 127, 0)) << "white xor colour";
    // Two opaque pixels combined by xor over all 32 bits would get an alpha of 255 xor 255 = 0, so
    // the operation must leave that byte opaque.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            ASSERT_EQ(qAlpha(image.pixel(x, y)), 255);
    {
        // A new player starts with an empty object table, so the brush is in slot 0 again.
        // Applying the same colour with xor a second time cancels the first, and only black and
        // white may remain.
        PainterCanvas canvas(image, {0, 0}, image.size());
        Player player(canvas);
        player.addObject(brush(qRgb(0, 128, 255)));
        player.selectObject(0);
        player.selectObject(kNullPen);
        player.setRop2(static_cast<std::uint32_t>(RasterOp::XorPen));
        player.ellipse(box(0, 0, 30, 30));
    }
    EXPECT_EQ(coloursOf(image), (std::set<QRgb>{qRgb(255, 255, 255), qRgb(0, 0, 0)}));
}

struct RopCase {
    RasterOp rop;
    // What a red brush leaves on a white ground. The values follow bit by bit: NotXorPen inverts
    // red xor white, and since that is cyan, the result is red again; MaskPenNot combines red with
    // inverted white, which is black.
    QRgb onWhite;
};

TEST(PainterCanvas, BinaryRasterOperations)
{
    const RopCase cases[] = {
        {RasterOp::Black, qRgb(0, 0, 0)},       {RasterOp::White, qRgb(255, 255, 255)},
        {RasterOp::Nop, qRgb(255, 255, 255)},   {RasterOp::Not, qRgb(0, 0, 0)},
        {RasterOp::CopyPen, qRgb(255, 0, 0)},   {RasterOp::NotCopyPen, qRgb(0, 255, 255)},
        {RasterOp::MaskPen, qRgb(255, 0, 0)},   {RasterOp::MergeNotPen, qRgb(255, 255, 255)},
        {RasterOp::NotXorPen, qRgb(255, 0, 0)}, {RasterOp::MaskPenNot, qRgb(0, 0, 0)},
    };
    for (const RopCase &c : cases) {
        // Each operation gets a new white picture, because most of them depend on what is already
        // there.
        QImage image = whitePicture(8, 8);
        {
            PainterCanvas canvas(image, {0, 0}, image.size());
            Player player(canvas);
            player.addObject(brush(qRgb(255, 0, 0)));
            player.selectObject(0);
            player.selectObject(kNullPen);
            player.setRop2(static_cast<std::uint32_t>(c.rop));
            player.rectangle(box(0, 0, 9, 9));
        }
        EXPECT_EQ(image.pixel(4, 4), c.onWhite) << "rop " << int(c.rop);
        EXPECT_EQ(qAlpha(image.pixel(4, 4)), 255);
    }
}

TEST(PainterCanvas, DrawsOnlyInsideItsAreaAndClip)
{
    QImage image = whitePicture(40, 40);
    {
        // The canvas covers the image pixels 10 to 29 in both directions and its origin is at 10,
        // 10. The player's coordinates count from there, so the clip from 0 to 5 means the image
        // pixels 10 to 14.
        PainterCanvas canvas(image, {10, 10}, {20, 20});
        Player player(canvas);
        player.selectObject(kStock | 4);
        player.rectangle(box(-100, -100, 100, 100));
        player.intersectClipRect(box(0, 0, 5, 5));
        player.selectObject(kStock | 0);
        player.rectangle(box(-100, -100, 100, 100));
    }
    EXPECT_EQ(image.pixel(9, 9), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(30, 30), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(29, 29), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(12, 12), qRgb(255, 255, 255)) << "inside the clip: white";
    EXPECT_EQ(image.pixel(16, 12), qRgb(0, 0, 0)) << "outside the clip: black stays";
}

TEST(PainterCanvas, BitmapIsStretchedAndMirroredIntoPlace)
{
    QImage source(2, 1, QImage::Format_RGB32);
    source.setPixel(0, 0, qRgb(255, 0, 0));
    source.setPixel(1, 0, qRgb(0, 0, 255));
    QImage image = whitePicture(20, 10);
    {
        PainterCanvas canvas(image, {0, 0}, image.size());
        Player player(canvas);
        // Two source pixels stretched over ten columns give red in 0 to 4 and blue in 5 to 9. The
        // mirrored copy fills 10 to 19 the other way round, and the samples below are taken well
        // inside the four blocks.
        player.drawBitmap(source, QRectF(0, 0, 2, 1), box(0, 0, 10, 10), 0x00CC0020);
        player.drawBitmap(source, QRectF(0, 0, 2, 1), box(20, 0, 10, 10), 0x00CC0020); // mirrored
        player.drawBitmap(source, QRectF(0, 0, 2, 1), box(0, 0, 20, 10), 0x00AA0029);  // leaves all
    }
    EXPECT_EQ(image.pixel(2, 5), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(7, 5), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(12, 5), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(17, 5), qRgb(255, 0, 0));
}

TEST(Player, FaceNameComesBeforeTheFamilyByte)
{
    // Office files often pair a face with an odd family byte; the family
    // only guides the choice when no font answers to the face.
    struct Case {
        const char *face;
        std::uint8_t pitchAndFamily;
        QFont::StyleHint hint;
    };
    // The upper half of the byte is the family: 1 asks for a serif font, 2 for a sans serif and 3
    // for a fixed pitch. The first case expects no hint at all, which needs a machine where some
    // font answers to that face.
    const Case cases[] = {
        {"Times New Roman", 0x22, QFont::AnyStyle}, // swiss family byte, serif face
        {"Tramivo unknown face", 0x12, QFont::Serif},
        {"", 0x31, QFont::TypeWriter},
        {"Impact", 0x22, QFont::SansSerif}, // fontconfig offers dingbats for it here
    };
    for (const Case &c : cases) {
        RecordingCanvas canvas;
        Player player(canvas);
        LogFont font;
        font.faceName = QString::fromLatin1(c.face);
        font.pitchAndFamily = c.pitchAndFamily;
        player.addObject(font);
        player.selectObject(0);
        player.textOut({0, 20}, QStringLiteral("x"), {}, {});
        ASSERT_EQ(canvas.texts.size(), 1u);
        EXPECT_EQ(canvas.texts[0].run.font.styleHint(), c.hint) << c.face;
    }
}

// Cutting a line into dashes costs per dash: a hostile file can ask for
// hundreds of millions. Past a hundred thousand dashes the line is drawn whole.
TEST(PainterCanvas, EndlessDashedLinesAreDrawnWhole)
{
    struct Case {
        double length;
        bool gaps;
    };
    // The short line proves that dots are really cut; the long one crosses the same twenty columns
    // but has too many dashes. Seen inside the picture, the total length is all that differs.
    for (const Case c : {Case{20, true}, Case{300000, false}}) {
        QImage image = whitePicture(20, 3);
        {
            PainterCanvas canvas(image, {0, 0}, image.size());
            Player player(canvas);
            player.addObject(pen(qRgb(0, 0, 0), 0, penstyle::kDot));
            player.selectObject(0);
            // With a transparent background the gaps show the white beneath them, and those pixels
            // are what the loop counts.
            player.setBackgroundMode(false);
            player.moveTo({0, 1});
            player.lineTo({c.length, 1});
        }
        int white = 0;
        for (int x = 0; x < 20; ++x)
            white += image.pixel(x, 1) == qRgb(255, 255, 255);
        EXPECT_EQ(white > 0, c.gaps) << "line of " << c.length << " pixels";
    }
}

// Found by fuzzing: Qt makes an empty region of a polygon taller than about
// a hundred thousand pixels (and loses memory doing it), so a clip path that
// reached far above the picture clipped everything away; and a zigzag path
// makes a region of millions of rectangles (seconds, hundreds of megabytes).
TEST(Player, TallClipPathStillClips)
{
    RecordingCanvas canvas;
    Player player(canvas);
    player.setPictureArea(QRect(0, 0, 100, 100));
    player.beginPath();
    // The last corner lies five million pixels down, so within the picture the shape is
    // practically a column from 10 to 60. That is why 30, 40 and 12, 95 are inside it and 70, 40
    // is not.
    const QPointF tall[] = {{10, 10}, {60, 10}, {60, 60}, {10, 5000000}};
    player.polygon(tall);
    player.endPath();
    player.selectClipPath(ClipCombine::Copy);
    player.lineTo({1, 1});
    ASSERT_EQ(canvas.paths.size(), 1u);
    ASSERT_TRUE(canvas.paths[0].mode.clip.has_value());
    const QRegion &clip = *canvas.paths[0].mode.clip;
    EXPECT_TRUE(clip.contains(QPoint(30, 40)));
    EXPECT_TRUE(clip.contains(QPoint(12, 95)));
    EXPECT_FALSE(clip.contains(QPoint(70, 40)));
    EXPECT_LE(clip.boundingRect().bottom(), 101) << "cut to the picture";
}

TEST(Player, ZigzagClipPathIsRefused)
{
    RecordingCanvas canvas;
    Player player(canvas);
    player.setPictureArea(QRect(0, 0, 2000, 2000));
    std::vector<QPointF> zigzag;
    // The points are half a pixel apart and jump between the top and the bottom, so nearly 4000
    // edges cross each of the 2000 rows. All of it lies inside the picture area, where cutting to
    // the picture cannot make it any simpler.
    for (int i = 0; i < 4000; ++i)
        zigzag.emplace_back(i / 2.0, (i % 2) * 2000);
    player.beginPath();
    player.polygon(zigzag);
    player.endPath();
    // Caught by hand because the kind of fault matters as well as the throw. FAIL covers the case
    // where the clip is accepted.
    try {
        player.selectClipPath(ClipCombine::Copy);
        FAIL() << "8 million row crossings";
    } catch (const MetafileFailure &failure) {
        EXPECT_EQ(failure.fault, MetafileFault::TooLarge);
    }
}

// A run-length bitmap of a few bytes can stand for sixteen million pixels:
// a file of thousands of them would decode gigabytes. One play holds at most
// kMostBitmapPixels of bitmaps, in records and pattern brushes alike.
TEST(Player, BitmapsOfOnePlayAreBounded)
{
    RecordingCanvas canvas;
    Player player(canvas);
    // A single buffer serves all four uses, as copies of a QImage share their pixels, yet the
    // player has to count it every time. Its contents are never looked at, so it is not filled.
    const QImage quarter(8192, 4096, QImage::Format_RGB32); // 2^25 pixels
    LogBrush pattern;
    pattern.kind = BrushKind::Pattern;
    pattern.pattern = quarter;
    player.addObject(pattern);
    // The target and the source part are tiny to keep drawing cheap. The whole bitmap still counts
    // towards the limit, not the part that is shown.
    player.drawBitmap(quarter, QRectF(0, 0, 1, 1), box(0, 0, 1, 1), 0x00CC0020);
    player.createObject(7, pattern);
    // The fourth quarter: 4 * 2^25 = 2^27 pixels. Reaching the limit exactly is allowed, so this
    // call must not throw, and the single pixel after it must.
    player.drawBitmap(quarter, QRectF(0, 0, 1, 1), box(0, 0, 1, 1), 0x00CC0020); // 2^27 in all
    try {
        player.drawBitmap(QImage(1, 1, QImage::Format_RGB32), QRectF(0, 0, 1, 1), box(0, 0, 1, 1),
                          0x00CC0020);
        FAIL() << "one pixel more than a play may hold";
    } catch (const MetafileFailure &failure) {
        EXPECT_EQ(failure.fault, MetafileFault::TooLarge);
    }
}
