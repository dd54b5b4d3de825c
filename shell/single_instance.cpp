/*
 * Lets a newly started program pass its files to one already running, over a local socket.
 * handOverFiles sends one message, a four-byte big-endian length and then the UTF-8 paths, each
 * ended by a zero byte, and waits for a one-byte answer. On the other side InstanceServer gathers
 * the message in readFrom, checks it, answers and emits filesReceived. A sender that does not get
 * the accepting byte reports false.
 */
#include "shell/single_instance.h"

#include "shell/arguments.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTimer>
#include <QtEndian>

#include <sys/socket.h>
#include <unistd.h>

namespace shell {

namespace {

constexpr int kHeaderBytes = 4;
constexpr char kAccepted = 'o';
// A peer that does not complete its message in this time is dropped.
constexpr int kPeerTimeoutMs = 5000;
// Connections served at the same time; more are closed at once.
constexpr int kMaxPeers = 8;

// abort() closes at once. Deletion is deferred because this may run inside one of the socket's own
// signals.
void drop(QLocalSocket *socket)
{
    socket->abort();
    socket->deleteLater();
}

// The kernel supplies the peer's user id; if it cannot be read, the peer counts as a stranger.
bool sameUser(const QLocalSocket *socket)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0
        && credentials.uid == getuid();
}

} // namespace

QString instanceSocketName()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    // The user id keeps the names of different users apart when the shared temporary folder is
    // used.
    return QDir(folder).filePath(QStringLiteral("%1-%2").arg(QLatin1String(kApplicationId)).arg(getuid()));
}

QByteArray encodeHandOver(const QStringList &files)
{
    QByteArray body;
    for (const QString &file : files) {
        if (file.isEmpty() || !QDir::isAbsolutePath(file) || file.contains(QChar(0)))
            return {};
        body += file.toUtf8();
        body += '\0';
    }
    if (body.isEmpty() || quint32(body.size()) > kMaxHandOverBytes)
        return {};
    QByteArray message(kHeaderBytes, '\0');
    qToBigEndian(quint32(body.size()), message.data());
    return message + body;
}

bool decodeHandOver(const QByteArray &body, QStringList *files)
{
    if (body.isEmpty() || !body.endsWith('\0'))
        return false;
    QStringList result;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The final zero is cut off first, or split would add an empty name at the end. The caller's
    // list is written only when all names have passed.
    for (const QByteArray &name : body.chopped(1).split('\0')) {
        const QString file = utf8.decode(name);
        if (utf8.hasError() || file.isEmpty() || !QDir::isAbsolutePath(file))
            return false;
        result.append(file);
    }
    *files = result;
    return true;
}

bool handOverFiles(const QString &name, const QStringList &files, int timeoutMs)
{
    const QByteArray message = encodeHandOver(files);
    if (message.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(name);
    // Each of the three waits has the full timeout, so the call can take up to three times
    // timeoutMs.
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(message);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    if (!socket.waitForReadyRead(timeoutMs))
        return false;
    char answer = 0;
    return socket.getChar(&answer) && answer == kAccepted;
}

InstanceServer::InstanceServer(QObject *parent) : QObject(parent), server_(new QLocalServer(this))
{
    // The socket is the user's alone.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &InstanceServer::acceptConnections);
}

InstanceServer::~InstanceServer() = default;

bool InstanceServer::listen(const QString &name)
{
    // Someone answering there is a running program; a socket nobody answers
    // is left by one that has ended. Asked first, because listening with
    // access options replaces any socket file in the way, a live one too.
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(1000))
        return false;
    QLocalServer::removeServer(name);
    return server_->listen(name);
}

void InstanceServer::acceptConnections()
{
    while (QLocalSocket *socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // The count includes this socket, so with eight being served a ninth is dropped.
        if (server_->findChildren<QLocalSocket *>().size() > kMaxPeers || !sameUser(socket)) {
            drop(socket);
            continue;
        }
        // With the socket as context, the timer does nothing once the socket has been deleted.
        QTimer::singleShot(kPeerTimeoutMs, socket, [socket] { drop(socket); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        // Data may have arrived before readyRead was connected, and no signal would announce it
        // again.
        readFrom(socket);
    }
}

// Runs again as more bytes arrive, so it takes nothing out until the message is complete; the
// header is only peeked at.
void InstanceServer::readFrom(QLocalSocket *socket)
{
    if (socket->bytesAvailable() < kHeaderBytes)
        return;
    char header[kHeaderBytes];
    socket->peek(header, kHeaderBytes);
    const quint32 length = qFromBigEndian<quint32>(header);
    if (length == 0 || length > kMaxHandOverBytes) {
        drop(socket);
        return;
    }
    // The sum is made in 64 bits, so it cannot wrap.
    const qint64 total = kHeaderBytes + qint64(length);
    if (socket->bytesAvailable() < total)
        return;
    if (socket->bytesAvailable() > total) {
        drop(socket);
        return;
    }
    const QByteArray body = socket->readAll().mid(kHeaderBytes);
    QStringList files;
    if (!decodeHandOver(body, &files)) {
        drop(socket);
        return;
    }
    // The answer goes out before the signal, so the sender does not wait while the files are
    // opened.
    socket->putChar(kAccepted);
    socket->flush();
    socket->disconnectFromServer();
    emit filesReceived(files);
}

} // namespace shell
