// The commands beyond a click: "Effacer la ligne", "Valider" and "Tracer
// toutes les lignes", each made of the tracer's own operations.

#include "scan/tracer.h"

#include <algorithm>

namespace scan {

namespace {

// A trace of fewer points than this is taken for noise and undone.
constexpr int kPointsMinimum = 8;
// How far right of a step the fall that closes a line is looked for.
constexpr std::int64_t kLargeurMax = 64;

} // namespace

void Tracer::restaure(std::int64_t colonne, std::int64_t ligne)
{
    // Table and buffer rows do not depend on the picture's height, so a stored point can fall
    // outside it; such a point is skipped.
    if (colonne < 0 || colonne >= detecteur_.largeur() || !detecteur_.ligne_dedans(ligne))
        return;
    travail().setPixel(int(colonne), int(ligne), platform::colourFromRgb32(detecteur_.pixel(colonne, ligne)));
}

void Tracer::annule_trace()
{
    for (std::size_t r = 1; r <= kBufferRows; ++r) {
        std::int32_t &point = c_.buffer.pts_ligne[r];
        if (point != 0) {
            restaure(point, std::int64_t(r));
            point = 0;
        }
    }
}

int Tracer::points_du_tampon() const
{
    return int(std::count_if(c_.buffer.pts_ligne.begin() + 1, c_.buffer.pts_ligne.end(),
                             [](std::int32_t x) { return x != 0; }));
}

void Tracer::ligne_suivante()
{
    // Widened to 64 bits first, so adding 1 to the largest 32-bit number cannot overflow.
    c_.settings.setLigne(std::int64_t(c_.settings.ligne()) + 1);
}

void Tracer::efface_ligne()
{
    const std::int32_t ligne = c_.settings.ligne();
    // at() does not check its indices, so a number outside 1..500 must stop here.
    if (ligne < 1 || ligne > kLineCount)
        return;
    for (int r = 1; r <= kTableRows; ++r) {
        point_ligne &point = c_.lignes.at(ligne, r);
        if (point.x != 0)
            restaure(point.x, r);
        point = {};
    }
    // The current line's trace may still be in the buffer alone, where clearing the table does not
    // reach it.
    if (ligne == c_.ligne_courante)
        annule_trace();
}

void Tracer::valide()
{
    recopiepreced();
    vide_tampon();
    std::int32_t derniere = 0;
    for (int ligne = kLineCount; ligne >= 1 && derniere == 0; --ligne)
        for (int r = 1; r <= kTableRows; ++r)
            if (c_.lignes.at(ligne, r).x != 0) {
                derniere = ligne;
                break;
            }
    c_.ligne_courante = derniere + 1;
    c_.settings.setLigne(derniere + 1);
}

// The rule, on row y of the reference, left to right:
//  - a step (any channel) at column u is the start of a line when its channel
//    falls again, by more than SpinLimite, within 64 columns; otherwise it is
//    an edge (an object's outline) and the search goes on from u + 1;
//  - the line's own rise is the last run of steps before that fall, so that
//    an outline just left of a line does not take its place;
//  - the line is clicked at the first step of each channel in its rise, each
//    trace measured and undone, and the longest is clicked again and kept:
//    under a white laser, a blue-only or green-only step often gives a trace
//    that dies within a few rows;
//  - a trace of fewer than 8 points, or one that lies on the previous line,
//    is undone and its number kept; a kept one is followed by "Ligne
//    suivante";
//  - the search goes on from the fall + Spinzone + 1.
int Tracer::trace_toutes(std::int32_t y, std::vector<Geste> *journal)
{
    const auto note = [journal](Geste g) {
        if (journal)
            journal->push_back(g);
    };
    const auto clic = [&](std::int64_t x) {
        note({Geste::Clic, std::int32_t(x), y});
        select_zone(std::int32_t(x), y);
    };
    const auto annule = [&] {
        note({Geste::Annule});
        annule_trace();
    };
    const auto suivante = [&] {
        note({Geste::LigneSuivante});
        ligne_suivante();
    };
    // The trace's column on row y, or on the first row below it that it holds.
    const auto colonne_sur_la_rangee = [&]() -> std::int64_t {
        for (std::int64_t r = std::max<std::int64_t>(y, 1); r <= kBufferRows; ++r)
            if (c_.buffer.pts_ligne[std::size_t(r)] != 0)
                return c_.buffer.pts_ligne[std::size_t(r)];
        return -1;
    };

    if (points_du_tampon() > 0 && c_.settings.ligne() == c_.ligne_courante)
        suivante(); // the line traced by hand keeps its number

    int traces = 0;
    std::int64_t fin_precedente = -1; // the fall of the last line kept
    std::int64_t u = 0;
    while (detecteur_.ligne_dedans(y) && u < detecteur_.largeur()) {
        const int s = seuil_pixel(seuil());
        const std::int32_t limite = c_.settings.limite();
        if (s < 0 || limite < 0 || c_.settings.zone() < 0)
            break; // every position would be a step, or a click finds nothing
        const std::int64_t pas_trouve = detecteur_.premier_pas(y, u, detecteur_.largeur() - 1, s);
        if (pas_trouve < 0)
            break;
        const Canal canal = detecteur_.canal(pas_trouve, y, s);
        const std::int64_t chute = detecteur_.premiere_chute(canal, y, pas_trouve + 1,
                                                             pas_trouve + kLargeurMax, std::min(limite, 255));
        if (chute < 0) {
            u = pas_trouve + 1;
            continue;
        }
        // The last run of steps before the fall, and its first step per channel.
        std::int64_t debut = pas_trouve;
        for (std::int64_t v = pas_trouve + 1; v < chute; ++v)
            if (detecteur_.canal(v, y, s) != CanalAucun && detecteur_.canal(v - 1, y, s) == CanalAucun)
                debut = v;
        std::vector<std::int64_t> essais;
        bool vu[3] = {false, false, false};
        for (std::int64_t v = debut; v < chute; ++v) {
            const Canal c = detecteur_.canal(v, y, s);
            if (c != CanalAucun && !vu[c]) {
                vu[c] = true;
                essais.push_back(v);
            }
        }

        // Each candidate tried and undone, the longest trace kept.
        std::int64_t meilleur = essais.front();
        if (essais.size() > 1) {
            int plus_long = -1;
            for (std::int64_t x : essais) {
                clic(x);
                const int n = points_du_tampon();
                annule();
                if (n > plus_long) {
                    plus_long = n;
                    meilleur = x;
                }
            }
        }
        clic(meilleur);
        const std::int64_t colonne = colonne_sur_la_rangee();
        if (points_du_tampon() < kPointsMinimum || colonne <= fin_precedente) {
            annule();
            u = pas_trouve + 1;
            continue;
        }
        ++traces;
        suivante();
        fin_precedente = chute;
        u = std::max(chute, colonne) + std::max<std::int64_t>(c_.settings.zone(), 0) + 1;
    }
    note({Geste::Valide});
    valide();
    return traces;
}

} // namespace scan
