// Playing a 1 MB enhanced metafile of many small records, as a drawing
// program writes them (target: under 200 ms): loading it (which reads every
// record once to check the file) and drawing it into its bitmap, as the
// opening of a scan window does. Also 1 MB of clip region rectangles.
//
//   bench_metafile [--benchmark_* options]

#include "platform/metafile/metafile.h"
#include "bench_support.h"
#include "platform/codecs/bitmap.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

class EmfWriter {
public:
    void u32(std::uint32_t v) { put(&v, 4); }
    void i32(std::int32_t v) { put(&v, 4); }
    void i16(std::int16_t v) { put(&v, 2); }
    void u16(std::uint16_t v) { put(&v, 2); }
    void f32(float v) { put(&v, 4); }

    // Starts a record; end() writes its size.
    void begin(std::uint32_t type)
    {
        start_ = bytes.size();
        u32(type);
        u32(0);
        ++records;
    }
    void end()
    {
        while ((bytes.size() - start_) % 4)
            bytes.push_back(0);
        const auto size = static_cast<std::uint32_t>(bytes.size() - start_);
        std::memcpy(&bytes[start_ + 4], &size, 4);
    }

    std::vector<std::uint8_t> bytes;
    std::uint32_t records = 0;

private:
    void put(const void *p, std::size_t n)
    {
        const auto *b = static_cast<const std::uint8_t *>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    std::size_t start_ = 0;
};

constexpr int kSide = 1000; // pixels: the frame is 1000 px at 96 dpi

// About 1 MB of records: brushes and pens made, selected and deleted, small
// polygons, polylines, ellipses, rectangles and labels spread over the page.
void writeHeader(EmfWriter &w)
{
    const std::int32_t frame = kSide * 2540 / 96;
    w.begin(1); // header
    for (std::int32_t v : {0, 0, kSide - 1, kSide - 1, 0, 0, frame, frame})
        w.i32(v);
    w.u32(0x464D4520);
    w.u32(0x10000);
    w.u32(0); // bytes: not needed to play
    w.u32(0); // records
    w.u16(4); // handles
    w.u16(0);
    w.u32(0); // no description
    w.u32(0);
    w.u32(0);
    for (std::int32_t v : {kSide, kSide, 254, 254}) // device: 96 dpi
        w.i32(v);
    w.u32(0);
    w.u32(0);
    w.u32(0);
    w.i32(254000);
    w.i32(254000);
    w.end();
}

void writeEnd(EmfWriter &w)
{
    w.begin(14);
    w.u32(0);
    w.u32(16);
    w.u32(20);
    w.end();
}

std::uint32_t nextRandom(std::uint32_t &seed, int range)
{
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % static_cast<std::uint32_t>(range);
}

std::vector<std::uint8_t> makeDrawing(std::uint32_t &recordCount)
{
    EmfWriter w;
    writeHeader(w);
    std::uint32_t seed = 1;
    auto next = [&seed](int range) { return static_cast<int>(nextRandom(seed, range)); };
    const char16_t label[] = u"Ligne 0123";
    while (w.bytes.size() < 1024 * 1024) {
        const int x = next(kSide - 60), y = next(kSide - 60);
        w.begin(39); // create brush
        w.u32(1);
        w.u32(next(3) == 0 ? 2 : 0); // solid, sometimes hatched
        w.u32(static_cast<std::uint32_t>(next(0xFFFFFF)));
        w.u32(static_cast<std::uint32_t>(next(6)));
        w.end();
        w.begin(37); // select it
        w.u32(1);
        w.end();
        w.begin(38); // create pen
        w.u32(2);
        w.u32(static_cast<std::uint32_t>(next(3)));
        w.i32(next(3));
        w.i32(0);
        w.u32(static_cast<std::uint32_t>(next(0xFFFFFF)));
        w.end();
        w.begin(37);
        w.u32(2);
        w.end();
        w.begin(86); // polygon16 of 12 points
        for (int i = 0; i < 4; ++i)
            w.i32(0);
        w.u32(12);
        for (int i = 0; i < 12; ++i) {
            const double a = i * 3.14159265 / 6;
            w.i16(static_cast<std::int16_t>(x + 25 + std::lround(20 * std::cos(a)) + next(5)));
            w.i16(static_cast<std::int16_t>(y + 25 + std::lround(20 * std::sin(a)) + next(5)));
        }
        w.end();
        w.begin(87); // polyline16 of 8 points
        for (int i = 0; i < 4; ++i)
            w.i32(0);
        w.u32(8);
        for (int i = 0; i < 8; ++i) {
            w.i16(static_cast<std::int16_t>(x + i * 7));
            w.i16(static_cast<std::int16_t>(y + next(50)));
        }
        w.end();
        w.begin(42); // ellipse
        for (std::int32_t v : {x, y, x + 10 + next(40), y + 10 + next(40)})
            w.i32(v);
        w.end();
        w.begin(43); // rectangle
        for (std::int32_t v : {y, x, y + 5 + next(30), x + 5 + next(30)})
            w.i32(v);
        w.end();
        w.begin(84); // text with advances
        for (int i = 0; i < 4; ++i)
            w.i32(0);
        w.u32(1);
        w.f32(0);
        w.f32(0);
        w.i32(x);
        w.i32(y + 40);
        w.u32(10);
        w.u32(76);
        w.u32(0);
        for (int i = 0; i < 4; ++i)
            w.i32(0);
        w.u32(96);
        for (int i = 0; i < 10; ++i)
            w.u16(label[i]);
        for (int i = 0; i < 10; ++i)
            w.i32(7);
        w.end();
        w.begin(37); // back to stock objects, then delete ours
        w.u32(0x80000000u | 0);
        w.end();
        w.begin(37);
        w.u32(0x80000000u | 7);
        w.end();
        w.begin(40);
        w.u32(1);
        w.end();
        w.begin(40);
        w.u32(2);
        w.end();
    }
    writeEnd(w);
    recordCount = w.records;
    return w.bytes;
}

// About 1 MB in one clip region of 60000 scattered rectangles, then a
// rectangle drawn through it: regions are built in pairs, not one by one.
std::vector<std::uint8_t> makeClipRegion(std::uint32_t &recordCount)
{
    EmfWriter w;
    writeHeader(w);
    constexpr std::uint32_t kRects = 60000;
    std::uint32_t seed = 7;
    w.begin(75); // select clip region
    w.u32(32 + 16 * kRects);
    w.u32(5); // copy
    w.u32(32);
    w.u32(1);
    w.u32(kRects);
    w.u32(16 * kRects);
    for (std::int32_t v : {0, 0, kSide, kSide})
        w.i32(v);
    for (std::uint32_t i = 0; i < kRects; ++i) {
        const auto x = static_cast<std::int32_t>(nextRandom(seed, kSide));
        const auto y = static_cast<std::int32_t>(nextRandom(seed, kSide));
        for (std::int32_t v : {x, y, x + 1 + static_cast<std::int32_t>(nextRandom(seed, 30)),
                               y + 1 + static_cast<std::int32_t>(nextRandom(seed, 30))})
            w.i32(v);
    }
    w.end();
    w.begin(37);
    w.u32(0x80000004u); // black brush
    w.end();
    w.begin(43);
    for (std::int32_t v : {0, 0, kSide, kSide})
        w.i32(v);
    w.end();
    writeEnd(w);
    recordCount = w.records;
    return w.bytes;
}

void playMetafile(benchmark::State &state, std::vector<std::uint8_t> (*make)(std::uint32_t &))
{
    std::uint32_t records = 0;
    const std::vector<std::uint8_t> file = make(records);
    for (auto _ : state) {
        auto picture = platform::loadMetafile(file, platform::MetafileKind::Enhanced);
        platform::Bitmap bitmap(picture->width(), picture->height());
        picture->draw(bitmap, 0, 0);
        benchmark::DoNotOptimize(bitmap.pixel(1, 1));
    }
    state.counters["records"] = records;
    state.counters["MB"] = static_cast<double>(file.size()) / (1024 * 1024);
}
BENCHMARK_CAPTURE(playMetafile, Drawing, makeDrawing)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2);
BENCHMARK_CAPTURE(playMetafile, ClipRegion, makeClipRegion)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench_support::runBenchmarks(argc, argv);
}
