#pragma once
// The colours of the default palette. Both metafile readers give them to
// bitmaps whose colour tables hold palette indexes, since palettes are not
// played.

#include <QColor>

#include <array>
#include <cstdint>

namespace platform::metafile {

// The 20 colours of the default palette, by logical palette index.
inline constexpr std::array<QRgb, 20> kDefaultPalette = {
    qRgb(0, 0, 0),       qRgb(128, 0, 0),     qRgb(0, 128, 0),     qRgb(128, 128, 0),   qRgb(0, 0, 128),
    qRgb(128, 0, 128),   qRgb(0, 128, 128),   qRgb(192, 192, 192), qRgb(192, 220, 192), qRgb(166, 202, 240),
    qRgb(255, 251, 240), qRgb(160, 160, 164), qRgb(128, 128, 128), qRgb(255, 0, 0),     qRgb(0, 255, 0),
    qRgb(255, 255, 0),   qRgb(0, 0, 255),     qRgb(255, 0, 255),   qRgb(0, 255, 255),   qRgb(255, 255, 255),
};

// The colour at a palette index; an index past the palette is black.
constexpr QRgb defaultPaletteColour(std::uint32_t index)
{
    return index < kDefaultPalette.size() ? kDefaultPalette[index] : qRgb(0, 0, 0);
}

} // namespace platform::metafile
