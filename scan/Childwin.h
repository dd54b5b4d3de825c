#pragma once
// The scan window: one per opened photograph. It holds the working image the
// user sees (Image1), the hidden reference image the detector reads
// (Image_arriere_plan), the tracer's current point, the last mouse position,
// the view scale and the line table. The trace buffer is program-wide: the
// main window owns it and hands it to every scan window. The work of its
// handlers lives in scan::Tracer.

#include "platform/widgets/imagecontrol.h"
#include "platform/widgets/spinedit.h"
#include "scan/history.h"
#include "scan/line_table.h"
#include "scan/trace_buffer.h"
#include "scan/tracer.h"

#include <QMdiSubWindow>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QMenu;
class QAction;
class QRadioButton;
class QScrollArea;

namespace platform {
class Picture;
}

namespace scan {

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
    TMDIChild(const ToolbarControls &toolbar, TraceBuffer &buffer, QWidget *parent = nullptr);
    ~TMDIChild() override;

    // Draws the picture into the working image at its size, on white unless
    // it covers its area, and makes the reference image its copy.
    void showPicture(platform::Picture &picture);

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
    QAction *tracertoutes1 = nullptr;
    QAction *effacerligne1 = nullptr;
    QAction *valider1 = nullptr;

    // State.
    std::int32_t x_courant = 0;
    std::int32_t y_courant = 0;
    std::int32_t souris_x = 0;
    std::int32_t souris_y = 0;
    LineTable lignes;
    std::int32_t ligne_courante = 0;
    double zoom = 0;

    // Mouse, popup menu, view scale and keys. A left click runs the zone
    // search and the trace (select_zone) or the cut, through scan::Tracer on
    // this window's images, table and state.
    void clic_image(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void on_click();
    void select_zone(std::int32_t x, std::int32_t y);
    void cut(std::int32_t y);
    void lignesuivante1Click();
    void couper1Click();
    void tracertoutes1Click();
    void effacerligne1Click();
    void valider1Click();
    void Rescale();
    void N121Click();
    void N111Click();
    void N211Click();
    void deplace_souris(Qt::KeyboardModifiers shift, int x, int y);
    void FormKeyPress(QChar &key);

    // The screen point where a right click at (x, y) in Image1 opens the popup menu.
    QPoint popupPoint(int x, int y) const;

    // The history's side: this window's number in it, and the number of the
    // window the shared buffer was last traced in (owned by the main
    // window; none without one). Each operation on the traces is sent as
    // operationMade once done, even when it failed halfway.
    int fenetre = 0;
    int *fenetre_tampon = nullptr;
    TraceScalars scalars() const;

signals:
    void operationMade(std::shared_ptr<const scan::Operation> op);

    // Sent by the destructor while the window is still whole: a QObject's
    // destroyed() comes when only a QObject is left, too late to compare
    // typed references to it.
    void destroying(QObject *window);

protected:
    void FormCreate();
    void closeEvent(QCloseEvent *event) override; // FormClose
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildPopupMenu();
    // Runs one operation on the traces and sends what it changed.
    template <class Work>
    void operation(const QString &name, Work &&work);
    Tracer tracer();

    // The toolbar fields as the tracer reads and writes them.
    class ToolbarSettings : public TracerSettings {
    public:
        explicit ToolbarSettings(const ToolbarControls &toolbar) : t_(toolbar) { }
        std::int32_t distance() const override;
        std::int32_t limite() const override;
        std::int32_t ligne() const override;
        std::int32_t zone() const override;
        void setLigne(std::int64_t ligne) override;

    private:
        ToolbarControls t_;
    };

    ToolbarControls toolbar_;
    ToolbarSettings settings_;
    TraceBuffer &buffer_;
    QScrollArea *scroll_ = nullptr;
    QWidget *surface_ = nullptr; // holds the two image controls at 0,0
    MarkLog *marques_ = nullptr; // of the operation running
};

} // namespace scan
