#pragma once
// One program per user: a second start with files hands them to the running
// program over a local socket and exits.
//
// A message is a 4-byte big-endian length followed by that many bytes: the
// absolute file names in UTF-8, each ended by a NUL byte. The receiver answers
// one byte once it has accepted the message. Anything else (a longer message,
// a bad name, bytes after the message, a peer of another user) is dropped.
// Both ends check that the other is a process of the same user.

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QThread;

namespace shell {

// The largest message accepted (the names of a few thousand files).
inline constexpr quint32 kMaxHandOverBytes = 1u << 20;

// The socket's path for this user: in the user's runtime folder when there is
// one, otherwise in a folder of the temporary folder that only the user owns
// and can enter (made on the first call). Both are named after the
// application id and the user id. Empty, with the reason on standard error,
// when the place is not the user's: then no files are handed over.
QString instanceSocketName();

// The bytes sent for `files`, or empty when they cannot be sent (no file, a
// name that is not absolute, holds a NUL or is longer than a path can be, or
// too long a message).
QByteArray encodeHandOver(const QStringList &files);
// The files of a complete message body (without its length); false when the
// body is malformed.
bool decodeHandOver(const QByteArray &body, QStringList *files);

// Hands `files` to the program listening on `name`; true once it has
// acknowledged them. False when nobody listens, when the listener is not a
// process of this user (said on standard error; nothing is sent to it) or
// when the message was refused.
bool handOverFiles(const QString &name, const QStringList &files, int timeoutMs = 5000);

// Makes the starts of one user take turns between asking for a running
// program and listening in its place, so that programs started together end
// as one. Held from construction to release() or destruction; a lock not
// given up within a few seconds is not waited for.
class StartLock {
public:
    explicit StartLock(const QString &socketName);
    ~StartLock();
    StartLock(const StartLock &) = delete;
    StartLock &operator=(const StartLock &) = delete;
    void release();

private:
    int fd_ = -1;
};

// The running program's end: listens on `name` and announces every accepted
// list of files. Connections are served on a thread of their own, so that a
// later start has its answer while this program is busy; filesReceived comes
// in the thread that made the server, when its event loop runs.
class InstanceServer : public QObject {
    Q_OBJECT

public:
    explicit InstanceServer(QObject *parent = nullptr);
    ~InstanceServer() override;

    // Starts listening. A socket left by a program that has ended is taken
    // over; a live one is not (false).
    bool listen(const QString &name);

signals:
    void filesReceived(const QStringList &files);

private:
    class Listener;
    void stop();

    std::unique_ptr<QThread> thread_;
    Listener *listener_ = nullptr; // lives in thread_
};

} // namespace shell
