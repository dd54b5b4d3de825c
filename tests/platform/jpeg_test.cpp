/*
 * Checks that JPEG files decode to the right pixels, or fail with libjpeg's own error number at
 * the right moment. Loading judges the header, the size and whether the file is long enough, while
 * drawing decodes the image data, so damage there shows up only in draw. Most inputs are made
 * here: an Encoding is turned into a file by encodeJpeg, and some files are then altered byte by
 * byte. errorOf turns a thrown error into text that is compared with jpegError. The corpus test
 * instead reads files from disk along with a table of expected results.
 */
#include "platform/codecs/error.h"
#include "platform/codecs/jpeg.h"
#include "platform/picture/load.h"
#include "support/corpus.h"
#include "support/test_support.h"
#include "tools/jpeg_encoder/jpeg_encoder.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace {

using platform::Bitmap;
using platform::Colour;
using testing_support::Bytes;
using testing_support::ExpectedRow;
using testing_support::expectedRows;
using testing_support::pictureDigest;
using testing_support::readFile;

constexpr Colour kWhite = 0xFFFFFF;

// ---------------------------------------------------------------- fixtures

enum class Kind { Colour420, Grey, Cmyk };

// The defaults give a 48 by 40 colour picture, the size that several tests below count on when
// they compare dimensions or compute the drawn area.
struct Encoding {
    int width = 48;
    int height = 40;
    Kind kind = Kind::Colour420;
    int quality = 90;
    bool optimize = false;
    bool flat = false;                 // one grey level everywhere
    std::vector<jpeg_scan_info> scans; // empty: baseline
};

// A picture with edges, gradients and a few flat areas, so that every
// component carries real data.
unsigned char sample(int x, int y, int c)
{
    // The term with 90 makes a checkerboard of cells 7 wide and 5 high, which supplies the edges.
    // For c = 0 and y = 0, x = 6 gives 18 and x = 7 gives 21 + 90 = 111. With c at most 3 no term
    // is negative, so the remainder stays within 0 to 255.
    const int v = (x * (3 + c) + y * (5 - c) + ((x / 7 + y / 5) % 2) * 90 + c * 40) % 256;
    return static_cast<unsigned char>(v);
}

// Sets the component count and colour space together, since libjpeg needs them to agree, and hands
// the encoder a callback that fills in one row at a time.
QByteArray encodeJpeg(const Encoding &e)
{
    jpeg_encoder::Settings settings;
    settings.width = e.width;
    settings.height = e.height;
    switch (e.kind) {
    case Kind::Colour420:
        settings.components = 3;
        settings.colourSpace = JCS_RGB;
        break;
    case Kind::Grey:
        settings.components = 1;
        settings.colourSpace = JCS_GRAYSCALE;
        break;
    case Kind::Cmyk:
        settings.components = 4;
        settings.colourSpace = JCS_CMYK;
        break;
    }
    settings.quality = e.quality;
    settings.optimize = e.optimize;
    settings.scans = e.scans;
    return jpeg_encoder::encode(settings, [&](int y, unsigned char *row) {
        // Components are interleaved: with three of them, component 1 of pixel 2 goes to index 2 *
        // 3 + 1 = 7. A flat picture has 128 in every component.
        for (int x = 0; x < e.width; ++x)
            for (int c = 0; c < settings.components; ++c)
                row[std::size_t(x) * settings.components + c] = e.flat ? 128 : sample(x, y, c);
    });
}

// A greyscale progressive scan script of exactly `count` scans (64..127): the
// DC scan, one scan per AC coefficient, and a refinement scan for the first
// count - 64 of them.
std::vector<jpeg_scan_info> scanScript(int count)
{
    std::vector<jpeg_scan_info> scans;
    auto add = [&](int ss, int se, int ah, int al) {
        jpeg_scan_info s{};
        s.comps_in_scan = 1;
        s.component_index[0] = 0;
        s.Ss = ss;
        s.Se = se;
        s.Ah = ah;
        s.Al = al;
        scans.push_back(s);
    };
    // The total is 1 + 63 + refined. For count = 100 that leaves 36 refinement scans, and for 127
    // all 63 AC coefficients are refined. A larger count would ask for coefficients beyond 63,
    // which do not exist.
    const int refined = count - 64;
    // A progressive file must send the DC coefficient of a component before any of its AC
    // coefficients.
    add(0, 0, 0, 0);
    // A coefficient refined later is sent here without its lowest bit (Al = 1). The others are
    // sent complete, because no later scan touches them.
    for (int k = 1; k <= 63; ++k)
        add(k, k, 0, k <= refined ? 1 : 0);
    // Ah = 1 and Al = 0 add the bit held back above, so these scans must come after the first
    // pass.
    for (int k = 1; k <= refined; ++k)
        add(k, k, 1, 0);
    return scans;
}

