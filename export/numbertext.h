#pragma once
// The texts of exported coordinates.
//
// VRML's: 23 characters, sign (blank or "-"), one digit, ".", 14 digits, "E",
// exponent sign and four exponent digits. The digits are the exact value
// rounded to 15 significant digits, a 5 in the sixteenth digit rounding away
// from zero.
//
// OBJ's: the shortest text that reads back to the same double, as
// std::to_chars(first, last, value) writes it.

#include <cstddef>

namespace exporting {

inline constexpr std::size_t kCoordinateTextLength = 23;

// Writes exactly 23 characters to out (no terminating zero). Exact for every
// finite long double. Negative zero is zero and takes a blank sign. Infinities
// and NaN, which the export never produces, still take 23 characters:
// "INF", "-INF" or "NAN" right-aligned in blanks.
void formatCoordinate(long double value, char *out);

// The longest shortest text of a double: "-2.2250738585072014e-308".
inline constexpr std::size_t kShortestTextMax = 24;

// The room putShortest needs: the text's bytes and some it may overwrite past them.
inline constexpr std::size_t kShortestTextRoom = 36;

// Writes the shortest text of value at out, byte for byte what std::to_chars
// writes, and returns its end; out has room for kShortestTextRoom bytes.
// Values from about 0.001 to 2^53 that are not whole take a quicker road
// of exact 128-bit integer arithmetic; the others are the library's.
char *putShortest(char *out, double value);

} // namespace exporting
