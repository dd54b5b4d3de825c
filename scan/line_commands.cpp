// The line commands: "Effacer la ligne", "Valider" and the withdrawal of a
// trace (annule_trace).

#include "scan/tracer.h"

#include <algorithm>

namespace scan {

void Tracer::restaure(std::int64_t colonne, std::int64_t rangee)
{
    if (colonne < 0 || colonne >= detecteur_.largeur() || !detecteur_.rangee_dedans(rangee))
        return;
    // Goes through marque_pixel, so that putting a pixel back is noted in the marks like drawing
    // one.
    marque_pixel(colonne, rangee, platform::colourFromRgb32(detecteur_.pixel(colonne, rangee)));
}

// Checks no bounds itself: restaure tests the position before calling.
void Tracer::marque_pixel(std::int64_t colonne, std::int64_t rangee, platform::Colour couleur)
{
    platform::Bitmap &image = travail();
    // Noted before the write, while the image still holds the old colour.
    if (c_.marques)
        c_.marques->note(std::int32_t(colonne), std::int32_t(rangee), image.pixel(int(colonne), int(rangee)),
                         couleur);
    image.setPixel(int(colonne), int(rangee), couleur);
}

void Tracer::annule_trace()
{
    // The index is the image row and the value its column, 0 meaning no point; row 0 is not
    // visited.
    for (std::size_t r = 1; r < c_.buffer.pts_ligne.size(); ++r) {
        std::int32_t &point = c_.buffer.pts_ligne[r];
        if (point != 0) {
            restaure(point, std::int64_t(r));
            point = 0;
        }
    }
}

void Tracer::efface_ligne()
{
    const std::int32_t ligne = c_.settings.ligne();
    if (ligne < 1 || ligne > kLignesMax)
        return;
    // The pixels go back before the table is cleared, since their columns are read from it.
    for (int r = c_.lignes.firstRow(ligne); r <= c_.lignes.lastRow(ligne); ++r)
        if (const std::int32_t x = c_.lignes.at(ligne, r).x; x != 0)
            restaure(x, r);
    c_.lignes.clear(ligne);
    if (ligne == c_.ligne_courante)
        annule_trace();
}

void Tracer::valide()
{
    recopiepreced();
    vide_tampon();
    // With 7 as the last line, both the current line and the setting become 8.
    const std::int32_t derniere = c_.lignes.lastLine();
    c_.ligne_courante = derniere + 1;
    c_.settings.setLigne(derniere + 1);
}

} // namespace scan
