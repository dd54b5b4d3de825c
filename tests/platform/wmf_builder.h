#pragma once
// Builds small Windows metafiles for the tests: records of 16-bit words
// behind the metafile header, with or without the placeable header. The
// record helpers take their arguments in the order of the drawing call and
// store them as the files do.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace wmf_fixtures {

using Bytes = std::vector<std::uint8_t>;

inline void putU16(Bytes &out, int value)
{
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

inline void putU32(Bytes &out, std::uint32_t value)
{
    putU16(out, static_cast<int>(value & 0xFFFF));
    putU16(out, static_cast<int>(value >> 16));
}

inline Bytes words(std::initializer_list<int> values)
{
    Bytes out;
    for (const int v : values)
        putU16(out, v);
    return out;
}

inline Bytes operator+(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A colour as the files store it: red, green, blue, zero.
inline Bytes colourRef(int red, int green, int blue)
{
    return Bytes{std::uint8_t(red), std::uint8_t(green), std::uint8_t(blue), 0};
}

inline Bytes u32Bytes(std::uint32_t value)
{
    Bytes out;
    putU32(out, value);
    return out;
}

inline Bytes text(const std::string &s)
{
    return Bytes(s.begin(), s.end());
}

// A packed 24-bit bitmap, rows given top first (stored bottom-up unless
// topDown), each pixel 0xRRGGBB.
inline Bytes packedDib24(const std::vector<std::vector<std::uint32_t>> &rows, bool topDown = false)
{
    const int height = static_cast<int>(rows.size());
    const int width = height ? static_cast<int>(rows[0].size()) : 0;
    Bytes out;
    putU32(out, 40);
    putU32(out, static_cast<std::uint32_t>(width));
    putU32(out, static_cast<std::uint32_t>(topDown ? -height : height));
    putU16(out, 1);
    putU16(out, 24);
    for (int i = 0; i < 6; ++i)
        putU32(out, 0);
    const int stride = (width * 3 + 3) / 4 * 4;
    for (int r = 0; r < height; ++r) {
        const auto &row = rows[static_cast<std::size_t>(topDown ? r : height - 1 - r)];
        for (const std::uint32_t pixel : row) {
            out.push_back(std::uint8_t(pixel & 0xFF));
            out.push_back(std::uint8_t((pixel >> 8) & 0xFF));
            out.push_back(std::uint8_t((pixel >> 16) & 0xFF));
        }
        out.resize(out.size() + static_cast<std::size_t>(stride - width * 3), 0);
    }
    return out;
}

// A packed 1-bit 8x8 bitmap with a black and white colour table; each row
// byte is a row of pixels, top first.
inline Bytes packedDibMono8x8(const std::vector<std::uint8_t> &rowBits)
{
    Bytes out;
    putU32(out, 40);
    putU32(out, 8);
    putU32(out, 8);
    putU16(out, 1);
    putU16(out, 1);
    for (int i = 0; i < 6; ++i)
        putU32(out, 0);
    putU32(out, 0x000000);
    putU32(out, 0xFFFFFF);
    for (int r = 7; r >= 0; --r)
        out = out + Bytes{rowBits[static_cast<std::size_t>(r)], 0, 0, 0};
    return out;
}

class WmfBuilder {
public:
    // A record of `function` whose parameters are `params`, padded to whole words.
    WmfBuilder &record(std::uint16_t function, Bytes params)
    {
        if (params.size() % 2)
            params.push_back(0);
        return rawRecord(static_cast<std::uint32_t>(3 + params.size() / 2), function, params);
    }
    WmfBuilder &record(std::uint16_t function, std::initializer_list<int> params)
    {
        return record(function, words(params));
    }
    // A record whose size field says `sizeWords`, whatever follows it.
    WmfBuilder &rawRecord(std::uint32_t sizeWords, std::uint16_t function, const Bytes &params)
    {
        putU32(records_, sizeWords);
        putU16(records_, function);
        records_.insert(records_.end(), params.begin(), params.end());
        return *this;
    }
    WmfBuilder &bytes(const Bytes &raw)
    {
        records_.insert(records_.end(), raw.begin(), raw.end());
        return *this;
    }
    WmfBuilder &eof() { return record(0x0000, Bytes{}); }

    WmfBuilder &setWindowOrg(int x, int y) { return record(0x020B, {y, x}); }
    WmfBuilder &setWindowExt(int x, int y) { return record(0x020C, {y, x}); }
    WmfBuilder &rectangle(int left, int top, int right, int bottom)
    {
        return record(0x041B, {bottom, right, top, left});
    }
    WmfBuilder &createPen(int style, int width, const Bytes &colour)
    {
        return record(0x02FA, words({style, width, 0}) + colour);
    }
    WmfBuilder &createBrush(int style, const Bytes &colour, int hatch = 0)
    {
        return record(0x02FC, words({style}) + colour + words({hatch}));
    }
    WmfBuilder &createFont(int height, int charset, const std::string &face)
    {
        Bytes params = words({height, 0, 0, 0, 400});
        params = params + Bytes{0, 0, 0, std::uint8_t(charset), 0, 0, 0, 0} + text(face);
        params.push_back(0);
        return record(0x02FB, params);
    }
    WmfBuilder &selectObject(int index) { return record(0x012D, {index}); }
    WmfBuilder &deleteObject(int index) { return record(0x01F0, {index}); }
    WmfBuilder &polygon(const std::vector<std::pair<int, int>> &points)
    {
        Bytes params = words({static_cast<int>(points.size())});
        for (const auto &[x, y] : points)
            params = params + words({x, y});
        return record(0x0324, params);
    }

    // The header and the records (no end-of-file record is added).
    Bytes plain(int objects = 0, int type = 1, int headerWords = 9, int version = 0x0300) const
    {
        Bytes out;
        putU16(out, type);
        putU16(out, headerWords);
        putU16(out, version);
        putU32(out, static_cast<std::uint32_t>(9 + records_.size() / 2));
        putU16(out, objects);
        putU32(out, 0);
        putU16(out, 0);
        return out + records_;
    }

    // The same behind a placeable header with this box (its checksum left 0,
    // which readers must not insist on).
    Bytes placeable(int left, int top, int right, int bottom, int unitsPerInch, int objects = 0) const
    {
        Bytes out;
        putU32(out, 0x9AC6CDD7);
        putU16(out, 0);
        for (const int v : {left, top, right, bottom, unitsPerInch})
            putU16(out, v);
        putU32(out, 0);
        putU16(out, 0);
        return out + plain(objects);
    }

private:
    Bytes records_;
};

} // namespace wmf_fixtures
