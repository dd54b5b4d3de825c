/*
 * Climbs from the widget itself to the nearest MDI child or window; null gives null.
 */
#include "platform/widgets/form.h"

#include <QMdiSubWindow>
#include <QWidget>

namespace platform {

QWidget *formOf(QWidget *widget)
{
    for (QWidget *p = widget; p; p = p->parentWidget()) {
        if (qobject_cast<QMdiSubWindow *>(p) || p->isWindow())
            return p;
    }
    return nullptr;
}

} // namespace platform
