#include "platform/metafile/player.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLineF>
#include <QPolygonF>
#include <QtMath>
#include <algorithm>
#include <cmath>
#include <set>

namespace platform::metafile {

namespace {

// Picture coordinates are kept within this range: anything further out is
// off any bitmap the program makes, and the painter then fills and strokes
// in its fast fixed-point arithmetic rather than cutting shapes first.
constexpr double kFarAway = 1 << 22;

// SaveDC beyond this depth is ignored: each saved state is a copy.
constexpr std::size_t kMaxSavedStates = 1 << 16;

// Object slots of a table filled at the lowest free slot.
constexpr std::uint32_t kMaxObjectSlots = 1 << 16;

constexpr std::uint32_t kStockBit = 0x80000000u;

double clampCoordinate(double value)
{
    if (!std::isfinite(value))
        return 0;
    return std::clamp(value, -kFarAway, kFarAway);
}

QPointF clampPoint(QPointF p)
{
    return {clampCoordinate(p.x()), clampCoordinate(p.y())};
}

// The family Qt gives a face name that no font answers to.
const QString &unknownFamilyFallback()
{
    static const QString family = QFontInfo(QFont(QStringLiteral("Tramivo no such face"))).family();
    return family;
}

// Whether a font answers to the face name of `font` and can show its text:
// fontconfig may offer a dingbat font for a text face it does not have.
bool usableFace(const LogFont &font)
{
    constexpr std::uint8_t kSymbolCharset = 2;
    if (font.faceName.isEmpty())
        return false;
    const QString family = QFontInfo(QFont(font.faceName)).family();
    if (family == unknownFamilyFallback())
        return false;
    const bool symbolWanted = font.charSet == kSymbolCharset
        || font.faceName.contains(QLatin1String("symbol"), Qt::CaseInsensitive)
        || font.faceName.contains(QLatin1String("dingbat"), Qt::CaseInsensitive);
    return symbolWanted || !QFontDatabase::writingSystems(family).contains(QFontDatabase::Symbol);
}

// The union of many regions, joined in pairs: adding them one by one costs
// the square of their number (a region record may hold tens of thousands).
QRegion unionOf(std::vector<QRegion> parts)
{
    if (parts.empty())
        return {};
    while (parts.size() > 1) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < parts.size(); i += 2)
            parts[kept++] = i + 1 < parts.size() ? parts[i].united(parts[i + 1]) : parts[i];
        parts.resize(kept);
    }
    return parts.front();
}

