// "Tracer toutes les lignes": the line finder's lines committed into the
// line table as a hand trace would be, then "Valider".

#include "scan/line_finder.h"
#include "scan/tracer.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace scan {

namespace {

// A line found is one the table holds already when this part of the held
// line's points on the found line's rows (or of the found line's points,
// if fewer) lies within kMemeColonne columns of it: a hand trace covers
// only part of its line.
constexpr double kDejaTenue = 0.5;
constexpr float kMemeColonne = 3;
// The rows ahead whose pixel the filing fetches before painting.
constexpr int kAvance = 16;

// The line's column on row r: its centre rounded to the nearest pixel, halves
// to even; 0 (no point) where it has none or the column is not a picture's.
std::int32_t colonne(const LigneTrouvee &l, int r, std::int64_t largeur)
{
    const float c = l.at(r);
    if (c < 0)
        return 0;
    const auto x = std::int32_t(std::nearbyint(c));
    return x >= 1 && x < largeur ? x : 0;
}

} // namespace

bool Tracer::tenue(const LigneTrouvee &l, const std::vector<int> &tenues) const
{
    const int haut = std::max(l.haut, 1), bas = std::min(l.bas(), kRangeesMax);
    for (const int ligne : tenues) {
        int trouves = 0, tenus = 0, communs = 0;
        for (int r = haut; r <= bas; ++r) {
            const point_ligne *p = std::as_const(c_.lignes).find(ligne, r);
            const std::int32_t x = p ? p->x : 0;
            const float c = l.at(r);
            trouves += c >= 0;
            tenus += x != 0;
            communs += x != 0 && c >= 0 && std::abs(float(x) - c) <= kMemeColonne;
        }
        const int points = std::min(trouves, tenus);
        if (points > 0 && communs >= kDejaTenue * points)
            return true;
    }
    return false;
}

bool Tracer::ligne_libre(int ligne) const
{
    // Read, not written: a line shared with the history stays shared.
    const std::span<const point_ligne> points = std::as_const(c_.lignes).entries(ligne);
    return std::none_of(points.begin(), points.end(), [](const point_ligne &p) { return p.x != 0; });
}

int Tracer::trace_toutes(std::int32_t y)
{
    // A line being traced by hand goes into the table under its number first.
    recopiepreced();
    vide_tampon();
    const std::vector<LigneTrouvee> lignes = trouve_lignes(c_.reference, y);
    std::vector<int> tenues; // the lines the table held before the command
    for (int ligne = 1; ligne <= c_.lignes.lastLine(); ++ligne)
        if (!ligne_libre(ligne))
            tenues.push_back(ligne);
    int traces = 0;
    std::int64_t numero = std::max<std::int64_t>(c_.settings.ligne(), 1);
    for (const LigneTrouvee &l : lignes) {
        if (tenue(l, tenues))
            continue;
        // Past the numbers held; the lines committed here all lie below numero.
        while (numero <= kLignesMax && std::binary_search(tenues.begin(), tenues.end(), int(numero)))
            ++numero;
        if (numero > kLignesMax)
            break;
        const int haut = std::max(l.haut, 1), bas = std::min(l.bas(), kRangeesMax);
        // The line's rows made at once and written in place.
        const std::span<point_ligne> rangees = c_.lignes.reserve(int(numero), haut, bas);
        const std::int64_t largeur = detecteur_.largeur();
        const QImage &image = travail().image(); // read only: its pixels stay shared until painted
        const uchar *pixels = image.constBits();
        const qsizetype pas_rangee = image.bytesPerLine();
        const int rangees_image = image.height();
        for (int r = haut; r <= bas; ++r)
            if (const std::int32_t x = colonne(l, r, largeur); x != 0) {
                point_ligne &p = rangees[std::size_t(r - haut)];
                p.x = x;
                p.centre = double(l.at(r)); // the finder's own centre of the line on that row
                // The pixel a few rows down, about where the line goes, fetched
                // ahead: each point lies a picture row from the last, so painting
                // (and noting the colour painted over) waits on memory otherwise.
                if (r + kAvance < rangees_image)
                    __builtin_prefetch(pixels + (r + kAvance) * pas_rangee + x * qsizetype(sizeof(QRgb)), 1);
                peint(x, r, kMarqueValide);
            }
        ++traces;
        ++numero;
    }
    valide();
    return traces;
}

} // namespace scan
