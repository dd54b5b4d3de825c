// The 3D view of the export on Mesa's software renderer (llvmpipe), drawn
// into an offscreen framebuffer. Run under Xvfb on two cores, as the targets
// are set:
//   taskset -c 0,1 env LP_NUM_THREADS=2 xvfb-run -a build/bench/bench_preview
//
// - FirstFrame: a full table (500 lines x 2049 rows, "1 point sur" 1: about
//   1 M faces) from the press of "Aperçu 3D" to the first frame finished: the
//   walk into arrays, a new OpenGL context and its shaders, the upload, one
//   frame. Aim: 1 s.
// - Turn: the default "1 point sur" 5 on the same table (some 204 000 faces)
//   turned by a drag step per frame; "fps" is frames per second. Aim: 20.
// - ClickToFirstFrame: the same as FirstFrame through the real dialog and
//   window, to the first frame on screen.
// - MeshAfterOperation: the walk into arrays ("1 point sur" 5) while every
//   line is shared with a copy, as with the history after an operation;
//   "copied_MB" is what the walk copied of the table (none: it only reads).

#include "bench_support.h"
#include "export/preview_renderer.h"
#include "export/preview_view.h"
#include "export/saveas.h"
#include "platform/widgets/spinedit.h"
#include "scan/Childwin.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QPushButton>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>

namespace {

using exporting::OrbitCamera;
using exporting::PreviewMesh;
using exporting::PreviewRenderer;

// The size of the view in a new window.
constexpr QSize kViewSize(618, 430);
// One drag step of a turning user, in pixels.
constexpr QPointF kTurnStep(6, 2);

struct Session : bench_support::ScanWindowHarness {
    Session()
    {
        openScanWindow();
        // A dome across the lines: every face has its own slope.
        fillFullTable([](int i, int j) {
            return 100 + 2 * i + int(std::lround(80 * std::sin(3.14159 * j / scan::kTableRows)));
        });
    }

    std::unique_ptr<exporting::Tsaveasbox> dialog(int r)
    {
        auto box = std::make_unique<exporting::Tsaveasbox>([this] { return enfant; });
        box->SpinResol->setValue(r);
        box->SpinDistlign->setValue(10);
        box->spinangle->setValue(60);
        return box;
    }

    PreviewMesh mesh(int r)
    {
        return exporting::buildPreviewMesh(
            enfant->lignes, enfant->ligne_courante,
            [this, r] {
                return exporting::SamplingParams{r, enfant->Image1->height()};
            },
            exporting::cameraFor(60, 10), numbers);
    }

    exporting::PreviewNumbers numbers;
};

std::unique_ptr<Session> theSession;

// An offscreen context with a framebuffer of the view's size, current.
struct Offscreen {
    QOpenGLContext context;
    QOffscreenSurface surface;
    std::unique_ptr<QOpenGLFramebufferObject> target;

    bool open()
    {
        if (!context.create())
            return false;
        surface.setFormat(context.format());
        surface.create();
        if (!context.makeCurrent(&surface))
            return false;
        target = std::make_unique<QOpenGLFramebufferObject>(kViewSize,
                                                            QOpenGLFramebufferObject::CombinedDepthStencil);
        target->bind();
        context.functions()->glViewport(0, 0, kViewSize.width(), kViewSize.height());
        return true;
    }
    void finish() { context.functions()->glFinish(); }
    ~Offscreen()
    {
        if (QOpenGLContext::currentContext() == &context) {
            target.reset();
            context.doneCurrent();
        }
    }
};

void BM_FirstFrame(benchmark::State &state)
{
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const PreviewMesh mesh = theSession->mesh(1);
        Offscreen offscreen;
        if (!offscreen.open()) {
            state.SkipWithError("no OpenGL context");
            return;
        }
        auto renderer = std::make_unique<PreviewRenderer>();
        if (!renderer->initialize()) {
            state.SkipWithError(renderer->error().toStdString().c_str());
            return;
        }
        OrbitCamera camera;
        camera.setViewport(kViewSize);
        camera.frame(mesh.bounds);
        renderer->upload(mesh);
        renderer->draw(camera);
        offscreen.finish();
        state.SetIterationTime(double(clock.nsecsElapsed()) * 1e-9);
        state.counters["faces"] = double(mesh.faces);
        renderer.reset(); // with the context current
    }
}
BENCHMARK(BM_FirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_MeshAfterOperation(benchmark::State &state)
{
    const scan::LineTable &table = theSession->enfant->lignes;
    double copied = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto held = std::make_unique<scan::LineTable>(table); // what the history keeps
        state.ResumeTiming();
        benchmark::DoNotOptimize(theSession->mesh(5));
        state.PauseTiming();
        copied = 0;
        for (int line = 1; line <= table.lineCount(); ++line)
            if (table.line(line) != held->line(line))
                copied += double(table.line(line)->points.capacity() * sizeof(scan::point_ligne));
        held.reset();
        state.ResumeTiming();
    }
    state.counters["copied_MB"] = copied / 1e6;
}
BENCHMARK(BM_MeshAfterOperation)->Unit(benchmark::kMillisecond);

void BM_Turn(benchmark::State &state)
{
    const PreviewMesh mesh = theSession->mesh(5);
    Offscreen offscreen;
    PreviewRenderer renderer;
    if (!offscreen.open() || !renderer.initialize()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    OrbitCamera camera;
    camera.setViewport(kViewSize);
    camera.frame(mesh.bounds);
    renderer.upload(mesh);
    renderer.draw(camera);
    offscreen.finish();
    for (auto _ : state) {
        camera.turn(kTurnStep);
        renderer.draw(camera);
        offscreen.finish();
    }
    state.counters["faces"] = double(mesh.faces);
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Turn)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

void BM_ClickToFirstFrame(benchmark::State &state)
{
    for (auto _ : state) {
        auto box = theSession->dialog(1);
        box->show();
        QCoreApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        box->boutonapercu->click();
        exporting::PreviewView *view = box->preview() ? box->preview()->view() : nullptr;
        if (!view) {
            state.SkipWithError("no OpenGL view");
            return;
        }
        QEventLoop loop;
        QObject::connect(view, &QOpenGLWidget::frameSwapped, &loop, &QEventLoop::quit);
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        loop.exec();
        state.SetIterationTime(double(clock.nsecsElapsed()) * 1e-9);
        state.counters["faces"] = double(view->mesh().faces);
    }
}
BENCHMARK(BM_ClickToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    if (!exporting::openGLAvailable()) {
        std::fprintf(stderr, "No OpenGL here: run under xvfb-run (see the top of bench/preview.cpp)\n");
        return 1;
    }
    {
        Offscreen probe;
        if (probe.open())
            std::printf("OpenGL: %s\n",
                        reinterpret_cast<const char *>(probe.context.functions()->glGetString(GL_RENDERER)));
    }
    theSession = std::make_unique<Session>();
    const int status = bench_support::runBenchmarks(argc, argv);
    theSession.reset();
    return status;
}
