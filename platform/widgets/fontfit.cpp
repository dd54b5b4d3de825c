/*
 * Narrows fonts one percent at a time, from a starting guess, until the caller's test passes.
 */
#include "platform/widgets/fontfit.h"

#include <QFont>
#include <QWidget>
#include <algorithm>

namespace platform {

int stretchFor(int room, int needed)
{
    // Rounds down: 80 pixels of room for 90 needed gives 88.
    return needed <= 0 ? 100 : 100 * room / needed;
}

void condenseUntilFits(const QList<QWidget *> &widgets, int start, int floor,
                       const std::function<bool()> &fits)
{
    if (start >= 100 && fits())
        return;
    // If no step fits, the widgets keep the last stretch tried.
    for (int stretch = std::min(start, 100); stretch >= floor; --stretch) {
        for (QWidget *w : widgets) {
            QFont font = w->font();
            font.setStretch(stretch);
            w->setFont(font);
        }
        if (fits())
            return;
    }
}

} // namespace platform
