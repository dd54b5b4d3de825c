// The scan window as the user drives it: mouse, cut, popup menu, view scale
// and keys, and the window's own life.

#include "scan_fixture.h"

#include "platform/widgets/hints.h"
#include "support/scan_input.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

using namespace scan_test;
using testing_support::clickOnto;
using testing_support::moveMouseOnto;
using testing_support::typeInto;

namespace {

constexpr QRgb kRouge = 0xFFFF2020;

class ViewInputTest : public ScanTest {
protected:
    void SetUp() override
    {
        ScanTest::SetUp();
        QImage img = fond(300, 250);
        ligne_verticale(img, 100, 50, 150, kRouge);
        ligne_verticale(img, 200, 60, 160, kRouge);
        w = h->ouvre(img);
    }

    void clic_gauche(int x, int y) { clickOnto(w, x, y); }
    void tape(char c) { typeInto(w, c); }

    QScrollArea *defilement() const { return w->findChild<QScrollArea *>(); }

    scan::TMDIChild *w = nullptr;
};

TEST_F(ViewInputTest, NewWindowState)
{
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Enfant MDI"));
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->isMaximized());
    EXPECT_EQ(w->ligne_courante, 1);
    EXPECT_EQ(w->zoom, 0.0);
    EXPECT_FALSE(w->Image_arriere_plan->isVisible());
    EXPECT_EQ(w->Image1->pos(), QPoint(0, 0));
    EXPECT_EQ(w->Image_arriere_plan->pos(), QPoint(0, 0));
    EXPECT_EQ(w->Image1->size(), QSize(300, 250));

    // A second window: SpinLigne back to 1, the whole buffer cleared, fin kept.
    h->SpinLigne->setValue(7);
    h->tampon.pts_ligne[1] = 5;
    h->tampon.pts_ligne[1500] = 5;
    h->tampon.pts_ligne[scan::kBufferRows] = 5;
    h->tampon.fin = 1234;
    auto *second = h->ouvre(QImage());
    EXPECT_EQ(h->SpinLigne->value(), 1);
    EXPECT_EQ(h->tampon.pts_ligne[1], 0);
    EXPECT_EQ(h->tampon.pts_ligne[1500], 0);
    EXPECT_EQ(h->tampon.pts_ligne[scan::kBufferRows], 0);
    EXPECT_EQ(h->tampon.fin, 1234);
    EXPECT_EQ(second->Image1->size(), QSize(201, 177));
    EXPECT_FALSE(second->Image1->hasBitmap());
}

TEST_F(ViewInputTest, OtherWindowCommitsUnderItsOwnLine)
{
    h->SpinLigne->setValue(4);
    clic_gauche(100, 50); // commits the empty buffer under 1; window A is now at line 4
    EXPECT_EQ(w->ligne_courante, 4);
    QImage autre = fond(300, 250);
    ligne_verticale(autre, 150, 10, 20, kRouge);
    auto *b = h->ouvre(autre);
    EXPECT_EQ(h->SpinLigne->value(), 1);
    EXPECT_EQ(w->ligne_courante, 4);
    clickOnto(b, 150, 10); // traced in B under line 1: nothing committed
    EXPECT_EQ(h->tampon.pts_ligne[15], 150);
    // Back in A while SpinLigne shows 1: the buffer, B's trace, is filed in
    // A's table under A's line 4.
    clic_gauche(100, 50);
    EXPECT_EQ(w->lignes.at(4, 15).x, 150);
    EXPECT_EQ(w->ligne_courante, 1);
    EXPECT_EQ(b->lignes.at(1, 15).x, 0);
    EXPECT_EQ(h->marque(150, 15), scan::kMarqueRouge); // B's image is not A's
    EXPECT_EQ(w->Image1->bitmap().pixel(150, 15), scan::kMarqueValide);
}

TEST_F(ViewInputTest, ClosingFreesTheWindowAndKeepsTheBuffer)
{
    clic_gauche(100, 50);
    ASSERT_EQ(h->tampon.pts_ligne[100], 100);
    QPointer<scan::TMDIChild> garde(w);
    w->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(garde.isNull());
    EXPECT_EQ(h->tampon.pts_ligne[100], 100);
}

