// The ridges across one row. Read with the pre-selection (the columns where
// no top can stand high enough are passed over) they are those read top by
// top: on the generator's scenes in every light, on noise alone, on real
// photographs, under each light's response and thresholds near the floor.
// On small pictures whose lines' centres are known exactly (every width the
// finder is meant for, at sub-pixel positions, on a flat and on a sloping
// ground, in coloured and white light, also through JPEG colour), their
// centres are those of the lines.

#include "scan/ridge_detection.h"
#include "support/test_support.h"
#include "tools/scangen/clutter.h"
#include "tools/scangen/jpeg_io.h"
#include "tools/scangen/scangen.h"

#include <QImage>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

bool memes(const std::vector<scan::Crete> &a, const std::vector<scan::Crete> &b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](const auto &p, const auto &q) {
               // To the bit: the pre-selection only skips work.
               return std::memcmp(&p.centre, &q.centre, sizeof p.centre) == 0
                   && std::memcmp(&p.contraste, &q.contraste, sizeof p.contraste) == 0 && p.gauche == q.gauche
                   && p.droite == q.droite
                   && std::memcmp(&p.centre_fin, &q.centre_fin, sizeof p.centre_fin) == 0;
           });
}

// Every row of `image` under every light, at its own threshold and at
// thresholds that are not whole levels; returns the ridges seen.
std::size_t compare(const QImage &image)
{
    const platform::Bitmap bitmap = platform::Bitmap::fromImage(image);
    std::size_t vues = 0;
    for (const scan::Lumiere l :
         {scan::Lumiere::Rouge, scan::Lumiere::Vert, scan::Lumiere::Bleu, scan::Lumiere::Blanche}) {
        const scan::Reponse reponse(l);
        for (const float seuil :
             {scan::seuil_cretes(scan::bruit_reponse(bitmap, reponse)), 16.0f, 16.7f, 41.3f}) {
            SCOPED_TRACE(testing::Message() << "light " << int(l) << ", threshold " << seuil);
            scan::DetecteurCretes vite(bitmap, reponse, seuil), tout(bitmap, reponse, seuil, false);
            std::vector<scan::Crete> a, b;
            int differentes = 0;
            for (int y = 0; y < bitmap.height(); ++y) {
                vite.cretes(y, a);
                tout.cretes(y, b);
                differentes += !memes(a, b);
                vues += b.size();
            }
            EXPECT_EQ(differentes, 0);
        }
    }
    return vues;
}

struct Scene {
    const char *nom;
    std::function<QImage()> image;
};

QImage generee(scangen::Laser laser, const std::function<void(scangen::Options &)> &regle,
               bool fouillis = false)
{
    scangen::Options o;
    o.laser = laser;
    o.width = 640;
    o.height = 240;
    o.lineCount = 14;
    regle(o);
    scangen::Scan scan = scangen::generate(o);
    if (fouillis)
        scangen::addClutter(scan, {1, true, true, true, 60});
    return scan.image;
}

// Noise alone around `fond`, of spread `sigma`: tops everywhere, a few of
// them near the threshold.
QImage bruit(double sigma, int fond)
{
    QImage img(640, 120, QImage::Format_RGB32);
    std::mt19937 tirage(7);
    std::normal_distribution<double> loi(fond, sigma);
    auto niveau = [&] { return std::clamp(int(std::lround(loi(tirage))), 0, 255); };
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const int r = niveau(), g = niveau(), b = niveau();
            img.setPixel(x, y, qRgb(r, g, b));
        }
    return img;
}

