/*
 * Builds enhanced metafiles in memory. Fields appends little-endian values to a byte vector, and
 * EmfBuilder turns each such vector into a record by putting its type and size in front. The
 * constructor writes the header record from a HeaderSpec, further calls append records in call
 * order, and the finished file is read out with or without the closing record. The setters return
 * the object itself, so calls can be chained.
 */
#pragma once
// Builds small enhanced metafiles record by record, for the tests.

#include <QString>
#include <QtEndian>
#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <vector>

namespace testing_support::emf {

using Bytes = std::vector<std::uint8_t>;

namespace record {
// Record type numbers of the enhanced metafile format. The names ending in 16 are the variants
// that store their points as 16-bit values.
constexpr std::uint32_t kHeader = 1, kPolyBezier = 2, kPolygon = 3, kPolyline = 4, kPolyBezierTo = 5,
                        kPolylineTo = 6, kPolyPolyline = 7, kPolyPolygon = 8, kSetWindowExtEx = 9,
                        kSetWindowOrgEx = 10, kSetViewportExtEx = 11, kSetViewportOrgEx = 12, kEof = 14,
                        kSetMapMode = 17, kSetBkMode = 18, kSetTextAlign = 22, kSetTextColor = 24,
                        kSetBkColor = 25, kMoveToEx = 27, kIntersectClipRect = 30, kSaveDC = 33,
                        kRestoreDC = 34, kSetWorldTransform = 35, kModifyWorldTransform = 36,
                        kSelectObject = 37, kCreatePen = 38, kCreateBrushIndirect = 39, kDeleteObject = 40,
                        kRectangle = 43, kLineTo = 54, kPolyDraw = 56, kBeginPath = 59, kEndPath = 60,
                        kCloseFigure = 61, kStrokeAndFillPath = 63, kStrokePath = 64, kFlattenPath = 65,
                        kWidenPath = 66, kAbortPath = 68, kGdiComment = 70, kFillRgn = 71,
                        kExtSelectClipRgn = 75, kBitBlt = 76, kSetDIBitsToDevice = 80, kStretchDIBits = 81,
                        kExtCreateFontIndirectW = 82, kExtTextOutA = 83, kExtTextOutW = 84,
                        kPolyBezier16 = 85, kPolygon16 = 86, kPolyline16 = 87, kPolyBezierTo16 = 88,
                        kPolylineTo16 = 89, kPolyPolyline16 = 90, kPolyPolygon16 = 91, kPolyDraw16 = 92,
                        kCreateMonoBrush = 93, kCreateDibPatternBrushPt = 94, kExtCreatePen = 95;
} // namespace record

// The bytes after a record's type and size.
class Fields {
public:
    Fields() = default;

    // The parameter type of each setter fixes how many bytes are written: u16(1) gives 01 00,
    // u32(1) gives 01 00 00 00.
    Fields &u8(std::uint8_t v) { return put(v); }
    Fields &u16(std::uint16_t v) { return put(v); }
    Fields &i16(std::int16_t v) { return put(v); }
    Fields &u32(std::uint32_t v) { return put(v); }
    Fields &i32(std::int32_t v) { return put(v); }
    Fields &f32(float v)
    {
        // The bit pattern is copied, not the value converted: 1.0f is stored as 00 00 80 3F,
        // whereas passing it to u32 would store 1.
        std::uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        return put(bits);
    }
    Fields &i32s(std::initializer_list<std::int32_t> values)
    {
        for (const auto v : values)
            i32(v);
        return *this;
    }
    Fields &i16s(std::initializer_list<std::int16_t> values)
    {
        for (const auto v : values)
            i16(v);
        return *this;
    }
    Fields &rect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
    {
        return i32s({left, top, right, bottom});
    }
    Fields &bytes(const Bytes &more)
    {
        // No padding is added here, so an odd count leaves the next field unaligned; only
        // EmfBuilder::add pads.
        data.insert(data.end(), more.begin(), more.end());
        return *this;
    }
    Fields &utf16(const QString &text)
    {
        // Writes UTF-16 code units with neither a length nor a closing zero; a record that needs
        // them must add them itself.
        for (const QChar c : text)
            u16(c.unicode());
        return *this;
    }
    Fields &zeros(std::size_t count)
    {
        data.insert(data.end(), count, 0);
        return *this;
    }
    // Bytes written so far plus the record's 8, for offsets inside a record.
    std::uint32_t offset() const { return static_cast<std::uint32_t>(data.size() + 8); }

