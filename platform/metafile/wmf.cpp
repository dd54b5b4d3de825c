// Windows metafiles: an optional placeable header, the metafile header, then
// records counted in 16-bit words. A record's parameters are stored last
// argument first (RECTANGLE holds bottom, right, top, left), except where a
// whole structure is stored (points, rectangles inside text records, fonts).

#include "platform/metafile/wmf.h"

#include "platform/codecs/bytereader.h"
#include "platform/codecs/dib.h"
#include "platform/metafile/ansi.h"
#include "platform/metafile/boundscanvas.h"
#include "platform/metafile/palette.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace platform::metafile {
namespace {

constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr std::size_t kPlaceableSize = 22;
constexpr std::size_t kMetaHeaderSize = 18;
constexpr std::size_t kRecordHeaderSize = 6;
constexpr std::int64_t kPixelsPerInch = 96;

// Record functions.
namespace rec {
constexpr std::uint16_t kEof = 0x0000;
constexpr std::uint16_t kSetBkColor = 0x0201;
constexpr std::uint16_t kSetBkMode = 0x0102;
constexpr std::uint16_t kSetRop2 = 0x0104;
constexpr std::uint16_t kSetPolyFillMode = 0x0106;
constexpr std::uint16_t kSetTextColor = 0x0209;
constexpr std::uint16_t kSetWindowOrg = 0x020B;
constexpr std::uint16_t kSetWindowExt = 0x020C;
constexpr std::uint16_t kOffsetWindowOrg = 0x020F;
constexpr std::uint16_t kScaleWindowExt = 0x0410;
constexpr std::uint16_t kLineTo = 0x0213;
constexpr std::uint16_t kMoveTo = 0x0214;
constexpr std::uint16_t kExcludeClipRect = 0x0415;
constexpr std::uint16_t kIntersectClipRect = 0x0416;
constexpr std::uint16_t kArc = 0x0817;
constexpr std::uint16_t kEllipse = 0x0418;
constexpr std::uint16_t kFloodFill = 0x0419;
constexpr std::uint16_t kPie = 0x081A;
constexpr std::uint16_t kRectangle = 0x041B;
constexpr std::uint16_t kRoundRect = 0x061C;
constexpr std::uint16_t kPatBlt = 0x061D;
constexpr std::uint16_t kSaveDc = 0x001E;
constexpr std::uint16_t kSetPixel = 0x041F;
constexpr std::uint16_t kOffsetClipRgn = 0x0220;
constexpr std::uint16_t kTextOut = 0x0521;
constexpr std::uint16_t kBitBlt = 0x0922;
constexpr std::uint16_t kStretchBlt = 0x0B23;
constexpr std::uint16_t kPolygon = 0x0324;
constexpr std::uint16_t kPolyline = 0x0325;
constexpr std::uint16_t kRestoreDc = 0x0127;
constexpr std::uint16_t kFillRegion = 0x0228;
constexpr std::uint16_t kFrameRegion = 0x0429;
constexpr std::uint16_t kInvertRegion = 0x012A;
constexpr std::uint16_t kPaintRegion = 0x012B;
constexpr std::uint16_t kSelectClipRegion = 0x012C;
constexpr std::uint16_t kSelectObject = 0x012D;
constexpr std::uint16_t kSetTextAlign = 0x012E;
constexpr std::uint16_t kChord = 0x0830;
constexpr std::uint16_t kExtTextOut = 0x0A32;
constexpr std::uint16_t kSetDibToDev = 0x0D33;
constexpr std::uint16_t kPolyPolygon = 0x0538;
constexpr std::uint16_t kDibBitBlt = 0x0940;
constexpr std::uint16_t kDibStretchBlt = 0x0B41;
constexpr std::uint16_t kDibCreatePatternBrush = 0x0142;
constexpr std::uint16_t kStretchDib = 0x0F43;
constexpr std::uint16_t kExtFloodFill = 0x0548;
constexpr std::uint16_t kDeleteObject = 0x01F0;
constexpr std::uint16_t kCreatePalette = 0x00F7;
constexpr std::uint16_t kCreateBrush = 0x00F8;
constexpr std::uint16_t kCreatePatternBrush = 0x01F9;
constexpr std::uint16_t kCreatePenIndirect = 0x02FA;
constexpr std::uint16_t kCreateFontIndirect = 0x02FB;
constexpr std::uint16_t kCreateBrushIndirect = 0x02FC;
constexpr std::uint16_t kCreateBitmapIndirect = 0x02FD;
constexpr std::uint16_t kCreateBitmap = 0x06FE;
constexpr std::uint16_t kCreateRegion = 0x06FF;
} // namespace rec

constexpr std::uint16_t kBrushSolid = 0, kBrushNull = 1, kBrushHatched = 2, kBrushPattern = 3;
constexpr std::uint16_t kExtTextOpaque = 0x0002, kExtTextClipped = 0x0004;
constexpr std::uint8_t kSymbolCharset = 2;
constexpr std::uint16_t kDibRgbColours = 0, kDibPalColours = 1;

// The parameters of one record. A fixed field missing from the record makes
// it a bad record; a count that the record cannot hold is a bad count.
class Params {
public:
    explicit Params(std::span<const std::uint8_t> bytes) : bytes_(bytes) { }

