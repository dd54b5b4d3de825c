#pragma once
// Windows icon files. Throws platform::Error("Image icône incorrecte") for a
// damaged file. Transparent parts have alpha 0 (they stay white when drawn).

#include <QImage>
#include <cstdint>
#include <span>

namespace platform {

class FileHead;

// Decodes the icon entry closest to 32 x 32 with the most colours.
QImage loadIcoImage(std::span<const std::uint8_t> file);

// The same, reading only the directory, the header of every entry it names
// and the whole of the entry chosen (a PNG entry as far as its chunks go).
QImage loadIcoImage(FileHead &file);

} // namespace platform
