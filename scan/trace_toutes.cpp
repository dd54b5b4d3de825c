// "Tracer toutes les lignes": every line crossing a row traced with the
// user's own operations (clicks, "Ligne suivante", a line number typed, a
// trace undone, "Valider"), chosen by looking at the reference image and by
// trial traces run aside, on a buffer of their own, that leave no trace.

#include "scan/tracer.h"

#include "scan/sature.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace scan {

namespace {

// A trace of fewer points than this is taken for noise.
constexpr int kPointsMinimum = 8;
// How far right of a step the fall that closes a line is looked for.
constexpr std::int64_t kLargeurMax = 64;
// The widest band a line makes.
constexpr std::int64_t kLargeurBande = 24;
// How many rows below a line's first row the first step of its own channel
// is looked for, when another channel's code hides it on that row.
constexpr std::int64_t kRangeesDessous = 8;
// Rows in a row off a band of its line's channel after which a trace is
// taken to have left its line (along an object's outline, mostly).
constexpr int kHorsBande = 3;
// How far left of a band's edge a trace may stand and still be on it.
constexpr std::int64_t kPresDuBord = 5;
// Rows below a line's stop in which it is looked for close to its last point.
constexpr std::int64_t kProche = 8;
// Columns kept clear on each side of a neighbouring line's point.
constexpr std::int64_t kMarge = 3;

} // namespace

class TraceToutes {
public:
    TraceToutes(Tracer &tracer, std::int32_t y, std::vector<Tracer::Geste> *journal)
        : t_(tracer), c_(tracer.c_), d_(tracer.detecteur_), y_(y), journal_(journal)
    { }

    int lance();

private:
    // A line starting on a row: the step, the channel that falls again, the
    // fall that closes it, and the steps to click (the first step of each
    // channel in its rise).
    struct Depart {
        std::int64_t pas = -1, chute = -1;
        Canal canal = CanalAucun;
        std::vector<Point64> essais;
    };
    bool depart(std::int64_t y, std::int64_t u1, std::int64_t u2, Depart &trouve) const;
    // How much channel k rises at (x, y) from its left neighbour.
    int montee(Canal k, std::int64_t x, std::int64_t y) const
    {
        return niveau(k, d_.pixel(x, y)) - niveau(k, d_.pixel(x - 1, y));
    }

    void note(Tracer::Geste g)
    {
        if (journal_)
            journal_->push_back(g);
    }
    void clic(std::int64_t x, std::int64_t y)
    {
        const std::int32_t cx = sature(x), cy = sature(y);
        note({Tracer::Geste::Clic, cx, cy});
        t_.select_zone(cx, cy);
    }
    void annule()
    {
        note({Tracer::Geste::Annule});
        t_.annule_trace();
    }
    void suivante()
    {
        note({Tracer::Geste::LigneSuivante});
        t_.ligne_suivante();
    }
    void coupe(std::int64_t x, std::int64_t y)
    {
        const std::int32_t cx = sature(x), cy = sature(y);
        note({Tracer::Geste::Coupe, cx, cy});
        t_.cut(cy);
    }
    void tape(std::int32_t ligne)
    {
        note({Tracer::Geste::Ligne, 0, 0, ligne});
        c_.settings.setLigne(ligne);
    }

    static int points_apres(const TraceBuffer &b, std::int64_t apres, std::int64_t jusqu_a = kRangeesMax + 1);
    // How much channel k's band rises when the step at (x, y) opens one: the
    // level rises from its left and falls back on the right of the peak by
    // at least half the rise (an object's outline rises and stays up), and
    // the step stands at most kPresDuBord columns left of the band's edge.
    // 0 when it opens none.
    int bande(Canal k, std::int64_t x, std::int64_t y) const;
    // The channel whose band opened by the step at (x, y) rises most: the
    // one a line shows in (JPEG ringing makes weaker false bands in the
    // others); `sinon` when the step opens no band.
    Canal canal_de_bande(std::int64_t x, std::int64_t y, Canal sinon) const;
    // The first row from which a trace has left its band (kHorsBande rows in
    // a row off any band of the line's channel); past the buffer's last row
    // when it never does.
    std::int64_t sortie(const TraceBuffer &b, Canal canal) const;
    // The line in the buffer cut where it left its band, as the user would.
    void coupe_la_sortie(std::int64_t sortie_du_tampon);
    // The first lines: those crossing row y_, numbered in order.
    void premieres();
    // Each line whose trace stopped above the bottom continued below.
    void suites();