    std::size_t remaining() const { return bytes_.size() - position_; }

    std::uint8_t u8() { return read<std::uint8_t>(); }
    std::uint16_t u16() { return read<std::uint16_t>(); }
    std::int16_t i16() { return static_cast<std::int16_t>(read<std::uint16_t>()); }
    std::uint32_t u32() { return read<std::uint32_t>(); }

    void skip(std::size_t count)
    {
        need(count);
        position_ += count;
    }

    // `count` items of `itemSize` bytes, which the record must hold.
    std::span<const std::uint8_t> counted(std::uint64_t count, std::size_t itemSize)
    {
        if (count > remaining() / itemSize)
            fail(MetafileFault::BadCount);
        const auto block = bytes_.subspan(position_, static_cast<std::size_t>(count) * itemSize);
        position_ += block.size();
        return block;
    }

    std::span<const std::uint8_t> rest()
    {
        const auto block = bytes_.subspan(position_);
        position_ = bytes_.size();
        return block;
    }

    // A point stored as the arguments of a call: y first.
    QPointF pointYX()
    {
        const double y = i16();
        const double x = i16();
        return QPointF(x, y);
    }

    // A rectangle stored as the arguments of a call: bottom, right, top, left.
    QRectF boxReversed()
    {
        const double bottom = i16();
        const double right = i16();
        const double top = i16();
        const double left = i16();
        return QRectF(QPointF(left, top), QPointF(right, bottom));
    }

    // A rectangle stored as a structure: left, top, right, bottom.
    QRectF boxStructure()
    {
        const double left = i16();
        const double top = i16();
        const double right = i16();
        const double bottom = i16();
        return QRectF(QPointF(left, top), QPointF(right, bottom));
    }

    // `count` points stored as structures (x then y).
    std::vector<QPointF> points(std::uint64_t count)
    {
        const auto block = counted(count, 4);
        std::vector<QPointF> result;
        result.reserve(static_cast<std::size_t>(count));
        for (std::size_t i = 0; i < block.size(); i += 4)
            result.emplace_back(qFromLittleEndian<std::int16_t>(block.data() + i),
                                qFromLittleEndian<std::int16_t>(block.data() + i + 2));
        return result;
    }

