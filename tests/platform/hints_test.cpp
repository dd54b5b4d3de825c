/*
 * Checks which hint the program shows while the mouse or keyboard moves over controls and menus. A
 * hint is one string split at its first bar: the short part becomes the tooltip, the long part
 * goes out through the hintChanged signal. The fixture connects that signal to the status bar, so
 * most checks move the mouse and then read the status text. Hints is a single shared object that
 * outlives each window, so its current hint carries over from one test to the next.
 */
#include "platform/widgets/hints.h"

#include <QAction>
#include <QHelpEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <gtest/gtest.h>
#include <memory>

// Readable failures.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

using platform::Hints;

namespace {

TEST(HintParts, ShortPartBeforeTheFirstBarLongPartAfterIt)
{
    struct Case {
        const char *hint, *shortPart, *longPart;
    };
    // Without a bar the whole text serves as both parts. A bar at the end gives an empty long part
    // instead, which is how a control asks for a tooltip and a blank status line. Only the first
    // bar splits, so "a|b|c" keeps "b|c" as its long part.
    const Case cases[] = {
        {"Ouvrir|", "Ouvrir", ""},
        {"Ouvrir|Ouvrir un fichier existant", "Ouvrir", "Ouvrir un fichier existant"},
        {"Ouvrir un fichier existant", "Ouvrir un fichier existant", "Ouvrir un fichier existant"},
        {"|seulement long", "", "seulement long"},
        {"a|b|c", "a", "b|c"},
        {"", "", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(platform::shortHint(QString::fromUtf8(c.hint)), QString::fromUtf8(c.shortPart)) << c.hint;
        EXPECT_EQ(platform::longHint(QString::fromUtf8(c.hint)), QString::fromUtf8(c.longPart)) << c.hint;
    }
}

// A main window as the program builds it: a toolbar of controls with hints
// ending in "|", a panel with a hint holding controls with and without one,
// a scan window, a menu bar and a status line showing the application hint.
class HintWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<QMainWindow>();
        window->resize(640, 420);
        Hints::setHint(window.get(), "Fenêtre|Aide de la fenêtre");

        auto *toolbar = window->addToolBar("outils");
        // Created without a parent; addWidget hands it to the toolbar, so it is destroyed with the
        // window.
        openBtn = new QToolButton;
        openBtn->setText("Ouvrir");
        Hints::setHint(openBtn, "Ouvrir|");
        toolbar->addWidget(openBtn);
        labelWithoutHint = new QLabel("Ligne:");
        toolbar->addWidget(labelWithoutHint);

        auto *central = new QWidget;
        window->setCentralWidget(central);
        panel = new QWidget(central);
        panel->setGeometry(0, 0, 300, 200);
        Hints::setHint(panel, "Panneau|Aide du panneau");
        button = new QToolButton(panel);
        button->setGeometry(10, 10, 60, 30);
        Hints::setHint(button, "Bouton|Aide du bouton");
        inner = new QLabel("sans conseil", panel);
        inner->setGeometry(10, 60, 100, 30);
        emptyHint = new QLabel("conseil vide", panel);
        emptyHint->setGeometry(10, 110, 100, 30);
        // An empty hint has to count as no hint, so this label should behave like the one above
        // it.
        Hints::setHint(emptyHint, "");
        area = new QMdiArea(central);
        area->setGeometry(310, 0, 300, 300);
        scanContent = new QLabel("image");
        // addSubWindow wraps the label in a QMdiSubWindow and returns the wrapper, so the label's
        // parent chain passes through the scan window before it reaches the main window.
        scan = area->addSubWindow(scanContent);
        scan->setGeometry(0, 0, 250, 250);
        scan->show();

        fichier = window->menuBar()->addMenu("&Fichier");
        Hints::setHint(fichier->menuAction(), "Commandes liées aux menus");
        ouvrir = fichier->addAction("Ouvrir");
        Hints::setHint(ouvrir, "Ouvrir un fichier existant");
        // Gives Qt's own status tip mechanism something to show, so a test can prove that this
        // text stays out of the status line.
        ouvrir->setStatusTip("astuce de Qt");
        fermer = fichier->addAction("Fermer");
        Hints::setHint(fermer, "Fermer fichier en cours");
        fermer->setEnabled(false);
        fichier->addSeparator();
        apropos = fichier->addAction("A propos");

        // Connected before the window is shown, so that no hint announced from then on misses the
        // status bar.
        connect();
        window->show();
        window->activateWindow();
        // A fatal failure here makes gtest skip the test body, which relies on an active window
        // for its mouse and key events.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // The window is the context object of the connection. When it is destroyed after a test, Qt
    // drops the connection, and the lambda is not called with a dead fixture by the Hints object
    // that lives on.
    void connect()
    {
        QObject::connect(&Hints::instance(), &Hints::hintChanged, window.get(),
                         [this](const QString &hint) { window->statusBar()->showMessage(hint); });
    }

    void moveTo(QWidget *w, QPoint p = {5, 5}) { QTest::mouseMove(w, p); }
    QString status() const { return window->statusBar()->currentMessage(); }
    static QString hint() { return Hints::instance().hint(); }

    // Owns, through Qt's parent links, everything the raw pointers below refer to, so none of them
    // may be deleted separately.
    std::unique_ptr<QMainWindow> window;
    QToolButton *openBtn = nullptr, *button = nullptr;
    QLabel *labelWithoutHint = nullptr, *inner = nullptr, *emptyHint = nullptr, *scanContent = nullptr;
    QWidget *panel = nullptr;
    QMdiArea *area = nullptr;
    QMdiSubWindow *scan = nullptr;
    QMenu *fichier = nullptr;
    QAction *ouvrir = nullptr, *fermer = nullptr, *apropos = nullptr;
};

TEST_F(HintWindow, TooltipsShowTheShortPart)
{
    EXPECT_EQ(openBtn->toolTip(), "Ouvrir");
    EXPECT_EQ(button->toolTip(), "Bouton");
    EXPECT_EQ(panel->toolTip(), "Panneau");
    // The help event is sent directly, so the test does not depend on the delay before Qt shows a
    // tooltip by itself.
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), openBtn->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(openBtn, &help);
    EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }));
    EXPECT_EQ(QToolTip::text(), "Ouvrir");
    // Closes the tooltip so that it does not stay on screen for the tests that follow.
    QToolTip::hideText();
}

