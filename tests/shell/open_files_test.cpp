// Files given on the command line or handed over by a later start open as
// the open dialog's choice does, in order.
#include "scan/Childwin.h"
#include "shell/single_instance.h"
#include "shell_fixture.h"

#include <QDir>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <chrono>
#include <climits>
#include <functional>
#include <future>
#include <memory>
#include <vector>

namespace {

using shell_test::ShellTest;

// Gives the application lists of file names and checks the captions of the scan windows that
// result, in creation order, against the messages gathered in errors. Names reach it by a direct
// call to openFiles or through a local socket, sent from another thread or from a separately
// started program. Since the receiving end lives in the test thread's event loop, each wait on a
// sender keeps that loop turning. The tests with real processes share one private runtime folder
// with them, so both sides use the same socket.
QStringList scanWindowCaptions(shell::TMainForm *form)
{
    QStringList captions;
    // Creation order shows the order of opening; stacking order would change whenever a window is
    // activated.
    for (QMdiSubWindow *window : form->mdiArea()->subWindowList(QMdiArea::CreationOrder))
        captions.append(window->windowTitle());
    return captions;
}

class OpenFiles : public ShellTest { };

TEST_F(OpenFiles, EachFileOpensInOrderAFailureShowsItsMessageAndTheLastIsCurrent)
{
    const QString first = write(QStringLiteral("un.bmp"), shell_test::bmp24(5, 3));
    const QString broken = write(QStringLiteral("deux.jpg"), QByteArrayLiteral("pas une image"));
    const QString last = write(QStringLiteral("trois.jpg"), shell_test::jpegBytes(4, 6));

    app->openFiles({first, broken, last});
    QCoreApplication::processEvents();

    // The broken file keeps its window too: three captions, but one message.
    EXPECT_EQ(scanWindowCaptions(form), (QStringList{first, broken, last}));
    ASSERT_EQ(errors.messages().size(), 1);
    ASSERT_NE(form->dernier_enfant, nullptr);
    EXPECT_EQ(form->dernier_enfant->windowTitle(), last);
    // Width 4 belongs to the last picture; the first is 5 wide.
    EXPECT_EQ(form->dernier_enfant->Image1->bitmap().width(), 4);
    EXPECT_EQ(form->mdiArea()->activeSubWindow(), form->dernier_enfant.data());
}

TEST_F(OpenFiles, FilesHandedOverOpenInTheRunningProgram)
{
    QTemporaryDir sockets;
    const QString name = sockets.filePath(QStringLiteral("open-files-test"));
    ASSERT_TRUE(app->listenForFiles(name));
    const QString a = write(QStringLiteral("a.bmp"), shell_test::bmp24(2, 2));
    const QString b = write(QStringLiteral("b.bmp"), shell_test::bmp24(3, 2));

    // The call waits for its result, so making it on this thread would leave the event loop
    // unserved meanwhile.
    auto sent = std::async(std::launch::async, [&] { return shell::handOverFiles(name, {a, b}, 3000); });
    // A zero wait only polls the future; qWaitFor serves events between polls.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 5000));
    EXPECT_TRUE(sent.get());
    // The sender can have its answer before the windows exist, so their opening is waited for
    // separately.
    EXPECT_TRUE(QTest::qWaitFor([&] { return scanWindowCaptions(form).size() == 2; }, 3000));
    EXPECT_EQ(scanWindowCaptions(form), (QStringList{a, b}));
    EXPECT_TRUE(errors.messages().isEmpty());
}

// Hands `files` over from another thread while this one serves its events.
bool handOver(const QString &name, const QStringList &files)
{
    // Capturing by reference holds because a future from std::async waits for its task before it
    // is destroyed, so name and files outlive the thread's use of them.
    auto sent = std::async(std::launch::async, [&] { return shell::handOverFiles(name, files); });
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 60000));
    return sent.get();
}

