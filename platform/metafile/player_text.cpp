// The player's text: the font made for the selected logical font, and text
// runs placed by the alignment, escapement and advances of their record.

#include "platform/metafile/player_internals.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QtMath>

namespace platform::metafile {

namespace {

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
} // namespace

QFont PlayerInternals::font(double &emPixels) const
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

QFont PlayerInternals::makeFont(double scale, double &emPixels) const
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

} // namespace platform::metafile