    // Line n's point on row r as the table and the buffer hold it, 0 for none.
    std::int32_t point(std::int32_t n, std::int64_t r) const;
    std::int64_t derniere_rangee(std::int32_t n) const;
    // The columns on row r strictly between the points of lines a and b, or
    // of the nearest lines beyond them that hold a point on that row.
    void bornes(std::int64_t a, std::int64_t b, std::int64_t r, std::int64_t &gauche,
                std::int64_t &droite) const;
    // The last column of the band starting at `trouve`, where its channel
    // is back below half its height over the level left of it.
    std::int64_t fin_de_bande(std::int64_t y, const Depart &trouve) const;
    struct Bande;
    // The points of the trace a click at (x, y) makes when it follows a band
    // of channel `canal` from row v down, between the points of lines a and
    // b; 0 when it does not.
    int bande_valable(std::int64_t x, std::int64_t y, std::int64_t v, std::int32_t a, std::int32_t b,
                      Canal canal);
    // Line n, whose last point is on row f a few rows above row v, taken up
    // on row v close to that point; whether it was.
    bool reprend_pres(std::int32_t n, std::int64_t f, std::int64_t v);
    // Line n taken up by a click at (x, y) under its number, cut where the
    // trace leaves its band.
    void reprend(std::int32_t n, std::int64_t x, std::int64_t y);
    std::vector<std::pair<Bande, std::int32_t>> apparie(const std::vector<Bande> &bandes,
                                                        const std::vector<std::int32_t> &lignes) const;
    // The trace a click at (x, y) would make, run aside: its points, on
    // every row of the buffer.
    const TraceBuffer &essai(std::int64_t x, std::int64_t y);

    Tracer &t_;
    TraceContext &c_;
    const Detector &d_;
    std::int32_t y_;
    std::vector<Tracer::Geste> *journal_;
    std::int64_t premiere_ = 0; // the number of the first line
    int traces_ = 0;            // lines numbered
    std::vector<Canal> canaux_; // the channel each line shows in, first line first
    Canal canal_de(std::int64_t n) const { return canaux_[std::size_t(n - premiere_)]; }

    // The trial traces' own state.
    TraceBuffer tampon_essai_;
    platform::Bitmap rien_;
};

