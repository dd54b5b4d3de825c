/*
 * Turns device-independent bitmaps, from their info header onwards, into 32-bit ARGB images. Each
 * entry point has readDibHeader normalise the header, builds a PixelFormat from it, loads the
 * colour table into that format's palette, then hands the reader to decodePixels, which picks the
 * run-length or the fixed-stride path. The reader's position is the shared state: header, masks,
 * colour table, pixels and an icon's AND mask are consumed in stored order, so no step can be
 * moved or left out. Alpha is settled last, when the finished picture can be looked at as a whole.
 */
#include "platform/codecs/dib.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>

namespace platform::raster {

namespace {

// Compression codes as stored.
constexpr std::uint32_t kCodeRgb = 0;
constexpr std::uint32_t kCodeRle8 = 1;
constexpr std::uint32_t kCodeRle4 = 2;
constexpr std::uint32_t kCodeBitFields = 3;
constexpr std::uint32_t kCodeJpeg = 4;
constexpr std::uint32_t kCodePng = 5;
constexpr std::uint32_t kCodeAlphaBitFields = 6;
// OS/2 2.x gives codes 3 and 4 other meanings.
constexpr std::uint32_t kCodeOs2Huffman1D = 3;
constexpr std::uint32_t kCodeOs2Rle24 = 4;

// Run-length escapes: a zero count followed by one of these.
constexpr std::uint8_t kRleEscape = 0;
constexpr std::uint8_t kRleEndOfLine = 0;
constexpr std::uint8_t kRleEndOfBitmap = 1;
// Codes from 3 to 255 after a zero count are no escapes but the length of a literal run, so
// decodeRunLength handles them in its default case.
constexpr std::uint8_t kRleDelta = 2;

constexpr QRgb kTransparent = 0;

using Palette = std::array<QRgb, 256>;

bool isWindowsHeaderSize(std::uint32_t size)
{
    return size == kInfoHeaderSize || size == kInfoRgbMasksHeaderSize || size == kInfoRgbaMasksHeaderSize
        || size == kV4HeaderSize || size == kV5HeaderSize;
}

// OS/2 2.x headers end after any of their fields, all of them 2 or 4 bytes long.
bool isOs2V2HeaderSize(std::uint32_t size)
{
    // The Windows sizes 40, 52 and 56 also lie in this even range. They are excluded here, so such
    // a header counts as Windows and codes 3 and 4 keep their Windows meaning.
    return size >= kOs2V2MinHeaderSize && size <= kOs2V2MaxHeaderSize && size % 2 == 0
        && !isWindowsHeaderSize(size);
}

DibCompression compressionOf(std::uint32_t code, DibHeaderKind kind)
{
    // The OS/2 meanings of 3 and 4 must be tried before the switch, which would read them as
    // BitFields and Jpeg. Other codes mean the same for both kinds and fall through.
    if (kind == DibHeaderKind::Os2V2) {
        if (code == kCodeOs2Huffman1D)
            return DibCompression::Huffman1D;
        if (code == kCodeOs2Rle24)
            return DibCompression::Rle24;
    }
    switch (code) {
    case kCodeRgb:
        return DibCompression::None;
    case kCodeRle8:
        return DibCompression::Rle8;
    case kCodeRle4:
        return DibCompression::Rle4;
    case kCodeBitFields:
        return DibCompression::BitFields;
    case kCodeJpeg:
        return DibCompression::Jpeg;
    case kCodePng:
        return DibCompression::Png;
    case kCodeAlphaBitFields:
        return DibCompression::AlphaBitFields;
    default:
        fail(DecodeFault::BadCompression);
    }
}

bool isValidBitCount(int bitCount)
{
    switch (bitCount) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        return true;
    default:
        return false;
    }
}

bool hasMasks(DibCompression compression)
{
    return compression == DibCompression::BitFields || compression == DibCompression::AlphaBitFields;
}

bool isRunLength(DibCompression compression)
{
    return compression == DibCompression::Rle4 || compression == DibCompression::Rle8
        || compression == DibCompression::Rle24;
}

// Tells whether a compression can go with a depth. It does not vouch for the depth itself: None
// accepts any number, which is why readDibHeader also calls isValidBitCount.
bool suitsBitCount(DibCompression compression, int bitCount)
{
    switch (compression) {
    case DibCompression::None:
        return true;
    case DibCompression::Rle8:
        return bitCount == 8;
    case DibCompression::Rle4:
        return bitCount == 4;
    case DibCompression::Rle24:
        return bitCount == 24;
    case DibCompression::BitFields:
    case DibCompression::AlphaBitFields:
        return bitCount == 16 || bitCount == 32;
    default:
        return false;
    }
}

bool isContiguous(std::uint32_t mask)
{
    // countr_zero(0) is 32, and shifting a 32-bit value by 32 is undefined, so an absent channel
    // is answered first.
    if (mask == 0)
        return true;
    // With the low zeros gone, an unbroken mask is one less than a power of two and shares no bit
    // with its successor. 0x07E0 becomes 0x3F, and 0x3F & 0x40 is 0; 0x0500 becomes 5, and 5 & 6
    // is 4, so it is refused. A full 32-bit mask wraps to 0 when incremented and passes.
    const std::uint32_t shifted = mask >> std::countr_zero(mask);
    return (shifted & (shifted + 1)) == 0;
}

// One colour channel of a 16- or 32-bit pixel, widened to 8 bits by
// round(v * 255 / max). An absent channel reads as 0.
class Channel {
public:
    Channel() = default;
    // max_ is computed from shift_, so shift_ must stay declared before it: members are
    // initialised in declaration order. Mask 0x7C00 gives shift 10 and max 31. The mask must be
    // contiguous, or max_ would not be the top of an even scale.
    explicit Channel(std::uint32_t mask)
        : mask_(mask), shift_(mask == 0 ? 0 : std::countr_zero(mask)), max_(mask >> shift_)
    { }

