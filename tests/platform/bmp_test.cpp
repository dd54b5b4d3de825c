/*
 * Checks what a BMP file's bytes turn into, first over a corpus of files on disk and then over
 * small files built in memory. A DibSpec describes the headers, masks, colours and stored pixels,
 * bmpFile lays them out as a file, and the result goes to the decoder for its exact fault or to
 * the loader for its picture or message. The corpus tests skip when the table of expected results
 * is absent, while the built files need nothing on disk. Stored rows run bottom-up unless the
 * height is negative, whereas pixelsOf gives the top row first, so stored and expected rows often
 * appear in opposite orders.
 */
#include "platform/codecs/bmp.h"
#include "platform/codecs/bmp_file.h"
#include "platform/codecs/dib.h"
#include "platform/codecs/error.h"
#include "support/test_support.h"

#include "bmp_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>

using namespace picture_fixtures;
using platform::raster::DecodeFault;

namespace {

// The loader's one message for a file it refuses, whatever the cause. Causes can be told apart by
// the decoder's DecodeFault, which is why the fault tests call both functions.
const QString kBitmapMessage = QStringLiteral("Image bitmap incorrecte");

Outcome load(const Bytes &bytes)
{
    // A platform::Error becomes the message of the Outcome. Any other exception passes through and
    // fails the running test, so a decoder fault that leaks out untranslated does not count as a
    // clean refusal.
    return loadWith(platform::loadBmpImage, bytes);
}

// The largest difference of one channel between two pictures composited over white.
int largestChannelDifference(const QImage &a, const QImage &b)
{
    // Blends one channel onto white, rounding to nearest: adding 127 before dividing by 255 does
    // the rounding. With c = 100 and alpha = 128 the sum is 12800 + 32385 = 45185, and 45312 / 255
    // gives 177. At alpha 0 the result is 255 whatever c is, so colours hidden under full
    // transparency do not count as differences.
    const auto over = [](QRgb p, int c) {
        const int alpha = qAlpha(p);
        return (c * alpha + 255 * (255 - alpha) + 127) / 255;
    };
    int largest = 0;
    // The loops follow the size of `a` and read `b` at the same coordinates, so the caller must
    // have checked that the sizes are equal.
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(over(p, qRed(p)) - over(q, qRed(q))),
                                std::abs(over(p, qGreen(p)) - over(q, qGreen(q))),
                                std::abs(over(p, qBlue(p)) - over(q, qBlue(q)))});
        }
    return largest;
}

// QRgb values are 0xAARRGGBB: the opaque colours need the leading FF, and kClear, with alpha 0,
// differs from kBlack in its alpha alone.
constexpr QRgb kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kBlack = 0xFF000000,
               kWhite = 0xFFFFFFFF, kClear = 0x00000000;

// A 2 x 2, 8-bit picture: top row red, green; bottom row blue, white.
DibSpec smallPalettePicture()
{
    DibSpec spec;
    spec.width = 2;
    spec.height = 2;
    spec.bitCount = 8;
    spec.palette = {kRed, kGreen, kBlue, kWhite};
    // The bottom row comes first, and the two index bytes of a row are padded to four. With 14
    // bytes of file header, 40 of info header and 16 of palette, the pixels start at 70 and the
    // file is 78 bytes long.
    spec.pixels = {2, 3, 0, 0, /* top: */ 0, 1, 0, 0};
    return spec;
}

} // namespace

// --- The corpus -------------------------------------------------------------

TEST(BmpCorpus, EveryRowDecodesOrFailsAsTheTableSays)
{
    const auto dir = testing_support::testdataDir();
    if (dir.empty())
        GTEST_SKIP() << "picture corpus absent (expected.tsv not found)";
    const auto rows = expectedRows(dir, "bmp/");
    // Stops here if the table was read or filtered wrongly. With no rows the loop below would
    // check nothing and the test would still pass.
    ASSERT_EQ(rows.size(), 91u);
    for (const ExpectedRow &row : rows) {
        SCOPED_TRACE(row.path());
        const Outcome outcome = load(readFile(dir / row.folder / row.file));
        // The outcome column is tested by exclusion: a refused file must not be marked "load", and
        // a loaded one must not be marked "fail". Any other word in the column accepts both
        // results.
        if (!outcome.image) {
            EXPECT_EQ(outcome.message, kBitmapMessage);
            EXPECT_NE(row.outcome, "load");
            continue;
        }
        EXPECT_NE(row.outcome, "fail");
        const QImage &image = *outcome.image;
        EXPECT_EQ(image.format(), QImage::Format_ARGB32);
        // The table keeps its sizes as text, so the numbers are turned into strings for the
        // comparison.
        EXPECT_EQ(std::to_string(image.width()), row.width);
        EXPECT_EQ(std::to_string(image.height()), row.height);
        const std::string digest = pictureDigest(image);
        // A digest of "-" means the table names no single expected picture. The notes may then
        // list several acceptable digests, of which one must match; without such a list the format
        // and size are all that is checked.
        if (row.digest != "-") {
            EXPECT_EQ(digest, row.digest);
        } else if (row.notes.find("acceptable refs:") != std::string::npos) {
            const auto accepted = digestsIn(row.notes);
            EXPECT_NE(std::find(accepted.begin(), accepted.end(), digest), accepted.end()) << digest;
        }
    }
}

