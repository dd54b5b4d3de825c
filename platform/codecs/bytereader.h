#pragma once
// Bounds-checked little-endian reading, shared by the picture decoders and
// the metafile readers, and the faults the decoders report. Every read is
// checked against the bytes that remain: a count is compared by division,
// an offset by subtraction, so that a value taken from a damaged file can
// never overflow a sum or a product before it is checked.

#include <QtEndian>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace platform::raster {

// Why a picture could not be decoded. The public loaders turn every fault
// into the message of their picture kind.
enum class DecodeFault {
    Truncated,              // a field or a block of data runs past the end
    BadSignature,           // not "BM", or not an icon directory
    BadHeaderSize,          // no bitmap info header has that size
    BadDimensions,          // width <= 0, height 0 or INT32_MIN, icon without rows
    BadBitCount,            // bits per pixel other than 1, 2, 4, 8, 16, 24, 32
    BadCompression,         // unknown, or not valid for the bit count or for an icon
    UnsupportedCompression, // Huffman 1D, JPEG or PNG inside a bitmap
    BadMasks,               // a colour bit field whose bits are not contiguous
    BadOffset,              // pixel data said to start inside the headers or past the end
    TooLarge,               // more pixels than the data could describe, or than are ever decoded
    OutOfMemory,            // the memory for the picture could not be had
    NoUsableEntry,          // an icon without an entry that lies inside the file
    BadPng,                 // a PNG icon entry that does not decode
};

struct DecodeFailure {
    DecodeFault fault;
};

[[noreturn]] inline void fail(DecodeFault fault)
{
    throw DecodeFailure{fault};
}

// What a reader raises. `Faults` gives two functions that do not return:
// pastEnd() when a fixed field or a seek runs past the end, and badCount()
// when a count or an offset read from the data asks for more bytes than
// remain.
template <class Faults>
class BasicByteReader {
public:
    explicit BasicByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) { }

    std::span<const std::uint8_t> bytes() const { return bytes_; }
    std::size_t size() const { return bytes_.size(); }
    std::size_t position() const { return position_; }
    std::size_t remaining() const { return bytes_.size() - position_; }

    // Whether `count` items of `itemSize` bytes (itemSize > 0) follow.
    bool holds(std::uint64_t count, std::uint64_t itemSize) const { return count <= remaining() / itemSize; }

    // The same, raising the count fault when they do not.
    void expect(std::uint64_t count, std::uint64_t itemSize) const
    {
        if (!holds(count, itemSize))
            Faults::badCount();
    }

    void seek(std::uint64_t offset)
    {
        if (offset > bytes_.size())
            Faults::pastEnd();
        position_ = static_cast<std::size_t>(offset);
    }

    void skip(std::uint64_t count)
    {
        if (count > remaining())
            Faults::pastEnd();
        position_ += static_cast<std::size_t>(count);
    }

    // The next `count` items of `itemSize` bytes, which the caller may
    // index freely.
    std::span<const std::uint8_t> counted(std::uint64_t count, std::uint64_t itemSize)
    {
        expect(count, itemSize);
        const auto block = bytes_.subspan(position_, static_cast<std::size_t>(count * itemSize));
        position_ += block.size();
        return block;
    }

    std::span<const std::uint8_t> take(std::uint64_t count) { return counted(count, 1); }

    // Everything from the position on.
    std::span<const std::uint8_t> rest()
    {
        const auto block = bytes_.subspan(position_);
        position_ = bytes_.size();
        return block;
    }

    // `count` items of `itemSize` bytes at `offset` from the start, found
    // through fields of the data; the position does not move.
    std::span<const std::uint8_t> at(std::uint64_t offset, std::uint64_t count, std::uint64_t itemSize) const
    {
        if (offset > bytes_.size() || count > (bytes_.size() - offset) / itemSize)
            Faults::badCount();
        return bytes_.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(count * itemSize));
    }

    std::uint8_t u8() { return read<std::uint8_t>(); }
    std::uint16_t u16() { return read<std::uint16_t>(); }
    std::int16_t i16() { return static_cast<std::int16_t>(read<std::uint16_t>()); }
    std::uint32_t u32() { return read<std::uint32_t>(); }
    std::int32_t i32() { return static_cast<std::int32_t>(read<std::uint32_t>()); }
    float f32()
    {
        const std::uint32_t bits = u32();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    // PNG chunks inside icons are big-endian.
    std::uint32_t u32BigEndian() { return qbswap(read<std::uint32_t>()); }

private:
    template <class T>
    T read()
    {
        if (remaining() < sizeof(T))
            Faults::pastEnd();
        T value;
        std::memcpy(&value, bytes_.data() + position_, sizeof value);
        position_ += sizeof value;
        return qFromLittleEndian(value);
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

// The decoders report every read past the end as a truncated picture.
struct PictureFaults {
    [[noreturn]] static void pastEnd() { fail(DecodeFault::Truncated); }
    [[noreturn]] static void badCount() { fail(DecodeFault::Truncated); }
};

using ByteReader = BasicByteReader<PictureFaults>;

} // namespace platform::raster
