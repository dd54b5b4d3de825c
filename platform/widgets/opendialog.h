#pragma once
// The picture-open dialog: Qt's own (non-native) file dialog with a preview
// pane drawn by the program's picture loaders, single selection, resizable,
// with Qt's default title and no default suffix. The filter list is given as
// "description|patterns|description|patterns..."; the combo box shows the
// descriptions exactly as written, and names match the patterns in any
// letter case. A typed name need not exist.
//
// The preview never holds the dialog up for long: it is made once the
// selection has rested for a moment; a JPEG photograph is decoded at an
// eighth (or a quarter, a half) of its size, enough for the pane; other
// pictures are drawn whole unless they are too large, and then, like files
// that cannot be loaded, show no picture.

#include <QFileDialog>
#include <QImage>

class QLabel;
class QTimer;

namespace platform {

// The preview of a picture file, scaled to fit into box (never enlarged), or
// a null image when the file cannot be previewed cheaply or loaded.
// pictureSize receives the picture's own size when it is known.
QImage picturePreview(const QString &path, QSize box, QSize *pictureSize = nullptr);

// Qt's file dialogs can reopen their name completion list once the folder has
// been read, after the dialog was closed; the list then grabs the next click
// made elsewhere. This keeps the list closed while its dialog is hidden.
void keepCompletionInsideDialog(QFileDialog *dialog);

class PictureOpenDialog : public QFileDialog {
    Q_OBJECT

public:
    explicit PictureOpenDialog(QWidget *parent = nullptr);

    // "desc|pat;pat|desc|pat" as the filter strings are written; the first
    // entry is selected.
    void setFilterString(const QString &filter);
    // Descriptions as shown, in order.
    QStringList filterDescriptions() const;
    // Patterns of entry i.
    QStringList filterPatterns(int index) const;

    // The chosen file (full path), or an empty text.
    QString fileName() const;

    QLabel *previewPane() const { return preview_; }
    // The picture's size as the pane tells it ("640 x 480"), empty without a preview.
    QLabel *previewSizeLabel() const { return previewSize_; }
    // Makes the preview of the current file now rather than after the pause.
    void updatePreviewNow();

private:
    void showPreview(const QString &path);
    QLabel *preview_ = nullptr;
    QLabel *previewSize_ = nullptr;
    QTimer *previewTimer_ = nullptr;
    QString previewPath_;
    QStringList descriptions_;
    QList<QStringList> patterns_;
};

} // namespace platform
