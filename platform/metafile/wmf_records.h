#pragma once
// Windows metafile records: their functions, the walk from one record to the
// next, and the reader of a record's parameters. A record's parameters are
// stored last argument first (RECTANGLE holds bottom, right, top, left),
// except where a whole structure is stored (points, rectangles inside text
// records, fonts).

#include "platform/metafile/recordreader.h"

#include <QPointF>
#include <QRectF>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace platform::metafile::wmf {

constexpr std::size_t kRecordHeaderSize = 6;

// Record functions.
namespace rec {
constexpr std::uint16_t kEof = 0x0000;
constexpr std::uint16_t kSetBkColor = 0x0201;
constexpr std::uint16_t kSetBkMode = 0x0102;
constexpr std::uint16_t kSetRop2 = 0x0104;
constexpr std::uint16_t kSetPolyFillMode = 0x0106;
constexpr std::uint16_t kSetTextColor = 0x0209;
constexpr std::uint16_t kSetWindowOrg = 0x020B;
constexpr std::uint16_t kSetWindowExt = 0x020C;
constexpr std::uint16_t kOffsetWindowOrg = 0x020F;
constexpr std::uint16_t kScaleWindowExt = 0x0410;
constexpr std::uint16_t kLineTo = 0x0213;
constexpr std::uint16_t kMoveTo = 0x0214;
constexpr std::uint16_t kExcludeClipRect = 0x0415;
constexpr std::uint16_t kIntersectClipRect = 0x0416;
constexpr std::uint16_t kArc = 0x0817;
constexpr std::uint16_t kEllipse = 0x0418;
constexpr std::uint16_t kFloodFill = 0x0419;
constexpr std::uint16_t kPie = 0x081A;
constexpr std::uint16_t kRectangle = 0x041B;
constexpr std::uint16_t kRoundRect = 0x061C;
constexpr std::uint16_t kPatBlt = 0x061D;
constexpr std::uint16_t kSaveDc = 0x001E;
constexpr std::uint16_t kSetPixel = 0x041F;
constexpr std::uint16_t kOffsetClipRgn = 0x0220;
constexpr std::uint16_t kTextOut = 0x0521;
constexpr std::uint16_t kBitBlt = 0x0922;
constexpr std::uint16_t kStretchBlt = 0x0B23;
constexpr std::uint16_t kPolygon = 0x0324;
constexpr std::uint16_t kPolyline = 0x0325;
constexpr std::uint16_t kRestoreDc = 0x0127;
constexpr std::uint16_t kFillRegion = 0x0228;
constexpr std::uint16_t kFrameRegion = 0x0429;
constexpr std::uint16_t kInvertRegion = 0x012A;
constexpr std::uint16_t kPaintRegion = 0x012B;
constexpr std::uint16_t kSelectClipRegion = 0x012C;
constexpr std::uint16_t kSelectObject = 0x012D;
constexpr std::uint16_t kSetTextAlign = 0x012E;
constexpr std::uint16_t kChord = 0x0830;
constexpr std::uint16_t kExtTextOut = 0x0A32;
constexpr std::uint16_t kSetDibToDev = 0x0D33;
constexpr std::uint16_t kPolyPolygon = 0x0538;
constexpr std::uint16_t kDibBitBlt = 0x0940;
constexpr std::uint16_t kDibStretchBlt = 0x0B41;
constexpr std::uint16_t kDibCreatePatternBrush = 0x0142;
constexpr std::uint16_t kStretchDib = 0x0F43;
constexpr std::uint16_t kExtFloodFill = 0x0548;
constexpr std::uint16_t kDeleteObject = 0x01F0;
constexpr std::uint16_t kCreatePalette = 0x00F7;
constexpr std::uint16_t kCreateBrush = 0x00F8;
constexpr std::uint16_t kCreatePatternBrush = 0x01F9;
constexpr std::uint16_t kCreatePenIndirect = 0x02FA;
constexpr std::uint16_t kCreateFontIndirect = 0x02FB;
constexpr std::uint16_t kCreateBrushIndirect = 0x02FC;
constexpr std::uint16_t kCreateBitmapIndirect = 0x02FD;
constexpr std::uint16_t kCreateBitmap = 0x06FE;
constexpr std::uint16_t kCreateRegion = 0x06FF;
} // namespace rec

// The parameters of one record.
class Params : public RecordReader {
public:
    explicit Params(std::span<const std::uint8_t> bytes) : RecordReader(bytes) { }

    // A point stored as the arguments of a call: y first.
    QPointF pointYX()
    {
        const double y = i16();
        const double x = i16();
        return QPointF(x, y);
    }

    // A rectangle stored as the arguments of a call: bottom, right, top, left.
    QRectF boxReversed()
    {
        const double bottom = i16();
        const double right = i16();
        const double top = i16();
        const double left = i16();
        return QRectF(QPointF(left, top), QPointF(right, bottom));
    }

    // A rectangle stored as a structure: left, top, right, bottom.
    QRectF boxStructure()
    {
        const double left = i16();
        const double top = i16();
        const double right = i16();
        const double bottom = i16();
        return QRectF(QPointF(left, top), QPointF(right, bottom));
    }

    // `count` points stored as structures (x then y).
    std::vector<QPointF> points(std::uint64_t count)
    {
        const auto block = counted(count, 4);
        std::vector<QPointF> result;
        result.reserve(static_cast<std::size_t>(count));
        for (std::size_t i = 0; i < block.size(); i += 4)
            result.emplace_back(qFromLittleEndian<std::int16_t>(block.data() + i),
                                qFromLittleEndian<std::int16_t>(block.data() + i + 2));
        return result;
    }

    QRgb colour()
    {
        const std::uint32_t value = u32();
        return qRgb(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
    }
};

struct Record {
    std::uint16_t function = 0;
    std::span<const std::uint8_t> params;
};

// Walks the records from the first one to the end-of-file record, checking
// each size against the bytes that remain.
class RecordWalker {
public:
    RecordWalker(std::span<const std::uint8_t> file, std::size_t start) : file_(file), position_(start) { }

    // The next record, or nothing at the end-of-file record.
    std::optional<Record> next()
    {
        const std::size_t remaining = file_.size() - position_;
        if (remaining == 0)
            fail(MetafileFault::MissingEnd);
        if (remaining < kRecordHeaderSize)
            fail(MetafileFault::Truncated);
        const std::uint8_t *header = file_.data() + position_;
        const std::uint32_t words = qFromLittleEndian<std::uint32_t>(header);
        const std::uint16_t function = qFromLittleEndian<std::uint16_t>(header + 4);
        if (words < kRecordHeaderSize / 2)
            fail(MetafileFault::BadRecord);
        if (words > remaining / 2)
            fail(MetafileFault::Truncated);
        const std::size_t bytes = std::size_t(words) * 2;
        const auto params = file_.subspan(position_ + kRecordHeaderSize, bytes - kRecordHeaderSize);
        position_ += bytes;
        if (function == rec::kEof)
            return std::nullopt;
        return Record{function, params};
    }

private:
    std::span<const std::uint8_t> file_;
    std::size_t position_;
};

} // namespace platform::metafile::wmf
