#include "shell/single_instance.h"

#include "shell/Application.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace shell {

namespace {

constexpr int kHeaderBytes = 4;
constexpr char kAccepted = 'o';
// A peer that does not complete its message in this time is dropped.
constexpr int kPeerTimeoutMs = 5000;
// Connections served at the same time; more are closed at once.
constexpr int kMaxPeers = 8;
// How long a start waits for another start of the same user to finish its turn.
constexpr int kStartLockWaitMs = 10000;
constexpr int kStartLockPollMs = 20;

// abort() closes at once. Deletion is deferred because this may run inside one of the socket's own
// signals.
void drop(QLocalSocket *socket)
{
    socket->abort();
    socket->deleteLater();
}

bool sameUser(const QLocalSocket &socket)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0
        && credentials.uid == getuid();
}

void report(const QString &path, const char *what)
{
    std::fprintf(stderr, "tramivo : %s %s ; les fichiers ne sont pas transmis à un programme en cours\n",
                 QFile::encodeName(path).constData(), what);
}

bool ownsFolder(const struct stat &st)
{
    return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

// A folder of `parent` that this user alone owns and can enter, made when
// missing; empty (and reported) when what stands there is not that.
QString privateFolder(const QString &parent, const QString &name)
{
    const QString folder = QDir(parent).filePath(name);
    const QByteArray path = QFile::encodeName(folder);
    struct stat st { };
    if (::lstat(path.constData(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == getuid())
        ::unlink(path.constData()); // the socket itself, where earlier versions put it
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        report(folder, "ne peut pas être créé");
        return {};
    }
    if (::lstat(path.constData(), &st) != 0 || !ownsFolder(st)) {
        report(folder, "n'est pas un dossier réservé à cet utilisateur");
        return {};
    }
    return folder;
}

} // namespace

QString instanceSocketName()
{
    const QString name = QStringLiteral("%1-%2").arg(QLatin1String(kApplicationId)).arg(getuid());
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        struct stat st { };
        if (::stat(QFile::encodeName(runtime).constData(), &st) == 0 && ownsFolder(st))
            return QDir(runtime).filePath(name);
        report(runtime, "n'est pas un dossier réservé à cet utilisateur");
        return {};
    }
    const QString folder = privateFolder(QDir::tempPath(), name);
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("socket"));
}

QByteArray encodeHandOver(const QStringList &files)
{
    QByteArray body;
    for (const QString &file : files) {
        const QByteArray name = file.toUtf8();
        if (file.isEmpty() || !QDir::isAbsolutePath(file) || file.contains(QChar(0))
            || name.size() >= PATH_MAX)
            return {};
        body += name;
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
    for (const QByteArray &name : body.chopped(1).split('\0')) {
        // A longer name names no file; refused before any work is spent on it.
        if (name.size() >= PATH_MAX)
            return false;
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
    if (name.isEmpty() || message.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    if (!sameUser(socket)) {
        report(name, "est tenu par un autre utilisateur");
        return false;
    }
    socket.write(message);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    if (!socket.waitForReadyRead(timeoutMs))
        return false;
    char answer = 0;
    return socket.getChar(&answer) && answer == kAccepted;
}

StartLock::StartLock(const QString &socketName)
{
    if (socketName.isEmpty())
        return;
    const QByteArray path = QFile::encodeName(socketName + QStringLiteral(".lock"));
    fd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0)
        return;
    for (int waited = 0; ::flock(fd_, LOCK_EX | LOCK_NB) != 0; waited += kStartLockPollMs) {
        if (waited >= kStartLockWaitMs) {
            release();
            return;
        }
        QThread::msleep(kStartLockPollMs);
    }
}

StartLock::~StartLock()
{
    release();
}

void StartLock::release()
{
    if (fd_ >= 0)
        ::close(fd_); // gives up the lock
    fd_ = -1;
}

// The server's end on its own thread: accepts, reads and answers, then hands
// the files to `owner` in the owner's thread.
class InstanceServer::Listener : public QObject {
public:
    explicit Listener(InstanceServer *owner) : owner_(owner) { }

    bool start(const QString &name)
    {
        server_ = new QLocalServer(this);
        // The socket is the user's alone.
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        connect(server_, &QLocalServer::newConnection, this, &Listener::acceptConnections);
        return server_->listen(name);
    }

private:
    void acceptConnections()
    {
        while (QLocalSocket *socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            if (server_->findChildren<QLocalSocket *>().size() > kMaxPeers || !sameUser(*socket)) {
                drop(socket);
                continue;
            }
            QTimer::singleShot(kPeerTimeoutMs, socket, [socket] { drop(socket); });
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
            readFrom(socket);
        }
    }

    void readFrom(QLocalSocket *socket)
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
        socket->putChar(kAccepted);
        socket->flush();
        socket->disconnectFromServer();
        // Discarded if the owner is gone by the time its thread gets to it.
        InstanceServer *owner = owner_;
        QMetaObject::invokeMethod(
            owner, [owner, files] { emit owner->filesReceived(files); }, Qt::QueuedConnection);
    }

    InstanceServer *owner_;
    QLocalServer *server_ = nullptr;
};

InstanceServer::InstanceServer(QObject *parent) : QObject(parent) { }

InstanceServer::~InstanceServer()
{
    stop();
}

void InstanceServer::stop()
{
    if (!thread_)
        return;
    // The listener and its sockets go in their own thread.
    Listener *listener = listener_;
    QMetaObject::invokeMethod(
        listener, [listener] { delete listener; }, Qt::BlockingQueuedConnection);
    listener_ = nullptr;
    thread_->quit();
    thread_->wait();
    thread_.reset();
}

bool InstanceServer::listen(const QString &name)
{
    if (name.isEmpty() || thread_)
        return false;
    // Someone answering there is a running program; a socket nobody answers
    // is left by one that has ended. Asked first, because listening with
    // access options replaces any socket file in the way, a live one too.
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(1000)) {
        if (!sameUser(probe))
            report(name, "est tenu par un autre utilisateur");
        return false;
    }
    QLocalServer::removeServer(name);

    thread_ = std::make_unique<QThread>();
    thread_->setObjectName(QStringLiteral("hand-over"));
    listener_ = new Listener(this);
    listener_->moveToThread(thread_.get());
    thread_->start();
    bool listening = false;
    Listener *listener = listener_;
    QMetaObject::invokeMethod(
        listener, [listener, &listening, &name] { listening = listener->start(name); },
        Qt::BlockingQueuedConnection);
    if (!listening)
        stop();
    return listening;
}

} // namespace shell