    std::uint32_t value(std::uint32_t pixel) const
    {
        const std::uint32_t v = (pixel & mask_) >> shift_;
        // An 8-bit channel needs no scaling. An absent one has max_ 0, which must not reach the
        // division below; its v is 0 already.
        if (max_ == 255 || max_ == 0)
            return v;
        // Adding half the divisor rounds to nearest: v = 16 of 31 gives (4080 + 15) / 31 = 132.
        // The product is 64-bit because a channel may be up to 32 bits wide, and v * 255 would
        // then overflow.
        return static_cast<std::uint32_t>((std::uint64_t(v) * 255 + max_ / 2) / max_);
    }

private:
    std::uint32_t mask_ = 0;
    int shift_ = 0;
    std::uint32_t max_ = 0;
};

enum class RowFormat { Indexed, Bgr24, Masked };

// All that decodeRow needs to know about a pixel. The palette matters for Indexed rows and the
// channels for Masked ones; hasAlpha is false for the other two row kinds.
struct PixelFormat {
    RowFormat row = RowFormat::Indexed;
    int bitCount = 0;
    Palette palette{};
    Channel red, green, blue, alpha;
    bool hasAlpha = false;
};

PixelFormat pixelFormatFor(const DibHeader &header, DibContainer container)
{
    PixelFormat format;
    format.bitCount = header.bitCount;
    // Indexes past the colour table read as opaque black.
    format.palette.fill(qRgb(0, 0, 0));
    // The caller must still load the colour table over the black entries, since this function has
    // no reader.
    if (header.bitCount <= 8)
        return format;
    if (header.bitCount == 24) {
        format.row = RowFormat::Bgr24;
        return format;
    }
    format.row = RowFormat::Masked;
    ChannelMasks masks = header.masks;
    if (!hasMasks(header.compression)) {
        // The spare bits of a plain 16- or 32-bit bitmap are not alpha; an
        // icon's fourth byte is.
        if (header.bitCount == 16)
            masks = {0x7C00, 0x03E0, 0x001F, 0};
        else
            masks = {0x00FF0000, 0x0000FF00, 0x000000FF,
                     container == DibContainer::IconEntry ? 0xFF000000u : 0u};
    }
    format.red = Channel(masks.red);
    format.green = Channel(masks.green);
    format.blue = Channel(masks.blue);
    format.alpha = Channel(masks.alpha);
    // A channel without a mask reads as 0, which as alpha would mean transparent. This flag lets
    // decodeRow put 255 there instead.
    format.hasAlpha = masks.alpha != 0;
    return format;
}

// How many colours the table holds and how many of them a pixel can address.
std::uint64_t storedColours(const DibHeader &header)
{
    // A stated count wins even when it exceeds what the depth can address, or when the depth needs
    // no table, because those entries still take up room before the pixels. With no count, a 4-bit
    // picture has 16 entries and a 24-bit one none.
    if (header.colorsUsed != 0)
        return header.colorsUsed;
    return header.bitCount <= 8 ? std::uint64_t(1) << header.bitCount : 0;
}

std::uint64_t addressableColours(const DibHeader &header)
{
    if (header.bitCount > 8)
        return 0;
    // Keeps the count within the 256 entries of Palette: a 4-bit header that states 20 colours
    // yields 16 here, while storedColours still says 20.
    return std::min(storedColours(header), std::uint64_t(1) << header.bitCount);
}

void readPalette(ByteReader &reader, std::uint64_t count, std::size_t entrySize, Palette &palette)
{
    const auto table = reader.take(count * entrySize); // count <= 256
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t *entry = table.data() + i * entrySize;
        // Entries are stored blue, green, red. The fourth byte of a 4-byte entry is passed over,
        // so palette colours are opaque.
        palette[i] = qRgb(entry[2], entry[1], entry[0]);
    }
}

