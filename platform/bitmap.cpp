#include "platform/bitmap.h"
#include "platform/error.h"

namespace platform {

Bitmap::Bitmap(int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    image_ = QImage(width, height, QImage::Format_RGB32);
    if (image_.isNull())
        throw Error(QStringLiteral("Mémoire insuffisante"));
    image_.fill(0xFFFFFFFFu);
}

} // namespace platform