TEST_F(ScanTest, TraceInAnotherWindowReplacesTheBufferedPoints)
{
    h->Spinzone->setValue(0);
    QImage a = fond(200, 200);
    ligne_verticale(a, 100, 50, 150, kRouge);
    auto *wa = h->ouvre(a);
    clickOnto(wa, 100, 50);
    QImage b = fond(200, 200);
    ligne_verticale(b, 120, 50, 150, kRouge);
    auto *wb = h->ouvre(b); // clears the buffer and resets the line to 1
    EXPECT_EQ(h->tampon.pts_ligne[100], 0);
    EXPECT_EQ(h->tampon.fin, 155); // not reset
    h->tampon.pts_ligne[70] = 100; // an uncommitted point left by window A
    clickOnto(wb, 120, 50);
    EXPECT_EQ(wb->Image1->bitmap().pixel(100, 70), 0u);
    EXPECT_EQ(h->tampon.pts_ligne[70], 120);
}

// The working image shares its pixels with the reference until the first
// mark: the marks must never reach the reference the detector reads.
TEST_F(ViewInputTest, MarksReachTheWorkingImageOnly)
{
    clic_gauche(100, 50);
    EXPECT_EQ(h->marque(100, 100), scan::kMarqueRouge);
    EXPECT_EQ(w->Image_arriere_plan->bitmap().pixel(100, 100), platform::colourFromRgb32(kRouge));
    // Tracing again over the marks finds the red line, not the marks' green.
    clic_gauche(100, 50);
    EXPECT_EQ(h->tampon.pts_ligne[100], 100);
    EXPECT_EQ(h->marque(100, 100), scan::kMarqueRouge);
}

// Each click reads the toolbar fields as they stand, typed text included,
// without waiting for the field to be left.
TEST_F(ScanTest, ClickReadsTheToolbarAsItStands)
{
    QImage img = fond(200, 200);
    ligne_verticale(img, 100, 50, 100, kRouge);
    ligne_verticale(img, 100, 108, 150, kRouge); // a gap of 7 rows
    auto *w = h->ouvre(img);
    clickOnto(w, 104, 52); // zone of 3: column 100 lies outside
    EXPECT_EQ(h->tampon.pts_ligne[52], 0);
    Harness::tape(h->Spinzone, 4);
    clickOnto(w, 104, 52);
    EXPECT_EQ(h->tampon.pts_ligne[50], 100);
    EXPECT_EQ(h->tampon.fin, 105); // a distance of 5 does not bridge the gap
    Harness::tape(h->SpinDistance, 8);
    clickOnto(w, 104, 52);
    EXPECT_EQ(h->tampon.pts_ligne[104], 100);
    EXPECT_EQ(h->tampon.fin, 158);
    Harness::tape(h->SpinLimite, 112); // T = 224: the line's rise of 223 is no step
    h->tampon.fin = 0;
    clickOnto(w, 104, 52);
    EXPECT_EQ(h->tampon.fin, 0);
    Harness::tape(h->SpinLimite, QStringLiteral("n'importe")); // reads as the minimum, 1
    clickOnto(w, 104, 52);
    EXPECT_EQ(h->tampon.fin, 158);
    Harness::tape(h->SpinLigne, 4);
    clickOnto(w, 104, 52); // another line number: the buffer is filed under line 1
    EXPECT_EQ(w->ligne_courante, 4);
    EXPECT_EQ(w->lignes.at(1, 104).x, 100);
}

// A click that finds nothing never asks for the working image, so a picture
// that failed to load stays without a bitmap.
TEST_F(ScanTest, ClickWithoutAPictureLeavesTheWindowBlank)
{
    auto *vide = h->ouvre(QImage());
    Harness::tape(h->Spinzone, 1000000000);
    h->tampon.fin = 9;
    clickOnto(vide, 50, 50);
    EXPECT_FALSE(vide->Image1->hasBitmap());
    EXPECT_EQ(h->tampon.fin, 9);
}

