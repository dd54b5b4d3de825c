// The centres the commit stores, against the generator's truth: red, green,
// blue and white lines, seeds 1 to 5, 1600 x 1200, JPEG quality 85 with
// 4:2:0 colour, noise sigma 4, the smooth scene (every line crosses the
// picture). Every committed point within 5 pixels of a band on its row is
// compared with that band's centre; the others are counted apart. Points
// come from a hand trace (a click on each line near the top, then "Ligne
// suivante") and from "Tracer toutes les lignes".

#include "hand_trace.h"
#include "tools/scangen/scangen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

using scan_test::Plateau;

namespace {

constexpr int kRangee = 3; // the row clicked: near the top, where every line crosses

// The bounds asserted, by hand and by "Tracer toutes les lignes": what the
// estimator reaches today, kept from getting worse. The aims are RMS 0.10
// and p95 0.15 px on 2-12 px lines, RMS 0.15 px on the others, |mean| 0.05
// px in each 1-pixel bin of width. The points that miss them most by hand
// sit where a line crosses an object's outline (a bright patch at the
// band's end, the ground stepping inside it) and where a hand trace runs
// along an outline a few pixels right of its line, off its band's edge.
// "Tracer toutes les lignes" meets the RMS on 2-12 px lines (asserted); its
// p95 there is blue's (0.17: the blue channel is nearly all colour, which
// the camera keeps at half resolution), its wide lines' RMS is set by the
// rows where a line crosses an outline and the surface's brightness steps
// under it.
struct Bounds {
    double rms, p95, bin;
};

struct Lines {
    const char *name;
    int minWidth, maxWidth;
    bool saturated;
    Bounds hand, traceToutes;
};

struct Colour {
    const char *name;
    scangen::Laser laser;
};

enum class How { Hand, TraceToutes };

scangen::CentreScore measure(const Colour &colour, const Lines &lines, How how)
{
    scangen::CentreScore all;
    for (std::uint32_t seed = 1; seed <= 5; ++seed) {
        scangen::Options o;
        o.laser = colour.laser;
        o.seed = seed;
        o.minWidth = lines.minWidth;
        o.maxWidth = lines.maxWidth;
        o.saturated = lines.saturated;
        const scangen::Scan scan = scangen::generate(o);
        Plateau p(scan.image);
        const int traced = how == How::Hand ? scan_test::trace_a_la_main(p, scan, kRangee)
                                            : p.tracer().trace_toutes(kRangee);
        const scangen::CentreScore s = scangen::score(scan, p.lignes, 1, traced, 1).centres;
        all.errors.insert(all.errors.end(), s.errors.begin(), s.errors.end());
        all.widths.insert(all.widths.end(), s.widths.begin(), s.widths.end());
        all.outside += s.outside;
    }
    return all;
}

class CentreAccuracy : public ::testing::TestWithParam<Colour> { };

TEST_P(CentreAccuracy, CommittedCentresStayWithinTheirBounds)
{
    const Lines kinds[] = {
        {"2-12 px", 2, 12, false, {0.24, 0.22, 0.04}, {0.10, 0.18, 0.05}},
        {"15-25 px", 15, 25, false, {0.97, 0.33, 0.56}, {0.50, 0.26, 0.08}},
        {"saturated 2-12 px", 2, 12, true, {0.16, 0.155, 0.035}, {0.08, 0.14, 0.03}},
    };
    for (const Lines &lines : kinds)
        for (const How how : {How::Hand, How::TraceToutes}) {
            const char *by = how == How::Hand ? "hand" : "trace_toutes";
            SCOPED_TRACE(std::string(lines.name) + ", " + by);
            const scangen::CentreScore s = measure(GetParam(), lines, how);
            double worstBin = 0;
            for (int w = lines.minWidth; w < lines.maxWidth; ++w) {
                const scangen::CentreScore bin = s.ofWidths(w, w + 1 + (w + 1 == lines.maxWidth ? 1e-9 : 0));
                if (!bin.errors.empty())
                    worstBin = std::max(worstBin, std::abs(bin.mean()));
            }
            std::printf("| %-5s | %-17s | %-12s | %7zu | %4d | %+.3f | %.3f | %.3f | %.3f |\n",
                        GetParam().name, lines.name, by, s.errors.size(), s.outside, s.mean(), s.rms(),
                        s.p95(), worstBin);
            const Bounds &bounds = how == How::Hand ? lines.hand : lines.traceToutes;
            EXPECT_GT(s.errors.size(), 40000u);
            EXPECT_LE(s.rms(), bounds.rms);
            EXPECT_LE(s.p95(), bounds.p95);
            EXPECT_LE(worstBin, bounds.bin);
        }
}

INSTANTIATE_TEST_SUITE_P(Lasers, CentreAccuracy,
                         ::testing::Values(Colour{"red", scangen::Laser::Red},
                                           Colour{"green", scangen::Laser::Green},
                                           Colour{"blue", scangen::Laser::Blue},
                                           Colour{"white", scangen::Laser::White}),
                         [](const ::testing::TestParamInfo<Colour> &c) { return std::string(c.param.name); });

} // namespace
