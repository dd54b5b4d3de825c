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

// A second reading of the pattern, where the first leaves lines out of
// order on some rows or starts lines away from the row read first, also
// weighs the lines' widths: a line keeps its width across a break. A width
// this many times another...
constexpr float kLargeursPareilles = 1.15f;
// ...or more unlike weighs this many columns per unit of log ratio beyond.
constexpr float kPoidsLargeurs = 40.0f;
// The pieces starting within this many rows of a piece, the nearest few,
// tell what its jump means: with the same jump (to this many columns) the
// lines ending near them take them too.
constexpr int kRangeesVoisines = 48;
constexpr std::size_t kVoisines = 6;
constexpr float kMemeSaut = 6.0f;

// The columns gained from p's end to q's start going down the picture, and
// the rows between them.
float saut(const Morceau &p, const Morceau &q, int &rangees)
{
    const bool dessus = p.haut < q.haut;
    rangees = std::max(0, dessus ? q.haut - p.bas() : p.haut - q.bas());
    return dessus ? q.at(q.haut) - p.at(p.bas()) : p.at(p.haut) - q.at(q.bas());
}

float ecart(const Morceau &p, const Morceau &q)
{
    int rangees;
    const float colonnes = std::abs(saut(p, q, rangees));
    return colonnes + std::min(kPoidsRangeesMax, kPoidsRangees * float(rangees));
}

// How unlike two pieces' widths are, beyond what the slant of a surface
// makes of one line's width.
float ecart_largeurs(const Morceau &p, const Morceau &q)
{
    const float rapport = std::max(p.largeur, 1.0f) / std::max(q.largeur, 1.0f);
    return std::max(0.0f, std::abs(std::log(rapport)) - std::log(kLargeursPareilles));
}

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
    // The line's piece whose end lies nearest the piece (the columns between
    // them and a little of the rows), and how far it is; -1 for none.
    int plus_proche(const std::vector<Morceau> &m, const Morceau &q, float &distance) const
    {
        distance = std::numeric_limits<float>::max();
        int plus = -1;
        for (int i : morceaux)
            if (const float e = ecart(m[std::size_t(i)], q); e < distance)
                distance = e, plus = i;
        return plus;
    }
};

class Numerotation {
public:
    // `largeurs`: whether the lines' widths weigh in the choice of a line.
    Numerotation(const std::vector<Morceau> &morceaux, int hauteur, bool largeurs)
        : m_(morceaux), hauteur_(std::max(hauteur, 0)), largeurs_(largeurs), ligne_(morceaux.size(), -1)
    { }

    std::vector<std::vector<int>> lignes(int rangee);
    // Whether any piece was left to place after the row read first.
    bool a_place() const { return !debuts_.empty(); }
    // How many lines were started away from the row read first.
    int nouvelles() const { return nouvelles_; }

private:
    int vote(int morceau, int y, double &gauche, double &droite) const;
    std::vector<int> apparie(const std::vector<int> &libres, const std::vector<int> &candidates) const;
    float ecart_a(int ligne, int morceau) const;
    float largeurs_autour(int morceau, float saut_ligne) const;
    std::pair<const int *, const int *> entre(bool bas, int de, int a) const;
    void place(int morceau);

    const std::vector<Morceau> &m_;
    void indexe_rangees();