TEST(RidgeDetection, PreselectionKeepsEveryRidge)
{
    using scangen::Laser;
    const auto lisse = [](scangen::Options &) {};
    const auto large = [](scangen::Options &o) {
        o.minWidth = 15;
        o.maxWidth = 25;
    };
    const auto sature = [](scangen::Options &o) { o.saturated = true; };
    const auto murs = [](scangen::Options &o) {
        o.steppedObject = true;
        o.noiseSigma = 10;
    };
    const Scene scenes[] = {
        {"red", [&] { return generee(Laser::Red, lisse); }},
        {"green, wide", [&] { return generee(Laser::Green, large); }},
        {"blue, clipped", [&] { return generee(Laser::Blue, sature); }},
        {"white, walls, noise 10", [&] { return generee(Laser::White, murs); }},
        {"red, print, texture, glints, lamp", [&] { return generee(Laser::Red, lisse, true); }},
        {"white, print, texture, glints, lamp", [&] { return generee(Laser::White, lisse, true); }},
        {"noise 10 on 20", [] { return bruit(10, 20); }},
        {"noise 30 on 128", [] { return bruit(30, 128); }},
        {"noise 60 on 128", [] { return bruit(60, 128); }},
        {"bust, dark",
         [] {
             const auto dir = testing_support::testdataDir();
             return dir.empty()
                 ? QImage()
                 : QImage(QString::fromStdString((dir / "real" / "bust_two_red_lines_dark.bmp").string()));
         }},
    };
    for (const Scene &s : scenes) {
        SCOPED_TRACE(s.nom);
        const QImage image = s.image();
        if (image.isNull() && testing_support::testdataDir().empty())
            continue; // no picture corpus: no photograph
        ASSERT_FALSE(image.isNull());
        EXPECT_GT(compare(image), 0u); // not a comparison of empty rows
    }
}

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

int niveau(double v)
{
    return std::clamp(int(std::lround(v)), 0, 255);
}

// The ridges of row `y` of `img`.
std::vector<scan::Crete> cretes_de(const QImage &img, scan::Lumiere lumiere, int y)
{
    const platform::Bitmap image = platform::Bitmap::fromImage(img);
    scan::DetecteurCretes detecteur(image, scan::Reponse(lumiere), kSeuil);
    std::vector<scan::Crete> sortie;
    detecteur.cretes(y, sortie);
    return sortie;
}

// The ridges of the middle row of a picture holding one line centred on
// `centre`, red on grey or white.
std::vector<scan::Crete> cretes(const Cas &c, double centre, scan::Lumiere lumiere)
{
    QImage img(kLargeur, kHauteur, QImage::Format_RGB32);
    for (int y = 0; y < kHauteur; ++y)
        for (int x = 0; x < kLargeur; ++x) {
            const double sol = kSol + c.pente * (x - kLargeur / 2);
            const double ligne = kHaut * profil(x - centre, c.largeur);
            const int r = niveau(sol + ligne);
            const int gb = niveau(lumiere == scan::Lumiere::Blanche ? sol + ligne : sol);
            img.setPixel(x, y, qRgb(r, gb, gb));
        }
    return cretes_de(img, lumiere, kHauteur / 2);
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
                EXPECT_NEAR(sortie[0].centre_fin, centre, 0.05);
                EXPECT_LE(sortie[0].gauche, centre);
                EXPECT_GE(sortie[0].droite, centre);
            }
}

// A wide line whose channel the camera clips flat across its core, with the
// small overshoot its compression leaves at the core's end: the top found
// there sees the core as its ground on one side. The line is one ridge
// across its whole core, at its centre, wherever the overshoot sits.
TEST(RidgeDetection, WideClippedCoreIsReadFromItsMiddle)
{
    constexpr double kCentre = 100.4, kLargeurLigne = 24, kCoeur = 230, kRebond = 18;
    for (const double rebond : {-1.0, 1.0}) { // the overshoot at the core's left or right end
        SCOPED_TRACE(rebond < 0 ? "left" : "right");
        QImage img(kLargeur, kHauteur, QImage::Format_RGB32);
        for (int y = 0; y < kHauteur; ++y)
            for (int x = 0; x < kLargeur; ++x) {
                double b = kSol + (kCoeur - kSol) * profil(x - kCentre, kLargeurLigne);
                const double bout = kCentre + rebond * (kLargeurLigne / 2 - 2.5);
                if (std::abs(x - bout) <= 1)
                    b += kRebond;
                img.setPixel(x, y, qRgb(int(kSol), int(kSol), niveau(b)));
            }
        const auto sortie = cretes_de(img, scan::Lumiere::Bleu, kHauteur / 2);
        ASSERT_EQ(sortie.size(), 1u);
        EXPECT_LE(sortie[0].gauche, kCentre - kLargeurLigne / 2 + 1);
        EXPECT_GE(sortie[0].droite, kCentre + kLargeurLigne / 2 - 1);
        EXPECT_NEAR(sortie[0].centre_fin, kCentre, 0.3);
    }
}

