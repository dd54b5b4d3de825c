#pragma once
// The generator's photographs as a camera writes them and as the program
// reads them back: the shared JPEG encoder, then the program's own decoder.

#include <QByteArray>
#include <QImage>

namespace scangen {

// rgb: any QImage format (converted to RGB888).
QByteArray encodeJpeg(const QImage &rgb, int quality, bool subsample420);
// A Format_RGB32 picture, decoded as the program decodes it; a null image if
// the program cannot read the data.
QImage decodeJpeg(const QByteArray &jpeg);

} // namespace scangen
