#pragma once
// The picture the tests of "Tracer toutes les lignes" and of the line
// commands share: four red lines, a stray dot and an object's outline.

#include "scan_pictures.h"

#include <QImage>

namespace scan_test {

inline constexpr int kHaut = 10, kBas = 190; // rows the lines cover

// A vertical red line three pixels wide with soft edges, rows kHaut..kBas.
inline void ligne_rouge(QImage &img, int c)
{
    for (int y = kHaut; y <= kBas; ++y) {
        img.setPixel(c - 1, y, qRgb(120, 32, 32));
        img.setPixel(c, y, qRgb(255, 32, 32));
        img.setPixel(c + 1, y, qRgb(120, 32, 32));
    }
}

// Four lines at columns 40, 100, 160 and 220; a lone bright dot at (70, 50)
// that a trace cannot follow; an object, brighter than the background, from
// column 190 rightwards: its outline rises without falling again and lies
// within 64 columns of the last line.
inline constexpr int kLignes[] = {40, 100, 160, 220};
inline QImage quatre_lignes()
{
    QImage img(300, 200, QImage::Format_RGB32);
    img.fill(kFond);
    for (int y = 0; y < 200; ++y)
        for (int x = 190; x < 300; ++x)
            img.setPixel(x, y, qRgb(72, 72, 72));
    for (int c : kLignes)
        ligne_rouge(img, c);
    img.setPixel(70, 50, qRgb(255, 255, 255));
    return img;
}

} // namespace scan_test
