/*
 * Turns a scan into a compact binary file and back. Saving goes from checkScanFile through
 * encodeScanFile to disk. Loading reads the bytes, checks the header and the CRC-32, and only then
 * takes the fields apart. Out and In are the two halves of one format: the reader takes fields in
 * the exact order the writer puts them, so both must change together. Rows, lines and columns are
 * stored as differences in variable-length numbers, which is why the points must be in rising
 * order. The reader also refuses longer spellings of the same data, such as padded numbers or
 * split runs.
 */
#include "scan/scan_file.h"

#include "platform/codecs/bytereader.h"
#include "platform/codecs/error.h"
#include "platform/textfile/textfile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <zlib.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace scan {

QString scanFileIncorrectMessage()
{
    return QStringLiteral("Fichier de scan incorrect.");
}
// Used by checkHeader when there are fewer bytes than a header needs, or than the header's own
// length field announces.
QString scanFileTruncatedMessage()
{
    return QStringLiteral("Fichier de scan incomplet.");
}
// Used when the length is right but the CRC-32 does not match the bytes.
QString scanFileDamagedMessage()
{
    return QStringLiteral("Fichier de scan endommagé.");
}
QString scanFileTooNewMessage()
{
    return QStringLiteral("Fichier de scan d'une version plus récente de Tramivo.");
}

namespace {

// "\x89TRAMIVO\r\n\x1a\n": the high byte and the line ends show a transfer
// that altered the bytes, as in PNG.
constexpr std::array<std::uint8_t, 12> kMagic{0x89, 'T', 'R',  'A',  'M',  'I',
                                              'V',  'O', '\r', '\n', 0x1a, '\n'};
// 12 + 2 + 2 + 8 = 24 bytes, with the length field at offset 16; encodeScanFile and checkHeader
// both rely on this layout.
constexpr std::size_t kHeaderBytes = kMagic.size() + 2 + 2 + 8; // magic, version, flags, length
constexpr std::size_t kTrailerBytes = 4;                        // CRC-32
// Counted in UTF-8 bytes. A length of 16384 needs 15 bits, so its varint takes three bytes, which
// loadScanFilePhoto allows for.
constexpr std::size_t kMaxPathBytes = 16 * 1024;
constexpr std::uint8_t kMaxCanal = 3;
constexpr std::uint64_t kMaxColumnStep = std::uint64_t(1) << 33; // zig-zag form of 2^32

// How the table's centres are stored: not at all when each equals its
// column, as 32-bit floats when each is one exactly, as doubles otherwise.
enum CentreKind : std::uint8_t { kCentresAtColumns = 0, kCentresFloat = 1, kCentresDouble = 2 };

// Compares the representation, not the value: with == a centre of -0.0 would pass for 0.0 and its
// sign would be lost.
bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// One form serves the whole table, so a single centre can raise the cost for every point. An empty
// table gives kCentresAtColumns.
CentreKind centreKind(const std::vector<TablePoint> &table)
{
    CentreKind kind = kCentresAtColumns;
    for (const TablePoint &p : table) {
        if (sameBits(p.centre, double(p.colonne)))
            continue;
        // 12.5 comes back unchanged from a float, 0.1 does not; one such centre settles the matter
        // for the table, so the loop stops there.
        if (!sameBits(p.centre, double(float(p.centre))))
            return kCentresDouble;
        kind = kCentresFloat;
    }
    return kind;
}

// Puts the sign in the lowest bit so that small steps either way stay short as varints: 0, -1, 1,
// -2 become 0, 1, 2, 3. The right shift of a negative number gives all ones, which flips the
// doubled bits.
std::uint64_t zigzag(std::int64_t v)
{
    return (std::uint64_t(v) << 1) ^ std::uint64_t(v >> 63);
}
// Undoes zigzag: 3 has its low bit set, so 3 >> 1 = 1 is flipped by all ones into -2.
std::int64_t unzigzag(std::uint64_t v)
{
    return std::int64_t(v >> 1) ^ -std::int64_t(v & 1);
}

// The call with a null pointer gives zlib's starting value. crc32_z takes a size_t, so a large
// size is not cut to 32 bits.
std::uint32_t crcOf(const std::uint8_t *data, std::size_t size)
{
    return std::uint32_t(crc32_z(crc32_z(0, nullptr, 0), data, size));
}

// Shared by the reader and checkScanFile. As it never returns, a caller can use what it has just
// tested without an else branch.
[[noreturn]] void incorrect()
{
    throw platform::Error(scanFileIncorrectMessage());
}

// ------------------------------------------------------------------ writing

class Out {
public:
    std::vector<std::uint8_t> bytes;

