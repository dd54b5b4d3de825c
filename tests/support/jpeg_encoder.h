#pragma once
// JPEG files made in memory with libjpeg, for the tests and the benchmarks
// (header only: the benchmarks do not link the test support library).

#include <QByteArray>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include <jpeglib.h>

namespace testing_support {

struct JpegSettings {
    int width = 0;
    int height = 0;
    int components = 3;                  // of each pixel given
    J_COLOR_SPACE colourSpace = JCS_RGB; // of the pixels given
    int quality = 90;
    bool optimize = false;             // tuned Huffman codes
    std::vector<jpeg_scan_info> scans; // empty: baseline
};

// Encodes the rows that fillRow(y, samples) writes, top row first, each
// width * components samples. libjpeg's defaults do the rest (RGB becomes
// YCbCr 2x2,1x1,1x1, Huffman coded). A file that fails to encode ends the
// program.
inline QByteArray encodeJpeg(const JpegSettings &settings,
                             const std::function<void(int y, unsigned char *samples)> &fillRow)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char *out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = JDIMENSION(settings.width);
    cinfo.image_height = JDIMENSION(settings.height);
    cinfo.input_components = settings.components;
    cinfo.in_color_space = settings.colourSpace;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, settings.quality, TRUE);
    cinfo.optimize_coding = settings.optimize ? TRUE : FALSE;
    if (!settings.scans.empty()) {
        cinfo.scan_info = settings.scans.data();
        cinfo.num_scans = int(settings.scans.size());
    }
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(std::size_t(settings.width) * std::size_t(settings.components));
    while (cinfo.next_scanline < cinfo.image_height) {
        fillRow(int(cinfo.next_scanline), row.data());
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    QByteArray bytes(reinterpret_cast<const char *>(out), qsizetype(outSize));
    std::free(out);
    return bytes;
}

} // namespace testing_support
