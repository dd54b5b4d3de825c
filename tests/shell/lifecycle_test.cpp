// Start-up, tear-down and the program's own artwork.
#include "shell_fixture.h"

#include "shell/artwork.h"

#include <QFile>
#include <QMenu>
#include <QTimer>

using namespace shell_test;

namespace {

// Follows the program object from construction to destruction, then checks the images it carries
// as resources. The Startup tests build their own TApplication and look at its windows directly,
// while the Teardown tests take app and form from the ShellTest fixture and open scan windows in
// them first. Destruction is observed through signals connected beforehand, since the windows
// cannot be queried once they are gone. The Artwork tests need no application object of their own:
// they decode the resources and also read header bytes of the raw files.
TEST(Startup, MainWindowIsShownAndTheTwoDialogsWaitHidden)
{
    shell::TApplication app;
    EXPECT_TRUE(app.MainForm->isVisible());
    EXPECT_EQ(app.MainForm->windowTitle(), QStringLiteral("Tramivo"));
    EXPECT_EQ(QApplication::applicationName(), QStringLiteral("Tramivo"));
    ASSERT_NE(app.AboutBox, nullptr);
    ASSERT_NE(app.saveasbox, nullptr);
    EXPECT_FALSE(app.AboutBox->isVisible());
    EXPECT_FALSE(app.saveasbox->isVisible());
    EXPECT_EQ(app.MainForm->dernier_enfant, nullptr);
    EXPECT_GE(app.MainForm->width(), 612);
    EXPECT_GE(app.MainForm->height(), 299);
}

TEST(Startup, ExitClosesTheMainWindowWhichEndsTheEventLoop)
{
    shell::TApplication app;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.MainForm));
    // The unary plus turns each captureless lambda into a plain function pointer. Without it the
    // two elements would have different types and the list could not be deduced.
    for (auto trigger : {+[](shell::TMainForm *f) { f->FileExitItem->trigger(); },
                         +[](shell::TMainForm *f) { QTest::mouseClick(f->ExitBtn, Qt::LeftButton); }}) {
        // The first pass ends with the window closed, so the second has to show it again.
        app.MainForm->show();
        // A zero timer fires once run() has entered the event loop, so the exit request arrives
        // while there is a loop to end.
        QTimer::singleShot(0, [&] { trigger(app.MainForm); });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        // If closing does not end the loop, run() returns 99 after ten seconds and the comparison
        // with 0 fails instead of hanging.
        QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        watchdog.start(10000);
        EXPECT_EQ(app.run(), 0);
        EXPECT_FALSE(app.MainForm->isVisible());
    }
}

class Teardown : public ShellTest { };

TEST_F(Teardown, WindowsGoNewestFirstAndTheMainWindowLast)
{
    auto *a = open(write("a.bmp", bmp24(8, 8)));
    auto *b = open(write("b.bmp", bmp24(8, 8)));
    auto *c = open(write("c.bmp", bmp24(8, 8)));
    // Closing the middle window before recording starts checks that the order c, a still holds
    // with b gone.
    b->close();
    settle();
    QStringList order;
    // The name is captured by value because destroyed comes from the QObject destructor, when the
    // object's own class can no longer be asked.
    auto record = [&order](QObject *o, const QString &name) {
        QObject::connect(o, &QObject::destroyed, [&order, name] { order << name; });
    };
    record(a, QStringLiteral("a"));
    record(c, QStringLiteral("c"));
    record(app->saveasbox, QStringLiteral("saveasbox"));
    record(app->AboutBox, QStringLiteral("AboutBox"));
    record(form, QStringLiteral("MainForm"));
    // The active-form notices raised by the scan windows going still reach
    // the main window, which is alive.
    int updates = 0;
    QObject::connect(form->FileCloseItem, &QAction::changed, [&] { ++updates; });
    // Destroying the application here, while order and updates still exist, lets the lambdas write
    // to them. Afterwards a, c and form dangle and must not be used.
    app.reset();
    EXPECT_EQ(order,
              (QStringList{QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("saveasbox"),
                           QStringLiteral("AboutBox"), QStringLiteral("MainForm")}));
    EXPECT_GE(updates, 1); // the last scan window going disabled "Fermer"
}

