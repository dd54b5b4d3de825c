// libFuzzer harness for the scan file loader: any input is either refused
// with one of the loader's messages or accepted, and then it follows every
// rule the writer keeps and saves again to exactly the same bytes.
//
// The first byte chooses how the rest is read: as it is, or with its length
// field and checksum made right first, so that the fuzzer reaches the checks
// of the body instead of stopping at the checksum.
#include "platform/codecs/error.h"
#include "scan/scan_file.h"

#include <QtEndian>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kLengthAt = 16, kHeaderBytes = 24, kTrailerBytes = 4;

void reseal(std::vector<std::uint8_t> &bytes)
{
    if (bytes.size() < kHeaderBytes + kTrailerBytes)
        return;
    const std::uint64_t length = qToLittleEndian(std::uint64_t(bytes.size()));
    std::memcpy(bytes.data() + kLengthAt, &length, sizeof length);
    const std::size_t body = bytes.size() - kTrailerBytes;
    const std::uint32_t crc = qToLittleEndian(std::uint32_t(crc32_z(0, bytes.data(), body)));
    std::memcpy(bytes.data() + body, &crc, sizeof crc);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    std::vector<std::uint8_t> input(data + 1, data + size);
    if (data[0] & 1)
        reseal(input);
    try {
        const scan::ScanFile scanFile = scan::decodeScanFile(input);
        scan::checkScanFile(scanFile);
        if (scan::encodeScanFile(scanFile) != input)
            std::abort();
    } catch (const platform::Error &e) {
        const QString &m = e.message();
        if (m != scan::scanFileIncorrectMessage() && m != scan::scanFileTruncatedMessage()
            && m != scan::scanFileDamagedMessage() && m != scan::scanFileTooNewMessage())
            std::abort();
    }
    return 0;
}
