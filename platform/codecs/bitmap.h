#pragma once
// A bitmap with the pixel access the scan window relies on: colours are
// 24-bit values with red in bits 0-7, green in 8-15 and blue in 16-23;
// reads outside the bitmap give 0 (black) and writes outside change nothing.

#include <QImage>
#include <cstdint>

namespace platform {

using Colour = std::uint32_t;

inline Colour colourFromRgb32(QRgb p)
{
    return ((p >> 16) & 0xFFu) | (p & 0xFF00u) | ((p & 0xFFu) << 16);
}

inline QRgb rgb32FromColour(Colour c)
{
    return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

// How a new bitmap's pixels start.
enum class BitmapFill {
    White,        // a blank white bitmap
    Uninitialised // the caller writes every pixel before anything reads them
};

class Bitmap {
public:
    Bitmap() = default;
    // A new bitmap is white; a width or height of 0 or less gives a null
    // bitmap. Throws platform::Error("Mémoire insuffisante") when the pixels
    // cannot be allocated.
    Bitmap(int width, int height, BitmapFill fill = BitmapFill::White);
    // The image's pixels (converted to Format_RGB32; alpha is dropped).
    // Bitmaps share pixels until one of them is written (copy on write).
    // Throws like the constructor above.
    static Bitmap fromImage(const QImage &image);

    bool isNull() const { return image_.isNull(); }
    int width() const { return image_.width(); }
    int height() const { return image_.height(); }
    QSize size() const { return image_.size(); }

    Colour pixel(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= image_.width() || y >= image_.height())
            return 0;
        return colourFromRgb32(reinterpret_cast<const QRgb *>(image_.constScanLine(y))[x]);
    }

    void setPixel(int x, int y, Colour c)
    {
        if (x < 0 || y < 0 || x >= image_.width() || y >= image_.height())
            return;
        uchar *line = image_.scanLine(y); // copies pixels shared with another bitmap
        if (!line)
            outOfMemory();
        reinterpret_cast<QRgb *>(line)[x] = rgb32FromColour(c);
    }

    // Gives the bitmap pixels of its own now rather than at its first write,
    // when it shares them with another. Throws like the constructor above.
    void detach()
    {
        if (!image_.isNull() && !image_.bits())
            outOfMemory();
    }

    // The pixels as a Format_RGB32 image (0xffRRGGBB), for drawing and
    // decoding. Whatever is stored here must stay Format_RGB32 (pixel access
    // reads 32-bit pixels); use fromImage for other formats.
    QImage &image() { return image_; }
    const QImage &image() const { return image_; }

private:
    [[noreturn]] static void outOfMemory();
    QImage image_;
};

} // namespace platform
