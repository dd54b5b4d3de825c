/*
 * Converts between QImage and JPEG bytes in memory, turning libjpeg's fatal errors into an empty
 * result. Both directions install the same error handlers before any other libjpeg call, then work
 * inside a setjmp block. An error jumps back to that point, skips the rest of the block and
 * reaches the shared cleanup after it.
 */
#include "tools/scangen/jpeg_io.h"

#include <csetjmp>
#include <cstdio> // jpeglib.h uses FILE and size_t without including their headers
#include <cstdlib>

#include <jpeglib.h>

namespace scangen {

namespace {

// base must stay the first member: libjpeg hands back only a jpeg_error_mgr pointer, and onError
// casts it to the whole struct to find the jump buffer.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// libjpeg requires error_exit not to return, and its default handler ends the process. The jump
// gives control back to the function that called setjmp.
[[noreturn]] void onError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager *>(info->err)->jump, 1);
}

void silent(j_common_ptr) { }

} // namespace

QByteArray encodeJpeg(const QImage &image, int quality, bool subsample420)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct info{};
    ErrorManager errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onError;
    errors.base.output_message = silent;
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    QByteArray out; // declared before setjmp so that a jump out of libjpeg skips no destructor
    if (setjmp(errors.jump) == 0) {
        jpeg_create_compress(&info);
        jpeg_mem_dest(&info, &buffer, &size);
        info.image_width = JDIMENSION(rgb.width());
        info.image_height = JDIMENSION(rgb.height());
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        // Needs in_color_space set beforehand, and fills in the sampling factors, so the overrides
        // below have to follow it.
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, quality, TRUE);
        // Luma full size; chroma halved both ways (4:2:0) or kept (4:4:4).
        info.comp_info[0].h_samp_factor = subsample420 ? 2 : 1;
        info.comp_info[0].v_samp_factor = subsample420 ? 2 : 1;
        // Chroma size follows from the ratio to the largest factor: 1 against luma's 2 halves it
        // in each direction, 1 against 1 keeps it whole.
        for (int c = 1; c < 3; ++c)
            info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
        jpeg_start_compress(&info, TRUE);
        while (info.next_scanline < info.image_height) {
            JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(int(info.next_scanline)));
            jpeg_write_scanlines(&info, &row, 1);
        }
        jpeg_finish_compress(&info);
        // Assigned only once the file is complete, so an error on the way leaves the result empty,
        // never a partial JPEG.
        out = QByteArray(reinterpret_cast<const char *>(buffer), qsizetype(size));
    }
    jpeg_destroy_compress(&info);
    // The buffer made through jpeg_mem_dest belongs to the caller; destroying the compressor does
    // not release it.
    std::free(buffer);
    return out;
}

QImage decodeJpeg(const QByteArray &jpeg)
{
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onError;
    errors.base.output_message = silent;
    // Declared before setjmp so that a jump out of libjpeg skips no destructor.
    QImage rgb;
    QImage out;
    if (setjmp(errors.jump) == 0) {
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(jpeg.constData()),
                     static_cast<unsigned long>(jpeg.size()));
        jpeg_read_header(&info, TRUE);
        // jpeg_read_header picks a default output colour space, so this choice has to come after
        // it and before decompression starts.
        info.out_color_space = JCS_RGB;
        jpeg_start_decompress(&info);
        rgb = QImage(int(info.output_width), int(info.output_height), QImage::Format_RGB888);
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = rgb.scanLine(int(info.output_scanline));
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        out = rgb.convertToFormat(QImage::Format_RGB32);
    }
    jpeg_destroy_decompress(&info);
    return out;
}

} // namespace scangen
