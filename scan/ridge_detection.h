#pragma once
// Ridges across one image row: where the light of a projected line rises
// above the ground on both sides, whatever its width (2 to 25 pixels). The
// light is read as a response of the pixel's colour (the laser's channel
// against the two others, or brightness for white light), and a ridge must
// stand above the picture's own noise.

#include "platform/codecs/bitmap.h"

#include <cstdint>
#include <vector>

namespace scan {

// Which light the lines are made of.
enum class Lumiere { Rouge, Vert, Bleu, Blanche };

// One ridge on a row.
struct Crete {
    // Centre of the span's mass, in columns (a fraction of a pixel): steady
    // from row to row, what the rows are followed by.
    float centre = 0;
    float contraste = 0;                 // height above the higher of its two sides, in response levels
    std::int16_t gauche = 0, droite = 0; // columns of the span (at half its height)
    // The line's centre as measured for the table: its light above a part
    // of its height, over a ground read wider (see ridge_detection.cpp).
    float centre_fin = 0;
};

// The response of each pixel to the light: the light's channel twice
// against the two others, or R + G + B for white.
class Reponse {
public:
    explicit Reponse(Lumiere lumiere) : lumiere_(lumiere) { }
    Lumiere lumiere() const { return lumiere_; }
    void rangee(const QRgb *pixels, int largeur, std::int16_t *sortie) const;
    // The level the centre is measured in: the light's channel, or R + G + B.
    void niveaux(const QRgb *pixels, int largeur, std::int16_t *sortie) const;

private:
    Lumiere lumiere_;
};

// How a ridge's centre is read (ridge_detection.cpp).
struct Lecture;

// The ridges of one row of the picture, left to right, with the work
// buffers kept between rows.
class DetecteurCretes {
public:
    // `seuil`: the least height of a ridge above its sides, in response levels.
    // `preselection`: the tops of columns where none can stand that high are
    // passed over (the same ridges, sooner); off, every top is read.
    DetecteurCretes(const platform::Bitmap &image, Reponse reponse, float seuil, bool preselection = true);
    // `fins`: each ridge's `centre_fin` read too (else left at 0).
    void cretes(int y, std::vector<Crete> &sortie, bool fins = true);

private:
    void lit_rangee(int y);
    float moyenne(int a, int b) const;
    float contraste(int x, float &fond_g, float &fond_d) const;
    bool entre_des_traits(int x, float contraste) const;
    bool sur_l_epaule(int x, float fond_g, float fond_d, float contraste) const;
    bool vers_le_milieu(int &x, float &fond_g, float &fond_d, float &contraste) const;
    template <class Sommet>
    void sommets(int debut, int fin, Sommet sommet) const;
    float centre(int gauche, int droite, const Lecture &lecture) const;
    void fusionne_satures(std::vector<Crete> &cretes) const;
    static void ote_echos(std::vector<Crete> &cretes);
    float centre_de_masse(int gauche, int droite, const Lecture &lecture) const;

    const platform::Bitmap &image_;
    Reponse reponse_;
    float seuil_;
    bool preselection_;
    int largeur_;
    const QRgb *pixels_ = nullptr;
    std::vector<std::int16_t> r_, niveau_;
    std::vector<std::int16_t> trois_; // r_[a] + r_[a + 1] + r_[a + 2]
    std::vector<std::int16_t> fond_;  // fond_[a]: the least trois_ over a run from a
    // candidat_[x]: a top at x may stand high enough above its lower side to
    // be a ridge; only these columns' tops are read.
    std::vector<std::uint8_t> candidat_;
};

// The noise of a response over the picture: the spread of the difference
// between pixels two rows apart, along the lines, on a sample of rows.
float bruit_reponse(const platform::Bitmap &image, Reponse reponse);

// The least ridge height that the picture's noise does not reach.
float seuil_cretes(float bruit);

// The processors this process may run on (a process pinned to two cores
// gains nothing from more threads).
unsigned processeurs();

// The light the picture's lines are made of: the response whose ridges
// stand highest above its noise on a sample of rows.
Lumiere lumiere_des_lignes(const platform::Bitmap &image);

} // namespace scan
