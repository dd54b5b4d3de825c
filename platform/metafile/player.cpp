// The player's drawing: lines, shapes, paths and bitmaps in logical
// coordinates, drawn through the canvas or added to the path being built.
// The device context, objects, clipping and text have files of their own
// (player_state.cpp, player_objects.cpp, player_clip.cpp, player_text.cpp).

#include "platform/metafile/player_internals.h"

#include <QPolygonF>
#include <QtMath>

namespace platform::metafile {

namespace {

// Angle in degrees, as QPainterPath::arcTo counts it, of `point` seen from
// the centre of `box` (the ellipse's own proportions taken out).
double ellipseAngle(const QRectF &box, QPointF point)
{
    const QPointF centre = box.center();
    // The floor keeps the division below defined for a box with no width or height.
    const double rx = std::max(std::abs(box.width()) / 2, 1e-9);
    const double ry = std::max(std::abs(box.height()) / 2, 1e-9);
    const double dx = (point.x() - centre.x()) / rx;
    const double dy = (point.y() - centre.y()) / ry;
    // A point on the centre gives no direction, so it counts as angle 0.
    if (dx == 0 && dy == 0)
        return 0;
    // The sign of dy is turned because y grows downwards while arcTo counts counter-clockwise. In
    // a box from (0, 0) to (20, 10), the point (10, 0) gives dx 0 and dy -1, hence 90 degrees.
    return qRadiansToDegrees(std::atan2(-dy, dx));
}
} // namespace

// Maps two opposite corners and tells through axisAligned whether the result can stand for the
// box. Under a rotation or shear it can't, and shapeInBox then maps the shape as a path instead.
QRectF PlayerInternals::boxInPicture(const QRectF &box, bool &axisAligned) const
{
    const QTransform t = logicalToPicture();
    axisAligned = t.m12() == 0 && t.m21() == 0;
    QRectF r = QRectF(map(box.topLeft()), map(box.bottomRight())).normalized();
    if (axisAligned) {
        // The last pixel column and row are left out: a box mapped to 10..20 comes back as 10..19.
        // A side under one pixel stays as it is, since shortening it would make it negative.
        if (r.width() >= 1)
            r.setRight(r.right() - 1);
        if (r.height() >= 1)
            r.setBottom(r.bottom() - 1);
    }
    return r;
}

// Common end of the closed shapes. While a path is being recorded the shape joins it and nothing
// is drawn; otherwise it is drawn at once with the current pen and, when filled is set, the
// current brush.
void PlayerInternals::shape(const QPainterPath &picturePath, bool filled)
{
    if (s.inPath) {
        s.path.addPath(picturePath);
        // The added shape is a figure of its own, so the next line must not be joined to its end.
        s.figureOpen = false;
        return;
    }
    const auto strokeStyle = stroke();
    const auto fillStyle = filled ? fill() : std::nullopt;
    if (!strokeStyle && !fillStyle)
        return;
    // A null pointer tells the canvas that there is no fill or no stroke. The pointers refer to
    // locals of this call.
    p.canvas_.drawPath(picturePath, s.fillRule, fillStyle ? &*fillStyle : nullptr,
                       strokeStyle ? &*strokeStyle : nullptr, drawMode());
}

// Counterpart of shape() for open figures: they are stroked but not filled, so without a pen there
// is nothing to draw outside a path.
void PlayerInternals::lines(const QPainterPath &picturePath)
{
    if (s.inPath) {
        appendOpen(picturePath);
        return;
    }
    const auto strokeStyle = stroke();
    if (!strokeStyle)
        return;
    p.canvas_.drawPath(picturePath, s.fillRule, nullptr, &*strokeStyle, drawMode());
}

// Adds lines or curves to the path being recorded. With a figure open, the new piece must begin
// where that figure ended, because its first element is dropped; callers that start elsewhere
// clear figureOpen first.
void PlayerInternals::appendOpen(const QPainterPath &picturePath)
{
    if (picturePath.elementCount() == 0)
        return;
    // The element count is tested too, because drawCurrentPath can empty a path still being
    // recorded while figureOpen stays set.
    if (!s.figureOpen || s.path.elementCount() == 0) {
        s.path.addPath(picturePath);
    } else {
        // Skip the leading move: the figure goes on from where it is.
        QPainterPath joined = s.path;
        for (int i = 1; i < picturePath.elementCount(); ++i) {
            const auto e = picturePath.elementAt(i);
            if (e.type == QPainterPath::LineToElement) {
                joined.lineTo(e.x, e.y);
            } else if (e.type == QPainterPath::CurveToElement && i + 2 < picturePath.elementCount()) {
                // A cubic curve takes three elements: the first control point, the second and the
                // end. One starting at element 1 uses 1 to 3; adding 2 here and 1 in the loop goes
                // on at 4.
                const auto c2 = picturePath.elementAt(i + 1);
                const auto end = picturePath.elementAt(i + 2);
                joined.cubicTo(QPointF(e.x, e.y), QPointF(c2.x, c2.y), QPointF(end.x, end.y));
                i += 2;
            } else if (e.type == QPainterPath::MoveToElement) {
                joined.moveTo(e.x, e.y);
            }
        }
        s.path = joined;
    }
    s.figureOpen = true;
}

QPainterPath PlayerInternals::polyPath(std::span<const QPointF> points, bool closed) const
{
    QPainterPath path;
    if (points.empty())
        return path;
    const QTransform t = logicalToPicture();
    QPolygonF polygon;
    polygon.reserve(static_cast<qsizetype>(points.size()));
    for (const QPointF &point : points)
        polygon.append(clampPoint(t.map(point)));
    // addPolygon starts with a move to the first point, which is the element appendOpen skips when
    // it continues a figure.
    path.addPolygon(polygon);
    if (closed)
        path.closeSubpath();
    return path;
}

QPainterPath PlayerInternals::bezierPath(QPointF start, std::span<const QPointF> controls) const
{
    const QTransform t = logicalToPicture();
    QPainterPath path;
    path.moveTo(clampPoint(t.map(start)));
    // Controls are taken in threes and one or two left over are ignored: with 7 controls, curves
    // start at 0 and 3, and 6 fails the test.
    for (std::size_t i = 0; i + 2 < controls.size(); i += 3)
        path.cubicTo(clampPoint(t.map(controls[i])), clampPoint(t.map(controls[i + 1])),
                     clampPoint(t.map(controls[i + 2])));
    return path;
}

// Turns two angles into a signed sweep, positive for counter-clockwise. From 350 to 10 that gives
// -340 + 360 = 20; clockwise, it gives -340. Equal angles give a full turn, not an empty arc.
double PlayerInternals::arcSweep(double start, double end) const
{
    double sweep = s.clockwise ? start - end : end - start;
    sweep = std::fmod(sweep, 360.0);
    if (sweep <= 0)
        sweep += 360;
    return s.clockwise ? -sweep : sweep;
}

// The points start and end need not lie on the ellipse; they only set the directions at which the
// arc begins and ends. Without moveFirst, arcTo draws a straight line from the path's current
// position to the start of the arc, which arcTo and pie rely on.
void PlayerInternals::arcPath(QPainterPath &path, const QRectF &box, QPointF start, QPointF end,
                              bool moveFirst) const
{
    const QRectF r = box.normalized();
    const double a0 = ellipseAngle(r, start);
    const double a1 = ellipseAngle(r, end);
    const double sweep = arcSweep(a0, a1);
    if (moveFirst)
        path.arcMoveTo(r, a0);
    path.arcTo(r, a0, sweep);
}

// Uses up the path: it is empty afterwards whether or not anything was drawn. A path still being
// recorded is dropped undrawn.
void PlayerInternals::drawCurrentPath(PathUse use)
{
    if (s.inPath || s.path.isEmpty()) {
        s.path = QPainterPath();
        return;
    }
    const auto strokeStyle = use == PathUse::Fill ? std::nullopt : stroke();
    const auto fillStyle = use == PathUse::Stroke ? std::nullopt : fill();
    if (strokeStyle || fillStyle)
        p.canvas_.drawPath(s.path, s.fillRule, fillStyle ? &*fillStyle : nullptr,
                           strokeStyle ? &*strokeStyle : nullptr, drawMode());
    s.path = QPainterPath();
}

// --- Drawing ---

void Player::moveTo(QPointF point)
{
    // The path gets no element here. Clearing figureOpen makes the next line start a new figure at
    // this position.
    state_->position = point;
    state_->figureOpen = false;
}

void Player::lineTo(QPointF point)
{
    const QPointF points[] = {state_->position, point};
    PlayerInternals(*this).lines(PlayerInternals(*this).polyPath(points, false));
    state_->position = point;
}

void Player::polyline(std::span<const QPointF> points)
{
    if (points.size() < 2)
        return;
    // Neither reads nor changes the current position, unlike polylineTo.
    PlayerInternals in(*this);
    if (state_->inPath) {
        // Cleared before, so that these points don't join the figure in progress, and again after,
        // so that a later lineTo starts its own figure at the current position.
        state_->figureOpen = false;
        in.appendOpen(in.polyPath(points, false));
        state_->figureOpen = false;
        return;
    }
    in.lines(in.polyPath(points, false));
}

void Player::polylineTo(std::span<const QPointF> points)
{
    if (points.empty())
        return;
    std::vector<QPointF> all;
    all.reserve(points.size() + 1);
    // The line starts at the current position, so a single point is enough.
    all.push_back(state_->position);
    all.insert(all.end(), points.begin(), points.end());
    PlayerInternals in(*this);
    in.lines(in.polyPath(all, false));
    state_->position = points.back();
}

void Player::polygon(std::span<const QPointF> points)
{
    if (points.size() < 2)
        return;
    PlayerInternals in(*this);
    in.shape(in.polyPath(points, true), true);
}

void Player::polyPolygon(std::span<const QPointF> points, std::span<const std::uint32_t> counts)
{
    PlayerInternals in(*this);
    // The parts go into one path and are filled together, so the fill rule decides where they
    // overlap; an inner part can leave a hole.
    QPainterPath path;
    std::size_t at = 0;
    for (const std::uint32_t count : counts) {
        // Comparing with what is left avoids a sum that could overflow. The index stays within the
        // points, so the subtraction can't wrap. The first count that doesn't fit ends the loop,
        // and the parts before it are still drawn.
        if (count > points.size() - at)
            break;
        if (count >= 2)
            path.addPath(in.polyPath(points.subspan(at, count), true));
        // Parts too short to draw still use up their points, which keeps the following parts in
        // step.
        at += count;
    }
    if (path.isEmpty())
        return;
    in.shape(path, true);
}

void Player::polyPolyline(std::span<const QPointF> points, std::span<const std::uint32_t> counts)
{
    std::size_t at = 0;
    for (const std::uint32_t count : counts) {
        if (count > points.size() - at)
            break;
        polyline(points.subspan(at, count));
        at += count;
    }
}

void Player::polyBezier(std::span<const QPointF> points)
{
    if (points.size() < 4)
        return;
    PlayerInternals in(*this);
    const QPainterPath path = in.bezierPath(points.front(), points.subspan(1));
    if (state_->inPath) {
        state_->figureOpen = false;
        in.appendOpen(path);
        state_->figureOpen = false;
        return;
    }
    in.lines(path);
}

void Player::polyBezierTo(std::span<const QPointF> points)
{
    if (points.size() < 3)
        return;
    PlayerInternals in(*this);
    in.lines(in.bezierPath(state_->position, points));
    // The new position is the end of the last whole curve, matching what bezierPath draws: with 7
    // points, 7 - 1 - 1 gives index 5.
    state_->position = points[points.size() - points.size() % 3 - 1];
}

void Player::polyDraw(std::span<const QPointF> points, std::span<const std::uint8_t> types)
{
    const std::size_t n = std::min(points.size(), types.size());
    for (std::size_t i = 0; i < n; ++i) {
        // The mask drops the close bit, so that 3 counts as a line and 5 as a curve.
        const std::uint8_t type = types[i] & 0x06;
        if (type == 0x06) {
            moveTo(points[i]);
        } else if (type == 0x02) {
            lineTo(points[i]);
        } else if (type == 0x04 && i + 2 < n) {
            polyBezierTo(points.subspan(i, 3));
            // Moves on to the curve's last point, so the close bit tested below is the one stored
            // with its end point.
            i += 2;
        }
        if ((types[i] & 0x01) && state_->inPath)
            closeFigure();
    }
}

namespace {

// A box whose sides the mapping keeps along the axes is drawn in picture
// pixels as it stands; another is mapped as a path.
template <class AddShape>
void shapeInBox(PlayerInternals &in, const QRectF &box, AddShape addShape)
{
    bool aligned = false;
    const QRectF r = in.boxInPicture(box, aligned);
    QPainterPath path;
    if (aligned) {
        addShape(path, r);
    } else {
        // Here the mapping turns or shears the box, so the shape is built in logical coordinates
        // and its outline mapped.
        QPainterPath logical;
        addShape(logical, box.normalized());
        path = in.map(logical);
    }
    in.shape(path, true);
}

} // namespace

void Player::rectangle(const QRectF &box)
{
    PlayerInternals in(*this);
    shapeInBox(in, box, [](QPainterPath &path, const QRectF &r) { path.addRect(r); });
}

void Player::roundRect(const QRectF &box, QSizeF corner)
{
    PlayerInternals in(*this);
    QPainterPath logical;
    // The corner gives the full width and height of the rounding ellipse, while addRoundedRect
    // takes radii.
    logical.addRoundedRect(box.normalized(), std::abs(corner.width()) / 2, std::abs(corner.height()) / 2);
    in.shape(in.map(logical), true);
}

void Player::ellipse(const QRectF &box)
{
    PlayerInternals in(*this);
    shapeInBox(in, box, [](QPainterPath &path, const QRectF &r) { path.addEllipse(r); });
}

void Player::arc(const QRectF &box, QPointF start, QPointF end)
{
    PlayerInternals in(*this);
    QPainterPath logical;
    in.arcPath(logical, box, start, end, true);
    const QPainterPath path = in.map(logical);
    if (state_->inPath) {
        state_->figureOpen = false;
        in.appendOpen(path);
        state_->figureOpen = false;
        return;
    }
    in.lines(path);
}

void Player::arcTo(const QRectF &box, QPointF start, QPointF end)
{
    PlayerInternals in(*this);
    QPainterPath logical;
    logical.moveTo(state_->position);
    in.arcPath(logical, box, start, end, false);
    in.lines(in.map(logical));
    // The path was built in logical coordinates, so its end can serve directly as the new current
    // position.
    state_->position = logical.currentPosition();
}

void Player::chord(const QRectF &box, QPointF start, QPointF end)
{
    PlayerInternals in(*this);
    QPainterPath logical;
    in.arcPath(logical, box, start, end, true);
    // Closing joins the two ends of the arc with a straight line.
    logical.closeSubpath();
    in.shape(in.map(logical), true);
}

void Player::pie(const QRectF &box, QPointF start, QPointF end)
{
    PlayerInternals in(*this);
    const QRectF r = box.normalized();
    QPainterPath logical;
    // Starting at the centre makes the arc add one straight side, and closing the figure adds the
    // other.
    logical.moveTo(r.center());
    in.arcPath(logical, box, start, end, false);
    logical.closeSubpath();
    in.shape(in.map(logical), true);
}

void Player::angleArc(QPointF centre, double radius, double startDegrees, double sweepDegrees)
{
    if (!isUsable(radius) || !isUsable(startDegrees) || !isUsable(sweepDegrees))
        return;
    PlayerInternals in(*this);
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    QPainterPath logical;
    // Starting at the current position makes arcTo draw the line that leads to the arc.
    logical.moveTo(state_->position);
    // Angles count counter-clockwise with y growing downwards on screen.
    logical.arcTo(box, std::fmod(startDegrees, 360.0), std::clamp(sweepDegrees, -360.0, 360.0));
    in.lines(in.map(logical));
    state_->position = logical.currentPosition();
}

void Player::setPixel(QPointF point, QRgb colour)
{
    PlayerInternals in(*this);
    const QPointF p = in.map(point);
    QPainterPath path;
    // Covers the whole pixel that holds the mapped point: x = 12.7 fills from 12 to 13.
    path.addRect(QRectF(std::floor(p.x()), std::floor(p.y()), 1, 1));
    FillStyle fill;
    fill.colour = QColor::fromRgb(colour | 0xFF000000u);
    DrawMode mode = in.drawMode();
    // The pixel takes its colour whatever raster operation is selected; the rest of the mode, such
    // as the clip, still applies.
    mode.rop = RasterOp::CopyPen;
    canvas_.drawPath(path, Qt::WindingFill, &fill, nullptr, mode);
}

// --- Paths ---

void Player::beginPath()
{
    state_->inPath = true;
    state_->path = QPainterPath();
    state_->figureOpen = false;
}

void Player::endPath()
{
    // The path itself is kept for the fill or stroke call that follows.
    state_->inPath = false;
}

void Player::abortPath()
{
    state_->inPath = false;
    state_->path = QPainterPath();
}

void Player::closeFigure()
{
    if (state_->inPath && state_->path.elementCount() > 0) {
        state_->path.closeSubpath();
        state_->figureOpen = false;
    }
}

void Player::fillPath()
{
    PlayerInternals(*this).drawCurrentPath(PlayerInternals::PathUse::Fill);
}

void Player::strokePath()
{
    PlayerInternals(*this).drawCurrentPath(PlayerInternals::PathUse::Stroke);
}

void Player::strokeAndFillPath()
{
    PlayerInternals(*this).drawCurrentPath(PlayerInternals::PathUse::Both);
}

// --- Bitmaps ---

void Player::drawBitmap(const QImage &image, const QRectF &source, const QRectF &destination,
                        std::uint32_t rop3)
{
    // Counted before the test below, so bitmaps that end up undrawn still use the allowance. Past
    // the limit this throws and stops the play.
    countBitmap(image);
    if (image.isNull() || state_->inPath)
        return;
    PlayerInternals in(*this);
    const QTransform t = in.logicalToPicture();
    QPolygonF target;
    // Three corners describe the target as a parallelogram, so rotated, sheared or mirrored
    // bitmaps need no separate case.
    target << clampPoint(t.map(destination.topLeft())) << clampPoint(t.map(destination.topRight()))
           << clampPoint(t.map(destination.bottomLeft()));
    canvas_.drawImage(image, source, target, rop3, in.drawMode());
}

void Player::patBlt(const QRectF &destination, std::uint32_t rop3)
{
    if (state_->inPath)
        return;
    PlayerInternals in(*this);
    DrawMode mode = in.drawMode();
    std::optional<FillStyle> fill = in.fill();
    // The operation is told by the bits above the low 16: 0x005A0049 gives 0x5A. Black, white and
    // inversion replace the fill, so they work without a brush; the other drawing cases need the
    // selected one.
    switch (rop3 >> 16) {
    case 0x00: // black
        fill = FillStyle{};
        fill->colour = Qt::black;
        mode.rop = RasterOp::CopyPen;
        break;
    case 0xFF: // white
        fill = FillStyle{};
        fill->colour = Qt::white;
        mode.rop = RasterOp::CopyPen;
        break;
    case 0x55: // invert the destination
        fill = FillStyle{};
        mode.rop = RasterOp::Not;
        break;
    case 0x5A: // pattern xor destination
        mode.rop = RasterOp::XorPen;
        break;
    case 0xAA: // destination unchanged
        return;
    case 0xA0: // pattern and destination
        mode.rop = RasterOp::MaskPen;
        break;
    case 0xFA: // pattern or destination
        mode.rop = RasterOp::MergePen;
        break;
    default:
        mode.rop = RasterOp::CopyPen;
        break;
    }
    if (!fill)
        return;
    QPainterPath logical;
    // Unlike rectangle(), this maps the full box, without taking a pixel off the right and bottom.
    logical.addRect(destination.normalized());
    canvas_.drawPath(in.map(logical), Qt::WindingFill, &*fill, nullptr, mode);
}

} // namespace platform::metafile
