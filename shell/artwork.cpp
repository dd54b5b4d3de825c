/*
 * Decodes the program's own pictures from its resources. Each one is read whole by resourceBytes,
 * which registers the resources first, and then goes through the codec for its format. A resource
 * that cannot be opened throws platform::Error, which the main window catches for its icons.
 */
#include "shell/artwork.h"

#include "platform/codecs/bitmap.h"
#include "platform/codecs/bmp.h"
#include "platform/codecs/error.h"
#include "platform/codecs/ico.h"
#include "platform/codecs/jpeg.h"

#include <QFile>
#include <QPixmap>

// Q_INIT_RESOURCE declares a function of the global namespace, so it cannot be used inside
// namespace shell.
static void initFormsResource()
{
    Q_INIT_RESOURCE(forms);
}

namespace shell {

void registerFormResources()
{
    // The static's initialiser runs once, at the first call, so callers may call this as often as
    // they like.
    static const bool registered = (initFormsResource(), true);
    (void)registered;
}

namespace {

QByteArray resourceBytes(const QString &resource)
{
    registerFormResources();
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        throw platform::Error(QStringLiteral("Impossible d'ouvrir le fichier %1").arg(resource));
    return file.readAll();
}

// Only a view: the byte array must outlive its use, which is why the callers keep it in a local
// variable.
std::span<const std::uint8_t> bytesOf(const QByteArray &bytes)
{
    return {reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size())};
}

} // namespace

GlyphImages glyphImages(const QString &resource)
{
    const QByteArray bytes = resourceBytes(resource);
    // In ARGB32 each pixel is one QRgb with its own alpha, so the loop below can clear it in
    // place.
    QImage glyph = platform::loadBmpImage(bytesOf(bytes)).convertToFormat(QImage::Format_ARGB32);
    if (glyph.isNull())
        return {};
    // Alpha is masked out, so that only the colour counts: 0xFFC0C0C0 is compared as 0xC0C0C0.
    const QRgb transparent = glyph.pixel(0, glyph.height() - 1) & 0xFFFFFFu;
    for (int y = 0; y < glyph.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(glyph.scanLine(y));
        for (int x = 0; x < glyph.width(); ++x)
            if ((line[x] & 0xFFFFFFu) == transparent)
                line[x] = 0;
    }
    // Two images side by side: normal, then disabled.
    const int half = glyph.width() / 2;
    return {glyph.copy(0, 0, half, glyph.height()), glyph.copy(half, 0, half, glyph.height())};
}

QIcon glyphIcon(const QString &resource)
{
    const GlyphImages images = glyphImages(resource);
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(images.normal), QIcon::Normal);
    icon.addPixmap(QPixmap::fromImage(images.disabled), QIcon::Disabled);
    return icon;
}

QIcon programIcon()
{
    const QByteArray bytes = resourceBytes(QStringLiteral(":/forms/tramivo.ico"));
    return QIcon(QPixmap::fromImage(platform::loadIcoImage(bytesOf(bytes))));
}

QImage aboutPicture()
{
    auto picture = platform::loadJpegPicture(resourceBytes(QStringLiteral(":/forms/about.jpg")));
    // The bitmap has the picture's own size, so it is drawn unscaled from the corner.
    platform::Bitmap bitmap(picture->width(), picture->height());
    picture->draw(bitmap, 0, 0);
    return bitmap.image();
}

} // namespace shell
