#include "scan/line_following.h"

#include "scan/piece_filter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace scan {

namespace {

constexpr float kEcart = 3.0f;          // columns a ridge may move from the place a piece predicts
constexpr float kEcartParRangee = 0.5f; // ...and this much more per row of gap
constexpr int kTrouMax = 4;             // rows of gap a piece is followed across
constexpr float kLisse = 0.3f;          // weight of the newest step in a piece's slant
constexpr std::size_t kTrouComble = 3;  // a gap of fewer rows than this inside a piece is bridged
constexpr float kPenteMax = 1.0f;       // the steepest slant of a line, in columns per row
constexpr float kPasMax = 2.0f;         // the longest step of a piece from one row to the next
constexpr float kAllongement = 2.0f;    // the least length of a piece over its width
constexpr float kBoutFaible = 0.5f;     // a piece's ends fainter than this part of its middle are cut...
constexpr std::size_t kBoutMax = 8;     // ...over this many rows at most
constexpr float kPieceFaible = 0.25f;   // a piece this much fainter than the picture's points is no line
// A span met by two pieces wider than this times the wider of them holds two lines.
constexpr float kFusionLarge = 1.4f;
constexpr int kFinie = -3; // a piece that ends on this row
// A piece whose points lie, on this part of its rows, within this many mean
// widths plus this many columns of a longer piece is that piece's line seen twice.
constexpr float kDoublePart = 0.5f;
constexpr float kDoubleLargeurs = 1.0f;
constexpr float kDoubleMarge = 2.0f;
// Across a gap a piece goes on only with a ridge like it: a line keeps its
// width and its brightness, and the light met beyond a wall's jump is
// often another line's. Unlike is wider or narrower by this factor and
// this many columns, and brighter or fainter by this factor.
constexpr float kAutreLargeur = 1.5f;
constexpr float kAutreLargeurColonnes = 3.0f;
constexpr float kAutreContraste = 1.3f;
constexpr float kDemiEtendueMax =
    13.0f; // half the widest span: how far a ridge's centre may lie from its edge

struct Piste {
    int morceau = 0;
    int derniere = 0; // last row with a point
    float x = 0, pente = 0;
    float contrastes = 0; // the sum of its points' heights
    float prevu(int y) const { return x + pente * float(y - derniere); }
};

float largeur(const Crete &c)
{
    return float(c.droite - c.gauche + 1);
}

// The first ridge whose centre is not left of x: std::lower_bound's halving,
// step for step, without the branches a processor cannot foresee.
std::ptrdiff_t premiere_a_droite(const std::vector<Crete> &cretes, float x)
{
    const Crete *premiere = cretes.data();
    std::size_t n = cretes.size();
    while (n > 0) {
        const std::size_t moitie = n / 2;
        const bool avant = premiere[moitie].centre < x;
        premiere += avant ? moitie + 1 : 0;
        n = avant ? n - moitie - 1 : moitie;
    }
    return premiere - cretes.data();
}

// The same from the ridge `depuis` on, in a row whose centres run left to
// right: pieces come mostly in that order, each one's ridges a step or two
// past the last one's.
std::ptrdiff_t premiere_depuis(const std::vector<Crete> &cretes, float x, std::ptrdiff_t depuis)
{
    constexpr int kPas = 4;
    const auto n = std::ptrdiff_t(cretes.size());
    std::ptrdiff_t i = std::min(depuis, n);
    for (int k = 0; k < kPas; ++k) {
        if (i < n && cretes[std::size_t(i)].centre < x)
            ++i;
        else if (i > 0 && cretes[std::size_t(i - 1)].centre >= x)
            --i;
        else
            return i;
    }
    return premiere_a_droite(cretes, x);
}

// Whether the ridge could be the piece's line again after a gap: like it
// in width or in brightness.
bool semblable(const Piste &p, const Morceau &m, const Crete &c)
{
    const float l = largeur(c);
    const float large = std::max(l, m.largeur), etroit = std::max(std::min(l, m.largeur), 1.0f);
    if (large <= kAutreLargeur * etroit || large - etroit <= kAutreLargeurColonnes)
        return true;
    const float moyen = p.contrastes / float(std::max(m.points, 1));
    return std::max(moyen, c.contraste) <= kAutreContraste * std::max(std::min(moyen, c.contraste), 1.0f);
}

class Suivi {
public:
    explicit Suivi(int points_min) : points_min_(points_min) { }

