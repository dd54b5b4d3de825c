#include "platform/widgets/imagecontrol.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <cmath>

namespace platform {

ImageControl::ImageControl(QWidget *parent) : QWidget(parent)
{
    // Every mouse movement counts, with or without a button held.
    setMouseTracking(true);
}

void ImageControl::setAutoSize(bool on)
{
    autoSize_ = on;
    applyAutoSize();
}

void ImageControl::setStretch(bool on)
{
    if (stretch_ == on)
        return;
    stretch_ = on;
    update();
}

void ImageControl::setControlWidth(int w)
{
    if (autoSize_ && hasBitmap())
        return;
    resizeTo(std::max(0, w), height());
}

void ImageControl::setControlHeight(int h)
{
    if (autoSize_ && hasBitmap())
        return;
    resizeTo(width(), std::max(0, h));
}

Bitmap &ImageControl::canvas(BitmapFill fill)
{
    if (bitmap_.isNull() && width() > 0 && height() > 0) {
        bitmap_ = Bitmap(width(), height(), fill);
        applyAutoSize();
    }
    return bitmap_;
}

void ImageControl::setBitmap(Bitmap bitmap)
{
    bitmap_ = std::move(bitmap);
    applyAutoSize();
}

void ImageControl::applyAutoSize()
{
    if (autoSize_ && hasBitmap())
        resizeTo(bitmap_.width(), bitmap_.height());
    update();
}

void ImageControl::resizeTo(int w, int h)
{
    if (size() == QSize(w, h))
        return;
    resize(w, h);
    emit sizeChanged(width(), height());
}

void ImageControl::paintEvent(QPaintEvent *event)
{
    if (bitmap_.isNull() || width() <= 0 || height() <= 0)
        return;
    QPainter painter(this);
    const QImage &img = bitmap_.image();
    if (!stretch_ || size() == img.size()) {
        // Pixel for pixel at the top-left corner; what the bitmap does not cover stays the parent's.
        for (const QRect &r : event->region()) {
            const QRect part = r & img.rect();
            if (!part.isEmpty())
                painter.drawImage(part.topLeft(), img, part);
        }
        return;
    }
    // Scaled: the whole bitmap is mapped onto the control and clipped to each
    // exposed rectangle. Qt's raster engine then only visits the exposed pixels,
    // and every repaint maps control pixels to the same bitmap pixels.
    for (const QRect &r : event->region()) {
        painter.setClipRect(r);
        painter.drawImage(QRectF(rect()), img, QRectF(img.rect()));
    }
}

namespace {
QPoint controlPixel(const QMouseEvent *event)
{
    const QPointF p = event->position();
    return QPoint(int(std::floor(p.x())), int(std::floor(p.y())));
}
} // namespace

void ImageControl::mousePressEvent(QMouseEvent *event)
{
    const QPoint p = controlPixel(event);
    emit mousePressed(event->button(), event->modifiers(), p.x(), p.y());
}

void ImageControl::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint p = controlPixel(event);
    emit mouseMoved(event->modifiers(), p.x(), p.y());
}

} // namespace platform
