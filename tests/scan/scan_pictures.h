#pragma once
// Small pictures for the tracer's tests: a dark background and one-pixel
// vertical lines, and colour values as the program stores them.

#include "platform/codecs/bitmap.h"

#include <QImage>

namespace scan_test {

// Colour values as the program stores them: red in bits 0-7.
inline platform::Colour valeur(int r, int g, int b)
{
    return platform::Colour(r | (g << 8) | (b << 16));
}

inline constexpr QRgb kFond = 0xFF202020; // dark grey background

// A picture of the given size filled with the background colour.
inline QImage fond(int w, int h, QRgb couleur = kFond)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(couleur);
    return img;
}

// Paints a one-pixel vertical line on rows [y1, y2] of column x.
inline void ligne_verticale(QImage &img, int x, int y1, int y2, QRgb couleur)
{
    for (int y = y1; y <= y2; ++y)
        img.setPixel(x, y, couleur);
}

} // namespace scan_test
