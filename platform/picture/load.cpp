#include "platform/picture/load.h"

#include "platform/codecs/bmp.h"
#include "platform/codecs/error.h"
#include "platform/codecs/ico.h"
#include "platform/codecs/jpeg.h"
#include "platform/metafile/metafile.h"

#include <QFile>
#include <QFileInfo>

namespace platform {

namespace {

enum class PictureKind { Bitmap, Icon, EnhancedMetafile, Metafile, Jpeg };

QString extensionOf(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

PictureKind kindOf(const QString &path)
{
    const QString ext = extensionOf(path);
    const QString lower = ext.toLower();
    if (lower == u"bmp")
        return PictureKind::Bitmap;
    if (lower == u"ico")
        return PictureKind::Icon;
    if (lower == u"emf")
        return PictureKind::EnhancedMetafile;
    if (lower == u"wmf")
        return PictureKind::Metafile;
    if (lower == u"jpg" || lower == u"jpeg")
        return PictureKind::Jpeg;
    throw Error(QStringLiteral("Extension de fichier graphique inconnue (.%1)").arg(ext));
}

QByteArray readWholeFile(const QString &path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Impossible d'ouvrir le fichier %1").arg(path));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Error(QStringLiteral("Impossible d'ouvrir le fichier %1").arg(path));
    return bytes;
}

} // namespace

std::unique_ptr<Picture> loadPicture(const QString &path)
{
    const PictureKind kind = kindOf(path);
    QByteArray bytes = readWholeFile(path);
    const auto *data = reinterpret_cast<const std::uint8_t *>(bytes.constData());
    const std::span<const std::uint8_t> span(data, static_cast<std::size_t>(bytes.size()));
    switch (kind) {
    case PictureKind::Bitmap:
        return std::make_unique<RasterPicture>(loadBmpImage(span));
    case PictureKind::Icon:
        return std::make_unique<RasterPicture>(loadIcoImage(span));
    case PictureKind::EnhancedMetafile:
        return loadMetafile(span, MetafileKind::Enhanced);
    case PictureKind::Metafile:
        return loadMetafile(span, MetafileKind::Windows);
    case PictureKind::Jpeg:
        return loadJpegPicture(std::move(bytes));
    }
    return nullptr;
}

} // namespace platform
