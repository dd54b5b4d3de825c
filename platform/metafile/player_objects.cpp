// The player's objects: the object table, stock objects, and the pens and
// brushes that drawing takes from the device context.

#include "platform/metafile/player_internals.h"

namespace platform::metafile {

namespace {

// Object slots of a table filled at the lowest free slot.
constexpr std::uint32_t kMaxObjectSlots = 1 << 16;

// Numbers other than 6 and 8 keep the LogPen defaults: solid, black, width 0.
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
// Hatch 0 and any value outside the list become horizontal lines.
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
} // namespace

// The number comes without kStockBit. An unlisted number such as 9 or 15 gives no object, and
// selectObject then keeps the current selection.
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

std::optional<StrokeStyle> PlayerInternals::stroke() const
{
    const std::uint32_t dash = s.pen.style & penstyle::kStyleMask;
    // No value means that the outline is not drawn at all, which is not the same as a width of 0.
    if (dash == penstyle::kNull)
        return std::nullopt;
    StrokeStyle style;
    style.colour = QColor::fromRgb(s.pen.colour);
    const double width = std::abs(s.pen.width) * unitLength();
    // A width that overflowed or is not a number falls back to 0, the thinnest pen.
    style.width = std::isfinite(width) ? std::min(width, kFarAway) : 0;
    // Thin pens take the same 0 as a pen of width 0: 3 units at 0.4 pixels each are 1.2 and become
    // 0, while 4 units are 1.6 and keep their width.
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
    // Inside-frame and user-style pens land here too; LogPen holds no dash lengths from which a
    // user style could be drawn.
    default:
        style.dash = LineDash::Solid;
        break;
    }
    // The round cap has the value 0, so a pen without cap bits gets round ends; joins work the
    // same way below.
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

std::optional<FillStyle> PlayerInternals::fillOf(const LogBrush &brush) const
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
        // A pattern brush without an image paints nothing, like a null brush.
        if (brush.pattern.isNull())
            return std::nullopt;
        style.kind = FillKind::Pattern;
        // Colouring waits until the brush is used, so the same brush follows later changes of the
        // text and background colours.
        style.pattern = brush.monochrome ? colourMonochrome(brush.pattern) : brush.pattern;
        break;
    }
    // The brush origin is held in device units, so the logical mapping must not be applied to it.
    style.origin = clampPoint(p.deviceToPicture_.map(s.brushOrigin));
    return style;
}

std::optional<FillStyle> PlayerInternals::fill() const
{
    return fillOf(s.brush);
}

QImage PlayerInternals::colourMonochrome(const QImage &pattern) const
{
    // The conversion gives 32-bit pixels that can be overwritten in place, and works on a copy:
    // the brush keeps its own pattern for the next use with other colours.
    QImage out = pattern.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            line[x] = qGray(line[x]) < 128 ? s.textColour : s.background;
    }
    return out;
}

void Player::setObjectTableSize(std::uint32_t size)
{
    // Files often create more objects than their header says: the table
    // grows as needed, up to the 16-bit indexes the records can name.
    freeSlots_.clear();
    // Numbering restarts at slot 0 whatever the size, so this belongs before the first addObject.
    nextSlot_ = 0;
    (void)size;
}

void Player::countBitmap(const QImage &image)
{
    // The sum is a double, so a large width times height cannot overflow an int. Eight bitmaps of
    // 4096 by 4096 reach the limit of 134217728 exactly and pass; one more pixel fails. Deleting
    // an object gives nothing back.
    bitmapPixels_ += double(image.width()) * double(image.height());
    if (bitmapPixels_ > kMostBitmapPixels)
        fail(MetafileFault::TooLarge);
}

void Player::countBitmaps(const GdiObject &object)
{
    // A brush without a pattern holds a null image of 0 by 0 and adds nothing.
    if (const auto *brush = std::get_if<LogBrush>(&object))
        countBitmap(brush->pattern);
}

void Player::createObject(std::uint32_t index, GdiObject object)
{
    countBitmaps(object);
    // An object stored under such an index could not be selected, because selectObject reads the
    // high bit as a stock number.
    if (index & kStockBit)
        return;
    objects_[index] = std::move(object);
}

void Player::addObject(GdiObject object)
{
    countBitmaps(object);
    // The lowest slot not taken.
    std::uint32_t slot;
    // Free slots lie below nextSlot_, so they go first. With slots 0, 1 and 2 taken and 1 deleted,
    // the next object gets 1 and the one after it 3.
    if (!freeSlots_.empty()) {
        slot = *freeSlots_.begin();
        freeSlots_.erase(freeSlots_.begin());
    } else if (nextSlot_ < kMaxObjectSlots) {
        slot = nextSlot_++;
    } else {
        // With all 65536 slots taken the object is dropped and the play goes on.
        return;
    }
    objects_[slot] = std::move(object);
}

void Player::selectObject(std::uint32_t index)
{
    // Declared out here because object may point into it until the end of the call.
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
    // The state takes a copy, so deleting or replacing the table entry later does not change what
    // is selected. An OtherObject matches no branch and selects nothing.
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
        // The region replaces the clip instead of being combined with it. It is mapped now, so
        // later mapping changes do not move it, and a region without rectangles hides everything.
        state_->clip = unionOf(std::move(parts));
    }
}

void Player::deleteObject(std::uint32_t index)
{
    // A slot is freed just when an object was really there, so deleting twice is harmless. Objects
    // from createObject leave nextSlot_ at 0 and so never enter freeSlots_.
    if (objects_.erase(index) != 0 && index < nextSlot_)
        freeSlots_.insert(index);
}

const LogRegion *Player::regionObject(std::uint32_t index) const
{
    const auto found = objects_.find(index);
    // Null also when the object is of another kind. The pointer holds until that entry is deleted
    // or replaced; adding other entries does not move it.
    return found == objects_.end() ? nullptr : std::get_if<LogRegion>(&found->second);
}

const LogFont &Player::selectedFont() const
{
    // This refers to the live state: a later selectObject changes what the caller sees, so copy it
    // to keep a value.
    return state_->font;
}

} // namespace platform::metafile