    void rangee(int y, const std::vector<Crete> &cretes);
    std::vector<Morceau> morceaux();

private:
    void ajoute(Piste &p, int y, const Crete &c);
    Piste commence(int y, const Crete &c, bool fusion);
    void termine(const Piste &p);

    int points_min_;
    std::vector<Morceau> morceaux_;
    std::vector<Morceau> gardes_;
    std::vector<Piste> pistes_, suivantes_;
    std::vector<int> choix_, prises_;
    std::vector<char> pris_;
};

void Suivi::ajoute(Piste &p, int y, const Crete &c)
{
    Morceau &m = morceaux_[std::size_t(p.morceau)];
    m.x.resize(std::size_t(y - m.haut), -1.0f);
    m.x.push_back(c.centre);
    m.contraste.resize(std::size_t(y - m.haut), 0.0f);
    m.contraste.push_back(c.contraste);
    m.largeur += (largeur(c) - m.largeur) / float(++m.points);
    p.contrastes += c.contraste;
    const float glissement = (c.centre - p.x) / float(y - p.derniere);
    p.pente = std::clamp(p.pente + kLisse * (glissement - p.pente), -kPenteMax, kPenteMax);
    p.x = c.centre;
    p.derniere = y;
}

Piste Suivi::commence(int y, const Crete &c, bool fusion)
{
    Morceau m;
    m.haut = y;
    m.x = {c.centre};
    m.contraste = {c.contraste};
    m.largeur = largeur(c);
    m.points = 1;
    m.fusion = fusion;
    morceaux_.push_back(std::move(m));
    return {int(morceaux_.size()) - 1, y, c.centre, 0, c.contraste};
}

// A line's light smears a few rows past where the line stops (a camera's
// compression works on blocks of rows): the piece's faint ends are cut.
void rogne(Morceau &m)
{
    std::vector<float> c;
    c.reserve(m.contraste.size());
    for (float v : m.contraste)
        if (v > 0)
            c.push_back(v);
    if (c.empty())
        return;
    std::nth_element(c.begin(), c.begin() + std::ptrdiff_t(c.size() / 2), c.end());
    m.contraste_median = c[c.size() / 2];
    const float seuil = kBoutFaible * m.contraste_median;
    std::size_t debut = 0, apres = m.x.size();
    while (debut < apres && debut < kBoutMax && m.contraste[debut] < seuil)
        ++debut;
    while (apres > debut && m.x.size() - apres < kBoutMax && m.contraste[apres - 1] < seuil)
        --apres;
    // A piece starts and ends on a point, not on a gap.
    while (debut < apres && m.x[debut] < 0)
        ++debut;
    while (apres > debut && m.x[apres - 1] < 0)
        --apres;
    m.haut += int(debut);
    for (std::vector<float> *v : {&m.x, &m.contraste}) {
        v->erase(v->begin() + std::ptrdiff_t(apres), v->end());
        v->erase(v->begin(), v->begin() + std::ptrdiff_t(debut));
    }
    m.points = int(std::count_if(m.x.begin(), m.x.end(), [](float x) { return x >= 0; }));
}

// A row or two where the ridge sank into the noise: the line goes on between
// the rows around them.
void comble(Morceau &m)
{
    std::size_t avant = 0;
    for (std::size_t i = 1; i < m.x.size(); ++i) {
        if (m.x[i] < 0)
            continue;
        if (i - avant > 1 && i - avant <= kTrouComble)
            for (std::size_t k = avant + 1; k < i; ++k)
                m.x[k] = m.x[avant] + (m.x[i] - m.x[avant]) * float(k - avant) / float(i - avant);
        avant = i;
    }
}

void Suivi::termine(const Piste &p)
{
    Morceau &m = morceaux_[std::size_t(p.morceau)];
    rogne(m);
    comble(m);
    if (m.x.empty()) {
        m = {};
        return;
    }
    // A ridge running more across the rows than down them is an edge seen
    // from its side, not a line the rows cross.
    const bool couche = std::abs(m.x.back() - m.x.front()) > kPenteMax * float(m.x.size());
    // A blob (a glint, a letter, a lit fold) is hardly longer than wide.
    const bool tache = float(m.points) < kAllongement * m.largeur;
    if (m.points >= points_min_ && !couche && !tache)
        gardes_.push_back(std::move(m));
    m = {};
}

void Suivi::rangee(int y, const std::vector<Crete> &cretes)
{
    // Each piece's nearest ridge within reach of where it goes.
    choix_.assign(pistes_.size(), -1);
    prises_.assign(cretes.size(), 0);
    const bool en_ordre = std::is_sorted(cretes.begin(), cretes.end(),
                                         [](const Crete &a, const Crete &b) { return a.centre < b.centre; });
    std::ptrdiff_t depuis = 0;
    for (std::size_t i = 0; i < pistes_.size(); ++i) {
        const float xp = pistes_[i].prevu(y);
        const float reach = kEcart + kEcartParRangee * float(y - pistes_[i].derniere - 1);
        float meilleur = reach;
        const float debut = xp - reach - kDemiEtendueMax;
        depuis = en_ordre ? premiere_depuis(cretes, debut, depuis) : premiere_a_droite(cretes, debut);
        auto it = cretes.begin() + depuis;
        const Piste &p = pistes_[i];
        const Morceau &m = morceaux_[std::size_t(p.morceau)];
        int vues = 0;
        for (; it != cretes.end() && it->centre <= xp + reach + kDemiEtendueMax; ++it) {
            if (std::abs(it->centre - p.x) > kPasMax * float(y - p.derniere))
                continue; // too steep for a line read across the rows
            if (y - p.derniere > 1 && !semblable(p, m, *it))
                continue;
            const float d = std::max(0.0f,
                                     std::min(std::abs(it->centre - xp),
                                              std::max(float(it->gauche) - xp, xp - float(it->droite))));
            if (d <= reach)
                ++vues;
            if (d <= meilleur) {
                meilleur = d;
                choix_[i] = int(it - cretes.begin());
            }
        }
        // Two lines met in one span part again: which goes on is unknown, so
        // the span's piece ends there.
        if (m.fusion && choix_[i] >= 0 && vues > 1)
            choix_[i] = kFinie;
        if (choix_[i] >= 0)
            ++prises_[std::size_t(choix_[i])];
    }
    // The pieces that go on, each moved on in its new place: a copy of a
    // piece just moved on would wait for its stores.
    std::vector<Piste> &suivantes = suivantes_;
    suivantes.clear();
    std::vector<char> &pris = pris_;
    pris.assign(cretes.size(), 0);
    for (std::size_t j = 0; j < cretes.size(); ++j) {
        if (prises_[j] < 2)
            continue;
        // Several pieces meet in one span: one line seen twice goes on as
        // the longest piece; two lines that touch end both.
        float plus_large = 0;
        int plus_long = -1;
        for (std::size_t i = 0; i < pistes_.size(); ++i)
            if (choix_[i] == int(j)) {
                const Morceau &m = morceaux_[std::size_t(pistes_[i].morceau)];
                plus_large = std::max(plus_large, m.largeur);
                if (plus_long < 0
                    || m.points > morceaux_[std::size_t(pistes_[std::size_t(plus_long)].morceau)].points)
                    plus_long = int(i);
            }
        const bool deux = largeur(cretes[j]) > kFusionLarge * plus_large;
        for (std::size_t i = 0; i < pistes_.size(); ++i)
            if (choix_[i] == int(j)) {
                if (!deux && int(i) == plus_long) {
                    suivantes.push_back(pistes_[i]);
                    ajoute(suivantes.back(), y, cretes[j]);
                } else {
                    termine(pistes_[i]);
                }
                choix_[i] = -2;
            }
        if (deux)
            suivantes.push_back(commence(y, cretes[j], true));
        pris[j] = 1;
    }
    for (std::size_t i = 0; i < pistes_.size(); ++i) {
        const Piste &p = pistes_[i];
        if (choix_[i] >= 0) {
            suivantes.push_back(p);
            ajoute(suivantes.back(), y, cretes[std::size_t(choix_[i])]);
            pris[std::size_t(choix_[i])] = 1;
        } else if (choix_[i] == kFinie) {
            termine(p);
        } else if (choix_[i] == -1) {
            if (y - p.derniere > kTrouMax)
                termine(p);
            else
                suivantes.push_back(p);
        }
    }
    pistes_.swap(suivantes);
    for (std::size_t j = 0; j < cretes.size(); ++j)
        if (!pris[j])
            pistes_.push_back(commence(y, cretes[j], false));
}

std::vector<Morceau> Suivi::morceaux()
{
    for (const Piste &p : pistes_)
        termine(p);
    pistes_.clear();
    return std::move(gardes_);
}

// A line crossed by a dark mark (a printed stroke, a seam) splits into two
// ridges for a few rows: the shorter piece, running beside a longer one
// closer than two lines can lie, is the same line seen twice.
void ote_doubles(std::vector<Morceau> &morceaux)
{
    struct Boite {
        float gauche = 0, droite = -1;
        bool lue = false;
    };
    // Read when first asked for: most pairs of pieces part on their rows or
    // their lengths already.
    std::vector<Boite> boites(morceaux.size());
    auto boite = [&](std::size_t i) -> const Boite & {
        Boite &b = boites[i];
        if (!b.lue) {
            b = {std::numeric_limits<float>::max(), -1, true};
            for (float x : morceaux[i].x)
                if (x >= 0) {
                    b.gauche = std::min(b.gauche, x);
                    b.droite = std::max(b.droite, x);
                }
        }
        return b;
    };
    auto proche = [&](const Morceau &p, const Morceau &q) {
        return kDoubleLargeurs * 0.5f * (p.largeur + q.largeur) + kDoubleMarge;
    };
    std::vector<char> double_(morceaux.size(), 0);
    std::vector<const Morceau *> voisins;
    for (std::size_t i = 0; i < morceaux.size(); ++i) {
        const Morceau &p = morceaux[i];
        // The longer pieces on its rows that come near it somewhere.
        voisins.clear();
        for (std::size_t j = 0; j < morceaux.size(); ++j) {
            const Morceau &q = morceaux[j];
            if (q.points > p.points && q.haut <= p.bas() && q.bas() >= p.haut
                && boite(j).gauche <= boite(i).droite + proche(p, q)
                && boite(j).droite >= boite(i).gauche - proche(p, q))
                voisins.push_back(&q);
        }
        if (voisins.empty())
            continue;
        int cote_a_cote = 0;
        for (int y = p.haut; y <= p.bas(); ++y)
            cote_a_cote += p.at(y) >= 0 && std::any_of(voisins.begin(), voisins.end(), [&](const Morceau *q) {
                               return q->at(y) >= 0 && std::abs(q->at(y) - p.at(y)) <= proche(p, *q);
                           });
        double_[i] = float(cote_a_cote) >= kDoublePart * float(p.points);
    }
    std::size_t i = 0;
    std::erase_if(morceaux, [&](const Morceau &) { return double_[i++] != 0; });
}

} // namespace

