// The coordinate text against the C library's "%.14Le" on the same values,
// those an export writes: X = x - i*E, Y = H/2 - j, Z = x*sin(a) (the goal
// is at least 5 times faster); OBJ's shortest text against the standard
// library's std::to_chars on the values of an export at the lines' centres.
// Prints the speed ratios at the end.

#include "export/numbertext.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

const std::vector<long double> &exportValues()
{
    static const std::vector<long double> values = [] {
        std::vector<long double> v;
        std::mt19937_64 rng(7);
        const long double pi = 3.141592653589793238462643383279502884L;
        while (v.size() < 1000000) {
            const int theta = std::uniform_int_distribution<int>(1, 90)(rng);
            const int distance = std::uniform_int_distribution<int>(1, 40)(rng);
            const double a = static_cast<double>((90 - theta) * pi / 180);
            const double e = static_cast<double>(std::sin(static_cast<long double>(a))
                                                 / std::cos(static_cast<long double>(a)) * distance);
            const int x = std::uniform_int_distribution<int>(0, 4000)(rng);
            const int line = std::uniform_int_distribution<int>(1, 500)(rng);
            const int row = std::uniform_int_distribution<int>(1, 2049)(rng);
            const int height = 2049;
            v.push_back(x - line * static_cast<long double>(e));
            v.push_back(height / 2.0L - row);
            v.push_back(x * std::sin(static_cast<long double>(a)));
        }
        return v;
    }();
    return values;
}

// Random bits over the whole exponent range: the exact big-integer path.
const std::vector<long double> &extremeValues()
{
    static const std::vector<long double> values = [] {
        std::vector<long double> v;
        std::mt19937_64 rng(8);
        std::uniform_int_distribution<int> exponent(-16445, 16320);
        for (int i = 0; i < 100000; ++i)
            v.push_back(std::ldexp(static_cast<long double>(rng() | (1ULL << 63)), exponent(rng) - 63));
        return v;
    }();
    return values;
}

// X = c - i*E and Z = c*sin(a) for centres c with a fraction, as doubles.
const std::vector<double> &centreValues()
{
    static const std::vector<double> values = [] {
        std::vector<double> v;
        std::mt19937_64 rng(9);
        const long double pi = 3.141592653589793238462643383279502884L;
        while (v.size() < 1000000) {
            const long double a = (90 - std::uniform_int_distribution<int>(1, 89)(rng)) * pi / 180;
            const double e =
                static_cast<double>(std::tan(a) * std::uniform_int_distribution<int>(1, 40)(rng));
            const long double c = std::uniform_real_distribution<double>(1, 4000)(rng);
            const int line = std::uniform_int_distribution<int>(1, 500)(rng);
            v.push_back(static_cast<double>(c - line * static_cast<long double>(e)));
            v.push_back(static_cast<double>(c * std::sin(a)));
        }
        return v;
    }();
    return values;
}

constexpr std::size_t kTextSize = 40; // room for either text

// One value written as text per iteration, going round the values.
template <typename Value, typename Write>
void writeEach(benchmark::State &state, const std::vector<Value> &values, Write write)
{
    char buf[kTextSize];
    std::size_t i = 0;
    for (auto _ : state) {
        write(values[i], buf);
        benchmark::DoNotOptimize(buf);
        benchmark::ClobberMemory();
        if (++i == values.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

// Lambdas, not functions: each gets its own writeEach, with the call inlined.
constexpr auto coordinateText = [](long double value, char *buf) { exporting::formatCoordinate(value, buf); };
constexpr auto snprintf14Le = [](long double value, char *buf) {
    std::snprintf(buf, kTextSize, "%.14Le", value);
};

void BM_CoordinateText(benchmark::State &state)
{
    writeEach(state, exportValues(), coordinateText);
}
BENCHMARK(BM_CoordinateText);

void BM_Snprintf14Le(benchmark::State &state)
{
    writeEach(state, exportValues(), snprintf14Le);
}
BENCHMARK(BM_Snprintf14Le);

void BM_CoordinateTextExtremeExponents(benchmark::State &state)
{
    writeEach(state, extremeValues(), coordinateText);
}
BENCHMARK(BM_CoordinateTextExtremeExponents);

void BM_Snprintf14LeExtremeExponents(benchmark::State &state)
{
    writeEach(state, extremeValues(), snprintf14Le);
}
BENCHMARK(BM_Snprintf14LeExtremeExponents);

constexpr auto shortestText = [](double value, char *buf) { exporting::putShortest(buf, value); };
constexpr auto toChars = [](double value, char *buf) { std::to_chars(buf, buf + kTextSize, value); };

void BM_ShortestText(benchmark::State &state)
{
    writeEach(state, centreValues(), shortestText);
}
BENCHMARK(BM_ShortestText);

void BM_ToChars(benchmark::State &state)
{
    writeEach(state, centreValues(), toChars);
}
BENCHMARK(BM_ToChars);

// Keeps the processor time per value of every run (steadier than wall time
// on a busy machine) to print the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                nanoseconds_[run.benchmark_name()] =
                    run.cpu_accumulated_time * 1e9 / static_cast<double>(run.iterations);
    }
    void printRatio(const std::string &ours, const std::string &library) const
    {
        const auto a = nanoseconds_.find(ours);
        const auto b = nanoseconds_.find(library);
        if (a != nanoseconds_.end() && b != nanoseconds_.end() && a->second > 0)
            std::printf("%s is %.1f x faster than %s (%.1f ns against %.1f ns of processor time per value)\n",
                        ours.c_str(), b->second / a->second, library.c_str(), a->second, b->second);
    }

private:
    std::map<std::string, double> nanoseconds_;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    exportValues();
    extremeValues();
    centreValues();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("BM_CoordinateText", "BM_Snprintf14Le");
    reporter.printRatio("BM_CoordinateTextExtremeExponents", "BM_Snprintf14LeExtremeExponents");
    reporter.printRatio("BM_ShortestText", "BM_ToChars");
    benchmark::Shutdown();
    return 0;
}
