/*
 * Drives the picture open dialog as a user would, and calls the preview loader directly. The
 * fixture fills a temporary folder with tiny dummy files, one subfolder and one real JPEG, then
 * shows the dialog on it; the tests reach Qt's inner widgets by their object names to click, type
 * and read. The folder listing and the preview both arrive late, so the tests poll for them
 * instead of reading at once. The loader tests write their own images and check size, colours and
 * the cases that must give a null image.
 */
#include "platform/widgets/opendialog.h"

#include "support/test_support.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDirIterator>
#include <QFile>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

using platform::PictureOpenDialog;

namespace {

// Descriptions and patterns alternate between the bars, giving six pairs. The first description
// does not mention *.jpg although its patterns hold it, and the last has no pattern in its text,
// so a parser that read patterns out of the description would be caught.
const QString kFilter = QString::fromUtf8(
    "Tout (*.bmp;*.ico;*.emf;*.wmf)|*.bmp;*.ico;*.emf;*.wmf;*.jpg|Bitmaps (*.bmp)|*.bmp|Icônes (*.ico)|*.ico|"
    "MétaFichiers améliorés (*.emf)|*.emf|MetaFichiers (*.wmf)|*.wmf|images jpg|*.jpg");

// A picture with a red left half and a blue right half.
QImage halves(int w, int h)
{
    // The two colours let a test notice a mirrored picture or swapped red and blue channels. The
    // split is at w / 2, so with an odd width the right side would get the extra column.
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, x < w / 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    return img;
}

bool writeJpeg(const QString &path, const QImage &img, bool progressive)
{
    // The format is named here, so the file's extension plays no part in how it is written. The
    // result is false when writing fails, which the callers assert on.
    QImageWriter writer(path, "jpeg");
    writer.setProgressiveScanWrite(progressive);
    writer.setQuality(90);
    return writer.write(img);
}

class OpenDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The names mix letter cases and near misses: g.jpeg is not matched by *.jpg, and the last
        // one is the bare word jpg without a dot.
        for (const char *name : {"a.JPG", "b.Bmp", "c.ico", "d.EMF", "e.wmf", "f.jpg", "g.jpeg", "h.png",
                                 "i.txt", "sans_extension", "jpg"}) {
            QFile f(dir.filePath(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // One byte is enough for a file to be listed, but it cannot be decoded as a picture.
            // The preview test relies on that with b.Bmp.
            f.write("x");
        }
        // A folder stays in the list whatever the filter, so that the user can still enter it; the
        // expected sets below therefore include it.
        ASSERT_TRUE(QDir(dir.path()).mkdir("dossier"));
        ASSERT_TRUE(writeJpeg(dir.filePath("photo.jpg"), halves(1600, 1200), false));
        dialog.setFilterString(kFilter);
        dialog.setDirectory(dir.path());
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }

    // Reads the rows below the view's root index, that is, what the current folder and filter
    // leave. The result is a set because the sort order does not matter here, and it is empty if
    // the view is not found.
    QSet<QString> listed() const
    {
        const auto *view = dialog.findChild<QListView *>("listView");
        if (!view)
            return {};
        const QAbstractItemModel *model = view->model();
        QSet<QString> names;
        for (int i = 0; i < model->rowCount(view->rootIndex()); ++i)
            names << model->index(i, 0, view->rootIndex()).data().toString();
        return names;
    }

    // Clicks the file in the list, as the user chooses it.
    bool clickItem(const QString &name)
    {
        // Finds the row by its text and clicks the middle of its rectangle. The click goes to the
        // viewport, because visualRect gives viewport coordinates. It neither waits nor scrolls:
        // the name must already be listed and in view, and false means it was not listed.
        auto *view = dialog.findChild<QListView *>("listView");
        const QAbstractItemModel *model = view->model();
        for (int i = 0; i < model->rowCount(view->rootIndex()); ++i) {
            const QModelIndex index = model->index(i, 0, view->rootIndex());
            if (index.data().toString() == name) {
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
                return true;
            }
        }
        return false;
    }

    // Qt's file system model reads folders in a background thread, so the list fills some time
    // after a change. The wait keeps the event loop running and gives up after five seconds.
    bool listedBecomes(const QSet<QString> &expected)
    {
        return QTest::qWaitFor([&] { return listed() == expected; }, 5000);
    }

    // Declared before the dialog so that it is destroyed after it: the folder is removed once the
    // dialog has let go of it.
    QTemporaryDir dir;
    PictureOpenDialog dialog;
};

TEST_F(OpenDialog, IsQtsOwnSingleFileOpenDialogResizableWithTheDefaultTitle)
{
    // A native dialog would have none of the Qt child widgets that these tests look up by name.
    EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
    // AnyFile is what allows a name that does not exist yet to be accepted; the single choice is
    // checked on the view below.
    EXPECT_EQ(dialog.fileMode(), QFileDialog::AnyFile);
    EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_TRUE(dialog.defaultSuffix().isEmpty());
    EXPECT_TRUE(dialog.isSizeGripEnabled());
    // A plain QFileDialog serves as the reference, so the comparison holds whatever language Qt's
    // default title is in.
    QFileDialog plain;
    plain.setOption(QFileDialog::DontUseNativeDialog, true);
    EXPECT_EQ(dialog.windowTitle(), plain.windowTitle());
    ASSERT_NE(dialog.previewPane(), nullptr);
    EXPECT_TRUE(dialog.previewPane()->isVisible());
    EXPECT_TRUE(dialog.isAncestorOf(dialog.previewPane()));
    const auto *view = dialog.findChild<QListView *>("listView");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->selectionMode(), QAbstractItemView::SingleSelection);
}