    QRgb colour()
    {
        const std::uint32_t value = u32();
        return qRgb(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
    }

private:
    void need(std::size_t count) const
    {
        if (count > remaining())
            fail(MetafileFault::BadRecord);
    }

    template <class T>
    T read()
    {
        need(sizeof(T));
        T value;
        std::memcpy(&value, bytes_.data() + position_, sizeof value);
        position_ += sizeof value;
        return qFromLittleEndian(value);
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

struct Record {
    std::uint16_t function = 0;
    std::span<const std::uint8_t> params;
};

// Walks the records from the first one to the end-of-file record, checking
// each size against the bytes that remain.
class RecordWalker {
public:
    RecordWalker(std::span<const std::uint8_t> file, std::size_t start) : file_(file), position_(start) { }

    // The next record, or nothing at the end-of-file record.
    std::optional<Record> next()
    {
        const std::size_t remaining = file_.size() - position_;
        if (remaining == 0)
            fail(MetafileFault::MissingEnd);
        if (remaining < kRecordHeaderSize)
            fail(MetafileFault::Truncated);
        const std::uint8_t *header = file_.data() + position_;
        const std::uint32_t words = qFromLittleEndian<std::uint32_t>(header);
        const std::uint16_t function = qFromLittleEndian<std::uint16_t>(header + 4);
        if (words < kRecordHeaderSize / 2)
            fail(MetafileFault::BadRecord);
        if (words > remaining / 2)
            fail(MetafileFault::Truncated);
        const std::size_t bytes = std::size_t(words) * 2;
        const auto params = file_.subspan(position_ + kRecordHeaderSize, bytes - kRecordHeaderSize);
        position_ += bytes;
        if (function == rec::kEof)
            return std::nullopt;
        return Record{function, params};
    }

private:
    std::span<const std::uint8_t> file_;
    std::size_t position_;
};

struct PlaceableBox {
    std::int16_t left = 0, top = 0, right = 0, bottom = 0;
    std::uint16_t unitsPerInch = 0;
};

struct Headers {
    std::optional<PlaceableBox> placeable;
    std::uint16_t objectCount = 0;
    std::size_t firstRecord = 0;
};

Headers readHeaders(std::span<const std::uint8_t> file)
{
    raster::ByteReader reader(file);
    Headers headers;
    if (file.size() >= 4 && reader.u32() == kPlaceableKey) {
        if (file.size() < kPlaceableSize + kMetaHeaderSize)
            fail(MetafileFault::Truncated);
        reader.u16(); // handle, meaningless in a file
        PlaceableBox box;
        box.left = reader.i16();
        box.top = reader.i16();
        box.right = reader.i16();
        box.bottom = reader.i16();
        box.unitsPerInch = reader.u16();
        // The reserved word and the checksum follow; writers get the
        // checksum wrong often enough that it is not checked.
        if (box.unitsPerInch == 0)
            fail(MetafileFault::BadHeader);
        headers.placeable = box;
        reader.seek(kPlaceableSize);
    } else {
        if (file.size() < kMetaHeaderSize)
            fail(MetafileFault::BadHeader);
        reader.seek(0);
    }
    const std::uint16_t type = reader.u16();
    const std::uint16_t headerWords = reader.u16();
    const std::uint16_t version = reader.u16();
    reader.u32(); // size of the file: never used for reading
    headers.objectCount = reader.u16();
    reader.u32(); // largest record
    reader.u16(); // unused
    if ((type != 1 && type != 2) || headerWords != kMetaHeaderSize / 2
        || (version != 0x0100 && version != 0x0300))
        fail(MetafileFault::BadHeader);
    headers.firstRecord = reader.position();
    return headers;
}

bool isDrawing(std::uint16_t function)
{
    switch (function) {
    case rec::kLineTo:
    case rec::kArc:
    case rec::kEllipse:
    case rec::kFloodFill:
    case rec::kPie:
    case rec::kRectangle:
    case rec::kRoundRect:
    case rec::kPatBlt:
    case rec::kSetPixel:
    case rec::kTextOut:
    case rec::kBitBlt:
    case rec::kStretchBlt:
    case rec::kPolygon:
    case rec::kPolyline:
    case rec::kFillRegion:
    case rec::kFrameRegion:
    case rec::kInvertRegion:
    case rec::kPaintRegion:
    case rec::kChord:
    case rec::kExtTextOut:
    case rec::kSetDibToDev:
    case rec::kPolyPolygon:
    case rec::kDibBitBlt:
    case rec::kDibStretchBlt:
    case rec::kStretchDib:
    case rec::kExtFloodFill:
        return true;
    default:
        return false;
    }
}

struct Window {
    QPointF origin;
    QSizeF extent;
};

// A file without the placeable header says its size through its window:
// the first window extent it sets, from the origin it sets before drawing
// anything. Nothing when it never sets an extent.
std::optional<Window> scanWindow(std::span<const std::uint8_t> file, std::size_t firstRecord)
{
    RecordWalker walker(file, firstRecord);
    std::optional<QPointF> origin;
    std::optional<QSizeF> extent;
    bool drawn = false;
    while (const auto record = walker.next()) {
        Params params(record->params);
        if (record->function == rec::kSetWindowOrg) {
            const QPointF point = params.pointYX();
            if (!origin && !drawn)
                origin = point;
        } else if (record->function == rec::kSetWindowExt) {
            const QPointF size = params.pointYX();
            if (!extent)
                extent = QSizeF(size.x(), size.y());
        } else if (isDrawing(record->function)) {
            drawn = true;
        }
    }
    if (!extent)
        return std::nullopt;
    return Window{origin.value_or(QPointF()), *extent};
}

// length * 96 / unitsPerInch, an exact half going to the even neighbour.
std::int64_t pixelsOf(std::int64_t length, std::int64_t unitsPerInch)
{
    const std::int64_t scaled = std::abs(length) * kPixelsPerInch;
    std::int64_t quotient = scaled / unitsPerInch;
    const std::int64_t twiceRemainder = (scaled % unitsPerInch) * 2;
    if (twiceRemainder > unitsPerInch || (twiceRemainder == unitsPerInch && quotient % 2 != 0))
        ++quotient;
    return quotient;
}

// How the file's logical units meet the picture when its play begins.
struct Mapping {
    QPointF windowOrigin;
    QSizeF windowExtent{1, 1};
    QPointF viewportOrigin;
    QSizeF viewportExtent{1, 1};
};

struct Layout {
    Headers headers;
    Mapping mapping;
    NaturalSize size;
};

void setUp(Player &player, const Layout &layout)
{
    player.setDeviceToPicture(QTransform());
    player.setObjectTableSize(layout.headers.objectCount);
    player.setMapMode(MapMode::Anisotropic);
    player.setWindowOrg(layout.mapping.windowOrigin);
    player.setWindowExt(layout.mapping.windowExtent);
    player.setViewportOrg(layout.mapping.viewportOrigin);
    player.setViewportExt(layout.mapping.viewportExtent);
}

void playRecords(std::span<const std::uint8_t> file, std::size_t firstRecord, Player &player);

// The sides of a picture beyond which no size is worth computing: the
// loader refuses far smaller ones.
constexpr double kLargestSide = 1 << 30;

// A file that sets no window extent is drawn one logical unit to the pixel,
// and its picture is the box of what it draws, whose top-left corner becomes
// the picture's. A file that draws nothing has no size at all.
void layOutByDrawing(std::span<const std::uint8_t> file, Layout &layout)
{
    BoundsCanvas canvas;
    Player player(canvas);
    // The box ignores clipping: clip paths need not become regions here.
    player.setPictureArea(QRect(0, 0, 1, 1));
    setUp(player, layout);
    playRecords(file, layout.headers.firstRecord, player);
    const std::optional<QRectF> drawn = canvas.bounds();
    if (!drawn)
        fail(MetafileFault::BadHeader);
    const double left = std::floor(drawn->left());
    const double top = std::floor(drawn->top());
    const double width = std::max(1.0, std::ceil(drawn->right()) - left);
    const double height = std::max(1.0, std::ceil(drawn->bottom()) - top);
    if (width > kLargestSide || height > kLargestSide)
        fail(MetafileFault::TooLarge);
    // The window is left to the file's own records; the viewport moves the
    // box to the picture's origin.
    layout.mapping.viewportOrigin = QPointF(-left, -top);
    layout.size.width = static_cast<std::int64_t>(width);
    layout.size.height = static_cast<std::int64_t>(height);
}

Layout readLayout(std::span<const std::uint8_t> file)
{
    Layout layout;
    layout.headers = readHeaders(file);
    if (const auto &box = layout.headers.placeable) {
        layout.size.width = pixelsOf(box->right - box->left, box->unitsPerInch);
        layout.size.height = pixelsOf(box->bottom - box->top, box->unitsPerInch);
        layout.mapping.windowOrigin = QPointF(box->left, box->top);
        layout.mapping.windowExtent = QSizeF(box->right - box->left, box->bottom - box->top);
        layout.mapping.viewportExtent = QSizeF(double(layout.size.width), double(layout.size.height));
    } else if (const auto window = scanWindow(file, layout.headers.firstRecord)) {
        layout.size.width = static_cast<std::int64_t>(std::abs(window->extent.width()));
        layout.size.height = static_cast<std::int64_t>(std::abs(window->extent.height()));
        layout.mapping.windowOrigin = window->origin;
        layout.mapping.windowExtent = window->extent;
        layout.mapping.viewportExtent = QSizeF(double(layout.size.width), double(layout.size.height));
    } else {
        layOutByDrawing(file, layout);
    }
    return layout;
}

// Text in the character set of the selected font. A symbol font's codes are
// its own glyphs, passed on unchanged.
QString decodeText(std::span<const std::uint8_t> bytes, std::uint8_t charset)
{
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
        if (colourUsage != kDibPalColours || dib.size() < raster::kInfoHeaderSize)
            return raster::readPackedDib(dib);
        raster::ByteReader reader(dib);
        const std::uint32_t headerSize = reader.u32();
        reader.seek(14);
        const int bitCount = reader.u16();
        reader.seek(32);
        const std::uint32_t used = reader.u32();
        if (headerSize < raster::kInfoHeaderSize || headerSize > dib.size() || bitCount < 1 || bitCount > 8
            || used > 256)
            return raster::readPackedDib(dib);
        const std::uint32_t entries = used != 0 ? used : 1u << bitCount;
        reader.seek(headerSize);
        const auto indexes = reader.take(std::uint64_t(entries) * 2);
        std::vector<std::uint8_t> info(dib.begin(), dib.begin() + headerSize);
        qToLittleEndian<std::uint32_t>(entries, info.data() + 32);
        for (std::size_t i = 0; i < indexes.size(); i += 2) {
            const std::uint16_t index = qFromLittleEndian<std::uint16_t>(indexes.data() + i);
            const QRgb colour = defaultPaletteColour(index);
            info.insert(info.end(),
                        {std::uint8_t(qBlue(colour)), std::uint8_t(qGreen(colour)),
                         std::uint8_t(qRed(colour)), std::uint8_t(0)});
        }
        return raster::readDib(info, dib.subspan(reader.position()));
    } catch (const raster::DecodeFailure &) {
        fail(MetafileFault::BadBitmap);
    }
}

// What the blits need to know of a packed bitmap beyond its pixels.
struct DibShape {
    bool bottomUp = true;
    int bitCount = 0;
};

DibShape dibShape(std::span<const std::uint8_t> dib)
{
    try {
        raster::ByteReader reader(dib);
        DibShape shape;
        const std::uint32_t headerSize = reader.u32();
        if (headerSize == raster::kOs2CoreHeaderSize) {
            reader.skip(6); // width, height, planes
        } else {
            reader.skip(4);
            shape.bottomUp = reader.i32() > 0;
            reader.skip(2);
        }
        shape.bitCount = reader.u16();
        return shape;
    } catch (const raster::DecodeFailure &) {
        fail(MetafileFault::BadBitmap);
    }
}

// A bitmap's source rectangle in the top-down rows of its picture. The
// device-independent calls count a bottom-up bitmap's rows from the bottom.
QRectF sourceFromBottom(const QRectF &source, const QImage &image, bool bottomUp)
{
    if (!bottomUp)
        return source;
    return QRectF(source.x(), image.height() - source.y() - source.height(), source.width(), source.height());
}

class WmfPlayback {
public:
    explicit WmfPlayback(Player &player) : player_(player) { }

    void play(const Record &record);

private:
    // The reader keeps its own account of the object table, as the player
    // fills it (lowest free slot), to know the character set of the font
    // that a text record is drawn with.
    void addObject(GdiObject object);
    void deleteObject(std::uint32_t index);
    void selectObject(std::uint32_t index);
    void restoreDc(std::int32_t which);

    void createPen(Params &params);
    void createBrush(Params &params);
    void createFont(Params &params);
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

    // The table grows past the size the header declares (files often
    // understate it), up to the indexes a record can name.
    static constexpr std::uint32_t kObjectSlots = 1 << 16;
    // The player keeps no more saved states than this either.
    static constexpr std::size_t kMaxSavedStates = 1 << 16;

    Player &player_;
    std::uint32_t neverUsed_ = 0;                        // slots from here on were never taken
    std::set<std::uint32_t> freed_;                      // slots below neverUsed_ free again
    std::map<std::uint32_t, std::uint8_t> fontCharsets_; // slots that hold a font

    struct DcState {
        std::uint8_t charset = 0; // of the selected font
    };
    DcState dc_;
    std::vector<DcState> savedDcs_;
};

void WmfPlayback::addObject(GdiObject object)
{
    std::optional<std::uint8_t> charset;
    if (const auto *font = std::get_if<LogFont>(&object))
        charset = font->charSet;
    player_.addObject(std::move(object));

    std::uint32_t slot;
    if (!freed_.empty()) {
        slot = *freed_.begin();
        freed_.erase(freed_.begin());
    } else if (neverUsed_ < kObjectSlots) {
        slot = neverUsed_++;
    } else {
        return; // a full table takes nothing
    }
    if (charset)
        fontCharsets_[slot] = *charset;
    else
        fontCharsets_.erase(slot);
}

void WmfPlayback::deleteObject(std::uint32_t index)
{
    player_.deleteObject(index);
    if (index < neverUsed_ && !freed_.contains(index)) {
        freed_.insert(index);
        fontCharsets_.erase(index);
    }
}

void WmfPlayback::selectObject(std::uint32_t index)
{
    player_.selectObject(index);
    if (index < neverUsed_ && !freed_.contains(index)) {
        if (const auto font = fontCharsets_.find(index); font != fontCharsets_.end())
            dc_.charset = font->second;
    }
}

void WmfPlayback::restoreDc(std::int32_t which)
{
    player_.restoreDC(which);
    const auto depth = static_cast<std::int64_t>(savedDcs_.size());
    std::int64_t keep = -1; // how many saved states remain after the one restored
    if (which < 0 && -std::int64_t(which) <= depth)
        keep = depth + which;
    else if (which > 0 && which <= depth)
        keep = which - 1;
    if (keep < 0)
        return;
    dc_ = savedDcs_[static_cast<std::size_t>(keep)];
    savedDcs_.resize(static_cast<std::size_t>(keep));
}

void WmfPlayback::createPen(Params &params)
{
    LogPen pen;
    pen.style = params.u16();
    pen.width = params.i16();
    params.i16(); // the height of the width point is not used
    pen.colour = params.colour();
    addObject(pen);
}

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
    addObject(brush);
}

void WmfPlayback::createFont(Params &params)
{
    LogFont font;
    font.height = params.i16();
    font.width = params.i16();
    font.escapement = params.i16();
    font.orientation = params.i16();
    font.weight = params.i16();
    font.italic = params.u8() != 0;
    font.underline = params.u8() != 0;
    font.strikeOut = params.u8() != 0;
    font.charSet = params.u8();
    params.skip(3); // output precision, clip precision, quality
    font.pitchAndFamily = params.u8();
    auto name = params.rest();
    name = name.first(std::min<std::size_t>(name.size(), 32));
    if (const auto *end = static_cast<const std::uint8_t *>(std::memchr(name.data(), 0, name.size())))
        name = name.first(static_cast<std::size_t>(end - name.data()));
    font.faceName = fromWindows1252(name);
    addObject(font);
}

void WmfPlayback::createRegion(Params &params)
{
    params.skip(10); // next in chain, object type, object count, region size
    const std::uint16_t scanCount = params.u16();
    params.skip(10); // largest scan, bounding rectangle
    LogRegion region;
    for (std::uint32_t scan = 0; scan < scanCount; ++scan) {
        if (params.remaining() < 8) // count, top, bottom, trailing count
            fail(MetafileFault::BadCount);
        const std::uint16_t count = params.u16();
        const double top = params.i16();
        const double bottom = params.i16();
        const auto lines = params.counted(count / 2, 4);
        for (std::size_t i = 0; i < lines.size(); i += 4) {
            const double left = qFromLittleEndian<std::int16_t>(lines.data() + i);
            const double right = qFromLittleEndian<std::int16_t>(lines.data() + i + 2);
            region.rects.emplace_back(QPointF(left, top), QPointF(right, bottom));
        }
        params.counted(count % 2, 2); // an odd count's last coordinate
        if (params.remaining() < 2)
            fail(MetafileFault::BadCount);
        params.u16(); // the count again
    }
    addObject(region);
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
    LogBrush brush;
    brush.kind = BrushKind::Solid;
    brush.colour = qRgb(0, 0, 0);
    if (planes == 1 && bitsPerPixel == 1 && width > 0 && height > 0) {
        const std::size_t stride = ((std::size_t(width) + 15) / 16) * 2;
        const auto bits = params.counted(std::uint64_t(height), stride);
        QImage pattern(width, height, QImage::Format_ARGB32);
        for (int y = 0; y < height; ++y) {
            const std::uint8_t *row = bits.data() + std::size_t(y) * stride;
            auto *pixels = reinterpret_cast<QRgb *>(pattern.scanLine(y));
            for (int x = 0; x < width; ++x)
                pixels[x] = (row[x / 8] & (0x80 >> (x % 8))) ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
        }
        brush.kind = BrushKind::Pattern;
        brush.pattern = pattern;
        brush.monochrome = true;
    }
    addObject(brush);
}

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
    addObject(brush);
}

void WmfPlayback::textOut(Params &params)
{
    const std::int16_t length = params.i16();
    if (length < 0)
        fail(MetafileFault::BadCount);
    const auto bytes = params.counted(std::uint64_t(length), 1);
    if (length % 2 != 0)
        params.skip(1);
    const QPointF reference = params.pointYX();
    player_.textOut(reference, decodeText(bytes, dc_.charset), {}, TextOptions{});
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
    if (options.opaque || options.clipped)
        options.rect = params.boxStructure();
    const auto bytes = params.counted(std::uint64_t(length), 1);
    if (length % 2 != 0 && params.remaining() > 0)
        params.skip(1);
    std::vector<double> advances;
    if (length > 0 && params.remaining() / 2 >= std::size_t(length)) {
        advances.reserve(std::size_t(length));
        for (int i = 0; i < length; ++i)
            advances.push_back(params.i16());
    }
    player_.textOut(reference, decodeText(bytes, dc_.charset), advances, options);
}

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
    if (!hasBitmap)
        params.u16(); // reserved
    const double height = params.i16();
    const double width = params.i16();
    const QPointF destinationOrigin = params.pointYX();
    const QRectF destination(destinationOrigin, QSizeF(width, height));
    if (!hasBitmap) {
        player_.patBlt(destination, rop);
        return;
    }
    if (!stretch)
        sourceSize = destination.size();
    if (function == rec::kBitBlt || function == rec::kStretchBlt)
        return; // an old device-dependent bitmap: not drawn
    const QImage image = decodeDib(params.rest());
    player_.drawBitmap(image, QRectF(sourceOrigin, sourceSize), destination, rop);
}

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

    std::vector<std::uint8_t> dib(stored.begin(), stored.end());
    const DibShape shape = dibShape(dib);
    bool band = false;
    if (dib.size() >= 12 && qFromLittleEndian<std::uint32_t>(dib.data()) != raster::kOs2CoreHeaderSize) {
        const std::int32_t rows = qFromLittleEndian<std::int32_t>(dib.data() + 8);
        if (scanCount > 0 && std::int64_t(scanCount) < std::abs(std::int64_t(rows))) {
            qToLittleEndian<std::int32_t>(rows < 0 ? -std::int32_t(scanCount) : std::int32_t(scanCount),
                                          dib.data() + 8);
            band = true;
        }
    }
    const QImage image = decodeDib(dib, colourUsage);
    QPointF origin = dibOrigin;
    if (band)
        origin.ry() -= startScan;
    const QRectF source = sourceFromBottom(QRectF(origin, QSizeF(width, height)), image, shape.bottomUp);
    player_.drawBitmap(image, source, QRectF(destinationOrigin, QSizeF(width, height)), 0x00CC0020);
}