    // Appends the value in little-endian order whatever the machine's own order, so files can move
    // between machines.
    template <class T>
    void fixed(T value)
    {
        const T le = qToLittleEndian(value);
        const auto *p = reinterpret_cast<const std::uint8_t *>(&le);
        bytes.insert(bytes.end(), p, p + sizeof le);
    }
    void u8(std::uint8_t v) { bytes.push_back(v); }
    void i32(std::int32_t v) { fixed(std::uint32_t(v)); }
    // The bits are copied into an integer so that fixed() can order their bytes; the value itself
    // is not converted.
    void f32(float v)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        fixed(bits);
    }
    void f64(double v)
    {
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        fixed(bits);
    }
    // Seven bits a byte, lowest first, with the high bit meaning that more follow: 300 gives 0xAC
    // 0x02. Zero still takes one byte. This is the shortest form, the one In::varint insists on.
    void varint(std::uint64_t v)
    {
        while (v >= 0x80) {
            bytes.push_back(std::uint8_t(v | 0x80));
            v >>= 7;
        }
        bytes.push_back(std::uint8_t(v));
    }
    // The length written is that of the UTF-8 bytes, not of the characters: "é" is stored with
    // length 2.
    void text(const QString &s)
    {
        const QByteArray utf8 = s.toUtf8();
        varint(std::uint64_t(utf8.size()));
        bytes.insert(bytes.end(), utf8.begin(), utf8.end());
    }
};

// Runs of consecutive rows of one line starting at table[begin].
struct Run {
    std::size_t begin, end; // points [begin, end)
};

// Needs the line's rows in rising order. Rows 3, 4, 5, 9 from index 0 give [0, 3) and [3, 4).
std::vector<Run> runsOfLine(const std::vector<TablePoint> &table, std::size_t begin, std::size_t end)
{
    std::vector<Run> runs;
    for (std::size_t i = begin; i < end; ++i) {
        // runs.empty() must be tested first: at `begin` the point before belongs to another line
        // or does not exist.
        if (runs.empty() || table[i].rangee != table[i - 1].rangee + 1)
            runs.push_back({i, i + 1});
        else
            runs.back().end = i + 1;
    }
    return runs;
}

