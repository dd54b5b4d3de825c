#pragma once
// The first bytes of a picture file, read only as far as its decoder asks: a
// file far longer than its headers say is never read to its end, and a file
// shorter than they say is read whole, so that the decoder meets the same
// bytes, and the same end, as it would in the whole file.

#include "platform/codecs/bytereader.h"

#include <QByteArray>
#include <QIODevice>
#include <QImage>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>

namespace platform {

class FileHead {
public:
    // `device` is open for reading, at its start, and not sequential (its
    // size is known). A read that fails throws Error(readFailure), here
    // already for a file of size 0.
    FileHead(std::unique_ptr<QIODevice> device, QString readFailure);

    std::span<const std::uint8_t> bytes() const;
    const QByteArray &data() const { return bytes_; }
    std::uint64_t fileSize() const { return fileSize_; }
    bool whole() const { return std::uint64_t(bytes_.size()) >= fileSize_; }
    const QString &readFailure() const { return readFailure_; }

    // Reads on until `count` bytes are held or the file ends.
    void readTo(std::uint64_t count);

    // Reads on until bytesUsed(bytes()), the bytes the decoder may look at
    // judged from those read so far, are all held, or the file ends.
    template <class BytesUsed>
    void readAsAsked(BytesUsed bytesUsed)
    {
        while (!whole()) {
            const std::uint64_t wanted = bytesUsed(bytes());
            if (wanted <= std::uint64_t(bytes_.size()))
                return;
            readTo(wanted);
        }
    }

    // The device, positioned after the bytes held; the head keeps its bytes.
    std::unique_ptr<QIODevice> takeDevice() { return std::move(device_); }

private:
    std::unique_ptr<QIODevice> device_;
    QString readFailure_;
    QByteArray bytes_;
    std::uint64_t fileSize_ = 0;
};

namespace raster {

// Run-length data and PNG chunks say where they end only as they are read:
// when the decoder runs out of bytes in one of them, twice as many are read
// and it starts over.
constexpr std::uint64_t kStreamReadStep = 64 * 1024;

// Reads what bytesUsed asks for, then decodes; reads on while the decoder
// finds the bytes held too short and the file holds more. Throws the
// decoder's DecodeFailure.
template <class BytesUsed, class Decode>
QImage decodeAsAsked(FileHead &file, BytesUsed bytesUsed, Decode decode)
{
    file.readAsAsked(bytesUsed);
    for (;;) {
        try {
            return decode(file.bytes());
        } catch (const DecodeFailure &failure) {
            if (failure.fault != DecodeFault::Truncated || file.whole())
                throw;
        }
        const auto held = std::uint64_t(file.bytes().size());
        file.readTo(std::max(2 * held, held + kStreamReadStep));
    }
}

struct DibHeader;

// The bytes of a DIB's pixel rows, and of an icon's AND mask.
std::uint64_t dibPixelBytes(const DibHeader &header);
std::uint64_t iconMaskBytes(const DibHeader &header);

} // namespace raster

} // namespace platform