struct SuiviCretes::Etat {
    Suivi suivi;
    int points_min = 0;
    int y = 0;
};

SuiviCretes::SuiviCretes(int points_min) : etat_(std::make_unique<Etat>(Etat{Suivi(points_min), points_min}))
{ }

SuiviCretes::~SuiviCretes() = default;

void SuiviCretes::rangee(const std::vector<Crete> &cretes)
{
    etat_->suivi.rangee(etat_->y++, cretes);
}

std::vector<Morceau> SuiviCretes::morceaux()
{
    std::vector<Morceau> morceaux = etat_->suivi.morceaux();
    // The picture's lines are as bright as most of its points: a piece far
    // fainter is a fold or an outline of the object lit by them.
    std::vector<std::pair<float, int>> contrastes;
    for (const Morceau &m : morceaux)
        contrastes.push_back({m.contraste_median, m.points});
    const float mediane = mediane_ponderee(std::move(contrastes));
    std::erase_if(morceaux, [&](const Morceau &m) { return m.contraste_median < kPieceFaible * mediane; });
    ote_doubles(morceaux);
    ote_courts_etrangers(morceaux, etat_->points_min);
    return morceaux;
}

std::vector<Morceau> suit_cretes(const std::vector<std::vector<Crete>> &cretes, int points_min)
{
    SuiviCretes suivi(points_min);
    for (const std::vector<Crete> &rangee : cretes)
        suivi.rangee(rangee);
    return suivi.morceaux();
}

} // namespace scan