TEST_F(HintWindow, TheHintFollowsTheMouseOverControlsAndTheirParents)
{
    moveTo(button);
    EXPECT_EQ(hint(), "Aide du bouton");
    EXPECT_EQ(status(), "Aide du bouton");
    // A control without a hint (or with an empty one) takes its parent's.
    moveTo(inner);
    EXPECT_EQ(status(), "Aide du panneau");
    // Going back to the button first changes the status text, so the next check cannot pass on the
    // text left by the previous one. The later returns to the button serve the same end.
    moveTo(button);
    moveTo(emptyHint);
    EXPECT_EQ(status(), "Aide du panneau");
    // From a child back onto its parent, where Qt sends no Enter event.
    moveTo(button);
    ASSERT_EQ(status(), "Aide du bouton");
    // This point is inside the 300 by 200 panel but clear of its three children, which end at x
    // 110 and y 140.
    moveTo(panel, QPoint(250, 150));
    EXPECT_EQ(status(), "Aide du panneau");
    // Over the toolbar: tooltips only, the status line is empty.
    moveTo(openBtn);
    EXPECT_EQ(status(), "");
    moveTo(button);
    // This label also sits in the toolbar but has no hint, so the search climbs past the toolbar
    // to the window's hint.
    moveTo(labelWithoutHint);
    EXPECT_EQ(status(), "Aide de la fenêtre");
    // A scan window is a form of its own: it does not take the main window's hint.
    moveTo(button);
    moveTo(scanContent);
    EXPECT_EQ(status(), "");
}

