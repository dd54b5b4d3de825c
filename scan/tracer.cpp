// The line tracer and the commit of the trace buffer into the line table.
//
// Every toolbar value is accepted, however absurd, so the loops are bounded by
// what can hold a step (see detector.cpp) and by the buffer rows, never by the
// parameters themselves. Nothing can change a toolbar value while a click is
// being handled, so the searches read the threshold once per band, and the
// results are those of probing every position one by one.

#include "scan/tracer.h"

#include "scan/line_centre.h"
#include "scan/sature.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

namespace scan {

namespace {

constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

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

void PlainSettings::setLigne(std::int64_t v)
{
    SpinLigne = sature(v);
}

// The buffer holds every row of the picture: rows past 2048 are like any other.
Tracer::Tracer(const TraceContext &context) : c_(context), detecteur_(context.reference)
{
    c_.buffer.couvre(detecteur_.hauteur() - 1);
}

platform::Bitmap &Tracer::travail()
{
    if (!travail_)
        travail_ = &c_.travail();
    return *travail_;
}

std::int64_t Tracer::seuil() const
{
    return 2 * std::int64_t(c_.settings.limite());
}

Canal Tracer::detect_difference(std::int32_t x, std::int32_t y) const
{
    return detecteur_.canal(x, y, seuil());
}

void Tracer::select_zone(std::int32_t x, std::int32_t y)
{
    const std::int64_t r = c_.settings.zone();
    if (r < 0)
        return;
    Point64 marche;
    Canal canal = CanalAucun;
    if (!detecteur_.cherche_zone(x, y, r, c_.settings, marche, canal))
        return;
    const Point64 depart{marche.x, marche.y - 1}; // one row above the step
    c_.x_courant = sature(depart.x);
    c_.y_courant = sature(depart.y);
    suivi_ligne(canal, depart);
}

void Tracer::suivi_ligne(Canal canal, Point64 depart)
{
    if (c_.settings.ligne() != c_.ligne_courante) {
        recopiepreced();
        vide_tampon();
    }
    c_.ligne_courante = c_.settings.ligne();

    Point64 courant = depart;
    // Above the picture with a negative threshold, the first probe of every
    // trace step (one row down, three columns left) is a red step: such a
    // trace walks down-left one row per trace step, on rows no buffer holds,
    // until it reaches the row above the picture.
    if (canal == CanalRouge && courant.y < -1 && seuil_pixel(seuil()) < 0 && c_.settings.distance() >= 1) {
        const std::int64_t pas_faits = -1 - courant.y;
        courant.x -= 3 * pas_faits;
        courant.y = -1;
    }

    bool continuer = true;
    while (continuer)
        pas(canal, courant, continuer);
    c_.x_courant = sature(courant.x);
    c_.y_courant = sature(courant.y);
}

// Every probe that misses ends the trace unless a later one of the same trace
// step matches, and leaves fin on its row. Rows below the last buffer row are
// never probed.
void Tracer::pas(Canal canal, Point64 &courant, bool &continuer)
{
    std::int32_t &fin = c_.buffer.fin;
    continuer = true;
    const std::int64_t x0 = courant.x, y0 = courant.y;
    const std::int64_t bas = c_.buffer.derniere();
    std::int64_t i = 1;
    std::int64_t distance = 0;
    for (;;) {
        distance = c_.settings.distance();
        if (i > distance || y0 + i > bas)
            break;
        const std::int64_t s = seuil();
        const std::int64_t rangee = y0 + i;
        const bool dehors_trouve = seuil_pixel(s) < 0 && canal == CanalRouge;
        if (!dehors_trouve && !detecteur_.rangee_dedans(rangee)) {
            // No band on a row outside the picture holds a step of this code:
            // skip all of them at once, as their probes would all miss.
            const std::int64_t derniere = std::min(distance, bas - y0);
            const std::int64_t jusqu_a = rangee < 0 ? std::min(-y0 - 1, derniere) : derniere;
            fin = sature(y0 + jusqu_a);
            continuer = false;
            i = jusqu_a + 1;
            continue;
        }
        std::int64_t j = 0;
        if (detecteur_.premier_dans_bande(canal, s, x0, rangee, i, j)) {
            if (j > -(i + 2))
                fin = sature(rangee); // the probes left of the match missed
            place_trouve(canal, courant, i, j, continuer);
            return;
        }
        fin = sature(rangee);
        continuer = false;
        ++i;
    }
    if (i == 1) {
        // No row examined: a distance below 1 ends the trace at once; at the
        // last buffer row the trace stops there.
        continuer = false;
        if (distance >= 1)
            fin = sature(bas);
    }
}

void Tracer::place_trouve(Canal canal, Point64 &courant, std::int64_t i, std::int64_t j, bool &continuer)
{
    const platform::Colour marque = marque_de(canal);
    const std::int64_t x0 = courant.x, y0 = courant.y;
    if (i > 1) {
        // The quotient first, in extended precision, then times k, rounded
        // half to even. Only rows the picture or the buffer can show matter.
        const long double quotient = static_cast<long double>(j) / static_cast<long double>(i);
        const std::int64_t k1 = std::max<std::int64_t>(1, -y0);
        const std::int64_t k2 = std::min<std::int64_t>(i - 1, c_.buffer.derniere() - y0);
        for (std::int64_t k = k1; k <= k2; ++k) {
            const long double decalage = std::nearbyint(quotient * static_cast<long double>(k));
            place(x0 + static_cast<std::int64_t>(decalage), y0 + k, marque, canal);
        }
    }
    place(x0 + j, y0 + i, marque, canal);
    courant = {x0 + j, y0 + i};
    continuer = true;
}

// The buffer's rows are stored with the channel followed, the point they held
// painted over in black. A point on row 0 is painted but has no buffer row,
// like a point on column 0 that is stored as "no point". A column no buffer
// entry can hold is dropped.
void Tracer::place(std::int64_t colonne, std::int64_t rangee, platform::Colour marque, Canal canal)
{
    if (rangee < 0 || rangee > c_.buffer.derniere() || colonne < kInt32Min || colonne > kInt32Max)
        return;
    if (rangee == 0) {
        peint(colonne, rangee, marque);
        return;
    }
    std::int32_t &point = c_.buffer.pts_ligne[std::size_t(rangee)];
    if (point != 0)
        peint(point, rangee, kMarqueRemplace);
    point = static_cast<std::int32_t>(colonne);
    c_.buffer.canaux[std::size_t(rangee)] = std::uint8_t(canal);
    peint(colonne, rangee, marque);
}

void Tracer::peint(std::int64_t colonne, std::int64_t rangee, platform::Colour marque)
{
    if (colonne < 0 || rangee < 0 || colonne > kInt32Max || rangee > kInt32Max)
        return;
    marque_pixel(colonne, rangee, marque);
}

// As peint on each point of buffer rows premiere..derniere, with the working
// bitmap's pixels found once rather than a row address asked for per point.
void Tracer::peint_tampon(std::int64_t premiere, std::int64_t derniere, platform::Colour marque)
{
    QImage &image = travail().image();
    const int largeur = image.width(), hauteur = image.height();
    uchar *pixels = nullptr;
    const QRgb valeur = platform::rgb32FromColour(marque);
    for (std::int64_t r = premiere; r <= derniere; ++r) {
        const std::int32_t x = c_.buffer.pts_ligne[std::size_t(r)];
        if (x <= 0) // no point; a negative column is not painted
            continue;
        if (x >= largeur || r >= hauteur) { // outside the bitmap: noted, nothing written
            if (c_.marques)
                c_.marques->note(x, std::int32_t(r), 0, marque);
            continue;
        }
        if (!pixels) {
            travail().detach(); // pixels of its own, as a first write would
            pixels = image.bits();
        }
        QRgb &pixel = reinterpret_cast<QRgb *>(pixels + r * image.bytesPerLine())[x];
        if (c_.marques)
            c_.marques->note(x, std::int32_t(r), platform::colourFromRgb32(pixel), marque);
        pixel = valeur;
    }
}

// The commit's clearing: buffer rows 1..fin back to 0.
void Tracer::vide_tampon()
{
    const std::int64_t haut = std::min<std::int64_t>(c_.buffer.fin, c_.buffer.derniere());
    for (std::int64_t r = 1; r <= haut; ++r)
        c_.buffer.pts_ligne[std::size_t(r)] = 0;
}

// Each point is kept with its line's centre on its row, measured on the
// reference image in the channel the point's step was found in.
void Tracer::recopiepreced()
{
    // A line number the table cannot hold keeps nothing; its marks stay in
    // their trace colour.
    if (c_.ligne_courante < 1 || c_.ligne_courante > kLignesMax)
        return;
    const std::int64_t haut = std::min<std::int64_t>(c_.buffer.fin, c_.buffer.derniere());
    const auto &pts = c_.buffer.pts_ligne;
    const auto debut = pts.begin() + 1, fin = pts.begin() + std::max<std::int64_t>(haut, 0) + 1;
    const auto premier = std::find_if(debut, fin, [](std::int32_t x) { return x != 0; });
    if (premier == fin)
        return;
    const auto dernier = std::find_if(std::make_reverse_iterator(fin), std::make_reverse_iterator(premier),
                                      [](std::int32_t x) { return x != 0; });
    const std::int64_t premiere = premier - pts.begin();
    const std::span<point_ligne> entrees =
        c_.lignes.reserve(c_.ligne_courante, int(premiere), int(dernier.base() - pts.begin()) - 1);
    // The reference's rows read from its address and stride, once for the
    // whole commit; the line's entries written where reserve made them.
    const QImage &reference = c_.reference.image();
    const uchar *pixels = reference.constBits();
    const qsizetype pas_rangee = reference.bytesPerLine();
    const int largeur = reference.width(), hauteur = reference.height();
    for (std::int64_t r = premiere; r <= haut; ++r) {
        const std::int32_t x = pts[std::size_t(r)];
        if (x == 0)
            continue;
        const auto canal = Canal(c_.buffer.canaux[std::size_t(r)]);
        const double centre = r < hauteur
            ? centre_sur_rangee(reinterpret_cast<const QRgb *>(pixels + r * pas_rangee), largeur, canal, x)
            : double(x);
        point_ligne &point = entrees[std::size_t(r - premiere)];
        point.x = x;
        point.centre = centre;
    }
    peint_tampon(premiere, haut, kMarqueValide);
}

void Tracer::cut(std::int32_t y)
{
    const std::int64_t haut = std::min<std::int64_t>(c_.buffer.fin, c_.buffer.derniere());
    for (std::int64_t r = std::max<std::int64_t>(y, 1); r <= haut; ++r) {
        std::int32_t &point = c_.buffer.pts_ligne[std::size_t(r)];
        if (point != 0) {
            peint(point, r, kMarqueCoupe);
            point = 0;
        }
    }
    c_.buffer.fin = y;
}

} // namespace scan
