// The tracer's speed: a full trace down the 2048 buffer rows, alone and with
// its commit; the line centre of one point; and the worst toolbar values (a
// zone or a distance of a billion) on a 6000 x 4000 picture.

#include "bench_support.h"
#include "platform/codecs/jpeg.h"
#include "scan/Childwin.h"
#include "scan/line_centre.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <benchmark/benchmark.h>
#include <chrono>
#include <iterator>
#include <memory>

namespace {

struct Fenetre : bench_support::ScanWindowHarness {
    explicit Fenetre(const QImage &image)
    {
        limite->setMinimum(1);
        limite->setMaximum(120);
        ligne->setMinimum(1);
        ligne->setMaximum(1);
        distance->setValue(5);
        limite->setValue(10);
        zone->setValue(3);
        openScanWindow();
        enfant->Image1->setControlHeight(image.height());
        enfant->Image1->setControlWidth(image.width());
        enfant->Image1->canvas().image() = image;
        enfant->Image_arriere_plan->setControlHeight(image.height());
        enfant->Image_arriere_plan->setControlWidth(image.width());
        enfant->Image_arriere_plan->canvas().image() = image.copy();
    }

    static void tape(platform::SpinEdit *spin, const QString &texte)
    {
        spin->findChild<QLineEdit *>()->setText(texte);
    }
};

QImage image(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(qRgb(0, 0, 0));
    return img;
}

// A black picture crossed from top to bottom by a one-pixel red line in column x.
QImage lineImage(int w, int h, int x)
{
    QImage img = image(w, h);
    for (int y = 0; y < img.height(); ++y)
        img.setPixel(x, y, qRgb(255, 0, 0));
    return img;
}

// A one-pixel red line from the top to the bottom of a picture taller than
// the buffer: the trace fills rows 1 to 2048.
void BM_TraceComplete(benchmark::State &state)
{
    Fenetre f(lineImage(64, 2100, 32));
    for (auto _ : state) {
        f.tampon.vide();
        f.enfant->select_zone(32, 1);
        benchmark::DoNotOptimize(f.tampon.pts_ligne[scan::kBufferRows]);
    }
    if (f.tampon.pts_ligne[scan::kBufferRows] != 32)
        state.SkipWithError("the trace did not reach the last buffer row");
}
BENCHMARK(BM_TraceComplete)->Unit(benchmark::kMicrosecond);

// A full hand trace and its commit together, as a click under a new line
// number does them: the previous trace (rows 1 to 2047 of a 2048-row
// picture) goes into the table with its centres, then the line is traced
// again. The aim: within 10 % of the trace alone before the centres.
void BM_TraceCompleteEtCommit(benchmark::State &state)
{
    Fenetre f(lineImage(64, 2048, 32));
    f.enfant->select_zone(32, 1);
    for (auto _ : state) {
        f.enfant->ligne_courante = 2; // SpinLigne is 1: the click commits line 2 first
        f.enfant->select_zone(32, 1);
        benchmark::DoNotOptimize(f.enfant->lignes.at(2, 2047).x);
    }
    if (f.enfant->lignes.at(2, 2047).x != 32)
        state.SkipWithError("the trace was not committed");
}
BENCHMARK(BM_TraceCompleteEtCommit)->Unit(benchmark::kMicrosecond);

// The line centre alone, a point a row on the 2047 rows the commit above
// measures: a one-pixel red line on black (range 0), and a soft red line 7
// pixels wide on a grey ground (range 1): what the commit pays a point.
void BM_CentreParPoint(benchmark::State &state)
{
    constexpr int kLargeur = 64, kHauteur = 2048, kColonne = 32;
    QImage img = lineImage(kLargeur, kHauteur, kColonne);
    if (state.range(0) == 1) {
        constexpr int kFond = 40, kProfil[] = {30, 90, 160, 190, 160, 90, 30}; // above the ground
        img.fill(qRgb(kFond, kFond, kFond));
        for (int y = 0; y < kHauteur; ++y)
            for (int k = 0; k < int(std::size(kProfil)); ++k)
                img.setPixel(kColonne + k, y, qRgb(kFond + kProfil[k], kFond, kFond));
    }
    for (auto _ : state)
        for (int y = 1; y < kHauteur; ++y)
            benchmark::DoNotOptimize(scan::centre_sur_rangee(
                reinterpret_cast<const QRgb *>(img.constScanLine(y)), kLargeur, scan::CanalRouge, kColonne));
    state.SetItemsProcessed(state.iterations() * (kHauteur - 1));
}
BENCHMARK(BM_CentreParPoint)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The first click on a freshly opened 24-megapixel window against the same
// click later, each timed alone: the first must not pay for a copy of the
// working image (the aim: at most 5 ms more). The window is opened and
// shown, as a user sees it before clicking.
void BM_PremierClic(benchmark::State &state)
{
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        lineImage(6000, 4000, 3000).save(&buffer, "JPEG", 95);
    }
    double first = 0, later = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bench_support::ScanWindowHarness h;
        h.distance->setValue(5);
        h.limite->setValue(10);
        h.zone->setValue(3);
        h.openScanWindow();
        auto picture = platform::loadJpegPicture(jpeg);
        h.enfant->showPicture(*picture);
        h.enfant->show();
        QApplication::processEvents();
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        h.enfant->select_zone(3000, 10);
        const auto t1 = std::chrono::steady_clock::now();
        h.enfant->select_zone(3000, 10);
        const auto t2 = std::chrono::steady_clock::now();
        first += std::chrono::duration<double, std::milli>(t1 - t0).count();
        later += std::chrono::duration<double, std::milli>(t2 - t1).count();
        state.PauseTiming();
        delete h.enfant;
        state.ResumeTiming();
    }
    state.counters["first_ms"] = first / double(state.iterations());
    state.counters["later_ms"] = later / double(state.iterations());
}
BENCHMARK(BM_PremierClic)->Unit(benchmark::kMillisecond)->Iterations(5);

