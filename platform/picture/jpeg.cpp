/*
 * Answers each call with platform::Error carrying the JPEG message, numbered 42.
 */
#include "platform/picture/jpeg.h"
#include "platform/error.h"

namespace platform {

std::unique_ptr<Picture> loadJpegPicture(QByteArray)
{
    throw Error(QStringLiteral("Erreur JPEG #%1").arg(42));
}

} // namespace platform
