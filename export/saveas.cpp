#include "export/saveas.h"

#include "export/mesh_formats.h"
#include "export/preview_view.h"
#include "export/vrml_writer.h"
#include "platform/textfile/textfile.h"
#include "platform/widgets/errorbox.h"
#include "platform/widgets/fontfit.h"
#include "platform/widgets/opendialog.h"
#include "platform/widgets/spinedit.h"
#include "scan/Childwin.h"

#include "ui_saveas.h"

#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include <algorithm>
#include <unistd.h>

namespace exporting {

namespace {

// Our fonts run wider than the one the form was laid out with: a label that
// would reach the control on its right is set condensed until it fits.
void fitLabel(QLabel *label, int right)
{
    QFont font = label->font();
    font.setStretch(QFont::Unstretched);
    label->setFont(font);
    label->adjustSize();
    const int room = right - label->x();
    if (label->width() <= room)
        return;
    platform::condenseUntilFits({label}, std::min(99, platform::stretchFor(room, label->width()) + 1), 50,
                                [&] {
                                    label->adjustSize();
                                    return label->width() <= room;
                                });
}

// Right edges that the labels must keep clear of: the fields, the group box.
constexpr int kFieldsLeft = 174;
constexpr int kCountsRight = 221;

// The file dialog refuses a name longer than its folder allows by ignoring
// Return. Such a name is accepted here instead, so that the export reports
// it as it reports every other bad name.
class LongNameAcceptor : public QObject {
public:
    explicit LongNameAcceptor(QFileDialog *dialog) : QObject(dialog), dialog_(dialog) { }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            const QStringList files = dialog_->selectedFiles();
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && files.size() == 1
                && tooLong(files.constFirst())) {
                dialog_->QDialog::accept();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // The file dialog's own measure: the last part of the path in characters
    // against the folder's limit.
    static bool tooLong(const QString &path)
    {
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            return false;
        const QString folder = slash == 0 ? QStringLiteral("/") : path.left(slash);
        const long limit = ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
        return limit >= 0 && path.size() - slash - 1 > limit;
    }

    QFileDialog *dialog_;
};

using MeshWriter = MeshCounts (*)(platform::TextFile &, scan::LineTable &, std::int32_t,
                                  const std::function<SamplingParams()> &, const Camera &);

MeshWriter writerFor(SaveFilter filter)
{
    switch (filter) {
    case SaveFilter::Ply:
        return writePly;
    case SaveFilter::Obj:
        return writeObj;
    case SaveFilter::Stl:
        return writeStl;
    case SaveFilter::Vrml:
    case SaveFilter::AllFiles:
        break;
    }
    return writeVrml;
}

} // namespace

Tsaveasbox::Tsaveasbox(std::function<scan::TMDIChild *()> currentChild, QWidget *parent)
    : QDialog(parent), ui_(std::make_unique<Ui::Tsaveasbox>()), currentChild_(std::move(currentChild))
{
    ui_->setupUi(this);
    move(188, 112);
    GroupBox1 = ui_->GroupBox1;
    Label1 = ui_->Label1;
    SpinResol = ui_->SpinResol;
    Label2 = ui_->Label2;
    SpinDistlign = ui_->SpinDistlign;
    Button1 = ui_->Button1;
    ptsfac = ui_->ptsfac;
    GroupBox2 = ui_->GroupBox2;
    Label3 = ui_->Label3;
    spinangle = ui_->spinangle;
    CheckCentres = ui_->CheckCentres;
    BitBtn1 = ui_->BitBtn1;
    boutonapercu = ui_->boutonapercu;

    platform::connectHandler(Button1, &QPushButton::clicked, this, &Tsaveasbox::Button1Click);
    platform::connectHandler(BitBtn1, &QPushButton::clicked, this, &Tsaveasbox::BitBtn1Click);
    platform::connectHandler(boutonapercu, &QPushButton::clicked, this, &Tsaveasbox::boutonapercuClick);
}

Tsaveasbox::~Tsaveasbox() = default;

void Tsaveasbox::showEvent(QShowEvent *event)
{
    // Labels take the size of their text. Done at the first showing rather
    // than at start-up: measuring condensed fonts is slow, and many runs
    // never export.
    if (!labelsFitted_) {
        labelsFitted_ = true;
        for (QLabel *label : {Label1, Label2, Label3})
            fitLabel(label, kFieldsLeft);
        fitLabel(ptsfac, kCountsRight);
    }
    shownFor_ = currentChild_ ? currentChild_() : nullptr;
    QDialog::showEvent(event);
}

scan::TMDIChild *Tsaveasbox::target() const
{
    if (isVisible())
        return shownFor_.data();
    return currentChild_ ? currentChild_() : nullptr;
}

QFileDialog *Tsaveasbox::saveDialog()
{
    // Made on first use: a file dialog costs more to build than the whole
    // main window, and most runs never export.
    if (!SaveDialog) {
        SaveDialog = new QFileDialog(this);
        SaveDialog->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite
                               | QFileDialog::HideNameFilterDetails);
        SaveDialog->setAcceptMode(QFileDialog::AcceptSave);
        SaveDialog->setFileMode(QFileDialog::AnyFile);
        SaveDialog->setNameFilters(saveFilterTexts());
        SaveDialog->selectNameFilter(saveFilterText(SaveFilter::Vrml));
        SaveDialog->setDirectory(startFolder_.isEmpty() ? QDir::homePath() : startFolder_);
        platform::keepCompletionInsideDialog(SaveDialog);
        if (auto *edit = SaveDialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            edit->installEventFilter(new LongNameAcceptor(SaveDialog));
    }
    return SaveDialog;
}

void Tsaveasbox::setStartFolder(const QString &folder)
{
    startFolder_ = folder;
    if (SaveDialog && fileName_.isEmpty() && !folder.isEmpty())
        SaveDialog->setDirectory(folder);
}

void Tsaveasbox::setSaveNameChooser(SaveNameChooser chooser)
{
    if (!chooser) {
        chooser_ = {};
        return;
    }
    chooser_ = [chooser = std::move(chooser)](const SaveChoice &proposed) -> std::optional<SaveChoice> {
        std::optional<QString> name = chooser(proposed.name);
        if (!name)
            return std::nullopt;
        return SaveChoice{*name, proposed.filter};
    };
}

void Tsaveasbox::Button1Click()
{
    verif_sommets_faces();
}

void Tsaveasbox::verif_sommets_faces()
{
    scan::TMDIChild *child = target();
    if (!child)
        return;
    const MeshCounts counts = evaluateMesh(child->lignes, child->ligne_courante, samplingOf(child));
    ptsfac->setText(QStringLiteral("%1 points        %2 faces").arg(counts.points).arg(counts.faces));
    fitLabel(ptsfac, kCountsRight);
}

std::optional<Tsaveasbox::SaveChoice> Tsaveasbox::askFileName()
{
    std::optional<SaveChoice> chosen;
    if (chooser_) {
        chosen = chooser_(SaveChoice{fileName_, filter_});
    } else {
        QFileDialog *dialog = saveDialog();
        // The filter first: selecting one in a save dialog changes the
        // extension of the name shown.
        dialog->selectNameFilter(saveFilterText(filter_));
        if (!fileName_.isEmpty())
            dialog->selectFile(fileName_);
        if (dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
            chosen = SaveChoice{dialog->selectedFiles().constFirst(),
                                saveFilterNamed(dialog->selectedNameFilter())};
    }
    if (chosen && chosen->name.isEmpty())
        chosen.reset();
    if (chosen) {
        fileName_ = chosen->name;
        filter_ = nextSaveFilter(chosen->filter);
    }
    return chosen;
}

void Tsaveasbox::BitBtn1Click()
{
    if (!target())
        return;

    // 1. The file name and format; cancelling writes nothing.
    const std::optional<SaveChoice> chosen = askFileName();
    QPointer<scan::TMDIChild> child = target();
    if (!chosen || !child) {
        close();
        return;
    }

    // 2. Camera geometry.
    Camera camera = cameraFor(spinangle->value(), SpinDistlign->value());
    camera.centres = CheckCentres->isChecked();

    // 4. The extension is added as the filter's rule says; the name is
    // proposed with it next time.
    const QString name = exportFileName(chosen->name, chosen->filter);
    fileName_ = name;

    // 5-8. A failure throws before close(): the dialog stays open and the
    // unfinished file is dropped with `file`.
    platform::TextFile file;
    file.rewrite(name);
    writerFor(chosen->filter)(file, child->lignes, child->ligne_courante, samplingOf(child), camera);
    file.close();

    // 9.
    close();
}

std::function<SamplingParams()> Tsaveasbox::samplingOf(scan::TMDIChild *child) const
{
    return [this, child] { return SamplingParams{SpinResol->value(), child->Image1->height()}; };
}

PreviewMesh Tsaveasbox::previewMesh(PreviewNumbers &numbers) const
{
    scan::TMDIChild *child = target();
    if (!child)
        return {};
    Camera camera = cameraFor(spinangle->value(), SpinDistlign->value());
    camera.centres = CheckCentres->isChecked();
    return buildPreviewMesh(child->lignes, child->ligne_courante, samplingOf(child), camera, numbers);
}

PreviewWindow *Tsaveasbox::preview() const
{
    return preview_.data();
}

void Tsaveasbox::boutonapercuClick()
{
    if (!preview_) {
        preview_ = new PreviewWindow([this](PreviewNumbers &numbers) { return previewMesh(numbers); }, this);
        // Every value the mesh depends on, as typed, and "Evaluer".
        for (platform::SpinEdit *spin : {SpinResol, SpinDistlign, spinangle})
            if (auto *edit = spin->findChild<QLineEdit *>())
                connect(edit, &QLineEdit::textChanged, preview_, &PreviewWindow::refresh);
        connect(Button1, &QPushButton::clicked, preview_, &PreviewWindow::refresh);
        connect(CheckCentres, &QCheckBox::toggled, preview_, &PreviewWindow::refresh);
    }
    preview_->refresh();
    preview_->show();
    preview_->raise();
    preview_->activateWindow();
}

} // namespace exporting
