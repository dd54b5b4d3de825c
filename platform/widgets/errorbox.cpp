/*
 * Shows a message, with its final dot added, in a modal box, or passes the same text to an
 * installed presenter.
 */
#include "platform/widgets/errorbox.h"

#include <QApplication>
#include <QMessageBox>

namespace platform {

namespace {
// Built on first use; while it is empty, the real box is shown.
std::function<void(const QString &)> &presenter()
{
    static std::function<void(const QString &)> p;
    return p;
}
} // namespace

QString errorBoxText(const QString &message)
{
    // Compares character codes: "#42" becomes "#42.", while a final ")" sorts before the dot and
    // stays bare.
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void showErrorBox(const QString &message)
{
    const QString text = errorBoxText(message);
    if (presenter()) {
        presenter()(text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Tramivo"), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    // A path such as "/tmp/<b>.jpg" is shown as written, never as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void setErrorPresenter(std::function<void(const QString &)> p)
{
    presenter() = std::move(p);
}

} // namespace platform
