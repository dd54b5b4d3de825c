// Files given on the command line or handed over by a later start open as
// the open dialog's choice does, in order.
#include "scan/Childwin.h"
#include "shell/single_instance.h"
#include "shell_fixture.h"

#include <chrono>
#include <future>

namespace {

using shell_test::ShellTest;

QStringList scanWindowCaptions(shell::TMainForm *form)
{
    QStringList captions;
    for (QMdiSubWindow *window : form->mdiArea()->subWindowList(QMdiArea::CreationOrder))
        captions.append(window->windowTitle());
    return captions;
}

class OpenFiles : public ShellTest { };

TEST_F(OpenFiles, EachFileOpensInOrderAFailureShowsItsMessageAndTheLastIsCurrent)
{
    const QString first = write(QStringLiteral("un.bmp"), shell_test::bmp24(5, 3));
    const QString broken = write(QStringLiteral("deux.jpg"), QByteArrayLiteral("pas une image"));
    const QString last = write(QStringLiteral("trois.jpg"), shell_test::jpegBytes(4, 6));

    app->openFiles({first, broken, last});
    QCoreApplication::processEvents();

    EXPECT_EQ(scanWindowCaptions(form), (QStringList{first, broken, last}));
    ASSERT_EQ(errors.messages().size(), 1);
    ASSERT_NE(form->dernier_enfant, nullptr);
    EXPECT_EQ(form->dernier_enfant->windowTitle(), last);
    EXPECT_EQ(form->dernier_enfant->Image1->bitmap().width(), 4);
    EXPECT_EQ(form->mdiArea()->activeSubWindow(), form->dernier_enfant.data());
}

TEST_F(OpenFiles, FilesHandedOverOpenInTheRunningProgram)
{
    QTemporaryDir sockets;
    const QString name = sockets.filePath(QStringLiteral("open-files-test"));
    ASSERT_TRUE(app->listenForFiles(name));
    const QString a = write(QStringLiteral("a.bmp"), shell_test::bmp24(2, 2));
    const QString b = write(QStringLiteral("b.bmp"), shell_test::bmp24(3, 2));

    auto sent = std::async(std::launch::async, [&] { return shell::handOverFiles(name, {a, b}, 3000); });
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 5000));
    EXPECT_TRUE(sent.get());
    EXPECT_TRUE(QTest::qWaitFor([&] { return scanWindowCaptions(form).size() == 2; }, 3000));
    EXPECT_EQ(scanWindowCaptions(form), (QStringList{a, b}));
    EXPECT_TRUE(errors.messages().isEmpty());
}

} // namespace
