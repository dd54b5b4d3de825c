#include "platform/codecs/filehead.h"

#include "platform/codecs/dib.h"
#include "platform/codecs/error.h"

namespace platform {

namespace {

// One read asks for at most this much, so that a file cut short or grown
// since its size was taken ends the reading without a buffer its old size.
constexpr qint64 kReadBlock = 16 * 1024 * 1024;

} // namespace

FileHead::FileHead(std::unique_ptr<QIODevice> device, QString readFailure)
    : device_(std::move(device)), readFailure_(std::move(readFailure))
{
    const qint64 size = device_->size();
    fileSize_ = size > 0 ? std::uint64_t(size) : 0;
    // A file that says it is empty may be one whose reads fail (a link to
    // /proc/self/mem): that is a failure to read it, not an empty picture.
    if (fileSize_ == 0) {
        char probe = 0;
        if (device_->read(&probe, 1) < 0)
            throw Error(readFailure_);
    }
}

std::span<const std::uint8_t> FileHead::bytes() const
{
    return {reinterpret_cast<const std::uint8_t *>(bytes_.constData()), std::size_t(bytes_.size())};
}

void FileHead::readTo(std::uint64_t count)
{
    count = std::min(count, fileSize_);
    while (std::uint64_t(bytes_.size()) < count) {
        const qsizetype held = bytes_.size();
        const qint64 block = qint64(std::min<std::uint64_t>(count - std::uint64_t(held), kReadBlock));
        bytes_.resize(held + qsizetype(block));
        const qint64 got = device_ ? device_->read(bytes_.data() + held, block) : -1;
        if (got < 0)
            throw Error(readFailure_);
        bytes_.resize(held + qsizetype(got));
        if (got == 0) {
            // The file ended before its size: it is what was read.
            fileSize_ = std::uint64_t(bytes_.size());
            return;
        }
    }
}

namespace raster {

std::uint64_t dibPixelBytes(const DibHeader &header)
{
    const std::uint64_t stride = (std::uint64_t(header.width) * std::uint64_t(header.bitCount) + 31) / 32 * 4;
    return stride * std::uint64_t(header.height);
}

std::uint64_t iconMaskBytes(const DibHeader &header)
{
    return (std::uint64_t(header.width) + 31) / 32 * 4 * std::uint64_t(header.height);
}

} // namespace raster

} // namespace platform
