// "Tracer toutes les lignes" on plain data.

#include "four_lines.h"
#include "plain_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>

using namespace scan_test;

namespace {

TEST(TraceToutes, EveryLineOnceLeftToRightThenValidated)
{
    Plateau p(quatre_lignes());
    std::vector<scan::Tracer::Geste> journal;
    EXPECT_EQ(p.tracer().trace_toutes(50, &journal), 4);
    for (int l = 1; l <= 4; ++l) {
        const int c = kLignes[l - 1] - 1; // the first column of the line's rise
        for (int r = 60; r <= kBas; ++r)
            ASSERT_EQ(p.lignes.at(l, r).x, c) << "line " << l << " row " << r;
        EXPECT_EQ(p.lignes.at(l, kBas + 1).x, 0);
        EXPECT_EQ(p.travail.pixel(c, 100), scan::kMarqueValide);
    }
    for (int r = 1; r <= scan::kTableRows; ++r)
        ASSERT_EQ(p.lignes.at(5, r).x, 0) << "row " << r;
    // Validated: the buffer is in the table and the next line is 5.
    EXPECT_EQ(p.ligne_courante, 5);
    EXPECT_EQ(p.reglages.ligne(), 5);
    // The dot was clicked, found too short and undone: its pixel is back.
    EXPECT_NE(std::find(journal.begin(), journal.end(), scan::Tracer::Geste{scan::Tracer::Geste::Annule}),
              journal.end());
    EXPECT_EQ(p.travail.pixel(70, 50), p.reference.pixel(70, 50));
    EXPECT_EQ(p.travail.pixel(71, 51), p.reference.pixel(71, 51));

    // The same operations done one by one give the same state.
    rejeu_identique(p, quatre_lignes(), journal);
}

TEST(TraceToutes, AHandTraceKeepsItsNumber)
{
    struct Cas {
        int ligne_avant;    // SpinLigne before the command
        bool suivante_deja; // "Ligne suivante" pressed after the hand trace
        int premiere;       // the number the command gives the first line it traces
    };
    for (const Cas &c : {Cas{1, false, 2}, Cas{1, true, 2}, Cas{7, false, 8}}) {
        Plateau p(quatre_lignes());
        p.reglages.SpinLigne = c.ligne_avant;
        p.tracer().select_zone(40, 120); // line 1 by hand, rows 117 down
        if (c.suivante_deja)
            p.reglages.setLigne(c.ligne_avant + 1);
        EXPECT_EQ(p.tracer().trace_toutes(50), 4); // line 1 traced again under its own number
        EXPECT_EQ(p.lignes.at(c.ligne_avant, 150).x, 39);
        EXPECT_EQ(p.lignes.at(c.ligne_avant, 60).x, 0);
        EXPECT_EQ(p.lignes.at(c.premiere, 60).x, 39);
        EXPECT_EQ(p.lignes.at(c.premiere + 3, 60).x, 219);
        EXPECT_EQ(p.ligne_courante, c.premiere + 4);
    }
}

// No toolbar value makes the command hang or write past the table.
TEST(TraceToutes, AnyToolbarValueEnds)
{
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    struct Cas {
        std::int32_t distance, limite, ligne, zone, rangee;
    };
    const Cas cas[] = {{5, 10, 1, 1000000000, 50}, {5, -5, 1, 3, 50},   {0, 10, 1, 3, 50},
                       {kMax, 10, 1, 3, 50},       {5, 10, 499, 3, 50}, {5, 10, 501, 3, 50},
                       {5, 10, kMax - 2, 3, 50},   {5, 10, 1, -1, 50},  {5, 10, 1, 3, -7},
                       {5, 10, 1, 3, 100000},      {5, 0, 1, 0, 50},    {5, 300, 1, 3, 50}};
    for (const Cas &c : cas) {
        SCOPED_TRACE(::testing::Message() << c.distance << " " << c.limite << " " << c.ligne << " " << c.zone
                                          << " row " << c.rangee);
        Plateau p(quatre_lignes());
        p.reglages.SpinDistance = c.distance;
        p.reglages.SpinLimite = c.limite;
        p.reglages.SpinLigne = c.ligne;
        p.reglages.Spinzone = c.zone;
        const int traces = p.tracer().trace_toutes(c.rangee);
        EXPECT_GE(traces, 0);
        // A trace reaching through any distance may follow more than a line,
        // but the row holds no more candidates than its steps.
        EXPECT_LE(traces, 6);
        if (c.ligne == 499) {
            EXPECT_EQ(p.lignes.at(499, 100).x, 39);
            EXPECT_EQ(p.lignes.at(500, 100).x, 99);
        }
    }
}

// Three lines; the middle one is hidden on rows 91..95 and comes back 20
// columns to its right, further than a trace step reaches.
QImage photo_brisee()
{
    QImage img(300, 200, QImage::Format_RGB32);
    img.fill(kFond);
    for (int y = kHaut; y <= kBas; ++y)
        for (int c : {40, y <= 90 ? 100 : y >= 96 ? 120 : -10, 220}) {
            if (c < 0)
                continue;
            img.setPixel(c - 1, y, qRgb(120, 32, 32));
            img.setPixel(c, y, qRgb(255, 32, 32));
            img.setPixel(c + 1, y, qRgb(120, 32, 32));
        }
    return img;
}

TEST(TraceToutes, ALineBrokenAndShiftedGoesOnUnderItsNumber)
{
    Plateau p(photo_brisee());
    std::vector<scan::Tracer::Geste> journal;
    EXPECT_EQ(p.tracer().trace_toutes(50, &journal), 3);
    struct Attendu {
        int ligne, rangee, colonne;
    };
    for (const Attendu a : {Attendu{1, 150, 39}, Attendu{2, 80, 99}, Attendu{2, 93, 0}, Attendu{2, 96, 119},
                            Attendu{2, kBas, 119}, Attendu{3, 150, 219}, Attendu{4, 150, 0}})
        EXPECT_EQ(p.lignes.at(a.ligne, a.rangee).x, a.colonne) << "line " << a.ligne << " row " << a.rangee;
    EXPECT_EQ(p.ligne_courante, 4);
    EXPECT_EQ(p.reglages.ligne(), 4);
    // Line 2 was taken up again by typing its number.
    EXPECT_NE(
        std::find(journal.begin(), journal.end(), scan::Tracer::Geste{scan::Tracer::Geste::Ligne, 0, 0, 2}),
        journal.end());

    rejeu_identique(p, photo_brisee(), journal);
}

// Line 2 (column 100) meets at row 60 the outline of a brighter object that
// runs down-left; a trace there follows the outline's step, the left-most.
// The command cuts it where it leaves the line and takes the line up below.
// With a fringe, the outline's first columns are bluer than the object, as
// JPEG ringing leaves them: a band of blue, not of the line's red.
QImage photo_contour(bool frange)
{
    QImage img(300, 200, QImage::Format_RGB32);
    img.fill(kFond);
    for (int y = 60; y < 200; ++y) {
        const int bord = std::max(100 - (y - 60), 0);
        for (int x = bord; x < 150; ++x)
            img.setPixel(x, y, frange && x < bord + 3 ? qRgb(110, 36, 90) : qRgb(110, 36, 36));
    }
    for (int c : {40, 100, 220})
        ligne_rouge(img, c);
    return img;
}

TEST(TraceToutes, ATraceRunningAlongAnOutlineIsCutAndTheLineTakenUp)
{
    for (const bool frange : {false, true}) {
        SCOPED_TRACE(frange ? "outline with a blue fringe" : "plain outline");
        Plateau p(photo_contour(frange));
        std::vector<scan::Tracer::Geste> journal;
        EXPECT_EQ(p.tracer().trace_toutes(12, &journal), 3);
        // Line 2 stays on its column, but for the rows where the trace stands
        // on the outline still close to the line.
        int sur_la_ligne = 0, a_cote = 0;
        for (int r = kHaut + 1; r <= kBas; ++r) {
            const int x = p.lignes.at(2, r).x;
            ASSERT_TRUE(x == 0 || std::abs(x - 99) <= 6) << "row " << r << " column " << x;
            sur_la_ligne += x != 0 && std::abs(x - 99) <= 1 ? 1 : 0;
            a_cote += x != 0 && std::abs(x - 99) > 1 ? 1 : 0;
        }
        EXPECT_LE(a_cote, 6);
        EXPECT_GE(sur_la_ligne, kBas - kHaut - 10);
        EXPECT_NE(p.lignes.at(2, kBas).x, 0);
        EXPECT_TRUE(std::any_of(journal.begin(), journal.end(), [](const scan::Tracer::Geste &g) {
            return g.sorte == scan::Tracer::Geste::Coupe;
        }));

        rejeu_identique(p, photo_contour(frange), journal);
    }
}

// A blue line seven pixels wide from column 99, rows haut..bas. On the rows
// where `rouge_sur` holds, it also raises red past the threshold (colour
// bleeding): the detector codes its left edge red there.
template <class Rangees>
QImage ligne_bleue(int haut, int bas, Rangees rouge_sur)
{
    QImage img(200, 200, QImage::Format_RGB32);
    img.fill(kFond);
    for (int y = haut; y <= bas; ++y) {
        const int rouge = rouge_sur(y) ? 62 : 32;
        img.setPixel(99, y, qRgb(rouge, 32, 102));
        for (int x = 100; x < 106; ++x)
            img.setPixel(x, y, qRgb(rouge, 32, 115));
    }
    return img;
}

// A blue line coded red on every eighth row: a red trace dies at once there.
// The line is blue's, the channel rising most, and is clicked on its first
// blue step below.
TEST(TraceToutes, ALineIsTracedInTheChannelRisingMost)
{
    Plateau p(ligne_bleue(0, 199, [](int y) { return y % 8 == 3; }));
    EXPECT_EQ(p.tracer().trace_toutes(3), 1);
    int points = 0;
    for (int r = 10; r <= 190; ++r)
        points += std::abs(p.lignes.at(1, r).x - 99) <= 1 ? 1 : 0;
    EXPECT_GE(points, 170);
}

// A blue line coded red on rows 80..85, more rows than a trace looks down:
// the blue trace stops above them. The line is taken up at once by a click on
// the red-coded step, whose trace follows those rows, then by one on the blue
// step below: every row keeps its point.
TEST(TraceToutes, ALineWhoseEdgeChangesCodeKeepsEveryRow)
{
    const QImage img = ligne_bleue(kHaut, kBas, [](int y) { return y >= 80 && y <= 85; });
    Plateau p(img);
    std::vector<scan::Tracer::Geste> journal;
    EXPECT_EQ(p.tracer().trace_toutes(12, &journal), 1);
    for (int r = kHaut + 2; r <= kBas; ++r)
        ASSERT_EQ(p.lignes.at(1, r).x, 99) << "row " << r;
    EXPECT_EQ(p.travail.pixel(99, 85), scan::kMarqueValide);

    rejeu_identique(p, img, journal);
}

} // namespace