    int hauteur_;
    bool largeurs_;
    int nouvelles_ = 0;
    std::vector<int> par_haut_, par_bas_; // the pieces by their top row, by their bottom row
    // (line, piece): how unlike their widths are, while the piece is placed.
    mutable std::vector<std::pair<std::pair<int, int>, float>> largeurs_vues_;
    mutable std::vector<std::pair<float, int>> voisines_; // work buffer of largeurs_autour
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
                const float e = at(i - 1, j - 1) + ecart_a(candidates[j - 1], libres[i - 1]);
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
    par_haut_.assign(de_gauche.begin(), de_gauche.end());
    std::sort(par_haut_.begin(), par_haut_.end(),
              [&](int a, int b) { return m_[std::size_t(a)].haut < m_[std::size_t(b)].haut; });
    par_bas_.assign(de_gauche.begin(), de_gauche.end());
    std::sort(par_bas_.begin(), par_bas_.end(),
              [&](int a, int b) { return m_[std::size_t(a)].bas() < m_[std::size_t(b)].bas(); });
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

// How far the piece is from continuing the line; in the second reading,
// with how unlike the widths are of it and of the pieces near it, each
// taken on with the same jump by the line ending nearest.
float Numerotation::ecart_a(int ligne, int morceau) const
{
    const Morceau &q = m_[std::size_t(morceau)];
    float distance;
    const int fin = l_[std::size_t(ligne)].plus_proche(m_, q, distance);
    if (!largeurs_ || fin < 0)
        return distance;
    // The same pairs come back on every row a piece is read on, and nothing
    // is placed meanwhile.
    const std::pair<int, int> cle{ligne, morceau};
    auto deja = std::find_if(largeurs_vues_.begin(), largeurs_vues_.end(),
                             [&](const auto &v) { return v.first == cle; });
    if (deja == largeurs_vues_.end()) {
        int rangees;
        const float s = saut(m_[std::size_t(fin)], q, rangees);
        largeurs_vues_.push_back(
            {cle, ecart_largeurs(m_[std::size_t(fin)], q) + largeurs_autour(morceau, s)});
        deja = largeurs_vues_.end() - 1;
    }
    return distance + kPoidsLargeurs * deja->second;
}

// The pieces whose top row (or, with `bas`, bottom row) lies in [de, a].
std::pair<const int *, const int *> Numerotation::entre(bool bas, int de, int a) const
{
    const std::vector<int> &v = bas ? par_bas_ : par_haut_;
    auto rangee = [&](int i) { return bas ? m_[std::size_t(i)].bas() : m_[std::size_t(i)].haut; };
    const auto d = std::lower_bound(v.begin(), v.end(), de, [&](int i, int y) { return rangee(i) < y; });
    const auto f = std::upper_bound(d, v.end(), a, [&](int y, int i) { return y < rangee(i); });
    return {v.data() + (d - v.begin()), v.data() + (f - v.begin())};
}

float Numerotation::largeurs_autour(int morceau, float saut_ligne) const
{
    const Morceau &q = m_[std::size_t(morceau)];
    const bool dessous = q.haut >= rangee_;
    auto debut = [&](const Morceau &v) { return dessous ? v.haut : v.bas(); };
    std::vector<std::pair<float, int>> &voisines = voisines_; // free pieces starting near it, nearest first
    voisines.clear();
    const auto [de, a] = entre(!dessous, debut(q) - kRangeesVoisines, debut(q) + kRangeesVoisines);
    for (const int *i = de; i != a; ++i) {
        const Morceau &v = m_[std::size_t(*i)];
        if (*i != morceau && ligne_[std::size_t(*i)] < 0 && (v.haut >= rangee_) == dessous)
            voisines.push_back({std::abs(v.at(debut(v)) - q.at(debut(q))), *i});
    }
    std::sort(voisines.begin(), voisines.end());
    voisines.resize(std::min(voisines.size(), kVoisines));
    float total = 0;
    for (const auto &[colonnes, i] : voisines) {
        const Morceau &v = m_[std::size_t(i)];
        // The end of a line, just before the piece, whose jump to it is most like the line's.
        float meilleur = kMemeSaut, largeurs = 0;
        const auto [pd, pa] = dessous ? entre(true, v.haut - kRangeesVoisines, v.haut + kChevauchement)
                                      : entre(false, v.bas() - kChevauchement, v.bas() + kRangeesVoisines);
        for (const int *j = pd; j != pa; ++j) {
            if (ligne_[std::size_t(*j)] < 0)
                continue;
            const Morceau &p = m_[std::size_t(*j)];
            int rangees;
            if (const float e = std::abs(saut(p, v, rangees) - saut_ligne); e <= meilleur)
                meilleur = e, largeurs = ecart_largeurs(p, v);
        }
        total += largeurs;
    }
    return total;
}

void Numerotation::place(int morceau)
{
    const Morceau &p = m_[std::size_t(morceau)];
    std::map<int, int> voix;
    std::map<int, std::pair<double, double>> bornes;
    const bool dessous = p.haut >= rangee_;
    largeurs_vues_.clear();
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
    ++nouvelles_;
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

// The rows where two lines' points lie out of the lines' order.
int desordres(const std::vector<Morceau> &m, const std::vector<std::vector<int>> &lignes, int hauteur)
{
    const std::size_t h = std::size_t(std::max(hauteur, 0));
    std::vector<float> a_gauche(h, -1.0f); // the rightmost point of the lines so far
    std::vector<char> faux(h, 0);
    auto rangees = [&](int i, auto &&f) {
        const Morceau &p = m[std::size_t(i)];
        const std::size_t de = std::size_t(std::max(0, -p.haut));
        const std::size_t a = std::min(p.x.size(), std::size_t(std::max(0, hauteur - p.haut)));
        for (std::size_t k = de; k < a; ++k)
            if (p.x[k] >= 0)
                f(std::size_t(p.haut) + k, p.x[k]);
    };
    for (const std::vector<int> &l : lignes) {
        for (int i : l)
            rangees(i, [&](std::size_t y, float x) { faux[y] |= char(x < a_gauche[y]); });
        for (int i : l)
            rangees(i, [&](std::size_t y, float x) { a_gauche[y] = std::max(a_gauche[y], x); });
    }
    return int(std::count(faux.begin(), faux.end(), 1));
}

std::vector<std::vector<int>> numerote(const std::vector<Morceau> &morceaux, int hauteur, int rangee)
{
    Numerotation premiere(morceaux, hauteur, false);
    std::vector<std::vector<int>> lignes = premiere.lignes(rangee);
    if (!premiere.a_place())
        return lignes; // every piece crosses the row read first
    // Lines out of order on some rows, or lines that start away from the
    // row read first: a jump at a wall may have been read as one to the
    // wrong side. The reading that also weighs widths is kept where it
    // leaves fewer rows out of order, or as many and fewer lines started.
    const int faux = desordres(morceaux, lignes, hauteur);
    if (faux == 0 && premiere.nouvelles() == 0)
        return lignes;
    Numerotation seconde(morceaux, hauteur, true);
    std::vector<std::vector<int>> autre = seconde.lignes(rangee);
    const int faux_autre = desordres(morceaux, autre, hauteur);
    if (faux_autre < faux || (faux_autre == faux && seconde.nouvelles() < premiere.nouvelles()))
        lignes = std::move(autre);
    return lignes;
}

} // namespace scan
