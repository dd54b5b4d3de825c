/*
 * Checks how mnemonic letters are handed out to menu captions, first on plain string lists, then
 * on a real menu bar driven by key presses. The list tests compare a whole row of captions at
 * once, because the letter one caption gets depends on what its neighbours hold. The window tests
 * build the menu afresh, let assignMnemonics rewrite its captions, and send keys to see that Qt
 * acts on the result. The window has to be active first, or the Alt shortcuts do not fire.
 */
#include "platform/widgets/mnemonics.h"

#include <QAction>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

// GoogleTest finds this printer through the namespace of its argument, and QString lives in the
// global one, so it has to stay outside the unnamed namespace below.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

QStringList utf8(std::initializer_list<const char *> texts)
{
    QStringList out;
    for (const char *t : texts)
        out << QString::fromUtf8(t);
    return out;
}

TEST(Mnemonics, TheProgramsMenusGetTheseLetters)
{
    EXPECT_EQ(platform::withMnemonics(utf8({"Fichier", "Fenêtre", "Infos"})),
              utf8({"&Fichier", "F&enêtre", "&Infos"}));
    EXPECT_EQ(platform::withMnemonics(utf8({"Ouvrir", "Fermer", "Exporter &sous...", "-", "Quitter"})),
              utf8({"&Ouvrir", "&Fermer", "Exporter &sous...", "-", "&Quitter"}));
    EXPECT_EQ(
        platform::withMnemonics(utf8({"Cascade", "Mosaïque", "Réorganiser les icônes", "Tout réduire"})),
        utf8({"&Cascade", "&Mosaïque", "&Réorganiser les icônes", "&Tout réduire"}));
    EXPECT_EQ(platform::withMnemonics(utf8({"A propos"})), utf8({"&A propos"}));
}

TEST(Mnemonics, LettersAreSharedOutInOrder)
{
    struct Case {
        QStringList captions, expected;
    };
    // In the first row s is reserved by the second caption, so Sauver moves on to a. In the
    // second, ouvrir holds o, and the other caption takes d, the start of its next word, before
    // trying r. With 1/2, 1 and 2, the first takes 1, the caption 1 is left bare, and 2 is still
    // free for the last.
    const Case cases[] = {
        // Own "&" letters are taken first, whatever their place.
        {utf8({"Sauver", "Exporter &sous..."}), utf8({"S&auver", "Exporter &sous..."})},
        // First letters of words before other letters; case does not matter.
        {utf8({"ouvrir", "Ordre des lignes"}), utf8({"&ouvrir", "Ordre &des lignes"})},
        {utf8({"Options", "Ouvrir"}), utf8({"&Options", "O&uvrir"})},
        // After an apostrophe or a slash a new word starts.
        {utf8({"Taille", "taille de l'image"}), utf8({"&Taille", "taille &de l'image"})},
        {utf8({"1/2", "1", "2"}), utf8({"&1/2", "1", "&2"})},
        // "&&" is a plain ampersand, no mnemonic.
        {utf8({"R&&D", "Rien"}), utf8({"&R&&D", "R&ien"})},
        // Nothing left: unchanged.
        {utf8({"ab", "ba", "a"}), utf8({"&ab", "&ba", "a"})},
        {utf8({"", "-", "..."}), utf8({"", "-", "..."})},
        // Applying again changes nothing.
        {utf8({"&Fichier", "F&enêtre", "&Infos"}), utf8({"&Fichier", "F&enêtre", "&Infos"})},
    };
    for (const Case &c : cases)
        EXPECT_EQ(platform::withMnemonics(c.captions), c.expected) << c.captions.join(" | ").toStdString();
}

TEST(Mnemonics, OwnMnemonicOfACaption)
{
    EXPECT_EQ(platform::mnemonicOf("Exporter &sous..."), QChar(u's'));
    EXPECT_EQ(platform::mnemonicOf("R&&D"), QChar());
    // The ampersands pair up from the left: two make a literal one, the third marks D. In the next
    // case nothing follows the mark, so the result is the null QChar.
    EXPECT_EQ(platform::mnemonicOf("R&&&D"), QChar(u'D'));
    EXPECT_EQ(platform::mnemonicOf("fin&"), QChar());
    EXPECT_EQ(platform::mnemonicOf(""), QChar());
}

