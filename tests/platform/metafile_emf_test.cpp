// Enhanced metafiles: header, natural size, and what the records draw.

#include "emf_builder.h"
#include "platform/metafile/emf.h"
#include "support/corpus.h"
#include "support/recording_canvas.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

using namespace platform::metafile;
using testing_support::RecordingCanvas;
using testing_support::emf::Bytes;
using testing_support::emf::EmfBuilder;
using testing_support::emf::Fields;
using testing_support::emf::HeaderSpec;
namespace rec = testing_support::emf::record;

// A stock object is named by its number with the top bit set, so it can be selected without any
// create record: kStock | kNullPen is 0x80000008.
constexpr std::uint32_t kStock = 0x80000000u;
constexpr std::uint32_t kNullBrush = 5, kNullPen = 8;

// Plays a whole file onto a fresh canvas and hands back the recording. It catches nothing, so a
// MetafileFailure goes straight to the test; playFault is the form that turns it into a value.
RecordingCanvas play(const Bytes &file)
{
    RecordingCanvas canvas;
    Player player(canvas);
    playEmf(file, player);
    return canvas;
}

// Gives the fault that stopped the playing, or no value when the file played to its end. Only
// MetafileFailure is caught: an exception of another type escapes and fails the test, which the
// tests of damaged files count on.
std::optional<MetafileFault> playFault(const Bytes &file)
{
    try {
        play(file);
    } catch (const MetafileFailure &failure) {
        return failure.fault;
    }
    return std::nullopt;
}

// The same as playFault for the natural size alone. That size is asked for without a player, so
// its refusals have to be checked separately.
std::optional<MetafileFault> sizeFault(const Bytes &file)
{
    try {
        emfNaturalSize(file);
    } catch (const MetafileFailure &failure) {
        return failure.fault;
    }
    return std::nullopt;
}

