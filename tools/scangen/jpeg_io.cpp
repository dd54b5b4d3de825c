/*
 * Turns a picture into JPEG bytes with the shared encoder, which asks a callback for the pixels,
 * and turns JPEG bytes back into a picture by drawing them into a bitmap of the same size.
 */
#include "tools/scangen/jpeg_io.h"

#include "platform/codecs/bitmap.h"
#include "platform/codecs/error.h"
#include "platform/codecs/jpeg.h"
#include "tools/jpeg_encoder/jpeg_encoder.h"

#include <cstring>

namespace scangen {

QByteArray encodeJpeg(const QImage &image, int quality, bool subsample420)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    jpeg_encoder::Settings settings;
    settings.width = rgb.width();
    settings.height = rgb.height();
    settings.quality = quality;
    // Luma full size; chroma halved both ways (4:2:0) or kept (4:4:4).
    settings.hSample = settings.vSample = subsample420 ? 2 : 1;
    // Only the pixel bytes of a row are copied: QImage pads each scan line to a multiple of 4
    // bytes, so a 5-pixel row has 15 bytes to copy out of 16.
    const auto rowBytes = std::size_t(rgb.width()) * 3;
    return jpeg_encoder::encode(settings, [&](int y, unsigned char *samples) {
        std::memcpy(samples, rgb.constScanLine(y), rowBytes);
    });
}

QImage decodeJpeg(const QByteArray &jpeg)
{
    try {
        const auto picture = platform::loadJpegPicture(jpeg);
        platform::Bitmap bitmap(picture->width(), picture->height(), platform::BitmapFill::Uninitialised);
        picture->draw(bitmap, 0, 0);
        return bitmap.image();
    } catch (const platform::Error &) {
        return {};
    }
}

} // namespace scangen
