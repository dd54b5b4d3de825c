/*
 * Compresses rows supplied by a callback into a JPEG held in memory, using libjpeg. The settings
 * are applied between creating the compressor and starting it, then one reused row buffer is
 * filled and written per scanline. A libjpeg error jumps back into encode(), which then releases
 * everything and returns an empty array.
 */
#include "tools/jpeg_encoder/jpeg_encoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdlib>

namespace jpeg_encoder {

namespace {

struct ErrorManager {
    // Must stay the first member: onError casts libjpeg's pointer to it back to the whole
    // ErrorManager.
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

[[noreturn]] void onError(j_common_ptr info)
{
    // libjpeg requires that error_exit never return, hence the jump.
    std::longjmp(reinterpret_cast<ErrorManager *>(info->err)->jump, 1);
}

void silent(j_common_ptr) { }

void configure(jpeg_compress_struct &info, const Settings &s)
{
    info.image_width = JDIMENSION(s.width);
    info.image_height = JDIMENSION(s.height);
    info.input_components = s.components;
    info.in_color_space = s.colourSpace;
    // Reads in_color_space, so that is set before; it also resets the coding parameters, so every
    // choice below has to come after it.
    jpeg_set_defaults(&info);
    if (s.stored != JCS_UNKNOWN)
        jpeg_set_colorspace(&info, s.stored);
    jpeg_set_quality(&info, s.quality, TRUE);
    if (info.jpeg_color_space == JCS_YCbCr) {
        info.comp_info[0].h_samp_factor = s.hSample;
        info.comp_info[0].v_samp_factor = s.vSample;
    }
    if (s.progressive)
        jpeg_simple_progression(&info);
    if (!s.scans.empty()) {
        info.scan_info = s.scans.data();
        info.num_scans = int(s.scans.size());
    }
    info.arith_code = s.arithmetic ? TRUE : FALSE;
    info.optimize_coding = s.optimize ? TRUE : FALSE;
    info.restart_in_rows = s.restartRows;
}

} // namespace

QByteArray encode(const Settings &settings, const FillRow &fillRow)
{
    jpeg_compress_struct info{};
    ErrorManager errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onError;
    errors.base.output_message = silent;
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    // Declared before setjmp so that a jump out of libjpeg skips no destructor.
    std::vector<unsigned char> row(std::size_t(std::max(settings.width, 0))
                                   * std::size_t(std::max(settings.components, 0)));
    QByteArray out;
    if (setjmp(errors.jump) == 0) {
        jpeg_create_compress(&info);
        jpeg_mem_dest(&info, &buffer, &size);
        configure(info, settings);
        jpeg_start_compress(&info, TRUE);
        while (info.next_scanline < info.image_height) {
            fillRow(int(info.next_scanline), row.data());
            JSAMPROW rows[1] = {row.data()};
            jpeg_write_scanlines(&info, rows, 1);
        }
        jpeg_finish_compress(&info);
        // jpeg_mem_dest publishes the final buffer and size only when jpeg_finish_compress ends
        // the output.
        out = QByteArray(reinterpret_cast<const char *>(buffer), qsizetype(size));
    }
    jpeg_destroy_compress(&info);
    // The buffer from jpeg_mem_dest belongs to the caller; jpeg_destroy_compress does not free it.
    std::free(buffer);
    return out;
}

} // namespace jpeg_encoder
