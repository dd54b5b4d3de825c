#include "platform/metafile/emf.h"

#include "platform/codecs/bytereader.h"
#include "platform/codecs/dib.h"
#include "platform/metafile/ansi.h"
#include "platform/metafile/palette.h"

#include <QtEndian>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace platform::metafile {

namespace {

constexpr std::uint32_t kEmfSignature = 0x464D4520; // " EMF"
constexpr std::size_t kMinHeaderSize = 88;
constexpr std::size_t kHeaderWithMicrometersSize = 108;
constexpr double kDefaultPixelsPerMm = 96 / 25.4;

// Record types.
enum : std::uint32_t {
    kHeader = 1,
    kPolyBezier = 2,
    kPolygon = 3,
    kPolyline = 4,
    kPolyBezierTo = 5,
    kPolylineTo = 6,
    kPolyPolyline = 7,
    kPolyPolygon = 8,
    kSetWindowExtEx = 9,
    kSetWindowOrgEx = 10,
    kSetViewportExtEx = 11,
    kSetViewportOrgEx = 12,
    kSetBrushOrgEx = 13,
    kEof = 14,
    kSetPixelV = 15,
    kSetMapMode = 17,
    kSetBkMode = 18,
    kSetPolyFillMode = 19,
    kSetRop2 = 20,
    kSetTextAlign = 22,
    kSetTextColor = 24,
    kSetBkColor = 25,
    kOffsetClipRgn = 26,
    kMoveToEx = 27,
    kExcludeClipRect = 29,
    kIntersectClipRect = 30,
    kScaleViewportExtEx = 31,
    kScaleWindowExtEx = 32,
    kSaveDC = 33,
    kRestoreDC = 34,
    kSetWorldTransform = 35,
    kModifyWorldTransform = 36,
    kSelectObject = 37,
    kCreatePen = 38,
    kCreateBrushIndirect = 39,
    kDeleteObject = 40,
    kAngleArc = 41,
    kEllipse = 42,
    kRectangle = 43,
    kRoundRect = 44,
    kArc = 45,
    kChord = 46,
    kPie = 47,
    kCreatePalette = 49,
    kLineTo = 54,
    kArcTo = 55,
    kPolyDraw = 56,
    kSetArcDirection = 57,
    kSetMiterLimit = 58,
    kBeginPath = 59,
    kEndPath = 60,
    kCloseFigure = 61,
    kFillPath = 62,
    kStrokeAndFillPath = 63,
    kStrokePath = 64,
    kSelectClipPath = 67,
    kAbortPath = 68,
    kFillRgn = 71,
    kFrameRgn = 72,
    kInvertRgn = 73,
    kPaintRgn = 74,
    kExtSelectClipRgn = 75,
    kBitBlt = 76,
    kStretchBlt = 77,
    kSetDIBitsToDevice = 80,
    kStretchDIBits = 81,
    kExtCreateFontIndirectW = 82,
    kExtTextOutA = 83,
    kExtTextOutW = 84,
    kPolyBezier16 = 85,
    kPolygon16 = 86,
    kPolyline16 = 87,
    kPolyBezierTo16 = 88,
    kPolylineTo16 = 89,
    kPolyPolyline16 = 90,
    kPolyPolygon16 = 91,
    kPolyDraw16 = 92,
    kCreateMonoBrush = 93,
    kCreateDibPatternBrushPt = 94,
    kExtCreatePen = 95,
    kPolyTextOutA = 96,
    kPolyTextOutW = 97,
    kCreateColorSpace = 99,
    kDeleteColorSpace = 101,
    kSmallTextOut = 108,
    kCreateColorSpaceW = 122,
};

// Text output options.
constexpr std::uint32_t kEtoOpaque = 0x0002, kEtoClipped = 0x0004, kEtoGlyphIndex = 0x0010,
                        kEtoNoRect = 0x0100, kEtoSmallChars = 0x0200, kEtoPdy = 0x2000;

// Brush styles of LOGBRUSH and of extended pens.
constexpr std::uint32_t kBsSolid = 0, kBsNull = 1, kBsHatched = 2;

// How a bitmap's colour table is to be read.
constexpr std::uint32_t kDibRgbColors = 0, kDibPalColors = 1, kDibPalIndices = 2;

// Region data: a 32-byte header, then rectangles.
constexpr std::uint32_t kRegionHeaderSize = 32;

std::uint32_t u32At(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return qFromLittleEndian<std::uint32_t>(bytes.data() + at);
}

std::int32_t i32At(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return qFromLittleEndian<std::int32_t>(bytes.data() + at);
}

QRgb colourRef(std::uint32_t value)
{
    return qRgb(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// The fields of one record. Reading past the record's end means that the
// record is smaller than its own fixed fields.
class Fields {
public:
    explicit Fields(std::span<const std::uint8_t> record) : record_(record), position_(8) { }

    std::span<const std::uint8_t> record() const { return record_; }
    std::size_t remaining() const { return record_.size() - position_; }

    std::uint8_t u8() { return read<std::uint8_t>(); }
    std::uint16_t u16() { return read<std::uint16_t>(); }
    std::int16_t i16() { return static_cast<std::int16_t>(read<std::uint16_t>()); }
    std::uint32_t u32() { return read<std::uint32_t>(); }
    std::int32_t i32() { return static_cast<std::int32_t>(read<std::uint32_t>()); }
    float f32()
    {
        const std::uint32_t bits = u32();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    QPointF pointL()
    {
        const double x = i32();
        return {x, double(i32())};
    }
    QPointF pointS()
    {
        const double x = i16();
        return {x, double(i16())};
    }
    QSizeF sizeL()
    {
        const double cx = i32();
        return {cx, double(i32())};
    }
    QRectF rectL()
    {
        const QPointF topLeft = pointL();
        return QRectF(topLeft, pointL());
    }
    QTransform xform()
    {
        std::array<double, 6> m;
        for (double &value : m)
            value = f32();
        return QTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
    }

    // A count read from the record: that many items must follow.
    void expect(std::uint64_t count, std::uint64_t itemSize) const
    {
        if (count > remaining() / itemSize)
            fail(MetafileFault::BadCount);
    }

    void skip(std::size_t count)
    {
        if (count > remaining())
            fail(MetafileFault::BadRecord);
        position_ += count;
    }

private:
    template <class T>
    T read()
    {
        if (remaining() < sizeof(T))
            fail(MetafileFault::BadRecord);
        const T value = qFromLittleEndian<T>(record_.data() + position_);
        position_ += sizeof(T);
        return value;
    }

    std::span<const std::uint8_t> record_;
    std::size_t position_;
};

// A block that a record locates by offset (from the record's start) and
// count; it must lie inside the record.
std::span<const std::uint8_t> block(std::span<const std::uint8_t> record, std::uint64_t offset,
                                    std::uint64_t count, std::uint64_t itemSize)
{
    if (offset > record.size() || count > (record.size() - offset) / itemSize)
        fail(MetafileFault::BadCount);
    return record.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(count * itemSize));
}

// --- Header ---

struct Header {
    std::size_t size = 0;
    std::int64_t frameLeft = 0, frameTop = 0, frameRight = 0, frameBottom = 0; // 0.01 mm
    std::int32_t devicePixelsX = 0, devicePixelsY = 0;
    std::int32_t deviceMmX = 0, deviceMmY = 0;
    std::int32_t deviceMicrometresX = 0, deviceMicrometresY = 0; // 0 when absent
};

Header readHeader(std::span<const std::uint8_t> file)
{
    if (file.size() < kMinHeaderSize || u32At(file, 0) != kHeader)
        fail(MetafileFault::BadHeader);
    const std::uint32_t size = u32At(file, 4);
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
    if (micrometres > 0 && (mm <= 0 || std::abs(std::int64_t(micrometres) - std::int64_t(mm) * 1000) <= 1000))
        return pixels * 1000.0 / micrometres;
    if (mm > 0)
        return double(pixels) / mm;
    return kDefaultPixelsPerMm;
}

// --- Text ---

QString decodeUtf16(std::span<const std::uint8_t> bytes)
{
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size() / 2));
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        text.append(QChar(char16_t(bytes[i] | (bytes[i + 1] << 8))));
    return text;
}

// One emrtext structure (at the reader's position); its offsets count from
// the record's start.
void playEmrText(Fields &f, Player &player, bool wide)
{
    const QPointF reference = f.pointL();
    const std::uint32_t count = f.u32();
    const std::uint32_t offString = f.u32();
    const std::uint32_t options = f.u32();
    const QRectF rect = f.rectL();
    const std::uint32_t offDx = f.u32();

    const auto record = f.record();
    QString text;
    if (count > 0) {
        const auto chars = block(record, offString, count, wide ? 2 : 1);
        text = wide ? decodeUtf16(chars) : fromWindows1252(chars);
    }
    std::vector<double> advances;
    if (count > 0 && offDx != 0) {
        // With ETO_PDY each character has a horizontal and a vertical advance.
        const std::uint64_t perChar = (options & kEtoPdy) ? 2 : 1;
        const auto dx = block(record, offDx, count, 4 * perChar);
        advances.reserve(count);
        for (std::size_t i = 0; i < count; ++i)
            advances.push_back(i32At(dx, i * 4 * perChar));
    }
    // Glyph indexes name glyphs of the font, not characters: nothing
    // readable can be drawn from them, only the opaque box.
    if (options & kEtoGlyphIndex) {
        text.clear();
        advances.clear();
    }

    TextOptions textOptions;
    textOptions.opaque = (options & kEtoOpaque) != 0;
    textOptions.clipped = (options & kEtoClipped) != 0;
    if ((textOptions.opaque || textOptions.clipped) && !(options & kEtoNoRect))
        textOptions.rect = rect;
    player.textOut(reference, text, advances, textOptions);
}

void playExtTextOut(Fields &f, Player &player, bool wide)
{
    f.rectL(); // bounds
    f.u32();   // graphics mode
    f.skip(8); // x and y scales of the compatible graphics mode
    playEmrText(f, player, wide);
}

void playPolyTextOut(Fields &f, Player &player, bool wide)
{
    f.rectL();
    f.u32();
    f.skip(8);
    const std::uint32_t strings = f.u32();
    constexpr std::uint64_t kEmrTextSize = 40;
    f.expect(strings, kEmrTextSize);
    for (std::uint32_t i = 0; i < strings; ++i)
        playEmrText(f, player, wide);
}

void playSmallTextOut(Fields &f, Player &player)
{
    const QPointF reference = f.pointL();
    const std::uint32_t count = f.u32();
    const std::uint32_t options = f.u32();
    f.u32();
    f.skip(8);
    std::optional<QRectF> rect;
    if (!(options & kEtoNoRect))
        rect = f.rectL();
    const bool small = (options & kEtoSmallChars) != 0;
    f.expect(count, small ? 1 : 2);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(small ? count : std::size_t(count) * 2);
    for (std::uint32_t i = 0; i < (small ? count : count * 2); ++i)
        bytes.push_back(f.u8());
    QString text = small ? fromWindows1252(bytes) : decodeUtf16(bytes);
    if (options & kEtoGlyphIndex)
        text.clear();
    TextOptions textOptions;
    textOptions.opaque = (options & kEtoOpaque) != 0;
    textOptions.clipped = (options & kEtoClipped) != 0;
    if (textOptions.opaque || textOptions.clipped)
        textOptions.rect = rect;
    player.textOut(reference, text, {}, textOptions);
}

LogFont readLogFont(Fields &f)
{
    LogFont font;
    font.height = f.i32();
    font.width = f.i32();
    font.escapement = f.i32();
    font.orientation = f.i32();
    font.weight = f.i32();
    font.italic = f.u8() != 0;
    font.underline = f.u8() != 0;
    font.strikeOut = f.u8() != 0;
    font.charSet = f.u8();
    f.skip(3); // output precision, clip precision, quality
    font.pitchAndFamily = f.u8();
    constexpr int kFaceNameLength = 32;
    bool ended = false;
    for (int i = 0; i < kFaceNameLength; ++i) {
        const char16_t c = f.u16();
        if (c == 0)
            ended = true;
        if (!ended)
            font.faceName.append(QChar(c));
    }
    return font;
}

// --- Bitmaps ---

// A bitmap whose colour table holds palette indexes (or nothing at all) is
// given a table of colours: those of the default palette, or black and white
// for a monochrome brush, whose colours come from the device context anyway.
std::vector<std::uint8_t> withColourTable(std::span<const std::uint8_t> info, std::uint32_t usage,
                                          bool blackAndWhite)
{
    std::vector<std::uint8_t> out(info.begin(), info.end());
    if (info.size() < raster::kInfoHeaderSize)
        return out;
    const std::uint32_t headerSize = u32At(info, 0);
    if (headerSize < raster::kInfoHeaderSize || headerSize > info.size())
        return out;
    const int bitCount = qFromLittleEndian<std::uint16_t>(info.data() + 14);
    if (bitCount < 1 || bitCount > 8)
        return out;
    const std::uint32_t used = u32At(info, 32);
    const std::uint32_t entries = used != 0 ? used : 1u << bitCount;
    if (entries > 256)
        return out;
    out.resize(headerSize);
    for (std::uint32_t i = 0; i < entries; ++i) {
        std::uint32_t index = i;
        if (usage == kDibPalColors) {
            const std::size_t at = headerSize + std::size_t(i) * 2;
            index = at + 2 <= info.size() ? qFromLittleEndian<std::uint16_t>(info.data() + at) : 0;
        }
        QRgb colour;
        if (blackAndWhite)
            colour = (index & 1) ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
        else
            colour = defaultPaletteColour(index);
        out.insert(out.end(),
                   {std::uint8_t(qBlue(colour)), std::uint8_t(qGreen(colour)), std::uint8_t(qRed(colour)),
                    std::uint8_t(0)});
    }
    return out;
}

struct BitmapBlocks {
    std::span<const std::uint8_t> info;
    std::span<const std::uint8_t> bits;
};

BitmapBlocks bitmapBlocks(std::span<const std::uint8_t> record, std::uint32_t offBmi, std::uint32_t cbBmi,
                          std::uint32_t offBits, std::uint32_t cbBits)
{
    return {block(record, offBmi, cbBmi, 1), block(record, offBits, cbBits, 1)};
}

QImage decodeBitmap(const BitmapBlocks &blocks, std::uint32_t usage, bool blackAndWhite = false)
{
    try {
        if (usage == kDibRgbColors && !blackAndWhite)
            return raster::readDib(blocks.info, blocks.bits);
        const auto info = withColourTable(blocks.info, usage, blackAndWhite);
        return raster::readDib(info, blocks.bits);
    } catch (const raster::DecodeFailure &) {
        fail(MetafileFault::BadBitmap);
    }
}

// Whether the rows of a bitmap are stored from the bottom up (the usual
// way); source rectangles of the DIB records count from the lower-left
// corner of such a bitmap.
bool isBottomUp(std::span<const std::uint8_t> info)
{
    if (info.size() >= 12 && u32At(info, 0) == raster::kOs2CoreHeaderSize)
        return true;
    return info.size() >= 12 && i32At(info, 8) > 0;
}

QRectF dibSourceRect(const QImage &image, bool bottomUp, double x, double y, double width, double height)
{
    if (bottomUp)
        return QRectF(x, image.height() - y - height, width, height);
    return QRectF(x, y, width, height);
}

// BITBLT and STRETCHBLT: a bitmap when the record holds one, else a raster
// operation of the brush alone.
void playBlt(Fields &f, Player &player, bool stretch)
{
    f.rectL(); // bounds
    const double xDest = f.i32(), yDest = f.i32(), cxDest = f.i32(), cyDest = f.i32();
    const std::uint32_t rop = f.u32();
    const double xSrc = f.i32(), ySrc = f.i32();
    const QTransform sourceTransform = f.xform();
    f.u32(); // background colour of the source
    const std::uint32_t usage = f.u32();
    const std::uint32_t offBmi = f.u32(), cbBmi = f.u32(), offBits = f.u32(), cbBits = f.u32();
    double cxSrc = cxDest, cySrc = cyDest;
    if (stretch) {
        cxSrc = f.i32();
        cySrc = f.i32();
    }
    const QRectF destination(QPointF(xDest, yDest), QSizeF(cxDest, cyDest));
    if (cbBmi == 0) {
        player.patBlt(destination, rop);
        return;
    }
    const QImage image = decodeBitmap(bitmapBlocks(f.record(), offBmi, cbBmi, offBits, cbBits), usage);
    QRectF source(QPointF(xSrc, ySrc), QSizeF(cxSrc, cySrc));
    // The source's own world transform, when it has a usable one.
    if (sourceTransform.isInvertible() && std::isfinite(sourceTransform.determinant()))
        source = sourceTransform.mapRect(source);
    player.drawBitmap(image, source, destination, rop);
}

void playStretchDIBits(Fields &f, Player &player)
{
    f.rectL();
    const double xDest = f.i32(), yDest = f.i32();
    const double xSrc = f.i32(), ySrc = f.i32(), cxSrc = f.i32(), cySrc = f.i32();
    const std::uint32_t offBmi = f.u32(), cbBmi = f.u32(), offBits = f.u32(), cbBits = f.u32();
    const std::uint32_t usage = f.u32();
    const std::uint32_t rop = f.u32();
    const double cxDest = f.i32(), cyDest = f.i32();
    const QRectF destination(QPointF(xDest, yDest), QSizeF(cxDest, cyDest));
    if (cbBmi == 0) {
        player.patBlt(destination, rop);
        return;
    }
    const auto blocks = bitmapBlocks(f.record(), offBmi, cbBmi, offBits, cbBits);
    const QImage image = decodeBitmap(blocks, usage);
    player.drawBitmap(image, dibSourceRect(image, isBottomUp(blocks.info), xSrc, ySrc, cxSrc, cySrc),
                      destination, rop);
}

void playSetDIBitsToDevice(Fields &f, Player &player)
{
    f.rectL();
    const double xDest = f.i32(), yDest = f.i32();
    const double xSrc = f.i32(), ySrc = f.i32(), cxSrc = f.i32(), cySrc = f.i32();
    const std::uint32_t offBmi = f.u32(), cbBmi = f.u32(), offBits = f.u32(), cbBits = f.u32();
    const std::uint32_t usage = f.u32();
    const std::uint32_t startScan = f.u32();
    const std::uint32_t scans = f.u32();
    if (cbBmi == 0)
        return;
    auto blocks = bitmapBlocks(f.record(), offBmi, cbBmi, offBits, cbBits);
    // The record may hold only a band of the bitmap's rows: it is decoded as
    // a bitmap of that band's height.
    std::vector<std::uint8_t> bandInfo;
    double bandY = ySrc;
    if (blocks.info.size() >= 12 && u32At(blocks.info, 0) > raster::kOs2CoreHeaderSize && scans > 0) {
        const std::int32_t height = i32At(blocks.info, 8);
        const std::int64_t rows = height < 0 ? -std::int64_t(height) : height;
        if (scans < rows) {
            bandInfo.assign(blocks.info.begin(), blocks.info.end());
            const std::int32_t bandHeight = height < 0 ? -std::int32_t(scans) : std::int32_t(scans);
            qToLittleEndian(bandHeight, bandInfo.data() + 8);
            blocks.info = bandInfo;
            bandY = ySrc - startScan;
        }
    }
    const QImage image = decodeBitmap(blocks, usage);
    player.drawBitmap(image, dibSourceRect(image, isBottomUp(blocks.info), xSrc, bandY, cxSrc, cySrc),
                      QRectF(QPointF(xDest, yDest), QSizeF(cxSrc, cySrc)), 0x00CC0020);
}

// CREATEMONOBRUSH and CREATEDIBPATTERNBRUSHPT.
void playPatternBrush(Fields &f, Player &player, bool monochrome)
{
    const std::uint32_t index = f.u32();
    const std::uint32_t usage = f.u32();
    const std::uint32_t offBmi = f.u32(), cbBmi = f.u32(), offBits = f.u32(), cbBits = f.u32();
    LogBrush brush;
    brush.kind = BrushKind::Pattern;
    brush.monochrome = monochrome;
    brush.pattern = decodeBitmap(bitmapBlocks(f.record(), offBmi, cbBmi, offBits, cbBits), usage, monochrome);
    player.createObject(index, std::move(brush));
}

// --- Pens and brushes ---

void playCreatePen(Fields &f, Player &player)
{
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
    f.expect(styleEntries, 4);
    // Cosmetic pens are one pixel wide whatever their width says.
    pen.width = (pen.style & penstyle::kGeometric) ? double(width) : 0;
    if (brushStyle == kBsNull)
        pen.style = (pen.style & ~penstyle::kStyleMask) | penstyle::kNull;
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
        brush.hatch = hatch;
    }
    // Pattern styles cannot be made without their bitmap: a solid brush of
    // the colour stands in.
    player.createObject(index, std::move(brush));
}

