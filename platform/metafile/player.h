#pragma once
// The device context machine that both metafile formats drive. The EMF and
// WMF readers decode their records and call the Player with the values the
// record holds (logical coordinates, object definitions); the Player keeps
// the device context (mapping, colours, modes, clipping, current position,
// path, selected objects) and the object table, and draws through a Canvas
// in picture pixels.
//
// Coordinates: logical --(world transform, EMF only)--> page
//   --(window/viewport mapping of the map mode)--> device
//   --(deviceToPicture, fixed per play)--> picture pixels.

#include "platform/metafile/canvas.h"

#include <QPointF>
#include <QRectF>
#include <QTransform>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <variant>
#include <vector>

namespace platform::metafile {

// Why a metafile cannot be played. Every fault becomes "MetaFichier incorrect".
enum class MetafileFault {
    BadHeader,  // no header of the kind, or header fields that contradict the file
    Truncated,  // a record or a field runs past the end of the file
    BadRecord,  // a record size smaller than its own fields, or not a multiple of its unit
    BadCount,   // a count in a record that its remaining bytes cannot hold
    MissingEnd, // the file ends without its end-of-file record
    TooLarge,   // a natural size that no bitmap should be made for
    BadBitmap,  // a bitmap inside a record that does not decode
};

struct MetafileFailure {
    MetafileFault fault;
};

[[noreturn]] inline void fail(MetafileFault fault)
{
    throw MetafileFailure{fault};
}

enum class MapMode { Text = 1, LoMetric, HiMetric, LoEnglish, HiEnglish, Twips, Isotropic, Anisotropic };

enum class WorldTransformMode { Identity = 1, LeftMultiply, RightMultiply, Set };

enum class ClipCombine { And = 1, Or, Xor, Diff, Copy };

// Pen style bits as stored in the files (low nibble: dash; then end cap,
// join, and whether the pen is geometric).
namespace penstyle {
constexpr std::uint32_t kSolid = 0, kDash = 1, kDot = 2, kDashDot = 3, kDashDotDot = 4, kNull = 5,
                        kInsideFrame = 6, kUserStyle = 7, kAlternate = 8, kStyleMask = 0x0F;
constexpr std::uint32_t kEndCapRound = 0x000, kEndCapSquare = 0x100, kEndCapFlat = 0x200, kEndCapMask = 0xF00;
constexpr std::uint32_t kJoinRound = 0x0000, kJoinBevel = 0x1000, kJoinMiter = 0x2000, kJoinMask = 0xF000;
constexpr std::uint32_t kGeometric = 0x10000;
} // namespace penstyle

struct LogPen {
    std::uint32_t style = penstyle::kSolid;
    double width = 0; // logical units; 0 = one pixel
    QRgb colour = qRgb(0, 0, 0);
};

enum class BrushKind { Solid, Null, Hatched, Pattern };

struct LogBrush {
    BrushKind kind = BrushKind::Solid;
    QRgb colour = qRgb(255, 255, 255);
    std::uint32_t hatch = 0; // 0 horizontal, 1 vertical, 2 \ , 3 /, 4 cross, 5 diagonal cross
    QImage pattern;          // Pattern
    // A monochrome pattern without colours of its own: bits 0 take the text
    // colour and bits 1 the background colour when the brush is used.
    bool monochrome = false;
};

struct LogFont {
    std::int32_t height = 0; // logical; < 0: character height, > 0: cell height, 0: default
    std::int32_t width = 0;
    std::int32_t escapement = 0; // tenths of a degree, counter-clockwise
    std::int32_t orientation = 0;
    std::int32_t weight = 400;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    std::uint8_t charSet = 0;
    std::uint8_t pitchAndFamily = 0;
    QString faceName;

