// The line finder on plain data: a 24-megapixel photograph (6000 x 4000) of
// 200 lines (target under 60 ms, pinned to two cores: taskset -c 0,1), the
// generator's 1600 x 1200 scans (under 15 ms), and pictures of noise alone
// on 6000 x 4000 (no line found, under 200 ms).

#include "scan/line_finder.h"
#include "tools/scangen/scangen.h"

#include <QImage>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>

namespace {

void mesure(benchmark::State &state, const platform::Bitmap &image, int rangee, std::size_t attendues)
{
    std::size_t trouvees = 0;
    for (auto _ : state) {
        const auto lignes = scan::trouve_lignes(image, rangee);
        trouvees = lignes.size();
        benchmark::DoNotOptimize(lignes.data());
    }
    state.counters["lines"] = double(trouvees);
    if (trouvees != attendues)
        state.SkipWithError("not the lines expected");
}

// Generated at 6000 x 4000: 200 lines of 2 to 12 pixels over the object.
void BM_TrouveLignesPhoto24Mpx(benchmark::State &state)
{
    scangen::Options o;
    o.width = 6000;
    o.height = 4000;
    o.lineCount = 200;
    o.jpegQuality = 90;
    static const scangen::Scan scan = scangen::generate(o);
    mesure(state, platform::Bitmap::fromImage(scan.image), 20, scan.lines.size());
}
BENCHMARK(BM_TrouveLignesPhoto24Mpx)->Unit(benchmark::kMillisecond);

// Argument 0: the laser (0 red, 1 green, 2 blue, 3 white).
void BM_TrouveLignesScanGenere(benchmark::State &state)
{
    scangen::Options o;
    o.laser = scangen::Laser(state.range(0));
    const scangen::Scan scan = scangen::generate(o);
    mesure(state, platform::Bitmap::fromImage(scan.image), 3, scan.lines.size());
}
BENCHMARK(BM_TrouveLignesScanGenere)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// Argument 0: the noise's spread in levels; 1: the ground's level.
void BM_TrouveLignesBruit24Mpx(benchmark::State &state)
{
    QImage img(6000, 4000, QImage::Format_RGB32);
    std::uint64_t graine = 0x9E3779B97F4A7C15ULL;
    const double sigma = double(state.range(0));
    const int fond = int(state.range(1));
    for (int y = 0; y < img.height(); ++y) {
        auto *ligne = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            int v[3];
            for (int &c : v) {
                // A sum of four uniforms: close enough to Gaussian for noise.
                double t = 0;
                for (int k = 0; k < 4; ++k) {
                    graine = graine * 6364136223846793005ULL + 1442695040888963407ULL;
                    t += double(graine >> 11) * 0x1.0p-53 - 0.5;
                }
                c = std::clamp(int(fond + sigma * t * 1.732), 0, 255);
            }
            ligne[x] = qRgb(v[0], v[1], v[2]);
        }
    }
    mesure(state, platform::Bitmap::fromImage(img), 2000, 0);
}
BENCHMARK(BM_TrouveLignesBruit24Mpx)->ArgsProduct({{10, 30, 60}, {20, 128}})->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
