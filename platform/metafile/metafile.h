#pragma once
// Enhanced (EMF) and Windows (WMF) metafiles. Throws
// platform::Error("MetaFichier incorrect") for a file that cannot be played.

#include "platform/codecs/picture.h"

#include <cstdint>
#include <span>

namespace platform {

enum class MetafileKind { Enhanced, Windows };

std::unique_ptr<Picture> loadMetafile(std::span<const std::uint8_t> file, MetafileKind kind);

} // namespace platform
