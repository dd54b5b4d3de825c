// The colour-step detector and its searches.
//
// Every toolbar value is accepted, however absurd (a zone or a distance of a
// billion, a negative threshold), so the searches are bounded by what can
// hold a step, never by the parameters themselves:
//  - with a threshold of 0 or more a step needs a pixel brighter than its left
//    neighbour, so only pixels inside the picture can be steps;
//  - with a negative threshold a rise of 0 counts, so every position whose
//    pixel and left neighbour both lie outside the picture is a red step.
// The results are those of probing every position one by one.

#include "scan/detector.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace scan {

namespace {

inline Canal canal_de(QRgb gauche, QRgb pixel, int seuil)
{
    Canal canal = CanalAucun;
    if (qBlue(pixel) - qBlue(gauche) > seuil)
        canal = CanalBleu;
    if (qGreen(pixel) - qGreen(gauche) > seuil)
        canal = CanalVert;
    if (qRed(pixel) - qRed(gauche) > seuil)
        canal = CanalRouge;
    return canal;
}

inline bool une_hausse(QRgb gauche, QRgb pixel, int seuil)
{
    return qRed(pixel) - qRed(gauche) > seuil || qGreen(pixel) - qGreen(gauche) > seuil
        || qBlue(pixel) - qBlue(gauche) > seuil;
}

} // namespace

int seuil_pixel(std::int64_t seuil)
{
    return static_cast<int>(std::clamp<std::int64_t>(seuil, -256, 255));
}

Detector::Detector(const platform::Bitmap &reference)
    : image_(reference.image()), largeur_(reference.isNull() ? 0 : reference.width()),
      hauteur_(reference.isNull() ? 0 : reference.height())
{ }

QRgb Detector::pixel(std::int64_t x, std::int64_t y) const
{
    if (x < 0 || x >= largeur_ || !rangee_dedans(y))
        return 0;
    return pixels_rangee(y)[x];
}

Canal Detector::canal(std::int64_t x, std::int64_t y, std::int64_t seuil) const
{
    return canal_de(pixel(x - 1, y), pixel(x, y), seuil_pixel(seuil));
}

// The first column u of [u1, u2] on row y (inside the picture) whose code
// `retenu` accepts, or -1. Columns must lie in [0, largeur]: on column
// `largeur` the pixel itself is outside and reads black.
template <class Retenu>
std::int64_t Detector::premier(std::int64_t y, std::int64_t u1, std::int64_t u2, int seuil,
                               Retenu retenu) const
{
    if (u1 > u2)
        return -1;
    const QRgb *pixels = pixels_rangee(y);
    const std::int64_t derniere_dedans = std::min(u2, largeur_ - 1);
    const auto essaie = [&](std::int64_t u) {
        const QRgb gauche = u > 0 ? pixels[u - 1] : 0;
        return une_hausse(gauche, pixels[u], seuil) && retenu(canal_de(gauche, pixels[u], seuil));
    };
    std::int64_t u = u1;
#if defined(__SSE2__)
    // Four pixels at a time: with a threshold of 0 or more, a rise above it
    // is a saturated byte difference above it. Only blocks holding one are
    // looked at pixel by pixel.
    if (seuil >= 0) {
        if (u == 0 && u <= derniere_dedans) {
            if (essaie(0))
                return 0;
            u = 1;
        }
        const __m128i s = _mm_set1_epi8(static_cast<char>(seuil));
        const __m128i couleurs = _mm_set1_epi32(0x00FFFFFF);
        const __m128i zero = _mm_setzero_si128();
        for (; u + 3 <= derniere_dedans; u += 4) {
            const __m128i courants = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pixels + u));
            const __m128i gauches = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pixels + u - 1));
            const __m128i au_dela =
                _mm_and_si128(_mm_subs_epu8(_mm_subs_epu8(courants, gauches), s), couleurs);
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(au_dela, zero)) == 0xFFFF)
                continue;
            for (std::int64_t k = u; k < u + 4; ++k)
                if (essaie(k))
                    return k;
        }
    }
#endif
    for (; u <= derniere_dedans; ++u)
        if (essaie(u))
            return u;
    if (u2 >= largeur_ && largeur_ > 0 && u1 <= largeur_ && retenu(canal_de(pixels[largeur_ - 1], 0, seuil)))
        return largeur_;
    return -1;
}