// For each line come the step from the previous line number, the count of runs, a gap and a length
// for each run, then all the columns, then all the centres if they are stored. An empty table is
// just a count of 0 and its kind.
void writeTable(Out &out, const std::vector<TablePoint> &table)
{
    std::vector<std::size_t> lineStarts;
    for (std::size_t i = 0; i < table.size(); ++i)
        if (i == 0 || table[i].ligne != table[i - 1].ligne)
            lineStarts.push_back(i);
    // A closing entry, so that line l always ends at lineStarts[l + 1]; it is not counted as a
    // line.
    lineStarts.push_back(table.size());
    const CentreKind kind = centreKind(table);
    out.varint(lineStarts.size() - 1);
    out.u8(kind);
    int ligne_precedente = 0;
    for (std::size_t l = 0; l + 1 < lineStarts.size(); ++l) {
        const std::size_t begin = lineStarts[l], end = lineStarts[l + 1];
        // The difference is made unsigned, so a falling line number would turn into a huge step.
        // checkScanFile guarantees the order before a save.
        out.varint(std::uint64_t(table[begin].ligne - ligne_precedente));
        ligne_precedente = table[begin].ligne;
        const std::vector<Run> runs = runsOfLine(table, begin, end);
        out.varint(runs.size());
        int rangee_precedente = 0;
        for (const Run &run : runs) {
            out.varint(std::uint64_t(table[run.begin].rangee - rangee_precedente));
            // Stored less one, as a run has at least one row. Rows 3, 4, 5, 9 are written as gap
            // 3, length 2, then gap 4, length 0.
            out.varint(run.end - run.begin - 1);
            rangee_precedente = table[run.end - 1].rangee;
        }
        // Columns start again from 0 on each line. Columns 100, 102, 101 have steps 100, 2, -1,
        // written as 200, 4, 1. The subtraction is in 64 bits because two 32-bit columns can
        // differ by more than 32 bits hold.
        std::int64_t colonne_precedente = 0;
        for (std::size_t i = begin; i < end; ++i) {
            out.varint(zigzag(std::int64_t(table[i].colonne) - colonne_precedente));
            colonne_precedente = table[i].colonne;
        }
        for (std::size_t i = begin; i < end && kind != kCentresAtColumns; ++i) {
            if (kind == kCentresFloat)
                out.f32(float(table[i].centre));
            else
                out.f64(table[i].centre);
        }
    }
}

// The first byte tells a missing buffer from one that is present without points. Rows and columns
// alternate, and the codes follow in a block of their own.
void writeBuffer(Out &out, const std::optional<SavedBuffer> &buffer)
{
    out.u8(buffer ? 1 : 0);
    if (!buffer)
        return;
    out.i32(buffer->fin);
    out.varint(buffer->points.size());
    int rangee_precedente = 0;
    std::int64_t colonne_precedente = 0;
    for (const BufferPoint &p : buffer->points) {
        out.varint(std::uint64_t(p.rangee - rangee_precedente));
        out.varint(zigzag(std::int64_t(p.colonne) - colonne_precedente));
        rangee_precedente = p.rangee;
        colonne_precedente = p.colonne;
    }
    for (const BufferPoint &p : buffer->points)
        out.u8(p.canal);
}

// ------------------------------------------------------------------ reading

// Inside a file whose length and checksum were right, a field that runs
// past the end is a fault of the writer's rules, hence "incorrect".
struct ScanFaults {
    [[noreturn]] static void pastEnd() { incorrect(); }
    [[noreturn]] static void badCount() { incorrect(); }
};

// Adds to the byte reader the forms that Out writes, each with the check that keeps a value within
// the format's rules.
class In : public platform::raster::BasicByteReader<ScanFaults> {
public:
    using BasicByteReader::BasicByteReader;