// Takes edges, not a size: box(105, 110, 125, 130) is 20 by 20. The arrays given to stretchDIBits
// hold x, y, width and height instead.
Fields box(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
{
    return Fields().rect(left, top, right, bottom);
}

// Takes either an index that an earlier create record filled or kStock with a stock number. It
// returns the builder it was given, changed in place.
EmfBuilder &select(EmfBuilder &b, std::uint32_t index)
{
    return b.add(rec::kSelectObject, Fields().u32(index));
}

EmfBuilder &createPen(EmfBuilder &b, std::uint32_t index, std::uint32_t style, std::int32_t width,
                      QRgb colour)
{
    // The width is stored as a point of which only x counts, hence the 0 after it. The colour goes
    // in with red in the low byte.
    return b.add(rec::kCreatePen,
                 Fields().u32(index).u32(style).i32(width).i32(0).u32(qRed(colour) | qGreen(colour) << 8
                                                                      | qBlue(colour) << 16));
}

// QRgb keeps blue in the low byte and alpha at the top, a COLORREF keeps red in the low byte and
// nothing at the top. So qRgb(10, 20, 30) becomes 0x001E140A.
std::uint32_t colourRef(QRgb colour)
{
    return qRed(colour) | qGreen(colour) << 8 | qBlue(colour) << 16;
}

// Compares edges within a small tolerance because mapped coordinates come out of floating point.
// QRectF::right() is x plus width, without the one less that QRect has. Failures are reported on
// these lines, so a caller with several cases needs a SCOPED_TRACE to name the one that failed.
void expectRect(const QRectF &actual, const QRectF &expected)
{
    EXPECT_NEAR(actual.left(), expected.left(), 1e-6);
    EXPECT_NEAR(actual.top(), expected.top(), 1e-6);
    EXPECT_NEAR(actual.right(), expected.right(), 1e-6);
    EXPECT_NEAR(actual.bottom(), expected.bottom(), 1e-6);
}

// Lists the raw elements of a path, so a curve gives its control points as well as its end.
// Closing a figure may add a further point back at its start, which is why callers ask for at
// least the expected number of points.
std::vector<QPointF> elementPoints(const QPainterPath &path)
{
    std::vector<QPointF> points;
    for (int i = 0; i < path.elementCount(); ++i)
        points.emplace_back(path.elementAt(i).x, path.elementAt(i).y);
    return points;
}

// A 24-bit bitmap: its info header and its rows, bottom row first as stored.
struct Dib {
    Bytes info;
    Bytes bits;
};

// The first row given is the lowest one of the picture, since the height is written as a positive
// number. Tests that look at decoded pixels therefore find the last row given at y = 0.
Dib dib24(int width, const std::vector<std::vector<QRgb>> &rowsBottomUp)
{
    Fields info;
    // The 40-byte header in its fixed order: own size, width, height, one plane, 24 bits. The
    // zeros after it mean uncompressed, with no stated image size, resolution or colour table.
    info.u32(40).i32(width).i32(static_cast<std::int32_t>(rowsBottomUp.size())).u16(1).u16(24);
    info.u32(0).u32(0).i32(0).i32(0).u32(0).u32(0);
    Fields bits;
    for (const auto &row : rowsBottomUp) {
        for (const QRgb c : row)
            bits.u8(static_cast<std::uint8_t>(qBlue(c)))
                .u8(static_cast<std::uint8_t>(qGreen(c)))
                .u8(static_cast<std::uint8_t>(qRed(c)));
        // Rows must fill a multiple of 4 bytes. Testing the size of the whole block works because
        // the rows before this one are already padded: two pixels take 6 bytes and get 2 more, one
        // pixel takes 3 and gets 1.
        while (bits.data.size() % 4 != 0)
            bits.u8(0);
    }
    return {info.data, bits.data};
}

// The bitmap part of STRETCHDIBITS / SETDIBITSTODEVICE / pattern brushes:
// offsets and sizes, then the two blocks, offsets counted from `fixedEnd`.
struct BitmapAt {
    std::uint32_t offBmi, cbBmi, offBits, cbBits;
};

// `fixedEnd` counts from the start of the record, type and size included. With 80 and a 40-byte
// header the header lies at 80 and the bits at 120. The caller must append the two blocks in that
// order with nothing between them.
BitmapAt bitmapAt(std::uint32_t fixedEnd, const Dib &dib)
{
    return {fixedEnd, std::uint32_t(dib.info.size()), fixedEnd + std::uint32_t(dib.info.size()),
            std::uint32_t(dib.bits.size())};
}

// `dest` and `source` are x, y, width and height. `at` replaces the offsets and sizes written into
// the record while the blocks stay where they are, which is how a test makes a record that lies
// about its bitmap.
Fields stretchDIBits(std::array<std::int32_t, 4> dest, std::array<std::int32_t, 4> source, const Dib &dib,
                     std::optional<BitmapAt> at = std::nullopt)
{
    // 8 bytes of type and size, which the builder writes, and the 72 bytes of fields below. The
    // offsets are wrong if a field is added here without changing this number.
    constexpr std::uint32_t kFixedSize = 80;
    const BitmapAt where = at ? *at : bitmapAt(kFixedSize, dib);
    Fields f;
    f.rect(0, 0, -1, -1).i32(dest[0]).i32(dest[1]);
    f.i32s({source[0], source[1], source[2], source[3]});
    f.u32(where.offBmi).u32(where.cbBmi).u32(where.offBits).u32(where.cbBits);
    // Usage 0 means the colour table holds real colours, and 0x00CC0020 is the plain copy
    // operation. The destination's size comes only here, apart from its corner, which stands
    // before the source.
    f.u32(0).u32(0x00CC0020).i32(dest[2]).i32(dest[3]);
    return f.bytes(dib.info).bytes(dib.bits);
}

// --- Natural size ---

TEST(EmfNaturalSize, IsTheFrameAt96PixelsAnInch)
{
    struct Case {
        const char *name;
        std::array<std::int32_t, 4> frame;
        std::int64_t width, height;
    };
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    // Frames are in hundredths of a millimetre, 2540 to the inch, so pixels are length * 96 /
    // 2540: 3000 gives 113.4 and so 113, 2646 gives 100.006 and so 100, and 1 gives 0. The widest
    // frame spans 4294967295 units, more than 32 signed bits hold, and comes to 162329472.6,
    // rounded up.
    const Case cases[] = {
        {"one inch square", {0, 0, 2540, 2540}, 96, 96},
        {"away from the origin", {100, 200, 2640, 3200}, 96, 113},
        {"rounded to the nearest pixel", {0, 0, 2646, 1}, 100, 0},
        {"right and bottom before left and top", {2540, 3000, 0, 0}, 96, 113},
        {"widest frame, without overflow", {kMin, 0, kMax, 0}, 162329473, 0},
    };
    for (const Case &c : cases) {
        HeaderSpec spec;
        spec.frame = c.frame;
        const NaturalSize size = emfNaturalSize(EmfBuilder(spec).bytes());
        EXPECT_EQ(size.width, c.width) << c.name;
        EXPECT_EQ(size.height, c.height) << c.name;
    }
}

TEST(EmfHeader, DamagedHeadersFail)
{
    struct Case {
        const char *name;
        std::function<void(Bytes &)> damage;
    };
    // `at` counts from the start of the file, where the header record begins: its type is at 0,
    // its size at 4 and its signature at 40.
    const auto setU32 = [](Bytes &b, std::size_t at, std::uint32_t v) { qToLittleEndian(v, b.data() + at); };
    // Each damage breaks one rule and leaves the others alone. 84 and 59296 are multiples of 4, so
    // only their range is wrong; 60 bytes still hold the signature, so only the length is wrong.
    const Case cases[] = {
        {"first record is not a header", [&](Bytes &b) { setU32(b, 0, 0x73); }},
        {"no signature", [&](Bytes &b) { setU32(b, 40, 0x464D4521); }},
        {"header smaller than its fields", [&](Bytes &b) { setU32(b, 4, 84); }},
        {"header size past the end", [&](Bytes &b) { setU32(b, 4, 59296); }},
        {"header size not a multiple of 4", [&](Bytes &b) { setU32(b, 4, 90); }},
        {"file shorter than a header", [](Bytes &b) { b.resize(60); }},
        {"empty file", [](Bytes &b) { b.clear(); }},
    };
    for (const Case &c : cases) {
        // A fresh file for each case, as the damage is done in place.
        Bytes file = EmfBuilder().bytes();
        c.damage(file);
        // Both ways into a file must refuse it alike, or a picture could be given a size and then
        // fail to play for a reason known from the start.
        EXPECT_EQ(sizeFault(file), MetafileFault::BadHeader) << c.name;
        EXPECT_EQ(playFault(file), MetafileFault::BadHeader) << c.name;
    }
}

TEST(EmfHeader, DescriptionIsNeverRead)
{
    HeaderSpec spec;
    // Both values point far outside the file, so a reader that followed them would fail or leave
    // its bytes. The size and the drawing must come out as if they were ordinary.
    spec.descriptionChars = 0xFFFFFFF0u;
    spec.descriptionOffset = 0xBE000058u;
    EmfBuilder b(spec);
    b.add(rec::kRectangle, box(0, 0, 10, 10));
    const Bytes file = b.bytes();
    EXPECT_EQ(emfNaturalSize(file).width, 96);
    EXPECT_EQ(play(file).paths.size(), 1u);
}

// --- Mapping onto the picture ---

TEST(EmfMapping, RectangleLandsOnThePicturePixelsItsMappingGives)
{
    // The expected right and bottom are the mapped edges less one picture pixel, whatever the
    // device's resolution: on the finer device 100 units map to 50 and are drawn to 49.
    struct Case {
        const char *name;
        HeaderSpec header;
        std::function<void(EmfBuilder &)> setup;
        std::array<std::int32_t, 4> box;
        QRectF expected; // picture pixels; GDI leaves out the right and bottom edges
    };
    // 1270 hundredths of a millimetre are 48 pixels, so the frame's corner is taken off: a box
    // from 48 to 96 lands on 0 to 48, drawn to 47.
    HeaderSpec offsetFrame;
    offsetFrame.frame = {1270, 1270, 3810, 3810}; // device pixels 48..144
    HeaderSpec fineDevice;
    fineDevice.devicePixels = {1920, 1920}; // two device pixels a picture pixel
    // A device pixel is now 253/960 mm against 254/960 mm for a picture pixel, so 2540 units
    // shrink to 2540 * 253 / 254 = 2530, drawn to 2529. The box is this large so that the small
    // difference shows.
    HeaderSpec micrometres;
    micrometres.deviceMicrometres = {{253000, 253000}}; // 960 px on 253 mm, not 254
    // Over 6 metres cannot agree with the size in millimetres, so the millimetres must win: 2540
    // units stay 2540 and are drawn to 2539.
    HeaderSpec overlapped;
    overlapped.deviceMicrometres = {{6619244, 4390944}}; // description text read as numbers
    const auto nothing = [](EmfBuilder &) {};

    const Case cases[] = {
        {"device pixels are picture pixels",
         {},
         nothing,
         {10, 20, 50, 60},
         QRectF(QPointF(10, 20), QPointF(49, 59))},
        {"frame away from the origin",
         offsetFrame,
         nothing,
         {48, 48, 96, 96},
         QRectF(QPointF(0, 0), QPointF(47, 47))},
        {"finer reference device",
         fineDevice,
         nothing,
         {0, 0, 100, 50},
         QRectF(QPointF(0, 0), QPointF(49, 24))},
        {"micrometres refine the device size",
         micrometres,
         nothing,
         {0, 0, 2540, 2540},
         QRectF(QPointF(0, 0), QPointF(2529, 2529))},
        {"micrometres that contradict the millimetres",
         overlapped,
         nothing,
         {0, 0, 2540, 2540},
         QRectF(QPointF(0, 0), QPointF(2539, 2539))},
        {"window and viewport",
         {},
         [](EmfBuilder &b) {
             // Mode 8 is the anisotropic one, where the extents take effect and the axes scale
             // apart. Here x is (600 - 100) * 96 / 1000 = 48 and y is (1100 - 100) * 48 / 1000 =
             // 48, each drawn to 47.
             b.add(rec::kSetMapMode, Fields().u32(8));
             b.add(rec::kSetWindowOrgEx, Fields().i32s({100, 100}));
             b.add(rec::kSetWindowExtEx, Fields().i32s({1000, 1000}));
             b.add(rec::kSetViewportExtEx, Fields().i32s({96, 48}));
         },
         {100, 100, 600, 1100},
         QRectF(QPointF(0, 0), QPointF(47, 47))},
        {"viewport origin",
         {},
         [](EmfBuilder &b) {
             // The viewport origin is added after the window mapping, so 10 to 20 becomes 5 to 15
             // across and 17 to 27 down.
             b.add(rec::kSetViewportOrgEx, Fields().i32s({-5, 7}));
         },
         {10, 10, 20, 20},
         QRectF(QPointF(5, 17), QPointF(14, 26))},
        {"hundredths of a millimetre on a finer device",
         fineDevice,
         [](EmfBuilder &b) { b.add(rec::kSetMapMode, Fields().u32(3)); },
         {0, 0, 1270, -2540},
         QRectF(QPointF(0, 0), QPointF(47, 95))},
        {"world transform",
         {},
         [](EmfBuilder &b) {
             // The six numbers are m11, m12, m21, m22, dx and dy: x becomes 2x + 10 and y becomes
             // 3y, so both far edges reach 30 and are drawn to 29.
             b.add(rec::kSetWorldTransform, Fields().f32(2).f32(0).f32(0).f32(3).f32(10).f32(0));
         },
         {0, 0, 10, 10},
         QRectF(QPointF(10, 0), QPointF(29, 29))},
        {"world transform reset",
         {},
         [](EmfBuilder &b) {
             b.add(rec::kSetWorldTransform, Fields().f32(2).f32(0).f32(0).f32(3).f32(10).f32(0));
             // Mode 1 resets to the identity and must ignore the matrix in its own record. Using
             // the fives would carry the box to 50.
             b.add(rec::kModifyWorldTransform, Fields().f32(5).f32(0).f32(0).f32(5).f32(0).f32(0).u32(1));
         },
         {0, 0, 10, 10},
         QRectF(QPointF(0, 0), QPointF(9, 9))},
        {"world transform multiplied",
         {},
         [](EmfBuilder &b) {
             // Mode 2 puts the new matrix in front of the current one, so the shift by 5 is
             // applied first and then doubled: 0 becomes 10 and 10 becomes 30. The other order
             // would give 5 to 25.
             b.add(rec::kModifyWorldTransform, Fields().f32(2).f32(0).f32(0).f32(2).f32(0).f32(0).u32(2));
             b.add(rec::kModifyWorldTransform, Fields().f32(1).f32(0).f32(0).f32(1).f32(5).f32(5).u32(2));
         },
         {0, 0, 10, 10},
         QRectF(QPointF(10, 10), QPointF(29, 29))},
    };
    for (const Case &c : cases) {
        EmfBuilder b(c.header);
        c.setup(b);
        b.add(rec::kRectangle, box(c.box[0], c.box[1], c.box[2], c.box[3]));
        const RecordingCanvas canvas = play(b.bytes());
        // Checked before paths[0] is touched, since a record that drew nothing would leave no
        // element to read.
        ASSERT_EQ(canvas.paths.size(), 1u) << c.name;
        SCOPED_TRACE(c.name);
        expectRect(canvas.paths[0].path.boundingRect(), c.expected);
    }
}

// --- Lines and shapes ---

TEST(EmfShapes, SixteenAndThirtyTwoBitPointsDrawTheSamePaths)
{
    // Negative coordinates check that 16-bit values keep their sign.
    const std::vector<std::pair<int, int>> points = {{-5, -7}, {40, 3}, {30, 30}, {2, 25},
                                                     {10, 12}, {20, 8}, {3, 3}};
    // Both writers append the same points and differ only in their width, so a pair of records
    // built with them can differ in nothing else.
    const auto points32 = [&](Fields &f, std::size_t from, std::size_t count) {
        for (std::size_t i = from; i < from + count; ++i)
            f.i32(points[i].first).i32(points[i].second);
    };
    const auto points16 = [&](Fields &f, std::size_t from, std::size_t count) {
        for (std::size_t i = from; i < from + count; ++i)
            f.i16(std::int16_t(points[i].first)).i16(std::int16_t(points[i].second));
    };
    struct Case {
        const char *name;
        std::uint32_t type32, type16;
        std::size_t count; // points of the record
        bool polyPoly;     // two parts: 3 points and the rest
    };
    // The counts follow the record kinds: a Bézier has a start and two groups of three, 7 points,
    // while the "to" form starts at the current position and has 6.
    const Case cases[] = {
        {"polygon", rec::kPolygon, rec::kPolygon16, 5, false},
        {"polyline", rec::kPolyline, rec::kPolyline16, 5, false},
        {"bezier", rec::kPolyBezier, rec::kPolyBezier16, 7, false},
        {"polyline to", rec::kPolylineTo, rec::kPolylineTo16, 4, false},
        {"bezier to", rec::kPolyBezierTo, rec::kPolyBezierTo16, 6, false},
        {"polypolygon", rec::kPolyPolygon, rec::kPolyPolygon16, 7, true},
        {"polypolyline", rec::kPolyPolyline, rec::kPolyPolyline16, 7, true},
    };
    for (const Case &c : cases) {
        std::vector<RecordingCanvas> drawn;
        // The 32-bit form is drawn first and stays at index 0, the 16-bit form at index 1.
        for (const bool small : {false, true}) {
            Fields f;
            f.rect(-5, -7, 40, 30);
            // A poly-poly record gives the number of parts, the total of points and then the
            // length of each part: 2, 7, 3, 4. The others give only the total.
            if (c.polyPoly)
                f.u32(2).u32(std::uint32_t(c.count)).u32(3).u32(std::uint32_t(c.count - 3));
            else
                f.u32(std::uint32_t(c.count));
            if (small)
                points16(f, 0, c.count);
            else
                points32(f, 0, c.count);
            EmfBuilder b;
            // Gives the "to" records a known starting point, which becomes part of their path.
            b.add(rec::kMoveToEx, Fields().i32s({1, 1}));
            b.add(small ? c.type16 : c.type32, f);
            drawn.push_back(play(b.bytes()));
        }
        // Without this, two records that both drew nothing would count as equal.
        ASSERT_FALSE(drawn[0].paths.empty()) << c.name;
        ASSERT_EQ(drawn[0].paths.size(), drawn[1].paths.size()) << c.name;
        for (std::size_t i = 0; i < drawn[0].paths.size(); ++i)
            EXPECT_EQ(elementPoints(drawn[0].paths[i].path), elementPoints(drawn[1].paths[i].path)) << c.name;
    }

    // And the polygon is the file's points, in picture pixels.
    Fields f;
    // Equal results prove little if both forms share a mistake, so the 16-bit form is also held
    // against the coordinates themselves. The expected values need no scaling, as the default
    // header maps one unit to one pixel.
    f.rect(0, 0, 0, 0).u32(3);
    points16(f, 0, 3);
    EmfBuilder b;
    b.add(rec::kPolygon16, f);
    const auto drawn = elementPoints(play(b.bytes()).paths.at(0).path);
    ASSERT_GE(drawn.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(drawn[i], QPointF(points[i].first, points[i].second));
}

TEST(EmfShapes, PolyDrawFollowsItsPointTypes)
{
    for (const bool small : {false, true}) {
        Fields f;
        f.rect(0, 0, 0, 0).u32(3);
        const std::vector<std::pair<int, int>> points = {{1, 2}, {30, 2}, {30, 40}};
        // Only the points change width. The types after them are single bytes in both forms, so
        // their position in the record depends on reading the points at the right size.
        for (const auto &[x, y] : points)
            small ? f.i16(std::int16_t(x)).i16(std::int16_t(y)) : f.i32(x).i32(y);
        f.u8(6).u8(2).u8(2 | 1); // move to, line to, line to and close
        EmfBuilder b;
        // Inside the path bracket the points are only collected. The single drawing comes from the
        // stroke-and-fill record, hence exactly one recorded path.
        b.add(rec::kBeginPath).add(small ? rec::kPolyDraw16 : rec::kPolyDraw, f).add(rec::kEndPath);
        b.add(rec::kStrokeAndFillPath, box(0, 0, 0, 0));
        const RecordingCanvas canvas = play(b.bytes());
        ASSERT_EQ(canvas.paths.size(), 1u) << small;
        const auto drawn = elementPoints(canvas.paths[0].path);
        ASSERT_GE(drawn.size(), 3u);
        EXPECT_EQ(drawn[0], QPointF(1, 2));
        EXPECT_EQ(drawn[1], QPointF(30, 2));
        EXPECT_EQ(drawn[2], QPointF(30, 40));
    }
}

TEST(EmfShapes, PathIsDrawnOnceWhenStrokedAndFilled)
{
    struct Case {
        const char *name;
        std::vector<std::uint32_t> between; // records after END PATH, before drawing
        // The record that draws the path. Stroking and filling together must still give one
        // drawing that carries both, not two drawings.
        std::uint32_t draw;
        bool drawn, filled, stroked;
    };
    const Case cases[] = {
        {"stroke and fill", {}, rec::kStrokeAndFillPath, true, true, true},
        {"stroke", {}, rec::kStrokePath, true, false, true},
        {"flatten and widen change nothing",
         {rec::kFlattenPath, rec::kWidenPath},
         rec::kStrokeAndFillPath,
         true,
         true,
         true},
        {"aborted path", {rec::kAbortPath}, rec::kStrokeAndFillPath, false, false, false},
    };
    for (const Case &c : cases) {
        EmfBuilder b;
        // The position is set after the path begins, so the figure starts at (0, 0) and nothing
        // drawn earlier can join it.
        b.add(rec::kBeginPath);
        b.add(rec::kMoveToEx, Fields().i32s({0, 0}));
        b.add(rec::kLineTo, Fields().i32s({20, 0}));
        b.add(rec::kLineTo, Fields().i32s({20, 20}));
        b.add(rec::kCloseFigure).add(rec::kEndPath);
        for (const std::uint32_t type : c.between)
            b.add(type);
        b.add(c.draw, box(0, 0, 20, 20));
        const RecordingCanvas canvas = play(b.bytes());
        // An aborted path leaves nothing for the drawing record to use, and that is not a failure:
        // the file still plays to its end.
        ASSERT_EQ(canvas.paths.size(), c.drawn ? 1u : 0u) << c.name;
        if (!c.drawn)
            continue;
        EXPECT_EQ(canvas.paths[0].fill.has_value(), c.filled) << c.name;
        EXPECT_EQ(canvas.paths[0].stroke.has_value(), c.stroked) << c.name;
        // The box is the full 20 by 20. Unlike the rectangle record, a path loses no pixel at its
        // right and bottom.
        expectRect(canvas.paths[0].path.boundingRect(), QRectF(0, 0, 20, 20));
    }
}

// --- Pens and brushes ---

TEST(EmfObjects, PensAndBrushesGiveTheStrokeAndFill)
{
    // The width and cap are compared only when a stroke is expected, and the fill colour only when
    // a fill is. In the other rows those members are fillers.
    struct Case {
        const char *name;
        std::function<void(EmfBuilder &)> setup;
        std::optional<QColor> stroke;
        double strokeWidth;
        Qt::PenCapStyle cap;
        std::optional<FillKind> fill;
        QColor fillColour;
    };
    const auto extPen = [](EmfBuilder &b, std::uint32_t style, std::uint32_t width, std::uint32_t brushStyle,
                           QRgb colour) {
        // After the index come four zeros where a pattern pen would place its bitmap, then style,
        // width, brush style, colour and hatch. The last zero says that no dash lengths follow.
        b.add(rec::kExtCreatePen,
              Fields()
                  .u32(1)
                  .u32(0)
                  .u32(0)
                  .u32(0)
                  .u32(0)
                  .u32(style)
                  .u32(width)
                  .u32(brushStyle)
                  .u32(colourRef(colour))
                  .u32(0)
                  .u32(0));
        select(b, 1);
    };
    // Uses index 2, apart from the pen's 1, so a case may set both. Style 0 is solid, 1 hollow and
    // 2 hatched; only the last makes use of `hatch`.
    const auto brush = [](EmfBuilder &b, std::uint32_t style, QRgb colour, std::uint32_t hatch) {
        b.add(rec::kCreateBrushIndirect, Fields().u32(2).u32(style).u32(colourRef(colour)).u32(hatch));
        select(b, 2);
    };
    // In the pen styles 0x10000 marks a geometric pen, whose width counts, and 0x200 asks for flat
    // ends. An expected width of 0 stands for a line one pixel wide whatever the mapping.
    const Case cases[] = {
        {"defaults: black pen, white brush", [](EmfBuilder &) {}, QColor(Qt::black), 0, Qt::RoundCap,
         FillKind::Solid, QColor(Qt::white)},
        {"stock null brush",
         [](EmfBuilder &b) { select(b, kStock | kNullBrush); },
         QColor(Qt::black),
         0,
         Qt::RoundCap,
         std::nullopt,
         {}},
        {"stock null pen", [](EmfBuilder &b) { select(b, kStock | kNullPen); }, std::nullopt, 0, Qt::RoundCap,
         FillKind::Solid, QColor(Qt::white)},
        {"pen of three units",
         [](EmfBuilder &b) {
             // Style 0 is a solid line. The mapping is one to one, so three logical units must
             // come out as a stroke of width 3.
             createPen(b, 1, 0, 3, qRgb(255, 0, 0));
             select(b, 1);
         },
         QColor(255, 0, 0), 3, Qt::RoundCap, FillKind::Solid, QColor(Qt::white)},
        {"geometric pen with flat ends",
         [&](EmfBuilder &b) { extPen(b, 0x10000 | 0x200, 10, 0, qRgb(0, 0, 255)); }, QColor(0, 0, 255), 10,
         Qt::FlatCap, FillKind::Solid, QColor(Qt::white)},
        {"cosmetic pen is one pixel whatever its width",
         [&](EmfBuilder &b) { extPen(b, 0, 10, 0, qRgb(0, 128, 0)); }, QColor(0, 128, 0), 0, Qt::RoundCap,
         FillKind::Solid, QColor(Qt::white)},
        {"pen with a null brush", [&](EmfBuilder &b) { extPen(b, 0x10000, 10, 1, qRgb(0, 128, 0)); },
         std::nullopt, 0, Qt::RoundCap, FillKind::Solid, QColor(Qt::white)},
        {"solid brush", [&](EmfBuilder &b) { brush(b, 0, qRgb(10, 20, 30), 0); }, QColor(Qt::black), 0,
         Qt::RoundCap, FillKind::Solid, QColor(10, 20, 30)},
        {"hollow brush",
         [&](EmfBuilder &b) { brush(b, 1, qRgb(10, 20, 30), 0); },
         QColor(Qt::black),
         0,
         Qt::RoundCap,
         std::nullopt,
         {}},
        {"hatched brush", [&](EmfBuilder &b) { brush(b, 2, qRgb(10, 20, 30), 4); }, QColor(Qt::black), 0,
         Qt::RoundCap, FillKind::Hatch, QColor(10, 20, 30)},
        {"deleted brush stays selected",
         [&](EmfBuilder &b) {
             // The brush is selected first and deleted afterwards. The drawing must keep its own
             // hold on it and not look it up again by index.
             brush(b, 0, qRgb(10, 20, 30), 0);
             b.add(rec::kDeleteObject, Fields().u32(2));
         },
         QColor(Qt::black), 0, Qt::RoundCap, FillKind::Solid, QColor(10, 20, 30)},
    };
    for (const Case &c : cases) {
        EmfBuilder b;
        c.setup(b);
        b.add(rec::kRectangle, box(0, 0, 50, 50));
        const RecordingCanvas canvas = play(b.bytes());
        ASSERT_EQ(canvas.paths.size(), 1u) << c.name;
        const auto &drawn = canvas.paths[0];
        // Presence is compared before the values, so that the optional is read only when both
        // sides have something.
        ASSERT_EQ(drawn.stroke.has_value(), c.stroke.has_value()) << c.name;
        if (c.stroke) {
            EXPECT_EQ(drawn.stroke->colour, *c.stroke) << c.name;
            EXPECT_DOUBLE_EQ(drawn.stroke->width, c.strokeWidth) << c.name;
            EXPECT_EQ(drawn.stroke->cap, c.cap) << c.name;
        }
        ASSERT_EQ(drawn.fill.has_value(), c.fill.has_value()) << c.name;
        if (c.fill) {
            EXPECT_EQ(drawn.fill->kind, *c.fill) << c.name;
            EXPECT_EQ(drawn.fill->colour, c.fillColour) << c.name;
        }
    }
}

TEST(EmfObjects, PatternBrushesCarryTheirBitmap)
{
    const Dib dib = dib24(2, {{qRgb(255, 0, 0), qRgb(0, 255, 0)}, {qRgb(0, 0, 255), qRgb(255, 255, 255)}});
    // 8 bytes of type and size and six 32-bit fields, so the bitmap header lies at 32 and its bits
    // at 72.
    constexpr std::uint32_t kFixedSize = 32;
    const BitmapAt at = bitmapAt(kFixedSize, dib);
    // `usage` 0 means that colours are stored as such. The first field, 3, is the index that the
    // select below must name.
    const auto brushRecord = [&](std::uint32_t usage) {
        return Fields()
            .u32(3)
            .u32(usage)
            .u32(at.offBmi)
            .u32(at.cbBmi)
            .u32(at.offBits)
            .u32(at.cbBits)
            .bytes(dib.info)
            .bytes(dib.bits);
    };

    EmfBuilder b;
    b.add(rec::kCreateDibPatternBrushPt, brushRecord(0));
    select(b, 3);
    b.add(rec::kRectangle, box(0, 0, 10, 10));
    RecordingCanvas canvas = play(b.bytes());
    ASSERT_EQ(canvas.paths.size(), 1u);
    ASSERT_TRUE(canvas.paths[0].fill);
    ASSERT_EQ(canvas.paths[0].fill->kind, FillKind::Pattern);
    // Refers into `canvas`, so it must not be used once `canvas` is assigned again for the
    // monochrome brush.
    const QImage &pattern = canvas.paths[0].fill->pattern;
    ASSERT_EQ(pattern.size(), QSize(2, 2));
    EXPECT_EQ(pattern.pixel(0, 0), qRgb(0, 0, 255)); // the top row is stored last
    EXPECT_EQ(pattern.pixel(1, 1), qRgb(0, 255, 0));

    // A monochrome brush takes the text colour for its dark bits and the
    // background colour for the others.
    Fields mono;
    // One bit a pixel, 8 by 2, with a positive height, so the first stored row is the lower one.
    mono.u32(40).i32(8).i32(2).u16(1).u16(1).u32(0).u32(0).i32(0).i32(0).u32(0).u32(0);
    mono.u32(0).u32(0xFFFFFF);                         // black, white
    // A row needs one byte and is padded to four. The expected pixels are read at y = 1, the row
    // stored first, where 0xF0 sets pixels 0 to 3.
    const Bytes bits = {0xF0, 0, 0, 0, 0x0F, 0, 0, 0}; // bottom row: 4 bits set, then 4 clear
    EmfBuilder m;
    // Two colours that are not in the bitmap's own table. Finding them in the pattern shows that
    // the table's black and white were replaced and not merely decoded.
    m.add(rec::kSetTextColor, Fields().u32(colourRef(qRgb(200, 0, 0))));
    m.add(rec::kSetBkColor, Fields().u32(colourRef(qRgb(0, 0, 200))));
    // The colour table adds 8 bytes to the header, 48 in all, so the bits lie at 32 + 48 = 80. The
    // offset is computed from the block's size for that reason.
    m.add(rec::kCreateMonoBrush,
          Fields()
              .u32(4)
              .u32(0)
              .u32(32)
              .u32(std::uint32_t(mono.data.size()))
              .u32(32 + std::uint32_t(mono.data.size()))
              .u32(std::uint32_t(bits.size()))
              .bytes(mono.data)
              .bytes(bits));
    select(m, 4);
    m.add(rec::kRectangle, box(0, 0, 10, 10));
    canvas = play(m.bytes());
    ASSERT_EQ(canvas.paths.size(), 1u);
    ASSERT_TRUE(canvas.paths[0].fill);
    const QImage &coloured = canvas.paths[0].fill->pattern;
    ASSERT_EQ(coloured.size(), QSize(8, 2));
    EXPECT_EQ(coloured.pixel(0, 1), qRgb(0, 0, 200)); // bit set: light
    EXPECT_EQ(coloured.pixel(7, 1), qRgb(200, 0, 0)); // bit clear: dark
}

TEST(EmfObjects, RestoreDcBringsBackTheSavedPen)
{
    EmfBuilder b;
    createPen(b, 1, 0, 0, qRgb(255, 0, 0));
    createPen(b, 2, 0, 0, qRgb(0, 0, 255));
    select(b, 1);
    // The state is saved while pen 1 is selected. Selecting pen 2 afterwards must change only the
    // current state and not the saved one.
    b.add(rec::kSaveDC);
    select(b, 2);
    b.add(rec::kRectangle, box(0, 0, 10, 10));
    // A negative number counts back from the current state, so -1 is the state saved last.
    b.add(rec::kRestoreDC, Fields().i32(-1));
    b.add(rec::kRectangle, box(0, 0, 10, 10));
    const RecordingCanvas canvas = play(b.bytes());
    ASSERT_EQ(canvas.paths.size(), 2u);
    EXPECT_EQ(canvas.paths[0].stroke->colour, QColor(0, 0, 255));
    EXPECT_EQ(canvas.paths[1].stroke->colour, QColor(255, 0, 0));
}

// --- Text ---

Fields fontRecord(std::uint32_t index, std::int32_t height, const QString &face, std::size_t faceChars = 32)
{
    Fields f;
    // After the index and the height come width, escapement and orientation, all 0, and the
    // weight, 700 for bold. A negative height asks for a character height and not a cell height.
    f.u32(index).i32(height).i32(0).i32(0).i32(0).i32(700);
    // Eight single bytes, the first of them italic. The text tests read italic and bold back to
    // show that these fields were found at their places.
    f.u8(1).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0);
    f.utf16(face.left(qsizetype(faceChars)));
    // The name's field is always 32 characters of two bytes. "Arial" is followed by 54 zero bytes;
    // a name of 32 or more gets none, so it ends without a NUL.
    f.zeros((32 - std::min<std::size_t>(face.size(), faceChars)) * 2);
    return f;
}

// EXTTEXTOUTA/W with the string and the advances after the fixed fields.
Fields extTextOut(QPointF reference, const Bytes &chars, std::uint32_t count,
                  const std::vector<std::int32_t> &dx, std::uint32_t options = 0)
{
    // 8 bytes of type and size and 68 bytes of fields. The string starts right here and the
    // advances after it.
    constexpr std::uint32_t kFixedSize = 76;
    std::uint32_t stringSize = std::uint32_t(chars.size());
    // Rounds up to a multiple of 4 so that the advances are aligned. 6 bytes become 8; 4 stay 4,
    // as the outer remainder turns the 4 into 0.
    stringSize += (4 - stringSize % 4) % 4;
    Fields f;
    f.rect(0, 0, -1, -1).u32(1).f32(0).f32(0);
    f.i32(std::int32_t(reference.x())).i32(std::int32_t(reference.y()));
    // `count` is in characters, not bytes, and is taken from the caller instead of the string, so
    // a test can claim more text than there is.
    f.u32(count).u32(kFixedSize).u32(options).rect(0, 0, -1, -1);
    // An offset of 0 says that there are no advances. For six bytes of text they start at 76 + 8 =
    // 84.
    f.u32(dx.empty() ? 0 : kFixedSize + stringSize);
    f.bytes(chars).zeros(stringSize - chars.size());
    for (const auto d : dx)
        f.i32(d);
    return f;
}

Bytes utf16Bytes(const QString &text)
{
    return Fields().utf16(text).data;
}

TEST(EmfText, ExtTextOutDrawsItsStringWithItsAdvances)
{
    struct Case {
        const char *name;
        std::uint32_t type;
        Bytes chars;
        std::uint32_t count;
        std::vector<std::int32_t> dx;
        std::uint32_t options;
        QString text;
        std::vector<double> advances;
    };
    // With option 0x2000 the advances come in pairs, across and down, so two characters carry four
    // numbers and only 7 and 9 belong to the run. A text without advances must give an empty list,
    // not zeros.
    const Case cases[] = {
        {"wide characters",
         rec::kExtTextOutW,
         utf16Bytes(QStringLiteral("Hé!")),
         3,
         {10, 11, 12},
         0,
         QStringLiteral("Hé!"),
         {10, 11, 12}},
        {"ANSI characters in Windows-1252",
         rec::kExtTextOutA,
         {0x80, 'A', 0xE9},
         3,
         {},
         0,
         QStringLiteral("€Aé"),
         {}},
        {"horizontal and vertical advances",
         rec::kExtTextOutW,
         utf16Bytes(QStringLiteral("ab")),
         2,
         {7, 100, 9, 100},
         0x2000,
         QStringLiteral("ab"),
         {7, 9}},
    };
    for (const Case &c : cases) {
        EmfBuilder b;
        b.add(rec::kExtCreateFontIndirectW, fontRecord(1, -20, QStringLiteral("Arial")));
        select(b, 1);
        // With the default alignment the reference point is the top of the text, and the origin
        // would depend on the font's ascent. On the baseline it must be exactly (30, 40) on any
        // machine.
        b.add(rec::kSetTextAlign, Fields().u32(24)); // baseline
        b.add(c.type, extTextOut(QPointF(30, 40), c.chars, c.count, c.dx, c.options));
        const RecordingCanvas canvas = play(b.bytes());
        ASSERT_EQ(canvas.texts.size(), 1u) << c.name;
        const auto &run = canvas.texts[0].run;
        EXPECT_EQ(run.text, c.text) << c.name;
        EXPECT_EQ(run.advances, c.advances) << c.name;
        EXPECT_EQ(run.origin, QPointF(30, 40)) << c.name;
        EXPECT_EQ(run.font.family(), QStringLiteral("Arial")) << c.name;
        EXPECT_TRUE(run.font.italic()) << c.name;
        EXPECT_EQ(run.font.weight(), QFont::Bold) << c.name;
    }
}

TEST(EmfText, FaceNameEndsAtItsNulOrAfter32Characters)
{
    const QString longName = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghij"); // 36
    struct Case {
        const char *name;
        Fields font;
        QString family;
    };
    Fields withNul = fontRecord(1, -20, QStringLiteral("Ab"));
    // In the second case the record ends with the name's last character, so a reader that searched
    // on for a NUL would leave the record. Both names have to come back exactly as stored, whether
    // or not such a font is installed.
    const Case cases[] = {
        {"ends at its NUL", withNul, QStringLiteral("Ab")},
        {"fills all 32 characters", fontRecord(1, -20, longName), longName.left(32)},
    };
    for (const Case &c : cases) {
        EmfBuilder b;
        b.add(rec::kExtCreateFontIndirectW, c.font);
        select(b, 1);
        b.add(rec::kExtTextOutW, extTextOut(QPointF(0, 0), utf16Bytes(QStringLiteral("x")), 1, {}));
        const RecordingCanvas canvas = play(b.bytes());
        ASSERT_EQ(canvas.texts.size(), 1u) << c.name;
        EXPECT_EQ(canvas.texts[0].run.font.family(), c.family) << c.name;
    }
}

TEST(EmfText, GlyphIndexesDrawNoCharacters)
{
    EmfBuilder b;
    b.add(rec::kSetBkMode, Fields().u32(1));
    // Option 0x10 says that the 16-bit values are glyph numbers of the font. Read as characters
    // they would draw "$%", which is what must not happen.
    b.add(rec::kExtTextOutW, extTextOut(QPointF(0, 0), utf16Bytes(QStringLiteral("\x24\x25")), 2, {}, 0x10));
    // Having no text at all and having an empty run are both accepted. The loop binds to a member
    // of the returned canvas, which keeps the whole canvas alive until it ends.
    for (const auto &drawn : play(b.bytes()).texts)
        EXPECT_TRUE(drawn.run.text.isEmpty());
}

// --- Clipping and regions ---

Fields regionData(const std::vector<std::array<std::int32_t, 4>> &rects)
{
    Fields f;
    // The data starts with 32 bytes: their own size, type 1 for rectangles, the count, the byte
    // size of the rectangles and their bounds. The bounds are left at zero, so a clip has to come
    // from the rectangles. Two of them make 64 bytes.
    f.u32(32).u32(1).u32(std::uint32_t(rects.size())).u32(std::uint32_t(rects.size() * 16)).rect(0, 0, 0, 0);
    for (const auto &r : rects)
        f.rect(r[0], r[1], r[2], r[3]);
    return f;
}

TEST(EmfClip, ClipRegionsAndRectanglesClipTheDrawing)
{
    const Fields region = regionData({{10, 10, 20, 20}, {30, 10, 40, 20}});
    struct Case {
        const char *name;
        std::function<void(EmfBuilder &)> setup;
        std::optional<QRegion> clip;
    };
    const Case cases[] = {
        {"region in device units",
         [&](EmfBuilder &b) {
             // If the mapping were applied, the origin would move the region by -100 both ways and
             // the expected clip would not match.
             b.add(rec::kSetWindowOrgEx, Fields().i32s({100, 100})); // device units ignore the mapping
             b.add(rec::kExtSelectClipRgn,
                   Fields().u32(std::uint32_t(region.data.size())).u32(5).bytes(region.data));
         },
         QRegion(10, 10, 10, 10) + QRegion(30, 10, 10, 10)},
        {"region removed by an empty copy",
         [&](EmfBuilder &b) {
             b.add(rec::kExtSelectClipRgn,
                   Fields().u32(std::uint32_t(region.data.size())).u32(5).bytes(region.data));
             // Mode 5 is a copy. With no region data it removes the clip altogether, which differs
             // from an empty region that would hide all drawing.
             b.add(rec::kExtSelectClipRgn, Fields().u32(0).u32(5));
         },
         std::nullopt},
        {"intersected rectangle in logical units",
         [](EmfBuilder &b) {
             b.add(rec::kSetWindowOrgEx, Fields().i32s({100, 100}));
             // The origin is subtracted here: 105 and 110 become 5 and 10, and the size stays 20
             // by 20. The right and bottom edges are outside the clip.
             b.add(rec::kIntersectClipRect, box(105, 110, 125, 130));
         },
         QRegion(5, 10, 20, 20)},
    };
    for (const Case &c : cases) {
        EmfBuilder b;
        c.setup(b);
        // Larger than the clips in the cases above. What is compared is the clip recorded with the
        // path, not the shape of the path.
        b.add(rec::kRectangle, box(0, 0, 1000, 1000));
        const RecordingCanvas canvas = play(b.bytes());
        ASSERT_EQ(canvas.paths.size(), 1u) << c.name;
        EXPECT_EQ(canvas.paths[0].mode.clip, c.clip) << c.name;
    }
}

TEST(EmfClip, FillRegionUsesTheNamedBrush)
{
    const Fields region = regionData({{2, 3, 12, 13}});
    EmfBuilder b;
    // The brush is created but never selected. Its colour can reach the drawing only through the
    // index 2 in the fill record; the selected brush is still the default white.
    b.add(rec::kCreateBrushIndirect, Fields().u32(2).u32(0).u32(colourRef(qRgb(1, 2, 3))).u32(0));
    // The bounds are followed by the size of the region data and the brush's index, then by the
    // data. The region from 2 to 12 is filled at its full width of 10, with no pixel taken off.
    b.add(rec::kFillRgn,
          Fields().rect(0, 0, 0, 0).u32(std::uint32_t(region.data.size())).u32(2).bytes(region.data));
    const RecordingCanvas canvas = play(b.bytes());
    ASSERT_EQ(canvas.paths.size(), 1u);
    ASSERT_TRUE(canvas.paths[0].fill);
    EXPECT_EQ(canvas.paths[0].fill->colour, QColor(1, 2, 3));
    expectRect(canvas.paths[0].path.boundingRect(), QRectF(2, 3, 10, 10));
}

// --- Bitmaps ---

TEST(EmfBitmaps, StretchDIBitsDrawsTheSourcePartOntoTheDestination)
{
    const QRgb red = qRgb(255, 0, 0), green = qRgb(0, 255, 0), blue = qRgb(0, 0, 255),
               white = qRgb(255, 255, 255);
    const Dib dib = dib24(2, {{red, green}, {blue, white}}); // bottom row red, green
    struct Case {
        const char *name;
        std::array<std::int32_t, 4> source;
        QRectF imageRect; // the same part, rows counted from the top
    };
    // The source's y counts from the bottom, so the expected top is the bitmap's height - y -
    // height of the part: 2 - 0 - 1 = 1 for the bottom row and 2 - 1 - 1 = 0 for the top right
    // pixel.
    const Case cases[] = {
        {"whole bitmap", {0, 0, 2, 2}, QRectF(0, 0, 2, 2)},
        {"bottom row: source counts from the lower-left corner", {0, 0, 2, 1}, QRectF(0, 1, 2, 1)},
        {"top right pixel", {1, 1, 1, 1}, QRectF(1, 0, 1, 1)},
    };
    for (const Case &c : cases) {
        EmfBuilder b;
        b.add(rec::kStretchDIBits, stretchDIBits({10, 10, 20, 40}, c.source, dib));
        const RecordingCanvas canvas = play(b.bytes());
        ASSERT_EQ(canvas.images.size(), 1u) << c.name;
        const auto &drawn = canvas.images[0];
        // The alpha is forced to opaque before comparing, so that only the colours matter and not
        // the image's format. The canvas gets the whole bitmap in each case, and only `source`
        // says which part is drawn.
        EXPECT_EQ(drawn.image.pixel(0, 0) | 0xFF000000u, blue) << c.name;
        EXPECT_EQ(drawn.image.pixel(0, 1) | 0xFF000000u, red) << c.name;
        EXPECT_EQ(drawn.source, c.imageRect) << c.name;
        // The target is given by three corners: top left, top right and bottom left. 10 + 20 = 30
        // across and 10 + 40 = 50 down, with no edge pixel left out.
        EXPECT_EQ(drawn.target, QPolygonF({QPointF(10, 10), QPointF(30, 10), QPointF(10, 50)})) << c.name;
        EXPECT_EQ(drawn.rop, 0x00CC0020u) << c.name;
    }
}

TEST(EmfBitmaps, PaletteIndexesTakeTheDefaultPaletteColours)
{
    // 2 x 1, one bit a pixel, its colour table two 16-bit palette indexes:
    // 13 (red) and 16 (blue) of the default palette.
    Fields info;
    info.u32(40).i32(2).i32(1).u16(1).u16(1).u32(0).u32(0).i32(0).i32(0).u32(0).u32(0);
    info.u16(13).u16(16);
    // The first pixel is the highest bit, so 0x40, binary 01000000, gives table entry 0 and then
    // entry 1. The other three bytes pad the row.
    const Dib dib{info.data, {0x40, 0, 0, 0}}; // pixel 0 clear, pixel 1 set
    Fields f = stretchDIBits({0, 0, 2, 1}, {0, 0, 2, 1}, dib);
    // Offsets into `data` leave out the 8 bytes of type and size: bounds, corner, source and the
    // four bitmap fields take 16 + 8 + 16 + 16 = 56 bytes, and the usage comes next.
    qToLittleEndian<std::uint32_t>(1, f.data.data() + 56); // usage: palette indexes
    EmfBuilder b;
    b.add(rec::kStretchDIBits, f);
    const RecordingCanvas canvas = play(b.bytes());
    ASSERT_EQ(canvas.images.size(), 1u);
    EXPECT_EQ(canvas.images[0].image.pixel(0, 0) | 0xFF000000u, qRgb(255, 0, 0));
    EXPECT_EQ(canvas.images[0].image.pixel(1, 0) | 0xFF000000u, qRgb(0, 0, 255));
}

TEST(EmfBitmaps, SetDIBitsToDeviceDrawsTheBandOfRowsItHolds)
{
    // A bitmap 1 x 4 of which the record holds rows 1 and 2 (from the bottom).
    const QRgb a = qRgb(10, 0, 0), c = qRgb(0, 20, 0);
    Dib dib = dib24(1, {{a}, {c}});
    // The height at offset 8 now states the whole bitmap's four rows, while the bits hold two. A
    // decoder that went by the header alone would look for rows that are not there.
    qToLittleEndian<std::int32_t>(4, dib.info.data() + 8);
    constexpr std::uint32_t kFixedSize = 76;
    const BitmapAt at = bitmapAt(kFixedSize, dib);
    Fields f;
    // The corner (5, 6) is followed by the source: x 0, y 1, width 1, height 2, that is, exactly
    // the rows that the record holds.
    f.rect(0, 0, -1, -1).i32(5).i32(6).i32s({0, 1, 1, 2});
    // The last three numbers are the usage, the first row held and the number of rows held.
    f.u32(at.offBmi).u32(at.cbBmi).u32(at.offBits).u32(at.cbBits).u32(0).u32(1).u32(2);
    f.bytes(dib.info).bytes(dib.bits);
    EmfBuilder b;
    b.add(rec::kSetDIBitsToDevice, f);
    const RecordingCanvas canvas = play(b.bytes());
    ASSERT_EQ(canvas.images.size(), 1u);
    const auto &drawn = canvas.images[0];
    // The image is cut to the band, and its rows count from the band's top: `c`, stored second,
    // comes first, and the source starts at 0 although the record says row 1.
    ASSERT_EQ(drawn.image.size(), QSize(1, 2));
    EXPECT_EQ(drawn.image.pixel(0, 0) | 0xFF000000u, c);
    EXPECT_EQ(drawn.source, QRectF(0, 0, 1, 2));
    EXPECT_EQ(drawn.target, QPolygonF({QPointF(5, 6), QPointF(6, 6), QPointF(5, 8)}));
}

TEST(EmfBitmaps, BitBltWithoutBitmapPaintsWithTheBrush)
{
    EmfBuilder b;
    b.add(rec::kCreateBrushIndirect, Fields().u32(2).u32(0).u32(colourRef(qRgb(9, 8, 7))).u32(0));
    select(b, 2);
    Fields f;
    // 0x00F00021 paints with the brush and needs no source. The four numbers before it are x, y,
    // width and height.
    f.rect(0, 0, -1, -1).i32s({4, 5, 10, 20}).u32(0x00F00021).i32s({0, 0});
    // An identity transform for the source, its background colour and usage, and then four zeros
    // for the bitmap's offsets and sizes, which is how the record says that it has none.
    f.f32(1).f32(0).f32(0).f32(1).f32(0).f32(0).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0);
    b.add(rec::kBitBlt, f);
    const RecordingCanvas canvas = play(b.bytes());
    EXPECT_TRUE(canvas.images.empty());
    ASSERT_EQ(canvas.paths.size(), 1u);
    ASSERT_TRUE(canvas.paths[0].fill);
    EXPECT_EQ(canvas.paths[0].fill->colour, QColor(9, 8, 7));
    expectRect(canvas.paths[0].path.boundingRect(), QRectF(4, 5, 10, 20));
}

