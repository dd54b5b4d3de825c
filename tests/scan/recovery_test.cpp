// Recovery: each window's scan is on disk within 2 seconds of a change,
// with the shared buffer in the entry of the window it was traced in; the
// entries of a program that ended are offered, those of a running one are
// not; the folder is pruned; and a real child process killed with SIGKILL at
// random instants never leaves an entry that does not open, nor one missing
// a change older than 2 seconds.

#include "scan/recovery.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace scan;
using Clock = std::chrono::steady_clock;

namespace {

ScanFile opened(int height)
{
    ScanFile s;
    s.photo = {QStringLiteral("p.jpg"), QStringLiteral("/tmp/p.jpg"), 99, {}, 800, std::uint32_t(height)};
    s.zoom = 1;
    s.toolbar = {5, 10, 1, 3, false};
    s.exportValues = {2, 15, 30, false};
    return s;
}

// The program's side: the state an operation starts from, kept as the
// writer keeps it, so that the expected entry can be told.
struct Side {
    std::map<int, PlainTrace> traces;
    PlainShared shared;
    RecoverySettings settings{{5, 10, 1, 3, false}, {2, 15, 30, false}, 1};

    TraceScalars scalars(int window)
    {
        return {shared.tampon.fin, traces[window].ligne_courante, shared.spinLigne, shared.coupe,
                shared.fenetre_tampon};
    }
    BufferSlot bufferAt(int row) const
    {
        for (const BufferPoint &p : shared.tampon.points)
            if (p.rangee == row)
                return {p.colonne, p.canal};
        return {};
    }
    // A click: the buffer on rows [first, last] at `column`, traced for the
    // toolbar's line in `window`.
    std::shared_ptr<const Operation> trace(int window, int column, int first, int last)
    {
        OperationRecorder rec(window, QStringLiteral("clic"), scalars(window));
        for (int r = first; r <= last; ++r)
            rec.tampon(r, bufferAt(r), {column, 1});
        TraceScalars after = scalars(window);
        after.fin = last;
        after.fenetre_tampon = window;
        after.ligne_courante = shared.spinLigne;
        return finish(rec, after);
    }
    // "Valider": the buffer into the window's table.
    std::shared_ptr<const Operation> commit(int window)
    {
        OperationRecorder rec(window, QStringLiteral("Valider"), scalars(window));
        for (const BufferPoint &p : shared.tampon.points) {
            rec.point(traces[window].ligne_courante, p.rangee, {}, {p.colonne, p.colonne + 0.5});
            rec.tampon(p.rangee, {p.colonne, p.canal}, {});
        }
        return finish(rec, scalars(window));
    }
    std::shared_ptr<const Operation> finish(OperationRecorder &rec, const TraceScalars &after)
    {
        auto op = std::make_shared<const Operation>(rec.finish(after));
        applyOperation(*op, Direction::Redo, traces[op->window], shared);
        return op;
    }
    ScanFile expected(const ScanFile &base, int window)
    {
        ScanFile s = base;
        s.tampon.reset();
        s.lignes = traces[window].lignes;
        s.ligne_courante = traces[window].ligne_courante;
        if (shared.fenetre_tampon == window)
            s.tampon = shared.tampon;
        s.toolbar = settings.toolbar;
        s.exportValues = settings.exportValues;
        s.zoom = settings.zoom;
        return s;
    }
};

TEST(Recovery, KeepsEachWindowsScanWithTheBufferWhereItWasTraced)
{
    QTemporaryDir dir;
    RecoveryWriter writer(dir.path());
    Side side;
    ScanFile first = opened(100); // opened from a scan file with a table and a buffer
    first.lignes = {{1, 3, 40, 40.25}, {1, 4, 41, 41.25}};
    first.tampon = SavedBuffer{9, {{2, 50, 0}, {9, 51, 2}}};
    first.ligne_courante = 2;
    side.traces[1] = {first.lignes, 2};
    side.shared.tampon = *first.tampon;
    side.shared.fenetre_tampon = 1;
    writer.open(1, first);
    writer.open(2, opened(200));
    side.shared.tampon.points.clear(); // as a new window does

    const auto hand = [&](std::shared_ptr<const Operation> op, Direction d = Direction::Redo) {
        writer.record(std::move(op), d, side.settings);
    };
    hand(side.trace(1, 60, 10, 20));
    side.settings.toolbar.ligne = 4;
    side.shared.spinLigne = 4;
    hand(side.trace(2, 70, 1, 30)); // the buffer goes to window 2
    auto commit = side.commit(2);
    hand(commit);
    writer.flush();
    EXPECT_EQ(loadScanFile(writer.entryFileName(1)), side.expected(first, 1));
    EXPECT_EQ(loadScanFile(writer.entryFileName(2)), side.expected(opened(200), 2));
    EXPECT_FALSE(loadScanFile(writer.entryFileName(1)).tampon.has_value());
    for (const int window : {1, 2}) { // the user's alone, like the folder
        struct stat st { };
        ASSERT_EQ(::stat(QFile::encodeName(writer.entryFileName(window)).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }

    applyOperation(*commit, Direction::Undo, side.traces[2], side.shared);
    hand(commit, Direction::Undo);
    writer.flush();
    const ScanFile undone = loadScanFile(writer.entryFileName(2));
    EXPECT_EQ(undone, side.expected(opened(200), 2));
    EXPECT_TRUE(undone.lignes.empty());
    EXPECT_EQ(undone.tampon->points.size(), 30u); // rows 1..30, over the rows 10..20 of window 1
    EXPECT_EQ(writer.lastError(), QString());
}

// A new window empties the buffer's rows outside any operation: the entry of
// the window the buffer was traced in loses them too, and never brings back
// rows the user no longer has.
TEST(Recovery, ANewWindowEmptiesTheBufferInTheEntryItWasTracedIn)
{
    QTemporaryDir dir;
    RecoveryWriter writer(dir.path());
    Side side;
    writer.open(1, opened(100));
    writer.record(side.trace(1, 60, 10, 20), Direction::Redo, side.settings);
    writer.flush();
    ASSERT_EQ(loadScanFile(writer.entryFileName(1)).tampon->points.size(), 11u);

    for (const bool withBuffer : {false, true}) {
        SCOPED_TRACE(withBuffer);
        ScanFile second = opened(200);
        if (withBuffer) // a scan file with a trace of its own: the buffer goes to it
            second.tampon = SavedBuffer{5, {{5, 70, 0}}};
        writer.open(withBuffer ? 3 : 2, second);
        writer.flush();
        const ScanFile first = loadScanFile(writer.entryFileName(1));
        if (withBuffer) {
            EXPECT_FALSE(first.tampon.has_value());
        } else {
            ASSERT_TRUE(first.tampon.has_value());
            EXPECT_TRUE(first.tampon->points.empty());
            EXPECT_EQ(first.tampon->fin, 20);
        }
        EXPECT_EQ(first.lignes, side.traces[1].lignes);
    }
    EXPECT_FALSE(QFile::exists(writer.entryFileName(2))); // nothing to keep before a change
}

TEST(Recovery, EntriesComeWithTheFirstChangeAndAreOfferedOnceTheProgramEnds)
{
    QTemporaryDir dir;
    Side side;
    QString closed, discarded;
    {
        RecoveryWriter writer(dir.path());
        writer.open(1, opened(50));
        writer.open(2, opened(50));
        writer.open(3, opened(50));
        writer.flush();
        EXPECT_TRUE(
            QDir(dir.path()).entryList({QStringLiteral("*.tramivo")}).isEmpty()); // nothing changed yet
        for (int w = 1; w <= 3; ++w)
            writer.record(side.trace(w, 10 * w, 1, 5), Direction::Redo, side.settings);
        writer.flush();
        closed = writer.entryFileName(2);
        discarded = writer.entryFileName(3);
        writer.close(2);   // closed with its traces: kept
        writer.discard(3); // saved by the user: gone
        writer.flush();
        EXPECT_FALSE(QFile::exists(discarded));
        EXPECT_TRUE(listRecoveryEntries(dir.path()).empty()); // this program still runs
    }
    const std::vector<RecoveryEntry> entries = listRecoveryEntries(dir.path());
    ASSERT_EQ(entries.size(), 2u);
    QStringList names;
    for (const RecoveryEntry &e : entries)
        names << e.fileName;
    EXPECT_TRUE(names.contains(closed));
    EXPECT_EQ(loadScanFile(closed).tampon, std::nullopt); // window 3 traced last
}

TEST(Recovery, AChangeIsOnDiskWithinTwoSeconds)
{
    QTemporaryDir dir;
    RecoveryWriter writer(dir.path());
    Side side;
    writer.open(1, opened(50));
    const auto handed = Clock::now();
    writer.record(side.trace(1, 10, 1, 5), Direction::Redo, side.settings);
    while (!QFile::exists(writer.entryFileName(1)) && Clock::now() - handed < std::chrono::seconds(2))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(QFile::exists(writer.entryFileName(1)));
    EXPECT_EQ(loadScanFile(writer.entryFileName(1)).tampon->points.size(), 5u);
}

void touch(const QString &name, const QDateTime &when, const QByteArray &bytes = {})
{
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
}

TEST(Recovery, PruningKeepsThirtyDaysAndAHundredScans)
{
    QTemporaryDir dir;
    const QDir folder(dir.path());
    const QDateTime now = QDateTime::currentDateTime();
    RecoveryWriter live(dir.path()); // a program still running, with one entry
    Side side;
    live.open(1, opened(50));
    live.record(side.trace(1, 10, 1, 5), Direction::Redo, side.settings);
    live.flush();
    // An ended program's 104 entries, a minute apart, and an older one's 3 of 40 days.
    for (int i = 0; i < 104; ++i)
        touch(folder.filePath(QStringLiteral("ended-%1.tramivo").arg(i)), now.addSecs(-60 * (i + 1)));
    touch(folder.filePath(QStringLiteral("ended.lock")), now);
    for (int i = 0; i < 3; ++i)
        touch(folder.filePath(QStringLiteral("old-%1.tramivo").arg(i)), now.addDays(-40));
    touch(folder.filePath(QStringLiteral("gone.lock")), now.addDays(-40)); // no entry left

    pruneRecoveryFolder(dir.path(), now);
    const QStringList entries = folder.entryList({QStringLiteral("*.tramivo")}, QDir::Files, QDir::Time);
    ASSERT_EQ(entries.size(), 100);
    EXPECT_TRUE(entries.contains(QFileInfo(live.entryFileName(1)).fileName()));
    EXPECT_EQ(entries.last(), QStringLiteral("ended-98.tramivo")); // the 99 newest of the ended program
    EXPECT_FALSE(folder.exists(QStringLiteral("old-0.tramivo")));
    EXPECT_FALSE(folder.exists(QStringLiteral("gone.lock")));
    EXPECT_TRUE(folder.exists(QStringLiteral("ended.lock")));
    EXPECT_EQ(listRecoveryEntries(dir.path()).size(), 99u);
}

// ------------------------------------------------------------------ kill -9

constexpr int kRowsPerOperation = 50;
const char *const kChildFolder = "TRAMIVO_RECOVERY_CHILD";

// Run by the test below in a child process of this program: traces a new
// line every few milliseconds and says so on its standard output
// ("op <count> <steady clock in ms>") just after handing it over, until it
// is killed (or a minute has passed).
TEST(RecoveryChild, TracesUntilKilled)
{
    const QString folder = qEnvironmentVariable(kChildFolder);
    if (folder.isEmpty())
        GTEST_SKIP() << "run by Recovery.KillNineNeverLeavesADamagedEntry";
    RecoveryWriter writer(folder);
    Side side;
    writer.open(1, opened(kRowsPerOperation));
    std::mt19937 random{unsigned(::getpid())};
    const auto start = Clock::now();
    for (int n = 1; Clock::now() - start < std::chrono::minutes(1); ++n) {
        OperationRecorder rec(1, QStringLiteral("clic"), side.scalars(1));
        for (int r = 1; r <= kRowsPerOperation; ++r)
            rec.point(n, r, {}, {100 + r, 100 + r + 0.1 * n});
        TraceScalars after = side.scalars(1);
        after.spinLigne = n;
        side.settings.toolbar.ligne = n;
        writer.record(side.finish(rec, after), Direction::Redo, side.settings);
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch());
        const std::string line = "op " + std::to_string(n) + " " + std::to_string(ms.count()) + "\n";
        if (::write(STDOUT_FILENO, line.data(), line.size()) < 0)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(2 + random() % 10));
    }
}

TEST(Recovery, KillNineNeverLeavesADamagedEntry)
{
    constexpr int kRounds = 8;
    const auto deadline = Clock::now() + std::chrono::seconds(45);
    std::mt19937 random(20);
    int checked = 0;
    for (int round = 0; round < kRounds && Clock::now() < deadline; ++round) {
        SCOPED_TRACE(round);
        QTemporaryDir dir;
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildFolder), dir.path());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=RecoveryChild.TracesUntilKilled")});
        ASSERT_TRUE(child.waitForStarted());
        ASSERT_TRUE(child.waitForReadyRead(10000));
        std::this_thread::sleep_for(std::chrono::milliseconds(500 + random() % 3500));
        const auto killedAt = Clock::now();
        child.kill(); // SIGKILL
        ASSERT_TRUE(child.waitForFinished(10000));
        const auto killedMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(killedAt.time_since_epoch()).count();

        // Every operation handed over 2 seconds before the kill is on disk.
        int mustHave = 0, handed = 0;
        for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> f = line.split(' ');
            if (f.size() != 3 || f[0] != "op")
                continue;
            handed = f[1].toInt();
            if (f[2].toLongLong() <= killedMs - 2000)
                mustHave = handed;
        }
        const std::vector<RecoveryEntry> entries = listRecoveryEntries(dir.path());
        ASSERT_LE(entries.size(), 1u);
        if (entries.empty()) {
            EXPECT_EQ(mustHave, 0);
            continue;
        }
        ScanFile entry;
        ASSERT_NO_THROW(entry = loadScanFile(entries[0].fileName));
        const int kept = entry.toolbar.ligne;
        std::printf("killed after %d operations: %d on disk, %d of them older than 2 s\n", handed, kept,
                    mustHave);
        EXPECT_GE(kept, mustHave);
        EXPECT_EQ(entry.lignes.size(), std::size_t(kept) * kRowsPerOperation); // a whole state
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

} // namespace