TEST_F(OpenFiles, AtMostTwentyOpenAtOnceAndEveryFailureIsToldInOneBox)
{
    QTemporaryDir sockets;
    const QString name = sockets.filePath(QStringLiteral("open-files-test"));
    ASSERT_TRUE(app->listenForFiles(name));
    // Both routes must give the same windows and the same single message.
    const struct {
        const char *how;
        std::function<void(const QStringList &)> open;
    } ways[] = {
        {"on the command line", [&](const QStringList &files) { app->openFiles(files); }},
        {"handed over", [&](const QStringList &files) { EXPECT_TRUE(handOver(name, files)); }},
    };
    for (const auto &way : ways) {
        QStringList files;
        for (int i = 0; i < 3; ++i)
            files << write(QStringLiteral("bon%1.bmp").arg(i), shell_test::bmp24(2, 2));
        // With the 3 good files this makes 30 names: the first 20 are tried, 3 good and absent0 to
        // absent16, and the last 10 are only counted.
        for (int i = 0; i < 27; ++i)
            files << dir.filePath(QStringLiteral("absent%1.bmp").arg(i));
        way.open(files);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !errors.messages().isEmpty(); }, 10000)) << way.how;
        QCoreApplication::processEvents();

        // Files that could not be opened have windows as well, so all 20 captions are expected.
        EXPECT_EQ(scanWindowCaptions(form), files.first(20)) << way.how;
        QStringList expected;
        for (const QString &missing : files.mid(3, 17))
            expected << QStringLiteral("Impossible d'ouvrir le fichier %1.").arg(missing);
        expected << QStringLiteral("10 fichiers n'ont pas été ouverts : 20 au plus à la fois.");
        // One message of 18 lines: 17 missing files, then the count of those left out.
        EXPECT_EQ(errors.messages(), QStringList{expected.join(QLatin1Char('\n'))}) << way.how;

        // The second way starts from nothing: old windows would add to the captions, and an old
        // message would end the wait at once.
        form->destroyScanWindows();
        errors.clear();
    }
}

TEST_F(OpenFiles, ANameLongerThanAPathCanBeIsRefusedAtOnce)
{
    const QString good = write(QStringLiteral("bon.bmp"), shell_test::bmp24(2, 2));
    // Over a million characters in one name. Unlike a missing file, it gets no window, and the
    // good file after it still opens.
    app->openFiles({QLatin1Char('/') + QString(1 << 20, QLatin1Char('x')) + QStringLiteral(".jpg"), good});
    EXPECT_EQ(scanWindowCaptions(form), QStringList{good});
    EXPECT_EQ(errors.messages(), QStringList{QStringLiteral("Nom de fichier incorrect.")});
}

// The program itself, started as a desktop or a shell starts it, with the
// hand-over socket in a runtime folder of the test's own.
class ProgramStarts : public OpenFiles {
protected:
    void SetUp() override
    {
        OpenFiles::SetUp();
        ASSERT_TRUE(runtime.isValid());
        // A null value means the variable was unset, which differs from set but empty; TearDown
        // relies on this.
        savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    }
    void TearDown() override
    {
        // A program may still be running here, as the one left by ProgramsStartedTogetherEndAsOne
        // is. It must end before the runtime folder is removed with the fixture.
        for (const auto &process : started)
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(30000);
            }
        if (savedRuntime.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", savedRuntime);
        OpenFiles::TearDown();
    }
    // Returns without waiting for the program to come up. The fixture keeps ownership, and the
    // pointer stays valid when the vector grows, since only the unique_ptr moves.
    QProcess *start(const QStringList &arguments)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process->setProcessEnvironment(environment);
        process->setProgram(QStringLiteral(TRAMIVO_EXE));
        process->setArguments(arguments);
        process->start();
        started.push_back(std::move(process));
        return started.back().get();
    }
    // The state advances as events are served, so callers poll this inside qWaitFor.
    static bool ended(const QProcess *process) { return process->state() == QProcess::NotRunning; }

    QTemporaryDir runtime;
    QByteArray savedRuntime;
    std::vector<std::unique_ptr<QProcess>> started;
};