// Where the table lets a file load or fail, what this decoder does.
TEST(BmpCorpus, QuestionableAndBadFilesGetTheChosenTreatment)
{
    const auto dir = testing_support::testdataDir();
    if (dir.empty())
        GTEST_SKIP() << "picture corpus absent (expected.tsv not found)";
    enum class Treatment {
        Fails,
        MatchesFirstReference, // the first digest in the notes: the suite's own reference
        MatchesPal1,           // damage in fields the decoder does not need
        MatchesPal8,
        LoadsWithoutReference,
    };
    struct Case {
        const char *file;
        Treatment treatment;
    };
    // Paths are relative to the bmp/ folder. This list is stricter than the test above: a file
    // that changes from failing to loading, or the reverse, shows up here even where the table
    // accepts both.
    const Case cases[] = {
        {"q/pal1huffmsb.bmp", Treatment::Fails}, // Huffman 1D
        {"q/rgb24jpeg.bmp", Treatment::Fails},
        {"q/rgb24png.bmp", Treatment::Fails},
        {"q/rgba64.bmp", Treatment::Fails},
        {"b/badheadersize.bmp", Treatment::Fails},
        {"b/shortfile.bmp", Treatment::Fails},
        {"x/ba-bm.bmp", Treatment::Fails},
        {"q/pal2.bmp", Treatment::MatchesFirstReference},
        {"q/pal2color.bmp", Treatment::MatchesFirstReference},
        {"q/pal4rlecut.bmp", Treatment::MatchesFirstReference}, // undefined pixels transparent
        {"q/pal4rletrns.bmp", Treatment::MatchesFirstReference},
        {"q/pal8rlecut.bmp", Treatment::MatchesFirstReference},
        {"q/pal8rletrns.bmp", Treatment::MatchesFirstReference},
        {"q/pal8oversizepal.bmp", Treatment::MatchesFirstReference},
        {"q/rgb16-231.bmp", Treatment::MatchesFirstReference},
        {"q/rgb16-3103.bmp", Treatment::MatchesFirstReference},
        {"q/rgb16faketrns.bmp", Treatment::MatchesFirstReference},  // spare bit is not alpha
        {"q/rgb32fakealpha.bmp", Treatment::MatchesFirstReference}, // spare byte is not alpha
        {"q/rgb24rle24.bmp", Treatment::MatchesFirstReference},
        {"q/rgba16-1924.bmp", Treatment::MatchesFirstReference},
        {"q/rgba16-4444.bmp", Treatment::MatchesFirstReference},
        {"q/rgba16-5551.bmp", Treatment::MatchesFirstReference},
        {"q/rgba32-1010102.bmp", Treatment::MatchesFirstReference},
        {"q/rgba32abf.bmp", Treatment::MatchesFirstReference},
        {"b/badbitssize.bmp", Treatment::MatchesPal1},
        {"b/baddens1.bmp", Treatment::MatchesPal1},
        {"b/baddens2.bmp", Treatment::MatchesPal1},
        {"b/badfilesize.bmp", Treatment::MatchesPal1},
        {"b/badplanes.bmp", Treatment::MatchesPal1},
        {"b/badpalettesize.bmp", Treatment::MatchesPal8},
        {"b/rletopdown.bmp", Treatment::MatchesPal8},
        {"b/badrle.bmp", Treatment::LoadsWithoutReference},
        {"b/badrlebis.bmp", Treatment::LoadsWithoutReference},
        {"b/badrleter.bmp", Treatment::LoadsWithoutReference},
        {"b/badrle4.bmp", Treatment::LoadsWithoutReference},
        {"b/badrle4bis.bmp", Treatment::LoadsWithoutReference},
        {"b/badrle4ter.bmp", Treatment::LoadsWithoutReference},
        {"b/pal8badindex.bmp", Treatment::LoadsWithoutReference},
        {"b/rgb16-880.bmp", Treatment::LoadsWithoutReference},
    };
    // These two digests stand for whole groups of files and are not looked up in the table, so a
    // change to how pictureDigest computes its result must be carried over to them by hand.
    const std::string pal1 = "f558035805c0fbc5e35a0d82aa24847a91fea6303b50f664eb3cefa403f822be";
    const std::string pal8 = "0e623e8b8909b1f884690726ca4ae9e1be44cc240a1cbf2c2ba980814c76c149";
    const auto rows = expectedRows(dir, "bmp/");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const ExpectedRow &r) {
            return r.path() == std::string("bmp/") + c.file;
        });
        // Catches a name in the list that the table lacks, and must come before `row->notes` is
        // read, since the end iterator cannot be dereferenced. Being an ASSERT, it ends the whole
        // test and not just this case.
        ASSERT_NE(row, rows.end());
        const Outcome outcome = load(readFile(dir / "bmp" / c.file));
        // The absence of a picture is enough here, because the test of every row already compares
        // the message. The `continue` keeps refused files away from the ASSERT that demands a
        // picture.
        if (c.treatment == Treatment::Fails) {
            EXPECT_FALSE(outcome.image.has_value());
            continue;
        }
        ASSERT_TRUE(outcome.image.has_value());
        const std::string digest = pictureDigest(*outcome.image);
        switch (c.treatment) {
        case Treatment::MatchesFirstReference:
            // front() on an empty list is undefined behaviour, so notes without a digest must stop
            // the test first.
            ASSERT_FALSE(digestsIn(row->notes).empty());
            EXPECT_EQ(digest, digestsIn(row->notes).front());
            break;
        case Treatment::MatchesPal1:
            EXPECT_EQ(digest, pal1);
            break;
        case Treatment::MatchesPal8:
            EXPECT_EQ(digest, pal8);
            break;
        // LoadsWithoutReference ends up here: the ASSERT above has shown that a picture came out,
        // and its pixels are not compared with anything.
        default:
            break;
        }
    }
}

