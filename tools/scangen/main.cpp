// scangen: writes a synthetic scan (JPEG) and the truth of its lines (TSV).

#include "tools/scangen/scangen.h"

#include <QFile>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

namespace {

const char kUsage[] =
    "usage: scangen [options] out.jpg|out.png [out.tsv]\n"
    "Writes a synthetic photograph of an object crossed by projected laser lines,\n"
    "and the columns each line covers on each row (line, row, left, right, centre).\n"
    "A .png name writes the picture as decoded from its JPEG.\n"
    "  --laser red|green|blue|white   laser colour (red)\n"
    "  --seed N        picture number (1)\n"
    "  --lines N       projected lines (30)\n"
    "  --size WxH      picture size (1600x1200)\n"
    "  --noise S       Gaussian noise sigma in levels (4)\n"
    "  --quality Q     JPEG quality (85)\n"
    "  --444           full-size chroma instead of 4:2:0\n"
    "  --widths A-B    band widths in pixels (2-12)\n"
    "  --contrast C    least rise of the laser's channel(s) (60)\n"
    "  --short-lines   some lines start below the top or end above the bottom\n"
    "  --stepped       an object of pieces with walls: lines jump and hide at its outlines\n"
    "  --saturated     overexposed lines: a white core at 255 in the laser's colour\n";

// The largest picture drawn: the program opens no picture larger than this.
constexpr long long kMaxSide = 65535;
// The side limit alone would still allow 65535x65535, about 4.3 billion pixels, so the area is
// bounded too: 16384x16384 is exactly 2^28 and still passes.
constexpr long long kMaxPixels = 1LL << 28;

// Accepts text only if strtol reads it to its end: "12" gives 12, while "12px", "1.5" and an empty
// text give nullopt. Negative numbers pass, so callers check the range themselves.
std::optional<long> number(const char *text)
{
    char *end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0')
        return std::nullopt;
    return v;
}

// A finite number of at least 0, with or without a fraction.
std::optional<double> decimal(const char *text)
{
    char *end = nullptr;
    // strtod also reads "inf" and "nan". A NaN would slip past the test for v < 0, hence the test
    // for a finite value.
    const double v = std::strtod(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(v) || v < 0)
        return std::nullopt;
    return v;
}

// Splits text at the first separator and reads both halves with number(): "1600x1200" with 'x'
// gives 1600 and 1200. Both halves are checked before either is stored, so a and b keep their
// values when it returns false.
bool pair(const char *text, char separator, int &a, int &b)
{
    const char *mid = std::strchr(text, separator);
    if (!mid)
        return false;
    const auto first = number(std::string(text, mid).c_str());
    const auto second = number(mid + 1);
    // A long may be wider than an int, and the casts below would then change a large value without
    // notice.
    auto fits = [](long v) {
        return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
    };
    if (!first || !second || !fits(*first) || !fits(*second))
        return false;
    a = int(*first);
    b = int(*second);
    return true;
}

// Creates the file or replaces its content; a short write counts as failure, just like a file that
// cannot be opened.
bool write(const char *path, const QByteArray &data)
{
    QFile file(QString::fromLocal8Bit(path));
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// Prints the message and the usage to stderr and returns 2, so that main can report an error and
// leave with that exit code in one statement.
int fail(const char *message)
{
    std::fprintf(stderr, "scangen: %s\n%s", message, kUsage);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    scangen::Options o;
    const char *jpegPath = nullptr;
    const char *tsvPath = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        // Moves i past the value, so the loop does not take it for a file name. It must stand
        // after the name test in each condition: && then calls it only for the option that
        // matched, and i moves once.
        auto needValue = [&]() { return value != nullptr && (++i, true); };
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--444") {
            o.subsample420 = false;
        } else if (arg == "--short-lines") {
            o.shortLines = true;
        } else if (arg == "--stepped") {
            o.steppedObject = true;
        } else if (arg == "--saturated") {
            o.saturated = true;
        } else if (arg == "--noise" && needValue()) {
            const auto v = decimal(value);
            if (!v)
                return fail("expected a number");
            o.noiseSigma = *v;
        } else if (arg == "--laser" && needValue()) {
            const std::string v = value;
            if (v == "red")
                o.laser = scangen::Laser::Red;
            else if (v == "green")
                o.laser = scangen::Laser::Green;
            else if (v == "blue")
                o.laser = scangen::Laser::Blue;
            else if (v == "white")
                o.laser = scangen::Laser::White;
            else
                return fail("unknown laser colour");
        } else if ((arg == "--seed" || arg == "--lines" || arg == "--quality" || arg == "--contrast")
                   && needValue()) {
            const auto v = number(value);
            if (!v || *v < 0)
                return fail("expected a number");
            if (arg == "--seed")
                o.seed = std::uint32_t(*v);
            else if (arg == "--lines")
                o.lineCount = int(*v);
            else if (arg == "--quality")
                o.jpegQuality = int(std::min(*v, 100L));
            else
                o.minContrast = int(*v);
        } else if (arg == "--size" && needValue()) {
            // The area is computed in long long because two sides within the limit can overflow an
            // int. pair() comes first, as the other tests read what it has just stored.
            if (!pair(value, 'x', o.width, o.height) || o.width < 16 || o.height < 16 || o.width > kMaxSide
                || o.height > kMaxSide || static_cast<long long>(o.width) * o.height > kMaxPixels)
                return fail("expected a size such as 1600x1200, at most 2^28 pixels");
        } else if (arg == "--widths" && needValue()) {
            // Equal widths such as "4-4" are accepted. A leading minus is refused by pair(), since
            // "-2-12" is split at its first '-' and leaves an empty first half.
            if (!pair(value, '-', o.minWidth, o.maxWidth) || o.minWidth < 1 || o.maxWidth < o.minWidth)
                return fail("expected widths such as 2-12");
        } else if (arg.size() > 1 && arg[0] == '-') {
            // A known option given last without its value also ends up here, because needValue()
            // was false in its own branch. A lone "-" is one character long and counts as a file
            // name.
            return fail(("unknown option or missing value: " + arg).c_str());
        } else if (!jpegPath) {
            jpegPath = argv[i];
        } else if (!tsvPath) {
            tsvPath = argv[i];
        } else {
            return fail("too many file names");
        }
    }
    if (!jpegPath)
        return fail("no output file");
    // Nothing is drawn or written until the whole command line has been accepted.
    const scangen::Scan scan = scangen::generate(o);
    // A .png name keeps the decoded picture, for viewers that show no JPEG.
    const bool png = QByteArray(jpegPath).endsWith(".png");
    // Both forms show the same JPEG losses, since scan.image was decoded from scan.jpeg. If that
    // decoding failed, the image is null and save() returns false.
    if (png ? !scan.image.save(QString::fromLocal8Bit(jpegPath), "PNG") : !write(jpegPath, scan.jpeg))
        return fail("cannot write the picture");
    if (tsvPath && !write(tsvPath, scangen::truthTsv(scan)))
        return fail("cannot write the truth");
    // The summary goes to stderr; only the help text is printed to stdout.
    std::fprintf(stderr, "%dx%d, %zu lines, object at %d,%d %dx%d\n", scan.image.width(), scan.image.height(),
                 scan.lines.size(), scan.object.x(), scan.object.y(), scan.object.width(),
                 scan.object.height());
    return 0;
}