    bool operator==(const LogFont &) const = default;
};

// A region as a list of rectangles in the units the record says.
struct LogRegion {
    std::vector<QRectF> rects;
};

// Palettes and other objects are kept only so that their slots are taken.
struct OtherObject { };

using GdiObject = std::variant<LogPen, LogBrush, LogFont, LogRegion, OtherObject>;

// Text alignment flags as stored in the files.
namespace textalign {
constexpr std::uint32_t kUpdateCp = 1, kLeft = 0, kRight = 2, kCenter = 6, kHorizontalMask = 6;
constexpr std::uint32_t kTop = 0, kBottom = 8, kBaseline = 24, kVerticalMask = 24;
} // namespace textalign

struct TextOptions {
    std::optional<QRectF> rect; // logical
    bool opaque = false;        // fill rect with the background colour
    bool clipped = false;       // draw only inside rect
};

class Player {
public:
    explicit Player(Canvas &canvas);
    ~Player();
    Player(const Player &) = delete;
    Player &operator=(const Player &) = delete;

    // --- Set-up by the reader, before the first record ---
    // Maps the metafile's device units to picture pixels for the whole play.
    void setDeviceToPicture(const QTransform &transform);
    // The picture's pixels: clip paths are cut to it. By default, the
    // largest picture the program makes (65535 pixels a side).
    void setPictureArea(const QRect &area);
    // Device pixels per millimetre, for the metric and English map modes.
    void setDeviceResolution(double pixelsPerMillimetreX, double pixelsPerMillimetreY);
    // WMF: the size of the object table the header declares (objects take
    // the lowest free slot; the table grows when a file understates it).
    void setObjectTableSize(std::uint32_t size);

    // --- Mapping ---
    void setMapMode(MapMode mode);
    void setWindowOrg(QPointF origin);
    void setWindowExt(QSizeF extent);
    void setViewportOrg(QPointF origin);
    void setViewportExt(QSizeF extent);
    void offsetWindowOrg(QPointF offset);
    void offsetViewportOrg(QPointF offset);
    void scaleWindowExt(double xNum, double xDenom, double yNum, double yDenom);
    void scaleViewportExt(double xNum, double xDenom, double yNum, double yDenom);
    void setWorldTransform(const QTransform &transform);
    void modifyWorldTransform(const QTransform &transform, WorldTransformMode mode);

    // --- Device context ---
    void saveDC();
    // which < 0: the state saved |which| saves ago; which > 0: the state at
    // that depth of saving (1 = first saved). Anything else is ignored.
    void restoreDC(std::int32_t which);
    void setBackgroundMode(bool opaque);
    void setBackgroundColour(QRgb colour);
    void setTextColour(QRgb colour);
    void setTextAlign(std::uint32_t flags);
    void setFillRule(Qt::FillRule rule);
    void setRop2(std::uint32_t rop); // 1..16; others ignored
    void setMiterLimit(double limit);
    void setArcDirectionClockwise(bool clockwise);
    void setBrushOrigin(QPointF device);

    // --- Objects ---
    void createObject(std::uint32_t index, GdiObject object); // EMF: at the index the record names
    void addObject(GdiObject object);                         // WMF: at the lowest free slot
    // index with the high bit set: stock object (low bits = stock number).
    void selectObject(std::uint32_t index);
    void deleteObject(std::uint32_t index);
    // WMF regions: selected as the clip region.
    // (selectObject on a region object does that.)

    // --- Drawing, in logical coordinates ---
    void moveTo(QPointF point);
    void lineTo(QPointF point);
    void polyline(std::span<const QPointF> points);
    void polylineTo(std::span<const QPointF> points);
    void polygon(std::span<const QPointF> points);
    // counts: the points of each part, in order; their sum is points.size().
    void polyPolygon(std::span<const QPointF> points, std::span<const std::uint32_t> counts);
    void polyPolyline(std::span<const QPointF> points, std::span<const std::uint32_t> counts);
    void polyBezier(std::span<const QPointF> points);   // 1 + 3n points
    void polyBezierTo(std::span<const QPointF> points); // 3n points
    // types: 2 line-to, 4 bezier-to, 6 move-to, | 1 close figure.
    void polyDraw(std::span<const QPointF> points, std::span<const std::uint8_t> types);
    void rectangle(const QRectF &box);
    void roundRect(const QRectF &box, QSizeF corner);
    void ellipse(const QRectF &box);
    void arc(const QRectF &box, QPointF start, QPointF end);
    void arcTo(const QRectF &box, QPointF start, QPointF end);
    void chord(const QRectF &box, QPointF start, QPointF end);
    void pie(const QRectF &box, QPointF start, QPointF end);
    void angleArc(QPointF centre, double radius, double startDegrees, double sweepDegrees);
    void setPixel(QPointF point, QRgb colour);

