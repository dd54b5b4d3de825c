// The 3D view drawn by OpenGL (Mesa's software renderer under Xvfb in the
// suite): where a known mesh lands and how it is shaded, the mouse and the
// keys, an empty mesh, the settings it follows, and its life beside the
// export dialog. With TRAMIVO_PREVIEW_SHOTS naming a folder, the pictures
// are saved there to be looked at.

#include "export/preview_view.h"
#include "export_fixture.h"
#include "preview_sharing.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPainter>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <set>

using namespace export_fixture;
using exporting::PreviewView;
using exporting::PreviewWindow;

namespace {

class PreviewViewTest : public ExportFixture {
protected:
    // "Aperçu 3D" pressed in the shown dialog; the view drawn at least once.
    PreviewView *openPreview()
    {
        box->show();
        QTest::mouseClick(box->boutonapercu, Qt::LeftButton);
        PreviewWindow *window = box->preview();
        if (!window || !QTest::qWaitForWindowExposed(window)) {
            ADD_FAILURE() << "no 3D view window";
            return nullptr;
        }
        EXPECT_TRUE(errors.messages().isEmpty()) << errors.messages().join(";").toStdString();
        if (!window->view())
            ADD_FAILURE() << "no OpenGL here: " << window->message()->text().toStdString();
        return window->view();
    }

    static void shoot(const QImage &picture, const char *name)
    {
        const QByteArray folder = qgetenv("TRAMIVO_PREVIEW_SHOTS");
        if (!folder.isEmpty())
            picture.save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + QLatin1String(name));
    }

    static void typeInto(platform::SpinEdit *spin, const QString &text)
    {
        spin->findChild<QLineEdit *>()->setText(text);
        QCoreApplication::processEvents(); // the view rebuilds once the typing is over
    }

    void bendingLines();

    std::vector<std::int32_t> numbersInTable()
    {
        std::vector<std::int32_t> numbers;
        for (int i = 1; i <= 5; ++i)
            for (int j = 1; j <= 41; ++j)
                numbers.push_back(child->lignes.at(i, j).numero);
        return numbers;
    }
};

QRgb backgroundOf(const QImage &picture)
{
    return picture.pixel(0, 0);
}

// Six lines bending left and right down 60 rows, seen at angle 60: Z
// follows the column, so the surface rises and falls.
void PreviewViewTest::bendingLines()
{
    setPicture(60);
    child->ligne_courante = 7;
    for (int i = 1; i <= 6; ++i)
        for (int j = 1; j <= 60; ++j)
            setPoint(i, j, 80 + 24 * i + int(std::lround(6 * std::sin(0.15 * j + i))));
    setParameters(5, 10, 60);
}

// The faces as the camera projects them, painted without smoothing.
QImage projectedFaces(PreviewView *view, QSize size)
{
    QImage mask(size, QImage::Format_Grayscale8);
    mask.fill(0);
    QPainter painter(&mask);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    const exporting::PreviewMesh &mesh = view->mesh();
    for (std::size_t t = 0; t + 2 < mesh.triangles.size(); t += 3) {
        QPointF corners[3];
        for (std::size_t k = 0; k < 3; ++k) {
            const std::uint32_t v = mesh.triangles[t + k];
            corners[k] = view->camera().project(
                {mesh.positions[3 * v], mesh.positions[3 * v + 1], mesh.positions[3 * v + 2]});
        }
        painter.drawPolygon(corners, 3);
    }
    return mask;
}

