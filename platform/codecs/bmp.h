#pragma once
// Windows bitmap files. Throws platform::Error("Image bitmap incorrecte") for
// a damaged file.

#include <QImage>
#include <cstdint>
#include <span>

namespace platform {

// Decodes a whole .bmp file into a Format_ARGB32 image.
QImage loadBmpImage(std::span<const std::uint8_t> file);

} // namespace platform
