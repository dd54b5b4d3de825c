#pragma once
// The .ico decoder behind loadIcoImage, reporting why a file fails.

#include "platform/codecs/bytereader.h"

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <span>

namespace platform::raster {

constexpr std::size_t kIconDirectoryHeaderSize = 6;
constexpr std::size_t kIconDirectoryEntrySize = 16;
// The size the program prefers among an icon's pictures.
constexpr int kPreferredIconSize = 32;

// What an entry's own data says of its picture.
struct IconEntrySummary {
    std::size_t index = 0; // in the directory
    std::size_t offset = 0;
    bool png = false;
    std::int64_t width = 0;
    std::int64_t height = 0;
    int bitsPerPixel = 0;
};

// The entry to show: the smallest |width - 32| + |height - 32|, then the most
// bits per pixel, then the first in the directory. Sizes and depths are read
// from each entry's own header (directories often get them wrong); entries
// whose header lies outside the file or is unreadable are passed over.
// Throws DecodeFailure when there is none.
IconEntrySummary chooseIconEntry(std::span<const std::uint8_t> file);

// Throws DecodeFailure.
QImage decodeIcoFile(std::span<const std::uint8_t> file);

} // namespace platform::raster