TEST_F(ViewInputTest, LeftClickTracesAtTheLastMousePosition)
{
    moveMouseOnto(w, 101, 52);
    // The button event's own position plays no part.
    QTest::mouseClick(w->Image1, Qt::LeftButton, Qt::NoModifier, QPoint(250, 240));
    EXPECT_EQ(w->souris_x, 101);
    EXPECT_EQ(w->souris_y, 52);
    EXPECT_EQ(h->tampon.pts_ligne[100], 100);
    EXPECT_EQ(h->marque(100, 100), scan::kMarqueRouge);
}

TEST_F(ViewInputTest, MarksShowInOneRepaintAfterTheClick)
{
    int peintures = 0;
    struct Compteur : QObject {
        int *n;
        explicit Compteur(int *compte) : n(compte) { }
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint)
                ++*n;
            return false;
        }
    } compteur(&peintures);
    QApplication::processEvents();
    w->Image1->installEventFilter(&compteur);
    int pendant = -1;
    // Runs right after the window's own handler for the same press.
    QObject::connect(w->Image1, &platform::ImageControl::mousePressed, w,
                     [&](Qt::MouseButton, Qt::KeyboardModifiers, int, int) { pendant = peintures; });
    peintures = 0;
    clic_gauche(100, 50);
    EXPECT_EQ(pendant, 0);
    QApplication::processEvents();
    EXPECT_EQ(peintures, 1);
    w->Image1->removeEventFilter(&compteur);
}

TEST_F(ViewInputTest, RightClickOpensThePopupAtItsPointAndChangesNothing)
{
    moveMouseOnto(w, 101, 52);
    const auto fin_avant = h->tampon.fin;
    QTest::mouseClick(w->Image1, Qt::RightButton, Qt::NoModifier, QPoint(10, 20));
    const QPoint attendu(10 + 3 + h->principale.x(), 20 + 74 + h->principale.y());
    EXPECT_EQ(w->popupPoint(10, 20), attendu);
    EXPECT_TRUE(w->PopupMenu1->isVisible());
    EXPECT_EQ(w->PopupMenu1->pos(), attendu);
    w->PopupMenu1->hide();
    EXPECT_EQ(h->tampon.pts_ligne[100], 0);
    EXPECT_EQ(h->tampon.fin, fin_avant);
    EXPECT_EQ(h->SpinLigne->value(), 1);
    EXPECT_FALSE(h->boutoncut->isChecked());

    QTest::mouseClick(w->Image1, Qt::MiddleButton, Qt::NoModifier, QPoint(10, 20));
    EXPECT_FALSE(w->PopupMenu1->isVisible());
    EXPECT_EQ(h->tampon.pts_ligne[100], 0);
}

TEST_F(ViewInputTest, PopupPointFollowsTheScrolledImage)
{
    tape('q'); // 600 x 500 in a smaller window: scroll bars
    QApplication::processEvents();
    QScrollBar *barre = defilement()->verticalScrollBar();
    ASSERT_GT(barre->maximum(), 40);
    barre->setValue(40);
    QApplication::processEvents();
    EXPECT_EQ(w->popupPoint(10, 20), QPoint(10 + 3 + h->principale.x(), 20 + 74 + h->principale.y() - 40));
}

