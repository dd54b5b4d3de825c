#include "scan/ridge_detection.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace scan {

namespace {

constexpr int kSature = 250; // a channel this high is taken as clipped by the camera
// Half-widths at which a ridge's sides are read: lines of 2 to 25 pixels.
constexpr std::array<int, 8> kDemiLargeurs{1, 2, 3, 4, 6, 8, 10, 13};
constexpr int kCote = 3;         // pixels averaged on each side of a ridge
constexpr int kBordDoux = 2;     // pixels of soft edge beyond a band's half height
constexpr int kBandeMax = 16;    // farthest a band's half height is looked for from its peak
constexpr float kSigmas = 5.0f;  // a ridge stands this many noise spreads above its sides
constexpr float kPlancher = 6.0f; // ...and never less than this, for noiseless pictures
constexpr int kRangeesEchantillon = 48;
constexpr float kEcartMedian = 1.4826f; // the spread of a Gaussian over its median absolute deviation
// A colour is chosen over brightness unless brightness finds this much more.
constexpr float kAvantageCouleur = 2.0f;

int canal(Lumiere l, QRgb p)
{
    return l == Lumiere::Rouge ? qRed(p) : l == Lumiere::Vert ? qGreen(p) : qBlue(p);
}

} // namespace

void Reponse::rangee(const QRgb *pixels, int largeur, std::int16_t *sortie) const
{
    if (lumiere_ == Lumiere::Blanche) {
        for (int x = 0; x < largeur; ++x)
            sortie[x] = std::int16_t(qRed(pixels[x]) + qGreen(pixels[x]) + qBlue(pixels[x]));
        return;
    }
    for (int x = 0; x < largeur; ++x) {
        const QRgb p = pixels[x];
        const int c = canal(lumiere_, p);
        const int autres = qRed(p) + qGreen(p) + qBlue(p) - c;
        sortie[x] = std::int16_t(c >= kSature ? 2 * c : 2 * c - autres);
    }
}

void Reponse::niveaux(const QRgb *pixels, int largeur, std::int16_t *sortie) const
{
    for (int x = 0; x < largeur; ++x)
        sortie[x] = std::int16_t(lumiere_ == Lumiere::Blanche
                                     ? qRed(pixels[x]) + qGreen(pixels[x]) + qBlue(pixels[x])
                                     : canal(lumiere_, pixels[x]));
}

DetecteurCretes::DetecteurCretes(const platform::Bitmap &image, Reponse reponse, float seuil)
    : image_(image), reponse_(reponse), seuil_(seuil), largeur_(image.width()),
      r_(std::size_t(std::max(largeur_, 0))), niveau_(r_.size()), somme_(r_.size() + 1)
{ }

float DetecteurCretes::centre_de_masse(int gauche, int droite, float fond_gauche, float fond_droit) const
{
    // The ground under the band is the line between the levels of its sides.
    const float pente = droite > gauche ? (fond_droit - fond_gauche) / float(droite - gauche) : 0.0f;
    double masse = 0, moment = 0;
    for (int x = std::max(gauche, 0); x <= std::min(droite, largeur_ - 1); ++x) {
        const float poids = float(niveau_[std::size_t(x)]) - (fond_gauche + pente * float(x - gauche));
        if (poids > 0) {
            masse += poids;
            moment += double(poids) * x;
        }
    }
    return masse > 0 ? float(moment / masse) : 0.5f * float(gauche + droite);
}