TEST_F(OpenDialog, TheFilterComboShowsTheSixDescriptionsAsWrittenWithTheFirstSelected)
{
    const QStringList descriptions = {"Tout (*.bmp;*.ico;*.emf;*.wmf)",
                                      "Bitmaps (*.bmp)",
                                      QString::fromUtf8("Icônes (*.ico)"),
                                      QString::fromUtf8("MétaFichiers améliorés (*.emf)"),
                                      "MetaFichiers (*.wmf)",
                                      "images jpg"};
    EXPECT_EQ(dialog.filterDescriptions(), descriptions);
    EXPECT_EQ(dialog.filterPatterns(0), (QStringList{"*.bmp", "*.ico", "*.emf", "*.wmf", "*.jpg"}));
    EXPECT_EQ(dialog.filterPatterns(5), QStringList{"*.jpg"});
    // The six filters have indexes 0 to 5; one past the end gives an empty list.
    EXPECT_TRUE(dialog.filterPatterns(6).isEmpty());
    const auto *combo = dialog.findChild<QComboBox *>("fileTypeCombo");
    ASSERT_NE(combo, nullptr);
    QStringList shown;
    for (int i = 0; i < combo->count(); ++i)
        shown << combo->itemText(i);
    EXPECT_EQ(shown, descriptions);
    EXPECT_EQ(combo->currentIndex(), 0);
    // Qt names a filter by what the combo box shows.
    EXPECT_EQ(dialog.selectedNameFilter(), descriptions[0]);
}

TEST_F(OpenDialog, NamesMatchThePatternsInAnyLetterCase)
{
    // Five files are missing on purpose: g.jpeg, h.png, i.txt, sans_extension and jpg.
    EXPECT_TRUE(listedBecomes({"a.JPG", "b.Bmp", "c.ico", "d.EMF", "e.wmf", "f.jpg", "photo.jpg", "dossier"}))
        << QStringList(listed().values()).join(' ').toStdString();
    dialog.selectNameFilter(dialog.nameFilters()[1]);
    EXPECT_TRUE(listedBecomes({"b.Bmp", "dossier"}))
        << QStringList(listed().values()).join(' ').toStdString();
    // Chosen in the combo box, as the user does.
    auto *combo = dialog.findChild<QComboBox *>("fileTypeCombo");
    ASSERT_NE(combo, nullptr);
    combo->setFocus();
    // selectNameFilter left the combo box on index 1, so four presses of Down reach index 5, the
    // last filter.
    for (int i = 1; i < 5; ++i)
        QTest::keyClick(combo, Qt::Key_Down);
    ASSERT_EQ(combo->currentText(), "images jpg");
    EXPECT_TRUE(listedBecomes({"a.JPG", "f.jpg", "photo.jpg", "dossier"}))
        << QStringList(listed().values()).join(' ').toStdString();
}

TEST_F(OpenDialog, ATypedNameNeedNotExist)
{
    // SetUp has already shown the dialog, so it is hidden and started again with open(), which
    // returns at once and lets the test go on typing.
    dialog.hide();
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.open();
    auto *name = dialog.findChild<QLineEdit *>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    name->setFocus();
    QTest::keyClicks(name, "inexistant.jpeg");
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !finished.isEmpty(); }));
    EXPECT_EQ(finished.first().first().toInt(), int(QDialog::Accepted));
    // The typed name is joined to the current folder, with its ending left as it was.
    EXPECT_EQ(dialog.fileName(), QDir(dir.path()).filePath("inexistant.jpeg"));
}