// A scan window with three traced lines, which the export writes.
void traceThreeLines(scan::TMDIChild *child)
{
    // Columns 15, 25 and 35 and rows 2 to 30 lie within the 40 by 32 picture.
    for (int line = 1; line <= 3; ++line)
        for (int row = 2; row <= 30; ++row)
            child->lignes.at(line, row).x = 5 + 10 * line;
    // The current line is the one after the three filled.
    child->ligne_courante = 4;
}

TEST_F(ProgramStarts, FilesHandedOverDuringAModalDialogWaitForItAndTheExportKeepsItsWindow)
{
    ASSERT_TRUE(app->listenForFiles(shell::instanceSocketName()));
    auto *server = form->findChild<shell::InstanceServer *>();
    ASSERT_NE(server, nullptr);
    // Counting arrivals apart from windows shows that the files came in while the dialog held them
    // back.
    QSignalSpy received(server, &shell::InstanceServer::filesReceived);
    scan::TMDIChild *traced = open(write(QStringLiteral("A.bmp"), shell_test::bmp24(40, 32)));
    ASSERT_NE(traced, nullptr);
    traceThreeLines(traced);
    const QString other = write(QStringLiteral("B.bmp"), shell_test::bmp24(20, 16));

    // "Exporter sous...", "Enregistrer", and while the name is being chosen
    // a later start hands B over.
    auto exportAs = [&](const QString &target, const std::function<void()> &whileChoosing) {
        app->saveasbox->setSaveNameChooser([&](const QString &) -> std::optional<QString> {
            whileChoosing();
            return target;
        });
        // Queued before the dialog opens, so that the click comes from the dialog's own event
        // loop.
        QTimer::singleShot(0, app->saveasbox,
                           [&] { QTest::mouseClick(app->saveasbox->BitBtn1, Qt::LeftButton); });
        form->FileSaveAsItemClick();
        // The chooser refers to this call's arguments and must be dropped before they go.
        app->saveasbox->setSaveNameChooser({});
    };
    const QString reference = dir.filePath(QStringLiteral("reference.wrl"));
    exportAs(reference, [] {});
    const QString good = dir.filePath(QStringLiteral("good.wrl"));
    exportAs(good, [&] {
        QProcess *later = start({other});
        EXPECT_TRUE(QTest::qWaitFor([&] { return ended(later); }, 120000));
        EXPECT_EQ(later->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(later->exitCode(), 0) << "the later start did not hand over";
        EXPECT_TRUE(QTest::qWaitFor([&] { return received.count() == 1; }, 10000));
        // One more turn of the loop, so that a window opened too early would show up in the next
        // check.
        QCoreApplication::processEvents();
        EXPECT_EQ(scanWindowCaptions(form), QStringList{traced->windowTitle()}) << "opened behind the dialog";
    });

    QFile written(good), expected(reference);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    ASSERT_TRUE(expected.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    // Compared as a bool so that a failure prints the sizes instead of both files.
    EXPECT_TRUE(bytes == expected.readAll()) << bytes.size() << " bytes, not A's " << expected.size();
    EXPECT_TRUE(QTest::qWaitFor([&] { return scanWindowCaptions(form).size() == 2; }, 10000));
    EXPECT_EQ(scanWindowCaptions(form), (QStringList{traced->windowTitle(), other}));
    EXPECT_TRUE(errors.messages().isEmpty());
}

TEST_F(ProgramStarts, ProgramsStartedTogetherEndAsOne)
{
    const QString photo = write(QStringLiteral("exemple.bmp"), shell_test::bmp24(8, 8));
    constexpr int kStarts = 5;
    for (int i = 0; i < kStarts; ++i)
        start({photo});
    auto endedCount = [&] {
        return std::count_if(started.cbegin(), started.cend(), [](const auto &p) { return ended(p.get()); });
    };
    // Of five starts, four should hand over and end. The wait accepts five as well; the exact
    // check after it then fails if none stayed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return endedCount() >= kStarts - 1; }, 120000));
    ASSERT_EQ(endedCount(), kStarts - 1) << "more than one program is running";
    for (const auto &process : started)
        if (ended(process.get())) {
            EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(process->exitCode(), 0);
        }
    // The one left listens.
    EXPECT_TRUE(handOver(shell::instanceSocketName(), {photo}));
}

} // namespace
