#pragma once
// Judging whole pieces: what a row alone cannot tell a line from.

#include "scan/line_following.h"

#include <utility>
#include <vector>

namespace scan {

// The value at which half the weight of (value, weight) pairs lies below.
float mediane_ponderee(std::vector<std::pair<float, int>> valeurs);

// How much a piece's centre shakes from row to row: the mean of its second
// differences, in columns, over the rows where it has three points running.
float tremblement(const Morceau &m);

// Drops the short pieces that are no line's: those whose centre shakes (a
// projected line's centre moves smoothly down the rows, while the light
// left between printed strokes or beside an outline follows their ragged
// shapes), and those that lie where no line of the evenly spaced pattern
// around them can. A piece that carries on another past a break is kept.
// `points_min` is the fewest points a piece is kept with.
void ote_courts_etrangers(std::vector<Morceau> &morceaux, int points_min);

} // namespace scan
