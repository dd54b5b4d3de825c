// The about box, shown modally from the main window.
#include "shell_fixture.h"

#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

using namespace shell_test;

namespace {

// Compared character for character with the label in the box, so the accents, the spelling and the
// two spaces after "3D." are all part of the expectation. A change to the wording has to be made
// here and in the form together.
const QString kComments = QStringLiteral(
    "Ce logiciel à été dévelopé pour permettre au plus grand nombre d'acceder à cette technique fantastique "
    "qu'est le scan 3D.  Bien sûr je serais ravi de recevoir vos commentaires et idées d'amélioration.");

class AboutTest : public ShellTest {
protected:
    // Values are copied out while the box is up, because by the time a test can check anything
    // Enter has already closed it. The flags start false, so a box that never appeared fails the
    // expectations.
    struct Seen {
        bool shown = false;
        bool modal = false;
        bool okHasFocus = false;
        bool active = false;
        QPoint position;
        QStringList texts;
    };

    // Runs "A propos" and, once the box is up, records what it shows and
    // presses Enter.
    Seen showAndPressEnter()
    {
        Seen seen;
        // Queued before the command is triggered, because the trigger returns only once the modal
        // box has closed. The lambda therefore runs inside the box's own event loop.
        QTimer::singleShot(0, [&] {
            shell::TAboutBox *box = app->AboutBox;
            seen.shown = box->isVisible();
            seen.modal = QApplication::activeModalWidget() == box;
            seen.active = QTest::qWaitForWindowActive(box);
            seen.okHasFocus = box->focusWidget() == box->OKButton;
            seen.position = box->pos();
            seen.texts = {box->windowTitle(), box->ProductName->text(), box->Version->text(),
                          box->Copyright->text(), box->Comments->text()};
            // Must stay the last step, since the key closes the box and the state above would be
            // lost. The key goes to the focused widget, as from a real keyboard, or to the box
            // when nothing has the focus.
            QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Return);
        });
        // A box that Enter did not close fails the test instead of hanging it.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [this] {
            ADD_FAILURE() << "the about box stayed open";
            // Ends the modal loop with result 0, which differs from the 1 that OK leaves.
            app->AboutBox->done(0);
        });
        // The timer is a local, so returning destroys it and a box closed within the ten seconds
        // never sees the timeout.
        watchdog.start(10000);
        form->HelpAboutItem->trigger();
        return seen;
    }
};

TEST_F(AboutTest, LayoutOfTheBox)
{
    shell::TAboutBox *box = app->AboutBox;
    EXPECT_FALSE(box->isVisible()); // created hidden
    EXPECT_EQ(box->windowTitle(), QStringLiteral("A propos"));
    EXPECT_EQ(box->size(), QSize(332, 260));
    EXPECT_EQ(box->minimumSize(), box->maximumSize()); // fixed frame
    EXPECT_FALSE(box->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));

    EXPECT_EQ(box->Panel1->geometry(), QRect(8, 8, 313, 201));
    EXPECT_EQ(box->Panel1->frameShadow(), QFrame::Sunken);
    // Child geometry is relative to the parent, so the parent is checked as well: the picture at
    // 8,8 inside a panel at 8,8 sits at 16,16 in the box.
    EXPECT_EQ(box->ProgramIcon->parentWidget(), box->Panel1);
    EXPECT_EQ(box->ProgramIcon->geometry(), QRect(8, 8, 96, 100));
    const QImage picture = box->ProgramIcon->pixmap().toImage();
    EXPECT_EQ(picture.size(), QSize(96, 100));
    EXPECT_FALSE(picture.isGrayscale());

    struct Label {
        QLabel *label;
        QPoint pos;
        const char *text;
    };
    const Label labels[] = {
        {box->ProductName, {120, 24}, "Tramivo"},
        {box->Version, {120, 48}, "1.0"},
    };
    for (const Label &l : labels) {
        EXPECT_EQ(l.label->parentWidget(), box->Panel1);
        EXPECT_EQ(l.label->pos(), l.pos);
        EXPECT_EQ(l.label->text(), QString::fromUtf8(l.text));
    }
    // Kept out of the table above because this label wraps in a fixed area, and only the start and
    // one fragment of its text are compared.
    EXPECT_EQ(box->Copyright->geometry(), QRect(120, 72, 135, 39));
    EXPECT_TRUE(box->Copyright->wordWrap());
    EXPECT_TRUE(box->Copyright->text().startsWith(QStringLiteral("Copyright © Tramivo")));
    EXPECT_TRUE(box->Copyright->text().contains(QStringLiteral("@example.org")));
    EXPECT_LE(box->Copyright->heightForWidth(135), 39); // the whole notice shows
    EXPECT_EQ(box->Comments->geometry(), QRect(3, 128, 305, 60));
    EXPECT_TRUE(box->Comments->wordWrap());
    EXPECT_EQ(box->Comments->text(), kComments);
    EXPECT_LE(box->Comments->heightForWidth(305), 60);

    EXPECT_EQ(box->OKButton->geometry(), QRect(128, 218, 65, 33));
    EXPECT_EQ(box->OKButton->text(), QStringLiteral("OK"));
    EXPECT_TRUE(box->OKButton->isDefault());
}

