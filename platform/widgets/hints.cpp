#include "platform/widgets/hints.h"

#include "platform/widgets/form.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

namespace platform {

static const char kHintProperty[] = "tramivoHint";

QString shortHint(const QString &hint)
{
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.left(bar);
}

QString longHint(const QString &hint)
{
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.mid(bar + 1);
}

Hints::Hints()
{
    qApp->installEventFilter(this);
}

Hints &Hints::instance()
{
    static Hints *hints = new Hints; // lives as long as the application
    return *hints;
}

void Hints::setHint(QWidget *widget, const QString &hint)
{
    instance();
    widget->setProperty(kHintProperty, hint);
    widget->setToolTip(shortHint(hint));
}

void Hints::setHint(QAction *action, const QString &hint)
{
    instance();
    action->setProperty(kHintProperty, hint);
}

QString Hints::hintOf(const QWidget *widget)
{
    const QWidget *form = formOf(const_cast<QWidget *>(widget));
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QString hint = w->property(kHintProperty).toString();
        if (!hint.isEmpty() || w == form)
            return hint;
    }
    return {};
}

QString Hints::hintOf(const QAction *action)
{
    return action ? action->property(kHintProperty).toString() : QString();
}

void Hints::watchMenu(QMenu *menu)
{
    connect(menu, &QMenu::hovered, this, &Hints::menuHighlighted, Qt::UniqueConnection);
    for (QAction *a : menu->actions())
        if (a->menu())
            watchMenu(a->menu());
}

void Hints::setApplicationHint(const QString &text)
{
    if (message_ && text.isEmpty())
        return;
    message_ = false;
    if (text == hint_)
        return;
    hint_ = text;
    emit hintChanged(hint_);
}

void Hints::showMessage(const QString &text)
{
    setApplicationHint(text);
    message_ = !text.isEmpty();
}

void Hints::mouseOver(QWidget *widget)
{
    underMouse_ = widget;
    setApplicationHint(longHint(hintOf(widget)));
}

void Hints::menuHighlighted(QAction *action)
{
    if (action && !action->isSeparator())
        setApplicationHint(longHint(hintOf(action)));
}

void Hints::menuClosed()
{
    if (QApplication::activePopupWidget())
        return; // another menu of the chain is still open
    setApplicationHint(underMouse_ ? longHint(hintOf(underMouse_)) : QString());
}

namespace {
bool isMenu(const QObject *o)
{
    return qobject_cast<const QMenu *>(o) || qobject_cast<const QMenuBar *>(o);
}
} // namespace

bool Hints::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::StatusTip:
        return true;
    case QEvent::Enter:
    case QEvent::MouseMove: {
        auto *w = qobject_cast<QWidget *>(watched);
        if (!w)
            break; // the window's own copy of the event
        if (auto *menu = qobject_cast<QMenu *>(w)) {
            // Disabled items are highlighted too, but Qt reports no hover for them.
            if (event->type() == QEvent::MouseMove) {
                const QAction *a = menu->actionAt(static_cast<QMouseEvent *>(event)->position().toPoint());
                if (a && !a->isSeparator() && !a->isEnabled())
                    setApplicationHint(longHint(hintOf(a)));
            }
            break;
        }
        // An open menu holds the mouse, and its items give the hint.
        if (isMenu(w) || isMenu(w->parentWidget()) || QApplication::activePopupWidget())
            break;
        if (event->type() == QEvent::Enter) {
            // Qt enters the outermost widget first: the innermost, entered
            // last, is the one under the mouse. Decided once the entering is over.
            entered_ = w;
            if (!enterPending_) {
                enterPending_ = true;
                QTimer::singleShot(0, this, &Hints::enteringDone);
            }
            break;
        }
        const auto *move = static_cast<QMouseEvent *>(event);
        if (move->timestamp() == lastMoveTime_ && move->globalPosition() == lastMovePos_)
            break; // the same movement, handed on to a parent
        lastMoveTime_ = move->timestamp();
        lastMovePos_ = move->globalPosition();
        entered_ = nullptr; // the movement names the widget under the mouse itself
        mouseOver(w);
        break;
    }
    case QEvent::Show:
        if (auto *menu = qobject_cast<QMenu *>(watched)) {
            connect(menu, &QMenu::hovered, this, &Hints::menuHighlighted, Qt::UniqueConnection);
            // While a menu opens, the item that opened it is the highlighted one.
            setApplicationHint(longHint(hintOf(menu->menuAction())));
        }
        break;
    case QEvent::Hide:
        if (qobject_cast<QMenu *>(watched))
            QTimer::singleShot(0, this, &Hints::menuClosed);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void Hints::enteringDone()
{
    enterPending_ = false;
    if (entered_ && !QApplication::activePopupWidget())
        mouseOver(entered_);
    entered_ = nullptr;
}

} // namespace platform
