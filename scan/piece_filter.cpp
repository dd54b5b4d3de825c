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

} // namespace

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

void ote_tremblants(std::vector<Morceau> &morceaux, int points_min)
{
    // The usual piece: the one most of the picture's points lie in.
    std::vector<int> longueurs;
    long total = 0;
    for (const Morceau &m : morceaux) {
        longueurs.push_back(m.points);
        total += m.points;
    }
    std::sort(longueurs.begin(), longueurs.end());
    int courant = 0;
    long vus = 0;
    for (int n : longueurs)
        if ((vus += n) * 2 >= total) {
            courant = n;
            break;
        }
    const int court = std::min(kCourt * points_min, courant / kPartDuCourant);
    std::vector<char> ote(morceaux.size(), 0);
    for (std::size_t i = 0; i < morceaux.size(); ++i) {
        const Morceau &m = morceaux[i];
        if (m.points >= court || tremblement(m) <= kTremblementMax)
            continue;
        ote[i] = std::none_of(morceaux.begin(), morceaux.end(),
                              [&](const Morceau &q) { return continue_(q, m) || continue_(m, q); });
    }
    std::size_t i = 0;
    std::erase_if(morceaux, [&](const Morceau &) { return ote[i++] != 0; });
}

} // namespace scan