// Channels wider than 8 bits: the suite's reference pictures are 16-bit PNGs
// whose digest depends on how they are narrowed; compare the pixels instead.
TEST(BmpCorpus, WideBitFieldChannelsMatchTheSuiteReferenceWithinOne)
{
    const auto dir = testing_support::testdataDir();
    if (dir.empty())
        GTEST_SKIP() << "picture corpus absent (expected.tsv not found)";
    const std::pair<const char *, const char *> cases[] = {
        {"q/rgb32-111110.bmp", "rgb24.png"},        {"q/rgb32-7187.bmp", "rgb32-7187.png"},
        {"q/rgba32-61754.bmp", "rgba32-61754.png"}, {"q/rgba32-81284.bmp", "rgba32-81284.png"},
        {"b/rgb16-880.bmp", "rgb16-880.png"},
    };
    for (const auto &[file, reference] : cases) {
        SCOPED_TRACE(file);
        // Calls the decoder directly, so a DecodeFailure is not turned into an Outcome but escapes
        // and fails the test.
        const QImage mine = platform::raster::decodeBmpFile(readFile(dir / "bmp" / file));
        const QImage theirs(QString::fromStdString((dir / "bmp/html" / reference).string()));
        // Both checks must stop the test before the comparison: a reference that could not be read
        // is null, and pictures of different sizes would be read outside their bounds.
        ASSERT_FALSE(theirs.isNull());
        ASSERT_EQ(mine.size(), theirs.size());
        // Converting to ARGB32 narrows the reference to 8 bits a channel. The tolerance of 1
        // leaves room for that narrowing and the decoder's own to round differently.
        EXPECT_LE(largestChannelDifference(mine, theirs.convertToFormat(QImage::Format_ARGB32)), 1);
    }
}

TEST(BmpCorpus, IndexesPastTheColourTableReadAsBlack)
{
    const auto dir = testing_support::testdataDir();
    if (dir.empty())
        GTEST_SKIP() << "picture corpus absent (expected.tsv not found)";
    const Bytes bytes = readFile(dir / "bmp/b/pal8badindex.bmp");
    const QImage image = platform::loadBmpImage(bytes);
    // 101 colours, pixel data at 458, bottom-up rows of 128 bytes.
    int pastTheTable = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 127; ++x) {
            // Reads the index straight from the file to know which pixels to check. Picture row y
            // is stored row 63 - y, so the top row starts at 458 + 63 * 128 = 8522; the 128th byte
            // of a stored row is padding and is not visited.
            const std::uint8_t index = bytes[458 + std::size_t(63 - y) * 128 + std::size_t(x)];
            // Valid indexes run from 0 to 100, so 101 is the first one past the table.
            if (index >= 101) {
                ++pastTheTable;
                EXPECT_EQ(image.pixel(x, y), kBlack) << x << "," << y;
            }
        }
    // Without this the test would pass on a file that has no such index, having compared no pixel
    // at all.
    EXPECT_GT(pastTheTable, 0);
}

// The extension alone picks the loader, so any file may reach it, whole or cut short.
TEST(BmpCorpus, AnyFileWholeOrCutShortLoadsOrFailsCleanly)
{
    const auto dir = testing_support::testdataDir();
    if (dir.empty())
        GTEST_SKIP() << "picture corpus absent (expected.tsv not found)";
    // The last argument limits the cutting to one folder, because it multiplies the work. A file
    // of 8000 bytes is tried at the 256 sizes from 0 to 255 and then every 125 bytes, 62 more,
    // which makes 318 loads besides the whole file.
    expectAnyFileWholeOrCutShortLoadsOrFails(dir, platform::loadBmpImage, kBitmapMessage, "/bmp/g/");
}

// --- Small files, one per fault ---------------------------------------------

