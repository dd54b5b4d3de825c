#pragma once
// Text that metafiles store one byte a character, in the Windows code page
// of Western fonts.

#include <QString>
#include <cstdint>
#include <span>

namespace platform::metafile {

// Bytes 0x80 to 0x9F of Windows-1252; the rest is Latin-1. The five unused
// codes stay the control characters of Latin-1.
inline constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

inline QString fromWindows1252(std::span<const std::uint8_t> bytes)
{
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (const std::uint8_t byte : bytes)
        text.append(QChar(byte >= 0x80 && byte < 0xA0 ? kWindows1252High[byte - 0x80] : char16_t(byte)));
    return text;
}

} // namespace platform::metafile
