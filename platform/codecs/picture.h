#pragma once
// A picture decoded from a file, drawn onto a bitmap at its natural size.

#include "platform/codecs/bitmap.h"

#include <QImage>

namespace platform {

class Picture {
public:
    virtual ~Picture() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
    // Draws the picture at its natural size with its top-left corner at (x, y).
    // Transparent parts leave the target as it was. May throw platform::Error
    // (a JPEG decodes its image data here).
    virtual void draw(Bitmap &target, int x, int y) = 0;
    // True when draw writes every pixel of the picture's area with an opaque
    // colour, or leaves that area white when it fails: the target's previous
    // pixels there are then never seen.
    virtual bool coversItsArea() const { return false; }
};

// A picture that is already decoded into a 32-bit image with alpha
// (Format_ARGB32): BMP and ICO pictures. Alpha 0 is transparent.
class RasterPicture : public Picture {
public:
    explicit RasterPicture(QImage image) : image_(std::move(image)) { }
    int width() const override { return image_.width(); }
    int height() const override { return image_.height(); }
    void draw(Bitmap &target, int x, int y) override;
    const QImage &image() const { return image_; }

private:
    QImage image_;
};

} // namespace platform
