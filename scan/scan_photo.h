#pragma once
// The photograph of a scan file: who it is when saving, where it is when
// opening. A scan is traced on one photograph only, so opening finds the
// file by its path relative to the scan file (the two moved together), then
// by its absolute path, and takes it only when its size and SHA-256 are the
// saved ones; otherwise the user is asked for it (photoMissingMessage) and
// a file they pick is checked the same way.

#include "scan/scan_file.h"

#include <QString>
#include <optional>

namespace scan {

// The identity of `photoFile` (its paths as seen from `scanFileName`, size,
// SHA-256) for a picture of width x height pixels. Throws platform::Error
// when the photograph cannot be read.
PhotoIdentity identifyPhoto(const QString &photoFile, const QString &scanFileName, std::uint32_t width,
                            std::uint32_t height);

// Whether `file` is the saved photograph: same size, same SHA-256.
bool isSamePhoto(const PhotoIdentity &photo, const QString &file);

// The saved photograph, found beside the scan file or where it was saved.
std::optional<QString> findPhoto(const PhotoIdentity &photo, const QString &scanFileName);

// The question asked when findPhoto finds nothing, and the refusal of a file
// the user picked that is another picture.
QString photoMissingMessage(const PhotoIdentity &photo);
QString photoDiffersMessage(const QString &pickedFile);

} // namespace scan
