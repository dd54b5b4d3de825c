#pragma once
// Enhanced (EMF) and Windows (WMF) metafiles. Throws
// platform::Error("MetaFichier incorrect") for a file that cannot be played.

#include "platform/codecs/picture.h"

#include <cstdint>
#include <span>

namespace platform {

enum class MetafileKind { Enhanced, Windows };

class FileHead;

std::unique_ptr<Picture> loadMetafile(std::span<const std::uint8_t> file, MetafileKind kind);

// The same, reading the file only up to the end of its end-of-file record:
// the players never look further.
std::unique_ptr<Picture> loadMetafile(FileHead &file, MetafileKind kind);

} // namespace platform
