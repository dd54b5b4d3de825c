// The player's clipping and regions: clip rectangles, clip paths and
// regions in picture pixels, and the region records that fill, frame or
// invert rectangles.

#include "platform/metafile/player_internals.h"

#include <QPolygonF>

namespace platform::metafile {

namespace {

// A polygon cut to a rectangle: cutting by each side in turn keeps the
// winding of every point inside.
QPolygonF clippedTo(const QPolygonF &polygon, const QRectF &area)
{
    enum class Side { Left, Right, Top, Bottom };
    // A point lying on the edge counts as inside, so a polygon that just touches the area is not
    // cut there.
    auto inside = [&](QPointF p, Side side) {
        switch (side) {
        case Side::Left:
            return p.x() >= area.left();
        case Side::Right:
            return p.x() <= area.right();
        case Side::Top:
            return p.y() >= area.top();
        case Side::Bottom:
            return p.y() <= area.bottom();
        }
        return true;
    };
    auto crossing = [&](QPointF a, QPointF b, Side side) {
        const bool vertical = side == Side::Left || side == Side::Right;
        const double edge = side == Side::Left ? area.left()
            : side == Side::Right              ? area.right()
            : side == Side::Top                ? area.top()
                                               : area.bottom();
        // The divisor cannot be zero: the loop below asks for a crossing only when one end is
        // inside and the other is not, so the two differ along the axis being cut. With the left
        // edge at -1, a.x = -5 and b.x = 15, t is 4 / 20 = 0.2.
        const double t = vertical ? (edge - a.x()) / (b.x() - a.x()) : (edge - a.y()) / (b.y() - a.y());
        const QPointF p = a + (b - a) * t;
        // The cut coordinate is set to the edge itself rather than taken from p, so rounding
        // cannot leave the new point slightly outside.
        return vertical ? QPointF(edge, p.y()) : QPointF(p.x(), edge);
    };
    QPolygonF out = polygon;
    for (const Side side : {Side::Left, Side::Right, Side::Top, Side::Bottom}) {
        const QPolygonF in = out;
        out.clear();
        for (qsizetype i = 0; i < in.size(); ++i) {
            const QPointF current = in[i];
            // For the first point this wraps round to the last one, so the closing edge is cut
            // too, even when the polygon does not repeat its first point.
            const QPointF previous = in[(i + in.size() - 1) % in.size()];
            if (inside(current, side)) {
                // The polygon comes back in here: the crossing must go before the current point,
                // or the outline would run in the wrong order.
                if (!inside(previous, side))
                    out << crossing(previous, current, side);
                out << current;
            } else if (inside(previous, side)) {
                out << crossing(previous, current, side);
            }
        }
    }
    return out;
}

// How many pixel rows the edges of a polygon cross, in all: about twice the
// rectangles of the region it makes.
double rowCrossings(const QPolygonF &polygon)
{
    // A rectangle 10 pixels high counts 20: its two upright sides give 10 each and its level sides
    // nothing.
    double rows = 0;
    for (qsizetype i = 0; i < polygon.size(); ++i)
        rows += std::abs(polygon[i].y() - polygon[(i + 1) % polygon.size()].y());
    return rows;
}
} // namespace

// The union of many regions, joined in pairs: adding them one by one costs
// the square of their number (a region record may hold tens of thousands).
QRegion unionOf(std::vector<QRegion> parts)
{
    // No parts give an empty region, which as a clip hides everything; "no clipping" is a clip
    // without a value.
    if (parts.empty())
        return {};
    // Each pass joins neighbours and carries an odd last part over: 5 parts become 3, then 2, then
    // 1. Results are written in place, which works because kept never gets ahead of i.
    while (parts.size() > 1) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < parts.size(); i += 2)
            parts[kept++] = i + 1 < parts.size() ? parts[i].united(parts[i + 1]) : parts[i];
        parts.resize(kept);
    }
    return parts.front();
}

