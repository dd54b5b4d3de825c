/*
 * Paints paths, text and bitmaps into one rectangle of a QImage, through a single QPainter that
 * stays open from construction until finish(). Paths and text first pass through prepare(), which
 * installs the clip, the raster operation and the background and may replace the colour; bitmaps
 * carry their own operation and share only the clip step. Bitwise operations may disturb the alpha
 * byte, so using one sets a flag that makes finish() turn the whole area opaque again.
 */
#include "platform/metafile/paintercanvas.h"

#include <QGlyphRun>
#include <QPainterPath>
#include <QTextLayout>
#include <cmath>

namespace platform::metafile {

namespace {

// Letters larger than this (pixels) are drawn as outlines.
constexpr int kLargestRasterGlyph = 64;

QPainter::CompositionMode compositionFor(RasterOp rop)
{
    switch (rop) {
    case RasterOp::NotMergePen:
        return QPainter::RasterOp_NotSourceAndNotDestination;
    case RasterOp::MaskNotPen:
        return QPainter::RasterOp_NotSourceAndDestination;
    case RasterOp::NotCopyPen:
        return QPainter::RasterOp_NotSource;
    case RasterOp::MaskPenNot:
        return QPainter::RasterOp_SourceAndNotDestination;
    case RasterOp::Not:
        return QPainter::RasterOp_NotDestination;
    case RasterOp::XorPen:
        return QPainter::RasterOp_SourceXorDestination;
    case RasterOp::NotMaskPen:
        return QPainter::RasterOp_NotSourceOrNotDestination;
    case RasterOp::MaskPen:
        return QPainter::RasterOp_SourceAndDestination;
    case RasterOp::NotXorPen:
        return QPainter::RasterOp_NotSourceXorDestination;
    case RasterOp::MergeNotPen:
        return QPainter::RasterOp_NotSourceOrDestination;
    case RasterOp::MergePenNot:
        return QPainter::RasterOp_SourceOrNotDestination;
    case RasterOp::MergePen:
        return QPainter::RasterOp_SourceOrDestination;
    default:
        return QPainter::CompositionMode_SourceOver;
    }
}

// The raster operation of a bitmap record with its source (the pattern
// plays no part in the ones met in practice).
std::optional<QPainter::CompositionMode> compositionForBitmap(std::uint32_t rop3)
{
    // Each code is the result for source 0xCC and destination 0xAA: 0xCC & 0xAA = 0x88 is the and,
    // 0xCC ^ 0xAA = 0x66 the xor. The low 16 bits of the value are not looked at.
    switch (rop3 >> 16) {
    case 0xCC: // source copy
        return QPainter::CompositionMode_SourceOver;
    case 0xEE: // source or destination
        return QPainter::RasterOp_SourceOrDestination;
    case 0x88: // source and destination
        return QPainter::RasterOp_SourceAndDestination;
    case 0x66: // source xor destination
        return QPainter::RasterOp_SourceXorDestination;
    case 0x44: // source and not destination
        return QPainter::RasterOp_SourceAndNotDestination;
    case 0x33: // not source
        return QPainter::RasterOp_NotSource;
    case 0x11: // not source and not destination
        return QPainter::RasterOp_NotSourceAndNotDestination;
    case 0xBB: // not source or destination
        return QPainter::RasterOp_NotSourceOrDestination;
    case 0x22: // not source and destination
        return QPainter::RasterOp_NotSourceAndDestination;
    case 0x99: // not (source xor destination)
        return QPainter::RasterOp_NotSourceXorDestination;
    case 0xAA: // destination unchanged
        return std::nullopt;
    default:
        return QPainter::CompositionMode_SourceOver;
    }
}

// A dashed line is cut into this many dashes at most; a longer one is drawn
// whole. Each dash is stroked on its own, and a few hundred kilobytes of
// zigzags would otherwise take minutes to cut up.
constexpr double kMostDashes = 100000;

// At width 1 the pattern period is 2, so the limit is a length of 200000; at width 5 it is
// 1000000. Widths below 1, hairlines of width 0 among them, count as 1.
bool tooManyDashes(const QPainterPath &path, const StrokeStyle &stroke)
{
    if (stroke.dash == LineDash::Solid)
        return false;
    // The shortest dash pattern (dots) repeats every two pen widths.
    const double period = 2 * std::max(stroke.width, 1.0);
    return controlPolygonLength(path) / period > kMostDashes;
}

// Relies on the order of Qt's enum: the bitwise modes follow the blending ones, and
// RasterOp_SourceOrDestination is the first of them.
bool isRasterOp(QPainter::CompositionMode mode)
{
    return mode >= QPainter::RasterOp_SourceOrDestination;
}

Qt::PenStyle penStyleFor(LineDash dash)
{
    switch (dash) {
    case LineDash::Dash:
        return Qt::DashLine;
    case LineDash::Dot:
        return Qt::DotLine;
    case LineDash::DashDot:
        return Qt::DashDotLine;
    case LineDash::DashDotDot:
        return Qt::DashDotDotLine;
    default:
        return Qt::SolidLine;
    }
}

} // namespace

// The image is held by reference and must outlive the canvas. Cutting the area to the image's own
// rectangle lets finish() index scan lines without further checks; an area wholly outside becomes
// empty.
PainterCanvas::PainterCanvas(QImage &target, QPoint offset, QSize size)
    : target_(target), offset_(offset), area_(QRect(offset, size).intersected(target.rect()))
{
    painter_.begin(&target_);
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.setRenderHint(QPainter::TextAntialiasing, false);
    painter_.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Set before the translation because area_ is already in target pixels. Set afterwards, an
    // offset of (10, 20) would count twice and the clip would begin at (20, 40).
    painter_.setClipRect(area_);
    painter_.translate(offset_);
}

PainterCanvas::~PainterCanvas()
{
    finish();
}

void PainterCanvas::finish()
{
    if (painter_.isActive())
        painter_.end();
    if (!alphaTouched_)
        return;
    alphaTouched_ = false;
    for (int y = area_.top(); y <= area_.bottom(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(target_.scanLine(y));
        for (int x = area_.left(); x <= area_.right(); ++x)
            line[x] |= 0xFF000000u;
    }
}

void PainterCanvas::setClip(const DrawMode &mode)
{
    // clip_ starts out empty, just like a mode without a clip, so clipSet_ is needed to tell the
    // first call from a repeated one.
    if (clipSet_ && clip_ == mode.clip)
        return;
    clip_ = mode.clip;
    clipSet_ = true;
    // Both clips are given in target pixels, so the translation must be off while they are set.
    // The first replaces the old clip and the second can only narrow it, which keeps drawing
    // inside area_.
    painter_.resetTransform();
    painter_.setClipRect(area_);
    if (mode.clip)
        painter_.setClipRegion(mode.clip->translated(offset_), Qt::IntersectClip);
    painter_.translate(offset_);
}

// The colour goes in as the caller's and comes out black or white for the two fixed operations.
// False means draw nothing. The painter keeps what is set here until the next call, so a fill and
// a stroke each call it for themselves.
bool PainterCanvas::prepare(const DrawMode &mode, QColor &colour)
{
    if (!painter_.isActive() || mode.rop == RasterOp::Nop)
        return false;
    setClip(mode);
    switch (mode.rop) {
    case RasterOp::Black:
        colour = Qt::black;
        painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
        break;
    case RasterOp::White:
        colour = Qt::white;
        painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
        break;
    default: {
        const auto composition = compositionFor(mode.rop);
        painter_.setCompositionMode(composition);
        if (isRasterOp(composition))
            alphaTouched_ = true;
        break;
    }
    }
    painter_.setBackgroundMode(mode.opaqueBackground ? Qt::OpaqueMode : Qt::TransparentMode);
    painter_.setBackground(mode.background);
    return true;
}

void PainterCanvas::drawPath(const QPainterPath &path, Qt::FillRule rule, const FillStyle *fill,
                             const StrokeStyle *stroke, const DrawMode &mode)
{
    QPainterPath shape = path;
    shape.setFillRule(rule);
    if (fill) {
        QColor colour = fill->colour;
        if (prepare(mode, colour)) {
            QBrush brush;
            switch (fill->kind) {
            case FillKind::Solid:
                brush = QBrush(colour);
                break;
            case FillKind::Hatch:
                brush = QBrush(colour, fill->hatch);
                break;
            case FillKind::Pattern:
                brush = QBrush(fill->pattern);
                break;
            }
            // These two operations ignore the source, so a hatch or a pattern has to give way to
            // the flat colour from prepare().
            if (mode.rop == RasterOp::Black || mode.rop == RasterOp::White)
                brush = QBrush(colour);
            brush.setTransform(QTransform::fromTranslate(fill->origin.x(), fill->origin.y()));
            painter_.setPen(Qt::NoPen);
            painter_.setBrush(brush);
            painter_.drawPath(shape);
        }
    }
    if (stroke) {
        QColor colour = stroke->colour;
        if (prepare(mode, colour)) {
            QPen pen(colour);
            pen.setWidthF(stroke->width);
            pen.setCosmetic(stroke->width == 0);
            pen.setStyle(tooManyDashes(shape, *stroke) ? Qt::SolidLine : penStyleFor(stroke->dash));
            pen.setCapStyle(stroke->cap);
            // Round joins cost the most to stroke and cannot be told from
            // the others on lines this thin.
            pen.setJoinStyle(stroke->width < 3 && stroke->join == Qt::RoundJoin ? Qt::BevelJoin
                                                                                : stroke->join);
            pen.setMiterLimit(stroke->miterLimit);
            painter_.setPen(pen);
            // The brush of the fill may still be set. Left there, it would fill the shape a second
            // time, and an xor fill would cancel itself.
            painter_.setBrush(Qt::NoBrush);
            painter_.drawPath(shape);
        }
    }
}

void PainterCanvas::drawText(const TextRun &run, const DrawMode &mode)
{
    QColor colour = run.colour;
    DrawMode textMode = mode;
    if (!prepare(textMode, colour))
        return;
    // Comes before the test for empty text, so a run without letters can still paint its box.
    if (run.opaqueBox) {
        painter_.setPen(Qt::NoPen);
        painter_.setBrush(mode.background);
        painter_.drawPolygon(*run.opaqueBox);
    }
    if (run.text.isEmpty())
        return;
    // prepare() set the clip before this save, so restore() leaves in place the clip that clip_
    // remembers.
    painter_.save();
    painter_.setBackgroundMode(Qt::TransparentMode);
    painter_.setFont(run.font);
    painter_.setPen(colour);
    painter_.translate(run.origin);
    // QPainter turns clockwise for positive angles, so after the sign change a run angle of 90
    // makes the text read upwards.
    if (run.angle != 0)
        painter_.rotate(-run.angle);
    if (run.font.pixelSize() > kLargestRasterGlyph)
        drawTextOutlines(run, colour);
    else if (run.advances.empty())
        painter_.drawText(QPointF(0, 0), run.text);
    else if (!drawPlacedGlyphs(run))
        drawPlacedCharacters(run);
    painter_.restore();
}

// Large letters are filled as outlines: their cost then follows the part of
// the picture they cover, not their size (a turned glyph would otherwise be
// drawn whole into an image first).
void PainterCanvas::drawTextOutlines(const TextRun &run, const QColor &colour)
{
    QPainterPath outlines;
    if (run.advances.empty()) {
        outlines.addText(QPointF(0, 0), run.font, run.text);
    } else {
        double x = 0;
        const qsizetype n = run.text.size();
        for (qsizetype i = 0; i < n; ++i) {
            // A surrogate pair is one letter but has two advances, and both are added. With A, a
            // pair and B, and advances 10, 12, 0, 9, the letters start at 0, 10 and 22.
            const qsizetype length = run.text.at(i).isHighSurrogate() && i + 1 < n ? 2 : 1;
            outlines.addText(QPointF(x, 0), run.font, run.text.mid(i, length));
            for (qsizetype k = i; k < i + length && static_cast<std::size_t>(k) < run.advances.size(); ++k)
                x += run.advances[static_cast<std::size_t>(k)];
            i += length - 1;
        }
    }
    painter_.setPen(Qt::NoPen);
    painter_.setBrush(colour);
    painter_.drawPath(outlines);
}

// Shapes the whole run once and puts each glyph where the file says, when
// the text maps one character to one glyph in one font.
bool PainterCanvas::drawPlacedGlyphs(const TextRun &run)
{
    for (const QChar c : run.text)
        if (c.isSurrogate())
            return false;
    QTextLayout layout(run.text, run.font);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> glyphRuns = layout.glyphRuns();
    // Advances are matched to glyphs by index, so the counts must agree; a ligature, two letters
    // in one glyph, fails here. Nothing has been drawn yet, so the caller can still place the
    // characters one by one.
    if (glyphRuns.size() != 1 || glyphRuns[0].glyphIndexes().size() != run.text.size()
        || run.advances.size() < static_cast<std::size_t>(run.text.size()))
        return false;
    QGlyphRun glyphs = glyphRuns[0];
    QList<QPointF> positions = glyphs.positions();
    double x = 0;
    for (qsizetype i = 0; i < positions.size(); ++i) {
        positions[i].setX(x);
        x += run.advances[static_cast<std::size_t>(i)];
    }
    glyphs.setPositions(positions);
    // The layout measures glyph positions from the top of the line, with the baseline one ascent
    // below it. Moving up by the ascent puts the baseline at y = 0, where drawText() has it.
    painter_.drawGlyphRun(QPointF(0, -line.ascent()), glyphs);
    return true;
}

void PainterCanvas::drawPlacedCharacters(const TextRun &run)
{
    double x = 0;
    const qsizetype n = run.text.size();
    for (qsizetype i = 0; i < n; ++i) {
        qsizetype length = 1;
        if (run.text.at(i).isHighSurrogate() && i + 1 < n)
            length = 2;
        painter_.drawText(QPointF(x, 0), run.text.mid(i, length));
        for (qsizetype k = i; k < i + length; ++k)
            if (static_cast<std::size_t>(k) < run.advances.size())
                x += run.advances[static_cast<std::size_t>(k)];
        i += length - 1;
    }
}

void PainterCanvas::drawImage(const QImage &image, const QRectF &sourceRect, const QPolygonF &target,
                              std::uint32_t rop, const DrawMode &mode)
{
    if (!painter_.isActive() || image.isNull() || target.size() < 3 || sourceRect.width() == 0
        || sourceRect.height() == 0)
        return;
    const auto composition = compositionForBitmap(rop);
    if (!composition)
        return;
    setClip(mode);
    const QPointF tl = target[0];
    const QPointF tr = target[1];
    const QPointF bl = target[2];
    const double sw = sourceRect.width();
    const double sh = sourceRect.height();
    // Maps the source size onto the three corners; the fourth follows. A 100 by 50 source with
    // corners (10, 20), (210, 20) and (10, 120) gets scale 2 and shift (10, 20), so (100, 50)
    // lands on (210, 120).
    const QTransform placement((tr.x() - tl.x()) / sw, (tr.y() - tl.y()) / sw, (bl.x() - tl.x()) / sh,
                               (bl.y() - tl.y()) / sh, tl.x(), tl.y());
    if (!placement.isInvertible())
        return;
    painter_.save();
    painter_.setCompositionMode(*composition);
    if (isRasterOp(*composition))
        alphaTouched_ = true;
    // Combined with the current transform instead of replacing it, so the corners still count from
    // offset_.
    painter_.setTransform(placement, true);
    painter_.drawImage(QRectF(0, 0, sw, sh), image, sourceRect);
    painter_.restore();
}

} // namespace platform::metafile
