// The player's device context: set-up, mapping, world transform, saved
// states and the simple settings.

#include "platform/metafile/player_internals.h"

namespace platform::metafile {

namespace {

// SaveDC beyond this depth is ignored: each saved state is a copy.
constexpr std::size_t kMaxSavedStates = 1 << 16;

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
    // Text, Isotropic and Anisotropic have no fixed size, and pageToDevice handles them without
    // asking here.
    default:
        return 0;
    }
}

} // namespace

// Builds the scale and offset that bring the window origin onto the viewport origin. With window
// origin 100, viewport origin 10 and a scale of 2, the offset is 10 - 200 = -190, so x = 100 lands
// on 10.
QTransform PlayerInternals::pageToDevice() const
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
        // A zero window extent would make these scales infinite, which is why setWindowExt refuses
        // one.
        sx = s.viewportExt.width() / s.windowExt.width();
        sy = s.viewportExt.height() / s.windowExt.height();
        if (s.mapMode == MapMode::Isotropic) {
            // Both axes take the smaller magnitude but keep their own signs, so a flipped axis
            // stays flipped: 2 and -3 become 2 and -2.
            const double scale = std::min(std::abs(sx), std::abs(sy));
            sx = std::copysign(scale, sx);
            sy = std::copysign(scale, sy);
        }
        break;
    default: {
        const double mm = millimetresPerUnit(s.mapMode);
        sx = mm * p.pixelsPerMmX_;
        // In the fixed modes y grows upwards, while on the device it grows downwards.
        sy = -mm * p.pixelsPerMmY_;
        break;
    }
    }
    return QTransform(sx, 0, 0, sy, viewportOrg.x() - windowOrg.x() * sx,
                      viewportOrg.y() - windowOrg.y() * sy);
}

QTransform PlayerInternals::logicalToPicture() const
{
    // In Qt the left factor applies first: world, then page, then picture. Swapping factors would
    // change the result wherever a scale meets an offset.
    return s.world * pageToDevice() * p.deviceToPicture_;
}

QPointF PlayerInternals::map(QPointF point) const
{
    return clampPoint(logicalToPicture().map(point));
}

// Moves the elements one by one, control points included, so that each passes the same clamp as a
// single mapped point and keeps its element type.
QPainterPath PlayerInternals::map(const QPainterPath &logical) const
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

// The square root of the area scale, a mean over both directions: scales of 2 and 8 give 4. A
// mapping that overflowed counts as 0.
double PlayerInternals::unitLength() const
{
    const QTransform t = logicalToPicture();
    const double det = std::abs(t.m11() * t.m22() - t.m12() * t.m21());
    return std::isfinite(det) ? std::sqrt(det) : 0;
}

// The picture length of a logical step of one along y. Taking the whole vector keeps it right
// under rotation, where m22 alone may be 0.
double PlayerInternals::verticalUnitLength() const
{
    const QTransform t = logicalToPicture();
    return std::hypot(t.m21(), t.m22());
}

double PlayerInternals::horizontalUnitLength() const
{
    const QTransform t = logicalToPicture();
    return std::hypot(t.m11(), t.m12());
}

// The result is a copy, so textOut can narrow its clip for one call without touching the state.
DrawMode PlayerInternals::drawMode() const
{
    DrawMode mode;
    mode.rop = s.rop;
    mode.opaqueBackground = s.opaqueBackground;
    mode.background = QColor::fromRgb(s.background);
    mode.clip = s.clip;
    return mode;
}

Player::Player(Canvas &canvas) : canvas_(canvas), state_(std::make_unique<State>()) { }

Player::~Player() = default;

void Player::setDeviceToPicture(const QTransform &transform)
{
    deviceToPicture_ = transform;
}

void Player::setDeviceResolution(double pixelsPerMillimetreX, double pixelsPerMillimetreY)
{
    // Each axis is judged alone; a refused value leaves the earlier resolution in place.
    if (isUsable(pixelsPerMillimetreX) && pixelsPerMillimetreX > 0)
        pixelsPerMmX_ = pixelsPerMillimetreX;
    if (isUsable(pixelsPerMillimetreY) && pixelsPerMillimetreY > 0)
        pixelsPerMmY_ = pixelsPerMillimetreY;
}

void Player::setPictureArea(const QRect &area)
{
    // The margin is one unit on each side: an area of 100 by 50 at the origin becomes 102 by 52 at
    // (-1, -1).
    clipArea_ = QRectF(area).adjusted(-1, -1, 1, 1);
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

// A negative extent is accepted and flips its axis. If either side is refused, the old extent
// stays whole.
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
    // Going through the setter means that a sum which is no longer usable is dropped and the old
    // origin kept.
    setWindowOrg(state_->windowOrg + offset);
}

void Player::offsetViewportOrg(QPointF offset)
{
    setViewportOrg(state_->viewportOrg + offset);
}

// Both axes change or neither does. A width of 300 scaled by 2/3 becomes 200; a zero numerator
// gives a zero extent, which setWindowExt then refuses.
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
bool isUsableTransform(const QTransform &t)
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
    if (isUsableTransform(transform))
        state_->world = transform;
}

// LeftMultiply applies the new transform to points before the current one, RightMultiply after it.
// The product is tested again in setWorldTransform, because two usable transforms can still
// multiply to an overflow.
void Player::modifyWorldTransform(const QTransform &transform, WorldTransformMode mode)
{
    switch (mode) {
    case WorldTransformMode::Identity:
        state_->world = QTransform();
        break;
    case WorldTransformMode::LeftMultiply:
        if (isUsableTransform(transform))
            setWorldTransform(transform * state_->world);
        break;
    case WorldTransformMode::RightMultiply:
        if (isUsableTransform(transform))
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

// A negative number counts back from the latest saved state, a positive one from 1 at the oldest:
// with three saved, -1 and 3 both mean index 2. Zero or a number out of range changes nothing.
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
    // The restored state leaves the stack together with all those saved after it.
    saved_.resize(static_cast<std::size_t>(target));
}

void Player::setBackgroundMode(bool opaque)
{
    state_->opaqueBackground = opaque;
}

void Player::setBackgroundColour(QRgb colour)
{
    // The top byte of a QRgb is its alpha; setting it makes the colour opaque whatever the caller
    // left there.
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
    // Values outside 1 to 16 keep the current operation, so the cast is not reached with them.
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

} // namespace platform::metafile
