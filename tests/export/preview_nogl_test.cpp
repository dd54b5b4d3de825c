// "Aperçu 3D" where no OpenGL is to be had (Qt's offscreen platform without
// GLX, as ctest runs this program): a window with a clear message, never a
// crash, and the dialog goes on as before. The view shows the scan window
// the export works on.

#include "export/preview_view.h"
#include "export_fixture.h"

#include <gtest/gtest.h>

#include <QLineEdit>

using namespace export_fixture;
using exporting::PreviewWindow;

namespace {

class NoOpenGLTest : public ExportFixture { };

TEST_F(NoOpenGLTest, TheViewSaysWhyInsteadOfDrawing)
{
    ASSERT_FALSE(exporting::openGLAvailable()) << "this program checks the case without OpenGL";
    fewLines();
    box->show();
    QTest::mouseClick(box->boutonapercu, Qt::LeftButton);
    PreviewWindow *window = box->preview();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->view(), nullptr);
    EXPECT_TRUE(window->message()->isVisible());
    EXPECT_EQ(window->message()->text(), PreviewWindow::noOpenGLText());
    EXPECT_FALSE(window->resetButton()->isEnabled());
    // The count is still told, and follows the settings.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Aperçu 3D - 14 faces"));
    box->SpinResol->findChild<QLineEdit *>()->setText(QStringLiteral("10"));
    QCoreApplication::processEvents();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Aperçu 3D - 4 faces"));
    QTest::keyClick(window, Qt::Key_Home);
    EXPECT_TRUE(errors.messages().isEmpty()) << errors.messages().join(";").toStdString();

    // The dialog works as before, and closing it closes the window.
    QTest::mouseClick(box->Button1, Qt::LeftButton);
    EXPECT_EQ(box->ptsfac->text(), QStringLiteral("14 points        4 faces"));
    const std::string file = exportAs(SaveFilter::Vrml, "scan.wrl");
    EXPECT_EQ(readVrmlContent(file).faces.size(), 4u);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(box->isVisible());
}

TEST_F(NoOpenGLTest, TheViewShowsTheWindowTheExportWorksOn)
{
    fewLines();
    box->show();
    // A photograph opened while the dialog is up does not become its target.
    scan::TMDIChild *shown = child;
    child = new scan::TMDIChild(toolbar, traceBuffer);
    child->ligne_courante = 1;
    QTest::mouseClick(box->boutonapercu, Qt::LeftButton);
    ASSERT_NE(box->preview(), nullptr);
    EXPECT_EQ(box->preview()->windowTitle(), QStringLiteral("Aperçu 3D - 14 faces"));
    box->close();
    delete child;
    child = shown;
}

} // namespace