const LogRegion *WmfPlayback::region(Params &params)
{
    return player_.regionObject(params.u16());
}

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
        if (savedDcs_.size() < kMaxSavedStates)
            savedDcs_.push_back(dc_);
        break;
    case rec::kRestoreDc:
        restoreDc(params.i16());
        break;

    // --- Mapping: only the window; the viewport is the picture ---
    case rec::kSetWindowOrg:
        player_.setWindowOrg(params.pointYX());
        break;
    case rec::kSetWindowExt: {
        const QPointF extent = params.pointYX();
        player_.setWindowExt(QSizeF(extent.x(), extent.y()));
        break;
    }
    case rec::kOffsetWindowOrg:
        player_.offsetWindowOrg(params.pointYX());
        break;
    case rec::kScaleWindowExt: {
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
        createFont(params);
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
        addObject(OtherObject{});
        break;
    case rec::kSelectObject:
        selectObject(params.u16());
        break;
    case rec::kDeleteObject:
        deleteObject(params.u16());
        break;

    // --- Clipping and regions ---
    case rec::kSelectClipRegion: {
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

void playRecords(std::span<const std::uint8_t> file, std::size_t firstRecord, Player &player)
{
    WmfPlayback playback(player);
    RecordWalker walker(file, firstRecord);
    while (const auto record = walker.next())
        playback.play(*record);
}

} // namespace

NaturalSize wmfNaturalSize(std::span<const std::uint8_t> file)
{
    try {
        return readLayout(file).size;
    } catch (const raster::DecodeFailure &) {
        fail(MetafileFault::Truncated);
    }
}

void playWmf(std::span<const std::uint8_t> file, Player &player)
{
    try {
        const Layout layout = readLayout(file);
        setUp(player, layout);
        playRecords(file, layout.headers.firstRecord, player);
    } catch (const raster::DecodeFailure &) {
        fail(MetafileFault::Truncated);
    }
}

} // namespace platform::metafile
