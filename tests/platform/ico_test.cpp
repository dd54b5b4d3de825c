/*
 * Checks the icon loader at two levels: decodeIcoFile, whose failures carry a DecodeFault, and
 * loadIcoImage, whose failures carry one French message. The corpus tests compare real files with
 * a table of expected sizes and digests and are skipped when the files are absent. The others
 * build small icons in memory, usually a DIB or PNG passed through iconFile and sometimes patched
 * or cut, to pin down faults, size limits, masks, alpha and the choice among several entries.
 */
#include "platform/codecs/error.h"
#include "platform/codecs/ico.h"
#include "platform/codecs/ico_file.h"
#include "support/test_support.h"

#include "bmp_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <regex>

using namespace picture_fixtures;
using platform::raster::DecodeFault;

namespace {

// The one message for every failure of loadIcoImage, whichever fault lies behind it.
const QString kIconMessage = QStringLiteral("Image icône incorrecte");

// All opaque, since the top byte is the alpha.
constexpr QRgb kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF,
               kBlack = 0xFF000000;

// Gives either an image or the message of the failure, so a test can look at both without catching
// anything itself.
Outcome load(const Bytes &bytes)
{
    return loadWith(platform::loadIcoImage, bytes);
}

// Goes to the decoder below loadIcoImage, where the faults can still be told apart.
std::optional<DecodeFault> faultOf(const Bytes &bytes)
{
    return faultWith(platform::raster::decodeIcoFile, bytes);
}

std::size_t stride(int width, int bitCount)
{
    // Bytes in one row, rounded up to a multiple of 4. A row of 2 pixels at 24 bits has 48 bits:
    // (48 + 31) / 32 is 2, times 4 gives 8 bytes.
    return std::size_t((width * bitCount + 31) / 32 * 4);
}

// An icon DIB of one colour, AND mask all 0 (opaque).
Bytes solidIconDib(int width, int height, std::uint16_t bitCount, QRgb colour)
{
    DibSpec spec;
    spec.width = width;
    // An icon's DIB header counts the colour rows and the mask rows together, so a picture 32 high
    // is declared as 64.
    spec.height = 2 * height;
    spec.bitCount = bitCount;
    Bytes row(stride(width, bitCount), 0);
    // With a single palette colour, the zero bytes of the row already select it for every pixel.
    if (bitCount <= 8) {
        spec.palette = {colour};
        spec.colorsUsed = 1;
    } else {
        // Above 8 bits the depth must be 24 or 32, because three colour bytes are written for each
        // pixel, in the order blue, green, red.
        const std::size_t step = bitCount / 8;
        for (int x = 0; x < width; ++x) {
            std::uint8_t *p = row.data() + std::size_t(x) * step;
            p[0] = std::uint8_t(qBlue(colour));
            p[1] = std::uint8_t(qGreen(colour));
            p[2] = std::uint8_t(qRed(colour));
            // With every alpha byte 0, the loader would take the transparency from the mask
            // instead.
            if (bitCount == 32)
                p[3] = 0xFF;
        }
    }
    // All rows are alike, so the bottom-up order in which a DIB stores them makes no difference
    // here.
    for (int y = 0; y < height; ++y)
        spec.pixels.insert(spec.pixels.end(), row.begin(), row.end());
    // Appends the mask, one bit per pixel with its own row length; the zero bits leave every pixel
    // visible.
    spec.pixels.resize(spec.pixels.size() + std::size_t(height) * stride(width, 1), 0);
    return dibBytes(spec);
}

QRgb clear(QRgb colour)
{
    // Hidden pixels keep their colour and lose only their alpha: kRed becomes 0x00FF0000.
    return colour & 0x00FFFFFFu;
}

// One image of an icon as the corpus table describes it; the digest is what pictureDigest must
// give for it.
struct NotedEntry {
    int index, width, height, bitsPerPixel;
    std::string digest;
};

// "#0 32x32 DIB4 <digest>, #1 ..." from the notes of a multi-image icon.
std::vector<NotedEntry> notedEntries(const std::string &notes)
{
    // The groups are index, width, height, kind, depth and digest. The depth group matches for DIB
    // entries only, which is how PNG ones are recognised below. The pattern is static, so it is
    // built once for all rows.
    static const std::regex entry("#(\\d+) (\\d+)x(\\d+) (DIB(\\d+)|PNG) ([0-9a-f]{64})");
    std::vector<NotedEntry> entries;
    for (auto it = std::sregex_iterator(notes.begin(), notes.end(), entry); it != std::sregex_iterator();
         ++it) {
        const std::smatch &m = *it;
        // The PNG entries of the corpus are 32-bit RGBA.
        const int bits = m[5].matched ? std::stoi(m[5]) : 32;
        entries.push_back({std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), bits, m[6]});
    }
    return entries;
}

