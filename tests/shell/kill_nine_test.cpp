// The real program killed with SIGKILL at a random instant while it traces,
// round after round: every round leaves an entry that the next start offers
// and opens, holding every "Ligne suivante" made more than 2 seconds before
// the kill. The program runs on the X display of xvfb-run and xdotool clicks
// and types into it; the test itself, and the start that reopens the entry,
// run on the offscreen platform.

#include "scan/recovery.h"
#include "scan/scan_file.h"
#include "shell_fixture.h"

#include <QAction>
#include <QImage>
#include <QProcess>
#include <QThread>
#include <QToolBar>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <random>

using namespace shell_test;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kRounds = 6;
constexpr auto kLostAtMost = std::chrono::seconds(2);
// The keys reach the program later than xdotool sends them, the more so on
// a loaded machine; the promise counts from the operation.
constexpr auto kDeliverySlack = milliseconds(500);
// The kill comes this long after the tracing starts, at random.
constexpr int kKillAfterMinMs = 300;
constexpr int kKillAfterMaxMs = 5000;
constexpr int kWaitMs = 60000; // for the program to start, write, end

// The photograph: bright vertical lines on a dark ground, so that most
// clicks trace and "Tracer toutes les lignes" finds many lines.
constexpr int kPhotoWidth = 900, kPhotoHeight = 700, kLineEvery = 20;
// Where the clicks go on the X screen: inside the picture of the scan
// window, which the program shows maximized under its menu and toolbars.
constexpr int kClickLeft = 60, kClickRight = 800, kClickTop = 170, kClickBottom = 600;

QString xdotool(const QStringList &arguments)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), arguments);
    if (!p.waitForFinished(kWaitMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << "xdotool " << arguments.join(' ').toStdString() << ": "
                      << p.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

class KillNine : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        QImage img(kPhotoWidth, kPhotoHeight, QImage::Format_RGB32);
        img.fill(qRgb(30, 30, 30));
        for (int x = kLineEvery / 2; x < kPhotoWidth; x += kLineEvery)
            for (int y = 0; y < kPhotoHeight; ++y)
                for (int dx = 0; dx < 3; ++dx)
                    img.setPixel(x + dx, y, qRgb(255, 40, 40));
        photo = dir.filePath(QStringLiteral("lignes.bmp"));
        ASSERT_TRUE(img.save(photo, "BMP"));
        const std::random_device::result_type seed = std::random_device{}();
        random.seed(seed);
        RecordProperty("seed", std::to_string(seed));
        std::printf("seed %u\n", unsigned(seed));
    }

    // The program's environment in round `round`: its own state, settings
    // and runtime folders (so that it never hands its files over to another).
    QProcessEnvironment environment(const QString &round) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("XDG_STATE_HOME"), round + QStringLiteral("/state"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), round + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), round + QStringLiteral("/run"));
        QDir().mkpath(round + QStringLiteral("/run"));
        QFile::setPermissions(round + QStringLiteral("/run"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return env;
    }

    QPoint randomPoint()
    {
        return {std::uniform_int_distribution(kClickLeft, kClickRight)(random),
                std::uniform_int_distribution(kClickTop, kClickBottom)(random)};
    }

    // The entry the round's program left, once one is whole on disk.
    static std::optional<scan::ScanFile> waitForEntry(const QString &folder)
    {
        const auto until = Clock::now() + milliseconds(kWaitMs);
        while (Clock::now() < until) {
            for (const QFileInfo &info :
                 QDir(folder).entryInfoList({QStringLiteral("*.tramivo")}, QDir::Files))
                return scan::loadScanFile(info.absoluteFilePath()); // written safely: whole or absent
            QThread::msleep(20);
        }
        return std::nullopt;
    }

    QString photo;
    std::mt19937 random;
};