    Bytes data;

private:
    // T is deduced from the setter's parameter, so its size decides how many bytes are appended.
    template <class T>
    Fields &put(T v)
    {
        std::array<std::uint8_t, sizeof(T)> raw;
        qToLittleEndian(v, raw.data());
        data.insert(data.end(), raw.begin(), raw.end());
        return *this;
    }
};

// The defaults agree with each other: 960 pixels over 254 mm are 96 an inch, the frame of 2540
// hundredths of a millimetre is one inch, and the bounds 0 to 95, both included, are those 96
// pixels.
struct HeaderSpec {
    std::array<std::int32_t, 4> bounds{0, 0, 95, 95};
    std::array<std::int32_t, 4> frame{0, 0, 2540, 2540}; // 0.01 mm
    // A reference device of 96 pixels an inch: its pixels are picture pixels.
    std::array<std::int32_t, 2> devicePixels{960, 960};
    std::array<std::int32_t, 2> deviceMm{254, 254};
    std::optional<std::array<std::int32_t, 2>> deviceMicrometres; // 108-byte header when given
    // Written to the header as given; the constructor appends no description text to go with them.
    std::uint32_t descriptionChars = 0;
    std::uint32_t descriptionOffset = 0;
};

class EmfBuilder {
public:
    explicit EmfBuilder(const HeaderSpec &spec = {})
    {
        Fields h;
        h.rect(spec.bounds[0], spec.bounds[1], spec.bounds[2], spec.bounds[3]);
        h.rect(spec.frame[0], spec.frame[1], spec.frame[2], spec.frame[3]);
        h.u32(0x464D4520).u32(0x10000);
        h.u32(0).u32(0); // file size and record count: never read
        h.u16(0).u16(0); // handles, reserved
        h.u32(spec.descriptionChars).u32(spec.descriptionOffset);
        h.u32(0); // palette entries
        h.i32s({spec.devicePixels[0], spec.devicePixels[1], spec.deviceMm[0], spec.deviceMm[1]});
        // The fields so far and the record's 8 bytes make 88; these five values add 20, giving the
        // 108-byte header.
        if (spec.deviceMicrometres) {
            h.u32(0).u32(0).u32(0); // pixel format, OpenGL
            h.i32s({(*spec.deviceMicrometres)[0], (*spec.deviceMicrometres)[1]});
        }
        add(record::kHeader, h);
    }

    // A record of `type` whose size covers its fields, padded to 4 bytes.
    EmfBuilder &add(std::uint32_t type, Fields fields = {})
    {
        // Pads before the size is taken, so the size includes the padding: 5 field bytes become 8
        // and the record says 16. The fields are a copy, so the caller's object keeps its length.
        while (fields.data.size() % 4 != 0)
            fields.u8(0);
        Fields head;
        head.u32(type).u32(static_cast<std::uint32_t>(fields.data.size() + 8));
        raw(head.data);
        return raw(fields.data);
    }

    // Bytes as they are, for damaged records.
    EmfBuilder &raw(const Bytes &more)
    {
        bytes_.insert(bytes_.end(), more.begin(), more.end());
        return *this;
    }

    Bytes withoutEof() const { return bytes_; }

    Bytes bytes() const
    {
        // The closing record goes into a copy, so the builder can take more records afterwards and
        // a second call still ends in a single one.
        EmfBuilder copy = *this;
        // The last field repeats the record's own size: 8 bytes of type and size plus three fields
        // of 4 make 20.
        copy.add(record::kEof, Fields().u32(0).u32(16).u32(20));
        return copy.bytes_;
    }

private:
    Bytes bytes_;
};

} // namespace testing_support::emf
