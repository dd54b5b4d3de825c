/*
 * Runs an image control inside a real, exposed host window and checks its size rules, its
 * on-demand bitmap, its painting and its mouse signals. Every test gets a new host and control
 * from SetUp(), then changes the bitmap, the size or the stretch and auto-size switches. Painting
 * is judged from outside: the window or control is grabbed into an RGB32 image and compared pixel
 * by pixel. The host's colour marks the places where the control paints nothing.
 */
#include "platform/codecs/error.h"
#include "platform/widgets/imagecontrol.h"

#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <random>

using platform::Bitmap;
using platform::ImageControl;

namespace {

// Full alpha matters: QImage::pixel() on an RGB32 image returns 0xFF in the top byte, so a
// constant without it would never compare equal.
constexpr QRgb kBackground = 0xFFFF00FFu; // the host's colour, magenta

// An image control on a shown host window whose background is magenta.
class ImageControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host = std::make_unique<QWidget>();
        host->resize(400, 300);
        QPalette pal = host->palette();
        pal.setColor(QPalette::Window, QColor::fromRgb(kBackground));
        host->setPalette(pal);
        host->setAutoFillBackground(true);
        // Created before show(), so the child becomes visible together with its parent; a child
        // added to a visible widget would need its own show().
        control = new ImageControl(host.get());
        control->setGeometry(0, 0, 201, 177);
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    }

    // What the screen shows over the control's area.
    QImage shown(QSize area = {}) const
    {
        // A default QSize is -1 by -1 and counts as empty, which picks the whole control. A larger
        // area takes in some of the host around it.
        if (area.isEmpty())
            area = control->size();
        return host->grab(QRect(QPoint(0, 0), area)).toImage().convertToFormat(QImage::Format_RGB32);
    }

    // Puts the block's column in byte 2 and its row in byte 1, over a fixed low byte. With block
    // 1, pixel (2, 1) gets 17 * 2 + 1 = 0x23 and 29 * 1 + 3 = 0x20, so 0x232055.
    static Bitmap blocks(int w, int h, int block)
    {
        // Distinct colours per block of block x block pixels.
        Bitmap b(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                b.setPixel(x, y,
                           0x010000u * (17 * (x / block) + 1) + 0x000100u * (29 * (y / block) + 3) + 0x55u);
        return b;
    }

    // Owns the control through Qt's parent link; control is a plain pointer that dies with it.
    std::unique_ptr<QWidget> host;
    ImageControl *control = nullptr;
};

TEST_F(ImageControlTest, CanvasCreatesAWhiteBitmapOfTheCurrentSizeOnFirstUseOnly)
{
    EXPECT_FALSE(control->hasBitmap());
    EXPECT_TRUE(control->bitmap().isNull());
    control->setControlHeight(48);
    control->setControlWidth(64);
    Bitmap &canvas = control->canvas();
    ASSERT_TRUE(control->hasBitmap());
    EXPECT_EQ(canvas.size(), QSize(64, 48));
    EXPECT_EQ(canvas.pixel(0, 0), 0xFFFFFFu);
    EXPECT_EQ(canvas.pixel(63, 47), 0xFFFFFFu);
    canvas.setPixel(5, 6, 0x123456);
    // Later size requests and canvas() calls keep the same bitmap.
    control->setControlWidth(10);
    EXPECT_EQ(control->canvas().size(), QSize(64, 48));
    EXPECT_EQ(control->canvas().pixel(5, 6), 0x123456u);
    EXPECT_EQ(&control->canvas(), &control->bitmap());
}