// --- Records the player passes over, and damaged records ---

TEST(EmfRecords, UnknownCommentAndAfterEndRecordsAreSkipped)
{
    EmfBuilder b;
    // A type that the player does not know, with contents that would make no sense as counts or
    // sizes. Its stated size alone must carry the player to the next record.
    b.add(0x7777, Fields().u32(0xDEADBEEF).u32(0xFFFFFFFF));
    b.add(rec::kGdiComment, Fields().u32(8).u32(0x2B464D45).u32(0xFFFFFFFF)); // "EMF+" with junk
    // Past the start of the file a header is passed over like an unknown record. Its 8 bytes of
    // contents are far too few for the fields of a real one.
    b.add(rec::kHeader, Fields().u32(1).u32(2));                              // a second header
    b.add(rec::kRectangle, box(0, 0, 10, 10));
    Bytes file = b.bytes();
    // Three bytes are too few for a record's type and size, so a player that went on after the end
    // record would report them as truncated.
    file.insert(file.end(), {0xFF, 0xFF, 0xFF}); // bytes after the end record are not read
    const RecordingCanvas canvas = play(file);
    EXPECT_EQ(canvas.paths.size(), 1u);
}

TEST(EmfRecords, DamagedRecordsFail)
{
    // Writes a record by hand, type and size included, for the cases where the size itself is
    // wrong.
    const auto u32Bytes = [](std::initializer_list<std::uint32_t> values) {
        Fields f;
        for (const auto v : values)
            f.u32(v);
        return f.data;
    };
    const Dib dib = dib24(1, {{qRgb(1, 2, 3)}});
    struct Case {
        const char *name;
        std::function<Bytes()> file;
        MetafileFault fault;
    };
    // The records are well formed but for the one thing that the name tells. Truncated and
    // MissingEnd are faults of the file's length, BadRecord is one of a record's own size, and
    // BadCount stands for a count or offset that its record cannot hold.
    const Case cases[] = {
        {"no end record", [] { return EmfBuilder().add(rec::kRectangle, box(0, 0, 1, 1)).withoutEof(); },
         MetafileFault::MissingEnd},
        {"a few bytes instead of the end record",
         [] {
             // Four bytes, enough for a type but not for the size after it. With no bytes at all
             // in this place the fault is MissingEnd.
             return EmfBuilder().raw({14, 0, 0, 0}).withoutEof();
         },
         MetafileFault::Truncated},
        {"record size past the end",
         [&] {
             // Claims 64 bytes and writes 24; the end record that follows does not make up the
             // difference.
             return EmfBuilder().raw(u32Bytes({rec::kRectangle, 64, 0, 0, 1, 1})).bytes();
         },
         MetafileFault::Truncated},
        {"record size below 8",
         [&] {
             return EmfBuilder().raw(u32Bytes({rec::kSaveDC, 4})).bytes();
         },
         MetafileFault::BadRecord},
        {"record size of 0",
         [&] {
             // A size of 0 would leave the player on the same record for ever, so it must fail and
             // not be passed over.
             return EmfBuilder().raw(u32Bytes({rec::kSaveDC, 0})).bytes();
         },
         MetafileFault::BadRecord},
        {"record size not a multiple of 4",
         [&] {
             // The 12 bytes written cover the 10 claimed, so only the alignment is wrong.
             return EmfBuilder().raw(u32Bytes({rec::kSetBkMode, 10, 1})).bytes();
         },
         MetafileFault::BadRecord},
        {"rectangle cut short",
         [&] {
             // The size is right for the bytes written, so the record can be walked over, but the
             // rectangle's right and bottom are missing.
             return EmfBuilder().raw(u32Bytes({rec::kRectangle, 16, 0, 0})).bytes();
         },
         MetafileFault::BadRecord},
        {"polyline16 count beyond its record",
         [] {
             return EmfBuilder()
                 .add(rec::kPolyline16, Fields().rect(0, 0, 0, 0).u32(0x95000005u).i16s({1, 2, 3, 4, 5, 6}))
                 .bytes();
         },
         MetafileFault::BadCount},
        {"polygon count whose size would overflow",
         [] {
             // At 8 bytes a point, 0x20000001 points take 0x100000008 bytes, which is 8 in 32
             // bits: just the one point present. The check has to be made without that wrap.
             return EmfBuilder()
                 .add(rec::kPolygon, Fields().rect(0, 0, 0, 0).u32(0x20000001u).i32s({1, 2}))
                 .bytes();
         },
         MetafileFault::BadCount},
        {"polypolygon parts summing past its points",
         [] {
             // Two parts of 3 points make 6, but the total says 3 and only 3 points follow. The
             // total alone fits the record, so the parts have to be added up.
             return EmfBuilder()
                 .add(rec::kPolyPolygon16,
                      Fields().rect(0, 0, 0, 0).u32(2).u32(3).u32(3).u32(3).i16s({0, 0, 1, 1, 2, 0}))
                 .bytes();
         },
         MetafileFault::BadCount},
        {"polypolygon with more parts than bytes",
         [] {
             return EmfBuilder()
                 .add(rec::kPolyPolygon, Fields().rect(0, 0, 0, 0).u32(0xFFFFFFFFu).u32(0).u32(3))
                 .bytes();
         },
         MetafileFault::BadCount},
        {"text longer than its record",
         [] {
             // 40 characters would need 80 bytes, and the record holds 4.
             return EmfBuilder()
                 .add(rec::kExtTextOutW, extTextOut(QPointF(0, 0), utf16Bytes(QStringLiteral("ab")), 40, {}))
                 .bytes();
         },
         MetafileFault::BadCount},
        {"text offset past its record",
         [] {
             Fields f = extTextOut(QPointF(0, 0), utf16Bytes(QStringLiteral("ab")), 2, {});
             qToLittleEndian<std::uint32_t>(0xFFFFFFF0u, f.data.data() + 40); // offString
             return EmfBuilder().add(rec::kExtTextOutW, f).bytes();
         },
         MetafileFault::BadCount},
        {"advances past their record",
         [] {
             Fields f = extTextOut(QPointF(0, 0), utf16Bytes(QStringLiteral("ab")), 2, {1, 2});
             // Drops the second advance only. The length stays a multiple of 4, so what fails is
             // the advances and not the record's size.
             f.data.resize(f.data.size() - 4);
             return EmfBuilder().add(rec::kExtTextOutW, f).bytes();
         },
         MetafileFault::BadCount},
        {"bitmap bits past their record",
         [&] {
             BitmapAt at = bitmapAt(80, dib);
             at.cbBits = 0x7FFFFFFF;
             return EmfBuilder()
                 .add(rec::kStretchDIBits, stretchDIBits({0, 0, 1, 1}, {0, 0, 1, 1}, dib, at))
                 .bytes();
         },
         MetafileFault::BadCount},
        {"bitmap header offset past its record",
         [&] {
             BitmapAt at = bitmapAt(80, dib);
             // 0xFFFFFFF0 plus the header's 40 bytes wraps to 24 in 32 bits, which would look as
             // if it lay inside the record.
             at.offBmi = 0xFFFFFFF0u;
             return EmfBuilder()
                 .add(rec::kStretchDIBits, stretchDIBits({0, 0, 1, 1}, {0, 0, 1, 1}, dib, at))
                 .bytes();
         },
         MetafileFault::BadCount},
        {"bitmap that does not decode",
         [&] {
             // Works on a copy, since `dib` is shared by the cases around this one.
             Dib bad = dib;
             qToLittleEndian<std::uint16_t>(13, bad.info.data() + 14); // 13 bits a pixel
             return EmfBuilder()
                 .add(rec::kStretchDIBits, stretchDIBits({0, 0, 1, 1}, {0, 0, 1, 1}, bad))
                 .bytes();
         },
         MetafileFault::BadBitmap},
        {"clip region with more rectangles than its data",
         [] {
             Fields region = regionData({{0, 0, 1, 1}});
             // Offset 8 is the count of rectangles. It now says two, while the data holds 16
             // bytes, enough for one.
             qToLittleEndian<std::uint32_t>(2, region.data.data() + 8);
             return EmfBuilder()
                 .add(rec::kExtSelectClipRgn,
                      Fields().u32(std::uint32_t(region.data.size())).u32(5).bytes(region.data))
                 .bytes();
         },
         MetafileFault::BadCount},
        {"clip region data larger than its record",
         [] {
             Fields region = regionData({{0, 0, 1, 1}});
             return EmfBuilder()
                 .add(rec::kExtSelectClipRgn,
                      Fields().u32(std::uint32_t(region.data.size()) + 16).u32(5).bytes(region.data))
                 .bytes();
         },
         MetafileFault::BadCount},
        {"pen style entries past their record",
         [] {
             // Pen style 7 takes its dash lengths from the record. The last number claims 1000 of
             // them and none follow.
             return EmfBuilder()
                 .add(
                     rec::kExtCreatePen,
                     Fields().u32(1).u32(0).u32(0).u32(0).u32(0).u32(7).u32(1).u32(0).u32(0).u32(0).u32(1000))
                 .bytes();
         },
         MetafileFault::BadCount},
        {"font record without its face name",
         [] {
             Fields f = fontRecord(1, -20, QStringLiteral("Arial"));
             // The index and the font's fixed fields take 32 bytes, so 40 leave only four
             // characters of the name.
             f.data.resize(40);
             return EmfBuilder().add(rec::kExtCreateFontIndirectW, f).bytes();
         },
         MetafileFault::BadRecord},
    };
    for (const Case &c : cases)
        EXPECT_EQ(playFault(c.file()), c.fault) << c.name;
}

