#include "shell/Main.h"

#include "platform/picture/picture.h"

#include <QMdiArea>
#include <QRadioButton>

namespace shell {

TMainForm::TMainForm(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Tramivo"));
    mdiArea_ = new QMdiArea(this);
    setCentralWidget(mdiArea_);
    toolbar_.SpinDistance = new platform::SpinEdit(this);
    toolbar_.SpinLimite = new platform::SpinEdit(this);
    toolbar_.SpinLigne = new platform::SpinEdit(this);
    toolbar_.Spinzone = new platform::SpinEdit(this);
    toolbar_.boutoncut = new QRadioButton(this);
}

TMainForm::~TMainForm() = default;

void TMainForm::OpenScanWindow(const QString &fileName)
{
    auto *child = new scan::TMDIChild(toolbar_);
    mdiArea_->addSubWindow(child);
    child->showMaximized();
    dernier_enfant = child;
    child->setWindowTitle(fileName);
    auto picture = platform::loadPicture(fileName);
    child->Image1->setControlHeight(picture->height());
    child->Image1->setControlWidth(picture->width());
    picture->draw(child->Image1->canvas(), 0, 0);
    child->Image_arriere_plan->setControlHeight(picture->height());
    child->Image_arriere_plan->setControlWidth(picture->width());
    child->Image_arriere_plan->canvas().image() = child->Image1->bitmap().image().copy();
}

} // namespace shell
