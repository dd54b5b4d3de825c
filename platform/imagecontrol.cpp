/*
 * Owns one bitmap, paints it on request and turns mouse presses and moves into signals. The bitmap
 * is made on the first call of canvas() that finds the control with an area. From then on
 * applyAutoSize can fit the control to it, and the size setters give way while auto-size is on.
 */
#include "platform/imagecontrol.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>

namespace platform {

ImageControl::ImageControl(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // Without tracking, Qt sends move events only while a button is held down.
    setMouseTracking(true);
}

void ImageControl::setAutoSize(bool on)
{
    autoSize_ = on;
    applyAutoSize();
}

void ImageControl::setStretch(bool on)
{
    stretch_ = on;
    update();
}

void ImageControl::setControlWidth(int w)
{
    if (autoSize_ && hasBitmap())
        return;
    resize(std::max(0, w), height());
}

void ImageControl::setControlHeight(int h)
{
    if (autoSize_ && hasBitmap())
        return;
    resize(width(), std::max(0, h));
}

Bitmap &ImageControl::canvas()
{
    // A control without area keeps its null bitmap, so the result can still be null.
    if (bitmap_.isNull() && width() > 0 && height() > 0) {
        bitmap_ = Bitmap(width(), height());
        applyAutoSize();
    }
    return bitmap_;
}

void ImageControl::applyAutoSize()
{
    if (autoSize_ && hasBitmap())
        resize(bitmap_.width(), bitmap_.height());
    update();
}

void ImageControl::paintEvent(QPaintEvent *event)
{
    if (bitmap_.isNull())
        return;
    QPainter painter(this);
    const QImage &img = bitmap_.image();
    if (stretch_ && (width() != img.width() || height() != img.height())) {
        // Draw only the exposed part, scaled from the matching part of the bitmap.
        const QRect r = event->rect();
        // A bitmap 200 wide in a control 400 wide gives 0.5: exposed x 100 to 300 is read from
        // bitmap x 50 to 150.
        const double sx = double(img.width()) / width();
        const double sy = double(img.height()) / height();
        const QRectF source(r.x() * sx, r.y() * sy, r.width() * sx, r.height() * sy);
        painter.drawImage(QRectF(r), img, source);
    } else {
        const QRect r = event->rect() & img.rect();
        painter.drawImage(r.topLeft(), img, r);
    }
}

void ImageControl::mousePressEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    emit mousePressed(event->button(), event->modifiers(), p.x(), p.y());
}

void ImageControl::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    emit mouseMoved(event->modifiers(), p.x(), p.y());
}

} // namespace platform
