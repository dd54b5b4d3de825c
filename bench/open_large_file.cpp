// Opening a 2 GiB file that holds a tiny picture followed by nothing the
// picture uses (a sparse file: no disk). Target for the bitmap: under 0.1 s
// and under 64 MB more memory than before the opening; the other kinds are
// measured alike. The memory is the rise of the peak resident size over one
// opening (and drawing), reported as the counter extra_peak_kB.
//
//   bench_open_large_file [--benchmark_* options]

#include "bench_support.h"
#include "platform/codecs/bitmap.h"
#include "platform/picture/load.h"
#include "tools/jpeg_encoder/jpeg_encoder.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr qint64 kFileSize = qint64(2) << 30;

class Writer {
public:
    Writer &u16(std::uint32_t v) { return byte(v).byte(v >> 8); }
    Writer &u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Writer &byte(std::uint32_t v)
    {
        bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
        return *this;
    }
    Bytes bytes;
};

// A 1 x 1 24-bit DIB: info header and one padded row.
Writer &onePixelDib(Writer &w, std::uint32_t storedHeight)
{
    w.u32(40).u32(1).u32(storedHeight).u16(1).u16(24).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0);
    return w.u32(0x0000FF);
}

Bytes bitmapFile()
{
    Writer w;
    w.byte('B').byte('M').u32(58).u32(0).u32(54);
    return onePixelDib(w, 1).bytes;
}

Bytes iconFile()
{
    Writer w;
    w.u16(0).u16(1).u16(1);
    w.byte(1).byte(1).byte(0).byte(0).u16(1).u16(24).u32(48).u32(22);
    return onePixelDib(w, 2).u32(0).bytes; // and the AND mask's row
}

Bytes jpegFile()
{
    const QByteArray encoded =
        jpeg_encoder::encode({8, 8, 3, JCS_RGB, 90, false, {}}, [](int, unsigned char *row) {
            for (int i = 0; i < 24; ++i)
                row[i] = static_cast<unsigned char>(i * 10);
        });
    return Bytes(encoded.begin(), encoded.end());
}

// A frame of an inch at 96 pixels an inch, and the end-of-file record.
Bytes enhancedMetafile()
{
    Writer w;
    w.u32(1).u32(88).u32(0).u32(0).u32(95).u32(95).u32(0).u32(0).u32(2540).u32(2540);
    w.u32(0x464D4520).u32(0x10000).u32(108).u32(2).u16(0).u16(0).u32(0).u32(0).u32(0);
    w.u32(960).u32(960).u32(254).u32(254);
    return w.u32(14).u32(20).u32(0).u32(16).u32(20).bytes;
}

// A window of 100 x 100, and the end-of-file record.
Bytes windowsMetafile()
{
    Writer w;
    w.u16(1).u16(9).u16(0x0300).u32(9 + 5 + 3).u16(0).u32(5).u16(0);
    w.u32(5).u16(0x020C).u16(100).u16(100);
    return w.u32(3).u16(0).bytes;
}

std::uint64_t statusKilobytes(const char *key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stoull(line.substr(std::string(key).size()));
    return 0;
}

// Sets the peak resident size back to the present one.
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

void openAndDraw(const QString &path)
{
    auto picture = platform::loadPicture(path);
    platform::Bitmap bitmap(picture->width(), picture->height());
    picture->draw(bitmap, 0, 0);
    benchmark::DoNotOptimize(bitmap.image().constBits());
}

void openLargeFile(benchmark::State &state, const Bytes &picture, const char *name)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(name));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)
            || file.write(reinterpret_cast<const char *>(picture.data()), qint64(picture.size())) < 0
            || !file.resize(kFileSize)) {
            state.SkipWithError("cannot write the sparse file");
            return;
        }
    }
    resetPeak();
    const std::uint64_t before = statusKilobytes("VmRSS:");
    openAndDraw(path);
    const std::uint64_t peak = statusKilobytes("VmHWM:");
    state.counters["extra_peak_kB"] = double(peak > before ? peak - before : 0);
    for (auto _ : state)
        openAndDraw(path);
}

BENCHMARK_CAPTURE(openLargeFile, bmp, bitmapFile(), "large.bmp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(openLargeFile, ico, iconFile(), "large.ico")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(openLargeFile, jpeg, jpegFile(), "large.jpg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(openLargeFile, emf, enhancedMetafile(), "large.emf")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(openLargeFile, wmf, windowsMetafile(), "large.wmf")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return bench_support::runBenchmarks(argc, argv);
}