// Offset of the first byte of the frame header's body (after FF Cx and the
// length), or -1.
qsizetype frameHeader(const QByteArray &jpeg)
{
    // Starts behind the two bytes of the start marker and takes the first match. C0, C1 and C2
    // mark the baseline, extended and progressive frames of Huffman-coded files.
    for (qsizetype i = 2; i + 1 < jpeg.size(); ++i) {
        const auto m = static_cast<unsigned char>(jpeg[i + 1]);
        if (static_cast<unsigned char>(jpeg[i]) == 0xFF && (m == 0xC0 || m == 0xC1 || m == 0xC2))
            return i + 4;
    }
    return -1;
}

// Changes only the size claimed in the header and leaves the compressed data as it was. Body byte
// 0 is the sample precision; height and then width follow, high byte first, so a width of 65501
// (0xFFDD) is written as FF DD. The function returns void because the ASSERT macros require it,
// and a failed assertion leaves only this function, not the calling test.
void setFrameSize(QByteArray &jpeg, int width, int height)
{
    const qsizetype sof = frameHeader(jpeg);
    ASSERT_GT(sof, 0);
    jpeg[sof + 1] = char(height >> 8);
    jpeg[sof + 2] = char(height & 0xFF);
    jpeg[sof + 3] = char(width >> 8);
    jpeg[sof + 4] = char(width & 0xFF);
}

// ---------------------------------------------------------------- helpers

QString jpegError(int code)
{
    // The number is libjpeg's message code, taken from the enumeration in jerror.h.
    return QStringLiteral("Erreur JPEG #%1").arg(code);
}

// The message of the platform::Error that f throws, or "" when it throws none.
QString errorOf(const std::function<void()> &f)
{
    // Only platform::Error is caught. Any other exception passes through and fails the calling
    // test.
    try {
        f();
    } catch (const platform::Error &e) {
        return e.message();
    }
    return {};
}

// The bitmap is exactly as large as the picture, so nothing is clipped. An error from draw passes
// on to the caller.
Bitmap decodeWhole(platform::Picture &picture)
{
    Bitmap bitmap(picture.width(), picture.height());
    picture.draw(bitmap, 0, 0);
    return bitmap;
}

// Stops at the first differing pixel. A bitmap without pixels counts as matching.
bool allPixelsAre(const Bitmap &bitmap, Colour colour)
{
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x)
            if (bitmap.pixel(x, y) != colour)
                return false;
    return true;
}

// ---------------------------------------------------------------- corpus

TEST(JpegCorpus, EveryFileLoadsOrFailsAsLibjpegDecidesIt)
{
    const std::filesystem::path dir = testing_support::testdataDir();
    if (dir.empty())
        GTEST_SKIP() << "picture corpus absent: JPEG corpus cases not run";
    const std::vector<ExpectedRow> rows = expectedRows(dir, "jpeg");
    // Guards against a shortened table, with which the loop would pass while testing less.
    ASSERT_EQ(rows.size(), 34u);
    for (const ExpectedRow &row : rows) {
        SCOPED_TRACE(row.file + " (" + row.outcome + ")");
        const Bytes file = readFile(dir / row.folder / row.file);
        const QByteArray bytes(reinterpret_cast<const char *>(file.data()), qsizetype(file.size()));
        // The digest column has two uses: for the failing outcomes it holds the libjpeg error
        // number, otherwise the digest of the decoded pixels.
        if (row.outcome == "fail-header") {
            EXPECT_EQ(errorOf([&] { platform::loadJpegPicture(bytes); }), jpegError(std::stoi(row.digest)));
            continue;
        }
        std::unique_ptr<platform::Picture> picture;
        // Files with damaged data must still load, since their header is readable and the error
        // belongs to draw.
        ASSERT_EQ(errorOf([&] { picture = platform::loadJpegPicture(bytes); }), QString());
        ASSERT_TRUE(picture);
        EXPECT_EQ(std::to_string(picture->width()), row.width);
        EXPECT_EQ(std::to_string(picture->height()), row.height);
        Bitmap bitmap(picture->width(), picture->height());
        const QString error = errorOf([&] { picture->draw(bitmap, 0, 0); });
        if (row.outcome == "fail-data") {
            EXPECT_EQ(error, jpegError(std::stoi(row.digest)));
            // Whatever was decoded before the error does not stay.
            EXPECT_TRUE(allPixelsAre(bitmap, kWhite));
        } else {
            EXPECT_EQ(error, QString());
            EXPECT_EQ(pictureDigest(bitmap), row.digest);
        }
    }
}

