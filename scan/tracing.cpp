// The colour-step detector, the zone search around a click, the line tracer
// and the commit of the trace buffer into the line table.
//
// Every toolbar value is accepted, however absurd (a zone or a distance of a
// billion, a negative threshold), so the loops are bounded by what can hold a
// step and by the buffer rows, never by the parameters themselves:
//  - with a threshold of 0 or more a step needs a pixel brighter than its left
//    neighbour, so only pixels inside the picture can be steps;
//  - with a negative threshold a rise of 0 counts, so every position whose
//    pixel and left neighbour both lie outside the picture is a red step.
// Nothing can change a toolbar value while a click is being handled, so the
// searches read the threshold once per zone row or band, and the results are
// those of probing every position one by one.

#include "scan/Childwin.h"

#include <QImage>
#include <QRadioButton>
#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace scan {

namespace {

constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

std::int32_t sature(std::int64_t v)
{
    return static_cast<std::int32_t>(std::clamp(v, kInt32Min, kInt32Max));
}

// Rises lie between -255 and 255, so a threshold outside [-256, 255] acts as
// its nearest bound; this keeps the per-pixel work in plain ints.
int seuil_pixel(std::int64_t seuil)
{
    return static_cast<int>(std::clamp<std::int64_t>(seuil, -256, 255));
}

// The detector's rule on one pair of pixels (0 stands for a pixel outside):
// blue, then green, then red, each overriding the one before.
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

// Read access to the reference bitmap, rows and columns in 64 bits.
class Reference {
public:
    explicit Reference(const platform::Bitmap &bitmap)
        : image_(bitmap.image()), largeur_(bitmap.isNull() ? 0 : bitmap.width()),
          hauteur_(bitmap.isNull() ? 0 : bitmap.height())
    { }

    std::int64_t largeur() const { return largeur_; }
    std::int64_t hauteur() const { return hauteur_; }
    bool ligne_dedans(std::int64_t y) const { return y >= 0 && y < hauteur_; }

    QRgb pixel(std::int64_t x, std::int64_t y) const
    {
        if (x < 0 || x >= largeur_ || !ligne_dedans(y))
            return 0;
        return reinterpret_cast<const QRgb *>(image_.constScanLine(int(y)))[x];
    }

    Canal canal(std::int64_t x, std::int64_t y, int seuil) const
    {
        return canal_de(pixel(x - 1, y), pixel(x, y), seuil);
    }

    // The first column u of [u1, u2] on row y (inside the picture) whose code
    // `retenu` accepts, or -1. Columns must lie in [0, largeur]: on column
    // `largeur` the pixel itself is outside and reads black.
    template <class Retenu>
    std::int64_t premier(std::int64_t y, std::int64_t u1, std::int64_t u2, int seuil, Retenu retenu) const
    {
        if (u1 > u2)
            return -1;
        const auto *ligne = reinterpret_cast<const QRgb *>(image_.constScanLine(int(y)));
        const std::int64_t fin_dedans = std::min(u2, largeur_ - 1);
        const auto essaie = [&](std::int64_t u) {
            const QRgb gauche = u > 0 ? ligne[u - 1] : 0;
            return une_hausse(gauche, ligne[u], seuil) && retenu(canal_de(gauche, ligne[u], seuil));
        };
        std::int64_t u = u1;
#if defined(__SSE2__)
        // Four pixels at a time: with a threshold of 0 or more, a rise above
        // it is a saturated byte difference above it. Only blocks holding
        // one are looked at pixel by pixel.
        if (seuil >= 0) {
            if (u == 0 && u <= fin_dedans) {
                if (essaie(0))
                    return 0;
                u = 1;
            }
            const __m128i s = _mm_set1_epi8(static_cast<char>(seuil));
            const __m128i couleurs = _mm_set1_epi32(0x00FFFFFF);
            const __m128i zero = _mm_setzero_si128();
            for (; u + 3 <= fin_dedans; u += 4) {
                const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i *>(ligne + u));
                const __m128i gauches = _mm_loadu_si128(reinterpret_cast<const __m128i *>(ligne + u - 1));
                const __m128i au_dela =
                    _mm_and_si128(_mm_subs_epu8(_mm_subs_epu8(pixels, gauches), s), couleurs);
                if (_mm_movemask_epi8(_mm_cmpeq_epi8(au_dela, zero)) == 0xFFFF)
                    continue;
                for (std::int64_t k = u; k < u + 4; ++k)
                    if (essaie(k))
                        return k;
            }
        }
#endif
        for (; u <= fin_dedans; ++u)
            if (essaie(u))
                return u;
        if (u2 >= largeur_ && largeur_ > 0 && u1 <= largeur_
            && retenu(canal_de(ligne[largeur_ - 1], 0, seuil)))
            return largeur_;
        return -1;
    }

private:
    const QImage &image_;
    std::int64_t largeur_;
    std::int64_t hauteur_;
};

