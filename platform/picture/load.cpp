/*
 * Turns a path into a picture: the extension picks a kind, the file is opened, and the loader for
 * that kind gets the opened file. BMP and ICO images are wrapped in a RasterPicture, while the
 * metafile and JPEG loaders return their picture directly. Failures leave as exceptions, an
 * unknown extension before the disk is touched.
 */
#include "platform/picture/load.h"

#include "platform/codecs/bmp.h"
#include "platform/codecs/error.h"
#include "platform/codecs/filehead.h"
#include "platform/codecs/ico.h"
#include "platform/codecs/jpeg.h"
#include "platform/metafile/metafile.h"

#include <QFile>
#include <QFileInfo>

namespace platform {

namespace {

enum class PictureKind { Bitmap, Icon, EnhancedMetafile, Metafile, Jpeg };

// Only the file name is searched, so a dot in a folder name does not count; "a.b.BMP" gives "BMP".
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
    // The message keeps the extension as typed, not lowercased: "x.PNG" shows (.PNG), and a name
    // without a dot shows (.).
    throw Error(QStringLiteral("Extension de fichier graphique inconnue (.%1)").arg(ext));
}

// Nothing is read yet: each loader reads what its format uses.
FileHead openFile(const QString &path)
{
    const QString failure = QStringLiteral("Impossible d'ouvrir le fichier %1").arg(path);
    auto file = std::make_unique<QFile>(path);
    // isFile() turns away folders and pipes before an open is tried on them.
    if (!QFileInfo(path).isFile() || !file->open(QIODevice::ReadOnly))
        throw Error(failure);
    return FileHead(std::move(file), failure);
}

} // namespace

std::unique_ptr<Picture> loadPicture(const QString &path)
{
    const PictureKind kind = kindOf(path);
    FileHead file = openFile(path);
    switch (kind) {
    case PictureKind::Bitmap:
        return std::make_unique<RasterPicture>(loadBmpImage(file));
    case PictureKind::Icon:
        return std::make_unique<RasterPicture>(loadIcoImage(file));
    case PictureKind::EnhancedMetafile:
        return loadMetafile(file, MetafileKind::Enhanced);
    case PictureKind::Metafile:
        return loadMetafile(file, MetafileKind::Windows);
    case PictureKind::Jpeg:
        return loadJpegPicture(file);
    }
    return nullptr;
}

} // namespace platform
