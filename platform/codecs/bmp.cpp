#include "platform/codecs/bmp.h"

#include "platform/codecs/bmp_file.h"
#include "platform/codecs/dib.h"
#include "platform/codecs/error.h"

namespace platform {

namespace raster {

QImage decodeBmpFile(std::span<const std::uint8_t> file)
{
    ByteReader reader(file);
    const std::uint8_t first = reader.u8();
    const std::uint8_t second = reader.u8();
    if (first != 'B' || second != 'M')
        fail(DecodeFault::BadSignature);
    reader.u32(); // file size: often wrong, never needed
    reader.u32(); // reserved
    const std::uint32_t pixelOffset = reader.u32();
    return readBitmapFileDib(file, reader.position(), pixelOffset);
}

} // namespace raster

QImage loadBmpImage(std::span<const std::uint8_t> file)
{
    try {
        return raster::decodeBmpFile(file);
    } catch (const raster::DecodeFailure &) {
        throw Error(QStringLiteral("Image bitmap incorrecte"));
    }
}

} // namespace platform
