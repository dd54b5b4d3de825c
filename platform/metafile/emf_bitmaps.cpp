// The bitmap records of enhanced metafiles, and their pattern brushes.

#include "platform/codecs/dib.h"
#include "platform/metafile/emf_records.h"
#include "platform/metafile/palette.h"

#include <cmath>
#include <vector>

namespace platform::metafile::emf {

namespace {

// A bitmap whose colour table holds palette indexes (or nothing at all) is
// given a table of colours: those of the default palette, or black and white
// for a monochrome brush, whose colours come from the device context anyway.
std::vector<std::uint8_t> withColourTable(std::span<const std::uint8_t> info, std::uint32_t usage,
                                          bool blackAndWhite)
{
    std::vector<std::uint8_t> out(info.begin(), info.end());
    if (info.size() < raster::kInfoHeaderSize)
        return out;
    const std::uint32_t headerSize = u32At(info, 0);
    if (headerSize < raster::kInfoHeaderSize || headerSize > info.size())
        return out;
    const int bitCount = qFromLittleEndian<std::uint16_t>(info.data() + 14);
    if (bitCount < 1 || bitCount > 8)
        return out;
    const std::uint32_t used = u32At(info, 32);
    const std::uint32_t entries = used != 0 ? used : 1u << bitCount;
    if (entries > 256)
        return out;
    out.resize(headerSize);
    for (std::uint32_t i = 0; i < entries; ++i) {
        std::uint32_t index = i;
        if (usage == kDibPalColors) {
            const std::size_t at = headerSize + std::size_t(i) * 2;
            index = at + 2 <= info.size() ? qFromLittleEndian<std::uint16_t>(info.data() + at) : 0;
        }
        QRgb colour;
        if (blackAndWhite)
            colour = (index & 1) ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
        else
            colour = defaultPaletteColour(index);
        out.insert(out.end(),
                   {std::uint8_t(qBlue(colour)), std::uint8_t(qGreen(colour)), std::uint8_t(qRed(colour)),
                    std::uint8_t(0)});
    }
    return out;
}

struct BitmapBlocks {
    std::span<const std::uint8_t> info;
    std::span<const std::uint8_t> bits;
};

BitmapBlocks bitmapBlocks(const Fields &f, std::uint32_t offBmi, std::uint32_t cbBmi, std::uint32_t offBits,
                          std::uint32_t cbBits)
{
    return {f.at(offBmi, cbBmi, 1), f.at(offBits, cbBits, 1)};
}

QImage decodeBitmap(const BitmapBlocks &blocks, std::uint32_t usage, bool blackAndWhite = false)
{
    try {
        if (usage == kDibRgbColors && !blackAndWhite)
            return raster::readDib(blocks.info, blocks.bits);
        const auto info = withColourTable(blocks.info, usage, blackAndWhite);
        return raster::readDib(info, blocks.bits);
    } catch (const raster::DecodeFailure &) {
        fail(MetafileFault::BadBitmap);
    }
}

// Whether the rows of a bitmap are stored from the bottom up (the usual
// way); source rectangles of the DIB records count from the lower-left
// corner of such a bitmap.
bool isBottomUp(std::span<const std::uint8_t> info)
{
    if (info.size() >= 12 && u32At(info, 0) == raster::kOs2CoreHeaderSize)
        return true;
    return info.size() >= 12 && i32At(info, 8) > 0;
}

QRectF dibSourceRect(const QImage &image, bool bottomUp, double x, double y, double width, double height)
{
    if (bottomUp)
        return QRectF(x, image.height() - y - height, width, height);
    return QRectF(x, y, width, height);
}

} // namespace

// BITBLT and STRETCHBLT: a bitmap when the record holds one, else a raster
// operation of the brush alone.
void playBlt(Fields &f, Player &player, bool stretch)
{
    f.rectL(); // bounds
    const double xDest = f.i32(), yDest = f.i32(), cxDest = f.i32(), cyDest = f.i32();
    const std::uint32_t rop = f.u32();
    const double xSrc = f.i32(), ySrc = f.i32();
    const QTransform sourceTransform = f.xform();
    f.u32(); // background colour of the source
    const std::uint32_t usage = f.u32();
    const std::uint32_t offBmi = f.u32(), cbBmi = f.u32(), offBits = f.u32(), cbBits = f.u32();
    double cxSrc = cxDest, cySrc = cyDest;
    if (stretch) {
        cxSrc = f.i32();
        cySrc = f.i32();
    }
    const QRectF destination(QPointF(xDest, yDest), QSizeF(cxDest, cyDest));
    if (cbBmi == 0) {
        player.patBlt(destination, rop);
        return;
    }
    const QImage image = decodeBitmap(bitmapBlocks(f, offBmi, cbBmi, offBits, cbBits), usage);
    QRectF source(QPointF(xSrc, ySrc), QSizeF(cxSrc, cySrc));
    // The source's own world transform, when it has a usable one.
    if (sourceTransform.isInvertible() && std::isfinite(sourceTransform.determinant()))
        source = sourceTransform.mapRect(source);
    player.drawBitmap(image, source, destination, rop);
}

void playStretchDIBits(Fields &f, Player &player)
{
    f.rectL();
    const double xDest = f.i32(), yDest = f.i32();
    const double xSrc = f.i32(), ySrc = f.i32(), cxSrc = f.i32(), cySrc = f.i32();
    const std::uint32_t offBmi = f.u32(), cbBmi = f.u32(), offBits = f.u32(), cbBits = f.u32();
    const std::uint32_t usage = f.u32();
    const std::uint32_t rop = f.u32();
    const double cxDest = f.i32(), cyDest = f.i32();
    const QRectF destination(QPointF(xDest, yDest), QSizeF(cxDest, cyDest));
    if (cbBmi == 0) {
        player.patBlt(destination, rop);
        return;
    }
    const auto blocks = bitmapBlocks(f, offBmi, cbBmi, offBits, cbBits);
    const QImage image = decodeBitmap(blocks, usage);
    player.drawBitmap(image, dibSourceRect(image, isBottomUp(blocks.info), xSrc, ySrc, cxSrc, cySrc),
                      destination, rop);
}

void playSetDIBitsToDevice(Fields &f, Player &player)
{
    f.rectL();
    const double xDest = f.i32(), yDest = f.i32();
    const double xSrc = f.i32(), ySrc = f.i32(), cxSrc = f.i32(), cySrc = f.i32();
    const std::uint32_t offBmi = f.u32(), cbBmi = f.u32(), offBits = f.u32(), cbBits = f.u32();
    const std::uint32_t usage = f.u32();
    const std::uint32_t startScan = f.u32();
    const std::uint32_t scans = f.u32();
    if (cbBmi == 0)
        return;
    auto blocks = bitmapBlocks(f, offBmi, cbBmi, offBits, cbBits);
    // The record may hold only a band of the bitmap's rows: it is decoded as
    // a bitmap of that band's height.
    std::vector<std::uint8_t> bandInfo;
    double bandY = ySrc;
    if (blocks.info.size() >= 12 && u32At(blocks.info, 0) > raster::kOs2CoreHeaderSize && scans > 0) {
        const std::int32_t height = i32At(blocks.info, 8);
        const std::int64_t rows = height < 0 ? -std::int64_t(height) : height;
        if (scans < rows) {
            bandInfo.assign(blocks.info.begin(), blocks.info.end());
            const std::int32_t bandHeight = height < 0 ? -std::int32_t(scans) : std::int32_t(scans);
            qToLittleEndian(bandHeight, bandInfo.data() + 8);
            blocks.info = bandInfo;
            bandY = ySrc - startScan;
        }
    }
    const QImage image = decodeBitmap(blocks, usage);
    player.drawBitmap(image, dibSourceRect(image, isBottomUp(blocks.info), xSrc, bandY, cxSrc, cySrc),
                      QRectF(QPointF(xDest, yDest), QSizeF(cxSrc, cySrc)), 0x00CC0020);
}

// CREATEMONOBRUSH and CREATEDIBPATTERNBRUSHPT.
void playPatternBrush(Fields &f, Player &player, bool monochrome)
{
    const std::uint32_t index = f.u32();
    const std::uint32_t usage = f.u32();
    const std::uint32_t offBmi = f.u32(), cbBmi = f.u32(), offBits = f.u32(), cbBits = f.u32();
    LogBrush brush;
    brush.kind = BrushKind::Pattern;
    brush.monochrome = monochrome;
    brush.pattern = decodeBitmap(bitmapBlocks(f, offBmi, cbBmi, offBits, cbBits), usage, monochrome);
    player.createObject(index, std::move(brush));
}

} // namespace platform::metafile::emf
