// Pictures read from their files by need: a file far longer than its format
// uses opens without being read to its end, and every file opens, or fails,
// exactly as its whole bytes decode.
#include "platform/codecs/bitmap.h"
#include "platform/codecs/bmp.h"
#include "platform/codecs/error.h"
#include "platform/codecs/ico.h"
#include "platform/codecs/jpeg.h"
#include "platform/metafile/metafile.h"
#include "platform/picture/load.h"
#include "support/corpus.h"
#include "support/test_support.h"
#include "tools/jpeg_encoder/jpeg_encoder.h"

#include "bmp_fixtures.h"
#include "emf_builder.h"
#include "wmf_builder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using testing_support::Bytes;
using testing_support::pictureDigest;

constexpr std::uint64_t kHugeTail = std::uint64_t(2) << 30; // 2 GiB, sparse: no disk
constexpr std::uint64_t kReadAllowance = 4 * 1024 * 1024;

// Bytes this process has read from files so far.
std::uint64_t bytesReadSoFar()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:")
            return value;
    }
    return 0;
}

// Writes `bytes` and then `tail` zero bytes that take no disk.
QString writeFile(const QTemporaryDir &dir, const QString &name, const Bytes &bytes, std::uint64_t tail = 0)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(reinterpret_cast<const char *>(bytes.data()), qint64(bytes.size()));
    if (tail != 0) {
        EXPECT_TRUE(file.resize(qint64(bytes.size() + tail)));
    }
    return path;
}

// What a picture comes to: its failure, or its size and the pixels it draws
// on a white bitmap of its size (a JPEG decodes only then, and may fail then).
struct Outcome {
    QString error;
    int width = 0;
    int height = 0;
    std::string digest;
    bool operator==(const Outcome &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Outcome &o)
{
    return out << "{" << o.error.toStdString() << " " << o.width << "x" << o.height << " " << o.digest << "}";
}

Outcome outcomeOf(const std::function<std::unique_ptr<platform::Picture>()> &load)
{
    Outcome outcome;
    try {
        const std::unique_ptr<platform::Picture> picture = load();
        outcome.width = picture->width();
        outcome.height = picture->height();
        platform::Bitmap target(outcome.width, outcome.height);
        picture->draw(target, 0, 0);
        outcome.digest = pictureDigest(target);
    } catch (const platform::Error &e) {
        outcome.error = e.message();
    }
    return outcome;
}

// The file's whole bytes through the decoder of its extension.
Outcome outcomeOfBytes(const Bytes &bytes, const QString &extension)
{
    const std::span<const std::uint8_t> span(bytes);
    return outcomeOf([&]() -> std::unique_ptr<platform::Picture> {
        if (extension == u"bmp")
            return std::make_unique<platform::RasterPicture>(platform::loadBmpImage(span));
        if (extension == u"ico")
            return std::make_unique<platform::RasterPicture>(platform::loadIcoImage(span));
        if (extension == u"emf")
            return platform::loadMetafile(span, platform::MetafileKind::Enhanced);
        if (extension == u"wmf")
            return platform::loadMetafile(span, platform::MetafileKind::Windows);
        return platform::loadJpegPicture(
            QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())));
    });
}

Outcome outcomeOfFile(const QString &path)
{
    return outcomeOf([&] { return platform::loadPicture(path); });
}

QRgb red()
{
    return qRgb(255, 0, 0);
}

Bytes oneRedPixelBmp()
{
    picture_fixtures::DibSpec spec;
    spec.pixels = {0, 0, 255, 0};
    return picture_fixtures::bmpFile(spec);
}

// Runs that go on for far more than the picture needs before it ends: the
// decoder reads on through them as far as they go.
Bytes longRunLengthBmp()
{
    picture_fixtures::DibSpec spec;
    spec.bitCount = 8;
    spec.compression = picture_fixtures::kRle8;
    spec.colorsUsed = 1;
    spec.palette = {red()};
    for (int i = 0; i < 150'000; ++i) // moves by (0, 0): nothing
        spec.pixels.insert(spec.pixels.end(), {0, 2, 0, 0});
    spec.pixels.insert(spec.pixels.end(), {1, 0, 0, 1}); // one pixel of colour 0, end of picture
    return picture_fixtures::bmpFile(spec);
}

Bytes oneRedPixelIcon()
{
    picture_fixtures::DibSpec spec;
    spec.height = 2; // the AND mask's row too
    spec.pixels = {0, 0, 255, 0, 0, 0, 0, 0};
    return picture_fixtures::iconFile({{picture_fixtures::dibBytes(spec)}});
}

Bytes pngIcon()
{
    QImage picture(300, 200, QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgba((x * 7 + y * 13) & 255, (x * y) & 255, (x ^ y) & 255, 255));
    return picture_fixtures::iconFile({{picture_fixtures::pngBytes(picture)}});
}

Bytes jpeg(int width, int height)
{
    const QByteArray encoded =
        jpeg_encoder::encode({width, height, 3, JCS_RGB, 100, false, {}}, [&](int y, unsigned char *samples) {
            for (int i = 0; i < width * 3; ++i)
                samples[i] = static_cast<unsigned char>((i * 37 + y * 101) ^ (i * y));
        });
    return Bytes(encoded.begin(), encoded.end());
}

Bytes emfSquare()
{
    using namespace testing_support::emf;
    testing_support::emf::HeaderSpec spec;
    spec.frame = {0, 0, 20 * 2540 / 96, 10 * 2540 / 96};
    return EmfBuilder(spec).add(record::kRectangle, Fields().rect(2, 2, 8, 6)).bytes();
}

Bytes wmfSquare()
{
    return wmf_fixtures::WmfBuilder().rectangle(2, 2, 8, 6).eof().placeable(0, 0, 20, 10, 96);
}

struct SmallFile {
    const char *name;
    Bytes bytes;
    int width;
    int height;
};

std::vector<SmallFile> smallFiles()
{
    return {
        {"pixel.bmp", oneRedPixelBmp(), 1, 1},
        {"runs.bmp", longRunLengthBmp(), 1, 1},
        {"pixel.ico", oneRedPixelIcon(), 1, 1},
        {"png.ico", pngIcon(), 300, 200},
        {"small.jpg", jpeg(8, 8), 8, 8},
        {"larger.jpeg", jpeg(400, 300), 400, 300}, // more than one block of reading
        {"square.emf", emfSquare(), 20, 10},
        {"square.wmf", wmfSquare(), 20, 10},
    };
}

QString extensionOf(const QString &name)
{
    return QFileInfo(name).suffix().toLower();
}

TEST(LoadByNeed, FileFarLongerThanItsPictureOpensWithoutReadingTheRest)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const SmallFile &file : smallFiles()) {
        SCOPED_TRACE(file.name);
        const Outcome alone = outcomeOfBytes(file.bytes, extensionOf(file.name));
        ASSERT_EQ(alone.error, QString());
        EXPECT_EQ(alone.width, file.width);
        EXPECT_EQ(alone.height, file.height);

        const QString path = writeFile(dir, QString::fromLatin1(file.name), file.bytes, kHugeTail);
        const std::uint64_t before = bytesReadSoFar();
        EXPECT_EQ(outcomeOfFile(path), alone); // loaded and drawn
        EXPECT_LT(bytesReadSoFar() - before, file.bytes.size() + kReadAllowance);
        QFile::remove(path);
    }
}