TEST_F(ImageControlTest, CanvasOfAnEmptyControlIsNullAndAnUnallocatableOneFails)
{
    control->setControlWidth(0);
    EXPECT_TRUE(control->canvas().isNull());
    control->canvas().setPixel(0, 0, 0); // does nothing, reports nothing
    EXPECT_EQ(control->canvas().pixel(0, 0), 0u);

    // 16777215 squared is about 2.8e14 pixels, more than can be allocated. The size is asserted
    // first to be sure that canvas() really faces that request.
    control->setControlWidth(QWIDGETSIZE_MAX);
    control->setControlHeight(QWIDGETSIZE_MAX);
    ASSERT_EQ(control->size(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    EXPECT_THROW(control->canvas(), platform::Error);
    EXPECT_FALSE(control->hasBitmap());
}

TEST_F(ImageControlTest, AutoSizeTakesTheBitmapsSizeAndIgnoresSizeRequests)
{
    // Starts from 201 x 177. Auto-size on gives 30 x 20, both requests for 100 are ignored, and
    // the new bitmap gives 12 x 34. With auto-size off, width and height each announce once, the
    // -5 ending as 0; switching it on again returns to 12 x 34.
    QSignalSpy sizes(control, &ImageControl::sizeChanged);
    control->setBitmap(Bitmap(30, 20));
    EXPECT_EQ(control->size(), QSize(201, 177)); // auto-size is off by design
    control->setAutoSize(true);
    EXPECT_EQ(control->size(), QSize(30, 20));
    control->setControlWidth(100);
    control->setControlHeight(100);
    EXPECT_EQ(control->size(), QSize(30, 20));
    control->setBitmap(Bitmap(12, 34));
    EXPECT_EQ(control->size(), QSize(12, 34));

    control->setAutoSize(false);
    control->setControlWidth(100);
    control->setControlHeight(-5);
    EXPECT_EQ(control->size(), QSize(100, 0));
    control->setAutoSize(true);
    EXPECT_EQ(control->size(), QSize(12, 34));

    // Every change was announced, once.
    const QList<QList<QVariant>> expected = {{30, 20}, {12, 34}, {100, 34}, {100, 0}, {12, 34}};
    EXPECT_EQ(QList<QList<QVariant>>(sizes), expected);
}

TEST_F(ImageControlTest, AutoSizeWithoutABitmapKeepsObeyingSizeRequests)
{
    control->setAutoSize(true);
    control->setControlWidth(64);
    control->setControlHeight(48);
    EXPECT_EQ(control->size(), QSize(64, 48));
    // From here a bitmap exists, created by canvas() at the requested size, so auto-size takes
    // hold and the width of 10 has no effect.
    EXPECT_EQ(control->canvas().size(), QSize(64, 48));
    control->setControlWidth(10);
    EXPECT_EQ(control->size(), QSize(64, 48));
}

TEST_F(ImageControlTest, NormalSizeShowsThePixelsWhereTheyAre)
{
    const Bitmap b = blocks(16, 9, 1);
    control->setBitmap(b);
    control->setAutoSize(true);
    control->setStretch(false);
    const QImage img = shown();
    ASSERT_EQ(img.size(), QSize(16, 9));
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(platform::colourFromRgb32(img.pixel(x, y)), b.pixel(x, y)) << x << "," << y;
}

TEST_F(ImageControlTest, DoubledSizeShowsEachPixelAsATwoByTwoBlock)
{
    const Bitmap b = blocks(16, 9, 1);
    control->setBitmap(b);
    control->setAutoSize(false);
    control->setStretch(true);
    control->setControlWidth(32);
    control->setControlHeight(18);
    const QImage img = shown();
    // Integer division maps four outputs to one source pixel: (4, 2), (5, 2), (4, 3) and (5, 3)
    // all show (2, 1).
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(platform::colourFromRgb32(img.pixel(x, y)), b.pixel(x / 2, y / 2)) << x << "," << y;
}

TEST_F(ImageControlTest, HalvedSizeShowsOnePixelOfEachTwoByTwoBlock)
{
    // All four pixels of a 2 x 2 block share a colour, so the check holds whichever of them the
    // scaler picks. Output (3, 2) is compared with source (6, 4).
    const Bitmap b = blocks(16, 10, 2);
    control->setBitmap(b);
    control->setAutoSize(false);
    control->setStretch(true);
    control->setControlWidth(8);
    control->setControlHeight(5);
    const QImage img = shown();
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(platform::colourFromRgb32(img.pixel(x, y)), b.pixel(2 * x, 2 * y)) << x << "," << y;
}

TEST_F(ImageControlTest, WithoutStretchTheBitmapSitsAtTheTopLeftUnscaled)
{
    const Bitmap b = blocks(16, 9, 1);
    control->setBitmap(b);
    control->setStretch(false);
    control->setControlWidth(40);
    control->setControlHeight(30);
    // Ten pixels beyond the 40 x 30 control on both axes. The background must show in the
    // control's own empty part, columns 16 to 39, as well as outside it.
    QImage img = shown(QSize(50, 40));
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x) {
            const QRgb expected = x < 16 && y < 9 ? platform::rgb32FromColour(b.pixel(x, y)) : kBackground;
            ASSERT_EQ(img.pixel(x, y), expected) << x << "," << y;
        }
    // Smaller than the bitmap: cut off at the control's edge.
    control->setControlWidth(5);
    control->setControlHeight(4);
    img = shown(QSize(8, 6));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            const QRgb expected = x < 5 && y < 4 ? platform::rgb32FromColour(b.pixel(x, y)) : kBackground;
            ASSERT_EQ(img.pixel(x, y), expected) << x << "," << y;
        }
}