TEST(BmpFaults, EachDamageFailsWithItsFaultAndTheBitmapMessage)
{
    // Starts from a fresh copy of the good picture for every case, so each file carries just its
    // own change and one case cannot affect the next.
    const auto with = [](auto change) {
        DibSpec spec = smallPalettePicture();
        change(spec);
        return spec;
    };
    // Bytes 0 to 13 are the file header and the info header starts at 14, so a cut at 30 leaves 16
    // of its 40 bytes. The last byte of the file is row padding, so losing one byte costs no pixel
    // and must still be reported as truncated.
    const Bytes good = bmpFile(smallPalettePicture());
    // Writes a little-endian value over a finished file. The bad header sizes are made this way
    // because dibPrefix uses headerSize to lay out the bytes: a size of 8 would make its count of
    // filler zeros wrap around, and 0xFFFFFFF0 would ask for about 4 GB of them.
    const auto patched32 = [](Bytes bytes, std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + std::size_t(i)] = std::uint8_t(value >> (8 * i));
        return bytes;
    };
    DibSpec rle = smallPalettePicture();
    rle.compression = kRle8;
    const std::vector<FaultCase> cases = {
        {"empty_file", {}, DecodeFault::Truncated},
        {"file_header_only", cut(good, 14), DecodeFault::Truncated},
        {"info_header_cut_short", cut(good, 30), DecodeFault::Truncated},
        {"not_bm_signature", patched(good, 1, 'A'), DecodeFault::BadSignature},
        {"truncated_pixel_data", cut(good, good.size() - 1), DecodeFault::Truncated},
        {"huge_claimed_size", bmpFile(with([](DibSpec &s) {
             // Both sides are over the limit, and the pixels would need 9,000,000 * 2,000,000
             // bytes, which does not fit in 32 bits. The size has to be refused before such a
             // product is used for an allocation.
             s.width = 3000000;
             s.height = 2000000;
             s.bitCount = 24;
             s.palette.clear();
         })),
         DecodeFault::TooLarge},
        {"claimed_size_beyond_the_data", bmpFile(with([](DibSpec &s) {
             // 64,000,000 pixels are under the 2^28 limit and both sides are under 65535, so the
             // size itself passes. What stops the file is having eight bytes of pixels.
             s.width = 8000;
             s.height = 8000;
         })),
         DecodeFault::Truncated},
        {"width_zero", bmpFile(with([](DibSpec &s) { s.width = 0; })), DecodeFault::BadDimensions},
        {"width_negative", bmpFile(with([](DibSpec &s) { s.width = -2; })), DecodeFault::BadDimensions},
        {"height_zero", bmpFile(with([](DibSpec &s) { s.height = 0; })), DecodeFault::BadDimensions},
        {"height_int32_min",
         bmpFile(with([](DibSpec &s) { s.height = std::numeric_limits<std::int32_t>::min(); })),
         DecodeFault::BadDimensions},
        {"os2_core_width_zero", bmpFile(with([](DibSpec &s) {
             // The 12-byte header stores its sizes in 16-bit fields, so its zero width arrives by
             // a different layout from the one in the width_zero case.
             s.headerSize = 12;
             s.width = 0;
         })),
         DecodeFault::BadDimensions},
        {"bit_count_zero", bmpFile(with([](DibSpec &s) { s.bitCount = 0; })), DecodeFault::BadBitCount},
        {"bit_count_3", bmpFile(with([](DibSpec &s) { s.bitCount = 3; })), DecodeFault::BadBitCount},
        {"bit_count_64", bmpFile(with([](DibSpec &s) { s.bitCount = 64; })), DecodeFault::BadBitCount},
        {"bit_count_30000", bmpFile(with([](DibSpec &s) { s.bitCount = 30000; })), DecodeFault::BadBitCount},
        {"compression_unknown", bmpFile(with([](DibSpec &s) { s.compression = 9; })),
         DecodeFault::BadCompression},
        {"rle8_on_4_bits", bmpFile(with([](DibSpec &s) {
             s.compression = kRle8;
             s.bitCount = 4;
         })),
         DecodeFault::BadCompression},
        {"rle4_on_8_bits", bmpFile(with([](DibSpec &s) { s.compression = kRle4; })),
         DecodeFault::BadCompression},
        {"bit_fields_on_8_bits", bmpFile(with([](DibSpec &s) {
             s.compression = kBitFields;
             // The masks are contiguous and do not overlap, so the fault can only come from the
             // pairing of bit fields with 8 bits.
             s.masks = {0xE0, 0x1C, 0x03};
         })),
         DecodeFault::BadCompression},
        {"jpeg_inside", bmpFile(with([](DibSpec &s) {
             s.compression = kJpeg;
             // A bit count of 0 is a fault in an uncompressed picture, as bit_count_zero shows.
             // Here the compression has to be judged first, or the file would be reported as
             // BadBitCount.
             s.bitCount = 0;
         })),
         DecodeFault::UnsupportedCompression},
        {"png_inside", bmpFile(with([](DibSpec &s) {
             s.compression = kPng;
             s.bitCount = 0;
         })),
         DecodeFault::UnsupportedCompression},
        {"os2_huffman", bmpFile(with([](DibSpec &s) {
             s.headerSize = 64;
             // The same number as kBitFields, written out because under a 64-byte header it means
             // Huffman coding. The header size must therefore be known before the code is
             // interpreted.
             s.compression = 3;
             s.bitCount = 1;
             s.palette = {kBlack, kWhite};
         })),
         DecodeFault::UnsupportedCompression},
        {"mask_not_contiguous", bmpFile(with([](DibSpec &s) {
             s.compression = kBitFields;
             s.bitCount = 16;
             s.palette.clear();
             // 0xF00F sets bits 0 to 3 and 12 to 15 with a gap between them, so it cannot describe
             // one channel.
             s.masks = {0xF00F, 0x0F0, 0x000};
         })),
         DecodeFault::BadMasks},
        {"header_size_8", patched32(good, 14, 8), DecodeFault::BadHeaderSize},
        {"header_size_66", patched32(good, 14, 66), DecodeFault::BadHeaderSize},
        {"header_size_odd", patched32(good, 14, 41), DecodeFault::BadHeaderSize},
        {"header_size_huge", patched32(good, 14, 0xFFFFFFF0), DecodeFault::BadHeaderSize},
        {"pixel_offset_inside_header", bmpFile(smallPalettePicture(), 20), DecodeFault::BadOffset},
        {"pixel_offset_past_the_end", bmpFile(smallPalettePicture(), 0xFFFFFFFF), DecodeFault::BadOffset},
        {"rle_area_beyond_any_picture", bmpFile(with([](DibSpec &s) {
             s.compression = kRle8;
             // 400,000,000 pixels exceed 2^28 = 268,435,456 although each side is allowed, so the
             // area limit is what applies.
             s.width = 20000;
             s.height = 20000;
             s.pixels = {0, 1};
         })),
         DecodeFault::TooLarge},
        {"rle_area_beyond_its_data", bmpFile(with([](DibSpec &s) {
             s.compression = kRle8;
             // 25,000,000 pixels pass the general area limit, so this fault comes from a second
             // rule, which weighs a run-length picture's area against its stored data. Two bytes
             // are too few here, yet they are enough for the 65535 x 1 picture in the next test.
             s.width = 5000;
             s.height = 5000;
             s.pixels = {0, 1};
         })),
         DecodeFault::TooLarge},
        {"rle_without_end", bmpFile(with([](DibSpec &s) {
             s.compression = kRle8;
             // One run of two pixels fills the bottom row, and then the data stops without an
             // end-of-bitmap code.
             s.pixels = {2, 0};
         })),
         DecodeFault::Truncated},
        {"rle_absolute_run_cut_short", bmpFile(with([](DibSpec &s) {
             s.compression = kRle8;
             // The pair 0, 5 announces five literal indexes and two follow.
             s.pixels = {0, 5, 1, 1};
         })),
         DecodeFault::Truncated},
        {"rle_delta_cut_short", bmpFile(with([](DibSpec &s) {
             s.compression = kRle8;
             // A skip, 0, 2, needs a horizontal and a vertical distance; the second is missing.
             s.pixels = {0, 2, 1};
         })),
         DecodeFault::Truncated},
    };
    expectEachFailsWithItsFault(cases, platform::raster::decodeBmpFile, platform::loadBmpImage,
                                kBitmapMessage);
}

