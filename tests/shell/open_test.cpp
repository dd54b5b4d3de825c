// Opening a photograph into a new scan window.
#include "shell_fixture.h"

#include "platform/codecs/bitmap.h"

#include <QDir>

using namespace shell_test;

namespace {

// Opens files through the fixture's open() and checks what the new scan window holds: its caption,
// the working picture in Image1, the reference picture in Image_arriere_plan, and the form's
// dernier_enfant. Successes, failures by extension, by absence or by content, and a decoding
// failure halfway are covered, then what several windows do to each other. Where one window must
// not influence the next case, close() is followed by settle(), since destruction is deferred
// until the posted events run.
class OpenTest : public ShellTest {
protected:
    static bool sameBitmaps(const platform::Bitmap &a, const platform::Bitmap &b)
    {
        // Sizes are compared first so that the loops, bounded by a, never read outside b.
        if (a.width() != b.width() || a.height() != b.height())
            return false;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (a.pixel(x, y) != b.pixel(x, y))
                    return false;
        return true;
    }

    // A bitmap without pixels also counts as white, so a caller that needs a real picture must
    // check its size as well.
    static bool allWhite(const platform::Bitmap &bitmap)
    {
        for (int y = 0; y < bitmap.height(); ++y)
            for (int x = 0; x < bitmap.width(); ++x)
                if (bitmap.pixel(x, y) != 0xFFFFFF)
                    return false;
        return true;
    }

    // An empty scan window as a failed opening leaves it.
    void expectEmptyWindow(scan::TMDIChild *w, const QString &path)
    {
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->windowTitle(), path);
        EXPECT_TRUE(w->isMaximized());
        // Both images keep this size while they hold no picture, which is how a failed opening is
        // told from one that sized them.
        EXPECT_EQ(w->Image1->size(), QSize(201, 177));
        EXPECT_EQ(w->Image_arriere_plan->size(), QSize(201, 177));
        EXPECT_FALSE(w->Image1->hasBitmap());
        EXPECT_FALSE(w->Image_arriere_plan->hasBitmap());
        // The list must hold this window alone, so a caller looping over cases has to close and
        // settle each window before the next opening.
        EXPECT_EQ(form->scanWindows(), QList<scan::TMDIChild *>{w});
    }
};

TEST_F(OpenTest, APictureOpensIntoAMaximisedWindowWithTwoIdenticalBitmaps)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        QSize size;
    };
    // The sizes are chosen so that no two cases agree and rows need padding: 37 pixels take 111
    // bytes, stored as 112. The upper-case name checks that the extension is matched without
    // regard to case.
    const Case cases[] = {
        {"photo.bmp", bmp24(37, 23), {37, 23}},
        {"photo.jpg", jpegBytes(64, 40), {64, 40}},
        {"PHOTO.JPG", jpegBytes(33, 17), {33, 17}},
        {"photo.jpeg", jpegBytes(20, 30), {20, 30}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(QString::fromLatin1(c.name), c.bytes);
        auto *w = open(path);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(errors.messages().isEmpty()) << errors.messages().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(w->isMaximized());
        EXPECT_EQ(w->windowTitle(), path);
        EXPECT_EQ(w->Image1->size(), c.size);
        EXPECT_EQ(w->Image_arriere_plan->size(), c.size);
        EXPECT_EQ(QSize(w->Image1->bitmap().width(), w->Image1->bitmap().height()), c.size);
        EXPECT_TRUE(sameBitmaps(w->Image1->bitmap(), w->Image_arriere_plan->bitmap()));
        // Two blank bitmaps would also be identical, so this makes sure that a picture was really
        // drawn.
        EXPECT_FALSE(allWhite(w->Image1->bitmap()));
        w->close();
        settle();
    }
    // The bitmap holds the file's pixels.
    auto *w = open(write("exact.bmp", bmp24(9, 7)));
    // Every pixel is compared because the sample colours change along both axes: (1, 0) is red 7,
    // green 0, blue 3 and (0, 1) is red 1, green 5, blue 3. Rows read upside down or with the
    // wrong padding would therefore show up.
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x)
            ASSERT_EQ(w->Image1->bitmap().pixel(x, y), platform::colourFromRgb32(samplePixel(x, y)));
}

