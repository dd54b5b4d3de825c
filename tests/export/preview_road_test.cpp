// The 3D view on the real program under Xvfb: the example photograph traced
// with "Tracer toutes les lignes", "Exporter sous...", "Evaluer" (which counts
// every line traced), angle 60, then "Aperçu 3D" (with the photograph's line
// spacing). With TRAMIVO_PREVIEW_SHOTS naming a folder, the window is saved
// there as example.png (the README's picture).

#include "export/preview_view.h"
#include "export_fixture.h"

#include <gtest/gtest.h>

#include <QLineEdit>

using namespace export_fixture;
using exporting::PreviewWindow;

namespace {

constexpr int kExampleLineSpacing = 85;
constexpr int kExampleLines = 7;

class PreviewRoadTest : public ProgramFixture { };

TEST_F(PreviewRoadTest, TheExamplePhotographTracedShowsItsSurface)
{
    platform::runHandler(
        [&] { form->OpenScanWindow(QStringLiteral(TRAMIVO_SOURCE_DIR "/docs/exemple.jpg")); });
    QCoreApplication::processEvents();
    child = form->dernier_enfant.data();
    ASSERT_NE(child, nullptr);
    choose(child->tracertoutes1, 10, 10); // a row every line crosses
    ASSERT_EQ(spinLigne(), kExampleLines + 1) << "the example's seven lines were not traced";

    Tsaveasbox *box = app->saveasbox;
    std::int64_t faces = -1;
    QImage shot;
    QString evalue;
    int resolution = 0;
    QTimer::singleShot(0, box, [&] {
        // "Evaluer" counts the points of every line the command traced.
        QTest::mouseClick(box->Button1, Qt::LeftButton);
        evalue = box->ptsfac->text();
        resolution = box->SpinResol->value();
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

    ASSERT_GT(resolution, 0);
    int attendus = 0;
    for (int ligne = 1; ligne <= kExampleLines; ++ligne) {
        int points = 0;
        for (int j = resolution; j <= child->Image1->height(); j += resolution)
            points += child->lignes.at(ligne, j).x != 0;
        EXPECT_GT(points, 0) << "line " << ligne;
        attendus += points;
    }
    EXPECT_TRUE(evalue.startsWith(QString::number(attendus) + QStringLiteral(" points")))
        << evalue.toStdString();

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
