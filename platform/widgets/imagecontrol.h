#pragma once
// The image control: shows a bitmap, either pixel for pixel at its top-left
// corner or stretched to the control's size. With auto-size on, the control
// takes its bitmap's size and ignores size requests. Painting draws only the
// exposed part, straight from the bitmap, so large photographs stay fast.

#include "platform/codecs/bitmap.h"

#include <QWidget>

namespace platform {

class ImageControl : public QWidget {
    Q_OBJECT

public:
    explicit ImageControl(QWidget *parent = nullptr);

    bool autoSize() const { return autoSize_; }
    // On: the control takes its bitmap's size now and whenever the bitmap changes.
    void setAutoSize(bool on);
    bool stretch() const { return stretch_; }
    void setStretch(bool on);

    // Size requests (ignored while auto-size is on and a bitmap is held).
    // Negative sizes count as 0.
    void setControlWidth(int w);
    void setControlHeight(int h);

    bool hasBitmap() const { return !bitmap_.isNull(); }
    // The bitmap shown; null until something is drawn on the control.
    const Bitmap &bitmap() const { return bitmap_; }
    // The drawing surface: creates a blank white bitmap of the control's
    // current size when the control holds none yet (throws platform::Error
    // when it cannot be allocated). Call invalidate() after changing pixels.
    Bitmap &canvas(BitmapFill fill = BitmapFill::White);
    // Replaces the bitmap shown (auto-size applies) and repaints.
    void setBitmap(Bitmap bitmap);

    // Asks for one repaint after pixels of canvas() were changed; any number
    // of calls before the next paint give one repaint.
    void invalidate() { update(); }

signals:
    // Position inside the control, in control pixels.
    void mousePressed(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
    void mouseMoved(Qt::KeyboardModifiers modifiers, int x, int y);
    // The control's size was changed by a size request or by auto-size, so
    // that the scroll surface that holds it can follow (also while hidden).
    void sizeChanged(int width, int height);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void applyAutoSize();
    void resizeTo(int w, int h);

    Bitmap bitmap_;
    bool autoSize_ = false;
    bool stretch_ = true;
};

} // namespace platform