// A side over 65535 or an area over 2^28 is refused from the header, data or
// not; at the limits themselves only missing data stops a picture.
TEST(BmpFaults, AbsurdSizesAreRefusedFromTheHeader)
{
    // Black-and-white, `rows` rows of pixel data present (each all black).
    const auto oneBit = [](std::int32_t width, std::int32_t height, std::size_t rows) {
        DibSpec spec;
        spec.width = width;
        spec.height = height;
        spec.bitCount = 1;
        spec.palette = {kBlack, kWhite};
        // One bit a pixel, rounded up to 32-bit units: 65535 wide gives 2048 units, or 8192 bytes
        // a row. The width is converted before 31 is added because 2^31-1 would overflow an int.
        // `rows` is separate from `height`, which may be negative, and lets a case claim far more
        // rows than it stores.
        spec.pixels.assign((std::size_t(width) + 31) / 32 * 4 * rows, 0);
        return bmpFile(spec);
    };
    // Run-length, ending at once: nothing painted whatever the size.
    const auto runLength = [](std::int32_t width, std::int32_t height) {
        DibSpec spec;
        spec.width = width;
        spec.height = height;
        spec.bitCount = 8;
        spec.compression = kRle8;
        spec.palette = {kBlack};
        spec.pixels = {0, 1};
        return bmpFile(spec);
    };
    // A negative height is limited by its magnitude, hence the top-down pairs. At 16384 x 16384 a
    // row takes 2048 bytes and the picture 33,554,432, of which one row is there; one more row or
    // column and the area passes 2^28, so the fault changes from Truncated to TooLarge.
    const std::vector<SizeCase> cases = {
        {"65535 wide", oneBit(65535, 1, 1), std::nullopt, {65535, 1}},
        {"65535 high", oneBit(1, 65535, 65535), std::nullopt, {1, 65535}},
        {"65535 high top-down", oneBit(1, -65535, 65535), std::nullopt, {1, 65535}},
        {"65535 wide run-length", runLength(65535, 1), std::nullopt, {65535, 1}},
        {"65536 wide", oneBit(65536, 1, 1), DecodeFault::TooLarge},
        {"65536 high", oneBit(1, 65536, 65536), DecodeFault::TooLarge},
        {"65536 high top-down", oneBit(1, -65536, 65536), DecodeFault::TooLarge},
        {"65536 wide run-length", runLength(65536, 1), DecodeFault::TooLarge},
        {"2^31-1 wide", oneBit(0x7FFFFFFF, 1, 0), DecodeFault::TooLarge},
        // 2^28 pixels pass the size rule; one row of data does not fill them.
        {"16384 x 16384", oneBit(16384, 16384, 1), DecodeFault::Truncated},
        {"16384 x 16385", oneBit(16384, 16385, 1), DecodeFault::TooLarge},
        {"16385 x 16384", oneBit(16385, 16384, 1), DecodeFault::TooLarge},
    };
    expectEachLoadsOrFailsAtItsSize(cases, platform::raster::decodeBmpFile, platform::loadBmpImage,
                                    kBitmapMessage);
}

