#include "scan/ridge_detection.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#ifdef __linux__
#include <sched.h>
#endif
#include <thread>

namespace scan {

// How a ridge's centre is read: its window (the span and this many pixels of
// soft edge beyond each end, or fewer where the level rises again towards a
// neighbouring line), the ground (the mean level of `fond` pixels beyond
// each end, joined by a straight line), the mass (the light above `seuil` of
// the ridge's height above that ground).
struct Lecture {
    int bord, fond;
    bool vallee; // the window ends where the level rises again, and the valley there is the ground
    bool milieu; // each side's ground level stands at the middle of its pixels, not at the window's end
    float seuil;
};

namespace {

// The centre the rows are followed by: the whole span's mass, steady from
// row to row whatever the line's neighbours.
constexpr Lecture kSuivi{2, 3, false, false, 0.0f};
// The centre committed: the faint skirts, where the noise and the blur of a
// camera's half-resolution colour weigh most for the least light, are left
// out, the ground is read wider to average those ripples, and a
// symmetric profile keeps its centre.
constexpr Lecture kFin{3, 5, true, true, 0.15f};
constexpr int kFondProche = 2; // pixels next to the window a valley is read on
// A level's fixed-point unit in a centre's sums, and the bits its weights
// lose so that a window of a clipped line's whole span (up to 90 columns of
// 765 levels) keeps its moment within 32 bits.
constexpr std::int32_t kUnite = 256;
constexpr int kDecalageSomme = 4;

constexpr int kSature = 230;  // a channel this high is taken as clipped by the camera
constexpr int kCoeurMax = 25; // the widest white core between a clipped line's edges
// Half-widths at which a ridge's sides are read: lines of 2 to 25 pixels.
constexpr int kDemiMin = 1, kDemiMax = 16; // and every one between
constexpr int kCote = 3;                   // pixels averaged on each side of a ridge
// The sides' starts from the nearest (half-width 1) to the farthest.
constexpr int kFenetreFond = kDemiMax - kDemiMin + 1;
constexpr int kEtendueMax = 20; // farthest a span's half height is looked for from its peak
constexpr int kLargeurMax = 27; // the widest line, at half its height
constexpr float kSigmas = 5.0f; // a ridge stands this many noise spreads above its sides
// ...and never less than this, where the camera's compression has smoothed
// the noise away but left its ripples beside the lines.
constexpr float kPlancher = 16.0f;
constexpr int kRangeesEchantillon = 48;
constexpr float kEcho = 0.15f;          // a ridge this faint beside a line...
constexpr float kPorteeEcho = 8.0f;     // ...within the line's width and this many columns is its echo
constexpr float kEcartMedian = 1.4826f; // a Gaussian's spread over its median absolute deviation
constexpr int kPasVertical = 2;         // rows between the pixels the noise is read on
// The surface beyond a ridge is read from this far from its centre: past the
// widest line's half-width and its glow.
constexpr int kLoin = 20;
// A line's top stands above the surface beyond it on one side by at least
// this part of its height above its near sides.
constexpr float kAuDessusDuLoin = 0.4f;
// A top whose lower side lies this many times its height below it sits on
// the shoulder of a wider line.
constexpr float kEpaule = 3.0f;
// A colour is chosen over brightness unless brightness finds this much more.
constexpr float kAvantageCouleur = 2.0f;
// The pre-selection's least height, in sums of three pixels: levels spare
// below the threshold for its rounding, and the bounds of 16 bits.
constexpr int kMargeBarre = 2;
constexpr int kBarreMax = 30000;

// The loops over a whole row are integer work that wider vectors speed up
// with the same results; the processor's best version is chosen at start.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#define TRAMIVO_VECTEURS_LARGES __attribute__((target_clones("avx2", "default")))
#else
#define TRAMIVO_VECTEURS_LARGES
#endif

} // namespace

namespace {

// The light's channel of each pixel, read by its shift so that each light's
// loop is one the compiler works on many pixels at once.
int decalage(Lumiere l)
{
    return l == Lumiere::Rouge ? 16 : l == Lumiere::Vert ? 8 : 0;
}

int somme_rgb(QRgb p)
{
    return int((p >> 16) & 0xff) + int((p >> 8) & 0xff) + int(p & 0xff);
}

} // namespace

TRAMIVO_VECTEURS_LARGES void Reponse::rangee(const QRgb *pixels, int largeur, std::int16_t *sortie) const
{
    if (lumiere_ == Lumiere::Blanche) {
        for (int x = 0; x < largeur; ++x)
            sortie[x] = std::int16_t(somme_rgb(pixels[x]));
        return;
    }
    const int d = decalage(lumiere_);
    for (int x = 0; x < largeur; ++x) {
        const QRgb p = pixels[x];
        sortie[x] = std::int16_t(3 * int((p >> d) & 0xff) - somme_rgb(p));
    }
}

TRAMIVO_VECTEURS_LARGES void Reponse::niveaux(const QRgb *pixels, int largeur, std::int16_t *sortie) const
{
    if (lumiere_ == Lumiere::Blanche) {
        rangee(pixels, largeur, sortie); // brightness is both
        return;
    }
    const int d = decalage(lumiere_);
    for (int x = 0; x < largeur; ++x)
        sortie[x] = std::int16_t((pixels[x] >> d) & 0xff);
}

DetecteurCretes::DetecteurCretes(const platform::Bitmap &image, Reponse reponse, float seuil,
                                 bool preselection)
    : image_(image), reponse_(reponse), seuil_(seuil), preselection_(preselection), largeur_(image.width()),
      r_(std::size_t(std::max(largeur_, 0))), niveau_(r_.size()), trois_(r_.size()), fond_(r_.size()),
      candidat_(r_.size())
{ }

TRAMIVO_VECTEURS_LARGES float DetecteurCretes::centre_de_masse(int gauche, int droite, const Lecture &l) const
{
    // The ground under the window is the straight line between the levels
    // beyond its ends, each placed at the middle of the pixels it is read
    // on; where the pixels next to the window are lower (the valley before
    // a neighbouring line), they are the ground.
    const std::int16_t *n = niveau_.data();
    auto cote = [&](int debut, int pas, float &fond, float &decale) {
        int somme = 0, proche = 0, lus = 0, proches = 0;
        for (int k = 0; k < l.fond; ++k) {
            const int x = debut + pas * k;
            if (x < 0 || x >= largeur_)
                break;
            somme += n[x];
            ++lus;
            if (k < kFondProche) {
                proche += n[x];
                ++proches;
            }
        }
        fond = lus ? float(somme) / float(lus) : 0.0f;
        decale = l.milieu ? 0.5f * float(l.fond + 1) : 0.0f;
        if (l.vallee && proches && float(proche) / float(proches) < fond) {
            fond = float(proche) / float(proches);
            decale = 0.5f * float(kFondProche + 1);
        }
    };
    float fond_g = 0, fond_d = 0, dg = 0, dd = 0;
    cote(gauche - 1, -1, fond_g, dg);
    cote(droite + 1, 1, fond_d, dd);
    const int a = std::max(gauche, 0), b = std::min(droite, largeur_ - 1);
    const float xg = float(gauche) - dg, xd = float(droite) + dd;
    const float pente = xd > xg ? (fond_d - fond_g) / (xd - xg) : 0.0f;
    // The light above the ground, column by column from the window's first,
    // in fixed point (whole sums, which the processor adds side by side).
    const auto sol_a = std::int32_t(kUnite * (fond_g + pente * (float(a) - xg)) + 0.5f);
    const auto pas = std::int32_t(kUnite * pente + (pente < 0 ? -0.5f : 0.5f));
    auto lumiere = [&](int i) { return std::int32_t(n[a + i]) * kUnite - (sol_a + pas * i); };
    std::int32_t haut = 0;
    if (l.seuil > 0)
        for (int i = 0; i <= b - a; ++i)
            haut = std::max(haut, lumiere(i));
    const auto seuil = std::int32_t(l.seuil * float(haut));
    std::int32_t masse = 0, moment = 0;
    for (int i = 0; i <= b - a; ++i) {
        const std::int32_t poids = std::max(0, lumiere(i) - seuil) >> kDecalageSomme;
        masse += poids;
        moment += poids * i;
    }
    return masse > 0 ? float(a) + float(moment) / float(masse) : 0.5f * float(gauche + droite);
}

namespace {

// c[x] for x from debut to fin: whether t[x - 1] stands at least `barre`
// above the lower of m[x - debut] and m[x + 2].
TRAMIVO_VECTEURS_LARGES void marque_candidats(const std::int16_t *__restrict t,
                                              const std::int16_t *__restrict m, std::uint8_t *__restrict c,
                                              int debut, int fin, std::int16_t barre)
{
    for (int x = debut; x < fin; ++x)
        c[x] = t[x - 1] - std::min(m[x - debut], m[x + 2]) >= barre;
}

} // namespace

TRAMIVO_VECTEURS_LARGES void DetecteurCretes::lit_rangee(int y)
{
    pixels_ = reinterpret_cast<const QRgb *>(image_.image().constScanLine(y));
    reponse_.rangee(pixels_, largeur_, r_.data());
    const int n = largeur_ - kCote + 1;
    // Near the row's ends, across a row too narrow for fond_, or without the
    // pre-selection, every top is read.
    constexpr int portee = kDemiMax + kCote;
    const bool tout_lire = n < kFenetreFond || !preselection_;
    std::uint8_t *c = candidat_.data();
    std::fill(c, c + (tout_lire ? largeur_ : std::min(portee, largeur_)), std::uint8_t(1));
    std::fill(c + std::max(largeur_ - portee, 0), c + largeur_, std::uint8_t(1));
    if (n < kFenetreFond)
        return;
    // The lowest sum of three pixels over every run of kFenetreFond starts:
    // minima over runs of 2, 4, 8 then 16, each pass free of the one before
    // within itself, so that the compiler works on many pixels at once (as
    // 16-bit numbers: three responses add up to less than 2^15).
    static_assert(kFenetreFond == 16, "four doublings of the run");
    const std::int16_t *r = r_.data();
    std::int16_t *t = trois_.data(), *m = fond_.data();
    for (int a = 0; a < n; ++a)
        t[a] = std::int16_t(r[a] + r[a + 1] + r[a + 2]);
    for (int a = 0; a + 1 < n; ++a)
        m[a] = std::min(t[a], t[a + 1]);
    for (int run = 2; run < kFenetreFond; run *= 2)
        for (int a = 0; a + 2 * run <= n; ++a)
            m[a] = std::min(m[a], m[a + run]);
    if (tout_lire)
        return;
    // Inside the row, where contraste reads its sides from fond_, a ridge's
    // top stands at least the threshold above the lower side (or it is no
    // ridge, whether read from there or from its span's middle): in sums of
    // three pixels.
    const auto barre =
        std::int16_t(std::clamp(int(std::floor(float(kCote) * seuil_)) - kMargeBarre, -kBarreMax, kBarreMax));
    marque_candidats(t, m, c, portee, largeur_ - portee, barre);
}

float DetecteurCretes::moyenne(int a, int b) const
{
    // Three pixels at most: summed where they are, no running total kept.
    a = std::max(a, 0);
    b = std::min(b, largeur_ - 1);
    std::int32_t somme = 0;
    for (int x = a; x <= b; ++x)
        somme += r_[std::size_t(x)];
    return a > b ? 0.0f : float(somme) / float(b - a + 1);
}

float DetecteurCretes::contraste(int x, float &fond_g, float &fond_d) const
{
    // The lowest ground on each side within a wide line's reach, so that a
    // top anywhere on a wide line's flat core still sees past its edges.
    constexpr int portee = kDemiMax + kCote;
    static_assert(kCote == 3, "the sides are read as sums of three pixels");
    if (x >= portee && x + portee < largeur_) {
        // Inside the row: every side from 1 to the widest half-width at once.
        const std::int32_t g = fond_[std::size_t(x - portee)], d = fond_[std::size_t(x + 2)];
        fond_g = float(g) / 3.0f;
        fond_d = float(d) / 3.0f;
        return float(trois_[std::size_t(x - 1)] - std::max(g, d)) / 3.0f;
    }
    const float pic = moyenne(x - 1, x + 1);
    fond_g = fond_d = std::numeric_limits<float>::max();
    for (int h = kDemiMin; h <= kDemiMax; ++h) {
        fond_g = std::min(fond_g, moyenne(x - h - kCote, x - h - 1));
        fond_d = std::min(fond_d, moyenne(x + h + 1, x + h + kCote));
    }
    return pic - std::max(fond_g, fond_d);
}

// The tops among columns debut to fin - 1: a sum of three pixels not below
// the one before it and above the one after.
template <class Sommet>
void DetecteurCretes::sommets(int debut, int fin, Sommet sommet) const
{
    const std::int16_t *r = r_.data();
    const int w = largeur_;
    debut = std::max(debut, 1);
    fin = std::min(fin, w - 1);
    if (debut >= fin)
        return;
    std::int32_t avant = debut == 1 ? r[0] + r[0] + r[1] : r[debut - 2] + r[debut - 1] + r[debut];
    std::int32_t ici = r[debut - 1] + r[debut] + r[debut + 1];
    for (int x = debut; x < fin; ++x) {
        const std::int32_t apres = x + 2 < w ? ici - r[x - 1] + r[x + 2] : ici;
        if (ici >= avant && ici > apres)
            sommet(x);
        avant = ici;
        ici = apres;
    }
}

TRAMIVO_VECTEURS_LARGES void DetecteurCretes::cretes(int y, std::vector<Crete> &sortie, bool fins)
{
    sortie.clear();
    const int w = largeur_;
    if (w < 3)
        return;
    lit_rangee(y);
    const std::int16_t *r = r_.data();
    bool niveaux_lus = false;
    // In colour light a neutral surface, printed or not, has no response:
    // only brightness sees the gaps between strokes.
    const bool blanche = reponse_.lumiere() == Lumiere::Blanche;
    auto sommet = [&](int x) {
        float fond_g = 0, fond_d = 0;
        float meilleur = contraste(x, fond_g, fond_d);
        if (meilleur < seuil_ || sur_l_epaule(x, fond_g, fond_d, meilleur)) {
            int milieu = x;
            float g = fond_g, d = fond_d, c = meilleur;
            if (vers_le_milieu(milieu, g, d, c) && c > meilleur) {
                x = milieu;
                fond_g = g;
                fond_d = d;
                meilleur = c;
            } else if (meilleur < seuil_) {
                return;
            }
        }
        if (blanche && entre_des_traits(x, meilleur))
            return;
        // The span: where the response stays above half the ridge's height.
        const float moitie = std::max(fond_g, fond_d) + 0.5f * meilleur;
        int gauche = x, droite = x;
        while (gauche > 0 && x - gauche < kEtendueMax && r[gauche - 1] > moitie)
            --gauche;
        while (droite + 1 < w && droite - x < kEtendueMax && r[droite + 1] > moitie)
            ++droite;
        if (droite - gauche + 1 > kLargeurMax)
            return; // a lit surface, not a line
        if (!sortie.empty() && sortie.back().droite >= gauche - 1) {
            // The same span seen again (noise on a wide top): keep the higher reading.
            if (sortie.back().contraste >= meilleur)
                return;
            sortie.pop_back();
        }
        if (!niveaux_lus) {
            reponse_.niveaux(pixels_, w, niveau_.data());
            niveaux_lus = true;
        }
        sortie.push_back({0.0f, meilleur, std::int16_t(gauche), std::int16_t(droite)});
    };
    // The tops of each run of columns where one may stand high enough.
    const std::uint8_t *c = candidat_.data();
    for (int x = 0; x < w;) {
        const auto *debut = static_cast<const std::uint8_t *>(std::memchr(c + x, 1, std::size_t(w - x)));
        if (!debut)
            break;
        const int a = int(debut - c);
        const auto *fin = static_cast<const std::uint8_t *>(std::memchr(debut, 0, std::size_t(w - a)));
        const int b = fin ? int(fin - c) : w;
        sommets(a, b, sommet);
        x = b;
    }
    // The centres of the spans kept (a span seen again replaces the one before).
    for (Crete &k : sortie)
        k.centre = centre(k.gauche, k.droite, kSuivi);
    // In white light a clipped core is the top of its ridge already.
    if (reponse_.lumiere() != Lumiere::Blanche)
        fusionne_satures(sortie);
    ote_echos(sortie);
    // The centre filed, for the ridges kept only.
    for (Crete &k : sortie)
        if (fins)
            k.centre_fin = centre(k.gauche, k.droite, kFin);
}

void DetecteurCretes::fusionne_satures(std::vector<Crete> &cretes) const
{
    // A line so bright that the camera clips it shows a white core (every
    // channel at the top) between two coloured edges: two ridges with the
    // light's channel saturated all the way between them are one line.
    std::size_t n = 0;
    for (std::size_t i = 0; i < cretes.size(); ++i) {
        if (n > 0) {
            Crete &g = cretes[n - 1];
            const Crete &d = cretes[i];
            // The spans end on the core's slopes, where the camera's
            // compression may take a clipped channel a little below the
            // top: the core is the pixels between them, or where the spans
            // touch, their facing ends.
            const bool touchent = d.gauche - g.droite <= 1;
            bool sature = d.gauche - g.droite <= kCoeurMax
                && (!touchent
                    || (niveau_[std::size_t(g.droite)] >= kSature
                        && niveau_[std::size_t(d.gauche)] >= kSature));
            for (int x = g.droite + 1; sature && x < d.gauche; ++x)
                sature = niveau_[std::size_t(x)] >= kSature;
            if (sature) {
                g.droite = d.droite;
                g.contraste = std::max(g.contraste, d.contraste);
                g.centre = centre(g.gauche, g.droite, kSuivi);
                continue;
            }
        }
        cretes[n++] = cretes[i];
    }
    cretes.resize(n);
}

void DetecteurCretes::ote_echos(std::vector<Crete> &cretes)
{
    // The ripples a camera's compression leaves beside a bright line, and
    // its scattered light, are faint ridges close to it.
    auto echo = [&](const Crete &c, const Crete &voisine) {
        const float portee = float(voisine.droite - voisine.gauche + 1) + kPorteeEcho;
        return c.contraste < kEcho * voisine.contraste && std::abs(c.centre - voisine.centre) < portee;
    };
    std::vector<char> ote(cretes.size(), 0);
    for (std::size_t i = 0; i < cretes.size(); ++i)
        ote[i] = (i > 0 && echo(cretes[i], cretes[i - 1]))
            || (i + 1 < cretes.size() && echo(cretes[i], cretes[i + 1]));
    std::size_t n = 0;
    for (std::size_t i = 0; i < cretes.size(); ++i)
        if (!ote[i])
            cretes[n++] = cretes[i];
    cretes.resize(n);
}

bool DetecteurCretes::entre_des_traits(int x, float contraste_) const
{
    // A gap between two dark strokes (print, a seam) is a ridge of the
    // surface's own level: past the strokes, on both sides, even the surface's
    // darkest pixels are nearly as bright as its top. A projected line rises
    // well above the lowest ground beyond it on at least one side (in a dense
    // pattern, the gaps between the next lines).
    const int g = x - kLoin - (kFenetreFond + kCote - 1), d = x + kLoin + 1;
    const int n = largeur_ - kCote + 1;
    if (g < 0 || d + kFenetreFond > n)
        return false; // too near the picture's side to tell
    const float loin = float(std::min(fond_[std::size_t(g)], fond_[std::size_t(d)])) / float(kCote);
    return moyenne(x - 1, x + 1) - loin < kAuDessusDuLoin * contraste_;
}

bool DetecteurCretes::sur_l_epaule(int x, float fond_g, float fond_d, float contraste_) const
{
    // A top at the end of a wide flat core (a clipped channel) sees the
    // core beside it as its ground on that side: the other side lies far
    // lower than the height it is given.
    return moyenne(x - 1, x + 1) - std::min(fond_g, fond_d) > kEpaule * contraste_;
}

bool DetecteurCretes::vers_le_milieu(int &x, float &fond_g, float &fond_d, float &contraste_) const
{
    // A top on the shoulder of a wide line whose middle sags (a camera's
    // colour smoothing does that) sees the line's far side as high ground:
    // read the ridge again from the middle of the span it starts.
    const float bas = std::min(fond_g, fond_d), pic = moyenne(x - 1, x + 1);
    if (pic - bas < seuil_)
        return false;
    const float moitie = bas + 0.5f * (pic - bas);
    const std::int16_t *r = r_.data();
    int a = x, b = x;
    while (a > 0 && x - a < kLargeurMax && r[a - 1] > moitie)
        --a;
    while (b + 1 < largeur_ && b - a < kLargeurMax && r[b + 1] > moitie)
        ++b;
    if (b - a + 1 > kLargeurMax || (a + b) / 2 == x)
        return false;
    x = (a + b) / 2;
    contraste_ = contraste(x, fond_g, fond_d);
    return contraste_ >= seuil_;
}

float DetecteurCretes::centre(int gauche, int droite, const Lecture &l) const
{
    int a = gauche - l.bord, b = droite + l.bord;
    if (l.vallee) {
        const std::int16_t *n = niveau_.data();
        for (a = gauche; a > 0 && gauche - a < l.bord && n[a - 1] <= n[a];)
            --a;
        for (b = droite; b + 1 < largeur_ && b - droite < l.bord && n[b + 1] <= n[b];)
            ++b;
    }
    const float c = centre_de_masse(a, b, l);
    // Again on a window centred on the first estimate, so that the window's
    // own asymmetry does not pull the centre, when it has moved.
    const float demi = 0.5f * float(b - a);
    const int a2 = int(std::floor(c - demi + 0.5f)), b2 = int(std::floor(c + demi + 0.5f));
    if (a2 == a && b2 == b)
        return c;
    return centre_de_masse(a2, b2, l);
}

float bruit_reponse(const platform::Bitmap &image, Reponse reponse)
{
    // Down the columns, along the lines rather than across them, so that
    // even a dense pattern leaves the differences to the noise.
    const int w = image.width(), h = image.height();
    if (w < 1 || h <= kPasVertical)
        return 0;
    std::vector<std::int16_t> r(std::size_t(w), 0), s(std::size_t(w), 0);
    std::vector<std::uint32_t> histogramme(2048, 0);
    std::uint64_t total = 0;
    const int espacement = std::max(1, (h - kPasVertical) / kRangeesEchantillon);
    for (int y = espacement / 2; y + kPasVertical < h; y += espacement) {
        reponse.rangee(reinterpret_cast<const QRgb *>(image.image().constScanLine(y)), w, r.data());
        reponse.rangee(reinterpret_cast<const QRgb *>(image.image().constScanLine(y + kPasVertical)), w,
                       s.data());
        for (std::size_t x = 0; x < std::size_t(w); ++x)
            ++histogramme[std::size_t(std::min(std::abs(s[x] - r[x]), 2047))];
        total += std::uint64_t(w);
    }
    std::uint64_t vus = 0;
    std::size_t mediane = 0;
    while (mediane < histogramme.size() && 2 * (vus + histogramme[mediane]) < total)
        vus += histogramme[mediane++];
    // The difference of two pixels spreads sqrt(2) times one pixel's noise.
    return kEcartMedian * (float(mediane) + 0.5f) / std::sqrt(2.0f);
}

float seuil_cretes(float bruit)
{
    return std::max(kPlancher, kSigmas * bruit);
}

unsigned processeurs()
{
#ifdef __linux__
    cpu_set_t ensemble;
    if (sched_getaffinity(0, sizeof ensemble, &ensemble) == 0)
        return unsigned(CPU_COUNT(&ensemble));
#endif
    return std::thread::hardware_concurrency();
}

namespace {

// How strongly the ridges of one light stand above its noise on the sample rows.
float score_lumiere(const platform::Bitmap &image, Lumiere lumiere)
{
    const int h = image.height();
    const Reponse reponse(lumiere);
    const float seuil = seuil_cretes(bruit_reponse(image, reponse));
    DetecteurCretes detecteur(image, reponse, seuil);
    std::vector<Crete> cretes;
    float score = 0;
    const int espacement = std::max(1, h / kRangeesEchantillon);
    for (int y = espacement / 2; y < h; y += espacement) {
        detecteur.cretes(y, cretes, false); // only their heights count
        for (const Crete &c : cretes)
            score += c.contraste / seuil;
    }
    return score;
}

} // namespace

Lumiere lumiere_des_lignes(const platform::Bitmap &image)
{
    // Each light's score is its own: the lights are read side by side.
    constexpr int kLumieres = 4;
    std::array<float, kLumieres> scores{};
    std::atomic<int> suivante{0};
    auto travail = [&]() {
        for (int l; (l = suivante.fetch_add(1)) < kLumieres;)
            scores[std::size_t(l)] = score_lumiere(image, static_cast<Lumiere>(l));
    };
    std::vector<std::thread> fils;
    for (unsigned i = 1; i < std::min(processeurs(), unsigned(kLumieres)); ++i)
        fils.emplace_back(travail);
    travail();
    for (std::thread &f : fils)
        f.join();
    const auto couleur = std::max_element(scores.begin(), scores.begin() + 3);
    if (scores[3] > kAvantageCouleur * *couleur)
        return Lumiere::Blanche;
    return static_cast<Lumiere>(couleur - scores.begin());
}

} // namespace scan