// A zone of a billion on a picture without any step: every pixel is tested.
void BM_ZoneMilliard(benchmark::State &state)
{
    Fenetre f(image(6000, 4000));
    Fenetre::tape(f.zone, QStringLiteral("1000000000"));
    for (auto _ : state) {
        f.enfant->select_zone(3000, 2000);
        benchmark::DoNotOptimize(f.enfant->y_courant);
    }
}
BENCHMARK(BM_ZoneMilliard)->Unit(benchmark::kMillisecond);

// A distance of a billion from a lone step near the top: the second step
// probes every band down to the last buffer row before giving up.
void BM_DistanceMilliard(benchmark::State &state)
{
    QImage img = image(6000, 4000);
    img.setPixel(3000, 10, qRgb(255, 0, 0));
    Fenetre f(img);
    Fenetre::tape(f.distance, QStringLiteral("1000000000"));
    f.zone->setValue(0);
    for (auto _ : state) {
        f.enfant->select_zone(3000, 10);
        benchmark::DoNotOptimize(f.tampon.fin);
    }
    if (f.tampon.fin != scan::kBufferRows)
        state.SkipWithError("unexpected end of the trace");
}
BENCHMARK(BM_DistanceMilliard)->Unit(benchmark::kMillisecond);

// Both at once, with a negative threshold: the zone's corner lies far above
// the picture and the trace walks down to the last buffer row.
void BM_SeuilNegatifMilliard(benchmark::State &state)
{
    Fenetre f(image(6000, 4000));
    Fenetre::tape(f.distance, QStringLiteral("1000000000"));
    Fenetre::tape(f.zone, QStringLiteral("1000000000"));
    Fenetre::tape(f.limite, QStringLiteral("-1"));
    for (auto _ : state) {
        f.tampon.vide();
        f.enfant->select_zone(3000, 2000);
        benchmark::DoNotOptimize(f.tampon.fin);
    }
}
BENCHMARK(BM_SeuilNegatifMilliard)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench_support::runBenchmarks(argc, argv);
}
