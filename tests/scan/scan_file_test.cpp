// Scan files: what is written is read back whole and saves again byte for
// byte; every damaged, truncated, hostile or too-new file is refused with its
// message; the file is replaced only once the new one is complete.

#include "platform/codecs/error.h"
#include "scan/scan_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

using scan::ScanFile;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Tests the scan file format from both sides. Scans built in memory by sample and traced pass
// through the library's encoder and decoder, or through real files in a temporary folder. Body,
// Parts and seal instead write files byte by byte, so that a case can hold values the encoder
// would not produce. Both kinds of bytes end in refusal, which turns a decoding into the error's
// message or the word "accepted", and tables of cases compare that text with the expected one. The
// base scan from sample has neither traced lines nor a buffer; traced adds both.
ScanFile sample()
{
    ScanFile s;
    s.photo.relativePath = QStringLiteral("photos/objet été.jpg");
    s.photo.absolutePath = QStringLiteral("/home/moi/scans/photos/objet été.jpg");
    s.photo.size = 123456789;
    for (std::size_t i = 0; i < s.photo.sha256.size(); ++i)
        s.photo.sha256[i] = std::uint8_t(i * 7 + 1);
    s.photo.width = 1600;
    s.photo.height = 1200;
    s.ligne_courante = 3;
    s.zoom = 1;
    s.toolbar = {5, 10, 4, 3, true};
    s.exportValues = {2, 15, 30, true};
    return s;
}

// Line `line` on rows [first, last], column `column` plus `slope` per row.
void addLine(ScanFile &s, int line, int first, int last, int column, int slope, double centreShift)
{
    for (int r = first; r <= last; ++r) {
        // Integer division makes the column move in steps and rounds toward zero: with column 200,
        // first row 5 and slope -3, row 6 stays at 200, row 7 gives 199 and row 40 gives 174.
        const int c = column + slope * (r - first) / 4;
        s.lignes.push_back({std::uint16_t(line), std::uint16_t(r), c, c + centreShift});
    }
}

// The shift decides how the centres can be stored: 0 leaves them on the columns, 0.25 is exact in
// a float, and 0.1 needs doubles. The calls go by rising line number and, within a line, by rising
// row, because the format refuses points in another order.
ScanFile traced(double centreShift)
{
    ScanFile s = sample();
    addLine(s, 1, 1, 300, 100, 1, centreShift);
    addLine(s, 2, 5, 40, 200, -3, centreShift);
    addLine(s, 2, 42, 42, 190, 0, centreShift); // a run of one row after a gap of one
    addLine(s, 2, 100, 1200, 180, 2, centreShift);
    addLine(s, 7, 1, 1, 1599, 0, centreShift); // a line number skipped, one point
    // The buffer gets 400 points on rows 1, 4, 7 up to 1198, which run through the four channel
    // codes 0 to 3. The gaps of three rows show that its rows need to increase but not to follow
    // each other.
    s.tampon = scan::SavedBuffer{1203, {}};
    for (int r = 1; r <= 1200; r += 3)
        s.tampon->points.push_back({std::uint16_t(r), 400 + r / 5, std::uint8_t(r % 4)});
    return s;
}

Bytes encode(const ScanFile &s)
{
    return scan::encodeScanFile(s);
}

// Only platform::Error counts as a refusal. Another exception leaves this function and fails the
// test, so a decoder that breaks in some other way does not pass for one that refuses.
std::string refusal(const Bytes &bytes)
{
    try {
        scan::decodeScanFile(bytes);
    } catch (const platform::Error &e) {
        return e.message().toStdString();
    }
    return "accepted";
}

