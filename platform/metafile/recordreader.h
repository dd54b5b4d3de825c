#pragma once
// The bounds-checked reader of the metafile records: the one of the picture
// decoders, raising the faults of a metafile.

#include "platform/codecs/bytereader.h"
#include "platform/metafile/player.h"

namespace platform::metafile {

// Inside a record: a fixed field missing from the record makes it a bad
// record; a count or an offset that the record cannot hold is a bad count.
struct RecordFaults {
    [[noreturn]] static void pastEnd() { fail(MetafileFault::BadRecord); }
    [[noreturn]] static void badCount() { fail(MetafileFault::BadCount); }
};

using RecordReader = raster::BasicByteReader<RecordFaults>;

// In the headers before the first record, whatever runs short is a file cut
// short.
struct HeaderFaults {
    [[noreturn]] static void pastEnd() { fail(MetafileFault::Truncated); }
    [[noreturn]] static void badCount() { fail(MetafileFault::Truncated); }
};

using HeaderReader = raster::BasicByteReader<HeaderFaults>;

// In the header of a bitmap that a record holds: a bad bitmap.
struct BitmapFaults {
    [[noreturn]] static void pastEnd() { fail(MetafileFault::BadBitmap); }
    [[noreturn]] static void badCount() { fail(MetafileFault::BadBitmap); }
};

using BitmapHeaderReader = raster::BasicByteReader<BitmapFaults>;

} // namespace platform::metafile
