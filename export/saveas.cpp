#include "export/saveas.h"

#include "export/vrml_writer.h"
#include "platform/textfile/textfile.h"
#include "platform/widgets/errorbox.h"
#include "platform/widgets/opendialog.h"
#include "platform/widgets/spinedit.h"
#include "scan/Childwin.h"

#include "ui_saveas.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPointer>

#include <algorithm>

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
    for (int stretch = 100; label->width() > room && stretch > 50;) {
        stretch = std::min(stretch - 1, std::max(50, 100 * room / std::max(1, label->width()) + 1));
        font.setStretch(stretch);
        label->setFont(font);
        label->adjustSize();
    }
}

// Right edges that the labels must keep clear of: the fields, the group box.
constexpr int kFieldsLeft = 174;
constexpr int kCountsRight = 221;

const QString kVrmlFilter = QStringLiteral("fichiers 3D vrml (*.wrl)");
const QString kAllFilesFilter = QStringLiteral("tous les fichiers (*)");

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
    BitBtn1 = ui_->BitBtn1;

    connect(Button1, &QPushButton::clicked, this,
            [this] { platform::runHandler([this] { Button1Click(); }); });
    connect(BitBtn1, &QPushButton::clicked, this,
            [this] { platform::runHandler([this] { BitBtn1Click(); }); });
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
    QDialog::showEvent(event);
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
        SaveDialog->setNameFilters({kVrmlFilter, kAllFilesFilter});
        SaveDialog->selectNameFilter(kVrmlFilter);
        SaveDialog->setDirectory(QDir::homePath());
        platform::keepCompletionInsideDialog(SaveDialog);
    }
    return SaveDialog;
}

void Tsaveasbox::Button1Click()
{
    verif_sommets_faces();
}

void Tsaveasbox::verif_sommets_faces()
{
    scan::TMDIChild *child = currentChild_ ? currentChild_() : nullptr;
    if (!child)
        return;
    const MeshCounts counts = evaluateMesh(child->lignes, child->ligne_courante, [this, child] {
        return SamplingParams{SpinResol->value(), child->Image1->height()};
    });
    ptsfac->setText(QStringLiteral("%1 points        %2 faces").arg(counts.points).arg(counts.faces));
    fitLabel(ptsfac, kCountsRight);
}

std::optional<QString> Tsaveasbox::askFileName()
{
    std::optional<QString> chosen;
    if (chooser_) {
        chosen = chooser_(fileName_);
    } else {
        QFileDialog *dialog = saveDialog();
        if (!fileName_.isEmpty())
            dialog->selectFile(fileName_);
        if (dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
            chosen = dialog->selectedFiles().constFirst();
    }
    if (chosen && chosen->isEmpty())
        chosen.reset();
    if (chosen)
        fileName_ = *chosen;
    return chosen;
}

void Tsaveasbox::BitBtn1Click()
{
    if (!currentChild_ || !currentChild_())
        return;

    // 1. The file name; cancelling writes nothing.
    const std::optional<QString> chosen = askFileName();
    QPointer<scan::TMDIChild> child = currentChild_();
    if (!chosen || !child) {
        close();
        return;
    }

    // 2. Camera geometry.
    const Camera camera = cameraFor(spinangle->value(), SpinDistlign->value());

    // 4. ".wrl" is added unless the whole path already holds it somewhere.
    QString name = *chosen;
    if (!name.contains(QStringLiteral(".wrl"))) {
        name += QStringLiteral(".wrl");
        fileName_ = name;
    }

    // 5-8. A failure throws before close(): the dialog stays open and the
    // unfinished file is dropped with `file`.
    platform::TextFile file;
    file.rewrite(name);
    writeVrml(
        file, child->lignes, child->ligne_courante,
        [this, &child] {
            return SamplingParams{SpinResol->value(), child->Image1->height()};
        },
        camera);
    file.close();

    // 9.
    close();
}

} // namespace exporting
