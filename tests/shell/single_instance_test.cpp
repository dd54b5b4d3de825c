// The hand-over of files to the running program, over real local sockets
// named inside a folder of the test's own.
#include "shell/single_instance.h"
#include "support/other_user.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include <climits>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Puts `length` in front of the body as four big-endian bytes. The length is given apart from the
// body so that a test can announce a size that does not match: `withLength({}, 0)` is four zero
// bytes and nothing else.
QByteArray withLength(const QByteArray &body, quint32 length)
{
    QByteArray header(4, '\0');
    qToBigEndian(length, header.data());
    return header + body;
}

// Runs the blocking client in a thread while this thread serves the events.
bool handOverServed(const QString &name, const QStringList &files)
{
    // The lambda borrows `name` and `files` by reference, which holds because `get()` below waits
    // for the thread's result before this function returns.
    auto result = std::async(std::launch::async, [&] { return shell::handOverFiles(name, files, 3000); });
    while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents();
    // One more pass, for events posted to this thread between the loop's last pass and the end of
    // the client.
    QCoreApplication::processEvents();
    return result.get();
}

// The server acknowledges on its own thread and hands the files to this one
// as a queued signal: waits for `count` deliveries, then checks no more came.
bool deliveredTimes(QSignalSpy &received, int count)
{
    // The wait ends at `count` or more and the second test wants exactly `count`: for 2, a third
    // delivery in the same pass makes the result false.
    return QTest::qWaitFor([&] { return received.count() >= count; }, 10000) && received.count() == count;
}

// Gives each test a new folder, so a socket path used by one test cannot meet a file left by
// another; the folder goes away with the fixture.
class HandOver : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString socketPath(const char *name = "tramivo-test") const
    {
        return dir.filePath(QString::fromLatin1(name));
    }
    QTemporaryDir dir;
};

TEST(HandOverMessage, RoundTripsNamesWithAnyCharacter)
{
    // A space, a line break, accents and a character outside the 16-bit range: none of them may be
    // taken for a separator or lost in the conversion to bytes.
    const QStringList files = {QStringLiteral("/tmp/photo 1.jpg"),
                               QStringLiteral("/home/léa/ligne\nneuve.bmp"),
                               QStringLiteral("/données/🙂.emf")};
    const QByteArray message = shell::encodeHandOver(files);
    ASSERT_FALSE(message.isEmpty());
    // The prefix counts the body alone, hence the 4 bytes taken off; `decodeHandOver` likewise
    // gets the body without its prefix.
    EXPECT_EQ(qFromBigEndian<quint32>(message.constData()), quint32(message.size() - 4));
    QStringList decoded;
    ASSERT_TRUE(shell::decodeHandOver(message.mid(4), &decoded));
    EXPECT_EQ(decoded, files);
}

TEST(HandOverMessage, MalformedBodiesAndUnsendableListsAreRefused)
{
    // `QByteArrayLiteral` keeps the NULs inside a literal but does not count the one the compiler
    // adds, so `"/a\0/b"` is 5 bytes whose last name has no end mark.
    const struct {
        const char *what;
        QByteArray body;
    } bodies[] = {
        {"empty", QByteArray()},
        {"last name not ended", QByteArrayLiteral("/a\0/b")},
        {"an empty name", QByteArrayLiteral("/a\0\0")},
        {"a relative name", QByteArrayLiteral("/a\0b.jpg\0")},
        {"bad UTF-8", QByteArrayLiteral("/\xff\xfe.jpg\0")},
        {"a UTF-8 sequence cut short", QByteArrayLiteral("/caf\xc3\0")},
        {"a name longer than a path can be", QByteArray(1, '/') + QByteArray(PATH_MAX, 'x') + '\0'},
    };
    for (const auto &c : bodies) {
        // The marker shows that a refusal leaves the output alone, even when a good name comes
        // first, as `/a` does before `b.jpg`.
        QStringList files = {QStringLiteral("unchanged")};
        EXPECT_FALSE(shell::decodeHandOver(c.body, &files)) << c.what;
        EXPECT_EQ(files, QStringList{QStringLiteral("unchanged")}) << c.what;
    }

    // The two long names pass their limits by the leading slash: `PATH_MAX` letters plus `/` make
    // `PATH_MAX + 1` characters. A refused list shows as an empty message, which a valid one
    // cannot be, having at least its prefix.
    const struct {
        const char *what;
        QStringList files;
    } lists[] = {
        {"no file", {}},
        {"a relative name", {QStringLiteral("/a.jpg"), QStringLiteral("b.jpg")}},
        {"a NUL in a name", {QStringLiteral("/a") + QChar(0) + QStringLiteral("b.jpg")}},
        {"too long a message", {QLatin1Char('/') + QString(int(shell::kMaxHandOverBytes), QLatin1Char('x'))}},
        {"a name longer than a path can be", {QLatin1Char('/') + QString(PATH_MAX, QLatin1Char('x'))}},
    };
    for (const auto &c : lists)
        EXPECT_TRUE(shell::encodeHandOver(c.files).isEmpty()) << c.what;
}

