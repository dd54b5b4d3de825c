// libFuzzer harness for the .ico decoder: any input either decodes or fails
// with "Image icône incorrecte".
#include "platform/codecs/error.h"
#include "platform/codecs/ico.h"

#include <QtGlobal>
#include <cstdint>
#include <cstdlib>
#include <span>

// The PNG reader warns about every damaged chunk; thousands of lines a second
// would slow the run and bury its report.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    try {
        const QImage image = platform::loadIcoImage(std::span<const std::uint8_t>(data, size));
        if (image.isNull() || image.format() != QImage::Format_ARGB32)
            std::abort(); // a decoded picture is never null and always ARGB32
    } catch (const platform::Error &e) {
        if (e.message() != QStringLiteral("Image icône incorrecte"))
            std::abort();
    }
    return 0;
}
