#pragma once
// JPEG encoding and decoding through libjpeg, as a camera writes and the
// program reads.

#include <QByteArray>
#include <QImage>

namespace scangen {

// rgb: any QImage format (converted to RGB888).
QByteArray encodeJpeg(const QImage &rgb, int quality, bool subsample420);
// A Format_RGB32 picture; a null image if the data is not a JPEG libjpeg reads.
QImage decodeJpeg(const QByteArray &jpeg);

} // namespace scangen
