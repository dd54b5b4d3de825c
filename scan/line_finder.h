#pragma once
// Finding every projected line of a photograph: the ridges of the lines'
// light on every row, followed into pieces, the pieces numbered into lines
// left to right from the row the pattern is read on.

#include "platform/codecs/bitmap.h"

#include <vector>

namespace scan {

// One line found: its centre on each row from `haut` down, as a fraction of
// a pixel; negative on rows where it has no point.
struct LigneTrouvee {
    int haut = 0;
    std::vector<float> centres;
    int bas() const { return haut + int(centres.size()) - 1; }
    float at(int y) const { return y < haut || y > bas() ? -1.0f : centres[std::size_t(y - haut)]; }
};

// The lines of `image`, left to right; `rangee` (an image row) is where
// their order is read first.
std::vector<LigneTrouvee> trouve_lignes(const platform::Bitmap &image, int rangee);

} // namespace scan
