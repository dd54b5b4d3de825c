/*
 * Builds on Qt's file dialog in two independent parts. A selection change stores the path, empties
 * the pane and restarts a timer; when that fires, or when the preview is demanded at once, the
 * stored path is loaded, scaled and shown with the picture's own size. The filter string is split
 * into descriptions and patterns, which are kept for the getters and also joined into Qt's own
 * filter syntax. A helper object tied to the dialog watches the completion popup.
 */
#include "platform/widgets/opendialog.h"

#include "platform/codecs/error.h"
#include "platform/codecs/jpeg.h"
#include "platform/picture/load.h"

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

namespace platform {

namespace {

// Beyond these, a preview would cost too much time or memory: no picture.
constexpr qint64 kMaxPreviewFileBytes = 64LL * 1024 * 1024;
// Equals 16,777,216 pixels, so a 4096 x 4096 picture is still drawn and anything larger is not.
constexpr qint64 kMaxDrawnPixels = 16LL * 1024 * 1024;

// Goes by the name alone: JPEG data under another suffix takes the general loader and its pixel
// limit.
bool isJpegName(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == u"jpg" || suffix == u"jpeg";
}

// Shrinks only: 800 x 400 in a 196 x 196 box becomes 196 x 98, while 100 x 50 comes back as it is.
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
    // Reset before any return, so a caller never reads a size left from an earlier picture.
    if (pictureSize)
        *pictureSize = QSize();
    const QFileInfo info(path);
    if (box.isEmpty() || !info.isFile() || info.size() > kMaxPreviewFileBytes)
        return {};
    // A failure in loading or drawing ends as a null image; an exception must not escape into Qt's
    // event loop, from which the timer calls this.
    try {
        if (isJpegName(path)) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return {};
            return fitInto(decodeJpegPreview(file.readAll(), box, kMaxDrawnPixels, pictureSize), box);
        }
        const std::unique_ptr<Picture> picture = loadPicture(path);
        // Stored before the limit is tested, so the size is reported even for a picture too large
        // to draw.
        if (pictureSize)
            *pictureSize = QSize(picture->width(), picture->height());
        // Widened before multiplying, since the product of two int sides can overflow.
        if (qint64(picture->width()) * picture->height() > kMaxDrawnPixels)
            return {};
        // As the picture will be opened: drawn on white.
        Bitmap bitmap(picture->width(), picture->height());
        picture->draw(bitmap, 0, 0);
        return fitInto(bitmap.image(), box);
    } catch (const Error &) {
    } catch (const std::exception &) { }
    return {};
}

namespace {

// Owned by the dialog and deleted with it. It filters the events of both dialog and popup, because
// either one may change visibility first.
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
        // The hide is queued because the popup is still in the middle of being shown; it takes
        // effect once that has finished.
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
    // The field is found by the object name Qt gives it; without that field or its completer
    // nothing is installed.
    auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (edit && edit->completer() && edit->completer()->popup())
        new CompletionKeeper(dialog, edit->completer()->popup());
}

PictureOpenDialog::PictureOpenDialog(QWidget *parent) : QFileDialog(parent)
{
    // Has to come first: the name field and the grid layout used further down exist only in Qt's
    // own dialog widgets.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setOption(QFileDialog::HideNameFilterDetails, true);
    setFileMode(QFileDialog::AnyFile); // one file, which need not exist
    setAcceptMode(QFileDialog::AcceptOpen);
    setDefaultSuffix(QString());
    // Clears this one flag and keeps the others, so "*.jpg" also lists "PHOTO.JPG".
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
    // Adds a column at the right, from row 1 to the last row; in a grid of 4 rows and 3 columns
    // that is column 3, rows 1 to 3.
    if (auto *grid = qobject_cast<QGridLayout *>(layout()))
        grid->addWidget(pane, 1, grid->columnCount(), grid->rowCount() - 1, 1);

    previewTimer_ = new QTimer(this);
    previewTimer_->setSingleShot(true);
    // Each start() begins the 150 ms anew, so running through a list with the arrow keys loads
    // only the file where it stops.
    previewTimer_->setInterval(150);
    connect(previewTimer_, &QTimer::timeout, this, [this] { showPreview(previewPath_); });
    connect(this, &QFileDialog::currentChanged, this, [this](const QString &path) {
        previewPath_ = path;
        // Emptied at once, so the previous picture is not taken for the new selection during the
        // pause.
        preview_->clear();
        previewSize_->clear();
        previewTimer_->start();
    });
}

void PictureOpenDialog::setFilterString(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    descriptions_.clear();
    patterns_.clear();
    QStringList qtFilters;
    // "Pictures|*.bmp;*.jpg" yields the Qt filter "Pictures (*.bmp *.jpg)". A last description
    // without a pattern part is dropped, which keeps both lists equally long.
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

QStringList PictureOpenDialog::filterDescriptions() const
{
    return descriptions_;
}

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
    // Cancels the pending timeout, which would load the same file a second time.
    previewTimer_->stop();
    showPreview(previewPath_);
}

void PictureOpenDialog::showPreview(const QString &path)
{
    QSize size;
    // The 200 x 200 pane gives a 196 x 196 box, leaving two pixels on each side for the frame.
    const QImage image = picturePreview(path, preview_->size() - QSize(4, 4), &size);
    preview_->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
    previewSize_->setText(image.isNull() ? QString()
                                         : QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()));
}

} // namespace platform