TEST(ScanFile, RoundTripsWholeAndSavesAgainByteForByte)
{
    ScanFile extremes = sample();
    // The height has to be raised along with the width, since a point below the picture is refused
    // and the lines that follow use row 65535.
    extremes.photo.width = extremes.photo.height = scan::kScanMaxRow;
    extremes.photo.relativePath.clear();
    extremes.ligne_courante = std::numeric_limits<std::int32_t>::min();
    extremes.zoom = -0.0;
    extremes.toolbar = {INT32_MIN, INT32_MAX, -1, 0, false};
    extremes.exportValues = {INT32_MAX, INT32_MIN, -90, false};
    // From row 1 to row 2 the column jumps from the lowest to the highest 32-bit value, a step of
    // 2^32 - 1 that does not fit 32 bits itself. The last centre differs from its column by too
    // little for a float to show.
    extremes.lignes = {{1, 1, INT32_MIN, -1e300},
                       {1, 2, INT32_MAX, 0.5},
                       {1, 65535, -1, -1},
                       {65535, 65535, 7, 7.000000000001}};
    // Two points at the ends of the row range, with columns at both 32-bit limits, make the
    // buffer's column step as wide as it can be, this time downwards.
    extremes.tampon = scan::SavedBuffer{INT32_MAX, {{1, INT32_MAX, 0}, {65535, INT32_MIN, 3}}};

    ScanFile floatCentres = traced(0.25); // centres that a float holds exactly
    ScanFile noCentres = traced(0);       // every centre on its column
    noCentres.tampon.reset();
    const struct {
        const char *name;
        ScanFile scan;
    } cases[] = {
        {"new window", sample()},
        {"centres off the columns", traced(0.1)},
        {"centres held by floats", floatCentres},
        {"centres at the columns, no buffer", noCentres},
        {"extreme values", extremes},
        {"empty buffer",
         [] {
             ScanFile s = sample();
             s.tampon = scan::SavedBuffer{0, {}};
             return s;
         }()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NO_THROW(scan::checkScanFile(c.scan));
        const Bytes bytes = encode(c.scan);
        const ScanFile back = scan::decodeScanFile(bytes);
        EXPECT_EQ(back, c.scan);
        // -0.0 and 0.0 compare equal, so the comparison of the whole scans would not notice a lost
        // sign.
        EXPECT_EQ(std::signbit(back.zoom), std::signbit(c.scan.zoom));
        // Equal bytes are a stronger demand than equal scans: they require one single encoding for
        // each of these scans, which is why the decoder refuses longer spellings of the same
        // content further down.
        EXPECT_EQ(encode(back), bytes);
    }
    // The smaller encodings are used when they hold the centres exactly.
    EXPECT_LT(encode(noCentres).size() * 3, encode(traced(0.1)).size());
    EXPECT_LT(encode(floatCentres).size(), encode(traced(0.1)).size());
}

TEST(ScanFile, SavesSafelyAndLoadsFromDisk)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("scan.tramivo"));
    const ScanFile s = traced(0.3);
    scan::saveScanFile(s, name);
    EXPECT_EQ(scan::loadScanFile(name), s);

    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    // A scan that breaks a rule is not written, and the file keeps its bytes.
    ScanFile bad = s;
    bad.lignes.push_back({1, 1, 5, 5}); // out of order
    try {
        scan::saveScanFile(bad, name);
        ADD_FAILURE() << "saved";
    } catch (const platform::Error &e) {
        EXPECT_EQ(e.message(), scan::scanFileIncorrectMessage());
    }
    // The bytes read before the failed save are compared with those on disk now, so a save that
    // empties or partly rewrites the target before checking the scan would show here.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    // One file in the folder means that neither the successful save nor the refused one left a
    // temporary file behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);

    try {
        scan::loadScanFile(dir.filePath(QStringLiteral("absent.tramivo")));
        ADD_FAILURE() << "loaded";
    } catch (const platform::Error &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Fichier introuvable"));
    }
    try {
        // A folder exists, so it gets the message for a wrong file and not the one for a file that
        // is not found.
        scan::loadScanFile(dir.path()); // a folder
        ADD_FAILURE() << "loaded";
    } catch (const platform::Error &e) {
        EXPECT_EQ(e.message(), scan::scanFileIncorrectMessage());
    }
}