TEST_F(OpenTest, AFileThatCannotBeLoadedLeavesAnEmptyWindowCaptionedWithItsPath)
{
    struct Case {
        const char *name;
        bool create;
        QString message; // %1: the path
    };
    // The files that are created all hold the same text, so the message depends on the extension
    // alone. A name without an extension is reported as a bare dot.
    const Case cases[] = {
        {"photo.png", true, QStringLiteral("Extension de fichier graphique inconnue (.png)")},
        {"sans_extension", true, QStringLiteral("Extension de fichier graphique inconnue (.)")},
        {"absent.bmp", false, QStringLiteral("Impossible d'ouvrir le fichier %1.")},
        {"damaged.bmp", true, QStringLiteral("Image bitmap incorrecte.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = c.create ? write(QString::fromLatin1(c.name), QByteArray("not a picture at all"))
                                      : dir.filePath(QString::fromLatin1(c.name));
        // The whole list of messages is compared below, so those of the previous case must go
        // first.
        errors.clear();
        auto *w = open(path);
        // arg() is called only when the message has a place for the path; Qt prints a warning when
        // there is none.
        EXPECT_EQ(errors.messages(),
                  QStringList{c.message.contains(QLatin1String("%1")) ? c.message.arg(path) : c.message});
        expectEmptyWindow(w, path);
        // A window whose opening failed still counts as the newest one.
        EXPECT_EQ(form->dernier_enfant, w);
        w->close();
        settle();
    }
}

TEST_F(OpenTest, AJpegFailingInItsDataLeavesAWhiteWorkingImageAndNoReference)
{
    // The header is readable, so the working image already has its 50 by 30 size when decoding
    // fails. The reference image is untouched and keeps its empty size.
    const QString path = write("broken.jpg", jpegFailingInData(50, 30));
    auto *w = open(path);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(errors.messages(), QStringList{QStringLiteral("Erreur JPEG #52.")});
    EXPECT_EQ(w->windowTitle(), path);
    EXPECT_EQ(w->Image1->size(), QSize(50, 30));
    // This stops the test before bitmap() is used on an image that has none, and the size checks
    // keep allWhite() from passing on an empty bitmap.
    ASSERT_TRUE(w->Image1->hasBitmap());
    EXPECT_EQ(w->Image1->bitmap().width(), 50);
    EXPECT_EQ(w->Image1->bitmap().height(), 30);
    EXPECT_TRUE(allWhite(w->Image1->bitmap()));
    EXPECT_EQ(w->Image_arriere_plan->size(), QSize(201, 177));
    EXPECT_FALSE(w->Image_arriere_plan->hasBitmap());
}

TEST_F(OpenTest, OpeningAnotherPictureSetsTheActiveLineBackToOne)
{
    auto *first = open(write("a.bmp", bmp24(8, 8)));
    ASSERT_NE(first, nullptr);
    form->toolbar().SpinLigne->setValue(7);
    // The second opening must reset the shared toolbar value, and the first window's own line must
    // read 1 as well.
    open(write("b.bmp", bmp24(8, 8)));
    EXPECT_EQ(form->toolbar().SpinLigne->value(), 1);
    EXPECT_EQ(first->ligne_courante, 1);
}

TEST_F(OpenTest, TheExportWorksOnTheNewestWindowStillOpen)
{
    auto *a = open(write("a.bmp", bmp24(8, 8)));
    auto *b = open(write("b.bmp", bmp24(8, 8)));
    auto *c = open(write("c.bmp", bmp24(8, 8)));
    EXPECT_EQ(form->dernier_enfant, c);

    // Activating an older window does not change it.
    form->mdiArea()->setActiveSubWindow(a);
    QCoreApplication::processEvents();
    EXPECT_EQ(form->mdiArea()->currentSubWindow(), a);
    EXPECT_EQ(form->dernier_enfant, c);

    // Closing another window does not change it either.
    b->close();
    settle();
    EXPECT_EQ(form->dernier_enfant, c);

    // Closing it moves it to the newest one still open.
    auto *d = open(write("d.bmp", bmp24(8, 8)));
    auto *e = open(write("e.bmp", bmp24(8, 8)));
    // With b gone, the windows still open are a, c, d and e. Closing e must fall back to d, and
    // closing d must then skip the closed b and reach c.
    e->close();
    settle();
    EXPECT_EQ(form->dernier_enfant, d);
    d->close();
    settle();
    EXPECT_EQ(form->dernier_enfant, c);
    // Both closings are pending when settle() runs, so the last two windows go together and
    // nothing may be left to point at.
    c->close();
    a->close();
    settle();
    EXPECT_EQ(form->dernier_enfant, nullptr);
}

TEST_F(OpenTest, OpeningTheSameFileTwiceGivesTwoIndependentWindows)
{
    const QString path = write("a.bmp", bmp24(12, 10));
    auto *first = open(path);
    auto *second = open(path);
    ASSERT_NE(first, second);
    // The sample colour at (3, 3) is red 24, green 15, blue 18, so the written value surely
    // differs from it. The second window's reference must keep the old colour, which shows that
    // the working bitmap shares its pixels neither with it nor with the first window.
    second->Image1->canvas().setPixel(3, 3, 0x0000FF);
    EXPECT_NE(first->Image1->bitmap().pixel(3, 3), second->Image1->bitmap().pixel(3, 3));
    EXPECT_EQ(second->Image_arriere_plan->bitmap().pixel(3, 3), first->Image1->bitmap().pixel(3, 3));
}

TEST_F(OpenTest, CorpusPicturesOpenOrFailWithoutHarm)
{
    const std::filesystem::path corpus = testing_support::testdataDir();
    if (corpus.empty())
        GTEST_SKIP() << "picture corpus absent: corpus openings not run";
    QDir root(QString::fromStdString(corpus.string()));
    int opened = 0;
    for (const QString &sub : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QDir folder(root.filePath(sub));
        for (const QString &name : folder.entryList(QDir::Files)) {
            // Each file is judged by its own messages; a failure is allowed here, but it must
            // still give a window.
            errors.clear();
            auto *w = open(folder.filePath(name));
            ASSERT_NE(w, nullptr) << name.toStdString();
            if (errors.messages().isEmpty()) {
                ++opened;
                EXPECT_TRUE(sameBitmaps(w->Image1->bitmap(), w->Image_arriere_plan->bitmap()))
                    << name.toStdString();
            }
            w->close();
            settle();
        }
    }
    // Without this the test would pass even if every picture failed to open.
    EXPECT_GT(opened, 0);
}

} // namespace
