// "Effacer la ligne" and "Valider" on plain data.

#include "four_lines.h"
#include "plain_scan.h"

#include <gtest/gtest.h>

#include <limits>

using namespace scan_test;

namespace {

TEST(ClearLine, TheLineGoesBackToZeroAndItsMarksAway)
{
    Plateau p(quatre_lignes());
    p.tracer().trace_toutes(50); // lines 1..4, SpinLigne 5
    p.reglages.SpinLigne = 2;
    p.tracer().efface_ligne();
    for (int r = 1; r <= scan::kTableRows; ++r)
        ASSERT_EQ(p.lignes.at(2, r).x, 0) << r;
    EXPECT_EQ(p.lignes.at(1, 100).x, 40);
    EXPECT_EQ(p.lignes.at(3, 100).x, 160);
    for (int r = 60; r <= kBas; ++r)
        ASSERT_EQ(p.travail.pixel(100, r), p.reference.pixel(100, r)) << r;
    EXPECT_EQ(p.travail.pixel(40, 100), scan::kMarqueValide);

    // Numbers outside the table change nothing.
    for (std::int32_t hors : {0, -1, 501, std::numeric_limits<std::int32_t>::min()}) {
        const QImage avant = p.travail.image();
        p.reglages.SpinLigne = hors;
        p.tracer().efface_ligne();
        EXPECT_EQ(p.travail.image(), avant);
        EXPECT_EQ(p.lignes.at(1, 100).x, 40);
    }
}

TEST(ClearLine, TheLineBeingTracedLeavesTheBuffer)
{
    Plateau p(quatre_lignes());
    p.tracer().select_zone(100, 60); // line 1, in the buffer
    ASSERT_EQ(p.tampon.pts_ligne[100], 99);
    const std::int32_t fin = p.tampon.fin;
    p.reglages.SpinLigne = 2; // another number: the buffer stays
    p.tracer().efface_ligne();
    EXPECT_EQ(p.tampon.pts_ligne[100], 99);
    p.reglages.SpinLigne = 1;
    p.tracer().efface_ligne();
    for (int r = 1; r <= scan::kBufferRows; ++r)
        ASSERT_EQ(p.tampon.pts_ligne[std::size_t(r)], 0) << r;
    EXPECT_EQ(p.tampon.fin, fin);
    EXPECT_EQ(p.travail.image(), p.reference.image());
}

TEST(Validate, CommitsTheBufferAndMovesPastTheLastLine)
{
    Plateau p(quatre_lignes());
    p.tracer().valide(); // nothing traced: only the number moves
    EXPECT_EQ(p.reglages.ligne(), 1);
    EXPECT_EQ(p.ligne_courante, 1);

    p.reglages.SpinLigne = 3;
    p.tracer().select_zone(160, 60); // line 3 by hand: still in the buffer
    EXPECT_EQ(p.lignes.at(3, 100).x, 0);
    p.tracer().valide();
    EXPECT_EQ(p.lignes.at(3, 100).x, 159);
    EXPECT_EQ(p.travail.pixel(159, 100), scan::kMarqueValide);
    EXPECT_EQ(p.tampon.pts_ligne[100], 0);
    EXPECT_EQ(p.reglages.ligne(), 4);
    EXPECT_EQ(p.ligne_courante, 4);

    // Cleared lines do not count: line 3 gone, line 1 left.
    p.reglages.SpinLigne = 1;
    p.tracer().select_zone(40, 60);
    p.reglages.SpinLigne = 3;
    p.tracer().efface_ligne();
    p.tracer().valide();
    EXPECT_EQ(p.lignes.at(1, 100).x, 39);
    EXPECT_EQ(p.ligne_courante, 2);
}

} // namespace