TEST_F(PreviewViewTest, AKnownMeshCoversWhereItsFacesProjectAndIsShaded)
{
    bendingLines();
    PreviewView *view = openPreview();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(box->preview()->windowTitle(), QStringLiteral("Aperçu 3D - 55 faces"));
    const QImage picture = view->grabFramebuffer();
    shoot(picture, "known_mesh.png");
    ASSERT_EQ(picture.size(), view->size());
    const QRgb background = backgroundOf(picture);
    const QImage mask = projectedFaces(view, picture.size());

    // Inside the faces, all is drawn; away from them, nothing. Near an edge
    // either may be: rasterising rules differ by a pixel.
    constexpr int kEdge = 2;
    int wrongInside = 0, wrongOutside = 0, inside = 0;
    std::set<QRgb> shades;
    QRect drawnBox, faceBox;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            int near = 0, all = 0;
            for (int dy = -kEdge; dy <= kEdge; ++dy)
                for (int dx = -kEdge; dx <= kEdge; ++dx) {
                    const QPoint p(x + dx, y + dy);
                    ++all;
                    near += mask.rect().contains(p) && qGray(mask.pixel(p)) != 0;
                }
            const QRgb colour = picture.pixel(x, y);
            const bool drawn = colour != background;
            if (drawn)
                drawnBox |= QRect(x, y, 1, 1);
            if (qGray(mask.pixel(x, y)) != 0)
                faceBox |= QRect(x, y, 1, 1);
            if (near == all) {
                ++inside;
                wrongInside += !drawn;
                shades.insert(colour);
            } else if (near == 0) {
                wrongOutside += drawn;
            }
        }
    EXPECT_GT(inside, 1000);
    EXPECT_EQ(wrongInside, 0);
    EXPECT_EQ(wrongOutside, 0);
    // The first view frames the whole mesh: it fills the view one way.
    EXPECT_TRUE(QRect(QPoint(0, 0), picture.size()).adjusted(1, 1, -1, -1).contains(faceBox));
    EXPECT_GT(
        std::max(double(drawnBox.width()) / picture.width(), double(drawnBox.height()) / picture.height()),
        0.7);
    // Lit from the eye: the slopes give many shades, not one flat colour.
    EXPECT_GE(shades.size(), 10u);
    int darkest = 255, brightest = 0;
    for (QRgb shade : shades) {
        darkest = std::min(darkest, qGray(shade));
        brightest = std::max(brightest, qGray(shade));
    }
    EXPECT_GT(brightest - darkest, 30);
}

TEST_F(PreviewViewTest, TheMouseTurnsZoomsAndPansAndHomeGoesBack)
{
    fewLines();
    PreviewView *view = openPreview();
    ASSERT_NE(view, nullptr);
    const QImage first = view->grabFramebuffer();
    const QPoint middle(view->width() / 2, view->height() / 2);

    struct Gesture {
        const char *what;
        std::function<void()> act;
    };
    const Gesture gestures[] = {
        {"a drag turns",
         [&] {
             QTest::mousePress(view, Qt::LeftButton, {}, middle);
             QTest::mouseMove(view, middle + QPoint(60, 25));
             QTest::mouseRelease(view, Qt::LeftButton, {}, middle + QPoint(60, 25));
         }},
        {"the middle button pans",
         [&] {
             QTest::mousePress(view, Qt::MiddleButton, {}, middle);
             QTest::mouseMove(view, middle + QPoint(40, 0));
             QTest::mouseRelease(view, Qt::MiddleButton, {}, middle + QPoint(40, 0));
         }},
        {"Shift and a drag pan",
         [&] {
             QTest::mousePress(view, Qt::LeftButton, Qt::ShiftModifier, middle);
             QTest::mouseMove(view, middle + QPoint(0, 30));
             QTest::mouseRelease(view, Qt::LeftButton, Qt::ShiftModifier, middle + QPoint(0, 30));
         }},
        {"the wheel zooms",
         [&] {
             QWheelEvent wheel(middle, view->mapToGlobal(middle), {}, {0, 240}, Qt::NoButton, {},
                               Qt::NoScrollPhase, false);
             QCoreApplication::sendEvent(view, &wheel);
         }},
    };
    for (const Gesture &g : gestures) {
        SCOPED_TRACE(g.what);
        g.act();
        EXPECT_FALSE(view->camera().atFirstView());
        const QImage moved = view->grabFramebuffer();
        EXPECT_NE(moved, first);
        shoot(moved, "moved.png");
        QTest::keyClick(view, Qt::Key_Home);
        EXPECT_EQ(view->grabFramebuffer(), first);
    }
    // "Vue initiale" does what Home does, and Home works from the button too.
    for (int press = 0; press < 2; ++press) {
        QTest::mousePress(view, Qt::LeftButton, {}, middle);
        QTest::mouseMove(view, middle + QPoint(-80, 0));
        QTest::mouseRelease(view, Qt::LeftButton, {}, middle + QPoint(-80, 0));
        ASSERT_NE(view->grabFramebuffer(), first);
        if (press == 0)
            QTest::mouseClick(box->preview()->resetButton(), Qt::LeftButton);
        else
            QTest::keyClick(box->preview()->resetButton(), Qt::Key_Home);
        EXPECT_EQ(view->grabFramebuffer(), first);
    }
}

