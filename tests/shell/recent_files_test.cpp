// "Fichier > Fichiers récents": the last 10 files opened or saved, newest
// first, each once, kept for the next run; choosing one opens it. The open
// dialog starts in the folder used last, and each save dialog (the export's,
// the scan's) in the folder it last saved to, in this run or the next.

#include "shell/recent_files.h"
#include "shell_fixture.h"

#include "export/saveas.h"

#include <QFileDialog>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

using namespace shell_test;

namespace {

TEST(RecentFiles, KeepsTheLastTenNewestFirstEachOnce)
{
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("tramivo.conf"));
    shell::RecentFiles recent(settings);
    EXPECT_TRUE(recent.files().isEmpty());
    EXPECT_TRUE(recent.lastFolder().isEmpty());
    for (int i = 0; i < 12; ++i)
        recent.add(dir.filePath(QStringLiteral("f%1.jpg").arg(i)));
    recent.add(dir.filePath(QStringLiteral("sub/f5.jpg")));
    recent.add(dir.filePath(QStringLiteral("f7.jpg")));             // again: moves to the top
    const QStringList files = shell::RecentFiles(settings).files(); // as the next run reads them
    ASSERT_EQ(files.size(), shell::kRecentFilesKept);
    EXPECT_EQ(files[0], dir.filePath(QStringLiteral("f7.jpg")));
    EXPECT_EQ(files[1], dir.filePath(QStringLiteral("sub/f5.jpg")));
    EXPECT_EQ(files[2], dir.filePath(QStringLiteral("f11.jpg")));
    EXPECT_EQ(files.count(dir.filePath(QStringLiteral("f7.jpg"))), 1);
    EXPECT_EQ(files.last(), dir.filePath(QStringLiteral("f3.jpg")));
    EXPECT_FALSE(files.contains(dir.filePath(QStringLiteral("f2.jpg"))));
    EXPECT_EQ(recent.lastFolder(), dir.path());
    EXPECT_TRUE(shell::defaultSettingsFile().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
}

using RecentMenuTest = ShellTest;

TEST_F(RecentMenuTest, EachSaveDialogStartsInTheFolderItLastSavedToInTheNextRunToo)
{
    QFile::remove(shell::defaultSettingsFile());
    for (const char *sub : {"photos", "scans", "maillages"})
        ASSERT_TRUE(QDir(dir.path()).mkpath(QString::fromLatin1(sub)));
    const QString photo = write(QStringLiteral("photos/un.bmp"), bmp24(20, 10));
    const QString mesh = dir.filePath(QStringLiteral("maillages/un.wrl"));
    QString proposed;
    const auto saveScanAs = [&](const QString &name) {
        form->setScanNameChooser([&, name](const QString &p) {
            proposed = p;
            return name;
        });
        form->FileSaveScanItem->trigger();
    };

    open(photo);
    saveScanAs(dir.filePath(QStringLiteral("scans/un.tramivo")));
    EXPECT_EQ(proposed, dir.filePath(QStringLiteral("photos/un.tramivo"))); // nothing saved yet: beside it
    // An export, with its name typed in the dialog's place.
    app->saveasbox->setSaveNameChooser([&](const QString &) { return mesh; });
    QTimer::singleShot(0, [&] { app->saveasbox->BitBtn1->click(); });
    form->FileSaveAsItem->trigger();
    ASSERT_TRUE(QFile::exists(mesh));

    app.reset(); // the next run
    app = std::make_unique<shell::TApplication>();
    form = app->MainForm;
    open(write(QStringLiteral("photos/deux.bmp"), bmp24(20, 10)));
    saveScanAs({});
    EXPECT_EQ(proposed, dir.filePath(QStringLiteral("scans/deux.tramivo")));
    QString startsIn;
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            startsIn = dialog->directory().absolutePath();
            dialog->reject();
        });
        app->saveasbox->BitBtn1->click(); // the real file dialog
    });
    form->FileSaveAsItem->trigger();
    EXPECT_EQ(startsIn, dir.filePath(QStringLiteral("maillages")));
    EXPECT_TRUE(errors.messages().isEmpty()) << errors.messages().join(";").toStdString();
}

TEST_F(RecentMenuTest, OpenedFilesAreListedForTheNextRunAndReopen)
{
    QFile::remove(shell::defaultSettingsFile());
    const QString first = write(QStringLiteral("un.bmp"), bmp24(20, 10));
    const QString second = write(QStringLiteral("deux.bmp"), bmp24(20, 10));
    open(first);
    open(second);
    open(dir.filePath(QStringLiteral("absent.bmp"))); // not opened: not listed
    errors.clear();

    app.reset(); // the next run
    app = std::make_unique<shell::TApplication>();
    form = app->MainForm;
    QMenu *menu = form->FileRecentMenu;
    menu->popup(form->mapToGlobal(QPoint(10, 10))); // aboutToShow fills it
    QStringList texts;
    for (QAction *a : menu->actions())
        texts << a->text();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("&1 ") + second, QStringLiteral("&2 ") + first}));
    menu->actions().at(1)->trigger();
    menu->close();
    ASSERT_NE(form->dernier_enfant, nullptr);
    EXPECT_EQ(form->dernier_enfant->windowTitle(), first);
    EXPECT_TRUE(errors.messages().isEmpty());
}

} // namespace