platform::Colour marque_de(Canal canal)
{
    switch (canal) {
    case CanalRouge:
        return kMarqueRouge;
    case CanalVert:
        return kMarqueVert;
    default:
        return kMarqueBleu;
    }
}

} // namespace

std::int64_t TMDIChild::seuil() const
{
    return 2 * std::int64_t(toolbar_.SpinLimite->value());
}

Canal TMDIChild::canal_en(std::int64_t x, std::int64_t y, std::int64_t seuil) const
{
    return Reference(Image_arriere_plan->bitmap()).canal(x, y, seuil_pixel(seuil));
}

Canal TMDIChild::detect_difference(std::int32_t x, std::int32_t y) const
{
    return canal_en(x, y, seuil());
}

// The first step of the (2r + 1)-square around (x, y), rows top to bottom and
// columns left to right.
bool TMDIChild::cherche_zone(std::int64_t x, std::int64_t y, std::int64_t r, Point64 &trouve,
                             Canal &canal) const
{
    const Reference ref(Image_arriere_plan->bitmap());
    const std::int64_t x1 = x - r, x2 = x + r, y1 = y - r, y2 = y + r;
    const auto un_pas = [](Canal c) { return c != CanalAucun; };
    const auto retient = [&](std::int64_t u, std::int64_t v, int s) {
        trouve = {u, v};
        canal = ref.canal(u, v, s);
        return true;
    };

    if (seuil_pixel(seuil()) >= 0) {
        // Only pixels of the picture can be steps.
        const std::int64_t v1 = std::max<std::int64_t>(y1, 0);
        const std::int64_t v2 = std::min(y2, ref.hauteur() - 1);
        const std::int64_t u1 = std::max<std::int64_t>(x1, 0);
        const std::int64_t u2 = std::min(x2, ref.largeur() - 1);
        for (std::int64_t v = v1; v <= v2 && u1 <= u2; ++v) {
            const int s = seuil_pixel(seuil());
            const std::int64_t u = ref.premier(v, u1, u2, s, un_pas);
            if (u >= 0)
                return retient(u, v, s);
        }
        return false;
    }

    // Negative threshold: a position with both pixels outside is a step, so
    // the search ends on the first row outside the picture, and within a row
    // at the first column left of 0 or right of the picture's last column + 1.
    for (std::int64_t v = y1; v <= y2; ++v) {
        const int s = seuil_pixel(seuil());
        if (!ref.ligne_dedans(v) || x1 < 0 || x1 > ref.largeur())
            return retient(x1, v, s);
        const std::int64_t u = ref.premier(v, x1, std::min(x2, ref.largeur()), s, un_pas);
        if (u >= 0)
            return retient(u, v, s);
        if (x2 > ref.largeur())
            return retient(ref.largeur() + 1, v, s);
    }
    return false;
}

void TMDIChild::select_zone(std::int32_t x, std::int32_t y)
{
    const std::int64_t r = toolbar_.Spinzone->value();
    if (r < 0)
        return;
    Point64 pas_trouve;
    Canal canal = CanalAucun;
    if (!cherche_zone(x, y, r, pas_trouve, canal))
        return;
    const Point64 depart{pas_trouve.x, pas_trouve.y - 1}; // one row above the step
    x_courant = sature(depart.x);
    y_courant = sature(depart.y);
    suivre(canal, depart);
}

