// Files dropped on the main window open as the command line opens them:
// photographs and scan files each in a window, at most 20 at a time, one
// message for what could not be opened; a drag without local files is
// refused.

#include "shell_fixture.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

using namespace shell_test;

namespace {

class DropTest : public ShellTest {
protected:
    // The drag entering the window, then the drop; whether it was accepted.
    bool drop(const QList<QUrl> &urls)
    {
        QMimeData data;
        data.setUrls(urls);
        const QPoint at = form->mdiArea()->geometry().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form, &dropped);
        QCoreApplication::processEvents(); // the files open once the drop is over
        return dropped.isAccepted();
    }
};

TEST_F(DropTest, DroppedFilesOpenAsTheCommandLineOpensThem)
{
    const QString picture = write(QStringLiteral("a.bmp"), bmp24(20, 10));
    const QString broken = write(QStringLiteral("b.jpg"), QByteArray("not a JPEG"));
    ASSERT_TRUE(drop({QUrl::fromLocalFile(picture), QUrl::fromLocalFile(broken)}));
    ASSERT_EQ(form->scanWindows().size(), 2); // a failed opening still counts, as on the command line
    EXPECT_EQ(form->dernier_enfant->windowTitle(), broken);
    ASSERT_EQ(errors.messages().size(), 1);
    errors.clear();

    QList<QUrl> many;
    for (int i = 0; i < 25; ++i)
        many << QUrl::fromLocalFile(picture);
    ASSERT_TRUE(drop(many));
    EXPECT_EQ(form->scanWindows().size(), 22);
    ASSERT_EQ(errors.messages().size(), 1);
    EXPECT_TRUE(errors.messages()[0].contains(QStringLiteral("5 fichiers n'ont pas été ouverts")));

    EXPECT_FALSE(drop({QUrl(QStringLiteral("https://example.org/a.jpg"))}));
    EXPECT_FALSE(drop({}));
    EXPECT_EQ(form->scanWindows().size(), 22);
}

} // namespace
