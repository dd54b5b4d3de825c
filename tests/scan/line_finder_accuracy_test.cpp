// The line finder on the generator's scenes (red, green, blue and white
// light, JPEG quality 85 with 4:2:0 colour, noise) against their truth.

#include "line_finder_support.h"

#include <QImage>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

using scan_test::Bilan;

struct Scene {
    const char *nom;
    double cible; // least fraction of rows right
    void (*regle)(scangen::Options &);
};

const Scene kScenes[] = {
    {"smooth", 0.995, [](scangen::Options &) {}},
    {"walls", 0.95, [](scangen::Options &o) { o.steppedObject = true; }},
    {"walls+short", 0.90,
     [](scangen::Options &o) {
         o.steppedObject = true;
         o.shortLines = true;
     }},
    {"dense", 0.98,
     [](scangen::Options &o) {
         o.lineCount = 190;
         o.minWidth = o.maxWidth = 3;
         o.minGap = 4;
     }},
    {"wide", 0.98,
     [](scangen::Options &o) {
         o.minWidth = 15;
         o.maxWidth = 25;
     }},
};

constexpr int kRangee = 3; // the row the pattern is read on: near the top

struct Lumiere {
    const char *nom;
    scangen::Laser laser;
};

class LineFinderAccuracy : public ::testing::TestWithParam<Lumiere> { };

Bilan mesure(const Scene &scene, scangen::Laser laser, const char *nom)
{
    Bilan total;
    for (std::uint32_t graine : {1u, 2u, 3u, 4u, 5u}) {
        scangen::Options o;
        o.laser = laser;
        o.seed = graine;
        scene.regle(o);
        const scangen::Scan scan = scangen::generate(o);
        const auto lignes = scan::trouve_lignes(platform::Bitmap::fromImage(scan.image), kRangee);
        Bilan b = scan_test::bilan(scan, lignes);
        std::printf("%-5s %-11s seed %u: %3d lines of %3zu, %4d / %4d rows right (%5.1f %%), "
                    "centres %.3f px RMS, %d lines misnumbered\n",
                    nom, scene.nom, graine, b.lignes, scan.lines.size(), b.justes, b.rangees,
                    100 * b.fraction(), b.rms(), b.numeros_faux);
        total.ajoute(b);
    }
    std::printf("%-5s %-11s all: %5.1f %% rows right, centres %.3f px RMS, p95 %.3f px\n", nom, scene.nom,
                100 * total.fraction(), total.rms(), total.p95());
    return total;
}

TEST_P(LineFinderAccuracy, EveryScene)
{
    for (const Scene &scene : kScenes) {
        Bilan b = mesure(scene, GetParam().laser, GetParam().nom);
        EXPECT_GE(b.fraction(), scene.cible) << scene.nom;
        EXPECT_EQ(b.numeros_faux, 0) << scene.nom;
    }
}

INSTANTIATE_TEST_SUITE_P(Lasers, LineFinderAccuracy,
                         ::testing::Values(Lumiere{"Red", scangen::Laser::Red},
                                           Lumiere{"Green", scangen::Laser::Green},
                                           Lumiere{"Blue", scangen::Laser::Blue},
                                           Lumiere{"White", scangen::Laser::White}),
                         [](const auto &cas) { return std::string(cas.param.nom); });

} // namespace