constexpr int kRangees = 32, kMarge = 30;

// Lines from `largeur_min` to `largeur_max` pixels wide every `pas` pixels,
// red or blue on grey, each row a little to the right of the one above it
// (an eighth of a pixel), through JPEG quality 85 with half-resolution
// colour; `centres`: the lines' centres on row 0.
QImage motif_jpeg(double largeur_min, double largeur_max, double pas, bool bleu, std::vector<double> &centres)
{
    std::vector<double> largeurs;
    for (double x = kMarge; x < kLargeur - kMarge; x += pas) {
        largeurs.push_back(largeur_min + (largeur_max - largeur_min) * double(centres.size() % 6) / 5);
        centres.push_back(x);
    }
    QImage img(kLargeur, kRangees, QImage::Format_RGB32);
    for (int y = 0; y < kRangees; ++y)
        for (int x = 0; x < kLargeur; ++x) {
            double ligne = 0;
            for (std::size_t i = 0; i < centres.size(); ++i)
                ligne += kHaut * profil(x - (centres[i] + y / 8.0), largeurs[i]);
            const int c = niveau(kSol + ligne), sol = int(kSol);
            img.setPixel(x, y, bleu ? qRgb(sol, sol, c) : qRgb(c, sol, sol));
        }
    return scangen::decodeJpeg(scangen::encodeJpeg(img, 85, true));
}

// Lines through a camera's compression (JPEG quality 85, colour at half
// resolution): the colour of a red or blue line is blurred over two
// pixels, unevenly by the line's position against the colour's grid, and
// rippled beside it. Lines of 2 to 12 pixels at eighth-pixel positions, a
// line alone and in a dense pattern (3 pixels every 8): the centre
// committed stays within these RMS errors of the truth.
TEST(RidgeDetection, CommittedCentresThroughJpegColour)
{
    struct Motif {
        const char *nom;
        double largeur_min, largeur_max, pas; // the lines' widths, their spacing
        double rms_max;
    };
    const Motif motifs[] = {{"alone", 2, 12, 40, 0.07}, {"dense", 3, 3, 8, 0.085}};
    for (const Motif &m : motifs)
        for (const bool bleu : {false, true}) {
            SCOPED_TRACE(std::string(m.nom) + (bleu ? ", blue" : ", red"));
            std::vector<double> centres;
            const QImage photo = motif_jpeg(m.largeur_min, m.largeur_max, m.pas, bleu, centres);
            double carres = 0;
            int n = 0;
            const platform::Bitmap image = platform::Bitmap::fromImage(photo);
            const scan::Reponse reponse(bleu ? scan::Lumiere::Bleu : scan::Lumiere::Rouge);
            scan::DetecteurCretes detecteur(image, reponse,
                                            scan::seuil_cretes(scan::bruit_reponse(image, reponse)));
            std::vector<scan::Crete> sortie;
            for (int y = 2; y < kRangees - 2; ++y) {
                detecteur.cretes(y, sortie);
                for (const double centre : centres) {
                    const double vrai = centre + y / 8.0;
                    const auto c =
                        std::min_element(sortie.begin(), sortie.end(), [&](const auto &a, const auto &b) {
                            return std::abs(a.centre - vrai) < std::abs(b.centre - vrai);
                        });
                    ASSERT_TRUE(c != sortie.end() && std::abs(c->centre - vrai) < 2) << "row " << y;
                    carres += std::pow(c->centre_fin - vrai, 2);
                    ++n;
                }
            }
            std::printf("%s, %s: committed centres %.3f px RMS\n", m.nom, bleu ? "blue" : "red",
                        std::sqrt(carres / n));
            EXPECT_LE(std::sqrt(carres / n), m.rms_max);
        }
}

} // namespace