bool TraceToutes::depart(std::int64_t y, std::int64_t u1, std::int64_t u2, Depart &trouve) const
{
    const int s = seuil_pixel(t_.seuil());
    const std::int32_t limite = c_.settings.limite();
    std::int64_t u = u1;
    while (u <= u2) {
        const std::int64_t pas = d_.premiere_marche(y, u, u2, s);
        if (pas < 0)
            return false;
        // The channel rising most at the step, of those past the threshold,
        // before the step's code: a blue line's step is coded red where its
        // red rise, a little JPEG colour bleeding, passes the threshold too.
        const Canal code = d_.canal(pas, y, s);
        int montees[3];
        for (const Canal k : {CanalRouge, CanalVert, CanalBleu})
            montees[k] = montee(k, pas, y);
        const auto poids = [&](Canal k) { return k == code ? s + 1 : montees[k]; };
        Canal canaux[3] = {CanalRouge, CanalVert, CanalBleu};
        std::stable_sort(std::begin(canaux), std::end(canaux),
                         [&](Canal a, Canal b) { return poids(a) > poids(b); });
        Canal canal = code;
        std::int64_t chute = -1;
        for (const Canal k : canaux)
            if (chute < 0 && (k == code || montees[k] > s)) {
                chute = d_.premiere_chute(k, y, pas + 1, pas + kLargeurMax, std::min(limite, 255));
                canal = k;
            }
        if (chute < 0) {
            u = pas + 1;
            continue;
        }
        // The last run of steps before the fall, and its first step per channel.
        std::int64_t debut = pas;
        for (std::int64_t v = pas + 1; v < chute; ++v)
            if (d_.canal(v, y, s) != CanalAucun && d_.canal(v - 1, y, s) == CanalAucun)
                debut = v;
        trouve.pas = pas;
        trouve.chute = chute;
        trouve.canal = canal;
        trouve.essais.clear();
        bool vu[3] = {false, false, false};
        for (std::int64_t v = debut; v < chute; ++v) {
            const Canal c = d_.canal(v, y, s);
            if (c != CanalAucun && !vu[c]) {
                vu[c] = true;
                trouve.essais.push_back({v, y});
            }
        }
        // A channel that falls again but has no step of its own code on this
        // row: its first coded step on the rows just below.
        for (std::int64_t r = y + 1; !vu[canal] && r <= y + kRangeesDessous && d_.rangee_dedans(r); ++r)
            for (std::int64_t v = std::max<std::int64_t>(debut - 2, 0); v < chute; ++v)
                if (d_.canal(v, r, s) == canal) {
                    vu[canal] = true;
                    trouve.essais.push_back({v, r});
                    break;
                }
        if (trouve.essais.empty()) {
            u = pas + 1;
            continue;
        }
        return true;
    }
    return false;
}

std::int32_t TraceToutes::point(std::int32_t n, std::int64_t r) const
{
    if (r < 1 || r > kRangeesMax || n < 1 || n > kLignesMax)
        return 0;
    if (n == c_.ligne_courante && r <= c_.buffer.derniere() && c_.buffer.pts_ligne[std::size_t(r)] != 0)
        return c_.buffer.pts_ligne[std::size_t(r)];
    return c_.lignes.at(n, int(r)).x;
}

std::int64_t TraceToutes::derniere_rangee(std::int32_t n) const
{
    const std::int64_t bas = std::max<std::int64_t>(c_.buffer.derniere(), c_.lignes.lastRow(n));
    for (std::int64_t r = bas; r >= 1; --r)
        if (point(n, r) != 0)
            return r;
    return 0;
}

void TraceToutes::bornes(std::int64_t a, std::int64_t b, std::int64_t r, std::int64_t &gauche,
                         std::int64_t &droite) const
{
    gauche = 0;
    droite = d_.largeur() - 1;
    const std::int64_t premiere = std::max<std::int64_t>(premiere_, 1);
    const std::int64_t derniere = std::min<std::int64_t>(premiere_ + traces_ - 1, kLignesMax);
    for (std::int64_t m = std::min(a, derniere); m >= premiere; --m)
        if (const std::int32_t x = point(std::int32_t(m), r); x != 0) {
            gauche = x + kMarge + 1;
            break;
        }
    for (std::int64_t m = std::max(b, premiere); m <= derniere; ++m)
        if (const std::int32_t x = point(std::int32_t(m), r); x != 0) {
            droite = x - kMarge - 1;
            break;
        }
}

const TraceBuffer &TraceToutes::essai(std::int64_t x, std::int64_t y)
{
    tampon_essai_ = TraceBuffer{};
    PlainSettings reglages;
    reglages.SpinDistance = c_.settings.distance();
    reglages.SpinLimite = c_.settings.limite();
    reglages.Spinzone = c_.settings.zone();
    reglages.SpinLigne = 1;
    std::int32_t courante = 1, xc = 0, yc = 0;
    // The trial traces under the number it was given, so it never commits
    // its buffer: the table is passed through untouched (a table of its own
    // would cost 8 MB of zeroed memory for nothing).
    Tracer aside({c_.reference, [this]() -> platform::Bitmap & { return rien_; }, tampon_essai_, c_.lignes,
                  courante, xc, yc, reglages});
    aside.select_zone(sature(x), sature(y));
    return tampon_essai_;
}

