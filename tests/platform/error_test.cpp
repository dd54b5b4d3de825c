/*
 * Checks how an exception thrown in a handler becomes a message for the user. The text goes
 * through errorBoxText, which may add a final period, and then into an error box. runHandler does
 * this for one callable, and connectHandler does it for a member function run by a Qt signal.
 * Where an ErrorBoxRecorder is used, it is created before any handler runs and its list of
 * messages is compared afterwards. The last test uses no recorder and operates the real box from a
 * timer.
 */
#include "platform/widgets/errorbox.h"

#include "support/test_support.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

TEST(ErrorBoxText, AppendsPeriodOnlyAfterCharactersSortingAfterIt)
{
    struct Case {
        const char *message;
        const char *shown;
    };
    // The last character decides, by its code compared with that of the period, 0x2E. The hyphen
    // (0x2D) lies just below and gets nothing, while the slash (0x2F) lies just above and gets a
    // period. An empty message has no last character and stays empty.
    const Case cases[] = {
        {"Image bitmap incorrecte", "Image bitmap incorrecte."},
        {"Erreur JPEG #42", "Erreur JPEG #42."},
        {"Extension de fichier graphique inconnue (.png)", "Extension de fichier graphique inconnue (.png)"},
        {"Fin.", "Fin."},
        {"Attention!", "Attention!"},
        {"blanc ", "blanc "},
        {"", ""},
        {"chemin/", "chemin/."},
        {"Impossible d'ouvrir le fichier /tmp/é", "Impossible d'ouvrir le fichier /tmp/é."},
        {"virgule,", "virgule,"},
        {"tiret-", "tiret-"},
        {"deux:", "deux:."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(platform::errorBoxText(QString::fromUtf8(c.message)), QString::fromUtf8(c.shown))
            << c.message;
}

TEST(RunHandler, AFailureEndsTheHandlerAndIsShownOnce)
{
    testing_support::ErrorBoxRecorder boxes;
    bool after = false;
    platform::runHandler([&] {
        throw platform::Error(QStringLiteral("Impossible d'ouvrir le fichier /tmp/x.jpg"));
        after = true;
    });
    EXPECT_FALSE(after);
    EXPECT_EQ(boxes.messages(), QStringList{QStringLiteral("Impossible d'ouvrir le fichier /tmp/x.jpg.")});

    // Emptied so that the check below sees only what the second, successful handler produces.
    boxes.clear();
    bool ran = false;
    platform::runHandler([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(boxes.messages().isEmpty());
}

TEST(RunHandler, OtherStandardFailuresAreShownToo)
{
    testing_support::ErrorBoxRecorder boxes;
    // An allocation failure is shown with a fixed French sentence, whereas runtime_error shows its
    // own what() text with the period added.
    platform::runHandler([] { throw std::bad_alloc(); });
    platform::runHandler([] { throw std::runtime_error("panne"); });
    EXPECT_EQ(boxes.messages(),
              (QStringList{QStringLiteral("Mémoire insuffisante."), QStringLiteral("panne.")}));
}

// A receiver whose handlers fail on a negative value.
struct Receiver : QObject {
    int calls = 0, last = 0;
    void onTriggered()
    {
        ++calls;
        throw platform::Error(QStringLiteral("Échec"));
    }
    void onValue(int v)
    {
        // Stored before the throw, so a test can see that the argument arrived even when the call
        // fails.
        last = v;
        if (v < 0)
            throw std::runtime_error("négatif");
    }
};

TEST(ConnectHandler, RunsTheMemberWithTheSignalsArgumentsAndShowsItsFailure)
{
    testing_support::ErrorBoxRecorder boxes;
    Receiver receiver;
    QAction action;
    QSpinBox spin;
    // A spin box starts with the range 0 to 99, which would clamp the -3 set below to 0, and
    // onValue would never fail.
    spin.setRange(-10, 10);
    // triggered carries a bool but onTriggered takes no argument, so the connection has to accept
    // a member with fewer parameters than the signal.
    platform::connectHandler(&action, &QAction::triggered, &receiver, &Receiver::onTriggered);
    platform::connectHandler(&spin, &QSpinBox::valueChanged, &receiver, &Receiver::onValue);

    action.trigger();
    spin.setValue(7);
    EXPECT_EQ(receiver.calls, 1);
    EXPECT_EQ(receiver.last, 7);
    spin.setValue(-3);
    EXPECT_EQ(receiver.last, -3);
    EXPECT_EQ(boxes.messages(), (QStringList{QStringLiteral("Échec."), QStringLiteral("négatif.")}));
}

TEST(ErrorBox, IsACriticalBoxTitledTramivoWithAnOkButtonAndAModalDialogStaysOpen)
{
    QDialog dialog;
    dialog.setWindowTitle("Exporter");
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));

    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QAbstractButton *> buttons;
    bool sawBox = false, plain = false, okPressed = false;
    // runHandler does not return until the box is closed, so the inspection is queued first and
    // runs inside the box's own event loop.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // Leaving here keeps sawBox false, which the assertion after runHandler reports.
        if (!box)
            return;
        sawBox = true;
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        plain = box->textFormat() == Qt::PlainText;
        buttons = box->buttons();
        if (QAbstractButton *ok = box->button(QMessageBox::Ok)) {
            QTest::mouseClick(ok, Qt::LeftButton);
            okPressed = true;
        }
    });
    // The tags must come out as typed characters, which is why the text format is checked along
    // with the text.
    platform::runHandler([] { throw platform::Error(QStringLiteral("Image bitmap <b>incorrecte</b>")); });

    ASSERT_TRUE(sawBox);
    EXPECT_EQ(title, "Tramivo");
    EXPECT_EQ(text, "Image bitmap <b>incorrecte</b>.");
    EXPECT_TRUE(plain);
    EXPECT_EQ(icon, QMessageBox::Critical);
    // Only the count is used, because the pointers were collected from a box that has closed by
    // now.
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_TRUE(okPressed);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(dialog.isVisible());
}
