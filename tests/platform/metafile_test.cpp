// Metafiles as pictures: the loader's size rules, damage found while
// loading rather than while drawing, and drawing onto a white bitmap.
#include "emf_builder.h"
#include "platform/codecs/bitmap.h"
#include "platform/codecs/error.h"
#include "platform/metafile/metafile.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

using platform::MetafileKind;
using testing_support::emf::Bytes;
using testing_support::emf::EmfBuilder;
using testing_support::emf::Fields;
using testing_support::emf::HeaderSpec;
namespace rec = testing_support::emf::record;

namespace {

// A frame of w x h pixels at 96 pixels an inch (0.01 mm units).
HeaderSpec frameOf(std::int64_t w, std::int64_t h)
{
    HeaderSpec spec;
    spec.frame = {0, 0, static_cast<std::int32_t>(w * 2540 / 96), static_cast<std::int32_t>(h * 2540 / 96)};
    return spec;
}

QString loadError(const Bytes &file, MetafileKind kind)
{
    try {
        platform::loadMetafile(file, kind);
    } catch (const platform::Error &e) {
        return e.message();
    }
    return {};
}

// A rectangle filled black by the stock black brush.
EmfBuilder blackSquare(const HeaderSpec &spec, std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b)
{
    EmfBuilder builder(spec);
    builder.add(rec::kSelectObject, Fields().u32(0x80000004u));
    builder.add(rec::kRectangle, Fields().i32(l).i32(t).i32(r).i32(b));
    return builder;
}

} // namespace

struct SizeCase {
    const char *name;
    std::int64_t width, height;
    bool loads;
};

class MetafileSize : public testing::TestWithParam<SizeCase> { };

TEST_P(MetafileSize, AbsurdSizesAreRefusedBeforeAnyBitmap)
{
    const SizeCase &c = GetParam();
    const Bytes file = EmfBuilder(frameOf(c.width, c.height)).bytes();
    QElapsedTimer timer;
    timer.start();
    const QString error = loadError(file, MetafileKind::Enhanced);
    if (c.loads) {
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    } else {
        EXPECT_EQ(error, QStringLiteral("MetaFichier incorrect"));
        EXPECT_LT(timer.elapsed(), 1000) << "refused quickly, without making the bitmap";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Metafile, MetafileSize,
    testing::Values(SizeCase{"Small", 40, 30, true}, SizeCase{"WidestSide", 65535, 1, true},
                    SizeCase{"SideTooLong", 65536, 1, false}, SizeCase{"TallestSide", 1, 65535, true},
                    SizeCase{"ExactlyTheMostPixels", 16384, 16384, true},
                    SizeCase{"OneRowTooMany", 16384, 16385, false}, SizeCase{"Enormous", 80000, 80000, false},
                    SizeCase{"NoWidth", 0, 10, false}),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

TEST(Metafile, DamageIsFoundWhileLoadingNotWhileDrawing)
{
    // The header and the first records are sound; a later record runs past
    // the end of the file.
    EmfBuilder builder = blackSquare(frameOf(10, 10), 0, 0, 5, 5);
    Bytes file = builder.withoutEof();
    const Fields cut = Fields().u32(rec::kRectangle).u32(64).i32(0).i32(0);
    file.insert(file.end(), cut.data.begin(), cut.data.end());
    EXPECT_EQ(loadError(file, MetafileKind::Enhanced), QStringLiteral("MetaFichier incorrect"));
    EXPECT_EQ(loadError(builder.withoutEof(), MetafileKind::Enhanced),
              QStringLiteral("MetaFichier incorrect"))
        << "no end-of-file record: a cut file";
    EXPECT_EQ(loadError({}, MetafileKind::Windows), QStringLiteral("MetaFichier incorrect"));
    EXPECT_EQ(loadError(builder.bytes(), MetafileKind::Windows), QStringLiteral("MetaFichier incorrect"))
        << "an enhanced metafile is not a Windows metafile";
}

TEST(Metafile, DrawsAtItsNaturalSizeOnWhiteAtTheGivenPlace)
{
    const Bytes file = blackSquare(frameOf(20, 10), 2, 2, 6, 6).bytes();
    auto picture = platform::loadMetafile(file, MetafileKind::Enhanced);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width(), 20);
    EXPECT_EQ(picture->height(), 10);

    platform::Bitmap bitmap(30, 20);
    picture->draw(bitmap, 5, 5);
    // Frame 20 x 10 px on a reference device of 96 dpi: one device pixel
    // per picture pixel, the square's right and bottom edges left out.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) {
            const bool inSquare = x >= 7 && x <= 10 && y >= 7 && y <= 10;
            ASSERT_EQ(bitmap.pixel(x, y), inSquare ? 0x000000u : 0xFFFFFFu) << x << "," << y;
        }
}

