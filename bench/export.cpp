// The export of a full line table (500 lines x 2049 rows, a point
// everywhere, row step 1, an Image1 of 2049 rows) in each format: its time
// against writing the same bytes to a file with the same flush in the same
// run, and for VRML how much the peak memory grows while it runs.
//
// Counters: "vs_write" is the export time over the plain write's (both end
// with the data on disk; the aims are 1.3 for PLY and STL, 2.5 for OBJ);
// "peak_growth_MB" is the rise of the resident peak during one export.

#include "bench_support.h"
#include "export/mesh_formats.h"
#include "export/save_filters.h"
#include "export/saveas.h"
#include "export/vrml_writer.h"
#include "platform/textfile/textfile.h"
#include "platform/widgets/spinedit.h"
#include "scan/Childwin.h"

#include <QApplication>
#include <QLineEdit>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

using exporting::SaveFilter;
using exporting::Tsaveasbox;

// A fraction in [0, 1) that looks random from point to point.
double pointFraction(int i, int j)
{
    std::uint32_t h = static_cast<std::uint32_t>(i) * 73856093u ^ static_cast<std::uint32_t>(j) * 19349663u;
    h *= 0x9E3779B1u;
    h ^= h >> 15;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    return h * 0x1p-32;
}

struct Session : bench_support::ScanWindowHarness {
    std::unique_ptr<exporting::Tsaveasbox> box;
    std::string folder;

    Session()
    {
        openScanWindow();
        fillFullTable([](int i, int j) { return 100 + 2 * i + (j * 7) % 50; });
        // Each point's centre a fraction right of its column, as the commit
        // stores: a different one at every point, as a photograph gives, so
        // that no text of one can serve another.
        for (int i = 1; i <= scan::kLineCount; ++i)
            for (int j = 1; j <= scan::kTableRows; ++j) {
                const std::int32_t x = enfant->lignes.at(i, j).x;
                enfant->lignes.pose(i, j, x, x + 0.05 + 0.9 * pointFraction(i, j));
            }
        box = std::make_unique<exporting::Tsaveasbox>([this] { return enfant; });
        box->SpinResol->setValue(1);
        box->SpinDistlign->setValue(10);
        box->spinangle->setValue(60);
        char pattern[] = "/tmp/tramivo-bench-export-XXXXXX";
        if (::mkdtemp(pattern))
            folder = pattern;
    }
    ~Session()
    {
        // Every format's export and plain write leave a file of some 100 MB.
        std::error_code ignored;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ignored);
    }

    std::string target() const { return folder + "/scan.wrl"; }

    void exportOnce() { exportOnce(SaveFilter::Vrml, target()); }
    void exportOnce(SaveFilter filter, const std::string &name)
    {
        box->setSaveChoiceChooser([&](const Tsaveasbox::SaveChoice &) {
            return std::optional<Tsaveasbox::SaveChoice>({QString::fromStdString(name), filter});
        });
        box->BitBtn1Click();
    }
};

std::unique_ptr<Session> theSession;

Session &session()
{
    if (!theSession)
        theSession = std::make_unique<Session>();
    return *theSession;
}

long statusKiB(const char *key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line))
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    return -1;
}

// Writes bytes into path in pieces of the export's buffer size, then syncs
// and closes: what the export has to do at the least.
bool writePlain(const std::string &path, const std::string &bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = true;
    for (std::size_t pos = 0; ok && pos < bytes.size();) {
        const std::size_t piece = std::min<std::size_t>(platform::TextFile::kBufferSize, bytes.size() - pos);
        const ssize_t n = ::write(fd, bytes.data() + pos, piece);
        ok = n > 0;
        pos += n > 0 ? std::size_t(n) : 0;
    }
    ok = ::fsync(fd) == 0 && ok;
    return ::close(fd) == 0 && ok;
}

