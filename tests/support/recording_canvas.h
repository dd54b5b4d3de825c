/*
 * Stores the arguments of each draw call by value, in one list per kind of call, so a test can
 * inspect them after the player has finished. A separate list of kinds keeps the sequence across
 * the three lists. Each draw method appends to its own list and to that sequence, and the two must
 * stay in step.
 */
#pragma once
// A canvas that keeps what the metafile player drew, for the tests.

#include "platform/metafile/canvas.h"

#include <optional>
#include <vector>

namespace testing_support {

struct DrawnPath {
    QPainterPath path; // picture pixels
    Qt::FillRule rule = Qt::OddEvenFill;
    std::optional<platform::metafile::FillStyle> fill;
    std::optional<platform::metafile::StrokeStyle> stroke;
    platform::metafile::DrawMode mode;
};

struct DrawnText {
    platform::metafile::TextRun run;
    platform::metafile::DrawMode mode;
};

struct DrawnImage {
    QImage image;
    QRectF source;
    QPolygonF target;
    std::uint32_t rop = 0;
    platform::metafile::DrawMode mode;
};

class RecordingCanvas final : public platform::metafile::Canvas {
public:
    enum class Kind { Path, Text, Image };

    void drawPath(const QPainterPath &path, Qt::FillRule rule, const platform::metafile::FillStyle *fill,
                  const platform::metafile::StrokeStyle *stroke,
                  const platform::metafile::DrawMode &mode) override
    {
        DrawnPath drawn{path, rule, std::nullopt, std::nullopt, mode};
        // A null fill or stroke leaves its optional empty. Otherwise the style itself is copied,
        // so the record does not depend on the caller's pointer after the call.
        if (fill)
            drawn.fill = *fill;
        if (stroke)
            drawn.stroke = *stroke;
        paths.push_back(std::move(drawn));
        order.push_back(Kind::Path);
    }
    void drawText(const platform::metafile::TextRun &run, const platform::metafile::DrawMode &mode) override
    {
        texts.push_back({run, mode});
        order.push_back(Kind::Text);
    }
    void drawImage(const QImage &image, const QRectF &source, const QPolygonF &target, std::uint32_t rop,
                   const platform::metafile::DrawMode &mode) override
    {
        images.push_back({image, source, target, rop, mode});
        order.push_back(Kind::Image);
    }

    std::vector<DrawnPath> paths;
    std::vector<DrawnText> texts;
    std::vector<DrawnImage> images;
    // Ties the lists together: the calls path, text, path give {Path, Text, Path}, and the second
    // Path here is paths[1].
    std::vector<Kind> order;
};

} // namespace testing_support
