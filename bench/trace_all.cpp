// "Tracer toutes les lignes" on a 24-megapixel photograph (6000 x 4000)
// crossed by 200 red lines: the command's work on the images, the buffer and
// the table, without the repaint. Target: under 50 ms.

#include "scan/tracer.h"

#include <QImage>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

QImage photo(int lignes)
{
    QImage img(6000, 4000, QImage::Format_RGB32);
    img.fill(qRgb(32, 32, 32));
    const int pas = 6000 / lignes;
    for (int y = 0; y < img.height(); ++y) {
        auto *ligne = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int l = 0; l < lignes; ++l) {
            const int c = pas / 2 + l * pas + (y / 200) % 3; // slightly slanted steps
            ligne[c - 1] = qRgb(120, 32, 32);
            ligne[c] = qRgb(255, 32, 32);
            ligne[c + 1] = qRgb(120, 32, 32);
        }
    }
    return img;
}

void BM_TracerToutesLesLignes(benchmark::State &state)
{
    const int lignes = int(state.range(0));
    const platform::Bitmap reference = platform::Bitmap::fromImage(photo(lignes));
    int traces = 0;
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
        scan::Tracer tracer({reference, [&]() -> platform::Bitmap & { return *travail; }, *tampon, *table,
                             ligne_courante, x, y, reglages});
        traces = tracer.trace_toutes(20);
        benchmark::DoNotOptimize(table->at(1, 100).x);
        state.PauseTiming();
        travail.reset();
        table.reset();
        state.ResumeTiming();
    }
    if (traces != lignes)
        state.SkipWithError("not every line was traced");
}
BENCHMARK(BM_TracerToutesLesLignes)->Arg(200)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