// The first column offset j of the band at depth i (row `ligne`, columns
// x0 - (i + 2) to x0 + (i + 2)) whose probe finds `canal`.
bool TMDIChild::premier_dans_bande(Canal canal, std::int64_t seuil, std::int64_t x0, std::int64_t ligne,
                                   std::int64_t i, std::int64_t &j) const
{
    const Reference ref(Image_arriere_plan->bitmap());
    const int s = seuil_pixel(seuil);
    const std::int64_t gauche = x0 - (i + 2), droite = x0 + (i + 2);
    const bool dehors_trouve = s < 0 && canal == CanalRouge; // positions outside are steps of this code
    const auto retenu = [canal](Canal c) { return c == canal; };

    if (!ref.ligne_dedans(ligne)) {
        if (!dehors_trouve)
            return false;
        j = -(i + 2);
        return true;
    }
    if (dehors_trouve) {
        if (gauche < 0 || gauche > ref.largeur()) {
            j = -(i + 2);
            return true;
        }
        const std::int64_t u = ref.premier(ligne, gauche, std::min(droite, ref.largeur()), s, retenu);
        if (u >= 0) {
            j = u - x0;
            return true;
        }
        if (droite > ref.largeur()) {
            j = ref.largeur() + 1 - x0;
            return true;
        }
        return false;
    }
    const std::int64_t u =
        ref.premier(ligne, std::max<std::int64_t>(gauche, 0), std::min(droite, ref.largeur()), s, retenu);
    if (u < 0)
        return false;
    j = u - x0;
    return true;
}

void TMDIChild::suivi_ligne(Canal canal)
{
    suivre(canal, {x_courant, y_courant});
}

void TMDIChild::suivre(Canal canal, Point64 depart)
{
    if (toolbar_.SpinLigne->value() != ligne_courante) {
        recopiepreced();
        const std::int64_t haut = std::min<std::int64_t>(fin, kBufferRows);
        for (std::int64_t r = 1; r <= haut; ++r)
            pts_ligne[r] = 0;
    }
    ligne_courante = toolbar_.SpinLigne->value();

    Point64 courant = depart;
    // Above the picture with a negative threshold, the first probe of every
    // step (one row down, three columns left) is a red step: such a trace
    // walks down-left one row per step, on rows no buffer holds, until it
    // reaches the row above the picture.
    if (canal == CanalRouge && courant.y < -1 && seuil_pixel(seuil()) < 0
        && toolbar_.SpinDistance->value() >= 1) {
        const std::int64_t pas_faits = -1 - courant.y;
        courant.x -= 3 * pas_faits;
        courant.y = -1;
    }

    bool continuer = true;
    while (continuer)
        pas(canal, courant, continuer);
    x_courant = sature(courant.x);
    y_courant = sature(courant.y);
}

void TMDIChild::triangle(Canal canal, bool &continuer)
{
    Point64 courant{x_courant, y_courant};
    pas(canal, courant, continuer);
    x_courant = sature(courant.x);
    y_courant = sature(courant.y);
}

// One step: bands of 2i + 5 columns at depths 1, 2, ... below the current
// point; the shallowest band wins, and in it the left-most probe. Every probe
// that misses ends the trace unless a later one of the same step matches, and
// leaves fin on its row. Rows below the last buffer row are never probed.
void TMDIChild::pas(Canal canal, Point64 &courant, bool &continuer)
{
    continuer = true;
    const std::int64_t x0 = courant.x, y0 = courant.y;
    const Reference ref(Image_arriere_plan->bitmap());
    std::int64_t i = 1;
    std::int64_t distance = 0;
    for (;;) {
        distance = toolbar_.SpinDistance->value();
        if (i > distance || y0 + i > kBufferRows)
            break;
        const std::int64_t s = seuil();
        const std::int64_t ligne = y0 + i;
        const bool dehors_trouve = seuil_pixel(s) < 0 && canal == CanalRouge;
        if (!dehors_trouve && !ref.ligne_dedans(ligne)) {
            // No band on a row outside the picture holds a step of this code:
            // skip all of them at once, as their probes would all miss.
            const std::int64_t derniere = std::min(distance, kBufferRows - y0);
            const std::int64_t jusqu_a = ligne < 0 ? std::min(-y0 - 1, derniere) : derniere;
            fin = sature(y0 + jusqu_a);
            continuer = false;
            i = jusqu_a + 1;
            continue;
        }
        std::int64_t j = 0;
        if (premier_dans_bande(canal, s, x0, ligne, i, j)) {
            if (j > -(i + 2))
                fin = sature(ligne); // the probes left of the match missed
            place_trouve(canal, courant, i, j, continuer);
            return;
        }
        fin = sature(ligne);
        continuer = false;
        ++i;
    }
    if (i == 1) {
        // No row examined: a distance below 1 ends the trace at once; at the
        // last buffer row the trace stops there.
        continuer = false;
        if (distance >= 1)
            fin = kBufferRows;
    }
}

