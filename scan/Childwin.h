#pragma once
// The scan window: one per opened photograph. It holds the working image the
// user sees (Image1), the hidden reference image the detector reads
// (Image_arriere_plan), the tracer's current point, the last mouse position,
// the view scale and the line table. The trace buffer is program-wide.

#include "platform/widgets/imagecontrol.h"
#include "platform/widgets/spinedit.h"
#include "scan/line_table.h"

#include <QMdiSubWindow>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QMenu;
class QAction;
class QRadioButton;
class QScrollArea;

namespace scan {

// Channel codes of the colour-step detector.
enum Canal : std::int32_t { CanalRouge = 0, CanalVert = 1, CanalBleu = 2, CanalAucun = 3 };

// Mark colours painted on the working image (colour values, red in bits 0-7).
inline constexpr platform::Colour kMarqueRouge = 0x008000;    // trace of a red step
inline constexpr platform::Colour kMarqueVert = 0xFF0000;     // trace of a green step
inline constexpr platform::Colour kMarqueBleu = 0x0000FF;     // trace of a blue step
inline constexpr platform::Colour kMarqueRemplace = 0x000000; // point replaced on its row
inline constexpr platform::Colour kMarqueValide = 0xFFFFFF;   // point committed
inline constexpr platform::Colour kMarqueCoupe = 0x808080;    // point removed by a cut

// The program-wide trace buffer: pts_ligne[r] is the current trace's column on
// row r (1..2048; index 0 unused), 0 for none; fin is the last row it covers.
extern std::array<std::int32_t, kBufferRows + 1> pts_ligne;
extern std::int32_t fin;

// The main window's toolbar controls that every scan window reads and writes.
struct ToolbarControls {
    platform::SpinEdit *SpinDistance = nullptr;
    platform::SpinEdit *SpinLimite = nullptr;
    platform::SpinEdit *SpinLigne = nullptr;
    platform::SpinEdit *Spinzone = nullptr;
    QRadioButton *boutoncut = nullptr;
};

class TMDIChild : public QMdiSubWindow {
    Q_OBJECT

public:
    // Created inside a QMdiArea parent, the window adds itself to it and shows
    // maximised; without one, the creator adds and shows it.
    explicit TMDIChild(const ToolbarControls &toolbar, QWidget *parent = nullptr);
    ~TMDIChild() override;

    // Components.
    platform::ImageControl *Image1 = nullptr;
    platform::ImageControl *Image_arriere_plan = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *lignesuivante1 = nullptr;
    QAction *couper1 = nullptr;
    QAction *zoom1 = nullptr;
    QAction *N121 = nullptr;
    QAction *N111 = nullptr;
    QAction *N211 = nullptr;

    // State.
    std::int32_t x_courant = 0;
    std::int32_t y_courant = 0;
    std::int32_t souris_x = 0;
    std::int32_t souris_y = 0;
    LineTable lignes;
    std::int32_t ligne_courante = 0;
    double zoom = 0;

    // Detector, zone search, tracer and commit.
    Canal detect_difference(std::int32_t x, std::int32_t y) const;
    void select_zone(std::int32_t x, std::int32_t y);
    void suivi_ligne(Canal canal);
    void triangle(Canal canal, bool &continuer);
    void cree_pts(Canal trouve, Canal canal, std::int32_t i, std::int32_t j, std::int32_t x_sonde,
                  std::int32_t y_sonde, bool &continuer);
    void recopiepreced();

    // Mouse, popup menu, view scale and keys.
    void clic_image(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void on_click();
    void cut(std::int32_t y);
    void lignesuivante1Click();
    void couper1Click();
    void Rescale();
    void N121Click();
    void N111Click();
    void N211Click();
    void deplace_souris(Qt::KeyboardModifiers shift, int x, int y);
    void FormKeyPress(QChar &key);

    // The screen point where a right click at (x, y) in Image1 opens the popup menu.
    QPoint popupPoint(int x, int y) const;

protected:
    void FormCreate();
    void closeEvent(QCloseEvent *event) override; // FormClose
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A position of the tracer, wide enough for any parameter value.
    struct Point64 {
        std::int64_t x = 0;
        std::int64_t y = 0;
    };

    std::int64_t seuil() const; // detector threshold: twice SpinLimite
    Canal canal_en(std::int64_t x, std::int64_t y, std::int64_t seuil) const;
    bool cherche_zone(std::int64_t x, std::int64_t y, std::int64_t r, Point64 &trouve, Canal &canal) const;
    bool premier_dans_bande(Canal canal, std::int64_t seuil, std::int64_t x0, std::int64_t ligne,
                            std::int64_t i, std::int64_t &j) const;
    void suivre(Canal canal, Point64 depart);
    void pas(Canal canal, Point64 &courant, bool &continuer);
    void place_trouve(Canal canal, Point64 &courant, std::int64_t i, std::int64_t j, bool &continuer);
    void place(std::int64_t colonne, std::int64_t ligne, platform::Colour marque);
    void peint(std::int64_t colonne, std::int64_t ligne, platform::Colour marque);
    void buildPopupMenu();

    ToolbarControls toolbar_;
    QScrollArea *scroll_ = nullptr;
    QWidget *surface_ = nullptr; // holds the two image controls at 0,0
};

} // namespace scan
