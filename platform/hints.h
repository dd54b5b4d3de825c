#pragma once
// Hints: a control's hint is "short|long". The short part is the tooltip; the
// long part becomes the application hint while the mouse is over the control
// (a control without a hint takes its parent's) or while a menu item is
// highlighted (an item without a hint gives an empty text). Every change of
// the application hint is announced by hintChanged.

#include <QObject>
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
    // Makes a menu (and its submenus) report highlighted items.
    void watchMenu(QMenu *menu);

    QString hint() const { return hint_; }
    void setApplicationHint(const QString &text);

signals:
    void hintChanged(const QString &hint);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Hints();
    QString hint_;
};

} // namespace platform
