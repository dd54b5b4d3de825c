#pragma once
// The error box: the places where this layer calls an event handler catch its
// failure (runHandler) and show it in the box titled "Tramivo".

#include "platform/codecs/error.h"

#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <new>
#include <optional>
#include <utility>

namespace platform {

// The text the error box shows: "." is appended when the last character sorts after ".".
QString errorBoxText(const QString &message);

// Shows the critical box ("Tramivo", error icon, OK button, plain text)
// modally over the active window, or hands the text to the presenter installed
// for tests.
void showErrorBox(const QString &message);

// Replaces the box by a function that receives the text shown (tests); an
// empty function restores the real box.
void setErrorPresenter(std::function<void(const QString &)> presenter);

// Runs an event handler and gives the message of its failure, or nothing
// when it succeeds. Besides platform::Error, an allocation failure gives
// "Mémoire insuffisante" and any other standard exception its what() text.
template <class Handler>
std::optional<QString> handlerFailure(Handler &&handler) noexcept
{
    try {
        handler();
    } catch (const Error &e) {
        return e.message();
    } catch (const std::bad_alloc &) {
        return QStringLiteral("Mémoire insuffisante");
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    }
    return std::nullopt;
}

// Runs an event handler; a failure ends it and is shown in the error box, so
// that nothing thrown by a handler ever reaches Qt's event loop.
template <class Handler>
void runHandler(Handler &&handler) noexcept
{
    if (const std::optional<QString> failure = handlerFailure(std::forward<Handler>(handler)))
        showErrorBox(*failure);
}

// Connects `signal` of `sender` to the member function `handler` of
// `receiver`, run through runHandler. The handler takes the signal's first
// arguments (none, for QAction::triggered).
template <class Sender, class Signal, class Receiver, class... Args>
QMetaObject::Connection connectHandler(Sender *sender, Signal signal, Receiver *receiver,
                                       void (Receiver::*handler)(Args...))
{
    return QObject::connect(sender, signal, receiver, [receiver, handler](Args... args) {
        runHandler([&] { (receiver->*handler)(args...); });
    });
}

} // namespace platform
