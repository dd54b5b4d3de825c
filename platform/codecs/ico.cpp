#include "platform/codecs/ico.h"

#include "platform/codecs/dib.h"
#include "platform/codecs/error.h"
#include "platform/codecs/filehead.h"
#include "platform/codecs/ico_file.h"

#include <QByteArrayView>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>

namespace platform {

namespace raster {

namespace {

constexpr std::uint16_t kIconResourceType = 1;
constexpr std::uint16_t kCursorResourceType = 2; // a cursor renamed .ico shows as well
constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::uint32_t kPngHeaderChunk = 0x49484452; // "IHDR"
constexpr std::uint32_t kPngEndChunk = 0x49454E44;    // "IEND"
constexpr std::size_t kPngChunkCrcSize = 4;

enum class PngColourType : std::uint8_t { Grey = 0, Rgb = 2, Indexed = 3, GreyAlpha = 4, Rgba = 6 };

bool isPng(std::span<const std::uint8_t> entry)
{
    return entry.size() >= kPngSignature.size()
        && std::equal(kPngSignature.begin(), kPngSignature.end(), entry.begin());
}

int pngChannels(std::uint8_t colourType)
{
    switch (static_cast<PngColourType>(colourType)) {
    case PngColourType::Grey:
    case PngColourType::Indexed:
        return 1;
    case PngColourType::GreyAlpha:
        return 2;
    case PngColourType::Rgb:
        return 3;
    case PngColourType::Rgba:
        return 4;
    }
    fail(DecodeFault::BadPng);
}

void summarisePng(std::span<const std::uint8_t> entry, IconEntrySummary &summary)
{
    ByteReader reader(entry);
    reader.skip(kPngSignature.size());
    reader.u32BigEndian(); // chunk length
    if (reader.u32BigEndian() != kPngHeaderChunk)
        fail(DecodeFault::BadPng);
    summary.png = true;
    summary.width = reader.u32BigEndian();
    summary.height = reader.u32BigEndian();
    const std::uint8_t depth = reader.u8();
    summary.bitsPerPixel = depth * pngChannels(reader.u8());
    if (summary.width == 0 || summary.height == 0)
        fail(DecodeFault::BadPng);
}

IconEntrySummary summariseEntry(std::span<const std::uint8_t> file, std::size_t index, std::uint32_t offset)
{
    if (offset >= file.size())
        fail(DecodeFault::NoUsableEntry);
    IconEntrySummary summary;
    summary.index = index;
    summary.offset = offset;
    const auto entry = file.subspan(offset);
    if (isPng(entry)) {
        summarisePng(entry, summary);
    } else {
        ByteReader reader(entry);
        const DibHeader header = readDibHeader(reader, DibContainer::IconEntry);
        summary.width = header.width;
        summary.height = header.height;
        summary.bitsPerPixel = header.bitCount;
    }
    return summary;
}

std::int64_t distanceFromPreferred(const IconEntrySummary &entry)
{
    return std::abs(entry.width - kPreferredIconSize) + std::abs(entry.height - kPreferredIconSize);
}

bool isBetter(const IconEntrySummary &candidate, const IconEntrySummary &best)
{
    const std::int64_t candidateDistance = distanceFromPreferred(candidate);
    const std::int64_t bestDistance = distanceFromPreferred(best);
    if (candidateDistance != bestDistance)
        return candidateDistance < bestDistance;
    return candidate.bitsPerPixel > best.bitsPerPixel;
}

// The PNG reader sets aside a buffer of each chunk's declared length before
// reading it: a damaged length would have a few bytes claim gigabytes. Every
// chunk up to the end marker must lie inside the entry.
void checkPngChunkLengths(std::span<const std::uint8_t> entry)
{
    ByteReader reader(entry);
    reader.skip(kPngSignature.size());
    while (reader.holds(2, sizeof(std::uint32_t))) {
        const std::uint32_t length = reader.u32BigEndian();
        const std::uint32_t type = reader.u32BigEndian();
        if (!reader.holds(std::uint64_t(length) + kPngChunkCrcSize, 1))
            fail(DecodeFault::Truncated);
        if (type == kPngEndChunk)
            return;
        reader.skip(std::uint64_t(length) + kPngChunkCrcSize);
    }
}

QImage decodePngEntry(std::span<const std::uint8_t> entry, const IconEntrySummary &summary)
{
    // Checked before the PNG reader sees the entry: it would set the picture's
    // memory aside before finding that the data cannot fill it.
    if (isAbsurdSize(std::uint64_t(summary.width), std::uint64_t(summary.height)))
        fail(DecodeFault::TooLarge);
    checkPngChunkLengths(entry);
    const QImage decoded = QImage::fromData(QByteArrayView(entry.data(), qsizetype(entry.size())), "PNG");
    if (decoded.isNull())
        fail(DecodeFault::BadPng);
    QImage image = decoded.convertToFormat(QImage::Format_ARGB32);
    if (image.isNull())
        fail(DecodeFault::OutOfMemory);
    return image;
}

// Enough of an entry for its summary: the largest info header, with the
// colour masks that may follow it, holds a PNG entry's header chunk too.
constexpr std::uint64_t kEntryHeaderRoom = kV5HeaderSize + 4 * sizeof(std::uint32_t);

// How far into the file the decoder may look, judged from its first bytes.
std::uint64_t icoBytesUsed(std::span<const std::uint8_t> head)
{
    if (head.size() < kIconDirectoryHeaderSize)
        return kIconDirectoryHeaderSize;
    ByteReader reader(head);
    reader.skip(4);
    const std::uint16_t count = reader.u16();
    const std::uint64_t directoryEnd =
        kIconDirectoryHeaderSize + std::uint64_t(count) * kIconDirectoryEntrySize;
    if (head.size() < directoryEnd)
        return directoryEnd;
    // Every entry's header: an entry past the end of the file is passed over.
    std::uint64_t headers = directoryEnd;
    for (std::size_t i = 0; i < count; ++i) {
        reader.skip(12);
        headers = std::max(headers, reader.u32() + kEntryHeaderRoom);
    }
    if (head.size() < headers)
        return headers;
    IconEntrySummary chosen;
    try {
        chosen = chooseIconEntry(head);
    } catch (const DecodeFailure &) {
        return head.size();
    }
    if (chosen.png)
        return head.size(); // its chunks are read as the decoder asks
    ByteReader entry(head.subspan(chosen.offset));
    const DibHeader header = readDibHeader(entry, DibContainer::IconEntry);
    const std::uint64_t colours = header.colorsUsed != 0 ? header.colorsUsed
        : header.bitCount <= 8                           ? 1u << header.bitCount
                                                         : 0u;
    const std::uint64_t table = chosen.offset + entry.position() + colours * header.paletteEntrySize;
    if (isAbsurdSize(std::uint64_t(header.width), std::uint64_t(header.height)))
        return table;
    return table + dibPixelBytes(header) + iconMaskBytes(header);
}

} // namespace

IconEntrySummary chooseIconEntry(std::span<const std::uint8_t> file)
{
    ByteReader reader(file);
    const std::uint16_t reserved = reader.u16();
    const std::uint16_t type = reader.u16();
    const std::uint16_t count = reader.u16();
    if (reserved != 0 || (type != kIconResourceType && type != kCursorResourceType))
        fail(DecodeFault::BadSignature);
    if (!reader.holds(count, kIconDirectoryEntrySize))
        fail(DecodeFault::Truncated);
    std::optional<IconEntrySummary> best;
    for (std::size_t i = 0; i < count; ++i) {
        ByteReader entry(reader.take(kIconDirectoryEntrySize));
        // Width, height, colours, reserved, planes and bit count: each entry's
        // own header says them more reliably. The data size is often wrong
        // too: an entry's data runs to the end of the file.
        entry.skip(8);
        entry.u32();
        const std::uint32_t offset = entry.u32();
        try {
            const IconEntrySummary summary = summariseEntry(file, i, offset);
            if (!best || isBetter(summary, *best))
                best = summary;
        } catch (const DecodeFailure &) {
            // An unreadable entry is passed over.
        }
    }
    if (!best)
        fail(DecodeFault::NoUsableEntry);
    return *best;
}

QImage decodeIcoFile(std::span<const std::uint8_t> file)
{
    const IconEntrySummary chosen = chooseIconEntry(file);
    const auto entry = file.subspan(chosen.offset);
    if (chosen.png)
        return decodePngEntry(entry, chosen);
    return readIconDib(entry);
}

} // namespace raster

QImage loadIcoImage(std::span<const std::uint8_t> file)
{
    try {
        return raster::decodeIcoFile(file);
    } catch (const raster::DecodeFailure &) {
        throw Error(QStringLiteral("Image icône incorrecte"));
    }
}

QImage loadIcoImage(FileHead &file)
{
    try {
        return raster::decodeAsAsked(file, raster::icoBytesUsed, raster::decodeIcoFile);
    } catch (const raster::DecodeFailure &) {
        throw Error(QStringLiteral("Image icône incorrecte"));
    }
}

} // namespace platform
