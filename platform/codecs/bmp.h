#pragma once
// Windows bitmap files. Throws platform::Error("Image bitmap incorrecte") for
// a damaged file.

#include <QImage>
#include <cstdint>
#include <span>

namespace platform {

class FileHead;

// Decodes a whole .bmp file into a Format_ARGB32 image.
QImage loadBmpImage(std::span<const std::uint8_t> file);

// The same, reading only what the headers say the picture uses: the headers,
// the colour table and the pixel rows (run-length data as far as its runs go).
QImage loadBmpImage(FileHead &file);

} // namespace platform