// ---------------------------------------------------------------- drawing

TEST(JpegDraw, DrawsAtAnOffsetAndClipsToTheTarget)
{
    struct Case {
        const char *what;
        int targetWidth, targetHeight, x, y;
    };
    // The picture is 48 by 40. At y = -9 in a bitmap 30 high, target row 0 shows picture row 9 and
    // the last target row shows row 38. The final case starts at y = 30 in a bitmap 30 high, one
    // row past the end, so nothing may be drawn.
    const Case cases[] = {
        {"inside a larger bitmap", 70, 60, 5, 3},        {"full rows, top rows cut", 48, 30, 0, -9},
        {"full rows, bottom rows cut", 48, 30, 0, 12},   {"cut on the left and top", 30, 25, -7, -5},
        {"cut on the right and bottom", 40, 35, 10, 12}, {"wider than the bitmap", 20, 60, -10, 4},
        {"entirely outside", 30, 30, -100, 0},           {"below the bitmap", 30, 30, 0, 30},
    };
    const Kind kinds[] = {Kind::Colour420, Kind::Grey, Kind::Cmyk};
    for (Kind kind : kinds) {
        Encoding e;
        e.kind = kind;
        auto picture = platform::loadJpegPicture(encodeJpeg(e));
        const Bitmap whole = decodeWhole(*picture);
        // An all-white picture could not be told from an untouched target, and the comparisons
        // below would prove nothing.
        ASSERT_FALSE(allPixelsAre(whole, kWhite));
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", kind " + std::to_string(int(kind)));
            Bitmap target(c.targetWidth, c.targetHeight);
            picture->draw(target, c.x, c.y);
            int mismatches = 0;
            for (int ty = 0; ty < c.targetHeight; ++ty)
                for (int tx = 0; tx < c.targetWidth; ++tx) {
                    // Maps a target pixel back to the picture: with the offset (-7, -5), target
                    // pixel (0, 0) shows picture pixel (7, 5). Pixels that map outside the picture
                    // must keep the white of a new bitmap.
                    const int px = tx - c.x, py = ty - c.y;
                    const bool inside = px >= 0 && py >= 0 && px < whole.width() && py < whole.height();
                    const Colour expected = inside ? whole.pixel(px, py) : kWhite;
                    // Counted rather than checked one by one, so a broken case reports a single
                    // failure and not thousands.
                    mismatches += target.pixel(tx, ty) != expected;
                }
            EXPECT_EQ(mismatches, 0);
        }
    }
}

TEST(JpegDraw, DrawingTwiceGivesTheSamePicture)
{
    auto picture = platform::loadJpegPicture(encodeJpeg({}));
    const Bitmap first = decodeWhole(*picture);
    const Bitmap second = decodeWhole(*picture);
    EXPECT_EQ(pictureDigest(first), pictureDigest(second));

    // Over its own earlier drawing, offset, into a bitmap that shares its pixels.
    Bitmap target(60, 50);
    picture->draw(target, 0, 0);
    const Bitmap before = target;
    picture->draw(target, 4, 2);
    // The second drawing moves picture pixel (10, 10) to (14, 12). Pixel (1, 1) lies left of and
    // above that drawing, so it still shows the first one.
    EXPECT_EQ(target.pixel(4 + 10, 2 + 10), first.pixel(10, 10));
    EXPECT_EQ(target.pixel(1, 1), first.pixel(1, 1));
    EXPECT_EQ(before.pixel(14, 12), first.pixel(14, 12)); // the copy was not written through
}