// The points of a trace above row `jusqu_a` (excluded) whose first point lies right of
// column `apres`; 0 for any other.
int TraceToutes::points_apres(const TraceBuffer &b, std::int64_t apres, std::int64_t jusqu_a)
{
    const auto fin = b.pts_ligne.begin() + std::clamp<std::int64_t>(jusqu_a, 1, b.derniere() + 1);
    const auto premier = std::find_if(b.pts_ligne.begin() + 1, fin, [](std::int32_t p) { return p != 0; });
    if (premier == fin || *premier <= apres)
        return 0;
    return int(std::count_if(premier, fin, [](std::int32_t p) { return p != 0; }));
}

// One pass from the step: the running peak within half a band's width, and
// a fall after it. A line's light falls back at once; an outline's surface
// stays up.
int TraceToutes::bande(Canal k, std::int64_t x, std::int64_t y) const
{
    if (!d_.rangee_dedans(y) || x < 1 || x >= d_.largeur())
        return 0;
    const int seuil = std::clamp(2 * c_.settings.limite(), 1, 255);
    const std::int64_t bout_sommet = std::min(x + kLargeurBande / 2, d_.largeur() - 1);
    const std::int64_t bout = std::min(x + kLargeurBande / 2 + kLargeurBande, d_.largeur() - 1);
    const QRgb *rangee = d_.pixels_rangee(y);
    const auto niveau = [&](std::int64_t u) { return scan::niveau(k, rangee[u]); };
    const int gauche = std::min(niveau(x - 1), niveau(std::max<std::int64_t>(x - 2, 0)));
    int haut = niveau(x);
    std::int64_t sommet = x;
    for (std::int64_t u = x + 1; u <= bout && u <= sommet + kLargeurBande; ++u) {
        const int v = niveau(u);
        if (v > haut && u <= bout_sommet) {
            haut = v;
            sommet = u;
        } else if (const int montee = haut - gauche;
                   montee >= seuil && haut - v >= std::max(seuil, montee / 2)) {
            // The band's left edge, where its level is back below half way
            // down to the right side's: a trace standing further left is on
            // something else, such as an outline beside it.
            const int moitie = (haut + v) / 2;
            std::int64_t bord = sommet;
            while (bord > x && niveau(bord - 1) >= moitie)
                --bord;
            return bord - x > kPresDuBord ? 0 : montee;
        }
    }
    return 0;
}

Canal TraceToutes::canal_de_bande(std::int64_t x, std::int64_t y, Canal sinon) const
{
    int plus_haute = 0;
    for (const Canal k : {CanalRouge, CanalVert, CanalBleu})
        if (const int montee = bande(k, x, y); montee > plus_haute) {
            plus_haute = montee;
            sinon = k;
        }
    return sinon;
}

std::int64_t TraceToutes::sortie(const TraceBuffer &b, Canal canal) const
{
    std::int64_t debut = 0;
    int hors = 0;
    for (std::int64_t r = 1; r <= b.derniere(); ++r) {
        const std::int32_t p = b.pts_ligne[std::size_t(r)];
        if (p == 0)
            continue;
        if (bande(canal, p, r) > 0) {
            hors = 0;
            continue;
        }
        if (hors++ == 0)
            debut = r;
        if (hors == kHorsBande)
            return debut;
    }
    return b.derniere() + 1;
}

void TraceToutes::coupe_la_sortie(std::int64_t r)
{
    if (r <= c_.buffer.derniere())
        coupe(c_.buffer.pts_ligne[std::size_t(r)], r);
}

