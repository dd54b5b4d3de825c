// The ridges of a row read with the pre-selection (the columns where no top
// can stand high enough are passed over) are those read top by top: on the
// generator's scenes in every light, on noise alone, on real photographs,
// under each light's response and thresholds near the floor.

#include "scan/ridge_detection.h"
#include "support/test_support.h"
#include "tools/scangen/clutter.h"
#include "tools/scangen/scangen.h"

#include <QImage>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

bool memes(const std::vector<scan::Crete> &a, const std::vector<scan::Crete> &b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](const auto &p, const auto &q) {
               // To the bit: the pre-selection only skips work.
               return std::memcmp(&p.centre, &q.centre, sizeof p.centre) == 0
                   && std::memcmp(&p.contraste, &q.contraste, sizeof p.contraste) == 0 && p.gauche == q.gauche
                   && p.droite == q.droite;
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

} // namespace
