#pragma once
// The logical font of both metafile formats: the same fields, 16 bits wide
// with an ANSI face name in Windows metafiles, 32 bits wide with a UTF-16
// face name in enhanced ones.

#include "platform/metafile/player.h"
#include "platform/metafile/recordreader.h"

namespace platform::metafile {

enum class LogFontWidth {
    Narrow, // WMF: 16-bit numbers, face name in the bytes that remain (at most 32)
    Wide,   // EMF: 32-bit numbers, face name of 32 UTF-16 units
};

// Reads a logical font at the reader's position.
LogFont readLogFont(RecordReader &reader, LogFontWidth width);

} // namespace platform::metafile