// --- The picture corpus ---

std::filesystem::path corpusFile(const char *name)
{
    // When the corpus is absent the path stays empty, instead of becoming one relative to the
    // working directory.
    const auto dir = testing_support::testdataDir();
    return dir.empty() ? dir : dir / "metafile" / name;
}

TEST(EmfCorpus, NaturalSizeIsTheFrame)
{
    if (testing_support::testdataDir().empty())
        GTEST_SKIP() << "picture corpus absent";
    struct Case {
        const char *file;
        std::int64_t width, height;
    };
    const Case cases[] = {
        {"drawing.emf", 110, 110},  {"test-008.emf", 55, 54},    {"test-025.emf", 55, 38},
        {"test-026.emf", 55, 38},   {"test-027.emf", 55, 38},    {"test-030.emf", 635, 762},
        {"test-034.emf", 54, 42},   {"test-041.emf", 1122, 794}, {"test-065.emf", 96, 96},
        {"test-153.emf", 286, 224}, {"test-166.emf", 946, 657},  {"test-184.emf", 960, 720},
    };
    for (const Case &c : cases) {
        const Bytes file = testing_support::readFile(corpusFile(c.file));
        // An empty file would make emfNaturalSize throw BadHeader; stopping here names the file
        // instead.
        ASSERT_FALSE(file.empty()) << c.file;
        const NaturalSize size = emfNaturalSize(file);
        EXPECT_EQ(size.width, c.width) << c.file;
        EXPECT_EQ(size.height, c.height) << c.file;
    }
}

