#pragma once
// The .bmp decoder behind loadBmpImage, reporting why a file fails.

#include "platform/codecs/bytereader.h"

#include <QImage>
#include <cstdint>
#include <span>

namespace platform::raster {

constexpr std::size_t kBitmapFileHeaderSize = 14;

// Throws DecodeFailure.
QImage decodeBmpFile(std::span<const std::uint8_t> file);

} // namespace platform::raster
