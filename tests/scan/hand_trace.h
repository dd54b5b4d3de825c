#pragma once
// A hand trace of a generated scan, as a user makes it: a click on each line
// at its band's left edge on one row near the top, then "Ligne suivante";
// "Valider" at the end.

#include "plain_scan.h"
#include "tools/scangen/scangen.h"

#include <cmath>

namespace scan_test {

// Returns the lines clicked.
inline int trace_a_la_main(Plateau &p, const scangen::Scan &scan, int rangee)
{
    int traced = 0;
    for (const scangen::LineTruth &line : scan.lines) {
        const scangen::Band &b = line.rows[std::size_t(rangee)];
        if (!b.present)
            continue;
        p.tracer().select_zone(std::int32_t(std::lround(b.left)), rangee);
        p.reglages.setLigne(std::int64_t(p.reglages.ligne()) + 1);
        ++traced;
    }
    p.tracer().valide();
    return traced;
}

} // namespace scan_test
