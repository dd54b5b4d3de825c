// "Tracer toutes les lignes" on synthetic scans of red, green, blue and white
// lines (JPEG quality 85 with 4:2:0 colour, noise, an object with outlines
// and shading), default toolbar values.

#include "plain_scan.h"
#include "tools/scangen/scangen.h"

#include <cstdio>
#include <gtest/gtest.h>

using scan_test::Plateau;

namespace {

struct Cas {
    const char *nom;
    scangen::Laser laser;
};

class SyntheticScan : public ::testing::TestWithParam<Cas> {
protected:
    // Every line crosses the picture top to bottom, unless short lines are
    // asked for.
    scangen::Scan genere(std::uint32_t graine, bool courtes = false) const
    {
        scangen::Options options;
        options.laser = GetParam().laser;
        options.seed = graine;
        options.shortLines = courtes;
        return scangen::generate(options);
    }
};

// The row the command is given: just below the top of the picture.
constexpr int kRangee = 3;

// The command is the operations it reports, done one by one through the
// tracer's own functions: table, buffer, marks, SpinLigne, ligne_courante.
TEST_P(SyntheticScan, CommandEqualsItsOperationsDoneOneByOne)
{
    const scangen::Scan scan = genere(1);
    Plateau p(scan.image);
    std::vector<scan::Tracer::Geste> journal;
    const int traces = p.tracer().trace_toutes(kRangee, &journal);
    EXPECT_GT(traces, 5);

    Plateau q(scan.image);
    for (const scan::Tracer::Geste &g : journal) {
        if (g.sorte == scan::Tracer::Geste::Clic)
            q.tracer().select_zone(g.x, g.y);
        else if (g.sorte == scan::Tracer::Geste::LigneSuivante)
            q.reglages.setLigne(std::int64_t(q.reglages.ligne()) + 1);
        else if (g.sorte == scan::Tracer::Geste::Annule)
            q.tracer().annule_trace();
        else if (g.sorte == scan::Tracer::Geste::Ligne)
            q.reglages.setLigne(g.ligne);
        else
            q.tracer().valide();
    }
    EXPECT_EQ(p.travail.image(), q.travail.image());
    EXPECT_EQ(p.tampon.pts_ligne, q.tampon.pts_ligne);
    EXPECT_EQ(p.tampon.fin, q.tampon.fin);
    EXPECT_EQ(p.ligne_courante, q.ligne_courante);
    EXPECT_EQ(p.reglages.ligne(), q.reglages.ligne());
    for (int l = 1; l <= scan::kLineCount; ++l)
        for (int r = 1; r <= scan::kTableRows; ++r)
            ASSERT_EQ(p.lignes.at(l, r).x, q.lignes.at(l, r).x) << "line " << l << " row " << r;
}

// The accuracy target: on every fifth row crossing the object, the lines kept
// match the real lines one to one on at least 98 % of the rows. Not reached
// yet: traces continued below a break are still given to the wrong line
// where several lines break on the same rows (the top of the object), and a
// trace may run a few rows along an outline. Run it by hand with
// --gtest_also_run_disabled_tests to print the table; the scans with short
// lines are printed too, for information.
TEST_P(SyntheticScan, DISABLED_LinesKeptMatchTheRealLines)
{
    for (const bool courtes : {false, true})
        for (std::uint32_t graine : {1u, 2u, 3u}) {
            const scangen::Scan scan = genere(graine, courtes);
            Plateau p(scan.image);
            const int traces = p.tracer().trace_toutes(kRangee);
            const scangen::Score score = scangen::score(scan, p.lignes, 1, traces);
            std::printf("%-5s %-11s seed %u: %2d lines traced of %zu, %3d / %3zu rows right (%5.1f %%)\n",
                        GetParam().nom, courtes ? "short lines" : "full lines", graine, traces,
                        scan.lines.size(), score.right(), score.rows.size(), 100.0 * score.fraction());
            if (!courtes) {
                EXPECT_GE(score.fraction(), 0.98) << "seed " << graine;
            }
        }
}

INSTANTIATE_TEST_SUITE_P(Lasers, SyntheticScan,
                         ::testing::Values(Cas{"Red", scangen::Laser::Red},
                                           Cas{"Green", scangen::Laser::Green},
                                           Cas{"Blue", scangen::Laser::Blue},
                                           Cas{"White", scangen::Laser::White}),
                         [](const ::testing::TestParamInfo<Cas> &cas) { return std::string(cas.param.nom); });

} // namespace