void TraceToutes::premieres()
{
    if (t_.points_du_tampon() > 0 && c_.settings.ligne() == c_.ligne_courante)
        suivante(); // the line traced by hand keeps its number
    premiere_ = c_.settings.ligne();

    const std::int64_t zone = std::max<std::int64_t>(c_.settings.zone(), 0);
    std::int64_t fin_precedente = -1; // the fall of the last line kept
    std::int64_t u = 0;
    while (d_.rangee_dedans(y_) && u < d_.largeur()) {
        if (seuil_pixel(t_.seuil()) < 0 || c_.settings.limite() < 0 || c_.settings.zone() < 0)
            break; // every position would be a step, or a click finds nothing
        Depart trouve;
        if (!depart(y_, u, d_.largeur() - 1, trouve))
            break;
        const Canal canal = canal_de_bande(trouve.pas, y_, trouve.canal);
        // The click whose zone starts on a candidate step; of several, the
        // one with the longest trace tried aside.
        Point64 meilleur = trouve.essais.front();
        if (trouve.essais.size() > 1) {
            int plus_long = -1;
            for (const Point64 &e : trouve.essais) {
                const TraceBuffer &b = essai(e.x + zone, e.y + zone);
                if (const int n = points_apres(b, fin_precedente, sortie(b, canal)); n > plus_long) {
                    plus_long = n;
                    meilleur = e;
                }
            }
            if (plus_long < kPointsMinimum) {
                u = trouve.pas + 1;
                continue;
            }
        }
        clic(meilleur.x + zone, meilleur.y + zone);
        const std::int64_t sortie_du_tampon = sortie(c_.buffer, canal);
        if (points_apres(c_.buffer, fin_precedente, sortie_du_tampon) < kPointsMinimum) {
            annule(); // too short for a line, or on the line before
            u = trouve.pas + 1;
            continue;
        }
        coupe_la_sortie(sortie_du_tampon);
        canaux_.push_back(canal);
        ++traces_;
        suivante();
        fin_precedente = trouve.chute;
        u = std::max(trouve.chute, fin_de_bande(y_, trouve)) + zone + 1;
    }
}

std::int64_t TraceToutes::fin_de_bande(std::int64_t y, const Depart &trouve) const
{
    const auto niveau = [&](std::int64_t x) { return scan::niveau(trouve.canal, d_.pixel(x, y)); };
    const int fond = niveau(trouve.pas - 1);
    std::int64_t sommet = trouve.pas;
    const std::int64_t bout = std::min(trouve.pas + kLargeurBande, d_.largeur() - 1);
    for (std::int64_t x = trouve.pas; x <= bout; ++x)
        if (niveau(x) > niveau(sommet))
            sommet = x;
    const int moitie = fond + (niveau(sommet) - fond) / 2;
    std::int64_t x = sommet;
    while (x < bout && niveau(x + 1) >= moitie)
        ++x;
    return std::max(x, trouve.chute);
}

// Bands found below the lines that stopped, each matched to one of them.
struct TraceToutes::Bande {
    Point64 clic;             // where it is clicked
    std::int64_t colonne = 0; // its step on the row searched
};

int TraceToutes::bande_valable(std::int64_t x, std::int64_t y, std::int64_t v, std::int32_t a, std::int32_t b,
                               Canal canal_bande)
{
    const TraceBuffer &essai_fait = essai(x, y);
    const int s = seuil_pixel(t_.seuil());
    const std::int32_t limite = std::min(c_.settings.limite(), 255);
    int points = 0, bandes = 0;
    bool dedans = true;
    // What is left once the trace is cut where it leaves its band.
    const std::int64_t fin = sortie(essai_fait, canal_bande);
    for (std::int64_t r = 1; r < fin && dedans; ++r) {
        const std::int32_t p = essai_fait.pts_ligne[std::size_t(r)];
        if (p == 0)
            continue;
        ++points;
        std::int64_t g = 0, d = 0;
        bornes(a, b, r, g, d);
        dedans = r >= v && p >= g && p <= d;
        const Canal canal = d_.canal(p, r, s);
        if (canal != CanalAucun && d_.premiere_chute(canal, r, p + 1, p + kLargeurBande, limite) >= 0)
            ++bandes;
    }
    // A refused band is tried again on the next rows: what refused it (the
    // neighbours' points, where it stops) changes as the lines go on.
    return dedans && points >= kPointsMinimum && bandes * 10 >= points * 9 ? points : 0;
}