void DetecteurCretes::cretes(int y, std::vector<Crete> &sortie)
{
    sortie.clear();
    const int w = largeur_;
    if (w < 3)
        return;
    const QRgb *pixels = reinterpret_cast<const QRgb *>(image_.image().constScanLine(y));
    reponse_.rangee(pixels, w, r_.data());
    const std::int16_t *r = r_.data();
    std::int32_t *somme = somme_.data();
    somme[0] = 0;
    for (int x = 0; x < w; ++x)
        somme[x + 1] = somme[x] + r[x];
    // Mean of r over [a, b], clipped to the row.
    auto moyenne = [&](int a, int b) {
        a = std::max(a, 0);
        b = std::min(b, w - 1);
        return a > b ? 0.0f : float(somme[b + 1] - somme[a]) / float(b - a + 1);
    };
    bool niveaux_lus = false;
    std::int32_t avant = r[0] + r[0] + r[1], ici = r[0] + r[1] + r[2];
    for (int x = 1; x + 1 < w; ++x) {
        const std::int32_t apres = x + 2 < w ? ici - r[x - 1] + r[x + 2] : ici;
        const bool sommet = ici >= avant && ici > apres;
        const std::int32_t s = ici;
        avant = ici;
        ici = apres;
        if (!sommet || float(s) < 3.0f * seuil_)
            continue;
        const float pic = float(s) / 3.0f;
        float meilleur = 0, fond_g = 0, fond_d = 0;
        for (int h : kDemiLargeurs) {
            const float g = moyenne(x - h - kCote, x - h - 1), d = moyenne(x + h + 1, x + h + kCote);
            if (pic - std::max(g, d) > meilleur) {
                meilleur = pic - std::max(g, d);
                fond_g = g;
                fond_d = d;
            }
        }
        if (meilleur < seuil_)
            continue;
        // The band: where the response stays above half the ridge's height.
        const float moitie = std::max(fond_g, fond_d) + 0.5f * meilleur;
        int gauche = x, droite = x;
        while (gauche > 0 && x - gauche < kBandeMax && r[gauche - 1] > moitie)
            --gauche;
        while (droite + 1 < w && droite - x < kBandeMax && r[droite + 1] > moitie)
            ++droite;
        if (!sortie.empty() && sortie.back().droite >= gauche - 1) {
            // The same band seen again (noise on a wide top): keep the higher reading.
            if (sortie.back().contraste >= meilleur)
                continue;
            sortie.pop_back();
        }
        if (!niveaux_lus) {
            reponse_.niveaux(pixels, w, niveau_.data());
            niveaux_lus = true;
        }
        auto niveau_moyen = [&](int a, int b) {
            float t = 0;
            int n = 0;
            for (int i = std::max(a, 0); i <= std::min(b, w - 1); ++i, ++n)
                t += float(niveau_[std::size_t(i)]);
            return n ? t / float(n) : 0.0f;
        };
        const int a = gauche - kBordDoux, b = droite + kBordDoux;
        float c = centre_de_masse(a, b, niveau_moyen(a - kCote, a - 1), niveau_moyen(b + 1, b + kCote));
        // Again on a window centred on the first estimate, so that the
        // window's own asymmetry does not pull the centre.
        const float demi = 0.5f * float(b - a);
        const int a2 = int(std::lround(c - demi)), b2 = int(std::lround(c + demi));
        c = centre_de_masse(a2, b2, niveau_moyen(a2 - kCote, a2 - 1), niveau_moyen(b2 + 1, b2 + kCote));
        sortie.push_back({c, meilleur, std::int16_t(gauche), std::int16_t(droite)});
    }
}

float bruit_reponse(const platform::Bitmap &image, Reponse reponse)
{
    const int w = image.width(), h = image.height();
    if (w < 3 || h < 1)
        return 0;
    std::vector<std::int16_t> r(std::size_t(w), 0);
    std::vector<std::uint32_t> histogramme(2048, 0);
    std::uint64_t total = 0;
    const int pas = std::max(1, h / kRangeesEchantillon);
    for (int y = pas / 2; y < h; y += pas) {
        reponse.rangee(reinterpret_cast<const QRgb *>(image.image().constScanLine(y)), w, r.data());
        for (int x = 0; x + 2 < w; ++x) {
            ++histogramme[std::size_t(std::min(std::abs(r[std::size_t(x + 2)] - r[std::size_t(x)]), 2047))];
            ++total;
        }
    }
    std::uint64_t vus = 0;
    std::size_t mediane = 0;
    while (mediane < histogramme.size() && 2 * (vus + histogramme[mediane]) < total)
        vus += histogramme[mediane++];
    // The difference of two pixels spreads sqrt(2) times one pixel's noise.
    return kEcartMedian * float(mediane) / std::sqrt(2.0f);
}

float seuil_cretes(float bruit)
{
    return std::max(kPlancher, kSigmas * bruit);
}

Lumiere lumiere_des_lignes(const platform::Bitmap &image)
{
    const int h = image.height();
    std::array<float, 4> scores{};
    std::vector<Crete> cretes;
    for (int l = 0; l < 4; ++l) {
        const Reponse reponse(static_cast<Lumiere>(l));
        const float seuil = seuil_cretes(bruit_reponse(image, reponse));
        DetecteurCretes detecteur(image, reponse, seuil);
        const int pas = std::max(1, h / kRangeesEchantillon);
        for (int y = pas / 2; y < h; y += pas) {
            detecteur.cretes(y, cretes);
            for (const Crete &c : cretes)
                scores[std::size_t(l)] += c.contraste / seuil;
        }
    }
    const auto couleur = std::max_element(scores.begin(), scores.begin() + 3);
    if (scores[3] > kAvantageCouleur * *couleur)
        return Lumiere::Blanche;
    return static_cast<Lumiere>(couleur - scores.begin());
}

} // namespace scan
