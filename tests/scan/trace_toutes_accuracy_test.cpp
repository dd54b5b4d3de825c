// "Tracer toutes les lignes" on synthetic scans of red, green, blue and white
// lines (JPEG quality 85 with 4:2:0 colour, noise, an object with outlines
// and shading), default toolbar values.

#include "plain_scan.h"
#include "tools/scangen/scangen.h"

#include <cstdio>
#include <gtest/gtest.h>

using scan_test::Plateau;

namespace {

// Rows right over several scans.
struct Mesure {
    int justes = 0, rangees = 0;
    double fraction() const { return rangees ? double(justes) / double(rangees) : 0.0; }
};

struct Scene {
    const char *nom;
    bool murs, courtes;
};

struct Cas {
    const char *nom;
    scangen::Laser laser;
};

class SyntheticScan : public ::testing::TestWithParam<Cas> {
protected:
    // Every line crosses the picture top to bottom over a smooth object,
    // unless the object has walls or short lines are asked for.
    scangen::Scan genere(std::uint32_t graine, bool murs = false, bool courtes = false) const
    {
        scangen::Options options;
        options.laser = GetParam().laser;
        options.seed = graine;
        options.steppedObject = murs;
        options.shortLines = courtes;
        return scangen::generate(options);
    }

    // The command on row kRangee of seeds 1 to 5 of a scene, each printed.
    Mesure mesure(const Scene &scene) const;
};

// The row the command is given: just below the top of the picture.
constexpr int kRangee = 3;

Mesure SyntheticScan::mesure(const Scene &scene) const
{
    Mesure total;
    for (std::uint32_t graine : {1u, 2u, 3u, 4u, 5u}) {
        const scangen::Scan scan = genere(graine, scene.murs, scene.courtes);
        Plateau p(scan.image);
        const int traces = p.tracer().trace_toutes(kRangee);
        const scangen::Score score = scangen::score(scan, p.lignes, 1, traces);
        std::printf("%-5s %-11s seed %u: %2d lines traced of %zu, %3d / %3zu rows right (%5.1f %%)\n",
                    GetParam().nom, scene.nom, graine, traces, scan.lines.size(), score.right(),
                    score.rows.size(), 100.0 * score.fraction());
        total.justes += score.right();
        total.rangees += int(score.rows.size());
    }
    std::printf("%-5s %-11s all: %d / %d rows right (%5.1f %%)\n", GetParam().nom, scene.nom, total.justes,
                total.rangees, 100.0 * total.fraction());
    return total;
}

// The accuracy target: on every fifth row crossing the object, the lines kept
// match the real lines one to one on at least 98 % of the rows, for each
// colour (seeds 1 to 5 together).
TEST_P(SyntheticScan, LinesKeptMatchTheRealLines)
{
    const Mesure m = mesure(Scene{"smooth", false, false});
    EXPECT_GE(m.fraction(), 0.98) << m.justes << " / " << m.rangees;
}

// The harder scenes, printed for information: an object with walls, where
// lines jump sideways and hide in its shadow, and lines that do not cross the
// command's row (those can never be numbered in order). Run it by hand with
// --gtest_also_run_disabled_tests.
TEST_P(SyntheticScan, DISABLED_HarderScenes)
{
    for (const Scene &scene : {Scene{"walls", true, false}, Scene{"walls+short", true, true}})
        mesure(scene);
}

INSTANTIATE_TEST_SUITE_P(Lasers, SyntheticScan,
                         ::testing::Values(Cas{"Red", scangen::Laser::Red},
                                           Cas{"Green", scangen::Laser::Green},
                                           Cas{"Blue", scangen::Laser::Blue},
                                           Cas{"White", scangen::Laser::White}),
                         [](const ::testing::TestParamInfo<Cas> &cas) { return std::string(cas.param.nom); });

} // namespace