// --- Regions ---

std::vector<QRectF> readRegion(Fields &f, std::uint32_t size)
{
    f.expect(size, 1);
    if (size < kRegionHeaderSize)
        fail(MetafileFault::BadCount);
    const std::uint32_t headerSize = f.u32();
    f.u32(); // type
    const std::uint32_t count = f.u32();
    f.u32();   // size of the rectangles
    f.rectL(); // bounds
    if (headerSize != kRegionHeaderSize || count > (size - kRegionHeaderSize) / 16)
        fail(MetafileFault::BadCount);
    std::vector<QRectF> rects;
    rects.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
        rects.push_back(f.rectL());
    return rects;
}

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
    std::optional<std::vector<QRectF>> rects;
    if (size > 0)
        rects = readRegion(f, size);
    if (mode)
        player.selectClipRegion(rects, *mode);
}

// --- Lines and shapes ---

std::vector<QPointF> readPoints(Fields &f, std::uint32_t count, bool small)
{
    f.expect(count, small ? 4 : 8);
    std::vector<QPointF> points;
    points.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
        points.push_back(small ? f.pointS() : f.pointL());
    return points;
}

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
    f.expect(parts, 4);
    std::vector<std::uint32_t> counts;
    counts.reserve(parts);
    std::uint64_t sum = 0;
    for (std::uint32_t i = 0; i < parts; ++i) {
        counts.push_back(f.u32());
        sum += counts.back();
    }
    const auto points = readPoints(f, total, small);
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
    default:
        player.pie(box, start, end);
        break;
    }
}