TEST_F(PreviewViewTest, AnEmptyMeshShowsAShortText)
{
    fewLines();
    child->ligne_courante = 2; // one committed line: points, no face
    PreviewView *view = openPreview();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(box->preview()->windowTitle(), QStringLiteral("Aperçu 3D - 0 faces"));
    const QImage picture = view->grabFramebuffer();
    shoot(picture, "empty.png");
    // Only the background and the text's white, in the middle.
    const QRgb background = backgroundOf(picture);
    QRect text;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixel(x, y) != background)
                text |= QRect(x, y, 1, 1);
    ASSERT_FALSE(text.isEmpty()) << "no text";
    EXPECT_NEAR(text.center().x(), picture.width() / 2, 3);
    EXPECT_NEAR(text.center().y(), picture.height() / 2, 3);
    EXPECT_LT(text.width(), picture.width() / 2);
    EXPECT_TRUE(errors.messages().isEmpty());
}

TEST_F(PreviewViewTest, FollowsTheSettingsAndLeavesTheNumbersAlone)
{
    fewLines();
    QTest::mouseClick(box->Button1, Qt::LeftButton);
    const QString counts = box->ptsfac->text();
    const std::vector<std::int32_t> numbers = numbersInTable();
    PreviewView *view = openPreview();
    ASSERT_NE(view, nullptr);
    const QImage at60 = view->grabFramebuffer();

    // A new angle: the same faces, seen elsewhere.
    typeInto(box->spinangle, QStringLiteral("30"));
    EXPECT_EQ(box->preview()->windowTitle(), QStringLiteral("Aperçu 3D - 14 faces"));
    const QImage at30 = view->grabFramebuffer();
    shoot(at30, "angle30.png");
    EXPECT_NE(at30, at60);
    // Every other row: fewer faces.
    typeInto(box->SpinResol, QStringLiteral("10"));
    EXPECT_EQ(box->preview()->windowTitle(), QStringLiteral("Aperçu 3D - 4 faces"));
    // Back to the first values: the first picture (and the first view).
    typeInto(box->SpinResol, QStringLiteral("5"));
    typeInto(box->spinangle, QStringLiteral("60"));
    EXPECT_EQ(view->grabFramebuffer(), at60);
    // "Evaluer" draws again too: a table changed behind the view shows.
    child->lignes.at(1, 5).x = 0;
    QTest::mouseClick(box->Button1, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(box->preview()->windowTitle(), QStringLiteral("Aperçu 3D - 13 faces"));
    child->lignes.at(1, 5).x = 113;

    // The view numbered in its own storage: the table holds the numbers
    // "Evaluer" left, and closing the view leaves the dialog as it was.
    QTest::mouseClick(box->Button1, Qt::LeftButton);
    EXPECT_EQ(box->ptsfac->text(), counts);
    box->preview()->close();
    EXPECT_EQ(numbersInTable(), numbers);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->ptsfac->text(), counts);
    EXPECT_EQ(box->spinangle->value(), 60);
    EXPECT_TRUE(errors.messages().isEmpty()) << errors.messages().join(";").toStdString();
}

