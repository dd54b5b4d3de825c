// The bounds-checked reader as the metafile readers use it: each kind of
// reader raises its own fault, counts and offsets taken from a damaged file
// never wrap around, and the logical font reads the same fields at both
// widths.

#include "platform/codecs/bytereader.h"
#include "platform/metafile/logfont.h"
#include "platform/metafile/recordreader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

using platform::metafile::HeaderReader;
using platform::metafile::LogFont;
using platform::metafile::LogFontWidth;
using platform::metafile::MetafileFailure;
using platform::metafile::MetafileFault;
using platform::metafile::RecordReader;
using platform::raster::ByteReader;
using platform::raster::DecodeFailure;
using platform::raster::DecodeFault;

namespace {

using Bytes = std::vector<std::uint8_t>;
using Fault = std::variant<std::monostate, MetafileFault, DecodeFault>;

// The largest 64-bit value, for sizes that overflow. A quarter of it plus 2 is 2^62 + 1; times 4
// this wraps to 4, which would seem to fit into eight bytes. Likewise kHuge - 1 plus a block of 2
// wraps to 0.
constexpr std::uint64_t kHuge = std::numeric_limits<std::uint64_t>::max();

// Runs `read` and tells which fault it raised, if any.
Fault faultOf(const std::function<void()> &read)
{
    // Keeps the two fault types apart in the variant, so the right error from the wrong kind of
    // reader still fails. Anything else that is thrown passes through and fails the test.
    try {
        read();
    } catch (const MetafileFailure &failure) {
        return failure.fault;
    } catch (const DecodeFailure &failure) {
        return failure.fault;
    }
    return std::monostate{};
}

struct FaultCase {
    const char *name;
    // Receives the same eight bytes in every case and builds its own reader on them, so no case
    // depends on how far another has read.
    std::function<void(std::span<const std::uint8_t>)> read;
    Fault expected;
};

class ReaderFaults : public testing::TestWithParam<FaultCase> { };

TEST_P(ReaderFaults, RaiseTheFaultOfTheirKind)
{
    // The bytes count up from 1, so the value at an offset is the offset plus one. A block taken
    // from offset 4 can thus be recognised by its first byte, 5.
    const Bytes eight{1, 2, 3, 4, 5, 6, 7, 8};
    const FaultCase &c = GetParam();
    EXPECT_EQ(faultOf([&] { c.read(eight); }), c.expected);
}

// The cases come in pairs around a limit: a size that just fits raises nothing, one beyond it
// raises the fault. Offsets and counts are reported as BadCount, while a field or skip running off
// a record is BadRecord. An offset of 9 is refused even for a block of no elements.
INSTANTIATE_TEST_SUITE_P(
    Readers, ReaderFaults,
    testing::Values(FaultCase{"RecordFieldPastTheEnd",
                              [](auto bytes) {
                                  RecordReader r(bytes);
                                  r.skip(6);
                                  r.u32();
                              },
                              MetafileFault::BadRecord},
                    FaultCase{"RecordSkipPastTheEnd", [](auto bytes) { RecordReader(bytes).skip(9); },
                              MetafileFault::BadRecord},
                    FaultCase{"RecordCountBeyondTheRecord",
                              [](auto bytes) {
                                  // Two elements of four bytes would fit into the full eight, but
                                  // two have already been read. The count has to be measured
                                  // against the six that remain.
                                  RecordReader r(bytes);
                                  r.u16();
                                  r.counted(2, 4);
                              },
                              MetafileFault::BadCount},
                    // A product that would wrap to a small number in 64 bits.
                    FaultCase{"RecordCountWhoseSizeWouldWrap",
                              [](auto bytes) { RecordReader(bytes).counted((kHuge / 4) + 2, 4); },
                              MetafileFault::BadCount},
                    FaultCase{"RecordCountOfTheWholeRest",
                              [](auto bytes) {
                                  RecordReader r(bytes);
                                  r.u16();
                                  // Throwing an int is how these lambdas report a wrong result:
                                  // faultOf does not catch it, so the test fails. Three elements
                                  // of two bytes use up the remaining six exactly.
                                  if (r.counted(3, 2).size() != 6 || r.remaining() != 0)
                                      throw 0;
                              },
                              std::monostate{}},
                    FaultCase{"RecordExpectsMoreThanRemains",
                              [](auto bytes) { RecordReader(bytes).expect(3, 3); }, MetafileFault::BadCount},
                    FaultCase{"RecordOffsetPastTheEnd", [](auto bytes) { RecordReader(bytes).at(9, 0, 1); },
                              MetafileFault::BadCount},
                    // An offset near the top of the range must not wrap when the block's
                    // size is added to it.
                    FaultCase{"RecordOffsetThatWouldWrap",
                              [](auto bytes) { RecordReader(bytes).at(kHuge - 1, 2, 1); },
                              MetafileFault::BadCount},
                    FaultCase{"RecordBlockRunningPastTheEnd",
                              [](auto bytes) { RecordReader(bytes).at(4, 1, 5); }, MetafileFault::BadCount},
                    FaultCase{"RecordBlockEndingAtTheEnd",
                              [](auto bytes) {
                                  const auto block = RecordReader(bytes).at(4, 2, 2);
                                  if (block.size() != 4 || block[0] != 5)
                                      throw 0;
                              },
                              std::monostate{}},
                    FaultCase{"HeaderFieldPastTheEnd",
                              [](auto bytes) {
                                  // Position 7 is still inside the data, so the seek succeeds. The
                                  // field then needs two bytes and finds one.
                                  HeaderReader r(bytes);
                                  r.seek(7);
                                  r.u16();
                              },
                              MetafileFault::Truncated},
                    FaultCase{"HeaderSeekPastTheEnd", [](auto bytes) { HeaderReader(bytes).seek(9); },
                              MetafileFault::Truncated},
                    FaultCase{"PictureFieldPastTheEnd",
                              [](auto bytes) {
                                  // The first two fields take six bytes, leaving two for a field
                                  // of four. This reader belongs to the picture decoders and must
                                  // raise their fault type, not the metafile one.
                                  ByteReader r(bytes);
                                  r.u32();
                                  r.u16();
                                  r.u32();
                              },
                              DecodeFault::Truncated},
                    FaultCase{"PictureBlockPastTheEnd", [](auto bytes) { ByteReader(bytes).take(9); },
                              DecodeFault::Truncated}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

// Takes a 32-bit value although it writes 16 bits, so that it has the same signature as le32 and
// either can be passed to fontNumbers. The cast keeps the low bits: -12 becomes F4 FF.
Bytes le16(std::int32_t value)
{
    const auto v = static_cast<std::uint16_t>(value);
    return {static_cast<std::uint8_t>(v & 0xFF), static_cast<std::uint8_t>(v >> 8)};
}

// The conversion to unsigned comes first so that the shifts work on the plain bit pattern of a
// negative number: -12 becomes F4 FF FF FF.
Bytes le32(std::int32_t value)
{
    const auto v = static_cast<std::uint32_t>(value);
    return {static_cast<std::uint8_t>(v & 0xFF), static_cast<std::uint8_t>((v >> 8) & 0xFF),
            static_cast<std::uint8_t>((v >> 16) & 0xFF), static_cast<std::uint8_t>(v >> 24)};
}

// Bytes is merely an alias for a standard vector, so argument-dependent lookup would not find this
// operator. It has to stay in the namespace of its users and above them.
Bytes operator+(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// height -12, width 5, escapement 900, orientation -900, weight 700, italic,
// no underline, strike-out, charset 2, three precision bytes, pitch 0x31.
Bytes fontNumbers(Bytes (*number)(std::int32_t))
{
    // Five numbers of the chosen width are followed by eight single bytes that are the same for
    // both, 18 or 28 bytes in all. The three nines are values a reader has to step over to reach
    // the pitch.
    return number(-12) + number(5) + number(900) + number(-900) + number(700)
        + Bytes{1, 0, 1, 2, 9, 9, 9, 0x31};
}

void expectNumbers(const LogFont &font)
{
    // The negative values check the sign: a narrow reader that did not extend it would return
    // 65524 here.
    EXPECT_EQ(font.height, -12);
    EXPECT_EQ(font.width, 5);
    EXPECT_EQ(font.escapement, 900);
    EXPECT_EQ(font.orientation, -900);
    EXPECT_EQ(font.weight, 700);
    EXPECT_TRUE(font.italic);
    EXPECT_FALSE(font.underline);
    EXPECT_TRUE(font.strikeOut);
    EXPECT_EQ(font.charSet, 2);
    EXPECT_EQ(font.pitchAndFamily, 0x31);
}

// Writes exactly the given number of units, low byte first. Shorter text is filled up with zeros
// and longer text is cut, so the size of the record does not depend on the name.
Bytes utf16(const std::u16string &text, std::size_t units)
{
    Bytes out;
    for (std::size_t i = 0; i < units; ++i) {
        const char16_t c = i < text.size() ? text[i] : u'\0';
        out.push_back(static_cast<std::uint8_t>(c & 0xFF));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return out;
}

TEST(LogFontReader, NarrowFontsTakeTheirFaceFromWhatRemainsUpToItsEnd)
{
    struct Case {
        const char *name;
        Bytes face;
        QString expected;
    };
    // The name ends at whichever comes first: a zero byte, the end of the record or 32 characters.
    // A missing name is no error and gives an empty one. Byte 0x80 is the euro sign in
    // Windows-1252, which tells that encoding from Latin-1.
    const Case cases[] = {
        {"EndedByNul", Bytes{'A', 'r', 'i', 'a', 'l', 0, 'x', 'y'}, QStringLiteral("Arial")},
        {"WithoutNul", Bytes{'S', 'y', 'm'}, QStringLiteral("Sym")},
        {"Windows1252", Bytes{'a', 0x80, 0}, QStringLiteral("a") + QChar(0x20AC)},
        {"NoFaceAtAll", Bytes{}, QString()},
        {"LongerThanThirtyTwo", Bytes(40, 'w'), QString(32, QLatin1Char('w'))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes record = fontNumbers(le16) + c.face;
        RecordReader reader(record);
        const LogFont font = platform::metafile::readLogFont(reader, LogFontWidth::Narrow);
        expectNumbers(font);
        EXPECT_EQ(font.faceName, c.expected);
    }
}

TEST(LogFontReader, WideFontsHoldThirtyTwoUnitsOfFace)
{
    // The extra byte after the 64 bytes of the face belongs to whatever follows the font. It must
    // be left unread even though the name itself ends much earlier.
    const Bytes record = fontNumbers(le32) + utf16(u"Times\0junk", 32) + Bytes{0xAB};
    RecordReader reader(record);
    const LogFont font = platform::metafile::readLogFont(reader, LogFontWidth::Wide);
    expectNumbers(font);
    EXPECT_EQ(font.faceName, QStringLiteral("Times"));
    EXPECT_EQ(reader.remaining(), 1u); // the whole face is read, and no more

    // A record that stops inside the face name is smaller than its fields.
    const Bytes cut = fontNumbers(le32) + utf16(u"Times", 31);
    // One unit short, so two bytes are missing. A wide font has a face of fixed size and may not
    // end early, unlike a narrow one, even when the name is already complete.
    RecordReader cutReader(cut);
    EXPECT_EQ(faultOf([&] { platform::metafile::readLogFont(cutReader, LogFontWidth::Wide); }),
              Fault(MetafileFault::BadRecord));
}

TEST(LogFontReader, FontCutInItsNumbersIsABadRecordAtBothWidths)
{
    for (const LogFontWidth width : {LogFontWidth::Narrow, LogFontWidth::Wide}) {
        const Bytes numbers = fontNumbers(width == LogFontWidth::Narrow ? le16 : le32);
        // Removes the pitch and the last precision byte. The five numbers are intact at either
        // width, so the fault has to come from the single bytes after them.
        const Bytes cut(numbers.begin(), numbers.end() - 2);
        RecordReader reader(cut);
        EXPECT_EQ(faultOf([&] { platform::metafile::readLogFont(reader, width); }),
                  Fault(MetafileFault::BadRecord));
    }
}

} // namespace
