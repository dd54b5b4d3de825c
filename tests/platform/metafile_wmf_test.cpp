// The Windows metafile reader: headers and natural size, the mapping of the
// file's window onto the picture, the records it plays (parameters stored
// last argument first), the object table, and the faults of damaged files.

#include "platform/metafile/boundscanvas.h"
#include "platform/metafile/player.h"
#include "platform/metafile/wmf.h"
#include "support/corpus.h"
#include "support/recording_canvas.h"
#include "support/test_support.h"
#include "wmf_builder.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QRegion>

#include <cmath>
#include <functional>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

using platform::metafile::MetafileFailure;
using platform::metafile::MetafileFault;
using testing_support::RecordingCanvas;
using namespace wmf_fixtures;

// GoogleTest finds PrintTo by argument-dependent lookup. QRectF lives in the global namespace, so
// this overload has to stand there too: inside the unnamed namespace below, the lookup would miss
// it and a failed comparison would not print the rectangle in this form.
void PrintTo(const QRectF &r, std::ostream *os)
{
    *os << "QRectF(" << r.x() << ", " << r.y() << " " << r.width() << "x" << r.height() << ")";
}

// Global for the same reason as the rectangle printer. Besides failed comparisons, the corpus test
// prints text origins with it through PrintToString.
void PrintTo(const QPointF &p, std::ostream *os)
{
    *os << "(" << p.x() << ", " << p.y() << ")";
}

namespace platform::metafile {
// Placed in the namespace of MetafileFault so that GoogleTest's lookup reaches it, also when the
// fault sits inside a std::optional, which is how the tests compare faults.
void PrintTo(MetafileFault fault, std::ostream *os)
{
    // Indexed by the enumerator's value, so the names must stay in the order of the enumerators,
    // with one name for each of them. A fault added to the enum needs its name added here at the
    // same position.
    static const char *const names[] = {"BadHeader",  "Truncated", "BadRecord", "BadCount",
                                        "MissingEnd", "TooLarge",  "BadBitmap"};
    *os << names[static_cast<int>(fault)];
}
} // namespace platform::metafile

