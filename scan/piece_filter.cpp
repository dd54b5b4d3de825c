#include "scan/piece_filter.h"

#include <algorithm>
#include <cmath>

namespace scan {

namespace {

// A piece of fewer points than this many times the fewest kept, and than
// this part of the picture's usual piece, is short enough to be judged by
// its shape: a line's long pieces are trusted, and so are the pieces of a
// picture whose lines all come broken.
constexpr int kCourt = 4;
constexpr int kPartDuCourant = 8;
// A line's centre, read on a ridge a few pixels wide, moves by well under
// half a column from its path between rows; the gaps between strokes more.
constexpr float kTremblementMax = 0.45f;

// A piece that starts within this many rows of where another ends, and
// within this many columns plus this many per row of the gap, carries on
// that line past a break: it is kept whatever its shape.
constexpr int kSuiteRangees = 32;
constexpr float kSuiteColonnes = 4.0f;
constexpr float kSuiteParRangee = 0.5f;

bool continue_(const Morceau &haut, const Morceau &bas)
{
    const int trou = bas.haut - haut.bas();
    return trou > 0 && trou <= kSuiteRangees
        && std::abs(bas.x.front() - haut.x.back()) <= kSuiteColonnes + kSuiteParRangee * float(trou);
}

// The lines of one projector lie in order, about evenly spaced: a short
// piece farther than this part of their spacing from every place a line
// could take between its two long neighbours is something else's light.
constexpr float kHorsRang = 0.25f;
// ...judged only where their gap is within this part of a spacing of a
// whole number of them.
constexpr float kRegulier = 0.15f;

// Whether the short piece `m` sits where no line of the pattern around it
// can: on its middle point's row, between the long pieces left and right
// of it, away from every place that splits their gap into even spacings.
bool hors_rang(const Morceau &m, const std::vector<Morceau> &morceaux, int court, std::vector<float> &xs)
{
    std::size_t k = m.x.size() / 2;
    while (k < m.x.size() && m.contraste[k] <= 0)
        ++k;
    if (k == m.x.size())
        return false;
    const int y = m.haut + int(k);
    const float x = m.x[k];
    xs.clear();
    for (const Morceau &q : morceaux)
        if (q.points >= court && q.at(y) >= 0)
            xs.push_back(q.at(y));
    std::sort(xs.begin(), xs.end());
    const auto droite = std::upper_bound(xs.begin(), xs.end(), x);
    if (xs.size() < 3 || droite == xs.begin() || droite == xs.end())
        return false;
    const float gauche = *(droite - 1), ecart = *droite - gauche;
    std::vector<float> ecarts;
    for (std::size_t i = 1; i < xs.size(); ++i)
        ecarts.push_back(xs[i] - xs[i - 1]);
    std::nth_element(ecarts.begin(), ecarts.begin() + std::ptrdiff_t(ecarts.size() / 2), ecarts.end());
    const float espacement = ecarts[ecarts.size() / 2];
    if (espacement <= 0)
        return false;
    // A gap that is no whole number of spacings (an object's wall shifts
    // the lines beyond it) tells nothing of where lines can be.
    const float places = std::max(1.0f, std::round(ecart / espacement)), pas = ecart / places;
    if (std::abs(ecart / espacement - places) > kRegulier)
        return false;
    const float rang = (x - gauche) / pas;
    return std::abs(rang - std::round(rang)) * pas > kHorsRang * espacement;
}

} // namespace

float mediane_ponderee(std::vector<std::pair<float, int>> valeurs)
{
    std::sort(valeurs.begin(), valeurs.end());
    long total = 0;
    for (const auto &[v, n] : valeurs)
        total += n;
    long vus = 0;
    for (const auto &[v, n] : valeurs)
        if ((vus += n) * 2 >= total)
            return v;
    return 0;
}

float tremblement(const Morceau &m)
{
    float somme = 0;
    int n = 0;
    for (std::size_t k = 1; k + 1 < m.x.size(); ++k)
        if (m.contraste[k - 1] > 0 && m.contraste[k] > 0 && m.contraste[k + 1] > 0) {
            somme += std::abs(m.x[k + 1] - 2 * m.x[k] + m.x[k - 1]);
            ++n;
        }
    return n ? somme / float(n) : 0.0f;
}

void ote_courts_etrangers(std::vector<Morceau> &morceaux, int points_min)
{
    // The usual piece: the one most of the picture's points lie in.
    std::vector<std::pair<float, int>> longueurs;
    for (const Morceau &m : morceaux)
        longueurs.push_back({float(m.points), m.points});
    const int courant = int(mediane_ponderee(std::move(longueurs)));
    const int court = std::min(kCourt * points_min, courant / kPartDuCourant);
    std::vector<char> ote(morceaux.size(), 0);
    std::vector<float> xs;
    for (std::size_t i = 0; i < morceaux.size(); ++i) {
        const Morceau &m = morceaux[i];
        if (m.points >= court || (tremblement(m) <= kTremblementMax && !hors_rang(m, morceaux, court, xs)))
            continue;
        ote[i] = std::none_of(morceaux.begin(), morceaux.end(),
                              [&](const Morceau &q) { return continue_(q, m) || continue_(m, q); });
    }
    std::size_t i = 0;
    std::erase_if(morceaux, [&](const Morceau &) { return ote[i++] != 0; });
}

} // namespace scan
