#pragma once
// What a metafile draws, once the player has resolved its device context:
// geometry in picture pixels, pens, brushes and fonts as plain values. The
// player draws through this interface so that the tests can record what was
// drawn; PainterCanvas draws into a bitmap.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QRegion>
#include <QString>
#include <cmath>
#include <optional>
#include <vector>

namespace platform::metafile {

// The sixteen binary raster operations of a pen or brush with the pixels
// below (numbered as in the files: 1 = black ... 13 = copy pen ... 16 = white).
enum class RasterOp {
    Black = 1,
    NotMergePen,
    MaskNotPen,
    NotCopyPen,
    MaskPenNot,
    Not,
    XorPen,
    NotMaskPen,
    MaskPen,
    NotXorPen,
    Nop,
    MergeNotPen,
    CopyPen,
    MergePenNot,
    MergePen,
    White,
};

enum class LineDash { Solid, Dash, Dot, DashDot, DashDotDot };

struct StrokeStyle {
    QColor colour = Qt::black;
    double width = 0; // picture pixels; 0 draws one pixel wide
    LineDash dash = LineDash::Solid;
    Qt::PenCapStyle cap = Qt::RoundCap;
    Qt::PenJoinStyle join = Qt::RoundJoin;
    double miterLimit = 10;
};

enum class FillKind { Solid, Hatch, Pattern };

struct FillStyle {
    FillKind kind = FillKind::Solid;
    QColor colour = Qt::white;             // Solid and Hatch
    Qt::BrushStyle hatch = Qt::HorPattern; // Hatch
    QImage pattern;                        // Pattern: opaque picture tiled from the origin
    QPointF origin;                        // picture pixels
};

// How every drawing operation meets the pixels already there.
struct DrawMode {
    RasterOp rop = RasterOp::CopyPen;
    bool opaqueBackground = true; // gaps of dashed lines and hatches, text cells
    QColor background = Qt::white;
    std::optional<QRegion> clip; // picture pixels; none = whole picture
};

struct TextRun {
    QString text;
    QPointF origin;               // picture pixels: the start of the baseline
    std::vector<double> advances; // per character, picture pixels along the baseline; empty = the font's own
    QFont font;                   // pixel size, weight, italic, underline, strike-out set
    double angle = 0;             // degrees, counter-clockwise on screen
    QColor colour = Qt::black;
    std::optional<QPolygonF> opaqueBox; // filled with the background colour first
};

class Canvas {
public:
    virtual ~Canvas() = default;
    // Fills (when fill is given) then outlines (when stroke is given) a path
    // in picture pixels.
    virtual void drawPath(const QPainterPath &path, Qt::FillRule rule, const FillStyle *fill,
                          const StrokeStyle *stroke, const DrawMode &mode) = 0;
    virtual void drawText(const TextRun &run, const DrawMode &mode) = 0;
    // Draws `source` (the part `sourceRect` of `image`) into the quadrangle
    // `target` (picture pixels: the images of the source's top-left, top-right
    // and bottom-left corners). `rop` is the ternary raster operation of the
    // record (0x00CC0020 = copy).
    virtual void drawImage(const QImage &image, const QRectF &sourceRect, const QPolygonF &target,
                           std::uint32_t rop, const DrawMode &mode) = 0;
};

// The length of a path's control polygon, in picture pixels: never shorter
// than the path itself.
inline double controlPolygonLength(const QPainterPath &path)
{
    double length = 0;
    for (int i = 1; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.type == QPainterPath::MoveToElement)
            continue;
        const QPainterPath::Element before = path.elementAt(i - 1);
        length += std::hypot(e.x - before.x, e.y - before.y);
    }
    return length;
}

// Draws nothing: playing into it checks a file without painting.
class NullCanvas final : public Canvas {
public:
    void drawPath(const QPainterPath &, Qt::FillRule, const FillStyle *, const StrokeStyle *,
                  const DrawMode &) override
    { }
    void drawText(const TextRun &, const DrawMode &) override { }
    void drawImage(const QImage &, const QRectF &, const QPolygonF &, std::uint32_t,
                   const DrawMode &) override
    { }
};

} // namespace platform::metafile
