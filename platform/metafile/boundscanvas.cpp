#include "platform/metafile/boundscanvas.h"

#include <QFontMetricsF>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace platform::metafile {

void BoundsCanvas::add(QPointF point)
{
    if (!std::isfinite(point.x()) || !std::isfinite(point.y()))
        return;
    if (empty_) {
        left_ = right_ = point.x();
        top_ = bottom_ = point.y();
        empty_ = false;
        return;
    }
    left_ = std::min(left_, point.x());
    right_ = std::max(right_, point.x());
    top_ = std::min(top_, point.y());
    bottom_ = std::max(bottom_, point.y());
}

void BoundsCanvas::add(const QRectF &box)
{
    add(box.topLeft());
    add(box.bottomRight());
}

void BoundsCanvas::drawPath(const QPainterPath &path, Qt::FillRule, const FillStyle *fill,
                            const StrokeStyle *stroke, const DrawMode &)
{
    if (path.isEmpty() || (!fill && !stroke))
        return;
    QRectF box = path.boundingRect();
    if (stroke) {
        // A pen of width 0 still draws one pixel wide.
        const double half = std::max(std::abs(stroke->width), 1.0) / 2;
        box.adjust(-half, -half, half, half);
    }
    add(box);
}

void BoundsCanvas::drawText(const TextRun &run, const DrawMode &)
{
    if (run.opaqueBox) {
        for (const QPointF &corner : *run.opaqueBox)
            add(corner);
    }
    if (run.text.isEmpty())
        return;
    // The cells along the baseline: each character starts where the file's
    // advances put it (the font's own widths past them), or the whole string
    // is as wide as the font makes it, kerning included.
    const QFontMetricsF metrics(run.font);
    double minX = 0;
    double maxX = 0;
    if (run.advances.empty()) {
        const double width = metrics.horizontalAdvance(run.text);
        minX = std::min(0.0, width);
        maxX = std::max(0.0, width);
    } else {
        double x = 0;
        for (qsizetype i = 0; i < run.text.size(); ++i) {
            const auto index = static_cast<std::size_t>(i);
            x +=
                index < run.advances.size() ? run.advances[index] : metrics.horizontalAdvance(run.text.at(i));
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
        }
    }
    const QRectF cells(QPointF(minX, -metrics.ascent()), QPointF(maxX, metrics.descent()));
    QTransform placement;
    placement.translate(run.origin.x(), run.origin.y());
    placement.rotate(-run.angle);
    for (const QPointF &corner : {cells.topLeft(), cells.topRight(), cells.bottomLeft(), cells.bottomRight()})
        add(placement.map(corner));
}

void BoundsCanvas::drawImage(const QImage &, const QRectF &, const QPolygonF &target, std::uint32_t,
                             const DrawMode &)
{
    for (const QPointF &corner : target)
        add(corner);
    // The fourth corner of the parallelogram the three given ones span.
    if (target.size() == 3)
        add(target[1] + target[2] - target[0]);
}

std::optional<QRectF> BoundsCanvas::bounds() const
{
    if (empty_)
        return std::nullopt;
    return QRectF(QPointF(left_, top_), QPointF(right_, bottom_));
}

} // namespace platform::metafile
