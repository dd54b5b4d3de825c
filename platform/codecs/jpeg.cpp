#include "platform/codecs/jpeg.h"
#include "platform/codecs/dib.h"
#include "platform/codecs/error.h"
#include "platform/codecs/filehead.h"

#include <QIODevice>

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdint>
#include <cstdio> // jpeglib.h uses FILE and size_t without including their headers
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

// libjpeg reports an error by calling error_exit, which must not return. Ours
// long-jumps back to guardedCall(), the only function that calls setjmp. A
// long jump skips destructors, so guardedCall() and every step it runs hold
// plain data and raw pointers only; libjpeg's message code becomes a C++
// exception after guardedCall() has returned, and the Decompressor that owns
// libjpeg's memory frees it in its destructor on every path.

namespace platform {
namespace {

// Progressive files name their scans one by one. Real pictures have about ten;
// a hostile file can have thousands of tiny scans, each of which makes libjpeg
// go over the whole coefficient buffer again.
constexpr int kMaxScans = 100;

// What libjpeg needs besides the coefficients of a progressive picture: its
// row buffers take about 1-3 MB for a picture 65500 pixels wide.
constexpr long long kFixedMemoryAllowance = 16LL * 1024 * 1024;

struct ErrorManager {
    jpeg_error_mgr pub; // first: libjpeg sees a jpeg_error_mgr *
    std::jmp_buf jump;
    int code;
};

[[noreturn]] void jumpBack(j_common_ptr cinfo)
{
    auto *err = reinterpret_cast<ErrorManager *>(cinfo->err);
    err->code = err->pub.msg_code;
    std::longjmp(err->jump, 1);
}

// Fuzzed files emit thousands of warnings; they are ignored, at no cost.
void ignoreMessage(j_common_ptr, int) { }
void ignoreOutput(j_common_ptr) { }

void limitScans(j_common_ptr cinfo)
{
    const auto *dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (dinfo->input_scan_number > kMaxScans) {
        // The message "Invalid scan script at entry %d" names the scan that
        // goes past the limit.
        cinfo->err->msg_code = JERR_BAD_SCAN_SCRIPT;
        cinfo->err->msg_parm.i[0] = dinfo->input_scan_number;
        (*cinfo->err->error_exit)(cinfo);
    }
}

// The bytes of a JPEG file as libjpeg reads them: those read so far, kept
// for the next decoding, and the file, read on a block at a time only when
// libjpeg has used every byte before. Blocks never move once read: libjpeg
// points into them.
class JpegBytes {
public:
    explicit JpegBytes(QByteArray whole) : fileSize_(std::uint64_t(whole.size()))
    {
        if (!whole.isEmpty())
            blocks_.push_back(std::move(whole));
    }

    explicit JpegBytes(FileHead &file) : fileSize_(file.fileSize()), device_(file.takeDevice())
    {
        if (!file.data().isEmpty())
            blocks_.push_back(file.data());
    }

    // As the file's size was taken when it was opened.
    std::uint64_t fileSize() const { return fileSize_; }
    bool readFailed() const { return readFailed_; }

