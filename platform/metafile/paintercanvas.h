#pragma once
// Draws a metafile into a 32-bit picture with QPainter, without
// anti-aliasing, as the metafiles' own drawing system does.

#include "platform/metafile/canvas.h"

#include <QImage>
#include <QPainter>

namespace platform::metafile {

class PainterCanvas final : public Canvas {
public:
    // Draws into the area of `target` of `size` pixels whose top-left corner
    // is at `offset`; nothing is drawn outside it. `target` must be
    // Format_RGB32.
    PainterCanvas(QImage &target, QPoint offset, QSize size);
    ~PainterCanvas() override;

    void drawPath(const QPainterPath &path, Qt::FillRule rule, const FillStyle *fill,
                  const StrokeStyle *stroke, const DrawMode &mode) override;
    void drawText(const TextRun &run, const DrawMode &mode) override;
    void drawImage(const QImage &image, const QRectF &sourceRect, const QPolygonF &target, std::uint32_t rop,
                   const DrawMode &mode) override;

    // Ends the drawing: raster operations may have left alpha bits that a
    // 32-bit RGB picture must not hold.
    void finish();

private:
    // Returns false when the operation leaves the pixels as they are.
    bool prepare(const DrawMode &mode, QColor &colour);
    void setClip(const DrawMode &mode);
    bool drawPlacedGlyphs(const TextRun &run);
    void drawPlacedCharacters(const TextRun &run);
    void drawTextOutlines(const TextRun &run, const QColor &colour);

    QImage &target_;
    QPoint offset_;
    QRect area_; // in target pixels
    QPainter painter_;
    std::optional<QRegion> clip_;
    bool clipSet_ = false;
    bool alphaTouched_ = false;
};

} // namespace platform::metafile