std::uint64_t rowStride(const DibHeader &header)
{
    // Rows are padded to whole 32-bit units. Five pixels of 24 bits are 120 bits; (120 + 31) / 32
    // is 4 units, hence 16 bytes.
    return (std::uint64_t(header.width) * std::uint64_t(header.bitCount) + 31) / 32 * 4;
}

QRgb *scanLine(QImage &image, const DibHeader &header, std::int64_t storedRow)
{
    const std::int64_t y = header.topDown ? storedRow : image.height() - 1 - storedRow;
    return reinterpret_cast<QRgb *>(image.scanLine(static_cast<int>(y)));
}

QImage allocatePicture(const DibHeader &header)
{
    // The new image's pixels are uninitialised, so a caller has to write every one or fill the
    // image first. Sizes are already known to be positive, so a null image here means that the
    // memory was not to be had.
    QImage image(header.width, header.height, QImage::Format_ARGB32);
    if (image.isNull())
        fail(DecodeFault::OutOfMemory);
    return image;
}

// Converts one stored row to width output pixels. The row must hold at least width * bitCount
// bits, which a full stride from rowStride does.
void decodeRow(std::span<const std::uint8_t> row, const PixelFormat &format, QRgb *out, int width)
{
    switch (format.row) {
    case RowFormat::Indexed: {
        const int bits = format.bitCount;
        const unsigned valueMask = (1u << bits) - 1;
        for (int x = 0; x < width; ++x) {
            // The leftmost pixel sits in the highest bits of its byte. At 4 bits, x = 3 starts at
            // bit 12: byte 1, shift 8 - 4 - 4 = 0, the low half.
            const std::uint64_t bit = std::uint64_t(x) * unsigned(bits);
            const int shift = 8 - bits - int(bit & 7);
            out[x] = format.palette[(row[bit >> 3] >> shift) & valueMask];
        }
        break;
    }
    case RowFormat::Bgr24:
        for (int x = 0; x < width; ++x) {
            const std::uint8_t *p = row.data() + std::size_t(x) * 3;
            out[x] = qRgb(p[2], p[1], p[0]);
        }
        break;
    case RowFormat::Masked: {
        const bool wide = format.bitCount == 32;
        for (int x = 0; x < width; ++x) {
            std::uint32_t pixel;
            if (wide) {
                const std::uint8_t *p = row.data() + std::size_t(x) * 4;
                // Built byte by byte, so the little-endian stored order is read the same on any
                // host.
                pixel = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16
                    | std::uint32_t(p[3]) << 24;
            } else {
                const std::uint8_t *p = row.data() + std::size_t(x) * 2;
                pixel = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8;
            }
            const int a = format.hasAlpha ? int(format.alpha.value(pixel)) : 255;
            out[x] = qRgba(int(format.red.value(pixel)), int(format.green.value(pixel)),
                           int(format.blue.value(pixel)), a);
        }
        break;
    }
    }
}