TEST(ScanFile, CheckRefusesWhatTheLoaderWouldRefuse)
{
    // Each change breaks one rule of a scan that is otherwise valid. Some depend on the base scan:
    // row 1201 is wrong only because the height is 1200, and points 2 and 3 belong to the same
    // line, so giving them one row makes a duplicate.
    const std::function<void(ScanFile &)> faults[] = {
        [](ScanFile &s) { s.photo.width = 0; },
        [](ScanFile &s) { s.photo.height = 65536; },
        [](ScanFile &s) { s.zoom = NAN; },
        [](ScanFile &s) { s.lignes[3].colonne = 0; },
        [](ScanFile &s) { s.lignes[3].centre = INFINITY; },
        [](ScanFile &s) { s.lignes[3].rangee = s.lignes[2].rangee; },
        [](ScanFile &s) { s.lignes.back().rangee = 1201; },
        [](ScanFile &s) { s.lignes.front().ligne = 0; },
        [](ScanFile &s) { s.tampon->fin = -1; },
        [](ScanFile &s) { s.tampon->points[2].canal = 4; },
        [](ScanFile &s) { s.tampon->points[2].colonne = 0; },
        [](ScanFile &s) { s.tampon->points[2].rangee = s.tampon->points[1].rangee; },
        [](ScanFile &s) { s.photo.absolutePath += QChar(0); },
    };
    for (std::size_t i = 0; i < std::size(faults); ++i) {
        SCOPED_TRACE(i);
        // A new scan for each fault keeps an earlier fault from causing the throw.
        ScanFile s = traced(0.1);
        faults[i](s);
        EXPECT_THROW(scan::checkScanFile(s), platform::Error);
    }
}

// ------------------------------------------------------------------ damaged files

