/*
 * Answers each call with platform::Error carrying the icon message, whatever the bytes.
 */
#include "platform/picture/ico.h"
#include "platform/error.h"

namespace platform {

QImage loadIcoImage(std::span<const std::uint8_t>)
{
    throw Error(QStringLiteral("Image icône incorrecte"));
}

} // namespace platform