TEST_F(ViewInputTest, PopupMenuItems)
{
    const QList<QAction *> items = w->PopupMenu1->actions();
    ASSERT_EQ(items.size(), 7);
    EXPECT_EQ(items[0], w->lignesuivante1);
    EXPECT_EQ(items[1], w->couper1);
    EXPECT_EQ(items[2], w->zoom1);
    // The commands beyond the first three, behind a separator.
    EXPECT_TRUE(items[3]->isSeparator());
    EXPECT_EQ(items[4], w->tracertoutes1);
    EXPECT_EQ(items[5], w->effacerligne1);
    EXPECT_EQ(items[6], w->valider1);
    ASSERT_NE(w->zoom1->menu(), nullptr);
    const QList<QAction *> zoom = w->zoom1->menu()->actions();
    ASSERT_EQ(zoom.size(), 3);
    EXPECT_EQ(zoom[0], w->N121);
    EXPECT_EQ(zoom[1], w->N111);
    EXPECT_EQ(zoom[2], w->N211);

    struct Item {
        QAction *action;
        const char *legende;
        const char *raccourci;
        QString conseil;
    };
    const Item attendus[] = {
        {w->lignesuivante1, "Ligne suivante", "W", QStringLiteral("Passer à la ligne suivante")},
        {w->couper1, "Couper", "X", QStringLiteral("Couper la ligne active")},
        {w->zoom1, "Zoom", "", QString()},
        {w->N121, "1/2", "Q", QStringLiteral("taille de l'image divisée par 2")},
        {w->N111, "1", "S", QStringLiteral("taille de l'image normale")},
        {w->N211, "2", "D", QStringLiteral("doubler la taille de l'image")},
        {w->tracertoutes1, "Tracer toutes les lignes", "",
         QStringLiteral("Trouver et tracer toutes les lignes de la photographie")},
        {w->effacerligne1, "Effacer la ligne", "", QStringLiteral("Effacer du tableau la ligne active")},
        {w->valider1, "Valider", "",
         QStringLiteral("Ranger dans le tableau la ligne en cours et passer après la dernière ligne")},
    };
    platform::Hints &hints = platform::Hints::instance();
    w->PopupMenu1->popup(QPoint(50, 50));
    QApplication::processEvents();
    for (const Item &it : attendus) {
        SCOPED_TRACE(it.legende);
        EXPECT_EQ(it.action->text(), QString::fromUtf8(it.legende));
        EXPECT_EQ(it.action->shortcut().toString(QKeySequence::NativeText), QString::fromUtf8(it.raccourci));
        // Highlighting the item shows its hint in the status line.
        hints.setApplicationHint(QStringLiteral("autre"));
        QMenu *menu = it.action == w->N121 || it.action == w->N111 || it.action == w->N211 ? w->zoom1->menu()
                                                                                           : w->PopupMenu1;
        if (menu != w->PopupMenu1) {
            menu->popup(QPoint(120, 60));
            QApplication::processEvents();
        }
        menu->setActiveAction(it.action);
        EXPECT_EQ(hints.hint(), it.conseil);
    }
    w->zoom1->menu()->hide();
    w->PopupMenu1->hide();
}

// The three commands chosen with the mouse from the popup opened by a right
// click: every line under the clicked row traced and counted in the status
// line, the cut mode kept; a line cleared; the last hand trace validated.
TEST_F(ViewInputTest, TraceClearAndValidateFromThePopup)
{
    const auto choisit = [&](int x, int y, QAction *item) {
        testing_support::chooseFromPopup(w, x, y, item);
    };
    h->boutoncut->setChecked(true);
    choisit(10, 70, w->tracertoutes1);
    EXPECT_EQ(platform::Hints::instance().hint(), QStringLiteral("2 lignes tracées"));
    // The count stays while the pointer comes back over the picture, which
    // has no hint, and once the popup's closing is long over.
    QTest::qWait(150);
    moveMouseOnto(w, 12, 75);
    moveMouseOnto(w, 30, 90);
    QTest::qWait(100);
    EXPECT_EQ(platform::Hints::instance().hint(), QStringLiteral("2 lignes tracées"));
    EXPECT_TRUE(h->boutoncut->isChecked());
    EXPECT_EQ(w->lignes.at(1, 100).x, 100);
    EXPECT_EQ(w->lignes.at(2, 100).x, 200);
    EXPECT_EQ(w->lignes.at(1, 55).x, 100); // every row, above the clicked one too
    EXPECT_EQ(h->SpinLigne->value(), 3);
    EXPECT_EQ(w->ligne_courante, 3);
    EXPECT_EQ(h->marque(200, 100), scan::kMarqueValide);
    h->boutoncut->setChecked(false);

    h->SpinLigne->setValue(2);
    choisit(10, 70, w->effacerligne1);
    EXPECT_EQ(w->lignes.at(2, 100).x, 0);
    EXPECT_EQ(h->marque(200, 100), platform::colourFromRgb32(kRouge));
    EXPECT_EQ(w->lignes.at(1, 100).x, 100);

    clic_gauche(200, 62); // line 2 again, by hand: in the buffer only
    choisit(10, 70, w->valider1);
    EXPECT_EQ(w->lignes.at(2, 100).x, 200);
    EXPECT_EQ(h->SpinLigne->value(), 3);
    EXPECT_EQ(w->ligne_courante, 3);
}

