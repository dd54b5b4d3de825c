// The ridges across one row on small pictures whose lines' centres are
// known exactly: every width the finder is meant for, at sub-pixel
// positions, on a flat and on a sloping ground, in coloured and white light.

#include "scan/ridge_detection.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

namespace {

constexpr int kLargeur = 240, kHauteur = 5;
constexpr double kSol = 40, kHaut = 150; // the ground's level and the line's height above it
constexpr float kSeuil = 16;

// A line's light across a row, as a projector draws it: flat on its core,
// falling to half at the band's edges and to nothing a pixel further.
double profil(double d, double largeur)
{
    const double coeur = std::max(0.0, largeur / 2 - 1), a = std::abs(d);
    if (a <= coeur)
        return 1;
    if (a >= coeur + 2)
        return 0;
    return 0.5 * (1 + std::cos(std::numbers::pi * (a - coeur) / 2));
}

struct Cas {
    double largeur;
    double pente; // the ground's rise per column, in levels
};

// The ridges of the middle row of a picture holding one line centred on
// `centre`, red on grey or white.
std::vector<scan::Crete> cretes(const Cas &c, double centre, scan::Lumiere lumiere)
{
    QImage img(kLargeur, kHauteur, QImage::Format_RGB32);
    for (int y = 0; y < kHauteur; ++y)
        for (int x = 0; x < kLargeur; ++x) {
            const double sol = kSol + c.pente * (x - kLargeur / 2);
            const double ligne = kHaut * profil(x - centre, c.largeur);
            auto niveau = [](double v) { return std::clamp(int(std::lround(v)), 0, 255); };
            const int r = niveau(sol + ligne);
            const int gb = niveau(lumiere == scan::Lumiere::Blanche ? sol + ligne : sol);
            img.setPixel(x, y, qRgb(r, gb, gb));
        }
    const platform::Bitmap image = platform::Bitmap::fromImage(img);
    scan::DetecteurCretes detecteur(image, scan::Reponse(lumiere), kSeuil);
    std::vector<scan::Crete> sortie;
    detecteur.cretes(kHauteur / 2, sortie);
    return sortie;
}

// Every width from 2 to 25 pixels, at quarter-pixel positions: one ridge,
// whose centre is within a twentieth of a pixel of the line's.
TEST(RidgeDetection, CentresOfCleanLinesAtSubPixelPositions)
{
    const Cas cas[] = {{2, 0},  {3, 0},  {5, 0},   {8, 0},   {12, 0},   {15, 0},
                       {20, 0}, {25, 0}, {2, 0.4}, {5, 0.4}, {12, 0.4}, {20, 0.4}};
    for (const scan::Lumiere lumiere : {scan::Lumiere::Rouge, scan::Lumiere::Blanche})
        for (const Cas &c : cas)
            for (const double phase : {0.0, 0.25, 0.5, 0.75}) {
                const double centre = kLargeur / 2 + 0.3 + phase;
                SCOPED_TRACE(testing::Message() << "light " << int(lumiere) << ", width " << c.largeur
                                                << ", slope " << c.pente << ", centre " << centre);
                const auto sortie = cretes(c, centre, lumiere);
                ASSERT_EQ(sortie.size(), 1u);
                EXPECT_NEAR(sortie[0].centre, centre, 0.05);
                EXPECT_LE(sortie[0].gauche, centre);
                EXPECT_GE(sortie[0].droite, centre);
            }
}

} // namespace