bool Detector::cherche_zone(std::int64_t x, std::int64_t y, std::int64_t r, const TracerSettings &settings,
                            Point64 &trouve, Canal &canal_trouve) const
{
    const std::int64_t x1 = x - r, x2 = x + r, y1 = y - r, y2 = y + r;
    const auto seuil = [&] { return seuil_pixel(2 * std::int64_t(settings.limite())); };
    const auto une_marche = [](Canal c) { return c != CanalAucun; };
    const auto retient = [&](std::int64_t u, std::int64_t v, int s) {
        trouve = {u, v};
        canal_trouve = canal(u, v, s);
        return true;
    };

    if (seuil() >= 0) {
        // Only pixels of the picture can be steps.
        const std::int64_t v1 = std::max<std::int64_t>(y1, 0);
        const std::int64_t v2 = std::min(y2, hauteur_ - 1);
        const std::int64_t u1 = std::max<std::int64_t>(x1, 0);
        const std::int64_t u2 = std::min(x2, largeur_ - 1);
        for (std::int64_t v = v1; v <= v2 && u1 <= u2; ++v) {
            const int s = seuil();
            const std::int64_t u = premier(v, u1, u2, s, une_marche);
            if (u >= 0)
                return retient(u, v, s);
        }
        return false;
    }

    // Negative threshold: a position with both pixels outside is a step, so
    // the search ends on the first row outside the picture, and within a row
    // at the first column left of 0 or right of the picture's last column + 1.
    for (std::int64_t v = y1; v <= y2; ++v) {
        const int s = seuil();
        if (!rangee_dedans(v) || x1 < 0 || x1 > largeur_)
            return retient(x1, v, s);
        const std::int64_t u = premier(v, x1, std::min(x2, largeur_), s, une_marche);
        if (u >= 0)
            return retient(u, v, s);
        if (x2 > largeur_)
            return retient(largeur_ + 1, v, s);
    }
    return false;
}

bool Detector::premier_dans_bande(Canal canal_cherche, std::int64_t seuil, std::int64_t x0,
                                  std::int64_t rangee, std::int64_t i, std::int64_t &j) const
{
    const int s = seuil_pixel(seuil);
    const std::int64_t gauche = x0 - (i + 2), droite = x0 + (i + 2);
    const bool dehors_trouve =
        s < 0 && canal_cherche == CanalRouge; // positions outside are steps of this code
    const auto retenu = [canal_cherche](Canal c) { return c == canal_cherche; };

    if (!rangee_dedans(rangee)) {
        if (!dehors_trouve)
            return false;
        j = -(i + 2);
        return true;
    }
    if (dehors_trouve) {
        if (gauche < 0 || gauche > largeur_) {
            j = -(i + 2);
            return true;
        }
        const std::int64_t u = premier(rangee, gauche, std::min(droite, largeur_), s, retenu);
        if (u >= 0) {
            j = u - x0;
            return true;
        }
        if (droite > largeur_) {
            j = largeur_ + 1 - x0;
            return true;
        }
        return false;
    }
    const std::int64_t u =
        premier(rangee, std::max<std::int64_t>(gauche, 0), std::min(droite, largeur_), s, retenu);
    if (u < 0)
        return false;
    j = u - x0;
    return true;
}

std::int64_t Detector::premiere_marche(std::int64_t y, std::int64_t u1, std::int64_t u2, int seuil) const
{
    if (!rangee_dedans(y) || largeur_ == 0)
        return -1;
    return premier(y, std::max<std::int64_t>(u1, 0), std::min(u2, largeur_ - 1), seuil,
                   [](Canal c) { return c != CanalAucun; });
}

std::int64_t Detector::premiere_chute(Canal canal_cherche, std::int64_t y, std::int64_t u1, std::int64_t u2,
                                      int seuil) const
{
    if (!rangee_dedans(y))
        return -1;
    const QRgb *pixels = pixels_rangee(y);
    for (std::int64_t u = std::max<std::int64_t>(u1, 1); u <= std::min(u2, largeur_ - 1); ++u)
        if (niveau(canal_cherche, pixels[u - 1]) - niveau(canal_cherche, pixels[u]) > seuil)
            return u;
    return -1;
}

} // namespace scan
