#include "scan/line_numbering.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace scan {

namespace {

constexpr int kRangeesVotantes = 8; // rows of a piece, at its end nearest the row read first, that place it
constexpr double kInfini = std::numeric_limits<double>::infinity();
constexpr int kNouvelle = -1;
constexpr int kChevauchement = 8; // rows two pieces of one line may share
// A row between a piece and a line's end weighs this many columns: a line
// goes on where it stopped, even after a long gap...
constexpr float kPoidsRangees = 0.1f;
// ...and however long the gap: a line hidden behind an object for most of
// the picture comes back below it at the column it left, and is still
// nearer than a line of its own.
constexpr float kPoidsRangeesMax = 20.0f;
// A piece starts a line of its own rather than continue one this far away.
constexpr float kEcartNouvelle = 60.0f;

struct Ligne {
    double cle = 0; // its place from left to right
    std::vector<int> morceaux;
    bool couvre(const std::vector<Morceau> &m, int haut, int bas) const
    {
        // A piece runs on a few rows past where its line breaks off: those may overlap.
        return std::any_of(morceaux.begin(), morceaux.end(), [&](int i) {
            return m[std::size_t(i)].haut + kChevauchement <= bas
                && m[std::size_t(i)].bas() >= haut + kChevauchement;
        });
    }
    // How far the piece is from continuing it: the columns between the
    // piece and the line's nearest end, and a little of the rows between them.
    float ecart(const std::vector<Morceau> &m, const Morceau &q) const
    {
        float meilleur = std::numeric_limits<float>::max();
        for (int i : morceaux) {
            const Morceau &p = m[std::size_t(i)];
            const bool dessus = p.haut < q.haut;
            const int rangees = std::max(0, dessus ? q.haut - p.bas() : p.haut - q.bas());
            const float colonnes =
                dessus ? std::abs(q.at(q.haut) - p.at(p.bas())) : std::abs(q.at(q.bas()) - p.at(p.haut));
            meilleur =
                std::min(meilleur, colonnes + std::min(kPoidsRangeesMax, kPoidsRangees * float(rangees)));
        }
        return meilleur;
    }
};

class Numerotation {
public:
    Numerotation(const std::vector<Morceau> &morceaux, int hauteur)
        : m_(morceaux), hauteur_(std::max(hauteur, 0)), ligne_(morceaux.size(), -1)
    { }

    std::vector<std::vector<int>> lignes(int rangee);

private:
    int vote(int morceau, int y, double &gauche, double &droite) const;
    std::vector<int> apparie(const std::vector<int> &libres, const std::vector<int> &candidates) const;
    void place(int morceau);

    const std::vector<Morceau> &m_;
    void indexe_rangees();

