#pragma once
// Shared by the BMP and ICO tests: builders of small bitmap and icon files,
// and the corpus helpers both use.

#include "platform/codecs/bytereader.h"
#include "platform/codecs/error.h"
#include "support/corpus.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QRgb>
#include <QSize>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace picture_fixtures {

using testing_support::Bytes;
using testing_support::digestsIn;
using testing_support::ExpectedRow;
using testing_support::expectedRows;
using testing_support::pictureDigest;
using testing_support::readFile;

// A loader (as the program calls it) or the decoder behind it, of a whole file.
using ImageReader = QImage (*)(std::span<const std::uint8_t>);

// What a loader made of a file: the picture, or the message of its error.
struct Outcome {
    std::optional<QImage> image;
    QString message;
};

inline Outcome loadWith(ImageReader load, const Bytes &bytes)
{
    Outcome outcome;
    try {
        outcome.image = load(bytes);
    } catch (const platform::Error &e) {
        outcome.message = e.message();
    }
    return outcome;
}

// Why a decoder refuses a file; nothing when it takes it.
inline std::optional<platform::raster::DecodeFault> faultWith(ImageReader decode, const Bytes &bytes)
{
    try {
        decode(bytes);
    } catch (const platform::raster::DecodeFailure &failure) {
        return failure.fault;
    }
    return std::nullopt;
}

// A damaged file and the fault the decoder should name.
struct FaultCase {
    const char *fault_name;
    Bytes file;
    platform::raster::DecodeFault fault;
};

// Each file: the decoder names its fault, the loader fails with `message`.
inline void expectEachFailsWithItsFault(const std::vector<FaultCase> &cases, ImageReader decode,
                                        ImageReader load, const QString &message)
{
    for (const FaultCase &c : cases) {
        SCOPED_TRACE(c.fault_name);
        EXPECT_EQ(faultWith(decode, c.file), c.fault);
        const Outcome outcome = loadWith(load, c.file);
        EXPECT_FALSE(outcome.image.has_value());
        EXPECT_EQ(outcome.message, message);
    }
}

// A picture at the edge of the size limits: it loads at `size`, or the
// decoder stops it with `fault`.
struct SizeCase {
    const char *name;
    Bytes file;
    std::optional<platform::raster::DecodeFault> fault;
    QSize size = {};
};

inline void expectEachLoadsOrFailsAtItsSize(const std::vector<SizeCase> &cases, ImageReader decode,
                                            ImageReader load, const QString &message)
{
    for (const SizeCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(faultWith(decode, c.file), c.fault);
        const Outcome outcome = loadWith(load, c.file);
        if (c.fault) {
            EXPECT_FALSE(outcome.image.has_value());
            EXPECT_EQ(outcome.message, message);
        } else {
            EXPECT_TRUE(outcome.image.has_value()) << outcome.message.toStdString();
            if (outcome.image) {
                EXPECT_EQ(outcome.image->size(), c.size);
            }
        }
    }
}

// Every file of the corpus, whatever its kind, through `load`: it gives a
// picture or fails with `message`. Files whose path holds `cutFolder` are
// also tried cut short, at every size inside the headers and at a spread of
// sizes through the data.
inline void expectAnyFileWholeOrCutShortLoadsOrFails(const std::filesystem::path &dir, ImageReader load,
                                                     const QString &message, const std::string &cutFolder)
{
    const auto check = [&](const Bytes &bytes) {
        try {
            const QImage image = load(bytes);
            EXPECT_FALSE(image.isNull());
        } catch (const platform::Error &e) {
            EXPECT_EQ(e.message(), message);
        }
    };
    int files = 0;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file())
            continue;
        SCOPED_TRACE(entry.path().string());
        ++files;
        const Bytes bytes = readFile(entry.path());
        check(bytes);
        if (entry.path().string().find(cutFolder) == std::string::npos)
            continue;
        const std::size_t step = std::max<std::size_t>(1, bytes.size() / 64);
        for (std::size_t size = 0; size < bytes.size(); size += size < 256 ? 1 : step)
            check(Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(size)));
    }
    EXPECT_GT(files, 200);
}

// Rows of a picture, top row first.
inline std::vector<std::vector<QRgb>> pixelsOf(const QImage &image)
{
    std::vector<std::vector<QRgb>> rows(std::size_t(image.height()));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            rows[std::size_t(y)].push_back(image.pixel(x, y));
    return rows;
}

// The first `size` bytes.
inline Bytes cut(Bytes bytes, std::size_t size)
{
    bytes.resize(size);
    return bytes;
}

// The bytes with one of them changed.
inline Bytes patched(Bytes bytes, std::size_t at, std::uint8_t value)
{
    bytes[at] = value;
    return bytes;
}

class LeWriter {
public:
    LeWriter &u8(std::uint32_t v)
    {
        bytes_.push_back(std::uint8_t(v));
        return *this;
    }
    LeWriter &u16(std::uint32_t v) { return u8(v).u8(v >> 8); }
    LeWriter &u32(std::uint32_t v) { return u16(v).u16(v >> 16); }
    LeWriter &i32(std::int32_t v) { return u32(std::uint32_t(v)); }
    LeWriter &append(const Bytes &more)
    {
        bytes_.insert(bytes_.end(), more.begin(), more.end());
        return *this;
    }
    LeWriter &zeros(std::size_t count)
    {
        bytes_.insert(bytes_.end(), count, 0);
        return *this;
    }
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
    std::vector<QRgb> palette;        // stored B, G, R, 0 (B, G, R for a 12-byte header)
    Bytes pixels;                     // as stored, rows padded by the caller
};

// Compression codes as stored.
constexpr std::uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kJpeg = 4, kPng = 5,
                        kAlphaBitFields = 6;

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
    IconEntrySpec(Bytes entryData, std::uint8_t width = 0, std::uint8_t height = 0,
                  std::uint16_t bitCount = 0, std::optional<std::uint32_t> entryOffset = {})
        : data(std::move(entryData)), directoryWidth(width), directoryHeight(height),
          directoryBitCount(bitCount), offset(entryOffset)
    { }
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

// A PNG whose header chunk says width x height, its checksum made good: the
// picture data stays that of `png`.
inline Bytes pngClaiming(Bytes png, std::uint32_t width, std::uint32_t height)
{
    // Signature (8), chunk length (4), then "IHDR", width, height and 5 more bytes.
    constexpr std::size_t kType = 12, kWidth = 16, kCrc = 12 + 4 + 13;
    for (int i = 0; i < 4; ++i) {
        png[kWidth + std::size_t(i)] = std::uint8_t(width >> (24 - 8 * i));
        png[kWidth + 4 + std::size_t(i)] = std::uint8_t(height >> (24 - 8 * i));
    }
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = kType; i < kCrc; ++i) {
        crc ^= png[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc ^= 0xFFFFFFFFu;
    for (int i = 0; i < 4; ++i)
        png[kCrc + std::size_t(i)] = std::uint8_t(crc >> (24 - 8 * i));
    return png;
}

} // namespace picture_fixtures