double secondsOf(const std::function<void()> &f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The export's time against the plain write of the same bytes, per run.
void reportAgainstWrite(benchmark::State &state, std::size_t bytes, double exportSeconds, double plainSeconds)
{
    state.SetBytesProcessed(std::int64_t(bytes) * state.iterations());
    state.counters["file_MB"] = double(bytes) / 1e6;
    state.counters["export_s"] = exportSeconds / double(state.iterations());
    state.counters["write_s"] = plainSeconds / double(state.iterations());
    state.counters["vs_write"] = exportSeconds / plainSeconds;
}

void BM_ExportFullTable(benchmark::State &state)
{
    Session &s = session();
    s.exportOnce(); // warms the page cache and gives the reference bytes
    const std::string bytes = readFile(s.target());
    if (bytes.size() < 100'000'000) {
        state.SkipWithError("the export did not write the full table");
        return;
    }
    const std::string plain = s.folder + "/plain.wrl";

    double exportSeconds = 0, plainSeconds = 0;
    long peakGrowthKiB = 0;
    for (auto _ : state) {
        // Reset the resident peak so that it shows this export alone.
        {
            std::ofstream("/proc/self/clear_refs") << "5";
        }
        const long before = statusKiB("VmRSS");
        exportSeconds += secondsOf([&] { s.exportOnce(); });
        peakGrowthKiB = std::max(peakGrowthKiB, statusKiB("VmHWM") - before);
        state.PauseTiming();
        plainSeconds += secondsOf([&] { writePlain(plain, bytes); });
        state.ResumeTiming();
    }
    reportAgainstWrite(state, bytes.size(), exportSeconds, plainSeconds);
    state.counters["peak_growth_MB"] = double(peakGrowthKiB) / 1024.0;
}
BENCHMARK(BM_ExportFullTable)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ExportFormat(benchmark::State &state, SaveFilter filter, const char *name)
{
    Session &s = session();
    const std::string target = s.folder + name;
    s.exportOnce(filter, target); // warms the page cache and gives the reference bytes
    const std::string bytes = readFile(target);
    if (bytes.size() < 10'000'000) {
        state.SkipWithError("the export did not write the full table");
        return;
    }
    double exportSeconds = 0, plainSeconds = 0;
    for (auto _ : state) {
        exportSeconds += secondsOf([&] { s.exportOnce(filter, target); });
        state.PauseTiming();
        plainSeconds += secondsOf([&] { writePlain(s.folder + "/plain", bytes); });
        state.ResumeTiming();
    }
    reportAgainstWrite(state, bytes.size(), exportSeconds, plainSeconds);
}
// A sync's time varies much from one file to the next on a shared disk:
// the ratio is taken over twelve exports and twelve plain writes.
constexpr int kFormatPairs = 12;
BENCHMARK_CAPTURE(BM_ExportFormat, ply, SaveFilter::Ply, "/scan.ply")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kFormatPairs);
BENCHMARK_CAPTURE(BM_ExportFormat, obj, SaveFilter::Obj, "/scan.obj")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kFormatPairs);
BENCHMARK_CAPTURE(BM_ExportFormat, stl, SaveFilter::Stl, "/scan.stl")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kFormatPairs);

// The VRML export into /dev/null: the cost of walking the table and making
// the text, without the file system.
void BM_ExportTextOnly(benchmark::State &state)
{
    Session &s = session();
    for (auto _ : state) {
        platform::TextFile file;
        file.rewrite(QStringLiteral("/dev/null"));
        exporting::writeVrml(
            file, s.enfant->lignes, s.enfant->ligne_courante,
            [&] {
                return exporting::SamplingParams{1, scan::kTableRows};
            },
            exporting::cameraFor(60, 10));
        file.close();
    }
}
BENCHMARK(BM_ExportTextOnly)->Unit(benchmark::kMillisecond)->Iterations(5);

// Each format into /dev/null with "Centres des lignes (sous-pixel)" unchecked
// (argument 0) and checked (1): the aim is within 10 % of each other.
template <class Writer>
void BM_ExportCentres(benchmark::State &state, Writer writer)
{
    Session &s = session();
    exporting::Camera camera = exporting::cameraFor(60, 10);
    camera.centres = state.range(0) != 0;
    for (auto _ : state) {
        platform::TextFile file;
        file.rewrite(QStringLiteral("/dev/null"));
        writer(
            file, s.enfant->lignes, s.enfant->ligne_courante,
            [&] {
                return exporting::SamplingParams{1, scan::kTableRows};
            },
            camera);
        file.close();
    }
}
BENCHMARK_CAPTURE(BM_ExportCentres, vrml, exporting::writeVrml)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExportCentres, ply, exporting::writePly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExportCentres, obj, exporting::writeObj)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExportCentres, stl, exporting::writeStl)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theSession.reset(); // its windows go before the application
    return 0;
}