    // Block `index`, read now when it is the next one; null at the end of the
    // file (or when reading fails).
    const QByteArray *block(std::size_t index)
    {
        if (index < blocks_.size())
            return &blocks_[index];
        if (!device_ || index > blocks_.size())
            return nullptr;
        QByteArray bytes = device_->read(kBlockSize);
        if (bytes.isEmpty()) {
            readFailed_ = readFailed_ || !device_->atEnd();
            device_.reset(); // the file ends here, whatever it grows to later
            return nullptr;
        }
        blocks_.push_back(std::move(bytes));
        return &blocks_.back();
    }

private:
    static constexpr qint64 kBlockSize = 64 * 1024;
    std::uint64_t fileSize_;
    std::unique_ptr<QIODevice> device_;
    std::deque<QByteArray> blocks_;
    bool readFailed_ = false;
};

// libjpeg's source of bytes: the blocks of JpegBytes, then, as libjpeg's own
// memory source does at the end of its buffer, a warning and an end-of-image
// marker for every further request.
struct ByteSource {
    jpeg_source_mgr pub; // first: libjpeg sees a jpeg_source_mgr *
    JpegBytes *bytes;
    std::size_t nextBlock;
};

constexpr JOCTET kFakeEndOfImage[2] = {0xFF, JPEG_EOI};

void startSource(j_decompress_ptr) { }
void endSource(j_decompress_ptr) { }

boolean fillSource(j_decompress_ptr cinfo)
{
    auto *source = reinterpret_cast<ByteSource *>(cinfo->src);
    if (const QByteArray *block = source->bytes->block(source->nextBlock)) {
        ++source->nextBlock;
        source->pub.next_input_byte = reinterpret_cast<const JOCTET *>(block->constData());
        source->pub.bytes_in_buffer = std::size_t(block->size());
        return TRUE;
    }
    cinfo->err->msg_code = JWRN_JPEG_EOF;
    (*cinfo->err->emit_message)(reinterpret_cast<j_common_ptr>(cinfo), -1);
    source->pub.next_input_byte = kFakeEndOfImage;
    source->pub.bytes_in_buffer = sizeof kFakeEndOfImage;
    return TRUE;
}

void skipSource(j_decompress_ptr cinfo, long count)
{
    if (count <= 0)
        return;
    auto *source = reinterpret_cast<ByteSource *>(cinfo->src);
    auto left = static_cast<std::size_t>(count);
    while (left > source->pub.bytes_in_buffer) {
        left -= source->pub.bytes_in_buffer;
        fillSource(cinfo);
    }
    source->pub.next_input_byte += left;
    source->pub.bytes_in_buffer -= left;
}

// Points libjpeg at the bytes from their start. An empty file fails as it
// does with libjpeg's memory source.
void attachSource(j_decompress_ptr cinfo, ByteSource &source, JpegBytes &bytes)
{
    if (bytes.fileSize() == 0) {
        cinfo->err->msg_code = JERR_INPUT_EMPTY;
        (*cinfo->err->error_exit)(reinterpret_cast<j_common_ptr>(cinfo));
    }
    source = {};
    source.bytes = &bytes;
    source.pub.init_source = startSource;
    source.pub.fill_input_buffer = fillSource;
    source.pub.skip_input_data = skipSource;
    source.pub.resync_to_restart = jpeg_resync_to_restart;
    source.pub.term_source = endSource;
    cinfo->src = &source.pub;
}

[[noreturn]] void throwJpegError(int code)
{
    throw Error(QStringLiteral("Erreur JPEG #%1").arg(code));
}

using Step = void (*)(j_decompress_ptr, void *);

// Runs step; returns false when libjpeg raised an error (its code is then in
// the error manager). Holds nothing with a destructor: see the top of the file.
bool guardedCall(j_decompress_ptr cinfo, Step step, void *context)
{
    auto *err = reinterpret_cast<ErrorManager *>(cinfo->err);
    if (setjmp(err->jump) != 0)
        return false;
    step(cinfo, context);
    return true;
}

// The facts of the header, read right after jpeg_read_header: a later marker
// of a damaged file may still change cinfo.
struct HeaderFacts {
    ByteSource *source = nullptr;
    JpegBytes *bytes = nullptr;
    int width = 0;
    int height = 0;
    int components = 0;
    J_COLOR_SPACE colourSpace = JCS_UNKNOWN;
    bool arithmetic = false;
    long long largestComponentBlocks = 0;
    long long coefficientBytes = 0; // the whole-image buffer of a multi-scan file
};

void readHeaderStep(j_decompress_ptr cinfo, void *context)
{
    auto *facts = static_cast<HeaderFacts *>(context);
    attachSource(cinfo, *facts->source, *facts->bytes);
    jpeg_read_header(cinfo, TRUE);
    // libjpeg takes sides up to 65500 pixels; a picture that large would still
    // need a bitmap of up to 16 GiB. Refused with libjpeg's own code for a
    // picture too big for it, before anything is decoded or drawn into.
    if (raster::isAbsurdSize(cinfo->image_width, cinfo->image_height)) {
        cinfo->err->msg_code = JERR_IMAGE_TOO_BIG;
        cinfo->err->msg_parm.i[0] = int(raster::kMaxSide);
        (*cinfo->err->error_exit)(reinterpret_cast<j_common_ptr>(cinfo));
    }
    facts->width = int(cinfo->image_width);
    facts->height = int(cinfo->image_height);
    facts->components = cinfo->num_components;
    facts->colourSpace = cinfo->jpeg_color_space;
    facts->arithmetic = cinfo->arith_code != 0;
    long long largest = 0;
    long long coefficients = 0;
    for (int i = 0; i < cinfo->num_components; ++i) {
        const jpeg_component_info &c = cinfo->comp_info[i];
        largest = std::max(largest, static_cast<long long>(c.width_in_blocks) * c.height_in_blocks);
        // As libjpeg sizes it: whole MCUs of the component.
        const long long w = (c.width_in_blocks + c.h_samp_factor - 1) / c.h_samp_factor * c.h_samp_factor;
        const long long h = (c.height_in_blocks + c.v_samp_factor - 1) / c.v_samp_factor * c.v_samp_factor;
        coefficients += w * h * static_cast<long long>(sizeof(JBLOCK));
    }
    facts->largestComponentBlocks = largest;
    facts->coefficientBytes = coefficients;
}

// Owns one libjpeg decompressor reading a file's bytes.
class Decompressor {
public:
    Decompressor()
    {
        std::memset(&cinfo_, 0, sizeof cinfo_); // jpeg_destroy_decompress is safe on it
        cinfo_.err = jpeg_std_error(&err_.pub);
        err_.pub.error_exit = jumpBack;
        err_.pub.emit_message = ignoreMessage;
        err_.pub.output_message = ignoreOutput;
        err_.code = 0;
        progress_ = {};
        progress_.progress_monitor = limitScans;
    }
    ~Decompressor() { jpeg_destroy_decompress(&cinfo_); }
    Decompressor(const Decompressor &) = delete;
    Decompressor &operator=(const Decompressor &) = delete;

