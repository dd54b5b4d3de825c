#include "tools/scangen/scangen.h"

#include "platform/codecs/bitmap.h"
#include "platform/codecs/jpeg.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

namespace {

using scangen::Band;
using scangen::Laser;
using scangen::Options;
using scangen::Scan;

Options small(Laser laser, std::uint32_t seed = 1)
{
    Options o;
    o.laser = laser;
    o.seed = seed;
    o.width = 480;
    o.height = 360;
    o.lineCount = 10;
    return o;
}

bool sameTruth(const Scan &a, const Scan &b)
{
    if (a.lines.size() != b.lines.size())
        return false;
    for (std::size_t l = 0; l < a.lines.size(); ++l)
        for (std::size_t r = 0; r < a.lines[l].rows.size(); ++r) {
            const Band &x = a.lines[l].rows[r], &y = b.lines[l].rows[r];
            if (x.present != y.present || x.left != y.left || x.right != y.right)
                return false;
        }
    return true;
}

TEST(ScanGenerator, ASeedGivesTheSameScanAndAnotherSeedAnotherOne)
{
    const Scan first = scangen::generate(small(Laser::Green, 7));
    const Scan again = scangen::generate(small(Laser::Green, 7));
    EXPECT_EQ(first.jpeg, again.jpeg);
    EXPECT_EQ(first.image, again.image);
    EXPECT_EQ(first.object, again.object);
    EXPECT_TRUE(sameTruth(first, again));

    const Scan other = scangen::generate(small(Laser::Green, 8));
    EXPECT_NE(first.jpeg, other.jpeg);
    EXPECT_FALSE(sameTruth(first, other));
}

// The sampling factors of the first component in the JPEG's frame header.
int lumaSampling(const QByteArray &jpeg)
{
    for (qsizetype i = 2; i + 12 < jpeg.size(); ++i)
        if (uchar(jpeg[i]) == 0xFF && (uchar(jpeg[i + 1]) == 0xC0 || uchar(jpeg[i + 1]) == 0xC2))
            return uchar(
                jpeg[i + 11]); // FF Cx, length(2), precision, height(2), width(2), count, id, sampling
    return -1;
}

TEST(ScanGenerator, TheJpegDecodesAtTheSizeAskedWithTheChromaAsked)
{
    struct Case {
        int width, height;
        bool subsample420;
        int sampling; // 0x22: chroma halved both ways; 0x11: full size
    };
    for (const Case c :
         {Case{480, 360, true, 0x22}, Case{333, 211, true, 0x22}, Case{200, 150, false, 0x11}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        Options o = small(Laser::White);
        o.width = c.width;
        o.height = c.height;
        o.subsample420 = c.subsample420;
        const Scan s = scangen::generate(o);
        EXPECT_EQ(lumaSampling(s.jpeg), c.sampling);
        EXPECT_EQ(s.image.size(), QSize(c.width, c.height));
        EXPECT_EQ(s.image.format(), QImage::Format_RGB32);
        // Qt's reader and the program's own loader see the same picture.
        const QImage byQt = QImage::fromData(s.jpeg, "JPEG");
        EXPECT_EQ(byQt.size(), QSize(c.width, c.height));
        auto picture = platform::loadJpegPicture(s.jpeg);
        ASSERT_TRUE(picture);
        platform::Bitmap bitmap(c.width, c.height);
        picture->draw(bitmap, 0, 0);
        EXPECT_EQ(bitmap.image().convertToFormat(QImage::Format_RGB32), s.image);
        EXPECT_EQ(s.lines.size(), std::size_t(o.lineCount));
        for (const auto &line : s.lines)
            EXPECT_EQ(line.rows.size(), std::size_t(c.height));
    }
}

int channel(QRgb p, int k)
{
    return k == 0 ? qRed(p) : k == 1 ? qGreen(p) : qBlue(p);
}

// Per colour: the channels a line must raise, and those it raises much less.
struct LaserCase {
    Laser laser;
    std::vector<int> raised, weak;
};

const LaserCase kLasers[] = {
    {Laser::Red, {0}, {1, 2}},
    {Laser::Green, {1}, {0, 2}},
    {Laser::Blue, {2}, {0, 1}},
    {Laser::White, {0, 1, 2}, {}},
};

// On rows where a band and its surroundings are clean (present on the rows
// around, neighbours far enough), the band's middle is clearly brighter than
// the pixels just beside it in the laser's channels, much less so in the
// others, and the brightest pixel near the band lies in it.
TEST(ScanGenerator, TheTruthMatchesTheLinesInThePicture)
{
    // As photographed, and without noise nor compression, where a line rises
    // at least minContrast (60) in its channels.
    struct Picture {
        double noise;
        int quality;
        bool subsample420;
        int leastRise;
    };
    for (const Picture p : {Picture{4, 85, true, 30}, Picture{0, 100, false, 60}})
        for (const LaserCase &c : kLasers) {
            SCOPED_TRACE(std::to_string(int(c.laser)) + (p.noise > 0 ? " as photographed" : " clean"));
            Options o = small(c.laser, 3);
            // Lines cut at the outlines: a band that crosses a rim has a dark
            // pixel beside it, which these clean-row figures leave out.
            o.steppedObject = true;
            o.noiseSigma = p.noise;
            o.jpegQuality = p.quality;
            o.subsample420 = p.subsample420;
            const Scan s = scangen::generate(o);
            const int w = s.image.width();
            int checked = 0, bright = 0, aligned = 0, weakRise = 0;
            for (const auto &line : s.lines)
                for (int y = 2; y + 2 < s.image.height(); ++y) {
                    const Band &b = line.rows[std::size_t(y)];
                    if (!b.present || !line.rows[std::size_t(y - 2)].present
                        || !line.rows[std::size_t(y + 2)].present)
                        continue;
                    const double half = (b.right - b.left) / 2;
                    const int mid = int(std::lround((b.left + b.right) / 2));
                    const int leftSide = int(std::floor(b.left - 5)), rightSide = int(std::ceil(b.right + 5));
                    if (leftSide < 0 || rightSide >= w)
                        continue;
                    const QRgb *row = reinterpret_cast<const QRgb *>(s.image.constScanLine(y));
                    ++checked;
                    bool allRaised = true;
                    for (int k : c.raised) {
                        const int beside = std::max(channel(row[leftSide], k), channel(row[rightSide], k));
                        allRaised = allRaised && channel(row[mid], k) - beside >= p.leastRise;
                    }
                    bright += allRaised ? 1 : 0;
                    auto rise = [&](int k) {
                        return channel(row[mid], k)
                            - std::min(channel(row[leftSide], k), channel(row[rightSide], k));
                    };
                    bool weak = true;
                    for (int k : c.weak)
                        weak = weak && 2 * rise(k) < rise(c.raised.front());
                    weakRise += weak ? 1 : 0;
                    const int k = c.raised.front();
                    int best = leftSide;
                    for (int x = leftSide; x <= rightSide; ++x)
                        if (channel(row[x], k) > channel(row[best], k))
                            best = x;
                    aligned += std::abs(best - mid) <= half + 1.5 ? 1 : 0;
                }
            ASSERT_GT(checked, 1000);
            EXPECT_GE(bright, checked * 95 / 100) << checked;
            EXPECT_GE(aligned, checked * 95 / 100) << checked;
            EXPECT_GE(weakRise, checked * 95 / 100) << checked;
        }
}

// Bands keep their order, their widths and their distance on every row, even
// when the lines are packed; lines bend over the object; an object with walls
// breaks some of them, a smooth one none.
TEST(ScanGenerator, BandsStaySeparateAndBendOverTheObject)
{
    struct Case {
        int width, lines;
        bool room; // spacing enough for a smooth object to bend the lines
    };
    for (const bool walls : {false, true})
        for (const Case c : {Case{480, 10, true}, Case{1600, 30, true}, Case{3000, 100, false}}) {
            SCOPED_TRACE(::testing::Message() << c.lines << (walls ? " lines, walls" : " lines, smooth"));
            Options o = small(Laser::Red, 5);
            o.steppedObject = walls;
            o.width = c.width;
            o.lineCount = c.lines;
            const Scan s = scangen::generate(o);
            ASSERT_FALSE(s.object.isEmpty());
            EXPECT_TRUE(QRect(0, 0, o.width, o.height).contains(s.object));
            for (int y = 0; y < o.height; ++y) {
                const Band *previous = nullptr;
                for (const auto &line : s.lines) {
                    const Band &b = line.rows[std::size_t(y)];
                    if (!b.present)
                        continue;
                    EXPECT_GE(b.right - b.left, o.minWidth - 1e-9);
                    EXPECT_LE(b.right - b.left, o.maxWidth + 1e-9);
                    if (previous) {
                        EXPECT_GE(b.left - previous->right, o.minGap) << "row " << y;
                    }
                    previous = &b;
                }
            }
            // Inside the object's rows, a line's middle moves from row to row
            // (bent); behind walls some lines stop and start again (shadows).
            int bent = 0, broken = 0;
            for (const auto &line : s.lines) {
                double lo = 1e9, hi = -1e9;
                int gaps = 0;
                for (int y = s.object.top() + 1; y <= s.object.bottom(); ++y) {
                    const Band &b = line.rows[std::size_t(y)];
                    if (b.present) {
                        lo = std::min(lo, b.left);
                        hi = std::max(hi, b.left);
                    }
                    gaps += b.present != line.rows[std::size_t(y - 1)].present ? 1 : 0;
                }
                bent += hi - lo > 4 ? 1 : 0;
                broken += gaps >= 2 ? 1 : 0;
            }
            if (walls || c.room) {
                EXPECT_GE(bent, c.lines / 5);
            }
            if (walls) {
                EXPECT_GE(broken, 1);
            } else {
                EXPECT_EQ(broken, 0);
            }
        }
}

// By default every line crosses the picture from top to bottom; with short
// lines asked, some start lower or end higher, on the same scene.
TEST(ScanGenerator, LinesCrossThePictureUnlessShortLinesAreAsked)
{
    int shortened = 0;
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        Options o = small(Laser::Blue, seed);
        const Scan full = scangen::generate(o);
        o.shortLines = true;
        const Scan cut = scangen::generate(o);
        ASSERT_GT(full.object.top(), 0);
        ASSERT_LT(full.object.bottom(), o.height - 1);
        EXPECT_EQ(cut.object, full.object);
        for (std::size_t l = 0; l < full.lines.size(); ++l) {
            EXPECT_TRUE(full.lines[l].rows.front().present) << l;
            EXPECT_TRUE(full.lines[l].rows.back().present) << l;
            const bool ends = cut.lines[l].rows.front().present && cut.lines[l].rows.back().present;
            shortened += ends ? 0 : 1;
        }
    }
    EXPECT_GE(shortened, 3);
}

// A hand-made scan: image rows 0..39, the object on rows 10..29, three lines;
// the middle one is absent on rows 20..24 (in the object's shadow).
Scan handMade()
{
    Scan s;
    s.object = QRect(QPoint(5, 10), QPoint(95, 29));
    const double bands[3][2] = {{10, 12}, {40, 44}, {80, 86}};
    for (int l = 0; l < 3; ++l) {
        scangen::LineTruth line;
        line.rows.resize(40);
        for (int y = 0; y < 40; ++y)
            line.rows[std::size_t(y)] = {bands[l][0], bands[l][1], !(l == 1 && y >= 20 && y <= 24)};
        s.lines.push_back(line);
    }
    return s;
}

// Lines first..first+2 of the table hold the three lines, at their middles.
scan::LineTable exactTable(const Scan &s, int first)
{
    scan::LineTable t;
    for (int l = 0; l < 3; ++l)
        for (int y = 1; y < 40; ++y) {
            const Band &b = s.lines[std::size_t(l)].rows[std::size_t(y)];
            if (b.present)
                t.pose(first + l, y, int(b.centre()), b.centre());
        }
    return t;
}

TEST(ScanScorer, SaysWhichRowsMatchTheLinesOneToOne)
{
    const Scan s = handMade();
    struct Case {
        const char *name;
        void (*change)(scan::LineTable &); // on table lines 1..3 (line 4 empty)
        std::vector<int> wrongRows;        // among the scored rows 10, 15, 20, 25
    };
    const Case cases[] = {
        {"exact", [](scan::LineTable &) {}, {}},
        {"a missing line", [](scan::LineTable &t) { t.at(2, 15).x = 0; }, {15}},
        {"an extra line", [](scan::LineTable &t) { t.at(4, 25).x = 60; }, {25}},
        {"an extra point where a line is in shadow", [](scan::LineTable &t) { t.at(2, 20).x = 42; }, {20}},
        {"two lines swapped", [](scan::LineTable &t) { std::swap(t.at(1, 10).x, t.at(2, 10).x); }, {10}},
        {"a point 6 px beyond the band", [](scan::LineTable &t) { t.at(3, 15).x = 92; }, {15}},
        {"a point 6 px before the band", [](scan::LineTable &t) { t.at(1, 25).x = 4; }, {25}},
        {"points 5 px off", [](scan::LineTable &t) { t.at(3, 15).x = 91, t.at(1, 25).x = 5; }, {}},
        {"a point on its neighbour's band", [](scan::LineTable &t) { t.at(2, 10).x = 82; }, {10}},
        {"rows outside the scored ones",
         [](scan::LineTable &t) { t.at(1, 11).x = 0, t.at(3, 9).x = 50; },
         {}},
        {"nothing traced", [](scan::LineTable &t) { t = scan::LineTable(); }, {10, 15, 20, 25}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        scan::LineTable t = exactTable(s, 1);
        c.change(t);
        const scangen::Score score = scangen::score(s, t, 1, 4);
        ASSERT_EQ(score.rows.size(), 4u);
        std::vector<int> wrong;
        for (const scangen::RowScore &r : score.rows)
            if (!r.right)
                wrong.push_back(r.row);
        EXPECT_EQ(wrong, c.wrongRows);
        EXPECT_EQ(score.right(), 4 - int(c.wrongRows.size()));
        EXPECT_DOUBLE_EQ(score.fraction(), score.right() / 4.0);
    }
}

TEST(ScanScorer, ScoresTheRowsAndLinesAsked)
{
    const Scan s = handMade();
    // Lines numbered from 11: lines outside 11..13 are not looked at.
    scan::LineTable t = exactTable(s, 11);
    t.at(10, 15).x = 60;
    t.at(14, 15).x = 60;
    const scangen::Score every3 = scangen::score(s, t, 11, 13, 3);
    std::vector<int> rows, expected, kept;
    for (const scangen::RowScore &r : every3.rows) {
        rows.push_back(r.row);
        expected.push_back(r.expected);
        kept.push_back(r.kept);
    }
    EXPECT_EQ(rows, (std::vector<int>{10, 13, 16, 19, 22, 25, 28}));
    EXPECT_EQ(expected, (std::vector<int>{3, 3, 3, 3, 2, 3, 3}));
    EXPECT_EQ(kept, expected);
    EXPECT_EQ(every3.right(), 7);
    EXPECT_EQ(scangen::score(s, t, 10, 13).right(), 3); // line 10's point on row 15 is extra

    // A scan with no object scores nothing.
    Scan empty = s;
    empty.object = QRect();
    EXPECT_TRUE(scangen::score(empty, t, 11, 13).rows.empty());
    EXPECT_EQ(scangen::score(empty, t, 11, 13).fraction(), 0.0);
}

TEST(ScanScorer, ScoresEveryRowOfTheObject)
{
    // An object from image row 0 to row 4099, past the 2049 rows the table
    // once had.
    Scan s;
    s.object = QRect(0, 0, 10, 4100);
    scangen::LineTruth line;
    line.rows.assign(4100, Band{4, 6, true});
    s.lines.push_back(line);
    scan::LineTable t;
    for (int y = 1; y < 4100; ++y)
        t.pose(1, y, 5, 5.25);
    const scangen::Score score = scangen::score(s, t, 1, 1, 1);
    ASSERT_FALSE(score.rows.empty());
    EXPECT_EQ(score.rows.front().row, 1);
    EXPECT_EQ(score.rows.back().row, 4099);
    EXPECT_EQ(score.right(), 4099);
    EXPECT_DOUBLE_EQ(score.centres.mean(), 0.25);
}

} // namespace

namespace {

// A saturated line: across its band the laser's channel sits at 255, and
// at its centre every channel does; the laser's colour shows around the
// white core. Its light is symmetric about the true centre.
TEST(ScanGenerator, SaturatedLinesHaveAWhiteCoreInTheLasersColour)
{
    for (const LaserCase &c : kLasers) {
        SCOPED_TRACE(int(c.laser));
        Options o = small(c.laser, 2);
        o.saturated = true;
        o.minWidth = 6;
        o.maxWidth = 12;
        const Scan s = scangen::generate(o);
        int checked = 0, whiteCore = 0, ownFlat = 0, tinted = 0;
        for (const auto &line : s.lines)
            for (int y = 1; y + 1 < s.image.height(); y += 7) {
                const Band &b = line.rows[std::size_t(y)];
                if (!b.present)
                    continue;
                const QRgb *row = reinterpret_cast<const QRgb *>(s.image.constScanLine(y));
                const int mid = int(std::lround(b.centre()));
                const int edge = int(std::lround(b.centre() - 0.25 * b.width()));
                const int side = int(std::lround(b.centre() - 0.45 * b.width()));
                ++checked;
                whiteCore += qRed(row[mid]) >= 245 && qGreen(row[mid]) >= 245 && qBlue(row[mid]) >= 245;
                bool flat = true;
                for (int k : c.raised)
                    flat = flat && channel(row[edge], k) >= 245;
                ownFlat += flat;
                bool weak = true;
                for (int k : c.weak)
                    weak = weak && channel(row[side], k) < 235;
                tinted += weak;
            }
        ASSERT_GT(checked, 100);
        EXPECT_GE(whiteCore, checked * 95 / 100);
        EXPECT_GE(ownFlat, checked * 90 / 100);
        if (!c.weak.empty()) {
            EXPECT_GE(tinted, checked * 90 / 100);
        }
    }
}

// Widths up to 25 pixels and pictures up to 6000 x 4000, with the truth of
// every row; the truth file holds each band's centre to a thousandth.
TEST(ScanGenerator, DrawsWideLinesAndWholePhotographs)
{
    Options wide = small(Laser::Green, 4);
    std::tie(wide.width, wide.lineCount, wide.minWidth, wide.maxWidth) = std::tuple(1600, 30, 15, 25);
    const Scan w = scangen::generate(wide);
    double widest = 0;
    for (const auto &line : w.lines)
        for (const Band &b : line.rows)
            if (b.present)
                widest = std::max(widest, b.width());
    EXPECT_GT(widest, 23.0);
    EXPECT_LE(widest, 25.0 + 1e-9);

    Options big = small(Laser::Red, 1);
    std::tie(big.width, big.height, big.lineCount, big.jpegQuality) = std::tuple(6000, 4000, 200, 90);
    const Scan s = scangen::generate(big);
    EXPECT_EQ(s.image.size(), QSize(6000, 4000));
    ASSERT_EQ(s.lines.size(), 200u);
    for (const auto &line : s.lines) {
        ASSERT_EQ(line.rows.size(), 4000u);
        EXPECT_TRUE(line.rows.back().present);
    }
    const QByteArray tsv = scangen::truthTsv(s);
    EXPECT_TRUE(tsv.startsWith("line\trow\tleft\tright\tcentre\n"));
    const Band &b = s.lines[199].rows[3999];
    const QByteArray expected = "200\t3999\t" + QByteArray::number(b.left, 'f', 2) + '\t'
        + QByteArray::number(b.right, 'f', 2) + '\t' + QByteArray::number(b.centre(), 'f', 3) + '\n';
    EXPECT_TRUE(tsv.endsWith(expected)) << tsv.right(80).constData();
}

TEST(ScanScorer, ReportsTheCentresErrorBesideTheRowsRight)
{
    const Scan s = handMade(); // bands 10-12, 40-44, 80-86: centres 11, 42, 83
    scan::LineTable t = exactTable(s, 1);
    t.pose(1, 15, 11, 12.0); // +1 from the centre
    t.pose(3, 15, 60, 60.0); // within 5 px of no band
    const scangen::Score score = scangen::score(s, t, 1, 3);
    EXPECT_EQ(score.centres.outside, 1);
    // Rows 10, 15, 20, 25: 3 + 2 + 2 + 3 points within a band.
    ASSERT_EQ(score.centres.errors.size(), 10u);
    EXPECT_DOUBLE_EQ(score.centres.mean(), 0.1);
    EXPECT_DOUBLE_EQ(score.centres.rms(), std::sqrt(0.1));
    EXPECT_DOUBLE_EQ(score.centres.p95(), 1.0);

    // Measured centres, binned by the true band's width.
    const scangen::CentreScore c = scangen::scoreCentres(
        s, {{10, 11.25}, {10, 41.5}, {10, 83.0}, {10, 82.0}, {10, 25.0}, {21, 42.0}, {-1, 11.0}});
    EXPECT_EQ(c.outside, 3); // column 25, line 2 in shadow on row 21, row -1
    ASSERT_EQ(c.errors.size(), 4u);
    EXPECT_DOUBLE_EQ(c.ofWidths(2, 3).mean(), 0.25);
    EXPECT_DOUBLE_EQ(c.ofWidths(4, 5).mean(), -0.5);
    EXPECT_DOUBLE_EQ(c.ofWidths(6, 7).mean(), -0.5);
    EXPECT_DOUBLE_EQ(c.ofWidths(6, 7).rms(), std::sqrt(0.5));
    EXPECT_TRUE(c.ofWidths(7, 30).errors.empty());
    EXPECT_EQ(c.ofWidths(7, 30).rms(), 0.0);
}

} // namespace
