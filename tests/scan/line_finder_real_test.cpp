// The line finder on real photographs (../shared/testdata/real): a bust lit
// by two red line lasers from two sides, in room light and in the dark,
// against the truth drawn for each line and row.

#include "scan/line_finder.h"
#include "support/test_support.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>

#include <array>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>

namespace {

// One truth line: its centre and band width on each row where it shows.
struct Verite {
    std::map<int, std::pair<double, double>> rangees; // row -> (centre, width)
};

struct Photo {
    QImage image;
    std::vector<Verite> lignes;
    std::vector<QRect> ignorees; // regions a score skips
    bool ignoree(int x, int y) const
    {
        return std::any_of(ignorees.begin(), ignorees.end(),
                           [&](const QRect &r) { return r.contains(x, y); });
    }
};

QRect region(const QJsonObject &o)
{
    const QJsonArray rows = o["rows"].toArray(), cols = o["cols"].toArray();
    return QRect(QPoint(cols[0].toInt(), rows[0].toInt()), QPoint(cols[1].toInt(), rows[1].toInt()));
}

Photo charge(const std::string &nom)
{
    Photo p;
    const std::filesystem::path dir = testing_support::testdataDir() / "real";
    p.image = QImage(QString::fromStdString((dir / (nom + ".bmp")).string()));
    QFile f(QString::fromStdString((dir / (nom + ".truth.json")).string()));
    if (!f.open(QIODevice::ReadOnly))
        return p;
    const QJsonObject t = QJsonDocument::fromJson(f.readAll()).object();
    for (const QJsonValue &v : t["ignore"].toArray())
        p.ignorees.push_back(region(v.toObject()));
    for (const QJsonValue &l : t["lines"].toArray()) {
        Verite verite;
        for (const QJsonValue &s : l.toObject()["segments"].toArray()) {
            const QJsonObject seg = s.toObject();
            const int premiere = seg["rows"].toArray()[0].toInt();
            const QJsonArray x = seg["x"].toArray();
            for (int i = 0; i < x.size(); ++i)
                verite.rangees[premiere + i] = {x[i].toDouble(), seg["width"].toDouble()};
        }
        for (const QJsonValue &s : l.toObject()["skip"].toArray())
            p.ignorees.push_back(region(s.toObject()));
        p.lignes.push_back(verite);
    }
    return p;
}

// The row the pattern is read on: where both lines cross the bust's helmet.
constexpr int kRangee = 150;
// A point this far from both lines on the rows around it is an outline's or
// a fold's, not a line's; a few may come from the lines' own scattered light.
constexpr double kLoin = 8;
constexpr int kVoisinage = 40;
constexpr int kEgaresMax = 10;

bool loin(const Photo &photo, double x, int y)
{
    for (const Verite &v : photo.lignes)
        for (auto it = v.rangees.lower_bound(y - kVoisinage);
             it != v.rangees.end() && it->first <= y + kVoisinage; ++it)
            if (std::abs(x - it->second.first) <= kLoin)
                return false;
    return true;
}

struct Cas {
    const char *nom;
    std::array<double, 2> suivies; // the least part of each line's rows followed
};

class RealPhotograph : public ::testing::TestWithParam<Cas> { };

TEST_P(RealPhotograph, BothLinesFollowedAndNumberedLeftToRight)
{
    if (testing_support::testdataDir().empty())
        GTEST_SKIP() << "no picture corpus";
    const Photo photo = charge(GetParam().nom);
    ASSERT_FALSE(photo.image.isNull());
    ASSERT_EQ(photo.lignes.size(), 2u);
    const auto lignes = scan::trouve_lignes(platform::Bitmap::fromImage(photo.image), kRangee);

    // Each found line's points, outside the regions skipped: the truth line
    // they lie on, or none.
    std::vector<int> suivies(photo.lignes.size(), -1); // truth line -> found line following it
    int egares = 0;
    for (std::size_t l = 0; l < lignes.size(); ++l) {
        std::vector<int> sur(photo.lignes.size() + 1, 0);
        for (int y = lignes[l].haut; y <= lignes[l].bas(); ++y) {
            const float c = lignes[l].at(y);
            if (c < 0 || photo.ignoree(int(std::lround(c)), y))
                continue;
            std::size_t t = 0;
            for (; t < photo.lignes.size(); ++t) {
                const auto it = photo.lignes[t].rangees.find(y);
                if (it != photo.lignes[t].rangees.end()
                    && std::abs(c - it->second.first) <= std::max(3.0, it->second.second / 2))
                    break;
            }
            ++sur[t];
            if (t == photo.lignes.size() && y >= kRangee && loin(photo, c, y))
                ++egares;
        }
        for (std::size_t t = 0; t < photo.lignes.size(); ++t)
            if (sur[t] > 0) {
                EXPECT_EQ(suivies[t], -1) << "truth line " << t + 1 << " followed by two lines";
                suivies[t] = int(l);
                for (std::size_t u = 0; u < photo.lignes.size(); ++u)
                    EXPECT_TRUE(u == t || sur[u] == 0)
                        << "line " << l + 1 << " holds pieces of truth lines " << t + 1 << " and " << u + 1;
            }
    }
    std::printf("%s: %zu lines found, %d points below row %d far from both lines\n", GetParam().nom,
                lignes.size(), egares, kRangee);
    EXPECT_LE(egares, kEgaresMax) << "an outline or shading taken for a line";
    ASSERT_GE(suivies[0], 0);
    ASSERT_GE(suivies[1], 0);
    EXPECT_LT(suivies[0], suivies[1]) << "numbered left to right";

    for (std::size_t t = 0; t < photo.lignes.size(); ++t) {
        const scan::LigneTrouvee &l = lignes[std::size_t(suivies[t])];
        int rangees = 0, justes = 0;
        double carres = 0, somme = 0;
        for (const auto &[y, v] : photo.lignes[t].rangees) {
            if (y < kRangee || photo.ignoree(int(std::lround(v.first)), y))
                continue;
            ++rangees;
            const float c = l.at(y);
            if (c >= 0 && std::abs(c - v.first) <= std::max(3.0, v.second / 2)) {
                ++justes;
                carres += (c - v.first) * (c - v.first);
                somme += c - v.first;
            }
        }
        const double rms = justes ? std::sqrt(carres / justes) : 0;
        std::printf("%s line %zu: %d / %d rows followed (%.1f %%), centres %.2f px RMS, mean %+.2f px\n",
                    GetParam().nom, t + 1, justes, rangees, 100.0 * justes / rangees, rms,
                    justes ? somme / justes : 0);
        EXPECT_GE(justes, GetParam().suivies[t] * rangees) << "line " << t + 1;
        EXPECT_LE(rms, 1.0) << "line " << t + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Photographs, RealPhotograph,
                         ::testing::Values(Cas{"bust_two_red_lines", {0.9, 0.9}},
                                           Cas{"bust_two_red_lines_dark", {0.9, 0.9}}),
                         [](const auto &cas) {
                             return std::string(cas.param.nom) == "bust_two_red_lines"
                                 ? std::string("RoomLight")
                                 : std::string("Dark");
                         });

} // namespace