TEST(JpegDraw, DamagedImageDataFailsWhenDrawnAndLeavesThePictureAreaWhite)
{
    const QByteArray good = encodeJpeg({});
    const qsizetype sof = frameHeader(good);
    ASSERT_GT(sof, 0);

    QByteArray undefinedTable = good; // first component uses quantisation table 3, never defined
    // In the frame header body, bytes 0 to 5 hold precision, height, width and component count.
    // Bytes 6 to 8 then describe the first component: its id, its sampling factors and its
    // quantisation table.
    undefinedTable[sof + 8] = 3;
    QByteArray strayMarker = good; // an undefined marker between the last row and EOI
    ASSERT_TRUE(strayMarker.endsWith("\xFF\xD9"));
    // Inserted just before the two bytes of the end marker, so every row has been decoded by the
    // time the decoder meets it. This shows that rows already finished are discarded as well.
    strayMarker.insert(strayMarker.size() - 2, "\xFF\x9B", 2);

    struct Case {
        const char *what;
        QByteArray file;
        int code;
    };
    const Case cases[] = {
        {"before the first row", undefinedTable, JERR_NO_QUANT_TABLE},
        {"after the last row", strayMarker, JERR_UNKNOWN_MARKER},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<platform::Picture> picture;
        ASSERT_EQ(errorOf([&] { picture = platform::loadJpegPicture(c.file); }), QString());
        EXPECT_EQ(picture->width(), 48);
        EXPECT_EQ(picture->height(), 40);
        Bitmap target(60, 50);
        // The fill is not white, so the test can tell the cleared picture area from pixels that
        // were never touched. QImage takes red 10, green 20, blue 30 in hexadecimal, while Colour
        // keeps red in the lowest byte, hence 0x302010 below.
        target.image().fill(0xFF102030u);
        EXPECT_EQ(errorOf([&] { picture->draw(target, 5, 3); }), jpegError(c.code));
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 60; ++x) {
                // The picture covers x from 5 to 52 and y from 3 to 42, because 5 + 48 = 53 and 3
                // + 40 = 43 are the first coordinates outside it.
                const bool inside = x >= 5 && y >= 3 && x < 53 && y < 43;
                if (target.pixel(x, y) != (inside ? kWhite : Colour(0x302010))) {
                    ADD_FAILURE() << "pixel " << x << "," << y;
                    // One wrong pixel is enough; going on could report up to 3000 of them for each
                    // case.
                    return;
                }
            }
    }
}

// ---------------------------------------------------------------- hostile files

TEST(JpegHostile, FileTooShortForItsDeclaredSizeFailsBeforeAnyPixel)
{
    Encoding e;
    e.width = 8;
    e.height = 8;
    e.kind = Kind::Grey;
    QByteArray file = encodeJpeg(e);
    ASSERT_LT(file.size(), 1000);
    setFrameSize(file, 16000, 16000); // 4 million blocks in a few hundred bytes
    EXPECT_EQ(errorOf([&] { platform::loadJpegPicture(file); }), jpegError(JERR_INPUT_EOF));

    // Some bits per block still load: a flat picture with tuned Huffman codes
    // spends two bits on each block.
    Encoding flat;
    flat.width = 4096;
    flat.height = 4096;
    flat.kind = Kind::Grey;
    flat.quality = 10;
    flat.optimize = true;
    flat.flat = true;
    QByteArray compact = encodeJpeg(flat);
    // A grey picture has one block for each 8 by 8 pixels, so a side of 4096 gives 512 blocks and
    // the whole picture 262144. Four bits for each block would be 131072 bytes, and the file must
    // stay below that to be a useful test of the limit.
    const qsizetype blocks = 512 * 512;
    ASSERT_LT(compact.size() * 8, 4 * blocks); // near the limit: under four bits a block
    auto picture = platform::loadJpegPicture(compact);
    EXPECT_EQ(picture->width(), 4096);
}

