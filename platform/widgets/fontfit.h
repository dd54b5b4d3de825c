#pragma once
// The windows were laid out for a narrower 8-point font than the sans fonts
// of Linux desktops. Captions and fields that would overflow their places are
// set condensed (QFont::setStretch) just as much as needed, never below a
// floor that keeps them legible.

#include <QList>
#include <functional>

class QWidget;

namespace platform {

// The stretch (in percent) at which text `needed` pixels wide at 100 % would
// take `room` pixels: a first guess, as text widths follow the stretch closely.
int stretchFor(int room, int needed);

// Sets the fonts of `widgets` at stretch `start`, then one percent narrower
// each time, down to `floor`, until `fits()` holds. Does nothing when `start`
// is 100 or more and `fits()` already holds.
void condenseUntilFits(const QList<QWidget *> &widgets, int start, int floor,
                       const std::function<bool()> &fits);

} // namespace platform