// The entry the loader should take, by its documented rule, worked out from the notes.
NotedEntry preferredEntry(const std::vector<NotedEntry> &entries)
{
    const auto distance = [](const NotedEntry &e) {
        // Sums the differences of both sides from 32. Both 16 x 16 and 48 x 48 come to 32, a tie
        // that the depth then settles.
        return std::abs(e.width - 32) + std::abs(e.height - 32);
    };
    // The list must not be empty. An entry replaces the best one only when it is strictly better,
    // so on a full tie the earlier one stays.
    NotedEntry best = entries.front();
    for (const NotedEntry &e : entries)
        if (distance(e) < distance(best)
            || (distance(e) == distance(best) && e.bitsPerPixel > best.bitsPerPixel))
            best = e;
    return best;
}

} // namespace

// --- The corpus -------------------------------------------------------------

TEST(IcoCorpus, EveryRowDecodesOrFailsAsTheTableSays)
{
    const auto dir = testing_support::testdataDir();
    if (dir.empty())
        GTEST_SKIP() << "picture corpus absent (expected.tsv not found)";
    const auto rows = expectedRows(dir, "ico");
    // A fixed count, so a table that was shortened or only partly read fails here instead of
    // passing with fewer checks.
    ASSERT_EQ(rows.size(), 25u);
    int multiImage = 0;
    for (const ExpectedRow &row : rows) {
        SCOPED_TRACE(row.path());
        const Bytes bytes = readFile(dir / row.folder / row.file);
        const Outcome outcome = load(bytes);
        // A failed load is ruled out only by "load", and a successful one below only by "fail"; a
        // row with another outcome accepts either.
        if (!outcome.image) {
            EXPECT_EQ(outcome.message, kIconMessage);
            EXPECT_NE(row.outcome, "load");
            continue;
        }
        EXPECT_NE(row.outcome, "fail");
        const QImage &image = *outcome.image;
        EXPECT_EQ(image.format(), QImage::Format_ARGB32);
        std::string width = row.width, height = row.height, digest = row.digest;
        const auto entries = notedEntries(row.notes);
        // For icons with several images, the expected size and digest come from the entry chosen
        // out of the notes, in place of the row's own columns.
        if (entries.size() > 1) {
            ++multiImage;
            const NotedEntry preferred = preferredEntry(entries);
            EXPECT_EQ(platform::raster::chooseIconEntry(bytes).index, std::size_t(preferred.index));
            width = std::to_string(preferred.width);
            height = std::to_string(preferred.height);
            digest = preferred.digest;
        }
        // A dash in the table means that no value is given, so nothing is compared.
        if (width != "-") {
            EXPECT_EQ(std::to_string(image.width()), width);
            EXPECT_EQ(std::to_string(image.height()), height);
        }
        if (digest != "-") {
            EXPECT_EQ(pictureDigest(image), digest);
        }
    }
    // Shows that the notes were really parsed. If their format stopped matching the pattern, no
    // row would count as multi-image and the choice of entry would go untested without a failure.
    EXPECT_EQ(multiImage, 5);
}

TEST(IcoCorpus, DamagedFilesGetTheChosenTreatment)
{
    const auto dir = testing_support::testdataDir();
    if (dir.empty())
        GTEST_SKIP() << "picture corpus absent (expected.tsv not found)";
    // The directory's data size is too small; the data is all there.
    const QImage smile = platform::loadIcoImage(readFile(dir / "ico/smile.ico"));
    // Compared with the sound file's picture, so the wrong size must not alter a single pixel.
    EXPECT_EQ(
        pictureDigest(platform::loadIcoImage(readFile(dir / "ico/Bad_smile-incorrect-image-length.ico"))),
        pictureDigest(smile));
    // 65535 x 32767 claimed by 176 bytes: refused before any allocation.
    EXPECT_EQ(faultOf(readFile(dir / "ico/decompression_bomb.ico")), DecodeFault::TooLarge);
    // PNG headers claiming 469762080 and 788529184 pixels wide.
    EXPECT_EQ(faultOf(readFile(dir / "ico/oom-0d0085eb7f66ea55d9119206235cd29e089b9140.ico")),
              DecodeFault::TooLarge);
    EXPECT_EQ(faultOf(readFile(dir / "ico/oom-ff076e7064c13ec1f8e2c5bbbfb7a77a08db2361.ico")),
              DecodeFault::TooLarge);
    // A run-length DIB: icons hold none.
    EXPECT_EQ(faultOf(readFile(dir / "ico/crash-981fee302fe0fc543ee48292cc3d6ace7e97e633.ico")),
              DecodeFault::NoUsableEntry);
}

