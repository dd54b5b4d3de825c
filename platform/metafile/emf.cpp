// Enhanced metafiles: a header record, then records measured in bytes, up
// to the end-of-file record. Text and bitmap records are played in
// emf_text.cpp and emf_bitmaps.cpp.

#include "platform/metafile/emf.h"

#include "platform/codecs/bytereader.h"
#include "platform/metafile/emf_records.h"
#include "platform/metafile/logfont.h"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

namespace platform::metafile {
namespace emf {
namespace {

constexpr std::uint32_t kEmfSignature = 0x464D4520; // " EMF"
// The last field that readHeader needs in every file, deviceMmY, is four bytes at offset 84, so it
// ends at 88.
constexpr std::size_t kMinHeaderSize = 88;
// The second micrometre field is four bytes at offset 104, so it ends at 108.
constexpr std::size_t kHeaderWithMicrometersSize = 108;
constexpr double kDefaultPixelsPerMm = 96 / 25.4;

// --- Header ---

struct Header {
    // Length of the header record in bytes, which is also the offset where playEmf finds the next
    // record.
    std::size_t size = 0;
    // The file holds 32-bit values; 64 bits here let right minus left be taken without overflow.
    std::int64_t frameLeft = 0, frameTop = 0, frameRight = 0, frameBottom = 0; // 0.01 mm
    std::int32_t devicePixelsX = 0, devicePixelsY = 0;
    std::int32_t deviceMmX = 0, deviceMmY = 0;
    std::int32_t deviceMicrometresX = 0, deviceMicrometresY = 0; // 0 when absent
};

Header readHeader(std::span<const std::uint8_t> file)
{
    // The length is tested first, so the fixed offsets below 88 are known to lie inside the file
    // before they are read.
    if (file.size() < kMinHeaderSize || u32At(file, 0) != kHeader)
        fail(MetafileFault::BadHeader);
    const std::uint32_t size = u32At(file, 4);
    // The record loop starts at this size, so it has to stay inside the file and keep records on
    // four-byte boundaries.
    if (size < kMinHeaderSize || size > file.size() || size % 4 != 0 || u32At(file, 40) != kEmfSignature)
        fail(MetafileFault::BadHeader);
    Header header;
    header.size = size;
    header.frameLeft = i32At(file, 24);
    header.frameTop = i32At(file, 28);
    header.frameRight = i32At(file, 32);
    header.frameBottom = i32At(file, 36);
    header.devicePixelsX = i32At(file, 72);
    header.devicePixelsY = i32At(file, 76);
    header.deviceMmX = i32At(file, 80);
    header.deviceMmY = i32At(file, 84);
    if (size >= kHeaderWithMicrometersSize) {
        header.deviceMicrometresX = i32At(file, 100);
        header.deviceMicrometresY = i32At(file, 104);
    }
    return header;
}

// Hundredths of a millimetre to 96-dpi pixels, halves to even.
std::int64_t frameToPixels(std::int64_t extent)
{
    // The sign is dropped, so a frame whose right edge lies left of its left edge still gets a
    // positive size. An inch is 2540 units: an extent of 1000 gives 96000, which is 37 pixels with
    // 2020 left over, and twice 2020 exceeds 2540, so the result is 38.
    const std::int64_t scaled = (extent < 0 ? -extent : extent) * 96;
    std::int64_t pixels = scaled / 2540;
    const std::int64_t rest = scaled % 2540;
    if (rest * 2 > 2540 || (rest * 2 == 2540 && pixels % 2 != 0))
        ++pixels;
    return pixels;
}

// Pixels per millimetre of the reference device along one axis. Many
// writers let the description overlap the micrometre fields, so those are
// taken only when they agree with the millimetres.
double pixelsPerMm(std::int32_t pixels, std::int32_t mm, std::int32_t micrometres)
{
    if (pixels <= 0)
        return kDefaultPixelsPerMm;
    // For 320 mm, micrometres from 319000 to 321000 are accepted; 1920 pixels over 320000
    // micrometres then give 6 pixels per millimetre. When the millimetres are missing there is
    // nothing to compare with, and the micrometres are taken as they are.
    if (micrometres > 0 && (mm <= 0 || std::abs(std::int64_t(micrometres) - std::int64_t(mm) * 1000) <= 1000))
        return pixels * 1000.0 / micrometres;
    if (mm > 0)
        return double(pixels) / mm;
    return kDefaultPixelsPerMm;
}

// --- Pens and brushes ---

void playCreatePen(Fields &f, Player &player)
{
    // Fields are consumed in file order, so even a value that is not used has to be read to reach
    // the next one.
    const std::uint32_t index = f.u32();
    LogPen pen;
    pen.style = f.u32();
    pen.width = f.i32();
    f.i32(); // the y of the width is not used
    pen.colour = colourRef(f.u32());
    player.createObject(index, pen);
}

void playExtCreatePen(Fields &f, Player &player)
{
    const std::uint32_t index = f.u32();
    f.skip(16); // a pattern bitmap of the pen: its brush style alone is kept
    LogPen pen;
    pen.style = f.u32();
    const std::uint32_t width = f.u32();
    const std::uint32_t brushStyle = f.u32();
    const std::uint32_t colour = f.u32();
    f.u32(); // hatch
    const std::uint32_t styleEntries = f.u32();
    // The dash entries themselves are not read, so a custom dash pattern does not reach the pen.
    f.expect(styleEntries, 4);
    // Cosmetic pens are one pixel wide whatever their width says.
    pen.width = (pen.style & penstyle::kGeometric) ? double(width) : 0;
    // A pen made from a null brush must leave no mark, so its line style becomes the null style
    // while the other style bits stay.
    if (brushStyle == kBsNull)
        pen.style = (pen.style & ~penstyle::kStyleMask) | penstyle::kNull;
    // Only solid and hatched brushes take the record's colour; the remaining kinds fall back to
    // black.
    pen.colour = (brushStyle == kBsSolid || brushStyle == kBsHatched) ? colourRef(colour) : qRgb(0, 0, 0);
    player.createObject(index, pen);
}

void playCreateBrush(Fields &f, Player &player)
{
    const std::uint32_t index = f.u32();
    const std::uint32_t style = f.u32();
    const QRgb colour = colourRef(f.u32());
    const std::uint32_t hatch = f.u32();
    LogBrush brush;
    brush.colour = colour;
    if (style == kBsNull) {
        brush.kind = BrushKind::Null;
    } else if (style == kBsHatched) {
        brush.kind = BrushKind::Hatched;
        // The hatch number is kept for this style alone; elsewhere it is read and dropped.
        brush.hatch = hatch;
    }
    // Pattern styles cannot be made without their bitmap: a solid brush of
    // the colour stands in.
    player.createObject(index, std::move(brush));
}

// --- Regions ---

std::vector<QRectF> readRegion(Fields &f, std::uint32_t size)
{
    // The size is the byte length that the record states for its region data, header included.
    f.expect(size, 1);
    // This has to come before the subtraction below, which is unsigned and would wrap to a huge
    // value for a smaller size.
    if (size < kRegionHeaderSize)
        fail(MetafileFault::BadCount);
    const std::uint32_t headerSize = f.u32();
    f.u32(); // type
    const std::uint32_t count = f.u32();
    f.u32();   // size of the rectangles
    f.rectL(); // bounds
    // A rectangle takes 16 bytes, so 48 bytes after the header allow a count of up to 3. Dividing
    // the space, instead of multiplying the count, keeps a huge count from overflowing, and the
    // test comes before reserve so that such a count never sizes the vector.
    if (headerSize != kRegionHeaderSize || count > (size - kRegionHeaderSize) / 16)
        fail(MetafileFault::BadCount);
    std::vector<QRectF> rects;
    rects.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
        rects.push_back(f.rectL());
    return rects;
}

// A mode outside 1 to 5 gives no value, and both callers then leave the clip region as it was.
std::optional<ClipCombine> clipCombine(std::uint32_t mode)
{
    if (mode >= 1 && mode <= 5)
        return static_cast<ClipCombine>(mode);
    return std::nullopt;
}

void playExtSelectClipRgn(Fields &f, Player &player)
{
    const std::uint32_t size = f.u32();
    const auto mode = clipCombine(f.u32());
    // Stays without a value when the record carries no region data, which the player can tell
    // apart from a region of zero rectangles.
    std::optional<std::vector<QRectF>> rects;
    if (size > 0)
        rects = readRegion(f, size);
    // The region has been read by now even if the mode is unknown, so malformed region data fails
    // either way.
    if (mode)
        player.selectClipRegion(rects, *mode);
}

// --- Lines and shapes ---

std::vector<QPointF> readPoints(Fields &f, std::uint32_t count, bool small)
{
    // A small point is two 16-bit numbers, 4 bytes; the other form is two 32-bit numbers, 8 bytes.
    // The count comes from the file, so it goes through expect before it is used to reserve
    // memory.
    f.expect(count, small ? 4 : 8);
    std::vector<QPointF> points;
    points.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
        points.push_back(small ? f.pointS() : f.pointL());
    return points;
}

// Serves both coordinate widths: the caller picks the width through small, and the paired record
// types below differ in nothing else.
void playPoly(std::uint32_t type, Fields &f, Player &player, bool small)
{
    f.rectL(); // bounds
    const std::uint32_t count = f.u32();
    const auto points = readPoints(f, count, small);
    switch (type) {
    case kPolyBezier:
    case kPolyBezier16:
        player.polyBezier(points);
        break;
    case kPolygon:
    case kPolygon16:
        player.polygon(points);
        break;
    case kPolyline:
    case kPolyline16:
        player.polyline(points);
        break;
    case kPolyBezierTo:
    case kPolyBezierTo16:
        player.polyBezierTo(points);
        break;
    case kPolylineTo:
    case kPolylineTo16:
        player.polylineTo(points);
        break;
    default:
        break;
    }
}

void playPolyPoly(std::uint32_t type, Fields &f, Player &player, bool small)
{
    f.rectL();
    const std::uint32_t parts = f.u32();
    const std::uint32_t total = f.u32();
    // The point counts of all parts come first, four bytes each, and the points of all parts
    // follow in one run.
    f.expect(parts, 4);
    std::vector<std::uint32_t> counts;
    counts.reserve(parts);
    // Summed in 64 bits so that large counts cannot wrap past the check below: two counts of
    // 0x80000000 add up to 0x100000000, which 32 bits would keep as 0.
    std::uint64_t sum = 0;
    for (std::uint32_t i = 0; i < parts; ++i) {
        counts.push_back(f.u32());
        sum += counts.back();
    }
    const auto points = readPoints(f, total, small);
    // Counts of 3 and 4 with a total of 10 pass, leaving three points unused; counts of 6 and 5
    // fail, because the last part would run past the points.
    if (sum > total)
        fail(MetafileFault::BadCount);
    if (type == kPolyPolygon || type == kPolyPolygon16)
        player.polyPolygon(points, counts);
    else
        player.polyPolyline(points, counts);
}

void playPolyDraw(Fields &f, Player &player, bool small)
{
    f.rectL();
    const std::uint32_t count = f.u32();
    // Each point also has one type byte, hence 4 + 1 or 8 + 1 bytes. The type bytes come after all
    // the points, so they need a loop of their own.
    f.expect(count, small ? 5 : 9);
    const auto points = readPoints(f, count, small);
    std::vector<std::uint8_t> types;
    types.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
        types.push_back(f.u8());
    player.polyDraw(points, types);
}

void playArcLike(std::uint32_t type, Fields &f, Player &player)
{
    const QRectF box = f.rectL();
    const QPointF start = f.pointL();
    const QPointF end = f.pointL();
    switch (type) {
    case kArc:
        player.arc(box, start, end);
        break;
    case kArcTo:
        player.arcTo(box, start, end);
        break;
    case kChord:
        player.chord(box, start, end);
        break;
    // playRecord sends only four record types here, so what is left is kPie.
    default:
        player.pie(box, start, end);
        break;
    }
}

// --- One record ---

void playRecord(std::uint32_t type, std::span<const std::uint8_t> record, Player &player)
{
    // The span still begins with the record's type and size, whereas the handlers start reading at
    // the first field after them.
    Fields f(record);
    switch (type) {
    case kPolyBezier:
    case kPolygon:
    case kPolyline:
    case kPolyBezierTo:
    case kPolylineTo:
        playPoly(type, f, player, false);
        break;
    case kPolyBezier16:
    case kPolygon16:
    case kPolyline16:
    case kPolyBezierTo16:
    case kPolylineTo16:
        playPoly(type, f, player, true);
        break;
    case kPolyPolyline:
    case kPolyPolygon:
        playPolyPoly(type, f, player, false);
        break;
    case kPolyPolyline16:
    case kPolyPolygon16:
        playPolyPoly(type, f, player, true);
        break;
    case kPolyDraw:
        playPolyDraw(f, player, false);
        break;
    case kPolyDraw16:
        playPolyDraw(f, player, true);
        break;

    case kSetWindowExtEx:
        player.setWindowExt(f.sizeL());
        break;
    case kSetWindowOrgEx:
        player.setWindowOrg(f.pointL());
        break;
    case kSetViewportExtEx:
        player.setViewportExt(f.sizeL());
        break;
    case kSetViewportOrgEx:
        player.setViewportOrg(f.pointL());
        break;
    case kScaleViewportExtEx:
    case kScaleWindowExtEx: {
        // Declarators are initialised from left to right, so the four reads follow the file's
        // order. Written as arguments of one call, their order would be unspecified.
        const double xNum = f.i32(), xDenom = f.i32(), yNum = f.i32(), yDenom = f.i32();
        if (type == kScaleViewportExtEx)
            player.scaleViewportExt(xNum, xDenom, yNum, yDenom);
        else
            player.scaleWindowExt(xNum, xDenom, yNum, yDenom);
        break;
    }
    case kSetMapMode: {
        const std::uint32_t mode = f.u32();
        // Numbers outside 1 to 8 are dropped before the cast, and the map mode stays as it was.
        // The other mode records here treat unknown numbers the same way.
        if (mode >= 1 && mode <= 8)
            player.setMapMode(static_cast<MapMode>(mode));
        break;
    }
    case kSetWorldTransform:
        player.setWorldTransform(f.xform());
        break;
    case kModifyWorldTransform: {
        const QTransform transform = f.xform();
        const std::uint32_t mode = f.u32();
        if (mode >= 1 && mode <= 4)
            player.modifyWorldTransform(transform, static_cast<WorldTransformMode>(mode));
        break;
    }

    case kSaveDC:
        player.saveDC();
        break;
    case kRestoreDC:
        // Read as signed, since Windows lets a negative number count back from the current state:
        // -1 is the one saved last.
        player.restoreDC(f.i32());
        break;
    case kSetBrushOrgEx:
        player.setBrushOrigin(f.pointL());
        break;
    case kSetBkMode: {
        const std::uint32_t mode = f.u32();
        // 2 is opaque and passes true, 1 is transparent and passes false.
        if (mode == 1 || mode == 2)
            player.setBackgroundMode(mode == 2);
        break;
    }
    case kSetPolyFillMode: {
        const std::uint32_t mode = f.u32();
        if (mode == 1 || mode == 2)
            player.setFillRule(mode == 1 ? Qt::OddEvenFill : Qt::WindingFill);
        break;
    }
    case kSetRop2:
        player.setRop2(f.u32());
        break;
    case kSetTextAlign:
        player.setTextAlign(f.u32());
        break;
    case kSetTextColor:
        player.setTextColour(colourRef(f.u32()));
        break;
    case kSetBkColor:
        player.setBackgroundColour(colourRef(f.u32()));
        break;
    case kSetArcDirection: {
        const std::uint32_t direction = f.u32();
        // 2 means clockwise and 1 counter-clockwise.
        if (direction == 1 || direction == 2)
            player.setArcDirectionClockwise(direction == 2);
        break;
    }
    case kSetMiterLimit:
        player.setMiterLimit(f.u32());
        break;

    case kCreatePen:
        playCreatePen(f, player);
        break;
    case kExtCreatePen:
        playExtCreatePen(f, player);
        break;
    case kCreateBrushIndirect:
        playCreateBrush(f, player);
        break;
    case kCreateMonoBrush:
        playPatternBrush(f, player, true);
        break;
    case kCreateDibPatternBrushPt:
        playPatternBrush(f, player, false);
        break;
    case kExtCreateFontIndirectW: {
        // Read in its own statement, because the font follows the index in the record and the
        // order of two reads inside one call's arguments is unspecified.
        const std::uint32_t index = f.u32();
        player.createObject(index, readLogFont(f, LogFontWidth::Wide));
        break;
    }
    case kCreatePalette:
    case kCreateColorSpace:
    case kCreateColorSpaceW:
        // Kept only so that their slots are taken and can be deleted.
        player.createObject(f.u32(), OtherObject{});
        break;
    case kSelectObject:
        player.selectObject(f.u32());
        break;
    case kDeleteObject:
    case kDeleteColorSpace:
        // Colour spaces are stored by createObject just like pens and brushes, so one call deletes
        // either kind.
        player.deleteObject(f.u32());
        break;

    case kMoveToEx:
        player.moveTo(f.pointL());
        break;
    case kLineTo:
        player.lineTo(f.pointL());
        break;
    case kRectangle:
        player.rectangle(f.rectL());
        break;
    case kEllipse:
        player.ellipse(f.rectL());
        break;
    case kRoundRect: {
        // The box comes before the corner size in the record, so it is read ahead of the call.
        const QRectF box = f.rectL();
        player.roundRect(box, f.sizeL());
        break;
    }
    case kArc:
    case kArcTo:
    case kChord:
    case kPie:
        playArcLike(type, f, player);
        break;
    case kAngleArc: {
        const QPointF centre = f.pointL();
        const double radius = f.u32();
        const double start = f.f32();
        const double sweep = f.f32();
        player.angleArc(centre, radius, start, sweep);
        break;
    }
    case kSetPixelV: {
        const QPointF point = f.pointL();
        player.setPixel(point, colourRef(f.u32()));
        break;
    }

    case kBeginPath:
        player.beginPath();
        break;
    case kEndPath:
        player.endPath();
        break;
    case kAbortPath:
        player.abortPath();
        break;
    case kCloseFigure:
        player.closeFigure();
        break;
    case kFillPath:
        player.fillPath();
        break;
    case kStrokePath:
        player.strokePath();
        break;
    case kStrokeAndFillPath:
        player.strokeAndFillPath();
        break;
    case kSelectClipPath:
        if (const auto mode = clipCombine(f.u32()))
            player.selectClipPath(*mode);
        break;

    case kIntersectClipRect:
        player.intersectClipRect(f.rectL());
        break;
    case kExcludeClipRect:
        player.excludeClipRect(f.rectL());
        break;
    case kOffsetClipRgn:
        player.offsetClipRegion(f.pointL());
        break;
    case kExtSelectClipRgn:
        playExtSelectClipRgn(f, player);
        break;

    case kFillRgn: {
        f.rectL();
        // The size and the brush number both precede the region data, so both are held until
        // readRegion can run.
        const std::uint32_t size = f.u32();
        const std::uint32_t brush = f.u32();
        player.fillRegion(readRegion(f, size), brush);
        break;
    }
    case kFrameRgn: {
        f.rectL();
        const std::uint32_t size = f.u32();
        const std::uint32_t brush = f.u32();
        const QSizeF frame = f.sizeL();
        player.frameRegion(readRegion(f, size), brush, frame);
        break;
    }
    case kPaintRgn:
    case kInvertRgn: {
        f.rectL();
        // The inner read finishes before readRegion's body starts, so the size is consumed ahead
        // of the region data.
        const auto rects = readRegion(f, f.u32());
        // Neither of these records names a brush, unlike kFillRgn, so the painting one passes no
        // value in its place.
        if (type == kPaintRgn)
            player.fillRegion(rects, std::nullopt);
        else
            player.invertRegion(rects);
        break;
    }

    case kExtTextOutA:
    case kExtTextOutW:
        playExtTextOut(f, player, type == kExtTextOutW);
        break;
    case kPolyTextOutA:
    case kPolyTextOutW:
        playPolyTextOut(f, player, type == kPolyTextOutW);
        break;
    case kSmallTextOut:
        playSmallTextOut(f, player);
        break;

    case kBitBlt:
        playBlt(f, player, false);
        break;
    case kStretchBlt:
        playBlt(f, player, true);
        break;
    case kStretchDIBits:
        playStretchDIBits(f, player);
        break;
    case kSetDIBitsToDevice:
        playSetDIBitsToDevice(f, player);
        break;

    default:
        // Comments (EMF+ included), palettes, a second header, and records
        // with nothing to draw here: passed over by their size.
        break;
    }
}

} // namespace
} // namespace emf

using emf::kEof;
using emf::u32At;

// Uses the frame alone, without the device's resolution: a frame 21000 units wide, 210 mm, comes
// to 793.7 and so 794 pixels. A malformed header fails with BadHeader.
NaturalSize emfNaturalSize(std::span<const std::uint8_t> file)
{
    const emf::Header header = emf::readHeader(file);
    return {emf::frameToPixels(header.frameRight - header.frameLeft),
            emf::frameToPixels(header.frameBottom - header.frameTop)};
}

// Validates the header, gives the player its mapping and resolution, then plays records one by one
// until the end record. Records reach the player as they are met, so a fault further on leaves the
// earlier ones already played.
void playEmf(std::span<const std::uint8_t> file, Player &player)
{
    try {
        const emf::Header header = emf::readHeader(file);
        const NaturalSize size = emfNaturalSize(file);

        // The frame, in pixels of the reference device, fills the picture.
        const double pxPerMmX =
            emf::pixelsPerMm(header.devicePixelsX, header.deviceMmX, header.deviceMicrometresX);
        const double pxPerMmY =
            emf::pixelsPerMm(header.devicePixelsY, header.deviceMmY, header.deviceMicrometresY);
        // Frame units are hundredths of a millimetre: at 6 pixels per millimetre, a left edge of
        // 1000 is 10 mm, or device pixel 60.
        const double left = double(header.frameLeft) / 100.0 * pxPerMmX;
        const double top = double(header.frameTop) / 100.0 * pxPerMmY;
        const double width = double(header.frameRight - header.frameLeft) / 100.0 * pxPerMmX;
        const double height = double(header.frameBottom - header.frameTop) / 100.0 * pxPerMmY;
        // A frame 10000 units wide is 600 device pixels at 6 per millimetre and 378 picture
        // pixels, so the scale is 0.63. With the left edge at 60 the shift is -37.8, which takes
        // device x 60 to 0 and 660 to 378. A reversed frame has a negative width and so a negative
        // scale, and its left edge still lands on 0. An empty frame uses 1 to avoid dividing by
        // zero.
        const double scaleX = width != 0 ? double(size.width) / width : 1;
        const double scaleY = height != 0 ? double(size.height) / height : 1;
        player.setDeviceToPicture(QTransform(scaleX, 0, 0, scaleY, -left * scaleX, -top * scaleY));
        player.setDeviceResolution(pxPerMmX, pxPerMmY);

        std::size_t position = header.size;
        for (;;) {
            // Cannot wrap below zero: readHeader keeps the header within the file, and the check
            // on recordSize does the same for each record.
            const std::size_t remaining = file.size() - position;
            // A file that stops exactly at a record boundary lacks its end record, while 1 to 7
            // stray bytes count as a record cut short.
            if (remaining == 0)
                fail(MetafileFault::MissingEnd);
            if (remaining < 8)
                fail(MetafileFault::Truncated);
            const std::uint32_t type = u32At(file, position);
            const std::uint32_t recordSize = u32At(file, position + 4);
            // The type and size fields alone take 8 bytes. A smaller size is refused also because
            // a size of 0 would never move position forward and the loop would not end.
            if (recordSize < 8 || recordSize % 4 != 0)
                fail(MetafileFault::BadRecord);
            // Compared with what remains, not added to position first, so a huge size cannot
            // overflow the sum.
            if (recordSize > remaining)
                fail(MetafileFault::Truncated);
            // The end record must itself fit in the file, as its size has been checked by now;
            // bytes after it are not looked at.
            if (type == kEof)
                return;
            emf::playRecord(type, file.subspan(position, recordSize), player);
            position += recordSize;
        }
    } catch (const raster::DecodeFailure &) {
        // A raster::DecodeFailure raised while the header or a record is read leaves here as a
        // metafile fault.
        fail(MetafileFault::Truncated);
    }
}

} // namespace platform::metafile
