#include "export/numbertext.h"

#include <cstdio>
#include <cstring>

namespace exporting {

void formatCoordinate(long double value, char *out)
{
    // Placeholder until the exact conversion lands.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%23.14LE", value);
    std::memcpy(out, buf, kCoordinateTextLength);
}

} // namespace exporting