// A file's bytes cut short anywhere, or followed by bytes its format does not
// use, must open or fail as the decoder of the whole bytes says.
std::vector<Bytes> variantsOf(const Bytes &bytes)
{
    std::vector<Bytes> variants = {bytes};
    const std::size_t size = bytes.size();
    for (const std::size_t cut : {std::size_t(0), std::size_t(1), std::size_t(5), std::size_t(13),
                                  std::size_t(14), std::size_t(40), std::size_t(54), std::size_t(100),
                                  std::size_t(300), size / 4, size / 2, size - size / 8, size - 2, size - 1})
        if (cut < size)
            variants.emplace_back(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut));
    for (const std::uint8_t filler : {std::uint8_t(0x00), std::uint8_t(0xFF)}) {
        Bytes longer = bytes;
        longer.insert(longer.end(), 70'000, filler);
        variants.push_back(std::move(longer));
    }
    return variants;
}

void expectEachVariantOpensAsItsBytesDecode(const QTemporaryDir &dir, const QString &name, const Bytes &bytes)
{
    const QString extension = extensionOf(name);
    for (const Bytes &variant : variantsOf(bytes)) {
        SCOPED_TRACE(name.toStdString() + " at " + std::to_string(variant.size()) + " of "
                     + std::to_string(bytes.size()) + " bytes");
        const QString path = writeFile(dir, QStringLiteral("variant.") + extension, variant);
        EXPECT_EQ(outcomeOfFile(path), outcomeOfBytes(variant, extension));
    }
}

TEST(LoadByNeed, OurFilesCutShortOrLengthenedOpenAsTheirBytesDecode)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const SmallFile &file : smallFiles())
        expectEachVariantOpensAsItsBytesDecode(dir, QString::fromLatin1(file.name), file.bytes);
}

TEST(LoadByNeed, CorpusFilesCutShortOrLengthenedOpenAsTheirBytesDecode)
{
    const std::filesystem::path corpus = testing_support::testdataDir();
    if (corpus.empty())
        GTEST_SKIP() << "picture corpus absent";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const testing_support::ExpectedRow &row : testing_support::expectedRows(corpus, "")) {
        const Bytes bytes = testing_support::readFile(corpus / row.path());
        expectEachVariantOpensAsItsBytesDecode(dir, QString::fromStdString(row.file), bytes);
    }
}

// The image data of a JPEG is read when it is drawn, from the file it was
// loaded from, which the picture keeps open: removing the file's name meanwhile
// changes nothing.
TEST(LoadByNeed, JpegDrawsFromTheFileItWasLoadedFrom)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const Bytes bytes = jpeg(400, 300);
    ASSERT_GT(bytes.size(), 64u * 1024) << "the image data must lie beyond the first reading";
    const QString path = writeFile(dir, QStringLiteral("photo.jpg"), bytes);
    const Outcome expected = outcomeOfBytes(bytes, QStringLiteral("jpg"));
    const std::unique_ptr<platform::Picture> picture = platform::loadPicture(path);
    ASSERT_TRUE(QFile::remove(path));
    for (int drawing = 0; drawing < 2; ++drawing) {
        platform::Bitmap target(picture->width(), picture->height());
        picture->draw(target, 0, 0);
        EXPECT_EQ(pictureDigest(target), expected.digest);
    }
}

// A file that opens but cannot be read (reading /proc/self/mem where nothing
// is mapped fails with EIO) is a file that cannot be opened, whatever the
// loader, never a damaged picture.
TEST(LoadByNeed, AFileWhoseReadFailsIsReportedAsNotOpenedByEveryLoader)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char *extension : {"bmp", "ico", "emf", "wmf", "jpg", "jpeg"}) {
        const QString path = dir.filePath(QStringLiteral("mémoire.") + QLatin1String(extension));
        ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), path));
        QString message;
        try {
            platform::loadPicture(path);
        } catch (const platform::Error &e) {
            message = e.message();
        }
        EXPECT_EQ(message, QStringLiteral("Impossible d'ouvrir le fichier %1").arg(path)) << extension;
    }
}

} // namespace
