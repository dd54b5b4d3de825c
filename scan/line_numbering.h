#pragma once
// Numbering the pieces of lines: pieces that cross the row read first are
// numbered left to right; every other piece, taken from the nearest to that
// row outward, continues the line that its neighbours leave free for it, in
// their left-to-right order, or starts a line of its own between them.
// Where that reading leaves lines out of order on some rows, or starts
// lines away from the row read first, a second one that also weighs the
// lines' widths (a line keeps its width across a wall's jump) may replace it.

#include "scan/line_following.h"

#include <vector>

namespace scan {

// The pieces of each line, lines left to right.
std::vector<std::vector<int>> numerote(const std::vector<Morceau> &morceaux, int hauteur, int rangee);

} // namespace scan