namespace {

using platform::metafile::NaturalSize;

// Turns the reader's exception into a value: nothing means the file played to its end, otherwise
// the fault it stopped at. Only MetafileFailure is caught; an exception of another type leaves the
// function and fails the test. The caller owns the canvas and can look at it after either outcome.
std::optional<MetafileFault> playInto(const Bytes &file, RecordingCanvas &canvas)
{
    try {
        platform::metafile::Player player(canvas);
        platform::metafile::playWmf(file, player);
        return std::nullopt;
    } catch (const MetafileFailure &failure) {
        return failure.fault;
    }
}

// For tests that only ask how a file ends: what it draws goes to a canvas that is thrown away on
// return.
std::optional<MetafileFault> playFault(const Bytes &file)
{
    RecordingCanvas canvas;
    return playInto(file, canvas);
}

// The counterpart of playFault for the natural size alone. Header and size tests compare both
// results, because a bad file has to be refused with the same fault whether it is only measured or
// actually played.
std::optional<MetafileFault> sizeFault(const Bytes &file)
{
    try {
        platform::metafile::wmfNaturalSize(file);
        return std::nullopt;
    } catch (const MetafileFailure &failure) {
        return failure.fault;
    }
}

// Most record tests draw on a 200 x 100 picture at one pixel per unit.
Bytes unitPicture(const WmfBuilder &records)
{
    // Left, top, right, bottom, then units per inch. 200 x 96 / 96 is 200 pixels and 100 x 96 / 96
    // is 100, so the coordinates in a test's records can be read directly as picture pixels as
    // long as the file sets no window of its own.
    return records.placeable(0, 0, 200, 100, 96);
}

// For files that must play without a fault. It uses EXPECT because an ASSERT can only stand in a
// function returning void; the calling test therefore goes on after a fault, and has to check the
// number of paths, images or texts before it indexes them.
RecordingCanvas played(const Bytes &file)
{
    RecordingCanvas canvas;
    const auto fault = playInto(file, canvas);
    EXPECT_EQ(fault, std::nullopt);
    return canvas;
}

// Boxes come out of the player without their right and bottom edges, as GDI
// draws them.
QRectF drawnBox(double left, double top, double right, double bottom)
{
    // The pixel is taken off after the mapping, in picture pixels and not in file units. A
    // rectangle of 100 units in a window of two units per pixel covers 0 to 50, and its path runs
    // from 0 to 49.
    return QRectF(QPointF(left, top), QPointF(right - 1, bottom - 1));
}

// Compares the four edges rather than position and size, so the tolerance holds for each edge on
// its own. Half a pixel suits curves, whose bounding boxes need not come out at whole numbers; the
// bounds test passes 1e-6 to allow for rounding only.
bool near(const QRectF &a, const QRectF &b, double tolerance = 0.5)
{
    return std::abs(a.left() - b.left()) <= tolerance && std::abs(a.top() - b.top()) <= tolerance
        && std::abs(a.right() - b.right()) <= tolerance && std::abs(a.bottom() - b.bottom()) <= tolerance;
}

// Function numbers handed to WmfBuilder::record() together with the parameters in the order the
// file stores them. A box therefore reads bottom, right, top, left and a position reads y, x,
// while the points of polylines and polygons stay x, y.
constexpr std::uint16_t kSetBkColor = 0x0201, kSetTextColor = 0x0209, kSetMapMode = 0x0103,
                        kSetViewportOrg = 0x020D, kSetViewportExt = 0x020E, kOffsetViewportOrg = 0x0211,
                        kScaleViewportExt = 0x0412, kOffsetWindowOrg = 0x020F, kScaleWindowExt = 0x0410,
                        kMoveTo = 0x0214, kLineTo = 0x0213, kPolyline = 0x0325, kPolyPolygon = 0x0538,
                        kArc = 0x0817, kChord = 0x0830, kPie = 0x081A, kEllipse = 0x0418, kRoundRect = 0x061C,
                        kSetPixel = 0x041F, kTextOut = 0x0521, kExtTextOut = 0x0A32, kSaveDc = 0x001E,
                        kRestoreDc = 0x0127, kEscape = 0x0626, kCreatePalette = 0x00F7,
                        kCreateRegion = 0x06FF, kCreatePatternBrush = 0x01F9, kCreateBitmap = 0x06FE,
                        kPaintRegion = 0x012B, kFillRegion = 0x0228, kSelectClipRegion = 0x012C,
                        kIntersectClipRect = 0x0416, kExcludeClipRect = 0x0415, kPatBlt = 0x061D,
                        kDibBitBlt = 0x0940, kDibStretchBlt = 0x0B41, kStretchDib = 0x0F43,
                        kSetDibToDev = 0x0D33, kDibCreatePatternBrush = 0x0142, kSelectPalette = 0x0234,
                        kRealizePalette = 0x0035;

// Raster operations, stored as 32 bits in front of the other blit parameters. In the blit tests
// the first goes with a bitmap to copy, the second with a target to be painted by the current
// brush.
constexpr std::uint32_t kSrcCopy = 0x00CC0020, kPatCopy = 0x00F00021;

// Already in stored form, so they can be joined to parameter words: kBlue + words({7, 9}) is a
// complete SETPIXEL, the colour followed by y and x.
const Bytes kRed = colourRef(255, 0, 0), kGreen = colourRef(0, 255, 0), kBlue = colourRef(0, 0, 255);

// A region of scans: each scan is top, bottom and its left/right pairs.
struct Scan {
    // The bottom is exclusive: a scan from 10 to 20 covers ten rows, 10 to 19.
    int top, bottom;
    // Left and right of each span, the right exclusive: 10 to 30 is 20 pixels wide. Pixels between
    // two spans are outside the region.
    std::vector<std::pair<int, int>> spans;
};

// Builds the parameters of a CREATEREGION record. The fixed part is 11 words, hence the 22 in the
// region size. The largest scan and the box are left at zero, so the shapes the tests expect can
// only come from the scans themselves.
Bytes regionParams(const std::vector<Scan> &scans)
{
    Bytes scanBytes;
    for (const Scan &scan : scans) {
        // The count is in coordinates, two for each span. The scan 10 to 20 with spans 10-30 and
        // 40-50 becomes 4, 10, 20, 10, 30, 40, 50 and a closing 4.
        scanBytes = scanBytes + words({int(scan.spans.size() * 2), scan.top, scan.bottom});
        for (const auto &[left, right] : scan.spans)
            scanBytes = scanBytes + words({left, right});
        // The count is stored a second time after the spans. Without it the next scan would start
        // one word early and be read out of step.
        scanBytes = scanBytes + words({int(scan.spans.size() * 2)});
    }
    // next in chain, object type, object count (32 bits), region size, scan count, largest scan, box
    return words({0, 6, 0, 0, int(22 + scanBytes.size()), int(scans.size()), 0, 0, 0, 0, 0}) + scanBytes;
}

// ---------------------------------------------------------------------------
// Headers and natural size

TEST(WmfHeader, PlaceableBoxIsMeasuredAt96PixelsAnInchWithHalvesToEven)
{
    // Width and height are the expected pixels, worked out as the unsigned extent x 96 / units per
    // inch.
    struct Case {
        int left, top, right, bottom, unitsPerInch;
        std::int64_t width, height;
    };
    // The 1.5 and 7.5 of the third case would also pass with halves rounded up; the 2.5 that must
    // become 2 in the fourth is what pins down rounding to even. In the last case -1082 to 682 is
    // 1764 units, 169.344 pixels, and 714 to 2361 is 1647 units, 158.112 pixels.
    const Case cases[] = {
        {0, 0, 1000, 500, 1000, 96, 48}, // exact
        {100, 50, 0, 0, 1000, 10, 5},    // right of left and above top: the size is unsigned
        {0, 0, 1, 5, 64, 2, 8},          // 1.5 -> 2, 7.5 -> 8
        {0, 0, 5, 7, 192, 2, 4},         // 2.5 -> 2, 3.5 -> 4
        {-1082, 714, 682, 2361, 1000, 169, 158},
    };
    for (const Case &c : cases) {
        const Bytes file = WmfBuilder().eof().placeable(c.left, c.top, c.right, c.bottom, c.unitsPerInch);
        const NaturalSize size = platform::metafile::wmfNaturalSize(file);
        EXPECT_EQ(size.width, c.width) << c.left << "," << c.top << "," << c.right << "," << c.bottom;
        EXPECT_EQ(size.height, c.height) << c.left << "," << c.top << "," << c.right << "," << c.bottom;
    }
}

// The search for the extent has to pass over the origin and the rectangle, stop at the first
// SETWINDOWEXT and leave the later 50 x 50 aside. The extent's sign only turns the axis, so -200
// counts as a height of 200.
TEST(WmfHeader, WithoutPlaceableHeaderTheFirstWindowExtentIsTheSize)
{
    const Bytes file = WmfBuilder()
                           .setWindowOrg(10, 20)
                           .rectangle(0, 0, 5, 5)
                           .setWindowExt(300, -200)
                           .setWindowExt(50, 50)
                           .eof()
                           .plain();
    const NaturalSize size = platform::metafile::wmfNaturalSize(file);
    EXPECT_EQ(size.width, 300);
    EXPECT_EQ(size.height, 200);
}

TEST(WmfHeader, FilesThatAreNotMetafilesOrWhoseHeaderContradictsItselfAreRefused)
{
    // One sound file, from which the cases make their headers. Each call changes a single thing,
    // so a refusal can only be due to the header field named in the case.
    const WmfBuilder ok = WmfBuilder().setWindowExt(10, 10).eof();
    // 30 bytes hold the whole placeable header of 22 bytes and 8 of the 18 bytes of the metafile
    // header behind it. The file has been recognised by then, so the fault is Truncated and not
    // BadHeader.
    Bytes placeableCut = ok.placeable(0, 0, 10, 10, 96);
    placeableCut.resize(30);
    struct Case {
        const char *name;
        Bytes file;
        MetafileFault fault;
    };
    // Bytes(10, 1) is ten bytes of value 1, too few for the 18 bytes of a header. The last case
    // has a sound header and sound records; it fails because none of the three sources of a size,
    // the placeable box, a window extent or a drawing, is there.
    const Case cases[] = {
        {"empty file", {}, MetafileFault::BadHeader},
        {"shorter than a header", Bytes(10, 1), MetafileFault::BadHeader},
        {"placeable header at zero units per inch", ok.placeable(0, 0, 10, 10, 0), MetafileFault::BadHeader},
        {"type 3", ok.plain(0, 3), MetafileFault::BadHeader},
        {"type 0", ok.plain(0, 0), MetafileFault::BadHeader},
        {"header of 8 words", ok.plain(0, 1, 8), MetafileFault::BadHeader},
        {"version 0x200", ok.plain(0, 1, 9, 0x200), MetafileFault::BadHeader},
        {"placeable header cut inside the metafile header", placeableCut, MetafileFault::Truncated},
        {"no placeable header, no window extent and nothing drawn",
         WmfBuilder().setWindowOrg(5, 5).eof().plain(), MetafileFault::BadHeader},
    };
    // Measuring and playing go through different entry points, and both must give the same fault,
    // or a file could have a size and still not be playable.
    for (const Case &c : cases) {
        EXPECT_EQ(sizeFault(c.file), c.fault) << c.name;
        EXPECT_EQ(playFault(c.file), c.fault) << c.name;
    }
    // Both versions and both types are metafiles; the placeable header's
    // checksum (left 0 by the builder) is not insisted on.
    for (const Bytes &file :
         {ok.plain(0, 1, 9, 0x100), ok.plain(0, 2, 9, 0x300), ok.placeable(0, 0, 10, 10, 96)})
        EXPECT_EQ(playFault(file), std::nullopt);
}

// ---------------------------------------------------------------------------
// Mapping: the window is the picture

TEST(WmfMapping, RectangleUnderThePlaceableBoxLandsAtItsPicturePixels)
{
    // Box 1000 x 500 units at 1000 an inch: 96 x 48 pixels.
    const Bytes file = WmfBuilder()
                           .rectangle(100, 200, 600, 450)
                           .rectangle(1100, 700, 850, 450)
                           .eof()
                           .placeable(100, 200, 1100, 700, 1000);
    // One unit is 0.096 pixels, counted from the box's corner 100,200. The first rectangle ends at
    // 500 x 0.096 = 48 and 250 x 0.096 = 24. The second names its corners the wrong way round: it
    // runs from 750 to 1000 units, 72 to 96 pixels, and still loses its right and bottom edge
    // rather than its left and top one.
    const RecordingCanvas canvas = played(file);
    ASSERT_EQ(canvas.paths.size(), 2u);
    EXPECT_EQ(canvas.paths[0].path.boundingRect(), drawnBox(0, 0, 48, 24));
    EXPECT_EQ(canvas.paths[1].path.boundingRect(), drawnBox(72, 24, 96, 48));
}

// The placeable box fixes the size of the picture, and whatever window the file sets is spread
// over that whole picture. A window 400 units wide on 200 pixels thus halves the drawing: 1000 to
// 1100 with the origin at 1000 lands at 0 to 50.
TEST(WmfMapping, TheFileWindowRecordsMoveTheWindowAndTheViewportRecordsAreIgnored)
{
    // Scale parameters are stored as y denominator, y numerator, x denominator, x numerator. With
    // {1, 2, 2, 1} the window of 400 x 200 becomes 200 x 400, so 50 units of height shrink to 12.5
    // pixels. With a zero y denominator the whole record is dropped, the valid x half included:
    // the width stays 50. In the flipped case y 1000 maps to 100 and y 1050 to 50, and the missing
    // pixel still comes off the lower edge.
    struct Case {
        const char *name;
        WmfBuilder window; // records before RECTANGLE(1000, 1000, 1100, 1050)
        QRectF expected;
    };
    // The picture: 0,0 to 200,100 units at 96 an inch, 200 x 100 pixels.
    const Case cases[] = {
        {"window set by the file", WmfBuilder().setWindowOrg(1000, 1000).setWindowExt(400, 200),
         drawnBox(0, 0, 50, 25)},
        {"viewport and map mode records change nothing",
         WmfBuilder()
             .setWindowOrg(1000, 1000)
             .setWindowExt(400, 200)
             .record(kSetMapMode, {1})
             .record(kSetViewportOrg, {30, 30})
             .record(kSetViewportExt, {7, 7})
             .record(kOffsetViewportOrg, {5, 5})
             .record(kScaleViewportExt, {1, 3, 1, 3}),
         drawnBox(0, 0, 50, 25)},
        {"window origin offset",
         WmfBuilder().setWindowOrg(900, 1000).setWindowExt(400, 200).record(kOffsetWindowOrg, {0, 50}),
         drawnBox(25, 0, 75, 25)},
        {"window extent scaled (x by 1/2, y by 2/1)",
         WmfBuilder().setWindowOrg(1000, 1000).setWindowExt(400, 200).record(kScaleWindowExt, {1, 2, 2, 1}),
         drawnBox(0, 0, 100, 12.5)},
        {"window extent scaled by a zero denominator: ignored",
         WmfBuilder().setWindowOrg(1000, 1000).setWindowExt(400, 200).record(kScaleWindowExt, {0, 2, 2, 1}),
         drawnBox(0, 0, 50, 25)},
        {"flipped vertical axis", WmfBuilder().setWindowOrg(1000, 1100).setWindowExt(200, -100),
         drawnBox(0, 50, 100, 100)},
    };
    // Taken by value because the rectangle and the end record are appended to the case's own
    // builder, and the table is const.
    for (Case c : cases) {
        const Bytes file = unitPicture(c.window.rectangle(1000, 1000, 1100, 1050).eof());
        const RecordingCanvas canvas = played(file);
        // ASSERT, since the next line indexes the first path.
        ASSERT_EQ(canvas.paths.size(), 1u) << c.name;
        EXPECT_EQ(canvas.paths[0].path.boundingRect(), c.expected) << c.name;
    }
}

TEST(WmfMapping, WithoutPlaceableHeaderTheWindowFoundAheadIsThePictureFromTheStart)
{
    // The first rectangle is drawn before the file sets its window: it is
    // drawn in the window the reader found by looking ahead.
    const Bytes file = WmfBuilder()
                           .setWindowOrg(-50, 100)
                           .rectangle(-50, 100, 0, 125)
                           .setWindowExt(200, 100)
                           .rectangle(0, 150, 150, 200)
                           .eof()
                           .plain();
    // The extent comes after the first rectangle, and the picture still has its 200 x 100 before
    // anything is played.
    const NaturalSize size = platform::metafile::wmfNaturalSize(file);
    EXPECT_EQ(size.width, 200);
    EXPECT_EQ(size.height, 100);
    // With the origin -50,100 the first rectangle starts at 0,0 and the second, from 0,150 to
    // 150,200, at 50,50. Had the first been drawn before the window was known, it would land
    // somewhere else than the second one's mapping implies.
    const RecordingCanvas canvas = played(file);
    ASSERT_EQ(canvas.paths.size(), 2u);
    EXPECT_EQ(canvas.paths[0].path.boundingRect(), drawnBox(0, 0, 50, 25));
    EXPECT_EQ(canvas.paths[1].path.boundingRect(), drawnBox(50, 50, 200, 100));

    // An origin set after the first drawing is not the picture's: what was
    // drawn before it is drawn from the origin 0,0.
    const Bytes late = WmfBuilder()
                           .rectangle(0, 0, 50, 25)
                           .setWindowOrg(100, 100)
                           .setWindowExt(200, 100)
                           .rectangle(100, 100, 150, 125)
                           .eof()
                           .plain();
    // Both rectangles end up at the same place: the first from the origin 0,0, the second because
    // SETWINDOWORG moved the origin to its corner 100,100. Applying the late origin from the start
    // would push the first one to -100,-100.
    const RecordingCanvas lateCanvas = played(late);
    ASSERT_EQ(lateCanvas.paths.size(), 2u);
    EXPECT_EQ(lateCanvas.paths[0].path.boundingRect(), drawnBox(0, 0, 50, 25));
    EXPECT_EQ(lateCanvas.paths[1].path.boundingRect(), drawnBox(0, 0, 50, 25));
}

// ---------------------------------------------------------------------------
// Natural size of a plain file that sets no window extent: the box of what it
// draws at one pixel per unit, whose top-left corner becomes the picture's

TEST(WmfSizeByDrawing, TheBoxOfTheShapesRoundedOutwardsIsThePicture)
{
    // Width and height are those of the measured box once rounded outwards. The same box corner is
    // then taken off all coordinates, so firstPath shows whether playing uses the corner that
    // measuring found.
    struct Case {
        const char *name;
        WmfBuilder records;
        std::int64_t width, height;
        QRectF firstPath; // where the first shape lands on the picture
    };
    // RECTANGLE(-30, -10, 20, 20) is the path -30,-10 to 19,19; the one-pixel
    // pen reaches half a pixel beyond: -30.5,-10.5 to 19.5,19.5, rounded
    // outwards to -31,-11 to 20,20.
    const Case cases[] = {
        {"one rectangle, one-pixel pen", WmfBuilder().rectangle(-30, -10, 20, 20), 51, 31,
         drawnBox(1, 1, 51, 31)},
        {"one rectangle, pen 10 wide",
         WmfBuilder().createPen(0, 10, kRed).selectObject(0).rectangle(-30, -10, 20, 20), 59, 39,
         drawnBox(5, 5, 55, 35)},
        {"two rectangles apart: their union",
         WmfBuilder().rectangle(-30, -10, 20, 20).rectangle(200, 300, 250, 320), 281, 331,
         drawnBox(1, 1, 51, 31)},
        {"a window origin set by the file still moves what follows",
         WmfBuilder().setWindowOrg(1000, 2000).rectangle(970, 1990, 1020, 2020), 51, 31,
         drawnBox(1, 1, 51, 31)},
        {"far beyond the origin: only the box counts", WmfBuilder().rectangle(30000, 30000, 30050, 30030), 51,
         31, drawnBox(1, 1, 51, 31)},
        {"drawn outside a clip rectangle: clipping is not measured",
         WmfBuilder().record(kIntersectClipRect, {10, 10, 0, 0}).rectangle(-30, -10, 20, 20), 51, 31,
         drawnBox(1, 1, 51, 31)},
    };
    // The wide pen reaches 5 units beyond the path: -35 to 24 is 59 wide, and the path starts 5
    // pixels inside. For the union, the far rectangle's outer edge at 249.5 and 319.5 rounds to
    // 250 and 320, which gives 281 x 331 from -31,-11.
    for (const Case &c : cases) {
        // The case is const, so the end record goes onto a copy of its builder.
        const Bytes file = WmfBuilder(c.records).eof().plain();
        const NaturalSize size = platform::metafile::wmfNaturalSize(file);
        EXPECT_EQ(size.width, c.width) << c.name;
        EXPECT_EQ(size.height, c.height) << c.name;
        // Playing has to repeat the measurement by itself: nothing is passed on from
        // wmfNaturalSize, and the file holds no size to read.
        const RecordingCanvas canvas = played(file);
        ASSERT_FALSE(canvas.paths.empty()) << c.name;
        EXPECT_EQ(canvas.paths[0].path.boundingRect(), c.firstPath) << c.name;
    }
}

TEST(WmfSizeByDrawing, ARectangleAndATextTakeTheSizeOfTheirUnion)
{
    // The rectangle's outer edge is the top-left corner (-31,-11 once
    // rounded); the text's cell, from 100,40 (top-left alignment) to the
    // right and below, is the bottom-right one.
    const Bytes file = WmfBuilder()
                           .createFont(-20, 0, "Arial")
                           .selectObject(0)
                           .rectangle(-30, -10, 20, 20)
                           .record(kTextOut, words({5}) + text("Hello") + Bytes{0} + words({40, 100}))
                           .eof()
                           .plain();
    // The text's extent depends on the font that stands in for Arial on this machine, so the
    // expected size cannot be a constant and is worked out below from the font in the recorded
    // run.
    const NaturalSize size = platform::metafile::wmfNaturalSize(file);
    const RecordingCanvas canvas = played(file);
    ASSERT_EQ(canvas.paths.size(), 1u);
    ASSERT_EQ(canvas.texts.size(), 1u);
    EXPECT_EQ(canvas.paths[0].path.boundingRect(), drawnBox(1, 1, 51, 31));

    // The rounded corner -31,-11 moves to 0,0, so the text's x of 100 becomes 131 and the top of
    // its cell 40 + 11 = 51. The record gives the top of the cell while the run carries its
    // baseline, so the ascent is taken off before comparing.
    const auto &run = canvas.texts[0].run;
    const QFontMetricsF metrics(run.font);
    EXPECT_EQ(run.origin.x(), 131);
    EXPECT_DOUBLE_EQ(run.origin.y() - metrics.ascent(), 51); // the cell's top
    const double textRight = run.origin.x() + metrics.horizontalAdvance(run.text);
    const double textBottom = run.origin.y() + metrics.descent();
    EXPECT_GT(textRight, 131 + 20); // five letters of a 20-pixel font
    // The corner that was taken off is a whole number, so rounding up the right and bottom edges
    // on the picture gives the same result as rounding the measured box before the move.
    EXPECT_EQ(size.width, std::int64_t(std::ceil(textRight)));
    EXPECT_EQ(size.height, std::int64_t(std::ceil(textBottom)));
}

TEST(WmfSizeByDrawing, BitmapsAndTextBoxesCountAsDrawn)
{
    // Two pixels in one row. The size of the bitmap itself must not matter, only that of the
    // target.
    const Bytes dib = packedDib24({{0xFF0000, 0x00FF00}});
    struct Case {
        const char *name;
        WmfBuilder records;
        std::int64_t width, height;
    };
    // The bitmap's target is 40 x 30 placed at 7,-5, and the box runs from 10,20 to 35,28. Neither
    // has a pen, so no half pixel is added around them and the sizes come out exact.
    const Case cases[] = {
        // rop, colour usage, source h, w, y, x, destination h, w, y, x
        {"a stretched bitmap: its target",
         WmfBuilder().record(kStretchDib, u32Bytes(kSrcCopy) + words({0, 1, 2, 0, 0, 30, 40, -5, 7}) + dib),
         40, 30},
        // The opaque box of an EXTTEXTOUT without characters: y, x, length,
        // options (opaque), box left, top, right, bottom.
        {"an opaque text box without text",
         WmfBuilder().record(kExtTextOut, words({0, 0, 0, 2, 10, 20, 35, 28})), 25, 8},
    };
    for (const Case &c : cases) {
        const Bytes file = WmfBuilder(c.records).eof().plain();
        const NaturalSize size = platform::metafile::wmfNaturalSize(file);
        EXPECT_EQ(size.width, c.width) << c.name;
        EXPECT_EQ(size.height, c.height) << c.name;
        EXPECT_EQ(playFault(file), std::nullopt) << c.name;
    }
}

TEST(WmfSizeByDrawing, AFileThatDrawsNothingHasNoSize)
{
    // Each case holds records that are valid in themselves. What makes the file unusable is that
    // none of them leaves a mark to measure, and with no placeable box and no window extent there
    // is no other source of a size.
    struct Case {
        const char *name;
        WmfBuilder records;
    };
    // In the third case pen style 5 and brush style 1 are the null pen and the null brush, so the
    // rectangle has an extent but paints nothing. In the last the background is transparent and
    // the string has length 0; an opaque box without characters, by contrast, does count, as the
    // test before this one shows.
    const Case cases[] = {
        {"no records", WmfBuilder()},
        {"only state and objects",
         WmfBuilder()
             .setWindowOrg(10, 10)
             .createPen(0, 3, kRed)
             .selectObject(0)
             .record(kSetBkColor, kGreen)
             .record(kSaveDc, Bytes{})
             .record(kRestoreDc, {-1})},
        {"a rectangle with neither pen nor brush",
         WmfBuilder()
             .createPen(5, 1, kRed)
             .createBrush(1, kRed)
             .selectObject(0)
             .selectObject(1)
             .rectangle(0, 0, 9, 9)},
        {"a text without characters, transparent",
         WmfBuilder().record(0x0102, {1}).record(kTextOut, words({0, 10, 10}))},
    };
    for (const Case &c : cases) {
        const Bytes file = WmfBuilder(c.records).eof().plain();
        EXPECT_EQ(sizeFault(file), MetafileFault::BadHeader) << c.name;
        EXPECT_EQ(playFault(file), MetafileFault::BadHeader) << c.name;
    }
}

TEST(WmfSizeByDrawing, ThePlaceableBoxAndTheWindowExtentStillRuleWhateverIsDrawn)
{
    // The same far-away drawing behind each header.
    const WmfBuilder drawing =
        WmfBuilder().rectangle(5000, 5000, 9000, 9000).rectangle(-700, -700, -600, -600);
    // Both headers give one pixel per unit with the origin at 0,0, so the same expected position
    // serves for both files.
    const Bytes placeable = WmfBuilder(drawing).eof().placeable(0, 0, 200, 100, 96);
    const Bytes windowed = WmfBuilder(drawing).setWindowExt(300, 150).eof().plain();
    const NaturalSize placeableSize = platform::metafile::wmfNaturalSize(placeable);
    EXPECT_EQ(placeableSize.width, 200);
    EXPECT_EQ(placeableSize.height, 100);
    const NaturalSize windowedSize = platform::metafile::wmfNaturalSize(windowed);
    EXPECT_EQ(windowedSize.width, 300);
    EXPECT_EQ(windowedSize.height, 150);
    // And the drawing is mapped from the box or the window, not moved to
    // what it covers.
    for (const Bytes &file : {placeable, windowed}) {
        // The second rectangle is the one checked because it lies above and to the left of the
        // picture. If its corner were taken as the picture's, as happens for a file without box
        // and extent, it would come out near 0,0 instead of at -700,-700.
        const RecordingCanvas canvas = played(file);
        ASSERT_EQ(canvas.paths.size(), 2u);
        EXPECT_EQ(canvas.paths[1].path.boundingRect(), drawnBox(-700, -700, -600, -600));
    }
}

// ---------------------------------------------------------------------------
// The canvas that measures what is drawn

TEST(BoundsCanvas, EachKindOfDrawingCountsWithItsExtent)
{
    using platform::metafile::BoundsCanvas;
    using platform::metafile::DrawMode;
    using platform::metafile::FillStyle;
    using platform::metafile::StrokeStyle;
    using platform::metafile::TextRun;

    QPainterPath square;
    square.addRect(QRectF(10, 20, 30, 40)); // 10,20 to 40,60
    // A horizontal line whose bounding rectangle has no height. Qt calls such a rectangle empty,
    // so a canvas that skipped empty rectangles would lose the line.
    QPainterPath flat;
    flat.moveTo(3, 4);
    flat.lineTo(13, 4);
    const FillStyle fill;
    // A pen 6 wide reaches 3 beyond the path on each side: 10,20 to 40,60 grows to 7,17 to 43,63.
    StrokeStyle wide;
    wide.width = 6;
    const StrokeStyle hairline; // width 0: one pixel
    // A clip that does not touch the square at all. The bounds must stay the same with it, in line
    // with the size test that draws outside a clip rectangle.
    DrawMode farClip;
    farClip.clip = QRegion(1000, 1000, 5, 5);

    QFont font;
    font.setPixelSize(20);
    const QFontMetricsF metrics(font);
    // The advances add up to 32, so the text runs from x 100 to 132 whatever width the font itself
    // would give it. The height is still the font's, from the ascent above the baseline at 50 to
    // the descent below it.
    TextRun placed;
    placed.text = QStringLiteral("abc");
    placed.origin = QPointF(100, 50);
    placed.advances = {10, 10, 12};
    placed.font = font;
    // Turned by 90 degrees the 32 units go up from y 50 to y 18, and the ascent points left: the
    // box reaches from 100 minus the ascent to 100 plus the descent.
    TextRun upwards = placed;
    upwards.angle = 90; // the baseline goes up the picture, the glyphs' tops to the left
    TextRun boxOnly;
    boxOnly.opaqueBox = QPolygonF({QPointF(5, 6), QPointF(25, 6), QPointF(25, 16), QPointF(5, 16)});
    // Only the characters are removed; the three advances stay. They must not count for a run that
    // has nothing to draw.
    TextRun emptyRun = placed;
    emptyRun.text.clear();

    // Its pixels are never filled in, because only the target it is drawn into counts here.
    const QImage image(2, 2, QImage::Format_ARGB32);
    // Expected is empty when the canvas should report no bounds at all, which is different from a
    // rectangle of size zero.
    struct Case {
        const char *name;
        std::function<void(BoundsCanvas &)> draw;
        std::optional<QRectF> expected;
    };
    const Case cases[] = {
        {"nothing drawn", [](BoundsCanvas &) {}, std::nullopt},
        {"filled path: the path's box",
         [&](BoundsCanvas &c) { c.drawPath(square, Qt::OddEvenFill, &fill, nullptr, DrawMode{}); },
         QRectF(QPointF(10, 20), QPointF(40, 60))},
        {"stroked path: half the pen beyond",
         [&](BoundsCanvas &c) { c.drawPath(square, Qt::OddEvenFill, &fill, &wide, DrawMode{}); },
         QRectF(QPointF(7, 17), QPointF(43, 63))},
        {"hairline: half a pixel beyond",
         [&](BoundsCanvas &c) { c.drawPath(square, Qt::OddEvenFill, nullptr, &hairline, DrawMode{}); },
         QRectF(QPointF(9.5, 19.5), QPointF(40.5, 60.5))},
        {"path with neither fill nor pen",
         [&](BoundsCanvas &c) { c.drawPath(square, Qt::OddEvenFill, nullptr, nullptr, DrawMode{}); },
         std::nullopt},
        {"clipped away: counted all the same",
         [&](BoundsCanvas &c) { c.drawPath(square, Qt::OddEvenFill, &fill, nullptr, farClip); },
         QRectF(QPointF(10, 20), QPointF(40, 60))},
        {"image into a turned quadrangle: its fourth corner too",
         [&](BoundsCanvas &c) {
             // The target names three corners: top left 10,0, top right 20,10 and bottom left
             // 0,10. The fourth follows as 20,10 + 0,10 - 10,0 = 10,20; without it the box would
             // end at y 10.
             c.drawImage(image, QRectF(0, 0, 2, 2),
                         QPolygonF({QPointF(10, 0), QPointF(20, 10), QPointF(0, 10)}), 0x00CC0020,
                         DrawMode{});
         },
         QRectF(QPointF(0, 0), QPointF(20, 20))},
        {"text with advances: their sum along the baseline, the font's cell across",
         [&](BoundsCanvas &c) { c.drawText(placed, DrawMode{}); },
         QRectF(QPointF(100, 50 - metrics.ascent()), QPointF(132, 50 + metrics.descent()))},
        {"text turned a quarter", [&](BoundsCanvas &c) { c.drawText(upwards, DrawMode{}); },
         QRectF(QPointF(100 - metrics.ascent(), 18), QPointF(100 + metrics.descent(), 50))},
        {"opaque box without text", [&](BoundsCanvas &c) { c.drawText(boxOnly, DrawMode{}); },
         QRectF(QPointF(5, 6), QPointF(25, 16))},
        {"text without characters", [&](BoundsCanvas &c) { c.drawText(emptyRun, DrawMode{}); }, std::nullopt},
        {"a path of no height: still drawn",
         [&](BoundsCanvas &c) { c.drawPath(flat, Qt::OddEvenFill, &fill, nullptr, DrawMode{}); },
         QRectF(QPointF(3, 4), QPointF(13, 4))},
        {"several drawings: their union",
         [&](BoundsCanvas &c) {
             // The square spans 10,20 to 40,60 and the box 5,6 to 25,16. Each supplies two edges
             // of the union, so keeping only the first or the last drawing would fail.
             c.drawPath(square, Qt::OddEvenFill, &fill, nullptr, DrawMode{});
             c.drawText(boxOnly, DrawMode{});
         },
         QRectF(QPointF(5, 6), QPointF(40, 60))},
    };
    for (const Case &c : cases) {
        // A new canvas for each case, as bounds add up over everything drawn on one.
        BoundsCanvas canvas;
        c.draw(canvas);
        const std::optional<QRectF> bounds = canvas.bounds();
        // Must stop the test on a mismatch: the comparison below reads the expected rectangle
        // without asking whether there is one.
        ASSERT_EQ(bounds.has_value(), c.expected.has_value()) << c.name;
        if (bounds) {
            EXPECT_TRUE(near(*bounds, *c.expected, 1e-6))
                << c.name << ": " << ::testing::PrintToString(*bounds);
        }
    }
}

// ---------------------------------------------------------------------------
// Drawing records

TEST(WmfRecords, LinesAndPolygonsTakeTheirPointsInOrder)
{
    // The number of polygons, then the number of points of each, then all points one after the
    // other: here a triangle and a square, 3 + 4 points.
    Bytes polyPolygon = words({2, 3, 4});
    for (const int v : {10, 10, 20, 10, 15, 20, /**/ 50, 50, 60, 50, 60, 60, 50, 60})
        polyPolygon = polyPolygon + words({v});
    const Bytes file = unitPicture(WmfBuilder()
                                       .record(kMoveTo, {30, 20}) // y, x
                                       .record(kLineTo, {5, 80})
                                       .record(kPolyline, {3, 1, 2, 3, 4, 5, 6})
                                       .polygon({{100, 10}, {150, 10}, {125, 60}})
                                       .record(kPolyPolygon, polyPolygon)
                                       .eof());
    const RecordingCanvas canvas = played(file);
    // Five records give four paths: MOVETO draws nothing, it only sets where LINETO starts.
    ASSERT_EQ(canvas.paths.size(), 4u);
    const QPainterPath &line = canvas.paths[0].path;
    // The line starts at 20,30 although the record holds 30, 20, which shows that positions are
    // stored y first. The points of the polyline below keep x first.
    ASSERT_EQ(line.elementCount(), 2);
    EXPECT_EQ(QPointF(line.elementAt(0)), QPointF(20, 30));
    EXPECT_EQ(QPointF(line.elementAt(1)), QPointF(80, 5));
    const QPainterPath &polyline = canvas.paths[1].path;
    ASSERT_EQ(polyline.elementCount(), 3);
    // Three points give exactly three elements: the polyline is neither closed nor filled, unlike
    // the polygon after it.
    EXPECT_EQ(QPointF(polyline.elementAt(2)), QPointF(5, 6));
    EXPECT_FALSE(canvas.paths[1].fill);
    // Polygons pass through the points they are given, so this box is compared as it stands,
    // without the pixel that drawnBox takes off.
    EXPECT_EQ(canvas.paths[2].path.boundingRect(), QRectF(QPointF(100, 10), QPointF(150, 60)));
    EXPECT_TRUE(canvas.paths[2].fill);
    // Both polygons arrive in one path. Its box spans the gap between them, so points are tested:
    // one inside the triangle, one inside the square, and 35,35 between the two, which would be
    // inside if they had been joined.
    const QPainterPath &parts = canvas.paths[3].path;
    EXPECT_EQ(parts.boundingRect(), QRectF(QPointF(10, 10), QPointF(60, 60)));
    EXPECT_TRUE(parts.contains(QPointF(15, 14)));
    EXPECT_TRUE(parts.contains(QPointF(55, 55)));
    EXPECT_FALSE(parts.contains(QPointF(35, 35)));
}

TEST(WmfRecords, BoxShapesReadBottomRightTopLeft)
{
    // All values of a box differ, so reading any two in the wrong order changes the result. The
    // ellipse's 60, 90, 20, 10 is the box from 10,20 to 90,60.
    const Bytes file = unitPicture(WmfBuilder()
                                       .record(kEllipse, {60, 90, 20, 10})
                                       .record(kRoundRect, {6, 8, 80, 190, 40, 110}) // corner h, w, box
                                       .eof());
    const RecordingCanvas canvas = played(file);
    ASSERT_EQ(canvas.paths.size(), 2u);
    EXPECT_EQ(canvas.paths[0].path.boundingRect(), drawnBox(10, 20, 90, 60));
    // Compared within half a pixel on each edge rather than exactly, as the outline is made of
    // curves.
    EXPECT_TRUE(near(canvas.paths[1].path.boundingRect(), QRectF(QPointF(110, 40), QPointF(190, 80))));
}

TEST(WmfRecords, ArcsGoFromTheStartRayToTheEndRay)
{
    // Box 0,0-100,100, from 3 o'clock to 12 o'clock counter-clockwise: the
    // top right quarter. Swapped rays would give three quarters.
    struct Case {
        // The three functions take the same eight parameters and differ in how the arc is closed.
        std::uint16_t function;
        const char *name;
        bool filled;
    };
    for (const Case &c : {Case{kArc, "ARC", false}, Case{kChord, "CHORD", true}, Case{kPie, "PIE", true}}) {
        // Stored last argument first: end ray y 0, x 50, start ray y 50, x 100, then bottom 100,
        // right 100, top 0 and left 0. From the centre 50,50 the start ray points right and the
        // end ray points up.
        const Bytes file =
            unitPicture(WmfBuilder().record(c.function, {0, 50, 50, 100, 100, 100, 0, 0}).eof());
        const RecordingCanvas canvas = played(file);
        ASSERT_EQ(canvas.paths.size(), 1u) << c.name;
        // One box fits all three shapes: the chord joins the ends 100,50 and 50,0, and the pie
        // adds only the centre 50,50, which is already a corner of the quarter.
        EXPECT_TRUE(near(canvas.paths[0].path.boundingRect(), QRectF(QPointF(50, 0), QPointF(100, 50))))
            << c.name;
        // ARC is an open line and must not take the brush; CHORD and PIE are closed and do.
        EXPECT_EQ(canvas.paths[0].fill.has_value(), c.filled) << c.name;
    }
}

TEST(WmfRecords, PixelsPensAndBrushesTakeTheirColours)
{
    // The creation order gives the slots: pen 0, hatched brush 1, null brush 2, pattern brush 3.
    // The pen stays selected while the brushes change, and SETPIXEL comes first, before any object
    // is selected.
    const Bytes file = unitPicture(WmfBuilder()
                                       .record(kSetPixel, kBlue + words({7, 9}))
                                       .createPen(0, 4, kRed)
                                       .createBrush(2, kGreen, 3) // hatched
                                       .selectObject(0)
                                       .selectObject(1)
                                       .rectangle(0, 0, 10, 10)
                                       .createBrush(1, kRed) // null
                                       .selectObject(2)
                                       .rectangle(0, 0, 10, 10)
                                       .createBrush(3, kRed) // a pattern without its bitmap
                                       .selectObject(3)
                                       .rectangle(0, 0, 10, 10)
                                       .eof());
    const RecordingCanvas canvas = played(file);
    ASSERT_EQ(canvas.paths.size(), 4u);
    // A pixel is a filled path one unit on each side, with its position stored as y 7, x 9. The
    // full 1 x 1 box is kept, since taking off the right and bottom edge would leave nothing.
    const auto &pixel = canvas.paths[0];
    EXPECT_EQ(pixel.path.boundingRect(), QRectF(9, 7, 1, 1));
    ASSERT_TRUE(pixel.fill);
    EXPECT_EQ(pixel.fill->colour, QColor(0, 0, 255));

    const auto &hatched = canvas.paths[1];
    // The stroke and fill are optional, so they are asserted before they are read.
    ASSERT_TRUE(hatched.stroke && hatched.fill);
    EXPECT_EQ(hatched.stroke->colour, QColor(255, 0, 0));
    EXPECT_EQ(hatched.stroke->width, 4);
    EXPECT_EQ(hatched.fill->kind, platform::metafile::FillKind::Hatch);
    EXPECT_EQ(hatched.fill->hatch, Qt::BDiagPattern);
    EXPECT_EQ(hatched.fill->colour, QColor(0, 255, 0));

    // A null brush arrives as no fill at all, not as a fill in some transparent colour.
    EXPECT_FALSE(canvas.paths[2].fill);
    // The record names red, but a pattern brush has no use for that colour. Without its bitmap the
    // brush falls back to solid black, and the file still plays.
    ASSERT_TRUE(canvas.paths[3].fill);
    EXPECT_EQ(canvas.paths[3].fill->kind, platform::metafile::FillKind::Solid);
    EXPECT_EQ(canvas.paths[3].fill->colour, QColor(0, 0, 0));
}

// ---------------------------------------------------------------------------
// The object table

TEST(WmfObjects, ADeletedSlotIsTheNextOneTaken)
{
    // Files name objects by slot number only, so the reader has to hand out slots exactly as the
    // writer counted them. The pen made after DELETEOBJECT goes into the freed slot 0, and only
    // the next brush opens slot 3.
    const Bytes file = unitPicture(WmfBuilder()
                                       .createPen(0, 1, kRed)  // slot 0
                                       .createBrush(0, kBlue)  // slot 1
                                       .createPen(0, 1, kBlue) // slot 2
                                       .deleteObject(0)
                                       .createPen(0, 1, kGreen) // slot 0 again
                                       .createBrush(0, kGreen)  // slot 3
                                       .selectObject(0)
                                       .selectObject(1)
                                       .rectangle(0, 0, 10, 10)
                                       .selectObject(3)
                                       .rectangle(0, 0, 10, 10)
                                       .eof());
    const RecordingCanvas canvas = played(file);
    ASSERT_EQ(canvas.paths.size(), 2u);
    // Green shows that slot 0 holds the new pen and not the deleted red one. The blue fill shows
    // that slot 1 kept its brush throughout, and the last fill that slot 3 is the brush created
    // after the reuse.
    EXPECT_EQ(canvas.paths[0].stroke->colour, QColor(0, 255, 0));
    EXPECT_EQ(canvas.paths[0].fill->colour, QColor(0, 0, 255));
    EXPECT_EQ(canvas.paths[1].fill->colour, QColor(0, 255, 0));
}

TEST(WmfObjects, ObjectsThatDrawNothingStillTakeTheirSlot)
{
    // Params are complete and well formed, so the record itself raises no fault and the test is
    // about its slot alone.
    struct Case {
        const char *name;
        std::uint16_t function;
        Bytes params;
    };
    const Case cases[] = {
        {"palette", kCreatePalette, words({0x300, 1}) + colourRef(1, 2, 3)},
        {"region", kCreateRegion, regionParams({{0, 5, {{0, 5}}}})},
        {"old pattern brush of 4 bits a pixel", kCreatePatternBrush,
         words({0, 4, 1, 2}) + Bytes{1, 4} + Bytes(4 + 18, 0) + words({0})},
        {"bitmap", kCreateBitmap, words({1, 1, 1, 1, 0})},
        {"font", 0x02FB, words({-10, 0, 0, 0, 400, 0, 0, 0, 0}) + text("Arial")},
    };
    for (const Case &c : cases) {
        // The object under test takes slot 0 and the red pen must therefore be slot 1. If the
        // reader skipped the record without keeping a slot, the pen would sit in slot 0 and
        // SELECTOBJECT 1 would not find it.
        const Bytes file = unitPicture(WmfBuilder()
                                           .record(c.function, c.params)
                                           .createPen(0, 1, kRed)
                                           .selectObject(1)
                                           .rectangle(0, 0, 9, 9)
                                           .eof());
        const RecordingCanvas canvas = played(file);
        ASSERT_EQ(canvas.paths.size(), 1u) << c.name;
        ASSERT_TRUE(canvas.paths[0].stroke) << c.name;
        EXPECT_EQ(canvas.paths[0].stroke->colour, QColor(255, 0, 0)) << c.name;
    }
}

// ---------------------------------------------------------------------------
// Text

TEST(WmfText, TextOutReadsItsPaddedStringThenItsPosition)
{
    // A string of odd length is followed by one filling byte so that the position starts on a
    // whole word; "abc" needs it and the four-byte string does not. The position is y first, and
    // with baseline alignment it reaches the canvas unchanged.
    const Bytes file =
        unitPicture(WmfBuilder()
                        .createFont(-20, 0, "Arial")
                        .selectObject(0)
                        .record(0x012E, {24}) // baseline alignment
                        .record(kTextOut, words({3}) + text("abc") + Bytes{0} + words({40, 30}))
                        .record(kTextOut, words({4}) + Bytes{0x80, 'e', 0xE9, 0x92} + words({60, 30}))
                        .eof());
    const RecordingCanvas canvas = played(file);
    ASSERT_EQ(canvas.texts.size(), 2u);
    EXPECT_EQ(canvas.texts[0].run.text, QStringLiteral("abc"));
    EXPECT_EQ(canvas.texts[0].run.origin, QPointF(30, 40));
    EXPECT_EQ(canvas.texts[0].run.font.family(), QStringLiteral("Arial"));
    // The height of -20 gives a font of 20 pixels, as the picture has one pixel per unit.
    EXPECT_EQ(canvas.texts[0].run.font.pixelSize(), 20);
    // The bytes 0x80, 0xE9 and 0x92 are read as Windows-1252. Read as Latin-1, the first and last
    // would become control characters instead of the euro sign and the apostrophe.
    EXPECT_EQ(canvas.texts[1].run.text, QString::fromUtf8("€eé’"));
    EXPECT_EQ(canvas.texts[1].run.origin, QPointF(30, 60));
}

TEST(WmfText, ExtTextOutReadsItsBoxStringAndAdvances)
{
    // The record starts with y, x, length and options. The box follows only when the options ask
    // for it, as 0x0002 does in the first record; then come the string, filled up to a whole word,
    // and the advances, if the record has room left for them.
    const Bytes file = unitPicture(
        WmfBuilder()
            .record(0x012E, {24})
            .record(kExtTextOut,
                    words({50, 20, 3, 0x0002, 10, 30, 90, 55}) + text("xyz") + Bytes{0} + words({7, 8, 9}))
            .record(kExtTextOut, words({70, 20, 2, 0}) + text("no") + words({11, 12}))
            .record(kExtTextOut, words({90, 20, 2, 0}) + text("ok"))
            .eof());
    const RecordingCanvas canvas = played(file);
    ASSERT_EQ(canvas.texts.size(), 3u);
    const auto &boxed = canvas.texts[0].run;
    EXPECT_EQ(boxed.text, QStringLiteral("xyz"));
    EXPECT_EQ(boxed.origin, QPointF(20, 50));
    EXPECT_EQ(boxed.advances, (std::vector<double>{7, 8, 9}));
    // Asserted because the box is optional and the next line reads it. Its right and bottom edges
    // are kept in full, unlike those of a drawn rectangle.
    ASSERT_TRUE(boxed.opaqueBox);
    EXPECT_EQ(boxed.opaqueBox->boundingRect(), QRectF(QPointF(10, 30), QPointF(90, 55)));
    EXPECT_EQ(canvas.texts[1].run.text, QStringLiteral("no"));
    // With options 0 the words 11 and 12 have to be read as advances. Taking a box for granted
    // would use up the string and shift everything after it.
    EXPECT_EQ(canvas.texts[1].run.advances, (std::vector<double>{11, 12}));
    EXPECT_EQ(canvas.texts[2].run.text, QStringLiteral("ok"));
    // No advances in the record leaves the list empty, which tells the canvas to space the letters
    // by the font. It is not filled with zeros.
    EXPECT_TRUE(canvas.texts[2].run.advances.empty());
}

TEST(WmfText, SymbolFontBytesStayTheirOwnCodesAcrossSavedStates)
{
    // 0x80 is the euro sign in an ANSI font, the symbol font's own code 0x80
    // in a symbol font. The font in use comes back with RESTOREDC.
    const Bytes euro = words({1}) + Bytes{0x80, 0} + words({10, 10});
    // After five words from height to weight come eight single bytes, of which the fourth is the
    // character set: 2 for symbol.
    Bytes fontWithJunk = words({-12, 0, 0, 0, 400}) + Bytes{0, 0, 0, 2, 0, 0, 0, 0} + text("Symbol");
    // Leftover bytes after the name's terminating zero. The name has to stop at the zero, or the
    // family would not compare equal to "Symbol" below.
    fontWithJunk = fontWithJunk + Bytes{0, 'x', 'y', 0xF5, 0x77};
    const Bytes file = unitPicture(WmfBuilder()
                                       .record(0x02FB, fontWithJunk) // slot 0: symbol
                                       .createFont(-12, 0, "Arial")  // slot 1: ANSI
                                       .selectObject(0)
                                       .record(kSaveDc, Bytes{})
                                       .selectObject(1)
                                       .record(kTextOut, euro)
                                       .record(kRestoreDc, {-1})
                                       .record(kTextOut, euro)
                                       .deleteObject(0) // a deleted font stays the one in use
                                       .record(kTextOut, euro)
                                       .createFont(-12, 0, "Arial") // takes slot 0 again
                                       .selectObject(0)
                                       .record(kTextOut, euro)
                                       .eof());
    const RecordingCanvas canvas = played(file);
    ASSERT_EQ(canvas.texts.size(), 4u);
    // The four texts follow the font in use: Arial selected inside the saved state, Symbol after
    // RESTOREDC, Symbol again although its slot has been deleted, and Arial once slot 0 has been
    // taken over and selected anew.
    EXPECT_EQ(canvas.texts[0].run.text, QString(QChar(0x20AC)));
    EXPECT_EQ(canvas.texts[1].run.text, QString(QChar(0x80)));
    EXPECT_EQ(canvas.texts[1].run.font.family(), QStringLiteral("Symbol"));
    EXPECT_EQ(canvas.texts[2].run.text, QString(QChar(0x80)));
    EXPECT_EQ(canvas.texts[3].run.text, QString(QChar(0x20AC)));
}

// ---------------------------------------------------------------------------
// Regions and clipping

TEST(WmfRegions, RegionScansArePaintedFilledAndClipped)
{
    // Two bands: 10-20 high with spans 10-30 and 40-50, 20-30 high with 10-50.
    const Bytes region = regionParams({{10, 20, {{10, 30}, {40, 50}}}, {20, 30, {{10, 50}}}});
    // FILLREGION names the region and then its own brush, here slot 2. PAINTREGION names only the
    // region and uses the selected brush, slot 1.
    const Bytes file = unitPicture(WmfBuilder()
                                       .record(kCreateRegion, region) // slot 0
                                       .createBrush(0, kRed)          // slot 1
                                       .createBrush(0, kBlue)         // slot 2
                                       .selectObject(1)
                                       .record(kPaintRegion, {0})
                                       .record(kFillRegion, {0, 2})
                                       .record(kSelectClipRegion, {0})
                                       .rectangle(0, 0, 100, 100)
                                       .record(kSelectClipRegion, {1}) // not a region: no clipping
                                       .rectangle(0, 0, 100, 100)
                                       .eof());
    const RecordingCanvas canvas = played(file);
    ASSERT_EQ(canvas.paths.size(), 4u);
    // Both region records must give the same shape. The point 35,15 lies in the gap between the
    // upper band's spans, while 35,25 is inside the lower band, so a filled bounding box would not
    // pass.
    for (const int i : {0, 1}) {
        const QPainterPath &painted = canvas.paths[std::size_t(i)].path;
        EXPECT_EQ(painted.boundingRect(), QRectF(QPointF(10, 10), QPointF(50, 30))) << i;
        EXPECT_TRUE(painted.contains(QPointF(20, 15))) << i;
        EXPECT_FALSE(painted.contains(QPointF(35, 15))) << i;
        EXPECT_TRUE(painted.contains(QPointF(35, 25))) << i;
    }
    EXPECT_EQ(canvas.paths[0].fill->colour, QColor(255, 0, 0));
    EXPECT_EQ(canvas.paths[1].fill->colour, QColor(0, 0, 255));
    const auto &clip = canvas.paths[2].mode.clip;
    ASSERT_TRUE(clip);
    // The exclusive ends turn into sizes: 10 to 30 by 10 to 20 is a rectangle at 10,10 of 20 x 10.
    EXPECT_EQ(*clip, QRegion(10, 10, 20, 10) + QRegion(40, 10, 10, 10) + QRegion(10, 20, 40, 10));
    EXPECT_FALSE(canvas.paths[3].mode.clip);
}

TEST(WmfRegions, ClipRectanglesReadBottomRightTopLeft)
{
    // The first record keeps 10,20 to 150,80, a region of 140 x 60. The second takes 10,20 to
    // 60,40 out of it, 50 x 20 in the same corner. The rectangle is drawn over the whole picture,
    // so it puts no limit of its own on the clip.
    const Bytes file = unitPicture(WmfBuilder()
                                       .record(kIntersectClipRect, {80, 150, 20, 10})
                                       .record(kExcludeClipRect, {40, 60, 20, 10})
                                       .rectangle(0, 0, 200, 100)
                                       .eof());
    const RecordingCanvas canvas = played(file);
    ASSERT_EQ(canvas.paths.size(), 1u);
    ASSERT_TRUE(canvas.paths[0].mode.clip);
    EXPECT_EQ(*canvas.paths[0].mode.clip, QRegion(10, 20, 140, 60).subtracted(QRegion(10, 20, 50, 20)));
}

// ---------------------------------------------------------------------------
// Bitmaps

const Bytes kTwoByTwo = packedDib24({{0xFF0000, 0x00FF00}, {0x0000FF, 0xFFFFFF}});

TEST(WmfBitmaps, BlitsDrawTheirBitmapOrWithoutOneTheBrush)
{
    // Each record without a bitmap has one extra zero word, placed after the source position. The
    // reader has to skip it, or the target's height, width, y and x would all be read one word too
    // early.
    const Bytes file = unitPicture(
        WmfBuilder()
            .createBrush(0, kGreen)
            .selectObject(0)
            // rop, source h, w, y, x, destination h, w, y, x
            .record(kDibStretchBlt, u32Bytes(kSrcCopy) + words({2, 2, 0, 0, 20, 40, 30, 10}) + kTwoByTwo)
            // rop, source y, x, height, width, destination y, x
            .record(kDibBitBlt, u32Bytes(kSrcCopy) + words({1, 0, 1, 2, 5, 60}) + kTwoByTwo)
            // without a bitmap: a reserved word and no more
            .record(kDibBitBlt, u32Bytes(kPatCopy) + words({0, 0, 0, 20, 40, 30, 100}))
            .record(kDibStretchBlt, u32Bytes(kPatCopy) + words({2, 2, 0, 0, 0, 10, 10, 70, 150}))
            .record(kPatBlt, u32Bytes(kPatCopy) + words({10, 30, 80, 5}))
            .eof());
    const RecordingCanvas canvas = played(file);
    ASSERT_EQ(canvas.images.size(), 2u);
    const auto &stretched = canvas.images[0];
    EXPECT_EQ(stretched.image.size(), QSize(2, 2));
    // Red is the first pixel of the first row given to packedDib24, and white the last of the
    // second, so these two show that rows and columns are both the right way round.
    EXPECT_EQ(stretched.image.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(stretched.image.pixel(1, 1), qRgb(255, 255, 255));
    EXPECT_EQ(stretched.source, QRectF(0, 0, 2, 2));
    // Images are given three corners, top left, top right and bottom left, and no pixel is taken
    // off: 40 x 20 at 10,30 reaches to 50 and 50.
    EXPECT_EQ(stretched.target, QPolygonF({QPointF(10, 30), QPointF(50, 30), QPointF(10, 50)}));
    EXPECT_EQ(stretched.rop, kSrcCopy);
    const auto &copied = canvas.images[1];
    // Only the second row of the bitmap is asked for, y 1 and height 1, and it is copied at its
    // own size to 60,5.
    EXPECT_EQ(copied.source, QRectF(0, 1, 2, 1));
    EXPECT_EQ(copied.target, QPolygonF({QPointF(60, 5), QPointF(62, 5), QPointF(60, 6)}));

    ASSERT_EQ(canvas.paths.size(), 3u);
    // The three targets in file order, kept at their full width and height. They have different
    // places and sizes, so a record that read a neighbouring word would not match.
    const QRectF painted[] = {QRectF(100, 30, 40, 20), QRectF(150, 70, 10, 10), QRectF(5, 80, 30, 10)};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(canvas.paths[i].path.boundingRect(), painted[i]) << i;
        // The brush chosen before the first bitmap is still the one used here: drawing an image
        // does not disturb the selection.
        ASSERT_TRUE(canvas.paths[i].fill);
        EXPECT_EQ(canvas.paths[i].fill->colour, QColor(0, 255, 0)) << i;
    }
}

TEST(WmfBitmaps, DeviceIndependentCallsCountABottomUpBitmapsRowsFromTheBottom)
{
    // Four rows, top first: red, green, blue, white.
    const std::vector<std::vector<std::uint32_t>> rows = {{0xFF0000}, {0x00FF00}, {0x0000FF}, {0xFFFFFF}};
    // Both records ask for source y 0 and two rows. In a bottom-up bitmap these are the lowest
    // two, blue and white, which are rows 2 and 3 of the decoded image; in a top-down one they are
    // red and green, rows 0 and 1.
    struct Case {
        const char *name;
        bool topDown;
        QRectF source; // the rows 0 and 1 from the start the bitmap counts from
    };
    for (const Case &c :
         {Case{"bottom-up", false, QRectF(0, 2, 1, 2)}, Case{"top-down", true, QRectF(0, 0, 1, 2)}}) {
        // The same picture is stored with its rows in either order. The decoded image has red on
        // top both times, so only the source rectangle may differ.
        const Bytes dib = packedDib24(rows, c.topDown);
        const Bytes file = unitPicture(
            WmfBuilder()
                // rop, colour usage, source h, w, y, x, destination h, w, y, x
                .record(kStretchDib, u32Bytes(kSrcCopy) + words({0, 2, 1, 0, 0, 20, 10, 5, 5}) + dib)
                // colour usage, scan count, start scan, source y, x, h, w, destination y, x
                .record(kSetDibToDev, words({0, 4, 0, 0, 0, 2, 1, 40, 50}) + dib)
                .eof());
        const RecordingCanvas canvas = played(file);
        ASSERT_EQ(canvas.images.size(), 2u) << c.name;
        EXPECT_EQ(canvas.images[0].source, c.source) << c.name;
        EXPECT_EQ(canvas.images[0].target, QPolygonF({QPointF(5, 5), QPointF(15, 5), QPointF(5, 25)}))
            << c.name;
        EXPECT_EQ(canvas.images[1].source, c.source) << c.name;
        // SETDIBTODEV has no target size of its own and copies one pixel to one pixel: 1 x 2 at
        // 50,40. STRETCHDIB above enlarges the same rows to 10 x 20.
        EXPECT_EQ(canvas.images[1].target, QPolygonF({QPointF(50, 40), QPointF(51, 40), QPointF(50, 42)}))
            << c.name;
    }
}

TEST(WmfBitmaps, BitmapsWithPaletteIndexesTakeTheDefaultPaletteColours)
{
    // 2 x 1 pixels of one bit, their colour table the palette indexes 13
    // (red) and 16 (blue), then the row: pixel 0 is index 0, pixel 1 index 1.
    Bytes dib;
    // The first three fields of a 40-byte header: its size, the width 2 and the height 1. One
    // plane, one bit a pixel and 24 zero bytes complete it.
    for (const std::uint32_t v : {40u, 2u, 1u})
        putU32(dib, v);
    // With palette indexes a colour table entry is one word, not four bytes. Taking the entries
    // for colours would read 8 bytes instead of 4 and run into the row. The row 0x40 is binary
    // 01000000, index 0 then index 1, filled up to four bytes.
    dib = dib + words({1, 1}) + Bytes(24, 0) + words({13, 16}) + Bytes{0x40, 0, 0, 0};
    const Bytes file =
        unitPicture(WmfBuilder()
                        .record(kStretchDib, u32Bytes(kSrcCopy) + words({1, 1, 2, 0, 0, 1, 2, 0, 0}) + dib)
                        .record(kSetDibToDev, words({1, 1, 0, 0, 0, 1, 2, 0, 0}) + dib)
                        .record(kDibCreatePatternBrush, words({5, 1}) + dib)
                        .selectObject(0)
                        .rectangle(0, 0, 4, 4)
                        .eof());
    const RecordingCanvas canvas = played(file);
    ASSERT_EQ(canvas.images.size(), 2u);
    ASSERT_EQ(canvas.paths.size(), 1u);
    ASSERT_TRUE(canvas.paths[0].fill);
    // Each of the three records marks its colour usage as 1 in a place of its own, so every one of
    // them has to pass it on to the decoder for its image to come out red and blue.
    const QImage drawn[] = {canvas.images[0].image, canvas.images[1].image, canvas.paths[0].fill->pattern};
    for (const QImage &image : drawn) {
        ASSERT_EQ(image.size(), QSize(2, 1));
        EXPECT_EQ(image.pixel(0, 0), qRgb(255, 0, 0));
        EXPECT_EQ(image.pixel(1, 0), qRgb(0, 0, 255));
    }
}

TEST(WmfBitmaps, SetDibToDeviceDrawsABandOfRows)
{
    // The header counts 4 rows; the record holds the two rows from scan 2
    // (counted from the bottom): the top two, red and green.
    Bytes band = packedDib24({{0xFF0000}, {0x00FF00}});
    // Byte 8 is the lowest byte of the header's height, after the size and the width of four bytes
    // each. It held 2 for the two rows that are there and now claims the whole bitmap's 4.
    band[8] = 4;
    const Bytes file =
        unitPicture(WmfBuilder().record(kSetDibToDev, words({0, 2, 2, 2, 0, 2, 1, 0, 0}) + band).eof());
    // Decoding must rely on the record's scan count of 2 and not on the height of 4, or the rows
    // would seem to be cut short.
    const RecordingCanvas canvas = played(file);
    ASSERT_EQ(canvas.images.size(), 1u);
    const auto &drawn = canvas.images[0];
    ASSERT_EQ(drawn.image.size(), QSize(1, 2));
    EXPECT_EQ(drawn.image.pixel(0, 0), qRgb(255, 0, 0));
    // The record asks for two rows from row 2, counted from the bottom of the whole bitmap. The
    // band starts at scan 2 as well, so what is left is the whole band, rows 0 and 1 of the
    // decoded image.
    EXPECT_EQ(drawn.source, QRectF(0, 0, 1, 2));
}

TEST(WmfBitmaps, PatternBrushesFromMonochromeBitmapsPaintInTheTextAndBackgroundColours)
{
    // A pattern whose first row is all ones (light) and the others all zeros.
    const std::vector<std::uint8_t> rowBits = {0xFF, 0, 0, 0, 0, 0, 0, 0};
    // Type, width 8, height 8 and two bytes a row, then one plane and one bit a pixel, then 22
    // bytes that the pattern does not need. Each row of eight bits is filled up to those two
    // bytes.
    Bytes oldPattern = words({0, 8, 8, 2}) + Bytes{1, 1} + Bytes(4 + 18, 0);
    for (const std::uint8_t bits : rowBits)
        oldPattern = oldPattern + Bytes{bits, 0};
    struct Case {
        const char *name;
        std::uint16_t function;
        Bytes params;
        // The colours expected for a bit of 0 and a bit of 1. In the first two cases they are the
        // text and the background colour, in the last the black and white of the bitmap's own
        // table.
        QRgb dark, light;
    };
    const Case cases[] = {
        {"device bitmap pattern", kDibCreatePatternBrush, words({3, 0}) + packedDibMono8x8(rowBits),
         qRgb(255, 0, 0), qRgb(0, 0, 255)},
        {"old device-dependent pattern", kCreatePatternBrush, oldPattern, qRgb(255, 0, 0), qRgb(0, 0, 255)},
        {"device-independent pattern keeps its colours", kDibCreatePatternBrush,
         words({5, 0}) + packedDibMono8x8(rowBits), qRgb(0, 0, 0), qRgb(255, 255, 255)},
    };
    // The text and background colours are set in every case, the last included, where they must
    // have no effect.
    for (const Case &c : cases) {
        const Bytes file = unitPicture(WmfBuilder()
                                           .record(kSetTextColor, kRed)
                                           .record(kSetBkColor, kBlue)
                                           .record(c.function, c.params)
                                           .selectObject(0)
                                           .rectangle(0, 0, 16, 16)
                                           .eof());
        const RecordingCanvas canvas = played(file);
        ASSERT_EQ(canvas.paths.size(), 1u) << c.name;
        const auto &fill = canvas.paths[0].fill;
        ASSERT_TRUE(fill) << c.name;
        ASSERT_EQ(fill->kind, platform::metafile::FillKind::Pattern) << c.name;
        ASSERT_EQ(fill->pattern.size(), QSize(8, 8)) << c.name;
        // The alpha bits are set before comparing because qRgb gives opaque colours; only red,
        // green and blue matter. Column 3 could be any other, since each row has a single colour.
        EXPECT_EQ(fill->pattern.pixel(3, 0) | 0xFF000000u, c.light) << c.name;
        EXPECT_EQ(fill->pattern.pixel(3, 1) | 0xFF000000u, c.dark) << c.name;
    }
}

// ---------------------------------------------------------------------------
// Faults and skipped records

TEST(WmfFaults, DamagedRecordsNameTheirFault)
{
    // A sound record goes ahead of each damaged one, so the fault has to be found while walking on
    // through the records and not in the header or at the first record.
    const WmfBuilder start = WmfBuilder().createPen(0, 1, kRed);
    struct Case {
        const char *name;
        WmfBuilder records;
        MetafileFault fault;
    };
    // A record's size counts itself and the function number, three words, so 2 and 0 are
    // impossible. The size of 2^31 words is there because doubling it to bytes in 32 bits gives 0,
    // which would look harmless. A count is BadCount when it asks for more than its record holds,
    // while a record that lacks fixed fields is BadRecord. The bitmap cut to 44 bytes keeps its
    // header and only part of its first row.
    const Case cases[] = {
        {"record size below three words", WmfBuilder(start).rawRecord(2, 0x041B, words({1, 2})).eof(),
         MetafileFault::BadRecord},
        {"record size zero", WmfBuilder(start).rawRecord(0, 0x041B, {}).eof(), MetafileFault::BadRecord},
        {"record size past the end of the file",
         WmfBuilder(start).rawRecord(200, 0x041B, words({1, 2, 3, 4})), MetafileFault::Truncated},
        {"record size of 2^31 words", WmfBuilder(start).rawRecord(0x80000000u, 0x041B, words({1, 2, 3, 4})),
         MetafileFault::Truncated},
        {"half a record header at the end", WmfBuilder(start).bytes(Bytes{5, 0, 0}),
         MetafileFault::Truncated},
        {"no end-of-file record", WmfBuilder(start), MetafileFault::MissingEnd},
        {"polygon count beyond its record",
         WmfBuilder(start).record(0x0324, words({4, 0, 0, 1, 1, 2, 2})).eof(), MetafileFault::BadCount},
        {"negative polygon count", WmfBuilder(start).record(0x0324, words({-1, 0, 0})).eof(),
         MetafileFault::BadCount},
        {"polypolygon parts beyond its record",
         WmfBuilder(start).record(kPolyPolygon, words({2, 3, 30000, 0, 0, 1, 1, 2, 2})).eof(),
         MetafileFault::BadCount},
        {"polypolygon part counts beyond its record",
         WmfBuilder(start).record(kPolyPolygon, words({60000, 3})).eof(), MetafileFault::BadCount},
        {"rectangle with three coordinates", WmfBuilder(start).record(0x041B, {1, 2, 3}).eof(),
         MetafileFault::BadRecord},
        {"text longer than its record",
         WmfBuilder(start).record(kTextOut, words({40}) + text("ab") + words({0, 0})).eof(),
         MetafileFault::BadCount},
        {"text record without its position",
         WmfBuilder(start).record(kTextOut, words({2}) + text("ab")).eof(), MetafileFault::BadRecord},
        {"extended text longer than its record",
         WmfBuilder(start).record(kExtTextOut, words({0, 0, 9, 0}) + text("ab")).eof(),
         MetafileFault::BadCount},
        {"extended text without the box its options announce",
         WmfBuilder(start).record(kExtTextOut, words({0, 0, 0, 0x0004, 1})).eof(), MetafileFault::BadRecord},
        {"region scans beyond its record",
         WmfBuilder(start).record(kCreateRegion, words({0, 6, 0, 0, 0, 40, 0, 0, 0, 0, 0, 2, 0, 1})).eof(),
         MetafileFault::BadCount},
        {"region scan lines beyond its record",
         WmfBuilder(start)
             .record(kCreateRegion, words({0, 6, 0, 0, 0, 1, 0, 0, 0, 0, 0, 50, 0, 1, 0, 5}))
             .eof(),
         MetafileFault::BadCount},
        {"font record shorter than a font", WmfBuilder(start).record(0x02FB, words({-10, 0, 0})).eof(),
         MetafileFault::BadRecord},
        {"pattern bitmap that does not decode",
         WmfBuilder(start).record(kDibCreatePatternBrush, words({5, 0, 7, 0, 0, 0})).eof(),
         MetafileFault::BadBitmap},
        {"blit bitmap cut short",
         WmfBuilder(start)
             .record(kDibStretchBlt,
                     u32Bytes(kSrcCopy) + words({2, 2, 0, 0, 2, 2, 0, 0})
                         + Bytes(kTwoByTwo.begin(), kTwoByTwo.begin() + 44))
             .eof(),
         MetafileFault::BadBitmap},
        {"old pattern rows beyond its record",
         WmfBuilder(start)
             .record(kCreatePatternBrush, words({0, 8, 100, 2}) + Bytes{1, 1} + Bytes(22, 0) + words({0}))
             .eof(),
         MetafileFault::BadCount},
    };
    for (const Case &c : cases) {
        // The placeable header supplies the size at once, so here the fault comes from playing the
        // records.
        EXPECT_EQ(playFault(unitPicture(c.records)), c.fault) << c.name;
        // A file without the placeable header finds the damage of the record
        // walk already while it looks for its window.
        const Bytes placeable = unitPicture(c.records);
        // Drops the 22 + 18 bytes of the two headers, keeps the records as they are and gives them
        // a plain header. The window extent put in front provides a size, so the file is not
        // refused for having none and the damage itself has to be reported.
        const Bytes plain =
            WmfBuilder().setWindowExt(10, 10).bytes(Bytes(placeable.begin() + 40, placeable.end())).plain();
        EXPECT_EQ(playFault(plain), c.fault) << c.name << " (plain)";
    }
}

TEST(WmfFaults, EscapesPalettesAndUnknownRecordsAreSkippedAndTheFileEndsAtItsEndRecord)
{
    // Records the player does not act on are passed over by the size they state, so a wrong step
    // would show up as a lost rectangle or as a fault. Behind the end record stand a rectangle, a
    // record of impossible size and three loose bytes: reading any of it would add a path or raise
    // a fault.
    const Bytes file = unitPicture(WmfBuilder()
                                       .record(kEscape, words({15, 6}) + text("commnt"))
                                       .record(0x7777, words({1, 2, 3, 4, 5}))
                                       .record(kSelectPalette, {0})
                                       .record(kRealizePalette, Bytes{})
                                       .record(0x0231, words({0, 0})) // mapper flags
                                       .record(0x0108, {10})          // character extra
                                       .rectangle(0, 0, 10, 10)
                                       .eof()
                                       .rectangle(20, 20, 30, 30) // after the end: never read
                                       .rawRecord(1, 0x041B, {})
                                       .bytes(Bytes{1, 2, 3}));
    const RecordingCanvas canvas = played(file);
    ASSERT_EQ(canvas.paths.size(), 1u);
    EXPECT_EQ(canvas.paths[0].path.boundingRect(), drawnBox(0, 0, 10, 10));
}

// ---------------------------------------------------------------------------
// The picture corpus

struct CorpusFile {
    const char *name;
    std::optional<MetafileFault> fault; // of the natural size and the play
    // Pixels on the same scale as NaturalSize; compared only for files that have no fault.
    std::int64_t width, height;
    // The difference allowed either way. Zero asks for the exact size, which holds where a header
    // or a window extent gives it.
    std::int64_t slack = 0; // for sizes measured from text
};

// Adding a file here also puts it through the cutting test below, which needs a file that plays to
// its end when it is listed without a fault.
const CorpusFile kCorpus[] = {
    {"2doorvan.wmf", std::nullopt, 318, 116},
    {"arrow01.wmf", std::nullopt, 169, 158},
    {"drawing.wmf", std::nullopt, 110, 110},
    {"fjftest.wmf", std::nullopt, 794, 1123},
    {"formula1.wmf", std::nullopt, 222, 41},
    {"fulltest.wmf", std::nullopt, 1056, 816},
    {"p0000001.wmf", std::nullopt, 4800, 1792},
    // No placeable header and no window extent: the box of its 22 lines of
    // text, whose widths depend on the fonts at hand.
    {"text.wmf", std::nullopt, 250, 340, 30},
};

Bytes corpusFile(const char *name)
{
    return testing_support::readFile(testing_support::testdataDir() / "metafile" / name);
}

TEST(WmfCorpus, NaturalSizesAndPlay)
{
    // Has to come before the first corpusFile call, which builds its path from this directory.
    if (testing_support::testdataDir().empty())
        GTEST_SKIP() << "picture corpus absent";
    for (const CorpusFile &f : kCorpus) {
        const Bytes file = corpusFile(f.name);
        // An empty file would be reported as a bad header; this names the real cause, a picture
        // that was not read.
        ASSERT_FALSE(file.empty()) << f.name;
        // A file listed with a fault must fail the same way in both entry points, and it has no
        // size to compare.
        if (f.fault) {
            EXPECT_EQ(sizeFault(file), f.fault) << f.name;
            EXPECT_EQ(playFault(file), f.fault) << f.name;
            continue;
        }
        const NaturalSize size = platform::metafile::wmfNaturalSize(file);
        EXPECT_NEAR(double(size.width), double(f.width), double(f.slack)) << f.name;
        EXPECT_NEAR(double(size.height), double(f.height), double(f.slack)) << f.name;
        RecordingCanvas canvas;
        EXPECT_EQ(playInto(file, canvas), std::nullopt) << f.name;
        // Playing without a fault is not enough: a reader that skipped every record would manage
        // that too, so something must have been drawn.
        EXPECT_FALSE(canvas.order.empty()) << f.name;
    }
}

TEST(WmfCorpus, WhatTheFilesDrawLandsOnThePicture)
{
    if (testing_support::testdataDir().empty())
        GTEST_SKIP() << "picture corpus absent";
    // The exact counts catch records that are dropped or drawn twice, and the flag says whether
    // the positions can be checked as well.
    struct Case {
        const char *name;
        std::size_t paths, texts;
        bool insidePicture;
    };
    // Counted from the files' records.
    const Case cases[] = {
        {"arrow01.wmf", 6, 0, true},   // six polygons
        {"drawing.wmf", 1, 0, false},  // one polygon, partly beyond the file's own window
        {"formula1.wmf", 2, 27, true}, // two lines, 27 EXTTEXTOUT
        {"p0000001.wmf", 6, 16, true}, // five lines, a polygon; 16 EXTTEXTOUT
        {"text.wmf", 0, 22, true},     // 22 TEXTOUT
    };
    for (const Case &c : cases) {
        const Bytes file = corpusFile(c.name);
        const NaturalSize size = platform::metafile::wmfNaturalSize(file);
        const QRectF picture(0, 0, double(size.width), double(size.height));
        // A new canvas for each file, or the counts of the files would add up.
        RecordingCanvas canvas;
        ASSERT_EQ(playInto(file, canvas), std::nullopt) << c.name;
        EXPECT_EQ(canvas.paths.size(), c.paths) << c.name;
        EXPECT_EQ(canvas.texts.size(), c.texts) << c.name;
        if (!c.insidePicture)
            continue;
        // Everything the file draws lies on its picture (two pixels' margin).
        const QRectF margin = picture.adjusted(-2, -2, 2, 2);
        // The corners are tested as points because QRectF::contains refuses a rectangle without
        // width or height, and the box of a straight horizontal or vertical line is just that.
        for (const auto &drawn : canvas.paths) {
            const QRectF box = drawn.path.boundingRect();
            EXPECT_TRUE(margin.contains(box.topLeft()) && margin.contains(box.bottomRight()))
                << c.name << " " << ::testing::PrintToString(box);
        }
        // Only the origin of a text is checked. How far it reaches depends on the font in use on
        // the machine.
        for (const auto &drawn : canvas.texts)
            EXPECT_TRUE(margin.contains(drawn.run.origin))
                << c.name << " " << ::testing::PrintToString(drawn.run.origin);
    }
}

TEST(WmfCorpus, APlainFileWithoutWindowExtentFillsItsPictureExactly)
{
    if (testing_support::testdataDir().empty())
        GTEST_SKIP() << "picture corpus absent";
    // text.wmf sets no window: its picture is what it draws, to the pixel.
    const Bytes file = corpusFile("text.wmf");
    const NaturalSize size = platform::metafile::wmfNaturalSize(file);
    // Playing into the measuring canvas instead of the recording one gives the extent of the
    // drawing after it has been moved onto the picture.
    platform::metafile::BoundsCanvas canvas;
    platform::metafile::Player player(canvas);
    platform::metafile::playWmf(file, player);
    const std::optional<QRectF> drawn = canvas.bounds();
    ASSERT_TRUE(drawn.has_value());
    // Floor, because the corner was rounded outwards: the drawing may start up to a pixel inside
    // the picture, but not before it.
    EXPECT_EQ(std::floor(drawn->left()), 0);
    EXPECT_EQ(std::floor(drawn->top()), 0);
    // No slack is needed, unlike in the size test: the size and the bounds are measured with the
    // same fonts in the same run.
    EXPECT_EQ(std::int64_t(std::ceil(drawn->right())), size.width);
    EXPECT_EQ(std::int64_t(std::ceil(drawn->bottom())), size.height);
}

// The end of the last record before the end-of-file record, and the end of
// the end-of-file record.
struct RecordEnds {
    // Byte offsets from the start of the file. secondRecord is the end of the first record, and
    // beforeEof is at once the end of the last drawing record and the start of the end-of-file
    // record.
    std::size_t firstRecord = 0, secondRecord = 0, beforeEof = 0, afterEof = 0;
};

// Walks the records by their stated sizes without the reader under test, so that the cuts below do
// not depend on the code they check. It expects an intact file. If the end-of-file record is never
// reached, beforeEof and afterEof both stay 0, which the caller asserts against.
RecordEnds recordEnds(const Bytes &file)
{
    RecordEnds ends;
    // The bytes D7 CD open a placeable header of 22 bytes; the metafile header of 18 bytes follows
    // it, or begins the file when there is none.
    std::size_t at = (file.size() >= 4 && file[0] == 0xD7 && file[1] == 0xCD) ? 22 + 18 : 18;
    ends.firstRecord = at;
    while (at + 6 <= file.size()) {
        // The size is a 32-bit number of words, lowest byte first. The top byte is widened before
        // its shift, since a byte of 0x80 or more moved up 24 places would run into the sign of an
        // int.
        const std::size_t words =
            file[at] | file[at + 1] << 8 | file[at + 2] << 16 | std::size_t(file[at + 3]) << 24;
        const int function = file[at + 4] | file[at + 5] << 8;
        // Zero means not set yet, so only the first record passed fills it in.
        if (ends.secondRecord == 0)
            ends.secondRecord = at + words * 2;
        // Function 0 marks the end-of-file record. The offsets before and after it are kept, and
        // whatever the file holds behind it is left out.
        if (function == 0) {
            ends.beforeEof = at;
            ends.afterEof = at + words * 2;
            break;
        }
        at += words * 2;
    }
    return ends;
}

TEST(WmfCorpus, CutFilesFailUnlessCutAfterTheirEndRecord)
{
    if (testing_support::testdataDir().empty())
        GTEST_SKIP() << "picture corpus absent";
    for (const CorpusFile &f : kCorpus) {
        if (f.fault)
            continue;
        const Bytes file = corpusFile(f.name);
        const RecordEnds ends = recordEnds(file);
        // Makes sure the end-of-file record was found; with both offsets at 0, the subtractions in
        // the cut lengths would wrap around.
        ASSERT_GT(ends.afterEof, ends.beforeEof) << f.name;
        struct Cut {
            const char *fault;
            std::size_t length;
            std::optional<MetafileFault> expected; // nothing: any fault
        };
        // 7 bytes short of the first record leaves an incomplete metafile header. That is
        // BadHeader for a plain file but Truncated behind a placeable header, so the kind is left
        // open. The middle of a file can fall inside a record or between two, so it is open as
        // well. A cut exactly at beforeEof leaves only whole records, and then the missing end is
        // the fault.
        const Cut cuts[] = {
            {"cut inside the headers", ends.firstRecord - 7, std::nullopt},
            {"cut inside the first record header", ends.firstRecord + 3, MetafileFault::Truncated},
            {"cut inside the first record", ends.secondRecord - 1, MetafileFault::Truncated},
            {"cut in the middle", file.size() / 2, std::nullopt},
            {"cut inside the last record", ends.beforeEof - 2, MetafileFault::Truncated},
            {"cut before the end-of-file record", ends.beforeEof, MetafileFault::MissingEnd},
            {"cut inside the end-of-file record", ends.beforeEof + 4, MetafileFault::Truncated},
        };
        for (const Cut &cut : cuts) {
            const Bytes cutFile(file.begin(), file.begin() + std::ptrdiff_t(cut.length));
            const auto fault = playFault(cutFile);
            // Every cut has to fail, with or without a named kind; the kind is compared only where
            // the position of the cut settles it.
            EXPECT_TRUE(fault.has_value()) << f.name << ": " << cut.fault;
            if (cut.expected) {
                EXPECT_EQ(fault, cut.expected) << f.name << ": " << cut.fault;
            }
        }
        // Without what follows the end-of-file record, the file plays the same.
        const Bytes upToEnd(file.begin(), file.begin() + std::ptrdiff_t(ends.afterEof));
        RecordingCanvas whole, cut;
        EXPECT_EQ(playInto(file, whole), std::nullopt) << f.name;
        EXPECT_EQ(playInto(upToEnd, cut), std::nullopt) << f.name << ": cut after the end-of-file record";
        // Comparing what the two canvases recorded, and not just the absence of a fault, shows
        // that nothing behind the end record takes part in the drawing.
        EXPECT_EQ(whole.order, cut.order) << f.name;
    }
}

} // namespace