    // A LEB128 number in its shortest form, at most `max`.
    std::uint64_t varint(std::uint64_t max)
    {
        std::uint64_t value = 0;
        for (int shift = 0;; shift += 7) {
            const std::uint8_t b = u8();
            // Nine bytes have given 63 bits, so the tenth may add just one. This also ends the
            // loop, since a continuation bit would make the byte larger than 1.
            if (shift == 63 && b > 1)
                incorrect();
            value |= std::uint64_t(b & 0x7f) << shift;
            if (!(b & 0x80)) {
                // 0x85 0x00 would be 5 written in two bytes; refusing it leaves one spelling for
                // each number.
                if (b == 0 && shift > 0) // a longer form than needed
                    incorrect();
                break;
            }
        }
        // Callers rely on this bound when they narrow the result to int or use it as a size.
        if (value > max)
            incorrect();
        return value;
    }
    std::uint64_t u64()
    {
        // The low half is read in its own statement because the order in which the two sides of |
        // are evaluated is not fixed.
        const std::uint64_t low = u32();
        return low | (std::uint64_t(u32()) << 32);
    }
    double f64()
    {
        const std::uint64_t bits = u64();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    bool flag()
    {
        const std::uint8_t b = u8();
        if (b > 1)
            incorrect();
        return b == 1;
    }
    // The next column: the previous one plus a signed difference, never 0.
    std::int32_t colonne(std::int64_t previous)
    {
        // Two int32 columns differ by less than 2^32: a larger step is
        // refused before it could overflow the sum.
        const std::int64_t value = previous + unzigzag(varint(kMaxColumnStep));
        if (value == 0 || value < INT32_MIN || value > INT32_MAX)
            incorrect();
        return std::int32_t(value);
    }
    QString text()
    {
        const std::uint64_t size = varint(kMaxPathBytes);
        const auto bytes = take(size);
        const QByteArray utf8(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
        const QString s = QString::fromUtf8(utf8);
        // Malformed UTF-8 is replaced while decoding, so it shows up as a difference when the text
        // is encoded again.
        if (s.toUtf8() != utf8 || utf8.contains('\0'))
            incorrect();
        return s;
    }
};

std::uint32_t dimension(In &in)
{
    const std::uint32_t v = in.u32();
    if (v < 1 || v > std::uint32_t(kScanMaxRow))
        incorrect();
    return v;
}

// The mirror of writeTable. The rows of a line come first and create its points, then the columns
// and centres fill them in. scan.photo.height must already be read, as it bounds the rows.
void readTable(In &in, ScanFile &scan)
{
    const std::uint64_t nombre_lignes = in.varint(kScanMaxLine);
    const std::uint8_t kind = in.u8();
    if (kind > kCentresDouble)
        incorrect();
    int ligne = 0;
    for (std::uint64_t l = 0; l < nombre_lignes; ++l) {
        // The maximum shrinks as the line number grows, so `ligne` cannot pass kScanMaxLine; a
        // step of 0 would repeat a line.
        const std::uint64_t step = in.varint(std::uint64_t(kScanMaxLine - ligne));
        if (step == 0)
            incorrect();
        ligne += int(step);
        const std::size_t begin = scan.lignes.size();
        const std::uint64_t runs = in.varint(in.remaining() / 2); // two bytes at least each
        if (runs == 0)
            incorrect();
        std::uint64_t rangee = 0;
        for (std::uint64_t r = 0; r < runs; ++r) {
            const std::uint64_t gap = in.varint(scan.photo.height);
            // Rows count from 1, so the first gap is at least 1. A later gap of 1 would only
            // continue the previous run, which the writer would have merged.
            if (gap < (r == 0 ? 1u : 2u)) // runs are as long as they can be
                incorrect();
            const std::uint64_t length = in.varint(kScanMaxRow) + 1;
            rangee += gap;
            // Each point takes a byte at least: the line's points are
            // bounded by what remains of the file.
            if (rangee + length - 1 > scan.photo.height
                || scan.lignes.size() - begin + length > in.remaining())
                incorrect();
            for (std::uint64_t i = 0; i < length; ++i)
                scan.lignes.push_back({std::uint16_t(ligne), std::uint16_t(rangee + i), 0, 0});
            // Leaves `rangee` on the run's last row, from which the next gap is measured: rows 3
            // to 5 leave 5, and a gap of 4 then gives row 9.
            rangee += length - 1;
        }
        std::int64_t colonne = 0;
        for (std::size_t i = begin; i < scan.lignes.size(); ++i) {
            colonne = in.colonne(colonne);
            scan.lignes[i].colonne = std::int32_t(colonne);
            // This stands as the centre when the table stores none; otherwise the next loop
            // replaces it.
            scan.lignes[i].centre = double(colonne);
        }
        for (std::size_t i = begin; i < scan.lignes.size() && kind != kCentresAtColumns; ++i) {
            const double centre = kind == kCentresFloat ? double(in.f32()) : in.f64();
            if (!std::isfinite(centre))
                incorrect();
            scan.lignes[i].centre = centre;
        }
    }
    // The declared kind must be the one the writer would have chosen: doubles that all fit floats
    // are refused, and so is an empty table with a kind other than 0.
    if (centreKind(scan.lignes) != kind)
        incorrect();
}

// When the flag is 0, scan.tampon stays empty and nothing more is read.
void readBuffer(In &in, ScanFile &scan)
{
    if (!in.flag())
        return;
    SavedBuffer buffer;
    buffer.fin = in.i32();
    if (buffer.fin < 0)
        incorrect();
    // Each point takes three bytes at least, so the count, and with it the reserve below, is
    // bounded by the bytes left.
    const std::uint64_t count = in.varint(in.remaining() / 3); // row, column, code
    int rangee = 0;
    std::int64_t colonne = 0;
    buffer.points.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t gap = in.varint(std::uint64_t(kScanMaxRow - rangee));
        // Rows must rise strictly, so a row has one buffer point at most.
        if (gap == 0)
            incorrect();
        rangee += int(gap);
        colonne = in.colonne(colonne);
        buffer.points.push_back({std::uint16_t(rangee), std::int32_t(colonne), 0});
    }
    for (BufferPoint &p : buffer.points) {
        p.canal = in.u8();
        if (p.canal > kMaxCanal)
            incorrect();
    }
    scan.tampon = std::move(buffer);
}

double finite(double v)
{
    if (!std::isfinite(v))
        incorrect();
    return v;
}

PhotoIdentity readPhoto(In &in)
{
    PhotoIdentity photo;
    photo.relativePath = in.text();
    photo.absolutePath = in.text();
    photo.size = in.u64();
    const auto digest = in.take(photo.sha256.size());
    std::copy(digest.begin(), digest.end(), photo.sha256.begin());
    photo.width = dimension(in);
    photo.height = dimension(in);
    return photo;
}

// The order of these reads is the file's layout and must follow encodeScanFile. The photo comes
// first because readTable needs its height.
ScanFile readBody(In &in)
{
    ScanFile scan;
    scan.photo = readPhoto(in);
    scan.ligne_courante = in.i32();
    scan.zoom = finite(in.f64());
    scan.toolbar.distance = in.i32();
    scan.toolbar.limite = in.i32();
    scan.toolbar.ligne = in.i32();
    scan.toolbar.zone = in.i32();
    scan.toolbar.coupe = in.flag();
    scan.exportValues.resol = in.i32();
    scan.exportValues.distlign = in.i32();
    scan.exportValues.angle = in.i32();
    scan.exportValues.centres = in.flag();
    readTable(in, scan);
    readBuffer(in, scan);
    // Bytes left over after the last field mean that the body does not follow the format, even
    // with a right checksum.
    if (in.remaining() != 0)
        incorrect();
    return scan;
}

// ------------------------------------------------------------------ files

[[noreturn]] void ioFailure()
{
    // Call it straight after the failing system call, before anything else can change errno. The
    // error is built before Closer runs, so closing the file does not alter the code.
    throw platform::IoError(errno);
}

// The file's first bytes, at most `limit`; `size` gets the file's size.
std::vector<std::uint8_t> readFileHead(const QString &fileName, std::size_t limit, std::uint64_t &size)
{
    const QByteArray name = QFile::encodeName(fileName);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        ioFailure();
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st { };
    if (::fstat(fd, &st) != 0)
        ioFailure();
    // Tested before the buffer is allocated, so its size is bounded; a directory or a device is
    // refused too.
    if (!S_ISREG(st.st_mode) || std::uint64_t(st.st_size) > kScanFileMaxBytes)
        incorrect();
    size = std::uint64_t(st.st_size);
    std::vector<std::uint8_t> bytes(std::min(std::size_t(st.st_size), limit));
    std::size_t done = 0;
    // read() may return fewer bytes than asked for, or be interrupted by a signal, hence the loop.
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ioFailure();
        if (n == 0)
            break; // the file shrank meanwhile: the decoder finds it incomplete
        done += std::size_t(n);
    }
    bytes.resize(done);
    return bytes;
}