TEST(BmpFaults, PaletteIndexesPastTheTableReadAsOpaqueBlack)
{
    DibSpec spec;
    spec.width = 4;
    spec.height = 1;
    spec.bitCount = 8;
    // The table's length is stated here, so index 2 is the first one past it and 255 is the
    // largest a byte can hold.
    spec.colorsUsed = 2;
    spec.palette = {kRed, kGreen};
    spec.pixels = {0, 1, 2, 255};
    EXPECT_EQ(pixelsOf(platform::loadBmpImage(bmpFile(spec))),
              (std::vector<std::vector<QRgb>>{{kRed, kGreen, kBlack, kBlack}}));

    // A one-colour 1-bit table: index 1 is past it.
    spec.bitCount = 1;
    spec.colorsUsed = 1;
    spec.palette = {kWhite};
    spec.pixels = {0x50, 0, 0, 0}; // 0 1 0 1
    EXPECT_EQ(pixelsOf(platform::loadBmpImage(bmpFile(spec))),
              (std::vector<std::vector<QRgb>>{{kWhite, kBlack, kWhite, kBlack}}));

    // 256 colours by default, but the pixels start after two (OS/2 files do this on purpose).
    spec.bitCount = 8;
    // A count of 0 stands for the full 256 colours, but the pixels start at 14 + 40 + 8 = 62,
    // after two entries. Reading on regardless would take the pixel bytes 0, 1, 2, 3 for colour 2
    // and give a colour that is not quite black.
    spec.colorsUsed = 0;
    spec.palette = {kRed, kGreen};
    spec.pixels = {0, 1, 2, 3};
    EXPECT_EQ(pixelsOf(platform::loadBmpImage(bmpFile(spec))),
              (std::vector<std::vector<QRgb>>{{kRed, kGreen, kBlack, kBlack}}));
}

// Runs that overrun their row are cut at its end; skips past the picture end
// it; pixels left alone are transparent.
TEST(BmpFaults, RunLengthOverrunsStayInsideThePicture)
{
    DibSpec spec;
    spec.width = 4;
    spec.height = 3;
    spec.bitCount = 8;
    spec.compression = kRle8;
    spec.palette = {kRed, kGreen, kBlue};
    spec.pixels = {
        6,   1, 0,   0,               // bottom row: 6 greens, 2 of them past the end; end of line
        0,   5, 2,   2,   2, 2, 2, 0, // middle row: 5 literal blues, padded; no end of line
        255, 0, 0,   0,               // still the middle row, already full: 255 reds go nowhere
        0,   2, 2,   0,   1, 0,       // top row: skip 2 right, one red
        0,   2, 200, 0,   1, 0,       // skip far past the right edge; the red goes nowhere
        0,   2, 0,   255,             // skip below the picture: the end
        3,   1,                       // never read
    };
    // The rows appear here in the reverse of their stored order. Had an overrun wrapped into the
    // next row, the two surplus greens would have started the middle row.
    EXPECT_EQ(pixelsOf(platform::loadBmpImage(bmpFile(spec))),
              (std::vector<std::vector<QRgb>>{{kClear, kClear, kRed, kClear},
                                              {kBlue, kBlue, kBlue, kBlue},
                                              {kGreen, kGreen, kGreen, kGreen}}));

    // An end of bitmap leaves the rest transparent; 4-bit runs alternate their two indexes.
    spec.bitCount = 4;
    spec.compression = kRle4;
    spec.width = 5;
    spec.height = 2;
    // The run 5, 0x12 alternates indexes 1 and 2: green, blue, green, blue, green. The literal
    // takes three half-bytes, 2, 1 and 0, from 0x21 0x00 and ignores the fourth; two bytes are
    // already an even count, so no padding follows. The last two pixels of that row are left
    // unpainted.
    spec.pixels = {5, 0x12, 0, 0, /* literal 3: */ 0, 3, 0x21, 0x00, 0, 1};
    EXPECT_EQ(pixelsOf(platform::loadBmpImage(bmpFile(spec))),
              (std::vector<std::vector<QRgb>>{{kBlue, kGreen, kRed, kClear, kClear},
                                              {kGreen, kBlue, kGreen, kBlue, kGreen}}));

    // Top-down runs start at the top.
    spec.height = -2;
    EXPECT_EQ(pixelsOf(platform::loadBmpImage(bmpFile(spec))),
              (std::vector<std::vector<QRgb>>{{kGreen, kBlue, kGreen, kBlue, kGreen},
                                              {kBlue, kGreen, kRed, kClear, kClear}}));
}

