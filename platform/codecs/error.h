#pragma once
// The failure type of every layer. Failures are exceptions carrying the
// user's message; the program's own operations never catch them, and the
// widgets layer shows them in the error box (platform/widgets/errorbox.h).

#include <QByteArray>
#include <QString>
#include <exception>

namespace platform {

class Error : public std::exception {
public:
    explicit Error(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) { }
    const QString &message() const { return message_; }
    const char *what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

} // namespace platform