    int hauteur_;
    // Per row, left to right, the pieces on it and their columns: row y's
    // are points_[debuts_[y]] to points_[debuts_[y + 1] - 1].
    std::vector<std::pair<float, int>> points_;
    std::vector<std::size_t> debuts_;
    std::vector<int> ligne_; // per piece: its line, -1 before it has one
    std::vector<Ligne> l_;
    int rangee_ = 0; // the row read first
    // The lines that hold none of the rows of the piece being placed, left to right.
    std::vector<int> ouvertes_;
};

// What row y says of the piece: the line it continues, or kNouvelle; and
// the places of the lines on its left and right there.
int Numerotation::vote(int morceau, int y, double &gauche, double &droite) const
{
    const auto debut = points_.begin() + std::ptrdiff_t(debuts_[std::size_t(y)]);
    const auto fin = points_.begin() + std::ptrdiff_t(debuts_[std::size_t(y) + 1]);
    const auto ici = std::find_if(debut, fin, [&](const auto &e) { return e.second == morceau; });
    gauche = -kInfini;
    droite = kInfini;
    // A neighbour that ends or starts within a few rows of y may be running
    // past its line's break: it bounds nothing there.
    auto borne = [&](int i) {
        const Morceau &v = m_[std::size_t(i)];
        return ligne_[std::size_t(i)] >= 0 && y > v.haut + kChevauchement && y < v.bas() - kChevauchement;
    };
    auto libre = [&](int i) { return ligne_[std::size_t(i)] < 0; };
    // The free pieces between the bounding neighbours, left to right.
    std::vector<int> libres;
    for (auto it = ici; it != debut;) {
        --it;
        if (borne(it->second)) {
            gauche = l_[std::size_t(ligne_[std::size_t(it->second)])].cle;
            break;
        }
        if (libre(it->second))
            libres.push_back(it->second);
    }
    std::reverse(libres.begin(), libres.end());
    const std::size_t rang = libres.size();
    libres.push_back(morceau);
    for (auto it = ici + 1; it != fin; ++it) {
        if (borne(it->second)) {
            droite = l_[std::size_t(ligne_[std::size_t(it->second)])].cle;
            break;
        }
        if (libre(it->second))
            libres.push_back(it->second);
    }
    std::vector<int> candidates;
    for (int i : ouvertes_)
        if (l_[std::size_t(i)].cle > gauche && l_[std::size_t(i)].cle < droite)
            candidates.push_back(i);
    if (candidates.empty())
        return kNouvelle;
    // As many free lines as free pieces between the same neighbours: by order.
    if (candidates.size() == libres.size())
        return candidates[rang];
    return apparie(libres, candidates)[rang];
}

std::vector<int> Numerotation::apparie(const std::vector<int> &libres,
                                       const std::vector<int> &candidates) const
{
    // Free pieces and free lines matched in the same left-to-right order at
    // the least total gap; a piece left over starts a line.
    const std::size_t n = libres.size(), c = candidates.size();
    std::vector<float> cout((n + 1) * (c + 1), 0);
    std::vector<char> choix_faits((n + 1) * (c + 1), 0); // 1: matched, 2: line skipped, 3: new line
    auto at = [&](std::size_t i, std::size_t j) -> float & { return cout[i * (c + 1) + j]; };
    for (std::size_t i = 0; i <= n; ++i)
        for (std::size_t j = 0; j <= c; ++j) {
            if (i == 0 && j == 0)
                continue;
            float meilleur = std::numeric_limits<float>::max();
            char choix = 0;
            if (i > 0 && j > 0) {
                const float e = at(i - 1, j - 1)
                    + l_[std::size_t(candidates[j - 1])].ecart(m_, m_[std::size_t(libres[i - 1])]);
                if (e < meilleur)
                    meilleur = e, choix = 1;
            }
            if (j > 0 && at(i, j - 1) < meilleur)
                meilleur = at(i, j - 1), choix = 2;
            if (i > 0 && at(i - 1, j) + kEcartNouvelle < meilleur)
                meilleur = at(i - 1, j) + kEcartNouvelle, choix = 3;
            at(i, j) = meilleur;
            choix_faits[i * (c + 1) + j] = choix;
        }
    std::vector<int> resultat(n, kNouvelle);
    for (std::size_t i = n, j = c; i > 0 || j > 0;) {
        const char choix = choix_faits[i * (c + 1) + j];
        if (choix == 1)
            resultat[--i] = candidates[--j];
        else if (choix == 2)
            --j;
        else
            --i;
    }
    return resultat;
}

// Built only when a piece is left to place: when every piece crosses the
// row read first, no row is looked at.
void Numerotation::indexe_rangees()
{
    debuts_.assign(std::size_t(hauteur_) + 1, 0);
    for (const Morceau &p : m_)
        for (int y = std::max(p.haut, 0); y <= std::min(p.bas(), hauteur_ - 1); ++y)
            debuts_[std::size_t(y) + 1] += p.at(y) >= 0;
    for (std::size_t y = 0; y < std::size_t(hauteur_); ++y)
        debuts_[y + 1] += debuts_[y];
    points_.resize(debuts_.back());
    // Filled from the leftmost piece to the rightmost, each row is nearly in
    // order already: an insertion sort puts it right in a pass or two.
    std::vector<int> de_gauche(m_.size());
    for (std::size_t i = 0; i < m_.size(); ++i)
        de_gauche[i] = int(i);
    std::sort(de_gauche.begin(), de_gauche.end(),
              [&](int a, int b) { return m_[std::size_t(a)].x.front() < m_[std::size_t(b)].x.front(); });
    std::vector<std::size_t> suivant(debuts_.begin(), debuts_.end() - 1);
    for (int i : de_gauche) {
        const Morceau &p = m_[std::size_t(i)];
        for (int y = std::max(p.haut, 0); y <= std::min(p.bas(), hauteur_ - 1); ++y)
            if (p.at(y) >= 0)
                points_[suivant[std::size_t(y)]++] = {p.at(y), i};
    }
    for (std::size_t y = 0; y < std::size_t(hauteur_); ++y)
        for (std::size_t k = debuts_[y] + 1; k < debuts_[y + 1]; ++k)
            for (std::size_t j = k; j > debuts_[y] && points_[j] < points_[j - 1]; --j)
                std::swap(points_[j], points_[j - 1]);
}

void Numerotation::place(int morceau)
{
    const Morceau &p = m_[std::size_t(morceau)];
    std::map<int, int> voix;
    std::map<int, std::pair<double, double>> bornes;
    const bool dessous = p.haut >= rangee_;
    ouvertes_.clear();
    for (std::size_t i = 0; i < l_.size(); ++i)
        if (!l_[i].couvre(m_, p.haut, p.bas()))
            ouvertes_.push_back(int(i));
    std::sort(ouvertes_.begin(), ouvertes_.end(),
              [&](int a, int b) { return l_[std::size_t(a)].cle < l_[std::size_t(b)].cle; });
    int votants = 0;
    for (int k = 0; k < int(p.x.size()) && votants < kRangeesVotantes; ++k) {
        const int y = dessous ? p.haut + k : p.bas() - k;
        if (p.at(y) < 0)
            continue;
        ++votants;
        double g, d;
        const int v = vote(morceau, y, g, d);
        ++voix[v];
        bornes[v] = {g, d};
    }
    if (voix.empty())
        return;
    const int choix = std::max_element(voix.begin(), voix.end(), [](const auto &a, const auto &b) {
                          return a.second < b.second;
                      })->first;
    if (choix != kNouvelle) {
        l_[std::size_t(choix)].morceaux.push_back(morceau);
        ligne_[std::size_t(morceau)] = choix;
        return;
    }
    const auto [g, d] = bornes[choix];
    if (!(g < d))
        return; // between lines out of order: a piece that belongs nowhere
    const double cle = std::isinf(g) && std::isinf(d) ? 0.0
        : std::isinf(g)                               ? d - 1
        : std::isinf(d)                               ? g + 1
                                                      : (g + d) / 2;
    l_.push_back({cle, {morceau}});
    ligne_[std::size_t(morceau)] = int(l_.size()) - 1;
}

std::vector<std::vector<int>> Numerotation::lignes(int rangee)
{
    if (m_.empty())
        return {};
    rangee_ = rangee;
    // The row the pattern is read on: the given one, or the nearest crossed by a piece.
    auto distance = [&](const Morceau &p) {
        return rangee < p.haut ? p.haut - rangee : rangee > p.bas() ? rangee - p.bas() : 0;
    };
    std::vector<int> ordre(m_.size());
    for (std::size_t i = 0; i < ordre.size(); ++i)
        ordre[i] = int(i);
    std::stable_sort(ordre.begin(), ordre.end(), [&](int a, int b) {
        return distance(m_[std::size_t(a)]) < distance(m_[std::size_t(b)]);
    });
    const int d0 = distance(m_[std::size_t(ordre[0])]);
    int lue = rangee < m_[std::size_t(ordre[0])].haut ? rangee + d0 : rangee - d0;
    std::vector<std::pair<float, int>> premiers;
    for (int i : ordre)
        if (distance(m_[std::size_t(i)]) == d0) {
            const Morceau &p = m_[std::size_t(i)];
            int y = std::clamp(lue, p.haut, p.bas());
            while (p.at(y) < 0)
                ++y; // a gap of a few rows: its next point
            premiers.push_back({p.at(y), i});
        }
    std::sort(premiers.begin(), premiers.end());
    for (const auto &[x, i] : premiers) {
        l_.push_back({double(l_.size() + 1), {i}});
        ligne_[std::size_t(i)] = int(l_.size()) - 1;
    }
    for (int i : ordre)
        if (ligne_[std::size_t(i)] < 0) {
            if (debuts_.empty())
                indexe_rangees();
            place(i);
        }
    std::sort(l_.begin(), l_.end(), [](const Ligne &a, const Ligne &b) { return a.cle < b.cle; });
    std::vector<std::vector<int>> resultat;
    for (Ligne &l : l_)
        resultat.push_back(std::move(l.morceaux));
    return resultat;
}

} // namespace

std::vector<std::vector<int>> numerote(const std::vector<Morceau> &morceaux, int hauteur, int rangee)
{
    return Numerotation(morceaux, hauteur).lignes(rangee);
}

} // namespace scan
