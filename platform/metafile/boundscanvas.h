#pragma once
// A canvas that draws nothing and keeps the box of everything drawn into it,
// in picture pixels: paths with half their pen's width, text runs as the box
// of their characters' cells, images as the quadrangle they fill. Clipping is
// not taken into account: the box is of what the records draw, not of what
// would show.

#include "platform/metafile/canvas.h"

#include <QRectF>
#include <optional>

namespace platform::metafile {

class BoundsCanvas final : public Canvas {
public:
    void drawPath(const QPainterPath &path, Qt::FillRule rule, const FillStyle *fill,
                  const StrokeStyle *stroke, const DrawMode &mode) override;
    void drawText(const TextRun &run, const DrawMode &mode) override;
    void drawImage(const QImage &image, const QRectF &sourceRect, const QPolygonF &target, std::uint32_t rop,
                   const DrawMode &mode) override;

    // The box of all that was drawn so far; nothing when nothing was drawn.
    // A single point gives a box of no size.
    std::optional<QRectF> bounds() const;

private:
    void add(QPointF point);
    void add(const QRectF &box);

    bool empty_ = true;
    double left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
};

} // namespace platform::metafile
