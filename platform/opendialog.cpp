/*
 * Runs a file-open dialog that shows a small preview of the highlighted file beside the list. Each
 * change of the current file stores its path, empties the pane and restarts a short timer, whose
 * timeout loads the preview on the same thread. Files named as JPEG are decoded straight through
 * libjpeg at a reduced scale; others are loaded whole, drawn to a bitmap and shrunk. Whatever goes
 * wrong on the way ends as a null image, which the pane shows as blank.
 */
#include "platform/opendialog.h"

#include "platform/error.h"
#include "platform/picture/picture.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE and size_t declared first
#include <jpeglib.h>

namespace platform {

namespace {

// Beyond these, a preview would cost too much time or memory: no picture.
constexpr qint64 kMaxPreviewFileBytes = 64LL * 1024 * 1024;
// At four bytes a pixel this is 64 MB for one image.
constexpr qint64 kMaxDrawnPixels = 16LL * 1024 * 1024;
constexpr qint64 kMaxJpegPixels = 1LL << 31; // decoded at an eighth: 32 M pixels at most

// --- JPEG at reduced size -------------------------------------------------
// libjpeg reports errors through error_exit, which must not return: it jumps
// back to the one setjmp below. Only plain data lives across that jump.

struct JpegErrors {
    jpeg_error_mgr pub; // first: libjpeg sees a jpeg_error_mgr *
    std::jmp_buf jump;
};

[[noreturn]] void jpegFail(j_common_ptr cinfo)
{
    // The cast back is valid only while pub stays the first member. The 1 becomes the second
    // return value of setjmp.
    std::longjmp(reinterpret_cast<JpegErrors *>(cinfo->err)->jump, 1);
}
void jpegSilent(j_common_ptr, int) {}
void jpegNoOutput(j_common_ptr) {}

// Carries what the decoder works on. The image and the row belong to jpegPreview, outside the
// frame that longjmp returns to, so their destructors still run after a failure.
struct JpegJob {
    const unsigned char *data = nullptr;
    unsigned long size = 0;
    QSize box;
    QSize pictureSize;
    QImage *out = nullptr; // allocated before the decoding starts
    std::vector<JSAMPLE> *row = nullptr;
};

// Returns false when libjpeg failed or the file is not worth a preview.
bool decodeJpegPreview(jpeg_decompress_struct *cinfo, JpegJob *job)
{
    auto *errors = reinterpret_cast<JpegErrors *>(cinfo->err);
    if (setjmp(errors->jump) != 0)
        return false;
    jpeg_mem_src(cinfo, job->data, job->size);
    jpeg_read_header(cinfo, TRUE);
    // Stored before the tests that may refuse the file, so jpegPreview can report the size even
    // without an image.
    job->pictureSize = QSize(int(cinfo->image_width), int(cinfo->image_height));
    // A progressive file must be gathered whole before anything shows: too dear here.
    if (jpeg_has_multiple_scans(cinfo))
        return false;
    if (qint64(cinfo->image_width) * cinfo->image_height > kMaxJpegPixels)
        return false;
    // The smallest of 1/8, 1/4, 1/2, 1/1 that still fills the box.
    cinfo->scale_num = 1;
    cinfo->scale_denom = 8;
    // Either side falling short asks for a larger scale. For a 196 x 196 box, a 1000 x 800 picture
    // fails at 1/8 (125 wide) and stops at 1/4 (250 x 200); fitInto does the rest. A picture
    // smaller than the box ends at 1/1.
    while (cinfo->scale_denom > 1
           && (cinfo->image_width / cinfo->scale_denom < unsigned(job->box.width())
               || cinfo->image_height / cinfo->scale_denom < unsigned(job->box.height())))
        cinfo->scale_denom /= 2;
    // These go after jpeg_read_header, which sets the defaults, and before jpeg_start_decompress,
    // which uses them. libjpeg cannot turn CMYK into RGB, so such a file fails there and gets no
    // preview.
    cinfo->out_color_space = JCS_RGB;
    cinfo->dct_method = JDCT_IFAST;
    cinfo->do_fancy_upsampling = FALSE;
    jpeg_start_decompress(cinfo);
    // The scaled size is known only now. A 40000 x 40000 picture passes the earlier limit, but its
    // eighth, 5000 x 5000, is 25 million pixels and is refused here.
    if (cinfo->output_components != 3 || qint64(cinfo->output_width) * cinfo->output_height > kMaxDrawnPixels)
        return false;
    *job->out = QImage(int(cinfo->output_width), int(cinfo->output_height), QImage::Format_RGB32);
    if (job->out->isNull())
        return false;
    job->row->resize(std::size_t(cinfo->output_width) * 3);
    JSAMPROW rows[1] = {job->row->data()};
    while (cinfo->output_scanline < cinfo->output_height) {
        // Taken before the read, which advances output_scanline.
        const int y = int(cinfo->output_scanline);
        if (jpeg_read_scanlines(cinfo, rows, 1) != 1)
            return false;
        auto *line = reinterpret_cast<QRgb *>(job->out->scanLine(y));
        const JSAMPLE *p = job->row->data();
        for (unsigned x = 0; x < cinfo->output_width; ++x, p += 3)
            line[x] = qRgb(p[0], p[1], p[2]);
    }
    jpeg_finish_decompress(cinfo);
    return true;
}

QImage jpegPreview(const QByteArray &file, QSize box, QSize *pictureSize)
{
    jpeg_decompress_struct cinfo;
    JpegErrors errors;
    // jpeg_std_error fills in every handler, so the replacements must follow it, and all must be
    // in place before the decompressor is created.
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = jpegFail;
    errors.pub.emit_message = jpegSilent; // warnings: show what was decoded
    errors.pub.output_message = jpegNoOutput;
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = 64L * 1024 * 1024;
    QImage image;
    std::vector<JSAMPLE> row;
    JpegJob job;
    job.data = reinterpret_cast<const unsigned char *>(file.constData());
    job.size = static_cast<unsigned long>(file.size());
    job.box = box;
    job.out = &image;
    job.row = &row;
    const bool ok = decodeJpegPreview(&cinfo, &job);
    // Reached after success and failure alike, since jpegFail lands inside decodeJpegPreview; it
    // frees all that libjpeg allocated.
    jpeg_destroy_decompress(&cinfo);
    if (pictureSize && !job.pictureSize.isEmpty())
        *pictureSize = job.pictureSize;
    // After a failure midway the image may be only partly written, so it is dropped.
    return ok ? image : QImage();
}

// Goes by the name alone: another format named .jpg fails in jpegPreview and is not retried with
// loadPicture.
bool isJpegName(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == u"jpg" || suffix == u"jpeg";
}

// Shrinks only; a picture that already fits keeps its size.
QImage fitInto(const QImage &image, QSize box)
{
    if (image.isNull())
        return image;
    if (image.width() <= box.width() && image.height() <= box.height())
        return image;
    return image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace

QImage picturePreview(const QString &path, QSize box, QSize *pictureSize)
{
    if (pictureSize)
        *pictureSize = QSize();
    const QFileInfo info(path);
    if (box.isEmpty() || !info.isFile() || info.size() > kMaxPreviewFileBytes)
        return {};
    try {
        if (isJpegName(path)) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return {};
            return fitInto(jpegPreview(file.readAll(), box, pictureSize), box);
        }
        const std::unique_ptr<Picture> picture = loadPicture(path);
        if (pictureSize)
            *pictureSize = QSize(picture->width(), picture->height());
        // Tested before the bitmap is allocated; the size has already been reported.
        if (qint64(picture->width()) * picture->height() > kMaxDrawnPixels)
            return {};
        // As the picture will be opened: drawn on white.
        Bitmap bitmap(picture->width(), picture->height());
        picture->draw(bitmap, 0, 0);
        return fitInto(bitmap.image(), box);
    } catch (const Error &) {
    } catch (const std::exception &) {
    }
    return {};
}

namespace {

// Keeps the completion list from staying on screen without its dialog. The dialog owns this
// object.
class CompletionKeeper : public QObject {
public:
    CompletionKeeper(QFileDialog *dialog, QWidget *popup) : QObject(dialog), dialog_(dialog), popup_(popup)
    {
        popup->installEventFilter(this);
        dialog->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A completion can open after the dialog has closed. The hide is queued so that it runs
        // once the showing is over.
        if (watched == popup_ && event->type() == QEvent::Show && !dialog_->isVisible())
            QMetaObject::invokeMethod(popup_, &QWidget::hide, Qt::QueuedConnection);
        else if (watched == dialog_ && event->type() == QEvent::Hide)
            popup_->hide();
        return QObject::eventFilter(watched, event);
    }

private:
    QFileDialog *dialog_;
    QWidget *popup_;
};

} // namespace

void keepCompletionInsideDialog(QFileDialog *dialog)
{
    // This is the name Qt gives the edit in its own dialog; if it is not found, nothing is
    // installed.
    auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (edit && edit->completer() && edit->completer()->popup())
        new CompletionKeeper(dialog, edit->completer()->popup());
}

PictureOpenDialog::PictureOpenDialog(QWidget *parent) : QFileDialog(parent)
{
    // Must come first: the name edit and the grid used below exist only in Qt's own dialog.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setOption(QFileDialog::HideNameFilterDetails, true);
    setFileMode(QFileDialog::AnyFile); // one file, which need not exist
    setAcceptMode(QFileDialog::AcceptOpen);
    setDefaultSuffix(QString());
    setFilter(filter() & ~QDir::CaseSensitive);
    setSizeGripEnabled(true);
    keepCompletionInsideDialog(this);

    auto *pane = new QWidget(this);
    auto *paneLayout = new QVBoxLayout(pane);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    preview_ = new QLabel(pane);
    preview_->setObjectName(QStringLiteral("previewPane"));
    preview_->setFixedSize(200, 200);
    preview_->setAlignment(Qt::AlignCenter);
    preview_->setFrameShape(QFrame::StyledPanel);
    previewSize_ = new QLabel(pane);
    previewSize_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    paneLayout->addWidget(preview_);
    paneLayout->addWidget(previewSize_);
    paneLayout->addStretch();
    // Adds a column on the right, below the top row: in a grid of 4 rows and 3 columns, column 3,
    // rows 1 to 3.
    if (auto *grid = qobject_cast<QGridLayout *>(layout()))
        grid->addWidget(pane, 1, grid->columnCount(), grid->rowCount() - 1, 1);

    previewTimer_ = new QTimer(this);
    previewTimer_->setSingleShot(true);
    previewTimer_->setInterval(150);
    connect(previewTimer_, &QTimer::timeout, this, [this] { showPreview(previewPath_); });
    connect(this, &QFileDialog::currentChanged, this, [this](const QString &path) {
        previewPath_ = path;
        preview_->clear();
        previewSize_->clear();
        // Restarts a running timer, so moving quickly through the list loads only the file it
        // rests on.
        previewTimer_->start();
    });
}

// Takes description and pattern pairs: "Images|*.bmp;*.png" becomes "Images (*.bmp *.png)" for Qt.
// A last part without a partner is ignored.
void PictureOpenDialog::setFilterString(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    descriptions_.clear();
    patterns_.clear();
    QStringList qtFilters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        descriptions_ << parts[i];
        const QStringList pats = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        patterns_ << pats;
        // With the details hidden, Qt shows what precedes the last "(...)".
        qtFilters << parts[i] + QStringLiteral(" (") + pats.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    setNameFilters(qtFilters);
    if (!qtFilters.isEmpty())
        selectNameFilter(qtFilters.first());
}

QStringList PictureOpenDialog::filterDescriptions() const { return descriptions_; }

QStringList PictureOpenDialog::filterPatterns(int index) const
{
    return index >= 0 && index < patterns_.size() ? patterns_[index] : QStringList();
}

QString PictureOpenDialog::fileName() const
{
    return selectedFiles().value(0);
}

void PictureOpenDialog::updatePreviewNow()
{
    // Otherwise a pending timeout would load the same file again.
    previewTimer_->stop();
    showPreview(previewPath_);
}

void PictureOpenDialog::showPreview(const QString &path)
{
    QSize size;
    // The 4 pixels leave room for the frame, giving a box of 196 x 196.
    const QImage image = picturePreview(path, preview_->size() - QSize(4, 4), &size);
    preview_->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
    previewSize_->setText(image.isNull() ? QString() : QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()));
}

} // namespace platform
