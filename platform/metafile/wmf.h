#pragma once
// Windows metafiles (.wmf), with or without the placeable header: natural
// size and playback of the records through a Player. Failures throw
// MetafileFailure.

#include "platform/metafile/emf.h" // NaturalSize
#include "platform/metafile/player.h"

#include <cstdint>
#include <span>

namespace platform::metafile {

// A placeable file: its bounding box at its units per inch, at 96 pixels an
// inch. Otherwise: its window extent, or, when it sets none, the box of what
// it draws at one pixel a unit. Checks the headers.
NaturalSize wmfNaturalSize(std::span<const std::uint8_t> file);

// Plays every record into `player`, the metafile's window filling the
// natural size.
void playWmf(std::span<const std::uint8_t> file, Player &player);

} // namespace platform::metafile
