// The mouse, the popup menu, the view scale and the keys of a scan window.

#include "scan/Childwin.h"
#include "scan/operation_capture.h"

#include "platform/widgets/errorbox.h"
#include "platform/widgets/hints.h"
#include "scan/sature.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QRadioButton>
#include <QScrollArea>
#include <QTimer>
#include <cmath>

namespace scan {

namespace {

// The popup menu is attached to no control, so its shortcut letters are
// labels only: Qt never matches the shortcut of an action that lives only in
// a menu nobody shows from a widget. The keys act through FormKeyPress.
QAction *ajoute(QMenu *menu, const QString &legende, const QString &conseil, Qt::Key touche)
{
    QAction *action = menu->addAction(legende);
    if (touche != Qt::Key_unknown) {
        action->setShortcut(QKeySequence(touche));
        action->setShortcutContext(Qt::WidgetShortcut);
    }
    if (!conseil.isEmpty())
        platform::Hints::setHint(action, conseil);
    return action;
}

} // namespace

void TMDIChild::buildPopupMenu()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    lignesuivante1 = ajoute(PopupMenu1, QStringLiteral("Ligne suivante"),
                            QStringLiteral("Passer à la ligne suivante"), Qt::Key_W);
    couper1 =
        ajoute(PopupMenu1, QStringLiteral("Couper"), QStringLiteral("Couper la ligne active"), Qt::Key_X);
    QMenu *sousMenu = PopupMenu1->addMenu(QStringLiteral("Zoom"));
    zoom1 = sousMenu->menuAction();
    N121 =
        ajoute(sousMenu, QStringLiteral("1/2"), QStringLiteral("taille de l'image divisée par 2"), Qt::Key_Q);
    N111 = ajoute(sousMenu, QStringLiteral("1"), QStringLiteral("taille de l'image normale"), Qt::Key_S);
    N211 = ajoute(sousMenu, QStringLiteral("2"), QStringLiteral("doubler la taille de l'image"), Qt::Key_D);
    // Beyond the first three, so that these keep their places.
    PopupMenu1->addSeparator();
    tracertoutes1 =
        ajoute(PopupMenu1, QStringLiteral("Tracer toutes les lignes"),
               QStringLiteral("Trouver et tracer toutes les lignes de la photographie"), Qt::Key_unknown);
    effacerligne1 = ajoute(PopupMenu1, QStringLiteral("Effacer la ligne"),
                           QStringLiteral("Effacer du tableau la ligne active"), Qt::Key_unknown);
    valider1 =
        ajoute(PopupMenu1, QStringLiteral("Valider"),
               QStringLiteral("Ranger dans le tableau la ligne en cours et passer après la dernière ligne"),
               Qt::Key_unknown);
    platform::Hints::instance().watchMenu(PopupMenu1);

    const auto relie = [this](QAction *action, void (TMDIChild::*handler)()) {
        platform::connectHandler(action, &QAction::triggered, this, handler);
    };
    relie(lignesuivante1, &TMDIChild::lignesuivante1Click);
    relie(couper1, &TMDIChild::couper1Click);
    relie(N121, &TMDIChild::N121Click);
    relie(N111, &TMDIChild::N111Click);
    relie(N211, &TMDIChild::N211Click);
    relie(tracertoutes1, &TMDIChild::tracertoutes1Click);
    relie(effacerligne1, &TMDIChild::effacerligne1Click);
    relie(valider1, &TMDIChild::valider1Click);
}

void TMDIChild::clic_image(Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y)
{
    if (button == Qt::LeftButton)
        on_click();
    else if (button == Qt::RightButton)
        PopupMenu1->popup(popupPoint(x, y));
}

// The main window's frame position plus Image1's place in the scan window's
// client area (which moves up and left as the area scrolls), plus fixed offsets.
QPoint TMDIChild::popupPoint(int x, int y) const
{
    const QWidget *principale = window();
    const QPoint image = Image1->mapTo(scroll_->viewport(), QPoint(0, 0));
    return {sature(std::int64_t(x) + 3 + principale->x() + image.x()),
            sature(std::int64_t(y) + 74 + principale->y() + image.y())};
}

void TMDIChild::on_click()
{
    operation(QStringLiteral("clic"), [this] {
        if (toolbar_.boutoncut->isChecked())
            cut(souris_y);
        else
            select_zone(souris_x, souris_y);
    });
    Image1->invalidate(); // the marks show in one repaint, once the click is handled
}

TraceScalars TMDIChild::scalars() const
{
    return {buffer_.fin, ligne_courante, toolbar_.SpinLigne->value(), toolbar_.boutoncut->isChecked(),
            fenetre_tampon ? *fenetre_tampon : 0};
}

