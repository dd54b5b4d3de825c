/*
 * Answers each call with platform::Error carrying the bitmap message, whatever the bytes.
 */
#include "platform/picture/bmp.h"
#include "platform/error.h"

namespace platform {

QImage loadBmpImage(std::span<const std::uint8_t>)
{
    throw Error(QStringLiteral("Image bitmap incorrecte"));
}

} // namespace platform
