#pragma once
// One program per user: a second start with files hands them to the running
// program over a local socket and exits.
//
// A message is a 4-byte big-endian length followed by that many bytes: the
// absolute file names in UTF-8, each ended by a NUL byte. The receiver answers
// one byte once it has accepted the message. Anything else (a longer message,
// a bad name, bytes after the message, a peer of another user) is dropped.

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

namespace shell {

// The largest message accepted (the names of a few thousand files).
inline constexpr quint32 kMaxHandOverBytes = 1u << 20;

// The socket's path for this user: in the user's runtime folder when there is
// one, named after the application id and the user id.
QString instanceSocketName();

// The bytes sent for `files`, or empty when they cannot be sent (no file, a
// name that is not absolute or holds a NUL, or too long a message).
QByteArray encodeHandOver(const QStringList &files);
// The files of a complete message body (without its length); false when the
// body is malformed.
bool decodeHandOver(const QByteArray &body, QStringList *files);

// Hands `files` to the program listening on `name`; true once it has
// acknowledged them. False when nobody listens or the message was refused.
bool handOverFiles(const QString &name, const QStringList &files, int timeoutMs = 5000);

// The running program's end: listens on `name` and announces every accepted
// list of files.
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
    void acceptConnections();
    void readFrom(QLocalSocket *socket);

    QLocalServer *server_;
};

} // namespace shell
