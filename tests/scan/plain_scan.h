#pragma once
// The tracer on plain data, without any window: the two bitmaps, the trace
// buffer, the line table, the tracer's state and the toolbar values in fields.

#include "scan/tracer.h"

#include <QImage>
#include <gtest/gtest.h>

#include <vector>

namespace scan_test {

struct Plateau {
    platform::Bitmap reference;
    platform::Bitmap travail;
    scan::TraceBuffer tampon;
    scan::LineTable lignes;
    std::int32_t ligne_courante = 1; // as a new scan window sets it
    std::int32_t x_courant = 0;
    std::int32_t y_courant = 0;
    scan::PlainSettings reglages;

    explicit Plateau(const QImage &image)
        : reference(platform::Bitmap::fromImage(image)), travail(platform::Bitmap::fromImage(image))
    { }

    scan::Tracer tracer()
    {
        return scan::Tracer({reference, [this]() -> platform::Bitmap & { return travail; }, tampon, lignes,
                             ligne_courante, x_courant, y_courant, reglages});
    }
};

// Replays the operations one by one through the tracer's own functions.
inline void rejoue(Plateau &p, const std::vector<scan::Tracer::Geste> &journal)
{
    for (const scan::Tracer::Geste &g : journal) {
        switch (g.sorte) {
        case scan::Tracer::Geste::Clic:
            p.tracer().select_zone(g.x, g.y);
            break;
        case scan::Tracer::Geste::LigneSuivante:
            p.reglages.setLigne(std::int64_t(p.reglages.ligne()) + 1);
            break;
        case scan::Tracer::Geste::Annule:
            p.tracer().annule_trace();
            break;
        case scan::Tracer::Geste::Valide:
            p.tracer().valide();
            break;
        case scan::Tracer::Geste::Ligne:
            p.reglages.setLigne(g.ligne);
            break;
        case scan::Tracer::Geste::Coupe:
            p.tracer().cut(g.y);
            break;
        }
    }
}

// The same table, buffer, marks, line numbers and current point.
inline void memes_etats(Plateau &a, Plateau &b)
{
    EXPECT_EQ(a.tampon.pts_ligne, b.tampon.pts_ligne);
    EXPECT_EQ(a.tampon.fin, b.tampon.fin);
    EXPECT_EQ(a.travail.image(), b.travail.image());
    EXPECT_EQ(a.reglages.ligne(), b.reglages.ligne());
    EXPECT_EQ(a.ligne_courante, b.ligne_courante);
    EXPECT_EQ(a.x_courant, b.x_courant);
    EXPECT_EQ(a.y_courant, b.y_courant);
    const scan::LineTable &ta = a.lignes, &tb = b.lignes;
    const int lignes = std::max(ta.lastLine(), tb.lastLine()), rangees = std::max(ta.lastRow(), tb.lastRow());
    for (int l = 1; l <= lignes; ++l)
        for (int r = 1; r <= rangees; ++r) {
            ASSERT_EQ(ta.at(l, r).x, tb.at(l, r).x) << "line " << l << " row " << r;
            ASSERT_EQ(ta.at(l, r).centre, tb.at(l, r).centre) << "line " << l << " row " << r;
        }
}

// The operations of `journal`, done one by one on a fresh board of `image`,
// reach the state of `p`.
inline void rejeu_identique(Plateau &p, const QImage &image, const std::vector<scan::Tracer::Geste> &journal)
{
    Plateau q(image);
    rejoue(q, journal);
    memes_etats(p, q);
}

} // namespace scan_test
