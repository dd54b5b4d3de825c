#pragma once
// Menu mnemonics given automatically: each caption without its own "&" gets a
// letter not yet taken in its menu, preferring the first letter of a word.
// Separators ("-") are left alone.

#include <QStringList>

class QMenu;
class QMenuBar;

namespace platform {

QStringList withMnemonics(const QStringList &captions);

// Applies withMnemonics to the items of a menu bar and of each of its menus.
void assignMnemonics(QMenuBar *bar);
void assignMnemonics(QMenu *menu);

} // namespace platform