// The limit equals the largest size readFileHead accepts, so here the head is the whole file.
std::vector<std::uint8_t> readWholeFile(const QString &fileName)
{
    std::uint64_t size = 0;
    return readFileHead(fileName, kScanFileMaxBytes, size);
}

} // namespace

// Run before a save, it throws the same error as the reader. writeTable and writeBuffer depend on
// the order checked here, as their row and line steps are unsigned.
void checkScanFile(const ScanFile &scan)
{
    const PhotoIdentity &photo = scan.photo;
    const auto dimensionOk = [](std::uint32_t v) { return v >= 1 && v <= std::uint32_t(kScanMaxRow); };
    if (!dimensionOk(photo.width) || !dimensionOk(photo.height) || !std::isfinite(scan.zoom))
        incorrect();
    for (const QString *path : {&photo.relativePath, &photo.absolutePath})
        if (path->toUtf8().size() > qsizetype(kMaxPathBytes) || path->contains(QChar(0)))
            incorrect();
    for (std::size_t i = 0; i < scan.lignes.size(); ++i) {
        const TablePoint &p = scan.lignes[i];
        const bool ordered = i == 0 || p.ligne > scan.lignes[i - 1].ligne
            || (p.ligne == scan.lignes[i - 1].ligne && p.rangee > scan.lignes[i - 1].rangee);
        if (!ordered || p.ligne < 1 || p.rangee < 1 || p.rangee > photo.height || p.colonne == 0
            || !std::isfinite(p.centre))
            incorrect();
    }
    if (!scan.tampon)
        return;
    if (scan.tampon->fin < 0)
        incorrect();
    const auto &points = scan.tampon->points;
    for (std::size_t i = 0; i < points.size(); ++i)
        if (points[i].rangee < 1 || (i > 0 && points[i].rangee <= points[i - 1].rangee)
            || points[i].colonne == 0 || points[i].canal > kMaxCanal)
            incorrect();
}