// A body written field by field, sealed with a right length and checksum, so
// that each hostile case reaches the check it is meant for.
struct Body {
    Bytes b;
    Body &u8(std::uint32_t v)
    {
        b.push_back(std::uint8_t(v));
        return *this;
    }
    // Numbers go out with the low byte first. The shifted values need no mask because u8 keeps
    // only the low eight bits.
    Body &u32(std::uint32_t v) { return u8(v).u8(v >> 8).u8(v >> 16).u8(v >> 24); }
    Body &u64(std::uint64_t v) { return u32(std::uint32_t(v)).u32(std::uint32_t(v >> 32)); }
    Body &f64(double v)
    {
        std::uint64_t bits;
        std::memcpy(&bits, &v, 8);
        return u64(bits);
    }
    // Writes seven bits per byte, lowest first, with the top bit set on each byte but the last:
    // 300 becomes 0xAC 0x02. This is the shortest form, so overlong or oversized numbers have to
    // be written with raw.
    Body &var(std::uint64_t v)
    {
        for (; v >= 0x80; v >>= 7)
            u8(std::uint32_t(v | 0x80));
        return u8(std::uint32_t(v));
    }
    Body &raw(std::initializer_list<std::uint8_t> bytes)
    {
        b.insert(b.end(), bytes);
        return *this;
    }
    // The length is counted in bytes, not characters, and a NUL inside the string is counted and
    // written like any other byte.
    Body &text(const std::string &s)
    {
        var(s.size());
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    Body &add(const Body &o)
    {
        b.insert(b.end(), o.b.begin(), o.b.end());
        return *this;
    }
};

// Lays out a whole file: 12 signature bytes, version at offset 12, flags at 14, total length at
// 16, body at 24 and a 4-byte checksum at the end. The edits in the cases below rely on these
// offsets.
Bytes seal(const Body &body, std::uint16_t version = 1)
{
    Bytes out{0x89, 'T', 'R', 'A', 'M', 'I', 'V', 'O', '\r', '\n', 0x1a, '\n'};
    Body head;
    // The length covers the file to its last byte. At this point out holds only the signature, so
    // the 12 added is the rest of the header and the 4 is the checksum; an empty body gives 28.
    head.u8(version).u8(version >> 8).u8(0).u8(0).u64(out.size() + 12 + body.b.size() + 4);
    out.insert(out.end(), head.b.begin(), head.b.end());
    out.insert(out.end(), body.b.begin(), body.b.end());
    // The checksum covers everything before it, header included, so it can be computed only after
    // the body has been appended.
    const auto crc = std::uint32_t(crc32_z(0, out.data(), out.size()));
    Body tail;
    tail.u32(crc);
    out.insert(out.end(), tail.b.begin(), tail.b.end());
    return out;
}

// The parts of a body: photograph (height 100), window, toolbar, export
// dialog, table, buffer.
struct Parts {
    Body photo = Body().text("a.jpg").text("/a.jpg").u64(10).add(Body{Bytes(32, 0)}).u32(200).u32(100);
    Body window = Body().u32(1).f64(1.0);
    Body toolbar = Body().u32(5).u32(10).u32(1).u32(3).u8(0);
    Body exportValues = Body().u32(2).u32(15).u32(30).u8(0);
    // line 1: rows 1..3 at columns 10, 11, 11; centres at the columns
    Body lignes = Body().var(1).u8(0).var(1).var(1).var(1).var(2).var(20).var(2).var(0);
    // Flag 1 says a buffer follows: fin 4, two points with a row and a column each, then both
    // channel codes together at the end. With flag 0 the body stops right after the flag.
    Body tampon = Body().u8(1).u32(4).var(2).var(1).var(20).var(3).var(2).u8(0).u8(3);
    Bytes sealed() const
    {
        // The sections carry no tags or lengths of their own, so the loader knows them only by
        // this order.
        return seal(Body().add(photo).add(window).add(toolbar).add(exportValues).add(lignes).add(tampon));
    }
};

// `bytes` changed by `change`.
Bytes edited(Bytes bytes, const std::function<void(Bytes &)> &change)
{
    change(bytes);
    return bytes;
}

// A file and what reading it must give.
struct FileCase {
    const char *name;
    Bytes bytes;
    std::string result;
};

TEST(ScanFile, RefusesEveryDamagedFileWithItsMessage)
{
    const std::string incorrect = scan::scanFileIncorrectMessage().toStdString();
    const std::string truncated = scan::scanFileTruncatedMessage().toStdString();
    const std::string damaged = scan::scanFileDamagedMessage().toStdString();
    const std::string tooNew = scan::scanFileTooNewMessage().toStdString();
    // If the unchanged parts were refused, the cases built from them could pass for a reason that
    // has nothing to do with their change.
    ASSERT_EQ(refusal(Parts().sealed()), "accepted"); // the cases below change one thing each

    const Bytes good = encode(traced(0.1));
    const auto with = [](std::function<void(Parts &)> change) {
        Parts p;
        change(p);
        return p.sealed();
    };
    // The expected messages also fix the order of the checks. Changing the version or flags in
    // place makes the checksum wrong too, yet the answer is "too new" or "incorrect" and not
    // "damaged", so the header is judged before the checksum.
    const FileCase cases[] = {
        {"empty", {}, incorrect},
        {"a JPEG", {0xff, 0xd8, 0xff, 0xe0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1}, incorrect},
        {"the magic's first bytes", Bytes(good.begin(), good.begin() + 5), truncated},
        {"header cut", Bytes(good.begin(), good.begin() + 20), truncated},
        {"half the file", Bytes(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2)), truncated},
        {"last byte missing", Bytes(good.begin(), good.end() - 1), truncated},
        {"a byte more", edited(good, [](Bytes &b) { b.push_back(0); }), incorrect},
        {"a byte changed", edited(good, [](Bytes &b) { b[b.size() / 2] ^= 0x10; }), damaged},
        {"checksum changed", edited(good, [](Bytes &b) { b.back() ^= 1; }), damaged},
        {"version 2", seal(Body(), 2), tooNew},
        {"version 65535", edited(good, [](Bytes &b) { b[12] = b[13] = 0xff; }), tooNew},
        {"version 0", seal(Parts().photo, 0), incorrect},
        {"flags", edited(good, [](Bytes &b) { b[14] = 1; }), incorrect},
        {"length below the header", edited(good, [](Bytes &b) { std::memset(&b[16], 0, 8); }), incorrect},
        {"length past 2^63", edited(good, [](Bytes &b) { b[23] = 0x80; }), truncated},
        {"body missing", seal(Body()), incorrect},
        {"invalid UTF-8 path", with([](Parts &p) {
             // The byte 0xff cannot occur in UTF-8. The height of 9 still holds the table's rows 1
             // to 3, so the path is the only fault.
             p.photo = Body().text("\xff\xfe").text("/a").u64(1).add(Body{Bytes(32, 0)}).u32(9).u32(9);
         }),
         incorrect},
        {"NUL in a path", with([](Parts &p) {
             // The explicit length of 3 is needed: built from the literal alone, the string would
             // end at the NUL and the path would be a valid "a".
             p.photo =
                 Body().text(std::string("a\0b", 3)).text("/a").u64(1).add(Body{Bytes(32, 0)}).u32(9).u32(9);
         }),
         incorrect},
        {"path of 4 GB", with([](Parts &p) { p.photo = Body().var(0xffffffffu); }), incorrect},
        {"width 0", with([](Parts &p) {
             p.photo = Body().text("a").text("/a").u64(1).add(Body{Bytes(32, 0)}).u32(0).u32(9);
         }),
         incorrect},
        {"height 65536", with([](Parts &p) {
             p.photo = Body().text("a").text("/a").u64(1).add(Body{Bytes(32, 0)}).u32(9).u32(65536);
         }),
         incorrect},
        {"zoom not a number", with([](Parts &p) { p.window = Body().u32(1).f64(NAN); }), incorrect},
        {"zoom infinite", with([](Parts &p) { p.window = Body().u32(1).f64(INFINITY); }), incorrect},
        {"cut mode 2", with([](Parts &p) { p.toolbar = Body().u32(5).u32(10).u32(1).u32(3).u8(2); }),
         incorrect},
        {"check box 255", with([](Parts &p) { p.exportValues = Body().u32(2).u32(15).u32(30).u8(255); }),
         incorrect},
        {"65536 lines", with([](Parts &p) { p.lignes = Body().var(65536).u8(0); }), incorrect},
        {"more lines than bytes", with([](Parts &p) { p.lignes = Body().var(60000).u8(0); }), incorrect},
        {"centre kind 3", with([](Parts &p) { p.lignes = Body().var(0).u8(3); }), incorrect},
        {"line 0", with([](Parts &p) { p.lignes = Body().var(1).u8(0).var(0).var(1).var(1).var(0).var(20); }),
         incorrect},
        {"line 65536", with([](Parts &p) {
             // Line numbers are stored as steps from the previous line: 65535 is the last valid
             // number, and a step of 1 leads past it.
             p.lignes = Body().var(2).u8(0).var(65535).var(1).var(1).var(0).var(20).var(1);
         }),
         incorrect},
        {"no run", with([](Parts &p) { p.lignes = Body().var(1).u8(0).var(1).var(0); }), incorrect},
        {"a billion runs", with([](Parts &p) { p.lignes = Body().var(1).u8(0).var(1).var(1000000000); }),
         incorrect},
        {"row 0", with([](Parts &p) { p.lignes = Body().var(1).u8(0).var(1).var(1).var(0).var(0).var(20); }),
         incorrect},
        {"rows past the picture",
         with([](Parts &p) { p.lignes = Body().var(1).u8(0).var(1).var(1).var(100).var(1).var(20).var(0); }),
         incorrect},
        {"65535 rows claimed on 2 bytes",
         with([](Parts &p) { p.lignes = Body().var(1).u8(0).var(1).var(1).var(1).var(99).var(20).var(0); }),
         incorrect},
        {"adjacent runs", with([](Parts &p) {
             // The second run starts one row after the first ends, on row 2, so the two are really
             // a single run. Accepting them would give the same points a second encoding.
             p.lignes = Body().var(1).u8(0).var(1).var(2).var(1).var(0).var(1).var(0).var(20).var(0);
         }),
         incorrect},
        {"column 0",
         with([](Parts &p) { p.lignes = Body().var(1).u8(0).var(1).var(1).var(1).var(1).var(20).var(19); }),
         incorrect},
        {"column past 2^31", with([](Parts &p) {
             // Signed values alternate in sign as they grow: 20 means 10 and 19 means -10. So 2^32
             // stands for 2^31, one more than the highest 32-bit column.
             p.lignes = Body().var(1).u8(0).var(1).var(1).var(1).var(0).var(0x100000000ull);
         }),
         incorrect},
        {"column step of 2^63 from a negative column", with([](Parts &p) {
             // The first number is column -2^31 and the second a step of -2^63, so their sum does
             // not fit even a signed 64-bit integer.
             p.lignes = Body().var(1).u8(0).var(1).var(1).var(1).var(1).var(0xffffffffull).var(~0ull);
         }),
         incorrect},
        {"longer number than needed", with([](Parts &p) {
             // 0x94 0x00 spells 20 in two bytes where 0x14 is enough. The value itself is a valid
             // column; only the spelling is refused.
             p.lignes = Body().var(1).u8(0).var(1).var(1).var(1).var(0).raw({0x94, 0x00});
         }),
         incorrect},
        {"number past 2^64", with([](Parts &p) {
             // Nine bytes of 0xff fill 63 bits, so the tenth may add only one more. Its value of 2
             // sets bit 64, outside a 64-bit number.
             p.lignes = Body().var(1).u8(0).var(1).var(1).var(1).var(0).raw(
                 {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x02});
         }),
         incorrect},
        {"centres stored though at the columns", with([](Parts &p) {
             // 0x41200000 is 10.0 as a float, equal to the column, so centre kind 0 would have
             // held it without storing anything.
             p.lignes = Body().var(1).u8(1).var(1).var(1).var(1).var(0).var(20).u32(0x41200000);
         }),
         incorrect},
        {"doubles that floats hold",
         with([](Parts &p) { p.lignes = Body().var(1).u8(2).var(1).var(1).var(1).var(0).var(20).f64(10.5); }),
         incorrect},
        {"centre not a number",
         with([](Parts &p) { p.lignes = Body().var(1).u8(2).var(1).var(1).var(1).var(0).var(20).f64(NAN); }),
         incorrect},
        {"table cut short", with([](Parts &p) {
             p.lignes = Body().var(1).u8(0).var(1).var(1).var(1).var(2).var(20);
             // The table claims three rows but gives one column. Without removing the buffer as
             // well, its bytes would be read as the missing columns.
             p.tampon = Body();
         }),
         incorrect},
        {"buffer flag 2", with([](Parts &p) { p.tampon = Body().u8(2); }), incorrect},
        {"fin below 0", with([](Parts &p) { p.tampon = Body().u8(1).u32(0xffffffffu).var(0); }), incorrect},
        {"buffer rows not increasing", with([](Parts &p) {
             p.tampon = Body().u8(1).u32(4).var(2).var(1).var(20).var(0).var(2).u8(0).u8(0);
         }),
         incorrect},
        {"buffer row past 65535",
         with([](Parts &p) { p.tampon = Body().u8(1).u32(4).var(1).var(65536).var(20).u8(0); }), incorrect},
        {"buffer column 0", with([](Parts &p) { p.tampon = Body().u8(1).u32(4).var(1).var(1).var(0).u8(0); }),
         incorrect},
        {"channel code 4", with([](Parts &p) { p.tampon = Body().u8(1).u32(4).var(1).var(1).var(20).u8(4); }),
         incorrect},
        {"a million buffer rows", with([](Parts &p) { p.tampon = Body().u8(1).u32(4).var(1000000); }),
         incorrect},
        {"bytes after the buffer", with([](Parts &p) { p.tampon = Body().u8(0).u8(0); }), incorrect},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusal(c.bytes), c.result);
    }
}

