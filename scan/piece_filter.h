#pragma once
// Judging whole pieces: what a row alone cannot tell a line from.

#include "scan/line_following.h"

#include <vector>

namespace scan {

// How much a piece's centre shakes from row to row: the mean of its second
// differences, in columns, over the rows where it has three points running.
float tremblement(const Morceau &m);

// Drops the short pieces whose centre shakes: a projected line's centre
// moves smoothly down the rows, while the light left between printed
// strokes or beside an outline follows their ragged shapes. `points_min`
// is the fewest points a piece is kept with.
void ote_tremblants(std::vector<Morceau> &morceaux, int points_min);

} // namespace scan
