#pragma once
// Windows icon files. Throws platform::Error("Image icône incorrecte") for a
// damaged file. Transparent parts have alpha 0 (they stay white when drawn).

#include <QImage>
#include <cstdint>
#include <span>

namespace platform {

// Decodes the icon entry closest to 32 x 32 with the most colours.
QImage loadIcoImage(std::span<const std::uint8_t> file);

} // namespace platform
