#pragma once
// The centre of a projected line across one image row, to a fraction of a
// pixel: where a traced point's profile has its centre of mass. The tracer
// follows a colour step, so its points sit on the profile's left edge; the
// commit stores this centre beside each point's column.

#include "scan/detector.h"

#include <QImage>

#include <span>

namespace scan {

// A point's profile must fall back within this many columns to its right.
inline constexpr int kCentreReach = 30;
// Levels a profile must rise above its sides, in one channel.
inline constexpr int kLeastProfileRise = 10;

// The centre of the profile that the point at `column` belongs to, on one row
// of levels; levels[0] is the level of column `first`. The profile rises from
// its foot, the lowest level of the 4 columns up to the point, by at least
// `leastRise`, and falls back by half its height within kCentreReach columns
// right of the point; the ground under it is the straight line between its
// feet, the lowest levels within 2 columns outside where it crosses half
// its height on each side (a foot in a dark rim beside it, out of which the
// level rises back to the other foot's, is taken at the other foot's level).
// Its centre is the centre of mass of what the profile holds above the
// ground and above a tenth of its height (and no further out than the foot
// of anything brighter beside it), the levels joined by straight lines
// between columns, so that flat saturated tops and narrow lines are
// measured without bias. Where the feet differ by more than a quarter of
// its height (the ground steps under it at an outline) the centre is the
// midpoint of its two half-height edges, each against its own side's foot
// and top.
// A point a trace left on an outline next to its line gets that line's
// centre: one with no profile, or at the foot of a brighter one, that lies
// a few columns right of a profile's edge takes that profile, read from the
// right; one on a wide profile's top just before it falls (its own profile
// a bump of noise) takes the wide profile. Any other point with no profile
// keeps its column.
double centre_profil(std::span<const int> levels, int first, int column, int leastRise = kLeastProfileRise);

// The centre of the line whose traced point, found on a step of channel
// `canal`, is at (x, y) on `reference` (Format_RGB32): measured in the
// channel whose profile at the point rises highest (`canal` among equals),
// or in brightness (red + green + blue) where all three channels hold a
// profile at least half as high, as a white laser or a saturated core does.
// A point outside the picture, or with no profile in any channel, keeps its
// column.
double centre_du_point(const QImage &reference, Canal canal, int x, int y);

// The same on one row of `width` pixels (Format_RGB32), for a caller that
// measures many rows of one picture and reads its row addresses itself.
double centre_sur_rangee(const QRgb *pixels, int width, Canal canal, int x);

} // namespace scan