// A side over 65535 or an area over 2^28 fails right after the header with
// libjpeg's own code for a picture too big for it, which libjpeg itself gives
// for a side over 65500. At 2^28 pixels only the data decides.
TEST(JpegHostile, AbsurdSizesFailFromTheHeader)
{
    const auto flatGrey = [](int width, int height) {
        Encoding e;
        e.width = width;
        e.height = height;
        e.kind = Kind::Grey;
        e.quality = 10;
        e.optimize = true;
        e.flat = true;
        return encodeJpeg(e);
    };
    const auto claiming = [](QByteArray file, int width, int height) {
        setFrameSize(file, width, height);
        return file;
    };
    // 65500 is the longest side libjpeg will encode, so larger sizes can only be claimed by
    // rewriting the header of a smaller file.
    const QByteArray wide = flatGrey(65500, 1);
    const QByteArray high = flatGrey(1, 65500);
    const QByteArray small = flatGrey(8, 8);
    struct Case {
        const char *name;
        QByteArray file;
        int code; // 0: loads at the size claimed
        int width, height;
    };
    // 16384 * 16384 is exactly 2^28, the largest area allowed, and one more row or column adds
    // 16384 pixels and crosses the limit. The claims of 65501 and 65535 stay within both of the
    // program's own limits, so there the refusal comes from libjpeg.
    const Case cases[] = {
        {"65500 wide", wide, 0, 65500, 1},
        {"65500 high", high, 0, 1, 65500},
        {"65501 wide", claiming(wide, 65501, 1), JERR_IMAGE_TOO_BIG, 0, 0},
        {"65535 wide", claiming(wide, 65535, 1), JERR_IMAGE_TOO_BIG, 0, 0},
        {"65535 high", claiming(high, 1, 65535), JERR_IMAGE_TOO_BIG, 0, 0},
        // Passes the size rule; the data cannot fill 4 million blocks.
        {"16384 x 16384", claiming(small, 16384, 16384), JERR_INPUT_EOF, 0, 0},
        {"16384 x 16385", claiming(small, 16384, 16385), JERR_IMAGE_TOO_BIG, 0, 0},
        {"16385 x 16384", claiming(small, 16385, 16384), JERR_IMAGE_TOO_BIG, 0, 0},
        {"20000 x 20000", claiming(small, 20000, 20000), JERR_IMAGE_TOO_BIG, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<platform::Picture> picture;
        const QString error = errorOf([&] { picture = platform::loadJpegPicture(c.file); });
        if (c.code != 0) {
            EXPECT_EQ(error, jpegError(c.code));
            if (c.code == JERR_IMAGE_TOO_BIG) {
                QSize size; // stays invalid: the preview is refused at the header too
                EXPECT_TRUE(platform::decodeJpegPreview(c.file, QSize(64, 64), 1 << 20, &size).isNull());
                EXPECT_FALSE(size.isValid());
            }
            continue;
        }
        ASSERT_EQ(error, QString());
        EXPECT_EQ(picture->width(), c.width);
        EXPECT_EQ(picture->height(), c.height);
        const Bitmap bitmap = decodeWhole(*picture);
        // The flat grey must differ from the white of an untouched bitmap, and the last pixel must
        // equal the first, which shows that decoding reached the far end of the long side.
        EXPECT_NE(bitmap.pixel(0, 0), kWhite);
        EXPECT_EQ(bitmap.pixel(c.width - 1, c.height - 1), bitmap.pixel(0, 0));
    }
    EXPECT_EQ(JERR_IMAGE_TOO_BIG, 41); // the number the user sees with this libjpeg
}

TEST(JpegHostile, ProgressiveFileWithMoreThanAHundredScansFails)
{
    // 100 is the last count accepted and 101 the first refused, while 127 is the most that
    // scanScript can produce.
    for (int scans : {100, 101, 127}) {
        SCOPED_TRACE(scans);
        Encoding e;
        e.kind = Kind::Grey;
        e.scans = scanScript(scans);
        const QByteArray file = encodeJpeg(e);
        // Loading succeeds for all three files, because the number of scans only comes out while
        // the image data is read in draw.
        auto picture = platform::loadJpegPicture(file);
        Bitmap target(picture->width(), picture->height());
        const QString error = errorOf([&] { picture->draw(target, 0, 0); });
        if (scans <= 100) {
            EXPECT_EQ(error, QString());
            // Keeps size, quality and samples and drops only the scan script, so both files hold
            // the same quantised coefficients.
            Encoding baseline = e;
            baseline.scans.clear();
            // Same coefficients, other order: the same pixels as the baseline file.
            EXPECT_EQ(pictureDigest(target),
                      pictureDigest(decodeWhole(*platform::loadJpegPicture(encodeJpeg(baseline)))));
        } else {
            EXPECT_EQ(error, jpegError(JERR_BAD_SCAN_SCRIPT));
            EXPECT_TRUE(allPixelsAre(target, kWhite));
        }
    }
}

// ---------------------------------------------------------------- through the picture loader

TEST(JpegLoadPicture, BothExtensionsInAnyLetterCaseLoad)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray bytes = encodeJpeg({});
    // Decoded straight from memory, this is the reference for the copies read back through the
    // file loader.
    const std::string expected = pictureDigest(decodeWhole(*platform::loadJpegPicture(bytes)));
    // Where the file system ignores letter case, some of these names refer to the same file. That
    // does no harm, as each round overwrites it with the same bytes before loading.
    for (const char *name : {"photo.JPG", "photo.jpeg", "photo.Jpg", "photo.JPEG"}) {
        SCOPED_TRACE(name);
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closing writes out whatever QFile still buffers; without it the loader could read an
        // incomplete file.
        file.close();
        std::unique_ptr<platform::Picture> picture;
        ASSERT_EQ(errorOf([&] { picture = platform::loadPicture(file.fileName()); }), QString());
        EXPECT_EQ(picture->width(), 48);
        EXPECT_EQ(picture->height(), 40);
        EXPECT_EQ(pictureDigest(decodeWhole(*picture)), expected);
    }
}

} // namespace
