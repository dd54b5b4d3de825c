#pragma once
// Bounds-checked reading of the BMP and ICO decoders, and the faults they
// report. Every read is checked against the bytes that remain: a count is
// compared by division, an offset by subtraction, so that a value taken from
// a damaged file can never overflow a sum or a product before it is checked.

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

class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) { }

    std::size_t size() const { return bytes_.size(); }
    std::size_t position() const { return position_; }
    std::size_t remaining() const { return bytes_.size() - position_; }

    // Whether `count` items of `itemSize` bytes (itemSize > 0) follow.
    bool holds(std::uint64_t count, std::uint64_t itemSize) const { return count <= remaining() / itemSize; }

    void seek(std::uint64_t offset)
    {
        if (offset > bytes_.size())
            fail(DecodeFault::Truncated);
        position_ = static_cast<std::size_t>(offset);
    }

    void skip(std::uint64_t count)
    {
        if (count > remaining())
            fail(DecodeFault::Truncated);
        position_ += static_cast<std::size_t>(count);
    }

    // The next `count` bytes, which the caller may index freely.
    std::span<const std::uint8_t> take(std::uint64_t count)
    {
        if (count > remaining())
            fail(DecodeFault::Truncated);
        const auto block = bytes_.subspan(position_, static_cast<std::size_t>(count));
        position_ += static_cast<std::size_t>(count);
        return block;
    }

    std::uint8_t u8() { return read<std::uint8_t>(); }
    std::uint16_t u16() { return read<std::uint16_t>(); }
    std::int16_t i16() { return static_cast<std::int16_t>(read<std::uint16_t>()); }
    std::uint32_t u32() { return read<std::uint32_t>(); }
    std::int32_t i32() { return static_cast<std::int32_t>(read<std::uint32_t>()); }

    // PNG chunks inside icons are big-endian.
    std::uint32_t u32BigEndian() { return qbswap(read<std::uint32_t>()); }

private:
    template <class T>
    T read()
    {
        if (remaining() < sizeof(T))
            fail(DecodeFault::Truncated);
        T value;
        std::memcpy(&value, bytes_.data() + position_, sizeof value);
        position_ += sizeof value;
        return qFromLittleEndian(value);
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

} // namespace platform::raster
