// What keeping the work costs. The user-interface thread records an
// operation as the handler runs and hands it to the recovery writer; the
// writer's thread applies it to its copy of the scan and writes the entry.
// Aim: keeping a change costs the user-interface thread under 5 ms: the
// hand-over (BM_RecoveryHandOver) and the recording, which for "Tracer
// toutes les lignes" is BM_CaptureTraceAll less the same writes unrecorded
// (BM_TraceAllUncaptured); held_MB is the memory the operation keeps. And
// what recording a click costs that thread (BM_CaptureClick).
//
// The operations: a click traced down 4000 rows (buffer and marks), and
// "Tracer toutes les lignes" over 200 lines of 4000 rows (table, buffer,
// marks), the largest a user makes.

#include "scan/recovery.h"
#include "scan/history.h"
#include "scan/operation_capture.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <memory>
#include <optional>
#include <span>

namespace {

constexpr int kRows = 4000;

scan::ScanFile picture()
{
    scan::ScanFile s;
    s.photo = {QStringLiteral("photo.jpg"), QStringLiteral("/tmp/photo.jpg"), 8000000, {}, 6000, kRows};
    s.zoom = 1;
    return s;
}

// A trace of `lines` lines down every row, committed but the last: what
// the handler's writes put into the recorder.
scan::Operation traced(int lines)
{
    scan::OperationRecorder rec(1, QStringLiteral("Tracer toutes les lignes"), {0, 1, 1, false, 0});
    for (int line = 1; line <= lines; ++line)
        for (int row = 1; row <= kRows; ++row) {
            const int column = 20 + 29 * line + row / 7;
            rec.marque(column, row, 0x404040, 0x008000);
            if (line < lines) {
                rec.point(line, row, {}, {column, column + 0.37});
                rec.marque(column, row, 0x008000, 0xFFFFFF);
            } else {
                rec.tampon(row, {}, {column, 0});
            }
        }
    return rec.finish({kRows, lines, lines, false, 1});
}

void BM_RecordOperation(benchmark::State &state)
{
    const int lines = int(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(traced(lines).lignes.size());
}
BENCHMARK(BM_RecordOperation)->Arg(1)->Arg(200)->Unit(benchmark::kMillisecond);

// The user-interface thread's part of keeping a change for recovery.
void BM_RecoveryHandOver(benchmark::State &state)
{
    QTemporaryDir dir;
    scan::RecoveryWriter writer(dir.path());
    writer.open(1, picture());
    const auto op = std::make_shared<const scan::Operation>(traced(int(state.range(0))));
    const scan::RecoverySettings settings{{5, 10, 1, 3, false}, {1, 15, 30, false}, 1};
    bool undo = false;
    for (auto _ : state) {
        writer.record(op, undo ? scan::Direction::Undo : scan::Direction::Redo, settings);
        undo = !undo;
        state.PauseTiming();
        writer.flush(); // each hand-over finds the writer idle, as a user's does;
        // the iterations are counted, as the timed part is short
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RecoveryHandOver)->Arg(1)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(40);

// From the hand-over to the entry on disk, on the writer's thread: the
// operation applied to a table of 200 lines, then the file written.
void BM_RecoveryOnDisk(benchmark::State &state)
{
    QTemporaryDir dir;
    scan::RecoveryWriter writer(dir.path());
    writer.open(1, picture());
    const auto all = std::make_shared<const scan::Operation>(traced(200));
    writer.record(all, scan::Direction::Redo, {});
    const auto click = std::make_shared<const scan::Operation>(traced(1));
    bool undo = false;
    for (auto _ : state) {
        writer.record(click, undo ? scan::Direction::Undo : scan::Direction::Redo, {});
        undo = !undo;
        writer.flush();
    }
}
BENCHMARK(BM_RecoveryOnDisk)->Unit(benchmark::kMillisecond);

// The user-interface thread's part of recording a click in a scan window:
// the table and the buffer copied before the handler and compared after
// (the trace itself is not counted).
void BM_CaptureClick(benchmark::State &state)
{
    scan::LineTable lignes;
    scan::TraceBuffer tampon;
    for (int r = 1; r <= scan::kTableRows; ++r)
        for (int l = 1; l <= 200; ++l)
            lignes.at(l, r).x = 20 + 29 * l + r / 7;
    for (auto _ : state) {
        scan::OperationCapture capture(1, QStringLiteral("clic"), lignes, tampon, {0, 1, 1, false, 0});
        for (int r = 1; r <= scan::kBufferRows; ++r)
            tampon.pts_ligne[std::size_t(r)] = r % 500 + 1 + int(state.iterations() % 2);
        tampon.fin = scan::kBufferRows;
        benchmark::DoNotOptimize(
            capture.finish(lignes, tampon, {scan::kBufferRows, 1, 1, false, 1}).tampon.size());
    }
}
BENCHMARK(BM_CaptureClick)->Unit(benchmark::kMillisecond);

// "Tracer toutes les lignes" on an empty table of a 4000-row picture: the
// marks of 200 lines traced and committed, as the tracer paints them, each
// line's rows written into the table at once as the command files them, the
// last line left in the buffer. With `capture`, the operation is recorded:
// the capture made, the marks noted, the operation finished. Without, the
// same writes alone: the difference is what recording costs. Each iteration
// starts on memory handed back to the system, as a program's first big
// operation does.
template <bool capture>
void traceAll(benchmark::State &state)
{
    const int lines = int(state.range(0));
    std::size_t held = 0;
    for (auto _ : state) {
        scan::LineTable lignes;
        scan::TraceBuffer tampon;
        tampon.pts_ligne.resize(kRows + 1);
        tampon.canaux.resize(kRows + 1);
        std::optional<scan::OperationCapture> rec;
        if constexpr (capture)
            rec.emplace(1, QStringLiteral("Tracer toutes les lignes"), lignes, tampon,
                        scan::TraceScalars{0, 1, 1, false, 0});
        scan::MarkLog unnoted;
        scan::MarkLog &marques = capture ? *rec->marques() : unnoted;
        for (int line = 1; line <= lines; ++line) {
            const std::span<scan::point_ligne> rows =
                line < lines ? lignes.reserve(line, 1, kRows) : std::span<scan::point_ligne>();
            for (int row = 1; row <= kRows; ++row) {
                const int column = 20 + 29 * line + row / 7;
                if constexpr (capture)
                    marques.note(column, row, 0x404040, 0x008000);
                if (line < lines) {
                    if constexpr (capture)
                        marques.note(column, row, 0x008000, 0xFFFFFF);
                    rows[std::size_t(row - 1)].x = column;
                    rows[std::size_t(row - 1)].centre = column + 0.37;
                } else {
                    tampon.pts_ligne[std::size_t(row)] = column;
                }
            }
        }
        tampon.fin = kRows;
        if constexpr (capture) {
            const scan::Operation op = rec->finish(lignes, tampon, {kRows, lines, lines, false, 1});
            held = op.bytes();
            benchmark::DoNotOptimize(op.lignesEntieres.size());
        }
        benchmark::DoNotOptimize(lignes.at(1, 1).x);
        state.PauseTiming();
        rec.reset();
        lignes = {};
        malloc_trim(0);
        state.ResumeTiming();
    }
    state.counters["held_MB"] = double(held) / 1e6;
}

void BM_CaptureTraceAll(benchmark::State &state)
{
    traceAll<true>(state);
}
BENCHMARK(BM_CaptureTraceAll)->Arg(1)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_TraceAllUncaptured(benchmark::State &state)
{
    traceAll<false>(state);
}
BENCHMARK(BM_TraceAllUncaptured)->Arg(1)->Arg(200)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