void TMDIChild::cree_pts(Canal trouve, Canal canal, std::int32_t i, std::int32_t j, std::int32_t x_sonde,
                         std::int32_t y_sonde, bool &continuer)
{
    if (trouve != canal) {
        continuer = false;
        fin = y_sonde;
        return;
    }
    Point64 courant{std::int64_t(x_sonde) - j, std::int64_t(y_sonde) - i};
    place_trouve(canal, courant, i, j, continuer);
    x_courant = sature(courant.x);
    y_courant = sature(courant.y);
}

// A match at depth i, offset j: the skipped rows get interpolated columns,
// then the probed row its own; the current point moves there.
void TMDIChild::place_trouve(Canal canal, Point64 &courant, std::int64_t i, std::int64_t j, bool &continuer)
{
    const platform::Colour marque = marque_de(canal);
    const std::int64_t x0 = courant.x, y0 = courant.y;
    if (i > 1) {
        // The quotient first, in extended precision, then times k, rounded
        // half to even. Only rows the picture or the buffer can show matter.
        const long double quotient = static_cast<long double>(j) / static_cast<long double>(i);
        const std::int64_t k1 = std::max<std::int64_t>(1, -y0);
        const std::int64_t k2 = std::min<std::int64_t>(i - 1, kBufferRows - y0);
        for (std::int64_t k = k1; k <= k2; ++k) {
            const long double decalage = std::nearbyint(quotient * static_cast<long double>(k));
            place(x0 + static_cast<std::int64_t>(decalage), y0 + k, marque);
        }
    }
    place(x0 + j, y0 + i, marque);
    courant = {x0 + j, y0 + i};
    continuer = true;
}

// Rows 1..2048 are stored, the point they held painted over in black. A point
// on row 0 is painted but has no buffer row, like a point on column 0 that is
// stored as "no point". A column no buffer entry can hold is dropped.
void TMDIChild::place(std::int64_t colonne, std::int64_t ligne, platform::Colour marque)
{
    if (ligne < 0 || ligne > kBufferRows || colonne < kInt32Min || colonne > kInt32Max)
        return;
    if (ligne == 0) {
        peint(colonne, ligne, marque);
        return;
    }
    std::int32_t &point = pts_ligne[ligne];
    if (point != 0)
        peint(point, ligne, kMarqueRemplace);
    point = static_cast<std::int32_t>(colonne);
    peint(colonne, ligne, marque);
}

void TMDIChild::peint(std::int64_t colonne, std::int64_t ligne, platform::Colour marque)
{
    if (colonne < 0 || ligne < 0 || colonne > kInt32Max || ligne > kInt32Max)
        return;
    Image1->canvas().setPixel(int(colonne), int(ligne), marque);
}

void TMDIChild::recopiepreced()
{
    // A line number the table cannot hold keeps nothing; its marks stay in
    // their trace colour.
    const bool dans_table = ligne_courante >= 1 && ligne_courante <= kLineCount;
    const std::int64_t haut = std::min<std::int64_t>(fin, kBufferRows);
    for (std::int64_t r = 1; r <= haut; ++r) {
        const std::int32_t x = pts_ligne[r];
        if (x == 0 || !dans_table)
            continue;
        lignes.at(ligne_courante, int(r)).x = x;
        peint(x, r, kMarqueValide);
    }
}

} // namespace scan
