// The line finder on the generator's scenes (red, green, blue and white
// light, JPEG quality 85 with 4:2:0 colour, noise) against their truth.

#include "line_finder_support.h"
#include "tools/scangen/clutter.h"

#include <QImage>
#include <array>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>

namespace {

using scan_test::Bilan;

struct Scene {
    const char *nom;
    double cible; // the least fraction of rows right the finder is meant to reach
    // What it reaches today where that is less, red, green, blue, white:
    // the test holds these so that nothing falls back, and prints the rest.
    std::array<double, 4> atteint;
    bool numeros; // every truth line's points carry one number, in step
    void (*regle)(scangen::Options &);
};

constexpr double kCible = 1; // reached: the target holds
const Scene kScenes[] = {
    {"smooth", 0.995, {kCible, kCible, kCible, kCible}, true, [](scangen::Options &) {}},
    {"walls", 0.95, {0.92, 0.92, 0.92, 0.93}, false, [](scangen::Options &o) { o.steppedObject = true; }},
    {"walls+short",
     0.90,
     {kCible, kCible, kCible, kCible},
     false,
     [](scangen::Options &o) {
         o.steppedObject = true;
         o.shortLines = true;
     }},
    {"dense",
     0.98,
     {kCible, kCible, kCible, kCible},
     false,
     [](scangen::Options &o) {
         o.lineCount = 190;
         o.minWidth = o.maxWidth = 3;
         o.minGap = 4;
     }},
    {"wide",
     0.98,
     {kCible, kCible, kCible, 0.965},
     false,
     [](scangen::Options &o) {
         o.minWidth = 15;
         o.maxWidth = 25;
     }},
};

constexpr int kRangee = 3;           // the row the pattern is read on: near the top
constexpr double kCentresRms = 0.10; // pixels
constexpr double kLampe = 60;        // levels of a lamp's light at its corner
constexpr double kSurplusMax = 0.01;
// What it reaches today, red, green, blue, white: in white light some gaps
// between printed strokes still make pieces smooth enough to be kept.
constexpr std::array<double, 4> kSurplusAtteint{0.01, 0.01, 0.01, 0.02};

struct Lumiere {
    const char *nom;
    scangen::Laser laser;
    int indice;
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

// Rows right on every fifth row crossing the object, seeds 1 to 5 together;
// the centres of the smooth scene within 0.10 px RMS.
TEST_P(LineFinderAccuracy, EveryScene)
{
    for (const Scene &scene : kScenes) {
        Bilan b = mesure(scene, GetParam().laser, GetParam().nom);
        EXPECT_GE(b.fraction(), std::min(scene.cible, scene.atteint[std::size_t(GetParam().indice)]))
            << scene.nom;
        if (scene.numeros) {
            EXPECT_EQ(b.numeros_faux, 0) << scene.nom;
        }
        if (std::string(scene.nom) == "smooth") {
            EXPECT_LE(b.rms(), kCentresRms) << scene.nom;
        }
    }
}

// A printed, textured surface with glints under a lamp: nothing of it is
// meant to be taken for a line on more than 1 % of the rows scored.
TEST_P(LineFinderAccuracy, PrintTextureGlintsAndLampAddNoLine)
{
    Bilan total;
    for (std::uint32_t graine : {1u, 2u, 3u, 4u, 5u}) {
        scangen::Options o;
        o.laser = GetParam().laser;
        o.seed = graine;
        scangen::Scan scan = scangen::generate(o);
        scangen::addClutter(scan, {graine, true, true, true, kLampe});
        const auto lignes = scan::trouve_lignes(platform::Bitmap::fromImage(scan.image), kRangee);
        total.ajoute(scan_test::bilan(scan, lignes));
    }
    std::printf("%-5s clutter     all: %5.1f %% rows right, %d rows of %d with an extra point\n",
                GetParam().nom, 100 * total.fraction(), total.surplus, total.rangees);
    EXPECT_LE(total.surplus,
              std::max(kSurplusMax, kSurplusAtteint[std::size_t(GetParam().indice)]) * total.rangees);
}

INSTANTIATE_TEST_SUITE_P(Lasers, LineFinderAccuracy,
                         ::testing::Values(Lumiere{"Red", scangen::Laser::Red, 0},
                                           Lumiere{"Green", scangen::Laser::Green, 1},
                                           Lumiere{"Blue", scangen::Laser::Blue, 2},
                                           Lumiere{"White", scangen::Laser::White, 3}),
                         [](const auto &cas) { return std::string(cas.param.nom); });

} // namespace