QRegion PlayerInternals::pictureRegion(const QRectF &pictureRect) const
{
    const QRectF r = pictureRect.normalized();
    const QPointF tl = clampPoint(r.topLeft());
    const QPointF br = clampPoint(r.bottomRight());
    // A QRect made from two corners includes both, hence the - 1: edges at 10 and 20 cover pixels
    // 10 to 19. Boxes that share an edge therefore neither overlap nor leave a gap, and a box that
    // rounds to no width or height gives an empty region.
    return QRegion(
        QRect(QPoint(qRound(tl.x()), qRound(tl.y())), QPoint(qRound(br.x()) - 1, qRound(br.y()) - 1)));
}

QRegion PlayerInternals::logicalRectRegion(const QRectF &box) const
{
    // Under a rotation or shear the result is the upright box around the mapped corners, larger
    // than the true shape; rectsPath keeps the slant.
    const QPolygonF mapped = logicalToPicture().map(QPolygonF(box.normalized()));
    return pictureRegion(
        QRectF(clampPoint(mapped.boundingRect().topLeft()), clampPoint(mapped.boundingRect().bottomRight())));
}

QRegion PlayerInternals::everything()
{
    // A finite region stands for "no clip", so that Diff and Xor have something to work on. It
    // spans the same range that clampPoint allows.
    const int far = static_cast<int>(kFarAway);
    return QRegion(-far, -far, 2 * far, 2 * far);
}

void PlayerInternals::combineClip(const QRegion &region, ClipCombine mode)
{
    const QRegion current = s.clip.value_or(everything());
    switch (mode) {
    case ClipCombine::And:
        s.clip = current.intersected(region);
        break;
    case ClipCombine::Or:
        // Without a clip the whole area is already open, so adding a region changes nothing
        // visible.
        s.clip = s.clip ? current.united(region) : everything();
        break;
    case ClipCombine::Xor:
        s.clip = current.xored(region);
        break;
    case ClipCombine::Diff:
        s.clip = current.subtracted(region);
        break;
    case ClipCombine::Copy:
        s.clip = region;
        break;
    }
}

QPainterPath PlayerInternals::rectsPath(const std::vector<QRectF> &rects) const
{
    QPainterPath path;
    const QTransform t = logicalToPicture();
    for (const QRectF &r : rects) {
        // Normalizing first makes each rectangle run in the same direction, so overlapping ones
        // add up under the winding rule instead of cancelling out.
        QPolygonF polygon = t.map(QPolygonF(r.normalized()));
        for (QPointF &point : polygon)
            point = clampPoint(point);
        path.addPolygon(polygon);
        path.closeSubpath();
    }
    return path;
}

void Player::selectClipPath(ClipCombine mode)
{
    // A path still being built is left as it is, and so is the clip.
    if (state_->inPath)
        return;
    PlayerInternals in(*this);
    QPainterPath path = state_->path;
    path.setFillRule(state_->fillRule);
    // Qt makes an empty region of a polygon taller than about a hundred
    // thousand pixels (and loses memory doing so), and a region of a zigzag
    // has rectangles by the million: the path is cut to the picture, and a
    // path that would still make millions of rectangles is refused.
    const QPolygonF shape = clippedTo(path.toFillPolygon(), clipArea_);
    // This must come before the QRegion is made, since making it is the costly step. fail()
    // throws, so the clip and the path are then still unchanged.
    if (rowCrossings(shape) > kMostClipRowCrossings)
        fail(MetafileFault::TooLarge);
    in.combineClip(QRegion(shape.toPolygon(), state_->fillRule), mode);
    // Selecting the path uses it up, even when nothing of it lay inside the picture.
    state_->path = QPainterPath();
}

// --- Clipping ---

void Player::intersectClipRect(const QRectF &box)
{
    PlayerInternals in(*this);
    in.combineClip(in.logicalRectRegion(box), ClipCombine::And);
}

void Player::excludeClipRect(const QRectF &box)
{
    PlayerInternals in(*this);
    in.combineClip(in.logicalRectRegion(box), ClipCombine::Diff);
}

