/*
 * Checks the pixel contract of Bitmap through its public calls: a new bitmap is white, empty sizes
 * give a null one, and coordinates outside read black and ignore writes. Colours go in through
 * setPixel and are read back both through pixel() and through the QImage behind it, which shows
 * the different channel order of the two. Copies and bitmaps made from a QImage must not share
 * later writes, and sizes that cannot be allocated must throw instead of yielding a null bitmap.
 */
#include "platform/codecs/bitmap.h"
#include "platform/codecs/error.h"

#include <gtest/gtest.h>
#include <limits>

using platform::Bitmap;
using platform::Colour;

TEST(Bitmap, NewBitmapIsWhiteAndOfItsSize)
{
    Bitmap b(7, 5);
    ASSERT_FALSE(b.isNull());
    EXPECT_EQ(b.width(), 7);
    EXPECT_EQ(b.height(), 5);
    EXPECT_EQ(b.image().format(), QImage::Format_RGB32);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            ASSERT_EQ(b.pixel(x, y), 0xFFFFFFu) << x << "," << y;
}

TEST(Bitmap, EmptySizesGiveANullBitmapThatReadsBlackAndIgnoresWrites)
{
    for (auto [w, h] : {std::pair{0, 5}, {5, 0}, {-3, 4}, {0, 0}}) {
        Bitmap b(w, h);
        EXPECT_TRUE(b.isNull());
        b.setPixel(0, 0, 0x123456);
        EXPECT_EQ(b.pixel(0, 0), 0u);
    }
}

TEST(Bitmap, ColourValuesHoldRedInTheLowByte)
{
    Bitmap b(3, 1);
    const Colour pureRed = 0x0000FF, pureBlue = 0xFF0000, mixed = 0x123456;
    b.setPixel(0, 0, pureRed);
    b.setPixel(1, 0, pureBlue);
    b.setPixel(2, 0, mixed);
    EXPECT_EQ(b.pixel(0, 0), pureRed);
    EXPECT_EQ(b.pixel(1, 0), pureBlue);
    EXPECT_EQ(b.pixel(2, 0), mixed);
    EXPECT_EQ(b.image().pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(b.image().pixel(1, 0), qRgb(0, 0, 255));
    // 0x123456 has red 0x56 in its low byte, while qRgb takes red first.
    EXPECT_EQ(b.image().pixel(2, 0), qRgb(0x56, 0x34, 0x12));
    // Bits above the 24 colour bits are ignored.
    b.setPixel(0, 0, 0xAB00FF00u);
    EXPECT_EQ(b.pixel(0, 0), 0x00FF00u);
}

TEST(Bitmap, OutsideReadsAreBlackAndOutsideWritesDoNothing)
{
    Bitmap b(4, 3);
    const int big = std::numeric_limits<int>::max(), small = std::numeric_limits<int>::min();
    // Covers each side by one pixel, then the extremes of int, where index arithmetic done before
    // a range check would overflow.
    const std::pair<int, int> outside[] = {{-1, 0},  {0, -1},  {4, 0},   {0, 3},        {4, 3},
                                           {-1, -1}, {big, 0}, {0, big}, {small, small}};
    for (auto [x, y] : outside) {
        EXPECT_EQ(b.pixel(x, y), 0u) << x << "," << y;
        b.setPixel(x, y, 0x123456);
    }
    // A stray write that wrapped into a neighbouring row would show up here.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(b.pixel(x, y), 0xFFFFFFu) << x << "," << y;
    // The corners are inside.
    b.setPixel(3, 2, 0x010203);
    EXPECT_EQ(b.pixel(3, 2), 0x010203u);
}

TEST(Bitmap, CopiesAreIndependent)
{
    Bitmap a(2, 2);
    Bitmap b = a;
    b.setPixel(1, 1, 0);
    EXPECT_EQ(a.pixel(1, 1), 0xFFFFFFu);
    EXPECT_EQ(b.pixel(1, 1), 0u);

    QImage argb(2, 1, QImage::Format_ARGB32);
    argb.setPixel(0, 0, qRgba(10, 20, 30, 255));
    argb.setPixel(1, 0, qRgba(40, 50, 60, 255));
    Bitmap c = Bitmap::fromImage(argb);
    EXPECT_EQ(c.image().format(), QImage::Format_RGB32);
    // 10, 20, 30 are 0x0A, 0x14, 0x1E, so with red lowest the value is 0x1E140A.
    EXPECT_EQ(c.pixel(0, 0), 0x1E140Au);
    EXPECT_EQ(c.pixel(1, 0), 0x3C3228u);
    // This source already has the bitmap's format, so no conversion forces a copy; the write to d
    // must still leave it unchanged.
    QImage rgb32(1, 1, QImage::Format_RGB32);
    rgb32.fill(qRgb(1, 2, 3));
    Bitmap d = Bitmap::fromImage(rgb32);
    d.setPixel(0, 0, 0);
    EXPECT_EQ(rgb32.pixel(0, 0), qRgb(1, 2, 3));
    EXPECT_TRUE(Bitmap::fromImage(QImage()).isNull());
}

TEST(Bitmap, PixelsThatCannotBeAllocatedFailWithMemoireInsuffisante)
{
    const std::pair<int, int> huge[] = {
        {1 << 20, 1 << 20}, // 4 TiB
        {std::numeric_limits<int>::max(), std::numeric_limits<int>::max()},
        {std::numeric_limits<int>::max(), 1}, // one row wider than an image may be
    };
    for (auto [w, h] : huge) {
        try {
            Bitmap b(w, h);
            ADD_FAILURE() << "no failure for " << w << " x " << h;
        } catch (const platform::Error &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Mémoire insuffisante"));
        }
    }
}
