#include "platform/codecs/bitmap.h"
#include "platform/codecs/error.h"

#include <cstdlib>
#include <limits>
#include <sys/mman.h>
#include <unistd.h>

namespace platform {

void Bitmap::outOfMemory()
{
    throw Error(QStringLiteral("Mémoire insuffisante"));
}

namespace {

// Photographs are tens of megabytes: their pixels go into transparent huge
// pages, which cuts the cost of first touching them by an order of magnitude.
constexpr std::size_t kHugePageBytes = std::size_t(2) << 20;
constexpr std::size_t kLargeBitmapBytes = std::size_t(8) << 20;

void releasePixels(void *pixels)
{
    std::free(pixels);
}

// No single bitmap may take more than half the machine's memory: the working
// and reference images of a photograph must both fit.
std::size_t largestBitmapBytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return std::numeric_limits<std::size_t>::max();
    return std::size_t(pages) / 2 * std::size_t(pageSize);
}

} // namespace

Bitmap::Bitmap(int width, int height, BitmapFill fill)
{
    if (width <= 0 || height <= 0)
        return;
    const std::size_t bytesPerLine = std::size_t(width) * 4;
    const std::size_t bytes = bytesPerLine * std::size_t(height);
    if (bytes > largestBitmapBytes())
        outOfMemory();
    if (bytes >= kLargeBitmapBytes) {
        const std::size_t rounded = (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
        void *pixels = nullptr;
        if (posix_memalign(&pixels, kHugePageBytes, rounded) != 0 || !pixels)
            outOfMemory();
        madvise(pixels, rounded, MADV_HUGEPAGE); // only advice: without huge pages all still works
        image_ = QImage(static_cast<uchar *>(pixels), width, height, qsizetype(bytesPerLine),
                        QImage::Format_RGB32, releasePixels, pixels);
        if (image_.isNull()) {
            std::free(pixels);
            outOfMemory();
        }
    } else {
        image_ = QImage(width, height, QImage::Format_RGB32);
        if (image_.isNull())
            outOfMemory();
    }
    if (fill == BitmapFill::White)
        image_.fill(0xFFFFFFFFu);
}

Bitmap Bitmap::fromImage(const QImage &image)
{
    Bitmap b;
    if (image.isNull())
        return b;
    b.image_ = image.convertToFormat(QImage::Format_RGB32);
    if (b.image_.isNull())
        outOfMemory();
    return b;
}

} // namespace platform