// Chosen with the keyboard, the count stays in the status line as well.
TEST_F(ViewInputTest, TraceCountStaysWhenChosenWithTheKeyboard)
{
    moveMouseOnto(w, 10, 70);
    QTest::mouseClick(w->Image1, Qt::RightButton, Qt::NoModifier, QPoint(10, 70));
    QApplication::processEvents();
    ASSERT_TRUE(w->PopupMenu1->isVisible());
    w->PopupMenu1->setActiveAction(w->tracertoutes1);
    QTest::keyClick(w->PopupMenu1, Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_FALSE(w->PopupMenu1->isVisible());
    QTest::qWait(150);
    moveMouseOnto(w, 30, 90);
    QTest::qWait(100);
    EXPECT_EQ(platform::Hints::instance().hint(), QStringLiteral("2 lignes tracées"));
    EXPECT_EQ(w->lignes.at(2, 100).x, 200);
}

TEST_F(ViewInputTest, PopupItemsRunTheirCommands)
{
    w->lignesuivante1->trigger();
    EXPECT_EQ(h->SpinLigne->value(), 2);
    w->couper1->trigger();
    EXPECT_TRUE(h->boutoncut->isChecked());
    w->N121->trigger();
    EXPECT_EQ(w->zoom, 1.0);
    EXPECT_EQ(w->Image1->size(), QSize(600, 500));
    w->N211->trigger();
    EXPECT_EQ(w->zoom, -1.0);
    EXPECT_EQ(w->Image1->size(), QSize(150, 125));
    w->N111->trigger();
    EXPECT_EQ(w->zoom, 0.0);
    EXPECT_EQ(w->Image1->size(), QSize(300, 250));
}

TEST_F(ViewInputTest, ShortcutLettersAreLabelsOnly)
{
    int declenches = 0;
    for (QAction *a : {w->lignesuivante1, w->couper1, w->N121, w->N111, w->N211})
        QObject::connect(a, &QAction::triggered, [&] { ++declenches; });
    tape('w'); // the key handler acts once; the item's shortcut does not
    EXPECT_EQ(h->SpinLigne->value(), 2);
    tape('W');
    tape('Q');
    tape('D');
    EXPECT_EQ(declenches, 0);
    EXPECT_EQ(h->SpinLigne->value(), 2);
    EXPECT_EQ(w->zoom, 0.0);
}

struct CasTouche {
    char touche;
    int ligne_en_plus;
    bool coupe;
    double zoom;
};

class Touches : public ViewInputTest, public ::testing::WithParamInterface<CasTouche> { };

TEST_P(Touches, KeyTable)
{
    const CasTouche c = GetParam();
    h->SpinLigne->setValue(3);
    tape(c.touche);
    EXPECT_EQ(h->SpinLigne->value(), 3 + c.ligne_en_plus);
    EXPECT_EQ(h->boutoncut->isChecked(), c.coupe);
    EXPECT_EQ(w->zoom, c.zoom);
}

INSTANTIATE_TEST_SUITE_P(Cas, Touches,
                         ::testing::Values(CasTouche{' ', 1, false, 0}, CasTouche{'w', 1, false, 0},
                                           CasTouche{'x', 0, true, 0}, CasTouche{'q', 0, false, 1.0},
                                           CasTouche{'d', 0, false, -1.0}, CasTouche{'s', 0, false, 0},
                                           CasTouche{'W', 0, false, 0}, CasTouche{'X', 0, false, 0},
                                           CasTouche{'Q', 0, false, 0}, CasTouche{'D', 0, false, 0},
                                           CasTouche{'S', 0, false, 0}, CasTouche{'a', 0, false, 0},
                                           CasTouche{'1', 0, false, 0}));

TEST_F(ViewInputTest, NextLineHasNoUpperBound)
{
    h->SpinLigne->setValue(500);
    tape(' ');
    EXPECT_EQ(h->SpinLigne->value(), 501);
    Harness::tape(h->SpinLigne, QStringLiteral("abc")); // reads as 1
    w->lignesuivante1->trigger();
    EXPECT_EQ(h->SpinLigne->value(), 2);
    Harness::tape(h->SpinLigne, std::numeric_limits<std::int32_t>::max());
    w->lignesuivante1->trigger();
    tape('w');
    EXPECT_EQ(h->SpinLigne->value(), std::numeric_limits<std::int32_t>::max());
}

class CutTest : public ViewInputTest {
protected:
    void SetUp() override
    {
        ViewInputTest::SetUp();
        clic_gauche(100, 50); // points on rows 50..150, fin = 155
        ASSERT_EQ(h->tampon.fin, 155);
    }
    void coupe(int rangee)
    {
        tape('x');
        ASSERT_TRUE(h->boutoncut->isChecked());
        clic_gauche(37, rangee); // the column plays no part
    }
};

TEST_F(CutTest, CutInTheMiddle)
{
    coupe(100);
    EXPECT_EQ(h->tampon.pts_ligne[99], 100);
    EXPECT_EQ(h->marque(100, 99), scan::kMarqueRouge);
    for (int r = 100; r <= 150; ++r) {
        ASSERT_EQ(h->tampon.pts_ligne[r], 0) << r;
        ASSERT_EQ(h->marque(100, r), scan::kMarqueCoupe) << r;
    }
    EXPECT_EQ(h->tampon.fin, 100);
    EXPECT_FALSE(h->boutoncut->isChecked());

    // The next click searches again, and a line change commits rows above the cut.
    tape(' ');
    clic_gauche(200, 60);
    EXPECT_EQ(w->lignes.at(1, 99).x, 100);
    EXPECT_EQ(w->lignes.at(1, 100).x, 0);
    EXPECT_EQ(w->lignes.at(1, 120).x, 0);
    EXPECT_EQ(h->marque(100, 99), scan::kMarqueValide);
    EXPECT_EQ(h->marque(100, 120), scan::kMarqueCoupe);
    EXPECT_EQ(h->tampon.pts_ligne[120], 200);
}

TEST_F(CutTest, CutAboveTheFirstPointRemovesTheWholeTrace)
{
    coupe(30);
    for (int r = 1; r <= scan::kBufferRows; ++r)
        ASSERT_EQ(h->tampon.pts_ligne[r], 0) << r;
    EXPECT_EQ(h->marque(100, 50), scan::kMarqueCoupe);
    EXPECT_EQ(h->tampon.fin, 30);
}

TEST_F(CutTest, CutBelowFinOnlyMovesFin)
{
    coupe(170);
    EXPECT_EQ(h->tampon.pts_ligne[150], 100);
    EXPECT_EQ(h->marque(100, 150), scan::kMarqueRouge);
    EXPECT_EQ(h->tampon.fin, 170);
    EXPECT_FALSE(h->boutoncut->isChecked());
}

TEST_F(CutTest, CutNeverTouchesCommittedPoints)
{
    tape(' ');
    clic_gauche(200, 60); // line 1 committed; line 2 in the buffer
    coupe(40);
    EXPECT_EQ(w->lignes.at(1, 100).x, 100);
    EXPECT_EQ(h->marque(100, 100), scan::kMarqueValide);
    EXPECT_EQ(h->marque(200, 100), scan::kMarqueCoupe);
}

TEST_F(CutTest, CutOutsideTheBufferRowsIsSafe)
{
    w->cut(-5);
    EXPECT_EQ(h->tampon.fin, -5);
    EXPECT_EQ(h->tampon.pts_ligne[100], 0);
    h->tampon.pts_ligne[10] = 3;
    h->tampon.fin = std::numeric_limits<std::int32_t>::max();
    w->cut(std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(h->tampon.pts_ligne[10], 0);
    w->cut(std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(h->tampon.fin, std::numeric_limits<std::int32_t>::max());
}

class ScaleTest : public ScanTest {
protected:
    void SetUp() override
    {
        ScanTest::SetUp();
        w = h->ouvre(fond(641, 481));
    }
    void tape(char c)
    {
        w->setFocus();
        QTest::keyClick(QApplication::focusWidget(), c);
    }
    scan::TMDIChild *w = nullptr;
};

TEST_F(ScaleTest, SizesAtTheThreeScales)
{
    tape('q');
    EXPECT_EQ(w->Image1->size(), QSize(1282, 962));
    EXPECT_FALSE(w->Image1->autoSize());
    EXPECT_TRUE(w->Image1->stretch());
    tape('q');
    EXPECT_EQ(w->Image1->size(), QSize(1282, 962));
    tape('d');
    EXPECT_EQ(w->Image1->size(), QSize(320, 240));
    tape('s');
    EXPECT_EQ(w->Image1->size(), QSize(641, 481));
    EXPECT_TRUE(w->Image1->autoSize());
    EXPECT_FALSE(w->Image1->stretch());
    // Bitmaps and the reference image keep the picture's size.
    EXPECT_EQ(w->Image1->bitmap().width(), 641);
    EXPECT_EQ(w->Image_arriere_plan->size(), QSize(641, 481));
}

TEST_F(ScaleTest, ScrollAreaFollowsTheImage)
{
    auto *defilement = w->findChild<QScrollArea *>();
    tape('q');
    QApplication::processEvents();
    EXPECT_EQ(defilement->widget()->size(), QSize(1282, 962));
    EXPECT_GT(defilement->horizontalScrollBar()->maximum(), 0);
    EXPECT_GT(defilement->verticalScrollBar()->maximum(), 0);
    tape('d');
    QApplication::processEvents();
    EXPECT_EQ(defilement->widget()->size(), QSize(320, 240));
    EXPECT_EQ(defilement->horizontalScrollBar()->maximum(), 0);
}

TEST_F(ScaleTest, MouseMappingAtTheThreeScales)
{
    const struct {
        char touche;
        QPoint attendu;
    } cas[] = {{'q', {50, 28}}, {'d', {202, 114}}, {'s', {101, 57}}};
    for (const auto &c : cas) {
        tape(c.touche);
        moveMouseOnto(w, 5, 5);
        moveMouseOnto(w, 101, 57);
        EXPECT_EQ(QPoint(w->souris_x, w->souris_y), c.attendu) << c.touche;
    }
    // A change of scale alone leaves the last mapped position.
    tape('q');
    EXPECT_EQ(QPoint(w->souris_x, w->souris_y), QPoint(101, 57));
}

TEST_F(ScanTest, PictureThatFailedToLoadKeepsItsSizeAtEveryScale)
{
    auto *w = h->ouvre(QImage());
    for (auto action :
         {&scan::TMDIChild::N121Click, &scan::TMDIChild::N211Click, &scan::TMDIChild::N111Click}) {
        (w->*action)();
        EXPECT_EQ(w->Image1->size(), QSize(201, 177));
        EXPECT_FALSE(w->Image1->hasBitmap());
    }
}

TEST_F(ScanTest, SameColumnsAtEveryScale)
{
    QImage img = fond(300, 300);
    for (int r = 40; r <= 200; ++r)
        img.setPixel(60 + (r - 40) / 3, r, kRouge); // a slanted line
    QImage references[3];
    std::vector<std::int32_t> tampons[3];
    const struct {
        char touche;
        QPoint souris; // the control pixel over picture pixel (62, 44)
    } cas[] = {{'s', {62, 44}}, {'q', {124, 88}}, {'d', {31, 22}}};
    for (int n = 0; n < 3; ++n) {
        auto *w = h->ouvre(img);
        w->setFocus();
        QTest::keyClick(QApplication::focusWidget(), cas[n].touche);
        moveMouseOnto(w, cas[n].souris.x(), cas[n].souris.y());
        ASSERT_EQ(QPoint(w->souris_x, w->souris_y), QPoint(62, 44));
        QTest::mouseClick(w->Image1, Qt::LeftButton, Qt::NoModifier, cas[n].souris);
        references[n] = w->Image1->bitmap().image();
        tampons[n] = h->tampon.pts_ligne;
        w->close();
    }
    EXPECT_EQ(tampons[0][40], 0); // above the zone: the trace starts on row 41
    EXPECT_EQ(tampons[0][41], 60);
    EXPECT_EQ(tampons[0][200], 113);
    EXPECT_EQ(tampons[1], tampons[0]);
    EXPECT_EQ(tampons[2], tampons[0]);
    EXPECT_EQ(references[1], references[0]);
    EXPECT_EQ(references[2], references[0]);
}

} // namespace