// The view opened and redrawn for new settings after an operation: the
// table's lines stay those the history holds, and the mesh is the one of a
// table of its own.
TEST_F(PreviewViewTest, OpenedAndRedrawnAfterAnOperationItCopiesNoLine)
{
    using namespace preview_sharing;
    const std::shared_ptr<const scan::Operation> op = traceAllRecorded(child);
    ASSERT_NE(op, nullptr);
    ASSERT_FALSE(op->lignesEntieres.empty());
    setParameters(5, 25, 60);
    const std::vector<Holding> before = holdings(child->lignes);
    PreviewView *view = openPreview();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(holdings(child->lignes) == before) << "opening the view copied a line";
    for (const char *step : {"3", "5"}) {
        SCOPED_TRACE(step);
        typeInto(box->SpinResol, QString::fromLatin1(step));
        EXPECT_TRUE(holdings(child->lignes) == before) << "redrawing the view copied a line";
    }
    EXPECT_TRUE(sharedWithTable(*op, child->lignes));
    exporting::PreviewNumbers own;
    const exporting::PreviewMesh alone = exporting::buildPreviewMesh(
        privateCopy(child->lignes), child->ligne_courante,
        [] {
            return exporting::SamplingParams{5, kHeight};
        },
        exporting::cameraFor(60, 25), own);
    ASSERT_GT(alone.faces, 0);
    EXPECT_EQ(view->mesh().positions, alone.positions);
    EXPECT_EQ(view->mesh().triangles, alone.triangles);
    EXPECT_TRUE(errors.messages().isEmpty()) << errors.messages().join(";").toStdString();
}

TEST_F(PreviewViewTest, TakesInputWhileTheDialogIsUpAndClosesWithIt)
{
    fewLines();
    bool turned = false, closed = false;
    // Runs inside the dialog's own modal loop.
    QTimer::singleShot(0, box.get(), [&] {
        QTest::mouseClick(box->boutonapercu, Qt::LeftButton);
        PreviewWindow *window = box->preview();
        if (!window || !QTest::qWaitForWindowExposed(window) || !window->view()) {
            box->close();
            return;
        }
        // Through the window system, where a modal dialog blocks other windows.
        PreviewView *view = window->view();
        QWindow *handle = window->windowHandle();
        const QPoint from = view->mapTo(window, QPoint(view->width() / 2, view->height() / 2));
        QTest::mousePress(handle, Qt::LeftButton, {}, from);
        QTest::mouseMove(handle, from + QPoint(50, 10));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, from + QPoint(50, 10));
        turned = !view->camera().atFirstView();
        // "Enregistrer", cancelled, closes the dialog and the view with it.
        box->setSaveNameChooser([](const QString &) { return std::nullopt; });
        QTest::mouseClick(box->BitBtn1, Qt::LeftButton);
        closed = !window->isVisible();
    });
    box->exec();
    EXPECT_TRUE(turned) << "the view took no input beside the modal dialog";
    EXPECT_TRUE(closed) << "the view stayed open";

    // Shown again, it follows the dialog's values as they are then.
    box->show();
    QTest::mouseClick(box->boutonapercu, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box->preview()));
    EXPECT_EQ(box->preview()->windowTitle(), QStringLiteral("Aperçu 3D - 14 faces"));
    box->close();
    EXPECT_FALSE(box->preview()->isVisible());
}

TEST_F(PreviewViewTest, OpenGLFailingAtItsFirstDrawLeavesAMessage)
{
    fewLines();
    PreviewView *view = openPreview();
    ASSERT_NE(view, nullptr);
    PreviewWindow *window = box->preview();
    // What the view tells when its shaders do not build.
    emit view->failed(QStringLiteral("0:1(1): error: no shaders here\n"));
    QCoreApplication::processEvents();
    EXPECT_EQ(window->view(), nullptr);
    EXPECT_TRUE(window->message()->isVisible());
    EXPECT_EQ(window->message()->text(),
              PreviewWindow::noOpenGLText() + QStringLiteral("\n\n0:1(1): error: no shaders here"));
    EXPECT_FALSE(window->resetButton()->isEnabled());
    // The window goes on following the dialog, without a view.
    typeInto(box->SpinResol, QStringLiteral("10"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Aperçu 3D - 4 faces"));
    QTest::keyClick(window, Qt::Key_Home);
    box->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(errors.messages().isEmpty()) << errors.messages().join(";").toStdString();
}

} // namespace