// Does not check the scan; the caller must have passed it through checkScanFile. The length and
// then the checksum are settled last, once the body is complete.
std::vector<std::uint8_t> encodeScanFile(const ScanFile &scan)
{
    Out out;
    // Only an estimate to spare reallocations; the buffer grows if centres or long paths need
    // more.
    out.bytes.reserve(kHeaderBytes + 256 + scan.lignes.size() * 10);
    out.bytes.insert(out.bytes.end(), kMagic.begin(), kMagic.end());
    out.fixed(std::uint16_t(kScanFileVersion));
    out.fixed(std::uint16_t(0)); // flags
    out.fixed(std::uint64_t(0)); // the length, set below
    out.text(scan.photo.relativePath);
    out.text(scan.photo.absolutePath);
    out.fixed(scan.photo.size);
    out.bytes.insert(out.bytes.end(), scan.photo.sha256.begin(), scan.photo.sha256.end());
    out.fixed(scan.photo.width);
    out.fixed(scan.photo.height);
    out.i32(scan.ligne_courante);
    out.f64(scan.zoom);
    for (std::int32_t v : {scan.toolbar.distance, scan.toolbar.limite, scan.toolbar.ligne, scan.toolbar.zone})
        out.i32(v);
    out.u8(scan.toolbar.coupe);
    for (std::int32_t v : {scan.exportValues.resol, scan.exportValues.distlign, scan.exportValues.angle})
        out.i32(v);
    out.u8(scan.exportValues.centres);
    writeTable(out, scan.lignes);
    writeBuffer(out, scan.tampon);
    // Counts the four checksum bytes not yet appended, since checkHeader compares the length with
    // the size of the whole file.
    const std::uint64_t length = qToLittleEndian(std::uint64_t(out.bytes.size() + kTrailerBytes));
    std::memcpy(out.bytes.data() + kMagic.size() + 4, &length, sizeof length);
    // Must come after the length is patched, as the checksum covers the header too.
    out.fixed(crcOf(out.bytes.data(), out.bytes.size()));
    // A member is not moved implicitly on return; without std::move the whole buffer would be
    // copied.
    return std::move(out.bytes);
}