TEST_F(OpenDialog, TheNameCompletionListStaysClosedOnceTheDialogIsClosed)
{
    // Typing a name opens the completion list; when the folder listing
    // arrives after the dialog was accepted, the list must not come back and
    // take the next click in the main window.
    auto *name = dialog.findChild<QLineEdit *>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    ASSERT_NE(name->completer(), nullptr);
    QWidget *list = name->completer()->popup();
    name->setFocus();
    QTest::keyClicks(name, "pho");
    // Gives the completion list time to open before Return is pressed.
    QTest::qWait(50);
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }));
    // The prefix matches photo.jpg, so the completer has something to show and the list would
    // normally open.
    name->completer()->setCompletionPrefix(QStringLiteral("pho"));
    name->completer()->complete(); // what the late folder listing does
    QTest::qWait(50);
    EXPECT_FALSE(list->isVisible());
    // An open popup takes the next mouse click wherever it lands, so there must be none at all.
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(OpenDialog, ThePreviewShowsTheCurrentPicture)
{
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed().contains("photo.jpg"); }));
    ASSERT_TRUE(clickItem("photo.jpg"));
    // After a short pause, on its own.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.previewPane()->pixmap().isNull(); }, 3000));
    const QImage shown = dialog.previewPane()->pixmap().toImage();
    EXPECT_LE(shown.width(), dialog.previewPane()->width());
    EXPECT_LE(shown.height(), dialog.previewPane()->height());
    // The label gives the size of the picture in the file, not that of the scaled preview.
    EXPECT_EQ(dialog.previewSizeLabel()->text(), "1600 x 1200");

    // A file that cannot be loaded shows nothing.
    ASSERT_TRUE(clickItem("b.Bmp"));
    // Checked straight after the click: the old picture goes at once and does not linger until the
    // delayed load.
    EXPECT_TRUE(dialog.previewPane()->pixmap().isNull());
    // Loads without waiting for the pause, so the next checks see the outcome of the load and not
    // just the cleared pane.
    dialog.updatePreviewNow();
    EXPECT_TRUE(dialog.previewPane()->pixmap().isNull());
    EXPECT_TRUE(dialog.previewSizeLabel()->text().isEmpty());
}

TEST(PicturePreview, AJpegPhotographIsDecodedSmallAndScaledIntoTheBox)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("PHOTO.JPEG");
    ASSERT_TRUE(writeJpeg(path, halves(3000, 2000), false));
    QSize size;
    const QImage preview = platform::picturePreview(path, QSize(196, 196), &size);
    ASSERT_FALSE(preview.isNull());
    EXPECT_EQ(size, QSize(3000, 2000));
    // The width is the tighter side: 196 * 2000 / 3000 is 130.67, cut to 130.
    EXPECT_EQ(preview.size(), QSize(196, 130));
    // The colours meet near x = 98, so both points lie well inside their half. JPEG is lossy,
    // hence thresholds instead of exact values.
    const QColor left = preview.pixelColor(20, 60), right = preview.pixelColor(175, 60);
    EXPECT_GT(left.red(), 200);
    EXPECT_LT(left.blue(), 60);
    EXPECT_GT(right.blue(), 200);
    EXPECT_LT(right.red(), 60);
    // A small picture is never enlarged.
    ASSERT_TRUE(writeJpeg(dir.filePath("petit.jpg"), halves(40, 30), false));
    EXPECT_EQ(platform::picturePreview(dir.filePath("petit.jpg"), QSize(196, 196)).size(), QSize(40, 30));
}

TEST(PicturePreview, WhatCannotBePreviewedCheaplyGivesNoPicture)
{
    QTemporaryDir dir;
    // A progressive JPEG must be read whole first: no preview, but its size is known.
    const QString progressive = dir.filePath("progressif.jpg");
    ASSERT_TRUE(writeJpeg(progressive, halves(800, 600), true));
    QSize size;
    EXPECT_TRUE(platform::picturePreview(progressive, QSize(196, 196), &size).isNull());
    // The size is filled in even though the returned picture is null.
    EXPECT_EQ(size, QSize(800, 600));

    QFile junk(dir.filePath("faux.jpg"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("pas une image");
    // Closing writes the buffered bytes out before the loader opens the file.
    junk.close();
    const QString png = dir.filePath("image.png");
    ASSERT_TRUE(halves(8, 8).save(png));
    // In turn: text under a .jpg name, a valid PNG, which is not previewed, a missing file, a
    // folder and an empty path. Both calls are made because the size pointer is optional.
    for (const QString &path : {junk.fileName(), png, dir.filePath("absent.bmp"), dir.path(), QString()}) {
        EXPECT_TRUE(platform::picturePreview(path, QSize(196, 196), &size).isNull()) << path.toStdString();
        EXPECT_TRUE(platform::picturePreview(path, QSize(196, 196)).isNull()) << path.toStdString();
    }
    EXPECT_TRUE(platform::picturePreview(progressive, QSize()).isNull());
}

TEST(PicturePreview, EveryCorpusPictureGivesAPreviewOrNothingAndNeverFails)
{
    const std::filesystem::path testdata = testing_support::testdataDir();
    // An empty path means that the pictures are not installed here, which is a skip and not a
    // failure.
    if (testdata.empty())
        GTEST_SKIP() << "picture corpus absent";
    int previews = 0, files = 0;
    QDirIterator it(QString::fromStdString(testdata.string()), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.contains("/html/"))
            continue;
        ++files;
        const QImage preview = platform::picturePreview(path, QSize(196, 196));
        if (!preview.isNull()) {
            ++previews;
            EXPECT_LE(preview.width(), 196) << path.toStdString();
            EXPECT_LE(preview.height(), 196) << path.toStdString();
        }
    }
    // Without these two counts the test would also pass on an empty folder, or with a loader that
    // returned nothing for every file.
    EXPECT_GT(files, 100);
    EXPECT_GT(previews, 50);
}

} // namespace