QImage decodeUncompressed(ByteReader &reader, const DibHeader &header, const PixelFormat &format)
{
    const std::uint64_t stride = rowStride(header);
    // Checks all rows at once, before the image is allocated, so a short file cannot cost the
    // memory its header claims.
    if (!reader.holds(std::uint64_t(header.height), stride))
        fail(DecodeFault::Truncated);
    QImage image = allocatePicture(header);
    // Each stored row fills one line completely, so the image needs no clearing first.
    for (std::int64_t r = 0; r < header.height; ++r)
        decodeRow(reader.take(stride), format, scanLine(image, header, r), header.width);
    return image;
}

// Pixels that the runs leave alone stay transparent. Runs past the end of a
// row are cut there; a skip below the last row ends the picture.
void decodeRunLength(ByteReader &reader, const DibHeader &header, const PixelFormat &format, QImage &image)
{
    const std::int64_t width = header.width;
    const std::int64_t height = header.height;
    std::int64_t x = 0;
    std::int64_t y = 0; // stored row
    // Paints count pixels from x on the current row; colourAt gets the index within the run, not
    // the column. x advances by the full count even when the run is cut, so what follows stays off
    // the row until an end of line or the end of the picture. y must be below height, which the
    // loop condition ensures before each command.
    const auto paint = [&](std::int64_t count, auto colourAt) {
        QRgb *line = scanLine(image, header, y);
        const std::int64_t end = std::min(width, x + count);
        for (std::int64_t i = x; i < end; ++i)
            line[i] = colourAt(i - x);
        x += count;
    };
    const Palette &palette = format.palette;
    while (y < height) {
        const std::uint8_t count = reader.u8();
        const std::uint8_t code = reader.u8();
        if (count != kRleEscape) {
            if (header.compression == DibCompression::Rle8) {
                const QRgb colour = palette[code];
                paint(count, [&](std::int64_t) { return colour; });
            } else if (header.compression == DibCompression::Rle4) {
                // The two halves of the byte alternate, high half first: count 5 with code 0x12
                // paints entries 1, 2, 1, 2, 1.
                const QRgb pair[2] = {palette[code >> 4], palette[code & 0x0F]};
                paint(count, [&](std::int64_t i) { return pair[i & 1]; });
            } else {
                // A 24-bit run carries three colour bytes in blue, green, red order; code was the
                // blue one.
                const std::uint8_t green = reader.u8();
                const std::uint8_t red = reader.u8();
                const QRgb colour = qRgb(red, green, code);
                paint(count, [&](std::int64_t) { return colour; });
            }
            continue;
        }
        switch (code) {
        case kRleEndOfLine:
            x = 0;
            ++y;
            break;
        case kRleEndOfBitmap:
            return;
        case kRleDelta:
            // The column offset comes before the row offset. Both are unsigned, so a delta moves
            // right and down and cannot return to painted pixels.
            x += reader.u8();
            y += reader.u8();
            break;
        default: {
            // `code` literal pixels, padded to a 16-bit boundary.
            const std::uint64_t bytes = header.compression == DibCompression::Rle8 ? code
                : header.compression == DibCompression::Rle4                       ? (code + 1u) / 2
                                                                                   : 3u * code;
            // The bytes are taken in full even if the row cuts the run, which keeps the reader in
            // step with the next command. Five 4-bit literals take (5 + 1) / 2 = 3 bytes, an odd
            // number, so one padding byte is skipped.
            const auto data = reader.take(bytes);
            if (bytes % 2 != 0)
                reader.skip(1);
            if (header.compression == DibCompression::Rle8) {
                paint(code, [&](std::int64_t i) { return palette[data[std::size_t(i)]]; });
            } else if (header.compression == DibCompression::Rle4) {
                paint(code, [&](std::int64_t i) {
                    const std::uint8_t pair = data[std::size_t(i / 2)];
                    return palette[(i & 1) ? pair & 0x0F : pair >> 4];
                });
            } else {
                paint(code, [&](std::int64_t i) {
                    const std::uint8_t *p = data.data() + std::size_t(i) * 3;
                    return qRgb(p[2], p[1], p[0]);
                });
            }
            break;
        }
        }
    }
}

