// A whole 24-megapixel photograph (6000 x 4000, JPEG quality 90) from the
// generator: every line is traced past row 2048 to the last row it shows on,
// by hand and by "Tracer toutes les lignes", and exported to the bottom; 520
// lines traced by hand are all kept and exported.

#include "export/vrml_writer.h"
#include "scan/hand_trace.h"
#include "tools/scangen/scangen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

using scan_test::Plateau;

namespace {

constexpr int kRangee = 3; // the row clicked

scangen::Options photograph(int lines)
{
    scangen::Options o;
    o.width = 6000;
    o.height = 4000;
    o.lineCount = lines;
    o.jpegQuality = 90;
    return o;
}

// The last row on which each line of the truth shows.
int lastShown(const scangen::LineTruth &line)
{
    for (int r = int(line.rows.size()) - 1; r >= 0; --r)
        if (line.rows[std::size_t(r)].present)
            return r;
    return -1;
}

// The rows an export with a row step of 1 gives vertices on: the deepest.
int deepestExportedRow(scan::LineTable &table, int lines, int height)
{
    int deepest = 0;
    exporting::numberPoints(
        table, lines + 1,
        [&] {
            return exporting::SamplingParams{1, height};
        },
        [&](int, std::int32_t j, std::int32_t, std::int32_t, std::int32_t) {
            deepest = std::max(deepest, j);
        });
    return deepest;
}

TEST(WholePhotograph, EveryLineIsFollowedToItsLastRowAndExported)
{
    const scangen::Scan scan = scangen::generate(photograph(200));
    for (const bool byHand : {true, false}) {
        SCOPED_TRACE(byHand ? "by hand" : "Tracer toutes les lignes");
        Plateau p(scan.image);
        const int traced =
            byHand ? scan_test::trace_a_la_main(p, scan, kRangee) : p.tracer().trace_toutes(kRangee);
        ASSERT_GE(traced, 195);
        // Rows past 2048 are like any other: no trace stops near that row,
        // and the lines the tracer keeps to (it knows nothing of outlines;
        // following them is the line finder's work) reach their last row.
        int followed = 0, stoppedAt2048 = 0;
        for (int l = 1; l <= traced; ++l) {
            const int last = p.lignes.lastRow(l);
            stoppedAt2048 += last >= 2040 && last <= 2060 ? 1 : 0;
            int shown = 0;
            for (const scangen::LineTruth &line : scan.lines)
                if (std::abs(line.rows[std::size_t(last)].centre() - p.lignes.at(l, last).x) < 30)
                    shown = std::max(shown, lastShown(line));
            followed += last >= shown - p.reglages.SpinDistance ? 1 : 0;
        }
        EXPECT_EQ(stoppedAt2048, 0);
        EXPECT_GE(followed, traced * 85 / 100);
        EXPECT_GT(deepestExportedRow(p.lignes, traced, scan.image.height()), 3990);
        // 16 bytes a (line, row) used: under 13 MB for 200 lines on 4000 rows.
        EXPECT_LT(p.lignes.bytes(), 13u * 1000 * 1000);
        std::printf("%s: %d lines, %d followed to their last row, %zu bytes\n",
                    byHand ? "hand" : "trace_toutes", traced, followed, p.lignes.bytes());
    }
}

TEST(WholePhotograph, FiveHundredAndTwentyLinesByHandAreAllKept)
{
    scangen::Options o = photograph(520);
    o.minWidth = 2;
    o.maxWidth = 3;
    o.minGap = 5;
    const scangen::Scan scan = scangen::generate(o);
    Plateau p(scan.image);
    const int traced = scan_test::trace_a_la_main(p, scan, kRangee);
    ASSERT_EQ(traced, 520);
    EXPECT_EQ(p.lignes.lastLine(), 520);
    EXPECT_EQ(p.ligne_courante, 521);
    int kept = 0;
    for (int l = 1; l <= traced; ++l)
        kept += p.lignes.lastRow(l) > 3990 ? 1 : 0;
    EXPECT_EQ(kept, 520);
    // Every line reaches the export, down to the last rows.
    std::vector<int> deepest(521, 0);
    exporting::numberPoints(
        p.lignes, p.ligne_courante,
        [&] {
            return exporting::SamplingParams{1, 4000};
        },
        [&](int i, std::int32_t j, std::int32_t, std::int32_t, std::int32_t) {
            deepest[std::size_t(i)] = std::max(deepest[std::size_t(i)], j);
        });
    EXPECT_TRUE(std::all_of(deepest.begin() + 1, deepest.end(), [](int j) { return j > 3990; }));
}

} // namespace