// The extension alone picks the loader, so any file may reach it, whole or cut short.
TEST(IcoCorpus, AnyFileWholeOrCutShortLoadsOrFailsCleanly)
{
    const auto dir = testing_support::testdataDir();
    if (dir.empty())
        GTEST_SKIP() << "picture corpus absent (expected.tsv not found)";
    expectAnyFileWholeOrCutShortLoadsOrFails(dir, platform::loadIcoImage, kIconMessage, "/ico/");
}

// --- Small files, one per fault ---------------------------------------------

TEST(IcoFaults, EachDamageFailsWithItsFaultAndTheIconMessage)
{
    // The offsets used below follow from this layout: 6 bytes of file header, a directory entry of
    // 16, then the DIB at 22 with its header of 40, one palette colour of 4, two pixel rows of 4
    // and two mask rows of 4.
    const Bytes good = iconFile({{solidIconDib(2, 2, 8, kRed)}});
    DibSpec rle;
    rle.width = 2;
    rle.height = 4;
    rle.bitCount = 8;
    rle.compression = kRle8;
    rle.colorsUsed = 1;
    rle.palette = {kRed};
    // A well-formed run-length stream: two pixels of index 0, end of line, two more, end of
    // bitmap. The compression itself is therefore what gets the entry refused.
    rle.pixels = {2, 0, 0, 0, 2, 0, 0, 1};
    DibSpec oneRow;
    oneRow.width = 2;
    oneRow.height = 1; // half of it is the mask: no picture rows
    oneRow.pixels = Bytes(12, 0);

    QImage small(4, 4, QImage::Format_ARGB32);
    small.fill(kRed);
    Bytes png = pngBytes(small);
    Bytes hugePng = png;
    // The width starts at byte 16, after the 8-byte signature and the chunk's length and type, and
    // is stored high byte first.
    hugePng[16] = 0x1C; // IHDR width 0x1C000004
    // Keeps the signature (8 bytes) and the IHDR chunk (25), then fills up to the old length with
    // 0xAB. The next chunk's length now reads 0xABABABAB, far more than the file holds, hence
    // Truncated.
    Bytes damagedPng = cut(png, 33);
    damagedPng.resize(png.size(), 0xAB);
    Bytes badPixelsPng = png; // chunk lengths intact, the compressed pixels not
    // The search text leaves out the literal's closing zero, which is not part of the chunk type.
    const auto idat =
        std::search(badPixelsPng.begin(), badPixelsPng.end(), std::begin("IDAT"), std::end("IDAT") - 1);
    // Four bytes past the type's start lie the first two bytes of compressed data. The chunk
    // lengths still add up, so the file passes as whole and the fault is BadPng, not Truncated.
    std::fill_n(idat + 4, 2, 0xAB);
    // Varied pixels make the compressed data long enough for the cut at half the file to fall
    // inside it.
    QImage noise(64, 64, QImage::Format_ARGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            noise.setPixel(x, y, qRgba(x * 37 % 256, y * 91 % 256, (x * y) % 256, (x + y) % 256));
    const Bytes noisePng = pngBytes(noise);
    // A text chunk declaring 1.9 GB inserted after the header chunk (signature
    // 8 bytes, IHDR 25), or before the end chunk (its last 12 bytes).
    const auto withHugeChunk = [&](std::size_t at) {
        Bytes bytes = png;
        // The first four bytes are the length, high byte first: 0x73FF0025 is 1946091557. Only six
        // bytes of text follow, so the declared end lies far outside the file.
        const Bytes chunk = {0x73, 0xFF, 0x00, 0x25, 't', 'E', 'X', 't', 'd', 'a', 't', 'e', 0, 'x'};
        bytes.insert(bytes.begin() + std::ptrdiff_t(at), chunk.begin(), chunk.end());
        return bytes;
    };

    // Each case changes one thing. Patches at 0, 2 and 4 hit the reserved word, the type and the
    // entry count; 22 is the DIB's header size and 22 + 32 its number of colours, which becomes
    // 65535. The pixel data is cut one byte short of its end at 74, because a missing mask alone
    // would not be a fault.
    const std::vector<FaultCase> cases = {
        {"empty_file", {}, DecodeFault::Truncated},
        {"reserved_word_not_zero", patched(good, 0, 1), DecodeFault::BadSignature},
        {"type_neither_icon_nor_cursor", patched(good, 2, 3), DecodeFault::BadSignature},
        {"bitmap_file_given_as_icon", bmpFile(DibSpec{}), DecodeFault::BadSignature},
        {"no_entries", cut(patched(good, 4, 0), 6), DecodeFault::NoUsableEntry},
        {"directory_longer_than_the_file", patched(good, 4, 200), DecodeFault::Truncated},
        {"directory_points_outside_the_file", iconFile({{solidIconDib(2, 2, 8, kRed), 0, 0, 0, 0xFFFFFF00}}),
         DecodeFault::NoUsableEntry},
        {"directory_points_at_the_end",
         iconFile({{solidIconDib(2, 2, 8, kRed), 0, 0, 0, std::uint32_t(good.size())}}),
         DecodeFault::NoUsableEntry},
        {"entry_header_size_unknown", patched(good, 22, 66), DecodeFault::NoUsableEntry},
        {"entry_run_length_compressed", iconFile({{dibBytes(rle)}}), DecodeFault::NoUsableEntry},
        {"entry_without_rows", iconFile({{dibBytes(oneRow)}}), DecodeFault::NoUsableEntry},
        {"truncated_pixel_data", cut(good, 22 + 40 + 4 + 2 * 4 - 1), DecodeFault::Truncated},
        {"colour_table_past_the_end", patched(patched(good, 22 + 32, 0xFF), 22 + 33, 0xFF),
         DecodeFault::Truncated},
        {"huge_claimed_size", iconFile({{[] {
             // Half of 131070 is 65535 rows, so each side is just within its limit and the area of
             // over four thousand million pixels is what gets it refused.
             DibSpec s;
             s.width = 65535;
             s.height = 131070;
             s.bitCount = 1;
             s.colorsUsed = 2;
             s.palette = {kBlack, kWhite};
             s.pixels = Bytes(128, 0);
             return dibBytes(s);
         }()}}),
         DecodeFault::TooLarge},
        {"png_claiming_a_huge_size", iconFile({{hugePng}}), DecodeFault::TooLarge},
        {"png_damaged_past_its_header", iconFile({{damagedPng}}), DecodeFault::Truncated},
        {"png_pixels_damaged", iconFile({{badPixelsPng}}), DecodeFault::BadPng},
        {"png_cut_short", iconFile({{cut(noisePng, noisePng.size() / 2)}}), DecodeFault::Truncated},
        {"png_chunk_longer_than_the_file", iconFile({{withHugeChunk(8 + 25)}}), DecodeFault::Truncated},
        {"png_chunk_after_the_pixels_longer_than_the_file", iconFile({{withHugeChunk(png.size() - 12)}}),
         DecodeFault::Truncated},
    };
    // Every case goes through both functions: the decoder must report the fault and the loader the
    // icon message.
    expectEachFailsWithItsFault(cases, platform::raster::decodeIcoFile, platform::loadIcoImage, kIconMessage);
}

// A side over 65535 or an area over 2^28 is refused from the entry's own
// header, DIB or PNG, before the picture is decoded; at the limits themselves
// only the data decides.
TEST(IcoFaults, AbsurdSizesAreRefusedFromTheEntryHeader)
{
    // Black-and-white DIB entry; `rows` rows of colour and of mask present.
    const auto dib = [](std::int32_t width, std::int32_t height, std::size_t rows) {
        DibSpec spec;
        spec.width = width;
        spec.height = 2 * height;
        spec.bitCount = 1;
        spec.colorsUsed = 2;
        spec.palette = {kBlack, kWhite};
        // At one bit per pixel the colour rows and the mask rows have the same length, hence the
        // factor 2. For 16384 wide and one row that is 4096 bytes, where the full picture's colour
        // rows alone need 33554432.
        spec.pixels.assign(2 * stride(width, 1) * rows, 0);
        return iconFile({{dibBytes(spec)}});
    };
    const auto png = [](int width, int height) {
        QImage picture(width, height, QImage::Format_ARGB32);
        picture.fill(kRed);
        return pngBytes(picture);
    };
    const Bytes small = png(2, 2);
    // Cases without a fault must load at the size given last. The area limit is itself allowed:
    // 16384 x 16384 is exactly 2^28, or 268435456 pixels, and one more row or column is too much.
    const std::vector<SizeCase> cases = {
        {"DIB 65535 wide", dib(65535, 1, 1), std::nullopt, {65535, 1}},
        {"DIB 65535 high", dib(1, 65535, 65535), std::nullopt, {1, 65535}},
        {"DIB 65536 wide", dib(65536, 1, 1), DecodeFault::TooLarge},
        {"DIB 65536 high", dib(1, 65536, 65536), DecodeFault::TooLarge},
        // 2^28 pixels pass the size rule; one row of data does not fill them.
        {"DIB 16384 x 16384", dib(16384, 16384, 1), DecodeFault::Truncated},
        {"DIB 16384 x 16385", dib(16384, 16385, 1), DecodeFault::TooLarge},
        {"DIB 16385 x 16384", dib(16385, 16384, 1), DecodeFault::TooLarge},
        {"PNG 65535 wide", iconFile({{png(65535, 1)}}), std::nullopt, {65535, 1}},
        {"PNG 65535 high", iconFile({{png(1, 65535)}}), std::nullopt, {1, 65535}},
        {"PNG 65536 wide", iconFile({{png(65536, 1)}}), DecodeFault::TooLarge},
        {"PNG 65536 high", iconFile({{png(1, 65536)}}), DecodeFault::TooLarge},
        // The PNG reader gets this one, and finds too little data for it.
        {"PNG header claiming 16384 x 16384", iconFile({{pngClaiming(small, 16384, 16384)}}),
         DecodeFault::BadPng},
        {"PNG header claiming 16384 x 16385", iconFile({{pngClaiming(small, 16384, 16385)}}),
         DecodeFault::TooLarge},
        {"PNG header claiming 65536 x 1", iconFile({{pngClaiming(small, 65536, 1)}}), DecodeFault::TooLarge},
        {"PNG header claiming 2^31 x 1", iconFile({{pngClaiming(small, 0x80000000u, 1)}}),
         DecodeFault::TooLarge},
    };
    expectEachLoadsOrFailsAtItsSize(cases, platform::raster::decodeIcoFile, platform::loadIcoImage,
                                    kIconMessage);

    // The header with its checksum made good is read as such: the same size
    // claimed as the picture has decodes.
    EXPECT_EQ(pixelsOf(platform::loadIcoImage(iconFile({{pngClaiming(small, 2, 2)}}))),
              pixelsOf(platform::loadIcoImage(iconFile({{small}}))));
}

// --- Masks and alpha ----------------------------------------------------------

TEST(IcoMasks, AndMaskBitOneIsTransparentAtEveryDepth)
{
    // 2 x 2 pictures whose top-left pixel is blue and bottom-right pixel red;
    // the mask hides the two others.
    struct Case {
        std::uint16_t bitCount;
        std::vector<QRgb> palette;
        Bytes bottomRowThenTopRow;
    };
    // Rows are stored bottom first. At 4 bits, 0x01 is the bottom row with white then red, and
    // 0x20 the top row with blue then white. At 16 bits the words are 0x001F for blue, 0x7C00 for
    // red and 0x03E0 for green, five bits a colour. At 24 bits each row of 6 bytes is padded to 8.
    const std::vector<Case> cases = {
        {1, {kRed, kBlue}, {0x80, 0, 0, 0, 0x80, 0, 0, 0}},
        {4, {kWhite, kRed, kBlue}, {0x01, 0, 0, 0, 0x20, 0, 0, 0}},
        {8, {kWhite, kRed, kBlue}, {0, 1, 0, 0, 2, 0, 0, 0}},
        {16, {}, {0x1F, 0x00, 0x00, 0x7C, 0x1F, 0x00, 0xE0, 0x03}},
        {24, {}, {255, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0}},
    };
    // The highest bit is the leftmost pixel: 0x80 hides the bottom-left one and 0x40 the top-right
    // one.
    const Bytes mask = {0x80, 0, 0, 0, /* top row: */ 0x40, 0, 0, 0};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bitCount);
        DibSpec spec;
        spec.width = 2;
        spec.height = 4;
        spec.bitCount = c.bitCount;
        spec.palette = c.palette;
        // Becomes 0 for 16 and 24 bits, which have no palette.
        spec.colorsUsed = std::uint32_t(c.palette.size());
        spec.pixels = c.bottomRowThenTopRow;
        spec.pixels.insert(spec.pixels.end(), mask.begin(), mask.end());
        const QImage image = platform::loadIcoImage(iconFile({{dibBytes(spec)}}));
        ASSERT_EQ(image.size(), QSize(2, 2));
        // The visible pixels must match exactly, alpha included; of the hidden ones only the alpha
        // is checked, as their colour differs from depth to depth.
        EXPECT_EQ(image.pixel(0, 0), kBlue);
        EXPECT_EQ(qAlpha(image.pixel(1, 0)), 0);
        EXPECT_EQ(qAlpha(image.pixel(0, 1)), 0);
        EXPECT_EQ(image.pixel(1, 1), kRed);
    }
}

