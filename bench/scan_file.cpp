// Scan files of a full evening's work: 200 lines on every one of 4000 rows,
// each point with a centre off its column (stored as a double), and a trace
// buffer of 4000 rows. Encoding and decoding in memory, then saving to and
// loading from a file (the photograph is neither read nor hashed).
// Aims: each under 50 ms, the file at most 8 MB ("file_MB").

#include "scan/scan_file.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

constexpr int kLines = 200;
constexpr int kRows = 4000;

scan::ScanFile eveningOfWork()
{
    scan::ScanFile s;
    s.photo = {
        QStringLiteral("photo.jpg"), QStringLiteral("/home/moi/scans/photo.jpg"), 8000000, {}, 6000, kRows};
    s.zoom = 1;
    s.toolbar = {5, 10, kLines, 3, false};
    s.exportValues = {1, 15, 30, true};
    s.ligne_courante = kLines;
    s.lignes.reserve(std::size_t(kLines) * kRows);
    std::uint32_t noise = 12345;
    for (int line = 1; line <= kLines; ++line)
        for (int row = 1; row <= kRows; ++row) {
            noise = noise * 1664525u + 1013904223u;
            // A line drifting across the picture, a pixel's jitter, and a
            // centre anywhere within its band.
            const int column = 20 + 29 * line + row / 7 + int(noise >> 31);
            const double centre = column + 1.5 + double(noise >> 8) / double(1u << 24) * 3;
            s.lignes.push_back({std::uint16_t(line), std::uint16_t(row), column, centre});
        }
    s.tampon = scan::SavedBuffer{kRows, {}};
    for (int row = 1; row <= kRows; ++row)
        s.tampon->points.push_back({std::uint16_t(row), 5900 - row / 9, 0});
    return s;
}

const scan::ScanFile &work()
{
    static const scan::ScanFile s = eveningOfWork();
    return s;
}

void fileSize(benchmark::State &state, std::size_t bytes)
{
    state.counters["file_MB"] = double(bytes) / (1024.0 * 1024.0);
}

void BM_ScanFileEncode(benchmark::State &state)
{
    std::size_t size = 0;
    for (auto _ : state)
        size = scan::encodeScanFile(work()).size();
    fileSize(state, size);
}
BENCHMARK(BM_ScanFileEncode)->Unit(benchmark::kMillisecond);

void BM_ScanFileDecode(benchmark::State &state)
{
    const std::vector<std::uint8_t> bytes = scan::encodeScanFile(work());
    for (auto _ : state)
        benchmark::DoNotOptimize(scan::decodeScanFile(bytes).lignes.size());
    fileSize(state, bytes.size());
}
BENCHMARK(BM_ScanFileDecode)->Unit(benchmark::kMillisecond);

// Saving puts the file on disk (flushed, then renamed over the old one).
void BM_ScanFileSave(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("scan.tramivo"));
    for (auto _ : state)
        scan::saveScanFile(work(), name);
    fileSize(state, std::size_t(QFileInfo(name).size()));
}
BENCHMARK(BM_ScanFileSave)->Unit(benchmark::kMillisecond);

void BM_ScanFileLoad(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("scan.tramivo"));
    scan::saveScanFile(work(), name);
    for (auto _ : state)
        benchmark::DoNotOptimize(scan::loadScanFile(name).lignes.size());
}
BENCHMARK(BM_ScanFileLoad)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
