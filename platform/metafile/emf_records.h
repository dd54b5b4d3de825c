/*
 * Names the numbers stored in enhanced metafile records and turns a record's bytes into Qt values
 * for the record players. A player takes the fixed fields from a Fields one after another, and
 * each read moves the position, so unwanted fields must still be read or skipped. Text, bitmap
 * headers and pixels are then fetched with at(), using the offsets and counts just read, and u32At
 * and i32At pick single values out of such blocks. What was decoded ends in calls on the Player.
 */
#pragma once
// Enhanced metafile records: their types, the reader of a record's fields,
// and the record players that live in files of their own (emf_text.cpp,
// emf_bitmaps.cpp).

#include "platform/metafile/player.h"
#include "platform/metafile/recordreader.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>
#include <QtEndian>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace platform::metafile::emf {

// Record types.
enum : std::uint32_t {
    kHeader = 1,
    kPolyBezier = 2,
    kPolygon = 3,
    kPolyline = 4,
    kPolyBezierTo = 5,
    kPolylineTo = 6,
    kPolyPolyline = 7,
    kPolyPolygon = 8,
    kSetWindowExtEx = 9,
    kSetWindowOrgEx = 10,
    kSetViewportExtEx = 11,
    kSetViewportOrgEx = 12,
    kSetBrushOrgEx = 13,
    // RecordExtent in metafile.cpp keeps this number too, as kEmfEnd, to find where the records
    // stop; the two must agree.
    kEof = 14,
    kSetPixelV = 15,
    kSetMapMode = 17,
    kSetBkMode = 18,
    kSetPolyFillMode = 19,
    kSetRop2 = 20,
    kSetTextAlign = 22,
    kSetTextColor = 24,
    kSetBkColor = 25,
    kOffsetClipRgn = 26,
    kMoveToEx = 27,
    kExcludeClipRect = 29,
    kIntersectClipRect = 30,
    kScaleViewportExtEx = 31,
    kScaleWindowExtEx = 32,
    kSaveDC = 33,
    kRestoreDC = 34,
    kSetWorldTransform = 35,
    kModifyWorldTransform = 36,
    kSelectObject = 37,
    kCreatePen = 38,
    kCreateBrushIndirect = 39,
    kDeleteObject = 40,
    kAngleArc = 41,
    kEllipse = 42,
    kRectangle = 43,
    kRoundRect = 44,
    kArc = 45,
    kChord = 46,
    kPie = 47,
    kCreatePalette = 49,
    kLineTo = 54,
    kArcTo = 55,
    kPolyDraw = 56,
    kSetArcDirection = 57,
    kSetMiterLimit = 58,
    kBeginPath = 59,
    kEndPath = 60,
    kCloseFigure = 61,
    kFillPath = 62,
    kStrokeAndFillPath = 63,
    kStrokePath = 64,
    kSelectClipPath = 67,
    kAbortPath = 68,
    kFillRgn = 71,
    kFrameRgn = 72,
    kInvertRgn = 73,
    kPaintRgn = 74,
    kExtSelectClipRgn = 75,
    kBitBlt = 76,
    kStretchBlt = 77,
    kSetDIBitsToDevice = 80,
    kStretchDIBits = 81,
    kExtCreateFontIndirectW = 82,
    kExtTextOutA = 83,
    kExtTextOutW = 84,
    // Types 85 to 92 repeat earlier shapes with 16-bit coordinates, the form pointS() reads.
    kPolyBezier16 = 85,
    kPolygon16 = 86,
    kPolyline16 = 87,
    kPolyBezierTo16 = 88,
    kPolylineTo16 = 89,
    kPolyPolyline16 = 90,
    kPolyPolygon16 = 91,
    kPolyDraw16 = 92,
    kCreateMonoBrush = 93,
    kCreateDibPatternBrushPt = 94,
    kExtCreatePen = 95,
    kPolyTextOutA = 96,
    kPolyTextOutW = 97,
    kCreateColorSpace = 99,
    kDeleteColorSpace = 101,
    kSmallTextOut = 108,
    kCreateColorSpaceW = 122,
};

// Text output options.
constexpr std::uint32_t kEtoOpaque = 0x0002, kEtoClipped = 0x0004, kEtoGlyphIndex = 0x0010,
                        kEtoNoRect = 0x0100, kEtoSmallChars = 0x0200, kEtoPdy = 0x2000;

// Brush styles of LOGBRUSH and of extended pens.
constexpr std::uint32_t kBsSolid = 0, kBsNull = 1, kBsHatched = 2;

// How a bitmap's colour table is to be read.
constexpr std::uint32_t kDibRgbColors = 0, kDibPalColors = 1, kDibPalIndices = 2;

// Region data: a 32-byte header, then rectangles.
constexpr std::uint32_t kRegionHeaderSize = 32;

// Does no bounds check: the caller must know that at + 4 bytes fit, as withColourTable does by
// testing the size first. The position need not be aligned.
inline std::uint32_t u32At(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return qFromLittleEndian<std::uint32_t>(bytes.data() + at);
}

inline std::int32_t i32At(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return qFromLittleEndian<std::int32_t>(bytes.data() + at);
}

// Red is in the lowest byte and the top byte is ignored: 0x00102030 gives red 0x30, green 0x20,
// blue 0x10. The result is opaque.
inline QRgb colourRef(std::uint32_t value)
{
    return qRgb(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// The fields of one record, after its type and size. Offsets in the fields
// count from the record's start (at()).
class Fields : public RecordReader {
public:
    explicit Fields(std::span<const std::uint8_t> record) : RecordReader(record) { skip(8); }

    std::span<const std::uint8_t> record() const { return bytes(); }

    QPointF pointL()
    {
        const double x = i32();
        return {x, double(i32())};
    }
    QPointF pointS()
    {
        const double x = i16();
        return {x, double(i16())};
    }
    QSizeF sizeL()
    {
        const double cx = i32();
        return {cx, double(i32())};
    }
    QRectF rectL()
    {
        // The first corner is read into a local because C++ leaves the order of constructor
        // arguments open; two pointL() calls there could swap the corners. Corners (10, 20) and
        // (110, 70) give a width of 100 and a height of 50; reversed corners give negative sizes.
        const QPointF topLeft = pointL();
        return QRectF(topLeft, pointL());
    }
    QTransform xform()
    {
        std::array<double, 6> m;
        for (double &value : m)
            value = f32();
        // The file's order, the 2 by 2 matrix by rows and then the shift, is also the order of
        // this constructor.
        return QTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
    }
};

// --- Text (emf_text.cpp) ---
void playExtTextOut(Fields &f, Player &player, bool wide);
void playPolyTextOut(Fields &f, Player &player, bool wide);
void playSmallTextOut(Fields &f, Player &player);

// --- Bitmaps (emf_bitmaps.cpp) ---
// BITBLT and STRETCHBLT.
void playBlt(Fields &f, Player &player, bool stretch);
void playStretchDIBits(Fields &f, Player &player);
// When the record holds fewer rows than the header states, the source y is counted from the band:
// with startScan 40, a ySrc of 45 becomes 5.
void playSetDIBitsToDevice(Fields &f, Player &player);
// CREATEMONOBRUSH and CREATEDIBPATTERNBRUSHPT.
void playPatternBrush(Fields &f, Player &player, bool monochrome);

} // namespace platform::metafile::emf
