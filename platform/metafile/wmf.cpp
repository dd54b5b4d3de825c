// Windows metafiles: an optional placeable header, the metafile header, then
// records counted in 16-bit words. The headers and the picture's size are
// read in wmf_header.cpp; this file plays the records.

#include "platform/metafile/wmf.h"

#include "platform/codecs/dib.h"
#include "platform/metafile/ansi.h"
#include "platform/metafile/logfont.h"
#include "platform/metafile/palette.h"
#include "platform/metafile/recordreader.h"
#include "platform/metafile/wmf_header.h"
#include "platform/metafile/wmf_records.h"

#include <QString>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

namespace platform::metafile {
namespace wmf {
namespace {

constexpr std::uint16_t kBrushSolid = 0, kBrushNull = 1, kBrushHatched = 2, kBrushPattern = 3;
constexpr std::uint16_t kExtTextOpaque = 0x0002, kExtTextClipped = 0x0004;
constexpr std::uint8_t kSymbolCharset = 2;
constexpr std::uint16_t kDibRgbColours = 0, kDibPalColours = 1;

// Text in the character set of the selected font. A symbol font's codes are
// its own glyphs, passed on unchanged.
QString decodeText(std::span<const std::uint8_t> bytes, std::uint8_t charset)
{
    // Latin-1 turns each byte into the code point of the same number, so byte 0xB7 reaches the
    // font as U+00B7.
    if (charset == kSymbolCharset)
        return QString::fromLatin1(reinterpret_cast<const char *>(bytes.data()),
                                   static_cast<qsizetype>(bytes.size()));
    return fromWindows1252(bytes);
}

// A packed bitmap. With palette colours, its colour table holds 16-bit
// palette indexes; palettes are not played, so they take the colours of the
// default palette.
QImage decodeDib(std::span<const std::uint8_t> dib, std::uint16_t colourUsage = kDibRgbColours)
{
    try {
        // Only a bitmap with palette indexes and room for a full info header needs its colour
        // table rebuilt; the others go to the codec as they are.
        if (colourUsage != kDibPalColours || dib.size() < raster::kInfoHeaderSize)
            return raster::readPackedDib(dib);
        raster::ByteReader reader(dib);
        const std::uint32_t headerSize = reader.u32();
        reader.seek(14);
        const int bitCount = reader.u16();
        reader.seek(32);
        const std::uint32_t used = reader.u32();
        // A header that does not fit these limits is left for the codec to judge. The bound on the
        // bit count also keeps the shift below in range.
        if (headerSize < raster::kInfoHeaderSize || headerSize > dib.size() || bitCount < 1 || bitCount > 8
            || used > 256)
            return raster::readPackedDib(dib);
        // A count of zero stands for the full table: 16 entries at 4 bits, 256 at 8.
        const std::uint32_t entries = used != 0 ? used : 1u << bitCount;
        reader.seek(headerSize);
        // An index takes two bytes where a colour takes four, so 16 entries occupy 32 bytes here
        // and 64 in the rebuilt table.
        const auto indexes = reader.take(std::uint64_t(entries) * 2);
        std::vector<std::uint8_t> info(dib.begin(), dib.begin() + headerSize);
        // The entry count is written out so that the header agrees with the table appended below.
        // The colours follow in the bitmap's order: blue, green, red, and a zero byte.
        qToLittleEndian<std::uint32_t>(entries, info.data() + 32);
        for (std::size_t i = 0; i < indexes.size(); i += 2) {
            const std::uint16_t index = qFromLittleEndian<std::uint16_t>(indexes.data() + i);
            const QRgb colour = defaultPaletteColour(index);
            info.insert(info.end(),
                        {std::uint8_t(qBlue(colour)), std::uint8_t(qGreen(colour)),
                         std::uint8_t(qRed(colour)), std::uint8_t(0)});
        }
        // The pixels begin where the index table ended in the record, not at the end of the longer
        // rebuilt table, so they are cut from the original bytes.
        return raster::readDib(info, dib.subspan(reader.position()));
    } catch (const raster::DecodeFailure &) {
        // Without this translation the codec's failure would travel on to playWmf, whose handler
        // reports a truncated file.
        fail(MetafileFault::BadBitmap);
    }
}

// What the blits need to know of a packed bitmap beyond its pixels.
struct DibShape {
    // An OS/2 core header has no signed height, so its bitmaps keep this default.
    bool bottomUp = true;
    int bitCount = 0;
};

// Reads only as far as the bit count, which lies at byte 10 of a core header and at byte 14 of the
// longer ones. A header that ends too soon is a bad bitmap.
DibShape dibShape(std::span<const std::uint8_t> dib)
{
    BitmapHeaderReader reader(dib);
    DibShape shape;
    const std::uint32_t headerSize = reader.u32();
    if (headerSize == raster::kOs2CoreHeaderSize) {
        reader.skip(6); // width, height, planes
    } else {
        reader.skip(4);
        // The sign of the height gives the row order: positive is bottom-up, negative top-down.
        shape.bottomUp = reader.i32() > 0;
        reader.skip(2);
    }
    shape.bitCount = reader.u16();
    return shape;
}

// A bitmap's source rectangle in the top-down rows of its picture. The
// device-independent calls count a bottom-up bitmap's rows from the bottom.
QRectF sourceFromBottom(const QRectF &source, const QImage &image, bool bottomUp)
{
    if (!bottomUp)
        return source;
    // In an image 100 rows high, a source 20 high at 10 from the bottom starts at row 100 - 10 -
    // 20 = 70 from the top.
    return QRectF(source.x(), image.height() - source.y() - source.height(), source.width(), source.height());
}

// Plays one record at a time and keeps nothing between records itself: the selected objects,
// mapping and saved states live in the player. Parameters must be read in their stored order,
// including those not used, because each read moves on to the next.
class WmfPlayback {
public:
    explicit WmfPlayback(Player &player) : player_(player) { }