namespace {

// The header's checks, on the file's first bytes `bytes` of `size` in all.
void checkHeader(std::span<const std::uint8_t> bytes, std::uint64_t size)
{
    // Compares only the bytes present, so a file cut within the right magic is reported as
    // incomplete and one that starts otherwise as incorrect. An empty file is incorrect.
    const std::size_t head = std::min(bytes.size(), kMagic.size());
    if (bytes.empty() || !std::equal(kMagic.begin(), kMagic.begin() + head, bytes.begin()))
        incorrect();
    if (bytes.size() < kHeaderBytes || size < kHeaderBytes + kTrailerBytes)
        throw platform::Error(scanFileTruncatedMessage());
    In header(bytes.subspan(kMagic.size(), kHeaderBytes - kMagic.size()));
    const std::uint16_t version = header.u16();
    // Tested before the flags and length, so that a newer file is named as such even if those
    // would be refused.
    if (version > kScanFileVersion)
        throw platform::Error(scanFileTooNewMessage());
    const std::uint16_t flags = header.u16();
    const std::uint64_t length = header.u64();
    if (version == 0 || flags != 0 || length < kHeaderBytes + kTrailerBytes)
        incorrect();
    if (length > size)
        throw platform::Error(scanFileTruncatedMessage());
    // More bytes than announced is a fault of form, not a cut file.
    if (length < size)
        incorrect();
}

} // namespace

ScanFile decodeScanFile(std::span<const std::uint8_t> bytes)
{
    // Must come first: it ensures at least 24 + 4 bytes, without which the subtractions below
    // would wrap around.
    checkHeader(bytes, bytes.size());
    const std::size_t body = bytes.size() - kTrailerBytes;
    if (crcOf(bytes.data(), body) != qFromLittleEndian<std::uint32_t>(bytes.data() + body))
        throw platform::Error(scanFileDamagedMessage());
    In in(bytes.subspan(kHeaderBytes, body - kHeaderBytes));
    return readBody(in);
}

void saveScanFile(const ScanFile &scan, const QString &fileName)
{
    // Checked and encoded in memory before the file is touched, so a refused scan leaves an
    // existing file as it was.
    checkScanFile(scan);
    const std::vector<std::uint8_t> bytes = encodeScanFile(scan);
    platform::TextFile file;
    file.rewrite(fileName);
    file.write(std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
    file.close();
}

ScanFile loadScanFile(const QString &fileName)
{
    const std::vector<std::uint8_t> bytes = readWholeFile(fileName);
    return decodeScanFile(bytes);
}

// Reads the photo's identity without loading the table. The checksum needs the whole file, so it
// is left to loadScanFile.
PhotoIdentity loadScanFilePhoto(const QString &fileName)
{
    // The header, two paths at their longest, the size, digest and dimensions.
    constexpr std::size_t kPhotoBytes = kHeaderBytes + 2 * (3 + kMaxPathBytes) + 8 + 32 + 4 + 4;
    std::uint64_t size = 0;
    const std::vector<std::uint8_t> head = readFileHead(fileName, kPhotoBytes, size);
    checkHeader(head, size);
    // Keeps the checksum out of the fields when the head reaches the end of the file: for 1000
    // bytes the body stops at 996. A longer file is bounded by the 32846 bytes read.
    const auto body = std::size_t(std::min<std::uint64_t>(head.size(), size - kTrailerBytes));
    const std::span<const std::uint8_t> bytes(head);
    In in(bytes.subspan(kHeaderBytes, body - kHeaderBytes));
    return readPhoto(in);
}

// Hashes straight from the open file, so a large photo need not be held in memory; the size and
// SHA-256 are the ones PhotoIdentity also carries.
FileDigest digestFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw platform::Error(platform::ioErrorMessage(ENOENT));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        throw platform::Error(platform::ioErrorMessage(EIO));
    FileDigest digest;
    digest.size = std::uint64_t(file.size());
    const QByteArray result = hash.result();
    std::memcpy(digest.sha256.data(), result.constData(), digest.sha256.size());
    return digest;
}

} // namespace scan
