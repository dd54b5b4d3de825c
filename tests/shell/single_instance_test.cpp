// The hand-over of files to the running program, over real local sockets
// named inside a folder of the test's own.
#include "shell/single_instance.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Checks the hand-over protocol at two levels: the encoding and decoding of messages on their own,
// then InstanceServer and handOverFiles talking over a real socket. A message is a four-byte
// big-endian length followed by a body of absolute UTF-8 names, each ended by a NUL. The length is
// passed here apart from the body, so that a test can announce a size that does not match. Server
// and test share one thread, so the server answers only while that thread runs its events.
QByteArray withLength(const QByteArray &body, quint32 length)
{
    QByteArray header(4, '\0');
    qToBigEndian(length, header.data());
    return header + body;
}

// Runs the blocking client in a thread while this thread serves the events.
bool handOverServed(const QString &name, const QStringList &files)
{
    // The lambda refers to the caller's arguments, which stay valid because this function does not
    // return before the result is ready.
    auto result = std::async(std::launch::async, [&] { return shell::handOverFiles(name, files, 3000); });
    // Each round waits at most 5 ms before serving events. Waiting for the result without serving
    // them would leave the client unanswered.
    while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents();
    // One more pass delivers what is still queued after the client has finished, so callers can
    // count signals at once.
    QCoreApplication::processEvents();
    return result.get();
}

class HandOver : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // The name is a full path inside the test's temporary folder, so runs side by side do not meet
    // on one socket.
    QString socketPath(const char *name = "tramivo-test") const
    {
        return dir.filePath(QString::fromLatin1(name));
    }
    QTemporaryDir dir;
};

TEST(HandOverMessage, RoundTripsNamesWithAnyCharacter)
{
    // Spaces, line breaks and characters outside the basic plane must all survive, which works
    // because only a NUL separates names.
    const QStringList files = {QStringLiteral("/tmp/photo 1.jpg"),
                               QStringLiteral("/home/léa/ligne\nneuve.bmp"),
                               QStringLiteral("/données/🙂.emf")};
    const QByteArray message = shell::encodeHandOver(files);
    ASSERT_FALSE(message.isEmpty());
    // The announced length counts the body without its own four bytes.
    EXPECT_EQ(qFromBigEndian<quint32>(message.constData()), quint32(message.size() - 4));
    QStringList decoded;
    ASSERT_TRUE(shell::decodeHandOver(message.mid(4), &decoded));
    EXPECT_EQ(decoded, files);
}

TEST(HandOverMessage, MalformedBodiesAndUnsendableListsAreRefused)
{
    // QByteArrayLiteral keeps the NULs inside the text; a conversion from a plain C string would
    // stop at the first one.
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
    };
    for (const auto &c : bodies) {
        // The list starts with a marker to show that a refused body leaves the caller's list as it
        // was, even when its first name was good.
        QStringList files = {QStringLiteral("unchanged")};
        EXPECT_FALSE(shell::decodeHandOver(c.body, &files)) << c.what;
        EXPECT_EQ(files, QStringList{QStringLiteral("unchanged")}) << c.what;
    }

    // One bad name refuses the whole list. In the last case the slash alone takes the name one
    // byte over the limit.
    const struct {
        const char *what;
        QStringList files;
    } lists[] = {
        {"no file", {}},
        {"a relative name", {QStringLiteral("/a.jpg"), QStringLiteral("b.jpg")}},
        {"a NUL in a name", {QStringLiteral("/a") + QChar(0) + QStringLiteral("b.jpg")}},
        {"too long a message", {QLatin1Char('/') + QString(int(shell::kMaxHandOverBytes), QLatin1Char('x'))}},
    };
    for (const auto &c : lists)
        EXPECT_TRUE(shell::encodeHandOver(c.files).isEmpty()) << c.what;
}

TEST_F(HandOver, TheRunningProgramReceivesTheFilesInOrder)
{
    shell::InstanceServer server;
    ASSERT_TRUE(server.listen(socketPath()));
    QSignalSpy received(&server, &shell::InstanceServer::filesReceived);
    const QStringList first = {QStringLiteral("/tmp/b.jpg"), QStringLiteral("/tmp/a.bmp")};
    const QStringList second = {QStringLiteral("/tmp/c é.wmf")};
    EXPECT_TRUE(handOverServed(socketPath(), first));
    EXPECT_TRUE(handOverServed(socketPath(), second));
    // Each hand-over gives its own signal, so the two lists must not be merged; the count is
    // asserted before the second entry is read.
    ASSERT_EQ(received.count(), 2);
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
    const QByteArray good = QByteArrayLiteral("/tmp/a.jpg\0");
    // The final NUL is part of the message, so this body has 11 bytes. The last two cases below
    // announce their true lengths, 6 and 3, so that only the name itself can be the reason for the
    // refusal.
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
    for (const auto &c : cases) {
        QLocalSocket peer;
        peer.connectToServer(socketPath());
        // The connection can be made before the server has accepted it, since the system queues
        // it, so blocking here is possible. The server reads the bytes only during the qWaitFor
        // below.
        ASSERT_TRUE(peer.waitForConnected(1000)) << c.what;
        peer.write(c.bytes);
        peer.flush();
        EXPECT_TRUE(QTest::qWaitFor([&] { return peer.state() == QLocalSocket::UnconnectedState; }, 3000))
            << c.what;
        EXPECT_EQ(peer.bytesAvailable(), 0) << c.what << ": answered";
        EXPECT_EQ(received.count(), 0) << c.what;
    }
    // A good hand-over after all the refused ones shows that the server still listens and that
    // none of them was counted late.
    EXPECT_TRUE(handOverServed(socketPath(), {QStringLiteral("/tmp/a.jpg")}));
    EXPECT_EQ(received.count(), 1);
}

TEST_F(HandOver, ASocketLeftByAnEndedProgramIsTakenOverALiveOneIsNot)
{
    // What a crashed program leaves: a socket file that nobody accepts on.
    const QByteArray path = socketPath("stale").toLocal8Bit();
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The strict comparison leaves room for the closing NUL, which is already there because the
    // structure starts zeroed.
    ASSERT_LT(size_t(path.size()), sizeof address.sun_path);
    std::copy(path.cbegin(), path.cend(), address.sun_path);
    ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    // Closing the descriptor does not remove the socket file, so the path stays occupied although
    // nothing listens on it.
    close(fd);
    ASSERT_TRUE(QFile::exists(socketPath("stale")));

    shell::InstanceServer running;
    ASSERT_TRUE(running.listen(socketPath("stale")));
    QSignalSpy received(&running, &shell::InstanceServer::filesReceived);

    // The refusal alone is not enough: the hand-over that follows must still reach the first
    // server, which shows that the second one did not remove or replace its socket.
    shell::InstanceServer second;
    EXPECT_FALSE(second.listen(socketPath("stale")));
    EXPECT_TRUE(handOverServed(socketPath("stale"), {QStringLiteral("/tmp/a.jpg")}));
    EXPECT_EQ(received.count(), 1);
}

} // namespace