void TraceToutes::suites()
{
    // Lines past the table keep nothing: they are not continued.
    const std::int64_t premiere = std::max<std::int64_t>(premiere_, 1);
    const std::int64_t derniere = std::min<std::int64_t>(premiere_ + traces_ - 1, kLignesMax);
    if (derniere < premiere)
        return;
    const std::int64_t bas = std::min<std::int64_t>(d_.hauteur() - 1, c_.buffer.derniere());
    const std::int64_t zone = std::max<std::int64_t>(c_.settings.zone(), 0);
    std::vector<std::int64_t> fins;
    for (std::int64_t n = premiere; n <= derniere; ++n)
        fins.push_back(derniere_rangee(std::int32_t(n)));
    const auto fin = [&](std::int64_t n) -> std::int64_t & { return fins[std::size_t(n - premiere)]; };

    std::vector<Bande> bandes;
    std::vector<std::int32_t> attente;
    for (std::int64_t v = *std::min_element(fins.begin(), fins.end()) + 1; v <= bas; ++v) {
        for (std::int64_t n = premiere; n <= derniere; ++n)
            if (fin(n) < v && v - fin(n) <= kProche && reprend_pres(std::int32_t(n), fin(n), v))
                fin(n) = derniere_rangee(std::int32_t(n));
        // The lines stopped above this row, in runs between lines that hold a
        // point on it.
        std::int64_t n = premiere;
        while (n <= derniere) {
            if (fin(n) >= v) {
                ++n;
                continue;
            }
            attente.clear();
            while (n <= derniere && fin(n) < v)
                attente.push_back(std::int32_t(n++));
            const std::int32_t a = attente.front() - 1, b = attente.back() + 1;
            std::int64_t gauche = 0, droite = 0;
            bornes(a, b, v, gauche, droite);
            bandes.clear();
            Depart cand;
            for (std::int64_t u = gauche; u <= droite && depart(v, u, droite, cand);
                 u = fin_de_bande(v, cand) + 1) {
                const Canal canal = canal_de_bande(cand.pas, v, cand.canal);
                // The click whose zone starts on each candidate step, the
                // longest trace kept.
                Point64 meilleur;
                int plus_long = 0;
                for (const Point64 &e : cand.essais)
                    if (const int points = bande_valable(e.x + zone, e.y + zone, v, a, b, canal);
                        points > plus_long) {
                        plus_long = points;
                        meilleur = {e.x + zone, e.y + zone};
                    }
                if (plus_long > 0)
                    bandes.push_back({meilleur, cand.pas});
            }
            if (bandes.empty())
                continue;
            for (const auto &[bande, ligne] : apparie(bandes, attente)) {
                reprend(ligne, bande.clic.x, bande.clic.y);
                fin(ligne) = derniere_rangee(ligne);
            }
        }
        if (*std::min_element(fins.begin(), fins.end()) >= bas)
            break;
    }
}

// A trace follows one channel's code, and a line's edge is at times coded in
// another for a few rows (JPEG colour bleeding lifts it past the threshold):
// a step of any code opening a band of the line's channel, as far from the
// last point as a trace looks, starts a trace of that code. Of several, the
// one whose trial trace stays longest on the band and between the
// neighbouring lines.
void TraceToutes::reprend(std::int32_t n, std::int64_t x, std::int64_t y)
{
    if (c_.settings.ligne() != n)
        tape(n);
    clic(x, y);
    coupe_la_sortie(sortie(c_.buffer, canal_de(n)));
}

