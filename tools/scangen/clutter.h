#pragma once
// What a real scene adds to a synthetic scan: a printed or textured surface,
// glints, a lamp's light across the picture. Laid over a generated scan, as
// the camera would see it, and compressed again as it would be.

#include "tools/scangen/scangen.h"

#include <cstdint>

namespace scangen {

struct Clutter {
    std::uint32_t seed = 1;
    bool texture = false; // a surface whose colour varies in blotches and grain
    bool print = false;   // dark strokes and letters printed on it
    bool glints = false;  // small white highlights
    double lamp = 0;      // a lamp's light at the brightest corner, in levels
};

// Lays `clutter` over `scan` (its picture and its JPEG file); the truth is
// unchanged: none of it is a projected line.
void addClutter(Scan &scan, const Clutter &clutter, int jpegQuality = 85, bool subsample420 = true);

} // namespace scangen
