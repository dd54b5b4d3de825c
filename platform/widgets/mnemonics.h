#pragma once
// Menu mnemonics given automatically: each caption without its own "&" gets a
// letter (or digit) not yet taken in its menu, preferring the first letter of
// a word, then any other; captions that carry their own "&" keep it, and
// their letters are taken before any other caption's. "&&" stands for a
// plain "&" and is no mnemonic. Separators ("-") are left alone, and so is a
// caption whose letters are all taken. Letters are compared without regard
// to case.

#include <QChar>
#include <QStringList>

class QMenu;
class QMenuBar;

namespace platform {

// The caption's own mnemonic character, or a null QChar when it has none.
QChar mnemonicOf(const QString &caption);

QStringList withMnemonics(const QStringList &captions);

// Applies withMnemonics to the items of a menu bar and of each of its menus
// (submenus included). Applying it again changes nothing.
void assignMnemonics(QMenuBar *bar);
void assignMnemonics(QMenu *menu);

} // namespace platform
