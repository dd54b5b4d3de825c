#pragma once
// Toolbar values and coordinates are worked in 64 bits, so that no sum of
// them can overflow, and stored back in the 32 bits the fields hold.

#include <algorithm>
#include <cstdint>
#include <limits>

namespace scan {

// v clamped to the 32-bit range.
inline std::int32_t sature(std::int64_t v)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

} // namespace scan