QImage decodeRunLengthPicture(ByteReader &reader, const DibHeader &header, const PixelFormat &format)
{
    // A few bytes of runs can claim a huge picture: allow what the data could
    // paint, plus a fixed allowance for parts left undefined by skips.
    const std::uint64_t area = std::uint64_t(header.width) * std::uint64_t(header.height);
    // The first test keeps the subtraction from wrapping below zero. The second rounds up: 129
    // pixels beyond the free allowance need (129 + 127) / 128 = 2 bytes of data.
    if (area > kRleFreePixels
        && (area - kRleFreePixels + kRlePixelsPerByte - 1) / kRlePixelsPerByte > reader.remaining())
        fail(DecodeFault::TooLarge);
    QImage image = allocatePicture(header);
    // Must come before decoding, which leaves pixels untouched after early line ends, deltas and
    // an early end of bitmap.
    image.fill(kTransparent);
    decodeRunLength(reader, header, format, image);
    return image;
}

// Every size is checked against the data before the picture is allocated.
QImage decodePixels(ByteReader &reader, const DibHeader &header, const PixelFormat &format)
{
    // Comes before either path, so both work with sides of at most 65535 and their products stay
    // far inside 64 bits.
    if (isAbsurdSize(std::uint64_t(header.width), std::uint64_t(header.height)))
        fail(DecodeFault::TooLarge);
    if (isRunLength(header.compression))
        return decodeRunLengthPicture(reader, header, format);
    return decodeUncompressed(reader, header, format);
}

// Stops at the first pixel with any alpha. constScanLine reads the lines without detaching the
// image, which would copy shared data.
bool isWhollyTransparent(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) != 0)
                return false;
    }
    return true;
}

void makeOpaque(QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] |= 0xFF000000u;
    }
}

// Bit 1 of the AND mask makes a pixel transparent. A mask cut short leaves
// the rows it lacks opaque.
void applyAndMask(ByteReader &reader, const DibHeader &header, QImage &image)
{
    // One bit per pixel, padded like the colour rows: width 33 gives 64 / 32 = 2 units, 8 bytes.
    // Width is positive, so the stride is at least 4 and can divide below.
    const std::uint64_t stride = (std::uint64_t(header.width) + 31) / 32 * 4;
    // Counts complete rows only; leftover bytes too few for a row are not used.
    const std::uint64_t rows =
        std::min<std::uint64_t>(std::uint64_t(header.height), reader.remaining() / stride);
    for (std::uint64_t r = 0; r < rows; ++r) {
        const auto mask = reader.take(stride);
        QRgb *line = scanLine(image, header, std::int64_t(r));
        // The highest bit is the leftmost pixel: x = 10 tests 0x20 in byte 1. A set bit clears the
        // alpha and leaves the colour; a clear bit changes nothing, so this can't make a pixel
        // opaque again.
        for (int x = 0; x < header.width; ++x)
            if (mask[std::size_t(x) >> 3] & (0x80u >> (x & 7)))
                line[x] &= 0x00FFFFFFu;
    }
}

} // namespace

