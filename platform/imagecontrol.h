#pragma once
// The image control: shows a bitmap, either pixel for pixel or stretched to
// the control's size. With auto-size on, the control takes its bitmap's size
// and ignores size requests.

#include "platform/bitmap.h"

#include <QWidget>

namespace platform {

class ImageControl : public QWidget {
    Q_OBJECT

public:
    explicit ImageControl(QWidget *parent = nullptr);

    bool autoSize() const { return autoSize_; }
    void setAutoSize(bool on);
    bool stretch() const { return stretch_; }
    void setStretch(bool on);

    // Size requests (ignored while auto-size is on and a bitmap is held).
    void setControlWidth(int w);
    void setControlHeight(int h);

    bool hasBitmap() const { return !bitmap_.isNull(); }
    // The bitmap shown; null until something is drawn on the control.
    const Bitmap &bitmap() const { return bitmap_; }
    // The drawing surface: creates a blank white bitmap of the control's
    // current size when the control holds none yet.
    Bitmap &canvas();

    // Asks for one repaint after pixels of canvas() were changed.
    void invalidate() { update(); }

signals:
    // Position inside the control, in control pixels.
    void mousePressed(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
    void mouseMoved(Qt::KeyboardModifiers modifiers, int x, int y);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void applyAutoSize();

    Bitmap bitmap_;
    bool autoSize_ = false;
    bool stretch_ = true;
};

} // namespace platform
