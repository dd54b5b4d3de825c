#pragma once
// The colour-step detector and the searches built on it, on the reference
// bitmap alone. The toolbar values come through TracerSettings and are read
// at the moment each search needs them.

#include "platform/codecs/bitmap.h"

#include <cstdint>

namespace scan {

// Channel codes of the colour-step detector.
enum Canal : std::int32_t { CanalRouge = 0, CanalVert = 1, CanalBleu = 2, CanalAucun = 3 };

// The level of channel `canal` (red, green or blue) in a pixel.
inline int niveau(Canal canal, QRgb p)
{
    return canal == CanalRouge ? qRed(p) : canal == CanalVert ? qGreen(p) : qBlue(p);
}

// The toolbar values the tracer reads, each at the moment it is used, and the
// line number it writes ("Ligne suivante", "Valider").
class TracerSettings {
public:
    virtual ~TracerSettings() = default;
    virtual std::int32_t distance() const = 0; // SpinDistance: rows a trace step may look down
    virtual std::int32_t limite() const = 0;   // SpinLimite: half the detector threshold
    virtual std::int32_t ligne() const = 0;    // SpinLigne: the line number of a new trace
    virtual std::int32_t zone() const = 0;     // Spinzone: half-width of the click's search square
    virtual void setLigne(std::int64_t ligne) = 0;
};

// A position wide enough for any parameter value.
struct Point64 {
    std::int64_t x = 0;
    std::int64_t y = 0;
};

// Rises lie between -255 and 255, so a threshold outside [-256, 255] acts as
// its nearest bound; this keeps the per-pixel work in plain ints.
int seuil_pixel(std::int64_t seuil);

// Read access to the reference bitmap, rows and columns in 64 bits; pixels
// outside read black.
class Detector {
public:
    explicit Detector(const platform::Bitmap &reference);

    std::int64_t largeur() const { return largeur_; }
    std::int64_t hauteur() const { return hauteur_; }
    bool rangee_dedans(std::int64_t y) const { return y >= 0 && y < hauteur_; }
    QRgb pixel(std::int64_t x, std::int64_t y) const;
    // The pixels of row y, which must lie inside the picture.
    const QRgb *pixels_rangee(std::int64_t y) const
    {
        return reinterpret_cast<const QRgb *>(image_.constScanLine(int(y)));
    }

    // The step at (x, y): the rise from its left neighbour above the
    // threshold, blue, then green, then red, each overriding the one before.
    Canal canal(std::int64_t x, std::int64_t y, std::int64_t seuil) const;

    // The first step of the (2r + 1)-square around (x, y), rows top to bottom
    // and columns left to right; the threshold (twice SpinLimite) is read
    // once per row.
    bool cherche_zone(std::int64_t x, std::int64_t y, std::int64_t r, const TracerSettings &settings,
                      Point64 &trouve, Canal &canal) const;

    // The first column offset j of the band at depth i (row `rangee`, columns
    // x0 - (i + 2) to x0 + (i + 2)) whose probe finds `canal`.
    bool premier_dans_bande(Canal canal, std::int64_t seuil, std::int64_t x0, std::int64_t rangee,
                            std::int64_t i, std::int64_t &j) const;

    // The first step of [u1, u2] on row y (inside the picture), any channel;
    // -1 when there is none.
    std::int64_t premiere_marche(std::int64_t y, std::int64_t u1, std::int64_t u2, int seuil) const;

    // The first column of [u1, u2] on row y, inside the picture, where
    // channel `canal` falls from its left neighbour by more than `seuil`
    // (seuil >= 0); -1 when there is none.
    std::int64_t premiere_chute(Canal canal, std::int64_t y, std::int64_t u1, std::int64_t u2,
                                int seuil) const;

private:
    template <class Retenu>
    std::int64_t premier(std::int64_t y, std::int64_t u1, std::int64_t u2, int seuil, Retenu retenu) const;

    const QImage &image_;
    std::int64_t largeur_;
    std::int64_t hauteur_;
};

} // namespace scan
