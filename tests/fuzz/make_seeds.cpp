// Writes the small seed files the fuzz harnesses start from when the picture
// corpus is absent (tests/fuzz/seeds/<kind>/). The files are kept in the
// repository; run this again only to change them (the fuzz build folder
// makes it, see tests/fuzz/smoke.sh): build-fuzz/make_seeds tests/fuzz/seeds
// Each seed is a few hundred bytes and reaches one family of paths: every
// bitmap depth and compression, icon entries of each kind, the JPEG codings
// libjpeg reads, and the common drawing, text, path, clipping and bitmap
// records of both metafile formats.

#include "tools/jpeg_encoder/jpeg_encoder.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "scan/scan_file.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds a byte string in little-endian order, whatever the host's own order is. The appending
// methods return the object itself, so a record can be written as one chain, and the result is
// read from b. Wider values are split down to u8, the one place where a number becomes a byte.
class Le {
public:
    Le &u8(std::uint32_t v)
    {
        // The cast keeps the low eight bits, which u16 relies on: u16(0x1234) passes 0x1234 and
        // then 0x12, and stores 34 12.
        b.push_back(std::uint8_t(v));
        return *this;
    }
    Le &u16(std::uint32_t v) { return u8(v).u8(v >> 8); }
    // Negative numbers go out in two's complement: -100 becomes 0xFF9C and is stored as 9C FF.
    Le &i16(int v) { return u16(std::uint32_t(v) & 0xFFFF); }
    Le &u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Le &i32(std::int32_t v) { return u32(std::uint32_t(v)); }
    Le &f32(float v)
    {
        std::uint32_t bits;
        // Copies the bit pattern instead of converting the value, so 1.0f gives 0x3F800000 and is
        // stored as 00 00 80 3F.
        std::memcpy(&bits, &v, 4);
        return u32(bits);
    }
    // The argument must not be this object's own b, because a vector cannot insert a range of
    // itself.
    Le &add(const Bytes &more)
    {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
    Le &zeros(std::size_t n)
    {
        b.insert(b.end(), n, 0);
        return *this;
    }
    // Fills with zeros up to the next multiple of unit, counted from the start of this b and not
    // from the start of the file it will go into. unit must not be 0.
    Le &pad(std::size_t unit)
    {
        while (b.size() % unit)
            b.push_back(0);
        return *this;
    }
    // Public so that a chain on a temporary Le can end in .b; the bytes are copied out before the
    // temporary is destroyed.
    Bytes b;
};

// Set once by main before the seed functions run, since write builds its paths from it.
std::filesystem::path outDir;

// Creates the folder when needed and replaces a file of the same name, so a second run renews the
// seeds in place. A folder that cannot be created ends the run with the exception of
// create_directories.
void write(const std::string &kind, const std::string &name, const Bytes &bytes)
{
    const auto dir = outDir / kind;
    std::filesystem::create_directories(dir);
    // Binary mode keeps a 0x0A byte from being turned into a line ending on platforms that do so.
    // The stream is a temporary, so the file is flushed and closed at the end of this statement.
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

// ------------------------------------------------------------------ DIBs

struct Dib {
    // Chooses the layout in dibPrefix: 12 is the short header with 16-bit sizes, while other
    // values start with the 40-byte layout and are cut or extended to this length.
    std::uint32_t headerSize = 40;
    // A negative height marks rows stored from the top down; a positive one, from the bottom up.
    int width = 9, height = 5; // an icon's height counts its mask
    int bitCount = 24;
    std::uint32_t compression = 0;
    std::uint32_t colorsUsed = 0;
    std::vector<std::uint32_t> masks;   // after a 40-byte header, inside larger ones
    std::vector<std::uint32_t> palette; // 0xRRGGBB
    Bytes pixels;
};

// Gives what stands before the pixels: header, masks, then palette. The pixels must already be in
// d, because their length is written in the header. A header size other than 12 must be at least
// 16, the bytes written before the first length check; less would make the count of filling zeros
// wrap round to a huge number.
Bytes dibPrefix(const Dib &d)
{
    Le w;
    w.u32(d.headerSize);
    if (d.headerSize == 12) {
        w.u16(std::uint32_t(d.width)).u16(std::uint32_t(d.height)).u16(1).u16(std::uint32_t(d.bitCount));
    } else {
        w.i32(d.width).i32(d.height).u16(1).u16(std::uint32_t(d.bitCount));
        const std::uint32_t fields[] = {
            d.compression, std::uint32_t(d.pixels.size()), 2835, 2835, d.colorsUsed, 0};
        // Stops at the stated header size: with 40 the six fields fit exactly after the first 16
        // bytes, and a shorter header would simply lose the last ones.
        for (auto f : fields)
            if (w.b.size() + 4 <= d.headerSize)
                w.u32(f);
        // Larger headers hold the masks from offset 40 on, so four masks end at 56, which is the
        // whole of a 56-byte header.
        if (d.headerSize > 40)
            for (auto m : d.masks)
                if (w.b.size() + 4 <= d.headerSize)
                    w.u32(m);
        // The colour space field lies at offset 56, so it is written only when four masks have
        // brought the header exactly there; otherwise the zeros below fill that place.
        if (d.headerSize >= 108 && w.b.size() == 56)
            w.u32(0x73524742); // colour space "sRGB"
        w.zeros(d.headerSize - w.b.size());
        // With the 40-byte header the masks are not part of its length: they follow it and push
        // the palette and pixels back by 4 bytes a mask.
        if (d.headerSize == 40)
            for (auto m : d.masks)
                w.u32(m);
    }
    for (auto c : d.palette) {
        // Palette entries are stored blue first: 0xE0A020 becomes 20 A0 E0, with a fourth zero
        // byte except after the 12-byte header, whose entries have three.
        w.u8(c & 0xFF).u8((c >> 8) & 0xFF).u8((c >> 16) & 0xFF);
        if (d.headerSize != 12)
            w.u8(0);
    }
    return w.b;
}

Bytes dibBytes(const Dib &d)
{
    return Le().add(dibPrefix(d)).add(d.pixels).b;
}

// Puts the 14-byte file header before the DIB. Both the file size and the pixel offset are worked
// out from the finished prefix, so masks and palette are counted. The 9 x 5 picture of 24 bits has
// a 40-byte prefix and 5 rows of 28 bytes: offset 54, size 194.
Bytes bmpFile(const Dib &d)
{
    const Bytes prefix = dibPrefix(d);
    Le w;
    w.u8('B').u8('M').u32(std::uint32_t(14 + prefix.size() + d.pixels.size())).u32(0);
    w.u32(std::uint32_t(14 + prefix.size()));
    return w.add(prefix).add(d.pixels).b;
}

// Rounds a row up to whole 32-bit units, as DIB rows require: 9 pixels of 24 bits are 216 bits, so
// 7 units or 28 bytes; 9 pixels of 1 bit still take 4 bytes.
std::size_t strideOf(int width, int bits)
{
    return std::size_t((width * bits + 31) / 32 * 4);
}

// Rows of a pattern: value(x, y) gives the stored sample (index or packed pixel).
Bytes rows(int width, int height, int bits, const std::function<std::uint32_t(int, int)> &value)
{
    Bytes out;
    for (int y = 0; y < height; ++y) {
        // Starts at zero because the sub-byte samples are or-ed in and the padding at the end is
        // never written.
        Bytes row(strideOf(width, bits), 0);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t v = value(x, y);
            // The leftmost pixel goes in the highest bits of its byte. With 2 bits, x = 1 is
            // shifted by 4 and x = 3 by 0. The value must fit in the given bits, or it would spill
            // into the pixel on its left.
            if (bits < 8) {
                const int bit = x * bits;
                row[std::size_t(bit / 8)] |= std::uint8_t(v << (8 - bits - bit % 8));
            } else {
                // Low byte first, as many bytes as the depth has. With 24 bits the top byte of the
                // value is dropped, so a pattern carrying alpha can serve both 24 and 32 bits.
                for (int i = 0; i < bits / 8; ++i)
                    row[std::size_t(x * bits / 8 + i)] = std::uint8_t(v >> (8 * i));
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

const std::vector<std::uint32_t> kColours = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00,
                                             0x00FFFF, 0xFF00FF, 0x808080, 0x804000, 0x004080, 0x408000,
                                             0xC0C0C0, 0x400040, 0x00C060, 0xE0A020};

// The first 16 entries are the plain colours; later groups of 16 are changed by exclusive or, so
// that entry 16 is 0x050505 and not black again. The multiplier reaches 15 at 256 entries, which
// gives 0x4B a byte and never carries into the next.
std::vector<std::uint32_t> palette(int count)
{
    std::vector<std::uint32_t> p;
    for (int i = 0; i < count; ++i)
        p.push_back(kColours[std::size_t(i) % kColours.size()] ^ std::uint32_t(i / 16 * 0x050505));
    return p;
}

// Builds bitmaps of 9 x 5, a width that leaves padding at the end of rows in several depths.
// Blocks that write more than one file change the same Dib between writes, so the order of their
// assignments matters.
void bitmaps()
{
    const auto pattern = [](int levels) {
        // Captures levels by value, since the returned function outlives the call that made it.
        return [levels](int x, int y) { return std::uint32_t((x + 2 * y) % levels); };
    };
    for (int bits : {1, 2, 4, 8}) {
        Dib d;
        d.bitCount = bits;
        // colorsUsed stays 0, which stands for the full 1 << bits colours, so the palette must
        // have exactly that many.
        d.palette = palette(1 << bits);
        d.pixels = rows(d.width, d.height, bits, pattern(1 << bits));
        write("bmp", "pal" + std::to_string(bits) + ".bmp", bmpFile(d));
    }
    {
        Dib d; // fewer colours than the depth allows
        d.bitCount = 8;
        d.colorsUsed = 6;
        d.palette = palette(6);
        // Indices run from 0 to 8 while the palette holds six colours, so 6, 7 and 8 lead the
        // decoder past the stored entries.
        d.pixels = rows(d.width, d.height, 8, pattern(9));
        write("bmp", "pal8-6colours.bmp", bmpFile(d));
    }
    const auto rgb = [](int x, int y) {
        // Blue rises with x to 8 * 28 = 224 and green with y to 4 * 60 = 240, so neither leaves
        // its byte at this size; red is constant.
        return std::uint32_t(x * 28) | std::uint32_t(y * 60) << 8 | 0x800000u;
    };
    {
        Dib d;
        d.pixels = rows(d.width, d.height, 24, rgb);
        write("bmp", "rgb24.bmp", bmpFile(d));
        // Only the sign changes: the same pixel bytes are now read from the top row down, which
        // gives the first picture upside down.
        d.height = -d.height;
        write("bmp", "rgb24-topdown.bmp", bmpFile(d));
    }
    {
        Dib d;
        d.bitCount = 16;
        // In 5-5-5 the blue value reaches 24, green takes the bits from 5 up, and 0x4000 is the
        // top bit of red.
        d.pixels =
            rows(d.width, d.height, 16, [](int x, int y) { return std::uint32_t(x * 3 | y << 5 | 0x4000); });
        write("bmp", "rgb16-555.bmp", bmpFile(d));
        // The same pixels are read through explicit masks: 0x4000 is 16 of 31 red in 5-5-5 but 8
        // of 31 under the mask 0xF800.
        d.compression = 3;
        d.masks = {0xF800, 0x07E0, 0x001F};
        write("bmp", "rgb16-565.bmp", bmpFile(d));
    }
    {
        Dib d;
        d.bitCount = 32;
        d.pixels = rows(d.width, d.height, 32,
                        [&](int x, int y) { return rgb(x, y) | std::uint32_t(x * 28) << 24; });
        write("bmp", "rgb32.bmp", bmpFile(d));
        // The pixels stay as they are for the rest of this block; header size, compression and
        // masks alone change. Here the four masks lie inside the 124-byte header.
        d.headerSize = 124;
        d.compression = 3;
        d.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
        write("bmp", "rgba32-v5.bmp", bmpFile(d));
        // Back at 40 bytes, the same four masks now follow the header, with the compression value
        // that announces an alpha mask among them.
        d.headerSize = 40;
        d.compression = 6;
        write("bmp", "rgba32-alphabitfields.bmp", bmpFile(d));
        d.headerSize = 56;
        d.compression = 3;
        d.masks = {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000};
        write("bmp", "rgba32-1010102.bmp", bmpFile(d));
    }
    {
        Dib d; // runs, a literal run, a skip, line ends and the end
        d.bitCount = 8;
        d.compression = 1;
        d.palette = palette(8);
        // In order: 4 of index 1 and 3 of index 2, line end; five literal indices and a zero to
        // keep the count even, line end; a move of 2 right and 1 line on, 3 of index 6, line end;
        // a full row of 9, end. The move skips a line, so the last run falls on the fifth.
        d.pixels = {4, 1, 3, 2, 0, 0, 0, 5, 3, 4, 5, 6, 7, 0, 0, 0, 0, 2, 2, 1, 3, 6, 0, 0, 9, 7, 0, 1};
        write("bmp", "rle8.bmp", bmpFile(d));
        d.bitCount = 4;
        d.compression = 2;
        // A run alternates the two halves of its byte: 5, 0x12 gives 1 2 1 2 1. The five literal
        // pixels take three bytes, the last half unused, and a zero makes them four.
        d.pixels = {5, 0x12, 0, 0, 0, 5, 0x34, 0x56, 0x70, 0, 0, 2, 1, 1, 4, 0x77, 0, 0, 9, 0x21, 0, 1};
        write("bmp", "rle4.bmp", bmpFile(d));
    }
    {
        Dib d; // OS/2 1.x: 12-byte header, 3-byte colours
        d.headerSize = 12;
        d.bitCount = 8;
        // The short header has no colour count, so the full 256 entries are written, 768 bytes at
        // three each.
        d.palette = palette(256);
        d.pixels = rows(d.width, d.height, 8, pattern(200));
        write("bmp", "os2-pal8.bmp", bmpFile(d));
    }
    {
        Dib d; // OS/2 2.x: 64-byte header, 24-bit runs
        d.headerSize = 64;
        d.compression = 4;
        // A run's count is followed by three colour bytes instead of an index. The literal part
        // holds three pixels, nine bytes, and a zero to make them even; then come a line end, a
        // move, a run of two and the end.
        d.pixels = {3, 0x10, 0x80, 0xF0, 0, 3, 1, 2, 3, 4, 5,    6, 7, 8,
                    9, 0,    0,    0,    0, 2, 1, 1, 2, 0, 0xFF, 0, 0, 1};
        write("bmp", "os2-rle24.bmp", bmpFile(d));
    }
}

// ------------------------------------------------------------------ icons

QByteArray pngOf(const QImage &image)
{
    QByteArray encoded;
    QBuffer buffer(&encoded);
    // The buffer writes into encoded and must be open before the image is saved to it.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return encoded;
}

// An icon's image is a DIB without a file header: the colour rows, then a 1-bit mask of the same
// size. The height in the header covers both, so 16 x 16 is announced as 32 high, and its mask
// adds 16 rows of 4 bytes.
Bytes iconDib(int size, int bits)
{
    Dib d;
    d.width = size;
    d.height = 2 * size;
    d.bitCount = bits;
    if (bits <= 8) {
        d.palette = palette(1 << bits);
        d.pixels =
            rows(size, size, bits, [bits](int x, int y) { return std::uint32_t((x / 2 + y) % (1 << bits)); });
    } else {
        d.pixels = rows(size, size, bits, [](int x, int y) {
            // A disc around (8, 8) is opaque and the rest has alpha 0x40. This shows at 32 bits
            // only, as rows drops the top byte at 24.
            const bool inside = (x - 8) * (x - 8) + (y - 8) * (y - 8) < 40;
            return std::uint32_t(x * 15) | std::uint32_t(y * 15) << 8 | (inside ? 0xFF000000u : 0x40000000u);
        });
    }
    const Bytes mask = rows(size, size, 1, [](int x, int y) { return std::uint32_t((x + y) % 5 == 0); });
    d.pixels.insert(d.pixels.end(), mask.begin(), mask.end());
    return dibBytes(d);
}

Bytes iconFile(const std::vector<Bytes> &entries, int type = 1)
{
    Le w;
    w.u16(0).u16(std::uint32_t(type)).u16(std::uint32_t(entries.size()));
    // Images start after the 6-byte header and 16 bytes an entry. With two entries the first lies
    // at 38 and the second at 38 plus the first one's size, so the images below must be written in
    // the same order as the entries.
    std::uint32_t next = std::uint32_t(6 + 16 * entries.size());
    for (const Bytes &e : entries) {
        w.u8(16).u8(16).u8(0).u8(0).u16(1).u16(32).u32(std::uint32_t(e.size())).u32(next);
        next += std::uint32_t(e.size());
    }
    for (const Bytes &e : entries)
        w.add(e);
    return w.b;
}

void icons()
{
    for (int bits : {1, 4, 8, 24, 32})
        write("ico", "dib" + std::to_string(bits) + ".ico", iconFile({iconDib(16, bits)}));
    write("ico", "three-entries.ico", iconFile({iconDib(16, 8), iconDib(32, 32), iconDib(20, 4)}));
    write("ico", "cursor.ico", iconFile({iconDib(16, 1)}, 2));
    QImage rgba(16, 16, QImage::Format_ARGB32);
    // Alpha runs from 0 to 240, so the PNG has transparent and partly transparent pixels.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            rgba.setPixel(x, y, qRgba(x * 16, y * 16, 128, (x + y) * 8));
    const QByteArray png = pngOf(rgba);
    const QByteArray grey = pngOf(rgba.convertToFormat(QImage::Format_Grayscale8));
    const QByteArray indexed = pngOf(rgba.convertToFormat(QImage::Format_Indexed8));
    const auto bytes = [](const QByteArray &a) { return Bytes(a.begin(), a.end()); };
    write("ico", "png-rgba.ico", iconFile({bytes(png)}));
    // PNG and DIB images stand side by side in one file, so a loader has to tell them apart entry
    // by entry.
    write("ico", "png-and-dib.ico", iconFile({bytes(grey), iconDib(16, 24), bytes(indexed)}));
}

// ------------------------------------------------------------------ JPEG

// A patterned picture of width x height pixels, `components` samples each.
Bytes jpeg(const jpeg_encoder::Settings &s)
{
    // The encoder asks for one row at a time. Each component gets its own slope, and alternate 4 x
    // 4 tiles are raised by 100: at x = 4, y = 0 the first component is 20 + 100 = 120. The sum
    // stays positive with four components too, where the factor of y is still 3.
    const QByteArray file = jpeg_encoder::encode(s, [&](int y, unsigned char *row) {
        for (int x = 0; x < s.width; ++x)
            for (int c = 0; c < s.components; ++c)
                row[std::size_t(x * s.components + c)] = static_cast<unsigned char>(
                    (x * (5 + c) + y * (9 - 2 * c) + ((x / 4 + y / 4) % 2) * 100) % 256);
    });
    return Bytes(file.begin(), file.end());
}

// The seeds' defaults: a small 4:2:0 picture at quality 75.
jpeg_encoder::Settings seedSettings()
{
    jpeg_encoder::Settings s;
    s.width = 24;
    s.height = 16;
    s.quality = 75;
    return s;
}

// Starts again from seedSettings for most variants so that no setting leaks into the next file.
// Two build on the one before on purpose: YCCK keeps the small CMYK picture, and the last
// arithmetic file adds progressive to arithmetic coding.
void jpegs()
{
    write("jpeg", "baseline-420.jpg", jpeg(seedSettings()));
    jpeg_encoder::Settings s = seedSettings();
    s.hSample = 1;
    s.vSample = 1;
    write("jpeg", "baseline-444.jpg", jpeg(s));
    s = seedSettings();
    // Neither side is a multiple of 8, so the blocks at the right and bottom edges are only partly
    // covered by the picture.
    s.width = 17;
    s.height = 13;
    s.vSample = 1;
    write("jpeg", "odd-size-422.jpg", jpeg(s));
    s = seedSettings();
    s.components = 1;
    s.colourSpace = JCS_GRAYSCALE;
    write("jpeg", "grey.jpg", jpeg(s));
    s = seedSettings();
    s.stored = JCS_RGB;
    write("jpeg", "rgb.jpg", jpeg(s));
    s = seedSettings();
    s.width = 8;
    s.height = 8;
    s.components = 4;
    s.colourSpace = JCS_CMYK;
    write("jpeg", "cmyk.jpg", jpeg(s));
    s.stored = JCS_YCCK;
    write("jpeg", "ycck.jpg", jpeg(s));
    s = seedSettings();
    s.progressive = true;
    write("jpeg", "progressive.jpg", jpeg(s));
    s = seedSettings();
    s.arithmetic = true;
    write("jpeg", "arithmetic.jpg", jpeg(s));
    s.progressive = true;
    write("jpeg", "arithmetic-progressive.jpg", jpeg(s));
    s = seedSettings();
    s.restartRows = 1;
    s.optimize = true;
    write("jpeg", "restarts-optimized.jpg", jpeg(s));
}

// ------------------------------------------------------------------ EMF

class Emf {
public:
    // Writes the header as the first record. Its size and record count cannot be known yet, so
    // zeros hold their places until bytes fills them in.
    Emf(std::array<std::int32_t, 4> bounds, std::array<std::int32_t, 4> frame)
    {
        Le h;
        for (auto v : bounds)
            h.i32(v);
        for (auto v : frame)
            h.i32(v);
        h.u32(0x464D4520).u32(0x10000).u32(0).u32(0).u16(8).u16(0);
        // The length is given because the text has zeros inside, at which a string built from the
        // pointer alone would stop.
        const std::u16string description(u"Tramivo\0seed\0\0", 14);
        // The description starts at 108, the length of the fixed part: 8 bytes of type and size,
        // then 100 of fields.
        h.u32(std::uint32_t(description.size())).u32(108).u32(0);
        h.i32(1024).i32(768).i32(270).i32(203); // reference device: pixels, millimetres
        h.u32(0).u32(0).u32(0).i32(270000).i32(203000);
        for (char16_t c : description)
            h.u16(c);
        add(1, h);
    }
    // Puts the type and the size before the fields. The size counts these 8 bytes and the padding
    // to 4, so a record without fields is 8 long. fields is a copy, so padding it leaves the
    // caller's Le free to be extended and used again.
    Emf &add(std::uint32_t type, Le fields = {})
    {
        fields.pad(4);
        Le r;
        r.u32(type).u32(std::uint32_t(fields.b.size() + 8)).add(fields.b);
        body.add(r.b);
        ++records;
        return *this;
    }
    // Closes the picture and completes the header, so it is to be called once, after the last
    // drawing record. The end record is 8 + 12 = 20 bytes, the length its last field repeats.
    Bytes bytes()
    {
        add(14, Le().u32(0).u32(16).u32(20));
        Bytes out = body.b;
        // File size and record count in the header.
        const std::uint32_t size = std::uint32_t(out.size());
        // Offsets 48 and 52 are the 8 bytes of type and size, 32 of bounds and frame, and 8 of
        // signature and version. The count includes the header and the end record.
        std::memcpy(out.data() + 48, &size, 4);
        std::memcpy(out.data() + 52, &records, 4);
        return out;
    }

private:
    Le body;
    std::uint32_t records = 0;
};

Le rect(int l, int t, int r, int b)
{
    return Le().i32(l).i32(t).i32(r).i32(b);
}

// Field layout shared by the 16-bit point records: a bounding rectangle, the number of points,
// then the pairs.
Le points16(int l, int t, int r, int b, std::initializer_list<std::pair<int, int>> pts)
{
    Le w = rect(l, t, r, b);
    w.u32(std::uint32_t(pts.size()));
    for (auto [x, y] : pts)
        w.i16(x).i16(y);
    return w;
}

Le logFontW(int height, int weight, bool italic, const std::u16string &face)
{
    Le w;
    w.i32(height).i32(0).i32(0).i32(0).i32(weight).u8(italic).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0);
    // The face takes 32 units whatever its length: a shorter name is filled with zeros and a
    // longer one cut. It needs at most 31 characters to keep its ending zero.
    for (std::size_t i = 0; i < 32; ++i)
        w.u16(i < face.size() ? face[i] : 0);
    return w;
}

Bytes smallDib24(int width, int height)
{
    Dib d;
    d.width = width;
    d.height = height;
    // At x = 5 the red product is 300, more than a byte; rows drops the ninth bit and leaves 44.
    d.pixels = rows(width, height, 24, [](int x, int y) {
        return std::uint32_t(x * 60) << 16 | std::uint32_t(y * 60) << 8 | 0x40;
    });
    return dibBytes(d);
}

void emfs()
{
    // The bounds are inclusive pixels and the frame hundredths of a millimetre: 64 x 48 pixels at
    // 96 to the inch are 16.93 x 12.70 mm.
    const std::array<std::int32_t, 4> bounds{0, 0, 63, 47}, frame{0, 0, 1693, 1270};
    {
        Emf e(bounds, frame);
        e.add(17, Le().u32(1));                                    // MM_TEXT
        e.add(38, Le().u32(1).u32(0).i32(2).i32(0).u32(0x0000FF)); // pen 1: solid red, 2 wide
        e.add(39, Le().u32(2).u32(0).u32(0x00FF00).u32(0));        // brush 2: solid green
        // Objects are selected by the number given when they were created, so the creating records
        // must come first.
        e.add(37, Le().u32(1)).add(37, Le().u32(2));
        e.add(43, rect(2, 2, 30, 20));
        e.add(42, rect(32, 2, 60, 20));
        e.add(44, Le().add(rect(2, 22, 30, 44).b).i32(8).i32(8));                    // round rectangle
        e.add(47, Le().add(rect(32, 22, 60, 44).b).i32(60).i32(33).i32(46).i32(22)); // pie
        e.add(86, points16(34, 24, 58, 42, {{34, 42}, {46, 24}, {58, 42}}));         // polygon
        e.add(87, points16(2, 2, 60, 44, {{2, 44}, {20, 30}, {40, 40}, {60, 2}}));
        e.add(27, Le().i32(0).i32(0)).add(54, Le().i32(63).i32(47));
        // The high bit says that the number names a stock object and not one made in this file.
        // From here on shapes are outlined but not filled.
        e.add(37, Le().u32(0x80000000u | 5)); // stock null brush
        // Two polygons with 7 points in all, 4 and 3: a square and a triangle inside it. The total
        // must equal the sum of the counts.
        e.add(91,
              Le().add(rect(0, 0, 40, 40).b)
                  .u32(2)
                  .u32(7)
                  .u32(4)
                  .u32(3)
                  .i16(0)
                  .i16(0)
                  .i16(40)
                  .i16(0)
                  .i16(40)
                  .i16(40)
                  .i16(0)
                  .i16(40)
                  .i16(10)
                  .i16(10)
                  .i16(30)
                  .i16(10)
                  .i16(20)
                  .i16(30));
        // Pen 1 is still selected when it is deleted, while brush 2 has already been replaced by
        // the stock one.
        e.add(40, Le().u32(1)).add(40, Le().u32(2));
        write("emf", "shapes.emf", e.bytes());
    }
    {
        Emf e(bounds, frame);
        e.add(82, Le().u32(1).add(logFontW(-14, 700, true, u"Sans").b));
        e.add(37, Le().u32(1));
        e.add(24, Le().u32(0x800000)).add(18, Le().u32(1)).add(22, Le().u32(0));
        const std::u16string text = u"Tramivo";
        Le t;
        t.add(rect(0, 0, 63, 20).b).u32(1).f32(0).f32(0);
        // Offsets count from the start of the record. The fixed part is 76 bytes, 8 of them added
        // later by Emf::add, so the text begins at 76.
        t.i32(4).i32(4).u32(std::uint32_t(text.size())).u32(76).u32(0).add(rect(0, 0, -1, -1).b);
        // The spacing follows the text rounded up to 4 bytes: 7 characters take 14, rounded to 16,
        // so it begins at 92. The padding below must agree with this sum.
        t.u32(std::uint32_t(76 + ((text.size() * 2 + 3) / 4 * 4)));
        for (char16_t c : text)
            t.u16(c);
        t.pad(4);
        for (std::size_t i = 0; i < text.size(); ++i)
            t.i32(8);
        e.add(84, t);
        e.add(25, Le().u32(0x00FFFF)).add(18, Le().u32(2)); // opaque background
        Le a;
        a.add(rect(0, 24, 63, 47).b).u32(1).f32(0).f32(0);
        // The last zero is the offset of the spacing, here absent. Five one-byte characters leave
        // the record uneven, and Emf::add pads it.
        a.i32(2).i32(26).u32(5).u32(76).u32(0).add(rect(0, 24, 63, 47).b).u32(0);
        for (char c : std::string("seed!"))
            a.u8(std::uint8_t(c));
        e.add(83, a); // ANSI text without spacing
        write("emf", "text.emf", e.bytes());
    }
    {
        Emf e(bounds, frame);
        const Bytes dib = smallDib24(6, 4);
        // The DIB is 40 bytes of header and 4 rows of 20, so bits is 80. The records give the two
        // parts separately, though they lie one after the other.
        const std::uint32_t info = 40, bits = std::uint32_t(dib.size() - 40);
        Le s;
        s.add(rect(0, 0, 63, 47).b).i32(0).i32(0).i32(0).i32(0).i32(6).i32(4);
        // This record's fixed part is 80 bytes, so the header is at 80 and the pixels at 120; the
        // block transfer below has 100, and so 100 and 140.
        s.u32(80).u32(info).u32(80 + info).u32(bits).u32(0).u32(0x00CC0020).i32(64).i32(48);
        s.add(dib);
        e.add(81, s); // stretched to the whole picture
        Le b;
        b.add(rect(10, 10, 15, 13).b).i32(10).i32(10).i32(6).i32(4).u32(0x00CC0020).i32(0).i32(0);
        for (float v : {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f})
            b.f32(v);
        b.u32(0xFFFFFF).u32(0).u32(100).u32(info).u32(100 + info).u32(bits).add(dib);
        e.add(76, b); // bit block transfer
        write("emf", "bitmap.emf", e.bytes());
    }
    {
        Emf e(bounds, frame);
        e.add(38, Le().u32(1).u32(0).i32(1).i32(0).u32(0x000000));
        e.add(37, Le().u32(1)).add(37, Le().u32(0x80000000u | 2)); // stock grey brush
        e.add(19, Le().u32(2));                                    // winding fill
        // A path is opened, filled with figures and closed before a record paints it; the drawing
        // records in between only add to it.
        e.add(59).add(27, Le().i32(4).i32(4)).add(54, Le().i32(40).i32(4));
        e.add(88, points16(0, 0, 63, 47, {{60, 20}, {30, 50}, {4, 40}}));
        e.add(61).add(60).add(63, rect(0, 0, 63, 47));
        e.add(59).add(27, Le().i32(10).i32(30)).add(89, points16(0, 0, 63, 47, {{20, 40}, {30, 30}})).add(60);
        e.add(64, rect(0, 0, 63, 47));
        write("emf", "paths.emf", e.bytes());
    }
    {
        Emf e(bounds, frame);
        // Saves the initial state, which the restore near the end brings back.
        e.add(33);
        e.add(17, Le().u32(8)); // MM_ANISOTROPIC
        // The window of 200 x 100 from (-100, -50) is mapped onto 64 x 48 pixels, so logical (0,
        // 0) falls on pixel (32, 24).
        e.add(9, Le().i32(200).i32(100)).add(10, Le().i32(-100).i32(-50));
        e.add(11, Le().i32(64).i32(48)).add(12, Le().i32(0).i32(0));
        e.add(30, rect(-80, -40, 80, 40));
        Le m;
        for (float v : {0.8f, 0.2f, -0.2f, 0.8f, 5.0f, 3.0f})
            m.f32(v);
        e.add(35, m);
        e.add(43, rect(-90, -45, 0, 0));
        // The mode is appended to the same six numbers, so the matrix set above is now multiplied
        // by itself.
        m.u32(2);
        e.add(36, m);
        e.add(42, rect(-50, -20, 50, 20));
        // Drops the mapping, clipping and transform together, so the last rectangle is placed by
        // the initial mapping.
        e.add(34, Le().i32(-1));
        e.add(20, Le().u32(7)); // R2_XORPEN
        e.add(43, rect(10, 10, 50, 40));
        write("emf", "mapping-and-clipping.emf", e.bytes());
    }
}

// ------------------------------------------------------------------ WMF

class Wmf {
public:
    // Sizes are counted in 16-bit words and include the three of size and function: four
    // parameters make a record of 7. The largest is remembered for the file header.
    Wmf &add(int function, const Le &params)
    {
        Le p = params;
        p.pad(2);
        const std::uint32_t size = std::uint32_t(3 + p.b.size() / 2);
        records.u32(size).u16(std::uint32_t(function)).add(p.b);
        maxRecord = std::max(maxRecord, size);
        return *this;
    }
    Wmf &add(int function, std::initializer_list<int> words)
    {
        Le p;
        for (int v : words)
            p.i16(v);
        return add(function, p);
    }
    // Adds the end record first, since the header states the length and the largest record. To be
    // called once. objects is the number of object slots the records use, which the caller must
    // count.
    Bytes bytes(bool placeable, int objects)
    {
        add(0x0000, Le());
        Le w;
        if (placeable) {
            Le h;
            h.u32(0x9AC6CDD7).u16(0).i16(0).i16(0).i16(1280).i16(960).u16(1440).u32(0);
            std::uint16_t sum = 0;
            // The checksum is the exclusive or of the ten words before it, so it must be taken
            // when they are final.
            for (std::size_t i = 0; i < h.b.size(); i += 2)
                sum ^= std::uint16_t(h.b[i] | h.b[i + 1] << 8);
            w.add(h.b).u16(sum);
        }
        // The length is in words: 9 for this header plus the records. The placeable header before
        // it is not counted.
        w.u16(1).u16(9).u16(0x300).u32(std::uint32_t(9 + records.b.size() / 2)).u16(std::uint32_t(objects));
        w.u32(maxRecord).u16(0);
        return w.add(records.b).b;
    }

private:
    Le records;
    std::uint32_t maxRecord = 3;
};

// Takes 0xRRGGBB and stores red first, the reverse of the DIB palette's order.
Le colour(std::uint32_t rgb)
{
    return Le().u8(rgb >> 16).u8(rgb >> 8).u8(rgb).u8(0);
}

void wmfs()
{
    const auto pen = [](int style, int width, std::uint32_t rgb) {
        return Le().u16(std::uint32_t(style)).i16(width).i16(0).add(colour(rgb).b);
    };
    const auto brush = [](int style, std::uint32_t rgb, int hatch) {
        return Le().u16(std::uint32_t(style)).add(colour(rgb).b).u16(std::uint32_t(hatch));
    };
    {
        Wmf w;
        // Parameters of these calls are stored last first: y before x, height before width, and a
        // rectangle as bottom, right, top, left. Lists of points keep x before y.
        w.add(0x020B, {0, 0}).add(0x020C, {960, 1280});
        // Creating records carry no number: an object takes the lowest free slot, so the pen is 0
        // and the brushes 1 and 2.
        w.add(0x02FA, pen(0, 20, 0xFF0000)).add(0x012D, {0});
        w.add(0x02FC, brush(0, 0x00FF00, 0)).add(0x012D, {1});
        w.add(0x041B, {400, 600, 40, 40});                                      // rectangle
        w.add(0x0418, {400, 1240, 40, 680});                                    // ellipse
        w.add(0x061C, {100, 100, 920, 600, 480, 40});                           // round rectangle
        w.add(0x081A, {900, 1240, 500, 700, 920, 1240, 480, 680});              // pie
        w.add(0x02FC, brush(2, 0x0000FF, 3)).add(0x012D, {2}).add(0x01F0, {1}); // hatched, old brush gone
        w.add(0x0324, {3, 700, 900, 960, 500, 1220, 900});                      // polygon
        w.add(0x0325, {4, 0, 0, 300, 900, 600, 0, 900, 900});
        w.add(0x0214, {960, 0}).add(0x0213, {0, 1280});
        w.add(0x0538, {2, 4, 3, 100, 100, 500, 100, 500, 500, 100, 500, 200, 200, 400, 200, 300, 400});
        w.add(0x0817, {0, 1280, 960, 0, 960, 1280, 0, 0}); // arc
        write("wmf", "shapes.wmf", w.bytes(true, 3));
    }
    {
        Wmf w;
        w.add(0x020B, {0, 0}).add(0x020C, {960, 1280});
        Le font;
        font.i16(-160).i16(0).i16(0).i16(0).i16(400).u8(0).u8(1).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0);
        for (char c : std::string("Sans"))
            font.u8(std::uint8_t(c));
        // Fills the 4 letters of the face up to its 32 bytes.
        font.zeros(28);
        w.add(0x02FB, font).add(0x012D, {0});
        w.add(0x0209, colour(0x000080)).add(0x0102, {1}).add(0x012E, {24}); // baseline
        Le t;
        t.u16(7);
        for (char c : std::string("Tramivo"))
            t.u8(std::uint8_t(c));
        // The position follows the text and must start on a whole word: 2 bytes of count and 7
        // letters are padded to 10.
        t.pad(2).i16(300).i16(60);
        w.add(0x0521, t);
        w.add(0x0201, colour(0xFFFF00)).add(0x0102, {2});
        Le x;
        // The rectangle is present because the options ask for it; without them the text would
        // follow directly.
        x.i16(700).i16(60).u16(4).u16(0x0006).i16(40).i16(600).i16(800).i16(800); // opaque and clipped
        for (char c : std::string("seed"))
            x.u8(std::uint8_t(c));
        for (int i = 0; i < 4; ++i)
            x.i16(150);
        w.add(0x0A32, x);
        write("wmf", "text.wmf", w.bytes(true, 1));
    }
    {
        Wmf w;
        w.add(0x020B, {0, 0}).add(0x020C, {960, 1280});
        const Bytes dib = smallDib24(6, 4);
        // The DIB follows the parameters whole, without the offsets an EMF record has.
        w.add(0x0F43,
              Le().u32(0x00CC0020)
                  .u16(0)
                  .i16(4)
                  .i16(6)
                  .i16(0)
                  .i16(0)
                  .i16(960)
                  .i16(1280)
                  .i16(0)
                  .i16(0)
                  .add(dib));
        w.add(0x0B41,
              Le().u32(0x00CC0020).i16(4).i16(6).i16(0).i16(0).i16(200).i16(300).i16(100).i16(100).add(dib));
        w.add(0x0940,
              Le().u32(0x00CC0020)
                  .i16(0)
                  .i16(0)
                  .i16(100)
                  .i16(100)
                  .i16(600)
                  .i16(600)
                  .add(smallDib24(2, 2))); // bit block transfer
        write("wmf", "bitmap.wmf", w.bytes(true, 0));
    }
    {
        Wmf w; // no placeable header: the window's extent gives the size
        w.add(0x0103, {8}).add(0x020B, {-50, -100}).add(0x020C, {100, 200});
        w.add(0x020D, {0, 0}).add(0x020E, {48, 64});
        w.add(0x001E, {}).add(0x0416, {40, 80, -40, -80});
        w.add(0x02FA, pen(2, 1, 0x000000)).add(0x012D, {0});
        w.add(0x0106, {2}).add(0x0104, {7});
        w.add(0x041B, {50, 100, -50, -100});
        // Undoes the clipping, the pen and the drawing modes set since the save, so the ellipse is
        // drawn without them.
        w.add(0x0127, {-1});
        w.add(0x0418, {30, 60, -30, -60});
        write("wmf", "plain-anisotropic.wmf", w.bytes(false, 1));
    }
}

} // namespace

// ------------------------------------------------------------------ scan files

// A new window's scan, a traced one with centres off the columns and a
// buffer, and one whose centres a float holds: every encoding of the table.
void scanFiles()
{
    scan::ScanFile empty;
    empty.photo = {QStringLiteral("photo.jpg"), QStringLiteral("/tmp/photo.jpg"), 1234, {}, 64, 48};
    empty.zoom = 1;
    empty.toolbar = {5, 10, 1, 3, false};
    empty.exportValues = {2, 15, 30, false};
    const auto save = [](const std::string &name, const scan::ScanFile &s) {
        // The harness reads the first byte as its mode: 0, the file as it is.
        Bytes bytes{0};
        const std::vector<std::uint8_t> file = scan::encodeScanFile(s);
        bytes.insert(bytes.end(), file.begin(), file.end());
        write("scanfile", name, bytes);
    };
    save("new.tramivo", empty);
    // 0.125 is exact in a float and 0.3 is not, which leads the writer to its two encodings of the
    // centres.
    for (const double shift : {0.125, 0.3}) {
        scan::ScanFile traced = empty;
        for (int line = 1; line <= 3; ++line)
            for (int row = 1; row <= 48; ++row)
                if (row % 17 != 0) // a gap in every line
                    traced.lignes.push_back({std::uint16_t(line), std::uint16_t(row), 10 * line + row / 8,
                                             10 * line + row / 8 + shift});
        traced.ligne_courante = 3;
        // The buffer must exist before points are added through it. They lie on the even rows from
        // 2 to 20, ten in number.
        traced.tampon = scan::SavedBuffer{20, {}};
        for (int row = 2; row <= 20; row += 2)
            traced.tampon->points.push_back({std::uint16_t(row), 40 + row / 4, std::uint8_t(row % 4)});
        save(shift == 0.3 ? "centres.tramivo" : "float_centres.tramivo", traced);
    }
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
    // Must come before the calls below, which otherwise do not depend on one another.
    outDir = argv[1];
    bitmaps();
    icons();
    jpegs();
    emfs();
    wmfs();
    scanFiles();
    return 0;
}