// A polygon cut to a rectangle: cutting by each side in turn keeps the
// winding of every point inside.
QPolygonF clippedTo(const QPolygonF &polygon, const QRectF &area)
{
    enum class Side { Left, Right, Top, Bottom };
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
        const double t = vertical ? (edge - a.x()) / (b.x() - a.x()) : (edge - a.y()) / (b.y() - a.y());
        const QPointF p = a + (b - a) * t;
        return vertical ? QPointF(edge, p.y()) : QPointF(p.x(), edge);
    };
    QPolygonF out = polygon;
    for (const Side side : {Side::Left, Side::Right, Side::Top, Side::Bottom}) {
        const QPolygonF in = out;
        out.clear();
        for (qsizetype i = 0; i < in.size(); ++i) {
            const QPointF current = in[i];
            const QPointF previous = in[(i + in.size() - 1) % in.size()];
            if (inside(current, side)) {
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
    double rows = 0;
    for (qsizetype i = 0; i < polygon.size(); ++i)
        rows += std::abs(polygon[i].y() - polygon[(i + 1) % polygon.size()].y());
    return rows;
}

bool isUsable(double value)
{
    return std::isfinite(value) && std::abs(value) < 1e12;
}

// Millimetres per logical unit of the fixed map modes.
double millimetresPerUnit(MapMode mode)
{
    switch (mode) {
    case MapMode::LoMetric:
        return 0.1;
    case MapMode::HiMetric:
        return 0.01;
    case MapMode::LoEnglish:
        return 0.254;
    case MapMode::HiEnglish:
        return 0.0254;
    case MapMode::Twips:
        return 25.4 / 1440;
    default:
        return 0;
    }
}

LogPen stockPen(std::uint32_t number)
{
    LogPen pen;
    if (number == 6)
        pen.colour = qRgb(255, 255, 255);
    else if (number == 8)
        pen.style = penstyle::kNull;
    return pen;
}

LogBrush solidBrush(QRgb colour)
{
    LogBrush brush;
    brush.colour = colour;
    return brush;
}

std::optional<GdiObject> stockObject(std::uint32_t number)
{
    switch (number) {
    case 0:
    case 18:
        return solidBrush(qRgb(255, 255, 255));
    case 1:
        return solidBrush(qRgb(192, 192, 192));
    case 2:
        return solidBrush(qRgb(128, 128, 128));
    case 3:
        return solidBrush(qRgb(64, 64, 64));
    case 4:
        return solidBrush(qRgb(0, 0, 0));
    case 5: {
        LogBrush brush;
        brush.kind = BrushKind::Null;
        return brush;
    }
    case 6:
    case 7:
    case 8:
    case 19:
        return stockPen(number);
    case 10:
    case 11:
    case 16: {
        LogFont font;
        font.pitchAndFamily = 0x31; // fixed pitch, modern
        return font;
    }
    case 12:
    case 13:
    case 14:
    case 17:
        return LogFont{};
    default:
        return std::nullopt;
    }
}

Qt::BrushStyle hatchStyle(std::uint32_t hatch)
{
    switch (hatch) {
    case 1:
        return Qt::VerPattern;
    case 2:
        return Qt::FDiagPattern;
    case 3:
        return Qt::BDiagPattern;
    case 4:
        return Qt::CrossPattern;
    case 5:
        return Qt::DiagCrossPattern;
    default:
        return Qt::HorPattern;
    }
}

// Angle in degrees, as QPainterPath::arcTo counts it, of `point` seen from
// the centre of `box` (the ellipse's own proportions taken out).
double ellipseAngle(const QRectF &box, QPointF point)
{
    const QPointF centre = box.center();
    const double rx = std::max(std::abs(box.width()) / 2, 1e-9);
    const double ry = std::max(std::abs(box.height()) / 2, 1e-9);
    const double dx = (point.x() - centre.x()) / rx;
    const double dy = (point.y() - centre.y()) / ry;
    if (dx == 0 && dy == 0)
        return 0;
    return qRadiansToDegrees(std::atan2(-dy, dx));
}

} // namespace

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

// Everything derived from the state that the drawing code needs.
class PlayerInternals {
public:
    explicit PlayerInternals(Player &player) : p(player), s(*player.state_) { }

    QTransform pageToDevice() const
    {
        double sx = 1;
        double sy = 1;
        QPointF windowOrg = s.windowOrg;
        QPointF viewportOrg = s.viewportOrg;
        switch (s.mapMode) {
        case MapMode::Text:
            break;
        case MapMode::Isotropic:
        case MapMode::Anisotropic:
            sx = s.viewportExt.width() / s.windowExt.width();
            sy = s.viewportExt.height() / s.windowExt.height();
            if (s.mapMode == MapMode::Isotropic) {
                const double scale = std::min(std::abs(sx), std::abs(sy));
                sx = std::copysign(scale, sx);
                sy = std::copysign(scale, sy);
            }
            break;
        default: {
            const double mm = millimetresPerUnit(s.mapMode);
            sx = mm * p.pixelsPerMmX_;
            sy = -mm * p.pixelsPerMmY_;
            break;
        }
        }
        return QTransform(sx, 0, 0, sy, viewportOrg.x() - windowOrg.x() * sx,
                          viewportOrg.y() - windowOrg.y() * sy);
    }

    QTransform logicalToPicture() const { return s.world * pageToDevice() * p.deviceToPicture_; }

    QPointF map(QPointF point) const { return clampPoint(logicalToPicture().map(point)); }

    QPainterPath map(const QPainterPath &logical) const
    {
        const QTransform t = logicalToPicture();
        QPainterPath out = logical;
        for (int i = 0; i < out.elementCount(); ++i) {
            const QPainterPath::Element e = out.elementAt(i);
            const QPointF q = clampPoint(t.map(QPointF(e.x, e.y)));
            out.setElementPositionAt(i, q.x(), q.y());
        }
        return out;
    }

    // How long one logical unit is in picture pixels (geometric mean of the
    // two axes), for pen widths and font sizes.
    double unitLength() const
    {
        const QTransform t = logicalToPicture();
        const double det = std::abs(t.m11() * t.m22() - t.m12() * t.m21());
        return std::isfinite(det) ? std::sqrt(det) : 0;
    }

    // A box shape in picture pixels: GDI leaves out the right and bottom
    // edges of a box, which the painter would draw one pixel further.
    QRectF boxInPicture(const QRectF &box, bool &axisAligned) const
    {
        const QTransform t = logicalToPicture();
        axisAligned = t.m12() == 0 && t.m21() == 0;
        QRectF r = QRectF(map(box.topLeft()), map(box.bottomRight())).normalized();
        if (axisAligned) {
            if (r.width() >= 1)
                r.setRight(r.right() - 1);
            if (r.height() >= 1)
                r.setBottom(r.bottom() - 1);
        }
        return r;
    }

    DrawMode drawMode() const
    {
        DrawMode mode;
        mode.rop = s.rop;
        mode.opaqueBackground = s.opaqueBackground;
        mode.background = QColor::fromRgb(s.background);
        mode.clip = s.clip;
        return mode;
    }

    std::optional<StrokeStyle> stroke() const
    {
        const std::uint32_t dash = s.pen.style & penstyle::kStyleMask;
        if (dash == penstyle::kNull)
            return std::nullopt;
        StrokeStyle style;
        style.colour = QColor::fromRgb(s.pen.colour);
        const double width = std::abs(s.pen.width) * unitLength();
        style.width = std::isfinite(width) ? std::min(width, kFarAway) : 0;
        if (style.width < 1.5)
            style.width = 0;
        switch (dash) {
        case penstyle::kDash:
            style.dash = LineDash::Dash;
            break;
        case penstyle::kDot:
        case penstyle::kAlternate:
            style.dash = LineDash::Dot;
            break;
        case penstyle::kDashDot:
            style.dash = LineDash::DashDot;
            break;
        case penstyle::kDashDotDot:
            style.dash = LineDash::DashDotDot;
            break;
        default:
            style.dash = LineDash::Solid;
            break;
        }
        switch (s.pen.style & penstyle::kEndCapMask) {
        case penstyle::kEndCapSquare:
            style.cap = Qt::SquareCap;
            break;
        case penstyle::kEndCapFlat:
            style.cap = Qt::FlatCap;
            break;
        default:
            style.cap = Qt::RoundCap;
            break;
        }
        switch (s.pen.style & penstyle::kJoinMask) {
        case penstyle::kJoinBevel:
            style.join = Qt::BevelJoin;
            break;
        case penstyle::kJoinMiter:
            style.join = Qt::MiterJoin;
            break;
        default:
            style.join = Qt::RoundJoin;
            break;
        }
        style.miterLimit = s.miterLimit;
        return style;
    }

    std::optional<FillStyle> fillOf(const LogBrush &brush) const
    {
        FillStyle style;
        switch (brush.kind) {
        case BrushKind::Null:
            return std::nullopt;
        case BrushKind::Solid:
            style.kind = FillKind::Solid;
            style.colour = QColor::fromRgb(brush.colour);
            break;
        case BrushKind::Hatched:
            style.kind = FillKind::Hatch;
            style.colour = QColor::fromRgb(brush.colour);
            style.hatch = hatchStyle(brush.hatch);
            break;
        case BrushKind::Pattern:
            if (brush.pattern.isNull())
                return std::nullopt;
            style.kind = FillKind::Pattern;
            style.pattern = brush.monochrome ? colourMonochrome(brush.pattern) : brush.pattern;
            break;
        }
        style.origin = clampPoint(p.deviceToPicture_.map(s.brushOrigin));
        return style;
    }

    std::optional<FillStyle> fill() const { return fillOf(s.brush); }

    // Monochrome patterns take the text colour for their dark bits and the
    // background colour for the light ones.
    QImage colourMonochrome(const QImage &pattern) const
    {
        QImage out = pattern.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < out.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
            for (int x = 0; x < out.width(); ++x)
                line[x] = qGray(line[x]) < 128 ? s.textColour : s.background;
        }
        return out;
    }

    // Draws a closed shape or adds it to the path being built.
    void shape(const QPainterPath &picturePath, bool filled)
    {
        if (s.inPath) {
            s.path.addPath(picturePath);
            s.figureOpen = false;
            return;
        }
        const auto strokeStyle = stroke();
        const auto fillStyle = filled ? fill() : std::nullopt;
        if (!strokeStyle && !fillStyle)
            return;
        p.canvas_.drawPath(picturePath, s.fillRule, fillStyle ? &*fillStyle : nullptr,
                           strokeStyle ? &*strokeStyle : nullptr, drawMode());
    }

    // Lines from the current position (open figures).
    void lines(const QPainterPath &picturePath)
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

    // Continues the path's current figure with picturePath, whose first
    // element is a move to the current position.
    void appendOpen(const QPainterPath &picturePath)
    {
        if (picturePath.elementCount() == 0)
            return;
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

    QPainterPath polyPath(std::span<const QPointF> points, bool closed) const
    {
        QPainterPath path;
        if (points.empty())
            return path;
        const QTransform t = logicalToPicture();
        QPolygonF polygon;
        polygon.reserve(static_cast<qsizetype>(points.size()));
        for (const QPointF &point : points)
            polygon.append(clampPoint(t.map(point)));
        path.addPolygon(polygon);
        if (closed)
            path.closeSubpath();
        return path;
    }

    QPainterPath bezierPath(QPointF start, std::span<const QPointF> controls) const
    {
        const QTransform t = logicalToPicture();
        QPainterPath path;
        path.moveTo(clampPoint(t.map(start)));
        for (std::size_t i = 0; i + 2 < controls.size(); i += 3)
            path.cubicTo(clampPoint(t.map(controls[i])), clampPoint(t.map(controls[i + 1])),
                         clampPoint(t.map(controls[i + 2])));
        return path;
    }

    double arcSweep(double start, double end) const
    {
        double sweep = s.clockwise ? start - end : end - start;
        sweep = std::fmod(sweep, 360.0);
        if (sweep <= 0)
            sweep += 360;
        return s.clockwise ? -sweep : sweep;
    }

    // The arc of the ellipse in `box` from the ray through `start` to the ray
    // through `end`, in logical coordinates.
    void arcPath(QPainterPath &path, const QRectF &box, QPointF start, QPointF end, bool moveFirst) const
    {
        const QRectF r = box.normalized();
        const double a0 = ellipseAngle(r, start);
        const double a1 = ellipseAngle(r, end);
        const double sweep = arcSweep(a0, a1);
        if (moveFirst)
            path.arcMoveTo(r, a0);
        path.arcTo(r, a0, sweep);
    }

    QRegion pictureRegion(const QRectF &pictureRect) const
    {
        const QRectF r = pictureRect.normalized();
        const QPointF tl = clampPoint(r.topLeft());
        const QPointF br = clampPoint(r.bottomRight());
        return QRegion(
            QRect(QPoint(qRound(tl.x()), qRound(tl.y())), QPoint(qRound(br.x()) - 1, qRound(br.y()) - 1)));
    }

    QRegion logicalRectRegion(const QRectF &box) const
    {
        const QPolygonF mapped = logicalToPicture().map(QPolygonF(box.normalized()));
        return pictureRegion(QRectF(clampPoint(mapped.boundingRect().topLeft()),
                                    clampPoint(mapped.boundingRect().bottomRight())));
    }

    static QRegion everything()
    {
        const int far = static_cast<int>(kFarAway);
        return QRegion(-far, -far, 2 * far, 2 * far);
    }

    void combineClip(const QRegion &region, ClipCombine mode)
    {
        const QRegion current = s.clip.value_or(everything());
        switch (mode) {
        case ClipCombine::And:
            s.clip = current.intersected(region);
            break;
        case ClipCombine::Or:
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

    QPainterPath rectsPath(const std::vector<QRectF> &rects) const
    {
        QPainterPath path;
        const QTransform t = logicalToPicture();
        for (const QRectF &r : rects) {
            QPolygonF polygon = t.map(QPolygonF(r.normalized()));
            for (QPointF &point : polygon)
                point = clampPoint(point);
            path.addPolygon(polygon);
            path.closeSubpath();
        }
        return path;
    }

    QFont font(double &emPixels) const
    {
        const double scale = std::abs(logicalToPicture().m22()) > 0 ? verticalUnitLength() : unitLength();
        Player::FontCache &cache = p.fontCache_;
        if (!cache.valid || cache.scale != scale || !(cache.key == s.font)) {
            cache.font = makeFont(scale, cache.emPixels);
            cache.key = s.font;
            cache.scale = scale;
            cache.valid = true;
        }
        emPixels = cache.emPixels;
        return cache.font;
    }

    QFont makeFont(double scale, double &emPixels) const
    {
        const LogFont &f = s.font;
        QFont font;
        if (!f.faceName.isEmpty())
            font.setFamily(f.faceName);
        // The family byte only guides the choice when the face name itself
        // finds nothing usable: a hint makes Qt pass over the fonts that
        // fontconfig offers in place of a named one (Arial, Times...).
        if (!usableFace(f)) {
            if (!f.faceName.isEmpty())
                font.setStyleHint(QFont::SansSerif);
            switch (f.pitchAndFamily & 0xF0) {
            case 0x10:
                font.setStyleHint(QFont::Serif);
                break;
            case 0x20:
                font.setStyleHint(QFont::SansSerif);
                break;
            case 0x30:
                font.setStyleHint(QFont::TypeWriter);
                break;
            case 0x40:
                font.setStyleHint(QFont::Cursive);
                break;
            case 0x50:
                font.setStyleHint(QFont::Decorative);
                break;
            default:
                break;
            }
        }
        if ((f.pitchAndFamily & 0x03) == 1)
            font.setFixedPitch(true);
        if (f.weight > 0)
            font.setWeight(static_cast<QFont::Weight>(std::clamp(f.weight, 100, 900)));
        font.setItalic(f.italic);
        font.setUnderline(f.underline);
        font.setStrikeOut(f.strikeOut);
        font.setStyleStrategy(QFont::NoAntialias);
        font.setKerning(false);

        // Height in picture pixels; a positive height is the whole cell
        // (ascent + descent), a negative one the character height alone.
        double height = f.height == 0 ? 12 : std::abs(static_cast<double>(f.height)) * scale;
        if (!std::isfinite(height))
            height = 0;
        height = std::min(height, 16384.0);
        emPixels = height;
        if (f.height > 0 && height >= 1) {
            QFont probe = font;
            probe.setPixelSize(std::max(1, qRound(height)));
            const QFontMetricsF metrics(probe);
            if (metrics.height() > 0)
                emPixels = height * height / metrics.height();
        }
        font.setPixelSize(std::max(1, qRound(emPixels)));
        return font;
    }

    double verticalUnitLength() const
    {
        const QTransform t = logicalToPicture();
        return std::hypot(t.m21(), t.m22());
    }

    double horizontalUnitLength() const
    {
        const QTransform t = logicalToPicture();
        return std::hypot(t.m11(), t.m12());
    }

    enum class PathUse { Fill, Stroke, Both };

    void drawCurrentPath(PathUse use)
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

    Player &p;
    Player::State &s;
};

Player::Player(Canvas &canvas) : canvas_(canvas), state_(std::make_unique<State>()) { }

Player::~Player() = default;

void Player::setDeviceToPicture(const QTransform &transform)
{
    deviceToPicture_ = transform;
}

void Player::setDeviceResolution(double pixelsPerMillimetreX, double pixelsPerMillimetreY)
{
    if (isUsable(pixelsPerMillimetreX) && pixelsPerMillimetreX > 0)
        pixelsPerMmX_ = pixelsPerMillimetreX;
    if (isUsable(pixelsPerMillimetreY) && pixelsPerMillimetreY > 0)
        pixelsPerMmY_ = pixelsPerMillimetreY;
}

void Player::setPictureArea(const QRect &area)
{
    clipArea_ = QRectF(area).adjusted(-1, -1, 1, 1);
}

void Player::setObjectTableSize(std::uint32_t size)
{
    // Files often create more objects than their header says: the table
    // grows as needed, up to the 16-bit indexes the records can name.
    freeSlots_.clear();
    nextSlot_ = 0;
    (void)size;
}

// --- Mapping ---

void Player::setMapMode(MapMode mode)
{
    state_->mapMode = mode;
}

void Player::setWindowOrg(QPointF origin)
{
    if (isUsable(origin.x()) && isUsable(origin.y()))
        state_->windowOrg = origin;
}

void Player::setWindowExt(QSizeF extent)
{
    if (extent.width() != 0 && extent.height() != 0 && isUsable(extent.width()) && isUsable(extent.height()))
        state_->windowExt = extent;
}

void Player::setViewportOrg(QPointF origin)
{
    if (isUsable(origin.x()) && isUsable(origin.y()))
        state_->viewportOrg = origin;
}

void Player::setViewportExt(QSizeF extent)
{
    if (extent.width() != 0 && extent.height() != 0 && isUsable(extent.width()) && isUsable(extent.height()))
        state_->viewportExt = extent;
}

void Player::offsetWindowOrg(QPointF offset)
{
    setWindowOrg(state_->windowOrg + offset);
}

void Player::offsetViewportOrg(QPointF offset)
{
    setViewportOrg(state_->viewportOrg + offset);
}

void Player::scaleWindowExt(double xNum, double xDenom, double yNum, double yDenom)
{
    if (xDenom == 0 || yDenom == 0)
        return;
    setWindowExt(
        QSizeF(state_->windowExt.width() * xNum / xDenom, state_->windowExt.height() * yNum / yDenom));
}

void Player::scaleViewportExt(double xNum, double xDenom, double yNum, double yDenom)
{
    if (xDenom == 0 || yDenom == 0)
        return;
    setViewportExt(
        QSizeF(state_->viewportExt.width() * xNum / xDenom, state_->viewportExt.height() * yNum / yDenom));
}

namespace {
bool isUsable(const QTransform &t)
{
    for (double v : {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()})
        if (!isUsable(v))
            return false;
    // A world transform that flattens everything cannot be inverted by the
    // files that rely on it, and draws nothing sensible.
    return t.m11() * t.m22() - t.m12() * t.m21() != 0;
}
} // namespace

void Player::setWorldTransform(const QTransform &transform)
{
    if (isUsable(transform))
        state_->world = transform;
}

void Player::modifyWorldTransform(const QTransform &transform, WorldTransformMode mode)
{
    switch (mode) {
    case WorldTransformMode::Identity:
        state_->world = QTransform();
        break;
    case WorldTransformMode::LeftMultiply:
        if (isUsable(transform))
            setWorldTransform(transform * state_->world);
        break;
    case WorldTransformMode::RightMultiply:
        if (isUsable(transform))
            setWorldTransform(state_->world * transform);
        break;
    case WorldTransformMode::Set:
        setWorldTransform(transform);
        break;
    }
}

// --- Device context ---

void Player::saveDC()
{
    if (saved_.size() < kMaxSavedStates)
        saved_.push_back(*state_);
}

void Player::restoreDC(std::int32_t which)
{
    const auto depth = static_cast<std::int64_t>(saved_.size());
    std::int64_t target; // index of the state to restore
    if (which < 0)
        target = depth + which;
    else if (which > 0)
        target = which - 1;
    else
        return;
    if (target < 0 || target >= depth)
        return;
    *state_ = saved_[static_cast<std::size_t>(target)];
    saved_.resize(static_cast<std::size_t>(target));
}

void Player::setBackgroundMode(bool opaque)
{
    state_->opaqueBackground = opaque;
}

void Player::setBackgroundColour(QRgb colour)
{
    state_->background = colour | 0xFF000000u;
}

void Player::setTextColour(QRgb colour)
{
    state_->textColour = colour | 0xFF000000u;
}

void Player::setTextAlign(std::uint32_t flags)
{
    state_->textAlign = flags;
}

void Player::setFillRule(Qt::FillRule rule)
{
    state_->fillRule = rule;
}

void Player::setRop2(std::uint32_t rop)
{
    if (rop >= 1 && rop <= 16)
        state_->rop = static_cast<RasterOp>(rop);
}

void Player::setMiterLimit(double limit)
{
    if (isUsable(limit) && limit > 0)
        state_->miterLimit = limit;
}

void Player::setArcDirectionClockwise(bool clockwise)
{
    state_->clockwise = clockwise;
}

void Player::setBrushOrigin(QPointF device)
{
    if (isUsable(device.x()) && isUsable(device.y()))
        state_->brushOrigin = device;
}

// --- Objects ---

void Player::countBitmap(const QImage &image)
{
    bitmapPixels_ += double(image.width()) * double(image.height());
    if (bitmapPixels_ > kMostBitmapPixels)
        fail(MetafileFault::TooLarge);
}

void Player::countBitmaps(const GdiObject &object)
{
    if (const auto *brush = std::get_if<LogBrush>(&object))
        countBitmap(brush->pattern);
}

void Player::createObject(std::uint32_t index, GdiObject object)
{
    countBitmaps(object);
    if (index & kStockBit)
        return;
    objects_[index] = std::move(object);
}

void Player::addObject(GdiObject object)
{
    countBitmaps(object);
    // The lowest slot not taken.
    std::uint32_t slot;
    if (!freeSlots_.empty()) {
        slot = *freeSlots_.begin();
        freeSlots_.erase(freeSlots_.begin());
    } else if (nextSlot_ < kMaxObjectSlots) {
        slot = nextSlot_++;
    } else {
        return;
    }
    objects_[slot] = std::move(object);
}

void Player::selectObject(std::uint32_t index)
{
    std::optional<GdiObject> stock;
    const GdiObject *object = nullptr;
    if (index & kStockBit) {
        stock = stockObject(index & ~kStockBit);
        if (stock)
            object = &*stock;
    } else if (const auto found = objects_.find(index); found != objects_.end()) {
        object = &found->second;
    }
    if (!object)
        return;
    if (const auto *pen = std::get_if<LogPen>(object))
        state_->pen = *pen;
    else if (const auto *brush = std::get_if<LogBrush>(object))
        state_->brush = *brush;
    else if (const auto *font = std::get_if<LogFont>(object))
        state_->font = *font;
    else if (const auto *region = std::get_if<LogRegion>(object)) {
        PlayerInternals in(*this);
        std::vector<QRegion> parts;
        parts.reserve(region->rects.size());
        for (const QRectF &r : region->rects)
            parts.push_back(in.logicalRectRegion(r));
        state_->clip = unionOf(std::move(parts));
    }
}

void Player::deleteObject(std::uint32_t index)
{
    if (objects_.erase(index) != 0 && index < nextSlot_)
        freeSlots_.insert(index);
}

const LogRegion *Player::regionObject(std::uint32_t index) const
{
    const auto found = objects_.find(index);
    return found == objects_.end() ? nullptr : std::get_if<LogRegion>(&found->second);
}

// --- Drawing ---

void Player::moveTo(QPointF point)
{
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
    PlayerInternals in(*this);
    if (state_->inPath) {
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
    QPainterPath path;
    std::size_t at = 0;
    for (const std::uint32_t count : counts) {
        if (count > points.size() - at)
            break;
        if (count >= 2)
            path.addPath(in.polyPath(points.subspan(at, count), true));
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
    state_->position = points[points.size() - points.size() % 3 - 1];
}

void Player::polyDraw(std::span<const QPointF> points, std::span<const std::uint8_t> types)
{
    const std::size_t n = std::min(points.size(), types.size());
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t type = types[i] & 0x06;
        if (type == 0x06) {
            moveTo(points[i]);
        } else if (type == 0x02) {
            lineTo(points[i]);
        } else if (type == 0x04 && i + 2 < n) {
            polyBezierTo(points.subspan(i, 3));
            i += 2;
        }
        if ((types[i] & 0x01) && state_->inPath)
            closeFigure();
    }
}

void Player::rectangle(const QRectF &box)
{
    PlayerInternals in(*this);
    bool aligned = false;
    const QRectF r = in.boxInPicture(box, aligned);
    QPainterPath path;
    if (aligned) {
        path.addRect(r);
    } else {
        QPainterPath logical;
        logical.addRect(box.normalized());
        path = in.map(logical);
    }
    in.shape(path, true);
}

void Player::roundRect(const QRectF &box, QSizeF corner)
{
    PlayerInternals in(*this);
    QPainterPath logical;
    logical.addRoundedRect(box.normalized(), std::abs(corner.width()) / 2, std::abs(corner.height()) / 2);
    in.shape(in.map(logical), true);
}

void Player::ellipse(const QRectF &box)
{
    PlayerInternals in(*this);
    bool aligned = false;
    const QRectF r = in.boxInPicture(box, aligned);
    QPainterPath path;
    if (aligned) {
        path.addEllipse(r);
    } else {
        QPainterPath logical;
        logical.addEllipse(box.normalized());
        path = in.map(logical);
    }
    in.shape(path, true);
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
    state_->position = logical.currentPosition();
}

void Player::chord(const QRectF &box, QPointF start, QPointF end)
{
    PlayerInternals in(*this);
    QPainterPath logical;
    in.arcPath(logical, box, start, end, true);
    logical.closeSubpath();
    in.shape(in.map(logical), true);
}

void Player::pie(const QRectF &box, QPointF start, QPointF end)
{
    PlayerInternals in(*this);
    const QRectF r = box.normalized();
    QPainterPath logical;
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
    path.addRect(QRectF(std::floor(p.x()), std::floor(p.y()), 1, 1));
    FillStyle fill;
    fill.colour = QColor::fromRgb(colour | 0xFF000000u);
    DrawMode mode = in.drawMode();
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

void Player::selectClipPath(ClipCombine mode)
{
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
    if (rowCrossings(shape) > kMostClipRowCrossings)
        fail(MetafileFault::TooLarge);
    in.combineClip(QRegion(shape.toPolygon(), state_->fillRule), mode);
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
    const QPointF shift = clampPoint(
        QPointF(t.m11() * offset.x() + t.m21() * offset.y(), t.m12() * offset.x() + t.m22() * offset.y()));
    state_->clip->translate(qRound(shift.x()), qRound(shift.y()));
}

void Player::selectClipRegion(const std::optional<std::vector<QRectF>> &deviceRects, ClipCombine mode)
{
    PlayerInternals in(*this);
    if (!deviceRects) {
        if (mode == ClipCombine::Copy)
            state_->clip.reset();
        return;
    }
    std::vector<QRegion> parts;
    parts.reserve(deviceRects->size());
    for (const QRectF &r : *deviceRects) {
        const QRectF mapped = deviceToPicture_.map(QPolygonF(r.normalized())).boundingRect();
        parts.push_back(
            in.pictureRegion(QRectF(clampPoint(mapped.topLeft()), clampPoint(mapped.bottomRight()))));
    }
    in.combineClip(unionOf(std::move(parts)), mode);
}

// --- Regions ---

void Player::fillRegion(const std::vector<QRectF> &rects, std::optional<std::uint32_t> brushIndex)
{
    PlayerInternals in(*this);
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
    canvas_.drawPath(in.rectsPath(rects), Qt::WindingFill, &*fill, nullptr, in.drawMode());
}

void Player::frameRegion(const std::vector<QRectF> &rects, std::uint32_t brushIndex, QSizeF frame)
{
    std::vector<QRectF> edges;
    const double w = std::abs(frame.width());
    const double h = std::abs(frame.height());
    for (const QRectF &box : rects) {
        const QRectF r = box.normalized();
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
    mode.rop = RasterOp::Not;
    canvas_.drawPath(in.rectsPath(rects), Qt::WindingFill, &fill, nullptr, mode);
}

// --- Text ---

void Player::textOut(QPointF reference, const QString &text, std::span<const double> advances,
                     const TextOptions &options)
{
    PlayerInternals in(*this);
    State &s = *state_;
    if (s.inPath)
        return;
    const bool updateCp = (s.textAlign & textalign::kUpdateCp) != 0;
    const QPointF logicalStart = updateCp ? s.position : reference;

    double em = 0;
    TextRun run;
    run.font = in.font(em);
    run.colour = QColor::fromRgb(s.textColour);
    run.text = text;
    const QFontMetricsF metrics(run.font);

    // The baseline's direction on the picture: the escapement turned by the
    // mapping (which may mirror or rotate).
    const QTransform t = in.logicalToPicture();
    const double xUnit = in.horizontalUnitLength();
    const double worldAngle = qRadiansToDegrees(std::atan2(-t.m12(), t.m11()));
    run.angle = s.font.escapement / 10.0 + (std::isfinite(worldAngle) ? worldAngle : 0);
    const double radians = qDegreesToRadians(run.angle);
    const QPointF along(std::cos(radians), -std::sin(radians));
    const QPointF down(std::sin(radians), std::cos(radians));

    double width = 0;
    if (!advances.empty()) {
        run.advances.reserve(advances.size());
        for (const double a : advances) {
            const double px = std::isfinite(a * xUnit) ? std::clamp(a * xUnit, -kFarAway, kFarAway) : 0;
            run.advances.push_back(px);
            width += px;
        }
    } else {
        width = metrics.horizontalAdvance(text);
    }

    double dx = 0;
    switch (s.textAlign & textalign::kHorizontalMask) {
    case textalign::kRight:
        dx = -width;
        break;
    case textalign::kCenter:
        dx = -width / 2;
        break;
    default:
        break;
    }
    double dy = 0;
    switch (s.textAlign & textalign::kVerticalMask) {
    case textalign::kBaseline:
        break;
    case textalign::kBottom:
        dy = -metrics.descent();
        break;
    default:
        dy = metrics.ascent();
        break;
    }
    const QPointF start = in.map(logicalStart);
    run.origin = clampPoint(start + along * dx + down * dy);

    DrawMode mode = in.drawMode();
    if (options.rect && options.opaque) {
        QPolygonF box = t.map(QPolygonF(options.rect->normalized()));
        for (QPointF &point : box)
            point = clampPoint(point);
        run.opaqueBox = box;
    } else if (s.opaqueBackground && !text.isEmpty()) {
        const QPointF top = run.origin - down * metrics.ascent();
        run.opaqueBox = QPolygonF({top, top + along * width, top + along * width + down * metrics.height(),
                                   top + down * metrics.height()});
    }
    if (options.rect && options.clipped) {
        const QRegion box = in.logicalRectRegion(*options.rect);
        mode.clip = mode.clip ? mode.clip->intersected(box) : box;
    }

    if (updateCp && xUnit > 0)
        s.position = logicalStart + QPointF((dx + width) / xUnit, 0);

    if (em < 0.5 && !run.opaqueBox)
        return;
    if (em < 0.5)
        run.text.clear();
    canvas_.drawText(run, mode);
}

// --- Bitmaps ---

void Player::drawBitmap(const QImage &image, const QRectF &source, const QRectF &destination,
                        std::uint32_t rop3)
{
    countBitmap(image);
    if (image.isNull() || state_->inPath)
        return;
    PlayerInternals in(*this);
    const QTransform t = in.logicalToPicture();
    QPolygonF target;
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
    logical.addRect(destination.normalized());
    canvas_.drawPath(in.map(logical), Qt::WindingFill, &*fill, nullptr, mode);
}

} // namespace platform::metafile
