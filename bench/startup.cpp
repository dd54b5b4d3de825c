// Time from process start to the main window shown and painted: Tramivo
// against a program that shows an empty QMainWindow, launched alternately in
// the same run. Target: Tramivo at most 1.2 times the empty program. A third
// program, a QMainWindow showing one label, tells how much of the difference
// is the first use of fonts, which any window with text pays.
//
//   build-*/bench/bench_startup                 # both, with their ratio
//   TRAMIVO_EXE=/path/to/tramivo bench_startup  # another build of the program
//
// Children run on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include "shell/Application.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

const char kEmptyMode[] = "--empty-main-window";
const char kLabelMode[] = "--label-main-window";

// The child modes: an empty main window (or one with a label), shown,
// painted, then the loop ends.
int runReferenceWindow(int argc, char **argv, bool withLabel)
{
    QApplication app(argc, argv);
    QMainWindow window;
    if (withLabel)
        window.setCentralWidget(new QLabel(QStringLiteral("Tramivo")));
    window.show();
    shell::quitWhenPainted(&window);
    return QApplication::exec();
}

std::filesystem::path selfPath()
{
    return std::filesystem::read_symlink("/proc/self/exe");
}

std::filesystem::path tramivoPath()
{
    if (const char *exe = std::getenv("TRAMIVO_EXE"))
        return exe;
    return selfPath().parent_path().parent_path() / "shell" / "tramivo";
}

// Runs a program to its end; returns the wall time in milliseconds, or a
// negative value when it did not end well.
double timeRun(const std::filesystem::path &program, const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    std::string name = program.string();
    argv.push_back(name.data());
    std::vector<std::string> copies = args;
    for (std::string &a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, name.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BM_StartupTramivoVersusEmptyMainWindow(benchmark::State &state)
{
    const std::filesystem::path tramivo = tramivoPath();
    if (!std::filesystem::exists(tramivo)) {
        state.SkipWithError(("no program at " + tramivo.string()).c_str());
        return;
    }
    setenv("TRAMIVO_QUIT_WHEN_SHOWN", "1", 1);
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // One unmeasured run of each fills the file caches.
    timeRun(selfPath(), {kEmptyMode});
    timeRun(selfPath(), {kLabelMode});
    timeRun(tramivo, {});

    std::vector<double> empty, label, program;
    for (auto _ : state) {
        const double e = timeRun(selfPath(), {kEmptyMode});
        const double l = timeRun(selfPath(), {kLabelMode});
        const double t = timeRun(tramivo, {});
        if (e < 0 || l < 0 || t < 0) {
            state.SkipWithError("a child program failed");
            return;
        }
        empty.push_back(e);
        label.push_back(l);
        program.push_back(t);
        state.SetIterationTime(t / 1000.0);
    }
    const double e = median(empty), l = median(label), t = median(program);
    state.counters["empty_ms"] = e;
    state.counters["label_ms"] = l;
    state.counters["tramivo_ms"] = t;
    state.counters["ratio"] = e > 0 ? t / e : 0;
    state.counters["ratio_to_label"] = l > 0 ? t / l : 0;
}
BENCHMARK(BM_StartupTramivoVersusEmptyMainWindow)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && (std::strcmp(argv[1], kEmptyMode) == 0 || std::strcmp(argv[1], kLabelMode) == 0))
        return runReferenceWindow(argc, argv, std::strcmp(argv[1], kLabelMode) == 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