TEST_F(HandOver, TheRunningProgramReceivesTheFilesInOrder)
{
    shell::InstanceServer server;
    ASSERT_TRUE(server.listen(socketPath()));
    // The spy has to be connected before the first hand-over, since it records only signals
    // emitted after that.
    QSignalSpy received(&server, &shell::InstanceServer::filesReceived);
    // `b` comes before `a` on purpose: sorting the names anywhere on the way would make the
    // comparison fail.
    const QStringList first = {QStringLiteral("/tmp/b.jpg"), QStringLiteral("/tmp/a.bmp")};
    const QStringList second = {QStringLiteral("/tmp/c é.wmf")};
    EXPECT_TRUE(handOverServed(socketPath(), first));
    EXPECT_TRUE(handOverServed(socketPath(), second));
    ASSERT_TRUE(deliveredTimes(received, 2));
    EXPECT_EQ(received.at(0).at(0).toStringList(), first);
    EXPECT_EQ(received.at(1).at(0).toStringList(), second);
}

TEST_F(HandOver, WithoutARunningProgramTheFilesAreNotHandedOver)
{
    EXPECT_FALSE(handOverServed(socketPath(), {QStringLiteral("/tmp/a.jpg")}));
}

TEST_F(HandOver, MalformedMessagesAreDroppedUnansweredAndTheServerGoesOn)
{
    shell::InstanceServer server;
    ASSERT_TRUE(server.listen(socketPath()));
    QSignalSpy received(&server, &shell::InstanceServer::filesReceived);
    // Eleven bytes: the ten of the name and its closing NUL. The cases below spoil the length or
    // the end of this message, or use a body that is wrong under a correct length.
    const QByteArray good = QByteArrayLiteral("/tmp/a.jpg\0");
    const struct {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"length zero", withLength({}, 0)},
        {"length over the limit", withLength(good, shell::kMaxHandOverBytes + 1)},
        {"the largest length", withLength(good, 0xFFFFFFFFu)},
        {"bytes after the message", withLength(good, quint32(good.size())) + "x"},
        {"a relative name", withLength(QByteArrayLiteral("a.jpg\0"), 6)},
        {"bad UTF-8", withLength(QByteArrayLiteral("/\xff\0"), 3)},
    };
    // All the cases go to the same server, so each connection also shows that the message before
    // it did not stop the server.
    for (const auto &c : cases) {
        QLocalSocket peer;
        peer.connectToServer(socketPath());
        ASSERT_TRUE(peer.waitForConnected(1000)) << c.what;
        peer.write(c.bytes);
        peer.flush();
        // `qWaitFor` keeps this thread's events running, which the peer socket needs to notice
        // that the server closed the connection.
        EXPECT_TRUE(QTest::qWaitFor([&] { return peer.state() == QLocalSocket::UnconnectedState; }, 3000))
            << c.what;
        EXPECT_EQ(peer.bytesAvailable(), 0) << c.what << ": answered";
        EXPECT_EQ(received.count(), 0) << c.what;
    }
    // A valid message still gets through, and the count of exactly one shows that no malformed
    // message was delivered late.
    EXPECT_TRUE(handOverServed(socketPath(), {QStringLiteral("/tmp/a.jpg")}));
    EXPECT_TRUE(deliveredTimes(received, 1));
}

