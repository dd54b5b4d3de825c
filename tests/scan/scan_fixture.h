#pragma once
// A scan window on its own: the four toolbar fields and the cut button beside
// a QMdiArea, with a picture made by the test drawn into both images.

#include "platform/codecs/picture.h"
#include "scan/Childwin.h"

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

// Colour values as the program stores them: red in bits 0-7.
inline platform::Colour valeur(int r, int g, int b)
{
    return platform::Colour(r | (g << 8) | (b << 16));
}

inline constexpr QRgb kFond = 0xFF202020; // dark grey background

// A picture of the given size filled with the background colour.
inline QImage fond(int w, int h, QRgb couleur = kFond)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(couleur);
    return img;
}

// Paints a one-pixel vertical line on rows [y1, y2] of column x.
inline void ligne_verticale(QImage &img, int x, int y1, int y2, QRgb couleur)
{
    for (int y = y1; y <= y2; ++y)
        img.setPixel(x, y, couleur);
}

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

    // Opens a scan window and loads the picture as the main window does.
    scan::TMDIChild *ouvre(const QImage &image)
    {
        enfant = new scan::TMDIChild(toolbar(), tampon, zone_mdi);
        if (!image.isNull())
            charge(enfant, image);
        QApplication::processEvents();
        return enfant;
    }

    static void charge(scan::TMDIChild *w, const QImage &image)
    {
        platform::RasterPicture picture(image.convertToFormat(QImage::Format_ARGB32));
        w->showPicture(picture);
    }

    // A text typed into a field, read as it stands (no bounds applied).
    static void tape(platform::SpinEdit *spin, const QString &texte)
    {
        spin->findChild<QLineEdit *>()->setText(texte);
    }
    static void tape(platform::SpinEdit *spin, long long v) { tape(spin, QString::number(v)); }

    // Moves the mouse over Image1 to a position in control pixels.
    void survole(int x, int y)
    {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, y), enfant->Image1->mapToGlobal(QPointF(x, y)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(enfant->Image1, &move);
    }

    // The mouse to picture pixel (x, y) at the normal scale, then a left click there.
    void clique(int x, int y)
    {
        survole(x, y);
        QTest::mouseClick(enfant->Image1, Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
    }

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