    j_decompress_ptr cinfo() { return &cinfo_; }

    // Creates the decompressor and reads the header of file (which must
    // outlive this object).
    HeaderFacts open(JpegBytes &file)
    {
        HeaderFacts facts;
        facts.source = &source_;
        facts.bytes = &file;
        // The library version is checked by jpeg_create_decompress, which may fail too.
        run([](j_decompress_ptr cinfo, void *) { jpeg_create_decompress(cinfo); }, nullptr);
        cinfo_.progress = &progress_;
        run(readHeaderStep, &facts);
        return facts;
    }

    // Runs step; a libjpeg error throws "Erreur JPEG #<code>".
    void run(Step step, void *context)
    {
        if (!guardedCall(&cinfo_, step, context))
            throwJpegError(err_.code);
    }

    bool tryRun(Step step, void *context) { return guardedCall(&cinfo_, step, context); }
    int errorCode() const { return err_.code; }

private:
    jpeg_decompress_struct cinfo_;
    ErrorManager err_;
    jpeg_progress_mgr progress_;
    ByteSource source_{};
};

enum class OutputKind {
    Bgra, // libjpeg writes 0xffRRGGBB pixels, the bitmap's own format
    Cmyk, // Adobe's inverted CMYK, converted row by row
    Other // first three components as R, G, B, or the first as grey
};

// A decoding pass into the target bitmap; plain data, see guardedCall().
struct DecodeJob {
    OutputKind kind;
    int components;     // per pixel in rowBuffer
    JSAMPLE *rowBuffer; // one row of libjpeg's output, for rows not written in place
    uchar *bits;        // the target's pixels (Format_RGB32), or null
    qsizetype bytesPerLine;
    int targetWidth;
    int targetHeight;
    int x;
    int y;
};

inline std::uint32_t rgb32(unsigned r, unsigned g, unsigned b)
{
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

// Copies columns [from, to) of the decoded row into the target row.
void convertRow(const DecodeJob &job, const JSAMPLE *row, std::uint32_t *target, int from, int to)
{
    switch (job.kind) {
    case OutputKind::Bgra:
        std::memcpy(target + from, row + std::size_t(from - job.x) * 4, std::size_t(to - from) * 4);
        break;
    case OutputKind::Cmyk:
        for (int tx = from; tx < to; ++tx) {
            const JSAMPLE *p = row + std::size_t(tx - job.x) * 4;
            const unsigned k = p[3];
            // Rounds C*K/255 to nearest, like djpeg; integer form of (int)(C*K/255.0 + 0.5).
            target[tx] = rgb32((p[0] * k + 127) / 255, (p[1] * k + 127) / 255, (p[2] * k + 127) / 255);
        }
        break;
    case OutputKind::Other:
        for (int tx = from; tx < to; ++tx) {
            const JSAMPLE *p = row + std::size_t(tx - job.x) * job.components;
            target[tx] = job.components >= 3 ? rgb32(p[0], p[1], p[2]) : rgb32(p[0], p[0], p[0]);
        }
        break;
    }
}

void decodeStep(j_decompress_ptr cinfo, void *context)
{
    auto *job = static_cast<DecodeJob *>(context);
    jpeg_start_decompress(cinfo);
    const long long width = cinfo->output_width;
    const long long left = job->x;
    const long long from = std::max(0LL, left);
    const long long to = std::min(static_cast<long long>(job->targetWidth), left + width);
    // Rows that the picture covers from side to side are decoded in place.
    const bool inPlace = job->kind == OutputKind::Bgra && left >= 0 && left + width <= job->targetWidth;
    constexpr int kBatch = 16;
    JSAMPROW rows[kBatch];
    while (cinfo->output_scanline < cinfo->output_height) {
        const long long ty = static_cast<long long>(job->y) + cinfo->output_scanline;
        const bool visible = ty >= 0 && ty < job->targetHeight && from < to;
        if (inPlace && visible) {
            const long long remaining =
                std::min(static_cast<long long>(cinfo->output_height - cinfo->output_scanline),
                         job->targetHeight - ty);
            const int count = int(std::min<long long>(kBatch, remaining));
            for (int i = 0; i < count; ++i)
                rows[i] = job->bits + (ty + i) * job->bytesPerLine + left * 4;
            jpeg_read_scanlines(cinfo, rows, JDIMENSION(count));
        } else {
            rows[0] = job->rowBuffer;
            jpeg_read_scanlines(cinfo, rows, 1);
            if (visible) {
                auto *target = reinterpret_cast<std::uint32_t *>(job->bits + ty * job->bytesPerLine);
                convertRow(*job, job->rowBuffer, target, int(from), int(to));
            }
        }
    }
    // Its errors count too: damaged markers after the last row are found here.
    jpeg_finish_decompress(cinfo);
}

class JpegPicture final : public Picture {
public:
    JpegPicture(std::unique_ptr<JpegBytes> file, int width, int height)
        : file_(std::move(file)), width_(width), height_(height)
    { }
    int width() const override { return width_; }
    int height() const override { return height_; }
    void draw(Bitmap &target, int x, int y) override;
    bool coversItsArea() const override { return true; }

private:
    std::unique_ptr<JpegBytes> file_;
    int width_;
    int height_;
};

void JpegPicture::draw(Bitmap &target, int x, int y)
{
    // A picture that fails to decode leaves its area white, as a new bitmap
    // is, whether the error came before or after the first row.
    const auto whitenArea = [&] {
        QImage &image = target.image();
        if (image.isNull())
            return;
        const long long left = std::max(0, x),
                        right = std::min<long long>(image.width(), static_cast<long long>(x) + width_);
        const long long top = std::max(0, y),
                        bottom = std::min<long long>(image.height(), static_cast<long long>(y) + height_);
        for (long long ty = top; ty < bottom && left < right; ++ty) {
            auto *row = reinterpret_cast<std::uint32_t *>(image.scanLine(int(ty)));
            if (row)
                std::fill(row + left, row + right, 0xFFFFFFFFu);
        }
    };
    Decompressor decompressor;
    HeaderFacts facts;
    try {
        facts = decompressor.open(*file_);
    } catch (...) {
        whitenArea();
        throw;
    }
    j_decompress_ptr cinfo = decompressor.cinfo();

    DecodeJob job{};
    switch (facts.colourSpace) {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB:
        // Same values as JCS_RGB; grey is spread to R = G = B.
        job.kind = OutputKind::Bgra;
        cinfo->out_color_space = JCS_EXT_BGRA;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        job.kind = OutputKind::Cmyk;
        cinfo->out_color_space = JCS_CMYK;
        break;
    default:
        // libjpeg's own output for the other component counts.
        job.kind = OutputKind::Other;
        break;
    }
    // Decoding parameters stay at libjpeg's defaults (islow DCT, fancy
    // upsampling, block smoothing): other settings give other pixels.

    // Memory budget: the whole-image coefficient buffer that a progressive
    // (or otherwise multi-scan) file of this size needs, 128 bytes for every
    // 8x8 block of every component, plus a fixed allowance for the row
    // buffers. libjpeg checks it when it sets up that buffer; a file that
    // would need more fails with JERR_NO_BACKING_STORE.
    cinfo->mem->max_memory_to_use =
        long(std::min<long long>(LONG_MAX - kFixedMemoryAllowance, facts.coefficientBytes)
             + kFixedMemoryAllowance);

    job.components = job.kind == OutputKind::Other ? facts.components : 4;
    std::vector<JSAMPLE> rowBuffer(std::size_t(facts.width) * std::size_t(job.components));
    job.rowBuffer = rowBuffer.data();
    QImage &image = target.image();
    if (!image.isNull() && image.depth() != 32)
        image.convertTo(QImage::Format_RGB32);
    job.bits = image.isNull() ? nullptr : image.bits(); // detaches once, not per row
    if (!image.isNull() && !job.bits)
        throw Error(QStringLiteral("Mémoire insuffisante")); // pixels shared, and no memory for a copy
    job.bytesPerLine = image.bytesPerLine();
    job.targetWidth = image.width();
    job.targetHeight = image.height();
    job.x = x;
    job.y = y;

    if (!decompressor.tryRun(decodeStep, &job)) {
        whitenArea();
        throwJpegError(decompressor.errorCode());
    }
}

// A preview: decoded at the smallest of 1/8, 1/4, 1/2 and 1/1 that still
// fills the box, with libjpeg's fastest settings.
struct PreviewJob {
    QSize box;
    qint64 maxPixels = 0;
    QImage *out = nullptr; // assigned before any row is decoded
    std::vector<JSAMPLE> *row = nullptr;
    bool made = false;
};

void previewStep(j_decompress_ptr cinfo, void *context)
{
    auto *job = static_cast<PreviewJob *>(context);
    // A progressive file must be gathered whole before anything shows: too dear here.
    if (jpeg_has_multiple_scans(cinfo))
        return;
    cinfo->scale_num = 1;
    cinfo->scale_denom = 8;
    while (cinfo->scale_denom > 1
           && (cinfo->image_width / cinfo->scale_denom < unsigned(job->box.width())
               || cinfo->image_height / cinfo->scale_denom < unsigned(job->box.height())))
        cinfo->scale_denom /= 2;
    cinfo->out_color_space = JCS_EXT_BGRA;
    cinfo->dct_method = JDCT_IFAST;
    cinfo->do_fancy_upsampling = FALSE;
    jpeg_calc_output_dimensions(cinfo);
    if (qint64(cinfo->output_width) * cinfo->output_height > job->maxPixels)
        return;
    *job->out = QImage(int(cinfo->output_width), int(cinfo->output_height), QImage::Format_RGB32);
    if (job->out->isNull())
        return;
    jpeg_start_decompress(cinfo);
    while (cinfo->output_scanline < cinfo->output_height) {
        JSAMPROW rows[1] = {job->out->scanLine(int(cinfo->output_scanline))};
        if (jpeg_read_scanlines(cinfo, rows, 1) != 1)
            return;
    }
    jpeg_finish_decompress(cinfo);
    job->made = true;
}

} // namespace

namespace {

std::unique_ptr<Picture> loadJpegPicture(std::unique_ptr<JpegBytes> file, const QString &readFailure)
{
    HeaderFacts facts;
    {
        Decompressor decompressor;
        try {
            facts = decompressor.open(*file);
        } catch (const Error &) {
            if (file->readFailed())
                throw Error(readFailure);
            throw;
        }
    }
    if (file->readFailed())
        throw Error(readFailure);
    // Every 8x8 block of a Huffman-coded scan takes at least one bit, so a file
    // with fewer bits than its largest component has blocks cannot hold its
    // picture. libjpeg would make up the missing data (grey) after a warning;
    // refusing here keeps a few hostile bytes from claiming a picture-sized
    // bitmap. Arithmetic coding can spend less than a bit on a block.
    if (!facts.arithmetic && std::uint64_t(facts.largestComponentBlocks) > file->fileSize() * 8)
        throwJpegError(JERR_INPUT_EOF);
    return std::make_unique<JpegPicture>(std::move(file), facts.width, facts.height);
}

} // namespace

std::unique_ptr<Picture> loadJpegPicture(QByteArray file)
{
    return loadJpegPicture(std::make_unique<JpegBytes>(std::move(file)), QString());
}

std::unique_ptr<Picture> loadJpegPicture(FileHead &file)
{
    return loadJpegPicture(std::make_unique<JpegBytes>(file), file.readFailure());
}

QImage decodeJpegPreview(const QByteArray &file, QSize box, qint64 maxPixels, QSize *pictureSize)
{
    QImage image;
    try {
        JpegBytes bytes(file);
        Decompressor decompressor;
        const HeaderFacts facts = decompressor.open(bytes);
        if (pictureSize)
            *pictureSize = QSize(facts.width, facts.height);
        decompressor.cinfo()->mem->max_memory_to_use = 64L * 1024 * 1024;
        PreviewJob job;
        job.box = box;
        job.maxPixels = maxPixels;
        job.out = &image;
        if (!decompressor.tryRun(previewStep, &job) || !job.made)
            return {};
    } catch (const Error &) {
        return {};
    }
    return image;
}

} // namespace platform
