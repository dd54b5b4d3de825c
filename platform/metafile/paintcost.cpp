#include "platform/metafile/paintcost.h"

#include "platform/metafile/player.h"

#include <algorithm>
#include <cmath>

namespace platform::metafile {

namespace {

// Every call costs something, however little it covers.
constexpr double kPixelsPerCall = 16;

// How many times over one stroked path is counted at most for its area.
constexpr double kOverlappingStrokes = 8;

// The rows of the picture that the edges of a path cross, in all: filling
// follows every edge down every row it crosses.
double rowCrossings(const QPainterPath &path, double top, double bottom)
{
    double rows = 0;
    auto add = [&](double y0, double y1) {
        const double low = std::max(std::min(y0, y1), top);
        const double high = std::min(std::max(y0, y1), bottom);
        if (high > low)
            rows += high - low;
    };
    QPointF start;
    QPointF last;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.type == QPainterPath::MoveToElement) {
            if (i > 0)
                add(last.y(), start.y()); // the figure closes itself when filled
            start = last = QPointF(e.x, e.y);
            continue;
        }
        add(last.y(), e.y);
        last = QPointF(e.x, e.y);
    }
    add(last.y(), start.y());
    return rows;
}

} // namespace

PaintCostCanvas::PaintCostCanvas(QSize picture)
    : PaintCostCanvas(
        picture,
        std::max(kMostPaintedPixels, kMostCoatsOfPaint * double(picture.width()) * double(picture.height())))
{ }

PaintCostCanvas::PaintCostCanvas(QSize picture, double budget)
    : picture_(QPointF(0, 0), QSizeF(picture)), budget_(budget)
{ }

double PaintCostCanvas::visibleArea(const QRectF &box, const DrawMode &mode) const
{
    QRectF visible = box.normalized().intersected(picture_);
    if (mode.clip)
        visible = visible.intersected(QRectF(mode.clip->boundingRect()));
    return visible.isValid() ? visible.width() * visible.height() : 0;
}

void PaintCostCanvas::spend(double pixels)
{
    cost_ += kPixelsPerCall + (std::isfinite(pixels) ? pixels : budget_);
    if (cost_ > budget_)
        fail(MetafileFault::TooLarge);
}

void PaintCostCanvas::drawPath(const QPainterPath &path, Qt::FillRule, const FillStyle *fill,
                               const StrokeStyle *stroke, const DrawMode &mode)
{
    const QRectF box = path.controlPointRect();
    double pixels = 0;
    if (fill)
        pixels += visibleArea(box, mode) + rowCrossings(path, picture_.top(), picture_.bottom());
    if (stroke) {
        // A zigzag of wide strokes paints its area over and over.
        const double width = std::max(stroke->width, 1.0);
        const QRectF reach = box.adjusted(-width, -width, width, width);
        pixels +=
            std::min(controlPolygonLength(path) * width, kOverlappingStrokes * visibleArea(reach, mode));
    }
    spend(pixels);
}

void PaintCostCanvas::drawText(const TextRun &run, const DrawMode &mode)
{
    double pixels = 0;
    if (run.opaqueBox)
        pixels += visibleArea(run.opaqueBox->boundingRect(), mode);
    const double em = std::max(1, run.font.pixelSize());
    pixels += std::min(double(run.text.size()) * em * em, picture_.width() * picture_.height());
    spend(pixels);
}

void PaintCostCanvas::drawImage(const QImage &image, const QRectF &sourceRect, const QPolygonF &target,
                                std::uint32_t, const DrawMode &mode)
{
    const QRectF source = sourceRect.normalized().intersected(QRectF(image.rect()));
    const double read = source.isValid() ? source.width() * source.height() : 0;
    // The fourth corner of the parallelogram.
    QPolygonF corners = target;
    if (corners.size() == 3)
        corners << corners[1] + corners[2] - corners[0];
    spend(read + visibleArea(corners.boundingRect(), mode));
}

} // namespace platform::metafile
