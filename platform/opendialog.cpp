#include "platform/opendialog.h"

#include "platform/picture/picture.h"

#include <QGridLayout>
#include <QLabel>

namespace platform {

PictureOpenDialog::PictureOpenDialog(QWidget *parent) : QFileDialog(parent)
{
    setOption(QFileDialog::DontUseNativeDialog, true);
    setOption(QFileDialog::HideNameFilterDetails, true);
    setFileMode(QFileDialog::AnyFile);
    setAcceptMode(QFileDialog::AcceptOpen);
    setFilter(filter() & ~QDir::CaseSensitive);
    preview_ = new QLabel(this);
    preview_->setFixedSize(160, 160);
    preview_->setAlignment(Qt::AlignCenter);
    if (auto *grid = qobject_cast<QGridLayout *>(layout()))
        grid->addWidget(preview_, 1, grid->columnCount(), grid->rowCount() - 1, 1);
    connect(this, &QFileDialog::currentChanged, this, &PictureOpenDialog::showPreview);
}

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
        // Qt shows what precedes the last "(...)" when details are hidden.
        qtFilters << parts[i] + QStringLiteral(" (") + pats.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    setNameFilters(qtFilters);
}

QStringList PictureOpenDialog::filterDescriptions() const { return descriptions_; }

QStringList PictureOpenDialog::filterPatterns(int index) const
{
    return index >= 0 && index < patterns_.size() ? patterns_[index] : QStringList();
}

void PictureOpenDialog::showPreview(const QString &path)
{
    preview_->clear();
    try {
        auto picture = loadPicture(path);
        Bitmap bitmap(picture->width(), picture->height());
        picture->draw(bitmap, 0, 0);
        preview_->setPixmap(QPixmap::fromImage(bitmap.image()).scaled(
            preview_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    } catch (...) {
        // A file that cannot be loaded shows no preview.
    }
}

} // namespace platform
