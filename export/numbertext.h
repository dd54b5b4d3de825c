#pragma once
// The 23-character text of an exported coordinate: sign (blank or "-"), one
// digit, ".", 14 digits, "E", exponent sign and four exponent digits. The
// digits are the exact value rounded to 15 significant digits, a 5 in the
// sixteenth digit rounding away from zero.

#include <cstddef>

namespace exporting {

inline constexpr std::size_t kCoordinateTextLength = 23;

// Writes exactly 23 characters to out (no terminating zero). Exact for every
// finite long double. Negative zero is zero and takes a blank sign. Infinities
// and NaN, which the export never produces, still take 23 characters:
// "INF", "-INF" or "NAN" right-aligned in blanks.
void formatCoordinate(long double value, char *out);

} // namespace exporting