TEST_F(KillNine, AtARandomInstantWhileTracingTheNextStartReopensAllButTheLastTwoSeconds)
{
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const QString roundDir = dir.filePath(QStringLiteral("round%1").arg(round));
        const QString state = roundDir + QStringLiteral("/state/tramivo");
        const QProcessEnvironment env = environment(roundDir);
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(TRAMIVO_EXE), {photo});
        ASSERT_TRUE(program.waitForStarted(kWaitMs));
        const QString window =
            xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                     QStringLiteral("--name"), QStringLiteral("^Tramivo - \\[")})
                .section(QLatin1Char('\n'), 0, 0);
        ASSERT_FALSE(window.isEmpty());
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});

        // "Tracer toutes les lignes" from the popup, then the line it left
        // the toolbar at, once on disk.
        const QPoint at = randomPoint();
        xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                 QStringLiteral("click"), QStringLiteral("3"), QStringLiteral("key"),
                 QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("Down"),
                 QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
                 QStringLiteral("Return")});
        const std::optional<scan::ScanFile> first = waitForEntry(state);
        ASSERT_TRUE(first.has_value());
        const std::int32_t startLine = first->toolbar.ligne;

        // Clicks and "Ligne suivante" (space) until the kill.
        std::vector<Clock::time_point> spaces;
        const auto killAt = Clock::now()
            + milliseconds(std::uniform_int_distribution(kKillAfterMinMs, kKillAfterMaxMs)(random));
        while (Clock::now() < killAt) {
            const QPoint p = randomPoint();
            xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()),
                     QStringLiteral("click"), QStringLiteral("1"), QStringLiteral("key"),
                     QStringLiteral("space")});
            spaces.push_back(Clock::now());
        }
        ASSERT_EQ(::kill(pid_t(program.processId()), SIGKILL), 0);
        const auto killed = Clock::now();
        ASSERT_TRUE(program.waitForFinished(kWaitMs));
        const auto old = std::count_if(spaces.cbegin(), spaces.cend(), [&](Clock::time_point t) {
            return t + kLostAtMost + kDeliverySlack <= killed;
        });

        // The entry opens, and holds every step but the last seconds'.
        const std::vector<scan::RecoveryEntry> entries = scan::listRecoveryEntries(state);
        ASSERT_EQ(entries.size(), 1u);
        scan::ScanFile kept;
        ASSERT_NO_THROW(kept = scan::loadScanFile(entries.front().fileName));
        const std::int32_t made = kept.toolbar.ligne - startLine;
        std::printf("round %d: %zu sent, %ld of them over %lld ms before the kill, %d kept\n", round,
                    spaces.size(), long(old),
                    static_cast<long long>(milliseconds(kLostAtMost + kDeliverySlack).count()), made);
        EXPECT_GE(made, old) << spaces.size() << " sent";
        EXPECT_LE(made, std::int32_t(spaces.size()));

        // The real program starts again on it and leaves it there...
        QProcessEnvironment quitting = env;
        quitting.insert(QStringLiteral("TRAMIVO_QUIT_WHEN_SHOWN"), QStringLiteral("1"));
        QProcess again;
        again.setProcessEnvironment(quitting);
        again.start(QStringLiteral(TRAMIVO_EXE), QStringList());
        ASSERT_TRUE(again.waitForFinished(kWaitMs));
        EXPECT_EQ(again.exitCode(), 0);
        ASSERT_EQ(scan::listRecoveryEntries(state).size(), 1u);

        // ...and its recovery bar reopens it as it was.
        app.reset();
        qputenv("XDG_STATE_HOME", QFile::encodeName(roundDir + QStringLiteral("/state")));
        app = std::make_unique<shell::TApplication>();
        form = app->MainForm;
        ASSERT_TRUE(form->RecoveryBar->isVisible());
        form->RecoveryBar->findChild<QAction *>(QStringLiteral("Rouvrir"))->trigger();
        ASSERT_EQ(form->scanWindows().size(), 1);
        EXPECT_EQ(form->toolbar().SpinLigne->value(), kept.toolbar.ligne);
        EXPECT_EQ(form->scanWindows().first()->ligne_courante, kept.ligne_courante);
        EXPECT_TRUE(errors.messages().isEmpty()) << errors.messages().join(";").toStdString();
    }
}

} // namespace
