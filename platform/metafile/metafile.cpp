#include "platform/metafile/metafile.h"

#include "platform/error.h"

namespace platform {

// The metafile player is not written yet: every metafile is reported as one
// that cannot be played.
std::unique_ptr<Picture> loadMetafile(std::span<const std::uint8_t>, MetafileKind)
{
    throw Error(QStringLiteral("MetaFichier incorrect"));
}

} // namespace platform
