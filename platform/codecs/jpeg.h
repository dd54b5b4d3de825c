#pragma once
// JPEG pictures through libjpeg, in two stages: loading reads the header
// (size and colour space); the image data is decoded when the picture is first
// drawn. A libjpeg error throws platform::Error("Erreur JPEG #<msg_code>");
// warnings are ignored.

#include "platform/codecs/picture.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace platform {

class FileHead;

std::unique_ptr<Picture> loadJpegPicture(QByteArray file);

// The same, reading the file only as libjpeg asks for it: the header now, the
// image data when the picture is drawn (the picture keeps the file open and
// what it has read), never what follows the end-of-image marker.
std::unique_ptr<Picture> loadJpegPicture(FileHead &file);

// A quick small picture of a JPEG file for a preview: decoded at a reduced
// scale that still fills box (1/8, 1/4, 1/2 or whole). Gives a null image for
// a file that fails or would cost too much (progressive files, more than
// maxPixels once reduced). pictureSize receives the size from the header.
QImage decodeJpegPreview(const QByteArray &file, QSize box, qint64 maxPixels, QSize *pictureSize = nullptr);

} // namespace platform