// The program's main menu on a real window.
class MenuWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        fichier = window.menuBar()->addMenu("Fichier");
        ouvrir = fichier->addAction("Ouvrir");
        fermer = fichier->addAction("Fermer");
        exporter = fichier->addAction("Exporter &sous...");
        fichier->addSeparator();
        quitter = fichier->addAction("Quitter");
        fenetre = window.menuBar()->addMenu(QString::fromUtf8("Fenêtre"));
        for (const char *c : {"Cascade", "Mosaïque", "Réorganiser les icônes", "Tout réduire"})
            fenetre->addAction(QString::fromUtf8(c));
        infos = window.menuBar()->addMenu("Infos");
        infos->addAction("A propos");
        // Comes after the menus are filled, because the letters depend on the full list of
        // captions.
        platform::assignMnemonics(window.menuBar());
        window.resize(500, 300);
        window.show();
        window.activateWindow();
        // A failed ASSERT in SetUp makes GoogleTest skip the test body, so no key goes to an
        // inactive window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    void closeMenus()
    {
        while (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
    }

    QMainWindow window;
    // Owned by the menu bar and its menus, so they are freed with the window.
    QMenu *fichier = nullptr, *fenetre = nullptr, *infos = nullptr;
    QAction *ouvrir = nullptr, *fermer = nullptr, *exporter = nullptr, *quitter = nullptr;
};

TEST_F(MenuWindow, CaptionsCarryTheirMnemonicsAndSeparatorsStay)
{
    EXPECT_EQ(fichier->title(), "&Fichier");
    EXPECT_EQ(fenetre->title(), QString::fromUtf8("F&enêtre"));
    EXPECT_EQ(infos->title(), "&Infos");
    QStringList file;
    // A separator is written as "-" to line up with the string lists of the tests above.
    for (QAction *a : fichier->actions())
        file << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(file, utf8({"&Ouvrir", "&Fermer", "Exporter &sous...", "-", "&Quitter"}));
    QStringList windows;
    for (QAction *a : fenetre->actions())
        windows << a->text();
    EXPECT_EQ(windows, utf8({"&Cascade", "&Mosaïque", "&Réorganiser les icônes", "&Tout réduire"}));
    EXPECT_EQ(infos->actions().value(0)->text(), "&A propos");
    EXPECT_EQ(QKeySequence::mnemonic(fichier->title()), QKeySequence(Qt::ALT | Qt::Key_F));
    EXPECT_EQ(QKeySequence::mnemonic(fenetre->title()), QKeySequence(Qt::ALT | Qt::Key_E));
    EXPECT_EQ(QKeySequence::mnemonic(infos->title()), QKeySequence(Qt::ALT | Qt::Key_I));
}

TEST_F(MenuWindow, AltAndTheLetterOpensTheMenu)
{
    struct Case {
        Qt::Key key;
        QMenu *menu;
    };
    for (const Case &c : {Case{Qt::Key_F, fichier}, Case{Qt::Key_E, fenetre}, Case{Qt::Key_I, infos}}) {
        QTest::keyClick(&window, c.key, Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return c.menu->isVisible(); })) << c.menu->title().toStdString();
        closeMenus();
        // Takes the menu bar out of keyboard mode, so that the next Alt shortcut starts from a
        // neutral state.
        QTest::keyClick(window.menuBar(), Qt::Key_Escape);
    }
}

TEST_F(MenuWindow, TheLetterOfAnItemChoosesItInItsOpenMenu)
{
    QSignalSpy opened(ouvrir, &QAction::triggered);
    QSignalSpy exported(exporter, &QAction::triggered);
    QSignalSpy quit(quitter, &QAction::triggered);
    QTest::keyClick(&window, Qt::Key_F, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fichier->isVisible(); }));
    // Sent to the open menu itself and without Alt: inside a popup the bare letter chooses the
    // item.
    QTest::keyClick(fichier, Qt::Key_S);
    EXPECT_EQ(exported.size(), 1);
    closeMenus();
    QTest::keyClick(&window, Qt::Key_F, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fichier->isVisible(); }));
    QTest::keyClick(fichier, Qt::Key_Q);
    EXPECT_EQ(quit.size(), 1);
    EXPECT_EQ(opened.size(), 0);
}

} // namespace