TEST_F(HandOver, ASocketLeftByAnEndedProgramIsTakenOverALiveOneIsNot)
{
    // What a crashed program leaves: a socket file that nobody accepts on.
    const QByteArray path = socketPath("stale").toLocal8Bit();
    // A plain socket is used because closing it leaves its file in place, whereas a `QLocalServer`
    // removes its own when it closes.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less, so that at least one zero byte of the cleared structure remains after the
    // copied path and ends it.
    ASSERT_LT(size_t(path.size()), sizeof address.sun_path);
    std::copy(path.cbegin(), path.cend(), address.sun_path);
    ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    close(fd);
    ASSERT_TRUE(QFile::exists(socketPath("stale")));

    shell::InstanceServer running;
    ASSERT_TRUE(running.listen(socketPath("stale")));
    QSignalSpy received(&running, &shell::InstanceServer::filesReceived);

    // `running` is still in scope and listening, so this attempt must fail; the hand-over that
    // follows shows that it did not cut the first server off from its path either.
    shell::InstanceServer second;
    EXPECT_FALSE(second.listen(socketPath("stale")));
    EXPECT_TRUE(handOverServed(socketPath("stale"), {QStringLiteral("/tmp/a.jpg")}));
    EXPECT_TRUE(deliveredTimes(received, 1));
}

TEST_F(HandOver, AProgramBusyInItsWindowsAcknowledgesAtOnceAndGetsTheFilesWhenFree)
{
    shell::InstanceServer server;
    ASSERT_TRUE(server.listen(socketPath()));
    QSignalSpy received(&server, &shell::InstanceServer::filesReceived);
    const QStringList files = {QStringLiteral("/tmp/b.jpg")};
    // This thread stays busy, serving no event, until the later start is answered.
    auto sent = std::async(std::launch::async, [&] { return shell::handOverFiles(socketPath(), files); });
    // `wait_for` blocks without serving events, so an answer that depended on this thread's event
    // loop would never come and the wait would run out.
    ASSERT_EQ(sent.wait_for(60s), std::future_status::ready);
    EXPECT_TRUE(sent.get());
    // The signal is already queued or on its way, but a queued delivery needs this thread's event
    // loop, which has not run since the hand-over began.
    EXPECT_EQ(received.count(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return received.count() == 1; }, 10000));
    // `value()` gives an empty result where `at()` would assert, so a delivery that never came
    // shows as a failed comparison.
    EXPECT_EQ(received.value(0).value(0).toStringList(), files);
}

