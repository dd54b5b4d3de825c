#pragma once
// What the EMF and WMF harnesses share: a file either loads or fails with
// "MetaFichier incorrect"; a picture that loads is drawn into a white bitmap
// of its natural size. The player draws text with Qt's fonts, so a
// QGuiApplication runs (offscreen) for the whole fuzzing session.
#include "platform/codecs/bitmap.h"
#include "platform/codecs/error.h"
#include "platform/metafile/metafile.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QtGlobal>
#include <cstdint>
#include <cstdlib>
#include <span>

// Qt keeps the font lists that fontconfig makes for it in memory that the
// leak checker cannot follow (fontconfig is built without frame pointers, so
// only its own frame shows). A leak of this program's shows its own frames.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

namespace fuzzing {

// Pictures larger than this are loaded but not drawn, to keep each run fast.
constexpr long long kMaxDrawnPixels = 4LL * 1024 * 1024;

// Loads every font file once: the first text of a script that no font
// seen so far can show makes Qt read another font file, which can take most
// of a second on a busy machine and would be reported as a hang of the input
// that happened to ask first.
inline void loadEveryFont()
{
    QImage scratch(64, 64, QImage::Format_RGB32);
    QPainter painter(&scratch);
    QStringList samples;
    for (const auto system : QFontDatabase::writingSystems())
        samples << QFontDatabase::writingSystemSample(system);
    QStringList families = QFontDatabase::families();
    families << QString(); // the default font and its fallbacks
    for (const QString &family : families)
        for (const bool bold : {false, true}) {
            QFont font(family);
            font.setPixelSize(12);
            font.setBold(bold);
            font.setStyleStrategy(QFont::NoAntialias);
            painter.setFont(font);
            for (const QString &sample : samples)
                painter.drawText(QPointF(0, 32), sample);
        }
}

inline void startGui(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Font and painter warnings about odd records would bury the report.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    static QGuiApplication app(*argc, *argv);
    loadEveryFont();
}

[[noreturn]] inline void unexpected(const platform::Error &e)
{
    std::fprintf(stderr, "unexpected failure: %s\n", e.what());
    std::abort();
}

inline void loadAndDraw(const std::uint8_t *data, std::size_t size, platform::MetafileKind kind)
{
    const QString expected = QStringLiteral("MetaFichier incorrect");
    std::unique_ptr<platform::Picture> picture;
    try {
        picture = platform::loadMetafile(std::span<const std::uint8_t>(data, size), kind);
    } catch (const platform::Error &e) {
        if (e.message() != expected)
            unexpected(e);
        return;
    }
    if (!picture)
        std::abort();
    const long long w = picture->width(), h = picture->height();
    if (w <= 0 || h <= 0 || w * h > kMaxDrawnPixels)
        return;
    try {
        platform::Bitmap target(static_cast<int>(w), static_cast<int>(h));
        picture->draw(target, 0, 0);
    } catch (const platform::Error &e) {
        if (e.message() != expected)
            unexpected(e);
    }
}

} // namespace fuzzing