DibHeader readDibHeader(ByteReader &reader, DibContainer container)
{
    DibHeader header;
    // Kept because headerSize counts from here, its own four bytes included.
    const std::size_t start = reader.position();
    header.headerSize = reader.u32();
    std::int64_t storedHeight = 0;
    std::uint32_t compressionCode = kCodeRgb;
    if (header.headerSize == kOs2CoreHeaderSize) {
        header.kind = DibHeaderKind::Os2Core;
        header.paletteEntrySize = 3;
        // These sizes are unsigned 16-bit values, so an OS/2 1.x picture cannot be top-down.
        header.width = reader.u16();
        storedHeight = reader.u16();
        reader.u16(); // planes: never needed
        header.bitCount = reader.u16();
    } else if (isWindowsHeaderSize(header.headerSize) || isOs2V2HeaderSize(header.headerSize)) {
        header.kind = isWindowsHeaderSize(header.headerSize) ? DibHeaderKind::Windows : DibHeaderKind::Os2V2;
        if (!reader.holds(header.headerSize - 4, 1))
            fail(DecodeFault::Truncated);
        header.width = reader.i32();
        storedHeight = reader.i32();
        reader.u16(); // planes: often wrong, never needed
        header.bitCount = reader.u16();
        // A field is there only when the header reaches its end.
        const auto field = [&](std::uint32_t end) -> std::uint32_t {
            return header.headerSize >= end ? reader.u32() : 0;
        };
        compressionCode = field(20);
        field(24); // image size: often wrong; the dimensions and offsets say it all
        field(28); // horizontal resolution
        field(32); // vertical resolution
        header.colorsUsed = field(36);
        field(40); // important colours
        if (header.kind == DibHeaderKind::Windows) {
            header.masks.red = field(44);
            header.masks.green = field(48);
            header.masks.blue = field(52);
            header.masks.alpha = field(56);
        }
        // Brings the reader to the header's stated end whatever was read: 68 more bytes for a
        // 124-byte header, or 2 for an 18-byte one, which stops halfway through the compression
        // field.
        reader.skip(header.headerSize - (reader.position() - start));
    } else {
        fail(DecodeFault::BadHeaderSize);
    }

    // The one height whose negation does not fit the 32-bit height field.
    if (storedHeight == std::numeric_limits<std::int32_t>::min())
        fail(DecodeFault::BadDimensions);
    header.topDown = storedHeight < 0;
    std::int64_t rows = storedHeight < 0 ? -storedHeight : storedHeight;
    // A stored height of 64 means 32 picture rows and 32 mask rows. A height of 1 halves to 0 and
    // is refused below.
    if (container == DibContainer::IconEntry)
        rows /= 2;
    if (header.width <= 0 || rows <= 0)
        fail(DecodeFault::BadDimensions);
    header.height = static_cast<std::int32_t>(rows);

    header.compression = header.kind == DibHeaderKind::Os2Core ? DibCompression::None
                                                               : compressionOf(compressionCode, header.kind);
    // Tested before suitsBitCount, which would also turn these down but report BadCompression.
    if (header.compression == DibCompression::Huffman1D || header.compression == DibCompression::Jpeg
        || header.compression == DibCompression::Png)
        fail(DecodeFault::UnsupportedCompression);
    if (!isValidBitCount(header.bitCount))
        fail(DecodeFault::BadBitCount);
    if (!suitsBitCount(header.compression, header.bitCount))
        fail(DecodeFault::BadCompression);
    // With run lengths ruled out, an icon's pixel rows have a known size and the reader stands at
    // the AND mask once they are read.
    if (container == DibContainer::IconEntry && isRunLength(header.compression))
        fail(DecodeFault::BadCompression);

    if (hasMasks(header.compression)) {
        std::array<std::uint32_t *, 4> masks = {&header.masks.red, &header.masks.green, &header.masks.blue,
                                                &header.masks.alpha};
        const std::size_t wanted = header.compression == DibCompression::AlphaBitFields ? 4 : 3;
        std::size_t inHeader = 0;
        if (header.kind == DibHeaderKind::Windows)
            inHeader = header.headerSize >= kInfoRgbaMasksHeaderSize ? 4
                : header.headerSize >= kInfoRgbMasksHeaderSize       ? 3
                                                                     : 0;
        // Reads just the masks that the header did not hold. With BitFields, a 40-byte header is
        // followed by three; with AlphaBitFields, a 52-byte header is followed by alpha alone.
        // From 56 bytes up nothing follows, and an alpha mask in the header counts even with
        // BitFields.
        for (std::size_t i = inHeader; i < wanted; ++i)
            *masks[i] = reader.u32();
        // A 16-bit pixel has no upper half, so mask bits there are dropped before the contiguity
        // test and cannot inflate a channel's maximum.
        const std::uint32_t pixelBits = header.bitCount == 16 ? 0xFFFFu : 0xFFFFFFFFu;
        for (std::uint32_t *mask : masks) {
            *mask &= pixelBits;
            if (!isContiguous(*mask))
                fail(DecodeFault::BadMasks);
        }
    }
    return header;
}

