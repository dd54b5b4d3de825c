// The photograph of a scan file is found beside the scan file or where it
// was saved, and only when it is the same file: a moved or changed
// photograph is never taken for it.

#include "scan/scan_photo.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace scan;

namespace {

void writeFile(const QString &name, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(name).absolutePath());
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(ScanPhoto, FoundWhereItIsAndOnlyWhenItIsTheSameFile)
{
    QTemporaryDir dir;
    const QString scans = dir.filePath(QStringLiteral("scans"));
    const QString photo = dir.filePath(QStringLiteral("photos/objet.jpg"));
    const QString scanFile = scans + QStringLiteral("/objet.tramivo");
    const QByteArray bytes(5000, 'a');
    writeFile(photo, bytes);
    const PhotoIdentity id = identifyPhoto(photo, scanFile, 640, 480);
    EXPECT_EQ(id.relativePath, QStringLiteral("../photos/objet.jpg"));
    EXPECT_EQ(id.absolutePath, photo);
    EXPECT_EQ(id.size, 5000u);
    EXPECT_EQ(id.width, 640u);
    EXPECT_EQ(id.height, 480u);

    // Where it was saved.
    EXPECT_EQ(findPhoto(id, scanFile), std::optional<QString>(photo));
    // Both folders moved together: the relative path finds it.
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("moved"))));
    ASSERT_TRUE(QDir(dir.path()).rename(QStringLiteral("photos"), QStringLiteral("moved/photos")));
    const QString movedScan = dir.filePath(QStringLiteral("moved/scans/objet.tramivo"));
    EXPECT_EQ(findPhoto(id, movedScan),
              std::optional<QString>(dir.filePath(QStringLiteral("moved/photos/objet.jpg"))));
    // Moved alone: not found, and the question names where it was.
    EXPECT_EQ(findPhoto(id, scanFile), std::nullopt);
    EXPECT_TRUE(photoMissingMessage(id).contains(photo));

    // Another picture at the old place, of the same size or not: refused.
    writeFile(photo, QByteArray(5000, 'b'));
    EXPECT_EQ(findPhoto(id, scanFile), std::nullopt);
    EXPECT_FALSE(isSamePhoto(id, photo));
    writeFile(photo, bytes + 'x');
    EXPECT_FALSE(isSamePhoto(id, photo));
    EXPECT_FALSE(isSamePhoto(id, dir.path())); // a folder
    writeFile(photo, bytes);
    EXPECT_TRUE(isSamePhoto(id, photo));
    EXPECT_TRUE(photoDiffersMessage(photo).contains(photo));
}

} // namespace