// Matching a photograph to recovery entries reads only their heads: the
// photograph is that of the whole file, and a fault in the head or the
// photograph is refused with the loader's message, while the traces are not
// read at all.
TEST(ScanFile, PhotographAloneIsReadFromTheHead)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("entry.tramivo"));
    // Gives either the photograph's relative path or the error's message, so one expected string
    // covers both outcomes. Each call overwrites the same entry file.
    const auto photoOf = [&](const Bytes &bytes) -> std::string {
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return "not written";
        file.write(reinterpret_cast<const char *>(bytes.data()), qint64(bytes.size()));
        file.close();
        try {
            return scan::loadScanFilePhoto(name).relativePath.toStdString();
        } catch (const platform::Error &e) {
            return e.message().toStdString();
        }
    };
    ScanFile s = traced(0.2);
    s.photo.relativePath = QString(5000, QLatin1Char('p')); // a long path is read whole
    const Bytes good = encode(s);
    EXPECT_EQ(photoOf(good), s.photo.relativePath.toStdString());
    scan::saveScanFile(s, name);
    EXPECT_EQ(scan::loadScanFilePhoto(name), s.photo);

    // Past the photograph: the whole loader finds the damage, the head does not.
    ScanFile shortPath = s;
    shortPath.photo.relativePath = QStringLiteral("a.jpg");
    Bytes tableDamaged = encode(shortPath);
    // This byte lies among the 400 one-byte channel codes that close the body, ahead of the 4-byte
    // checksum. The size and the photograph stay right, so only a reader that goes through the
    // whole file can notice.
    tableDamaged[tableDamaged.size() - 40] ^= 0x10;
    ASSERT_EQ(refusal(tableDamaged), scan::scanFileDamagedMessage().toStdString());
    Parts badWidth;
    badWidth.photo = Body().text("a").text("/a").u64(1).add(Body{Bytes(32, 0)}).u32(0).u32(9);
    const std::string incorrect = scan::scanFileIncorrectMessage().toStdString();
    const std::string truncated = scan::scanFileTruncatedMessage().toStdString();
    const FileCase cases[] = {
        {"empty", {}, incorrect},
        {"header cut", Bytes(good.begin(), good.begin() + 20), truncated},
        {"half the file", Bytes(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2)), truncated},
        {"a byte more", edited(good, [](Bytes &b) { b.push_back(0); }), incorrect},
        {"version 2", seal(Body(), 2), scan::scanFileTooNewMessage().toStdString()},
        {"flags", edited(good, [](Bytes &b) { b[14] = 1; }), incorrect},
        {"width 0", badWidth.sealed(), incorrect},
        {"photograph cut", seal(Body().text("a.jpg").text("/a.jpg").u64(10)), incorrect},
        {"a byte of the table changed", tableDamaged, "a.jpg"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(photoOf(c.bytes), c.result);
        // The last case is the one where the two readers must differ, since the whole loader
        // reports the damage there. It is recognised by its place, so it has to stay at the end of
        // the table.
        if (&c != &cases[std::size(cases) - 1]) {
            EXPECT_EQ(refusal(c.bytes), c.result); // as the whole loader says it
        }
    }
}

TEST(ScanFile, DigestIsTheFilesSizeAndSha256)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("p.jpg")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("abc");
    // Closing the file flushes the three bytes to disk before digestFile opens it by name.
    file.close();
    const scan::FileDigest d = scan::digestFile(file.fileName());
    EXPECT_EQ(d.size, 3u);
    // The well-known SHA-256 test value for the text "abc", so the digest is checked against the
    // standard and not against the program's own result.
    const std::uint8_t abc[32] = {0xba, 0x78, 0x16, 0xbf, 0x8f, 0x01, 0xcf, 0xea, 0x41, 0x41, 0x40,
                                  0xde, 0x5d, 0xae, 0x22, 0x23, 0xb0, 0x03, 0x61, 0xa3, 0x96, 0x17,
                                  0x7a, 0x9c, 0xb4, 0x10, 0xff, 0x61, 0xf2, 0x00, 0x15, 0xad};
    EXPECT_EQ(std::memcmp(d.sha256.data(), abc, 32), 0);
    EXPECT_THROW(scan::digestFile(dir.filePath(QStringLiteral("absent.jpg"))), platform::Error);
}

} // namespace
