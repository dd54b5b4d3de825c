// Recovery on the real program: traces not saved when the program ends
// (or a window closes) are offered at the next start in a bar that takes no
// input away; "Rouvrir" opens them as they were, "Ignorer" lets them go; a
// scan saved by the user is not offered.

#include "shell_fixture.h"
#include "support/scan_input.h"

#include <QAction>
#include <QLabel>
#include <QToolBar>

using namespace shell_test;

namespace {

constexpr int kLineColumn = 40;

class RecoveryBarTest : public ShellTest {
protected:
    void SetUp() override
    {
        // Entries of earlier test programs do not belong to this one.
        QDir(scan::defaultRecoveryFolder()).removeRecursively();
        ShellTest::SetUp();
    }
    scan::TMDIChild *openLine()
    {
        QImage img(120, 80, QImage::Format_RGB32);
        img.fill(qRgb(32, 32, 32));
        for (int y = 0; y < img.height(); ++y)
            img.setPixel(kLineColumn, y, qRgb(255, 32, 32));
        EXPECT_TRUE(img.save(dir.filePath(QStringLiteral("ligne.bmp")), "BMP"));
        return open(dir.filePath(QStringLiteral("ligne.bmp")));
    }
    void restart()
    {
        app.reset();
        app = std::make_unique<shell::TApplication>();
        form = app->MainForm;
    }
    QAction *barButton(const char *text) const
    {
        return form->RecoveryBar->findChild<QAction *>(QString::fromUtf8(text));
    }
};

TEST_F(RecoveryBarTest, UnsavedTracesAreOfferedAtTheNextStartAndReopenAsTheyWere)
{
    EXPECT_FALSE(form->RecoveryBar->isVisible()); // nothing left by an earlier run
    scan::TMDIChild *w = openLine();
    testing_support::clickOnto(w, kLineColumn - 2, 3); // a trace, not committed
    testing_support::typeInto(w, 'w');
    testing_support::clickOnto(w, kLineColumn - 2, 3); // line 1 committed, line 2 traced again
    const auto tampon = form->traceBuffer().pts_ligne;
    std::vector<std::int32_t> table;
    for (int r = 1; r <= scan::kTableRows; ++r)
        table.push_back(w->lignes.at(1, r).x);
    ASSERT_NE(table[10], 0);

    restart();
    ASSERT_TRUE(form->RecoveryBar->isVisible());
    EXPECT_TRUE(form->RecoveryLabel->text().contains(QStringLiteral("Un scan non enregistré")));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    barButton("Rouvrir")->trigger();
    EXPECT_FALSE(form->RecoveryBar->isVisible());
    ASSERT_EQ(form->scanWindows().size(), 1);
    scan::TMDIChild *back = form->scanWindows().first();
    for (int r = 1; r <= scan::kTableRows; ++r)
        ASSERT_EQ(back->lignes.at(1, r).x, table[std::size_t(r - 1)]) << r;
    EXPECT_EQ(form->traceBuffer().pts_ligne, tampon);
    EXPECT_EQ(back->ligne_courante, 2);
    EXPECT_TRUE(errors.messages().isEmpty()) << errors.messages().join(";").toStdString();

    restart(); // reopened and kept again: still offered, until turned down
    ASSERT_TRUE(form->RecoveryBar->isVisible());
    barButton("Ignorer")->trigger();
    EXPECT_EQ(form->scanWindows().size(), 0);
    restart();
    EXPECT_FALSE(form->RecoveryBar->isVisible());
}

TEST_F(RecoveryBarTest, ASavedScanIsNotOffered)
{
    scan::TMDIChild *w = openLine();
    testing_support::clickOnto(w, kLineColumn - 2, 3);
    form->setScanNameChooser(
        [this](const QString &) { return dir.filePath(QStringLiteral("ligne.tramivo")); });
    form->FileSaveScanItem->trigger();
    ASSERT_TRUE(QFile::exists(dir.filePath(QStringLiteral("ligne.tramivo"))));
    restart();
    EXPECT_FALSE(form->RecoveryBar->isVisible());
}

} // namespace
