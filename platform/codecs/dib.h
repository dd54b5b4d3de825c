#pragma once
// Device-independent bitmaps: the picture of a .bmp file and of the DIB
// entries of an .ico file. One reader serves both; they differ only in where
// the pixel data lies and in the icon's AND mask.
//
// Decoded pictures are Format_ARGB32, alpha 0 where transparent. Failures
// throw DecodeFailure.

#include "platform/codecs/bytereader.h"

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <span>

namespace platform::raster {

// Info header sizes.
constexpr std::uint32_t kOs2CoreHeaderSize = 12;  // OS/2 1.x: 16-bit sizes, 3-byte palette
constexpr std::uint32_t kOs2V2MinHeaderSize = 16; // OS/2 2.x headers may end after any field
constexpr std::uint32_t kOs2V2MaxHeaderSize = 64;
constexpr std::uint32_t kInfoHeaderSize = 40;          // BITMAPINFOHEADER
constexpr std::uint32_t kInfoRgbMasksHeaderSize = 52;  // ... with the colour masks inside
constexpr std::uint32_t kInfoRgbaMasksHeaderSize = 56; // ... and the alpha mask
constexpr std::uint32_t kV4HeaderSize = 108;
constexpr std::uint32_t kV5HeaderSize = 124;

// No picture is decoded whose bitmap would be absurd: more than 2^28 pixels
// (1 GiB as 32-bit pixels), or a side longer than 65535 pixels.
constexpr std::uint64_t kMaxPixels = std::uint64_t(1) << 28;
constexpr std::uint64_t kMaxSide = 65535;

constexpr bool isAbsurdSize(std::uint64_t width, std::uint64_t height)
{
    // Both sides are bounded before they are multiplied.
    return width > kMaxSide || height > kMaxSide || width * height > kMaxPixels;
}

// A run-length picture may cover this many pixels whatever its size (skips and
// line ends can leave large parts undefined)...
constexpr std::uint64_t kRleFreePixels = std::uint64_t(1) << 24;
// ...and beyond that at most this many per byte of encoded data: a two-byte
// run paints at most 255 pixels.
constexpr std::uint64_t kRlePixelsPerByte = 128;

enum class DibContainer {
    BitmapFile, // pixel data where the file header says; no mask
    IconEntry,  // pixel data right after the colour table; stored height counts the AND mask too
};

enum class DibHeaderKind { Os2Core, Os2V2, Windows };

enum class DibCompression {
    None,
    Rle8,
    Rle4,
    Rle24, // OS/2 2.x
    BitFields,
    AlphaBitFields,
    Huffman1D, // OS/2 2.x
    Jpeg,
    Png,
};

struct ChannelMasks {
    std::uint32_t red = 0;
    std::uint32_t green = 0;
    std::uint32_t blue = 0;
    std::uint32_t alpha = 0;
};

struct DibHeader {
    std::uint32_t headerSize = 0;
    DibHeaderKind kind = DibHeaderKind::Windows;
    std::int32_t width = 0;  // > 0
    std::int32_t height = 0; // > 0: the picture's rows (an icon's without its mask)
    bool topDown = false;
    int bitCount = 0;
    DibCompression compression = DibCompression::None;
    std::uint32_t colorsUsed = 0;
    ChannelMasks masks; // only meaningful with BitFields or AlphaBitFields
    std::size_t paletteEntrySize = 4;
};

// Reads and checks the info header at the reader's position, and the colour
// masks that follow a header too small to hold them. Leaves the reader at the
// colour table.
DibHeader readDibHeader(ByteReader &reader, DibContainer container);

// The picture of a .bmp file: info header at headerOffset, pixel data at
// pixelOffset, both counted from the start of `file`.
QImage readBitmapFileDib(std::span<const std::uint8_t> file, std::size_t headerOffset,
                         std::uint64_t pixelOffset);

// The picture of an icon's DIB entry (from its info header to the end of the
// file): the colour pixels, then the AND mask (bit 1 = transparent). 32-bit
// entries use their alpha bytes instead of the mask.
QImage readIconDib(std::span<const std::uint8_t> entry);

// A bitmap kept inside a metafile record: `info` holds the info header and
// its colour table, `bits` the pixel data. Same rules as a .bmp file's picture.
QImage readDib(std::span<const std::uint8_t> info, std::span<const std::uint8_t> bits);

// A packed bitmap: info header, colour table and pixel data one after the other.
QImage readPackedDib(std::span<const std::uint8_t> dib);

} // namespace platform::raster
