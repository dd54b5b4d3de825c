// "Tracer toutes les lignes" on a 24-megapixel photograph (6000 x 4000)
// crossed by 200 red lines: the command's work on the images, the buffer and
// the table, without the repaint, pinned to two cores (taskset -c 0,1).
// Target: under 60 ms. Beside it the generator's scans (1600 x 1200, 30
// lines, noise, JPEG; target under 15 ms).

#include "scan/operation_capture.h"
#include "scan/tracer.h"
#include "tools/scangen/scangen.h"

#include <QImage>
#include <benchmark/benchmark.h>
#include <memory>
#include <optional>
#include <utility>

namespace {

QImage photo(int lignes)
{
    QImage img(6000, 4000, QImage::Format_RGB32);
    img.fill(qRgb(32, 32, 32));
    const int ecart = 6000 / lignes; // columns between lines
    for (int y = 0; y < img.height(); ++y) {
        auto *pixels = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int l = 0; l < lignes; ++l) {
            const int c = ecart / 2 + l * ecart + (y / 200) % 3; // slightly slanted steps
            pixels[c - 1] = qRgb(120, 32, 32);
            pixels[c] = qRgb(255, 32, 32);
            pixels[c + 1] = qRgb(120, 32, 32);
        }
    }
    return img;
}

// The command on `reference` from row `rangee`, every iteration on a fresh
// working image, buffer and table; returns the lines traced. With
// `enregistre`, recorded for undo and recovery as a scan window records it
// (held_MB: the memory the operation keeps).
int mesure(benchmark::State &state, const platform::Bitmap &reference, std::int32_t rangee,
           bool enregistre = false)
{
    int traces = 0;
    std::size_t garde = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The working image as a scan window holds it once the first mark is
        // painted: pixels of its own.
        auto travail =
            std::make_unique<platform::Bitmap>(platform::Bitmap::fromImage(reference.image().copy()));
        auto tampon = std::make_unique<scan::TraceBuffer>();
        auto table = std::make_unique<scan::LineTable>();
        std::int32_t ligne_courante = 1, x = 0, y = 0;
        scan::PlainSettings reglages;
        state.ResumeTiming();
        std::optional<scan::OperationCapture> capture;
        if (enregistre)
            capture.emplace(1, QStringLiteral("Tracer toutes les lignes"), *table, *tampon,
                            scan::TraceScalars{tampon->fin, ligne_courante, reglages.SpinLigne, false, 0});
        scan::Tracer tracer({reference, [&]() -> platform::Bitmap & { return *travail; }, *tampon, *table,
                             ligne_courante, x, y, reglages, capture ? capture->marques() : nullptr});
        traces = tracer.trace_toutes(rangee);
        std::optional<scan::Operation> op; // kept, as the history keeps it
        if (capture) {
            op =
                capture->finish(*table, *tampon, {tampon->fin, ligne_courante, reglages.SpinLigne, false, 0});
            garde = op->bytes();
        }
        benchmark::DoNotOptimize(std::as_const(*table).at(1, 100).x);
        state.PauseTiming();
        op.reset();
        capture.reset();
        travail.reset();
        table.reset();
        state.ResumeTiming();
    }
    if (enregistre)
        state.counters["held_MB"] = double(garde) / 1e6;
    return traces;
}

void BM_TracerToutesLesLignes(benchmark::State &state)
{
    const int lignes = int(state.range(0));
    if (mesure(state, platform::Bitmap::fromImage(photo(lignes)), 20) != lignes)
        state.SkipWithError("not every line was traced");
}
BENCHMARK(BM_TracerToutesLesLignes)->Arg(200)->Unit(benchmark::kMillisecond);

// The same in a scan window, recorded for undo and recovery.
void BM_TracerToutesLesLignesEnregistre(benchmark::State &state)
{
    const int lignes = int(state.range(0));
    if (mesure(state, platform::Bitmap::fromImage(photo(lignes)), 20, true) != lignes)
        state.SkipWithError("not every line was traced");
}
BENCHMARK(BM_TracerToutesLesLignesEnregistre)->Arg(200)->Unit(benchmark::kMillisecond);

// Argument 0: the laser (0 red, 1 green, 2 blue, 3 white); 1: an object with
// walls.
void BM_TracerToutesLesLignesScanGenere(benchmark::State &state)
{
    scangen::Options options;
    options.laser = scangen::Laser(state.range(0));
    options.steppedObject = state.range(1) != 0;
    const scangen::Scan scan = scangen::generate(options);
    const int traces = mesure(state, platform::Bitmap::fromImage(scan.image), 3);
    state.counters["lines"] = traces;
    // Behind walls some lines break into pieces of their own: counted, not refused.
    if (!options.steppedObject && traces != int(scan.lines.size()))
        state.SkipWithError("not every line was traced");
}
BENCHMARK(BM_TracerToutesLesLignesScanGenere)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