TEST_F(ImageControlTest, PartialRepaintsShowTheSamePixelsAsAFullOne)
{
    Bitmap b(37, 23);
    std::mt19937 random(7);
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x)
            b.setPixel(x, y, random() & 0xFFFFFFu);
    control->setBitmap(b);
    for (QSize size : {QSize(74, 46), QSize(101, 59), QSize(18, 11), QSize(13, 9)}) {
        control->setControlWidth(size.width());
        control->setControlHeight(size.height());
        const QImage full = control->grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (QRect part : {QRect(1, 1, 5, 3), QRect(7, 2, 3, 6), QRect(3, 5, 9, 1), QRect(0, 0, 1, 1)}) {
            part &= control->rect();
            // Paints just this rectangle, so the same source pixels must be chosen as when
            // painting starts at the control's origin.
            const QImage piece = control->grab(part).toImage().convertToFormat(QImage::Format_RGB32);
            EXPECT_EQ(piece, full.copy(part))
                << size.width() << "x" << size.height() << " part at " << part.x() << "," << part.y();
        }
    }
}

TEST_F(ImageControlTest, ManyPixelChangesGiveOneRepaintThatShowsThemAll)
{
    control->setControlWidth(50);
    control->setControlHeight(40);
    control->canvas();
    control->setStretch(false);
    // Lets paints still pending from the resizing happen before the counter is installed.
    QTest::qWait(20);
    int paints = 0;
    struct Counter : QObject {
        int &n;
        explicit Counter(int &count) : n(count) { }
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint)
                ++n;
            return false;
        }
    } counter(paints);
    control->installEventFilter(&counter);
    // The loop never returns to the event loop, so the 40 requests can merge into one pending
    // paint.
    for (int i = 0; i < 40; ++i) {
        control->canvas().setPixel(i, i, 0x0000FF);
        control->invalidate();
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return paints > 0; }));
    // Gives a second paint time to turn up before the count is read.
    QTest::qWait(20);
    EXPECT_EQ(paints, 1);
    const QImage img = shown();
    EXPECT_EQ(img.pixel(39, 39), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(39, 38), qRgb(255, 255, 255));
}

TEST_F(ImageControlTest, MousePressAndMoveReportControlPixels)
{
    control->setControlWidth(100);
    control->setControlHeight(80);
    QSignalSpy presses(control, &ImageControl::mousePressed);
    QSignalSpy moves(control, &ImageControl::mouseMoved);
    QTest::mousePress(control, Qt::LeftButton, Qt::ShiftModifier, QPoint(5, 7));
    QTest::mouseRelease(control, Qt::LeftButton, Qt::ShiftModifier, QPoint(5, 7));
    QTest::mousePress(control, Qt::RightButton, {}, QPoint(99, 0));
    QTest::mouseRelease(control, Qt::RightButton, {}, QPoint(99, 0));
    // Releases add nothing to this list. The arguments come as button, modifiers, x, y.
    ASSERT_EQ(presses.size(), 2);
    EXPECT_EQ(presses[0][0].value<Qt::MouseButton>(), Qt::LeftButton);
    EXPECT_EQ(presses[0][1].value<Qt::KeyboardModifiers>(), Qt::ShiftModifier);
    EXPECT_EQ(presses[0][2].toInt(), 5);
    EXPECT_EQ(presses[0][3].toInt(), 7);
    EXPECT_EQ(presses[1][0].value<Qt::MouseButton>(), Qt::RightButton);
    EXPECT_EQ(presses[1][2].toInt(), 99);
    EXPECT_EQ(presses[1][3].toInt(), 0);

    moves.clear();
    QTest::mouseMove(control, QPoint(9, 3));
    QTest::mouseMove(control, QPoint(42, 61));
    // More moves than the two sent are tolerated, so the checks count from the list's end.
    ASSERT_GE(moves.size(), 2);
    EXPECT_EQ(moves.last()[1].toInt(), 42);
    EXPECT_EQ(moves.last()[2].toInt(), 61);
    EXPECT_EQ(moves[moves.size() - 2][1].toInt(), 9);
    EXPECT_EQ(moves[moves.size() - 2][2].toInt(), 3);
}

} // namespace