TEST_F(AboutTest, EnterClosesTheModalBoxWhichShowsTheSameTextsEveryTime)
{
    // 42 and a checked button both differ from the start-up state, so a reset caused by the box
    // would show in the last checks.
    auto *spin = form->toolbar().SpinDistance;
    spin->setValue(42);
    form->toolbar().boutoncut->setChecked(true);
    auto *w = open(write("a.bmp", bmp24(8, 8)));
    const QRect frame = form->geometry();

    const Seen first = showAndPressEnter();
    EXPECT_TRUE(first.shown);
    EXPECT_TRUE(first.modal);
    EXPECT_TRUE(first.okHasFocus);
    EXPECT_FALSE(app->AboutBox->isVisible());
    EXPECT_EQ(app->AboutBox->result(), 1);
    EXPECT_EQ(first.texts[0], QStringLiteral("A propos"));
    EXPECT_EQ(first.texts[4], kComments);

    // Centred on the screen the first time.
    const QRect screen = form->screen()->availableGeometry();
    // The position includes the window frame while 332 x 260 does not, so the computed middle,
    // 166,130 from the corner, can be off by the decorations. The tolerance of 40 absorbs that.
    const QPoint centre = first.position + QPoint(332 / 2, 260 / 2);
    EXPECT_NEAR(centre.x(), screen.center().x(), 40);
    EXPECT_NEAR(centre.y(), screen.center().y(), 40);

    // Moved while open, it comes back where it was left.
    QTimer::singleShot(0, [&] {
        app->AboutBox->move(first.position + QPoint(30, 20));
        app->AboutBox->OKButton->click();
    });
    // The second showing goes through the handler directly and is closed by a click instead of
    // Enter; it returns only after the queued lambda has moved the box and pressed OK.
    form->HelpAboutItemClick();
    const Seen third = showAndPressEnter();
    EXPECT_EQ(third.texts, first.texts);
    EXPECT_EQ(third.position, first.position + QPoint(30, 20));

    // The main window's state is untouched.
    EXPECT_EQ(spin->value(), 42);
    EXPECT_TRUE(form->toolbar().boutoncut->isChecked());
    EXPECT_EQ(form->scanWindows(), QList<scan::TMDIChild *>{w});
    EXPECT_EQ(form->dernier_enfant, w);
    EXPECT_EQ(form->geometry(), frame);
    EXPECT_TRUE(form->FileCloseItem->isEnabled());
    EXPECT_TRUE(errors.messages().isEmpty());
}

} // namespace