// Every file the table says loads plays to its end record, and what it draws
// lies on its picture (a wrong device size would draw it far too small or
// far off).
TEST(EmfCorpus, FilesThatLoadDrawOnTheirPicture)
{
    const auto dir = testing_support::testdataDir();
    if (dir.empty())
        GTEST_SKIP() << "picture corpus absent";
    int played = 0;
    for (const auto &row : testing_support::expectedRows(dir, "metafile")) {
        // Other formats and the files that are meant to fail share the table, and they are left
        // out here.
        if (row.outcome != "load" || !row.file.ends_with(".emf"))
            continue;
        SCOPED_TRACE(row.file);
        const Bytes file = testing_support::readFile(dir / row.path());
        ASSERT_FALSE(file.empty());
        const NaturalSize size = emfNaturalSize(file);
        // Builds its own canvas and player, since the recording is needed after the no-throw
        // check, whose statement would otherwise keep it to itself.
        RecordingCanvas canvas;
        ASSERT_NO_THROW({
            Player player(canvas);
            playEmf(file, player);
        });
        ++played;
        // This file has been counted already, so it is part of the total below. Drawing nothing is
        // its right result, and for the others it would be an error.
        if (row.file == "test-030.emf") {
            EXPECT_TRUE(canvas.order.empty()) << "a blank picture";
            continue;
        }
        ASSERT_FALSE(canvas.order.empty());
        QRectF drawn;
        for (const auto &path : canvas.paths)
            drawn |= path.path.boundingRect();
        for (const auto &image : canvas.images)
            drawn |= image.target.boundingRect();
        const QRectF picture(0, 0, double(size.width), double(size.height));
        // `drawn` is gathered from paths and images only. A picture that has nothing but text
        // gives no box to measure and is not judged further.
        if (!canvas.paths.empty() || !canvas.images.empty()) {
            // Two pixels of slack on each side let a line on the border reach slightly over it.
            EXPECT_TRUE(picture.adjusted(-2, -2, 2, 2).contains(drawn))
                << drawn.x() << "," << drawn.y() << " " << drawn.width() << "x" << drawn.height();
            // At least a sixteenth of the area, a quarter of the picture each way: for 96 by 96
            // that is more than 576 square pixels. It catches drawings that lie inside only
            // because they came out far too small.
            EXPECT_GT(drawn.width() * drawn.height(), picture.width() * picture.height() / 16);
        }
    }
    // Guards against a table or filter that yields nothing, with which the loop would pass without
    // playing a file.
    EXPECT_EQ(played, 12);
}