template <class Work>
void TMDIChild::operation(const QString &name, Work &&work)
{
    OperationCapture capture(fenetre, name, lignes, buffer_, scalars());
    marques_ = capture.marques();
    const auto send = [&] {
        marques_ = nullptr;
        auto op = std::make_shared<const Operation>(capture.finish(lignes, buffer_, scalars()));
        if (fenetre_tampon)
            *fenetre_tampon = op->after.fenetre_tampon;
        if (!op->empty())
            emit operationMade(op);
    };
    try {
        work();
    } catch (...) {
        send(); // what changed before the failure is an operation too
        throw;
    }
    send();
}

void TMDIChild::select_zone(std::int32_t x, std::int32_t y)
{
    tracer().select_zone(x, y);
}

void TMDIChild::cut(std::int32_t y)
{
    tracer().cut(y);
    // A lone radio button refuses to be unchecked while it is exclusive.
    QRadioButton *bouton = toolbar_.boutoncut;
    const bool exclusif = bouton->autoExclusive();
    bouton->setAutoExclusive(false);
    bouton->setChecked(false);
    bouton->setAutoExclusive(exclusif);
}

void TMDIChild::lignesuivante1Click()
{
    operation(QStringLiteral("Ligne suivante"), [this] { toolbar_.SpinLigne->increment(); });
}

void TMDIChild::couper1Click()
{
    toolbar_.boutoncut->setChecked(true);
}

// Every line crossing the row under the mouse when the popup opened; the cut
// mode is left as it is (the clicks are made as outside it).
void TMDIChild::tracertoutes1Click()
{
    int traces = 0;
    operation(QStringLiteral("Tracer toutes les lignes"), [&] { traces = tracer().trace_toutes(souris_y); });
    Image1->invalidate();
    const QString texte =
        traces == 1 ? QStringLiteral("1 ligne tracée") : QStringLiteral("%1 lignes tracées").arg(traces);
    // After the closing popup has given the status line back to the control
    // under the mouse, which it does once the events of the click are done;
    // held until a non-empty hint comes (the picture has none).
    QTimer::singleShot(0, this, [texte] { platform::Hints::instance().showMessage(texte); });
}

void TMDIChild::effacerligne1Click()
{
    operation(QStringLiteral("Effacer la ligne"), [this] { tracer().efface_ligne(); });
    Image1->invalidate();
}

void TMDIChild::valider1Click()
{
    operation(QStringLiteral("Valider"), [this] { tracer().valide(); });
    Image1->invalidate();
}

void TMDIChild::Rescale()
{
    const long double z = zoom;
    const long double facteur = z > 0 ? z + 1 : z == 0 ? 1 : 1 / (std::fabs(z) + 1);
    Image1->setAutoSize(z == 0);
    Image1->setStretch(z != 0);
    if (z == 0)
        return;
    // Without a bitmap (a picture that failed to load) there is no size to
    // scale: the control keeps its own.
    if (!Image1->hasBitmap())
        return;
    const platform::Bitmap &bitmap = Image1->bitmap();
    Image1->setControlWidth(sature(static_cast<std::int64_t>(std::trunc(bitmap.width() * facteur))));
    Image1->setControlHeight(sature(static_cast<std::int64_t>(std::trunc(bitmap.height() * facteur))));
}

void TMDIChild::N121Click()
{
    zoom = 1.0;
    Rescale();
}

void TMDIChild::N111Click()
{
    zoom = 0;
    Rescale();
}

void TMDIChild::N211Click()
{
    zoom = -1.0;
    Rescale();
}

void TMDIChild::deplace_souris(Qt::KeyboardModifiers, int x, int y)
{
    std::int64_t sx = x, sy = y;
    if (zoom < 0) {
        sx = 2 * std::int64_t(x);
        sy = 2 * std::int64_t(y);
    }
    if (zoom > 0) {
        sx = static_cast<std::int64_t>(std::trunc(x / 2.0));
        sy = static_cast<std::int64_t>(std::trunc(y / 2.0));
    }
    souris_x = sature(sx);
    souris_y = sature(sy);
}

void TMDIChild::FormKeyPress(QChar &key)
{
    switch (key.unicode()) {
    case u' ':
    case u'w':
        lignesuivante1Click();
        break;
    case u'x':
        couper1Click();
        break;
    case u'q':
        N121Click();
        break;
    case u's':
        N111Click();
        break;
    case u'd':
        N211Click();
        break;
    default:
        break;
    }
}

} // namespace scan