TEST(Metafile, NothingIsDrawnOutsideThePicture)
{
    const Bytes file = blackSquare(frameOf(10, 10), -100, -100, 100, 100).bytes();
    auto picture = platform::loadMetafile(file, MetafileKind::Enhanced);
    platform::Bitmap bitmap(30, 30);
    picture->draw(bitmap, 10, 10);
    EXPECT_EQ(bitmap.pixel(9, 15), 0xFFFFFFu);
    EXPECT_EQ(bitmap.pixel(20, 15), 0xFFFFFFu);
    EXPECT_EQ(bitmap.pixel(15, 20), 0xFFFFFFu);
    EXPECT_EQ(bitmap.pixel(10, 10), 0x000000u);
    EXPECT_EQ(bitmap.pixel(19, 19), 0x000000u);
}

// Found by fuzzing: a turned font of some ten thousand pixels made the
// painter draw each letter that another font stands in for whole into an
// image before turning it (seconds per letter: this test then takes about
// 8 s instead of a few milliseconds). Large letters are filled as outlines,
// clipped to the picture.
TEST(Metafile, HugeTurnedLettersAreDrawnOnlyWhereThePictureIs)
{
    EmfBuilder builder(frameOf(200, 200));
    Fields font;
    font.u32(1).i32(-12000).i32(0).i32(450).i32(450).i32(400); // height, width, 45 degrees, weight
    font.u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0);
    font.utf16(QStringLiteral("Arial")).zeros((32 - 5) * 2);
    builder.add(rec::kExtCreateFontIndirectW, font);
    builder.add(rec::kSelectObject, Fields().u32(1));
    builder.add(rec::kSetBkMode, Fields().u32(1));     // transparent
    builder.add(rec::kSetTextAlign, Fields().u32(24)); // reference point on the baseline
    Fields text;
    text.rect(0, 0, -1, -1).u32(1).f32(0).f32(0);
    // The baseline runs up and to the right; the picture lies in the left
    // stem of the first M, 3000 pixels above the baseline.
    text.i32(1090).i32(3352);
    text.u32(4).u32(76).u32(0).rect(0, 0, -1, -1); // 4 characters at offset 76
    text.u32(0);                                   // no advances
    text.utf16(QStringLiteral("M\u0972\u0972W"));
    builder.add(rec::kExtTextOutW, text);

    auto picture = platform::loadMetafile(builder.bytes(), MetafileKind::Enhanced);
    platform::Bitmap bitmap(200, 200);
    picture->draw(bitmap, 0, 0);
    int black = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            black += bitmap.pixel(x, y) == 0x000000u;
    EXPECT_GT(black, 0) << "the letters cross the picture";
}

// A few kilobytes can ask for a whole-picture fill in every record: such a
// file is refused while loading rather than painted for minutes.
TEST(Metafile, FilesThatWouldPaintForeverAreRefused)
{
    struct Case {
        int fills;
        bool loads;
    };
    for (const Case c : {Case{16, true}, Case{2000, false}}) {
        EmfBuilder builder(frameOf(2048, 2048));
        builder.add(rec::kSelectObject, Fields().u32(0x80000004u));
        for (int i = 0; i < c.fills; ++i)
            builder.add(rec::kRectangle, Fields().i32(-10).i32(-10).i32(5000).i32(5000));
        EXPECT_EQ(loadError(builder.bytes(), MetafileKind::Enhanced).isEmpty(), c.loads)
            << c.fills << " fills";
    }
}
