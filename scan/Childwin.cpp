#include "scan/Childwin.h"

#include "platform/codecs/picture.h"
#include "platform/widgets/errorbox.h"
#include "ui_Childwin.h"

#include <QCloseEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QMdiArea>
#include <QRadioButton>
#include <QScrollArea>
#include <QTimer>
#include <algorithm>

namespace scan {

TMDIChild::TMDIChild(const ToolbarControls &toolbar, TraceBuffer &buffer, QWidget *parent)
    : QMdiSubWindow(parent), toolbar_(toolbar), settings_(toolbar), buffer_(buffer)
{
    setAttribute(Qt::WA_DeleteOnClose); // FormClose: a closed scan window is freed
    setWindowTitle(QStringLiteral("Enfant MDI"));

    auto *contenu = new QWidget;
    Ui::Childwin ui;
    ui.setupUi(contenu);
    scroll_ = ui.defilement;
    surface_ = ui.surface;
    Image1 = ui.Image1;
    Image_arriere_plan = ui.Image_arriere_plan;
    Image_arriere_plan->hide();
    setWidget(contenu);

    // The scrollable area always has Image1's size, so that scroll bars show
    // whenever the image at its current scale is larger than the window.
    Image1->installEventFilter(this);
    surface_->resize(Image1->size());

    platform::connectHandler(Image1, &platform::ImageControl::mousePressed, this, &TMDIChild::clic_image);
    platform::connectHandler(Image1, &platform::ImageControl::mouseMoved, this, &TMDIChild::deplace_souris);

    buildPopupMenu();
    FormCreate();

    if (auto *area = qobject_cast<QMdiArea *>(parent)) {
        area->addSubWindow(this);
        showMaximized();
    }
}

void TMDIChild::showPicture(platform::Picture &picture)
{
    Image1->setControlHeight(picture.height());
    Image1->setControlWidth(picture.width());
    // A picture that covers its whole area needs no white under it.
    picture.draw(Image1->canvas(picture.coversItsArea() ? platform::BitmapFill::Uninitialised
                                                        : platform::BitmapFill::White),
                 0, 0);
    Image_arriere_plan->setControlHeight(picture.height());
    Image_arriere_plan->setControlWidth(picture.width());
    // The reference is a pixel copy of the working image as drawn. The two
    // bitmaps share their pixels while the picture is opened, so that
    // opening a large photograph costs one bitmap; the working image gets
    // its own once the window is up, before any click could wait for the
    // copy (96 MB for 24 megapixels) at its first mark.
    Image_arriere_plan->setBitmap(Image1->bitmap());
    Image1->invalidate();
    QTimer::singleShot(0, this, [this] { platform::runHandler([this] { Image1->canvas().detach(); }); });
}

TMDIChild::~TMDIChild()
{
    emit destroying(this);
}

void TMDIChild::FormCreate()
{
    ligne_courante = 1;
    toolbar_.SpinLigne->setValue(1);
    // The whole buffer, so that a new window never inherits a half-cleared
    // trace; fin is left as it stands.
    std::fill(buffer_.pts_ligne.begin() + 1, buffer_.pts_ligne.end(), 0);
}

Tracer TMDIChild::tracer()
{
    return Tracer({Image_arriere_plan->bitmap(), [this]() -> platform::Bitmap & { return Image1->canvas(); },
                   buffer_, lignes, ligne_courante, x_courant, y_courant, settings_, marques_});
}

std::int32_t TMDIChild::ToolbarSettings::distance() const
{
    return t_.SpinDistance->value();
}

std::int32_t TMDIChild::ToolbarSettings::limite() const
{
    return t_.SpinLimite->value();
}

std::int32_t TMDIChild::ToolbarSettings::ligne() const
{
    return t_.SpinLigne->value();
}

std::int32_t TMDIChild::ToolbarSettings::zone() const
{
    return t_.Spinzone->value();
}

void TMDIChild::ToolbarSettings::setLigne(std::int64_t ligne)
{
    t_.SpinLigne->setValue(ligne);
}

void TMDIChild::closeEvent(QCloseEvent *event)
{
    event->accept();
    QMdiSubWindow::closeEvent(event);
}

void TMDIChild::keyPressEvent(QKeyEvent *event)
{
    const QString text = event->text();
    if (text.size() == 1) {
        QChar key = text.at(0);
        platform::runHandler([&] { FormKeyPress(key); });
    }
    QMdiSubWindow::keyPressEvent(event);
}

bool TMDIChild::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Image1 && event->type() == QEvent::Resize)
        surface_->resize(Image1->size());
    return QMdiSubWindow::eventFilter(watched, event);
}

} // namespace scan
