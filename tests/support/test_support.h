#pragma once
// Helpers shared by the tests.

#include <QImage>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <span>

namespace testing_support {

// The shared picture corpus, or an empty path when it is absent (tests that
// need it then call GTEST_SKIP with a message).
std::filesystem::path testdataDir();

// A dark photograph crossed top to bottom by one-pixel red projected lines
// at the given columns.
inline QImage redLinesPicture(int width, int height, std::span<const int> columns)
{
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(qRgb(32, 32, 32));
    for (int x : columns)
        for (int y = 0; y < height; ++y)
            img.setPixel(x, y, qRgb(255, 32, 32));
    return img;
}

// Records the texts of error boxes instead of showing them, while alive.
class ErrorBoxRecorder {
public:
    ErrorBoxRecorder();
    ~ErrorBoxRecorder();
    const QStringList &messages() const { return messages_; }
    void clear() { messages_.clear(); }

private:
    QStringList messages_;
};

} // namespace testing_support