bool TraceToutes::reprend_pres(std::int32_t n, std::int64_t f, std::int64_t v)
{
    const std::int64_t xf = point(n, f);
    if (f == 0 || !d_.rangee_dedans(v))
        return false;
    const Canal canal = canal_de(n);
    const std::int64_t ecart = v - f + 2;
    std::int64_t gauche = 0, droite = 0;
    bornes(n - 1, n + 1, v, gauche, droite);
    gauche = std::max(gauche, xf - ecart);
    droite = std::min(droite, xf + ecart);
    const std::int64_t zone = std::max<std::int64_t>(c_.settings.zone(), 0);
    const int s = seuil_pixel(t_.seuil());
    std::int64_t meilleur = -1;
    int plus_long = 0;
    for (std::int64_t u = gauche; u <= droite;) {
        const std::int64_t pas = d_.premiere_marche(v, u, droite, s);
        if (pas < 0)
            break;
        u = pas + 1;
        if (bande(canal, pas, v) == 0)
            continue;
        const TraceBuffer &b = essai(pas + zone, v + zone);
        const std::int64_t fin = sortie(b, canal);
        int points = 0;
        for (std::int64_t r = v; r < fin; ++r)
            if (const std::int32_t p = b.pts_ligne[std::size_t(r)]; p != 0) {
                std::int64_t g = 0, d = 0;
                bornes(n - 1, n + 1, r, g, d);
                if (p < g || p > d)
                    break;
                ++points;
            }
        if (points > plus_long) {
            plus_long = points;
            meilleur = pas;
        }
    }
    if (meilleur < 0)
        return false;
    reprend(n, meilleur + zone, v + zone);
    return true;
}

// The bands matched to the lines waiting, both left to right: as many pairs
// as can be, then the least distance between each band and the last point
// of its line.
std::vector<std::pair<TraceToutes::Bande, std::int32_t>> TraceToutes::apparie(
    const std::vector<Bande> &bandes, const std::vector<std::int32_t> &lignes) const
{
    const std::size_t m = bandes.size(), k = lignes.size();
    struct Etat {
        std::size_t paires = 0;
        std::int64_t ecart = 0;
        int choix = 0; // 0: band skipped, 1: line skipped, 2: matched
    };
    const auto meilleur = [](const Etat &x, const Etat &y) {
        return x.paires != y.paires ? x.paires > y.paires : x.ecart < y.ecart;
    };
    std::vector<std::vector<Etat>> t(m + 1, std::vector<Etat>(k + 1));
    for (std::size_t i = 0; i <= m; ++i)
        for (std::size_t j = 0; j <= k; ++j) {
            if (i == 0 && j == 0)
                continue;
            Etat e;
            bool pris = false;
            const auto essaie = [&](Etat f) {
                if (!pris || meilleur(f, e)) {
                    e = f;
                    pris = true;
                }
            };
            if (i > 0)
                essaie({t[i - 1][j].paires, t[i - 1][j].ecart, 0});
            if (j > 0)
                essaie({t[i][j - 1].paires, t[i][j - 1].ecart, 1});
            if (i > 0 && j > 0) {
                const std::int32_t l = lignes[j - 1];
                const std::int64_t dernier = point(l, derniere_rangee(l));
                essaie({t[i - 1][j - 1].paires + 1,
                        t[i - 1][j - 1].ecart + std::abs(bandes[i - 1].colonne - dernier), 2});
            }
            t[i][j] = e;
        }
    std::vector<std::pair<Bande, std::int32_t>> paires;
    for (std::size_t i = m, j = k; i > 0 || j > 0;) {
        const int choix = t[i][j].choix;
        if (choix == 2)
            paires.emplace_back(bandes[i - 1], lignes[j - 1]);
        i -= choix != 1 ? 1 : 0;
        j -= choix != 0 ? 1 : 0;
    }
    std::reverse(paires.begin(), paires.end());
    return paires;
}

int TraceToutes::lance()
{
    premieres();
    suites();
    note({Tracer::Geste::Valide});
    t_.valide();
    return traces_;
}

int Tracer::trace_toutes(std::int32_t y, std::vector<Geste> *journal)
{
    return TraceToutes(*this, y, journal).lance();
}

} // namespace scan
