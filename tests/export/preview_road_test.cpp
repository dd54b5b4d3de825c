// The 3D view on the real program under Xvfb: the example photograph traced
// with "Tracer toutes les lignes", "Exporter sous...", angle 60, then
// "Aperçu 3D" (with the photograph's line spacing). With TRAMIVO_PREVIEW_SHOTS naming a folder, the window is
// saved there as example.png (the README's picture).

#include "export/preview_view.h"
#include "export_fixture.h"

#include <gtest/gtest.h>

#include <QLineEdit>

using namespace export_fixture;
using exporting::PreviewWindow;

namespace {

constexpr int kExampleLineSpacing = 85;

class PreviewRoadTest : public ProgramFixture { };

TEST_F(PreviewRoadTest, TheExamplePhotographTracedShowsItsSurface)
{
    platform::runHandler(
        [&] { form->OpenScanWindow(QStringLiteral(TRAMIVO_SOURCE_DIR "/docs/exemple.jpg")); });
    QCoreApplication::processEvents();
    child = form->dernier_enfant.data();
    ASSERT_NE(child, nullptr);
    choose(child->tracertoutes1, 10, 10); // a row every line crosses
    ASSERT_GE(spinLigne(), 8) << "the example's seven lines were not traced";

    Tsaveasbox *box = app->saveasbox;
    std::int64_t faces = -1;
    QImage shot;
    QTimer::singleShot(0, box, [&] {
        box->spinangle->findChild<QLineEdit *>()->setText(QStringLiteral("60"));
        // The example's lines lie some 85 pixels apart.
        box->SpinDistlign->findChild<QLineEdit *>()->setText(QString::number(kExampleLineSpacing));
        QTest::mouseClick(box->boutonapercu, Qt::LeftButton);
        PreviewWindow *window = box->preview();
        if (window && QTest::qWaitForWindowExposed(window) && window->view()) {
            faces = window->view()->mesh().faces;
            shot = window->grab().toImage();
        }
        box->close();
    });
    form->FileSaveAsItem->trigger();
    EXPECT_TRUE(errors.messages().isEmpty()) << errors.messages().join(";").toStdString();

    // Six strips between the seven lines, each down most of the 120 rows sampled.
    EXPECT_GT(faces, 6 * 80);
    ASSERT_FALSE(shot.isNull()) << "no 3D view";
    const QByteArray shots = qgetenv("TRAMIVO_PREVIEW_SHOTS");
    if (!shots.isEmpty())
        shot.save(QString::fromLocal8Bit(shots) + QStringLiteral("/example.png"));
    // The surface fills the middle of the view.
    const QRgb background = shot.pixel(2, 2);
    EXPECT_NE(shot.pixel(shot.width() / 2, shot.height() / 2 - 20), background);
}

} // namespace
