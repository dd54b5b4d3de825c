#pragma once
// The headers of a Windows metafile and the size they give its picture: the
// placeable header's box, else the window the records set, else the box of
// what the records draw.

#include "platform/metafile/emf.h" // NaturalSize
#include "platform/metafile/player.h"

#include <QPointF>
#include <QSizeF>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace platform::metafile::wmf {

struct PlaceableBox {
    std::int16_t left = 0, top = 0, right = 0, bottom = 0;
    std::uint16_t unitsPerInch = 0;
};

struct Headers {
    std::optional<PlaceableBox> placeable;
    std::uint16_t objectCount = 0;
    std::size_t firstRecord = 0;
};

// How the file's logical units meet the picture when its play begins.
struct Mapping {
    QPointF windowOrigin;
    QSizeF windowExtent{1, 1};
    QPointF viewportOrigin;
    QSizeF viewportExtent{1, 1};
};

struct Layout {
    Headers headers;
    Mapping mapping;
    NaturalSize size;
};

// Checks the headers and finds the picture's size and mapping.
Layout readLayout(std::span<const std::uint8_t> file);

// Prepares a player for the first record.
void setUp(Player &player, const Layout &layout);

// Plays the records from `firstRecord` to the end-of-file record (wmf.cpp).
void playRecords(std::span<const std::uint8_t> file, std::size_t firstRecord, Player &player);

} // namespace platform::metafile::wmf
