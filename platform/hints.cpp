/*
 * Keeps each hint as a dynamic property on its widget or action and reads it back on hover. An
 * application-wide event filter serves widgets and a hovered connection serves menus. Both hand
 * the long part to setApplicationHint, which emits only when the text differs from the last one.
 */
#include "platform/hints.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QWidget>

namespace platform {

static const char kHintProperty[] = "tramivoHint";

QString shortHint(const QString &hint)
{
    // Only the first bar splits: "a|b|c" gives "a" here and "b|c" in longHint.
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
    widget->setProperty(kHintProperty, hint);
    widget->setToolTip(shortHint(hint));
}

void Hints::setHint(QAction *action, const QString &hint)
{
    action->setProperty(kHintProperty, hint);
}

void Hints::watchMenu(QMenu *menu)
{
    connect(menu, &QMenu::hovered, this, [this](QAction *action) {
        setApplicationHint(longHint(action->property(kHintProperty).toString()));
    });
    // Submenus must already be attached, since the actions are walked once, during this call.
    for (QAction *a : menu->actions())
        if (a->menu())
            watchMenu(a->menu());
}

void Hints::setApplicationHint(const QString &text)
{
    if (text == hint_)
        return;
    hint_ = text;
    emit hintChanged(hint_);
}

bool Hints::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Enter) {
        if (auto *w = qobject_cast<QWidget *>(watched); w && !qobject_cast<QMenu *>(w)) {
            QString hint;
            // The nearest widget with the property wins, even when its hint is empty: isValid is
            // false only where none was set.
            for (QWidget *p = w; p; p = p->parentWidget()) {
                const QVariant v = p->property(kHintProperty);
                if (v.isValid()) {
                    hint = v.toString();
                    break;
                }
            }
            setApplicationHint(longHint(hint));
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace platform