TEST(EmfCorpus, DamagedFilesFailOrPlayWithinTheirBytes)
{
    const auto dir = testing_support::testdataDir();
    if (dir.empty())
        GTEST_SKIP() << "picture corpus absent";
    struct Case {
        const char *file;
        std::optional<MetafileFault> mustFail; // none: playing or failing are both right
    };
    const Case cases[] = {
        {"bad_corrupted_2014-12-02-215338.emf", MetafileFault::BadHeader}, // header size past the end
        {"bad_corrupted_2014-12-02-215428.emf", MetafileFault::BadHeader}, // first record not a header
        {"bad_corrupted_2014-12-02-215400.emf", std::nullopt},             // description offset damaged
        {"bad_corrupted_2014-12-02-215425.emf", std::nullopt},             // polyline count damaged
        {"bad_corrupted_2014-12-14-080539.emf", std::nullopt},             // description length damaged
    };
    for (const Case &c : cases) {
        const Bytes file = testing_support::readFile(corpusFile(c.file));
        ASSERT_FALSE(file.empty()) << c.file;
        std::optional<MetafileFault> fault;
        // Either step may raise the fault. With a bad header the first one throws, and the file is
        // not played.
        try {
            emfNaturalSize(file);
            play(file);
        } catch (const MetafileFailure &failure) {
            fault = failure.fault;
        }
        // For the files without a required fault there is nothing more to compare: getting here
        // means that no exception other than MetafileFailure came out.
        if (c.mustFail) {
            EXPECT_EQ(fault, c.mustFail) << c.file;
        }
    }
}

} // namespace