void Player::offsetClipRegion(QPointF offset)
{
    if (!state_->clip)
        return;
    PlayerInternals in(*this);
    const QTransform t = in.logicalToPicture();
    // The offset is a distance, so the translation of the transform is left out: at a scale of 2,
    // an offset of (10, 5) moves the clip by (20, 10) wherever the window origin is.
    const QPointF shift = clampPoint(
        QPointF(t.m11() * offset.x() + t.m21() * offset.y(), t.m12() * offset.x() + t.m22() * offset.y()));
    state_->clip->translate(qRound(shift.x()), qRound(shift.y()));
}

void Player::selectClipRegion(const std::optional<std::vector<QRectF>> &deviceRects, ClipCombine mode)
{
    PlayerInternals in(*this);
    // A missing list differs from an empty one: with Copy, the first removes the clip, while the
    // second sets an empty region that hides everything.
    if (!deviceRects) {
        if (mode == ClipCombine::Copy)
            state_->clip.reset();
        return;
    }
    std::vector<QRegion> parts;
    parts.reserve(deviceRects->size());
    for (const QRectF &r : *deviceRects) {
        // Device units have already been through the window and viewport mapping, so just the last
        // step is applied.
        const QRectF mapped = deviceToPicture_.map(QPolygonF(r.normalized())).boundingRect();
        parts.push_back(
            in.pictureRegion(QRectF(clampPoint(mapped.topLeft()), clampPoint(mapped.bottomRight()))));
    }
    // The rectangles are joined before the single combine: taking And with two separate rectangles
    // one after the other would leave nothing.
    in.combineClip(unionOf(std::move(parts)), mode);
}

// --- Regions ---

void Player::fillRegion(const std::vector<QRectF> &rects, std::optional<std::uint32_t> brushIndex)
{
    PlayerInternals in(*this);
    // This stays empty when the index names no object, an object that is not a brush, or a brush
    // that paints nothing; the call then draws nothing.
    std::optional<FillStyle> fill;
    if (!brushIndex) {
        fill = in.fill();
    } else if (*brushIndex & kStockBit) {
        const auto stock = stockObject(*brushIndex & ~kStockBit);
        if (stock)
            if (const auto *brush = std::get_if<LogBrush>(&*stock))
                fill = in.fillOf(*brush);
    } else if (const auto found = objects_.find(*brushIndex); found != objects_.end()) {
        if (const auto *brush = std::get_if<LogBrush>(&found->second))
            fill = in.fillOf(*brush);
    }
    if (!fill || rects.empty())
        return;
    // The winding rule fills overlaps, such as the corners of the bands from frameRegion, where
    // odd-even would leave holes.
    canvas_.drawPath(in.rectsPath(rects), Qt::WindingFill, &*fill, nullptr, in.drawMode());
}

void Player::frameRegion(const std::vector<QRectF> &rects, std::uint32_t brushIndex, QSizeF frame)
{
    std::vector<QRectF> edges;
    const double w = std::abs(frame.width());
    const double h = std::abs(frame.height());
    for (const QRectF &box : rects) {
        const QRectF r = box.normalized();
        // Each band is limited to the box, so a frame of 15 around a box 10 high fills the box and
        // does not spill out of it.
        edges.emplace_back(r.left(), r.top(), r.width(), std::min(h, r.height()));
        edges.emplace_back(r.left(), r.bottom() - std::min(h, r.height()), r.width(),
                           std::min(h, r.height()));
        edges.emplace_back(r.left(), r.top(), std::min(w, r.width()), r.height());
        edges.emplace_back(r.right() - std::min(w, r.width()), r.top(), std::min(w, r.width()), r.height());
    }
    fillRegion(edges, brushIndex);
}

void Player::invertRegion(const std::vector<QRectF> &rects)
{
    if (rects.empty())
        return;
    PlayerInternals in(*this);
    FillStyle fill;
    DrawMode mode = in.drawMode();
    // The operation is replaced in a local copy, so the one selected in the device context stays
    // for later drawing.
    mode.rop = RasterOp::Not;
    canvas_.drawPath(in.rectsPath(rects), Qt::WindingFill, &fill, nullptr, mode);
}

} // namespace platform::metafile
