#pragma once
// Pictures loaded from files. The loader is chosen by the file's extension
// alone (any letter case), never by its contents.

#include "platform/codecs/picture.h"

#include <QString>
#include <memory>

namespace platform {

// Loads a picture file. Throws platform::Error with the user's message:
//   "Extension de fichier graphique inconnue (.%s)"  (checked first)
//   "Impossible d'ouvrir le fichier %s"
//   "Image bitmap incorrecte", "Image icône incorrecte", "MetaFichier incorrect",
//   "Erreur JPEG #%d".
std::unique_ptr<Picture> loadPicture(const QString &path);

} // namespace platform
