#pragma once
// The camera of the 3D view on plain data: it turns about the mesh's centre,
// zooms and pans as MeshLab and f3d do, and its first view looks along -Z at
// the whole mesh.

#include "export/preview_mesh.h"

#include <QMatrix4x4>
#include <QPointF>
#include <QQuaternion>
#include <QSize>
#include <QVector3D>

namespace exporting {

class OrbitCamera {
public:
    // Vertical field of view of the perspective, in degrees.
    static constexpr float kFieldOfView = 30.0f;

    // The mesh to look at; goes back to the first view.
    void frame(const Box &bounds);
    // The widget's size in pixels; the first view is framed for it again.
    void setViewport(QSize size);
    QSize viewport() const { return viewport_; }

    // The first view: the whole mesh seen along -Z, +Y up.
    void reset();
    bool atFirstView() const { return atFirstView_; }

    // A drag by (dx, dy) pixels: turns about the mesh's centre, about the
    // screen's vertical axis for dx and its horizontal axis for dy.
    void turn(QPointF pixels);
    // A drag that moves the mesh with the mouse, in the plane of its centre.
    void pan(QPointF pixels);
    // Wheel notches: forward (positive) comes closer.
    void zoom(double notches);

    QMatrix4x4 view() const;
    QMatrix4x4 projection() const;
    // Where a point lands in the widget, in pixels from its top left.
    QPointF project(const QVector3D &point) const;

private:
    QVector3D centre_;
    float radius_ = 1; // of the sphere around the box
    QVector3D halfSize_{1, 1, 1};
    QSize viewport_{1, 1};
    QQuaternion rotation_;
    QVector3D pan_;      // in the view's axes, world units
    float distance_ = 1; // from the eye to the centre
    bool atFirstView_ = true;
};

} // namespace exporting
