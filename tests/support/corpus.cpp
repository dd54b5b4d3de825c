/*
 * Reduces pictures to digests and reads the table of expected outcomes. A picture is first brought
 * to one 32-bit layout, then flattened to packed RGB bytes, so neither its storage format nor its
 * row padding reaches the hash. Table rows stay as text, and digests quoted inside free text are
 * picked out by pattern.
 */
#include "support/corpus.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QRgb>

#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

namespace testing_support {

Bytes readFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string pictureDigest(const QImage &picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    QByteArray rgb;
    rgb.reserve(qsizetype(image.width()) * image.height() * 3);
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int a = qAlpha(line[x]);
            // Adding 127 rounds to the nearest level: c = 10, a = 200 gives 16025 + 127 = 16152,
            // and 16152 / 255 = 63, where plain division would give 62.
            for (int c : {qRed(line[x]), qGreen(line[x]), qBlue(line[x])})
                rgb.append(char((c * a + 255 * (255 - a) + 127) / 255));
        }
    }
    return QCryptographicHash::hash(rgb, QCryptographicHash::Sha256).toHex().toStdString();
}

std::string pictureDigest(const platform::Bitmap &bitmap)
{
    return pictureDigest(bitmap.image());
}

std::vector<ExpectedRow> expectedRows(const std::filesystem::path &dir, const std::string &prefix)
{
    std::ifstream in(dir / "expected.tsv");
    std::vector<ExpectedRow> rows;
    std::string line;
    std::getline(in, line); // column names
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::stringstream split(line);
        for (std::string field; std::getline(split, field, '\t');)
            fields.push_back(field);
        // std::getline yields no field after a final tab, so a row whose seventh column is empty
        // counts six fields and is skipped.
        if (fields.size() < 7 || fields[0].rfind(prefix, 0) != 0)
            continue;
        rows.push_back({fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6]});
    }
    return rows;
}

std::vector<std::string> digestsIn(const std::string &text)
{
    // The word boundaries refuse longer runs: 65 hex digits in a row give no match.
    static const std::regex word("\\b[0-9a-f]{64}\\b");
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), word); it != std::sregex_iterator(); ++it)
        found.push_back(it->str());
    return found;
}

} // namespace testing_support