    // --- Paths ---
    void beginPath();
    void endPath();
    void abortPath();
    void closeFigure();
    void fillPath();
    void strokePath();
    void strokeAndFillPath();
    void selectClipPath(ClipCombine mode);

    // --- Clipping ---
    void intersectClipRect(const QRectF &box); // logical
    void excludeClipRect(const QRectF &box);   // logical
    void offsetClipRegion(QPointF offset);     // logical units
    // rects in device units; none (or Copy with none) = no clipping.
    void selectClipRegion(const std::optional<std::vector<QRectF>> &deviceRects, ClipCombine mode);

    // --- Regions (rectangles in logical units) ---
    // brushIndex: the object to fill with; none = the selected brush.
    void fillRegion(const std::vector<QRectF> &rects, std::optional<std::uint32_t> brushIndex);
    void frameRegion(const std::vector<QRectF> &rects, std::uint32_t brushIndex, QSizeF frame);
    void invertRegion(const std::vector<QRectF> &rects);
    // The region object at index (a WMF region), when there is one.
    const LogRegion *regionObject(std::uint32_t index) const;
    // The logical font of the device context, as selected and restored.
    const LogFont &selectedFont() const;

    // --- Text ---
    // advances: per character, logical units (empty = the font's own).
    void textOut(QPointF reference, const QString &text, std::span<const double> advances,
                 const TextOptions &options);

    // --- Bitmaps ---
    // Draws the part `source` of `image` stretched to `destination` (logical).
    // Every bitmap given to the player counts towards kMostBitmapPixels.
    void drawBitmap(const QImage &image, const QRectF &source, const QRectF &destination, std::uint32_t rop3);
    // A raster operation of the selected brush alone on `destination` (logical).
    void patBlt(const QRectF &destination, std::uint32_t rop3);

    // All the bitmaps of one play (records and pattern brushes) hold at most
    // this many pixels: a run-length bitmap of a few bytes can stand for
    // sixteen million pixels, and a file can hold thousands of them.
    static constexpr double kMostBitmapPixels = double(1 << 27);
    // A clip path whose edges cross more pixel rows than this in all (the
    // region would have millions of rectangles) is refused.
    static constexpr double kMostClipRowCrossings = double(1 << 22);

private:
    struct State;
    // Throws MetafileFailure{TooLarge} past kMostBitmapPixels.
    void countBitmap(const QImage &image);
    void countBitmaps(const GdiObject &object);

    Canvas &canvas_;
    double bitmapPixels_ = 0;
    QRectF clipArea_{-1, -1, 65537, 65537};
    std::unique_ptr<State> state_;
    std::vector<State> saved_;
    std::map<std::uint32_t, GdiObject> objects_;
    std::set<std::uint32_t> freeSlots_; // below nextSlot_, for addObject
    std::uint32_t nextSlot_ = 0;
    QTransform deviceToPicture_;

    // The last font made for text: files select the same font for run after run.
    struct FontCache {
        bool valid = false;
        LogFont key;
        double scale = 0;
        QFont font;
        double emPixels = 0;
    };
    FontCache fontCache_;
    double pixelsPerMmX_ = 96 / 25.4;
    double pixelsPerMmY_ = 96 / 25.4;

    // The inside of the player, in player_internals.h.
    friend class PlayerInternals;
};

} // namespace platform::metafile
