#include "scan/Childwin.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QRadioButton>
#include <QScrollArea>

namespace scan {

std::array<std::int32_t, kBufferRows + 1> pts_ligne{};
std::int32_t fin = 0;

TMDIChild::TMDIChild(const ToolbarControls &toolbar, QWidget *parent)
    : QMdiSubWindow(parent), toolbar_(toolbar)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Enfant MDI"));
    scroll_ = new QScrollArea(this);
    surface_ = new QWidget;
    Image_arriere_plan = new platform::ImageControl(surface_);
    Image_arriere_plan->setGeometry(0, 0, 201, 177);
    Image_arriere_plan->hide();
    Image1 = new platform::ImageControl(surface_);
    Image1->setGeometry(0, 0, 201, 177);
    scroll_->setWidget(surface_);
    setWidget(scroll_);
    FormCreate();
}

TMDIChild::~TMDIChild() = default;

void TMDIChild::FormCreate()
{
    ligne_courante = 1;
    toolbar_.SpinLigne->setValue(1);
    pts_ligne.fill(0);
}

void TMDIChild::closeEvent(QCloseEvent *event)
{
    QMdiSubWindow::closeEvent(event);
}

void TMDIChild::keyPressEvent(QKeyEvent *event)
{
    QMdiSubWindow::keyPressEvent(event);
}

QPoint TMDIChild::popupPoint(int x, int y) const { return {x, y}; }

} // namespace scan
