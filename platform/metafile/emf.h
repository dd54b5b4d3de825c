#pragma once
// Enhanced metafiles (.emf): header, natural size and playback of the
// records through a Player. Failures throw MetafileFailure.

#include "platform/metafile/player.h"

#include <cstdint>
#include <span>

namespace platform::metafile {

// Natural size in pixels; may be absurd (the caller checks it).
struct NaturalSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
};

// The picture size of an enhanced metafile: its frame (hundredths of a
// millimetre) at 96 pixels an inch. Checks the header.
NaturalSize emfNaturalSize(std::span<const std::uint8_t> file);

// Plays every record into `player`, the frame filling the natural size.
void playEmf(std::span<const std::uint8_t> file, Player &player);

} // namespace platform::metafile