// --- One record ---

void playRecord(std::uint32_t type, std::span<const std::uint8_t> record, Player &player)
{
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
        const double xNum = f.i32(), xDenom = f.i32(), yNum = f.i32(), yDenom = f.i32();
        if (type == kScaleViewportExtEx)
            player.scaleViewportExt(xNum, xDenom, yNum, yDenom);
        else
            player.scaleWindowExt(xNum, xDenom, yNum, yDenom);
        break;
    }
    case kSetMapMode: {
        const std::uint32_t mode = f.u32();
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
        player.restoreDC(f.i32());
        break;
    case kSetBrushOrgEx:
        player.setBrushOrigin(f.pointL());
        break;
    case kSetBkMode: {
        const std::uint32_t mode = f.u32();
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
        const std::uint32_t index = f.u32();
        player.createObject(index, readLogFont(f));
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
        const auto rects = readRegion(f, f.u32());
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

NaturalSize emfNaturalSize(std::span<const std::uint8_t> file)
{
    const Header header = readHeader(file);
    return {frameToPixels(header.frameRight - header.frameLeft),
            frameToPixels(header.frameBottom - header.frameTop)};
}

void playEmf(std::span<const std::uint8_t> file, Player &player)
{
    try {
        const Header header = readHeader(file);
        const NaturalSize size = emfNaturalSize(file);

        // The frame, in pixels of the reference device, fills the picture.
        const double pxPerMmX =
            pixelsPerMm(header.devicePixelsX, header.deviceMmX, header.deviceMicrometresX);
        const double pxPerMmY =
            pixelsPerMm(header.devicePixelsY, header.deviceMmY, header.deviceMicrometresY);
        const double left = header.frameLeft / 100.0 * pxPerMmX;
        const double top = header.frameTop / 100.0 * pxPerMmY;
        const double width = (header.frameRight - header.frameLeft) / 100.0 * pxPerMmX;
        const double height = (header.frameBottom - header.frameTop) / 100.0 * pxPerMmY;
        const double scaleX = width != 0 ? double(size.width) / width : 1;
        const double scaleY = height != 0 ? double(size.height) / height : 1;
        player.setDeviceToPicture(QTransform(scaleX, 0, 0, scaleY, -left * scaleX, -top * scaleY));
        player.setDeviceResolution(pxPerMmX, pxPerMmY);

        std::size_t position = header.size;
        for (;;) {
            const std::size_t remaining = file.size() - position;
            if (remaining == 0)
                fail(MetafileFault::MissingEnd);
            if (remaining < 8)
                fail(MetafileFault::Truncated);
            const std::uint32_t type = u32At(file, position);
            const std::uint32_t recordSize = u32At(file, position + 4);
            if (recordSize < 8 || recordSize % 4 != 0)
                fail(MetafileFault::BadRecord);
            if (recordSize > remaining)
                fail(MetafileFault::Truncated);
            if (type == kEof)
                return;
            playRecord(type, file.subspan(position, recordSize), player);
            position += recordSize;
        }
    } catch (const raster::DecodeFailure &) {
        fail(MetafileFault::Truncated);
    }
}

} // namespace platform::metafile
