#include "export/preview_camera.h"

#include <algorithm>
#include <cmath>

namespace exporting {

namespace {

// A drag across this many pixels turns the mesh half a turn, as in f3d.
constexpr float kDegreesPerPixel = 0.4f;
// One wheel notch brings the eye this much closer.
constexpr double kZoomPerNotch = 0.85;
// The first view leaves this share of the widget around the mesh.
constexpr float kFrameMargin = 1.1f;
// The eye comes no closer to the centre than this share of the mesh's size,
// and the near plane stays this share of the distance away.
constexpr float kClosest = 0.02f;
constexpr float kNearShare = 0.001f;
// The depth range holds the mesh's sphere with this margin.
constexpr float kDepthMargin = 1.05f;
// A mesh with no extent is framed as one of this size.
constexpr float kSmallest = 1e-3f;

} // namespace

void OrbitCamera::frame(const Box &bounds)
{
    if (bounds.empty) {
        centre_ = {};
        halfSize_ = {1, 1, 1};
    } else {
        const QVector3D low(bounds.min[0], bounds.min[1], bounds.min[2]);
        const QVector3D high(bounds.max[0], bounds.max[1], bounds.max[2]);
        centre_ = (low + high) / 2;
        halfSize_ = (high - low) / 2;
    }
    radius_ = std::max(halfSize_.length(), kSmallest);
    reset();
}

void OrbitCamera::setViewport(QSize size)
{
    viewport_ = size.expandedTo({1, 1});
    if (atFirstView_)
        reset();
}

void OrbitCamera::reset()
{
    rotation_ = {};
    pan_ = {};
    // The eye on the +Z side; the box's front face must fit both ways.
    const float tanY = std::tan(kFieldOfView / 2 * float(M_PI) / 180);
    const float tanX = tanY * float(viewport_.width()) / float(viewport_.height());
    const float fit = std::max({halfSize_.x() / tanX, halfSize_.y() / tanY, kSmallest});
    distance_ = halfSize_.z() + fit * kFrameMargin;
    atFirstView_ = true;
}

void OrbitCamera::turn(QPointF pixels)
{
    const QQuaternion about = QQuaternion::fromAxisAndAngle(0, 1, 0, float(pixels.x()) * kDegreesPerPixel)
        * QQuaternion::fromAxisAndAngle(1, 0, 0, float(pixels.y()) * kDegreesPerPixel);
    rotation_ = (about * rotation_).normalized();
    atFirstView_ = false;
}

void OrbitCamera::pan(QPointF pixels)
{
    const float tanY = std::tan(kFieldOfView / 2 * float(M_PI) / 180);
    const float perPixel = 2 * distance_ * tanY / float(viewport_.height());
    pan_ += QVector3D(float(pixels.x()) * perPixel, -float(pixels.y()) * perPixel, 0);
    atFirstView_ = false;
}

void OrbitCamera::zoom(double notches)
{
    distance_ = std::max(float(distance_ * std::pow(kZoomPerNotch, notches)), radius_ * kClosest);
    atFirstView_ = false;
}

QMatrix4x4 OrbitCamera::view() const
{
    QMatrix4x4 m;
    m.translate(pan_ - QVector3D(0, 0, distance_));
    m.rotate(rotation_);
    m.translate(-centre_);
    return m;
}

QMatrix4x4 OrbitCamera::projection() const
{
    QMatrix4x4 m;
    const float farPlane = distance_ + radius_ * kDepthMargin;
    const float nearPlane = std::max(distance_ - radius_ * kDepthMargin, distance_ * kNearShare);
    m.perspective(kFieldOfView, float(viewport_.width()) / float(viewport_.height()), nearPlane, farPlane);
    return m;
}

QPointF OrbitCamera::project(const QVector3D &point) const
{
    const QVector3D ndc = (projection() * view()).map(point);
    return {(ndc.x() + 1) / 2 * float(viewport_.width()), (1 - ndc.y()) / 2 * float(viewport_.height())};
}

} // namespace exporting