TEST_F(Teardown, ExportDialogIsGivenTheNewestScanWindow)
{
    // The dialog reads the window through the function it was given; its
    // source is the main window's dernier_enfant.
    auto *a = open(write("a.bmp", bmp24(8, 8)));
    EXPECT_EQ(form->dernier_enfant, a);
    EXPECT_EQ(app->saveasbox->parentWidget(), form);
    EXPECT_EQ(app->AboutBox->parentWidget(), form);
}

// ------------------------------------------------------------------ artwork

TEST(Artwork, GlyphsAreTwoTwentyPixelImagesOnATransparentBackground)
{
    for (const char *name : {":/forms/open.bmp", ":/forms/save.bmp", ":/forms/exit.bmp"}) {
        SCOPED_TRACE(name);
        const shell::GlyphImages glyph = shell::glyphImages(QString::fromLatin1(name));
        ASSERT_EQ(glyph.normal.size(), QSize(20, 20));
        ASSERT_EQ(glyph.disabled.size(), QSize(20, 20));
        EXPECT_EQ(qAlpha(glyph.normal.pixel(0, 19)), 0);
        int opaque = 0, colourful = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) {
                const QRgb p = glyph.normal.pixel(x, y);
                opaque += qAlpha(p) == 255;
                // Opaque pixels with unequal channels count as coloured: (128, 128, 0) does, (192,
                // 192, 192) does not.
                colourful += qAlpha(p) == 255 && !(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p));
                const QRgb g = glyph.disabled.pixel(x, y);
                // The greyed image is grey (or white) only.
                EXPECT_TRUE(qAlpha(g) == 0 || (qRed(g) == qGreen(g) && qGreen(g) == qBlue(g)));
                EXPECT_TRUE(qAlpha(p) == 0 || qAlpha(p) == 255);
            }
        EXPECT_GT(opaque, 40);
        EXPECT_GT(colourful, 10);
    }
    // The glyph files are 16-colour bitmaps of 40 x 20 with an olive corner.
    QFile file(QStringLiteral(":/forms/open.bmp"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // In a BMP header the width starts at byte 18, the height at 22 and the bits per pixel at 28.
    // Four bits give 16 colours, and 40 pixels hold two 20-pixel images side by side.
    EXPECT_EQ(quint8(bytes[18]), 40);
    EXPECT_EQ(quint8(bytes[22]), 20);
    EXPECT_EQ(quint8(bytes[28]), 4);
}

TEST(Artwork, ProgramIconAndAboutPictureDecode)
{
    const QIcon icon = shell::programIcon();
    ASSERT_FALSE(icon.isNull());
    // value(0) yields an invalid size for an empty list, so a missing image fails the comparison
    // rather than reading out of range.
    EXPECT_EQ(icon.availableSizes().value(0), QSize(32, 32));
    const QImage emblem = icon.pixmap(32, 32).toImage();
    EXPECT_EQ(qAlpha(emblem.pixel(0, 0)), 0); // transparent around the emblem
    EXPECT_EQ(qAlpha(emblem.pixel(12, 18)), 255);

    // Both images of the icon file: 32 x 32 in 16 and in 256 colours.
    QFile file(QStringLiteral(":/forms/tramivo.ico"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray ico = file.readAll();
    // An ICO file has a 6-byte header with the image count at byte 4, then 16-byte entries
    // starting with the width and holding the colour count two bytes later. The second entry
    // therefore starts at 6 + 16 = 22. The colour count is a single byte, so 256 is stored as 0.
    ASSERT_EQ(quint8(ico[4]), 2);
    EXPECT_EQ(quint8(ico[6]), 32);
    EXPECT_EQ(quint8(ico[8]), 16);
    EXPECT_EQ(quint8(ico[22]), 32);
    EXPECT_EQ(quint8(ico[24]), 0); // 256 colours

    const QImage picture = shell::aboutPicture();
    EXPECT_EQ(picture.size(), QSize(96, 100));
    EXPECT_FALSE(picture.isGrayscale());
}

} // namespace
