#pragma once
// A scan window on its own: the four toolbar fields and the cut button beside
// a QMdiArea, with a picture made by the test drawn into both images.

#include "platform/codecs/picture.h"
#include "scan/Childwin.h"
#include "scan_pictures.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMdiArea>
#include <QRadioButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace scan_test {

struct Harness {
    QWidget principale;
    platform::SpinEdit *SpinDistance;
    platform::SpinEdit *SpinLimite;
    platform::SpinEdit *SpinLigne;
    platform::SpinEdit *Spinzone;
    QRadioButton *boutoncut;
    QMdiArea *zone_mdi;
    scan::TMDIChild *enfant = nullptr;
    scan::TraceBuffer tampon; // the program's one trace buffer, empty as at start

    Harness()
    {
        auto *layout = new QVBoxLayout(&principale);
        const auto champ = [&](int minimum, int maximum, int valeur) {
            auto *spin = new platform::SpinEdit(&principale);
            spin->setMinimum(minimum);
            spin->setMaximum(maximum);
            spin->setValue(valeur);
            layout->addWidget(spin);
            return spin;
        };
        SpinDistance = champ(0, 0, 5);
        SpinLimite = champ(1, 120, 10);
        SpinLigne = champ(1, 1, 1);
        Spinzone = champ(0, 0, 3);
        boutoncut = new QRadioButton(QStringLiteral("Couper"), &principale);
        layout->addWidget(boutoncut);
        zone_mdi = new QMdiArea(&principale);
        layout->addWidget(zone_mdi, 1);
        principale.resize(800, 600);
        principale.move(40, 30);
        principale.show();
        principale.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&principale));
    }

    scan::ToolbarControls toolbar() const
    {
        return {SpinDistance, SpinLimite, SpinLigne, Spinzone, boutoncut};
    }

    // Opens a scan window and shows the picture as the main window does.
    scan::TMDIChild *ouvre(const QImage &image)
    {
        enfant = new scan::TMDIChild(toolbar(), tampon, zone_mdi);
        if (!image.isNull()) {
            platform::RasterPicture picture(image.convertToFormat(QImage::Format_ARGB32));
            enfant->showPicture(picture);
        }
        QApplication::processEvents();
        return enfant;
    }

    // A text typed into a field, read as it stands (no bounds applied).
    static void tape(platform::SpinEdit *spin, const QString &texte)
    {
        spin->findChild<QLineEdit *>()->setText(texte);
    }
    static void tape(platform::SpinEdit *spin, long long v) { tape(spin, QString::number(v)); }

    // The colour at (x, y) of the newest window's working image.
    platform::Colour marque(int x, int y) const { return enfant->Image1->bitmap().pixel(x, y); }
};

// Every test starts from an empty trace buffer, as at program start.
class ScanTest : public ::testing::Test {
protected:
    void SetUp() override { h = std::make_unique<Harness>(); }
    void TearDown() override { h.reset(); }

    std::unique_ptr<Harness> h;
};

} // namespace scan_test