// hintOf returns the full string with its bar and leaves the splitting to others. For a widget it
// climbs the parents until a non-empty hint turns up, and it stops at the form: the scan window
// answers with an empty string although the main window around it has a hint. An action has no
// such search, so "A propos" gives an empty string even though its menu has a hint.
TEST_F(HintWindow, HintOfAControlComesFromItsFormAtMost)
{
    EXPECT_EQ(Hints::hintOf(button), "Bouton|Aide du bouton");
    EXPECT_EQ(Hints::hintOf(inner), "Panneau|Aide du panneau");
    EXPECT_EQ(Hints::hintOf(emptyHint), "Panneau|Aide du panneau");
    EXPECT_EQ(Hints::hintOf(labelWithoutHint), "Fenêtre|Aide de la fenêtre");
    EXPECT_EQ(Hints::hintOf(scanContent), "");
    EXPECT_EQ(Hints::hintOf(scan), "");
    EXPECT_EQ(Hints::hintOf(ouvrir), "Ouvrir un fichier existant");
    EXPECT_EQ(Hints::hintOf(apropos), "");
    EXPECT_EQ(Hints::hintOf(static_cast<QAction *>(nullptr)), "");
}

TEST_F(HintWindow, HighlightedMenuItemsGiveTheirHintAndClosingGivesTheControlsBack)
{
    moveTo(button);
    ASSERT_EQ(status(), "Aide du bouton");
    // Alt+F is the mnemonic set by the ampersand in "&Fichier".
    QTest::keyClick(window.get(), Qt::Key_F, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fichier->isVisible(); }));
    // Opened from the keyboard, the first item is highlighted at once.
    EXPECT_EQ(status(), "Ouvrir un fichier existant");

    moveTo(fichier, fichier->actionGeometry(apropos).center());
    EXPECT_EQ(status(), "");
    moveTo(fichier, fichier->actionGeometry(ouvrir).center());
    EXPECT_EQ(status(), "Ouvrir un fichier existant");
    // A disabled item is highlighted too, and shows its hint.
    moveTo(fichier, fichier->actionGeometry(fermer).center());
    EXPECT_EQ(status(), "Fermer fichier en cours");
    // The keyboard moves over the enabled items.
    moveTo(fichier, fichier->actionGeometry(ouvrir).center());
    // Down from the first item skips the disabled "Fermer" and the separator and lands on "A
    // propos", whose missing hint blanks the status line.
    QTest::keyClick(fichier, Qt::Key_Down);
    EXPECT_EQ(status(), ""); // A propos
    QTest::keyClick(fichier, Qt::Key_Up);
    EXPECT_EQ(status(), "Ouvrir un fichier existant");

    QTest::keyClick(fichier, Qt::Key_Escape);
    // The first Escape closes the menu, and this one makes the menu bar give up the keyboard.
    QTest::keyClick(window->menuBar(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !fichier->isVisible(); }));
    // Waits instead of checking at once, because the control's hint may come back only after
    // further events are processed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return status() == "Aide du bouton"; }));
}

