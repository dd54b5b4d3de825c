#pragma once
// Hints: a control's hint is "short|long". The short part is the tooltip; the
// long part becomes the application hint while the mouse is over the control
// (a control without a hint takes its parent's, up to its form; none gives an
// empty text) or while a menu item is highlighted (an item without a hint,
// enabled or not, gives an empty text). Every change of the application hint
// is announced by hintChanged.
//
// The mouse is followed through the application's events (entering a widget
// and every mouse movement), so the hint also follows the mouse from a child
// back onto its parent. When the mouse leaves the program's windows, the hint
// stays as it was. Every menu is followed once it is first shown: its
// items while they are highlighted, and when it opens, the hint of the item
// that opened it. When the last menu closes, the hint goes back to the control
// under the mouse. Qt's own status tips are swallowed: the status line shows
// the application hint only.

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>

class QAction;
class QMenu;
class QWidget;

namespace platform {

QString shortHint(const QString &hint); // the part before the first "|" (whole hint without "|")
QString longHint(const QString &hint);  // the part after the first "|" (whole hint without "|")

class Hints : public QObject {
    Q_OBJECT

public:
    // The application's single instance; installs its event filter on first use.
    static Hints &instance();

    // Gives a widget its hint: tooltip = short part, hint = whole text.
    static void setHint(QWidget *widget, const QString &hint);
    // Gives a menu item its hint (status bar text while highlighted).
    static void setHint(QAction *action, const QString &hint);
    // The whole hint that applies to a widget: its own, else its parent's,
    // up to its form (scan window or window); empty when none has one.
    static QString hintOf(const QWidget *widget);
    // A menu item's own hint (empty when it has none).
    static QString hintOf(const QAction *action);

    // Makes a menu (and its submenus) report highlighted items. Menus are
    // also followed on their own from their first showing.
    void watchMenu(QMenu *menu);

    QString hint() const { return hint_; }
    void setApplicationHint(const QString &text);
    // A message for the status line, such as a command's result: it stays
    // until a non-empty hint replaces it (an empty one, as over a control
    // without a hint, leaves it).
    void showMessage(const QString &text);

signals:
    void hintChanged(const QString &hint);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Hints();
    void mouseOver(QWidget *widget);
    void menuHighlighted(QAction *action);
    void menuClosed();
    void enteringDone();

    QString hint_;
    bool message_ = false; // hint_ is a message held against empty hints
    QPointer<QWidget> underMouse_;
    // The last mouse movement followed: Qt hands a movement that a widget
    // leaves unused on to its parents, which must not take the hint over.
    quint64 lastMoveTime_ = 0;
    QPointF lastMovePos_;
    // The widget entered last, while Qt enters a chain of widgets.
    QPointer<QWidget> entered_;
    bool enterPending_ = false;
};

} // namespace platform