QImage readBitmapFileDib(std::span<const std::uint8_t> file, std::size_t headerOffset,
                         std::uint64_t pixelOffset)
{
    ByteReader reader(file);
    reader.seek(headerOffset);
    // Parsed here just to learn where the colour table starts; the result is dropped, and readDib
    // parses the header again from its own span.
    readDibHeader(reader, DibContainer::BitmapFile);
    const std::size_t tableStart = reader.position();
    if (pixelOffset < tableStart || pixelOffset > file.size())
        fail(DecodeFault::BadOffset);
    // The colour table ends where the pixels begin: OS/2 files may hold
    // fewer colours than their depth allows.
    const auto pixels = static_cast<std::size_t>(pixelOffset);
    // The first span stops at the pixels, so its length limits how many colours readDib can load.
    return readDib(file.subspan(headerOffset, pixels - headerOffset), file.subspan(pixels));
}

QImage readIconDib(std::span<const std::uint8_t> entry)
{
    ByteReader reader(entry);
    const DibHeader header = readDibHeader(reader, DibContainer::IconEntry);
    const std::uint64_t stored = storedColours(header);
    // Unlike readDib, this insists on the full table, because the pixels are found by reading past
    // it.
    if (!reader.holds(stored, header.paletteEntrySize))
        fail(DecodeFault::Truncated);
    PixelFormat format = pixelFormatFor(header, DibContainer::IconEntry);
    const std::uint64_t used = addressableColours(header);
    readPalette(reader, used, header.paletteEntrySize, format.palette);
    // Steps over entries that no pixel can address. For a 4-bit icon stating 20 colours, 16 are
    // read and 4 * 4 = 16 bytes skipped; otherwise the pixels would start too early.
    reader.skip((stored - used) * header.paletteEntrySize);
    QImage image = decodePixels(reader, header, format);
    // Old 32-bit icons leave every alpha byte 0 and rely on the mask.
    if (!format.hasAlpha || isWhollyTransparent(image)) {
        // Has to precede the mask, which can only take opacity away. Formats without alpha were
        // decoded with 255 and need no such step.
        if (format.hasAlpha)
            makeOpaque(image);
        applyAndMask(reader, header, image);
    }
    return image;
}

QImage readDib(std::span<const std::uint8_t> info, std::span<const std::uint8_t> bits)
{
    ByteReader reader(info);
    const DibHeader header = readDibHeader(reader, DibContainer::BitmapFile);
    PixelFormat format = pixelFormatFor(header, DibContainer::BitmapFile);
    if (header.bitCount <= 8) {
        // Counts whole entries, so a table cut short is accepted and the missing colours stay
        // opaque black. 13 bytes of 3-byte entries give 4 colours.
        const std::uint64_t room = reader.remaining() / header.paletteEntrySize;
        readPalette(reader, std::min(addressableColours(header), room), header.paletteEntrySize,
                    format.palette);
    }
    ByteReader pixels(bits);
    // Run-length pictures have depths whose format has no alpha, so the test below passes them by
    // and their unpainted pixels stay transparent.
    QImage image = decodePixels(pixels, header, format);
    // A picture that would vanish entirely was written without real alpha.
    if (format.hasAlpha && isWhollyTransparent(image))
        makeOpaque(image);
    return image;
}

QImage readPackedDib(std::span<const std::uint8_t> dib)
{
    ByteReader reader(dib);
    const DibHeader header = readDibHeader(reader, DibContainer::BitmapFile);
    const std::uint64_t stored = storedColours(header);
    if (!reader.holds(stored, header.paletteEntrySize))
        fail(DecodeFault::Truncated);
    // The check above keeps this sum within the data. Entries beyond what the depth can address
    // fall into the first span, where readDib ignores them, so the pixels still begin at the right
    // byte.
    const std::size_t tableEnd =
        reader.position() + static_cast<std::size_t>(stored * header.paletteEntrySize);
    return readDib(dib.first(tableEnd), dib.subspan(tableEnd));
}

} // namespace platform::raster
