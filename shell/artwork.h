#pragma once
// The program's own pictures, stored in the resources under :/forms and
// decoded by the program's picture loaders.

#include <QIcon>
#include <QImage>
#include <QString>

namespace shell {

// Makes the pictures of :/forms available (the library is linked statically).
void registerFormResources();

// A speed-button glyph: a bitmap holding two images side by side, the normal
// one and the one shown while the button is disabled. The colour of the
// bottom-left pixel is drawn transparent. Throws platform::Error when the
// bitmap cannot be decoded.
QIcon glyphIcon(const QString &resource);

// The two halves of a glyph bitmap with the transparent colour cleared.
struct GlyphImages {
    QImage normal;
    QImage disabled;
};
GlyphImages glyphImages(const QString &resource);

// The application icon (forms/tramivo.ico).
QIcon programIcon();

// The about box's colour picture (forms/about.jpg).
QImage aboutPicture();

} // namespace shell
