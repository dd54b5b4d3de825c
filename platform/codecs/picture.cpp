/*
 * Paints an already decoded image onto a bitmap, blending by alpha; a null image or target draws
 * nothing.
 */
#include "platform/codecs/picture.h"

#include <QPainter>

namespace platform {

void RasterPicture::draw(Bitmap &target, int x, int y)
{
    if (target.isNull() || image_.isNull())
        return;
    QPainter painter(&target.image());
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(x, y, image_);
}

} // namespace platform
