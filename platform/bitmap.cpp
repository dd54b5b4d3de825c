/*
 * Makes RGB32 bitmaps, blank or converted from an image, throwing when Qt yields none.
 */
#include "platform/bitmap.h"
#include "platform/error.h"

namespace platform {

void Bitmap::outOfMemory()
{
    throw Error(QStringLiteral("Mémoire insuffisante"));
}

Bitmap::Bitmap(int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    image_ = QImage(width, height, QImage::Format_RGB32);
    if (image_.isNull())
        outOfMemory();
    // QImage leaves new pixels uninitialised, so white must be written.
    image_.fill(0xFFFFFFFFu);
}

Bitmap Bitmap::fromImage(const QImage &image)
{
    Bitmap b;
    // Returning early here means a null result below can only be a failed conversion.
    if (image.isNull())
        return b;
    b.image_ = image.convertToFormat(QImage::Format_RGB32);
    if (b.image_.isNull())
        outOfMemory();
    return b;
}

} // namespace platform
