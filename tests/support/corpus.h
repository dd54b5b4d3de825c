#pragma once
// The shared picture corpus: its table of expected outcomes, its files, and
// the pixel digest its table gives for every picture that loads.

#include "platform/codecs/bitmap.h"

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

using Bytes = std::vector<std::uint8_t>;

// The whole file, or nothing when it cannot be read.
Bytes readFile(const std::filesystem::path &path);

// SHA-256 (lower-case hex) of the picture's RGB bytes, rows top to bottom,
// composited over white: out = (c * a + 255 * (255 - a) + 127) / 255.
std::string pictureDigest(const QImage &picture);
// The same of a bitmap, whose pixels are opaque.
std::string pictureDigest(const platform::Bitmap &bitmap);

// One row of expected.tsv, its fields as written ("-" where there is none).
struct ExpectedRow {
    std::string folder, file, outcome, width, height;
    std::string digest; // or, for a JPEG that fails, libjpeg's message code
    std::string notes;
    std::string path() const { return folder + "/" + file; }
};

// Rows of expected.tsv whose folder starts with `prefix`.
std::vector<ExpectedRow> expectedRows(const std::filesystem::path &dir, const std::string &prefix);

// Every 64-hex-digit word of a text (the alternative digests in the notes).
std::vector<std::string> digestsIn(const std::string &text);

} // namespace testing_support
