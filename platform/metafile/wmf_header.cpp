#include "platform/metafile/wmf_header.h"

#include "platform/metafile/boundscanvas.h"
#include "platform/metafile/recordreader.h"
#include "platform/metafile/wmf_records.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace platform::metafile::wmf {

namespace {

constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr std::size_t kPlaceableSize = 22;
constexpr std::size_t kMetaHeaderSize = 18;
constexpr std::int64_t kPixelsPerInch = 96;

Headers readHeaders(std::span<const std::uint8_t> file)
{
    HeaderReader reader(file);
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

} // namespace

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

} // namespace platform::metafile::wmf
