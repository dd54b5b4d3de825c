#pragma once
// The 23-character text of an exported coordinate: sign (blank or "-"), one
// digit, ".", 14 digits, "E", exponent sign and four exponent digits. The
// digits are the exact value rounded to 15 significant digits, a 5 in the
// sixteenth digit rounding away from zero.

#include <cstddef>

namespace exporting {

inline constexpr std::size_t kCoordinateTextLength = 23;

// Writes exactly 23 characters to out (no terminating zero). Finite values only.
void formatCoordinate(long double value, char *out);

} // namespace exporting
