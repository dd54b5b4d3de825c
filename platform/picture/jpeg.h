#pragma once
// JPEG pictures through libjpeg, in two stages: loading reads the header
// (size and colour space); the image data is decoded when the picture is first
// drawn. A libjpeg error throws platform::Error("Erreur JPEG #<msg_code>");
// warnings are ignored.

#include "platform/picture/picture.h"

#include <QByteArray>

namespace platform {

std::unique_ptr<Picture> loadJpegPicture(QByteArray file);

} // namespace platform
