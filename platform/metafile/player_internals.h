#pragma once
// The inside of the Player, shared by the files that implement it: the
// device context, what is derived from it for drawing, and the few helpers
// that several of those files use. Readers include player.h only.

#include "platform/metafile/player.h"

#include <QPainterPath>
#include <QRegion>
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace platform::metafile {

// Picture coordinates are kept within this range: anything further out is
// off any bitmap the program makes, and the painter then fills and strokes
// in its fast fixed-point arithmetic rather than cutting shapes first.
constexpr double kFarAway = 1 << 22;

// Object indexes with this bit name stock objects.
constexpr std::uint32_t kStockBit = 0x80000000u;

inline double clampCoordinate(double value)
{
    if (!std::isfinite(value))
        return 0;
    return std::clamp(value, -kFarAway, kFarAway);
}

inline QPointF clampPoint(QPointF p)
{
    return {clampCoordinate(p.x()), clampCoordinate(p.y())};
}

inline bool isUsable(double value)
{
    return std::isfinite(value) && std::abs(value) < 1e12;
}

// The union of many regions (player_clip.cpp).
QRegion unionOf(std::vector<QRegion> parts);

// The stock object of that number, when there is one (player_objects.cpp).
std::optional<GdiObject> stockObject(std::uint32_t number);

struct Player::State {
    MapMode mapMode = MapMode::Text;
    QPointF windowOrg{0, 0};
    QSizeF windowExt{1, 1};
    QPointF viewportOrg{0, 0};
    QSizeF viewportExt{1, 1};
    QTransform world;

    bool opaqueBackground = true;
    QRgb background = qRgb(255, 255, 255);
    QRgb textColour = qRgb(0, 0, 0);
    std::uint32_t textAlign = 0;
    Qt::FillRule fillRule = Qt::OddEvenFill;
    RasterOp rop = RasterOp::CopyPen;
    double miterLimit = 10;
    bool clockwise = false;
    QPointF brushOrigin; // device

    LogPen pen;
    LogBrush brush;
    LogFont font;

    std::optional<QRegion> clip; // picture pixels
    QPointF position;            // logical

    bool inPath = false;
    QPainterPath path; // picture pixels
    bool figureOpen = false;
};

// Everything derived from the state that the drawing code needs. Made on
// the spot by each Player call; its members are defined beside the calls
// that use them.
class PlayerInternals {
public:
    explicit PlayerInternals(Player &player) : p(player), s(*player.state_) { }

    // --- Mapping (player_state.cpp) ---
    QTransform pageToDevice() const;

    QTransform logicalToPicture() const;

    QPointF map(QPointF point) const;
    QPainterPath map(const QPainterPath &logical) const;

    // How long one logical unit is in picture pixels (geometric mean of the
    // two axes), for pen widths and font sizes.
    double unitLength() const;

    double verticalUnitLength() const;

    double horizontalUnitLength() const;

    DrawMode drawMode() const;

    // --- Pens and brushes (player_objects.cpp) ---
    std::optional<StrokeStyle> stroke() const;

    std::optional<FillStyle> fillOf(const LogBrush &brush) const;

    std::optional<FillStyle> fill() const;

    // Monochrome patterns take the text colour for their dark bits and the
    // background colour for the light ones.
    QImage colourMonochrome(const QImage &pattern) const;

    // --- Clipping (player_clip.cpp) ---
    QRegion pictureRegion(const QRectF &pictureRect) const;

    QRegion logicalRectRegion(const QRectF &box) const;

    static QRegion everything();

    void combineClip(const QRegion &region, ClipCombine mode);

    QPainterPath rectsPath(const std::vector<QRectF> &rects) const;

    // --- Text (player_text.cpp) ---
    QFont font(double &emPixels) const;

    QFont makeFont(double scale, double &emPixels) const;

    // --- Drawing (player.cpp) ---
    enum class PathUse { Fill, Stroke, Both };

    // A box shape in picture pixels: GDI leaves out the right and bottom
    // edges of a box, which the painter would draw one pixel further.
    QRectF boxInPicture(const QRectF &box, bool &axisAligned) const;

    // Draws a closed shape or adds it to the path being built.
    void shape(const QPainterPath &picturePath, bool filled);

    // Lines from the current position (open figures).
    void lines(const QPainterPath &picturePath);

    // Continues the path's current figure with picturePath, whose first
    // element is a move to the current position.
    void appendOpen(const QPainterPath &picturePath);

    QPainterPath polyPath(std::span<const QPointF> points, bool closed) const;

    QPainterPath bezierPath(QPointF start, std::span<const QPointF> controls) const;

    double arcSweep(double start, double end) const;

    // The arc of the ellipse in `box` from the ray through `start` to the ray
    // through `end`, in logical coordinates.
    void arcPath(QPainterPath &path, const QRectF &box, QPointF start, QPointF end, bool moveFirst) const;

    void drawCurrentPath(PathUse use);

    Player &p;
    Player::State &s;
};

} // namespace platform::metafile
