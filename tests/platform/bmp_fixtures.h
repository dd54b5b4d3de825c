#pragma once
// Shared by the BMP and ICO tests: builders of small bitmap and icon files,
// and the corpus helpers both use.

#include "support/corpus.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QRgb>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace picture_fixtures {

using testing_support::Bytes;
using testing_support::digestsIn;
using testing_support::ExpectedRow;
using testing_support::expectedRows;
using testing_support::pictureDigest;
using testing_support::readFile;

class LeWriter {
public:
    LeWriter &u8(std::uint32_t v) { bytes_.push_back(std::uint8_t(v)); return *this; }
    LeWriter &u16(std::uint32_t v) { return u8(v).u8(v >> 8); }
    LeWriter &u32(std::uint32_t v) { return u16(v).u16(v >> 16); }
    LeWriter &i32(std::int32_t v) { return u32(std::uint32_t(v)); }
    LeWriter &append(const Bytes &more) { bytes_.insert(bytes_.end(), more.begin(), more.end()); return *this; }
    LeWriter &zeros(std::size_t count) { bytes_.insert(bytes_.end(), count, 0); return *this; }
    std::size_t size() const { return bytes_.size(); }
    const Bytes &bytes() const { return bytes_; }

private:
    Bytes bytes_;
};

// A device-independent bitmap as stored in a .bmp file or an icon entry.
struct DibSpec {
    std::uint32_t headerSize = 40;
    std::int32_t width = 1;
    std::int32_t height = 1; // an icon's counts its AND mask: twice the rows
    std::uint16_t bitCount = 24;
    std::uint32_t compression = 0;
    std::uint32_t colorsUsed = 0;
    std::vector<std::uint32_t> masks; // inside a 52/56/108/124-byte header, else after it
    std::vector<QRgb> palette;         // stored B, G, R, 0 (B, G, R for a 12-byte header)
    Bytes pixels;                      // as stored, rows padded by the caller
};

// Compression codes as stored.
constexpr std::uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kJpeg = 4, kPng = 5, kAlphaBitFields = 6;

// The header, masks and colour table (everything before the pixels).
inline Bytes dibPrefix(const DibSpec &spec)
{
    LeWriter w;
    w.u32(spec.headerSize);
    if (spec.headerSize == 12) {
        w.u16(std::uint32_t(spec.width)).u16(std::uint32_t(spec.height)).u16(1).u16(spec.bitCount);
    } else {
        w.i32(spec.width).i32(spec.height).u16(1).u16(spec.bitCount);
        const std::uint32_t fields[] = {spec.compression, 0, 2835, 2835, spec.colorsUsed, 0};
        for (std::uint32_t field : fields)
            if (w.size() + 4 <= spec.headerSize)
                w.u32(field);
        if (spec.headerSize >= 52)
            for (std::uint32_t mask : spec.masks)
                if (w.size() + 4 <= spec.headerSize)
                    w.u32(mask);
        w.zeros(spec.headerSize - w.size());
        if (spec.headerSize < 52)
            for (std::uint32_t mask : spec.masks)
                w.u32(mask);
    }
    for (QRgb colour : spec.palette) {
        w.u8(qBlue(colour)).u8(qGreen(colour)).u8(qRed(colour));
        if (spec.headerSize != 12)
            w.u8(0);
    }
    return w.bytes();
}

inline Bytes dibBytes(const DibSpec &spec)
{
    return LeWriter().append(dibPrefix(spec)).append(spec.pixels).bytes();
}

// A .bmp file; the pixel offset defaults to right after the colour table.
inline Bytes bmpFile(const DibSpec &spec, std::optional<std::uint32_t> pixelOffset = {})
{
    const Bytes prefix = dibPrefix(spec);
    const std::uint32_t offset = pixelOffset.value_or(std::uint32_t(14 + prefix.size()));
    LeWriter w;
    w.u8('B').u8('M').u32(std::uint32_t(14 + prefix.size() + spec.pixels.size())).u32(0).u32(offset);
    return w.append(prefix).append(spec.pixels).bytes();
}

struct IconEntrySpec {
    IconEntrySpec(Bytes data, std::uint8_t directoryWidth = 0, std::uint8_t directoryHeight = 0,
                  std::uint16_t directoryBitCount = 0, std::optional<std::uint32_t> offset = {})
        : data(std::move(data)), directoryWidth(directoryWidth), directoryHeight(directoryHeight),
          directoryBitCount(directoryBitCount), offset(offset)
    {
    }
    Bytes data;
    std::uint8_t directoryWidth;
    std::uint8_t directoryHeight;
    std::uint16_t directoryBitCount;
    std::optional<std::uint32_t> offset; // defaults to where the data is put
    std::optional<std::uint32_t> size;   // defaults to the data's size
};

inline Bytes iconFile(const std::vector<IconEntrySpec> &entries, std::uint16_t type = 1)
{
    LeWriter w;
    w.u16(0).u16(type).u16(std::uint32_t(entries.size()));
    std::uint32_t next = std::uint32_t(6 + 16 * entries.size());
    for (const IconEntrySpec &e : entries) {
        w.u8(e.directoryWidth).u8(e.directoryHeight).u8(0).u8(0).u16(1).u16(e.directoryBitCount);
        w.u32(e.size.value_or(std::uint32_t(e.data.size()))).u32(e.offset.value_or(next));
        next += std::uint32_t(e.data.size());
    }
    for (const IconEntrySpec &e : entries)
        w.append(e.data);
    return w.bytes();
}

inline Bytes pngBytes(const QImage &image)
{
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return Bytes(encoded.begin(), encoded.end());
}

} // namespace picture_fixtures