TEST(IcoMasks, TruncatedAndMaskLeavesTheRowsItLacksOpaque)
{
    DibSpec spec;
    spec.width = 2;
    spec.height = 6; // 3 rows
    spec.bitCount = 8;
    spec.colorsUsed = 1;
    spec.palette = {kRed};
    // Three rows of 2 pixels at 8 bits, each padded to 4 bytes; all zero, so every pixel is
    // palette entry 0.
    spec.pixels = Bytes(3 * 4, 0);
    const Bytes withoutMask = dibBytes(spec);

    // Only the bottom mask row, and two bytes of the next.
    Bytes partial = withoutMask;
    // 0xC0 hides both pixels of a row. The first four bytes are the whole bottom mask row and take
    // effect; the second row also starts with 0xC0 but has two of its four bytes, so it is
    // disregarded and the middle row stays opaque.
    partial.insert(partial.end(), {0xC0, 0, 0, 0, 0xC0, 0});
    EXPECT_EQ(pixelsOf(platform::loadIcoImage(iconFile({{partial}}))),
              (std::vector<std::vector<QRgb>>{{kRed, kRed}, {kRed, kRed}, {clear(kRed), clear(kRed)}}));

    // No mask at all.
    EXPECT_EQ(pixelsOf(platform::loadIcoImage(iconFile({{withoutMask}}))),
              (std::vector<std::vector<QRgb>>{{kRed, kRed}, {kRed, kRed}, {kRed, kRed}}));
}

