// Opening a 6000 x 4000 photograph: the main window's OpenScanWindow against a
// plain libjpeg decoding of the same file (target: at most 1.3 times as long),
// and the peak memory of one opening in a fresh process (target: at most two
// bitmaps of 4 bytes a pixel plus 32 MB).
//
//   bench_open_jpeg [--benchmark_* options]

#include "platform/picture/load.h"
#include "shell/Main.h"
#include "tools/jpeg_encoder/jpeg_encoder.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// A photograph-like picture: soft shading, an object with edges, bright
// projected lines and a little sensor noise. Baseline, 4:2:0, quality 90.
QByteArray makePhotograph()
{
    jpeg_encoder::Settings settings;
    settings.width = kWidth;
    settings.height = kHeight;
    settings.quality = 90;
    std::uint32_t noise = 12345;
    return jpeg_encoder::encode(settings, [&](int y, unsigned char *row) {
        for (int x = 0; x < kWidth; ++x) {
            const int dx = x - 3000, dy = y - 2000;
            const bool object = dx * dx / 4 + dy * dy < 1500 * 1500;
            int r = 60 + x / 60 + y / 80, g = 50 + y / 50, b = 70 + (x + y) / 100;
            if (object) {
                r += 70 + ((x / 40 + y / 40) % 2) * 30;
                g += 40;
                b -= 20;
            }
            const int line = (x + y / 3) % 300; // the projected lines
            if (line < 4)
                r = 250;
            noise = noise * 1664525u + 1013904223u;
            const int n = int(noise >> 28) - 8;
            unsigned char *p = &row[std::size_t(x) * 3];
            p[0] = static_cast<unsigned char>(std::clamp(r + n, 0, 255));
            p[1] = static_cast<unsigned char>(std::clamp(g + n, 0, 255));
            p[2] = static_cast<unsigned char>(std::clamp(b + n, 0, 255));
        }
    });
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// (a) libjpeg alone: the file read from disk, decoded at full size into a
// buffer of 4 bytes a pixel allocated once, with the same output format and
// default decoding parameters as the program.
void plainLibjpeg(benchmark::State &state, const QString &path)
{
    std::vector<unsigned char> pixels(std::size_t(kWidth) * kHeight * 4);
    for (auto _ : state) {
        const QByteArray file = readFile(path);
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr err;
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char *>(file.constData()),
                     static_cast<unsigned long>(file.size()));
        jpeg_read_header(&cinfo, TRUE);
        cinfo.out_color_space = JCS_EXT_BGRA;
        jpeg_start_decompress(&cinfo);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW rows[16];
            for (int i = 0; i < 16; ++i)
                rows[i] = pixels.data()
                    + std::size_t(std::min(cinfo.output_scanline + i, cinfo.output_height - 1)) * kWidth * 4;
            jpeg_read_scanlines(&cinfo, rows, 16);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        benchmark::DoNotOptimize(pixels.data());
    }
}

// The picture loader alone: load and draw into a new white bitmap.
void pictureIntoNewBitmap(benchmark::State &state, const QString &path)
{
    for (auto _ : state) {
        auto picture = platform::loadPicture(path);
        platform::Bitmap bitmap(picture->width(), picture->height());
        picture->draw(bitmap, 0, 0);
        benchmark::DoNotOptimize(bitmap.image().constBits());
    }
}

// The same into a bitmap made once: the loader's own cost, comparable to (a).
void pictureIntoExistingBitmap(benchmark::State &state, const QString &path)
{
    platform::Bitmap bitmap(kWidth, kHeight);
    for (auto _ : state) {
        auto picture = platform::loadPicture(path);
        picture->draw(bitmap, 0, 0);
        benchmark::DoNotOptimize(bitmap.image().constBits());
    }
}

// What one new white picture-sized bitmap costs (memory from the system, filled).
void newWhiteBitmap(benchmark::State &state)
{
    for (auto _ : state) {
        platform::Bitmap bitmap(kWidth, kHeight);
        benchmark::DoNotOptimize(bitmap.image().constBits());
    }
}

// For comparison: the two bitmaps of an opening made the cheapest way, the
// first one not filled white (the picture covers it; a JPEG that fails to
// decode whitens its area itself) and the second sharing its pixels until one
// of them is painted on.
void cheapestTwoBitmaps(benchmark::State &state, const QString &path)
{
    for (auto _ : state) {
        auto picture = platform::loadPicture(path);
        platform::Bitmap working;
        working.image() = QImage(picture->width(), picture->height(), QImage::Format_RGB32);
        picture->draw(working, 0, 0);
        const platform::Bitmap reference = working;
        benchmark::DoNotOptimize(reference.image().constBits());
    }
}

