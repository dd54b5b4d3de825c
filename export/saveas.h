#pragma once
// The export dialog "Paramètres": evaluation of the mesh and its export as
// VRML 1.0, PLY, OBJ or STL.

#include "export/save_filters.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QFileDialog;
class QGroupBox;
class QLabel;
class QPushButton;

namespace Ui {
class Tsaveasbox;
}

namespace platform {
class SpinEdit;
}

namespace scan {
class TMDIChild;
}

namespace exporting {

class PreviewWindow;
struct PreviewMesh;
class PreviewNumbers;
struct SamplingParams;

class Tsaveasbox : public QDialog {
    Q_OBJECT

public:
    // Gives the name chosen for the export, or nothing when the user cancels;
    // receives the name proposed (the last one used).
    using SaveNameChooser = std::function<std::optional<QString>(const QString &proposed)>;

    // A name with the filter it was chosen under.
    struct SaveChoice {
        QString name;
        SaveFilter filter = SaveFilter::Vrml;
    };
    using SaveChoiceChooser = std::function<std::optional<SaveChoice>(const SaveChoice &proposed)>;

    // currentChild gives the scan window the export works on (or nullptr).
    explicit Tsaveasbox(std::function<scan::TMDIChild *()> currentChild, QWidget *parent = nullptr);
    ~Tsaveasbox() override;

    // Components.
    QGroupBox *GroupBox1 = nullptr;
    QLabel *Label1 = nullptr;
    platform::SpinEdit *SpinResol = nullptr;
    QLabel *Label2 = nullptr;
    platform::SpinEdit *SpinDistlign = nullptr;
    QPushButton *Button1 = nullptr;
    QLabel *ptsfac = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    QLabel *Label3 = nullptr;
    platform::SpinEdit *spinangle = nullptr;
    // "Centres des lignes (sous-pixel)": vertices at the lines' centres.
    QCheckBox *CheckCentres = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *boutonapercu = nullptr;

    // The file-save dialog "Enregistrer" shows.
    QFileDialog *saveDialog();

    // "Evaluer": numbers the points and shows the counts.
    void Button1Click();
    void verif_sommets_faces();
    // "Enregistrer": asks for a name, writes the file and closes the dialog.
    void BitBtn1Click();
    // "Aperçu 3D": shows the mesh "Enregistrer" would write, in a window of
    // the dialog's that follows the settings.
    void boutonapercuClick();
    // That window, once made (else nullptr).
    PreviewWindow *preview() const;

    // The name the file dialog proposes next time.
    QString saveFileName() const { return fileName_; }
    // The folder the file dialog starts in until a name is chosen (the
    // one the user last saved to, in an earlier run); the home folder
    // without one.
    void setStartFolder(const QString &folder);

    // Replaces the file dialog (an empty function restores it). A name
    // chooser keeps the filter proposed.
    void setSaveNameChooser(SaveNameChooser chooser);
    void setSaveChoiceChooser(SaveChoiceChooser chooser) { chooser_ = std::move(chooser); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::optional<SaveChoice> askFileName();
    // The window the export works on: the one that was current when the
    // dialog was shown, whatever opened while it was up.
    scan::TMDIChild *target() const;
    // The row step and height read at each line, as every pass reads them.
    std::function<SamplingParams()> samplingOf(scan::TMDIChild *child) const;
    PreviewMesh previewMesh(PreviewNumbers &numbers) const;

    std::unique_ptr<Ui::Tsaveasbox> ui_;
    std::function<scan::TMDIChild *()> currentChild_;
    QPointer<scan::TMDIChild> shownFor_;
    SaveChoiceChooser chooser_;
    QFileDialog *SaveDialog = nullptr; // made by saveDialog() on first use
    QPointer<PreviewWindow> preview_;  // made by boutonapercuClick() on first use
    bool labelsFitted_ = false;
    QString fileName_;
    QString startFolder_;
    SaveFilter filter_ = SaveFilter::Vrml;
};

} // namespace exporting