TEST(IcoMasks, ThirtyTwoBitEntriesUseTheirAlphaAndIgnoreTheMask)
{
    const auto entry = [](std::uint8_t firstAlpha, std::uint8_t secondAlpha) {
        DibSpec spec;
        spec.width = 2;
        // One picture row and one mask row. The mask's 0x80 would hide the left pixel, so the
        // result shows whether the mask was used.
        spec.height = 2;
        spec.bitCount = 32;
        spec.pixels = {0x10, 0x20, 0x30, firstAlpha, 0x10, 0x20, 0x30, secondAlpha, /* mask: */ 0x80,
                       0,    0,    0};
        return iconFile({{dibBytes(spec)}});
    };
    // The alpha bytes win here: the left pixel keeps 0x80 despite its mask bit. The colour bytes
    // 10 20 30 are blue, green and red, which reads as 0x302010.
    EXPECT_EQ(pixelsOf(platform::loadIcoImage(entry(0x80, 0xFF))),
              (std::vector<std::vector<QRgb>>{{0x80302010, 0xFF302010}}));
    // Every alpha byte 0: an old icon that relies on its mask.
    EXPECT_EQ(pixelsOf(platform::loadIcoImage(entry(0, 0))),
              (std::vector<std::vector<QRgb>>{{0x00302010, 0xFF302010}}));
}

