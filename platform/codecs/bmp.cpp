#include "platform/codecs/bmp.h"

#include "platform/codecs/bmp_file.h"
#include "platform/codecs/dib.h"
#include "platform/codecs/error.h"
#include "platform/codecs/filehead.h"

namespace platform {

namespace raster {

QImage decodeBmpFile(std::span<const std::uint8_t> file)
{
    ByteReader reader(file);
    const std::uint8_t first = reader.u8();
    const std::uint8_t second = reader.u8();
    if (first != 'B' || second != 'M')
        fail(DecodeFault::BadSignature);
    reader.u32(); // file size: often wrong, never needed
    reader.u32(); // reserved
    const std::uint32_t pixelOffset = reader.u32();
    return readBitmapFileDib(file, reader.position(), pixelOffset);
}

namespace {

// The file header, the largest info header and the colour masks after it.
constexpr std::uint64_t kHeadersEnd = kBitmapFileHeaderSize + kV5HeaderSize + 4 * sizeof(std::uint32_t);

// How far into the file the decoder may look, judged from its first bytes.
std::uint64_t bmpBytesUsed(std::span<const std::uint8_t> head)
{
    if (head.size() < kHeadersEnd)
        return kHeadersEnd;
    ByteReader reader(head);
    reader.skip(10);
    const std::uint64_t pixelOffset = reader.u32();
    reader.seek(kBitmapFileHeaderSize);
    DibHeader header;
    try {
        header = readDibHeader(reader, DibContainer::BitmapFile);
    } catch (const DecodeFailure &) {
        return head.size(); // the decoder fails on the headers it holds
    }
    // The offset is checked against the file's end before any pixel is read;
    // a picture of an absurd size fails before its pixels.
    std::uint64_t pixels = 0;
    const bool absurd = isAbsurdSize(std::uint64_t(header.width), std::uint64_t(header.height));
    const bool runLength = header.compression == DibCompression::Rle4
        || header.compression == DibCompression::Rle8 || header.compression == DibCompression::Rle24;
    const std::uint64_t area = std::uint64_t(header.width) * std::uint64_t(header.height);
    if (!absurd && runLength && area > kRleFreePixels) // what the size check on the runs compares with
        pixels = (area - kRleFreePixels + kRlePixelsPerByte - 1) / kRlePixelsPerByte;
    else if (!absurd && !runLength)
        pixels = dibPixelBytes(header);
    return std::max(kHeadersEnd, pixelOffset + pixels);
}

} // namespace

} // namespace raster

QImage loadBmpImage(std::span<const std::uint8_t> file)
{
    try {
        return raster::decodeBmpFile(file);
    } catch (const raster::DecodeFailure &) {
        throw Error(QStringLiteral("Image bitmap incorrecte"));
    }
}

QImage loadBmpImage(FileHead &file)
{
    try {
        return raster::decodeAsAsked(file, raster::bmpBytesUsed, raster::decodeBmpFile);
    } catch (const raster::DecodeFailure &) {
        throw Error(QStringLiteral("Image bitmap incorrecte"));
    }
}

} // namespace platform
