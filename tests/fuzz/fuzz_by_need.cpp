// libFuzzer harness of the reading by need, the path the program opens files
// through: each loader (BMP, ICO, JPEG, EMF, WMF) is given the same bytes
// whole and through a FileHead that reads them from a device as it reads a
// file, and both must give the same picture, pixel for pixel, or the same
// error. Pictures over 4 million pixels are compared by size only.
#include "fuzz_metafile.h"

#include "platform/codecs/bmp.h"
#include "platform/codecs/filehead.h"
#include "platform/codecs/ico.h"
#include "platform/codecs/jpeg.h"

#include <QBuffer>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

using Load = std::function<std::unique_ptr<platform::Picture>()>;

struct Outcome {
    QString error;
    int width = 0;
    int height = 0;
    QImage pixels; // null when not drawn
};

Outcome outcomeOf(const Load &load)
{
    Outcome outcome;
    try {
        const std::unique_ptr<platform::Picture> picture = load();
        outcome.width = picture->width();
        outcome.height = picture->height();
        if (outcome.width > 0 && outcome.height > 0
            && static_cast<long long>(outcome.width) * outcome.height <= fuzzing::kMaxDrawnPixels) {
            platform::Bitmap target(outcome.width, outcome.height);
            picture->draw(target, 0, 0);
            outcome.pixels = target.image();
        }
    } catch (const platform::Error &e) {
        outcome = Outcome{e.message()};
    }
    return outcome;
}

// The bytes as the program meets a file: a device read by need, failing
// reads named as the loader names them.
platform::FileHead headOf(const QByteArray &bytes)
{
    auto device = std::make_unique<QBuffer>();
    device->setData(bytes);
    device->open(QIODevice::ReadOnly);
    return platform::FileHead(std::move(device), QStringLiteral("Impossible d'ouvrir le fichier"));
}

std::unique_ptr<platform::Picture> raster(QImage image)
{
    return std::make_unique<platform::RasterPicture>(std::move(image));
}

void compare(const char *kind, const Load &whole, const Load &byNeed)
{
    const Outcome a = outcomeOf(whole);
    const Outcome b = outcomeOf(byNeed);
    if (a.error != b.error || a.width != b.width || a.height != b.height || a.pixels != b.pixels) {
        std::fprintf(stderr, "%s: whole %dx%d \"%s\", by need %dx%d \"%s\"%s\n", kind, a.width, a.height,
                     qPrintable(a.error), b.width, b.height, qPrintable(b.error),
                     a.pixels != b.pixels ? ", pixels differ" : "");
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzing::startGui(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::span<const std::uint8_t> span(data, size);
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    compare(
        "bmp", [&] { return raster(platform::loadBmpImage(span)); },
        [&] {
            platform::FileHead head = headOf(bytes);
            return raster(platform::loadBmpImage(head));
        });
    compare(
        "ico", [&] { return raster(platform::loadIcoImage(span)); },
        [&] {
            platform::FileHead head = headOf(bytes);
            return raster(platform::loadIcoImage(head));
        });
    compare(
        "jpeg", [&] { return platform::loadJpegPicture(bytes); },
        [&] {
            platform::FileHead head = headOf(bytes);
            return platform::loadJpegPicture(head);
        });
    for (const auto kind : {platform::MetafileKind::Enhanced, platform::MetafileKind::Windows})
        compare(
            kind == platform::MetafileKind::Enhanced ? "emf" : "wmf",
            [&] { return platform::loadMetafile(span, kind); },
            [&] {
                platform::FileHead head = headOf(bytes);
                return platform::loadMetafile(head, kind);
            });
    return 0;
}