// --- PNG entries and the choice of entry -----------------------------------

TEST(IcoPng, PngEntriesDecodeWithTheirAlpha)
{
    QImage picture(3, 2, QImage::Format_ARGB32);
    // Includes alpha 0x80, 0 and 0x01. White at alpha 1 would show a loss if the colours were
    // multiplied by the alpha on the way.
    const QRgb colours[] = {kRed, 0x80102030, 0x00000000, kBlue, kWhite, 0x01FFFFFF};
    for (int i = 0; i < 6; ++i)
        picture.setPixel(i % 3, i / 3, colours[i]);
    const QImage image = platform::loadIcoImage(iconFile({{pngBytes(picture), 3, 2, 32}}));
    EXPECT_EQ(image.format(), QImage::Format_ARGB32);
    EXPECT_EQ(pixelsOf(image), pixelsOf(picture));

    // A greyscale PNG must come out as opaque pixels with equal red, green and blue.
    QImage grey(2, 1, QImage::Format_Grayscale8);
    grey.setPixel(0, 0, qRgb(0x40, 0x40, 0x40));
    grey.setPixel(1, 0, qRgb(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(pixelsOf(platform::loadIcoImage(iconFile({{pngBytes(grey)}}))),
              (std::vector<std::vector<QRgb>>{{0xFF404040, 0xFFC0C0C0}}));
}

TEST(IcoChoice, ClosestToThirtyTwoThenMostColoursThenFirst)
{
    struct Case {
        const char *name;
        std::vector<IconEntrySpec> entries;
        // Position in the directory, counted from 0.
        std::size_t chosen;
        QRgb colour;
    };
    QImage png32(32, 32, QImage::Format_ARGB32);
    png32.fill(kGreen);
    // Distances are summed over both sides. In "size first" they are 32, 32 and 0, so the 4-bit
    // image wins over deeper ones. The wide 64 x 30 comes to 34 against 24 for 20 x 20. Where the
    // directory swaps the sizes, the images' own headers give 32 and 4, so the second wins. In the
    // last case the better image has an offset outside the file and drops out.
    const std::vector<Case> cases = {
        {"size first",
         {{solidIconDib(16, 16, 32, kRed)},
          {solidIconDib(48, 48, 32, kGreen)},
          {solidIconDib(32, 32, 4, kBlue)}},
         2,
         kBlue},
        {"then depth",
         {{solidIconDib(32, 32, 4, kRed)},
          {solidIconDib(32, 32, 24, kGreen)},
          {solidIconDib(32, 32, 8, kBlue)}},
         1,
         kGreen},
        {"then the first", {{solidIconDib(32, 32, 8, kRed)}, {solidIconDib(32, 32, 8, kBlue)}}, 0, kRed},
        {"wide and short against square",
         {{solidIconDib(64, 30, 8, kRed)}, {solidIconDib(20, 20, 8, kBlue)}},
         1,
         kBlue},
        {"png against dib", {{solidIconDib(32, 32, 8, kRed)}, {pngBytes(png32)}}, 1, kGreen},
        {"directory sizes are not trusted",
         {{solidIconDib(16, 16, 32, kRed), 32, 32, 32}, {solidIconDib(30, 30, 32, kBlue), 16, 16, 32}},
         1,
         kBlue},
        {"unusable entries are passed over",
         {{solidIconDib(32, 32, 32, kRed), 32, 32, 32, 0x7FFFFFFF}, {solidIconDib(16, 16, 8, kBlue)}},
         1,
         kBlue},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = iconFile(c.entries);
        // The index shows which entry was picked; the colour below shows that the same entry was
        // also the one decoded.
        EXPECT_EQ(platform::raster::chooseIconEntry(file).index, c.chosen);
        const QImage image = platform::loadIcoImage(file);
        EXPECT_EQ(image.pixel(0, 0), c.colour);
    }
}

TEST(IcoEntries, DataSizeInTheDirectoryIsNotTrustedAndCursorsShow)
{
    IconEntrySpec entry{solidIconDib(4, 4, 24, kBlue)};
    // One size far too small and one far too large: the image must decode in full either way, from
    // its own header and the bytes present.
    entry.size = 1;
    EXPECT_EQ(platform::loadIcoImage(iconFile({entry})).pixel(3, 3), kBlue);
    entry.size = 0xFFFFFFFF;
    EXPECT_EQ(platform::loadIcoImage(iconFile({entry})).pixel(3, 3), kBlue);
    // The second argument is the type word, where 2 marks a cursor file.
    EXPECT_EQ(platform::loadIcoImage(iconFile({entry}, 2)).pixel(0, 0), kBlue);
}
