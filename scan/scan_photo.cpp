/*
 * Ties a scan to its photograph by content rather than by place. Saving records where the file
 * lies together with its size and digest. On opening, a recorded place is only a candidate until
 * isSamePhoto confirms it, and the message functions just word the outcome.
 */
#include "scan/scan_photo.h"

#include "platform/codecs/error.h"

#include <QDir>
#include <QFileInfo>

namespace scan {

PhotoIdentity identifyPhoto(const QString &photoFile, const QString &scanFileName, std::uint32_t width,
                            std::uint32_t height)
{
    PhotoIdentity photo;
    const QFileInfo photoInfo(photoFile);
    photo.absolutePath = photoInfo.absoluteFilePath();
    // With the scan at /a/scans/x.tramivo, the photograph /a/img/p.png is kept as ../img/p.png.
    photo.relativePath = QFileInfo(scanFileName).absoluteDir().relativeFilePath(photo.absolutePath);
    const FileDigest digest = digestFile(photoFile);
    photo.size = digest.size;
    photo.sha256 = digest.sha256;
    photo.width = width;
    photo.height = height;
    return photo;
}

bool isSamePhoto(const PhotoIdentity &photo, const QString &file)
{
    const QFileInfo info(file);
    if (!info.isFile() || std::uint64_t(info.size()) != photo.size)
        return false; // the size tells most changes without reading the file
    try {
        const FileDigest digest = digestFile(file);
        // The size is compared again because the file may have changed between the check above and
        // this read.
        return digest.size == photo.size && digest.sha256 == photo.sha256;
    } catch (const platform::Error &) {
        return false; // unreadable: not the photograph for this scan
    }
}

std::optional<QString> findPhoto(const PhotoIdentity &photo, const QString &scanFileName)
{
    QStringList candidates;
    // Tried first, so that a scan and photograph copied together use the copy even while the
    // original is still there.
    if (!photo.relativePath.isEmpty())
        candidates << QDir::cleanPath(QFileInfo(scanFileName).absoluteDir().filePath(photo.relativePath));
    candidates << photo.absolutePath;
    for (const QString &candidate : candidates)
        if (isSamePhoto(photo, candidate))
            return candidate;
    return std::nullopt;
}

QString photoMissingMessage(const PhotoIdentity &photo)
{
    return QStringLiteral("La photographie de ce scan (%1) n'est plus à sa place ou a changé. "
                          "Indiquez où elle se trouve.")
        .arg(QDir::toNativeSeparators(photo.absolutePath));
}

QString photoDiffersMessage(const QString &pickedFile)
{
    return QStringLiteral("%1 n'est pas la photographie sur laquelle ce scan a été tracé.")
        .arg(QDir::toNativeSeparators(pickedFile));
}

} // namespace scan