    void play(const Record &record);

private:
    void createPen(Params &params);
    void createBrush(Params &params);
    void createRegion(Params &params);
    void createPatternBrush(Params &params);
    void createDibPatternBrush(Params &params);
    void textOut(Params &params);
    void extTextOut(Params &params);
    void polyPolygon(Params &params);
    void blit(std::uint16_t function, Params &params, std::size_t recordBytes);
    void stretchDib(Params &params);
    void setDibToDevice(Params &params);
    const LogRegion *region(Params &params);

    // Text records decode their bytes in the character set of the font the
    // player has selected.
    Player &player_;
};

// The unused word must still be read, since the colour follows it. Later records name the pen only
// by its object index.
void WmfPlayback::createPen(Params &params)
{
    LogPen pen;
    pen.style = params.u16();
    pen.width = params.i16();
    params.i16(); // the height of the width point is not used
    pen.colour = params.colour();
    player_.addObject(pen);
}

// All three fields are read before the style is looked at, so the reads do not depend on the kind
// of brush.
void WmfPlayback::createBrush(Params &params)
{
    const std::uint16_t style = params.u16();
    const QRgb colour = params.colour();
    const std::uint16_t hatch = params.u16();
    LogBrush brush;
    switch (style) {
    case kBrushSolid:
        brush.kind = BrushKind::Solid;
        brush.colour = colour;
        break;
    case kBrushNull:
        brush.kind = BrushKind::Null;
        break;
    case kBrushHatched:
        brush.kind = BrushKind::Hatched;
        brush.colour = colour;
        brush.hatch = hatch;
        break;
    default:
        // A pattern without its bitmap: solid black stands in for it.
        brush.kind = BrushKind::Solid;
        brush.colour = qRgb(0, 0, 0);
        break;
    }
    player_.addObject(brush);
}

// Turns each scan, a band between top and bottom, into one rectangle for each left and right pair.
// The region is added only once all scans have been read.
void WmfPlayback::createRegion(Params &params)
{
    params.skip(10); // next in chain, object type, object count, region size
    const std::uint16_t scanCount = params.u16();
    params.skip(10); // largest scan, bounding rectangle
    LogRegion region;
    for (std::uint32_t scan = 0; scan < scanCount; ++scan) {
        // Eight bytes are the least a scan can take, with no coordinates at all. A scan count that
        // promises more scans than the record holds is a bad count.
        if (params.remaining() < 8) // count, top, bottom, trailing count
            fail(MetafileFault::BadCount);
        const std::uint16_t count = params.u16();
        const double top = params.i16();
        const double bottom = params.i16();
        // The count is of coordinates, not pairs: a count of 4 gives two pairs of four bytes each.
        const auto lines = params.counted(count / 2, 4);
        for (std::size_t i = 0; i < lines.size(); i += 4) {
            const double left = qFromLittleEndian<std::int16_t>(lines.data() + i);
            const double right = qFromLittleEndian<std::int16_t>(lines.data() + i + 2);
            region.rects.emplace_back(QPointF(left, top), QPointF(right, bottom));
        }
        // With an even count this takes nothing; with an odd one it steps over two bytes, so that
        // the trailing count is read from its own place.
        params.counted(count % 2, 2); // an odd count's last coordinate
        if (params.remaining() < 2)
            fail(MetafileFault::BadCount);
        params.u16(); // the count again
    }
    player_.addObject(region);
}

// An old device-dependent pattern: only the monochrome ones are drawn (their
// zeros take the text colour, their ones the background colour).
void WmfPlayback::createPatternBrush(Params &params)
{
    params.u16(); // type
    const std::int16_t width = params.i16();
    const std::int16_t height = params.i16();
    params.u16(); // bytes per row, recomputed below
    const std::uint8_t planes = params.u8();
    const std::uint8_t bitsPerPixel = params.u8();
    params.skip(4 + 18); // bits pointer, reserved
    // The black brush is the fallback for bitmaps that are not drawn. It is added all the same, so
    // that the record still produces its object.
    LogBrush brush;
    brush.kind = BrushKind::Solid;
    brush.colour = qRgb(0, 0, 0);
    // Width and height must be positive before they are converted to unsigned sizes, where a
    // negative one would become huge.
    if (planes == 1 && bitsPerPixel == 1 && width > 0 && height > 0) {
        // Rows are padded to whole 16-bit words: a width of 17 gives (17 + 15) / 16 = 2 words, or
        // 4 bytes.
        const std::size_t stride = ((std::size_t(width) + 15) / 16) * 2;
        const auto bits = params.counted(std::uint64_t(height), stride);
        QImage pattern(width, height, QImage::Format_ARGB32);
        for (int y = 0; y < height; ++y) {
            const std::uint8_t *row = bits.data() + std::size_t(y) * stride;
            auto *pixels = reinterpret_cast<QRgb *>(pattern.scanLine(y));
            // The leftmost pixel is the highest bit of its byte: x = 10 tests 0x20 in the row's
            // second byte.
            for (int x = 0; x < width; ++x)
                pixels[x] = (row[x / 8] & (0x80 >> (x % 8))) ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
        }
        brush.kind = BrushKind::Pattern;
        brush.pattern = pattern;
        brush.monochrome = true;
    }
    player_.addObject(brush);
}

// A one-bit bitmap becomes a monochrome brush only with the pattern style; with another style it
// keeps the colours of its table.
void WmfPlayback::createDibPatternBrush(Params &params)
{
    const std::uint16_t style = params.u16();
    const std::uint16_t colourUsage = params.u16();
    const auto dib = params.rest();
    LogBrush brush;
    brush.kind = BrushKind::Pattern;
    // A pattern from a device bitmap has colours of its own, whatever the
    // record says.
    brush.pattern = decodeDib(dib, style == kBrushPattern ? kDibRgbColours : colourUsage);
    // A pattern made from a monochrome device bitmap keeps that nature: it
    // paints in the text and background colours.
    brush.monochrome = style == kBrushPattern && dibShape(dib).bitCount == 1;
    player_.addObject(brush);
}

void WmfPlayback::textOut(Params &params)
{
    const std::int16_t length = params.i16();
    // The sign is checked before the conversion to unsigned, which would turn -1 into an enormous
    // count.
    if (length < 0)
        fail(MetafileFault::BadCount);
    const auto bytes = params.counted(std::uint64_t(length), 1);
    // Text is padded to a whole word: five characters occupy six bytes, and the position follows
    // the padding.
    if (length % 2 != 0)
        params.skip(1);
    const QPointF reference = params.pointYX();
    // With no advances the player measures the text with its own font.
    player_.textOut(reference, decodeText(bytes, player_.selectedFont().charSet), {}, TextOptions{});
}

void WmfPlayback::extTextOut(Params &params)
{
    const QPointF reference = params.pointYX();
    const std::int16_t length = params.i16();
    const std::uint16_t flags = params.u16();
    if (length < 0)
        fail(MetafileFault::BadCount);
    TextOptions options;
    options.opaque = (flags & kExtTextOpaque) != 0;
    options.clipped = (flags & kExtTextClipped) != 0;
    // The rectangle is in the record only when one of the two flags is set; otherwise the text
    // begins here, and reading a rectangle would swallow it.
    if (options.opaque || options.clipped)
        options.rect = params.boxStructure();
    const auto bytes = params.counted(std::uint64_t(length), 1);
    // Unlike in textOut, the text may be the last thing in the record, so a missing padding byte
    // is accepted.
    if (length % 2 != 0 && params.remaining() > 0)
        params.skip(1);
    std::vector<double> advances;
    // Advances count only as a full set: four characters need eight more bytes. With fewer, the
    // list stays empty and the player falls back on the font's own widths.
    if (length > 0 && params.remaining() / 2 >= std::size_t(length)) {
        advances.reserve(std::size_t(length));
        for (int i = 0; i < length; ++i)
            advances.push_back(params.i16());
    }
    player_.textOut(reference, decodeText(bytes, player_.selectedFont().charSet), advances, options);
}

// The record holds all the counts first, then the points of all polygons in one run. Counts of 3
// and 4 therefore read seven points, which the player divides again by the counts.
void WmfPlayback::polyPolygon(Params &params)
{
    const std::uint16_t polygons = params.u16();
    const auto countBytes = params.counted(polygons, 2);
    std::vector<std::uint32_t> counts;
    counts.reserve(polygons);
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < countBytes.size(); i += 2) {
        counts.push_back(qFromLittleEndian<std::uint16_t>(countBytes.data() + i));
        total += counts.back();
    }
    const auto points = params.points(total);
    if (!points.empty())
        player_.polyPolygon(points, counts);
}

// BITBLT, STRETCHBLT and their device-independent forms. Without a bitmap
// (the record then holds one more word, and its size says so) they paint
// with the brush alone.
void WmfPlayback::blit(std::uint16_t function, Params &params, std::size_t recordBytes)
{
    const bool stretch = function == rec::kStretchBlt || function == rec::kDibStretchBlt;
    // The high byte of the function gives the parameter words of the form without a bitmap, and
    // the record header adds three. With a high byte of 9, a record of (9 + 3) * 2 = 24 bytes has
    // no bitmap.
    const std::size_t wordsWithoutBitmap = function >> 8;
    const bool hasBitmap = recordBytes != (wordsWithoutBitmap + 3) * 2;
    const std::uint32_t rop = params.u32();
    QSizeF sourceSize;
    if (stretch) {
        const double height = params.i16();
        const double width = params.i16();
        sourceSize = QSizeF(width, height);
    }
    const QPointF sourceOrigin = params.pointYX();
    // The extra word stands between the source origin and the destination size; leaving it unread
    // would shift all the fields after it.
    if (!hasBitmap)
        params.u16(); // reserved
    const double height = params.i16();
    const double width = params.i16();
    const QPointF destinationOrigin = params.pointYX();
    const QRectF destination(destinationOrigin, QSizeF(width, height));
    // This comes before the test for old device bitmaps, so the brush-only form of those records
    // still paints.
    if (!hasBitmap) {
        player_.patBlt(destination, rop);
        return;
    }
    // The records that do not stretch store one size, which serves both rectangles.
    if (!stretch)
        sourceSize = destination.size();
    if (function == rec::kBitBlt || function == rec::kStretchBlt)
        return; // an old device-dependent bitmap: not drawn
    const QImage image = decodeDib(params.rest());
    // The source counts from the top row here and is passed on unturned, unlike in stretchDib and
    // setDibToDevice.
    player_.drawBitmap(image, QRectF(sourceOrigin, sourceSize), destination, rop);
}

// Each height is stored before its width, and each y before its x. The bitmap takes whatever
// remains of the record.
void WmfPlayback::stretchDib(Params &params)
{
    const std::uint32_t rop = params.u32();
    const std::uint16_t colourUsage = params.u16();
    const double sourceHeight = params.i16();
    const double sourceWidth = params.i16();
    const QPointF sourceOrigin = params.pointYX();
    const double height = params.i16();
    const double width = params.i16();
    const QPointF destinationOrigin = params.pointYX();
    const auto dib = params.rest();
    const QImage image = decodeDib(dib, colourUsage);
    const QRectF source = sourceFromBottom(QRectF(sourceOrigin, QSizeF(sourceWidth, sourceHeight)), image,
                                           dibShape(dib).bottomUp);
    player_.drawBitmap(image, source, QRectF(destinationOrigin, QSizeF(width, height)), rop);
}

// The bitmap of SETDIBTODEV may hold only a band of the rows that its
// header counts (scanCount rows from startScan); the band is drawn as a
// bitmap of its own.
void WmfPlayback::setDibToDevice(Params &params)
{
    const std::uint16_t colourUsage = params.u16();
    const std::uint16_t scanCount = params.u16();
    const std::uint16_t startScan = params.u16();
    const QPointF dibOrigin = params.pointYX();
    const double height = params.i16();
    const double width = params.i16();
    const QPointF destinationOrigin = params.pointYX();
    const auto stored = params.rest();

    // A copy is needed because the height in the header may be rewritten below, and the record's
    // bytes are read-only.
    std::vector<std::uint8_t> dib(stored.begin(), stored.end());
    const DibShape shape = dibShape(dib);
    bool band = false;
    // Twelve bytes cover the header size, width and height. A core header has no 32-bit height at
    // byte 8, so it is left unchanged.
    if (dib.size() >= 12 && qFromLittleEndian<std::uint32_t>(dib.data()) != raster::kOs2CoreHeaderSize) {
        const std::int32_t rows = qFromLittleEndian<std::int32_t>(dib.data() + 8);
        // The comparison is made in 64 bits because the lowest 32-bit height has no positive
        // counterpart in 32 bits.
        if (scanCount > 0 && std::int64_t(scanCount) < std::abs(std::int64_t(rows))) {
            // The height becomes the number of rows in the band, with its sign kept so that the
            // row order stays the same. Otherwise the decoder would expect the full picture's
            // rows.
            qToLittleEndian<std::int32_t>(rows < 0 ? -std::int32_t(scanCount) : std::int32_t(scanCount),
                                          dib.data() + 8);
            band = true;
        }
    }
    const QImage image = decodeDib(dib, colourUsage);
    QPointF origin = dibOrigin;
    // The origin counts rows of the full bitmap, so the band's first row is taken off: with
    // startScan 40, a y of 45 is row 5 of the band. The turn to top-down rows below then uses the
    // band's own height.
    if (band)
        origin.ry() -= startScan;
    // The record has one size for source and destination, so nothing is scaled in logical units.
    // It carries no raster operation either, hence the fixed one in the call.
    const QRectF source = sourceFromBottom(QRectF(origin, QSizeF(width, height)), image, shape.bottomUp);
    player_.drawBitmap(image, source, QRectF(destinationOrigin, QSizeF(width, height)), 0x00CC0020);
}

// The index is read even if it names no region, which keeps the next parameter in its place.
// Callers must test the result for null.
const LogRegion *WmfPlayback::region(Params &params)
{
    return player_.regionObject(params.u16());
}

// Only the case that matches reads parameters, and bytes it leaves unread are ignored, so a record
// longer than needed still plays.
void WmfPlayback::play(const Record &record)
{
    Params params(record.params);
    switch (record.function) {
    // --- Device context ---
    case rec::kSetBkColor:
        player_.setBackgroundColour(params.colour());
        break;
    case rec::kSetBkMode: {
        const std::uint16_t mode = params.u16();
        // Mode 1 is transparent and 2 opaque; another value keeps the current mode.
        if (mode == 1 || mode == 2)
            player_.setBackgroundMode(mode == 2);
        break;
    }
    case rec::kSetRop2:
        player_.setRop2(params.u16());
        break;
    case rec::kSetPolyFillMode: {
        const std::uint16_t mode = params.u16();
        if (mode == 1)
            player_.setFillRule(Qt::OddEvenFill);
        else if (mode == 2)
            player_.setFillRule(Qt::WindingFill);
        break;
    }
    case rec::kSetTextColor:
        player_.setTextColour(params.colour());
        break;
    case rec::kSetTextAlign:
        player_.setTextAlign(params.u16());
        break;
    case rec::kSaveDc:
        player_.saveDC();
        break;
    case rec::kRestoreDc:
        // Read as signed, because a negative number counts back from the latest saved state.
        player_.restoreDC(params.i16());
        break;

    // --- Mapping: only the window; the viewport is the picture ---
    case rec::kSetWindowOrg:
        player_.setWindowOrg(params.pointYX());
        break;
    case rec::kSetWindowExt: {
        // The extent is stored height first, the same order as a point with its y first, so the
        // point reader serves for it.
        const QPointF extent = params.pointYX();
        player_.setWindowExt(QSizeF(extent.x(), extent.y()));
        break;
    }
    case rec::kOffsetWindowOrg:
        player_.offsetWindowOrg(params.pointYX());
        break;
    case rec::kScaleWindowExt: {
        // The four values are stored backwards from the player's argument order, so each is read
        // into a name of its own first.
        const double yDenom = params.i16();
        const double yNum = params.i16();
        const double xDenom = params.i16();
        const double xNum = params.i16();
        if (xDenom != 0 && yDenom != 0)
            player_.scaleWindowExt(xNum, xDenom, yNum, yDenom);
        break;
    }

    // --- Objects ---
    case rec::kCreatePenIndirect:
        createPen(params);
        break;
    case rec::kCreateBrushIndirect:
        createBrush(params);
        break;
    case rec::kCreateFontIndirect:
        player_.addObject(readLogFont(params, LogFontWidth::Narrow));
        break;
    case rec::kCreateRegion:
        createRegion(params);
        break;
    case rec::kCreatePatternBrush:
        createPatternBrush(params);
        break;
    case rec::kDibCreatePatternBrush:
        createDibPatternBrush(params);
        break;
    case rec::kCreatePalette:
    case rec::kCreateBrush:
    case rec::kCreateBitmapIndirect:
    case rec::kCreateBitmap:
        // These objects are not drawn, but each still takes a place among the player's objects.
        // Skipping one would shift the indexes that later records use.
        player_.addObject(OtherObject{});
        break;
    case rec::kSelectObject:
        player_.selectObject(params.u16());
        break;
    case rec::kDeleteObject:
        player_.deleteObject(params.u16());
        break;

    // --- Clipping and regions ---
    case rec::kSelectClipRegion: {
        // An index that names no region is not an error: the player is then given no region at
        // all, in place of the current clip.
        const std::uint16_t index = params.u16();
        if (player_.regionObject(index))
            player_.selectObject(index);
        else
            player_.selectClipRegion(std::nullopt, ClipCombine::Copy);
        break;
    }
    case rec::kIntersectClipRect:
        player_.intersectClipRect(params.boxReversed());
        break;
    case rec::kExcludeClipRect:
        player_.excludeClipRect(params.boxReversed());
        break;
    case rec::kOffsetClipRgn:
        player_.offsetClipRegion(params.pointYX());
        break;
    case rec::kFillRegion: {
        const LogRegion *filled = region(params);
        // The brush index is read before the region is tested. A missing region paints nothing and
        // raises no fault.
        const std::uint16_t brush = params.u16();
        if (filled)
            player_.fillRegion(filled->rects, brush);
        break;
    }
    case rec::kFrameRegion: {
        const LogRegion *framed = region(params);
        const std::uint16_t brush = params.u16();
        const double height = params.i16();
        const double width = params.i16();
        if (framed)
            player_.frameRegion(framed->rects, brush, QSizeF(width, height));
        break;
    }
    case rec::kInvertRegion:
        if (const LogRegion *inverted = region(params))
            player_.invertRegion(inverted->rects);
        break;
    case rec::kPaintRegion:
        // This record names no brush, so the missing index leaves the choice to the player.
        if (const LogRegion *painted = region(params))
            player_.fillRegion(painted->rects, std::nullopt);
        break;

    // --- Lines and shapes ---
    case rec::kMoveTo:
        player_.moveTo(params.pointYX());
        break;
    case rec::kLineTo:
        player_.lineTo(params.pointYX());
        break;
    case rec::kPolyline:
    case rec::kPolygon: {
        const std::int16_t count = params.i16();
        // Checked before the cast, for a negative count would become a huge unsigned one.
        if (count < 0)
            fail(MetafileFault::BadCount);
        const auto points = params.points(std::uint64_t(count));
        if (record.function == rec::kPolygon)
            player_.polygon(points);
        else
            player_.polyline(points);
        break;
    }
    case rec::kPolyPolygon:
        polyPolygon(params);
        break;
    case rec::kRectangle:
        player_.rectangle(params.boxReversed());
        break;
    case rec::kRoundRect: {
        // The corner size comes before the box in the record. It is read in statements of its own
        // because C++ does not fix the order in which call arguments are evaluated.
        const double height = params.i16();
        const double width = params.i16();
        player_.roundRect(params.boxReversed(), QSizeF(width, height));
        break;
    }
    case rec::kEllipse:
        player_.ellipse(params.boxReversed());
        break;
    case rec::kArc:
    case rec::kChord:
    case rec::kPie: {
        // The end point is stored before the start point, the reverse of the order in which the
        // player takes them.
        const QPointF end = params.pointYX();
        const QPointF start = params.pointYX();
        const QRectF box = params.boxReversed();
        if (record.function == rec::kArc)
            player_.arc(box, start, end);
        else if (record.function == rec::kChord)
            player_.chord(box, start, end);
        else
            player_.pie(box, start, end);
        break;
    }
    case rec::kSetPixel: {
        // The colour is stored first and must be read before the call, whose arguments have no
        // fixed order of evaluation.
        const QRgb colour = params.colour();
        player_.setPixel(params.pointYX(), colour);
        break;
    }

    // --- Text ---
    case rec::kTextOut:
        textOut(params);
        break;
    case rec::kExtTextOut:
        extTextOut(params);
        break;

    // --- Bitmaps ---
    case rec::kPatBlt: {
        const std::uint32_t rop = params.u32();
        const double height = params.i16();
        const double width = params.i16();
        const QPointF origin = params.pointYX();
        player_.patBlt(QRectF(origin, QSizeF(width, height)), rop);
        break;
    }
    case rec::kBitBlt:
    case rec::kStretchBlt:
    case rec::kDibBitBlt:
    case rec::kDibStretchBlt:
        // blit tells the form without a bitmap by the size of the whole record, so the header's
        // bytes are added back.
        blit(record.function, params, record.params.size() + kRecordHeaderSize);
        break;
    case rec::kStretchDib:
        stretchDib(params);
        break;
    case rec::kSetDibToDev:
        setDibToDevice(params);
        break;

    default:
        // Escapes, palettes, the viewport and map mode (the picture is the
        // viewport), and what the player cannot draw: skipped.
        break;
    }
}

} // namespace

// Plays records in file order until the walker has no more. A fault in one record ends the
// playback, with the records before it already played.
void playRecords(std::span<const std::uint8_t> file, std::size_t firstRecord, Player &player)
{
    WmfPlayback playback(player);
    RecordWalker walker(file, firstRecord);
    while (const auto record = walker.next())
        playback.play(*record);
}

} // namespace wmf

// Reads only the headers and needs no player, so the size can be had without playing a record.
NaturalSize wmfNaturalSize(std::span<const std::uint8_t> file)
{
    try {
        return wmf::readLayout(file).size;
    } catch (const raster::DecodeFailure &) {
        fail(MetafileFault::Truncated);
    }
}

void playWmf(std::span<const std::uint8_t> file, Player &player)
{
    try {
        const wmf::Layout layout = wmf::readLayout(file);
        // The set-up must come before the records, which change the player's mapping and state
        // from there.
        wmf::setUp(player, layout);
        wmf::playRecords(file, layout.headers.firstRecord, player);
    } catch (const raster::DecodeFailure &) {
        fail(MetafileFault::Truncated);
    }
}

} // namespace platform::metafile