TEST_F(HintWindow, AMenuOpeningShowsTheHintOfItsItemAndAPopupWithoutOneShowsNothing)
{
    moveTo(button);
    // Opened by code rather than by key, the menu has no highlighted item yet, so the hint of its
    // own entry in the menu bar is shown.
    fichier->popup(window->mapToGlobal(QPoint(100, 100)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fichier->isVisible(); }));
    EXPECT_EQ(status(), "Commandes liées aux menus");
    fichier->hide();
    EXPECT_TRUE(QTest::qWaitFor([&] { return status() == "Aide du bouton"; }));

    // This menu hangs on no menu bar and its own action has no hint, so the status line must go
    // blank when it opens and not keep the button's text.
    QMenu popup;
    QAction *suivante = popup.addAction("Ligne suivante");
    Hints::setHint(suivante, "passer à la ligne suivante");
    QMenu *zoom = popup.addMenu("Zoom");
    QAction *demi = zoom->addAction("1/2");
    Hints::setHint(demi, "taille de l'image divisée par 2");
    popup.popup(window->mapToGlobal(QPoint(100, 100)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup.isVisible(); }));
    EXPECT_EQ(status(), "");
    moveTo(&popup, popup.actionGeometry(suivante).center());
    EXPECT_EQ(status(), "passer à la ligne suivante");
    moveTo(&popup, popup.actionGeometry(zoom->menuAction()).center());
    EXPECT_EQ(status(), "");
    // A submenu is followed as soon as it shows, without watchMenu.
    zoom->popup(popup.mapToGlobal(popup.actionGeometry(zoom->menuAction()).topRight()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return zoom->isVisible(); }));
    moveTo(zoom, zoom->actionGeometry(demi).center());
    EXPECT_EQ(status(), "taille de l'image divisée par 2");
    // Closing the submenu alone leaves the popup's chain open: the hint stays a menu's.
    zoom->hide();
    // Lets the event loop run for a moment, so that an update put off until after the hide would
    // have happened before the check.
    QTest::qWait(10);
    EXPECT_EQ(status(), "taille de l'image divisée par 2");
    popup.hide();
    EXPECT_TRUE(QTest::qWaitFor([&] { return status() == "Aide du bouton"; }));
}

TEST_F(HintWindow, QtStatusTipsNeverReachTheStatusLine)
{
    window->statusBar()->showMessage("texte");
    // A QMainWindow normally writes such an event into its status bar, so "texte" can survive only
    // if the event is stopped on the way.
    QStatusTipEvent tip("astuce de Qt");
    QApplication::sendEvent(window.get(), &tip);
    EXPECT_EQ(status(), "texte");
    // Sends the same kind of event through the action, this time with the tip stored on it in
    // SetUp.
    ouvrir->showStatusText(window.get());
    EXPECT_EQ(status(), "texte");
}

TEST_F(HintWindow, HintChangesAreAnnouncedOnce)
{
    moveTo(openBtn);
    // The spy starts after the move to the toolbar button, whose long part is empty. Of the four
    // moves that follow, the first three stay on one control and count as one change, and the last
    // adds the second.
    QSignalSpy changes(&Hints::instance(), &Hints::hintChanged);
    moveTo(button);
    moveTo(button, QPoint(6, 7));
    moveTo(button, QPoint(8, 9));
    moveTo(inner);
    EXPECT_EQ(changes.size(), 2);
    EXPECT_EQ(changes[0][0].toString(), "Aide du bouton");
    EXPECT_EQ(changes[1][0].toString(), "Aide du panneau");
}

} // namespace

namespace {

// A command's message stays over empty hints and gives way to the next
// non-empty one, after which empty hints show again.
TEST(HintsMessage, StaysUntilANonEmptyHintComes)
{
    platform::Hints &hints = platform::Hints::instance();
    hints.setApplicationHint(QStringLiteral("avant"));
    hints.showMessage(QStringLiteral("3 lignes tracées"));
    EXPECT_EQ(hints.hint(), QStringLiteral("3 lignes tracées"));
    hints.setApplicationHint(QString());
    EXPECT_EQ(hints.hint(), QStringLiteral("3 lignes tracées"));
    hints.setApplicationHint(QStringLiteral("Ouvrir une image"));
    EXPECT_EQ(hints.hint(), QStringLiteral("Ouvrir une image"));
    // The same call was ignored while the message was showing. It takes effect now because a
    // non-empty hint has replaced the message.
    hints.setApplicationHint(QString());
    EXPECT_EQ(hints.hint(), QString());
}

} // namespace
