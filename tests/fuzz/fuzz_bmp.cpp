// libFuzzer harness for the .bmp decoder: any input either decodes or fails
// with "Image bitmap incorrecte".
#include "platform/codecs/bmp.h"
#include "platform/codecs/error.h"

#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    try {
        const QImage image = platform::loadBmpImage(std::span<const std::uint8_t>(data, size));
        if (image.isNull() || image.format() != QImage::Format_ARGB32)
            std::abort(); // a decoded picture is never null and always ARGB32
    } catch (const platform::Error &e) {
        if (e.message() != QStringLiteral("Image bitmap incorrecte"))
            std::abort();
    }
    return 0;
}
