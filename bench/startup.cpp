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
#include "bench_support.h"
#include "shell/Application.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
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

double monotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct Timing {
    double shown = -1; // from the launch to the first paint of the main window
    double total = -1; // from the launch to the end of the process
};

// Runs a program to its end, reading the moment of its first paint from its
// standard output. A field stays negative when the run did not go well.
Timing timeRun(const std::filesystem::path &program, const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    std::string name = program.string();
    argv.push_back(name.data());
    std::vector<std::string> copies = args;
    for (std::string &a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const double start = monotonicMs();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, name.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string output;
    char buffer[256];
    for (ssize_t n; spawned == 0 && (n = read(out[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, std::size_t(n));
    close(out[0]);
    if (spawned != 0)
        return {};
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    Timing timing;
    timing.total = monotonicMs() - start;
    const std::string key = "painted_at_ms=";
    if (const auto at = output.find(key); at != std::string::npos)
        timing.shown = std::strtod(output.c_str() + at + key.size(), nullptr) - start;
    return timing;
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

    std::vector<double> empty, label, program, programTotal, emptyTotal;
    for (auto _ : state) {
        const Timing e = timeRun(selfPath(), {kEmptyMode});
        const Timing l = timeRun(selfPath(), {kLabelMode});
        const Timing t = timeRun(tramivo, {});
        if (e.shown < 0 || l.shown < 0 || t.shown < 0) {
            state.SkipWithError("a child program failed");
            return;
        }
        empty.push_back(e.shown);
        label.push_back(l.shown);
        program.push_back(t.shown);
        emptyTotal.push_back(e.total);
        programTotal.push_back(t.total);
        state.SetIterationTime(t.shown / 1000.0);
    }
    // Medians: the machine may be busy with other work now and then.
    const double e = median(empty), l = median(label), t = median(program);
    state.counters["empty_ms"] = e;
    state.counters["label_ms"] = l;
    state.counters["tramivo_ms"] = t;
    state.counters["ratio"] = e > 0 ? t / e : 0;
    state.counters["ratio_to_label"] = l > 0 ? t / l : 0;
    state.counters["empty_exit_ms"] = median(emptyTotal);
    state.counters["tramivo_exit_ms"] = median(programTotal);
}
BENCHMARK(BM_StartupTramivoVersusEmptyMainWindow)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && (std::strcmp(argv[1], kEmptyMode) == 0 || std::strcmp(argv[1], kLabelMode) == 0))
        return runReferenceWindow(argc, argv, std::strcmp(argv[1], kLabelMode) == 0);
    return bench_support::runBenchmarks(argc, argv);
}
