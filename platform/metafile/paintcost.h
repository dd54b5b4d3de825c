#pragma once
// A canvas that draws nothing and counts roughly how many pixels drawing
// would touch, clipped to the picture. A metafile of a few hundred kilobytes
// can ask for a full-size fill in every record; played while loading, this
// canvas refuses (MetafileFault::TooLarge) a file whose drawing would take
// far longer than any real picture needs, before it is drawn at all.

#include "platform/metafile/canvas.h"

#include <QRectF>

namespace platform::metafile {

class PaintCostCanvas final : public Canvas {
public:
    // About a second of painting, or sixteen times over a very large picture.
    static constexpr double kMostPaintedPixels = double(1 << 30);
    static constexpr double kMostCoatsOfPaint = 16;

    explicit PaintCostCanvas(QSize picture);
    PaintCostCanvas(QSize picture, double budget);

    void drawPath(const QPainterPath &path, Qt::FillRule rule, const FillStyle *fill,
                  const StrokeStyle *stroke, const DrawMode &mode) override;
    void drawText(const TextRun &run, const DrawMode &mode) override;
    void drawImage(const QImage &image, const QRectF &sourceRect, const QPolygonF &target, std::uint32_t rop,
                   const DrawMode &mode) override;

    double cost() const { return cost_; }

private:
    // The part of `box` that can show.
    double visibleArea(const QRectF &box, const DrawMode &mode) const;
    void spend(double pixels);

    QRectF picture_;
    double budget_;
    double cost_ = 0;
};

} // namespace platform::metafile
