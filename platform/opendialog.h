#pragma once
// The picture-open dialog: Qt's own (non-native) file dialog with a preview
// pane drawn by the program's picture loaders, single selection, and a filter
// list given as "description|patterns|description|patterns...". Names match
// the patterns in any letter case; a typed name need not exist.

#include <QFileDialog>

class QLabel;

namespace platform {

class PictureOpenDialog : public QFileDialog {
    Q_OBJECT

public:
    explicit PictureOpenDialog(QWidget *parent = nullptr);

    // "desc|pat;pat|desc|pat" as the original filter strings are written.
    void setFilterString(const QString &filter);
    // Descriptions as shown, in order.
    QStringList filterDescriptions() const;
    // Patterns of entry i.
    QStringList filterPatterns(int index) const;

    QLabel *previewPane() const { return preview_; }

private:
    void showPreview(const QString &path);
    QLabel *preview_ = nullptr;
    QStringList descriptions_;
    QList<QStringList> patterns_;
};

} // namespace platform