// --- What decodes, and how ---------------------------------------------------

TEST(BmpDecoding, EveryHeaderKindGivesTheSamePicture)
{
    const std::vector<std::vector<QRgb>> expected = {{kRed, kGreen}, {kBlue, kWhite}};
    // Short headers stop early: 16 bytes end after the bit count, 20 after the compression and 36
    // after the colour count, so fields left out must read as 0. The 12-byte header also stores
    // three bytes a palette entry instead of four, which puts the pixels at 14 + 12 + 12 = 38.
    for (std::uint32_t headerSize : {12u, 16u, 20u, 36u, 40u, 52u, 56u, 64u, 108u, 124u}) {
        SCOPED_TRACE(headerSize);
        DibSpec spec = smallPalettePicture();
        spec.headerSize = headerSize;
        EXPECT_EQ(pixelsOf(platform::loadBmpImage(bmpFile(spec))), expected);
    }
}

TEST(BmpDecoding, EveryDepthAndOrientation)
{
    struct Case {
        const char *name;
        std::uint16_t bitCount;
        std::vector<QRgb> palette;
        Bytes bottomRowThenTopRow;
        std::vector<std::vector<QRgb>> expected; // top row first
    };
    // Packed pixels start at the high bits: 0x40 begins 0, 1, 0, giving red, green, red, and 0x1B
    // holds 0, 1, 2, 3, of which the first three are used. Direct colours are stored blue first,
    // and red in 5-5-5 is 0x7C00, stored as 00 7C.
    const std::vector<Case> cases = {
        {"1 bit",
         1,
         {kRed, kGreen},
         {0x40, 0, 0, 0, 0xA0, 0, 0, 0},
         {{kGreen, kRed, kGreen}, {kRed, kGreen, kRed}}},
        {"2 bits",
         2,
         {kRed, kGreen, kBlue, kWhite},
         {0x1B, 0, 0, 0, 0xE4, 0, 0, 0},
         {{kWhite, kBlue, kGreen}, {kRed, kGreen, kBlue}}},
        {"4 bits",
         4,
         {kRed, kGreen, kBlue},
         {0x01, 0x20, 0, 0, 0x21, 0x00, 0, 0},
         {{kBlue, kGreen, kRed}, {kRed, kGreen, kBlue}}},
        {"8 bits",
         8,
         {kRed, kGreen, kBlue},
         {0, 1, 2, 0, 2, 1, 0, 0},
         {{kBlue, kGreen, kRed}, {kRed, kGreen, kBlue}}},
        {"24 bits",
         24,
         {},
         {0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0},
         {{kBlue, kGreen, kRed}, {kRed, kGreen, kBlue}}},
        {"16 bits 5-5-5",
         16,
         {},
         {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0, 0, 0x1F, 0x00, 0xE0, 0x03, 0x00, 0x7C, 0, 0},
         {{kBlue, kGreen, kRed}, {kRed, kGreen, kBlue}}},
        {"32 bits",
         32,
         {},
         {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0},
         {{kBlue, kGreen, kRed}, {kRed, kGreen, kBlue}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DibSpec spec;
        // Three pixels leave unused bits or padding in each depth but 32: a 24-bit row has 9 bytes
        // and is stored in 12.
        spec.width = 3;
        spec.height = 2;
        spec.bitCount = c.bitCount;
        spec.palette = c.palette;
        spec.pixels = c.bottomRowThenTopRow;
        EXPECT_EQ(pixelsOf(platform::loadBmpImage(bmpFile(spec))), c.expected);

        // The same rows stored top-down.
        spec.height = -2;
        // The stored bytes stay the same and only the sign of the height changes, so the first
        // stored row is now the top one.
        auto flipped = c.expected;
        std::reverse(flipped.begin(), flipped.end());
        EXPECT_EQ(pixelsOf(platform::loadBmpImage(bmpFile(spec))), flipped);
    }
}

TEST(BmpDecoding, NarrowChannelsWidenByRounding)
{
    DibSpec spec;
    spec.width = 2;
    spec.height = 1;
    // The first pixel's bytes are 0x3E 0x40, the value 0x403E. Dropping the fraction would give
    // red 131 and blue 246, so the expected 132 and 247 tell rounding from truncation.
    spec.bitCount = 16;
    // 5-5-5: red 16 -> round(16 * 255 / 31) = 132; green 1 -> 8; blue 30 -> 247.
    spec.pixels = {std::uint8_t((1 << 5) | 30), std::uint8_t(16 << 2), 0xFF, 0xFF};
    QImage image = platform::loadBmpImage(bmpFile(spec));
    EXPECT_EQ(image.pixel(0, 0), qRgb(132, 8, 247));
    EXPECT_EQ(image.pixel(1, 0), qRgb(255, 255, 255)); // the spare top bit is not alpha

    // 5-6-5 bit fields: green 32 -> round(32 * 255 / 63) = 130.
    spec.compression = kBitFields;
    spec.masks = {0xF800, 0x07E0, 0x001F};
    // The stored value is 0x0400, which is 32 shifted into the green mask. The exact result is
    // 129.52, so truncation would give 129.
    spec.pixels = {0x00, 0x04, 0, 0};
    image = platform::loadBmpImage(bmpFile(spec));
    EXPECT_EQ(image.pixel(0, 0), qRgb(0, 130, 0));
}

// Alpha counts only where the header gives an alpha mask, and a picture whose
// alpha is 0 everywhere was written without real alpha.
TEST(BmpDecoding, ThirtyTwoBitAlphaOnlyFromAnAlphaMask)
{
    // Read as a little-endian number the first pixel is 0x80302010, which already has the layout
    // of a QRgb. The second has the same colour with a fourth byte of 0.
    const Bytes halfAlphaPixels = {0x10, 0x20, 0x30, 0x80, 0x10, 0x20, 0x30, 0x00};
    const Bytes zeroAlphaPixels = {0x10, 0x20, 0x30, 0x00, 0x10, 0x20, 0x30, 0x00};
    struct Case {
        const char *name;
        std::uint32_t headerSize;
        std::uint32_t compression;
        std::vector<std::uint32_t> masks;
        Bytes pixels;
        QRgb first, second;
    };
    const std::uint32_t argb[] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    // With an alpha mask, the second of the half-alpha pixels keeps alpha 0 because the first has
    // a nonzero one: the all-zero rule looks at the whole picture, not at single pixels. In the
    // last case both are 0, so both become opaque.
    const std::vector<Case> cases = {
        {"plain 32 bits: spare byte", 40, kRgb, {}, halfAlphaPixels, 0xFF302010, 0xFF302010},
        {"v5 plain: masks not used",
         124,
         kRgb,
         {argb[0], argb[1], argb[2], argb[3]},
         halfAlphaPixels,
         0xFF302010,
         0xFF302010},
        {"bit fields without alpha",
         40,
         kBitFields,
         {argb[0], argb[1], argb[2]},
         halfAlphaPixels,
         0xFF302010,
         0xFF302010},
        {"v5 bit fields with alpha",
         124,
         kBitFields,
         {argb[0], argb[1], argb[2], argb[3]},
         halfAlphaPixels,
         0x80302010,
         0x00302010},
        {"56-byte header with alpha",
         56,
         kBitFields,
         {argb[0], argb[1], argb[2], argb[3]},
         halfAlphaPixels,
         0x80302010,
         0x00302010},
        {"alpha bit fields",
         40,
         kAlphaBitFields,
         {argb[0], argb[1], argb[2], argb[3]},
         halfAlphaPixels,
         0x80302010,
         0x00302010},
        {"alpha all zero",
         124,
         kBitFields,
         {argb[0], argb[1], argb[2], argb[3]},
         zeroAlphaPixels,
         0xFF302010,
         0xFF302010},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DibSpec spec;
        spec.headerSize = c.headerSize;
        spec.width = 2;
        spec.height = 1;
        spec.bitCount = 32;
        spec.compression = c.compression;
        spec.masks = c.masks;
        spec.pixels = c.pixels;
        const QImage image = platform::loadBmpImage(bmpFile(spec));
        EXPECT_EQ(image.pixel(0, 0), c.first);
        // Where the expected value is 0x00302010, the colour must survive under zero alpha, which
        // a premultiplied format could not keep.
        EXPECT_EQ(image.pixel(1, 0), c.second);
    }
}

TEST(BmpDecoding, PixelOffsetIsHonouredAndOddFieldsAreIgnored)
{
    DibSpec spec = smallPalettePicture();
    const Bytes prefix = dibPrefix(spec);
    LeWriter w;
    // File size, reserved words, planes and image size all wrong; a gap before the pixels.
    w.u8('B').u8('M').u32(0xFFFFFFFF).u32(0xDEADBEEF).u32(std::uint32_t(14 + prefix.size() + 6));
    // The stated offset is 14 + 56 + 6 = 76. A decoder that started right after the colour table,
    // at 70, would read the rows as 0, 0, 0, 0 and 0, 0, 2, 3 and give four red pixels.
    Bytes bytes = w.append(prefix).zeros(6).append(spec.pixels).bytes();
    bytes[14 + 12] = 7;    // planes
    // The low byte of the image size, which follows the compression field. It now claims 255 bytes
    // where 8 are stored, and the picture must still load.
    bytes[14 + 20] = 0xFF; // image size
    EXPECT_EQ(pixelsOf(platform::loadBmpImage(bytes)),
              (std::vector<std::vector<QRgb>>{{kRed, kGreen}, {kBlue, kWhite}}));
}
