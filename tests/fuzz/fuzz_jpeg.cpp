// libFuzzer harness for the JPEG loader: reads the header, then decodes the
// image data into a bitmap, both whole and clipped at an offset, and makes a
// preview. Any failure must be "Erreur JPEG #<n>".
//
// Pictures over 4 million pixels are loaded but not drawn, to keep each run
// fast: their decoding paths are the same as a smaller picture's.
#include "platform/codecs/bitmap.h"
#include "platform/codecs/error.h"
#include "platform/codecs/jpeg.h"

#include <QByteArray>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr long long kMaxDrawnPixels = 4LL * 1024 * 1024;

bool isExpected(const platform::Error &e)
{
    return e.message().startsWith(QStringLiteral("Erreur JPEG #"));
}

void drawAt(platform::Picture &picture, int targetWidth, int targetHeight, int x, int y)
{
    platform::Bitmap target(targetWidth, targetHeight);
    try {
        picture.draw(target, x, y);
    } catch (const platform::Error &e) {
        if (!isExpected(e))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray file(reinterpret_cast<const char *>(data), qsizetype(size));
    std::unique_ptr<platform::Picture> picture;
    try {
        picture = platform::loadJpegPicture(file);
    } catch (const platform::Error &e) {
        if (!isExpected(e))
            std::abort();
        return 0;
    }
    const int w = picture->width();
    const int h = picture->height();
    if (w <= 0 || h <= 0)
        std::abort(); // libjpeg refuses empty pictures in the header
    if (static_cast<long long>(w) * h <= kMaxDrawnPixels) {
        drawAt(*picture, w, h, 0, 0);              // rows decoded in place
        drawAt(*picture, w / 2 + 1, h, -w / 4, 1); // rows clipped on both sides
    }
    platform::decodeJpegPreview(file, QSize(64, 64), kMaxDrawnPixels);
    return 0;
}