void closeScanWindow(shell::TMainForm &form)
{
    delete form.dernier_enfant.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// (b) The whole opening: scan window, loading, both bitmaps.
void openScanWindow(benchmark::State &state, const QString &path)
{
    shell::TMainForm form;
    form.show();
    for (auto _ : state) {
        form.OpenScanWindow(path);
        state.PauseTiming();
        closeScanWindow(form);
        state.ResumeTiming();
    }
}

class RecordingReporter : public benchmark::ConsoleReporter {
public:
    struct Times {
        double real = 0;
        double cpu = 0;
    };
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            const std::string name = run.run_name.function_name;
            const Times t{run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                median_[name] = t;
            else if (run.run_type == Run::RT_Iteration)
                last_[name] = t;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // In milliseconds (the medians when repetitions were asked); zero when not run.
    Times times(const std::string &name) const
    {
        if (auto it = median_.find(name); it != median_.end())
            return it->second;
        if (auto it = last_.find(name); it != last_.end())
            return it->second;
        return {};
    }

private:
    std::map<std::string, Times> median_, last_;
};

long long peakKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Child process: one opening, with the peak before and after it (and after
// the first repaint, for information).
int measurePeak(int argc, char **argv, const QString &path)
{
    QApplication app(argc, argv);
    shell::TMainForm form;
    form.show();
    QCoreApplication::processEvents();
    const long long before = peakKilobytes();
    form.OpenScanWindow(path);
    const long long opened = peakKilobytes();
    QCoreApplication::processEvents();
    const long long painted = peakKilobytes();
    std::printf("%lld %lld %lld\n", before, opened, painted);
    return 0;
}

void reportPeak(const QString &path)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--peak-memory"), path});
    if (!child.waitForFinished(120000) || child.exitCode() != 0) {
        std::printf("peak memory: the measuring process failed\n");
        return;
    }
    long long before = 0, opened = 0, painted = 0;
    if (std::sscanf(child.readAllStandardOutput().constData(), "%lld %lld %lld", &before, &opened, &painted)
        != 3) {
        std::printf("peak memory: no figures from the measuring process\n");
        return;
    }
    const double mb = 1024.0;
    const double budget = (2.0 * kWidth * kHeight * 4) / (1024.0 * 1024.0) + 32;
    std::printf(
        "peak memory of one opening (VmHWM, fresh process): %.1f MB (%.1f MB before, %.1f MB after)\n",
        double(opened - before) / mb, double(before) / mb, double(opened) / mb);
    std::printf("  target: two bitmaps of 4 bytes a pixel + 32 MB = %.1f MB: %s\n", budget,
                double(opened - before) / mb <= budget ? "met" : "NOT met");
    std::printf("  after the first repaint: %.1f MB above the start\n", double(painted - before) / mb);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 3 && std::strcmp(argv[1], "--peak-memory") == 0) {
        int qtArgc = 1;
        return measurePeak(qtArgc, argv, QString::fromLocal8Bit(argv[2]));
    }

    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("photo.jpg"));
    {
        const QByteArray jpeg = makePhotograph();
        QFile file(path);
        if (!dir.isValid() || !file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        std::printf("test photograph: %d x %d, %.1f MB, baseline 4:2:0, quality 90\n", kWidth, kHeight,
                    double(jpeg.size()) / (1024.0 * 1024.0));
    }

    benchmark::RegisterBenchmark("PlainLibjpeg", plainLibjpeg, path)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("PictureIntoNewBitmap", pictureIntoNewBitmap, path)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("PictureIntoExistingBitmap", pictureIntoExistingBitmap, path)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("NewWhiteBitmap", newWhiteBitmap)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("CheapestTwoBitmaps", cheapestTwoBitmaps, path)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("OpenScanWindow", openScanWindow, path)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();

    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const RecordingReporter::Times plain = reporter.times("PlainLibjpeg");
    const RecordingReporter::Times open = reporter.times("OpenScanWindow");
    if (plain.real > 0 && open.real > 0) {
        // CPU time is the steadier figure on a busy machine.
        std::printf(
            "OpenScanWindow / plain libjpeg: %.2fx real time, %.2fx CPU time (target: at most 1.3x): %s\n",
            open.real / plain.real, open.cpu / plain.cpu, open.real / plain.real <= 1.3 ? "met" : "NOT met");
    }
    reportPeak(path);
    benchmark::Shutdown();
    return 0;
}
