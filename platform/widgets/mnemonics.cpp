/*
 * Hands out "&" marks in two rounds over one menu level: the first collects the letters that
 * captions already carry, the second gives each remaining caption a free one and adds it to the
 * same set, so earlier captions choose first. The menu functions feed their items' texts through
 * this and then recurse into submenus, where every level starts with an empty set.
 */
#include "platform/widgets/mnemonics.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSet>

namespace platform {

QChar mnemonicOf(const QString &caption)
{
    // Stopping one short of the end keeps caption[i + 1] valid and makes a lone trailing "&" count
    // as no mnemonic.
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != u'&')
            continue;
        if (caption[i + 1] == u'&') {
            ++i; // "&&" is a plain "&"
            continue;
        }
        return caption[i + 1];
    }
    return {};
}

QStringList withMnemonics(const QStringList &captions)
{
    QSet<QChar> taken;
    for (const QString &c : captions) {
        const QChar own = mnemonicOf(c);
        if (!own.isNull())
            taken.insert(own.toUpper());
    }
    QStringList out;
    out.reserve(captions.size());
    for (const QString &c : captions) {
        if (c == u"-" || !mnemonicOf(c).isNull()) {
            out << c;
            continue;
        }
        // With "Open" before "Options", O is gone: the first pass finds no other word start, the
        // second takes p, giving "O&ptions".
        qsizetype chosen = -1;
        // First letters of words, then any letter.
        for (int pass = 0; pass < 2 && chosen < 0; ++pass) {
            for (qsizetype i = 0; i < c.size(); ++i) {
                if (!c[i].isLetterOrNumber())
                    continue;
                const bool wordStart = i == 0 || !c[i - 1].isLetterOrNumber();
                if (pass == 0 && !wordStart)
                    continue;
                if (!taken.contains(c[i].toUpper())) {
                    chosen = i;
                    break;
                }
            }
        }
        if (chosen < 0) {
            out << c;
            continue;
        }
        taken.insert(c[chosen].toUpper());
        out << c.left(chosen) + QLatin1Char('&') + c.mid(chosen);
    }
    return out;
}

namespace {
void applyTo(const QList<QAction *> &actions)
{
    // Separators stay in the list as "-" so that marked[i] still belongs to actions[i].
    QStringList captions;
    for (QAction *a : actions)
        captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
    const QStringList marked = withMnemonics(captions);
    for (qsizetype i = 0; i < actions.size(); ++i)
        if (!actions[i]->isSeparator() && actions[i]->text() != marked[i])
            actions[i]->setText(marked[i]);
}
} // namespace

void assignMnemonics(QMenu *menu)
{
    applyTo(menu->actions());
    for (QAction *a : menu->actions())
        if (a->menu())
            assignMnemonics(a->menu());
}

void assignMnemonics(QMenuBar *bar)
{
    applyTo(bar->actions());
    for (QAction *a : bar->actions())
        if (a->menu())
            assignMnemonics(a->menu());
}

} // namespace platform