// Binds a listening socket at `path` (an existing file there is left as it
// is) and counts the bytes every peer sends until `done` is closed; the
// process ends with 0 when it received nothing.
int listenAndCount(const QByteArray &path, int ready, int done)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::copy(path.cbegin(), path.cend(), address.sun_path);
    // `bind` fails when a file already exists at the path. The result 2 keeps a failure to start
    // apart from 1, which means that bytes were received.
    if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
        || ::listen(fd, 8) != 0)
        return 2;
    // Written only once the socket listens, so whoever reads this byte can connect at once.
    if (write(ready, "r", 1) != 1)
        return 2;
    std::size_t received = 0;
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {done, POLLIN, 0}};
        // Nobody writes to `done`: closing its last write end raises a hang-up, which makes
        // `revents` non-zero. Two minutes without an event end the loop as well.
        if (poll(fds, 2, 120'000) <= 0 || fds[1].revents != 0)
            break;
        const int peer = accept(fd, nullptr, nullptr);
        char bytes[256];
        pollfd in = {peer, POLLIN, 0};
        ssize_t n = 0;
        // Reads until the peer closes, an error occurs or 30 seconds pass in silence; only the
        // number of bytes is kept.
        while (poll(&in, 1, 30'000) > 0 && (n = read(peer, bytes, sizeof bytes)) > 0)
            received += std::size_t(n);
        close(peer);
    }
    return received == 0 ? 0 : 1;
}

TEST_F(HandOver, AServerOfAnotherUserIsToldNothingAndNotTakenOver)
{
    if (const std::string why = testing_support::whyNoOtherUser(); !why.empty())
        GTEST_SKIP() << why;
    // A shared folder such as /tmp, where the other user listens first.
    const QString shared = dir.filePath(QStringLiteral("partage"));
    ASSERT_TRUE(QDir().mkdir(shared));
    // `QTemporaryDir` makes its folder for the owner alone, so it is opened here for the other
    // user to pass through. The inner folder gets the mode usual for `/tmp`: everyone may create
    // files, and the sticky bit limits who may remove them.
    ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    ASSERT_EQ(chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const QString path = QDir(shared).filePath(QStringLiteral("tramivo"));
    // `ready` carries one byte from the other process once it listens; `done` carries nothing, and
    // closing it tells that process to finish.
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    // The other process must close its own copy of `done[1]`, or the pipe would stay open after
    // the test closes its end and the hang-up would never come.
    testing_support::OtherUserProcess other([&] {
        close(ready[0]);
        close(done[1]);
        return listenAndCount(QFile::encodeName(path), ready[1], done[0]);
    });
    // With this copy closed, a process that ends before it is ready gives end of file, so the
    // `read` below returns 0 instead of blocking.
    close(ready[1]);
    close(done[0]);
    char signal = 0;
    pollfd started = {ready[0], POLLIN, 0};
    ASSERT_GT(poll(&started, 1, 60'000), 0);
    ASSERT_EQ(read(ready[0], &signal, 1), 1) << "the other user's server did not start";

    testing::internal::CaptureStderr();
    EXPECT_FALSE(shell::handOverFiles(path, {QStringLiteral("/home/victime/plan-secret-coffre.jpg")}));
    shell::InstanceServer server;
    EXPECT_FALSE(server.listen(path));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(QFile::encodeName(path).toStdString()), std::string::npos) << said;
    EXPECT_TRUE(QFileInfo(path).exists()) << "the other user's socket is left alone";

    // Has to come before `wait()`: this hang-up is what lets `listenAndCount` leave its loop and
    // return its verdict as the exit code.
    close(done[1]);
    close(ready[0]);
    EXPECT_EQ(other.wait(), 0) << "the other user's server received bytes";
}

// Where the socket goes without a runtime folder: the temporary folder is
// set for the test, as TMPDIR sets it for the program.
class SocketPlace : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        ASSERT_EQ(chmod(QFile::encodeName(tmp.path()).constData(), 01777), 0);
        // Taken before either variable is changed. `qgetenv` gives a null array for an unset
        // variable and an empty one for a variable set to nothing; `TearDown` uses that difference
        // to unset the first and put back the second.
        saved = {{"XDG_RUNTIME_DIR", qgetenv("XDG_RUNTIME_DIR")}, {"TMPDIR", qgetenv("TMPDIR")}};
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    }
    void TearDown() override
    {
        for (const auto &[name, value] : saved)
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
    }
    // The folder the tests expect, with the user's number in its name: for user 1000 it ends in
    // `Tramivo-1000`.
    QString folder() const
    {
        return QDir(tmp.path()).filePath(QStringLiteral("org.example.tramivo.Tramivo-%1").arg(getuid()));
    }
    // The socket's name, and what was said on standard error meanwhile.
    static std::pair<QString, std::string> nameAndReport()
    {
        testing::internal::CaptureStderr();
        const QString name = shell::instanceSocketName();
        return {name, testing::internal::GetCapturedStderr()};
    }

    QTemporaryDir tmp;
    std::vector<std::pair<const char *, QByteArray>> saved;
};

TEST_F(SocketPlace, WithoutARuntimeFolderTheSocketIsInAFolderOnlyTheUserCanEnter)
{
    // The first round finds no folder, the second finds the one left by the first; both must give
    // the same name and report nothing.
    for (int call = 0; call < 2; ++call) {
        const auto [name, said] = nameAndReport();
        EXPECT_EQ(name, QDir(folder()).filePath(QStringLiteral("socket"))) << call;
        EXPECT_EQ(said, "");
        struct stat st { };
        // `lstat` does not follow links, so a link to a suitable folder would fail the directory
        // check. The mask `07777` also covers the set-id and sticky bits, so the mode must be
        // exactly `0700`.
        ASSERT_EQ(lstat(QFile::encodeName(folder()).constData(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        EXPECT_EQ(st.st_uid, getuid());
    }
    shell::InstanceServer server;
    EXPECT_TRUE(server.listen(shell::instanceSocketName()));
}

TEST_F(SocketPlace, APlaceThatIsNotTheUsersAloneIsReportedAndNotUsed)
{
    const QByteArray place = QFile::encodeName(folder());
    const QByteArray elsewhere = QFile::encodeName(QDir(tmp.path()).filePath(QStringLiteral("ailleurs")));
    // The link's target is itself a folder of the user's with mode `0700`, which leaves the link
    // as the only ground for refusing that case.
    ASSERT_EQ(mkdir(elsewhere.constData(), 0700), 0);
    const struct {
        const char *what;
        std::function<bool()> make;
    } cases[] = {
        {"a folder others may enter", [&] { return mkdir(place.constData(), 0755) == 0; }},
        {"a link to a folder of the user's",
         [&] { return symlink(elsewhere.constData(), place.constData()) == 0; }},
        {"a file", [&] { return QFile(folder()).open(QIODevice::WriteOnly); }},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(c.make()) << c.what;
        const auto [name, said] = nameAndReport();
        EXPECT_EQ(name, QString()) << c.what;
        EXPECT_NE(said.find(place.toStdString()), std::string::npos) << c.what << ": " << said;
        // The refused place gave an empty name, and handing files over to that name must fail too.
        EXPECT_FALSE(shell::handOverFiles(name, {QStringLiteral("/tmp/a.jpg")})) << c.what;
        ASSERT_EQ(remove(place.constData()), 0) << c.what; // a link or an empty folder
    }
}

TEST_F(SocketPlace, AFolderOrALinkThatAnotherUserMadeFirstIsNotUsed)
{
    if (const std::string why = testing_support::whyNoOtherUser(); !why.empty())
        GTEST_SKIP() << why;
    const QByteArray place = QFile::encodeName(folder());
    const QByteArray theirs = QFile::encodeName(QDir(tmp.path()).filePath(QStringLiteral("a-eux")));
    const struct {
        const char *what;
        // Returns 0 for success. In the second case `|` joins both results, so it is 0 only when
        // the folder and the link were both made.
        std::function<int()> make;
    } cases[] = {
        {"their folder", [&] { return mkdir(place.constData(), 0700); }},
        {"their link to their folder",
         [&] { return mkdir(theirs.constData(), 0777) | symlink(theirs.constData(), place.constData()); }},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(testing_support::asOtherUser(c.make)) << c.what;
        const auto [name, said] = nameAndReport();
        EXPECT_EQ(name, QString()) << c.what;
        EXPECT_NE(said.find(place.toStdString()), std::string::npos) << c.what << ": " << said;
        // Looks through the link as well, so it also shows that no socket was put in the folder
        // the link leads to.
        EXPECT_FALSE(QFileInfo::exists(QDir(folder()).filePath(QStringLiteral("socket")))) << c.what;
        // The test's user owns the enclosing folder and may therefore remove another user's entry
        // despite the sticky bit. This clears the place for the next case.
        ASSERT_EQ(remove(place.constData()), 0) << c.what;
        QDir(QString::fromLocal8Bit(theirs)).removeRecursively();
    }
}

TEST_F(SocketPlace, ARuntimeFolderHoldsTheSocketUnderTheApplicationsName)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    // `TearDown` puts the earlier value back, so the change does not reach later tests.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    // Here the socket itself bears the application's name, directly in the runtime folder; without
    // a runtime folder that name belongs to a folder holding a file called `socket`.
    EXPECT_EQ(shell::instanceSocketName(),
              QDir(runtime.path()).filePath(QStringLiteral("org.example.tramivo.Tramivo-%1").arg(getuid())));
}

} // namespace
