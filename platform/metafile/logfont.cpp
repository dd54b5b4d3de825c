/*
 * Reads a logical font in one fixed sequence that serves both metafile formats; the width chooses
 * only how the five numbers and the face name are read. The single bytes between them are the same
 * in both, so the name starts 28 bytes in when wide and 18 when narrow.
 */
#include "platform/metafile/logfont.h"

#include "platform/metafile/ansi.h"

#include <algorithm>
#include <cstring>

namespace platform::metafile {

namespace {

constexpr std::size_t kFaceNameLength = 32;

QString narrowFaceName(RecordReader &reader)
{
    auto name = reader.rest();
    name = name.first(std::min(name.size(), kFaceNameLength));
    // The name stops before its first zero byte; without one, all the bytes taken are the name.
    if (const auto *end = static_cast<const std::uint8_t *>(std::memchr(name.data(), 0, name.size())))
        name = name.first(static_cast<std::size_t>(end - name.data()));
    return fromWindows1252(name);
}

// All 32 units are read, so that a record too short for them is a bad one.
QString wideFaceName(RecordReader &reader)
{
    QString name;
    // Stays set after the first zero, so leftover units behind the terminator are read but not
    // kept.
    bool ended = false;
    for (std::size_t i = 0; i < kFaceNameLength; ++i) {
        const char16_t c = reader.u16();
        if (c == 0)
            ended = true;
        if (!ended)
            name.append(QChar(c));
    }
    return name;
}

} // namespace

LogFont readLogFont(RecordReader &reader, LogFontWidth width)
{
    const bool wide = width == LogFontWidth::Wide;
    // Narrow numbers are widened with their sign: 0xFFF4 stays -12.
    auto number = [&]() -> std::int32_t { return wide ? reader.i32() : reader.i16(); };
    LogFont font;
    font.height = number();
    font.width = number();
    font.escapement = number();
    font.orientation = number();
    font.weight = number();
    font.italic = reader.u8() != 0;
    font.underline = reader.u8() != 0;
    font.strikeOut = reader.u8() != 0;
    font.charSet = reader.u8();
    reader.skip(3); // output precision, clip precision, quality
    font.pitchAndFamily = reader.u8();
    font.faceName = wide ? wideFaceName(reader) : narrowFaceName(reader);
    return font;
}

} // namespace platform::metafile
