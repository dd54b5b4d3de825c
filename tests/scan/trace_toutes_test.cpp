// "Tracer toutes les lignes" on plain data: the lines found committed into
// the table, the hand trace, the lines held and the commands around it.

#include "four_lines.h"
#include "plain_scan.h"

#include <gtest/gtest.h>

#include <limits>

using namespace scan_test;

namespace {

// Every row of line `l` from kHaut to kBas holds column `c`, and no other.
void ligne_entiere(const Plateau &p, int l, int c)
{
    for (int r = 1; r <= scan::kTableRows; ++r)
        ASSERT_EQ(p.lignes.at(l, r).x, r >= kHaut && r <= kBas ? c : 0) << "line " << l << " row " << r;
}

// The four lines, each at its centre on every row it covers (above the
// mouse's row too), left to right; the dot and the outline are not lines;
// then the end of "Valider".
TEST(TraceToutes, EveryLineAtItsCentreLeftToRightThenValidated)
{
    Plateau p(quatre_lignes());
    p.tampon.fin = 77;
    EXPECT_EQ(p.tracer().trace_toutes(50), 4);
    for (int l = 1; l <= 4; ++l) {
        ligne_entiere(p, l, kLignes[l - 1]);
        EXPECT_EQ(p.travail.pixel(kLignes[l - 1], 100), scan::kMarqueValide);
        EXPECT_EQ(p.travail.pixel(kLignes[l - 1] - 1, 100), p.reference.pixel(kLignes[l - 1] - 1, 100));
    }
    for (int r = 1; r <= scan::kTableRows; ++r)
        ASSERT_EQ(p.lignes.at(5, r).x, 0) << "row " << r;
    EXPECT_EQ(p.travail.pixel(70, 50), p.reference.pixel(70, 50));
    for (int r = 1; r <= scan::kBufferRows; ++r)
        ASSERT_EQ(p.tampon.pts_ligne[std::size_t(r)], 0) << r;
    EXPECT_EQ(p.tampon.fin, 77); // "Valider" leaves fin as it stands
    EXPECT_EQ(p.ligne_courante, 5);
    EXPECT_EQ(p.reglages.ligne(), 5);
}

// A line being traced by hand goes into the table under its number and is
// not traced again; the others are numbered from SpinLigne upward past it.
TEST(TraceToutes, AHandTraceKeepsItsNumber)
{
    struct Cas {
        int ligne_avant;    // SpinLigne before the command
        bool suivante_deja; // "Ligne suivante" pressed after the hand trace
        int premiere;       // the number the command gives the first line it traces
    };
    for (const Cas &c : {Cas{1, false, 2}, Cas{1, true, 2}, Cas{7, false, 8}}) {
        SCOPED_TRACE(c.ligne_avant);
        Plateau p(quatre_lignes());
        p.reglages.SpinLigne = c.ligne_avant;
        p.tracer().select_zone(40, 120); // line 1 by hand, rows 117 down
        if (c.suivante_deja)
            p.reglages.setLigne(c.ligne_avant + 1);
        EXPECT_EQ(p.tracer().trace_toutes(50), 3);
        EXPECT_EQ(p.lignes.at(c.ligne_avant, 150).x, 39); // the hand trace, as traced
        EXPECT_EQ(p.lignes.at(c.ligne_avant, 60).x, 0);
        for (int l = 0; l < 3; ++l)
            ligne_entiere(p, c.premiere + l, kLignes[l + 1]);
        EXPECT_EQ(p.ligne_courante, c.premiere + 3);
        EXPECT_EQ(p.reglages.ligne(), c.premiere + 3);
    }
}

// Lines held keep their numbers: run again, the command commits nothing;
// a line cleared with "Effacer la ligne" is found again under the first
// free number from SpinLigne.
TEST(TraceToutes, LinesHeldAreKeptAndAClearedLineComesBack)
{
    Plateau p(quatre_lignes());
    ASSERT_EQ(p.tracer().trace_toutes(50), 4);
    EXPECT_EQ(p.tracer().trace_toutes(50), 0);
    EXPECT_EQ(p.reglages.ligne(), 5);
    for (int l = 1; l <= 4; ++l)
        ligne_entiere(p, l, kLignes[l - 1]);

    p.reglages.SpinLigne = 2;
    p.tracer().efface_ligne();
    EXPECT_EQ(p.travail.pixel(kLignes[1], 100), p.reference.pixel(kLignes[1], 100));
    p.reglages.SpinLigne = 1;
    EXPECT_EQ(p.tracer().trace_toutes(50), 1);
    ligne_entiere(p, 2, kLignes[1]);
    EXPECT_EQ(p.travail.pixel(kLignes[1], 100), scan::kMarqueValide);
    EXPECT_EQ(p.ligne_courante, 5);
}

// The lines take the free numbers from SpinLigne; numbers the table cannot
// hold are not written, and the command ends whatever SpinLigne holds.
TEST(TraceToutes, NumbersFromSpinLigneWithinTheTable)
{
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    struct Cas {
        std::int32_t ligne;
        int traces;   // lines committed
        int premiere; // the first one's number
    };
    for (const Cas &c :
         {Cas{scan::kLignesMax - 1, 2, scan::kLignesMax - 1}, Cas{0, 4, 1}, Cas{-5, 4, 1}, Cas{kMax, 0, 0}}) {
        SCOPED_TRACE(c.ligne);
        Plateau p(quatre_lignes());
        p.reglages.SpinLigne = c.ligne;
        EXPECT_EQ(p.tracer().trace_toutes(50), c.traces);
        if (c.premiere)
            ligne_entiere(p, c.premiere, kLignes[0]);
    }
}

// The mouse's row on a picture without lines, or outside the picture, ends
// with nothing committed.
TEST(TraceToutes, NoLineNoPoint)
{
    for (const std::int32_t rangee : {-1, 0, 100, 100000}) {
        Plateau p(fond(300, 200));
        EXPECT_EQ(p.tracer().trace_toutes(rangee), 0);
        EXPECT_EQ(p.ligne_courante, 1);
        EXPECT_EQ(p.reglages.ligne(), 1);
        EXPECT_EQ(p.travail.image(), p.reference.image());
    }
}

// The project's example photograph: its seven lines, each once.
TEST(TraceToutes, TheExamplePhotographsSevenLines)
{
    Plateau p(QImage(QStringLiteral(TRAMIVO_SOURCE_DIR "/docs/exemple.jpg")));
    ASSERT_FALSE(p.reference.isNull());
    EXPECT_EQ(p.tracer().trace_toutes(20), 7);
    EXPECT_EQ(p.reglages.ligne(), 8);
}

} // namespace
